#pragma once

// IscSpecialColumnsResultSet: the special-column catalog (SQLSpecialColumns), 8 columns: the
// columns of the first unique index of the table in the query's order (the primary key when
// there is one). The row-version form (versionColumns) has the same columns and no rows: the
// server keeps no column that changes by itself whenever a row is updated.

#include "access/catalog/IscMetaDataResultSet.h"
#include "access/catalog/IscSqlType.h"

namespace MorvexLibrary {

class IscSpecialColumnsResultSet : public IscMetaDataResultSet {
public:
    explicit IscSpecialColumnsResultSet(IscDatabaseMetaData* metaData);

    // The catalog, scope and nullable arguments are ignored.
    virtual void specialColumns(const char* catalog, const char* schemaPattern,
                                const char* tablePattern, int scope, int nullable);
    // The row-version columns of the table: none.
    void versionColumns(const char* catalog, const char* schemaPattern, const char* tablePattern);
    virtual void setCharLen(int sizeColumn, int lengthColumn, IscSqlType& type);
    virtual void adjustResults(IscSqlType& type);
    bool nextFetch() override;

    IscSqlType sqlType;
    int firstIndexId;  // -1 before the first row
    bool rowVersion;   // versionColumns: the query describes the columns, no row is kept
};

}  // namespace MorvexLibrary
