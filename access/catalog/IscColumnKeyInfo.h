#pragma once

// IscColumnKeyInfo: answers whether a column is a segment of its relation's primary-key index.
// Lives on the stack of its caller for one question.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscColumnKeyInfo : public IscMetaDataResultSet {
public:
    explicit IscColumnKeyInfo(IscDatabaseMetaData* metaData);

    virtual bool getColumnKeyInfo(const char* relationName, const char* fieldName);
};

}  // namespace MorvexLibrary
