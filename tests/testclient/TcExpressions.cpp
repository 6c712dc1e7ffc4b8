// The expressions the emulated server evaluates in a select list over rdb$database: literals
// (numbers, texts, typed DATE, TIME and TIMESTAMP literals), the arithmetic and concatenation
// operators, CAST and the built-in functions of the server's version, with the result types
// and the errors of a server of this family (values as its reference page records them).
#include "tests/testclient/TcSqlValues.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace testclient {

using namespace sqleval;

namespace {

// The parser, evaluating as it reads.
class Evaluator {
public:
    // Both arguments are kept by reference, so they must outlive the evaluator. Results come from
    // one left-to-right pass: each parsing method returns the value of what it read and leaves
    // pos_ just behind it.
    Evaluator(EvalContext& context, const std::string& text) : context_(context), text_(text) {}

    // Appends one value and one name per item, so the two vectors stay in step. name_ is emptied
    // before each item and set by operators and functions after their operands are read, so the
    // outermost one names the column: 1 + 2 * 3 first sets MULTIPLY, then ADD. A plain literal
    // leaves it empty and becomes CONSTANT.
    void selectList(std::vector<SqlValue>& values, std::vector<std::string>& names) {
        for (;;) {
            name_.clear();
            SqlValue value = expression();
            std::string name = name_.empty() ? "CONSTANT" : name_;
            if (acceptWord("AS")) {
                // An alias may follow without AS. FROM is not taken as an alias; it is left unread
                // and then refused by the end-of-text check after the loop.
                name = word();
            } else if (peekIsWord() && !peekIsWord("FROM")) {
                name = word();
            }
            values.push_back(value);
            names.push_back(name);
            if (!acceptSymbol(",")) break;
        }
        skipBlanks();
        // Text left over after the last item means the list holds something this grammar does not
        // know, so the whole list is refused rather than evaluated in part.
        if (pos_ != text_.size()) throw Unsupported();
    }

private:
    // Tokens ---------------------------------------------------------------------------

