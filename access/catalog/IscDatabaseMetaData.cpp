// The database metadata of a connection: fixed answers, answers from the attachment, the
// catalog factories and the information reports.

#include "access/catalog/IscDatabaseMetaData.h"

#include <initializer_list>

#include "access/connection/Attachment.h"
#include "access/connection/EnvShare.h"
#include "access/connection/IscConnection.h"
#include "access/base/SQLError.h"
#include "access/catalog/IscColumnPrivilegesResultSet.h"
#include "access/catalog/IscColumnsResultSet.h"
#include "access/catalog/IscCrossReferenceResultSet.h"
#include "access/catalog/IscDatabaseInfo.h"
#include "access/catalog/IscIndexInfoResultSet.h"
#include "access/catalog/IscPrimaryKeysResultSet.h"
#include "access/catalog/IscProcedureColumnsResultSet.h"
#include "access/catalog/IscProceduresResultSet.h"
#include "access/catalog/IscSpecialColumnsResultSet.h"
#include "access/catalog/IscTablePrivilegesResultSet.h"
#include "access/catalog/IscTablesResultSet.h"
#include "access/catalog/TypesResultSet.h"
#include "access/sqltext/SupportFunctions.h"
#include "access/statements/ResultSet.h"

namespace MorvexLibrary {

// Answers questions about the database behind one connection. Fixed answers are plain constants
// and work without an open connection; answers that depend on the server or its settings go
// through attachment(), which throws when nothing is attached. Catalog queries create a result
// set, run its query and hand it to the caller, who then owns it. The information reports pass the
// connection straight on to the report functions. LockThread and UnLockThread must bracket calls
// from outside, because none of the other methods here takes the attachment's mutex. Unsupported
// operations end in an SQLError.
const char IscDatabaseMetaData::sqlKeywordsText[] =
    "ACTIVE,ADMIN,AFTER,ASCENDING,AUTO,BASE_NAME,BEFORE,BIGINT,BLOB,CACHE,CHECK_POINT_LENGTH,"
    "COMMITTED,COMPUTED,CONDITIONAL,CONTAINING,CSTRING,CURRENT_CONNECTION,CURRENT_TRANSACTION,"
    "DATABASE,DEBUG,DESCENDING,ENTRY_POINT,EXIT,FILE,FILTER,FIRST,FREE_IT,FUNCTION,GDSCODE,"
    "GENERATOR,GEN_ID,IF,INACTIVE,INPUT_TYPE,LENGTH,LOGFILE,LOG_BUFFER_SIZE,LONG,MANUAL,"
    "MAXIMUM_SEGMENT,MERGE,MESSAGE,MODULE_NAME,NUM_LOG_BUFFERS,OUTPUT_TYPE,OVERFLOW,PAGE,PAGES,"
    "PAGE_SIZE,PARAMETER,PASSWORD,PLAN,POST_EVENT,PROTECTED,RAW_PARTITIONS,RDB$DB_KEY,"
    "RECORD_VERSION,RECREATE,RELEASE,RESERV,RESERVING,RETAIN,RETURNING_VALUES,RETURNS,ROLE,"
    "SCHEMA,SEGMENT,SHADOW,SHARED,SINGULAR,SNAPSHOT,SORT,STABILITY,STARTING,STARTS,STATISTICS,"
    "SUB_TYPE,SUSPEND,TRIGGER,TYPE,UNCOMMITTED,VARIABLE,WAIT,WEEKDAY,WHILE,YEARDAY";

namespace {

// ODBC SQL type codes used by the conversion table.
constexpr int typeChar = 1;
// The one number type the conversion table knows. Other ODBC number codes, such as 4 for integer,
// match no case in supportsConvert and are answered false.
constexpr int typeNumeric = 2;
constexpr int typeVarchar = 12;
// The date and time codes are those of ODBC 3. The ODBC 2 codes 9, 10 and 11 are not in the table,
// so a caller must translate them before asking supportsConvert.
constexpr int typeDate = 91;
constexpr int typeTime = 92;
constexpr int typeTimestamp = 93;

// Tests membership by a linear scan, which suits the short literal lists passed here. The braced
// list lives until the end of the calling expression, so it is valid throughout the loop.
bool oneOf(int value, std::initializer_list<int> values)
{
    for (int candidate : values)
        if (candidate == value)
            return true;
    // An empty list also ends here, so it contains nothing.
    return false;
}

}  // namespace

// Stores the pointer without checking it or taking ownership. A null connection is accepted here
// and shows up later as the error thrown by attachment().
IscDatabaseMetaData::IscDatabaseMetaData(IscConnection* connection) : connection(connection)
{
}

// Does not delete the connection, which must outlive this object because the methods follow the
// stored pointer on each call.
IscDatabaseMetaData::~IscDatabaseMetaData() = default;

// The single exit for operations that are not offered. It has to throw on every path: the methods
// that call it declare a return value but have no return statement after the call.
void IscDatabaseMetaData::notYetImplemented()
{
    throw SQLError(NOT_IMPLEMENTED, "not yet implemented");
}

// The gate for answers that need an open connection. It returns a reference, so callers such as
// getUserName() can use the result without a null test of their own.
Attachment& IscDatabaseMetaData::attachment() const
{
    // The order of the two tests matters: the connection pointer is checked before it is followed
    // to its attachment.
    if (!connection || !connection->attachment)
        throw SQLError(STATE_ERROR, "the connection is not open");
    return *connection->attachment;
}

// Quoted identifiers exist only in dialect 3 with the `quoted` setting on.
bool IscDatabaseMetaData::quotedIdentifiers() const
{
    const Attachment& settings = attachment();
    // Both conditions are needed. Dialect 3 with the setting on gives true; dialect 1 gives false
    // whatever the setting says, and so does dialect 3 with the setting off.
    return settings.databaseDialect > 2 && settings.quoted;
}

// Fixed answers: true.

bool IscDatabaseMetaData::nullsAreSortedAtEnd() { return true; }
bool IscDatabaseMetaData::nullPlusNonNullIsNull() { return true; }
bool IscDatabaseMetaData::supportsMixedCaseIdentifiers() { return true; }
bool IscDatabaseMetaData::supportsMixedCaseQuotedIdentifiers() { return true; }
bool IscDatabaseMetaData::supportsAlterTableWithAddColumn() { return true; }
bool IscDatabaseMetaData::supportsAlterTableWithDropColumn() { return true; }
bool IscDatabaseMetaData::supportsColumnAliasing() { return true; }
// This overload only says that conversion exists at all. Which pairs of types are covered is
// answered by the overload with two arguments, and not every pair is.
bool IscDatabaseMetaData::supportsConvert() { return true; }
bool IscDatabaseMetaData::supportsTableCorrelationNames() { return true; }
bool IscDatabaseMetaData::supportsOrderByUnrelated() { return true; }
bool IscDatabaseMetaData::supportsGroupBy() { return true; }
bool IscDatabaseMetaData::supportsGroupByUnrelated() { return true; }
bool IscDatabaseMetaData::supportsGroupByBeyondSelect() { return true; }
bool IscDatabaseMetaData::supportsLikeEscapeClause() { return true; }
bool IscDatabaseMetaData::supportsMultipleTransactions() { return true; }
bool IscDatabaseMetaData::supportsNonNullableColumns() { return true; }
bool IscDatabaseMetaData::supportsMinimumSQLGrammar() { return true; }
bool IscDatabaseMetaData::supportsCoreSQLGrammar() { return true; }
bool IscDatabaseMetaData::supportsANSI92EntryLevelSQL() { return true; }
bool IscDatabaseMetaData::supportsANSI92FullSQL() { return true; }
bool IscDatabaseMetaData::supportsOuterJoins() { return true; }
bool IscDatabaseMetaData::supportsFullOuterJoins() { return true; }
bool IscDatabaseMetaData::supportsLimitedOuterJoins() { return true; }
bool IscDatabaseMetaData::isCatalogAtStart() { return true; }
bool IscDatabaseMetaData::supportsPositionedDelete() { return true; }
bool IscDatabaseMetaData::supportsPositionedUpdate() { return true; }
bool IscDatabaseMetaData::supportsSelectForUpdate() { return true; }
bool IscDatabaseMetaData::supportsStoredProcedures() { return true; }
bool IscDatabaseMetaData::supportsSubqueriesInComparisons() { return true; }
bool IscDatabaseMetaData::supportsSubqueriesInExists() { return true; }
bool IscDatabaseMetaData::supportsSubqueriesInIns() { return true; }
bool IscDatabaseMetaData::supportsSubqueriesInQuantifieds() { return true; }
bool IscDatabaseMetaData::supportsCorrelatedSubqueries() { return true; }
bool IscDatabaseMetaData::supportsUnion() { return true; }
bool IscDatabaseMetaData::supportsUnionAll() { return true; }
bool IscDatabaseMetaData::supportsOpenCursorsAcrossCommit() { return true; }
bool IscDatabaseMetaData::supportsOpenCursorsAcrossRollback() { return true; }
bool IscDatabaseMetaData::supportsOpenStatementsAcrossCommit() { return true; }
bool IscDatabaseMetaData::supportsOpenStatementsAcrossRollback() { return true; }
bool IscDatabaseMetaData::supportsTransactions() { return true; }
bool IscDatabaseMetaData::supportsDataDefinitionAndDataManipulationTransactions() { return true; }
// The result set type passed in is ignored here and in the other visibility and detection answers,
// so they are the same for every cursor type.
bool IscDatabaseMetaData::ownUpdatesAreVisible(int) { return true; }
bool IscDatabaseMetaData::ownDeletesAreVisible(int) { return true; }
bool IscDatabaseMetaData::ownInsertsAreVisible(int) { return true; }
bool IscDatabaseMetaData::supportsStatementMetaData() { return true; }

// Combines the requested function group with the server's version, so the mask can differ between
// servers. On a closed connection this throws instead of giving a mask of 0, which would read as
// no functions at all.
unsigned int IscDatabaseMetaData::getScalarFunctionBitmask(int infoType)
{
    const Attachment& server = attachment();
    return supportFn.functionMask(infoType,
                                  serverVersion(server.majorVersion, server.minorVersion));
}

// Fixed answers: false.

bool IscDatabaseMetaData::isReadOnly() { return false; }
bool IscDatabaseMetaData::nullsAreSortedHigh() { return false; }
bool IscDatabaseMetaData::nullsAreSortedLow() { return false; }
// Of the four null ordering answers exactly one is true, nullsAreSortedAtEnd. Nulls come last
// whether the sort is ascending or descending, so high and low must both stay false.
bool IscDatabaseMetaData::nullsAreSortedAtStart() { return false; }
bool IscDatabaseMetaData::usesLocalFiles() { return false; }
bool IscDatabaseMetaData::usesLocalFilePerTable() { return false; }
bool IscDatabaseMetaData::storesLowerCaseIdentifiers() { return false; }
bool IscDatabaseMetaData::storesMixedCaseIdentifiers() { return false; }
bool IscDatabaseMetaData::storesUpperCaseQuotedIdentifiers() { return false; }
bool IscDatabaseMetaData::storesLowerCaseQuotedIdentifiers() { return false; }
bool IscDatabaseMetaData::supportsDifferentTableCorrelationNames() { return false; }
bool IscDatabaseMetaData::supportsExpressionsInOrderBy() { return false; }
bool IscDatabaseMetaData::supportsMultipleResultSets() { return false; }
bool IscDatabaseMetaData::supportsExtendedSQLGrammar() { return false; }
// The intermediate level answers false although the full level answers true.
bool IscDatabaseMetaData::supportsANSI92IntermediateSQL() { return false; }
bool IscDatabaseMetaData::supportsIntegrityEnhancementFacility() { return false; }
// The schema answers stay false even when the connection's schema setting makes getSchemaTerm()
// return a word. The term and these capabilities are decided separately.
bool IscDatabaseMetaData::supportsSchemasInDataManipulation() { return false; }
bool IscDatabaseMetaData::supportsSchemasInProcedureCalls() { return false; }
bool IscDatabaseMetaData::supportsSchemasInTableDefinitions() { return false; }
bool IscDatabaseMetaData::supportsSchemasInIndexDefinitions() { return false; }
bool IscDatabaseMetaData::supportsSchemasInPrivilegeDefinitions() { return false; }
bool IscDatabaseMetaData::supportsCatalogsInDataManipulation() { return false; }
bool IscDatabaseMetaData::supportsCatalogsInProcedureCalls() { return false; }
bool IscDatabaseMetaData::supportsCatalogsInTableDefinitions() { return false; }
bool IscDatabaseMetaData::supportsCatalogsInIndexDefinitions() { return false; }
bool IscDatabaseMetaData::supportsCatalogsInPrivilegeDefinitions() { return false; }
bool IscDatabaseMetaData::doesMaxRowSizeIncludeBlobs() { return false; }
bool IscDatabaseMetaData::supportsDataManipulationTransactionsOnly() { return false; }
bool IscDatabaseMetaData::dataDefinitionCausesTransactionCommit() { return false; }
bool IscDatabaseMetaData::dataDefinitionIgnoredInTransactions() { return false; }
bool IscDatabaseMetaData::othersUpdatesAreVisible(int) { return false; }
bool IscDatabaseMetaData::othersDeletesAreVisible(int) { return false; }
bool IscDatabaseMetaData::othersInsertsAreVisible(int) { return false; }
// Detection is about noticing a changed row when it is fetched again, which is separate from
// seeing one's own changes. That is why these answers are false while the ownUpdatesAreVisible
// group is true.
bool IscDatabaseMetaData::updatesAreDetected(int) { return false; }
bool IscDatabaseMetaData::deletesAreDetected(int) { return false; }
bool IscDatabaseMetaData::insertsAreDetected(int) { return false; }
bool IscDatabaseMetaData::supportsBatchUpdates() { return false; }

// Fixed answers: numbers and texts.

int IscDatabaseMetaData::getDriverMajorVersion() { return 2; }
int IscDatabaseMetaData::getDriverMinorVersion() { return 0; }
// The identifier limits for columns, cursors, procedures, tables and users share the value 31.
// Callers may size name buffers from them, and need one more byte for the terminating NUL.
int IscDatabaseMetaData::getMaxColumnNameLength() { return 31; }
int IscDatabaseMetaData::getMaxCursorNameLength() { return 31; }
int IscDatabaseMetaData::getMaxProcedureNameLength() { return 31; }
int IscDatabaseMetaData::getMaxTableNameLength() { return 31; }
int IscDatabaseMetaData::getMaxUserNameLength() { return 31; }
int IscDatabaseMetaData::getMaxColumnsInIndex() { return 16; }
// 32767 is the largest signed 16-bit value, so the answer survives being stored in a short.
int IscDatabaseMetaData::getMaxColumnsInTable() { return 32767; }
int IscDatabaseMetaData::getMaxConnections() { return 32767; }
int IscDatabaseMetaData::getMaxIndexLength() { return 250; }
int IscDatabaseMetaData::getMaxSchemaNameLength() { return 0; }
int IscDatabaseMetaData::getMaxCatalogNameLength() { return 0; }
// 65535 is the largest unsigned 16-bit value. Stored in a signed short it would turn into -1, so a
// caller that narrows it needs an unsigned type.
int IscDatabaseMetaData::getMaxRowSize() { return 65535; }
int IscDatabaseMetaData::getMaxStatements() { return 65535; }
int IscDatabaseMetaData::getMaxTablesInSelect() { return 128; }
int IscDatabaseMetaData::getDefaultTransactionIsolation() { return 2; }  // read committed
int IscDatabaseMetaData::objectVersion() { return 1; }

const char* IscDatabaseMetaData::getDriverName() { return "Morvex"; }
// ODBC expects the form ##.##.####. The leading 02 and 00 repeat getDriverMajorVersion() and
// getDriverMinorVersion(), so the three must be changed together.
const char* IscDatabaseMetaData::getDriverVersion() { return "02.00.0154"; }
// The literal is a single backslash; the first one only escapes the second in the source text.
const char* IscDatabaseMetaData::getSearchStringEscape() { return "\\"; }
const char* IscDatabaseMetaData::getExtraNameCharacters() { return "$"; }
const char* IscDatabaseMetaData::getProcedureTerm() { return "procedure"; }
const char* IscDatabaseMetaData::getCatalogTerm() { return ""; }
const char* IscDatabaseMetaData::getCatalogSeparator() { return ""; }
// The text is a static array, so the pointer stays valid for the life of the process and must not
// be freed.
const char* IscDatabaseMetaData::getSQLKeywords() { return sqlKeywordsText; }

// Answers from the connection and its attachment.

const char* IscDatabaseMetaData::getIdentifierQuoteString()
{
    // A single space is the ODBC way of saying that identifiers cannot be quoted. Applications
    // that build SQL test for it, so an empty text would not mean the same.
    return quotedIdentifiers() ? "\"" : " ";
}

bool IscDatabaseMetaData::storesMixedCaseQuotedIdentifiers()
{
    // The opposite of the test behind getIdentifierQuoteString(): whenever that method offers a
    // double quote, this answer is false.
    return !quotedIdentifiers();
}

bool IscDatabaseMetaData::storesUpperCaseIdentifiers()
{
    // Follows the attachment's `sensitive` setting alone; dialect and quoting play no part. With
    // the setting on, the answer is false.
    return !attachment().sensitive;
}

const char* IscDatabaseMetaData::getSchemaTerm()
{
    return getUseSchemaIdentifier() != 0 ? "schema" : "";
}

bool IscDatabaseMetaData::allTablesAreSelectable()
{
    // Access is not checked table by table. An administrator gets true; for other users the answer
    // is a cautious false, even if they happen to hold rights on every table.
    return attachment().isAdmin();
}

bool IscDatabaseMetaData::allProceduresAreCallable()
{
    return attachment().isAdmin();
}

const char* IscDatabaseMetaData::getDatabaseProductName()
{
    // The text belongs to the attachment and is not copied here, as with the version, user, DSN
    // and access texts below. Callers must not free it.
    return attachment().serverName.getString();
}

const char* IscDatabaseMetaData::getDatabaseProductVersion()
{
    return attachment().serverVersion.getString();
}

const char* IscDatabaseMetaData::getUserName()
{
    return attachment().userName.getString();
}

const char* IscDatabaseMetaData::getDSN()
{
    return attachment().dsn.getString();
}

const char* IscDatabaseMetaData::getUserAccess()
{
    return attachment().userAccess.getString();
}

int IscDatabaseMetaData::getUserType()
{
    return attachment().getUserType();
}

int IscDatabaseMetaData::getDatabasePageSize()
{
    // Comes from the value held by the attachment, without a request to the server.
    // getSqlStrPageSizeBd() is the variant that asks the server and delivers text.
    return attachment().databasePageSize;
}

int IscDatabaseMetaData::getUseSchemaIdentifier()
{
    return attachment().getUseSchemaIdentifier();
}

int IscDatabaseMetaData::getUseLockTimeoutWaitTransactions()
{
    return attachment().getUseLockTimeoutWaitTransactions();
}

// The text is kept by the attachment (the site name) or by the environment share (the host
// name, read once per process and never changed afterwards), so the pointer stays valid.
const char* IscDatabaseMetaData::getDatabaseServerName()
{
    Attachment& settings = attachment();
    // A configured site name takes precedence, and the environment share is then not consulted at
    // all.
    if (!settings.siteName.IsEmpty())
        return settings.siteName.getString();
    // Called for its effect on the share, not for a result, so it has to come before hostName is
    // read.
    environmentShare.getDatabaseServerName();
    return environmentShare.hostName.getString();
}

bool IscDatabaseMetaData::supportsTransactionIsolationLevel(int level)
{
    // The levels are the single ODBC bits from read uncommitted (1) to serializable (8). They are
    // compared as whole values, not as a mask: 2 gives true, but the combination 3 (1 and 2) gives
    // false.
    return oneOf(level, {1, 2, 4, 8});
}

// Looks up one direction at a time, since each source type has its own list of targets. Converting
// a type to itself is in none of the lists, so numeric to numeric gives false.
bool IscDatabaseMetaData::supportsConvert(int fromType, int toType)
{
    switch (fromType) {
    case typeChar:
    case typeVarchar:
        // The other character type is missing from the list too: char (1) to varchar (12) gives
        // false, while char (1) to numeric (2) gives true.
        return oneOf(toType, {typeNumeric, typeDate, typeTime, typeTimestamp});
    case typeNumeric:
        return oneOf(toType, {typeChar, typeVarchar, typeDate, typeTime, typeTimestamp});
    case typeDate:
    case typeTime:
        // A date and a time share no content, so neither converts to the other: 91 to 92 gives
        // false. Either one can be widened to a timestamp, so 91 to 93 gives true.
        return oneOf(toType, {typeChar, typeVarchar, typeTimestamp});
    case typeTimestamp:
        // A timestamp holds both parts, so it can be reduced to a date or to a time as well as
        // written out as text.
        return oneOf(toType, {typeChar, typeVarchar, typeDate, typeTime});
    default:
        // An unknown source type is answered, not treated as an error.
        return false;
    }
}

StatementMetaData* IscDatabaseMetaData::getMetaDataTypeInfo(ResultSet* resultSet)
{
    // A null result set gives a null answer, so the caller has to test the result before using it.
    return resultSet ? resultSet->getMetaData() : nullptr;
}

// The ODBC call guard locks only open connections; without an attachment there is nothing to
// lock.
void IscDatabaseMetaData::LockThread()
{
    // Tests the pointers directly instead of calling attachment(), which would throw for a
    // connection that is not open yet.
    if (connection && connection->attachment)
        connection->attachment->mutex.lock();
}

void IscDatabaseMetaData::UnLockThread()
{
    // Repeats the test made when locking. The attachment must therefore be the same at both calls:
    // if one were opened or closed in between, a lock would be released that was not taken, or not
    // released at all.
    if (connection && connection->attachment)
        connection->attachment->mutex.release();
}

// Information reports.

int IscDatabaseMetaData::getSqlStrPageSizeBd(void* buffer, int bufferLength, short* lengthPtr)
{
    // The connection goes on unchecked, and failure comes back as -1, so callers must look at the
    // result. If a 4-character text meets a 4-byte buffer, 3 characters and a NUL are stored while
    // the length says 4, which reveals the cut.
    return getPageDatabase(connection, buffer, bufferLength, lengthPtr);
}

int IscDatabaseMetaData::getSqlStrWalInfoBd(void* buffer, int bufferLength, short* lengthPtr)
{
    return getWalDatabase(connection, buffer, bufferLength, lengthPtr);
}

int IscDatabaseMetaData::getStrStatInfoBd(void* buffer, int bufferLength, short* lengthPtr)
{
    // Success is 1 here, not 0 as in the two text reports, and failure arrives as an exception. A
    // short buffer gets a prefix of the record: 40 bytes hold the first five counters, fetches to
    // currentMemory.
    return getStatInformations(connection, buffer, bufferLength, lengthPtr);
}

// Catalog result sets: each factory runs the query of a new result set, which the caller
// releases; when the query fails the set is deleted and the error passes on.

ResultSet* IscDatabaseMetaData::getTables(const char* catalog, const char* schemaPattern,
                                          const char* tablePattern, int typeCount,
                                          const char** types)
{
    // Created before the try block on purpose: if the constructor throws, the language frees the
    // memory itself and there is no object to delete. The later factories follow the same order.
    IscTablesResultSet* resultSet = new IscTablesResultSet(this);
    try {
        resultSet->getTables(catalog, schemaPattern, tablePattern, typeCount, types);
    } catch (...) {
        delete resultSet;
        // A bare throw passes on the original exception object with its full type, so the server's
        // error details reach the caller unchanged.
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getColumns(const char* catalog, const char* schemaPattern,
                                           const char* tablePattern, const char* columnPattern)
{
    IscColumnsResultSet* resultSet = new IscColumnsResultSet(this);
    try {
        resultSet->getColumns(catalog, schemaPattern, tablePattern, columnPattern);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getColumnPrivileges(const char* catalog,
                                                    const char* schemaPattern,
                                                    const char* tablePattern,
                                                    const char* columnPattern)
{
    IscColumnPrivilegesResultSet* resultSet = new IscColumnPrivilegesResultSet(this);
    try {
        resultSet->getColumnPrivileges(catalog, schemaPattern, tablePattern, columnPattern);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getTablePrivileges(const char* catalog, const char* schemaPattern,
                                                   const char* tablePattern)
{
    IscTablePrivilegesResultSet* resultSet = new IscTablePrivilegesResultSet(this);
    try {
        resultSet->getTablePrivileges(catalog, schemaPattern, tablePattern);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getPrimaryKeys(const char* catalog, const char* schemaPattern,
                                               const char* tablePattern)
{
    IscPrimaryKeysResultSet* resultSet = new IscPrimaryKeysResultSet(this);
    try {
        resultSet->getPrimaryKeys(catalog, schemaPattern, tablePattern);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getCrossReference(const char* primaryCatalog,
                                                  const char* primarySchema,
                                                  const char* primaryTable,
                                                  const char* foreignCatalog,
                                                  const char* foreignSchema,
                                                  const char* foreignTable)
{
    IscCrossReferenceResultSet* resultSet = new IscCrossReferenceResultSet(this);
    try {
        // All six arguments have the same type, so swapping the primary and foreign halves would
        // still compile. Keep the primary key table's three names first.
        resultSet->getCrossReference(primaryCatalog, primarySchema, primaryTable,
                                     foreignCatalog, foreignSchema, foreignTable);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getIndexInfo(const char* catalog, const char* schemaPattern,
                                             const char* tablePattern, bool unique,
                                             bool approximate)
{
    IscIndexInfoResultSet* resultSet = new IscIndexInfoResultSet(this);
    try {
        // The two flags are adjacent bools and equally easy to swap unnoticed: `unique` comes
        // first, then `approximate`.
        resultSet->getIndexInfo(catalog, schemaPattern, tablePattern, unique, approximate);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::specialColumns(const char* catalog, const char* schemaPattern,
                                               const char* tablePattern, int scope, int nullable)
{
    // The same result set class also serves getVersionColumns(), which runs a different query on
    // it. A change to the class affects both.
    IscSpecialColumnsResultSet* resultSet = new IscSpecialColumnsResultSet(this);
    try {
        resultSet->specialColumns(catalog, schemaPattern, tablePattern, scope, nullable);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getProcedures(const char* catalog, const char* schemaPattern,
                                              const char* procedurePattern)
{
    IscProceduresResultSet* resultSet = new IscProceduresResultSet(this);
    try {
        resultSet->getProcedures(catalog, schemaPattern, procedurePattern);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getProcedureColumns(const char* catalog,
                                                    const char* schemaPattern,
                                                    const char* procedurePattern,
                                                    const char* columnPattern)
{
    IscProcedureColumnsResultSet* resultSet = new IscProcedureColumnsResultSet(this);
    try {
        resultSet->getProcedureColumns(catalog, schemaPattern, procedurePattern,
                                       columnPattern);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

namespace {

// The bytes per character of the database's default character set.
const char charsetBytesQuery[] =
    "select charset.rdb$bytes_per_character from rdb$database db \n"
    "join RDB$CHARACTER_SETS charset on charset.RDB$CHARACTER_SET_NAME = "
    "db.rdb$character_set_name";

}  // namespace

ResultSet* IscDatabaseMetaData::getTypeInfo(int dataType)
{
    // Stays at 1 when the query finds no row, for example when the database names no default
    // character set for the inner join to match.
    int bytesPerCharacter = 1;
    {
        // Lives on the stack inside its own block, so the helper is destroyed before the type list
        // is built, and also when the query throws.
        IscMetaDataResultSet charsets(this);
        charsets.prepareStatement(charsetBytesQuery);
        // The count is tested before the column is read, because without a row there is no value
        // to fetch. A character set stored with 4 bytes per character makes the result 4.
        if (charsets.getCountRowsStaticCursor() > 0)
            bytesPerCharacter = static_cast<int>(charsets.getNumber(1));
    }
    // The application's ODBC version goes along with the character width, so the list can suit the
    // caller. This set is built from these three values, without a reference to the metadata
    // object, and the caller owns it.
    return new TypesResultSet(dataType, connection->getUseAppOdbcVersion(), bytesPerCharacter);
}

// Operations this metadata does not offer.

ResultSet* IscDatabaseMetaData::getBestRowIdentifier(const char*, const char*, const char*, int,
                                                     bool)
{
    // Row identifiers are available through specialColumns(), which takes a scope and a nullable
    // argument.
    notYetImplemented();
}

ResultSet* IscDatabaseMetaData::getCatalogs() { notYetImplemented(); }
ResultSet* IscDatabaseMetaData::getSchemas() { notYetImplemented(); }
ResultSet* IscDatabaseMetaData::getTableTypes() { notYetImplemented(); }

ResultSet* IscDatabaseMetaData::getExportedKeys(const char*, const char*, const char*)
{
    // Foreign key relations can be read through getCrossReference(); the separate exported and
    // imported key lists both throw.
    notYetImplemented();
}

ResultSet* IscDatabaseMetaData::getImportedKeys(const char*, const char*, const char*)
{
    notYetImplemented();
}

ResultSet* IscDatabaseMetaData::getVersionColumns(const char* catalog, const char* schema,
                                                  const char* table)
{
    IscSpecialColumnsResultSet* resultSet = new IscSpecialColumnsResultSet(this);
    try {
        // Runs versionColumns rather than specialColumns, so it takes neither a scope nor a
        // nullable argument.
        resultSet->versionColumns(catalog, schema, table);
    } catch (...) {
        delete resultSet;
        throw;
    }
    return resultSet;
}

ResultSet* IscDatabaseMetaData::getObjectPrivileges(const char*, const char*, const char*, int)
{
    notYetImplemented();
}

ResultSet* IscDatabaseMetaData::getUserRoles(const char*) { notYetImplemented(); }

ResultSet* IscDatabaseMetaData::getRoles(const char*, const char*, const char*)
{
    notYetImplemented();
}

ResultSet* IscDatabaseMetaData::getUsers(const char*, const char*) { notYetImplemented(); }

ResultSet* IscDatabaseMetaData::getUDTs(const char*, const char*, const char*, int*)
{
    notYetImplemented();
}

// This limit and those after it throw instead of returning 0, so a caller cannot mistake a missing
// answer for a real number. Code that collects all limits has to catch the error for each one.
int IscDatabaseMetaData::getMaxBinaryLiteralLength() { notYetImplemented(); }
int IscDatabaseMetaData::getMaxCharLiteralLength() { notYetImplemented(); }
int IscDatabaseMetaData::getMaxColumnsInGroupBy() { notYetImplemented(); }
int IscDatabaseMetaData::getMaxColumnsInOrderBy() { notYetImplemented(); }
int IscDatabaseMetaData::getMaxColumnsInSelect() { notYetImplemented(); }
int IscDatabaseMetaData::getMaxStatementLength() { notYetImplemented(); }
// The function lists are not given as text. getScalarFunctionBitmask() supplies the same kind of
// information as a mask for each function group.
const char* IscDatabaseMetaData::getNumericFunctions() { notYetImplemented(); }
const char* IscDatabaseMetaData::getStringFunctions() { notYetImplemented(); }
const char* IscDatabaseMetaData::getSystemFunctions() { notYetImplemented(); }
const char* IscDatabaseMetaData::getTimeDateFunctions() { notYetImplemented(); }
const char* IscDatabaseMetaData::getURL() { notYetImplemented(); }
bool IscDatabaseMetaData::supportsResultSetConcurrency(int, int) { notYetImplemented(); }

}  // namespace MorvexLibrary
