#pragma once

// OdbcConvert: the conversions between application buffers and the server's XSQLDA. Each
// statement owns one. When a column, an SQLGetData target or a parameter is bound, the statement
// asks getAdressFunction once for the member that converts from the source record to the target
// record, keeps it in the record's fnConv, and calls it for every row or execution.
//
// Directions. Reading a column runs from an implementation record (IRD, or IPD for an output
// parameter) to an application record; sending a parameter runs from the APD record to the IPD
// record, whose XSQLVAR the dispatcher first retypes for the application's C type. The frame of
// every member tells the two apart by the source: a server record (`isIndicatorSqlda`) carries
// the server's 16-bit null indicator, an application record the application's SQLLEN cell.
//
// Offsets. Four pointers to pointer-sized byte offsets owned elsewhere (the application's bind
// offset cell, or a cell the statement keeps for the row or array element in hand) are added
// to the data and indicator addresses of the target and the source, so that changing the
// pointed-to value moves the next conversion without touching this object. An offset pointer
// that is not set aims at `zeroOffset`.
//
// Return codes of the members: 0; 1 after posting "01004" (a truncation); 100 when a piecewise
// read has nothing left; -1 after posting an error ("07006" for a pair without a conversion,
// "22003" for a number the target cannot hold, "HY104" for a scale outside 0..18). A NULL is
// never an error. Members throw nothing of their own.
//
// Adding a family of conversions: declare its members below in a section of their own, define
// them in a file of their own under odbc/convert/, and fill the chooser of its source family in
// the dispatcher (ConvertDispatch.cpp); every pair a chooser leaves out answers "07006".

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "odbc/handles/DescRecord.h"

namespace MorvexLibrary {
class Statement;
}  // namespace MorvexLibrary

namespace TessaleoLibrary {

class OdbcObject;

// 10^0 to 10^18, the only powers of ten a scale may index.
constexpr int maxScale = 18;
extern const int64_t listScale[maxScale + 1];

// The groups of C-type codes that convert alike (signed and unsigned codes of a group included).
enum class ConvGroup {
    None,
    Char,       // SQL_C_CHAR
    WChar,      // SQL_C_WCHAR
    Numeric,    // SQL_C_NUMERIC, SQL_DECIMAL
    Long,       // SQL_C_LONG, SQL_C_SLONG, SQL_C_ULONG
    Short,      // SQL_C_SHORT, SQL_C_SSHORT, SQL_C_USHORT
    TinyInt,    // SQL_C_TINYINT, SQL_C_STINYINT, SQL_C_UTINYINT
    Bit,        // SQL_C_BIT
    Bigint,     // SQL_C_SBIGINT, SQL_C_UBIGINT
    Float,      // SQL_C_FLOAT
    Double,     // SQL_C_DOUBLE
    Date,       // SQL_C_DATE, SQL_C_TYPE_DATE
    Time,       // SQL_C_TIME, SQL_C_TYPE_TIME
    Timestamp,  // SQL_C_TIMESTAMP, SQL_C_TYPE_TIMESTAMP
    Binary,     // SQL_C_BINARY
    Guid,       // SQL_C_GUID
};

ConvGroup convGroup(int conciseType);

// What the piecewise readers need of the statement whose rows they read: its row counter (a
// read of another row starts again at the value's beginning), whether its rows come from the
// client-side static cursor (whose cells hold the loaded blobs and arrays) and its server
// statement (blobs are read in its transaction). The ODBC statement implements it; OdbcConvert
// finds it on its parent handle. Without one the row counter reads 0 and blobs are bound to no
// statement.
class ConvertRowSource {
public:
    virtual unsigned int rowCounter() const = 0;
    virtual bool rowsFromStaticCursor() const = 0;
    virtual MorvexLibrary::Statement* serverStatement() = 0;

protected:
    ~ConvertRowSource() = default;
};

class OdbcConvert {
public:
    // `statement` is the owning statement, on which the members post their diagnostics.
    // `catalogResultSet`, when given, is the statement's flag telling that its result set comes
    // from a catalog function (its text columns are read by the catalog readers).
    explicit OdbcConvert(OdbcObject* statement, const bool* catalogResultSet = nullptr);

