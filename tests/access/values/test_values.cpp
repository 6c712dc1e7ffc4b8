// Typed values: setters, the conversions between kinds, and the counted value array.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "access/values/BinaryBlob.h"
#include "access/base/SQLError.h"
#include "access/values/Value.h"
#include "access/values/Values.h"

using namespace MorvexLibrary;

namespace {

// Runs `call` and returns the SQL code it threw, or 0.
int sqlcodeOf(const std::function<void()>& call, std::string* text = nullptr)
{
    // Catches SQLException alone, so any other exception still escapes and fails the test. `text`
    // is written just when something was thrown; otherwise it keeps its old content.
    try {
        call();
    } catch (const SQLException& error) {
        if (text)
            *text = error.getText();
        return error.getSqlcode();
    }
    return 0;
}

// Takes a non-const Value because getString may build a text. For kinds that need one, getString
// stores a new[] array in `text`, which is freed here after the copy. For a text value the pointer
// stays null, and delete[] on null does nothing.
std::string rendered(Value& value)
{
    char* text = nullptr;
    std::string result = value.getString(&text);
    delete[] text;
    return result;
}

// A value of each kind, built by its setter.
enum Kind { kNull, kText, kShort, kLong, kQuad, kFloat, kDouble, kDate, kTime, kStamp, kBlob };

// The amounts are picked so that narrowing and scale show in the results: -300 does not fit a
// byte, 70000 does not fit a short, and 12345678901 does not fit 32 bits. The scales -2 and -1
// affect the text but not the plain number getters.
void make(Value& value, Kind kind)
{
    switch (kind) {
    case kNull:
        value.setNull();
        break;
    case kText:
        value.setString("-12.75", true);
        break;
    case kShort:
        value.setValue(static_cast<short>(-300), -2);
        break;
    case kLong:
        value.setValue(70000, -1);
        break;
    case kQuad:
        value.setValue(12345678901LL, 0);
        break;
    case kFloat:
        value.setValue(2.75f);
        break;
    case kDouble:
        value.setValue(-3.5);
        break;
    case kDate:
        value.setValue(DateTime{51544});
        break;
    // Times count ten-thousandths of a second: 450000000 is 45000 seconds, or 12:30:00. The 500 in
    // the timestamp below is therefore 0.05 seconds after midnight.
    case kTime:
        value.setValue(SqlTime{450000000});
        break;
    case kStamp:
        value.setValue(TimeStamp{51544, 500});
        break;
    // The new blob starts with one reference, held here. setValue adds the value's own, so the
    // release leaves the value as sole holder and the blob goes away with it.
    case kBlob: {
        BinaryBlob* blob = new BinaryBlob();
        blob->putSegment(3, "\x01\xAB\xFF", true);
        value.setValue(blob);
        blob->release();
        break;
    }
    }
}

// Indexed by Kind, so the order must match the enum; a kind added there needs a name at the same
// position here.
const char* const kindNames[] = {"null", "text",  "short", "long", "quad", "float",
                                 "double", "date", "time", "timestamp", "blob"};

// The SQL code thrown for a pair of kinds that has no conversion, as opposed to -8, which means a
// conversion was tried and the text did not fit.
constexpr int notImplemented = -2;

}  // namespace

