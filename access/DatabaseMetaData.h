#pragma once

// The database metadata of one connection: fixed answers about the server's SQL and the driver,
// answers from the connection's attachment, the catalog result sets and the three database
// information reports. The order of the 163 virtual operations is fixed, and one more after
// them answers the scalar-function bitmasks; there is no virtual destructor (the object belongs
// to its connection, which deletes it).
//
// Texts returned stay valid while the connection is open. Result sets returned belong to the
// caller, who releases them.

namespace MorvexLibrary {

class ResultSet;
class StatementMetaData;

class DatabaseMetaData {
public:
    virtual bool allProceduresAreCallable() = 0;
    virtual bool allTablesAreSelectable() = 0;
    virtual bool dataDefinitionCausesTransactionCommit() = 0;
    virtual bool dataDefinitionIgnoredInTransactions() = 0;
    virtual bool doesMaxRowSizeIncludeBlobs() = 0;
    virtual ResultSet* getBestRowIdentifier(const char* catalog, const char* schema,
                                            const char* table, int scope, bool nullable) = 0;
    virtual ResultSet* getCatalogs() = 0;
    virtual const char* getCatalogSeparator() = 0;
    virtual const char* getCatalogTerm() = 0;
    virtual ResultSet* getColumnPrivileges(const char* catalog, const char* schemaPattern,
                                           const char* tablePattern,
                                           const char* columnPattern) = 0;
    virtual ResultSet* getColumns(const char* catalog, const char* schemaPattern,
                                  const char* tablePattern, const char* columnPattern) = 0;
    virtual ResultSet* getCrossReference(const char* primaryCatalog, const char* primarySchema,
                                         const char* primaryTable, const char* foreignCatalog,
                                         const char* foreignSchema,
                                         const char* foreignTable) = 0;
    virtual const char* getDatabaseProductName() = 0;
    virtual const char* getDatabaseProductVersion() = 0;
    virtual int getDefaultTransactionIsolation() = 0;
    virtual int getDriverMajorVersion() = 0;
    virtual int getDriverMinorVersion() = 0;
    virtual const char* getDriverName() = 0;
    virtual const char* getDriverVersion() = 0;
    virtual ResultSet* getExportedKeys(const char* catalog, const char* schema,
                                       const char* table) = 0;
    virtual const char* getExtraNameCharacters() = 0;
    virtual const char* getIdentifierQuoteString() = 0;
    virtual ResultSet* getImportedKeys(const char* catalog, const char* schema,
                                       const char* table) = 0;
    virtual ResultSet* getIndexInfo(const char* catalog, const char* schemaPattern,
                                    const char* tablePattern, bool unique, bool approximate) = 0;
    virtual int getMaxBinaryLiteralLength() = 0;
    virtual int getMaxCatalogNameLength() = 0;
    virtual int getMaxCharLiteralLength() = 0;
    virtual int getMaxColumnNameLength() = 0;
    virtual int getMaxColumnsInGroupBy() = 0;
    virtual int getMaxColumnsInIndex() = 0;
    virtual int getMaxColumnsInOrderBy() = 0;
    virtual int getMaxColumnsInSelect() = 0;
    virtual int getMaxColumnsInTable() = 0;
    virtual int getMaxConnections() = 0;
    virtual int getMaxCursorNameLength() = 0;
    virtual int getMaxIndexLength() = 0;
    virtual int getMaxProcedureNameLength() = 0;
    virtual int getMaxRowSize() = 0;
    virtual int getMaxSchemaNameLength() = 0;
    virtual int getMaxStatementLength() = 0;
    virtual int getMaxStatements() = 0;
    virtual int getMaxTableNameLength() = 0;
    virtual int getMaxTablesInSelect() = 0;
    virtual int getMaxUserNameLength() = 0;
    virtual const char* getNumericFunctions() = 0;
    virtual ResultSet* getPrimaryKeys(const char* catalog, const char* schemaPattern,
                                      const char* tablePattern) = 0;
    virtual ResultSet* getProcedureColumns(const char* catalog, const char* schemaPattern,
                                           const char* procedurePattern,
                                           const char* columnPattern) = 0;
    virtual ResultSet* getProcedures(const char* catalog, const char* schemaPattern,
                                     const char* procedurePattern) = 0;
    virtual const char* getProcedureTerm() = 0;
    virtual ResultSet* getSchemas() = 0;
    virtual const char* getSchemaTerm() = 0;
    virtual const char* getSearchStringEscape() = 0;
    virtual const char* getSQLKeywords() = 0;
    virtual const char* getStringFunctions() = 0;
    virtual const char* getSystemFunctions() = 0;
    virtual ResultSet* getTablePrivileges(const char* catalog, const char* schemaPattern,
                                          const char* tablePattern) = 0;
    // `types` holds `typeCount` table-type texts (TABLE, VIEW, SYSTEM TABLE).
    virtual ResultSet* getTables(const char* catalog, const char* schemaPattern,
                                 const char* tablePattern, int typeCount,
                                 const char** types) = 0;
    virtual ResultSet* getTableTypes() = 0;
    virtual const char* getTimeDateFunctions() = 0;
    // `dataType` 0 asks for every type.
    virtual ResultSet* getTypeInfo(int dataType) = 0;
    virtual const char* getURL() = 0;
    virtual const char* getUserName() = 0;
    virtual ResultSet* getVersionColumns(const char* catalog, const char* schema,
                                         const char* table) = 0;
    virtual bool isCatalogAtStart() = 0;
    virtual bool isReadOnly() = 0;
    virtual bool nullPlusNonNullIsNull() = 0;
    virtual bool nullsAreSortedAtEnd() = 0;
    virtual bool nullsAreSortedAtStart() = 0;
    virtual bool nullsAreSortedHigh() = 0;
    virtual bool nullsAreSortedLow() = 0;
    virtual bool storesLowerCaseIdentifiers() = 0;
    virtual bool storesLowerCaseQuotedIdentifiers() = 0;
    virtual bool storesMixedCaseIdentifiers() = 0;
    virtual bool storesMixedCaseQuotedIdentifiers() = 0;
    virtual bool storesUpperCaseIdentifiers() = 0;
    virtual bool storesUpperCaseQuotedIdentifiers() = 0;
    virtual bool supportsAlterTableWithAddColumn() = 0;
    virtual bool supportsAlterTableWithDropColumn() = 0;
    virtual bool supportsANSI92EntryLevelSQL() = 0;
    virtual bool supportsANSI92FullSQL() = 0;
    virtual bool supportsANSI92IntermediateSQL() = 0;
    virtual bool supportsCatalogsInDataManipulation() = 0;
    virtual bool supportsCatalogsInIndexDefinitions() = 0;
    virtual bool supportsCatalogsInPrivilegeDefinitions() = 0;
    virtual bool supportsCatalogsInProcedureCalls() = 0;
    virtual bool supportsCatalogsInTableDefinitions() = 0;
    virtual bool supportsColumnAliasing() = 0;
    virtual bool supportsConvert() = 0;
    // ODBC SQL type codes of the source and the target.
    virtual bool supportsConvert(int fromType, int toType) = 0;
    virtual bool supportsCoreSQLGrammar() = 0;
    virtual bool supportsCorrelatedSubqueries() = 0;
    virtual bool supportsDataDefinitionAndDataManipulationTransactions() = 0;
    virtual bool supportsDataManipulationTransactionsOnly() = 0;
    virtual bool supportsDifferentTableCorrelationNames() = 0;
    virtual bool supportsExpressionsInOrderBy() = 0;
    virtual bool supportsExtendedSQLGrammar() = 0;
    virtual bool supportsFullOuterJoins() = 0;
    virtual bool supportsGroupBy() = 0;
    virtual bool supportsGroupByBeyondSelect() = 0;
    virtual bool supportsGroupByUnrelated() = 0;
    virtual bool supportsIntegrityEnhancementFacility() = 0;
    virtual bool supportsLikeEscapeClause() = 0;
    virtual bool supportsLimitedOuterJoins() = 0;
    virtual bool supportsMinimumSQLGrammar() = 0;
    virtual bool supportsMixedCaseIdentifiers() = 0;
    virtual bool supportsMixedCaseQuotedIdentifiers() = 0;
    virtual bool supportsMultipleResultSets() = 0;
    virtual bool supportsMultipleTransactions() = 0;
    virtual bool supportsNonNullableColumns() = 0;
    virtual bool supportsOpenCursorsAcrossCommit() = 0;
    virtual bool supportsOpenCursorsAcrossRollback() = 0;
    virtual bool supportsOpenStatementsAcrossCommit() = 0;
    virtual bool supportsOpenStatementsAcrossRollback() = 0;
    virtual bool supportsOrderByUnrelated() = 0;
    virtual bool supportsOuterJoins() = 0;
    virtual bool supportsPositionedDelete() = 0;
    virtual bool supportsPositionedUpdate() = 0;
    virtual bool supportsSchemasInDataManipulation() = 0;
    virtual bool supportsSchemasInIndexDefinitions() = 0;
    virtual bool supportsSchemasInPrivilegeDefinitions() = 0;
    virtual bool supportsSchemasInProcedureCalls() = 0;
    virtual bool supportsSchemasInTableDefinitions() = 0;
    virtual bool supportsSelectForUpdate() = 0;
    virtual bool supportsStoredProcedures() = 0;
    virtual bool supportsSubqueriesInComparisons() = 0;
    virtual bool supportsSubqueriesInExists() = 0;
    virtual bool supportsSubqueriesInIns() = 0;
    virtual bool supportsSubqueriesInQuantifieds() = 0;
    virtual bool supportsTableCorrelationNames() = 0;
    // `level` is one ODBC isolation bit (1, 2, 4 or 8).
    virtual bool supportsTransactionIsolationLevel(int level) = 0;
    virtual bool supportsTransactions() = 0;
    virtual bool supportsUnion() = 0;
    virtual bool supportsUnionAll() = 0;
    virtual bool usesLocalFilePerTable() = 0;
    virtual bool usesLocalFiles() = 0;

