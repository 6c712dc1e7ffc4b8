#pragma once

#include <cstdint>

#include "access/values/DateTime.h"
#include "access/values/SqlTime.h"
#include "access/values/TimeStamp.h"

namespace MorvexLibrary {

class Blob;

// The tagged scalar of the server access layer: statement parameters, output parameters and the
// current row as read through the getters. A value converts between its kinds on demand.
//
// Ownership: a text set with the copy flag is owned and freed by clear(); a text set without it
// belongs to whoever set it and must outlive the value; a held Blob carries one reference that
// clear() releases. Values are not copied (the payload may be owned).
//
// Failures: SQLError -2 "conversion is not implemented" for a kind that a getter does not take,
// -8 for text that is no number or date, -3 for a null result pointer of getString(char**).
class Value {
public:
    // Kind codes, shared with the XSQLDA buffer code.
    enum Type : int32_t {
        Null = 0,
        String = 1,     // text of `length` bytes
        Char = 2,       // text; never produced by a setter
        Varchar = 3,    // text of `length` bytes; never produced by a setter
        Short = 4,      // 16-bit integer with scale
        Long = 5,       // 32-bit integer with scale
        Quad = 6,       // 64-bit integer with scale
        Float = 7,
        Double = 8,
        Date = 9,       // server day number
        TimeType = 10,  // server time in 1/10000 s
        Timestamp = 11,
        BlobPtr = 14,   // a Blob holding one reference
        Boolean = 16    // never produced by a setter
    };

    Value();
    ~Value();
    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    // Frees an owned text, releases a held blob; the value becomes null.
    void clear();
    void setNull();
    // Integers with their decimal scale (negative: digits after the point), held in a signed byte.
    void setValue(short value, int scale = 0);
    void setValue(int value, int scale = 0);
    void setValue(long value, int scale = 0);
    void setValue(long long value, int scale = 0);
    void setValue(float value);
    void setValue(double value);
    void setValue(DateTime value);
    void setValue(SqlTime value);
    void setValue(TimeStamp value);
    // Holds the blob with one more reference; a null blob makes the value null.
    void setValue(Blob* blob);
    // NUL-terminated text; a null text makes the value null. With `copy` the value owns a copy.
    void setString(const char* text, bool copy);
    // `length` bytes of text; with `copy` exactly those bytes are copied and terminated. A null
    // text makes the value null; a negative length counts as 0.
    void setString(int length, const char* text, bool copy);

    // "" for null, the text for kinds String and Char.
    const char* getString();
    // Null and the kinds String and Char as getString(). Every other kind is rendered into a new
    // array that replaces (delete[]) the one held in *result; the caller owns it.
    char* getString(char** result);
    char getByte(int scale = 0);
    short getShort(int scale = 0);
    int getLong(int scale = 0);
    // The integer kinds as stored (their scale is not applied); floating kinds truncated toward
    // zero (NaN gives 0, out-of-range values the nearest 64-bit limit); text scaled by
    // 10^-scale.
    int64_t getQuad(int scale = 0);
    bool getBoolean();
    float getFloat();
    double getDouble();
    DateTime getDate();
    SqlTime getTime();
    TimeStamp getTimestamp();
    // A new blob over the text's bytes (not copied), the held blob with one more reference, or a
    // new empty blob for null. The caller releases it.
    Blob* getBlob();
    // For an owned text: an ODBC escape such as {d '2007-11-05'} keeps only its quoted literal.
    void convertStringData();

    // Decimal text of an integer v with scale s into `buffer` (at least 32 bytes): "0" for 0,
    // "***" for s below -18, else |v| with -s digits after the point and no zero in front of it.
    static int formatScaled(int64_t v, int s, char* buffer);

    Type type;
    char copyFlag;       // the text is owned
    signed char scale;   // decimal scale of the integer kinds
    union {
        short smallInt;
        int32_t integer;
        int64_t quad;
        float flt;
        double dbl;
        DateTime date;
        SqlTime time;
        TimeStamp timestamp;
        char* string;
        Blob* blob;
    } data;
    int32_t length;      // text length in bytes

private:
    struct ParsedNumber;
    ParsedNumber parseNumber() const;
    [[noreturn]] static void notImplemented();
};

}  // namespace MorvexLibrary
