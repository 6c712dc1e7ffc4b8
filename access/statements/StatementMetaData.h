#pragma once

// The description of the columns of a result, or of the parameters of a prepared statement.
// Column numbers are 1-based. The order of the 30 virtual operations is fixed; there is no
// virtual destructor (the object belongs to the result set or statement that hands it out).

#include "access/connection/Charsets.h"

namespace MorvexLibrary {

class Blob;
class HeadSqlVar;

class StatementMetaData {
public:
    virtual int getColumnCount() = 0;
    // The ODBC SQL type of the column; `realSqlType` receives the type of the underlying value.
    virtual int getColumnType(int index, int& realSqlType) = 0;
    virtual int getPrecision(int index) = 0;
    virtual int getNumPrecRadix(int index) = 0;
    // Digits after the decimal point (4 for TIME and TIMESTAMP).
    virtual int getScale(int index) = 0;
    virtual bool isNullable(int index) = 0;
    virtual int getColumnDisplaySize(int index) = 0;
    virtual const char* getColumnLabel(int index) = 0;
    virtual const char* getSqlTypeName(int index) = 0;
    virtual const char* getColumnName(int index) = 0;
    virtual const char* getTableName(int index) = 0;
    virtual const char* getColumnTypeName(int index) = 0;
    virtual bool isSigned(int index) = 0;
    virtual bool isReadOnly(int index) = 0;
    virtual bool isWritable(int index) = 0;
    virtual bool isDefinitelyWritable(int index) = 0;
    virtual bool isCurrency(int index) = 0;
    virtual bool isCaseSensitive(int index) = 0;
    virtual bool isAutoIncrement(int index) = 0;
    virtual bool isSearchable(int index) = 0;
    // 520 for a BLOB column, 540 for an ARRAY column, else 0.
    virtual int isBlobOrArray(int index) = 0;
    virtual const char* getSchemaName(int index) = 0;
    virtual const char* getCatalogName(int index) = 0;
    virtual bool isColumnPrimaryKey(int index) = 0;
    // Replaces `head` (releasing a handle it holds) by a new handle over the column's XSQLVAR,
    // then does what createBlobDataTransfer does. The caller owns both objects.
    virtual void getSqlData(int index, Blob*& blob, HeadSqlVar*& head) = 0;
    // Releases a blob held in `blob`; for a BLOB or ARRAY column stores a new transfer object
    // there (owned by the caller), else leaves it null.
    virtual void createBlobDataTransfer(int index, Blob*& blob) = 0;
    // Converters of the column's character set.
    virtual WcsToMbsFunction getAdressWcsToMbs(int index) = 0;
    virtual MbsToWcsFunction getAdressMbsToWcs(int index) = 0;
    virtual int objectVersion() = 0;
    // Bytes of the column's longest value: for text in the connection's character set (the
    // column size counts characters), for other types the display size.
    virtual int getOctetLength(int index) = 0;

protected:
    ~StatementMetaData() = default;
};

}  // namespace MorvexLibrary
