// The table-privilege catalog: query building and the rewrite of grantor, privilege and grant
// option.

#include "access/catalog/IscTablePrivilegesResultSet.h"

#include <cstdio>

#include "access/catalog/IscDatabaseMetaData.h"

namespace MorvexLibrary {

namespace {

// Only grants on the whole table: a grant on single columns (rdb$field_name set) is not a
// table privilege and belongs to the column-privilege catalog.
const char privilegesSelect[] =
    "select cast ('' as varchar(7)) as table_cat,"
    "cast (tbl.rdb$owner_name as varchar(31)) as table_schem,"
    "cast (tbl.rdb$relation_name as varchar(31)) as table_name,"
    "cast (priv.rdb$grantor as varchar(31)) as grantor,"
    "cast (priv.rdb$user as varchar(31)) as grantee,"
    "cast (priv.rdb$privilege as varchar(11)) as privilege,"
    "cast ('YES' as varchar(3)) as isgrantable, "
    "priv.rdb$grant_option as GRANT_OPTION "
    "from rdb$relations tbl, rdb$user_privileges priv\n"
    "where tbl.rdb$relation_name = priv.rdb$relation_name\n"
    "and priv.rdb$field_name is null\n";

// The sort runs on the stored code letter, before nextFetch replaces it with a name. Since D, I,
// R, S and U sort in the same order as DELETE, INSERT, REFERENCES, SELECT and UPDATE, the rows of
// one table stay in order after the rewrite.
const char privilegesOrder[] = " order by tbl.rdb$relation_name, priv.rdb$privilege, priv.rdb$user";

constexpr int tableSchemColumn = 2;
constexpr int grantorColumn = 4;
constexpr int granteeColumn = 5;
constexpr int privilegeColumn = 6;
constexpr int isGrantableColumn = 7;
constexpr int grantOptionColumn = 8;
// The grant option is column 8, past the shown ones, so nextFetch can still read it by number.
constexpr int shownColumns = 7;

// The privilege name of the first letter of a stored privilege code; null for any other.
const char* privilegeName(char code)
{
    // The longest result, REFERENCES, has ten characters and fits the varchar(11) that the query
    // casts the column to.
    switch (code) {
    case 'D':
        return "DELETE";
    case 'I':
        return "INSERT";
    case 'R':
        return "REFERENCES";
    case 'S':
        return "SELECT";
    case 'U':
        return "UPDATE";
    default:
        return nullptr;
    }
}

}  // namespace

IscTablePrivilegesResultSet::IscTablePrivilegesResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData), allPrivileges(metaData->allTablesAreSelectable())
{
}

IscTablePrivilegesResultSet::~IscTablePrivilegesResultSet() = default;

std::string IscTablePrivilegesResultSet::buildQuery(const char* schemaPattern,
                                                    const char* tablePattern)
{
    std::string query(privilegesSelect);
    if (!allPrivileges) {
        // The outer parentheses keep the PUBLIC alternative under the join and object-type
        // conditions. Without them "or" would bind last and let PUBLIC rows through unjoined.
        addString(query, "and priv.rdb$object_type = 0\nand ( (priv.rdb$user = '");
        appendLiteral(query, metaData->getUserAccess());
        // Sixteen bytes hold the longest 32-bit int, eleven characters with its sign, and the
        // terminator.
        char userType[16];
        snprintf(userType, sizeof userType, "%d", metaData->getUserType());
        addString(query, "' and priv.rdb$user_type = ");
        addString(query, userType);
        addString(query, ")\n\tor (priv.rdb$user = 'PUBLIC' and priv.rdb$user_type = 8) )\n");
    }
    // The select already has its where clause, so both patterns continue it with " and ". The
    // order clause has to stay last.
    expandPattern(query, " and ", "tbl.rdb$owner_name", schemaPattern);
    expandPattern(query, " and ", "tbl.rdb$relation_name", tablePattern);
    addString(query, privilegesOrder);
    return query;
}

void IscTablePrivilegesResultSet::getTablePrivileges(const char*, const char* schemaPattern,
                                                     const char* tablePattern)
{
    std::string query = buildQuery(schemaPattern, tablePattern);
    prepareStatement(query.c_str());
    setColumnCount(shownColumns);
}

bool IscTablePrivilegesResultSet::nextFetch()
{
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    applySchemaRule(tableSchemColumn);
    // This compares the names as fetched, so it has to run before the grantor is overwritten. A
    // row with the same name in both columns shows _SYSTEM as its grantor.
    if (getTextValue(grantorColumn) == getTextValue(granteeColumn))
        setText(grantorColumn, "_SYSTEM");
    // Only the first character decides, so an "S" followed by padding becomes SELECT. An empty
    // text or an unknown letter leaves the column as fetched.
    std::string privilege = getTextValue(privilegeColumn);
    if (const char* name = privilegeName(privilege.empty() ? '\0' : privilege[0]))
        setText(privilegeColumn, name);
    // The query puts YES in each row, so only a grant option of 0 needs a change.
    if (getNumber(grantOptionColumn) == 0)
        setText(isGrantableColumn, "NO");
    return true;
}

}  // namespace MorvexLibrary
