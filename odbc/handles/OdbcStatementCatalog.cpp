// The catalog functions: each asks the connection's database metadata for one catalog result set
// and attaches it to the statement as if a query had been executed, so that the fetch functions,
// SQLGetData, SQLBindCol and the description functions work on it.

#include <initializer_list>
#include <string>
#include <vector>

#include "access/DatabaseMetaData.h"
#include "access/SQLException.h"
#include "access/statements/ResultSet.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// At most this many table types are taken from SQLTables' list; further ones are ignored.
constexpr int maxTableTypes = 16;

struct TextArgument {
    const SQLCHAR* text;
    int length;
};

// The terminated texts of one call's arguments: a null argument stays null, an SQL_NTS one is the
// application's text itself, any other is copied with a terminator into a pool sized to hold
// every copy.
class CatalogArguments {
public:
    explicit CatalogArguments(std::initializer_list<TextArgument> arguments)
    {
        size_t room = 0;
        for (const TextArgument& argument : arguments)
            room += static_cast<size_t>(
                        OdbcObject::stringLength(argument.text, argument.length)) +
                    1;
        pool.resize(room);
        char* cursor = pool.data();
        for (const TextArgument& argument : arguments)
            texts.push_back(
                OdbcObject::getString(&cursor, argument.text, argument.length, nullptr));
    }

    const char* operator[](size_t index) const { return texts[index]; }

private:
    std::vector<char> pool;
    std::vector<const char*> texts;
};

// The table types of SQLTables: items separated by commas, a blank at the start of an item
// skipped, an item in single quotes taken up to its closing quote (what follows it up to the
// next comma is dropped). Blanks inside or at the end of an unquoted item stay in it.
std::vector<std::string> tableTypeItems(const char* text)
{
    std::vector<std::string> items;
    const char* p = text ? text : "";
    while (*p && static_cast<int>(items.size()) < maxTableTypes) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        std::string item;
        if (*p == '\'') {
            for (++p; *p && *p != '\''; ++p)
                item += *p;
            while (*p && *p != ',')
                ++p;
        } else {
            for (; *p && *p != ','; ++p)
                item += *p;
        }
        if (*p == ',')
            ++p;
        items.push_back(item);
    }
    return items;
}

bool validLength(const TextArgument& argument)
{
    return argument.length >= 0 || argument.length == SQL_NTS;
}

// Runs one catalog function on the statement: the arguments are checked, the statement released,
// the query made by `query` (given the metadata and the terminated arguments) and its result set
// attached. `check` refuses arguments ODBC does not allow (it posts the record and answers
// false).
template <typename Check, typename Query>
SQLRETURN catalogCall(OdbcStatement& statement, std::initializer_list<TextArgument> arguments,
                      bool isCatalog, Check&& check, Query&& query)
{
    statement.clearErrors();
    for (const TextArgument& argument : arguments)
        if (!validLength(argument))
            return statement.sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    if (!check())
        return SQL_ERROR;
    MorvexLibrary::DatabaseMetaData* metaData = statement.connection->getMetaData();
    if (!metaData)
        return statement.sqlReturn(SQL_ERROR, "08003", "Connection does not exist");
    try {
        statement.releaseStatement();
        CatalogArguments texts(arguments);
        MorvexLibrary::ResultSet* set = query(*metaData, texts);
        statement.setResultSet(set, isCatalog);
    } catch (MorvexLibrary::SQLException& exception) {
        statement.postError("HY000", exception);
        return SQL_ERROR;
    }
    return statement.sqlSuccess();
}

template <typename Query>
SQLRETURN catalogCall(OdbcStatement& statement, std::initializer_list<TextArgument> arguments,
                      Query&& query)
{
    return catalogCall(statement, arguments, true, [] { return true; }, query);
}

}  // namespace

