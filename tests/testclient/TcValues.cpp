// Row values: their text form in scripts, and their delivery into XSQLVARs at fetch
// time in the format of each XSQLVAR's current type, as the server converts them.
#include "tests/testclient/TcInternal.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace testclient {

namespace {

// Bytes of a fixed-size value of a type; 0 for types of variable size.
size_t fixedSize(int type) {
    switch (type) {
    case ISC_SQL_SHORT: return 2;
    case ISC_SQL_LONG:
    case ISC_SQL_FLOAT:
    case ISC_SQL_TYPE_DATE:
    case ISC_SQL_TYPE_TIME: return 4;
    case ISC_SQL_INT64:
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT:
    case ISC_SQL_TIMESTAMP:
    case ISC_SQL_BLOB:
    case ISC_SQL_ARRAY:
    case ISC_SQL_QUAD: return 8;
    case ISC_SQL_BOOLEAN: return 1;
    default: return 0;
    }
}

// Both text types hold bare characters in a cell; the two-byte length of VARYING exists just in
// the XSQLVAR buffer, where putText writes it.
bool isText(int type) { return type == ISC_SQL_TEXT || type == ISC_SQL_VARYING; }
bool isInteger(int type) {
    return type == ISC_SQL_SHORT || type == ISC_SQL_LONG || type == ISC_SQL_INT64;
}
// These three types share one eight-byte id layout, so putConverted can copy an id between them
// unchanged.
bool isId(int type) {
    return type == ISC_SQL_BLOB || type == ISC_SQL_ARRAY || type == ISC_SQL_QUAD;
}

template <class T>
T load(const Bytes& data) {
    // Starts from zero and copies at most the bytes present, so a short cell reads as if filled up
    // with zero bytes and a long one is cut to the size of T. Copying avoids relying on the
    // alignment of the vector's buffer.
    T value{};
    memcpy(&value, data.data(), sizeof value < data.size() ? sizeof value : data.size());
    return value;
}

template <class T>
Bytes bytesOf(T value) {
    // Keeps the machine's own byte order, the one load reads back and the XSQLVAR buffers use.
    Bytes out(sizeof value);
    memcpy(out.data(), &value, sizeof value);
    return out;
}

// Day number of a civil date (days since 1970-01-01).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the 400-year era
    // below them and keep yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before that month: 31 for April,
    // 61 for May. The unsigned wrap of adding -3 cancels out.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 itself, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Exact inverse of daysFromCivil; parseDatePart depends on that to detect days a month does not
// have.
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out of the day count before dividing by 365, so the last day of a leap
    // year is not counted into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted in the previous March-based year, so they get their
    // calendar year back here.
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// The server's day 0 is 1858-11-17.
const int64_t serverEpoch = daysFromCivil(1858, 11, 17);

// Demands exactly count digits and moves p past them. A terminating NUL is not a digit, so a short
// string stops the loop before it reads beyond the end.
bool digits(const char*& p, int count, int& out) {
    out = 0;
    for (int i = 0; i < count; ++i, ++p) {
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
        out = out * 10 + (*p - '0');
    }
    return true;
}

// Moves p past the date so the caller can check what follows. After a false result p must not be
// read: the separator tests step over the character they reject, which may be the terminating NUL.
bool parseDatePart(const char*& p, int32_t& out) {
    int sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    }
    int year, month, day;
    if (!digits(p, 4, year) || *p++ != '-' || !digits(p, 2, month) || *p++ != '-' ||
        !digits(p, 2, day))
        return false;
    // The month has to be in range before the day arithmetic; a day of up to 31 may still be too
    // large for its month and is caught below.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    int64_t days = daysFromCivil(sign * year, static_cast<unsigned>(month),
                                 static_cast<unsigned>(day));
    int y;
    unsigned m, d;
    // A day too large for its month spills into the first days of the next one: 2023-02-29 comes
    // back as 2023-03-01, and 1 differs from 29. Comparing the day alone is enough.
    civilFromDays(days, y, m, d);
    if (static_cast<int>(d) != day) return false;  // 2023-02-29 and the like
    // Rebased to the server's day 0, so 1970-01-01 is stored as 40587.
    out = static_cast<int32_t>(days - serverEpoch);
    return true;
}

