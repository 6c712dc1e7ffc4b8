// The expressions the emulated server evaluates in a select list over rdb$database: literals
// (numbers, texts, typed DATE, TIME and TIMESTAMP literals), the arithmetic and concatenation
// operators, CAST and the built-in functions of the server's version, with the result types
// and the errors of a server of this family (values as its reference page records them).
#include "tests/testclient/TcServerSql.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

namespace testclient {

namespace {

using Type = SqlValue::Type;

constexpr ISC_STATUS tcNumericOutOfRange = 335544916;  // numeric value is out of range
constexpr ISC_STATUS tcIntegerDivideByZero = 335544778;
constexpr ISC_STATUS tcExpectedLength = 335545033;     // expected length @1, actual @2
constexpr ISC_STATUS tcFunctionUnknown = 335544586;

// Something the emulation does not know: the statement is answered as without evaluation.
struct Unsupported {};

ISC_STATUS textArgument(const std::string& text) {
    return reinterpret_cast<ISC_STATUS>(intern(text));
}

[[noreturn]] void prepareFailure(long sqlcode, const std::string& message) {
    throw ServerFailure{errorVector(isc_dsql_error,
                                    {isc_arg_gds, isc_sqlerr, isc_arg_number, sqlcode,
                                     isc_arg_gds, isc_random, isc_arg_string,
                                     textArgument(message)})};
}

[[noreturn]] void functionUnknown(const std::string& name) {
    throw ServerFailure{errorVector(isc_dsql_error,
                                    {isc_arg_gds, isc_sqlerr, isc_arg_number, -804, isc_arg_gds,
                                     tcFunctionUnknown, isc_arg_gds, isc_random, isc_arg_string,
                                     textArgument(name)})};
}

// ---------------------------------------------------------------------------------------
// Dates: the server's day 0 is 1858-11-17, a Wednesday.

int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = static_cast<unsigned>(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t year = static_cast<int64_t>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(year + (m <= 2));
}

const int64_t epochDays = daysFromCivil(1858, 11, 17);
constexpr uint32_t ticksPerDay = 864000000;

int32_t dayNumber(int y, unsigned m, unsigned d) {
    return static_cast<int32_t>(daysFromCivil(y, m, d) - epochDays);
}

struct Civil {
    int year;
    unsigned month, day;
};

Civil civilOf(int32_t date) {
    Civil c;
    civilFromDays(date + epochDays, c.year, c.month, c.day);
    return c;
}

int weekdayOf(int32_t date) {  // 0 Sunday
    int w = static_cast<int>((static_cast<int64_t>(date) + 3) % 7);
    return w < 0 ? w + 7 : w;
}

int yeardayOf(int32_t date) {  // 0 on January 1st
    return static_cast<int>(date - dayNumber(civilOf(date).year, 1, 1));
}

int isoWeekOf(int32_t date) {
    int isoWeekday = weekdayOf(date) == 0 ? 7 : weekdayOf(date);
    int week = (yeardayOf(date) + 1 - isoWeekday + 10) / 7;
    int year = civilOf(date).year;
    auto weeksIn = [](int y) {
        int32_t last = dayNumber(y, 12, 31);
        int lastWeekday = weekdayOf(last) == 0 ? 7 : weekdayOf(last);
        int ordinal = yeardayOf(last) + 1;
        return (ordinal - lastWeekday + 10) / 7 == 53 ? 53 : 52;
    };
    if (week < 1) return weeksIn(year - 1);
    if (week > weeksIn(year)) return 1;
    return week;
}

void now(int32_t& date, uint32_t& time) {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    date = dayNumber(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                     static_cast<unsigned>(local.tm_mday));
    time = static_cast<uint32_t>((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 10000;
}

std::string formatDate(int32_t date) {
    Civil c = civilOf(date);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02u-%02u", c.year, c.month, c.day);
    return text;
}

std::string formatTime(uint32_t time) {
    char text[32];
    snprintf(text, sizeof text, "%02u:%02u:%02u.%04u", time / 36000000, time / 600000 % 60,
             time / 10000 % 60, time % 10000);
    return text;
}

// "YYYY-MM-DD", "HH:MM:SS[.ffff]", either or both; the words of the current date.
bool parseDateText(std::string text, int32_t& date) {
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    uint32_t ignored;
    if (text == "now" || text == "today") return now(date, ignored), true;
    if (text == "tomorrow") return now(date, ignored), ++date, true;
    if (text == "yesterday") return now(date, ignored), --date, true;
    int y, m, d, used = 0;
    if (sscanf(text.c_str(), "%d-%d-%d%n", &y, &m, &d, &used) != 3 ||
        static_cast<size_t>(used) != text.size() || m < 1 || m > 12 || d < 1 || d > 31)
        return false;
    date = dayNumber(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    return civilOf(date).day == static_cast<unsigned>(d);
}

bool parseTimeText(const std::string& text, uint32_t& time) {
    int h, m, s, used = 0;
    if (sscanf(text.c_str(), "%d:%d:%d%n", &h, &m, &s, &used) != 3 || h < 0 || h > 23 ||
        m < 0 || m > 59 || s < 0 || s > 59)
        return false;
    uint32_t fraction = 0;
    size_t i = static_cast<size_t>(used);
    if (i < text.size() && text[i] == '.') {
        int digits = 0;
        for (++i; i < text.size() && isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits)
            fraction = fraction * 10 + static_cast<uint32_t>(text[i] - '0');
        if (digits == 0 || digits > 4) return false;
        for (; digits < 4; ++digits) fraction *= 10;
    }
    if (i != text.size()) return false;
    time = static_cast<uint32_t>((h * 60 + m) * 60 + s) * 10000 + fraction;
    return true;
}

// ---------------------------------------------------------------------------------------
// Texts: UTF-8, counted in characters.

std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

int64_t characterCount(const std::string& text) {
    return static_cast<int64_t>(characterStarts(text).size());
}

// Characters [from, from + count) of the text, 0-based, clipped to it.
std::string characters(const std::string& text, int64_t from, int64_t count) {
    std::vector<size_t> starts = characterStarts(text);
    int64_t n = static_cast<int64_t>(starts.size());
    if (from < 0) {
        count += from;
        from = 0;
    }
    if (count <= 0 || from >= n) return std::string();
    int64_t to = from + count > n ? n : from + count;
    size_t begin = starts[static_cast<size_t>(from)];
    size_t end = to == n ? text.size() : starts[static_cast<size_t>(to)];
    return text.substr(begin, end - begin);
}

std::string trimBlanks(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return std::string();
    return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// ---------------------------------------------------------------------------------------
// Values.

int64_t power10(int n) {
    int64_t value = 1;
    for (int i = 0; i < n; ++i) value *= 10;
    return value;
}

bool isExact(const SqlValue& v) {
    return v.type == Type::Smallint || v.type == Type::Integer || v.type == Type::Bigint;
}
bool isNumber(const SqlValue& v) { return isExact(v) || v.type == Type::Double; }
bool isText(const SqlValue& v) { return v.type == Type::Char || v.type == Type::Varchar; }

SqlValue nullOf(Type type, int scale = 0, int length = 1) {
    SqlValue v;
    v.type = type;
    v.scale = scale;
    v.length = length;
    v.null = true;
    return v;
}

SqlValue exactValue(int64_t raw, int scale, Type type = Type::Bigint) {
    SqlValue v;
    v.type = type;
    v.exact = raw;
    v.scale = scale;
    return v;
}

SqlValue doubleValue(double real) {
    SqlValue v;
    v.type = Type::Double;
    v.real = real;
    return v;
}

SqlValue textValue(const std::string& text, Type type = Type::Varchar, int64_t length = -1) {
    SqlValue v;
    v.type = type;
    v.text = text;
    int64_t n = length >= 0 ? length : characterCount(text);
    v.length = static_cast<int>(n > 0 ? n : 0);
    return v;
}

double realOf(const SqlValue& v) {
    return v.type == Type::Double ? v.real
                                  : static_cast<double>(v.exact) / static_cast<double>(power10(v.scale));
}

std::string exactText(int64_t raw, int scale) {
    bool negative = raw < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    std::string digits = std::to_string(magnitude);
    if (scale > 0) {
        if (digits.size() <= static_cast<size_t>(scale))
            digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<size_t>(scale), ".");
    }
    return negative ? "-" + digits : digits;
}

std::string doubleText(double real) {
    char text[64];
    for (int precision = 15; precision <= 17; ++precision) {
        snprintf(text, sizeof text, "%.*g", precision, real);
        if (strtod(text, nullptr) == real) break;
    }
    return text;
}

// The value as the server writes it as text (a CHAR with its padding).
std::string textOf(const SqlValue& v) {
    switch (v.type) {
    case Type::Char: {
        std::string text = v.text;
        int64_t missing = v.length - characterCount(text);
        if (missing > 0) text.append(static_cast<size_t>(missing), ' ');
        return text;
    }
    case Type::Varchar: return v.text;
    case Type::Double: return doubleText(v.real);
    case Type::Date: return formatDate(v.date);
    case Type::Time: return formatTime(v.time);
    case Type::Timestamp: return formatDate(v.date) + " " + formatTime(v.time);
    case Type::Boolean: return v.boolean ? "TRUE" : "FALSE";
    default: return exactText(v.exact, v.scale);
    }
}

// A text read as a number: an exact value when it has no exponent. False when it is none.
bool numberOfText(const std::string& given, SqlValue& out) {
    std::string text = trimBlanks(given);
    if (text.empty()) return false;
    char* end = nullptr;
    if (text.find_first_of("eE") != std::string::npos) {
        double real = strtod(text.c_str(), &end);
        if (*end) return false;
        out = doubleValue(real);
        return true;
    }
    size_t i = 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    __int128 raw = 0;
    int scale = 0, digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text[i] == '.' && !point) {
            point = true;
            continue;
        }
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
        raw = raw * 10 + (text[i] - '0');
        if (raw > (static_cast<__int128>(1) << 100)) return false;
        scale += point;
        ++digits;
    }
    if (!digits) return false;
    while (scale > 18) {
        raw /= 10;
        --scale;
    }
    if (raw > INT64_MAX) {
        out = doubleValue(static_cast<double>(raw) / std::pow(10.0, scale));
        if (negative) out.real = -out.real;
        return true;
    }
    out = exactValue(negative ? -static_cast<int64_t>(raw) : static_cast<int64_t>(raw), scale);
    return true;
}

// The raw value of an exact number at another scale, rounded half away from zero.
__int128 rescale(__int128 raw, int from, int to) {
    for (; from < to; ++from) raw *= 10;
    for (; from > to; --from) {
        __int128 rest = raw % 10;
        raw /= 10;
        if (rest >= 5) ++raw;
        if (rest <= -5) --raw;
    }
    return raw;
}

// ---------------------------------------------------------------------------------------
// The parser, evaluating as it reads.

class Evaluator {
public:
    Evaluator(EvalContext& context, const std::string& text) : context_(context), text_(text) {}

    void selectList(std::vector<SqlValue>& values, std::vector<std::string>& names) {
        for (;;) {
            name_.clear();
            SqlValue value = expression();
            std::string name = name_.empty() ? "CONSTANT" : name_;
            if (acceptWord("AS")) {
                name = word();
            } else if (peekIsWord() && !peekIsWord("FROM")) {
                name = word();
            }
            values.push_back(value);
            names.push_back(name);
            if (!acceptSymbol(",")) break;
        }
        skipBlanks();
        if (pos_ != text_.size()) throw Unsupported();
    }

private:
    // Tokens ---------------------------------------------------------------------------

    void skipBlanks() {
        for (;;) {
            while (pos_ < text_.size() && isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (text_.compare(pos_, 2, "--") == 0) {
                size_t end = text_.find('\n', pos_);
                pos_ = end == std::string::npos ? text_.size() : end;
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                size_t end = text_.find("*/", pos_ + 2);
                pos_ = end == std::string::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }
    static bool isNameStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool isNameChar(char c) {
        return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    }
    bool peekIsWord() {
        skipBlanks();
        return pos_ < text_.size() && isNameStart(text_[pos_]);
    }
    std::string peekWord() {
        skipBlanks();
        size_t end = pos_;
        while (end < text_.size() && isNameChar(text_[end])) ++end;
        std::string w = text_.substr(pos_, end - pos_);
        for (char& c : w) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return w;
    }
    bool peekIsWord(const char* w) { return peekIsWord() && peekWord() == w; }
    std::string word() {
        if (!peekIsWord()) throw Unsupported();
        std::string w = peekWord();
        pos_ += w.size();
        return w;
    }
    bool acceptWord(const char* w) {
        if (!peekIsWord(w)) return false;
        pos_ += strlen(w);
        return true;
    }
    void expectWord(const char* w) {
        if (!acceptWord(w)) throw Unsupported();
    }
    bool acceptSymbol(const char* symbol) {
        skipBlanks();
        if (text_.compare(pos_, strlen(symbol), symbol) != 0) return false;
        pos_ += strlen(symbol);
        return true;
    }
    void expectSymbol(const char* symbol) {
        if (!acceptSymbol(symbol)) throw Unsupported();
    }
    bool peekSymbol(const char* symbol) {
        skipBlanks();
        return text_.compare(pos_, strlen(symbol), symbol) == 0;
    }

    // Expressions ----------------------------------------------------------------------

    SqlValue expression() {
        SqlValue left = term();
        for (;;) {
            if (acceptSymbol("||")) {
                SqlValue right = term();
                name_ = "CONCATENATION";
                if (left.null || right.null) {
                    left = nullOf(Type::Varchar);
                    continue;
                }
                std::string a = textOf(left), b = textOf(right);
                left = textValue(a + b);
            } else if (peekSymbol("+") || peekSymbol("-")) {
                bool add = text_[pos_] == '+';
                ++pos_;
                SqlValue right = term();
                name_ = add ? "ADD" : "SUBTRACT";
                left = arithmetic(left, right, add ? '+' : '-');
            } else {
                return left;
            }
        }
    }

    SqlValue term() {
        SqlValue left = unary();
        for (;;) {
            if (peekSymbol("*") || (peekSymbol("/") && !peekSymbol("/*"))) {
                char op = text_[pos_++];
                SqlValue right = unary();
                name_ = op == '*' ? "MULTIPLY" : "DIVIDE";
                left = arithmetic(left, right, op);
            } else {
                return left;
            }
        }
    }

    SqlValue unary() {
        if (acceptSymbol("-")) {
            SqlValue v = unary();
            if (v.null) return v;
            if (isExact(v)) v.exact = -v.exact;
            else if (v.type == Type::Double) v.real = -v.real;
            else throw Unsupported();
            return v;
        }
        if (acceptSymbol("+")) return unary();
        return primary();
    }

    SqlValue arithmetic(const SqlValue& a, const SqlValue& b, char op) {
        if (!isNumber(a) || !isNumber(b)) throw Unsupported();
        if (a.null || b.null) return nullOf(a.type == Type::Double || b.type == Type::Double
                                                ? Type::Double : Type::Bigint);
        if (a.type == Type::Double || b.type == Type::Double) {
            double x = realOf(a), y = realOf(b);
            switch (op) {
            case '+': return doubleValue(x + y);
            case '-': return doubleValue(x - y);
            case '*': return doubleValue(x * y);
            default:
                if (y == 0) return fetchFailure(errorVector(isc_arith_except, {isc_arg_gds, 335544772}), Type::Double);
                return doubleValue(x / y);
            }
        }
        __int128 x = a.exact, y = b.exact;
        int scale = 0;
        __int128 raw = 0;
        switch (op) {
        case '+':
        case '-':
            scale = a.scale > b.scale ? a.scale : b.scale;
            x = rescale(x, a.scale, scale);
            y = rescale(y, b.scale, scale);
            raw = op == '+' ? x + y : x - y;
            break;
        case '*':
            scale = a.scale + b.scale;
            raw = x * y;
            break;
        default:
            // The quotient of two exact numbers has the sum of their scales (dialect 3).
            scale = a.scale + b.scale;
            if (y == 0)
                return fetchFailure(errorVector(isc_arith_except, {isc_arg_gds, tcIntegerDivideByZero}),
                                    Type::Bigint, scale);
            raw = x * power10(2 * b.scale) / y;
            break;
        }
        if (raw > INT64_MAX || raw < INT64_MIN)
            return fetchFailure(errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}),
                                Type::Bigint, scale);
        return exactValue(static_cast<int64_t>(raw), scale);
    }

    SqlValue fetchFailure(const Vector& status, Type type, int scale = 0) {
        if (context_.fetchFailure.empty()) context_.fetchFailure = status;
        return nullOf(type, scale);
    }

    SqlValue primary() {
        skipBlanks();
        if (pos_ >= text_.size()) throw Unsupported();
        char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            SqlValue v = expression();
            expectSymbol(")");
            return v;
        }
        if (c == '\'') return textLiteral();
        if (isdigit(static_cast<unsigned char>(c)) || c == '.') return numberLiteral();
        if (!isNameStart(c)) throw Unsupported();
        std::string name = word();
        if (name == "NULL") return nullOf(Type::Integer);
        if (name == "TRUE" || name == "FALSE") {
            SqlValue v;
            v.type = Type::Boolean;
            v.boolean = name == "TRUE";
            return v;
        }
        if ((name == "DATE" || name == "TIME" || name == "TIMESTAMP") && peekSymbol("'")) {
            SqlValue literal = textLiteral();
            return castTo(literal, name == "DATE" ? Type::Date : name == "TIME" ? Type::Time
                                                                                 : Type::Timestamp,
                          0, 0, true);
        }
        if (name == "CURRENT_DATE" || name == "CURRENT_TIME" || name == "CURRENT_TIMESTAMP") {
            name_ = name;
            SqlValue v;
            now(v.date, v.time);
            v.type = name == "CURRENT_DATE" ? Type::Date
                     : name == "CURRENT_TIME" ? Type::Time : Type::Timestamp;
            return v;
        }
        if (name == "CURRENT_USER" || name == "USER") {
            name_ = "USER";
            return textValue(context_.user, Type::Varchar, 63);
        }
        if (name == "CURRENT_ROLE") {
            name_ = "ROLE";
            return textValue("NONE", Type::Varchar, 63);
        }
        if (!peekSymbol("(")) throw Unsupported();  // a column or a name this server lacks
        return call(name);
    }

    SqlValue textLiteral() {
        skipBlanks();
        std::string text;
        for (++pos_; pos_ < text_.size(); ++pos_) {
            if (text_[pos_] == '\'') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                    text += '\'';
                    ++pos_;
                    continue;
                }
                ++pos_;
                return textValue(text, Type::Char);
            }
            text += text_[pos_];
        }
        throw Unsupported();
    }