    OdbcConvert(const OdbcConvert&) = delete;
    OdbcConvert& operator=(const OdbcConvert&) = delete;

    // A null argument aims that offset at zeroOffset.
    void setBindOffsetPtrTo(SQLLEN* data, SQLLEN* ind);
    void setBindOffsetPtrFrom(SQLLEN* data, SQLLEN* ind);
    SQLLEN* getBindOffsetPtrTo() const { return toDataOffset; }

    // p plus the offset behind the matching pointer; a null p stays null.
    char* getAdressBindDataFrom(char* p) const { return p ? p + *fromDataOffset : p; }
    char* getAdressBindIndFrom(char* p) const { return p ? p + *fromIndOffset : p; }
    char* getAdressBindDataTo(char* p) const { return p ? p + *toDataOffset : p; }
    char* getAdressBindIndTo(char* p) const { return p ? p + *toIndOffset : p; }

    // The conversion for the pair, chosen once per binding; never null (notYetImplemented at
    // the least). Retypes the XSQLVAR first when `to` is a server record.
    ConversionFunction getAdressFunction(DescRecord* from, DescRecord* to);
    // Retypes the XSQLVAR behind a server parameter record for the application's C type.
    void setHeadSqlVar(DescRecord* to);
    // Writes the bookmark of 0-based `row` (row + 1) into bound column 0: an 8-byte value for a
    // 64-bit C type (SQL_C_BOOKMARK here), else a 4-byte one; the indicator gets the size.
    void setZeroColumn(DescRecord* to, int row);

    // The choice for pairs without a conversion: posts "07006", returns -1.
    int notYetImplemented(DescRecord* from, DescRecord* to);

    // Fixed-size numbers (integers, scaled integers, float, double, bit, numeric struct).
    int convTinyIntToBoolean(DescRecord* from, DescRecord* to);
    int convTinyIntToTinyInt(DescRecord* from, DescRecord* to);
    int convTinyIntToShort(DescRecord* from, DescRecord* to);
    int convTinyIntToLong(DescRecord* from, DescRecord* to);
    int convTinyIntToBigint(DescRecord* from, DescRecord* to);
    int convTinyIntToFloat(DescRecord* from, DescRecord* to);
    int convTinyIntToDouble(DescRecord* from, DescRecord* to);
    int convTinyIntToTagNumeric(DescRecord* from, DescRecord* to);
    int convTinyIntToTinyIntWithScale(DescRecord* from, DescRecord* to);
    int convTinyIntToShortWithScale(DescRecord* from, DescRecord* to);
    int convTinyIntToLongWithScale(DescRecord* from, DescRecord* to);
    int convTinyIntToBigintWithScale(DescRecord* from, DescRecord* to);
    int convTinyIntToFloatWithScale(DescRecord* from, DescRecord* to);
    int convTinyIntToDoubleWithScale(DescRecord* from, DescRecord* to);

    int convShortToBoolean(DescRecord* from, DescRecord* to);
    int convShortToTinyInt(DescRecord* from, DescRecord* to);
    int convShortToShort(DescRecord* from, DescRecord* to);
    int convShortToLong(DescRecord* from, DescRecord* to);
    int convShortToBigint(DescRecord* from, DescRecord* to);
    int convShortToFloat(DescRecord* from, DescRecord* to);
    int convShortToDouble(DescRecord* from, DescRecord* to);
    int convShortToTagNumeric(DescRecord* from, DescRecord* to);
    int convShortToTinyIntWithScale(DescRecord* from, DescRecord* to);
    int convShortToShortWithScale(DescRecord* from, DescRecord* to);
    int convShortToLongWithScale(DescRecord* from, DescRecord* to);
    int convShortToBigintWithScale(DescRecord* from, DescRecord* to);
    int convShortToFloatWithScale(DescRecord* from, DescRecord* to);
    int convShortToDoubleWithScale(DescRecord* from, DescRecord* to);