// Reads HH:MM:SS with an optional fraction into ten-thousandths of a second since midnight. As in
// parseDatePart, p is meaningful after success alone.
bool parseTimePart(const char*& p, uint32_t& out) {
    int hour, minute, second;
    if (!digits(p, 2, hour) || *p++ != ':' || !digits(p, 2, minute) || *p++ != ':' ||
        !digits(p, 2, second))
        return false;
    if (hour > 23 || minute > 59 || second > 59) return false;
    uint32_t fraction = 0;
    if (*p == '.') {
        ++p;
        int count = 0;
        while (isdigit(static_cast<unsigned char>(*p))) {
            // Digits after the fourth are read but dropped without rounding, so .12345 gives 1234.
            if (count < 4) fraction = fraction * 10 + static_cast<uint32_t>(*p - '0');
            ++count;
            ++p;
        }
        // A point with no digit after it is an error, not a zero fraction.
        if (count == 0) return false;
        // Scales a short fraction up to four places: .5 becomes 5000.
        for (; count < 4; ++count) fraction *= 10;
    }
    // 01:02:03.5 is 3723 seconds, stored as 3723 * 10000 + 5000 = 37235000.
    out = ((static_cast<uint32_t>(hour) * 60 + static_cast<uint32_t>(minute)) * 60 +
           static_cast<uint32_t>(second)) * 10000 + fraction;
    return true;
}

