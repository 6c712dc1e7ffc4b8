// The values the emulated server computes with (TcExpressions.cpp, TcFunctions.cpp): dates as
// the server's day numbers, texts counted in UTF-8 characters, exact numbers with a scale, the
// conversions between them, and the errors the server reports for them.
#ifndef DURODE_TC_SQL_VALUES_H
#define DURODE_TC_SQL_VALUES_H

#include "tests/testclient/TcServerSql.h"

namespace testclient {
namespace sqleval {

using Type = SqlValue::Type;

// Server error codes of evaluation failures (the arithmetic ones are the test client's shared
// codes: tcNumericOutOfRange, tcIntegerDivideByZero, tcFloatDivideByZero).
constexpr ISC_STATUS tcExpectedLength = tcTruncationLimits;  // expected length @1, actual @2
constexpr ISC_STATUS tcFunctionUnknown = 335544586;

// Something the emulation does not know: the statement is answered as without evaluation.
struct Unsupported {};

ISC_STATUS textArgument(const std::string& text);
// A refusal at prepare: the SQL code and the message text.
[[noreturn]] void prepareFailure(long sqlcode, const std::string& message);
[[noreturn]] void functionUnknown(const std::string& name);
// A failure when the row is fetched: kept in the context (the first one counts); the value is
// a NULL of the type.
SqlValue fetchFailure(EvalContext& context, const Vector& status, Type type, int scale = 0,
                      int length = 1);

// Dates: day 0 is 1858-11-17; times in 1/10000 s.
constexpr uint32_t ticksPerDay = 864000000;
struct Civil {
    int year;
    unsigned month, day;
};
int32_t dayNumber(int year, unsigned month, unsigned day);
Civil civilOf(int32_t date);
int weekdayOf(int32_t date);  // 0 on Sunday
int yeardayOf(int32_t date);  // 0 on January 1st
int isoWeekOf(int32_t date);
void now(int32_t& date, uint32_t& time);
std::string formatDate(int32_t date);
std::string formatTime(uint32_t time);
// "YYYY-MM-DD" or the words of the current date; "HH:MM:SS[.ffff]".
bool parseDateText(std::string text, int32_t& date);
bool parseTimeText(const std::string& text, uint32_t& time);

// Texts in UTF-8.
std::vector<size_t> characterStarts(const std::string& text);
int64_t characterCount(const std::string& text);
// Characters [from, from + count) of the text, 0-based, clipped to it.
std::string characters(const std::string& text, int64_t from, int64_t count);
std::string trimBlanks(const std::string& text);

// Values.
int64_t power10(int n);
bool isExact(const SqlValue& v);
bool isNumber(const SqlValue& v);
bool isText(const SqlValue& v);
SqlValue nullOf(Type type, int scale = 0, int length = 1);
SqlValue exactValue(int64_t raw, int scale, Type type = Type::Bigint);
SqlValue doubleValue(double real);
SqlValue textValue(const std::string& text, Type type = Type::Varchar, int64_t length = -1);
SqlValue integerResult(int64_t value, Type type = Type::Integer);
double realOf(const SqlValue& v);
// The value as the server writes it as text (a CHAR with its padding).
std::string textOf(const SqlValue& v);
// A text read as a number: exact unless it has an exponent. False when it is none.
bool numberOfText(const std::string& text, SqlValue& out);
// The raw value of an exact number at another scale, rounded half away from zero.
__int128 rescale(__int128 raw, int from, int to);
// A whole number from a number or a numeric text (Unsupported for anything else).
int64_t integerOf(const SqlValue& v);
double realOfArgument(const SqlValue& v);
// Equality and order as the server compares: numbers by value, texts without trailing blanks.
int compareValues(const SqlValue& a, const SqlValue& b);

// The built-in functions called with a plain argument list, applied to evaluated arguments
// (Unsupported for a name this emulation does not evaluate).
SqlValue callBuiltin(EvalContext& context, const std::string& name, std::vector<SqlValue>& args);

}  // namespace sqleval
}  // namespace testclient

#endif
