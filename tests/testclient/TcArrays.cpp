// Server arrays: isc_array_lookup_bounds over the declared array columns, isc_array_get_slice
// and isc_array_put_slice over an in-memory store keyed by array id, the storing of temporary
// arrays by the executions that pass them, and the tc_array_* control functions.
#include "tests/testclient/TcArrayStore.h"
#include "tests/testclient/TestClientArrays.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace testclient {

namespace {

// A null handle pointer reads as 0, so the log records and the handle checks can take the caller's
// argument without a test of their own.
uint32_t value(const uint32_t* handle) { return handle ? *handle : 0; }

// One declared column. The relation and field names inside the descriptor are the key that
// findColumn searches by, and dtype, length, scale and bounds fix the layout of the stored arrays.
struct ArrayColumn {
    ISC_ARRAY_DESC desc;  // as the lookup answers it, names filled
    int characters = 0;   // what a text element holds in characters (0: its byte length)
};

// One array value. `data` is the whole array in the column's own slice layout, the unused
// bytes of varying slots zero.
struct StoredArray {
    // The column the value belongs to. Both slice calls compare it with the descriptor's names, so
    // an id of one column cannot be used to read or extend an array of another.
    std::string relation, field;
    Bytes data;
    bool temporary = false;
    uint32_t tr = 0;        // transaction of a temporary array
    // Zero means not stored yet. Once set, further executions that name this temporary id skip it,
    // so one temporary array yields one permanent copy.
    uint64_t storedAs = 0;  // permanent id an execution stored it under
};

// Holds both life stages of an array in one map. isc_array_put_slice adds a temporary array,
// storeArrayParameters copies it under a permanent id when an execution passes it, and
// isc_array_get_slice reads the permanent copy. The caller must hold the state lock, as tests and
// library calls share this object.
struct ArrayState {
    std::vector<ArrayColumn> columns;
    std::map<uint64_t, StoredArray> arrays;
    // Starts at 1 because key 0 stands for a NULL array in the slice calls and in
    // storeArrayParameters.
    uint64_t nextTemporary = 1;
    // May start at 0, since storedIdHigh is set in the id made from it and keeps the key away from
    // 0.
    uint64_t nextStored = 0;
};

ArrayState& arrayState() {
    // Never destroyed, like the rest of the library's state.
    static ArrayState* instance = new ArrayState;
    return *instance;
}

// Set in permanent ids to separate them from temporary ones in the shared map: the first temporary
// key is 1, the first permanent one is 0x8000000000. The high bit also lets a test see from the id
// which kind it got.
constexpr uint64_t storedIdHigh = static_cast<uint64_t>(0x80) << 32;

// Reads at most 32 bytes, so a name field that a caller filled to the end without a NUL is still
// read within its bounds.
std::string nameOf(const ISC_SCHAR* field) {
    const char* text = reinterpret_cast<const char*>(field);
    return std::string(text, strnlen(text, 32));
}

// Zero-fills the field first and copies at most 31 bytes, so the name ends with a NUL and no bytes
// of an earlier name remain behind it.
void setName(ISC_SCHAR* field, const std::string& name) {
    memset(field, 0, 32);
    memcpy(field, name.data(), name.size() < 31 ? name.size() : 31);
}

// Exact, case-sensitive match on both names; null when the column was not declared. The pointer
// goes into the column vector, so it holds until the next tc_array_column or reset and must not be
// kept beyond the locked call.
ArrayColumn* findColumn(const std::string& relation, const std::string& field) {
    for (ArrayColumn& column : arrayState().columns)
        if (nameOf(column.desc.array_desc_relation_name) == relation &&
            nameOf(column.desc.array_desc_field_name) == field)
            return &column;
    return nullptr;
}

// A status vector carries a string argument as a pointer inside an ISC_STATUS. The text therefore
// goes through intern rather than pointing at the parameter, which may be a temporary gone before
// the caller reads the vector.
ISC_STATUS textArg(const std::string& text) { return reinterpret_cast<ISC_STATUS>(intern(text)); }

// ---------------------------------------------------------------------------
// Element layouts

int dtypeOf(const ISC_ARRAY_DESC& desc) { return desc.array_desc_dtype; }

bool isIntegerType(int t) { return t == blr_short || t == blr_long || t == blr_quad || t == blr_int64; }
bool isFloatingType(int t) { return t == blr_float || t == blr_double || t == blr_d_float; }
bool isTextType(int t) {
    return t == blr_text || t == blr_text2 || t == blr_varying || t == blr_varying2 ||
           t == blr_cstring || t == blr_cstring2;
}
bool isVarying(int t) { return t == blr_varying || t == blr_varying2; }
bool isCstring(int t) { return t == blr_cstring || t == blr_cstring2; }

// Bytes of a value of a fixed-size element type; 0 for text and unknown types.
size_t fixedSize(int t) {
    switch (t) {
    case blr_short: return 2;
    case blr_long:
    case blr_float:
    case blr_sql_date:
    case blr_sql_time: return 4;
    case blr_quad:
    case blr_int64:
    case blr_double:
    case blr_d_float:
    case blr_timestamp: return 8;
    case blr_bool: return 1;
    default: return 0;
    }
}

// Bytes of one element in a slice: varying text takes two more than its length.
size_t slotSize(const ISC_ARRAY_DESC& desc) {
    return isVarying(dtypeOf(desc)) ? desc.array_desc_length + 2u : desc.array_desc_length;
}

// A descriptor whose element type and length a server can build a slice from.
bool validElement(const ISC_ARRAY_DESC& desc) {
    int t = dtypeOf(desc);
    if (isTextType(t)) return desc.array_desc_length > 0;
    size_t size = fixedSize(t);
    return size > 0 && desc.array_desc_length == size;
}

// Product of the extents: bounds 1..3 and 0..1 give 3 * 2 = 6. No dimensions gives 0. A reversed
// bound makes its factor zero or negative, so callers check the bounds or the sign before they use
// the count as a size.
long long elementCount(const ISC_ARRAY_DESC& desc) {
    long long count = 1;
    for (int i = 0; i < desc.array_desc_dimensions && i < 16; ++i)
        count *= desc.array_desc_bounds[i].array_bound_upper -
                 desc.array_desc_bounds[i].array_bound_lower + 1;
    return desc.array_desc_dimensions > 0 ? count : 0;
}

// One element between the layouts.
struct Element {
    enum Kind { Integer, Floating, Text, Raw } kind = Integer;
    int64_t integer = 0;
    int scale = 0;
    double floating = 0;
    std::string text;
    Bytes raw;
    int rawType = 0;
};

// Reads the element at `p` in the descriptor's layout. Varying text is NUL-terminated text at
// the start of its slot; a server reads it on to the NUL, even past the slot, up to `end`.
Element decode(const ISC_ARRAY_DESC& desc, const uint8_t* p, const uint8_t* end) {
    Element e;
    int t = dtypeOf(desc);
    e.scale = desc.array_desc_scale;
    switch (t) {
    case blr_short: {
        int16_t v;
        memcpy(&v, p, 2);
        e.integer = v;
        break;
    }
    case blr_long: {
        int32_t v;
        memcpy(&v, p, 4);
        e.integer = v;
        break;
    }
    case blr_quad:
    case blr_int64: {
        int64_t v;
        memcpy(&v, p, 8);
        e.integer = v;
        break;
    }
    case blr_float: {
        float v;
        memcpy(&v, p, 4);
        e.kind = Element::Floating;
        e.floating = v;
        break;
    }
    case blr_double:
    case blr_d_float: {
        double v;
        memcpy(&v, p, 8);
        e.kind = Element::Floating;
        e.floating = v;
        break;
    }
    case blr_text:
    case blr_text2:
        e.kind = Element::Text;
        // Fixed text keeps its padding blanks; encode drops them later if the target is too short
        // for them.
        e.text.assign(reinterpret_cast<const char*>(p), desc.array_desc_length);
        break;
    case blr_varying:
    case blr_varying2:
    case blr_cstring:
    case blr_cstring2: {
        e.kind = Element::Text;
        // A NUL-terminated element ends at its own slot, a varying one at the end of the data. A
        // varying text without a NUL thus runs into the following slots and then usually fails as
        // too long in encode.
        const uint8_t* limit = isVarying(t) ? end : p + desc.array_desc_length;
        const uint8_t* q = p;
        while (q < limit && *q) ++q;
        e.text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(q - p));
        break;
    }
    default:
        // Dates, times, timestamps and booleans travel as bytes with their type, because encode
        // accepts them for a target of the same type and converts them to nothing else.
        e.kind = Element::Raw;
        e.rawType = t;
        e.raw.assign(p, p + fixedSize(t));
        break;
    }
    return e;
}

