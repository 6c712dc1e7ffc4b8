#pragma once

// IscIndexInfoResultSet: the index catalog (SQLStatistics): one row per table (TYPE 0) and one
// per index segment (TYPE 3). Thirteen columns: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, NON_UNIQUE,
// INDEX_QUALIFIER, INDEX_NAME, TYPE, ORDINAL_POSITION, COLUMN_NAME, ASC_OR_DESC, CARDINALITY,
// PAGES, FILTER_CONDITION; two more (the index type and the constraint type) serve the rewrite
// and the order.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscIndexInfoResultSet : public IscMetaDataResultSet {
public:
    explicit IscIndexInfoResultSet(IscDatabaseMetaData* metaData);
    ~IscIndexInfoResultSet() override;

    // The catalog and the approximate flag are ignored; `unique` lists unique indexes only.
    void getIndexInfo(const char* catalog, const char* schemaPattern, const char* tablePattern,
                      bool unique, bool approximate);
    bool nextFetch() override;

    std::string buildQuery(const char* schemaPattern, const char* tablePattern, bool unique);
};

}  // namespace MorvexLibrary
