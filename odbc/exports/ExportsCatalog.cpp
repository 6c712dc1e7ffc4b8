// Exported catalog functions. Each takes the statement's connection guard and calls the statement
// method of the same name; name lengths are widened with their sign (SQL_NTS stays SQL_NTS).

#include "odbc/exports/StatementCall.h"

using namespace TessaleoLibrary;

// Turns the ODBC catalog requests into calls on the statement object. Each entry point wraps its
// arguments in a lambda and hands it to statementCall with the raw handle; the lambda receives the
// statement as an OdbcStatement, and its return value is the ODBC return code. Arguments are
// neither checked nor copied on the way, so null names, odd lengths and unknown option values
// reach the statement method as the application gave them. Nothing is kept here between calls.
DURODE_EXPORT SQLRETURN SQLTables(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                  SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                  SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                  SQLSMALLINT NameLength3, SQLCHAR* TableType,
                                  SQLSMALLINT NameLength4)
{
    // The lambda captures this call's parameters by reference, so it may run only until
    // statementCall returns. Storing it for a later run would leave it with dangling references.
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // Each name must stay next to its own length. All the pairs have the same two types, so
        // the compiler accepts a swapped schema and table, and the search would quietly use the
        // wrong filters.
        return statement.sqlTables(CatalogName, NameLength1, SchemaName, NameLength2, TableName,
                                   NameLength3, TableType, NameLength4);
    });
}

// Has the same C signature as SQLTables, but its fourth pair is a column name and not a list of
// table types. Only the method called in the lambda tells the two apart, so take care when copying
// one from the other.
DURODE_EXPORT SQLRETURN SQLColumns(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                   SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                   SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                   SQLSMALLINT NameLength3, SQLCHAR* ColumnName,
                                   SQLSMALLINT NameLength4)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // A null ColumnName with length 0 and an empty string with length 0 arrive as different
        // arguments, because the pointer is passed on untouched. Replacing null with "" here would
        // erase the difference between an omitted name and an empty one.
        return statement.sqlColumns(CatalogName, NameLength1, SchemaName, NameLength2, TableName,
                                    NameLength3, ColumnName, NameLength4);
    });
}

DURODE_EXPORT SQLRETURN SQLStatistics(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                      SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                      SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                      SQLSMALLINT NameLength3, SQLUSMALLINT Unique,
                                      SQLUSMALLINT Reserved)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // Unique and Reserved are plain option codes without a length. Both are SQLUSMALLINT, so
        // exchanging them would compile and ask for the wrong set of indexes.
        return statement.sqlStatistics(CatalogName, NameLength1, SchemaName, NameLength2,
                                       TableName, NameLength3, Unique, Reserved);
    });
}

DURODE_EXPORT SQLRETURN SQLPrimaryKeys(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                       SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                       SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                       SQLSMALLINT NameLength3)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // Three pairs only: a primary key is asked for by table, and there is no column filter to
        // pass.
        return statement.sqlPrimaryKeys(CatalogName, NameLength1, SchemaName, NameLength2,
                                        TableName, NameLength3);
    });
}

// Takes two tables in one call: lengths 1 to 3 belong to the primary key side, 4 to 6 to the
// foreign key side. In ODBC an application may name either side or both, so a null table name on
// one side is a normal request and is not refused here.
DURODE_EXPORT SQLRETURN SQLForeignKeys(SQLHSTMT StatementHandle, SQLCHAR* PKCatalogName,
                                       SQLSMALLINT NameLength1, SQLCHAR* PKSchemaName,
                                       SQLSMALLINT NameLength2, SQLCHAR* PKTableName,
                                       SQLSMALLINT NameLength3, SQLCHAR* FKCatalogName,
                                       SQLSMALLINT NameLength4, SQLCHAR* FKSchemaName,
                                       SQLSMALLINT NameLength5, SQLCHAR* FKTableName,
                                       SQLSMALLINT NameLength6)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // The order of the two halves decides the question asked. With "ORDERS" as PKTableName the
        // result is the foreign keys that refer to ORDERS; with "ORDERS" as FKTableName it is the
        // foreign keys inside ORDERS.
        return statement.sqlForeignKeys(PKCatalogName, NameLength1, PKSchemaName, NameLength2,
                                        PKTableName, NameLength3, FKCatalogName, NameLength4,
                                        FKSchemaName, NameLength5, FKTableName, NameLength6);
    });
}

DURODE_EXPORT SQLRETURN SQLProcedures(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                      SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                      SQLSMALLINT NameLength2, SQLCHAR* ProcName,
                                      SQLSMALLINT NameLength3)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // The third name is a procedure, yet the argument types equal those of sqlPrimaryKeys and
        // sqlTablePrivileges, so a call to the wrong method would still compile.
        return statement.sqlProcedures(CatalogName, NameLength1, SchemaName, NameLength2,
                                       ProcName, NameLength3);
    });
}

DURODE_EXPORT SQLRETURN SQLProcedureColumns(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                            SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                            SQLSMALLINT NameLength2, SQLCHAR* ProcName,
                                            SQLSMALLINT NameLength3, SQLCHAR* ColumnName,
                                            SQLSMALLINT NameLength4)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // NameLength3 measures the procedure name and NameLength4 the name of its parameter or
        // result column.
        return statement.sqlProcedureColumns(CatalogName, NameLength1, SchemaName, NameLength2,
                                             ProcName, NameLength3, ColumnName, NameLength4);
    });
}

DURODE_EXPORT SQLRETURN SQLSpecialColumns(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                          SQLCHAR* CatalogName, SQLSMALLINT NameLength1,
                                          SQLCHAR* SchemaName, SQLSMALLINT NameLength2,
                                          SQLCHAR* TableName, SQLSMALLINT NameLength3,
                                          SQLUSMALLINT Scope, SQLUSMALLINT Nullable)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // The three option codes surround the names: IdentifierType comes first, Scope and
        // Nullable last. All are SQLUSMALLINT, so their order here is the only thing that keeps
        // them apart.
        return statement.sqlSpecialColumns(IdentifierType, CatalogName, NameLength1, SchemaName,
                                           NameLength2, TableName, NameLength3, Scope, Nullable);
    });
}

DURODE_EXPORT SQLRETURN SQLTablePrivileges(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                           SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                           SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                           SQLSMALLINT NameLength3)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlTablePrivileges(CatalogName, NameLength1, SchemaName, NameLength2,
                                            TableName, NameLength3);
    });
}

DURODE_EXPORT SQLRETURN SQLColumnPrivileges(SQLHSTMT StatementHandle, SQLCHAR* CatalogName,
                                            SQLSMALLINT NameLength1, SQLCHAR* SchemaName,
                                            SQLSMALLINT NameLength2, SQLCHAR* TableName,
                                            SQLSMALLINT NameLength3, SQLCHAR* ColumnName,
                                            SQLSMALLINT NameLength4)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // Differs from the table form by the trailing column pair, which narrows the answer to
        // matching columns of the table.
        return statement.sqlColumnPrivileges(CatalogName, NameLength1, SchemaName, NameLength2,
                                             TableName, NameLength3, ColumnName, NameLength4);
    });
}

DURODE_EXPORT SQLRETURN SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    return statementCall(StatementHandle, [&](OdbcStatement& statement) {
        // DataType is signed and must stay so: SQL_ALL_TYPES is 0, but codes such as SQL_BIGINT
        // (-5) are negative.
        return statement.sqlGetTypeInfo(DataType);
    });
}
