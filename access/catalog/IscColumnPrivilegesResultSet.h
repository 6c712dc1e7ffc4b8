#pragma once

// IscColumnPrivilegesResultSet: the column-privilege catalog (SQLColumnPrivileges), 8 columns.
// A grant on the whole table is shown on every column of the table, a grant on one column only
// on that column.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscColumnPrivilegesResultSet : public IscMetaDataResultSet {
public:
    explicit IscColumnPrivilegesResultSet(IscDatabaseMetaData* metaData);

    // The catalog argument is ignored.
    void getColumnPrivileges(const char* catalog, const char* schemaPattern,
                             const char* tablePattern, const char* columnPattern);
    bool nextFetch() override;
};

// The privilege-code rewrite shared by the privilege catalogs: D DELETE, I INSERT,
// R REFERENCES, S SELECT, U UPDATE; null for any other first character (kept as it is).
const char* privilegeName(char code);

}  // namespace MorvexLibrary
