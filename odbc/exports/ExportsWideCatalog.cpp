// Wide catalog functions. The names and patterns, converted through the converters of the
// statement's connection, reach the statement's catalog method with their byte lengths; a null
// name stays a null pointer with length 0, which restricts nothing. The other arguments pass as
// they are.

#include <initializer_list>
#include <utility>
#include <vector>

#include "odbc/exports/ExportCalls.h"
#include "odbc/exports/WideText.h"

using namespace TessaleoLibrary;

namespace {

// The name arguments of one catalog call, converted in their order.
class CatalogNames {
public:
    // Converts all the names at once, so that a bad one is known before the catalog method is
    // called. The position in the list becomes the index for text and length, so the order given
    // here has to match the indexes used in the call.
    CatalogNames(const OdbcStatement& statement,
                 std::initializer_list<std::pair<const SQLWCHAR*, SQLSMALLINT>> given)
    {
        // Fetched once and used for all the names, so one call's arguments are all converted the
        // same way.
        TextConverters converters = connectionConverters(statement.connection);
        // Room for all entries up front means no converted name is moved to new storage while
        // later ones are added.
        names.reserve(given.size());
        for (const auto& name : given)
            names.emplace_back(converters, name.first, name.second);
    }

    // Gives the state of the first refused name in argument order, or nullptr when all were
    // converted. If the second and fourth names are both refused, the caller learns only of the
    // second.
    const char* refusal() const
    {
        for (const WideArgument& name : names)
            if (name.refusal())
                return name.refusal();
        return nullptr;
    }
    // Points into storage owned by this object, so it is valid only as long as the object lives.
    // The index is not checked: with three names given, only 0 to 2 may be asked for.
    SQLCHAR* text(size_t n) { return names[n].text(); }
    // Counts bytes after conversion, not the caller's wide characters. With a UTF-8 converter, a
    // one-character name é would give 2.
    int length(size_t n) const { return names[n].length(); }

private:
    // Owns the converted texts for the length of one catalog call.
    std::vector<WideArgument> names;
};

// Runs the catalog `call` with the names converted, or refuses the call.
template <typename Call>
SQLRETURN withNames(OdbcStatement& statement, CatalogNames& names, Call&& call)
{
    // A refused name stops the call before the catalog method runs. refuseCall gets the statement
    // together with the state, and its answer becomes the result of the export.
    if (const char* state = names.refusal())
        return refuseCall(statement, state);
    // Runs at once, while the caller's names are still in scope, so the pointers the lambda
    // fetches from them are valid for the whole call.
    return call();
}

}  // namespace

// Sets the pattern the wide functions below follow: convert under the statement's guard, check for
// a refusal, then call the same method an ANSI caller reaches. TableType is a list of types in one
// string, and it is converted whole like a name, not split here.
DURODE_EXPORT SQLRETURN SQLTablesW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                   SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                   SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                   SQLSMALLINT NameLength3, SQLWCHAR* TableType,
                                   SQLSMALLINT NameLength4)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        // Lives on the lambda's stack, so the converted names outlast sqlTables but not the
        // export. A method that needs a name later has to copy it.
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {TableName, NameLength3},
                                   {TableType, NameLength4}});
        return withNames(statement, n, [&] {
            return statement.sqlTables(n.text(0), n.length(0), n.text(1), n.length(1), n.text(2),
                                       n.length(2), n.text(3), n.length(3));
        });
    });
}

// Index 3 is the column name here, where SQLTablesW has the table type.
DURODE_EXPORT SQLRETURN SQLColumnsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                    SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                    SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                    SQLSMALLINT NameLength3, SQLWCHAR* ColumnName,
                                    SQLSMALLINT NameLength4)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {TableName, NameLength3},
                                   {ColumnName, NameLength4}});
        return withNames(statement, n, [&] {
            return statement.sqlColumns(n.text(0), n.length(0), n.text(1), n.length(1),
                                        n.text(2), n.length(2), n.text(3), n.length(3));
        });
    });
}

// Three names are converted, so the indexes end at 2. Unique and Reserved are numbers and skip the
// conversion.
DURODE_EXPORT SQLRETURN SQLStatisticsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                       SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                       SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                       SQLSMALLINT NameLength3, SQLUSMALLINT Unique,
                                       SQLUSMALLINT Reserved)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {TableName, NameLength3}});
        return withNames(statement, n, [&] {
            return statement.sqlStatistics(n.text(0), n.length(0), n.text(1), n.length(1),
                                           n.text(2), n.length(2), Unique, Reserved);
        });
    });
}

// The three names are those of the table whose key is wanted; the method takes nothing else.
DURODE_EXPORT SQLRETURN SQLPrimaryKeysW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                        SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                        SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                        SQLSMALLINT NameLength3)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {TableName, NameLength3}});
        return withNames(statement, n, [&] {
            return statement.sqlPrimaryKeys(n.text(0), n.length(0), n.text(1), n.length(1),
                                            n.text(2), n.length(2));
        });
    });
}

