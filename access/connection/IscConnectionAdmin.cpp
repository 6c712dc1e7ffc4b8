// The administrator test at open: a user who is the first grantee on the role table counts as
// administrator.
//
// It runs the table-privileges catalog for the table RDB$ROLES with the grants of every user
// listed (rows ordered by privilege, then grantee) and compares the GRANTEE column of the first
// row with the user name. The catalog runs on a read-only, read-committed, no-wait transaction
// of its own, ended before the test returns.

#include <cstring>
#include <string>

#include "access/connection/Attachment.h"
#include "access/connection/IscConnection.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/catalog/IscTablePrivilegesResultSet.h"

namespace MorvexLibrary {

namespace {

constexpr int granteeColumn = 5;

}  // namespace

void IscConnection::checkRoleAdministrator()
{
    IscTablePrivilegesResultSet privileges(static_cast<IscDatabaseMetaData*>(getMetaData()));
    privileges.allPrivileges = true;
    privileges.getTablePrivileges(nullptr, nullptr, "RDB$ROLES");
    if (privileges.getCountRowsStaticCursor() == 0)
        return;
    // The first row is current once the query has run.
    std::string grantee = privileges.getTrimmedText(granteeColumn);
    const char* user = attachment->userName.getString();
    if (grantee.size() == strlen(user) && memcmp(grantee.data(), user, grantee.size()) == 0)
        attachment->admin = true;
}

}  // namespace MorvexLibrary