    int convLongToBoolean(DescRecord* from, DescRecord* to);
    int convLongToTinyInt(DescRecord* from, DescRecord* to);
    int convLongToShort(DescRecord* from, DescRecord* to);
    int convLongToLong(DescRecord* from, DescRecord* to);
    int convLongToBigint(DescRecord* from, DescRecord* to);
    int convLongToFloat(DescRecord* from, DescRecord* to);
    int convLongToDouble(DescRecord* from, DescRecord* to);
    int convLongToTagNumeric(DescRecord* from, DescRecord* to);
    int convLongToTinyIntWithScale(DescRecord* from, DescRecord* to);
    int convLongToShortWithScale(DescRecord* from, DescRecord* to);
    int convLongToLongWithScale(DescRecord* from, DescRecord* to);
    int convLongToBigintWithScale(DescRecord* from, DescRecord* to);
    int convLongToFloatWithScale(DescRecord* from, DescRecord* to);
    int convLongToDoubleWithScale(DescRecord* from, DescRecord* to);

    // Bigint sources (also the server's scaled 64-bit integer) rescale from the source's scale
    // to the target's, rounding half away from zero when the target keeps decimals.
    int convBigintToBoolean(DescRecord* from, DescRecord* to);
    int convBigintToTinyInt(DescRecord* from, DescRecord* to);
    int convBigintToShort(DescRecord* from, DescRecord* to);
    int convBigintToLong(DescRecord* from, DescRecord* to);
    int convBigintToBigint(DescRecord* from, DescRecord* to);
    int convBigintToFloat(DescRecord* from, DescRecord* to);
    int convBigintToDouble(DescRecord* from, DescRecord* to);
    int convBigintToFloatWithScale(DescRecord* from, DescRecord* to);
    int convBigintToDoubleWithScale(DescRecord* from, DescRecord* to);
    int convBigintToTagNumeric(DescRecord* from, DescRecord* to);

    int convFloatToBoolean(DescRecord* from, DescRecord* to);
    int convFloatToTinyInt(DescRecord* from, DescRecord* to);
    int convFloatToShort(DescRecord* from, DescRecord* to);
    int convFloatToLong(DescRecord* from, DescRecord* to);
    int convFloatToBigint(DescRecord* from, DescRecord* to);
    int convFloatToFloat(DescRecord* from, DescRecord* to);
    int convFloatToDouble(DescRecord* from, DescRecord* to);

    int convDoubleToBoolean(DescRecord* from, DescRecord* to);
    int convDoubleToTinyInt(DescRecord* from, DescRecord* to);
    int convDoubleToShort(DescRecord* from, DescRecord* to);
    int convDoubleToLong(DescRecord* from, DescRecord* to);
    int convDoubleToBigint(DescRecord* from, DescRecord* to);
    int convDoubleToFloat(DescRecord* from, DescRecord* to);
    int convDoubleToDouble(DescRecord* from, DescRecord* to);
    int convDoubleToTagNumeric(DescRecord* from, DescRecord* to);

    // An application SQL_NUMERIC_STRUCT sent to a parameter.
    int convTagNumericToTinyInt(DescRecord* from, DescRecord* to);
    int convTagNumericToShort(DescRecord* from, DescRecord* to);
    int convTagNumericToLong(DescRecord* from, DescRecord* to);
    int convTagNumericToBigint(DescRecord* from, DescRecord* to);
    int convTagNumericToFloat(DescRecord* from, DescRecord* to);
    int convTagNumericToDouble(DescRecord* from, DescRecord* to);

    // Numbers to narrow and wide text (and a 64-bit integer as 2-byte text units).
    int convTinyIntToString(DescRecord* from, DescRecord* to);
    int convTinyIntToStringW(DescRecord* from, DescRecord* to);
    int convShortToString(DescRecord* from, DescRecord* to);
    int convShortToStringW(DescRecord* from, DescRecord* to);
    int convLongToString(DescRecord* from, DescRecord* to);
    int convLongToStringW(DescRecord* from, DescRecord* to);
    int convBigintToString(DescRecord* from, DescRecord* to);
    int convBigintToStringW(DescRecord* from, DescRecord* to);
    int convBigintToBinary(DescRecord* from, DescRecord* to);
    int convFloatToString(DescRecord* from, DescRecord* to);
    int convFloatToStringW(DescRecord* from, DescRecord* to);
    int convDoubleToString(DescRecord* from, DescRecord* to);
    int convDoubleToStringW(DescRecord* from, DescRecord* to);