    void skipBlanks() {
        // Repeats because a comment may be followed by more blanks or another comment. Each symbol
        // and word test comes through here first, so "1--2" reads as 1 and a comment, not as a
        // double minus.
        for (;;) {
            while (pos_ < text_.size() && isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            if (text_.compare(pos_, 2, "--") == 0) {
                size_t end = text_.find('\n', pos_);
                // The line break itself stays unread; the blank loop of the next round takes it.
                pos_ = end == std::string::npos ? text_.size() : end;
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                size_t end = text_.find("*/", pos_ + 2);
                // A block comment without its end swallows the rest of the text.
                pos_ = end == std::string::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }
    // Digits and '$' may continue a name but not begin one, which lets primary() tell names from
    // numbers by the first character.
    static bool isNameStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool isNameChar(char c) {
        return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    }
    bool peekIsWord() {
        skipBlanks();
        return pos_ < text_.size() && isNameStart(text_[pos_]);
    }
    // Moves pos_ over blanks but not over the word. It does not check the first character, so
    // callers that need a name ask peekIsWord() first. The upper-casing makes keywords match in
    // any case, provided they are passed in capitals.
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
        // Upper-casing works byte by byte and keeps the length, so the size of the changed copy is
        // also the distance to move in the text.
        pos_ += w.size();
        return w;
    }
    // Compares the whole word, so "ASC" does not pass for AS. On a mismatch no more than blanks
    // are consumed, which lets callers try one keyword after another.
    bool acceptWord(const char* w) {
        if (!peekIsWord(w)) return false;
        pos_ += strlen(w);
        return true;
    }
    void expectWord(const char* w) {
        if (!acceptWord(w)) throw Unsupported();
    }
    // A plain prefix test without token boundaries: a caller for which a longer symbol starts with
    // the same character has to test the longer one first.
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
        // One loop handles ||, + and - at the same level, grouping from the left: 1 + 2 || 3 is (1
        // + 2) || 3. The * and / operators bind tighter because term() reads them first.
        SqlValue left = term();
        for (;;) {
            if (acceptSymbol("||")) {
                SqlValue right = term();
                name_ = "CONCATENATION";
                // The right operand has been read by now, so a null on the left does not leave
                // unread text behind, and failures inside the right operand are still noticed.
                if (left.null || right.null) {
                    left = nullOf(Type::Varchar);
                    continue;
                }
                std::string a = textOf(left), b = textOf(right);
                left = textValue(a + b);
            } else if (peekSymbol("+") || peekSymbol("-")) {
                // peekSymbol() has skipped the blanks, so pos_ stands on the operator itself.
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

    // Operands come from unary(), so a sign may follow an operator, as in 2 * -3. Like
    // expression(), it folds from the left: 8 / 4 / 2 is (8 / 4) / 2.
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

    // Signs nest by recursion and do not touch name_, so -5 is still named CONSTANT. A null passes
    // through with its type before the type is checked.
    SqlValue unary() {
        if (acceptSymbol("-")) {
            SqlValue v = unary();
            if (v.null) return v;
            // The lowest 64-bit value has no positive counterpart, so negating it would overflow;
            // it is reported as out of range instead.
            if (isExact(v) && v.exact == INT64_MIN)
                return fetchFailure(context_, errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}),
                                    v.type, v.scale);
            if (isExact(v)) v.exact = -v.exact;
            else if (v.type == Type::Double) v.real = -v.real;
            else throw Unsupported();
            return v;
        }
        if (acceptSymbol("+")) return unary();
        return primary();
    }

    // Two exact numbers give a Bigint with a scale, and one Double operand makes the result
    // Double. Nulls follow the same choice of type, so a column's type does not depend on whether
    // its value is null.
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
                if (y == 0) return fetchFailure(context_, errorVector(isc_arith_except, {isc_arg_gds, tcFloatDivideByZero}), Type::Double);
                return doubleValue(x / y);
            }
        }
        // 128-bit operands let the sum or product of two 64-bit values be formed in full, so the
        // range check at the end sees the true result and not a wrapped one.
        __int128 x = a.exact, y = b.exact;
        int scale = 0;
        __int128 raw = 0;
        switch (op) {
        case '+':
        case '-':
            // Both operands are brought to the larger scale before they are combined: 1.5 + 0.25
            // becomes 150 + 25 at scale 2, which is 175, or 1.75.
            scale = a.scale > b.scale ? a.scale : b.scale;
            x = rescale(x, a.scale, scale);
            y = rescale(y, b.scale, scale);
            raw = op == '+' ? x + y : x - y;
            break;
        case '*':
            // Raw values multiply directly and their scales add up: 1.5 * 0.25 is 15 * 25 = 375 at
            // scale 3, or 0.375.
            scale = a.scale + b.scale;
            raw = x * y;
            break;
        default:
            // The quotient of two exact numbers has the sum of their scales (dialect 3).
            scale = a.scale + b.scale;
            // The division below scales the dividend by ten to twice this scale. At 9 that is
            // 10^18, and a 64-bit dividend times 10^18 still fits in 128 bits; larger scales are
            // refused.
            if (b.scale > 9) throw Unsupported();
            if (y == 0)
                return fetchFailure(context_, errorVector(isc_arith_except, {isc_arg_gds, tcIntegerDivideByZero}),
                                    Type::Bigint, scale);
            // The factor makes up for the divisor's scale and raises the quotient to the summed
            // scale. For 1.00 / 3.0 it is 100 * 10^2 / 30 = 333 at scale 3, or 0.333. Digits
            // beyond the scale are cut off, so 10 / 4 without decimals is 2.
            raw = x * power10(2 * b.scale) / y;
            break;
        }
        // Must come before the narrowing to 64 bits below, which would silently drop the high
        // part.
        if (raw > INT64_MAX || raw < INT64_MIN)
            return fetchFailure(context_, errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}),
                                Type::Bigint, scale);
        return exactValue(static_cast<int64_t>(raw), scale);
    }

    // Chooses by the first character, then by the word. The word is consumed before it is known to
    // be a constant, a typed literal or a function, so the branches below start right behind it.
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
        // A bare NULL has no type of its own and is given Integer; checks that look at the type
        // before the null, as in EXTRACT or DATEADD, therefore treat it as a number.
        if (name == "NULL") return nullOf(Type::Integer);
        if (name == "TRUE" || name == "FALSE") {
            SqlValue v;
            v.type = Type::Boolean;
            v.boolean = name == "TRUE";
            return v;
        }
        // These words introduce a literal only when a quote follows; otherwise they fall through
        // to the function check below.
        if ((name == "DATE" || name == "TIME" || name == "TIMESTAMP") && peekSymbol("'")) {
            SqlValue literal = textLiteral();
            // The last argument marks a literal: the item is not named CAST, and unreadable text
            // is reported through prepareFailure instead of as a conversion error at fetch.
            return castTo(literal, name == "DATE" ? Type::Date : name == "TIME" ? Type::Time
                                                                                 : Type::Timestamp,
                          0, 0, true);
        }
        if (name == "CURRENT_DATE" || name == "CURRENT_TIME" || name == "CURRENT_TIMESTAMP") {
            name_ = name;
            SqlValue v;
            // Date and time are both filled from one reading of the clock; the type set next tells
            // which of them count.
            now(v.date, v.time);
            v.type = name == "CURRENT_DATE" ? Type::Date
                     : name == "CURRENT_TIME" ? Type::Time : Type::Timestamp;
            return v;
        }
        // Both spellings give the same value and the same column name, USER.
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

    // Expects pos_ at the opening quote, which the loop's first step skips. A doubled quote stands
    // for one quote, so 'it''s' gives it's, while a single one ends the literal. Text that ends
    // before the closing quote is refused.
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

    // The scan is deliberately loose: it takes runs such as 1.2.3 or an exponent without digits in
    // one piece and leaves the verdict to numberOfText.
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
        // Whole numbers within 32 bits become Integer: 2147483647 does, 2147483648 keeps the type
        // numberOfText gave it, and so does a number with decimals.
        if (isExact(v) && v.scale == 0 && v.exact >= INT32_MIN && v.exact <= INT32_MAX)
            v.type = Type::Integer;
        return v;
    }

    // Casts ----------------------------------------------------------------------------

    struct Target {
        // The scale matters for exact numbers and the length, in characters, for texts; for other
        // types both stay 0.
        Type type;
        int scale = 0;
        int length = 0;
    };

    // Reads the type after AS and leaves the closing parenthesis to call(). Word order within a
    // type matters: the length comes before CHARACTER SET.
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
            // The values for a bare NUMERIC or DECIMAL, which thus becomes an Integer without
            // decimals.
            int precision = 9, scale = 0;
            if (acceptSymbol("(")) {
                precision = static_cast<int>(integerLiteral());
                if (acceptSymbol(",")) scale = static_cast<int>(integerLiteral());
                expectSymbol(")");
            }
            // The precision merely selects the integer type. castTo() later checks the range of
            // that type, not the number of digits, so NUMERIC(4,2) is a Smallint at scale 2 and
            // still takes 327.67, stored as 32767.
            t.type = precision <= 4 ? Type::Smallint : precision <= 9 ? Type::Integer : Type::Bigint;
            t.scale = scale;
        } else if (name == "CHAR" || name == "CHARACTER" || name == "VARCHAR") {
            bool varying = name == "VARCHAR" || acceptWord("VARYING");
            t.type = varying ? Type::Varchar : Type::Char;
            // Without a length CHAR holds one character; the varying types have to state theirs.
            t.length = 1;
            if (acceptSymbol("(")) {
                t.length = static_cast<int>(integerLiteral());
                expectSymbol(")");
            } else if (varying) {
                // A VARCHAR needs its length: the server stops at the ")" that follows.
                prepareFailure(-104, "Token unknown )");
            }
            // The character set is parsed so that the text behind it can be read, but its name has
            // no effect on the value.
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

    // Takes digits without a sign, so a negative precision, scale or length is refused here.
    int64_t integerLiteral() {
        skipBlanks();
        size_t start = pos_;
        while (pos_ < text_.size() && isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (start == pos_) throw Unsupported();
        return strtoll(text_.c_str() + start, nullptr, 10);
    }

    // Keeps the first failure and leaves later ones unrecorded. The typed null it returns lets
    // parsing go on, so the remaining items still get their values and names.
    SqlValue conversionError(const std::string& text, Type type, int scale = 0, int length = 1) {
        if (context_.fetchFailure.empty())
            context_.fetchFailure =
                errorVector(isc_convert_error, {isc_arg_string, textArgument(text)});
        return nullOf(type, scale, length);
    }

    // Serves both CAST and the typed literals. A null takes the target's type, scale and length
    // without any conversion, and by then the item already has its name.
    SqlValue castTo(const SqlValue& v, Type type, int scale, int length, bool literal = false) {
        if (!literal) name_ = "CAST";
        if (v.null) return nullOf(type, scale, length);
        switch (type) {
        case Type::Smallint:
        case Type::Integer:
        case Type::Bigint: {
            SqlValue number = v;
            // Text is parsed into number first, so texts and numbers share the scaling and range
            // checks below.
            if (isText(v) && !numberOfText(textOf(v), number)) return conversionError(textOf(v), type, scale);
            if (!isNumber(number)) throw Unsupported();
            double scaled = number.type == Type::Double
                                ? number.real * static_cast<double>(power10(scale)) : 0;
            // Written as a negation so that NaN, which fails any comparison, is caught too. The
            // bound lies just under 2^63, which keeps llround within its range.
            if (number.type == Type::Double && !(std::fabs(scaled) < 9.2e18))
                return fetchFailure(context_, errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}),
                                    type, scale);
            // A Double is multiplied by the target's scale and rounded, halves away from zero:
            // 2.345678 at scale 2 becomes 235, and 2.5 at scale 0 becomes 3. Exact values go from
            // one scale to the other without passing through floating point.
            __int128 raw = number.type == Type::Double ? static_cast<__int128>(std::llround(scaled))
                                                       : rescale(number.exact, number.scale, scale);
            // The limit applies to the scaled raw value, and the lower bound is one further from
            // zero: a Smallint takes -32768 to 32767.
            __int128 limit = type == Type::Smallint ? 32767 : type == Type::Integer ? INT32_MAX : INT64_MAX;
            if (raw > limit || raw < -limit - 1)
                return fetchFailure(context_, errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}),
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
            // Lengths are compared in characters, not bytes, so text with multi-byte characters is
            // not cut short.
            int64_t count = characterCount(text);
            if (count > length) {
                // A number or date whose text is too long is a conversion error and is never
                // shortened: 12345 does not become '123' in a CHAR(3).
                if (!isText(v)) return conversionError(text, type, 0, length);
                std::string kept = characters(text, 0, length);
                // Surplus blanks at the end may be dropped without an error: 'ab  ' fits
                // VARCHAR(2) as 'ab', whereas 'abc' fails with expected length 2 and actual length
                // 3. The tail starts at the byte size of the kept part.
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
                // The word is accepted in any case, with blanks around it, and for each of the
                // three target types.
                if (lower == "now") {
                    now(out.date, out.time);
                    ok = true;
                } else if (type == Type::Date) {
                    ok = parseDateText(text, out.date);
                } else if (type == Type::Time) {
                    ok = parseTimeText(text, out.time);
                } else {
                    // The first blank separates date from time. Without one the whole text must be
                    // a date, and out.time keeps its initial value.
                    size_t blank = text.find(' ');
                    ok = parseDateText(text.substr(0, blank), out.date) &&
                         (blank == std::string::npos || parseTimeText(trimBlanks(text.substr(blank)), out.time));
                }
                if (!ok) {
                    // The same bad text is an error of the statement when written as a literal,
                    // but an error of the fetched row when it comes through CAST.
                    if (literal) prepareFailure(-104, "conversion error from string \"" + text + "\"");
                    return conversionError(text, type);
                }
                return out;
            }
            if (v.type == Type::Timestamp || v.type == Type::Date || v.type == Type::Time) {
                // A date and a time have no part in common, so neither can be turned into the
                // other and the list is refused.
                if ((type == Type::Time && v.type == Type::Date) ||
                    (type == Type::Date && v.type == Type::Time))
                    throw Unsupported();
                out.date = v.date;
                // Clearing the time matters because DATEDIFF counts hours and smaller units from
                // date and time together: two timestamps of the same day, cast to DATE, must be 0
                // hours apart.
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
            // TRUE and FALSE are the two accepted texts, in any case and with blanks around them.
            // Numbers and dates end in a conversion error too, since they are not texts.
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
        // A positive number is the first version that has the function, so a later one makes the
        // name unknown to this server; 0 is an unknown name in any version. A negative number
        // marks a function the evaluator does not handle. call() asks before reading the
        // arguments, so an unknown name is reported ahead of faults inside them.
        int since = builtinSince(name);
        if (since == 0 || since > context_.version) functionUnknown(name);
        if (since < 0) throw Unsupported();
    }

    // Starts behind the opening parenthesis and consumes the closing one. An empty list is
    // allowed, but a comma must be followed by another expression.
    std::vector<SqlValue> arguments() {
        std::vector<SqlValue> list;
        if (acceptSymbol(")")) return list;
        for (;;) {
            list.push_back(expression());
            if (acceptSymbol(")")) return list;
            expectSymbol(",");
        }
    }

    // CAST returns early because castTo() names the item itself. Functions whose arguments are
    // separated by keywords have their own parsers, which also consume the closing parenthesis;
    // the others share arguments() and callBuiltin.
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
        else {
            std::vector<SqlValue> args = arguments();
            result = callBuiltin(context_, name, args);
        }
        // Operators and functions among the arguments have overwritten name_, so the outer
        // function's name is set last.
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
        // Checked before the null test, so a null of the wrong type is refused as well, including
        // a bare NULL.
        bool fits = datePart ? (v.type == Type::Date || v.type == Type::Timestamp)
                             : (v.type == Type::Time || v.type == Type::Timestamp);
        if (!fits) prepareFailure(-105, "Specified EXTRACT part does not exist in input datatype");
        Type type = Type::Smallint;
        // Seconds carry four decimals and milliseconds one, which needs more room than a Smallint;
        // the other parts are whole numbers.
        int scale = part == "SECOND" ? 4 : part == "MILLISECOND" ? 1 : 0;
        if (scale) type = Type::Integer;
        if (v.null) return nullOf(type, scale);
        // Time counts 1/10000 seconds, 36000000 to the hour. 12:34:56.789 is 452967890: hour 12,
        // minute 754 % 60 = 34, second 567890 at scale 4, millisecond 7890 at scale 1. For a TIME
        // value the date computed here goes unused.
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

    // Reads both POSITION(a IN b) and POSITION(a, b, start), where the start may be left out and
    // is then 1.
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
        // A start before the text counts as its first character.
        if (from < 1) from = 1;
        std::string rest = characters(b, from - 1, characterCount(b));
        size_t found = rest.find(a);
        if (found == std::string::npos) return integerResult(0);
        // The match is found as a byte offset and turned back into characters, then counted from
        // the start: for 'b' in 'abcb' from 3, the rest is 'cb' and the result is 3 + 1 = 4.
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
        // Without FOR the length is larger than what can remain, so the text is taken to its end.
        int64_t length = hasCount ? integerOf(count) : characterCount(text) + 1;
        if (length < 0) prepareFailure(-833, "Invalid length parameter to SUBSTRING");
        // SQL counts from 1 and characters() from 0: 'abcdef' FROM 2 FOR 3 gives 'bcd'. The
        // declared length stays that of the source text.
        return textValue(characters(text, start - 1, length), Type::Varchar, s.length);
    }

    SqlValue trim() {
        std::string mode = "BOTH";
        if (peekIsWord("LEADING") || peekIsWord("TRAILING") || peekIsWord("BOTH")) mode = word();
        SqlValue what = textValue(" ", Type::Char), value;
        // FROM directly after the optional mode means that blanks are trimmed. Otherwise the first
        // expression is either the text to cut or, when no FROM follows it, the value itself.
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
        // An empty text matches at any place without shortening the value, so the loops below
        // would not end.
        if (!cut.empty()) {
            // The cut text is removed as a whole, repeatedly, not as a set of characters: LEADING
            // 'ab' turns 'ababc' into 'c' but leaves 'aab' alone.
            if (mode != "TRAILING")
                while (text.compare(0, cut.size(), cut) == 0) text.erase(0, cut.size());
            // The size test comes first because the subtraction is unsigned and would wrap once
            // the text is shorter than the cut.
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
        // Without FOR as many characters are replaced as are placed.
        int64_t length = hasCount ? integerOf(count) : characterCount(placed);
        // Joins what precedes the start, the new text, and what follows the replaced stretch:
        // 'abcdef' PLACING 'XY' FROM 3 FOR 1 is 'ab' + 'XY' + 'def'.
        std::string result = characters(text, 0, start - 1) + placed +
                             characters(text, start - 1 + length, characterCount(text));
        return textValue(result);
    }

    static bool isUnit(const std::string& w) {
        return w == "YEAR" || w == "MONTH" || w == "WEEK" || w == "DAY" || w == "HOUR" ||
               w == "MINUTE" || w == "SECOND" || w == "MILLISECOND";
    }

    // Accepts DATEADD(DAY, 1, d) and DATEADD(1 DAY TO d). A unit word counts as the first form if
    // a comma follows; otherwise the position goes back to the mark and the text is read again as
    // an amount.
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
        // The type is checked before nulls, so a bare NULL as the date is refused, while a null
        // DATE gives a null DATE.
        if (value.type != Type::Date && value.type != Type::Timestamp && value.type != Type::Time)
            prepareFailure(-104, "Expression evaluation not supported");
        if (amount.null || value.null) return nullOf(value.type);
        SqlValue out = value;
        int64_t n = integerOf(amount);
        if (unit == "YEAR" || unit == "MONTH") {
            if (value.type == Type::Time) throw Unsupported();
            Civil c = civilOf(value.date);
            // Months are counted from year 0 with January as 0, so years and months share one sum:
            // 2024-01 plus 1 month is 24289, which splits into year 2024 and month 2.
            int64_t months = static_cast<int64_t>(c.year) * 12 + (c.month - 1) + (unit == "YEAR" ? 12 * n : n);
            // Division rounds down for negative counts as well, which keeps the month within 1 to
            // 12: -1 gives year -1 and month 12.
            int year = static_cast<int>(months >= 0 ? months / 12 : (months - 11) / 12);
            unsigned month = static_cast<unsigned>(months - static_cast<int64_t>(year) * 12 + 1);
            // A day the new month lacks is lowered until it survives the conversion to a day
            // number and back: January 31 plus one month ends on February 29 in 2024. Each month
            // has 28 days, so the loop can stop there.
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
        // The unit in ticks of 1/10000 second; the last case is the millisecond.
        int64_t ticks = unit == "HOUR" ? 36000000 : unit == "MINUTE" ? 600000
                        : unit == "SECOND" ? 10000 : 10;
        int64_t total = static_cast<int64_t>(value.time) + n * ticks;
        // Rounds down so that the time left is never negative: 01:00 minus 2 hours is -36000000
        // ticks, which makes -1 day and 23:00.
        int64_t days = total >= 0 ? total / ticksPerDay : (total - (ticksPerDay - 1)) / ticksPerDay;
        out.time = static_cast<uint32_t>(total - days * ticksPerDay);
        // A TIMESTAMP carries the extra days into its date. A TIME drops them and wraps around
        // midnight, so 23:00 plus 2 hours is 01:00.
        if (value.type == Type::Timestamp) out.date = static_cast<int32_t>(value.date + days);
        return out;
    }

    // Takes DATEDIFF(unit FROM a TO b) and DATEDIFF(unit, a, b). The result is b minus a, so it is
    // negative when b is earlier.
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
        // Years and months compare calendar fields and ignore the days: from 2023-12-31 to
        // 2024-01-01 is 1 year and also 1 month, 24289 - 24288.
        if (unit == "YEAR" || unit == "MONTH") {
            Civil x = civilOf(a.date), y = civilOf(b.date);
            value = unit == "YEAR" ? y.year - x.year
                                   : (static_cast<int64_t>(y.year) * 12 + y.month) -
                                         (static_cast<int64_t>(x.year) * 12 + x.month);
        } else if (unit == "DAY" || unit == "WEEK") {
            // Days compare dates and ignore the time of day. Weeks are whole groups of seven, cut
            // towards zero: 13 days are 1 week and -13 days are -1.
            value = static_cast<int64_t>(b.date) - a.date;
            if (unit == "WEEK") value /= 7;
        } else {
            // Smaller units are taken from the full distance in ticks and then cut to whole units,
            // so 10:59 to 11:01 is 0 hours but 2 minutes.
            int64_t ticks = (static_cast<int64_t>(b.date) - a.date) * ticksPerDay +
                            (static_cast<int64_t>(b.time) - a.time);
            int64_t per = unit == "HOUR" ? 36000000 : unit == "MINUTE" ? 600000
                          : unit == "SECOND" ? 10000 : 10;
            value = ticks / per;
        }
        return integerResult(value, Type::Bigint);
    }

    // Supplies the user and the server version, and receives the first conversion failure.
    EvalContext& context_;
    const std::string& text_;
    // Must not pass the end of text_: the symbol tests call compare() at this position, which
    // throws beyond the end but accepts the end itself.
    size_t pos_ = 0;
    std::string name_;  // the column name the server gives the item read last
};

}  // namespace

// Results are appended, so the caller passes empty vectors. A true result can still come with
// context.fetchFailure set: the list was understood, but a value in it failed. False means the
// list uses something the evaluator does not support.
bool evaluateSelectList(EvalContext& context, const std::string& list,
                        std::vector<SqlValue>& values, std::vector<std::string>& names) {
    try {
        Evaluator evaluator(context, list);
        evaluator.selectList(values, names);
        // Exceptions other than Unsupported are not caught here and reach the caller.
        return true;
    } catch (Unsupported&) {
        // Items read before the refusal, and any failure they recorded, are discarded so that the
        // caller does not see half a row.
        values.clear();
        names.clear();
        context.fetchFailure.clear();
        return false;
    }
}

}  // namespace testclient
