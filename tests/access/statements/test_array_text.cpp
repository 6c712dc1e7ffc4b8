// The text form of array elements on its own: every element type printed, parsed back to the
// same bytes, the parsing rules (braces, blanks, empty and quoted elements, doubled quotes) and
// the refusals (numbers out of range, malformed text, too many elements, types without a text
// form).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "access/base/SQLError.h"
#include "access/connection/IscApi.h"
#include "access/statements/ArrayText.h"
#include "access/statements/CAttrArray.h"
#include "tests/support/ArrayTestSupport.h"

using namespace MorvexLibrary;
using arraytest::Bytes;
using arraytest::elements;

namespace {

// A descriptor as a lookup leaves it, with the sizes loadAttributes derives: elements of
// `length` bytes (varying text two more), `count` of them in one dimension.
CAttrArray described(int type, int length, int count, int scale = 0)
{
    CAttrArray array;
    array.arrayDesc.array_desc_dtype = static_cast<ISC_UCHAR>(type);
    array.arrayDesc.array_desc_length = static_cast<ISC_USHORT>(length);
    array.arrayDesc.array_desc_scale = static_cast<ISC_SCHAR>(scale);
    array.arrayDesc.array_desc_dimensions = 1;
    // Bounds are inclusive and start at 1, so the upper bound equals the count. A count of 0 gives
    // the range 1 to 0 and a data size of 0, which is how the empty case below is made.
    array.arrayDesc.array_desc_bounds[0] = {1, static_cast<ISC_SHORT>(count)};
    array.elementType = type;
    array.elementCount = count;
    // A varying element of length 4 takes 6 bytes. The tests lay its text out from the first byte
    // and end it with a NUL, with no length in front. For cstring the terminator counts within the
    // length, so length 4 holds three characters.
    array.elementSize = length + (type == blr_varying || type == blr_varying2 ? 2 : 0);
    array.dataSize = array.elementSize * count;
    return array;
}

// Only the start of the data is passed on, so the caller must supply at least dataSize bytes.
std::string print(const CAttrArray& array, const Bytes& data)
{
    return arrayElementsToText(array, reinterpret_cast<const char*>(data.data()));
}

Bytes parse(const CAttrArray& array, const std::string& text)
{
    // Pre-filled, so that a byte the parser leaves unset shows.
    Bytes data(static_cast<size_t>(array.dataSize), 0xcc);
    // The text goes in with its length and needs no terminator, so it may contain a NUL, as one
    // parsing case does. The output has no length argument; dataSize from the descriptor is its
    // size.
    arrayTextToElements(array, text.data(), static_cast<int>(text.size()),
                        reinterpret_cast<char*>(data.data()));
    return data;
}

// Lays each piece at the start of a zero-filled slot: text({"ab", "x"}, 4) gives 'a' 'b' 0 0 'x' 0
// 0 0. A piece must not be longer than the slot, and one that fills it has no terminator.
Bytes text(std::initializer_list<const char*> pieces, size_t slot)
{
    Bytes out;
    for (const char* piece : pieces) {
        Bytes element(slot, 0);
        memcpy(element.data(), piece, strlen(piece));
        out.insert(out.end(), element.begin(), element.end());
    }
    return out;
}

// The bound test at the end reuses this type with an empty text, which it does not compare.
struct PrintCase {
    const char* what;
    CAttrArray array;
    Bytes data;
    std::string text;
};

// Each element type prints in its form, and the text reads back as the same bytes.
TEST(ArrayText, EveryElementTypePrintsAndReadsBackTheSameBytes)
{
    Bytes varying = text({"ab", "it's"}, 6);
    varying[3] = '\xcc';  // bytes after the terminator are not part of the value
    // Dates count days from 1858-11-17, so 0 prints as that day and 60369 as 2024-02-29. Times
    // count ten-thousandths of a second: 476551234 is 47655.1234 seconds, or 13:14:15.1234. A
    // scale of -2 puts the point two digits from the right, so -5 prints as -0.05. Char elements
    // keep their padding blanks, varying ones stop at the NUL, and a quote inside an element is
    // doubled.
    const PrintCase cases[] = {
        {"integer", described(blr_long, 4, 3), elements<int32_t>({1, -1, 2147483647}), "{1,-1,2147483647}"},
        {"smallint", described(blr_short, 2, 2), elements<int16_t>({-32768, 7}), "{-32768,7}"},
        {"bigint", described(blr_int64, 8, 1), elements<int64_t>({-9223372036854775807LL - 1}),
         "{-9223372036854775808}"},
        {"numeric(9,2)", described(blr_long, 4, 4, -2), elements<int32_t>({12345, -5, 0, -100}),
         "{123.45,-0.05,0.00,-1.00}"},
        {"numeric(18,4)", described(blr_int64, 8, 1, -4), elements<int64_t>({123456789}), "{12345.6789}"},
        {"numeric(4,1)", described(blr_short, 2, 2, -1), elements<int16_t>({11, -22}), "{1.1,-2.2}"},
        {"quad", described(blr_quad, 8, 1), elements<int64_t>({42}), "{42}"},
        {"float", described(blr_float, 4, 4), elements<float>({0.1f, 1.5f, FLT_MAX, -FLT_MIN}),
         "{0.1,1.5,3.4028235e+38,-1.1754944e-38}"},
        {"double", described(blr_double, 8, 4), elements<double>({0.1, -1.0 / 3, 5e-324, DBL_MAX}),
         "{0.1,-0.3333333333333333,5e-324,1.7976931348623157e+308}"},
        {"d_float", described(blr_d_float, 8, 1), elements<double>({2.25}), "{2.25}"},
        {"boolean", described(blr_bool, 1, 2), {1, 0}, "{TRUE,FALSE}"},
        {"date", described(blr_sql_date, 4, 2), elements<int32_t>({60369, 0}), "{'2024-02-29','1858-11-17'}"},
        {"time", described(blr_sql_time, 4, 2), elements<uint32_t>({476551234, 0}),
         "{'13:14:15.1234','00:00:00.0000'}"},
        {"timestamp", described(blr_timestamp, 8, 1), elements<uint32_t>({60369, 476551234}),
         "{'2024-02-29 13:14:15.1234'}"},
        {"char", described(blr_text, 4, 2), {'a', 'b', ' ', ' ', 'i', '\'', 's', ' '}, "{'ab  ','i''s '}"},
        {"varchar", described(blr_varying, 4, 2), varying, "{'ab','it''s'}"},
        {"cstring", described(blr_cstring, 4, 2), text({"abc", "xy"}, 4), "{'abc','xy'}"},
        {"char, second kind", described(blr_text2, 2, 1), {'q', 'r'}, "{'qr'}"},
        {"varchar, second kind", described(blr_varying2, 3, 1), text({"q"}, 5), "{'q'}"},
        {"cstring, second kind", described(blr_cstring2, 3, 1), text({"q"}, 3), "{'q'}"},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(print(c.array, c.data), c.text);
        Bytes expected = c.data;
        // The printed text cannot carry the 0xcc placed after the terminator, so reading back
        // gives 0 there. The case is picked out by its label, so renaming it means changing this
        // line too.
        if (std::string(c.what) == "varchar")
            expected[3] = 0;  // a value written is set to its last byte
        EXPECT_EQ(parse(c.array, c.text), expected);
    }
}

TEST(ArrayText, NoElementsPrintTheEmptyText)
{
    CAttrArray none = described(blr_long, 4, 0);
    // An array without elements prints as an empty string, not as {}; the parser accepts both.
    EXPECT_EQ(print(none, {}), "");
}

struct ParseCase {
    const char* what;
    CAttrArray array;
    std::string text;
    Bytes data;
};

// Numbers left out, whether between commas or at the end, become 0, and missing char elements
// become blanks. Because parse fills the buffer with 0xcc first, these rows also prove that the
// parser writes every element, not only those in the text.
TEST(ArrayText, ParsingTakesTheFormWithBlanksEmptyElementsAndQuotes)
{
    // Scaling comes before rounding: at scale -2, 123.456 becomes 12345.6 and then 12346, -0.005
    // becomes -0.5 and then -1, while -4e-3 becomes -0.4 and then 0. Text that is too long is cut
    // without an error, to four characters for varchar(4) but three for a cstring of length 4,
    // which keeps a byte for its terminator. The explicit 7 in the NUL case is needed because a
    // string built from the literal alone would end at the NUL.
    const ParseCase cases[] = {
        {"empty element", described(blr_long, 4, 3), "{1,,3}", elements<int32_t>({1, 0, 3})},
        {"no braces", described(blr_long, 4, 3), "5,6", elements<int32_t>({5, 6, 0})},
        {"blanks around", described(blr_long, 4, 3), " { 7 ,\t8 } ", elements<int32_t>({7, 8, 0})},
        {"empty braces", described(blr_long, 4, 2), "{}", elements<int32_t>({0, 0})},
        {"empty text", described(blr_long, 4, 2), "", elements<int32_t>({0, 0})},
        {"quoted numbers", described(blr_long, 4, 2), "{'4', '5'}", elements<int32_t>({4, 5})},
        {"trailing empty element", described(blr_long, 4, 2), "{9,}", elements<int32_t>({9, 0})},
        {"exponent", described(blr_long, 4, 1), "{1e3}", elements<int32_t>({1000})},
        {"tiny exponent rounds to zero", described(blr_long, 4, 2, -2), "{1e-40,-4e-3}", elements<int32_t>({0, 0})},
        {"varchar ends at a NUL", described(blr_varying, 4, 1), std::string("{'a\0b'}", 7), text({"a"}, 6)},
        {"scaled, rounded half away from zero", described(blr_long, 4, 3, -2), "{123.456,-0.005,1e2}",
         elements<int32_t>({12346, -1, 10000})},
        {"char padded, missing elements blank", described(blr_text, 3, 3), "{'a','b'}",
         {'a', ' ', ' ', 'b', ' ', ' ', ' ', ' ', ' '}},
        {"blank after the comma", described(blr_text, 1, 2), "{'x', 'y'}", {'x', 'y'}},
        {"unquoted text keeps inner blanks", described(blr_text, 3, 2), "{a b , c}", {'a', ' ', 'b', 'c', ' ', ' '}},
        {"doubled quote", described(blr_text, 4, 1), "{'it''s'}", {'i', 't', '\'', 's'}},
        {"backslash is a character", described(blr_text, 3, 2), "{'a\\','b'}", {'a', '\\', ' ', 'b', ' ', ' '}},
        {"char cut to the element", described(blr_text, 3, 1), "{'abcdef'}", {'a', 'b', 'c'}},
        {"empty quoted element is an element", described(blr_varying, 2, 3), "{'a','','b'}", text({"a", "", "b"}, 4)},
        {"varchar cut, terminated", described(blr_varying, 4, 1), "{'abcdef'}", text({"abcd"}, 6)},
        {"cstring cut, terminated", described(blr_cstring, 4, 2), "{'abc','toolong'}", text({"abc", "too"}, 4)},
        {"quoted comma and brace", described(blr_varying, 4, 2), "{',}','x'}", text({",}", "x"}, 6)},
        {"booleans", described(blr_bool, 1, 4), "{TRUE,false,1,F}", {1, 0, 1, 0}},
        {"dates, quoted or not", described(blr_sql_date, 4, 2), "{'2024-02-29',1858-11-17}",
         elements<int32_t>({60369, 0})},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.array, c.text), c.data);
    }
}