    // Driver-specific information types 180 (page-size text), 181 (write-ahead-log text) and 182
    // (the 72-byte statistics record), given SQLGetInfo's value pointer, buffer length (bytes)
    // and string-length pointer. Nothing is written beyond `bufferLength` bytes; a null pointer
    // is not written through.
    //
    // The text reports end the text with a NUL inside the buffer (cut when it does not fit) and
    // give the length of the whole text; they answer 0, or -1 with an empty text and length 0
    // when the information request fails.
    virtual int getSqlStrPageSizeBd(void* buffer, int bufferLength, short* lengthPtr) = 0;
    virtual int getSqlStrWalInfoBd(void* buffer, int bufferLength, short* lengthPtr) = 0;
    // Writes at most 72 bytes of the record and gives the number of bytes written; answers 1.
    // A failed information request writes nothing (length 0) and throws the server's error.
    virtual int getStrStatInfoBd(void* buffer, int bufferLength, short* lengthPtr) = 0;

    virtual ResultSet* getObjectPrivileges(const char* catalog, const char* schemaPattern,
                                           const char* namePattern, int objectType) = 0;
    virtual ResultSet* getUserRoles(const char* user) = 0;
    virtual ResultSet* getRoles(const char* catalog, const char* schemaPattern,
                                const char* rolePattern) = 0;
    virtual ResultSet* getUsers(const char* catalog, const char* userPattern) = 0;
    virtual ResultSet* specialColumns(const char* catalog, const char* schemaPattern,
                                      const char* tablePattern, int scope, int nullable) = 0;
    virtual const char* getDatabaseServerName() = 0;
    virtual const char* getUserAccess() = 0;
    virtual int getDatabasePageSize() = 0;
    // The StatementMetaData face of a result set; null for null.
    virtual StatementMetaData* getMetaDataTypeInfo(ResultSet* resultSet) = 0;
    virtual bool supportsResultSetConcurrency(int type, int concurrency) = 0;
    virtual bool ownUpdatesAreVisible(int type) = 0;
    virtual bool ownDeletesAreVisible(int type) = 0;
    virtual bool ownInsertsAreVisible(int type) = 0;
    virtual bool othersUpdatesAreVisible(int type) = 0;
    virtual bool othersDeletesAreVisible(int type) = 0;
    virtual bool othersInsertsAreVisible(int type) = 0;
    virtual bool updatesAreDetected(int type) = 0;
    virtual bool deletesAreDetected(int type) = 0;
    virtual bool insertsAreDetected(int type) = 0;
    virtual bool supportsBatchUpdates() = 0;
    virtual ResultSet* getUDTs(const char* catalog, const char* schemaPattern,
                               const char* typeNamePattern, int* types) = 0;
    virtual bool supportsStatementMetaData() = 0;
    // Take and give up the mutex of the connection's attachment (the ODBC call guard).
    virtual void LockThread() = 0;
    virtual void UnLockThread() = 0;
    virtual int objectVersion() = 0;
    // The bitmask SQLGetInfo answers for SQL_STRING_FUNCTIONS, SQL_NUMERIC_FUNCTIONS,
    // SQL_TIMEDATE_FUNCTIONS, SQL_SYSTEM_FUNCTIONS, SQL_TIMEDATE_ADD_INTERVALS and
    // SQL_TIMEDATE_DIFF_INTERVALS: the functions and intervals whose escapes the connected
    // server runs once translated. 0 for any other type.
    virtual unsigned int getScalarFunctionBitmask(int infoType) = 0;

protected:
    ~DatabaseMetaData() = default;
};

}  // namespace MorvexLibrary