    SqlValue numberLiteral() {
        size_t start = pos_;
        while (pos_ < text_.size() &&
               (isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
            ++pos_;
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            while (pos_ < text_.size() && isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        }
        SqlValue v;
        if (!numberOfText(text_.substr(start, pos_ - start), v)) throw Unsupported();
        if (isExact(v) && v.scale == 0 && v.exact >= INT32_MIN && v.exact <= INT32_MAX)
            v.type = Type::Integer;
        return v;
    }

    // Casts ----------------------------------------------------------------------------

    struct Target {
        Type type;
        int scale = 0;
        int length = 0;
    };

    Target castTarget() {
        std::string name = word();
        Target t{Type::Integer};
        if (name == "SMALLINT") t.type = Type::Smallint;
        else if (name == "INTEGER" || name == "INT") t.type = Type::Integer;
        else if (name == "BIGINT") t.type = Type::Bigint;
        else if (name == "FLOAT" || name == "REAL") t.type = Type::Double;
        else if (name == "DOUBLE") {
            expectWord("PRECISION");
            t.type = Type::Double;
        } else if (name == "NUMERIC" || name == "DECIMAL") {
            int precision = 9, scale = 0;
            if (acceptSymbol("(")) {
                precision = static_cast<int>(integerLiteral());
                if (acceptSymbol(",")) scale = static_cast<int>(integerLiteral());
                expectSymbol(")");
            }
            t.type = precision <= 4 ? Type::Smallint : precision <= 9 ? Type::Integer : Type::Bigint;
            t.scale = scale;
        } else if (name == "CHAR" || name == "CHARACTER" || name == "VARCHAR") {
            bool varying = name == "VARCHAR" || acceptWord("VARYING");
            t.type = varying ? Type::Varchar : Type::Char;
            t.length = 1;
            if (acceptSymbol("(")) {
                t.length = static_cast<int>(integerLiteral());
                expectSymbol(")");
            } else if (varying) {
                // A VARCHAR needs its length: the server stops at the ")" that follows.
                prepareFailure(-104, "Token unknown )");
            }
            if (acceptWord("CHARACTER")) {
                expectWord("SET");
                word();
            }
        } else if (name == "DATE") t.type = Type::Date;
        else if (name == "TIME") t.type = Type::Time;
        else if (name == "TIMESTAMP") t.type = Type::Timestamp;
        else if (name == "BOOLEAN") t.type = Type::Boolean;
        else throw Unsupported();  // BLOB and the rest
        return t;
    }

    int64_t integerLiteral() {
        skipBlanks();
        size_t start = pos_;
        while (pos_ < text_.size() && isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (start == pos_) throw Unsupported();
        return strtoll(text_.c_str() + start, nullptr, 10);
    }

    SqlValue conversionError(const std::string& text, Type type, int scale = 0, int length = 1) {
        if (context_.fetchFailure.empty())
            context_.fetchFailure =
                errorVector(isc_convert_error, {isc_arg_string, textArgument(text)});
        return nullOf(type, scale, length);
    }

    SqlValue castTo(const SqlValue& v, Type type, int scale, int length, bool literal = false) {
        if (!literal) name_ = "CAST";
        if (v.null) return nullOf(type, scale, length);
        switch (type) {
        case Type::Smallint:
        case Type::Integer:
        case Type::Bigint: {
            SqlValue number = v;
            if (isText(v) && !numberOfText(textOf(v), number)) return conversionError(textOf(v), type, scale);
            if (!isNumber(number)) throw Unsupported();
            __int128 raw = number.type == Type::Double
                               ? static_cast<__int128>(std::llround(number.real * static_cast<double>(power10(scale))))
                               : rescale(number.exact, number.scale, scale);
            __int128 limit = type == Type::Smallint ? 32767 : type == Type::Integer ? INT32_MAX : INT64_MAX;
            if (raw > limit || raw < -limit - 1)
                return fetchFailure(errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}),
                                    type, scale);
            return exactValue(static_cast<int64_t>(raw), scale, type);
        }
        case Type::Double: {
            SqlValue number = v;
            if (isText(v) && !numberOfText(textOf(v), number)) return conversionError(textOf(v), type);
            if (!isNumber(number)) throw Unsupported();
            return doubleValue(realOf(number));
        }
        case Type::Char:
        case Type::Varchar: {
            std::string text = textOf(v);
            int64_t count = characterCount(text);
            if (count > length) {
                if (!isText(v)) return conversionError(text, type, 0, length);
                std::string kept = characters(text, 0, length);
                if (trimBlanks(text.substr(kept.size())).empty()) {
                    text = kept;
                } else {
                    if (context_.fetchFailure.empty())
                        context_.fetchFailure = errorVector(
                            isc_arith_except, {isc_arg_gds, tcStringTruncation, isc_arg_gds,
                                               tcExpectedLength, isc_arg_number, length,
                                               isc_arg_number, static_cast<ISC_STATUS>(count)});
                    return nullOf(type, 0, length);
                }
            }
            return textValue(text, type, length);
        }
        case Type::Date:
        case Type::Time:
        case Type::Timestamp: {
            SqlValue out;
            out.type = type;
            if (isText(v)) {
                std::string text = trimBlanks(textOf(v));
                std::string lower = text;
                for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
                bool ok;
                if (lower == "now") {
                    now(out.date, out.time);
                    ok = true;
                } else if (type == Type::Date) {
                    ok = parseDateText(text, out.date);
                } else if (type == Type::Time) {
                    ok = parseTimeText(text, out.time);
                } else {
                    size_t blank = text.find(' ');
                    ok = parseDateText(text.substr(0, blank), out.date) &&
                         (blank == std::string::npos || parseTimeText(trimBlanks(text.substr(blank)), out.time));
                }
                if (!ok) {
                    if (literal) prepareFailure(-104, "conversion error from string \"" + text + "\"");
                    return conversionError(text, type);
                }
                return out;
            }
            if (v.type == Type::Timestamp || v.type == Type::Date || v.type == Type::Time) {
                if ((type == Type::Time && v.type == Type::Date) ||
                    (type == Type::Date && v.type == Type::Time))
                    throw Unsupported();
                out.date = v.date;
                out.time = type == Type::Date ? 0 : v.time;
                if (v.type == Type::Time && type == Type::Timestamp) throw Unsupported();
                return out;
            }
            throw Unsupported();
        }
        case Type::Boolean: {
            if (v.type == Type::Boolean) return v;
            std::string text = trimBlanks(textOf(v));
            std::string upper = text;
            for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            if (!isText(v) || (upper != "TRUE" && upper != "FALSE")) return conversionError(text, type);
            SqlValue out;
            out.type = Type::Boolean;
            out.boolean = upper == "TRUE";
            return out;
        }
        }
        throw Unsupported();
    }

    // Functions ------------------------------------------------------------------------

    void requireVersion(const std::string& name) {
        int since = builtinSince(name);
        if (since == 0 || since > context_.version) functionUnknown(name);
        if (since < 0) throw Unsupported();
    }

    std::vector<SqlValue> arguments() {
        std::vector<SqlValue> list;
        if (acceptSymbol(")")) return list;
        for (;;) {
            list.push_back(expression());
            if (acceptSymbol(")")) return list;
            expectSymbol(",");
        }
    }

    static bool anyNull(const std::vector<SqlValue>& args) {
        for (const SqlValue& a : args)
            if (a.null) return true;
        return false;
    }

    static void argumentCount(const std::string& name, const std::vector<SqlValue>& args, size_t least,
                              size_t most) {
        if (args.size() < least || args.size() > most)
            prepareFailure(-170, "Invalid number of arguments for " + name);
    }

    int64_t integerOf(const SqlValue& v) {
        SqlValue number = v;
        if (isText(v) && !numberOfText(textOf(v), number)) throw Unsupported();
        if (!isNumber(number)) throw Unsupported();
        if (number.type == Type::Double) return std::llround(number.real);
        return static_cast<int64_t>(rescale(number.exact, number.scale, 0));
    }

    static SqlValue integerResult(int64_t value, Type type = Type::Integer) {
        return exactValue(value, 0, type);
    }

    SqlValue call(const std::string& name) {
        requireVersion(name);
        expectSymbol("(");
        std::string shown = name;
        SqlValue result;
        if (name == "CAST") {
            SqlValue value = expression();
            expectWord("AS");
            Target target = castTarget();
            expectSymbol(")");
            return castTo(value, target.type, target.scale, target.length);
        }
        if (name == "EXTRACT") result = extract();
        else if (name == "POSITION") result = position();
        else if (name == "SUBSTRING") result = substring();
        else if (name == "TRIM") result = trim();
        else if (name == "OVERLAY") result = overlay();
        else if (name == "DATEADD") result = dateadd();
        else if (name == "DATEDIFF") result = datediff();
        else result = plainCall(name, arguments());
        name_ = shown;
        return result;
    }

    SqlValue extract() {
        std::string part = word();
        expectWord("FROM");
        SqlValue v = expression();
        expectSymbol(")");
        bool datePart = part == "YEAR" || part == "MONTH" || part == "DAY" || part == "WEEKDAY" ||
                        part == "YEARDAY" || part == "WEEK";
        bool timePart = part == "HOUR" || part == "MINUTE" || part == "SECOND" || part == "MILLISECOND";
        if (!datePart && !timePart) throw Unsupported();
        bool fits = datePart ? (v.type == Type::Date || v.type == Type::Timestamp)
                             : (v.type == Type::Time || v.type == Type::Timestamp);
        if (!fits) prepareFailure(-105, "Specified EXTRACT part does not exist in input datatype");
        Type type = Type::Smallint;
        int scale = part == "SECOND" ? 4 : part == "MILLISECOND" ? 1 : 0;
        if (scale) type = Type::Integer;
        if (v.null) return nullOf(type, scale);
        Civil c = civilOf(v.date);
        int64_t value = 0;
        if (part == "YEAR") value = c.year;
        else if (part == "MONTH") value = c.month;
        else if (part == "DAY") value = c.day;
        else if (part == "WEEKDAY") value = weekdayOf(v.date);
        else if (part == "YEARDAY") value = yeardayOf(v.date);
        else if (part == "WEEK") value = isoWeekOf(v.date);
        else if (part == "HOUR") value = v.time / 36000000;
        else if (part == "MINUTE") value = v.time / 600000 % 60;
        else if (part == "SECOND") value = v.time % 600000;        // seconds in 1/10000
        else value = v.time % 10000;                                // milliseconds in 1/10
        return exactValue(value, scale, type);
    }

    SqlValue position() {
        SqlValue needle = expression();
        SqlValue haystack, start = integerResult(1);
        if (acceptWord("IN")) {
            haystack = expression();
        } else {
            expectSymbol(",");
            haystack = expression();
            if (acceptSymbol(",")) start = expression();
        }
        expectSymbol(")");
        if (needle.null || haystack.null || start.null) return nullOf(Type::Integer);
        std::string a = textOf(needle), b = textOf(haystack);
        int64_t from = integerOf(start);
        if (from < 1) from = 1;
        std::string rest = characters(b, from - 1, characterCount(b));
        size_t found = rest.find(a);
        if (found == std::string::npos) return integerResult(0);
        return integerResult(from + characterCount(rest.substr(0, found)));
    }

    SqlValue substring() {
        SqlValue s = expression();
        expectWord("FROM");
        SqlValue from = expression();
        SqlValue count;
        bool hasCount = acceptWord("FOR");
        if (hasCount) count = expression();
        expectSymbol(")");
        if (s.null || from.null || (hasCount && count.null)) return nullOf(Type::Varchar);
        std::string text = textOf(s);
        int64_t start = integerOf(from);
        int64_t length = hasCount ? integerOf(count) : characterCount(text) + 1;
        if (length < 0) prepareFailure(-833, "Invalid length parameter to SUBSTRING");
        return textValue(characters(text, start - 1, length), Type::Varchar, s.length);
    }

    SqlValue trim() {
        std::string mode = "BOTH";
        if (peekIsWord("LEADING") || peekIsWord("TRAILING") || peekIsWord("BOTH")) mode = word();
        SqlValue what = textValue(" ", Type::Char), value;
        if (acceptWord("FROM")) {
            value = expression();
        } else {
            SqlValue first = expression();
            if (acceptWord("FROM")) {
                what = first;
                value = expression();
            } else {
                value = first;
            }
        }
        expectSymbol(")");
        if (what.null || value.null) return nullOf(Type::Varchar);
        std::string text = textOf(value), cut = textOf(what);
        if (!cut.empty()) {
            if (mode != "TRAILING")
                while (text.compare(0, cut.size(), cut) == 0) text.erase(0, cut.size());
            if (mode != "LEADING")
                while (text.size() >= cut.size() &&
                       text.compare(text.size() - cut.size(), cut.size(), cut) == 0)
                    text.erase(text.size() - cut.size());
        }
        return textValue(text, Type::Varchar, value.length);
    }

    SqlValue overlay() {
        SqlValue s = expression();
        expectWord("PLACING");
        SqlValue r = expression();
        expectWord("FROM");
        SqlValue from = expression();
        SqlValue count;
        bool hasCount = acceptWord("FOR");
        if (hasCount) count = expression();
        expectSymbol(")");
        if (s.null || r.null || from.null || (hasCount && count.null)) return nullOf(Type::Varchar);
        std::string text = textOf(s), placed = textOf(r);
        int64_t start = integerOf(from);
        int64_t length = hasCount ? integerOf(count) : characterCount(placed);
        std::string result = characters(text, 0, start - 1) + placed +
                             characters(text, start - 1 + length, characterCount(text));
        return textValue(result);
    }

    static bool isUnit(const std::string& w) {
        return w == "YEAR" || w == "MONTH" || w == "WEEK" || w == "DAY" || w == "HOUR" ||
               w == "MINUTE" || w == "SECOND" || w == "MILLISECOND";
    }

    SqlValue dateadd() {
        std::string unit;
        SqlValue amount, value;
        size_t mark = pos_;
        if (peekIsWord() && isUnit(peekWord())) {
            unit = word();
            if (acceptSymbol(",")) {
                amount = expression();
                expectSymbol(",");
                value = expression();
                expectSymbol(")");
                return addToDate(unit, amount, value);
            }
            pos_ = mark;
        }
        amount = expression();
        unit = word();
        if (!isUnit(unit)) throw Unsupported();
        expectWord("TO");
        value = expression();
        expectSymbol(")");
        return addToDate(unit, amount, value);
    }

    SqlValue addToDate(const std::string& unit, const SqlValue& amount, const SqlValue& value) {
        if (value.type != Type::Date && value.type != Type::Timestamp && value.type != Type::Time)
            prepareFailure(-104, "Expression evaluation not supported");
        if (amount.null || value.null) return nullOf(value.type);
        SqlValue out = value;
        int64_t n = integerOf(amount);
        if (unit == "YEAR" || unit == "MONTH") {
            if (value.type == Type::Time) throw Unsupported();
            Civil c = civilOf(value.date);
            int64_t months = static_cast<int64_t>(c.year) * 12 + (c.month - 1) + (unit == "YEAR" ? 12 * n : n);
            int year = static_cast<int>(months >= 0 ? months / 12 : (months - 11) / 12);
            unsigned month = static_cast<unsigned>(months - static_cast<int64_t>(year) * 12 + 1);
            unsigned day = c.day;
            while (day > 28 && civilOf(dayNumber(year, month, day)).day != day) --day;
            out.date = dayNumber(year, month, day);
            return out;
        }
        if (unit == "WEEK" || unit == "DAY") {
            if (value.type == Type::Time) throw Unsupported();
            out.date = static_cast<int32_t>(value.date + n * (unit == "WEEK" ? 7 : 1));
            return out;
        }
        if (value.type == Type::Date) throw Unsupported();
        int64_t ticks = unit == "HOUR" ? 36000000 : unit == "MINUTE" ? 600000
                        : unit == "SECOND" ? 10000 : 10;
        int64_t total = static_cast<int64_t>(value.time) + n * ticks;
        int64_t days = total >= 0 ? total / ticksPerDay : (total - (ticksPerDay - 1)) / ticksPerDay;
        out.time = static_cast<uint32_t>(total - days * ticksPerDay);
        if (value.type == Type::Timestamp) out.date = static_cast<int32_t>(value.date + days);
        return out;
    }

    SqlValue datediff() {
        std::string unit = word();
        if (!isUnit(unit)) throw Unsupported();
        SqlValue a, b;
        if (acceptWord("FROM")) {
            a = expression();
            expectWord("TO");
            b = expression();
        } else {
            expectSymbol(",");
            a = expression();
            expectSymbol(",");
            b = expression();
        }
        expectSymbol(")");
        auto isMoment = [](const SqlValue& v) {
            return v.type == Type::Date || v.type == Type::Timestamp || v.type == Type::Time;
        };
        if (!isMoment(a) || !isMoment(b)) prepareFailure(-104, "Expression evaluation not supported");
        if (a.null || b.null) return nullOf(Type::Bigint);
        int64_t value;
        if (unit == "YEAR" || unit == "MONTH") {
            Civil x = civilOf(a.date), y = civilOf(b.date);
            value = unit == "YEAR" ? y.year - x.year
                                   : (static_cast<int64_t>(y.year) * 12 + y.month) -
                                         (static_cast<int64_t>(x.year) * 12 + x.month);
        } else if (unit == "DAY" || unit == "WEEK") {
            value = static_cast<int64_t>(b.date) - a.date;
            if (unit == "WEEK") value /= 7;
        } else {
            int64_t ticks = (static_cast<int64_t>(b.date) - a.date) * ticksPerDay +
                            (static_cast<int64_t>(b.time) - a.time);
            int64_t per = unit == "HOUR" ? 36000000 : unit == "MINUTE" ? 600000
                          : unit == "SECOND" ? 10000 : 10;
            value = ticks / per;
        }
        return integerResult(value, Type::Bigint);
    }

    static int compareValues(const SqlValue& a, const SqlValue& b) {
        if (isNumber(a) && isNumber(b)) {
            double x = realOf(a), y = realOf(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        if ((a.type == Type::Date || a.type == Type::Timestamp) && a.type == b.type)
            return a.date != b.date ? (a.date < b.date ? -1 : 1)
                                    : (a.time < b.time ? -1 : a.time > b.time ? 1 : 0);
        std::string x = textOf(a), y = textOf(b);
        while (!x.empty() && x.back() == ' ') x.pop_back();
        while (!y.empty() && y.back() == ' ') y.pop_back();
        return x.compare(y);
    }

    SqlValue plainCall(const std::string& name, std::vector<SqlValue> args) {
        auto text = [&](size_t i) { return textOf(args[i]); };
        auto real = [&](size_t i) {
            SqlValue number = args[i];
            if (isText(number) && !numberOfText(textOf(number), number)) throw Unsupported();
            if (!isNumber(number)) throw Unsupported();
            return realOf(number);
        };
        auto mathematical = [&](double (*f)(double)) {
            argumentCount(name, args, 1, 1);
            if (anyNull(args)) return nullOf(Type::Double);
            return doubleValue(f(real(0)));
        };

        if (name == "CHAR_LENGTH" || name == "CHARACTER_LENGTH" || name == "OCTET_LENGTH" ||
            name == "BIT_LENGTH") {
            argumentCount(name, args, 1, 1);
            if (anyNull(args)) return nullOf(Type::Integer);
            std::string s = text(0);
            int64_t bytes = static_cast<int64_t>(s.size());
            return integerResult(name == "OCTET_LENGTH" ? bytes
                                 : name == "BIT_LENGTH" ? 8 * bytes : characterCount(s));
        }
        if (name == "ASCII_VAL") {
            argumentCount(name, args, 1, 1);
            if (anyNull(args)) return nullOf(Type::Smallint);
            std::string s = text(0);
            return integerResult(s.empty() ? 0 : static_cast<unsigned char>(s[0]), Type::Smallint);
        }
        if (name == "ASCII_CHAR") {
            argumentCount(name, args, 1, 1);
            if (anyNull(args)) return nullOf(Type::Char);
            int64_t code = integerOf(args[0]);
            if (code < 0 || code > 255) return fetchFailure(errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}), Type::Char);
            return textValue(std::string(1, static_cast<char>(code)), Type::Char, 1);
        }
        if (name == "LEFT" || name == "RIGHT") {
            argumentCount(name, args, 2, 2);
            if (anyNull(args)) return nullOf(Type::Varchar);
            std::string s = text(0);
            int64_t n = integerOf(args[1]);
            int64_t total = characterCount(s);
            if (n > total) n = total;
            return textValue(name == "LEFT" ? characters(s, 0, n) : characters(s, total - n, n));
        }
        if (name == "LPAD" || name == "RPAD") {
            argumentCount(name, args, 2, 3);
            if (anyNull(args)) return nullOf(Type::Varchar);
            std::string s = text(0), pad = args.size() > 2 ? text(2) : " ";
            int64_t n = integerOf(args[1]);
            int64_t have = characterCount(s);
            if (n <= have || pad.empty()) return textValue(characters(s, 0, n), Type::Varchar, n);
            std::string fill;
            while (characterCount(fill) < n - have) fill += pad;
            fill = characters(fill, 0, n - have);
            return textValue(name == "LPAD" ? fill + s : s + fill, Type::Varchar, n);
        }
        if (name == "REPLACE") {
            argumentCount(name, args, 3, 3);
            if (anyNull(args)) return nullOf(Type::Varchar);
            std::string s = text(0), find = text(1), with = text(2);
            if (find.empty()) return textValue(s);
            std::string out;
            for (size_t at = 0;;) {
                size_t hit = s.find(find, at);
                if (hit == std::string::npos) {
                    out += s.substr(at);
                    break;
                }
                out += s.substr(at, hit - at) + with;
                at = hit + find.size();
            }
            return textValue(out);
        }
        if (name == "LOWER" || name == "UPPER" || name == "REVERSE") {
            argumentCount(name, args, 1, 1);
            if (anyNull(args)) return nullOf(Type::Varchar);
            std::string s = text(0);
            if (name == "REVERSE") {
                std::string out;
                std::vector<size_t> starts = characterStarts(s);
                for (size_t i = starts.size(); i-- > 0;)
                    out += s.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : s.size()) - starts[i]);
                return textValue(out);
            }
            for (char& c : s)
                c = static_cast<char>(name == "LOWER" ? tolower(static_cast<unsigned char>(c))
                                                      : toupper(static_cast<unsigned char>(c)));
            return textValue(s, args[0].type == Type::Char ? Type::Char : Type::Varchar, args[0].length);
        }
        if (name == "COALESCE") {
            if (args.size() < 2) prepareFailure(-170, "Invalid number of arguments for COALESCE");
            for (const SqlValue& a : args)
                if (!a.null) return a;
            return args[0];
        }
        if (name == "NULLIF") {
            argumentCount(name, args, 2, 2);
            if (args[0].null || (!args[1].null && compareValues(args[0], args[1]) == 0)) {
                SqlValue out = args[0];
                out.null = true;
                return out;
            }
            return args[0];
        }
        if (name == "DECODE") {
            if (args.size() < 3) prepareFailure(-170, "Invalid number of arguments for DECODE");
            // The results share one type: texts the longest of them, CHAR when all are CHAR.
            bool allChar = true;
            int longest = 1;
            auto consider = [&](const SqlValue& v) {
                allChar = allChar && v.type == Type::Char;
                if (isText(v) && v.length > longest) longest = v.length;
            };
            for (size_t i = 2; i < args.size(); i += 2) consider(args[i]);  // the results
            if (args.size() % 2 == 0) consider(args.back());                 // the default
            auto common = [&](SqlValue v) {
                if (isText(v)) {
                    v.type = allChar ? Type::Char : Type::Varchar;
                    v.length = longest;
                }
                return v;
            };
            for (size_t i = 1; i + 1 < args.size(); i += 2)
                if (!args[0].null && !args[i].null && compareValues(args[0], args[i]) == 0)
                    return common(args[i + 1]);
            if (args.size() % 2 == 0) return common(args.back());
            SqlValue out = common(args[2]);
            out.null = true;
            return out;
        }
        if (name == "ABS") {
            argumentCount(name, args, 1, 1);
            SqlValue v = args[0];
            if (!isNumber(v)) throw Unsupported();
            if (!v.null) {
                if (v.type == Type::Double) v.real = std::fabs(v.real);
                else if (v.exact < 0) v.exact = -v.exact;
            }
            return v;
        }
        if (name == "SIGN") {
            argumentCount(name, args, 1, 1);
            if (anyNull(args)) return nullOf(Type::Smallint);
            double x = real(0);
            return integerResult(x < 0 ? -1 : x > 0 ? 1 : 0, Type::Smallint);
        }
        if (name == "CEIL" || name == "CEILING" || name == "FLOOR") {
            argumentCount(name, args, 1, 1);
            SqlValue v = args[0];
            if (!isNumber(v)) throw Unsupported();
            bool up = name != "FLOOR";
            if (v.type == Type::Double) {
                if (!v.null) v.real = up ? std::ceil(v.real) : std::floor(v.real);
                return v;
            }
            if (v.null) return nullOf(Type::Bigint);
            int64_t unit = power10(v.scale);
            int64_t whole = v.exact / unit;
            int64_t rest = v.exact % unit;
            if (up && rest > 0) ++whole;
            if (!up && rest < 0) --whole;
            return integerResult(whole, Type::Bigint);
        }
        if (name == "MOD") {
            argumentCount(name, args, 2, 2);
            if (anyNull(args)) return nullOf(Type::Integer);
            int64_t a = integerOf(args[0]), b = integerOf(args[1]);
            if (b == 0)
                return fetchFailure(errorVector(isc_arith_except, {isc_arg_gds, tcIntegerDivideByZero}), Type::Integer);
            return integerResult(a % b, args[0].type == Type::Bigint ? Type::Bigint : Type::Integer);
        }
        if (name == "POWER") {
            argumentCount(name, args, 2, 2);
            if (anyNull(args)) return nullOf(Type::Double);
            return doubleValue(std::pow(real(0), real(1)));
        }
        if (name == "SQRT") return mathematical(std::sqrt);
        if (name == "EXP") return mathematical(std::exp);
        if (name == "LN") return mathematical(std::log);
        if (name == "LOG10") return mathematical(std::log10);
        if (name == "SIN") return mathematical(std::sin);
        if (name == "COS") return mathematical(std::cos);
        if (name == "TAN") return mathematical(std::tan);
        if (name == "ASIN") return mathematical(std::asin);
        if (name == "ACOS") return mathematical(std::acos);
        if (name == "ATAN") return mathematical(std::atan);
        if (name == "COT") {
            argumentCount(name, args, 1, 1);
            if (anyNull(args)) return nullOf(Type::Double);
            return doubleValue(1.0 / std::tan(real(0)));
        }
        if (name == "LOG") {
            // The base comes first.
            argumentCount(name, args, 2, 2);
            if (anyNull(args)) return nullOf(Type::Double);
            return doubleValue(std::log(real(1)) / std::log(real(0)));
        }
        if (name == "ATAN2") {
            argumentCount(name, args, 2, 2);
            if (anyNull(args)) return nullOf(Type::Double);
            return doubleValue(std::atan2(real(0), real(1)));
        }
        if (name == "PI") {
            argumentCount(name, args, 0, 0);
            return doubleValue(M_PI);
        }
        if (name == "RAND") {
            argumentCount(name, args, 0, 0);
            static std::mt19937_64 generator(12345);
            return doubleValue(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
        }
        if (name == "ROUND" || name == "TRUNC") {
            argumentCount(name, args, 1, 2);
            SqlValue v = args[0];
            if (!isNumber(v)) throw Unsupported();
            int digits = args.size() > 1 && !args[1].null ? static_cast<int>(integerOf(args[1])) : 0;
            bool round = name == "ROUND";
            if (v.null || (args.size() > 1 && args[1].null)) return nullOf(v.type, v.scale);
            if (v.type == Type::Double) {
                double factor = std::pow(10.0, digits);
                v.real = (round ? std::round(v.real * factor) : std::trunc(v.real * factor)) / factor;
                return v;
            }
            int scale = args.size() > 1 ? v.scale : 0;
            if (digits < v.scale) {
                int64_t unit = power10(v.scale - digits);
                int64_t whole = v.exact / unit, rest = v.exact % unit;
                if (round && 2 * (rest < 0 ? -rest : rest) >= unit) whole += v.exact < 0 ? -1 : 1;
                v.exact = whole * unit;
            }
            v.exact = static_cast<int64_t>(rescale(v.exact, v.scale, scale));
            v.scale = scale;
            v.type = Type::Bigint;
            return v;
        }
        if (name == "RDB$GET_CONTEXT") {
            argumentCount(name, args, 2, 2);
            if (anyNull(args)) return nullOf(Type::Varchar, 0, 255);
            std::string space = trimBlanks(text(0)), variable = trimBlanks(text(1));
            if (space == "SYSTEM" && variable == "DB_NAME") return textValue(context_.databasePath, Type::Varchar, 255);
            if (space == "SYSTEM" && variable == "CURRENT_USER") return textValue(context_.user, Type::Varchar, 255);
            return nullOf(Type::Varchar, 0, 255);
        }
        throw Unsupported();  // a built-in this emulation does not evaluate
    }

    EvalContext& context_;
    const std::string& text_;
    size_t pos_ = 0;
    std::string name_;  // the column name the server gives the item read last
};

}  // namespace

bool evaluateSelectList(EvalContext& context, const std::string& list,
                        std::vector<SqlValue>& values, std::vector<std::string>& names) {
    try {
        Evaluator evaluator(context, list);
        evaluator.selectList(values, names);
        return true;
    } catch (Unsupported&) {
        values.clear();
        names.clear();
        context.fetchFailure.clear();
        return false;
    }
}

}  // namespace testclient
