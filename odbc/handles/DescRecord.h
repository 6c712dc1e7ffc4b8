#pragma once

// DescRecord: one record of an ODBC descriptor: a bound column, a bound parameter, an SQLGetData
// target, or a described result column or parameter. Besides the ODBC descriptor fields it
// carries the link to the server column behind an implementation record (`headSqlVar`), the blob
// that collects a parameter sent in pieces, the conversion chosen for the binding with its
// character converters, and the state of piecewise transfers.
//
// Lengths. On application records (APD, ARD, the SQLGetData descriptor, application-allocated
// descriptors) `length` is the capacity in bytes of the application's buffer, and every
// conversion takes it from there, never from `octetLength`. On implementation records (IRD, IPD)
// `length` and `precision` hold the column size, `octetLength` and `displaySize` the display
// size. Lengths and the application's length/indicator cells are the platform's 64-bit SQLLEN.
//
// Indicators. On application records `indicatorPtr` is the application's SQLLEN cell; on
// implementation records (`isIndicatorSqlda`) it is the XSQLVAR's 16-bit server indicator
// (-1 = NULL). The two views are appIndicator() and sqlIndicator().
//
// Ownership: each record belongs to one OdbcDesc, which makes it on first use and deletes it.
// The record owns `localDataPtr` while `isLocalDataPtr` is set, one reference to `headSqlVar` and
// one to `dataBlobPtr`; never the application's buffers nor the XSQLDA cells it points to.

#include <sql.h>
#include <sqlext.h>

#include "access/base/JString.h"
#include "access/connection/Charsets.h"

namespace MorvexLibrary {
class Blob;
class HeadSqlVar;
}  // namespace MorvexLibrary

namespace TessaleoLibrary {

class OdbcConvert;
class DescRecord;

// A conversion of the statement's OdbcConvert from one record into another: 0 done, 1 done
// with a truncation posted, 100 nothing left of a piecewise read, -1 refused (posted).
typedef int (OdbcConvert::*ConversionFunction)(DescRecord* from, DescRecord* to);

class DescRecord {
public:
    DescRecord();
    // releaseAllocMemory(), then the names.
    ~DescRecord();

    DescRecord(const DescRecord&) = delete;
    DescRecord& operator=(const DescRecord&) = delete;

    // Copies the descriptive fields of `source` (not the flags, the local buffer, the piecewise
    // state, the server links, the names, the parameter type nor the conversion). A source
    // with a type but the default concise type gives the target that type as its concise type;
    // a source with an indicator but no octet-length pointer gives the target that indicator
    // as its octet-length pointer. False, copying nothing, when the source is null.
    bool operator=(const DescRecord* source);
    // Copies this record into `target` but keeps the target's data and indicator pointers: a
    // column bound with the default C type takes the implementation record's description.
    void setDefault(DescRecord* target) const;
    // Describes the bookmark column (4-byte value, display size 8); type, concise type, length
    // and the pointers stay.
    void initZeroColumn();

    // A driver-owned buffer of `size` bytes (0: getBufferLength() bytes), replacing a previous
    // one. False when the memory could not be had (the record then has no local buffer).
    bool allocateLocalDataPtr(int size);
    void freeLocalDataPtr();
    // Releases the server column handle and the blob, then the local buffer.
    void releaseAllocMemory();
    // (octetLength + 1) times the bytes per character of the column's character set; only
    // meaningful on records with a `headSqlVar`.
    int getBufferLength() const;

    // Piecewise transfer of a blob or array parameter into `dataBlobPtr`.
    void beginBlobDataTransfer();
    void putBlobSegmentData(int size, const char* data);
    void endBlobDataTransfer();

    // The application's length/indicator cell (application records).
    SQLLEN* appIndicator() const { return static_cast<SQLLEN*>(indicatorPtr); }
    // The server's 16-bit null indicator (implementation records).
    short* sqlIndicator() const { return static_cast<short*>(indicatorPtr); }