std::string trimmed(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    // Text made up of blanks and tabs gives an empty string; the numeric parsers then reject it.
    if (start == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

std::string formatDate(int32_t date) {
    int y;
    unsigned m, d;
    civilFromDays(serverEpoch + date, y, m, d);
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", y, m, d);
    return buffer;
}

std::string formatTime(uint32_t time) {
    // Undoes the packing of parseTimePart and prints four fraction digits even when they are zero:
    // 37235000 becomes 01:02:03.5000.
    uint32_t seconds = time / 10000;
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%02u:%02u:%02u.%04u", seconds / 3600, seconds / 60 % 60,
             seconds % 60, time % 10000);
    return buffer;
}

std::string formatScaled(int64_t value, int scale) {
    // The sign is removed in unsigned arithmetic because the smallest int64_t has no positive
    // counterpart and negating it directly would overflow.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    std::string text = std::to_string(magnitude);
    if (scale > 0) {
        text.append(static_cast<size_t>(scale), '0');
    } else if (scale < 0) {
        size_t places = static_cast<size_t>(-scale);
        // Adds leading zeros so that a digit stands before the point: 5 with scale -2 becomes 005
        // and then 0.05.
        if (text.size() <= places) text.insert(0, places + 1 - text.size(), '0');
        text.insert(text.size() - places, ".");
    }
    return value < 0 ? "-" + text : text;
}

// A value decoded from its described format, for conversion into another type.
struct Scalar {
    // The kind decides which fields count: integer with scale for Integer, integer as 0 or 1 for
    // Boolean, date and time together for Stamp. The raw bytes are set for every kind; ids are
    // copied from them.
    enum Kind { Integer, Real, Text, Date, Time, Stamp, Boolean, Id, Other } kind = Other;
    int64_t integer = 0;
    int scale = 0;
    double real = 0;
    std::string text;
    int32_t date = 0;
    uint32_t time = 0;
    Bytes raw;
};

int charsetBytes(short subtype) {
    // The low byte of the subtype identifies the character set; the higher bits are masked off
    // before the comparison.
    switch (subtype & 0xff) {
    case 3: return 3;  // UNICODE_FSS
    case 4: return 4;  // UTF8
    default: return 1;
    }
}

// Expects a cell that is not NULL, since writeCell settles NULL first. The type and scale come
// from the described column, not from the XSQLVAR the value is going to.
Scalar decode(const Column& column, const Cell& cell) {
    Scalar s;
    s.raw = cell.data;
    // The lowest bit of sqltype marks a nullable column and is no part of the type.
    switch (column.sqltype & ~1) {
    case ISC_SQL_SHORT: s.kind = Scalar::Integer; s.integer = load<int16_t>(cell.data); break;
    case ISC_SQL_LONG: s.kind = Scalar::Integer; s.integer = load<int32_t>(cell.data); break;
    case ISC_SQL_INT64: s.kind = Scalar::Integer; s.integer = load<int64_t>(cell.data); break;
    case ISC_SQL_FLOAT: s.kind = Scalar::Real; s.real = load<float>(cell.data); break;
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT: s.kind = Scalar::Real; s.real = load<double>(cell.data); break;
    case ISC_SQL_TYPE_DATE: s.kind = Scalar::Date; s.date = load<int32_t>(cell.data); break;
    case ISC_SQL_TYPE_TIME: s.kind = Scalar::Time; s.time = load<uint32_t>(cell.data); break;
    case ISC_SQL_TIMESTAMP: {
        ISC_TIMESTAMP stamp = load<ISC_TIMESTAMP>(cell.data);
        s.kind = Scalar::Stamp;
        s.date = stamp.timestamp_date;
        s.time = stamp.timestamp_time;
        break;
    }
    case ISC_SQL_BOOLEAN: s.kind = Scalar::Boolean; s.integer = cell.data.empty() ? 0 : cell.data[0] != 0; break;
    case ISC_SQL_TEXT: {
        // CHAR keeps its blank padding to the declared number of characters.
        s.kind = Scalar::Text;
        s.text.assign(cell.data.begin(), cell.data.end());
        // sqllen counts bytes, the padding counts characters: a UTF8 CHAR with sqllen 20 holds 5
        // characters, so "ab" gets three blanks rather than eighteen.
        size_t characters = static_cast<size_t>(column.sqllen / charsetBytes(column.sqlsubtype));
        if (s.text.size() < characters) s.text.append(characters - s.text.size(), ' ');
        break;
    }
    case ISC_SQL_VARYING: s.kind = Scalar::Text; s.text.assign(cell.data.begin(), cell.data.end()); break;
    case ISC_SQL_BLOB:
    case ISC_SQL_ARRAY:
    case ISC_SQL_QUAD: s.kind = Scalar::Id; break;
    default: s.kind = Scalar::Other; break;
    }
    s.scale = column.sqlscale;
    return s;
}

Vector convertError(const std::string& text) {
    // The status vector carries the text as an address, so it is given the interned text instead
    // of the buffer of a string that may be a temporary.
    return errorVector(isc_convert_error,
                       {isc_arg_string, reinterpret_cast<ISC_STATUS>(intern(text))});
}

Vector truncationError() { return errorVector(isc_arith_except, {isc_arg_gds, tcStringTruncation}); }

bool textOf(const Scalar& s, std::string& out, Vector& error) {
    char buffer[64];
    switch (s.kind) {
    case Scalar::Integer: out = formatScaled(s.integer, s.scale); return true;
    case Scalar::Real:
        // Float and double share the kind Real, so the raw size tells them apart: 7 significant
        // digits for four bytes, 15 for eight. More digits would show representation noise, such
        // as 0.100000001 for a float of 0.1.
        snprintf(buffer, sizeof buffer, "%.*g", s.raw.size() == 4 ? 7 : 15, s.real);
        out = buffer;
        return true;
    case Scalar::Text: out = s.text; return true;
    case Scalar::Date: out = formatDate(s.date); return true;
    case Scalar::Time: out = formatTime(s.time); return true;
    case Scalar::Stamp: out = formatDate(s.date) + " " + formatTime(s.time); return true;
    case Scalar::Boolean: out = s.integer ? "TRUE" : "FALSE"; return true;
    default: error = errorVector(isc_convert_error, {isc_arg_string, reinterpret_cast<ISC_STATUS>(intern("BLOB"))}); return false;
    }
}

// A value as an integer of the given scale, rounding half away from zero.
bool integerOf(const Scalar& s, int scale, __int128& out, Vector& error) {
    if (s.kind == Scalar::Integer) {
        __int128 value = s.integer;
        // A finer target scale multiplies: 5 at scale 0 becomes 500 at scale -2. The 128-bit type
        // leaves room beyond int64_t, and putConverted checks the range afterwards.
        for (int k = s.scale; k > scale; --k) value *= 10;
        if (s.scale < scale) {
            __int128 divisor = 1;
            // The divisor stops growing past 2^100 to avoid overflow; by then it exceeds twice any
            // int64_t value, so the result is 0 already.
            for (int k = s.scale; k < scale && divisor < (static_cast<__int128>(1) << 100); ++k) divisor *= 10;
            __int128 quotient = value / divisor, remainder = value % divisor;
            // 12345 at scale -3 going to scale -2 leaves 1234 with remainder 5, and 2 * 5 >= 10
            // rounds it to 1235. Negative values step down instead, giving -1235.
            if (2 * (remainder < 0 ? -remainder : remainder) >= divisor) quotient += value < 0 ? -1 : 1;
            value = quotient;
        }
        out = value;
        return true;
    }
    if (s.kind == Scalar::Real) {
        double value = s.real * std::pow(10.0, -scale);
        // NaN and infinities have no integer form; they are reported as arithmetic errors, not as
        // conversion errors.
        if (!std::isfinite(value) || std::fabs(value) > 9.3e18) {
            error = errorVector(isc_arith_except);
            return false;
        }
        out = static_cast<__int128>(std::llround(value));
        return true;
    }
    if (s.kind == Scalar::Text) {
        // CHAR values arrive with their blank padding, which parseDecimal would refuse. The error
        // still quotes the text as it was before trimming.
        std::string text = trimmed(s.text);
        int64_t value;
        if (!parseDecimal(text.c_str(), scale, value)) {
            error = convertError(s.text);
            return false;
        }
        out = value;
        return true;
    }
    error = convertError(s.kind == Scalar::Id ? "BLOB" : "");
    return false;
}

bool realOf(const Scalar& s, double& out, Vector& error) {
    if (s.kind == Scalar::Real) {
        out = s.real;
        return true;
    }
    if (s.kind == Scalar::Integer) {
        // The scale is a power of ten, so 12345 with scale -2 becomes 123.45.
        out = static_cast<double>(s.integer) * std::pow(10.0, s.scale);
        return true;
    }
    if (s.kind == Scalar::Text) {
        std::string text = trimmed(s.text);
        char* end = nullptr;
        out = strtod(text.c_str(), &end);
        // The whole text must be consumed. Empty text needs its own test because strtod then also
        // stops at the terminating NUL.
        if (!text.empty() && *end == '\0') return true;
        error = convertError(s.text);
        return false;
    }
    error = convertError("");
    return false;
}

bool stampOf(const Scalar& s, int target, int32_t& date, uint32_t& time, Vector& error) {
    // Copied before the kind is known; text values overwrite what they parse, and the caller uses
    // just the parts its target type needs.
    date = s.date;
    time = s.time;
    switch (s.kind) {
    case Scalar::Stamp: return true;
    case Scalar::Date:
        time = 0;
        // A date cannot become a time, nor a time a date or timestamp. Those cases return false
        // without setting error, and putConverted supplies it.
        return target != ISC_SQL_TYPE_TIME;
    case Scalar::Time: return target == ISC_SQL_TYPE_TIME;
    case Scalar::Text: {
        std::string text = trimmed(s.text);
        const char* p = text.c_str();
        // Text for a DATE target goes through parseTimestamp too, so "2024-01-31 10:00:00" is
        // accepted and its time part is later ignored.
        if (target == ISC_SQL_TYPE_TIME) {
            if (parseTimePart(p, time) && *p == '\0') return true;
        } else if (parseTimestamp(text.c_str(), date, time)) {
            return true;
        }
        error = convertError(s.text);
        return false;
    }
    default: error = convertError(""); return false;
    }
}

// Returns false so that writeCell can set the error and leave in one statement.
bool sqldaFault(Vector& error) {
    error = errorVector(isc_dsql_error, {isc_arg_gds, isc_sqlerr, isc_arg_number, -804,
                                         isc_arg_gds, isc_dsql_sqlda_err});
    return false;
}

bool putText(const std::string& text, int target, short subtype, XSQLVAR& var, Vector& error) {
    // sqllen counts the text bytes alone, so the buffer of a VARYING must have two more bytes for
    // the length. A negative sqllen counts as no room.
    size_t room = var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0;
    // Checked before anything is written, so text that is too long leaves the buffer unchanged
    // instead of cut off.
    if (text.size() > room) {
        error = truncationError();
        return false;
    }
    if (target == ISC_SQL_TEXT) {
        if (!text.empty()) memcpy(var.sqldata, text.data(), text.size());
        // Binary (OCTETS) text is padded with zero bytes, other text with blanks.
        memset(var.sqldata + text.size(), (subtype & 0xff) == 1 ? 0 : ' ', room - text.size());
    } else {
        uint16_t length = static_cast<uint16_t>(text.size());
        memcpy(var.sqldata, &length, sizeof length);
        if (!text.empty()) memcpy(var.sqldata + sizeof length, text.data(), text.size());
    }
    return true;
}

// Needs a non-NULL cell and a non-null sqldata, both ensured by writeCell. Decodes by the
// described column, then branches on the XSQLVAR's current type; error must come in empty, because
// the date branch tests it.
bool putConverted(const Column& column, const Cell& cell, XSQLVAR& var, Vector& error) {
    Scalar s = decode(column, cell);
    int target = var.sqltype & ~1;
    if (isText(target)) {
        std::string text;
        if (!textOf(s, text, error)) return false;
        return putText(text, target, var.sqlsubtype, var, error);
    }
    if (isInteger(target)) {
        __int128 value;
        if (!integerOf(s, var.sqlscale, value, error)) return false;
        // Limits are compared in 128 bits, so -limit - 1 gives the lowest value of each type,
        // -32768 for SHORT, and cannot overflow for INT64 either.
        __int128 limit = target == ISC_SQL_SHORT ? 32767 : target == ISC_SQL_LONG ? 2147483647
                                                                                   : INT64_MAX;
        if (value > limit || value < -limit - 1) {
            error = errorVector(isc_arith_except);
            return false;
        }
        int64_t narrow = static_cast<int64_t>(value);
        if (target == ISC_SQL_SHORT) {
            int16_t v = static_cast<int16_t>(narrow);
            memcpy(var.sqldata, &v, sizeof v);
        } else if (target == ISC_SQL_LONG) {
            int32_t v = static_cast<int32_t>(narrow);
            memcpy(var.sqldata, &v, sizeof v);
        } else {
            memcpy(var.sqldata, &narrow, sizeof narrow);
        }
        return true;
    }
    if (target == ISC_SQL_FLOAT || target == ISC_SQL_DOUBLE || target == ISC_SQL_D_FLOAT) {
        double value;
        if (!realOf(s, value, error)) return false;
        if (target == ISC_SQL_FLOAT) {
            float v = static_cast<float>(value);
            memcpy(var.sqldata, &v, sizeof v);
        } else {
            memcpy(var.sqldata, &value, sizeof value);
        }
        return true;
    }
    if (target == ISC_SQL_TYPE_DATE || target == ISC_SQL_TYPE_TIME || target == ISC_SQL_TIMESTAMP) {
        int32_t date;
        uint32_t time;
        if (!stampOf(s, target, date, time, error)) {
            // An error that stampOf already filled in, quoting the offending text, is kept.
            if (error.empty()) error = convertError("");
            return false;
        }
        if (target == ISC_SQL_TYPE_DATE) memcpy(var.sqldata, &date, sizeof date);
        if (target == ISC_SQL_TYPE_TIME) memcpy(var.sqldata, &time, sizeof time);
        if (target == ISC_SQL_TIMESTAMP) {
            ISC_TIMESTAMP stamp{date, time};
            memcpy(var.sqldata, &stamp, sizeof stamp);
        }
        return true;
    }
    if (target == ISC_SQL_BOOLEAN) {
        uint8_t value;
        std::string upper;
        // For kinds other than Text the string is empty and matches neither word. Trimming lets a
        // padded CHAR such as "TRUE " convert.
        for (char c : trimmed(s.text)) upper += static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (s.kind == Scalar::Boolean) {
            value = static_cast<uint8_t>(s.integer);
        } else if (s.kind == Scalar::Text && (upper == "TRUE" || upper == "FALSE")) {
            value = upper == "TRUE";
        } else {
            error = convertError(s.text);
            return false;
        }
        var.sqldata[0] = static_cast<char>(value);
        return true;
    }
    if (isId(target) && s.kind == Scalar::Id) {
        // Relies on the cell holding eight bytes, the size checkCell requires for the id types.
        memcpy(var.sqldata, s.raw.data(), 8);
        return true;
    }
    error = convertError(s.kind == Scalar::Text ? s.text : "");
    return false;
}

}  // namespace