// The general arithmetic error comes first and the precise cause second, the order in which a
// client reads the chained messages of a status vector.
Vector outOfRange() { return errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}); }

// `expected` is the limit that was exceeded and `actual` the length after trailing blanks were
// cut, so the message shows the part that really did not fit.
Vector truncation(size_t expected, size_t actual) {
    return errorVector(isc_arith_except,
                       {isc_arg_gds, tcStringTruncation, isc_arg_gds, tcTruncationLimits,
                        isc_arg_number, static_cast<ISC_STATUS>(expected), isc_arg_number,
                        static_cast<ISC_STATUS>(actual)});
}

Vector unsupported() { return errorVector(isc_wish_list); }

// Cuts trailing blanks and leaves leading ones; a text of blanks becomes empty.
std::string trimBlanks(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// For multibyte text, counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so C3 A9
// is one character. Otherwise a character is a byte.
size_t characterCount(const std::string& text, bool multibyte) {
    if (!multibyte) return text.size();
    size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

// Puts the decimal point in by position: 5 at scale -2 becomes "005" and then "0.05", and 5 at
// scale 2 becomes "500".
std::string integerText(int64_t v, int scale) {
    // Negated as an unsigned value, because the smallest int64 has no positive counterpart and
    // negating it as signed would overflow.
    unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                                         : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(magnitude);
    if (scale < 0) {
        size_t places = static_cast<size_t>(-scale);
        if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
        digits.insert(digits.size() - places, ".");
    } else {
        digits.append(static_cast<size_t>(scale), '0');
    }
    return v < 0 ? "-" + digits : digits;
}

// The element as an integer of `scale`, rounded half away from zero.
bool toInteger(const Element& e, int scale, int64_t& out, Vector& error) {
    switch (e.kind) {
    case Element::Integer: {
        // The wider type holds an int64 times ten, so the range can be tested after the
        // multiplication rather than guessed before it.
        __int128 v = e.integer;
        // Positive when the target has more decimal places. 12 at scale 0 going to scale -2 shifts
        // by 2 and gives 1200.
        int shift = e.scale - scale;
        for (; shift > 0; --shift) {
            v *= 10;
            if (v > INT64_MAX || v < INT64_MIN) return (error = outOfRange(), false);
        }
        if (shift < 0) {
            __int128 divisor = 1;
            // The divisor stops growing past 2^100. By then it exceeds twice any int64, so the
            // quotient and the rounding both come out as 0 and further steps would only overflow.
            for (; shift < 0 && divisor < (static_cast<__int128>(1) << 100); ++shift) divisor *= 10;
            __int128 q = v / divisor, r = v % divisor;
            // Compares twice the remainder with the divisor to round without fractions. 125 at
            // scale -2 going to scale -1 gives quotient 12 and remainder 5, so 13; -125 gives -13.
            if (2 * (r < 0 ? -r : r) >= divisor) q += v < 0 ? -1 : 1;
            v = q;
        }
        out = static_cast<int64_t>(v);
        return true;
    }
    case Element::Floating: {
        double v = e.floating * std::pow(10.0, -scale);
        // Written as a negated "less than" so that NaN, which fails each comparison, is refused
        // along with values that llround could not return in 64 bits.
        if (!(std::fabs(v) < 9.2e18)) return (error = outOfRange(), false);
        out = static_cast<int64_t>(std::llround(v));
        return true;
    }
    case Element::Text: {
        // Blanks on both sides are removed before parsing, so padded fixed text converts as well,
        // while the error quotes the text as it was given.
        std::string text = trimBlanks(e.text);
        size_t start = text.find_first_not_of(' ');
        std::string number = start == std::string::npos ? std::string() : text.substr(start);
        if (parseDecimal(number.c_str(), scale, out)) return true;
        error = errorVector(isc_convert_error, {isc_arg_string, textArg(e.text)});
        return false;
    }
    default:
        error = unsupported();
        return false;
    }
}

bool toFloating(const Element& e, double& out, Vector& error) {
    switch (e.kind) {
    case Element::Integer: out = static_cast<double>(e.integer) * std::pow(10.0, e.scale); return true;
    case Element::Floating: out = e.floating; return true;
    case Element::Text: {
        std::string text = trimBlanks(e.text);
        char* end = nullptr;
        out = strtod(text.c_str(), &end);
        // The whole text must be used up: "1.5" passes, "1.5x" and an empty text are conversion
        // errors. Trailing blanks were cut first because strtod would stop at them.
        if (!text.empty() && end && *end == '\0') return true;
        error = errorVector(isc_convert_error, {isc_arg_string, textArg(e.text)});
        return false;
    }
    default:
        error = unsupported();
        return false;
    }
}

bool toText(const Element& e, std::string& out, Vector& error) {
    char buffer[64];
    switch (e.kind) {
    case Element::Text: out = e.text; return true;
    case Element::Integer: out = integerText(e.integer, e.scale); return true;
    case Element::Floating:
        // Fifteen significant digits are what a double keeps reliably, so 0.1 is written as "0.1"
        // and not with its binary remainder.
        snprintf(buffer, sizeof buffer, "%.15g", e.floating);
        out = buffer;
        return true;
    default:
        error = unsupported();
        return false;
    }
}

// Writes the element at `p` in the descriptor's layout. Text holds at most `characters`
// characters (0: the byte room); a longer one is cut when only blanks are cut, else refused.
// With `whole` the unused bytes of a varying or NUL-terminated slot are zeroed; otherwise only
// the text and its NUL are written, as get_slice does.
bool encode(const ISC_ARRAY_DESC& desc, int characters, const Element& e, uint8_t* p, bool whole,
            Vector& error) {
    int t = dtypeOf(desc);
    if (isIntegerType(t)) {
        int64_t v;
        if (!toInteger(e, desc.array_desc_scale, v, error)) return false;
        // toInteger has checked the 64-bit range; the narrower types need their own test before
        // the cast, which would otherwise drop the high bits. 40000 is refused for a blr_short.
        if ((t == blr_short && (v < INT16_MIN || v > INT16_MAX)) ||
            (t == blr_long && (v < INT32_MIN || v > INT32_MAX)))
            return (error = outOfRange(), false);
        if (t == blr_short) {
            int16_t s = static_cast<int16_t>(v);
            memcpy(p, &s, 2);
        } else if (t == blr_long) {
            int32_t s = static_cast<int32_t>(v);
            memcpy(p, &s, 4);
        } else {
            memcpy(p, &v, 8);
        }
        return true;
    }
    if (isFloatingType(t)) {
        double v;
        if (!toFloating(e, v, error)) return false;
        if (t == blr_float) {
            // A finite double beyond the largest float is an error, since the cast could not
            // represent it. Infinities and NaN exist in both types and pass.
            if (std::isfinite(v) && std::fabs(v) > 3.4028234663852886e38) return (error = outOfRange(), false);
            float f = static_cast<float>(v);
            memcpy(p, &f, 4);
        } else {
            memcpy(p, &v, 8);
        }
        return true;
    }
    if (isTextType(t)) {
        std::string text;
        if (!toText(e, text, error)) return false;
        // A NUL-terminated type counts its NUL in the length, so length 10 holds 9 bytes of text.
        // A varying slot has two extra bytes, so its NUL fits behind the full length.
        size_t room = isCstring(t) ? desc.array_desc_length - 1u : desc.array_desc_length;
        // Characters are counted apart from bytes when the column declares a count that differs
        // from its byte room, as with 10 characters in 40 bytes. The text must then keep to both
        // limits.
        bool multibyte = characters > 0 && static_cast<size_t>(characters) != room;
        size_t limit = characters > 0 ? static_cast<size_t>(characters) : room;
        size_t count = characterCount(text, multibyte);
        // With room for 3 bytes, "ab" followed by three blanks is stored as "ab", while "abcd"
        // fails with limits 3 and 4. All trailing blanks go in the cut, not just the surplus ones.
        if (count > limit || text.size() > room) {
            std::string kept = trimBlanks(text);
            if (characterCount(kept, multibyte) > limit || kept.size() > room)
                return (error = truncation(limit, characterCount(kept, multibyte)), false);
            text = kept;
        }
        if (t == blr_text || t == blr_text2) {
            memset(p, ' ', desc.array_desc_length);
            memcpy(p, text.data(), text.size());
        } else {
            // put_slice and tc_array_store ask for this so that stored slots hold nothing but the
            // text and zeros, and old bytes of a longer text do not survive an overwrite.
            if (whole) memset(p, 0, slotSize(desc));
            memcpy(p, text.data(), text.size());
            p[text.size()] = 0;
        }
        return true;
    }
    // No conversion leads to or from the raw types: a date goes into a date element, but not into
    // a timestamp or a text.
    if (e.kind != Element::Raw || e.rawType != t || fixedSize(t) == 0) return (error = unsupported(), false);
    Bytes raw = e.raw;
    if (t == blr_sql_time || t == blr_timestamp) {
        uint32_t time;
        // In a timestamp the time follows the four-byte date. Times count ten-thousandths of a
        // second, so a day has 24 * 3600 * 10000 = 864000000 of them and 863999999 is the last one
        // accepted.
        memcpy(&time, raw.data() + (t == blr_timestamp ? 4 : 0), 4);
        if (time >= 864000000u) return (error = errorVector(tcTimeRangeExceeded), false);
    }
    // Any nonzero byte is written as 1, so booleans read back compare equal whatever byte was
    // sent.
    if (t == blr_bool) raw[0] = raw[0] != 0;
    memcpy(p, raw.data(), raw.size());
    return true;
}

// ---------------------------------------------------------------------------
// Slices

// Checks a caller's descriptor against the declared column it names and the column's bounds.
bool checkSlice(const ISC_ARRAY_DESC* desc, const ArrayColumn*& column, Vector& error) {
    if (!desc || desc->array_desc_dtype == 0) {
        error = errorVector(tcInvalidSdl, {isc_arg_number, 3});
        return false;
    }
    std::string relation = nameOf(desc->array_desc_relation_name);
    std::string field = nameOf(desc->array_desc_field_name);
    if (relation.empty() || field.empty()) {
        error = errorVector(isc_random, {isc_arg_string, textArg("relation for array not known")});
        return false;
    }
    column = findColumn(relation, field);
    if (!column) {
        error = errorVector(tcFieldNotDefined, {isc_arg_string, textArg(field), isc_arg_string,
                                                textArg(relation)});
        return false;
    }
    // Checks the caller's element type by itself. It is not compared with the column's type,
    // because decode and encode convert between the two.
    if (!validElement(*desc)) {
        error = errorVector(tcInvalidSdl, {isc_arg_number, 3});
        return false;
    }
    const ISC_ARRAY_DESC& declared = column->desc;
    // A column declared with zero dimensions is an ordinary, non-array column; it is known by name
    // but has no slices.
    if (declared.array_desc_dimensions == 0 ||
        desc->array_desc_dimensions != declared.array_desc_dimensions) {
        error = errorVector(tcInvalidDimension, {isc_arg_number, declared.array_desc_dimensions,
                                                 isc_arg_number, desc->array_desc_dimensions});
        return false;
    }
    for (int i = 0; i < declared.array_desc_dimensions; ++i) {
        const ISC_ARRAY_BOUND& have = declared.array_desc_bounds[i];
        const ISC_ARRAY_BOUND& want = desc->array_desc_bounds[i];
        // The subscript the message names. With declared bounds 1..4, a request for 0..2 reports
        // 0, and one for 2..9 reports 5, the first subscript past the end.
        ISC_STATUS outside = 0;
        bool bad = true;
        if (want.array_bound_lower < have.array_bound_lower)
            outside = want.array_bound_lower;
        else if (want.array_bound_upper > have.array_bound_upper)
            outside = have.array_bound_upper + 1;
        else
            bad = false;
        if (bad) {
            error = errorVector(tcSubscriptOutOfBounds,
                                {isc_arg_number, outside, isc_arg_number, have.array_bound_lower,
                                 isc_arg_number, have.array_bound_upper});
            return false;
        }
        // Tested after the declared bounds, so a reversed range that also leaves them gets the
        // more precise subscript error.
        if (want.array_bound_lower > want.array_bound_upper) {
            error = errorVector(tcOutOfBounds);
            return false;
        }
    }
    return true;
}

// The position in the whole array of each element of the slice, in slice order: row-major,
// or column-major when the descriptor's flags say 1.
std::vector<size_t> slicePositions(const ISC_ARRAY_DESC& declared, const ISC_ARRAY_DESC& slice) {
    int dims = declared.array_desc_dimensions;
    std::vector<long long> stride(static_cast<size_t>(dims), 1);
    // Strides are built from the last dimension backwards: the bounds [1..2][1..3] give strides 3
    // and 1. The stored layout is row-major whatever order the slice uses.
    for (int i = dims - 2; i >= 0; --i) {
        const ISC_ARRAY_BOUND& next = declared.array_desc_bounds[i + 1];
        stride[static_cast<size_t>(i)] =
            stride[static_cast<size_t>(i) + 1] * (next.array_bound_upper - next.array_bound_lower + 1);
    }
    std::vector<long long> index(static_cast<size_t>(dims));
    for (int i = 0; i < dims; ++i) index[static_cast<size_t>(i)] = slice.array_desc_bounds[i].array_bound_lower;
    // Changes just the order in which positions are visited. For the slice [1..2][1..2] of a
    // [1..2][1..3] array, row-major gives 0, 1, 3, 4 and column-major gives 0, 3, 1, 4.
    bool columnMajor = slice.array_desc_flags == 1;
    std::vector<size_t> positions;
    long long count = elementCount(slice);
    for (long long k = 0; k < count; ++k) {
        long long position = 0;
        for (int i = 0; i < dims; ++i)
            position += (index[static_cast<size_t>(i)] - declared.array_desc_bounds[i].array_bound_lower) *
                        stride[static_cast<size_t>(i)];
        positions.push_back(static_cast<size_t>(position));
        // Next index: the last dimension moves fastest (the first one when column-major).
        for (int step = 0; step < dims; ++step) {
            // Works like an odometer: a dimension that passes its upper bound returns to its lower
            // one and carries into the next, and the first that does not overflow ends the step.
            int i = columnMajor ? step : dims - 1 - step;
            size_t u = static_cast<size_t>(i);
            if (++index[u] <= slice.array_desc_bounds[i].array_bound_upper) break;
            index[u] = slice.array_desc_bounds[i].array_bound_lower;
        }
    }
    return positions;
}

// A whole array of the column, every element zero.
Bytes zeroArray(const ArrayColumn& column) {
    return Bytes(static_cast<size_t>(elementCount(column.desc)) * slotSize(column.desc), 0);
}

}  // namespace

// Replaces the counters too, so ids start again from the same values after a reset and tests can
// expect fixed ids.
void resetArrayStore() { arrayState() = ArrayState(); }

ISC_STATUS storeArrayParameters(uint32_t tr, const XSQLDA* in) {
    // A description with more columns than allocated slots is passed over, because the slots
    // beyond sqln do not exist.
    if (!in || in->sqld <= 0 || in->sqln < in->sqld) return 0;
    ArrayState& st = arrayState();
    for (int i = 0; i < in->sqld; ++i) {
        const XSQLVAR& var = in->sqlvar[i];
        // The lowest bit of sqltype marks a nullable parameter, so it is masked off for the type
        // test and looked at by itself in the next one.
        if ((var.sqltype & ~1) != ISC_SQL_ARRAY || !var.sqldata) continue;
        if ((var.sqltype & 1) && var.sqlind && *var.sqlind == -1) continue;
        ISC_QUAD id;
        memcpy(&id, var.sqldata, sizeof id);
        uint64_t key = blobKey(id);
        // Id 0 is a NULL array and needs no storing.
        if (key == 0) continue;
        auto found = st.arrays.find(key);
        if (found == st.arrays.end()) return isc_bad_segstr_id;
        StoredArray& array = found->second;
        // A permanent id is simply kept by the row, and a temporary array that was stored before
        // is not stored twice.
        if (!array.temporary || array.storedAs) continue;
        // A temporary array belongs to the transaction that put it, so another transaction gets
        // the same error as for an unknown id.
        if (array.tr != tr) return isc_bad_segstr_id;
        // Copied before storedAs is set, so the permanent array does not point at itself. The
        // temporary one stays in the map, which lets tc_array_stored_id find the permanent id
        // later. Inserting into a std::map leaves the reference `array` valid.
        StoredArray copy = array;
        copy.temporary = false;
        copy.tr = 0;
        array.storedAs = storedIdHigh | st.nextStored++;
        st.arrays[array.storedAs] = std::move(copy);
    }
    return 0;
}

// The @n marks are filled from the arguments that follow the code in the status vector, so their
// order here must match the order in checkSlice: subscript, lower bound, upper bound for the last
// one.
const char* arrayMessage(long code) {
    switch (code) {
    case tcFieldNotDefined: return "column @1 is not defined in table @2";
    case tcInvalidSdl: return "invalid slice description language at offset @1";
    case tcOutOfBounds: return "subscript out of bounds";
    case tcInvalidDimension: return "column not array or invalid dimensions (expected @1, encountered @2)";
    case tcTimeRangeExceeded: return "value exceeds the range for a valid time";
    case tcSubscriptOutOfBounds: return "Subscript @1 out of bounds [@2, @3]";
    default: return nullptr;
    }
}

long arraySqlcode(long code) {
    switch (code) {
    case tcFieldNotDefined: return -205;
    case tcInvalidSdl: return -104;
    case tcOutOfBounds:
    case tcSubscriptOutOfBounds: return -406;
    case tcInvalidDimension: return -171;
    case tcTimeRangeExceeded: return -833;
    default: return -999;
    }
}

}  // namespace testclient