    // Server text read into numbers (ConvertTextToNumbers.cpp): CHAR columns (narrow or wide
    // character set), VARCHAR columns, VARCHAR columns of a wide character set. The text must be
    // a number literal ("22018" otherwise) that the target holds ("22003" otherwise).
    int convStringToTinyInt(DescRecord* from, DescRecord* to);
    int convStringToShort(DescRecord* from, DescRecord* to);
    int convStringToLong(DescRecord* from, DescRecord* to);
    int convStringToBigint(DescRecord* from, DescRecord* to);
    int convStringToFloat(DescRecord* from, DescRecord* to);
    int convStringToDouble(DescRecord* from, DescRecord* to);
    int convVarStringToTinyInt(DescRecord* from, DescRecord* to);
    int convVarStringToShort(DescRecord* from, DescRecord* to);
    int convVarStringToLong(DescRecord* from, DescRecord* to);
    int convVarStringToBigint(DescRecord* from, DescRecord* to);
    int convVarStringToFloat(DescRecord* from, DescRecord* to);
    int convVarStringToDouble(DescRecord* from, DescRecord* to);
    int convVarStringWToTinyInt(DescRecord* from, DescRecord* to);
    int convVarStringWToShort(DescRecord* from, DescRecord* to);
    int convVarStringWToLong(DescRecord* from, DescRecord* to);
    int convVarStringWToBigint(DescRecord* from, DescRecord* to);
    int convVarStringWToFloat(DescRecord* from, DescRecord* to);
    int convVarStringWToDouble(DescRecord* from, DescRecord* to);

    // Application text, bytes and blobs handed to server parameters (ConvertParameters.cpp,
    // ConvertParameterBlobs.cpp). The transfer members give the server text to convert; the
    // application's buffers are only ever read.
    int transferStringToAllowedType(DescRecord* from, DescRecord* to);
    int transferStringWToAllowedType(DescRecord* from, DescRecord* to);
    int transferStringToTinyInt(DescRecord* from, DescRecord* to);
    int transferBinaryStringToAllowedType(DescRecord* from, DescRecord* to);
    int transferArrayStringToAllowedType(DescRecord* from, DescRecord* to);
    int transferStringToDateTime(DescRecord* from, DescRecord* to);
    int transferStringWToDateTime(DescRecord* from, DescRecord* to);
    int convStringToBlob(DescRecord* from, DescRecord* to);
    int convStringWToBlob(DescRecord* from, DescRecord* to);
    int convBinaryToBlob(DescRecord* from, DescRecord* to);
    // A parameter collected at execution into the APD record's blob, written to the server:
    // text (hexadecimal for a binary blob) or bytes.
    int convStreamHexStringToBlob(DescRecord* from, DescRecord* to);
    int convStreamToBlob(DescRecord* from, DescRecord* to);
    // Narrow text into the server's varying layout of a record typed SQL_VARCHAR.
    int convStringToVarString(DescRecord* from, DescRecord* to);

    // Calendar arithmetic of the server's encodings: day numbers from 1858-11-17 (day 0) and
    // times of day in 1/10000 s (ConvertDateTime.cpp). Done locally, without the client library.
    static int encode_sql_date(unsigned short day, unsigned short month, short year);
    static void decode_sql_date(int dayNumber, unsigned short& day, unsigned short& month,
                                short& year);
    static int encode_sql_time(unsigned short hour, unsigned short minute, unsigned short second);
    static void decode_sql_time(int time, unsigned short& hour, unsigned short& minute,
                                unsigned short& second);

