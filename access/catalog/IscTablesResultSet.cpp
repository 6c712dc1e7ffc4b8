// The table catalog: query building for the ordinary and the enumeration forms, and the rewrite
// of the fetched rows.

#include "access/catalog/IscTablesResultSet.h"

#include <cstring>

#include "access/catalog/IscDatabaseMetaData.h"
#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

namespace {

// This text starts inside a string literal: buildQuery first writes "select cast( '" and the
// catalog name, and the leading quote here closes it. TABLE_TYPE is cast to 13 characters so that
// nextFetch can write the 12 of SYSTEM TABLE over the constant TABLE.
const char tablesSelect[] =
    "' as varchar(255)) as table_cat,\n"
    "cast (tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "cast (tbl.rdb$relation_name as varchar(31)) as table_name,\n"
    "cast ('TABLE' as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks,\n"
    "tbl.rdb$system_flag,\n"
    "tbl.rdb$view_blr as view_blr,\n"
    "tbl.rdb$description as remarks_blob\n"
    "from rdb$relations tbl\n";

// The data-source name (up to 32 characters in ODBC) fits the catalog column as the catalog
// argument of the other forms does.
const char catalogListSelect[] =
    "' as varchar(255)) as table_cat,\n"
    "cast (NULL as varchar(31)) as table_schem,\n"
    "cast (NULL as varchar(31)) as table_name,\n"
    "cast (NULL as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks\n"
    "from rdb$database tbl\n";

// An owner usually has many relations, and distinct reduces them to one row per owner.
const char schemaListQuery[] =
    "select distinct cast (NULL as varchar(7)) as table_cat,\n"
    "cast (tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "cast (NULL as varchar(31)) as table_name,\n"
    "cast (NULL as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks\n"
    "from rdb$relations tbl\n";

// rdb$database holds a single row, so this yields one row. It carries the longest of the three
// type names, which leaves room in the column for TABLE and VIEW when nextTypeListRow rewrites it.
const char typeListQuery[] =
    "select cast (NULL as varchar(7)) as table_cat,\n"
    "cast (NULL as varchar(31)) as table_schem,\n"
    "cast (NULL as varchar(31)) as table_name,\n"
    "cast ('SYSTEM TABLE' as varchar(13)) as table_type,\n"
    "cast (NULL as varchar(255)) as remarks\n"
    "from rdb$database tbl\n";

// A descending flag puts the system relations ahead of those with flag 0.
const char tablesOrder[] =
    " order by tbl.rdb$system_flag desc, tbl.rdb$owner_name, tbl.rdb$relation_name";

struct TableType {
    const char* name;
    const char* condition;
};

// The conditions test the stored columns because TABLE_TYPE is the constant TABLE in the query and
// gets its real value only in nextFetch.
const TableType tableTypes[] = {
    {"TABLE", "(tbl.rdb$view_blr is null and tbl.rdb$system_flag = 0)"},
    {"VIEW", "tbl.rdb$view_blr is not null"},
    {"SYSTEM TABLE", "(tbl.rdb$view_blr is null and tbl.rdb$system_flag = 1)"},
};

// Column numbers.
constexpr int tableSchemColumn = 2;
constexpr int tableTypeColumn = 4;
constexpr int remarksColumn = 5;
constexpr int systemFlagColumn = 6;
constexpr int viewBlrColumn = 7;
constexpr int remarksBlobColumn = 8;
constexpr int shownColumns = 5;

bool empty(const char* text)
{
    return !text || !*text;
}

// Only the lone percent sign selects an enumeration form; a pattern such as "%A" goes to the
// ordinary query.
bool isPercent(const char* text)
{
    return text && strcmp(text, "%") == 0;
}

// The comparison is exact and case-sensitive, so "table" finds nothing. The result points to
// static text and needs no release.
const char* typeCondition(const char* type)
{
    if (!type)
        return nullptr;
    for (const TableType& known : tableTypes)
        if (strcmp(type, known.name) == 0)
            return known.condition;
    return nullptr;
}

// Bytes of a column's data in the row.
int columnRoom(XSQLVAR* var)
{
    // A negative length counts as 0, since nextTypeListRow casts the result to size_t and would
    // otherwise ask for a huge copy.
    int length = var->sqllen > 0 ? var->sqllen : 0;
    // The low bit of sqltype only marks a nullable column and is masked off. A VARCHAR stores a
    // 2-byte length before its text, so a sqllen of 13 takes 15 bytes.
    return (var->sqltype & ~1) == ISC_SQL_VARYING ? length + 2 : length;
}

}  // namespace

IscTablesResultSet::IscTablesResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData), listMode(listNone), listRow(0), savedIndicator()
{
}

IscTablesResultSet::~IscTablesResultSet() = default;