using namespace testclient;

namespace {

// The frame shared by the two slice calls: logs the arguments and checks handles and id.
struct SliceCall {
    SliceCall(const char* name, ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
              const ISC_QUAD* id, const ISC_ARRAY_DESC* desc, const ISC_LONG* length)
        : call(name, status) {
        CallRecord& rec = call.rec();
        rec.dbIn = rec.dbOut = value(db);
        rec.trIn = rec.trOut = value(tr);
        rec.strings.push_back(desc ? nameOf(desc->array_desc_relation_name) : std::string());
        rec.strings.push_back(desc ? nameOf(desc->array_desc_field_name) : std::string());
        // The numbers are length and id as passed in, then length and id as passed out. The last
        // two start as copies of the input; get_slice replaces number 2 and put_slice number 3
        // when they succeed.
        rec.numbers.push_back(length ? *length : 0);
        rec.numbers.push_back(id ? static_cast<long long>(blobKey(*id)) : 0);
        rec.numbers.push_back(length ? *length : 0);
        rec.numbers.push_back(id ? static_cast<long long>(blobKey(*id)) : 0);
    }
    // 0 when the call may go on, else the answer already given.
    ISC_STATUS check(isc_db_handle* db, isc_tr_handle* tr, const ISC_QUAD* id, const ISC_LONG* length) {
        if (call.scripted()) return call.rec().result;
        Registry& registry = call.st().registry;
        // Database, then transaction, then id and length: a call with several bad arguments
        // reports the first in this order.
        if (ISC_STATUS error = checkDatabase(registry, value(db))) return call.fail(error);
        if (ISC_STATUS error = checkTransaction(registry, value(tr))) return call.fail(error);
        if (!id || !length) return call.fail(isc_bad_segstr_id);
        return 0;
    }
    Call call;
};

}  // namespace