// Six names in one list: indexes 0 to 2 describe the table holding the primary key, 3 to 5 the one
// holding the foreign key. Swapping the halves would still compile but would ask for the opposite
// relation.
DURODE_EXPORT SQLRETURN SQLForeignKeysW(SQLHSTMT StatementHandle, SQLWCHAR* PKCatalogName,
                                        SQLSMALLINT NameLength1, SQLWCHAR* PKSchemaName,
                                        SQLSMALLINT NameLength2, SQLWCHAR* PKTableName,
                                        SQLSMALLINT NameLength3, SQLWCHAR* FKCatalogName,
                                        SQLSMALLINT NameLength4, SQLWCHAR* FKSchemaName,
                                        SQLSMALLINT NameLength5, SQLWCHAR* FKTableName,
                                        SQLSMALLINT NameLength6)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        // A caller may name only one of the two tables. The names left null stay null at their own
        // index, so the other half does not shift.
        CatalogNames n(statement, {{PKCatalogName, NameLength1},
                                   {PKSchemaName, NameLength2},
                                   {PKTableName, NameLength3},
                                   {FKCatalogName, NameLength4},
                                   {FKSchemaName, NameLength5},
                                   {FKTableName, NameLength6}});
        return withNames(statement, n, [&] {
            return statement.sqlForeignKeys(n.text(0), n.length(0), n.text(1), n.length(1),
                                            n.text(2), n.length(2), n.text(3), n.length(3),
                                            n.text(4), n.length(4), n.text(5), n.length(5));
        });
    });
}

// Takes the procedure name at index 2, in the place where the table functions have the table.
DURODE_EXPORT SQLRETURN SQLProceduresW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                       SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                       SQLSMALLINT NameLength2, SQLWCHAR* ProcName,
                                       SQLSMALLINT NameLength3)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {ProcName, NameLength3}});
        return withNames(statement, n, [&] {
            return statement.sqlProcedures(n.text(0), n.length(0), n.text(1), n.length(1),
                                           n.text(2), n.length(2));
        });
    });
}

// Adds the column or parameter name at index 3 to the three names of SQLProceduresW.
DURODE_EXPORT SQLRETURN SQLProcedureColumnsW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                             SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                             SQLSMALLINT NameLength2, SQLWCHAR* ProcName,
                                             SQLSMALLINT NameLength3, SQLWCHAR* ColumnName,
                                             SQLSMALLINT NameLength4)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {ProcName, NameLength3},
                                   {ColumnName, NameLength4}});
        return withNames(statement, n, [&] {
            return statement.sqlProcedureColumns(n.text(0), n.length(0), n.text(1), n.length(1),
                                                 n.text(2), n.length(2), n.text(3), n.length(3));
        });
    });
}

// IdentifierType comes before the names and Scope and Nullable after them, so the name indexes do
// not match the argument positions: the catalog is index 0 though it is the third argument.
DURODE_EXPORT SQLRETURN SQLSpecialColumnsW(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                           SQLWCHAR* CatalogName, SQLSMALLINT NameLength1,
                                           SQLWCHAR* SchemaName, SQLSMALLINT NameLength2,
                                           SQLWCHAR* TableName, SQLSMALLINT NameLength3,
                                           SQLUSMALLINT Scope, SQLUSMALLINT Nullable)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {TableName, NameLength3}});
        return withNames(statement, n, [&] {
            // The text and length of one index must stay paired; a length taken from another name
            // would cut or overrun the text.
            return statement.sqlSpecialColumns(IdentifierType, n.text(0), n.length(0), n.text(1),
                                               n.length(1), n.text(2), n.length(2), Scope,
                                               Nullable);
        });
    });
}

// Covers whole tables, so it stops at index 2; SQLColumnPrivilegesW adds a column name.
DURODE_EXPORT SQLRETURN SQLTablePrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                            SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                            SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                            SQLSMALLINT NameLength3)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {TableName, NameLength3}});
        return withNames(statement, n, [&] {
            return statement.sqlTablePrivileges(n.text(0), n.length(0), n.text(1), n.length(1),
                                                n.text(2), n.length(2));
        });
    });
}

// The same four names in the same order as SQLColumnsW, sent to the privileges method instead.
DURODE_EXPORT SQLRETURN SQLColumnPrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR* CatalogName,
                                             SQLSMALLINT NameLength1, SQLWCHAR* SchemaName,
                                             SQLSMALLINT NameLength2, SQLWCHAR* TableName,
                                             SQLSMALLINT NameLength3, SQLWCHAR* ColumnName,
                                             SQLSMALLINT NameLength4)
{
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        CatalogNames n(statement, {{CatalogName, NameLength1},
                                   {SchemaName, NameLength2},
                                   {TableName, NameLength3},
                                   {ColumnName, NameLength4}});
        return withNames(statement, n, [&] {
            return statement.sqlColumnPrivileges(n.text(0), n.length(0), n.text(1), n.length(1),
                                                 n.text(2), n.length(2), n.text(3), n.length(3));
        });
    });
}

// DataType is a number, so neither CatalogNames nor withNames is needed, and no conversion can
// refuse the call.
DURODE_EXPORT SQLRETURN SQLGetTypeInfoW(SQLHSTMT StatementHandle, SQLSMALLINT DataType)
{
    // No text: the ANSI function's method.
    return onStatement(StatementHandle, [&](OdbcStatement& statement) {
        return statement.sqlGetTypeInfo(DataType);
    });
}
