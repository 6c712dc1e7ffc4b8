/*
 * Answers questions about the server and its catalog for one connection, in three shapes: plain
 * values and yes/no answers, result sets for catalog listings, and texts written into a buffer of
 * the caller. The catalog result sets keep a pointer to this object and work back through it: they
 * create their statements on its connection, and ask it for the quoting character, the stored case
 * of identifiers and the schema mode. A changed answer can therefore change which catalog rows are
 * found, and not just what the application is told.
 */
#pragma once

// IscDatabaseMetaData: the DatabaseMetaData of one IscConnection. It has no state of its own:
// the answers are fixed, or read from the connection's attachment (quoting and case rules,
// schema mode, user identity, server name and version), or made by the catalog result sets and
// the information reports.
//
// Created by IscConnection::getMetaData on first use and deleted by the connection when it is
// destroyed; callers never delete it.

#include "access/DatabaseMetaData.h"

namespace MorvexLibrary {

// Forward declarations are enough here because the header uses both classes through pointers and
// references alone. Code that calls through `connection`, as the catalog result-set base does, has
// to include the connection header itself.
class Attachment;
class IscConnection;

// Callers can work with this object through the DatabaseMetaData interface. The catalog result
// sets hold it by its own type instead, because they also need getUseSchemaIdentifier, which is
// declared here without override, and the public connection pointer.
class IscDatabaseMetaData final : public DatabaseMetaData {
public:
    // The keywords of the server's SQL beyond the ODBC list (SQLGetInfo SQL_KEYWORDS).
    static const char sqlKeywordsText[];

    // Keeps the pointer without taking ownership, so the connection has to outlive this object.
    // Explicit, so that a connection pointer is not turned into a metadata object by accident.
    explicit IscDatabaseMetaData(IscConnection* connection);
    ~IscDatabaseMetaData();

    // Copying is ruled out because the connection owns and deletes exactly one such object. A copy
    // would refer to the same connection without being tied to its lifetime.
    IscDatabaseMetaData(const IscDatabaseMetaData&) = delete;
    IscDatabaseMetaData& operator=(const IscDatabaseMetaData&) = delete;

