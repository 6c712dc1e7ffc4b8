// Input parameters at execution, checked as the server checks them: every XSQLVAR is converted
// from the type the caller gave it into the type the statement described, and what does not fit
// fails the execution with the server's vector. A parameter sent as another type than described
// has its failure wrapped as the server wraps it (-303).
#include "tests/testclient/TcInternal.h"

#include <cctype>
#include <cstring>
#include <ctime>

namespace testclient {

namespace {

constexpr ISC_STATUS malformedString = 335544849;

bool isTextType(int type) { return type == ISC_SQL_TEXT || type == ISC_SQL_VARYING; }

bool isIdType(int type) {
    return type == ISC_SQL_BLOB || type == ISC_SQL_ARRAY || type == ISC_SQL_QUAD;
}

size_t valueSize(int type, short sqllen) {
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
    default: return sqllen > 0 ? static_cast<size_t>(sqllen) : 0;
    }
}

Vector sqldaFault() {
    return errorVector(isc_dsql_error, {isc_arg_gds, isc_sqlerr, isc_arg_number, -804,
                                        isc_arg_gds, isc_dsql_sqlda_err});
}

Vector conversionFailure(const std::string& text) {
    return errorVector(isc_convert_error,
                       {isc_arg_string, reinterpret_cast<ISC_STATUS>(intern(text))});
}

Vector truncation(long expected, long actual) {
    return errorVector(isc_arith_except, {isc_arg_gds, tcStringTruncation, isc_arg_gds,
                                          tcTruncationLimits, isc_arg_number, expected,
                                          isc_arg_number, actual});
}

// The server's -303 frame around the cause of a failed conversion.
Vector wrapped(const Vector& cause) {
    Vector vector{isc_arg_gds, isc_dsql_error, isc_arg_gds, isc_sqlerr, isc_arg_number, -303};
    vector.insert(vector.end(), cause.begin(), cause.end());
    return vector;
}

// Characters of UTF-8 text (3: UNICODE_FSS and 4: UTF8 share the form); -1 when malformed.
long utf8Characters(const std::string& text) {
    long count = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                        : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || (length == 2 && lead < 0xC2) || i + length > text.size()) return -1;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return -1;
        i += length;
        ++count;
    }
    return count;
}

// Text for a text parameter: well formed in its character set and no longer than the
// parameter's characters, trailing blanks beyond them being dropped as the server drops them.
bool checkText(std::string text, const Column& column, Vector& error) {
    int charset = column.sqlsubtype & 0xff;
    bool utf8 = charset == 3 || charset == 4;
    int perCharacter = charset == 3 ? 3 : charset == 4 ? 4 : 1;
    long room = column.sqllen / perCharacter;
    long characters = utf8 ? utf8Characters(text) : static_cast<long>(text.size());
    if (characters < 0) {
        error = errorVector(malformedString);
        return false;
    }
    while (characters > room && !text.empty() && text.back() == ' ') {
        text.pop_back();
        --characters;
    }
    if (characters > room) {
        error = truncation(room, characters);
        return false;
    }
    return true;
}

// Date and time text in the forms the server reads: YYYY-MM-DD, DD.MM.YYYY and MM/DD/YYYY, a
// time HH:MM[:SS[.ffff]] (at most four fractional digits), the words today, yesterday,
// tomorrow and now.
bool splitNumbers(const std::string& text, char separator, int (&parts)[3]) {
    size_t position = 0;
    for (int k = 0; k < 3; ++k) {
        size_t end = k < 2 ? text.find(separator, position) : text.size();
        if (end == std::string::npos || end == position || end - position > 4) return false;
        for (size_t i = position; i < end; ++i)
            if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
        parts[k] = atoi(text.substr(position, end - position).c_str());
        position = end + 1;
    }
    return true;
}

bool readDate(const std::string& text, int32_t& date) {
    int parts[3];
    int year, month, day;
    if (text == "today" || text == "yesterday" || text == "tomorrow" || text == "now") {
        time_t now = time(nullptr);
        now += text == "yesterday" ? -86400 : text == "tomorrow" ? 86400 : 0;
        struct tm civil;
        gmtime_r(&now, &civil);
        year = civil.tm_year + 1900;
        month = civil.tm_mon + 1;
        day = civil.tm_mday;
    } else if (splitNumbers(text, '-', parts)) {
        year = parts[0], month = parts[1], day = parts[2];
    } else if (splitNumbers(text, '.', parts)) {
        day = parts[0], month = parts[1], year = parts[2];
    } else if (splitNumbers(text, '/', parts)) {
        month = parts[0], day = parts[1], year = parts[2];
    } else {
        return false;
    }
    char canonical[32];
    snprintf(canonical, sizeof canonical, "%04d-%02d-%02d", year, month, day);
    return parseDate(canonical, date);
}