extern "C" ISC_STATUS isc_array_lookup_bounds(ISC_STATUS* status, isc_db_handle* db,
                                              isc_tr_handle* tr, const char* relation,
                                              const char* field, ISC_ARRAY_DESC* desc) {
    Call call("isc_array_lookup_bounds", status);
    CallRecord& rec = call.rec();
    rec.dbIn = rec.dbOut = value(db);
    rec.trIn = rec.trOut = value(tr);
    rec.strings.push_back(argText(relation, 0));
    rec.strings.push_back(argText(field, 0));
    if (call.scripted()) return rec.result;
    // A scripted reply (tc_script_reply) is the descriptor's bytes; the rest stays zero.
    if (const Bytes* reply = call.scriptedReply()) {
        if (desc) {
            memset(desc, 0, sizeof(*desc));
            memcpy(desc, reply->data(), reply->size() < sizeof(*desc) ? reply->size() : sizeof(*desc));
        }
        return call.succeed();
    }
    Registry& registry = call.st().registry;
    if (ISC_STATUS error = checkDatabase(registry, value(db))) return call.fail(error);
    if (ISC_STATUS error = checkTransaction(registry, value(tr))) return call.fail(error);
    // Names are compared as given: the server keeps them upper case.
    const ArrayColumn* column = findColumn(argText(relation, 0), argText(field, 0));
    if (!column)
        return call.fail(errorVector(tcFieldNotDefined, {isc_arg_string, textArg(argText(field, 0)),
                                                         isc_arg_string, textArg(argText(relation, 0))}));
    // Copies the declared descriptor, whose flags tc_array_column set to 0, so a slice made from
    // it unchanged covers the whole array in row-major order.
    if (desc) *desc = column->desc;
    return call.succeed();
}

