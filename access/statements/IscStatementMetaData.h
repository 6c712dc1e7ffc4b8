#pragma once

// IscStatementMetaData: the StatementMetaData of one Sqlda (the result columns, or the
// parameters of a prepared statement). Every answer comes from the attributes as the server
// described them, never from the XSQLVARs the conversions may have retyped. It refers to its
// statement and Sqlda without owning them.

#include <map>
#include <string>

#include "access/statements/StatementMetaData.h"

namespace MorvexLibrary {

class IscStatement;
class Sqlda;

class IscStatementMetaData : public StatementMetaData {
public:
    IscStatementMetaData(IscStatement* statement, Sqlda* sqlda);
    virtual ~IscStatementMetaData() = default;

    IscStatementMetaData(const IscStatementMetaData&) = delete;
    IscStatementMetaData& operator=(const IscStatementMetaData&) = delete;

    int getColumnCount() override;
    int getColumnType(int index, int& realSqlType) override;
    int getPrecision(int index) override;
    int getNumPrecRadix(int index) override;
    int getScale(int index) override;
    bool isNullable(int index) override;
    int getColumnDisplaySize(int index) override;
    const char* getColumnLabel(int index) override;
    const char* getSqlTypeName(int index) override;
    const char* getColumnName(int index) override;
    const char* getTableName(int index) override;
    const char* getColumnTypeName(int index) override;
    bool isSigned(int index) override;
    bool isReadOnly(int index) override;
    bool isWritable(int index) override;
    bool isDefinitelyWritable(int index) override;
    bool isCurrency(int index) override;
    bool isCaseSensitive(int index) override;
    bool isAutoIncrement(int index) override;
    bool isSearchable(int index) override;
    int isBlobOrArray(int index) override;
    const char* getSchemaName(int index) override;
    const char* getCatalogName(int index) override;
    bool isColumnPrimaryKey(int index) override;
    void getSqlData(int index, Blob*& blob, HeadSqlVar*& head) override;
    void createBlobDataTransfer(int index, Blob*& blob) override;
    WcsToMbsFunction getAdressWcsToMbs(int index) override;
    MbsToWcsFunction getAdressMbsToWcs(int index) override;
    int objectVersion() override;
    int getOctetLength(int index) override;

    IscStatement* statement;  // not owned
    Sqlda* sqlda;             // not owned

protected:
    // ODBC type codes of the exact numbers.
    static constexpr int numericType = 2;
    static constexpr int decimalType = 3;

    // Throws SQLError -5 for a column number outside 1 .. the described columns.
    void checkIndex(int index);
    // The declared precision of a NUMERIC or DECIMAL column of a table (asked once per table and
    // column); 0 when unknown.
    int declaredPrecision(int index);

    std::map<std::string, int> declaredPrecisions;  // by "table.column"
};

}  // namespace MorvexLibrary
