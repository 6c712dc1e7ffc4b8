/*
 * Replaces each operation listed here with a gmock method, so a call runs no server code: it is
 * matched against the expectations and actions the test has set, and its result comes from them.
 * The methods share no state, so a setter never changes what the matching getter returns. A test
 * passes the object where a Connection pointer or reference is expected, and sets its actions
 * before the code under test makes the calls that depend on them.
 */
#pragma once

// A stand-in for the server access layer's Connection, for the ODBC-layer paths that must see a
// server connection behave in a way the real one never does (another build key, a translation
// the test chooses). NiceMock answers every operation nobody set with its type's default.

#include <gmock/gmock.h>

#include "access/Connection.h"

namespace odbctest {

// The class is a plain mock; the quiet handling of calls without an expectation comes only when a
// test instantiates it as NiceMock<MockServerConnection>. The aliases let the signatures below use
// the library's names unqualified.
class MockServerConnection : public MorvexLibrary::Connection {
public:
    using JString = MorvexLibrary::JString;
    using Statement = MorvexLibrary::Statement;
    using PreparedStatement = MorvexLibrary::PreparedStatement;
    using CallableStatement = MorvexLibrary::CallableStatement;
    using InternalStatement = MorvexLibrary::InternalStatement;
    using DatabaseMetaData = MorvexLibrary::DatabaseMetaData;
    using Properties = MorvexLibrary::Properties;
    using PropertiesEvents = MorvexLibrary::PropertiesEvents;
    using UserEvents = MorvexLibrary::UserEvents;
    using EnvironmentShare = MorvexLibrary::EnvironmentShare;
    using callbackEvent = MorvexLibrary::callbackEvent;
    using WcsToMbsFunction = MorvexLibrary::WcsToMbsFunction;
    using MbsToWcsFunction = MorvexLibrary::MbsToWcsFunction;

    // The override on each method makes a signature that drifts from the base class a compile
    // error, rather than a separate method the ODBC layer would never reach.
    MOCK_METHOD(void, clearWarnings, (), (override));
    MOCK_METHOD(void, close, (), (override));
    MOCK_METHOD(void, commit, (), (override));
    // Without an action the pointer results are null, so a path that goes on to use a statement
    // needs one set here.
    MOCK_METHOD(Statement*, createStatement, (), (override));
    MOCK_METHOD(bool, getAutoCommit, (), (override));
    MOCK_METHOD(JString, getCatalog, (), (override));
    MOCK_METHOD(DatabaseMetaData*, getMetaData, (), (override));
    MOCK_METHOD(int, getTransactionIsolation, (), (override));
    MOCK_METHOD(bool, isClosed, (), (override));
    MOCK_METHOD(bool, isReadOnly, (), (override));
    MOCK_METHOD(JString, nativeSQL, (const char* sql), (override));
    MOCK_METHOD(CallableStatement*, prepareCall, (const char* sql), (override));
    MOCK_METHOD(PreparedStatement*, prepareStatement, (const char* sql), (override));
    MOCK_METHOD(void, rollback, (), (override));
    // Nothing is stored: after setAutoCommit(true), getAutoCommit() still returns false unless the
    // test sets its result.
    MOCK_METHOD(void, setAutoCommit, (bool autoCommit), (override));
    MOCK_METHOD(void, setCatalog, (const char* catalog), (override));
    MOCK_METHOD(void, setReadOnly, (bool readOnly), (override));
    MOCK_METHOD(void, setTransactionIsolation, (int level), (override));
    MOCK_METHOD(bool, isConnected, (), (override));
    MOCK_METHOD(void, prepareTransaction, (), (override));
    MOCK_METHOD(void, commitAuto, (), (override));
    MOCK_METHOD(void, rollbackAuto, (), (override));
    MOCK_METHOD(JString, genHTML, (Properties* parameters, int genHeaders), (override));
    // By default this returns 0 and writes neither out nor outLength; an action has to fill both
    // when the caller reads them.
    MOCK_METHOD(int, getNativeSql,
                (const char* sql, int length, char* out, int outSize, int* outLength),
                (override));
    MOCK_METHOD(PropertiesEvents*, allocPropertiesEvents, (), (override));
    MOCK_METHOD(UserEvents*, prepareUserEvents,
                (PropertiesEvents* names, callbackEvent routine, void* userData), (override));
    MOCK_METHOD(InternalStatement*, createInternalStatement, (), (override));
    MOCK_METHOD(void, ping, (), (override));
    MOCK_METHOD(bool, hasRole, (const char* schemaName, const char* roleName), (override));
    MOCK_METHOD(void, sqlExecuteCreateDatabase, (const char* sql), (override));
    MOCK_METHOD(void, openDatabase, (const char* database, Properties* properties), (override));
    MOCK_METHOD(void, createDatabase, (const char* database, Properties* properties), (override));
    MOCK_METHOD(Properties*, allocProperties, (), (override));
    MOCK_METHOD(int, objectVersion, (), (override));
    MOCK_METHOD(Connection*, clone, (), (override));
    MOCK_METHOD(bool, getTransactionPending, (), (override));
    MOCK_METHOD(void, setExtInitTransaction, (int options), (override));
    MOCK_METHOD(int, getDriverBuildKey, (), (override));
    MOCK_METHOD(EnvironmentShare*, getEnvironmentShare, (), (override));
    MOCK_METHOD(void, connectionToEnvShare, (), (override));
    MOCK_METHOD(void, connectionFromEnvShare, (), (override));
    MOCK_METHOD(int, getUseAppOdbcVersion, (), (override));
    MOCK_METHOD(void, setUseAppOdbcVersion, (int version), (override));
    MOCK_METHOD(int, getConnectionCharsetCode, (), (override));
    // The default is a null function pointer, so a test whose path converts text has to supply a
    // function.
    MOCK_METHOD(WcsToMbsFunction, getConnectionWcsToMbs, (), (override));
    MOCK_METHOD(MbsToWcsFunction, getConnectionMbsToWcs, (), (override));
    MOCK_METHOD(void, addRef, (), (override));
    // No count is kept and release() deletes nothing; it returns 0 by default, and the test still
    // owns the mock.
    MOCK_METHOD(int, release, (), (override));
    MOCK_METHOD(void, setEnvironmentShare, (EnvironmentShare * share), (override));
    // The sql argument is a pointer, so an expectation on its text needs a matcher such as StrEq;
    // a bare literal compares addresses.
    MOCK_METHOD(int, translateSqlOnly,
                (const char* sql, int length, char* out, int outSize, int* outLength),
                (override));
};

}  // namespace odbctest