    // Server dates, times and timestamps read as numbers, ODBC structs and struct images; the
    // ODBC structs sent to date and time parameters (ConvertDateTime.cpp). A struct whose fields
    // name no date or time is refused ("22007"; a fraction beyond 999999999 "22008").
    int convDateToLong(DescRecord* from, DescRecord* to);
    int convDateToFloat(DescRecord* from, DescRecord* to);
    int convDateToDouble(DescRecord* from, DescRecord* to);
    int convDateToBigint(DescRecord* from, DescRecord* to);
    int convTimeToLong(DescRecord* from, DescRecord* to);
    int convTimeToFloat(DescRecord* from, DescRecord* to);
    int convTimeToDouble(DescRecord* from, DescRecord* to);
    int convTimeToBigint(DescRecord* from, DescRecord* to);
    int convDateToTagDate(DescRecord* from, DescRecord* to);
    int convDateToTagTimestamp(DescRecord* from, DescRecord* to);
    int convTimeToTagTime(DescRecord* from, DescRecord* to);
    int convTimeToTagTimestamp(DescRecord* from, DescRecord* to);
    int convDateTimeToTagDate(DescRecord* from, DescRecord* to);
    int convDateTimeToTagTime(DescRecord* from, DescRecord* to);
    int convDateTimeToTagDateTime(DescRecord* from, DescRecord* to);
    int transferTagDateToDate(DescRecord* from, DescRecord* to);
    int transferTagDateToDateTime(DescRecord* from, DescRecord* to);
    int transferTagTimeToTime(DescRecord* from, DescRecord* to);
    int transferTagTimeToDateTime(DescRecord* from, DescRecord* to);
    int transferTagDateTimeToDate(DescRecord* from, DescRecord* to);
    int transferTagDateTimeToTime(DescRecord* from, DescRecord* to);
    int transferTagDateTimeToDateTime(DescRecord* from, DescRecord* to);
    int convDateToBinary(DescRecord* from, DescRecord* to);
    int convTimeToBinary(DescRecord* from, DescRecord* to);
    int convDateTimeToBinary(DescRecord* from, DescRecord* to);

    // Dates, times, timestamps and GUIDs as text (ConvertDateTimeText.cpp). A server value is
    // read into narrow or wide application text; an application struct bound to a text
    // parameter is sent as its text (never read as the server's encoding).
    int convDateToString(DescRecord* from, DescRecord* to);
    int convDateToStringW(DescRecord* from, DescRecord* to);
    int convTimeToString(DescRecord* from, DescRecord* to);
    int convTimeToStringW(DescRecord* from, DescRecord* to);
    int convDateTimeToString(DescRecord* from, DescRecord* to);
    int convDateTimeToStringW(DescRecord* from, DescRecord* to);
    int convGuidToString(DescRecord* from, DescRecord* to);
    int convGuidToStringW(DescRecord* from, DescRecord* to);

    // Server CHAR and VARCHAR text read as date, time and timestamp structs: the ODBC literal
    // forms and their escapes (ConvertTextDates.cpp).
    int convStringToTagDate(DescRecord* from, DescRecord* to);
    int convStringToTagTime(DescRecord* from, DescRecord* to);
    int convStringToTagTimestamp(DescRecord* from, DescRecord* to);
    int convVarStringToTagDate(DescRecord* from, DescRecord* to);
    int convVarStringToTagTime(DescRecord* from, DescRecord* to);
    int convVarStringToTagTimestamp(DescRecord* from, DescRecord* to);

    // Server text read into application buffers piece by piece (ConvertTextReads.cpp):
    // VARCHAR (`VarString`), CHAR (`String`) and the VARCHAR of a catalog result set
    // (`VarStringSystem`) as narrow text, wide text or bytes.
    int convVarStringToString(DescRecord* from, DescRecord* to);
    int convVarStringToStringW(DescRecord* from, DescRecord* to);
    int convVarStringToBinary(DescRecord* from, DescRecord* to);
    int convVarStringSystemToString(DescRecord* from, DescRecord* to);
    int convVarStringSystemToStringW(DescRecord* from, DescRecord* to);
    int convStringToString(DescRecord* from, DescRecord* to);
    int convStringToStringW(DescRecord* from, DescRecord* to);
    int convStringToBinary(DescRecord* from, DescRecord* to);