// Accepts an optional sign and digits with at most one point: "5." and ".5" pass, while exponents,
// blanks and a lone point fail. The result is the value in units of 10^scale, and out is written
// on success alone.
bool parseDecimal(const char* text, int scale, int64_t& out) {
    const char* p = text;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    __int128 mantissa = 0;
    int fraction = 0, count = 0;
    bool point = false;
    for (; *p; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (!isdigit(static_cast<unsigned char>(*p))) return false;
        // Tested before multiplying, so the mantissa stays below about 2^104 and cannot overflow
        // 128 bits.
        if (mantissa > (static_cast<__int128>(1) << 100)) return false;
        mantissa = mantissa * 10 + (*p - '0');
        // Counts the digits after the point; the flag adds 1 once the point has been seen.
        fraction += point;
        ++count;
    }
    if (count == 0) return false;
    // value = mantissa * 10^-fraction, wanted as value * 10^-scale.
    int shift = -scale - fraction;
    // "1.5" at scale -2 has mantissa 15 and one fraction digit, so shift is 1 and the result is
    // 150.
    for (; shift > 0; --shift) {
        mantissa *= 10;
        if (mantissa > (static_cast<__int128>(1) << 100)) return false;
    }
    if (shift < 0) {
        __int128 divisor = 1;
        for (; shift < 0 && divisor < (static_cast<__int128>(1) << 100); ++shift) divisor *= 10;
        __int128 quotient = mantissa / divisor;
        // "1.005" at scale -2 has shift -1: 1005 / 10 leaves 100 with remainder 5, which rounds up
        // to 101.
        if (2 * (mantissa % divisor) >= divisor) ++quotient;
        mantissa = quotient;
    }
    // The sign is applied after rounding, so halves go away from zero on both sides, and before
    // the range test, so the smallest int64_t is accepted.
    if (negative) mantissa = -mantissa;
    if (mantissa > INT64_MAX || mantissa < INT64_MIN) return false;
    out = static_cast<int64_t>(mantissa);
    return true;
}

