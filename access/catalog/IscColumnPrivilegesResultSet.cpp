// The column-privilege catalog: grants on table columns, for the user and PUBLIC unless the user
// is an administrator.

#include "access/catalog/IscColumnPrivilegesResultSet.h"

#include <string>

#include "access/catalog/IscDatabaseMetaData.h"

namespace MorvexLibrary {

namespace {

// The text ends inside the where clause, so getColumnPrivileges can append conditions that begin
// with "and". A grant without a field name joins to every column of its relation: on a table of 5
// columns it gives 5 rows.
const char columnPrivilegesQuery[] =
    "select cast ('' as varchar(7)) as table_cat,"
    "cast (tbl.rdb$owner_name as varchar(31)) as table_schem,"
    "cast (rfr.rdb$relation_name as varchar(31)) as table_name,"
    "cast (rfr.rdb$field_name as varchar(31)) as column_name,"
    "cast (priv.rdb$grantor as varchar(31)) as grantor,"
    "cast (priv.rdb$user as varchar(31)) as grantee,"
    "cast( priv.rdb$privilege as varchar(11) ) as privilege,"
    "cast ( priv.rdb$grant_option as varchar(3) ) as is_grantable "
    "from rdb$relation_fields rfr, rdb$user_privileges priv, rdb$relations tbl\n"
    " where rfr.rdb$relation_name = priv.rdb$relation_name\n"
    "\t\tand rfr.rdb$relation_name = tbl.rdb$relation_name\n"
    // A grant names one column, or none for the whole table.
    "\t\tand (priv.rdb$field_name is null or priv.rdb$field_name = rfr.rdb$field_name)\n";

// Positions (1-based) in the select list above. nextFetch reads and rewrites by these numbers, so
// the list and the enum must change together.
enum Column { grantor = 5, grantee = 6, privilege = 7, isGrantable = 8 };

constexpr int shownColumns = 8;

}  // namespace

// The match is case-sensitive. The results are string literals, so the caller has nothing to free.
const char* privilegeName(char code)
{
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

IscColumnPrivilegesResultSet::IscColumnPrivilegesResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData)
{
}

void IscColumnPrivilegesResultSet::getColumnPrivileges(const char*, const char* schemaPattern,
                                                       const char* tablePattern,
                                                       const char* columnPattern)
{
    std::string query = columnPrivilegesQuery;
    // For a user who cannot select from all tables, the rows are cut to object type 0 and to
    // grants held by the user, matched by name and user type, or by PUBLIC with user type 8. The
    // outer parentheses keep the "or" from loosening the conditions joined before and after it.
    if (!metaData->allTablesAreSelectable()) {
        query += "and priv.rdb$object_type = 0\nand ( (priv.rdb$user = '";
        appendLiteral(query, metaData->getUserAccess());
        query += "' and priv.rdb$user_type = ";
        query += std::to_string(metaData->getUserType());
        query += ")\n\tor (priv.rdb$user = 'PUBLIC' and priv.rdb$user_type = 8) )\n";
    }
    expandPattern(query, " and ", "tbl.rdb$owner_name", schemaPattern);
    expandPattern(query, " and ", "rfr.rdb$relation_name", tablePattern);
    expandPattern(query, " and ", "rfr.rdb$field_name", columnPattern);
    addString(query, " order by rfr.rdb$relation_name, rfr.rdb$field_name, priv.rdb$privilege");
    prepareStatement(query.c_str());
    setColumnCount(shownColumns);
}

bool IscColumnPrivilegesResultSet::nextFetch()
{
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    applySchemaRule(2);
    // When grantor and grantee are the same name, the grantor is shown as _SYSTEM. The NULL tests
    // come first, so two NULLs do not count as equal names.
    if (!isNull(grantor) && !isNull(grantee) && getTextValue(grantor) == getTextValue(grantee))
        setText(grantor, "_SYSTEM");
    // Only the first character is looked up, so blanks after the code do no harm: S followed by
    // blanks becomes SELECT.
    std::string code = getTextValue(privilege);
    if (!isNull(privilege) && !code.empty())
        if (const char* name = privilegeName(code[0]))
            setText(privilege, name);
    std::string option = getTextValue(isGrantable);
    // The column is rewritten on every row: text that starts with 1 gives YES, while NULL, empty
    // text and any other start give NO.
    setText(isGrantable, !isNull(isGrantable) && !option.empty() && option[0] == '1' ? "YES"
                                                                                      : "NO");
    return true;
}

}  // namespace MorvexLibrary