struct RefusalCase {
    const char* what;
    CAttrArray array;
    std::string text;
    int sqlcode;
};

TEST(ArrayText, TextAnElementCannotHoldIsRefused)
{
    // Out-of-range rows sit at or just past the limit where they can: 2147483648 is one above the
    // largest 32-bit value, and 21474836.48 at scale -2 scales to that same number. The 42-digit
    // row covers a value that no integer type used here could hold. Too many elements is the one
    // fault reported as TRUNCATION_ERROR; malformed or unfitting values give CONVERSION_ERROR.
    const RefusalCase cases[] = {
        {"more elements than the array", described(blr_long, 4, 3), "{1,2,3,4}", TRUNCATION_ERROR},
        {"not a number", described(blr_long, 4, 1), "{x}", CONVERSION_ERROR},
        {"two numbers in one element", described(blr_long, 4, 2), "{1 2}", CONVERSION_ERROR},
        {"integer out of range", described(blr_long, 4, 1), "{2147483648}", CONVERSION_ERROR},
        {"more digits than any integer", described(blr_int64, 8, 1),
         "{123456789012345678901234567890123456789012}", CONVERSION_ERROR},
        {"smallint out of range", described(blr_short, 2, 1), "{40000}", CONVERSION_ERROR},
        {"scaled out of range", described(blr_long, 4, 1, -2), "{21474836.48}", CONVERSION_ERROR},
        {"float out of range", described(blr_float, 4, 1), "{1e39}", CONVERSION_ERROR},
        {"no closing brace", described(blr_long, 4, 2), "{1,2", CONVERSION_ERROR},
        {"text after the end", described(blr_long, 4, 2), "{1}x", CONVERSION_ERROR},
        {"unterminated quote", described(blr_text, 3, 1), "{'abc}", CONVERSION_ERROR},
        {"text after a quoted element", described(blr_text, 3, 1), "{'a'b}", CONVERSION_ERROR},
        {"no date", described(blr_sql_date, 4, 1), "{'2024-02-30'}", CONVERSION_ERROR},
        {"no time of day", described(blr_sql_time, 4, 1), "{'25:00:00'}", CONVERSION_ERROR},
        {"no boolean", described(blr_bool, 1, 1), "{maybe}", CONVERSION_ERROR},
        {"blob ids have no text form", described(blr_blob_id, 8, 1), "{1}", NOT_IMPLEMENTED},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data(static_cast<size_t>(c.array.dataSize));
        try {
            arrayTextToElements(c.array, c.text.data(), static_cast<int>(c.text.size()),
                                reinterpret_cast<char*>(data.data()));
            // Reached only when the parser returns without throwing. An exception of a type other
            // than SQLException is not caught here and fails the test as well.
            ADD_FAILURE() << "accepted";
        } catch (SQLException& error) {
            EXPECT_EQ(error.getSqlcode(), c.sqlcode) << error.getText();
        }
    }
    // The table covers parsing only, so printing a blob id is checked separately. The eight bytes
    // match the element size, which leaves the type as the reason for the refusal.
    CAttrArray blobs = described(blr_blob_id, 8, 1);
    Bytes id(8, 1);
    EXPECT_THROW(print(blobs, id), SQLException);
}