extern "C" ISC_STATUS isc_array_get_slice(ISC_STATUS* status, isc_db_handle* db,
                                          isc_tr_handle* tr, ISC_QUAD* id, const ISC_ARRAY_DESC* desc,
                                          void* buffer, ISC_LONG* length) {
    SliceCall frame("isc_array_get_slice", status, db, tr, id, desc, length);
    Call& call = frame.call;
    if (ISC_STATUS answered = frame.check(db, tr, id, length)) return answered;
    uint64_t key = blobKey(*id);
    if (key == 0) {
        // A NULL array: nothing to read, and the whole buffer is zeroed.
        if (buffer && *length > 0) memset(buffer, 0, static_cast<size_t>(*length));
        *length = 0;
        call.rec().numbers[2] = 0;
        return call.succeed();
    }
    auto found = arrayState().arrays.find(key);
    // Temporary arrays cannot be read back through their id; a caller must first store them with
    // an execution and read the permanent id.
    if (found == arrayState().arrays.end() || found->second.temporary) return call.fail(isc_bad_segstr_id);
    const StoredArray& array = found->second;
    const ArrayColumn* column = nullptr;
    Vector error;
    if (!checkSlice(desc, column, error)) return call.fail(error);
    if (nameOf(desc->array_desc_relation_name) != array.relation ||
        nameOf(desc->array_desc_field_name) != array.field)
        return call.fail(isc_bad_segstr_id);
    std::vector<size_t> positions = slicePositions(column->desc, *desc);
    size_t slot = slotSize(*desc), size = positions.size() * slot;
    // The length is the room in the caller's buffer and may exceed the need. Six varying elements
    // of length 10 need 6 * 12 = 72 bytes; less is refused before anything is written.
    if (*length < 0 || static_cast<size_t>(*length) < size || (size && !buffer)) return call.fail(tcOutOfBounds);
    // Built aside so that a failure leaves no partial data; untouched bytes stay as they were.
    uint8_t* out = static_cast<uint8_t*>(buffer);
    Bytes result(out, out + size);
    // Source and target slots are sized apart, since the column and the caller's descriptor may
    // differ in type or length.
    size_t source = slotSize(column->desc);
    const uint8_t* end = array.data.data() + array.data.size();
    for (size_t k = 0; k < positions.size(); ++k) {
        Element e = decode(column->desc, array.data.data() + positions[k] * source, end);
        // Passes 0 characters, so the caller's byte length is the limit here, and no clearing, so
        // bytes behind a short text keep the caller's content.
        if (!encode(*desc, 0, e, result.data() + k * slot, false, error)) return call.fail(error);
    }
    if (size) memcpy(out, result.data(), size);
    *length = static_cast<ISC_LONG>(size);
    // Logs the bytes really delivered, which can be fewer than the room stated on entry.
    call.rec().numbers[2] = *length;
    call.rec().blocks.push_back(result);
    return call.succeed();
}

