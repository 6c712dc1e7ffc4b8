#pragma once

// OdbcEnv: the ODBC environment handle. It lists its connections (newest first, chained through
// OdbcObject::next; it does not own them: the application frees them first), keeps the ODBC
// version the application declared, the names of the ODBC initialisation files, the process-wide
// environment share once a connection has connected, and the environment mutex that
// SafeEnvThread holds.

#include "access/base/Mutex.h"
#include "odbc/handles/OdbcObject.h"

namespace MorvexLibrary {
class EnvironmentShare;
}

namespace TessaleoLibrary {

class OdbcConnection;

class OdbcEnv : public OdbcObject {
public:
    // Reads ODBCINI (default "ODBC.INI") and ODBCINST (default "ODBCINST.INI").
    OdbcEnv();
    // Connections still listed lose their link to this environment.
    ~OdbcEnv() override;

    // SQL_HANDLE_DBC makes a connection of this environment, listed first; other types:
    // "HY000".
    SQLRETURN allocHandle(int handleType, SQLHANDLE* outputHandle) override;
    OdbcConnection* getConnection() override;
    int getType() override;

    // Drops the connection from the list; an empty list forgets the environment share.
    void connectionClosed(OdbcConnection* connection);
    // Releases the environment's share (the members keep theirs until they leave it).
    void forgetShare();

    SQLRETURN sqlSetEnvAttr(int attribute, SQLPOINTER value, int length);
    SQLRETURN sqlGetEnvAttr(int attribute, SQLPOINTER value, int bufferLength,
                            SQLINTEGER* lengthPtr);
    // Ends the work of every connected connection, each under its own call lock (a member of the
    // share ends the shared transaction once for all of them). Another completion type:
    // "HY012". A failing connection keeps its record and the environment gets one too, with
    // "HY000" for an ODBC 3 application and "S1000" for an ODBC 2 one.
    SQLRETURN sqlEndTran(int completionType);
    // Enumeration is left to the driver manager: these write nothing, keep the records and
    // answer SQL_NO_DATA (nothing to enumerate).
    SQLRETURN sqlDataSources(SQLUSMALLINT direction, SQLCHAR* serverName, int bufferLength1,
                             SQLSMALLINT* nameLength1, SQLCHAR* description, int bufferLength2,
                             SQLSMALLINT* nameLength2);
    SQLRETURN sqlDrivers(SQLUSMALLINT direction, SQLCHAR* driverDescription, int bufferLength1,
                         SQLSMALLINT* descriptionLength, SQLCHAR* driverAttributes,
                         int bufferLength2, SQLSMALLINT* attributesLength);

    void LockEnv();
    void UnLockEnv();

    Mutex mutex;
    // The environment's own share, made at the first connect (one reference); null while no
    // connection is connected.
    MorvexLibrary::EnvironmentShare* envShare;
    OdbcConnection* connections;                // head of the list; not owned
    JString odbcIniFileName;
    JString odbcInstIniFileName;  // read and kept only
    int odbcVersion;              // as set with SQL_ATTR_ODBC_VERSION
};

// Handles given to the application are the objects' addresses as `OdbcObject*`.
//
// The shared routine of SQLAllocHandle, SQLAllocEnv, SQLAllocConnect and SQLAllocStmt.
// SQL_HANDLE_ENV: a new environment when `inputHandle` is null (else SQL_ERROR, no record).
// Other types: the input handle's allocHandle; a null output pointer posts "HY009" on the
// input handle; a null input handle answers SQL_INVALID_HANDLE.
SQLRETURN allocateHandle(int handleType, SQLHANDLE inputHandle, SQLHANDLE* outputHandle);

}  // namespace TessaleoLibrary
