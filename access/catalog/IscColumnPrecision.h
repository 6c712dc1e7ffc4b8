#pragma once

// IscColumnPrecision: the declared precision of a NUMERIC or DECIMAL column of a table, which a
// statement's describe does not carry (it gives only the storage type). Lives on the stack of
// its caller for one question.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscColumnPrecision : public IscMetaDataResultSet {
public:
    explicit IscColumnPrecision(IscDatabaseMetaData* metaData);

    // The column's rdb$field_precision; 0 when the system tables hold none for it.
    int getColumnPrecision(const char* relationName, const char* fieldName);
};

}  // namespace MorvexLibrary
