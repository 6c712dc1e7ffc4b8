#pragma once

// IscTablePrivilegesResultSet: the table-privilege catalog (SQLTablePrivileges) over
// rdb$user_privileges. Seven columns: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, GRANTOR, GRANTEE,
// PRIVILEGE, IS_GRANTABLE; an eighth (the grant option) serves the rewrite.
//
// Unless `allPrivileges` is set, only the grants to the user's access name (user or role) and
// to PUBLIC are listed. The connection's administrator test sets it to list every grant.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscTablePrivilegesResultSet : public IscMetaDataResultSet {
public:
    // `allPrivileges` starts as the metadata's allTablesAreSelectable.
    explicit IscTablePrivilegesResultSet(IscDatabaseMetaData* metaData);
    ~IscTablePrivilegesResultSet() override;

    // The catalog argument is ignored.
    void getTablePrivileges(const char* catalog, const char* schemaPattern,
                            const char* tablePattern);
    bool nextFetch() override;

    std::string buildQuery(const char* schemaPattern, const char* tablePattern);

    bool allPrivileges;
};

}  // namespace MorvexLibrary