bool parseDate(const char* text, int32_t& out) {
    const char* p = text;
    // The whole text must be a date. Trailing characters give false although out has already been
    // set.
    return parseDatePart(p, out) && *p == '\0';
}

bool parseTime(const char* text, uint32_t& out) {
    const char* p = text;
    return parseTimePart(p, out) && *p == '\0';
}

bool parseTimestamp(const char* text, int32_t& date, uint32_t& time) {
    const char* p = text;
    time = 0;
    if (!parseDatePart(p, date)) return false;
    // A date alone is valid and means midnight, which is why time was zeroed first.
    if (*p == '\0') return true;
    if (*p != ' ' && *p != 'T') return false;
    ++p;
    return parseTimePart(p, time) && *p == '\0';
}

bool checkCell(const Column& column, const Cell& cell) {
    int type = column.sqltype & ~1;
    // NULL fits a column whose nullable bit is set, whatever data the cell holds.
    if (cell.null) return (column.sqltype & 1) != 0;
    // Text may be shorter than declared, because padding is added at delivery; the other types
    // must match their size exactly.
    if (isText(type)) return cell.data.size() <= static_cast<size_t>(column.sqllen > 0 ? column.sqllen : 0);
    size_t size = fixedSize(type);
    if (size == 0) size = column.sqllen > 0 ? static_cast<size_t>(column.sqllen) : 0;
    return cell.data.size() == size;
}

