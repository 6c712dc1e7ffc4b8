#pragma once

// IscSqlType: maps a server column type, as the system tables describe it, to the ODBC type
// code, type name, column size and buffer length that the column, special-column and
// procedure-column catalogs report. Fill the inputs, call buildType, read the outputs.

namespace MorvexLibrary {

// True for every ODBC 3.x application version (3, and 380 for ODBC 3.80); anything else is
// answered as ODBC 2.
inline bool isOdbc3Version(int version)
{
    return version == 3 || (version >= 300 && version < 400);
}

class IscSqlType {
public:
    IscSqlType();

    // Fills the outputs from the inputs; `precision` is set when it was 0 and the type has a
    // fixed one.
    void buildType();

    // Inputs.
    int blrType;          // rdb$field_type
    int subType;
    int characterLength;  // characters, 0 when unknown
    int length;           // bytes
    int dialect;
    int scale;            // as stored, negative for decimals
    int collation;
    int characterSetId;
    int odbcVersion;      // the application's ODBC version
    int precision;        // 0 when the catalog gives none

    // Outputs.
    int sqlType;
    const char* typeName;  // static text
    int columnSize;
    int bufferLength;

    // COLUMN_SIZE and BUFFER_LENGTH as every catalog reports them: a CHAR or VARCHAR column
    // counts bytes in both, every other type has its column size (a Unicode text its
    // characters) and buffer length. A size of 0 is reported as NULL.
    int catalogColumnSize() const { return isByteText() ? length : columnSize; }
    int catalogBufferLength() const { return isByteText() ? length : bufferLength; }

private:
    bool isByteText() const { return sqlType == 1 || sqlType == 12; }
};

}  // namespace MorvexLibrary