    bool isDefined;         // bound, given a data pointer, or filled from the server's description
    bool isPrepared;        // fnConv is chosen for the current binding
    bool isIndicatorSqlda;  // implementation record: data and indicator point into the XSQLDA
    bool isZeroColumn;      // the bookmark record
    bool isLocalDataPtr;    // localDataPtr is owned
    char* localDataPtr;     // driver-owned staging buffer (malloc)
    int localDataLength;    // bytes of localDataPtr
    short getDataCType;     // C type of the previous SQLGetData on this column
    int isBlobOrArray;      // the parameter's server column is a blob (520) or an array (540)
    bool dataAtExecution;   // the parameter is supplied at execution
    bool startedTransfer;   // a piecewise transfer into this record has begun
    SQLLEN elementSize;     // bytes per element of column-wise parameter and row arrays
    int dataOffset;         // bytes already moved by the current piecewise transfer
    unsigned int currentFetched;  // the statement's row counter when dataOffset was last reset
    bool dataReturned;      // the current piecewise read delivered a piece in this row
    MorvexLibrary::HeadSqlVar* headSqlVar;  // the server column behind an implementation record
    MorvexLibrary::Blob* dataBlobPtr;       // the column's blob, or the pieces of a parameter

    short type;                     // SQL_DESC_TYPE
    short datetimeIntervalCode;     // SQL_DESC_DATETIME_INTERVAL_CODE
    short conciseType;              // SQL_DESC_CONCISE_TYPE
    int autoUniqueValue;            // SQL_DESC_AUTO_UNIQUE_VALUE
    JString baseColumnName;         // SQL_DESC_BASE_COLUMN_NAME
    JString baseTableName;          // SQL_DESC_BASE_TABLE_NAME
    int caseSensitive;              // SQL_DESC_CASE_SENSITIVE
    JString catalogName;            // SQL_DESC_CATALOG_NAME
    int datetimeIntervalPrecision;  // SQL_DESC_DATETIME_INTERVAL_PRECISION
    SQLLEN displaySize;             // SQL_DESC_DISPLAY_SIZE
    short fixedPrecScale;           // SQL_DESC_FIXED_PREC_SCALE
    int numPrecRadix;               // SQL_DESC_NUM_PREC_RADIX
    JString label;                  // SQL_DESC_LABEL
    SQLLEN length;                  // SQL_DESC_LENGTH (see Lengths above)
    JString literalPrefix;          // SQL_DESC_LITERAL_PREFIX
    JString literalSuffix;          // SQL_DESC_LITERAL_SUFFIX
    JString localTypeName;          // SQL_DESC_LOCAL_TYPE_NAME
    JString name;                   // SQL_DESC_NAME
    short nullable;                 // SQL_DESC_NULLABLE
    SQLLEN octetLength;             // SQL_DESC_OCTET_LENGTH
    SQLLEN* octetLengthPtr;         // SQL_DESC_OCTET_LENGTH_PTR
    short parameterType;            // SQL_DESC_PARAMETER_TYPE
    short precision;                // SQL_DESC_PRECISION
    short scale;                    // SQL_DESC_SCALE
    JString schemaName;             // SQL_DESC_SCHEMA_NAME
    short searchable;               // SQL_DESC_SEARCHABLE
    JString tableName;              // SQL_DESC_TABLE_NAME
    JString typeName;               // SQL_DESC_TYPE_NAME
    short isUnsigned;               // SQL_DESC_UNSIGNED
    short updatable;                // SQL_DESC_UPDATABLE
    void* indicatorPtr;             // SQL_DESC_INDICATOR_PTR (see Indicators above)
    short unnamed;                  // SQL_DESC_UNNAMED
    SQLPOINTER dataPtr;             // SQL_DESC_DATA_PTR

    MorvexLibrary::WcsToMbsFunction wcsToMbs;  // wide text to the column's character set
    MorvexLibrary::MbsToWcsFunction mbsToWcs;  // the column's character set to wide text
    ConversionFunction fnConv;                 // the conversion chosen for this binding
};

}  // namespace TessaleoLibrary