bool parseCell(State& st, const Column& column, const char* text, Cell& out) {
    out = Cell();
    // A null pointer stands for NULL. An empty string is a value: valid for text and blobs,
    // refused by the numeric and date parsers.
    if (!text) {
        out.null = true;
        return checkCell(column, out);
    }
    int type = column.sqltype & ~1;
    switch (type) {
    case ISC_SQL_TEXT:
    case ISC_SQL_VARYING: out.data.assign(text, text + strlen(text)); break;
    case ISC_SQL_SHORT:
    case ISC_SQL_LONG:
    case ISC_SQL_INT64: {
        int64_t value;
        // The column's scale is applied here, so "12.34" in a column of scale -2 is stored as
        // 1234.
        if (!parseDecimal(text, column.sqlscale, value)) return false;
        if (type == ISC_SQL_SHORT) {
            // Has to come before the cast, which would drop the high bits and store a different
            // number.
            if (value < INT16_MIN || value > INT16_MAX) return false;
            out.data = bytesOf(static_cast<int16_t>(value));
        } else if (type == ISC_SQL_LONG) {
            if (value < INT32_MIN || value > INT32_MAX) return false;
            out.data = bytesOf(static_cast<int32_t>(value));
        } else {
            out.data = bytesOf(value);
        }
        break;
    }
    case ISC_SQL_FLOAT:
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT: {
        char* end = nullptr;
        double value = strtod(text, &end);
        if (!*text || *end) return false;
        out.data = type == ISC_SQL_FLOAT ? bytesOf(static_cast<float>(value)) : bytesOf(value);
        break;
    }
    case ISC_SQL_TYPE_DATE: {
        int32_t date;
        if (!parseDate(text, date)) return false;
        out.data = bytesOf(date);
        break;
    }
    case ISC_SQL_TYPE_TIME: {
        uint32_t time;
        if (!parseTime(text, time)) return false;
        out.data = bytesOf(time);
        break;
    }
    case ISC_SQL_TIMESTAMP: {
        ISC_TIMESTAMP stamp;
        if (!parseTimestamp(text, stamp.timestamp_date, stamp.timestamp_time)) return false;
        out.data = bytesOf(stamp);
        break;
    }
    case ISC_SQL_BOOLEAN: {
        std::string upper;
        for (const char* p = text; *p; ++p) upper += static_cast<char>(toupper(static_cast<unsigned char>(*p)));
        if (upper != "TRUE" && upper != "FALSE" && upper != "1" && upper != "0") return false;
        out.data = {static_cast<uint8_t>(upper == "TRUE" || upper == "1")};
        break;
    }
    case ISC_SQL_BLOB: {
        // The text becomes the content of a blob kept in st, and the cell holds just the id made
        // from its key.
        uint64_t key = storeBlob(st, reinterpret_cast<const uint8_t*>(text), strlen(text), 16384);
        out.data = bytesOf(blobQuad(key));
        break;
    }
    case ISC_SQL_ARRAY:
    case ISC_SQL_QUAD: {
        char* end = nullptr;
        // Base 0 takes the base from the prefix, so 16, 0x10 and 020 name the same id.
        unsigned long long value = strtoull(text, &end, 0);
        if (!*text || *end) return false;
        out.data = bytesOf(blobQuad(value));
        break;
    }
    default: return false;
    }
    // Catches text longer than the column's declared length, which the branches above do not look
    // at.
    return checkCell(column, out);
}