// The text of the largest values of each type stays inside the bound the text form reserves.
TEST(ArrayText, TheLongestTextsStayWithinTheBound)
{
    // Quotes are the worst case for text, since each one is doubled: eight become 16 characters,
    // plus two enclosing quotes and two braces, 20 in all.
    Bytes quotes(8, '\'');
    // The values are picked for their length, not their meaning. INT32_MIN takes 11 characters, so
    // two of them with comma and braces take 25. INT64_MIN at scale -18 adds a point to its sign
    // and 19 digits, 21 in all. The double needs 24, with 17 digits and a three-digit exponent.
    // The timestamp pairs extreme day and time values, the time lying beyond 24 hours.
    const PrintCase cases[] = {
        {"integer", described(blr_long, 4, 2), elements<int32_t>({INT32_MIN, INT32_MIN}), ""},
        {"numeric(9,2)", described(blr_long, 4, 1, -2), elements<int32_t>({INT32_MIN}), ""},
        {"numeric(18,18)", described(blr_int64, 8, 1, -18), elements<int64_t>({INT64_MIN}), ""},
        {"smallint with positive scale", described(blr_short, 2, 1, 3), elements<int16_t>({-32768}), ""},
        {"float", described(blr_float, 4, 1), elements<float>({-FLT_MIN}), ""},
        {"double", described(blr_double, 8, 1), elements<double>({-2.2250738585072014e-308}), ""},
        {"timestamp", described(blr_timestamp, 8, 1), elements<int32_t>({INT32_MIN, INT32_MAX}), ""},
        {"char of quotes", described(blr_text, 8, 1), quotes, ""},
    };
    for (const PrintCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The bound may be larger than the text but never smaller. When a change makes some type
        // print longer, arrayTextBound has to grow with it.
        EXPECT_LE(static_cast<long long>(print(c.array, c.data).size()), arrayTextBound(c.array));
    }
}

}  // namespace
