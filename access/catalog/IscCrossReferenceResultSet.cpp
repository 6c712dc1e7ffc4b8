// The foreign-key catalog: the foreign-key constraints joined to the indexes of both tables,
// with the stored referential rules turned into ODBC rule codes.

#include "access/catalog/IscCrossReferenceResultSet.h"

namespace MorvexLibrary {

namespace {

// A foreign key gives one row for each of its columns: the parent index is found through
// rdb$foreign_key, and the segments of both indexes are paired by equal field position. KEY_SEQ is
// that position plus 1. The two rule columns are selected as 0 and filled in by nextFetch from the
// stored texts at the end of the list. Deferrability is the constant 7, SQL_NOT_DEFERRABLE in
// ODBC.
const char crossReferenceSelect[] =
    "select cast ('' as varchar(7)) as pktable_cat,\n"
    " cast (ptbl.rdb$owner_name as varchar(31)) as pktable_schem,\n"
    " cast (pidx.rdb$relation_name as varchar(31)) as pktable_name,\n"
    " cast (pseg.rdb$field_name as varchar(31)) as pkcolumn_name,\n"
    " cast ('' as varchar(7)) as fktable_cat,\n"
    " cast (ftbl.rdb$owner_name as varchar(31)) as fktable_schem,\n"
    " cast (fidx.rdb$relation_name as varchar(31)) as fktable_name,\n"
    " cast (fseg.rdb$field_name as varchar(31)) as fkcolumn_name,\n"
    " cast (pseg.rdb$field_position+1 as smallint) as key_seq,\n"
    " cast (0 as smallint) as update_rule,\n"
    " cast (0 as smallint) as delete_rule,\n"
    " cast (fkey.rdb$constraint_name as varchar(31)) as fk_name,\n"
    " cast (refc.rdb$const_name_uq as varchar(31)) as pk_name,\n"
    " 7 as deferrability,\n"
    " refc.rdb$update_rule,\n"
    " refc.rdb$delete_rule\n"
    "from rdb$relation_constraints fkey,\n"
    "     rdb$relations ftbl,\n"
    "     rdb$relations ptbl,\n"
    "     rdb$indices fidx,\n"
    "     rdb$indices pidx,\n"
    "     rdb$index_segments fseg,\n"
    "     rdb$index_segments pseg,\n"
    "     rdb$ref_constraints refc\n"
    "where fkey.rdb$constraint_type = 'FOREIGN KEY'\n"
    "     and fidx.rdb$relation_name = ftbl.rdb$relation_name\n"
    "     and pidx.rdb$relation_name = ptbl.rdb$relation_name\n"
    "  and fkey.rdb$index_name = fidx.rdb$index_name\n"
    "  and fidx.rdb$foreign_key = pidx.rdb$index_name\n"
    "  and fidx.rdb$index_name = fseg.rdb$index_name\n"
    "  and pidx.rdb$index_name = pseg.rdb$index_name\n"
    "  and pseg.rdb$field_position = fseg.rdb$field_position"
    "  and refc.rdb$constraint_name = fkey.rdb$constraint_name";

// The leading blank is needed because the select text ends without white space.
const char crossReferenceOrder[] = " order by pidx.rdb$relation_name, pseg.rdb$field_position\n";

constexpr int pkTableSchemColumn = 2;
constexpr int fkTableSchemColumn = 6;
constexpr int updateRuleColumn = 10;
constexpr int deleteRuleColumn = 11;
// These two lie past the 14 shown columns and are read only by nextFetch.
constexpr int updateRuleTextColumn = 15;
constexpr int deleteRuleTextColumn = 16;
constexpr int shownColumns = 14;

struct Rule {
    const char* text;
    int code;
};

// Tested in this order.
const Rule rules[] = {{"CASCADE", 0}, {"RESTRICT", 1}, {"SET NULL", 2}, {"SET DEFAULT", 4}};
constexpr int otherRule = 3;  // NO ACTION and anything unknown

}  // namespace

IscCrossReferenceResultSet::IscCrossReferenceResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData)
{
}

IscCrossReferenceResultSet::~IscCrossReferenceResultSet() = default;

// A null on either side is unequal, even to another null. CASCADE followed by blanks equals
// CASCADE, while CASCADED does not: the loop stops at the end of the shorter text and finds a D
// where a NUL or blank is required.
bool IscCrossReferenceResultSet::stringEqual(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (*a != *b)
            return false;
    return (*a == '\0' || *a == ' ') && (*b == '\0' || *b == ' ');
}

// Returns the code of the first entry that matches. A null rule matches no entry and so gets 3
// like any unknown text.
int IscCrossReferenceResultSet::getRule(const char* rule)
{
    for (const Rule& known : rules)
        if (stringEqual(rule, known.text))
            return known.code;
    return otherRule;
}

// The primary side is filtered on the parent relation's owner and the parent index's relation, the
// foreign side on the owner of the referring relation and on the constraint's own relation. Each
// condition extends the where clause, so the order clause has to be added last.
std::string IscCrossReferenceResultSet::buildQuery(const char* primarySchema,
                                                   const char* primaryTable,
                                                   const char* foreignSchema,
                                                   const char* foreignTable)
{
    std::string query(crossReferenceSelect);
    expandPattern(query, " and ", "ptbl.rdb$owner_name", primarySchema);
    expandPattern(query, " and ", "pidx.rdb$relation_name", primaryTable);
    expandPattern(query, " and ", "ftbl.rdb$owner_name", foreignSchema);
    expandPattern(query, " and ", "fkey.rdb$relation_name", foreignTable);
    addString(query, crossReferenceOrder);
    return query;
}

void IscCrossReferenceResultSet::getCrossReference(const char*, const char* primarySchema,
                                                   const char* primaryTable, const char*,
                                                   const char* foreignSchema,
                                                   const char* foreignTable)
{
    std::string query = buildQuery(primarySchema, primaryTable, foreignSchema, foreignTable);
    prepareStatement(query.c_str());
    // The statement is prepared with all 16 columns and then shows 14, which leaves the two rule
    // texts readable for nextFetch.
    setColumnCount(shownColumns);
}

bool IscCrossReferenceResultSet::nextFetch()
{
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    // Both owner columns are schemas, one for each side of the key, so the rule is applied to
    // each.
    applySchemaRule(pkTableSchemColumn);
    applySchemaRule(fkTableSchemColumn);
    // A NULL rule reads as the empty text.
    setNumber(updateRuleColumn, getRule(getTextValue(updateRuleTextColumn).c_str()));
    // A stored SET NULL in column 16 puts 2 into column 11.
    setNumber(deleteRuleColumn, getRule(getTextValue(deleteRuleTextColumn).c_str()));
    return true;
}

}  // namespace MorvexLibrary