bool writeCell(const Column& column, const Cell& cell, XSQLVAR& var, Vector& error) {
    bool nullable = (var.sqltype & 1) != 0;
    // A nullable XSQLVAR must have an indicator even when this value is not NULL, because the
    // indicator is written in both cases.
    if (nullable && !var.sqlind) return sqldaFault(error);
    if (cell.null) {
        // A NULL needs an indicator: the XSQLVAR must still be of a nullable type.
        if (!nullable) return sqldaFault(error);
        *var.sqlind = -1;
        return true;
    }
    if (!var.sqldata) return sqldaFault(error);
    // Set before the conversion, so the indicator is already 0 if the conversion then fails.
    if (nullable) *var.sqlind = 0;
    int described = column.sqltype & ~1, target = var.sqltype & ~1;
    // The same type and scale need no conversion. A differing scale does, even within one type: 5
    // in a LONG of scale 0 becomes 500 in a LONG of scale -2.
    if (described == target && var.sqlscale == column.sqlscale) {
        if (isText(target))
            return putText(std::string(cell.data.begin(), cell.data.end()), target,
                           column.sqlsubtype, var, error);
        size_t size = fixedSize(target);
        // Types without a fixed size are copied at the cell's own length.
        if (size == 0) size = cell.data.size();
        if (size) memcpy(var.sqldata, cell.data.data(), size);
        return true;
    }
    return putConverted(column, cell, var, error);
}

}  // namespace testclient