    // Blob and array columns read piece by piece (ConvertBlobReads.cpp): text (a binary blob
    // as hexadecimal text), wide text, bytes, and the first bytes of a fixed-size number.
    int convBlobToString(DescRecord* from, DescRecord* to);
    int convBlobToStringW(DescRecord* from, DescRecord* to);
    int convBlobToBlob(DescRecord* from, DescRecord* to);
    int convBlobToTinyInt(DescRecord* from, DescRecord* to);
    int convBlobToShort(DescRecord* from, DescRecord* to);
    int convBlobToLong(DescRecord* from, DescRecord* to);
    int convBlobToFloat(DescRecord* from, DescRecord* to);
    int convBlobToBigint(DescRecord* from, DescRecord* to);
    int convBlobToDouble(DescRecord* from, DescRecord* to);

    OdbcObject* parentStmt;         // the owning statement; not owned
    const bool* catalogResultSet;   // the statement's catalog flag; null: never a catalog
    SQLLEN zeroOffset;              // always 0
    SQLLEN* toDataOffset;
    SQLLEN* toIndOffset;
    SQLLEN* fromDataOffset;
    SQLLEN* fromIndOffset;
    // Set by the statement while it runs the conversions of its bound columns and output
    // parameters; read by the piecewise readers.
    bool boundColumnMode;
    // The parent handle's row state (null when the handle has none); not owned.
    ConvertRowSource* rowSource;

    // The members' diagnostics: each posts its record on parentStmt and returns the code.
    int postTruncation();    // "01004", 1
    int postOutOfRange();    // "22003", -1
    int postInvalidScale();  // "HY104", -1
    int postRightTruncation();  // "22001", -1
    int postInvalidCharacterValue();  // "22018", -1
    int postInvalidLength();          // "HY090", -1
    int postNoMemory();               // "HY001", -1

private:
    // Choosers of the dispatcher, one per source family; null: no conversion for the pair.
    ConversionFunction chooseFromNumber(DescRecord* from, DescRecord* to, bool srv);
    ConversionFunction chooseFromDateTime(DescRecord* from, DescRecord* to, bool srv);
    ConversionFunction chooseFromGuid(DescRecord* from, DescRecord* to, bool srv);
    ConversionFunction chooseFromText(DescRecord* from, DescRecord* to, bool srv);
    ConversionFunction chooseFromBinary(DescRecord* from, DescRecord* to, bool srv);
    // Server text into numbers; application text and bytes into parameters.
    ConversionFunction chooseTextToNumber(DescRecord* from, DescRecord* to);
    ConversionFunction chooseTextToParameter(DescRecord* from, DescRecord* to);
    ConversionFunction chooseBinaryToParameter(DescRecord* from, DescRecord* to);

    // The piecewise readers of server text and of blob and array columns; null: not theirs.
    ConversionFunction chooseTextReader(DescRecord* from, DescRecord* to);
    ConversionFunction chooseBlobReader(DescRecord* from, DescRecord* to);

public:
    // Frame helpers shared by the member families (defined in ConvertFrame.h).
    struct FixedCells {
        char* source;
        char* target;
    };
    inline bool beginFixed(DescRecord* from, DescRecord* to, int size, FixedCells& cells);
    template <typename Source, typename Target, typename Convert>
    inline int convertFixed(DescRecord* from, DescRecord* to, Convert convert);
    template <typename Source>
    int integerToText(DescRecord* from, DescRecord* to, int largestScale, int unitBytes,
                      bool terminated);
    template <typename Source>
    int floatToText(DescRecord* from, DescRecord* to, int unitBytes);
    int deliverText(DescRecord* to, char* target, char* indicator, const char* text,
                    int length, int wholeLength, int unitBytes, bool terminated);
    int sendNumberText(DescRecord* to, char* target, const char* text, int length);

    // Frame of the members that read server text into a number (ConvertTextToNumbers.cpp).
    enum class ServerTextLayout { Fixed, Varying };
    template <typename Target>
    int textToNumber(DescRecord* from, DescRecord* to, ServerTextLayout layout);

