#pragma once

// IscPrimaryKeysResultSet: the primary-key catalog (SQLPrimaryKeys). Six columns: TABLE_CAT,
// TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, KEY_SEQ, PK_NAME; one row per key column.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscPrimaryKeysResultSet : public IscMetaDataResultSet {
public:
    explicit IscPrimaryKeysResultSet(IscDatabaseMetaData* metaData);
    ~IscPrimaryKeysResultSet() override;

    // The catalog argument is ignored.
    void getPrimaryKeys(const char* catalog, const char* schemaPattern, const char* tablePattern);
    bool nextFetch() override;

    std::string buildQuery(const char* schemaPattern, const char* tablePattern);
};

}  // namespace MorvexLibrary
