#pragma once

// The call guards the exported ODBC functions hold for the duration of a call. Each locks in its
// constructor and unlocks in its destructor; a call holds one guard only.
//
// - SafeDllThread: no lock (allocating and freeing the environment).
// - SafeEnvThread: the environment's mutex (allocating, disconnecting and freeing connections,
//   environment-wide transactions, data-source and driver enumeration).
// - SafeConnectThread: the connection handle's call lock, for connection, statement and
//   descriptor calls, while the connection is open and its SafeThread setting is on. The lock
//   lives as long as the handle, so SQLDisconnect (which takes it after the environment's)
//   waits for the calls running on the connection and never frees a lock they hold.
//
// Lock order: the environment's lock before a connection's.

namespace TessaleoLibrary {

class OdbcEnv;
class OdbcConnection;

class SafeDllThread {
public:
    SafeDllThread() = default;
    SafeDllThread(const SafeDllThread&) = delete;
    SafeDllThread& operator=(const SafeDllThread&) = delete;
};

class SafeEnvThread {
public:
    explicit SafeEnvThread(OdbcEnv* env);
    ~SafeEnvThread();
    SafeEnvThread(const SafeEnvThread&) = delete;
    SafeEnvThread& operator=(const SafeEnvThread&) = delete;

    OdbcEnv* env;  // locked; null: nothing locked
};

class SafeConnectThread {
public:
    // Locks when the connection is not null, connected and its SafeThread setting is on.
    explicit SafeConnectThread(OdbcConnection* connection);
    // Unlocks when it locked.
    ~SafeConnectThread();
    SafeConnectThread(const SafeConnectThread&) = delete;
    SafeConnectThread& operator=(const SafeConnectThread&) = delete;

    OdbcConnection* connection;  // locked; null: nothing locked
};

}  // namespace TessaleoLibrary