bool readTime(const std::string& text, uint32_t& time) {
    std::string canonical = text;
    if (canonical.size() == 5) canonical += ":00";
    size_t point = canonical.find('.');
    if (point != std::string::npos && canonical.size() - point - 1 > 4) return false;
    if (canonical.size() >= 2 && canonical[1] == ':') canonical.insert(0, "0");
    return parseTime(canonical.c_str(), time);
}

bool checkDateTime(const std::string& raw, int type, Vector& error) {
    std::string text = raw;
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    text = start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    int32_t date;
    uint32_t time;
    bool ok;
    if (type == ISC_SQL_TYPE_TIME) {
        ok = readTime(text, time);
    } else {
        size_t blank = text.find_first_of(" t");
        bool hasTime = blank != std::string::npos && text != "today" && text != "tomorrow";
        ok = hasTime ? type == ISC_SQL_TIMESTAMP && readDate(text.substr(0, blank), date) &&
                           readTime(text.substr(blank + 1), time)
                     : readDate(text, date);
    }
    if (!ok) error = conversionFailure(raw);
    return ok;
}

// The value of a parameter as the XSQLVAR holds it, into the described type.
bool convertValue(State& st, const XSQLVAR& var, const Column& column, Vector& error) {
    int given = var.sqltype & ~1, described = column.sqltype & ~1;
    if (isTextType(given)) {
        std::string text;
        if (given == ISC_SQL_VARYING) {
            unsigned short used = 0;
            memcpy(&used, var.sqldata, sizeof used);
            if (used > static_cast<unsigned short>(var.sqllen)) {
                error = errorVector(malformedString);
                return false;
            }
            text.assign(var.sqldata + 2, used);
        } else {
            text.assign(var.sqldata, var.sqllen > 0 ? static_cast<size_t>(var.sqllen) : 0);
        }
        if (isTextType(described)) return checkText(text, column, error);
        if (described == ISC_SQL_TYPE_DATE || described == ISC_SQL_TYPE_TIME ||
            described == ISC_SQL_TIMESTAMP)
            return checkDateTime(text, described, error);
        if (described == ISC_SQL_BLOB) return true;  // the server stores the text as a blob
    }
    if (isIdType(given) && given == described) {
        // An array id names an array of the array store, which the execution checks when it
        // stores the row.
        if (given == ISC_SQL_ARRAY) return true;
        ISC_QUAD id;
        memcpy(&id, var.sqldata, sizeof id);
        if ((id.gds_quad_high || id.gds_quad_low) && !st.blobStore.count(blobKey(id))) {
            error = errorVector(isc_bad_segstr_id);
            return false;
        }
        return true;
    }
    Column source;
    source.sqltype = var.sqltype;
    source.sqlscale = var.sqlscale;
    source.sqlsubtype = var.sqlsubtype;
    source.sqllen = var.sqllen;
    Cell cell;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(var.sqldata);
    cell.data.assign(data, data + valueSize(given, var.sqllen));
    Bytes buffer(static_cast<size_t>(column.sqllen > 8 ? column.sqllen : 8) + 2);
    short indicator = 0;
    XSQLVAR target{};
    target.sqltype = static_cast<short>(described | 1);
    target.sqlscale = column.sqlscale;
    target.sqlsubtype = column.sqlsubtype;
    target.sqllen = column.sqllen;
    target.sqldata = reinterpret_cast<char*>(buffer.data());
    target.sqlind = &indicator;
    if (writeCell(source, cell, target, error)) return true;
    if (error.size() == 3 && error[1] == isc_arith_except) {
        error.pop_back();
        error.push_back(isc_arg_gds);
        error.push_back(tcNumericOutOfRange);
        error.push_back(isc_arg_end);
    }
    return false;
}

}  // namespace

bool checkParameters(State& st, const SqlScript& script, const XSQLDA* in, Vector& error) {
    if (!in) return true;
    for (size_t i = 0; i < script.params.size() && i < static_cast<size_t>(in->sqld); ++i) {
        const XSQLVAR& var = in->sqlvar[i];
        const Column& column = script.params[i];
        if (var.sqltype & 1) {
            if (!var.sqlind) {
                error = sqldaFault();
                return false;
            }
            if (*var.sqlind < 0) continue;  // NULL
        }
        if (!var.sqldata) {
            error = sqldaFault();
            return false;
        }
        Vector cause;
        if (convertValue(st, var, column, cause)) continue;
        // The server converts (and wraps the failure) when the value does not come in the
        // described format.
        bool retyped = (var.sqltype & ~1) != (column.sqltype & ~1) ||
                       var.sqllen != column.sqllen || var.sqlscale != column.sqlscale;
        error = retyped && cause.size() > 1 && cause[1] != isc_dsql_error ? wrapped(cause) : cause;
        return false;
    }
    return true;
}

}  // namespace testclient

extern "C" __attribute__((visibility("default"))) void tc_strict_parameters(int enabled) {
    std::lock_guard<std::mutex> lock(testclient::state().mutex);
    testclient::state().strictParameters = enabled != 0;
}
