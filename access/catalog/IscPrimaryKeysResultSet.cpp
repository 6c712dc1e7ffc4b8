// The primary-key catalog: one query over the primary-key constraints and their index segments.

#include "access/catalog/IscPrimaryKeysResultSet.h"

namespace MorvexLibrary {

namespace {

// The text stops inside its where clause, so buildQuery can append each search condition with a
// plain " and ". rdb$relations is joined only for the owner name, which the constraint table does
// not hold. The server counts segment positions from 0, so the first key column gets KEY_SEQ 1.
const char primaryKeysSelect[] =
    "select cast ('' as varchar(7)) as table_cat,\n"
    "\tcast (tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "\tcast (rel.rdb$relation_name as varchar(31)) as table_name,\n"
    "\tcast (seg.rdb$field_name as varchar(31)) as column_name,\n"
    "\tcast (seg.rdb$field_position+1 as smallint) as key_seq,\n"
    "\tcast (rel.rdb$constraint_name as varchar(31)) as pk_name\n"
    "from rdb$relation_constraints rel, rdb$indices idx, rdb$index_segments seg,\n"
    "     rdb$relations tbl\n"
    " where rel.rdb$constraint_type = 'PRIMARY KEY'\n"
    " and rel.rdb$relation_name = tbl.rdb$relation_name\n"
    " and rel.rdb$index_name = idx.rdb$index_name\n"
    " and idx.rdb$index_name = seg.rdb$index_name\n";

// Appended after the search conditions, since SQL wants it last. Sorting on the segment position
// delivers the columns of a composite key in key order.
const char primaryKeysOrder[] =
    " order by rel.rdb$relation_name, idx.rdb$index_name, seg.rdb$field_position";

constexpr int tableSchemColumn = 2;
constexpr int shownColumns = 6;

}  // namespace

IscPrimaryKeysResultSet::IscPrimaryKeysResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData)
{
}

IscPrimaryKeysResultSet::~IscPrimaryKeysResultSet() = default;

std::string IscPrimaryKeysResultSet::buildQuery(const char* schemaPattern,
                                                const char* tablePattern)
{
    std::string query(primaryKeysSelect);
    // A null or empty pattern adds no condition, so without both patterns the query lists the
    // primary keys of all tables.
    expandPattern(query, " and ", "tbl.rdb$owner_name", schemaPattern);
    expandPattern(query, " and ", "rel.rdb$relation_name", tablePattern);
    addString(query, primaryKeysOrder);
    return query;
}

void IscPrimaryKeysResultSet::getPrimaryKeys(const char*, const char* schemaPattern,
                                             const char* tablePattern)
{
    std::string query = buildQuery(schemaPattern, tablePattern);
    // The rows are fetched and rewritten by nextFetch inside this call, not when the caller reads
    // them.
    prepareStatement(query.c_str());
    setColumnCount(shownColumns);
}

bool IscPrimaryKeysResultSet::nextFetch()
{
    // The base fetch has to succeed first: applySchemaRule works on the current row.
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    applySchemaRule(tableSchemColumn);
    return true;
}

}  // namespace MorvexLibrary