    bool allProceduresAreCallable() override;
    bool allTablesAreSelectable() override;
    bool dataDefinitionCausesTransactionCommit() override;
    bool dataDefinitionIgnoredInTransactions() override;
    bool doesMaxRowSizeIncludeBlobs() override;
    ResultSet* getBestRowIdentifier(const char* catalog, const char* schema, const char* table,
                                    int scope, bool nullable) override;
    ResultSet* getCatalogs() override;
    const char* getCatalogSeparator() override;
    const char* getCatalogTerm() override;
    ResultSet* getColumnPrivileges(const char* catalog, const char* schemaPattern,
                                   const char* tablePattern, const char* columnPattern) override;
    ResultSet* getColumns(const char* catalog, const char* schemaPattern,
                          const char* tablePattern, const char* columnPattern) override;
    ResultSet* getCrossReference(const char* primaryCatalog, const char* primarySchema,
                                 const char* primaryTable, const char* foreignCatalog,
                                 const char* foreignSchema, const char* foreignTable) override;
    const char* getDatabaseProductName() override;
    const char* getDatabaseProductVersion() override;
    int getDefaultTransactionIsolation() override;
    int getDriverMajorVersion() override;
    int getDriverMinorVersion() override;
    const char* getDriverName() override;
    const char* getDriverVersion() override;
    ResultSet* getExportedKeys(const char* catalog, const char* schema,
                               const char* table) override;
    const char* getExtraNameCharacters() override;
    // A string that starts with a blank means that identifiers cannot be quoted.
    // IscMetaDataResultSet::upperCasePatterns tests that first character and then folds search
    // patterns to upper case, so this answer also decides how catalog names are matched. That test
    // accepts a null pointer as well.
    const char* getIdentifierQuoteString() override;
    ResultSet* getImportedKeys(const char* catalog, const char* schema,
                               const char* table) override;
    // IscIndexInfoResultSet::getIndexInfo takes the same five arguments. It ignores the catalog
    // and the approximate flag, and a null or empty pattern puts no condition on that column.
    ResultSet* getIndexInfo(const char* catalog, const char* schemaPattern,
                            const char* tablePattern, bool unique, bool approximate) override;
    // Under the ODBC convention, 0 from one of these limit functions means that there is no fixed
    // limit or that it is unknown. It must not be read as a size of zero.
    int getMaxBinaryLiteralLength() override;
    int getMaxCatalogNameLength() override;
    int getMaxCharLiteralLength() override;
    int getMaxColumnNameLength() override;
    int getMaxColumnsInGroupBy() override;
    int getMaxColumnsInIndex() override;
    int getMaxColumnsInOrderBy() override;
    int getMaxColumnsInSelect() override;
    int getMaxColumnsInTable() override;
    int getMaxConnections() override;
    int getMaxCursorNameLength() override;
    int getMaxIndexLength() override;
    int getMaxProcedureNameLength() override;
    int getMaxRowSize() override;
    int getMaxSchemaNameLength() override;
    int getMaxStatementLength() override;
    int getMaxStatements() override;
    int getMaxTableNameLength() override;
    int getMaxTablesInSelect() override;
    int getMaxUserNameLength() override;
    const char* getNumericFunctions() override;
    ResultSet* getPrimaryKeys(const char* catalog, const char* schemaPattern,
                              const char* tablePattern) override;
    ResultSet* getProcedureColumns(const char* catalog, const char* schemaPattern,
                                   const char* procedurePattern,
                                   const char* columnPattern) override;
    ResultSet* getProcedures(const char* catalog, const char* schemaPattern,
                             const char* procedurePattern) override;
    const char* getProcedureTerm() override;
    ResultSet* getSchemas() override;
    const char* getSchemaTerm() override;
    // The queries made by IscMetaDataResultSet::expandPattern name the backslash as their escape
    // character without asking this method. The two have to agree, or an application would escape
    // its patterns with a character that those queries treat as plain text.
    const char* getSearchStringEscape() override;
    const char* getSQLKeywords() override;
    const char* getStringFunctions() override;
    const char* getSystemFunctions() override;
    ResultSet* getTablePrivileges(const char* catalog, const char* schemaPattern,
                                  const char* tablePattern) override;
    // The length of the `types` array travels beside it in typeCount.
    ResultSet* getTables(const char* catalog, const char* schemaPattern, const char* tablePattern,
                         int typeCount, const char** types) override;
    ResultSet* getTableTypes() override;
    const char* getTimeDateFunctions() override;
    ResultSet* getTypeInfo(int dataType) override;
    const char* getURL() override;
    const char* getUserName() override;
    ResultSet* getVersionColumns(const char* catalog, const char* schema,
                                 const char* table) override;
    bool isCatalogAtStart() override;
    bool isReadOnly() override;
    bool nullPlusNonNullIsNull() override;
    // These four answers describe one property, so no more than one of them can be true. High and
    // low follow the sort direction: with nulls sorted high they come last in ascending order and
    // first in descending order. At start and at end hold for both directions.
    bool nullsAreSortedAtEnd() override;
    bool nullsAreSortedAtStart() override;
    bool nullsAreSortedHigh() override;
    bool nullsAreSortedLow() override;
    bool storesLowerCaseIdentifiers() override;
    bool storesLowerCaseQuotedIdentifiers() override;
    bool storesMixedCaseIdentifiers() override;
    bool storesMixedCaseQuotedIdentifiers() override;
    // A true answer makes the catalog result sets fold the letters a to z of each search pattern
    // to upper case before comparing. A pattern "emp" then finds a table stored as EMP.
    bool storesUpperCaseIdentifiers() override;
    bool storesUpperCaseQuotedIdentifiers() override;
    bool supportsAlterTableWithAddColumn() override;
    bool supportsAlterTableWithDropColumn() override;
    // The three ANSI 92 levels are nested: full includes intermediate, and intermediate includes
    // entry level. A yes to a higher level needs a yes to the lower ones. The same holds for the
    // minimum, core and extended SQL grammar answers.
    bool supportsANSI92EntryLevelSQL() override;
    bool supportsANSI92FullSQL() override;
    bool supportsANSI92IntermediateSQL() override;
    bool supportsCatalogsInDataManipulation() override;
    bool supportsCatalogsInIndexDefinitions() override;
    bool supportsCatalogsInPrivilegeDefinitions() override;
    bool supportsCatalogsInProcedureCalls() override;
    bool supportsCatalogsInTableDefinitions() override;
    bool supportsColumnAliasing() override;
    bool supportsConvert() override;
    bool supportsConvert(int fromType, int toType) override;
    bool supportsCoreSQLGrammar() override;
    bool supportsCorrelatedSubqueries() override;
    // Tied to supportsDataManipulationTransactionsOnly, dataDefinitionCausesTransactionCommit and
    // dataDefinitionIgnoredInTransactions. All four describe how data definition behaves inside a
    // transaction, and a yes here excludes a yes from the other three, so they have to be changed
    // together.
    bool supportsDataDefinitionAndDataManipulationTransactions() override;
    bool supportsDataManipulationTransactionsOnly() override;
    bool supportsDifferentTableCorrelationNames() override;
    bool supportsExpressionsInOrderBy() override;
    bool supportsExtendedSQLGrammar() override;
    bool supportsFullOuterJoins() override;
    bool supportsGroupBy() override;
    bool supportsGroupByBeyondSelect() override;
    bool supportsGroupByUnrelated() override;
    bool supportsIntegrityEnhancementFacility() override;
    bool supportsLikeEscapeClause() override;
    bool supportsLimitedOuterJoins() override;
    bool supportsMinimumSQLGrammar() override;
    bool supportsMixedCaseIdentifiers() override;
    bool supportsMixedCaseQuotedIdentifiers() override;
    bool supportsMultipleResultSets() override;
    bool supportsMultipleTransactions() override;
    bool supportsNonNullableColumns() override;
    // The catalog result sets do not depend on this answer. They store their rows first and end
    // their own transaction afterwards, so reading them goes on from the stored copy.
    bool supportsOpenCursorsAcrossCommit() override;
    bool supportsOpenCursorsAcrossRollback() override;
    bool supportsOpenStatementsAcrossCommit() override;
    bool supportsOpenStatementsAcrossRollback() override;
    bool supportsOrderByUnrelated() override;
    bool supportsOuterJoins() override;
    bool supportsPositionedDelete() override;
    bool supportsPositionedUpdate() override;
    bool supportsSchemasInDataManipulation() override;
    bool supportsSchemasInIndexDefinitions() override;
    bool supportsSchemasInPrivilegeDefinitions() override;
    bool supportsSchemasInProcedureCalls() override;
    bool supportsSchemasInTableDefinitions() override;
    bool supportsSelectForUpdate() override;
    bool supportsStoredProcedures() override;
    bool supportsSubqueriesInComparisons() override;
    bool supportsSubqueriesInExists() override;
    bool supportsSubqueriesInIns() override;
    bool supportsSubqueriesInQuantifieds() override;
    bool supportsTableCorrelationNames() override;
    bool supportsTransactionIsolationLevel(int level) override;
    bool supportsTransactions() override;
    bool supportsUnion() override;
    bool supportsUnionAll() override;
    bool usesLocalFilePerTable() override;
    bool usesLocalFiles() override;
    // The caller supplies the buffer and its size for this and the next two reports. The length
    // comes back through a short, which cannot express more than 32767.
    int getSqlStrPageSizeBd(void* buffer, int bufferLength, short* lengthPtr) override;
    int getSqlStrWalInfoBd(void* buffer, int bufferLength, short* lengthPtr) override;
    int getStrStatInfoBd(void* buffer, int bufferLength, short* lengthPtr) override;
    ResultSet* getObjectPrivileges(const char* catalog, const char* schemaPattern,
                                   const char* namePattern, int objectType) override;
    ResultSet* getUserRoles(const char* user) override;
    ResultSet* getRoles(const char* catalog, const char* schemaPattern,
                        const char* rolePattern) override;
    ResultSet* getUsers(const char* catalog, const char* userPattern) override;
    // Here `nullable` is an int, the form in which SQLSpecialColumns passes it (0 for
    // SQL_NO_NULLS, 1 for SQL_NULLABLE), while getBestRowIdentifier takes a bool.
    ResultSet* specialColumns(const char* catalog, const char* schemaPattern,
                              const char* tablePattern, int scope, int nullable) override;
    const char* getDatabaseServerName() override;
    const char* getUserAccess() override;
    int getDatabasePageSize() override;
    StatementMetaData* getMetaDataTypeInfo(ResultSet* resultSet) override;
    bool supportsResultSetConcurrency(int type, int concurrency) override;
    bool ownUpdatesAreVisible(int type) override;
    bool ownDeletesAreVisible(int type) override;
    bool ownInsertsAreVisible(int type) override;
    bool othersUpdatesAreVisible(int type) override;
    bool othersDeletesAreVisible(int type) override;
    bool othersInsertsAreVisible(int type) override;
    bool updatesAreDetected(int type) override;
    bool deletesAreDetected(int type) override;
    bool insertsAreDetected(int type) override;
    bool supportsBatchUpdates() override;
    ResultSet* getUDTs(const char* catalog, const char* schemaPattern,
                       const char* typeNamePattern, int* types) override;
    bool supportsStatementMetaData() override;
    void LockThread() override;
    void UnLockThread() override;
    int objectVersion() override;
    // Gives a bit mask for the information type asked for, whereas getNumericFunctions,
    // getStringFunctions, getSystemFunctions and getTimeDateFunctions return text.
    unsigned int getScalarFunctionBitmask(int infoType) override;

    // The data source name of the connection settings.
    virtual const char* getDSN();
    // The kind of getUserAccess as the system tables code it: 8 user, 13 role, 0 administrator.
    virtual int getUserType();
    // Schema mode 0, 1 or 2 (the `useSchema` setting).
    virtual int getUseSchemaIdentifier();
    // Lock timeout in seconds for waiting transactions, 0 none.
    virtual int getUseLockTimeoutWaitTransactions();

    // Public because the catalog result sets use it directly, to create their statements and to
    // read the database dialect. It has to stay valid whenever such a result set builds or runs a
    // query.
    IscConnection* connection;  // not owned

private:
    // The connection's attachment; SQLError -5 when the connection is not open.
    Attachment& attachment() const;
    bool quotedIdentifiers() const;
    // Does not return, so a method can end in this call without a return statement after it. Being
    // static, it needs nothing from the object.
    [[noreturn]] static void notYetImplemented();
};

}  // namespace MorvexLibrary
