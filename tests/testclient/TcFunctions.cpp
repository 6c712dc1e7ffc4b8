// The built-in functions of the emulated server that take a plain argument list: texts,
// numbers, the choice functions and the context variables, with the result types and the
// errors of a server of this family.
#include "tests/testclient/TcSqlValues.h"

#include <cctype>
#include <cmath>
#include <random>

namespace testclient {
namespace sqleval {

namespace {

// One null among the arguments is enough; an empty list counts as having none. Callers ask this
// before reading any value and answer with a null of the type that the function would otherwise
// return.
bool anyNull(const std::vector<SqlValue>& args) {
    for (const SqlValue& a : args)
        if (a.null) return true;
    return false;
}

// Both bounds are inclusive. Callers index args directly after this call, so it has to come first
// in each branch, and they rely on prepareFailure not returning.
void argumentCount(const std::string& name, const std::vector<SqlValue>& args, size_t least,
                   size_t most) {
    if (args.size() < least || args.size() > most)
        prepareFailure(-170, "Invalid number of arguments for " + name);
}

std::string textArg(const std::vector<SqlValue>& args, size_t i) { return textOf(args[i]); }

// Shared shape of the one-argument functions: count, then null, then the conversion to double. The
// result is a Double whatever numeric type came in, and f is never called for a null.
SqlValue mathematical(const std::string& name, const std::vector<SqlValue>& args,
                      double (*f)(double)) {
    argumentCount(name, args, 1, 1);
    if (anyNull(args)) return nullOf(Type::Double);
    return doubleValue(f(realOfArgument(args[0])));
}

// Each group answers the names it knows and sets `known`; false for another name.
SqlValue textFunction(EvalContext& context, const std::string& name,
                      const std::vector<SqlValue>& args, bool& known) {
    // Set at the start so that every early return below reports the name as handled; only falling
    // through to the end clears it again. A new branch must therefore stand before that reset.
    known = true;
    if (name == "CHAR_LENGTH" || name == "CHARACTER_LENGTH" || name == "OCTET_LENGTH" ||
        name == "BIT_LENGTH") {
        argumentCount(name, args, 1, 1);
        if (anyNull(args)) return nullOf(Type::Integer);
        std::string s = textArg(args, 0);
        int64_t bytes = static_cast<int64_t>(s.size());
        // For 'abc' this gives 3 bytes, 24 bits and 3 characters. The character count can be lower
        // than the byte count once a character takes several bytes.
        return integerResult(name == "OCTET_LENGTH" ? bytes
                             : name == "BIT_LENGTH" ? 8 * bytes : characterCount(s));
    }
    if (name == "ASCII_VAL") {
        argumentCount(name, args, 1, 1);
        if (anyNull(args)) return nullOf(Type::Smallint);
        std::string s = textArg(args, 0);
        // The cast through unsigned char keeps bytes above 127 positive: byte 0xE9 gives 233,
        // where a signed char would give -23. An empty text gives 0, which also avoids reading a
        // first byte that is not there.
        return integerResult(s.empty() ? 0 : static_cast<unsigned char>(s[0]), Type::Smallint);
    }
    if (name == "ASCII_CHAR") {
        argumentCount(name, args, 1, 1);
        if (anyNull(args)) return nullOf(Type::Char);
        int64_t code = integerOf(args[0]);
        // The result is a single byte, so codes from 0 to 255 pass and 256 fails. The check must
        // precede the narrowing cast below, which would silently turn 256 into 0.
        if (code < 0 || code > 255) return fetchFailure(context, errorVector(isc_arith_except, {isc_arg_gds, tcNumericOutOfRange}), Type::Char);
        return textValue(std::string(1, static_cast<char>(code)), Type::Char, 1);
    }
    if (name == "LEFT" || name == "RIGHT") {
        argumentCount(name, args, 2, 2);
        if (anyNull(args)) return nullOf(Type::Varchar);
        std::string s = textArg(args, 0);
        int64_t n = integerOf(args[1]);
        int64_t total = characterCount(s);
        // Without this limit RIGHT('abc', 5) would start at position -2; with it n becomes 3 and
        // the whole text comes back.
        if (n > total) n = total;
        return textValue(name == "LEFT" ? characters(s, 0, n) : characters(s, total - n, n));
    }
    if (name == "LPAD" || name == "RPAD") {
        argumentCount(name, args, 2, 3);
        if (anyNull(args)) return nullOf(Type::Varchar);
        std::string s = textArg(args, 0), pad = args.size() > 2 ? textArg(args, 2) : " ";
        int64_t n = integerOf(args[1]);
        int64_t have = characterCount(s);
        // A text that is already long enough is cut from its end, for LPAD as well: LPAD('abcdef',
        // 4) gives 'abcd'. The test for an empty pad also protects the loop below, which would
        // never end if each round added nothing.
        if (n <= have || pad.empty()) return textValue(characters(s, 0, n), Type::Varchar, n);
        std::string fill;
        while (characterCount(fill) < n - have) fill += pad;
        // Whole copies of the pad may overshoot. LPAD('7', 6, 'ab') needs 5 characters, collects
        // 'ababab', cuts it to 'ababa' and returns 'ababa7'.
        fill = characters(fill, 0, n - have);
        return textValue(name == "LPAD" ? fill + s : s + fill, Type::Varchar, n);
    }
    if (name == "REPLACE") {
        argumentCount(name, args, 3, 3);
        if (anyNull(args)) return nullOf(Type::Varchar);
        std::string s = textArg(args, 0), find = textArg(args, 1), with = textArg(args, 2);
        // An empty search text would be found at every position without moving on, so the loop
        // below would not end.
        if (find.empty()) return textValue(s);
        std::string out;
        for (size_t at = 0;;) {
            size_t hit = s.find(find, at);
            if (hit == std::string::npos) {
                out += s.substr(at);
                break;
            }
            out += s.substr(at, hit - at) + with;
            // The search goes on behind the hit in the source text, so inserted text is not
            // searched again. REPLACE('aaa', 'aa', 'b') gives 'ba', and replacing 'a' with 'aa'
            // still ends.
            at = hit + find.size();
        }
        return textValue(out);
    }
    if (name == "LOWER" || name == "UPPER" || name == "REVERSE") {
        argumentCount(name, args, 1, 1);
        if (anyNull(args)) return nullOf(Type::Varchar);
        std::string s = textArg(args, 0);
        if (name == "REVERSE") {
            std::string out;
            // Reversal moves whole characters, so the bytes inside a multi-byte character keep
            // their order. The last character has no following start and runs to the end of the
            // text.
            std::vector<size_t> starts = characterStarts(s);
            for (size_t i = starts.size(); i-- > 0;)
                out += s.substr(starts[i], (i + 1 < starts.size() ? starts[i + 1] : s.size()) - starts[i]);
            return textValue(out);
        }
        for (char& c : s)
            c = static_cast<char>(name == "LOWER" ? tolower(static_cast<unsigned char>(c))
                                                  : toupper(static_cast<unsigned char>(c)));
        // Changing case byte by byte leaves the size alone, so the declared length of the argument
        // still fits. CHAR stays CHAR; any other type becomes VARCHAR.
        return textValue(s, args[0].type == Type::Char ? Type::Char : Type::Varchar, args[0].length);
    }
    known = false;
    return SqlValue();
}

// Unlike the text functions, COALESCE, NULLIF and DECODE cannot give up at the first null, so they
// test their arguments one by one.
SqlValue choiceFunction(EvalContext& context, const std::string& name,
                        const std::vector<SqlValue>& args, bool& known) {
    known = true;
    if (name == "COALESCE") {
        if (args.size() < 2) prepareFailure(-170, "Invalid number of arguments for COALESCE");
        for (const SqlValue& a : args)
            if (!a.null) return a;
        // With nothing but nulls the first argument is returned, so that the null still has a
        // type.
        return args[0];
    }
    if (name == "NULLIF") {
        argumentCount(name, args, 2, 2);
        // compareValues sees only two non-null values. A null second argument therefore leaves the
        // first one unchanged, and a null result keeps the first argument's type.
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
        // Arguments are the tested value, then pairs of search and result, then an optional
        // default, so an even count means that a default is present. With 6 arguments the results
        // are at 2 and 4 and the default at 5. A single result that is not CHAR, even a number,
        // clears allChar.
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
        // The bound i + 1 keeps a trailing default from being taken for a search value: with 6
        // arguments i stops after 3. A null matches nothing, not even another null, so it leads to
        // the default.
        for (size_t i = 1; i + 1 < args.size(); i += 2)
            if (!args[0].null && !args[i].null && compareValues(args[0], args[i]) == 0)
                return common(args[i + 1]);
        if (args.size() % 2 == 0) return common(args.back());
        // No match and no default: the first result lends its type to the null, with the common
        // text type and length applied.
        SqlValue out = common(args[2]);
        out.null = true;
        return out;
    }
    if (name == "RDB$GET_CONTEXT") {
        argumentCount(name, args, 2, 2);
        if (anyNull(args)) return nullOf(Type::Varchar, 0, 255);
        // Blanks around both names are dropped, but the comparison is case-sensitive. An unknown
        // namespace or variable yields a null, not an error, with the same declared length of 255
        // as a found value.
        std::string space = trimBlanks(textArg(args, 0)), variable = trimBlanks(textArg(args, 1));
        if (space == "SYSTEM" && variable == "DB_NAME") return textValue(context.databasePath, Type::Varchar, 255);
        if (space == "SYSTEM" && variable == "CURRENT_USER") return textValue(context.user, Type::Varchar, 255);
        return nullOf(Type::Varchar, 0, 255);
    }
    known = false;
    return SqlValue();
}

SqlValue numberFunction(EvalContext& context, const std::string& name,
                        const std::vector<SqlValue>& args, bool& known) {
    known = true;
    if (name == "ABS") {
        argumentCount(name, args, 1, 1);
        SqlValue v = args[0];
        if (!isNumber(v)) throw Unsupported();
        // A null passes through with the argument's own type and scale. INT64_MIN is refused
        // because its positive counterpart does not fit in 64 bits.
        if (!v.null) {
            if (v.type == Type::Double) v.real = std::fabs(v.real);
            else if (v.exact == INT64_MIN) throw Unsupported();
            else if (v.exact < 0) v.exact = -v.exact;
        }
        return v;
    }
    if (name == "SIGN") {
        argumentCount(name, args, 1, 1);
        if (anyNull(args)) return nullOf(Type::Smallint);
        double x = realOfArgument(args[0]);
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
        // An exact number is held as an integer with a decimal scale, and C++ division cuts toward
        // zero. For -12.5, stored as -125 with scale 1, whole is -12 and rest is -5: FLOOR steps
        // down to -13 while CEIL keeps -12.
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
        // Tested before the remainder is taken, since % by zero is undefined in C++.
        if (b == 0)
            return fetchFailure(context, errorVector(isc_arith_except, {isc_arg_gds, tcIntegerDivideByZero}), Type::Integer);
        // The remainder takes the sign of the dividend, so MOD(-7, 3) is -1. Only the first
        // argument decides whether the result is a Bigint.
        return integerResult(a % b, args[0].type == Type::Bigint ? Type::Bigint : Type::Integer);
    }
    if (name == "POWER") {
        argumentCount(name, args, 2, 2);
        if (anyNull(args)) return nullOf(Type::Double);
        return doubleValue(std::pow(realOfArgument(args[0]), realOfArgument(args[1])));
    }
    if (name == "SQRT") return mathematical(name, args, std::sqrt);
    if (name == "EXP") return mathematical(name, args, std::exp);
    if (name == "LN") return mathematical(name, args, std::log);
    if (name == "LOG10") return mathematical(name, args, std::log10);
    if (name == "SIN") return mathematical(name, args, std::sin);
    if (name == "COS") return mathematical(name, args, std::cos);
    if (name == "TAN") return mathematical(name, args, std::tan);
    if (name == "ASIN") return mathematical(name, args, std::asin);
    if (name == "ACOS") return mathematical(name, args, std::acos);
    if (name == "ATAN") return mathematical(name, args, std::atan);
    if (name == "COT") {
        argumentCount(name, args, 1, 1);
        if (anyNull(args)) return nullOf(Type::Double);
        return doubleValue(1.0 / std::tan(realOfArgument(args[0])));
    }
    if (name == "LOG") {
        // The base comes first.
        argumentCount(name, args, 2, 2);
        if (anyNull(args)) return nullOf(Type::Double);
        // Change of base by natural logarithms: LOG(2, 8) is ln 8 / ln 2, about 3.
        return doubleValue(std::log(realOfArgument(args[1])) / std::log(realOfArgument(args[0])));
    }
    if (name == "ATAN2") {
        argumentCount(name, args, 2, 2);
        if (anyNull(args)) return nullOf(Type::Double);
        return doubleValue(std::atan2(realOfArgument(args[0]), realOfArgument(args[1])));
    }
    if (name == "PI") {
        argumentCount(name, args, 0, 0);
        return doubleValue(M_PI);
    }
    if (name == "RAND") {
        argumentCount(name, args, 0, 0);
        // The fixed seed makes the sequence repeat from one run of the program to the next. The
        // generator is static, so all contexts draw from the same sequence.
        static std::mt19937_64 generator(12345);
        return doubleValue(std::uniform_real_distribution<double>(0.0, 1.0)(generator));
    }
    if (name == "ROUND" || name == "TRUNC") {
        argumentCount(name, args, 1, 2);
        SqlValue v = args[0];
        if (!isNumber(v)) throw Unsupported();
        // A null digit count is read as 0 here only so that integerOf is not called on it; the
        // next test turns the whole result into a null.
        int digits = args.size() > 1 && !args[1].null ? static_cast<int>(integerOf(args[1])) : 0;
        bool round = name == "ROUND";
        if (v.null || (args.size() > 1 && args[1].null)) return nullOf(v.type, v.scale);
        if (v.type == Type::Double) {
            // Shift, round, shift back: 2.25 with one digit becomes 22.5, then 23, then 2.3.
            // Negative digits give a factor below 1 and so round left of the decimal point.
            double factor = std::pow(10.0, digits);
            v.real = (round ? std::round(v.real * factor) : std::trunc(v.real * factor)) / factor;
            return v;
        }
        // With a digit count the argument's scale is kept and the cut places become zeros; without
        // one the result is a whole number of scale 0.
        int scale = args.size() > 1 ? v.scale : 0;
        // 10^18 is the largest power of ten that fits in 64 bits, and twice a rest below it still
        // fits too.
        if (v.scale - digits > 18) throw Unsupported();
        if (digits < v.scale) {
            int64_t unit = power10(v.scale - digits);
            int64_t whole = v.exact / unit, rest = v.exact % unit;
            // Halves go away from zero. ROUND(12.345, 2) has 12345 at scale 3 and unit 10: whole
            // 1234, rest 5, so 1235 and then 12350. The sign comes from v.exact because whole may
            // be 0: -0.5 has whole 0 and must become -1.
            if (round && 2 * (rest < 0 ? -rest : rest) >= unit) whole += v.exact < 0 ? -1 : 1;
            v.exact = whole * unit;
        }
        // By now the places beyond the requested digits are zeros, so going to scale 0 in the
        // one-argument form loses nothing: 12.345 has become 12000 and ends as 12.
        v.exact = static_cast<int64_t>(rescale(v.exact, v.scale, scale));
        v.scale = scale;
        v.type = Type::Bigint;
        return v;
    }
    known = false;
    return SqlValue();
}

}  // namespace

// The groups are asked in turn until one sets known. That flag decides, not the value, since a
// null is a valid answer; the placeholder from a group that does not know the name is overwritten
// or dropped by the throw.
SqlValue callBuiltin(EvalContext& context, const std::string& name, std::vector<SqlValue>& args) {
    bool known = false;
    SqlValue result = textFunction(context, name, args, known);
    if (!known) result = choiceFunction(context, name, args, known);
    if (!known) result = numberFunction(context, name, args, known);
    if (!known) throw Unsupported();  // a built-in this emulation does not evaluate
    return result;
}

}  // namespace sqleval
}  // namespace testclient