extern "C" ISC_STATUS isc_array_put_slice(ISC_STATUS* status, isc_db_handle* db,
                                          isc_tr_handle* tr, ISC_QUAD* id, const ISC_ARRAY_DESC* desc,
                                          void* buffer, ISC_LONG* length) {
    SliceCall frame("isc_array_put_slice", status, db, tr, id, desc, length);
    Call& call = frame.call;
    // Logged before the checks, so a test can see the data that was sent even when the call is
    // refused.
    if (length && *length > 0 && buffer) call.rec().blocks.push_back(argBytes(buffer, *length));
    if (ISC_STATUS answered = frame.check(db, tr, id, length)) return answered;
    const ArrayColumn* column = nullptr;
    Vector error;
    if (!checkSlice(desc, column, error)) return call.fail(error);
    std::vector<size_t> positions = slicePositions(column->desc, *desc);
    size_t slot = slotSize(*desc), size = positions.size() * slot;
    if (*length < 0 || static_cast<size_t>(*length) < size || (size && !buffer)) return call.fail(tcOutOfBounds);

    // Built as a local value and moved into the store at the end, so a conversion error part way
    // leaves the store and the caller's id as they were.
    StoredArray array;
    array.relation = nameOf(column->desc.array_desc_relation_name);
    array.field = nameOf(column->desc.array_desc_field_name);
    // The incoming id selects the base. Zero starts from an empty array; a permanent id starts
    // from a copy of that array, so elements outside the slice keep their values and the original
    // is not changed. A temporary id is refused.
    uint64_t base = blobKey(*id);
    if (base == 0) {
        array.data = zeroArray(*column);
    } else {
        auto found = arrayState().arrays.find(base);
        if (found == arrayState().arrays.end() || found->second.temporary ||
            found->second.relation != array.relation || found->second.field != array.field)
            return call.fail(isc_bad_segstr_id);
        array.data = found->second.data;
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    // The end is that of the stated length, not of the slots used, so a varying text without a NUL
    // may be read up to there.
    const uint8_t* end = in + *length;
    size_t target = slotSize(column->desc);
    for (size_t k = 0; k < positions.size(); ++k) {
        Element e = decode(*desc, in + k * slot, end);
        // The roles are swapped against get_slice: the caller's layout is decoded and the column's
        // is written, with the column's character limit applied and unused bytes cleared.
        if (!encode(column->desc, column->characters, e, array.data.data() + positions[k] * target, true,
                    error))
            return call.fail(error);
    }
    array.temporary = true;
    array.tr = value(tr);
    // Each put gets a new id, even when it builds on an existing array, and the caller's id
    // variable is overwritten with it.
    uint64_t key = arrayState().nextTemporary++;
    arrayState().arrays[key] = std::move(array);
    *id = blobQuad(key);
    call.rec().numbers[3] = static_cast<long long>(key);
    return call.succeed();
}

// ---------------------------------------------------------------------------
// Control

namespace {

// The caller must keep the returned lock in a variable for as long as it uses arrayState; as an
// unnamed temporary it would unlock at once.
std::unique_lock<std::mutex> locked() { return std::unique_lock<std::mutex>(state().mutex); }

// The limit of 31 matches setName, so an accepted name is stored uncut and findColumn can find it
// again.
bool validName(const char* name) { return name && *name && strlen(name) <= 31; }

}  // namespace

// Declares a column or replaces the one of the same name. Returns 0, or -1 for bad arguments with
// nothing changed. Zero dimensions are allowed and declare a non-array column, which lets a test
// provoke the dimension error.
extern "C" int tc_array_column(const char* relation, const char* field, const ISC_ARRAY_DESC* desc,
                               int characters) {
    if (!validName(relation) || !validName(field) || !desc || characters < 0 ||
        desc->array_desc_dimensions < 0 || desc->array_desc_dimensions > 16)
        return -1;
    auto lock = locked();
    ArrayColumn column;
    column.desc = *desc;
    setName(column.desc.array_desc_relation_name, relation);
    setName(column.desc.array_desc_field_name, field);
    column.desc.array_desc_flags = 0;
    column.characters = characters;
    // A real array must have a usable element type and at least one element, since zeroArray turns
    // the count into an allocation size.
    if (column.desc.array_desc_dimensions > 0 && (!validElement(column.desc) || elementCount(column.desc) <= 0))
        return -1;
    if (ArrayColumn* existing = findColumn(relation, field))
        *existing = column;
    else
        arrayState().columns.push_back(column);
    return 0;
}

// Puts a whole array straight into the permanent state, without a transaction or an execution. The
// data must be exactly count * slot bytes in the column's own layout; otherwise the answer is -1
// and nothing is stored.
extern "C" int tc_array_store(const char* relation, const char* field, const void* data, int length,
                              ISC_QUAD* id) {
    if (!relation || !field || !id || length < 0 || (length > 0 && !data)) return -1;
    auto lock = locked();
    const ArrayColumn* column = findColumn(relation, field);
    if (!column || column->desc.array_desc_dimensions == 0) return -1;
    size_t slot = slotSize(column->desc);
    size_t count = static_cast<size_t>(elementCount(column->desc));
    if (static_cast<size_t>(length) != count * slot) return -1;
    StoredArray array;
    array.relation = relation;
    array.field = field;
    array.data = zeroArray(*column);
    const uint8_t* in = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < count; ++k) {
        Vector error;
        // Passing through decode and encode brings the data to the stored form: bytes after a
        // text's NUL become zero and booleans become 0 or 1. The end given is that of the slot, so
        // a varying text cannot run into its neighbour here.
        Element e = decode(column->desc, in + k * slot, in + (k + 1) * slot);
        if (!encode(column->desc, column->characters, e, array.data.data() + k * slot, true, error))
            return -1;
    }
    uint64_t key = storedIdHigh | arrayState().nextStored++;
    arrayState().arrays[key] = std::move(array);
    *id = blobQuad(key);
    return 0;
}

