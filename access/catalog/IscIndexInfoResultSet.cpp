// The index catalog: a union of the table rows (from rdb$relations) and the index-segment rows
// (from rdb$indices), ordered the way SQLStatistics lists them.

#include "access/catalog/IscIndexInfoResultSet.h"

namespace MorvexLibrary {

namespace {

// First half of the union, one row per table. The casts give each column the type of its
// counterpart in the second half, so both lists must keep the same fifteen columns in the same
// order. The name index_type occurs twice (columns 7 and 14), which is why later code goes by
// column number.
const char tableRowsSelect[] =
    "select cast('' as varchar(7)) as table_cat,\n"
    "\tcast(rl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "\tcast(rl.rdb$relation_name as varchar(31)) as table_name,\n"
    "\tcast(0 as smallint) as non_unique,\n"
    "\tcast(NULL as varchar(31)) as index_qualifier,\n"
    "\tcast(NULL as varchar(31)) index_name,\n"
    "\tcast(0 as smallint) as index_type,\n"
    "\tcast(NULL as smallint) as ordinal_position,\n"
    "\tcast(NULL as varchar(31)) as column_name,\n"
    "\tcast(NULL as char CHARACTER SET NONE) as asc_or_desc,\n"
    "\tcast(NULL as integer) as cardinality,\n"
    "\tcast(NULL as integer) as index_pages,\n"
    "\tcast(NULL as varchar(31)) as filter_condition,\n"
    "\tcast(NULL as smallint) as index_type,\n"
    "\tcast(NULL as varchar(31)) as constraint_type\n"
    "from rdb$relations rl\n";

// The text stops inside the open parenthesis of the last join, so one of the two join texts below
// must follow. An expression index has no segments; its column name falls back to the first 31
// characters of the expression. Cardinality is the inverse of the selectivity: 0.01 gives 100, and
// 0 stays 0 to avoid a division by zero.
const char indexRowsSelect[] =
    "\tunion\n"
    "select cast('' as varchar(7)) as table_cat,\n"
    "\tcast(tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "\tcast(idx.rdb$relation_name as varchar(31)) as table_name,\n"
    "\tcast((1-idx.rdb$unique_flag) as smallint) as non_unique,\n"
    "\tcast(idx.rdb$index_name as varchar(31)) as index_qualifier,\n"
    "\tcast(idx.rdb$index_name as varchar(31)) as index_name,\n"
    "\tcast(3 as smallint) as index_type,\n"
    "\tcast(seg.rdb$field_position as smallint) as ordinal_position,\n"
    "\tcast(coalesce(seg.rdb$field_name,\n"
    "substring(idx.rdb$expression_source from 1 for 31)) as varchar(31)) as column_name,\n"
    "\tcast(NULL as char CHARACTER SET NONE) as asc_or_desc,\n"
    "\tcast((case when idx.rdb$statistics = 0 then 0 else\n"
    "1/idx.rdb$statistics end) as integer) as cardinality,\n"
    "\tcast(NULL as integer) as index_pages,\n"
    "\tcast(NULL as varchar(31)) as filter_condition,\n"
    "\tcast(idx.rdb$index_type as smallint) as index_type,\n"
    "\tcast(relc.rdb$constraint_type as varchar(31)) as constraint_type\n"
    "from rdb$indices idx\n"
    "\tleft join rdb$relations tbl on tbl.rdb$relation_name = idx.rdb$relation_name\n"
    "\tleft join rdb$index_segments seg on idx.rdb$index_name = seg.rdb$index_name\n"
    "\tleft join rdb$relation_constraints relc on ( relc.rdb$index_name = idx.rdb$index_name\n";

const char uniqueIndexesJoin[] =
    "\t\t\tand relc.rdb$relation_name = idx.rdb$relation_name\n"
    "\t\t\tand ( relc.rdb$constraint_type = 'PRIMARY KEY' or "
    "relc.rdb$constraint_type = 'UNIQUE' ) )\n"
    "where idx.rdb$unique_flag = 1\n";

const char allIndexesJoin[] = "\t\t\tand relc.rdb$relation_name = idx.rdb$relation_name )\n";

// Positions count all fifteen columns. Table rows carry 0 in columns 4 and 7, which puts them
// ahead of the index rows.
const char indexInfoOrder[] = " order by 4, 7, 15, 5, 6, 8\n";

constexpr int tableSchemColumn = 2;
constexpr int nonUniqueColumn = 4;
constexpr int typeColumn = 7;
constexpr int ordinalPositionColumn = 8;
constexpr int ascOrDescColumn = 10;
constexpr int indexTypeColumn = 14;
// Hides columns 14 and 15 from the reader; nextFetch can still read them in the row.
constexpr int shownColumns = 13;

}  // namespace

IscIndexInfoResultSet::IscIndexInfoResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData)
{
}

IscIndexInfoResultSet::~IscIndexInfoResultSet() = default;

std::string IscIndexInfoResultSet::buildQuery(const char* schemaPattern, const char* tablePattern,
                                              bool unique)
{
    std::string query(tableRowsSelect);
    // expandPattern adds nothing for a null or empty pattern, so an unchanged length shows that no
    // "where" has been written yet. With no schema and table EMP, the table condition itself
    // starts with "where".
    size_t before = query.size();
    expandPattern(query, " where ", "rl.rdb$owner_name", schemaPattern);
    expandPattern(query, query.size() == before ? " where " : " and ", "rl.rdb$relation_name",
                  tablePattern);

    addString(query, indexRowsSelect);
    addString(query, unique ? uniqueIndexesJoin : allIndexesJoin);
    // With unique indexes only, the where clause is already there.
    bool whereAdded = unique;
    before = query.size();
    expandPattern(query, whereAdded ? " and " : " where ", "tbl.rdb$owner_name", schemaPattern);
    whereAdded = whereAdded || query.size() != before;
    expandPattern(query, whereAdded ? " and " : " where ", "idx.rdb$relation_name",
                  tablePattern);
    addString(query, indexInfoOrder);
    return query;
}

void IscIndexInfoResultSet::getIndexInfo(const char*, const char* schemaPattern,
                                         const char* tablePattern, bool unique, bool)
{
    std::string query = buildQuery(schemaPattern, tablePattern, unique);
    prepareStatement(query.c_str());
    // Comes after the query has run, because the count is clipped to the columns the statement
    // really has.
    setColumnCount(shownColumns);
}

bool IscIndexInfoResultSet::nextFetch()
{
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    applySchemaRule(tableSchemColumn);
    // Type 0 marks a table row, anything else an index segment.
    if (getNumber(typeColumn) != 0) {
        // A null unique flag makes 1 - flag null too; such an index counts as not unique.
        if (isNull(nonUniqueColumn))
            setNumber(nonUniqueColumn, 1);
        // The server counts segments from 0, the catalog from 1. A null position reads as 0 and so
        // becomes 1.
        setNumber(ordinalPositionColumn, getNumber(ordinalPositionColumn) + 1);
        setText(ascOrDescColumn, getNumber(indexTypeColumn) != 0 ? "D" : "A");
    } else {
        // The 0 selected for table rows served the sort order only.
        setNull(nonUniqueColumn);
    }
    return true;
}

}  // namespace MorvexLibrary
