#pragma once

// IscColumnsResultSet: the column catalog (SQLColumns), 18 columns shown. The query selects
// nine more (character length, domain default source, array dimensions, domain not-null flag,
// field position, length, precision, column default source, column description) that serve the
// row rewrite.

#include "access/catalog/IscMetaDataResultSet.h"
#include "access/catalog/IscSqlType.h"
#include "access/statements/CAttrArray.h"

namespace MorvexLibrary {

class IscBlob;

class IscColumnsResultSet : public IscMetaDataResultSet {
public:
    explicit IscColumnsResultSet(IscDatabaseMetaData* metaData);
    ~IscColumnsResultSet() override;

    void getColumns(const char* catalog, const char* schemaPattern, const char* tablePattern,
                    const char* columnPattern);
    bool nextFetch() override;
    void initResultSet(IscStatement* statement) override;

    // The default-value text of the blob in `source` into `target`, as declared (a text with
    // its quotes, NULL for DEFAULT NULL, TRUNCATED when it does not fit); false, and the target
    // untouched, when the source is NULL (no default).
    virtual bool getDefSource(int source, int target);
    virtual void setCharLen(int sizeColumn, int lengthColumn, IscSqlType& type);
    // Text of a character set other than the connection's is described in the connection's.
    void deliveredCharacterSet(IscSqlType& type);
    virtual void adjustResults(IscSqlType& type);

    IscBlob* defaultSource;  // one reference, bound to the query's statement
    CAttrArray arrayAttributes;
    IscSqlType sqlType;
};

}  // namespace MorvexLibrary