// Returns the full size of the array even when less was copied, so a call with a null buffer asks
// for the size. Temporary arrays can be read here, unlike through isc_array_get_slice.
extern "C" int tc_array_read(const ISC_QUAD* id, void* buffer, int size) {
    if (!id) return -1;
    auto lock = locked();
    auto found = arrayState().arrays.find(blobKey(*id));
    if (found == arrayState().arrays.end()) return -1;
    const Bytes& data = found->second.data;
    if (buffer && size > 0) memcpy(buffer, data.data(), data.size() < static_cast<size_t>(size) ? data.size() : static_cast<size_t>(size));
    return static_cast<int>(data.size());
}

// Answers 1 with the permanent id, 0 when no execution has stored the array yet, and -1 for an
// unknown id. A permanent id also gives 0, as its own storedAs stays unset.
extern "C" int tc_array_stored_id(const ISC_QUAD* temporary, ISC_QUAD* stored) {
    if (!temporary) return -1;
    auto lock = locked();
    auto found = arrayState().arrays.find(blobKey(*temporary));
    if (found == arrayState().arrays.end()) return -1;
    if (!found->second.storedAs) return 0;
    if (stored) *stored = blobQuad(found->second.storedAs);
    return 1;
}

// Counts temporary and permanent arrays alike, so one that was put and then stored by an execution
// counts as two.
extern "C" int tc_array_count(void) {
    auto lock = locked();
    return static_cast<int>(arrayState().arrays.size());
}