    // Frame of the members that send application text or bytes (ConvertParameters.cpp): the
    // application's value, its length in bytes, and whether it is NULL.
    struct ParameterText {
        const char* data;
        size_t length;
        bool isNull;
    };
    // False after posting (a length cell holding no length, "HY090"); `wide` counts whole
    // 2-byte units. A NULL sets the server's NULL indicator, any other value clears it.
    bool beginParameter(DescRecord* from, DescRecord* to, bool wide, ParameterText& text);
    // The staging buffer of a parameter record holding at least `size` bytes, or null after
    // posting "HY001".
    char* stagingBuffer(DescRecord* to, size_t size);
    // The 2-byte units of `text` narrowed one byte each into the staging buffer (at most the
    // parameter limit); `units` receives their count. Null after posting "HY001".
    char* stageNarrowedUnits(DescRecord* to, const ParameterText& text, size_t& units);
    // Bytes the parameter's column holds (within the 16-bit length of an XSQLVAR).
    size_t parameterCapacity(const DescRecord* to) const;
    // Points the XSQLVAR at `length` bytes of text.
    void sendText(DescRecord* to, const char* data, size_t length);
    // Wide text in the column's character set into `out` (room for `room` bytes and a
    // terminator); the converted byte count. `complete` tells whether every unit fitted.
    size_t wideToColumnText(DescRecord* to, const SQLWCHAR* units, size_t count, char* out,
                            size_t room, bool& complete);
    // The bytes of a collected stream checked as hexadecimal text.
    bool isHexStream(MorvexLibrary::Blob* blob);

    // Frame helpers of the date and piecewise families.
    // The text of a date, time, timestamp or GUID into its target: an application buffer
    // (narrow or wide), or a text parameter (`wholeLength`: the characters no cut may touch).
    int dateTextOut(DescRecord* to, char* target, char* indicator, const char* text, int length,
                    int wholeLength, int unitBytes);
    // A server parameter's own buffer of at least `size` bytes, which its XSQLVAR is pointed
    // at; null after posting "HY001".
    char* parameterBuffer(DescRecord* to, int size);
    // Starts one call of a piecewise reader: a NULL or a missing target ends it (false). A read
    // in another row than the source's last starts again at the beginning of the value.
    struct PieceCells {
        char* target;
        char* indicator;
        char* source;
        bool rowChanged;
        bool isNull;
    };
    bool beginPiece(DescRecord* from, DescRecord* to, int unitBytes, PieceCells& cells);
    // The length or indicator of a piece: the application's cell, or the XSQLVAR's length.
    void storePieceLength(DescRecord* to, char* indicator, SQLLEN length);
    // The piece of `total` bytes of text at `bytes` from the source's offset on: narrow text
    // (terminated) or bytes.
    int deliverBytePiece(DescRecord* from, DescRecord* to, PieceCells& cells, const char* bytes,
                         int total, bool terminated);
    // The piece of wide text made of the source's text from its offset on.
    int deliverWidePiece(DescRecord* from, DescRecord* to, PieceCells& cells, const char* bytes,
                         int total);
    // Converts `count` bytes of the source's character set into wideScratch; the units made.
    int toWideScratch(DescRecord* from, const char* bytes, int count);
    // Source bytes that the first `units` units of wideScratch were made of.
    int bytesOfUnits(DescRecord* from, const char* bytes, int units);
    // Bytes of a CHAR value's characters (a multibyte value is padded to more bytes).
    int fixedTextLength(DescRecord* from, const char* data);
    // The blob readers' frame and their copy of one piece.
    enum class BlobTarget { Text, WideText, Bytes };
    int readBlob(DescRecord* from, DescRecord* to, BlobTarget kind);
    template <typename T>
    int readBlobPrefix(DescRecord* from, DescRecord* to);
    MorvexLibrary::Blob* loadBlob(DescRecord* from, char* cell, bool rowChanged, bool& direct);
    unsigned int currentRow() const;

    std::vector<SQLWCHAR> wideScratch;  // converted text of the wide readers
    std::vector<char> byteScratch;      // bytes of a blob piece read for wide text
};

}  // namespace TessaleoLibrary