// Every kind read through every getter: the expected result, or the -2 error of a pair that is
// not converted.
TEST(ValueConversions, EveryKindThroughEveryGetter)
{
    // One row holds the expected result of each getter for one kind. Columns use a value outside
    // the tested results as the mark for "refused". byteValue and shortValue have no such mark:
    // whether they are checked follows from quadValue, and their 0 is ignored for refused kinds.
    struct Row {
        Kind kind;
        const char* text;  // getString(char**)
        int byteValue, shortValue;
        int64_t longValue, quadValue;  // INT64_MIN: -2 expected
        int boolean;                   // -1: -2 expected
        double doubleValue;            // NAN: -2 expected
        int32_t date;                  // INT32_MIN: -2 expected
        int32_t time;                  // INT32_MIN: -2 expected
        int32_t stampDate, stampTime;  // INT32_MIN: -2 expected
    };
    const int64_t no = INT64_MIN;
    const int32_t none = INT32_MIN;
    const double nan = std::nan("");
    // Integer narrowing keeps the low bits: 70000 - 65536 = 4464 as a short, and 4464 - 17 * 256 =
    // 112 as a byte. 12345678901 - 3 * 2^32 = -539222987 as a long. Scale is not applied by these
    // getters, so the short -300 at scale -2 reads as -300 although its text is "-3.00".
    const Row rows[] = {
        {kNull, "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {kText, "-12.75", -12, -12, -12, -12, 1, -12.75, none, none, none, none},
        {kShort, "-3.00", -44, -300, -300, -300, 1, -300, none, none, none, none},
        {kLong, "7000.0", 112, 4464, 70000, 70000, 1, 70000, 70000, 70000, none, none},
        {kQuad, "12345678901", 53, 7221, -539222987, 12345678901LL, 1, 12345678901.0, none,
         none, none, none},
        {kFloat, "2.75", 2, 2, no, 2, 1, 2.75, none, none, none, none},
        {kDouble, "-3.5", -3, -3, no, -3, 1, -3.5, none, none, none, none},
        {kDate, "2000-01-01", 0, 0, no, no, -1, 51544, 51544, none, 51544, 0},
        {kTime, "12:30:00", 0, 0, no, no, -1, nan, 0, 450000000, 0, 450000000},
        {kStamp, "2000-01-01 00:00:00.050000000", 0, 0, no, no, -1, nan, 51544, none, 51544,
         500},
        {kBlob, "01ABFF", 0, 0, no, no, -1, nan, none, none, none, none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(kindNames[row.kind]);
        Value value;
        make(value, row.kind);
        EXPECT_EQ(rendered(value), row.text);

        // Byte and short accept what quad accepts, not what long accepts: a float 2.75 reads as
        // short 2 and quad 2, while getLong refuses it with -2.
        bool quadConverts = row.quadValue != no;
        if (quadConverts || row.kind == kShort || row.kind == kLong) {
            // The cast gives both sides the same type, so -44 compares equal whether char is
            // signed or unsigned on the platform.
            EXPECT_EQ(value.getByte(), static_cast<char>(row.byteValue));
            EXPECT_EQ(value.getShort(), row.shortValue);
        } else {
            EXPECT_EQ(sqlcodeOf([&] { value.getByte(); }), notImplemented);
            EXPECT_EQ(sqlcodeOf([&] { value.getShort(); }), notImplemented);
        }
        if (row.longValue != no)
            EXPECT_EQ(value.getLong(), row.longValue);
        else
            EXPECT_EQ(sqlcodeOf([&] { value.getLong(); }), notImplemented);
        if (quadConverts)
            EXPECT_EQ(value.getQuad(), row.quadValue);
        else
            EXPECT_EQ(sqlcodeOf([&] { value.getQuad(); }), notImplemented);
        if (row.boolean >= 0)
            EXPECT_EQ(value.getBoolean(), row.boolean == 1);
        else
            EXPECT_EQ(sqlcodeOf([&] { value.getBoolean(); }), notImplemented);
        // NaN compares unequal to itself, so the mark can only be recognised with isnan.
        if (!std::isnan(row.doubleValue)) {
            EXPECT_DOUBLE_EQ(value.getDouble(), row.doubleValue);
            EXPECT_FLOAT_EQ(value.getFloat(), static_cast<float>(row.doubleValue));
        } else {
            EXPECT_EQ(sqlcodeOf([&] { value.getDouble(); }), notImplemented);
            EXPECT_EQ(sqlcodeOf([&] { value.getFloat(); }), notImplemented);
        }
        // Text has to be handled first: its date column holds the "refused" mark, which would lead
        // to expecting -2, but a text is parsed and fails with -8.
        if (row.kind == kText) {
            EXPECT_EQ(sqlcodeOf([&] { value.getDate(); }), -8);  // "-12.75" is no date
        } else if (row.date != none) {
            EXPECT_EQ(value.getDate().date, row.date);
        } else {
            EXPECT_EQ(sqlcodeOf([&] { value.getDate(); }), notImplemented);
        }
        if (row.kind == kText) {
            EXPECT_EQ(sqlcodeOf([&] { value.getTime(); }), -8);  // nor a time
            EXPECT_EQ(sqlcodeOf([&] { value.getTimestamp(); }), -8);
        } else if (row.time != none)
            EXPECT_EQ(value.getTime().time, row.time);
        else
            EXPECT_EQ(sqlcodeOf([&] { value.getTime(); }), notImplemented);
        // The timestamp of the text row was already checked above with -8, so both branches here
        // leave text out.
        if (row.kind != kText && row.stampDate != none) {
            TimeStamp stamp = value.getTimestamp();
            EXPECT_EQ(stamp.date, row.stampDate);
            EXPECT_EQ(stamp.time, row.stampTime);
        } else if (row.kind != kText) {
            EXPECT_EQ(sqlcodeOf([&] { value.getTimestamp(); }), notImplemented);
        }
        // A null value yields an empty blob rather than a null pointer. The text "-12.75" yields
        // its 6 characters and the blob its 3 bytes.
        bool blobConverts = row.kind == kNull || row.kind == kText || row.kind == kBlob;
        if (blobConverts) {
            Blob* blob = value.getBlob();
            EXPECT_EQ(blob->length(), row.kind == kNull ? 0 : (row.kind == kText ? 6 : 3));
            // getBlob hands the caller a reference of its own, which has to be released even when
            // the value holds the same blob.
            blob->release();
        } else {
            EXPECT_EQ(sqlcodeOf([&] { value.getBlob(); }), notImplemented);
        }
    }
}

// Blanks, tabs, line ends and commas are skipped, and a minus sign counts even between digits, so
// "1-2" is -12. Integer getters cut the fraction toward zero: "-0.999" gives 0. A long is the low
// 32 bits of the quad, which makes INT64_MAX read as -1 and INT64_MIN as 0.
TEST(ValueConversions, TextToNumber)
{
    struct Case {
        const char* text;
        double asDouble;
        int64_t asQuad;
        int asLong;
    } cases[] = {
        {" -1,234.5 ", -1234.5, -1234, -1234},
        {"1-2", -12, -12, -12},
        {"+42", 42, 42, 42},
        {"\t7\n", 7, 7, 7},
        {"", 0, 0, 0},
        {"0.5", 0.5, 0, 0},
        {"-0.999", -0.999, 0, 0},
        {"12345678901", 12345678901.0, 12345678901LL, -539222987},
        {"9223372036854775807", 9223372036854775807.0, INT64_MAX, -1},
        {"-9223372036854775808", -9223372036854775808.0, INT64_MIN, 0},
        {"1.2.3", 1.23, 1, 1},  // a second point changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value value;
        value.setString(c.text, false);
        // The three getters read the same value in turn, so this also shows that a conversion
        // leaves the stored text usable for the next one.
        EXPECT_DOUBLE_EQ(value.getDouble(), c.asDouble);
        EXPECT_EQ(value.getQuad(), c.asQuad);
        EXPECT_EQ(value.getLong(), c.asLong);
    }
}

// A negative scale asks for that many fraction digits as part of the integer: "12.345" at -2
// becomes 1234, with the 5 cut and not rounded, and "5" at -3 becomes 5000. A positive scale drops
// digits instead: "1234" at 2 becomes 12 and "99" becomes 0.
TEST(ValueConversions, TextToScaledQuad)
{
    struct Case {
        const char* text;
        int scale;
        int64_t expected;
    } cases[] = {
        {"12.34", -2, 1234}, {"12.345", -2, 1234}, {"-12.345", -2, -1234}, {"1.5", -2, 150},
        {"12", 0, 12},       {"1234", 2, 12},      {"99", 2, 0},           {"5", -3, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " scale " + std::to_string(c.scale));
        Value value;
        value.setString(c.text, false);
        EXPECT_EQ(value.getQuad(c.scale), c.expected);
    }
}

// Texts of any size and scales of any size give defined results: no overflow, no division by
// zero, no endless loop.
TEST(ValueConversions, ExtremeTextsAndScalesAreDefined)
{
    // The single nonzero digit is in the 401st decimal place, far below the smallest double, so
    // the numeric getters give 0.
    std::string manyFractionDigits = "0." + std::string(400, '0') + "1";
    std::string manyDigits = std::string(60, '9');
    std::string longDecimal = "3.14159265358979323846264338327950288";
    Value value;

    value.setString(manyFractionDigits.c_str(), false);
    EXPECT_EQ(value.getDouble(), 0.0);
    EXPECT_EQ(value.getQuad(), 0);
    EXPECT_EQ(value.getLong(), 0);
    // True although the numeric getters above returned 0, so the truth of a text must not be
    // derived from its rounded number.
    EXPECT_TRUE(value.getBoolean());

    value.setString(manyDigits.c_str(), false);
    // Sixty nines are just under 1e60, so the quotient is close to 1. A double built from a
    // wrapped 64-bit integer would be nowhere near it.
    EXPECT_NEAR(value.getDouble() / 1e60, 1.0, 1e-12);  // not the wrapped 64-bit value
    value.getQuad();                                     // wraps, defined
    value.getLong();

    value.setString(longDecimal.c_str(), false);
    EXPECT_NEAR(value.getDouble(), 3.14159265358979, 1e-14);
    EXPECT_NEAR(value.getFloat(), 3.1415927f, 1e-6);

    value.setString("12", false);
    // The results are ignored; the calls only have to return. INT_MIN matters because negating it
    // overflows an int, and the large scales would make a plain power-of-ten loop overflow or run
    // for very long.
    for (int scale : {INT_MIN, -1000, -64, -63, -20, 20, 63, 64, 1000, INT_MAX})
        value.getQuad(scale);
    // 10^64 contains the factor 2^64, so any multiple of it is 0 in 64-bit arithmetic. At scale 30
    // the quotient 12 / 10^30 is cut to 0.
    EXPECT_EQ(value.getQuad(-64), 0);  // 12 * 10^64 wraps to 0
    EXPECT_EQ(value.getQuad(30), 0);

    // Casting NaN or an out-of-range double to an integer is undefined in C++, so the getter has
    // to decide these cases itself: NaN gives 0 and values beyond the range stop at the nearest
    // 64-bit limit.
    value.setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(value.getQuad(), 0);
    value.setValue(1e300);
    EXPECT_EQ(value.getQuad(), INT64_MAX);
    EXPECT_EQ(value.getFloat(), std::numeric_limits<float>::infinity());
    value.setValue(-1e300);
    EXPECT_EQ(value.getQuad(), INT64_MIN);
    EXPECT_EQ(value.getShort(), 0);  // the low 16 bits of INT64_MIN
}

TEST(ValueConversions, BadNumericTextIsRefused)
{
    // The length is given apart from the bytes, so a case can end before its terminator or contain
    // a zero byte. In the last row the literal is split because "\x002" would be read as one
    // escape; its message stops at the zero byte and quotes only '1'.
    struct Case {
        const char* bytes;
        int length;
        const char* message;
    } cases[] = {
        {"12a", 3, "error converting to numeric from '12a'"},
        {"12aXYZ", 3, "error converting to numeric from '12a'"},  // only `length` bytes
        {"1e5", 3, "error converting to numeric from '1e5'"},
        {"1\x00" "2", 3, "error converting to numeric from '1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Value value;
        value.setString(c.length, c.bytes, false);
        // Each getter must refuse the text with -8, getBoolean included; a bad text does not count
        // as false. The message is compared for getDouble alone.
        std::string text;
        EXPECT_EQ(sqlcodeOf([&] { value.getDouble(); }, &text), -8);
        EXPECT_EQ(text, c.message);
        EXPECT_EQ(sqlcodeOf([&] { value.getLong(); }), -8);
        EXPECT_EQ(sqlcodeOf([&] { value.getQuad(-2); }), -8);
        EXPECT_EQ(sqlcodeOf([&] { value.getBoolean(); }), -8);
    }
    // A text that is not terminated within its length is quoted only up to its length.
    char unterminated[3] = {'1', '2', 'a'};
    Value value;
    value.setString(3, unterminated, false);
    std::string text;
    EXPECT_EQ(sqlcodeOf([&] { value.getShort(); }, &text), -8);
    EXPECT_EQ(text, "error converting to numeric from '12a'");
}

// No zero is written before the point: 5 at scale -2 is ".05" and -7 at -1 is "-.7". Zero is "0"
// at the tested scale of -5. Scale -18 is still written out, whereas -19 gives "***". INT64_MIN is
// included because its magnitude does not fit a signed 64-bit integer.
TEST(ValueText, ScaledIntegerText)
{
    struct Case {
        int64_t value;
        int scale;
        const char* text;
    } cases[] = {
        {0, -5, "0"},
        {5, -2, ".05"},
        {45, -2, ".45"},
        {12345, -2, "123.45"},
        {-7, -1, "-.7"},
        {-1234, -2, "-12.34"},
        {-1234, -19, "***"},
        {1, -18, ".000000000000000001"},
        {120, 0, "120"},
        {120, 3, "120"},  // a positive scale is ignored
        {INT64_MIN, 0, "-9223372036854775808"},
        {INT64_MIN, -18, "-9.223372036854775808"},
        {INT64_MAX, -10, "922337203.6854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The longest text here, INT64_MIN with a point, takes 21 characters and a terminator.
        char buffer[32];
        // The return value is the text's length without the terminator.
        EXPECT_EQ(Value::formatScaled(c.value, c.scale, buffer),
                  static_cast<int>(strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
        Value value;
        // The cast selects the long long setter whatever type int64_t stands for on the platform.
        // The same text must then come out through getString as from formatScaled directly.
        value.setValue(static_cast<long long>(c.value), c.scale);
        EXPECT_EQ(rendered(value), c.text);
    }
    // Shorts and plain ints are stored as their own kinds, so their scaled text is checked
    // separately from the quads above.
    Value shortValue;
    shortValue.setValue(static_cast<short>(-7), -1);
    EXPECT_EQ(rendered(shortValue), "-.7");
    Value scaleClamped;
    scaleClamped.setValue(5, -1000);  // held as -128: "***"
    EXPECT_EQ(rendered(scaleClamped), "***");
}

TEST(ValueText, FloatingAndDateTexts)
{
    // A float is written with six significant digits here, an exponent with three digits, and
    // infinity as a word. A timestamp exactly on the second has no fraction, while one with a part
    // of a second gets nine digits, as in the conversion table.
    Value value;
    value.setValue(0.1);
    EXPECT_EQ(rendered(value), "0.1");
    value.setValue(3.14159274f);
    EXPECT_EQ(rendered(value), "3.14159");
    value.setValue(1e20);
    EXPECT_EQ(rendered(value), "1e+020");
    value.setValue(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(rendered(value), "-Infinity");
    value.setValue(TimeStamp{51544, 0});
    EXPECT_EQ(rendered(value), "2000-01-01 00:00:00");
}

TEST(ValueText, GetStringResultHandling)
{
    Value value;
    value.setValue(42, 0);
    // The array must come from new[], since getString takes it over. Afterwards the test frees
    // only what `result` points to.
    char* result = new char[4];  // a previous text held by the caller is replaced
    char* text = value.getString(&result);
    EXPECT_EQ(text, result);
    EXPECT_STREQ(result, "42");
    delete[] result;

    std::string message;
    // A number needs somewhere to put its text, so a null target is refused with -3. Blobs report
    // the same code with a message of their own.
    EXPECT_EQ(sqlcodeOf([&] { value.getString(nullptr); }, &message), -3);
    EXPECT_EQ(message, "NULL-Pointer in Value::getString");
    make(value, kBlob);
    EXPECT_EQ(sqlcodeOf([&] { value.getString(nullptr); }, &message), -3);
    EXPECT_EQ(message, "NULL-Pointer in Value::getString, case BlobPtr:");

    // A text value returns its own characters and leaves the caller's pointer alone, so a caller
    // must free the pointer it passed, never the returned one. Null values likewise return "" and
    // need no target.
    value.setString("abc", false);
    char* untouched = nullptr;
    EXPECT_STREQ(value.getString(&untouched), "abc");
    EXPECT_EQ(untouched, nullptr);
    EXPECT_STREQ(value.getString(), "abc");
    value.setNull();
    EXPECT_STREQ(value.getString(), "");
    EXPECT_STREQ(value.getString(nullptr), "");

    value.setValue(1.5);
    // Without a target there is nowhere to build a text, so only kinds that already have one can
    // answer; a double is refused.
    EXPECT_EQ(sqlcodeOf([&] { value.getString(); }), notImplemented);
    // Kind 3 (text with a length, never set by a setter) has no text form but reads as a number.
    value.setNull();
    // The fields are set by hand because no setter produces this kind. Length 2 makes only "42"
    // count; reading on into "xyz" would be refused as bad numeric text.
    value.type = Value::Varchar;
    value.data.string = const_cast<char*>("42xyz");
    value.length = 2;
    EXPECT_EQ(sqlcodeOf([&] {
                  char* r = nullptr;
                  value.getString(&r);
              }),
              notImplemented);
    EXPECT_EQ(value.getLong(), 42);
    // Back to Null before the destructor runs, so that the value no longer refers to the string
    // literal.
    value.type = Value::Null;
}

// A binary blob is written as two uppercase hex digits per byte, while text and array blobs give
// their bytes unchanged. The bytes arrive in two segments, so the text must join them without a
// gap: "01AB" and "FF" become "01ABFF".
TEST(ValueText, BlobTextByBlobType)
{
    struct Case {
        int blobType;
        const char* text;
    } cases[] = {{BinaryBlob::binaryBlob, "01ABFF"},
                 {BinaryBlob::textBlob, "\x01\xAB\xFF"},
                 {BinaryBlob::arrayBlob, "\x01\xAB\xFF"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blobType);
        BinaryBlob* blob = new BinaryBlob();
        blob->blobType = c.blobType;
        blob->putSegment(2, "\x01\xAB", true);
        blob->putSegment(1, "\xFF", true);
        Value value;
        value.setValue(blob);
        blob->release();
        EXPECT_EQ(rendered(value), c.text);
    }
}

TEST(ValueSetters, TextOwnershipAndLengths)
{
    // A null pointer makes the value Null even when a length of 5 comes with it.
    Value value;
    value.setString(nullptr, true);
    EXPECT_EQ(value.type, Value::Null);
    value.setString(5, nullptr, true);
    EXPECT_EQ(value.type, Value::Null);

    char source[] = "abcdef";
    // Only 3 of the 6 characters are taken, and the copy gets its own terminator, which is why it
    // compares equal to "abc".
    value.setString(3, source, true);
    EXPECT_EQ(value.type, Value::String);
    EXPECT_EQ(value.length, 3);
    EXPECT_STREQ(value.getString(), "abc");
    source[0] = 'X';
    EXPECT_STREQ(value.getString(), "abc");  // owned copy

    value.setString(source, false);
    // For char pointers EXPECT_EQ compares addresses, so this proves that no copy was made.
    EXPECT_EQ(value.getString(), source);  // referenced
    EXPECT_EQ(value.copyFlag, 0);

    value.setString("owned text", true);
    // The argument points into the buffer the value is about to give up, 6 characters in, past
    // "owned ". The setter must not free that buffer and then go on using the pointer.
    value.setString(value.getString() + 6, false);  // a part of its own text stays valid
    EXPECT_STREQ(value.getString(), "text");

    // A negative length counts as 0 and gives an empty text, which is different from Null.
    value.setString(-4, "abc", true);
    EXPECT_EQ(value.length, 0);
    EXPECT_STREQ(value.getString(), "");
}

TEST(ValueSetters, BlobReferences)
{
    // The test keeps its own reference throughout, so the count can still be read after the value
    // has dropped its own.
    BinaryBlob* blob = new BinaryBlob();
    {
        Value value;
        value.setValue(blob);
        EXPECT_EQ(blob->useCount, 2);
        value.setValue(blob);  // the same blob again keeps one reference for the value
        EXPECT_EQ(blob->useCount, 2);
        Blob* again = value.getBlob();
        EXPECT_EQ(again, blob);
        EXPECT_EQ(blob->useCount, 3);
        again->release();
        // The cast picks the Blob setter, as a bare nullptr does not name a type. A null blob
        // turns the value Null and gives up the reference it held.
        value.setValue(static_cast<Blob*>(nullptr));
        EXPECT_EQ(value.type, Value::Null);
        EXPECT_EQ(blob->useCount, 1);
        // Set once more so that the destructor at the end of this scope has a reference to
        // release.
        value.setValue(blob);
    }
    EXPECT_EQ(blob->useCount, 1);  // the destructor released the value's reference
    blob->release();
}

TEST(ValueSetters, BlobOfTextSharesTheBytes)
{
    char text[] = "hello";
    Value value;
    value.setString(text, false);
    // The blob refers to the text's memory and does not copy it, so the change made after getBlob
    // shows up in the bytes read. Such a blob must not be used after the text is gone.
    Blob* blob = value.getBlob();
    text[0] = 'J';
    // Zero-filled because getBytes delivers just the 5 bytes asked for; the zeros after them
    // terminate the string.
    char read[8] = {0};
    EXPECT_EQ(blob->getBytes(0, 5, read), 5);
    EXPECT_STREQ(read, "Jello");
    EXPECT_TRUE(blob->isClob());
    blob->release();
}

TEST(ValueSetters, DateAndTimestampGetters)
{
    Value value;
    // Reading a part drops the rest: a timestamp gives its day, a time of day gives day 0, and a
    // date becomes a timestamp at midnight.
    value.setValue(TimeStamp{60369, 476551234});
    EXPECT_EQ(value.getDate().date, 60369);
    value.setValue(SqlTime{123});
    EXPECT_EQ(value.getDate().date, 0);
    value.setValue(DateTime{777});
    TimeStamp stamp = value.getTimestamp();
    EXPECT_EQ(stamp.date, 777);
    EXPECT_EQ(stamp.time, 0);
    // Slashes mean month/day/year. 29 February lies 59 days after 1 January 2000, so 51544 + 59 =
    // 51603.
    value.setString("2/29/2000", true);
    EXPECT_EQ(value.getDate().date, 51603);
}

// Only a brace escape with a quoted literal is reduced to that literal. Blanks before the brace
// are allowed and a missing end quote or brace is tolerated, but "{fn now()}" has no literal and
// "x{d '1'}" does not start with a brace, so both stay.
TEST(ValueSetters, ConvertStringDataKeepsTheQuotedLiteral)
{
    struct Case {
        const char* text;
        const char* result;
    } cases[] = {
        {"{d '2007-11-05'}", "2007-11-05"},
        {"  {ts '2007-11-05 10:00:00'}", "2007-11-05 10:00:00"},
        {"{t '10:00:00", "10:00:00"},
        {"2007-11-05", "2007-11-05"},
        {"{fn now()}", "{fn now()}"},
        {"x{d '1'}", "x{d '1'}"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Value value;
        value.setString(c.text, true);
        value.convertStringData();
        EXPECT_STREQ(value.getString(), c.result);
        // The length has to shrink with the text, because the numeric and blob conversions go by
        // the length.
        EXPECT_EQ(value.length, static_cast<int>(strlen(c.result)));
    }
    // A text that the value does not own is the application's and stays as it is.
    char application[] = "{d '2007-11-05'}";
    Value value;
    value.setString(application, false);
    value.convertStringData();
    EXPECT_STREQ(application, "{d '2007-11-05'}");
}

TEST(ValuesArray, AllocKeepsOrReplacesTheArray)
{
    Values values;
    EXPECT_EQ(values.count, 0);
    values.alloc(3);
    ASSERT_EQ(values.count, 3);
    // Remembered to show that alloc with an unchanged count reuses the same array and resets its
    // elements to Null, so pointers into it stay usable. Another count gives a new array.
    Value* first = values.values;
    values.values[1].setString("owned", true);
    values.values[2].setValue(5, 0);
    values.alloc(3);
    EXPECT_EQ(values.values, first);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(values.values[i].type, Value::Null);
    // Leaves an element owning memory when the array is replaced, so that path also runs with
    // something to free.
    values.values[0].setString("owned too", true);
    values.alloc(2);
    EXPECT_EQ(values.count, 2);
    EXPECT_EQ(values.values[0].type, Value::Null);
    // A negative count is treated as 0 and leaves no array at all.
    values.alloc(-1);
    EXPECT_EQ(values.count, 0);
    EXPECT_EQ(values.values, nullptr);
}