SQLRETURN OdbcStatement::sqlTables(const SQLCHAR* catalog, int catalogLength,
                                   const SQLCHAR* schema, int schemaLength, const SQLCHAR* table,
                                   int tableLength, const SQLCHAR* tableTypes,
                                   int tableTypesLength)
{
    return catalogCall(
        *this,
        {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength},
         {tableTypes, tableTypesLength}},
        [&](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            std::vector<std::string> items = tableTypeItems(texts[3]);
            std::vector<const char*> types;
            for (const std::string& item : items)
                types.push_back(item.c_str());
            return metaData.getTables(texts[0], texts[1], texts[2],
                                      static_cast<int>(types.size()), types.data());
        });
}

SQLRETURN OdbcStatement::sqlColumns(const SQLCHAR* catalog, int catalogLength,
                                    const SQLCHAR* schema, int schemaLength,
                                    const SQLCHAR* table, int tableLength, const SQLCHAR* column,
                                    int columnLength)
{
    return catalogCall(
        *this,
        {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength},
         {column, columnLength}},
        [](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getColumns(texts[0], texts[1], texts[2], texts[3]);
        });
}

SQLRETURN OdbcStatement::sqlStatistics(const SQLCHAR* catalog, int catalogLength,
                                       const SQLCHAR* schema, int schemaLength,
                                       const SQLCHAR* table, int tableLength, int unique,
                                       int reserved)
{
    auto check = [&] {
        if (unique != SQL_INDEX_UNIQUE && unique != SQL_INDEX_ALL) {
            postError("HY100", JString("Uniqueness option type out of range"));
            return false;
        }
        if (reserved != SQL_QUICK && reserved != SQL_ENSURE) {
            postError("HY101", JString("Accuracy option type out of range"));
            return false;
        }
        if (!table) {
            postError("HY009", JString("Invalid use of null pointer"));
            return false;
        }
        return true;
    };
    return catalogCall(
        *this, {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, true,
        check, [&](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getIndexInfo(texts[0], texts[1], texts[2],
                                         unique == SQL_INDEX_UNIQUE, reserved == SQL_QUICK);
        });
}

SQLRETURN OdbcStatement::sqlPrimaryKeys(const SQLCHAR* catalog, int catalogLength,
                                        const SQLCHAR* schema, int schemaLength,
                                        const SQLCHAR* table, int tableLength)
{
    auto check = [&] {
        if (table)
            return true;
        postError("HY009", JString("Invalid use of null pointer"));
        return false;
    };
    return catalogCall(
        *this, {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, true,
        check, [](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getPrimaryKeys(texts[0], texts[1], texts[2]);
        });
}

SQLRETURN OdbcStatement::sqlForeignKeys(const SQLCHAR* pkCatalog, int pkCatalogLength,
                                        const SQLCHAR* pkSchema, int pkSchemaLength,
                                        const SQLCHAR* pkTable, int pkTableLength,
                                        const SQLCHAR* fkCatalog, int fkCatalogLength,
                                        const SQLCHAR* fkSchema, int fkSchemaLength,
                                        const SQLCHAR* fkTable, int fkTableLength)
{
    // One of the two tables names what is asked for: the keys of a primary key, of a foreign
    // key, or the one between the two.
    auto check = [&] {
        if (pkTable || fkTable)
            return true;
        postError("HY009", JString("Invalid use of null pointer"));
        return false;
    };
    return catalogCall(
        *this,
        {{pkCatalog, pkCatalogLength}, {pkSchema, pkSchemaLength}, {pkTable, pkTableLength},
         {fkCatalog, fkCatalogLength}, {fkSchema, fkSchemaLength}, {fkTable, fkTableLength}},
        true, check,
        [](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getCrossReference(texts[0], texts[1], texts[2], texts[3], texts[4],
                                              texts[5]);
        });
}

SQLRETURN OdbcStatement::sqlProcedures(const SQLCHAR* catalog, int catalogLength,
                                       const SQLCHAR* schema, int schemaLength,
                                       const SQLCHAR* procedure, int procedureLength)
{
    return catalogCall(
        *this, {{catalog, catalogLength}, {schema, schemaLength}, {procedure, procedureLength}},
        [](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getProcedures(texts[0], texts[1], texts[2]);
        });
}

SQLRETURN OdbcStatement::sqlProcedureColumns(const SQLCHAR* catalog, int catalogLength,
                                             const SQLCHAR* schema, int schemaLength,
                                             const SQLCHAR* procedure, int procedureLength,
                                             const SQLCHAR* column, int columnLength)
{
    return catalogCall(
        *this,
        {{catalog, catalogLength}, {schema, schemaLength}, {procedure, procedureLength},
         {column, columnLength}},
        [](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getProcedureColumns(texts[0], texts[1], texts[2], texts[3]);
        });
}

SQLRETURN OdbcStatement::sqlSpecialColumns(int identifierType, const SQLCHAR* catalog,
                                           int catalogLength, const SQLCHAR* schema,
                                           int schemaLength, const SQLCHAR* table,
                                           int tableLength, int scope, int nullable)
{
    auto check = [&] {
        if (identifierType != SQL_BEST_ROWID && identifierType != SQL_ROWVER) {
            postError("HY097", JString("Column type out of range"));
            return false;
        }
        if (scope != SQL_SCOPE_CURROW && scope != SQL_SCOPE_TRANSACTION &&
            scope != SQL_SCOPE_SESSION) {
            postError("HY098", JString("Scope type out of range"));
            return false;
        }
        if (nullable != SQL_NO_NULLS && nullable != SQL_NULLABLE) {
            postError("HY099", JString("Nullable type out of range"));
            return false;
        }
        if (!table) {
            postError("HY009", JString("Invalid use of null pointer"));
            return false;
        }
        return true;
    };
    return catalogCall(
        *this, {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, true,
        check, [&](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            // No column of the server changes by itself when a row is updated: the row-version
            // set has the columns of the catalog and no row, whatever the fetch direction.
            if (identifierType == SQL_ROWVER)
                return metaData.getVersionColumns(texts[0], texts[1], texts[2]);
            return metaData.specialColumns(texts[0], texts[1], texts[2], scope, nullable);
        });
}

SQLRETURN OdbcStatement::sqlTablePrivileges(const SQLCHAR* catalog, int catalogLength,
                                            const SQLCHAR* schema, int schemaLength,
                                            const SQLCHAR* table, int tableLength)
{
    return catalogCall(
        *this, {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}},
        [](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getTablePrivileges(texts[0], texts[1], texts[2]);
        });
}

SQLRETURN OdbcStatement::sqlColumnPrivileges(const SQLCHAR* catalog, int catalogLength,
                                             const SQLCHAR* schema, int schemaLength,
                                             const SQLCHAR* table, int tableLength,
                                             const SQLCHAR* column, int columnLength)
{
    auto check = [&] {
        if (table)
            return true;
        postError("HY009", JString("Invalid use of null pointer"));
        return false;
    };
    return catalogCall(
        *this,
        {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength},
         {column, columnLength}},
        true, check,
        [](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments& texts) {
            return metaData.getColumnPrivileges(texts[0], texts[1], texts[2], texts[3]);
        });
}

SQLRETURN OdbcStatement::sqlGetTypeInfo(int dataType)
{
    SQLRETURN answer = catalogCall(
        *this, {}, false, [] { return true; },
        [&](MorvexLibrary::DatabaseMetaData& metaData, const CatalogArguments&) {
            return metaData.getTypeInfo(dataType);
        });
    // Its rows are read in place from the type table, once: a scrollable cursor type would look
    // for them in a static cursor, which this set does not fill.
    if (resultSet)
        forwardOnlyResult = true;
    return answer;
}

}  // namespace TessaleoLibrary