std::string IscTablesResultSet::buildQuery(const char* catalog, const char* schemaPattern,
                                           const char* tablePattern, int typeCount,
                                           const char** types)
{
    std::string query;
    // An object used earlier for an enumeration must return to the ordinary mode, or nextFetch
    // would skip the rewrite.
    listMode = listNone;

    // The enumeration forms select from sources without the sort columns of the ordinary
    // query, so they carry no order clause (the server would refuse it).
    if (isPercent(catalog) && empty(schemaPattern) && empty(tablePattern)) {
        addString(query, "select cast( '");
        appendLiteral(query, metaData->getDSN());
        addString(query, catalogListSelect);
        listMode = listNames;
        return query;
    }
    if (empty(catalog) && isPercent(schemaPattern) && empty(tablePattern)) {
        addString(query, schemaListQuery);
        listMode = listNames;
        return query;
    }
    // The count and the array are tested before types[0] is read, so a null or empty type list
    // falls through to the ordinary query.
    if (empty(catalog) && empty(schemaPattern) && empty(tablePattern) && typeCount == 1 &&
        types && isPercent(types[0])) {
        addString(query, typeListQuery);
        listMode = listTypes;
        return query;
    }

    // Without a catalog argument the literal stays empty, and TABLE_CAT is an empty string rather
    // than NULL.
    addString(query, "select cast( '");
    if (!empty(catalog))
        appendLiteral(query, catalog);
    addString(query, tablesSelect);

    // The query's length shows whether expandPattern added a condition. If the schema pattern
    // added none, the table pattern opens the where clause itself; otherwise it continues with "
    // and ".
    size_t before = query.size();
    expandPattern(query, " where ", "tbl.rdb$owner_name", schemaPattern);
    expandPattern(query, query.size() == before ? " where " : " and ", "tbl.rdb$relation_name",
                  tablePattern);
    bool patternAdded = query.size() != before;

    int added = 0;
    for (int i = 0; types && i < typeCount; ++i) {
        const char* condition = typeCondition(types[i]);
        if (!condition)
            continue;
        // The first known type opens a parenthesis and later ones join with "or". For TABLE and
        // VIEW after a pattern this gives " and (", the TABLE condition, " or ", the VIEW
        // condition, and the closing parenthesis below. The group keeps "or" from undoing the
        // pattern conditions.
        addString(query, added == 0 ? (patternAdded ? " and (" : " where (") : " or ");
        addString(query, condition);
        ++added;
    }
    if (added)
        addString(query, ")\n");

    addString(query, tablesOrder);
    return query;
}

void IscTablesResultSet::getTables(const char* catalog, const char* schemaPattern,
                                   const char* tablePattern, int typeCount, const char** types)
{
    std::string query = buildQuery(catalog, schemaPattern, tablePattern, typeCount, types);
    // nextTypeListRow takes 0 to mean that its row has not been fetched yet, so each new query has
    // to start from 0.
    listRow = 0;
    prepareStatement(query.c_str());
    setColumnCount(shownColumns);
}

bool IscTablesResultSet::nextFetch()
{
    // This comes before the base fetch because the type list does its own single fetch and then
    // serves rows from memory.
    if (listMode == listTypes)
        return nextTypeListRow();
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    ++listRow;
    // The list queries select five columns only, so the rewrite below, which reads columns 6 to 8,
    // must not run for them.
    if (listMode == listNames)
        return true;

    applySchemaRule(tableSchemColumn);
    // A row that matches neither test keeps the TABLE that the query supplied.
    if (getNumber(systemFlagColumn) != 0)
        setText(tableTypeColumn, "SYSTEM TABLE");
    else if (!isNull(viewBlrColumn))
        setText(tableTypeColumn, "VIEW");
    // REMARKS is selected as NULL and stays so unless there is a description to convert.
    if (!isNull(remarksBlobColumn))
        convertBlobToString(remarksColumn, remarksBlobColumn);
    return true;
}

// SYSTEM TABLE as fetched, then the same row as TABLE and as VIEW.
bool IscTablesResultSet::nextTypeListRow()
{
    static const char* const followingTypes[] = {"TABLE", "VIEW"};
    if (listRow == 0) {
        if (!IscMetaDataResultSet::nextFetch())
            return false;
        for (int i = 0; i < shownColumns; ++i) {
            // Var counts columns from 1, the saved arrays from 0.
            XSQLVAR* var = sqlda->Var(i + 1);
            savedData[i].assign(var->sqldata, static_cast<size_t>(columnRoom(var)));
            savedIndicator[i] = var->sqlind ? *var->sqlind : 0;
        }
        ++listRow;
        return true;
    }
    // listRow runs 0, 1, 2 for SYSTEM TABLE, TABLE and VIEW; at 3 the list is finished and stays
    // so until getTables resets it.
    if (listRow > 2)
        return false;
    // Each later row starts from the saved copy, so whatever was changed in the row buffer since
    // the last call is undone before the new type name goes in.
    for (int i = 0; i < shownColumns; ++i) {
        XSQLVAR* var = sqlda->Var(i + 1);
        memcpy(var->sqldata, savedData[i].data(), savedData[i].size());
        if (var->sqlind)
            *var->sqlind = savedIndicator[i];
    }
    setText(tableTypeColumn, followingTypes[listRow - 1]);
    ++listRow;
    return true;
}

}  // namespace MorvexLibrary
