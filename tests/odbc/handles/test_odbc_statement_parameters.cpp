// Statement parameters against the test client library (which converts what it receives as the
// server does): binding refusals and defaults, the count and marker checks, NULLs, arrays of
// every fixed-size C type column-wise (whatever BufferLength says) and row-wise at bind
// offsets, rows that fail with the others still run, ignored rows, data at execution for a
// varchar and a 200,000-byte blob in pieces, alone and within an array, SQLCancel during a
// data-at-execution sequence, and the output values of a procedure call.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "odbc/handles/OdbcError.h"
#include "tests/support/OdbcHandleTestSupport.h"
#include "tests/support/ParamTestSupport.h"

using namespace handletest;
using paramtest::param;
using paramtest::scriptParams;
using paramtest::sentParam;
using testclient::StatementScript;

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the object representation in host byte order, so the same helper builds the application's
// buffers and the bytes expected at the server. T must be trivially copyable. Naming T explicitly
// fixes the width: bytesOf<int32_t>(3) is four bytes whatever type the argument had.
template <typename T>
std::string bytesOf(T value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(&bytes[0], &value, sizeof value);
    return bytes;
}

// Built from the iterator pair and not from a C string, so zero bytes inside a binary value stay
// part of the comparison.
std::string sentBytes(const paramtest::SentParam& sent)
{
    return std::string(sent.data.begin(), sent.data.end());
}

// The parts of an error record that the array tests check. The row is counted from 1, so a failure
// in element 3 of the bound arrays appears as row 4.
struct Diagnostic {
    std::string state;
    SQLLEN row;
};

// Follows the handle's linked list from its head and copies each record, so the order of the
// result is the order of the list and the handle keeps its errors.
std::vector<Diagnostic> diagnostics(OdbcObject& handle)
{
    std::vector<Diagnostic> out;
    for (OdbcError* error = handle.errors; error; error = error->next)
        out.push_back({error->sqlState, error->rowNumber});
    return out;
}

// Shared steps for the tests below: script and prepare a statement, bind with short argument
// lists, set the array attributes, and count what reached the server.
class StatementParameters : public OdbcHandleTest {
protected:
    // The script is registered before sqlPrepare so that the client library can describe the
    // markers when the text arrives. One affected row is scripted for an execution. The check is
    // an EXPECT because gtest's fatal ASSERT macros cannot be used in a function that returns a
    // value.
    OdbcStatement* prepared(const char* text, const std::vector<TcColumn>& params, int type = 2)
    {
        int script = scriptParams(text, params, type);
        client().tc_sql_counts(script, 1, 0, 0, 0);
        OdbcStatement* made = statement();
        EXPECT_EQ(SQL_SUCCESS, made->sqlPrepare(sql(text), SQL_NTS)) << text;
        return made;
    }

    // Column size and decimal digits are passed as 0; tests that need them call sqlBindParameter
    // directly. The value and the indicator are bound by address, and tests change them between
    // binding and execution, so both must outlive the last execution that uses them.
    static SQLRETURN bind(OdbcStatement* on, int number, int cType, int sqlType, void* value,
                          SQLLEN bufferLength, SQLLEN* indicator, int io = SQL_PARAM_INPUT)
    {
        return on->sqlBindParameter(number, io, cType, sqlType, 0, 0, value, bufferLength, indicator);
    }

    // A bindType of 0 means column-wise binding, and another value is the distance in bytes from
    // one row to the next. Integers travel inside the pointer argument, while processed, status
    // and offset are real addresses that are used during execution and must still be valid then.
    // Leaving offset out sets a null pointer, which clears an earlier bind offset.
    static void arrayOf(OdbcStatement* on, SQLULEN rows, SQLULEN* processed, SQLUSMALLINT* status,
                        SQLINTEGER bindType = 0, SQLLEN* offset = nullptr)
    {
        on->sqlSetStmtAttr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
        on->sqlSetStmtAttr(SQL_ATTR_PARAMS_PROCESSED_PTR, processed, 0);
        on->sqlSetStmtAttr(SQL_ATTR_PARAM_STATUS_PTR, status, 0);
        on->sqlSetStmtAttr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(bindType)), 0);
        on->sqlSetStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, offset, 0);
    }

    // Every row of a parameter array that reaches the server is a call of its own, so this counts
    // rows and not calls of sqlExecute. The count runs over the statements of a test until the
    // client library is reset.
    static int executions() { return calls("isc_dsql_execute2"); }
};

TEST_F(StatementParameters, BindingRefusalsAndDefaultTypes)
{
    // One integer input marker is enough: the refusals aim at parameter 0 or 1, and the defaults
    // further down use number 2.
    OdbcStatement* insert = prepared("insert into t values (?)", {param(497, 0, 0, 4)});
    SQLINTEGER value = 0;
    SQLLEN indicator = 0;
    // Each entry has one thing wrong with it: the number lies below the first parameter, the C
    // type is unknown, or the direction does not fit. The last entry is refused only because the
    // statement is already prepared; an unprepared statement accepts the same binding, as the next
    // test shows.
    struct Refusal {
        int number, io, cType;
        const char* state;
    } refusals[] = {
        {0, SQL_PARAM_INPUT, SQL_C_SLONG, "S1093"},
        {1, SQL_PARAM_INPUT, 1234, "S1C00"},
        {1, 3, SQL_C_SLONG, "HY105"},
        // An input marker returns nothing.
        {1, SQL_PARAM_OUTPUT, SQL_C_SLONG, "HY105"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.state);
        EXPECT_EQ(SQL_ERROR, insert->sqlBindParameter(r.number, r.io, r.cType, SQL_INTEGER, 0, 0,
                                                      &value, 0, &indicator));
        // The whole list is compared, so this also checks that each call drops the errors of the
        // call before it.
        EXPECT_EQ(States{r.state}, states(*insert));
    }

    // The C type that SQL_C_DEFAULT has to become for each SQL type. SQL_BIGINT is the entry to
    // watch: its default is character data and not a 64-bit integer.
    struct Default {
        int sqlType;
        short cType;
    } defaults[] = {{SQL_INTEGER, SQL_C_SLONG},      {SQL_SMALLINT, SQL_C_SSHORT},
                    {SQL_WVARCHAR, SQL_C_WCHAR},     {SQL_VARCHAR, SQL_C_CHAR},
                    {SQL_TYPE_DATE, SQL_C_TYPE_DATE}, {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
                    {SQL_TINYINT, SQL_C_STINYINT},   {SQL_BIGINT, SQL_C_CHAR},
                    {SQL_DOUBLE, SQL_C_DOUBLE},      {SQL_REAL, SQL_C_FLOAT},
                    {SQL_LONGVARBINARY, SQL_C_BINARY}, {SQL_BIT, SQL_C_BIT}};
    for (const Default& d : defaults) {
        SCOPED_TRACE(d.sqlType);
        // Parameter 2 has no marker in this statement. Binding it succeeds because the number is
        // compared with the markers at execution and not here, and binding it again replaces the
        // previous type.
        ASSERT_EQ(SQL_SUCCESS, insert->sqlBindParameter(2, SQL_PARAM_INPUT, SQL_C_DEFAULT, d.sqlType,
                                                        10, 0, &value, 0, &indicator));
        // The resolved type is read from the application parameter descriptor, whose record number
        // is the parameter number.
        EXPECT_EQ(d.cType, insert->apd->getDescRecord(2)->conciseType);
    }
}

TEST_F(StatementParameters, MarkersWithoutBindingsNeverReachTheServer)
{
    // Three markers are described but only two get bindings at first, so the missing one is the
    // last.
    OdbcStatement* insert = prepared("insert into t values (?, ?, ?)",
                                     {param(497, 0, 0, 4), param(497, 0, 0, 4), param(497, 0, 0, 4)});
    SQLINTEGER values[3] = {1, 2, 3};
    SQLLEN indicators[3] = {0, 0, 0};
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_SLONG, SQL_INTEGER, &values[0], 0, &indicators[0]));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_SLONG, SQL_INTEGER, &values[1], 0, &indicators[1]));
    // The check comes before any row is sent, so the two bound values do not reach the server on
    // their own.
    EXPECT_EQ(SQL_ERROR, insert->sqlExecute());
    EXPECT_EQ(States{"07002"}, states(*insert));
    EXPECT_EQ(0, executions());

    // Bound as an output before the statement was known: refused at execution.
    OdbcStatement* other = statement();
    // Nothing is prepared on this statement yet, so there is no marker to compare the direction
    // with and the binding is accepted.
    ASSERT_EQ(SQL_SUCCESS, bind(other, 1, SQL_C_SLONG, SQL_INTEGER, &values[0], 0, &indicators[0],
                                SQL_PARAM_OUTPUT));
    scriptParams("insert into u values (?)", {param(497, 0, 0, 4)});
    // Preparing does not go back over existing bindings, so it succeeds and the mismatch comes out
    // in sqlExecute.
    ASSERT_EQ(SQL_SUCCESS, other->sqlPrepare(sql("insert into u values (?)"), SQL_NTS));
    EXPECT_EQ(SQL_ERROR, other->sqlExecute());
    EXPECT_EQ(States{"07009"}, states(*other));
    EXPECT_EQ(0, executions());

    // The refused execution left the statement prepared and its first two bindings in place, so
    // adding the third is enough to run it.
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 3, SQL_C_SLONG, SQL_INTEGER, &values[2], 0, &indicators[2]));
    EXPECT_EQ(SQL_SUCCESS, insert->sqlExecute());
    ASSERT_EQ(1, executions());
    // sentParam counts parameters from 0, so index 2 is the third marker. Without a second
    // argument it reads the latest execution.
    EXPECT_EQ(bytesOf<int32_t>(3), sentBytes(sentParam(2)));
}

TEST_F(StatementParameters, NullsAndMissingData)
{
    OdbcStatement* insert = prepared("insert into t values (?, ?)",
                                     {param(497, 0, 0, 4), param(449, 0, 4, 40)});
    // SQL_NULL_DATA in the indicator makes the parameter NULL, and SQL_NTS has the length taken
    // from the terminator, which gives 5 for the text below.
    SQLLEN nullIndicator = SQL_NULL_DATA, textIndicator = SQL_NTS;
    char text[] = "hello";
    // A NULL needs no data pointer.
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_SLONG, SQL_INTEGER, nullptr, 0, &nullIndicator));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_CHAR, SQL_VARCHAR, text, sizeof text, &textIndicator));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlExecute());
    EXPECT_TRUE(sentParam(0).isNull());
    EXPECT_EQ("hello", sentBytes(sentParam(1)));

    // Neither a value nor NULL: nothing an earlier execution left is sent instead.
    SQLLEN notNull = 0;
    // An indicator of 0 is an ordinary length and not a NULL mark, so a null data pointer leaves
    // the parameter without a value. The execution before this one sent NULL for the same
    // parameter, and that must not be reused.
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_SLONG, SQL_INTEGER, nullptr, 0, &notNull));
    EXPECT_EQ(SQL_ERROR, insert->sqlExecute());
    EXPECT_EQ(States{"HY009"}, states(*insert));
    // Still the one execution from above: the refusal happened in the driver.
    EXPECT_EQ(1, executions());
}

// --- arrays ---

struct FixedType {
    const char* name;
    short cType;
    // Bytes of one element in the application's array. Column-wise rows are placed this far apart
    // in the test's buffer, whatever BufferLength is passed to the bind.
    size_t size;
    // The marker as the server describes it. It may be wider than the C type: the one-byte tiny
    // integers go to a two-byte marker, so their expected bytes differ from the bound ones.
    TcColumn server;
    std::function<std::string(int)> value;  // the application's bytes of row r
    std::function<std::string(int)> sent;   // what the server receives for row r
};

// Days since 1858-11-17 of a civil date.
int32_t serverDay(int year, unsigned month, unsigned day)
{
    // Counts days in the proleptic Gregorian calendar with years that begin in March, so a leap
    // day is the last day of its year and the month lengths follow one formula. For 2024-01-01:
    // year 2023, era 5, year of era 23, day of year 306, day of era 8706, result 19723.
    auto fromCivil = [](long long y, unsigned m, unsigned d) {
        y -= m <= 2;
        // Integer division truncates towards zero, so a negative year is moved down by 399 first
        // to get the floor. Without that, year -1 would land in era 0 and the year of era below
        // would not be in 0 to 399.
        const long long era = (y >= 0 ? y : y - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(y - era * 400);
        // March counts as month 0 and February as month 11. (153 * month + 2) / 5 gives the days
        // before a month: 0 for March, 31 for April, 61 for May. The -3 is converted to unsigned,
        // and the wrapped sum still gives the right month.
        const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        // Each fourth year adds a day and each hundredth takes it back. The extra leap day of the
        // 400-year cycle is the last day of the era and so needs no term here.
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        // An era of 400 years has 146097 days. Subtracting 719468 makes 1970-01-01 day 0.
        return era * 146097 + static_cast<long long>(doe) - 719468;
    };
    // The shift to 1970 cancels out in the difference. 1858-11-17 is day -40587 and 2024-01-01 is
    // day 19723, so the server's day for row 0 is 60310.
    return static_cast<int32_t>(fromCivil(year, month, day) - fromCivil(1858, 11, 17));
}

SQL_DATE_STRUCT dateOfRow(int r)
{
    // Months are filled only up to day 28, so the date exists in any month. Row 27 is 2024-01-28,
    // row 28 is 2024-02-01 and row 49 is 2024-02-22. Rows from 336 on would give month 13.
    return {2024, static_cast<SQLUSMALLINT>(1 + r / 28), static_cast<SQLUSMALLINT>(1 + r % 28)};
}

SQL_TIME_STRUCT timeOfRow(int r)
{
    // Valid for rows 0 to 59, since the minute is the row and the second is 59 minus the row.
    // Minute and second run in opposite directions, so swapped fields would show in nearly every
    // row; row 49 is 01:49:10.
    return {static_cast<SQLUSMALLINT>(r % 24), static_cast<SQLUSMALLINT>(r),
            static_cast<SQLUSMALLINT>(59 - r)};
}

uint32_t serverTime(const SQL_TIME_STRUCT& t)
{
    // The server counts a time in ten-thousandths of a second since midnight. Row 1 is 01:01:58,
    // which is 3718 seconds or 37180000 units. The last second of a day is 863990000, well within
    // 32 bits.
    return ((t.hour * 60u + t.minute) * 60u + t.second) * 10000u;
}

std::vector<FixedType> fixedTypes()
{
    // Each entry pairs the bytes placed in the application's buffer with the bytes expected at the
    // server, worked out here without the driver's conversions. The unsigned tiny integer starts
    // at 200, so reading it as signed would turn it negative and fail. Keep the value functions in
    // range for the number of rows used below.
    return {
        {"TYPE_DATE", SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT), param(571, 0, 0, 4),
         [](int r) { return bytesOf(dateOfRow(r)); },
         [](int r) {
             SQL_DATE_STRUCT d = dateOfRow(r);
             return bytesOf<int32_t>(serverDay(d.year, d.month, d.day));
         }},
        {"TYPE_TIME", SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT), param(561, 0, 0, 4),
         [](int r) { return bytesOf(timeOfRow(r)); },
         [](int r) { return bytesOf<uint32_t>(serverTime(timeOfRow(r))); }},
        {"TYPE_TIMESTAMP", SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT), param(511, 0, 0, 8),
         [](int r) {
             // The fraction of an ODBC timestamp is in nanoseconds, so r * 100000 is r
             // ten-thousandths of a second, the server's unit. Row 3 has a fraction of 300000 and
             // is expected to add 3 units. A finer fraction could not be expected back exactly.
             SQL_DATE_STRUCT d = dateOfRow(r);
             SQL_TIME_STRUCT t = timeOfRow(r);
             SQL_TIMESTAMP_STRUCT stamp = {d.year, d.month, d.day, t.hour, t.minute, t.second,
                                           static_cast<SQLUINTEGER>(r) * 100000u};
             return bytesOf(stamp);
         },
         [](int r) {
             // A server timestamp is the day number followed by the time of day, four bytes each.
             // The fraction adds r units to the time.
             SQL_DATE_STRUCT d = dateOfRow(r);
             return bytesOf<int32_t>(serverDay(d.year, d.month, d.day)) +
                    bytesOf<uint32_t>(serverTime(timeOfRow(r)) + static_cast<uint32_t>(r));
         }},
        {"STINYINT", SQL_C_STINYINT, 1, param(501, 0, 0, 2),
         [](int r) { return bytesOf<int8_t>(static_cast<int8_t>(r + 70)); },
         [](int r) { return bytesOf<int16_t>(static_cast<int16_t>(r + 70)); }},
        {"UTINYINT", SQL_C_UTINYINT, 1, param(501, 0, 0, 2),
         [](int r) { return bytesOf<uint8_t>(static_cast<uint8_t>(200 + r)); },
         [](int r) { return bytesOf<int16_t>(static_cast<int16_t>(200 + r)); }},
        {"SSHORT", SQL_C_SSHORT, 2, param(501, 0, 0, 2),
         [](int r) { return bytesOf<int16_t>(static_cast<int16_t>(-1000 * r)); },
         [](int r) { return bytesOf<int16_t>(static_cast<int16_t>(-1000 * r)); }},
        {"USHORT", SQL_C_USHORT, 2, param(497, 0, 0, 4),
         [](int r) { return bytesOf<uint16_t>(static_cast<uint16_t>(30000 + r)); },
         [](int r) { return bytesOf<int32_t>(30000 + r); }},
        {"SLONG", SQL_C_SLONG, 4, param(497, 0, 0, 4),
         [](int r) { return bytesOf<int32_t>(100000 * r - 7); },
         [](int r) { return bytesOf<int32_t>(100000 * r - 7); }},
        {"ULONG", SQL_C_ULONG, 4, param(581, 0, 0, 8),
         [](int r) { return bytesOf<uint32_t>(2000000000u + static_cast<uint32_t>(r)); },
         [](int r) { return bytesOf<int64_t>(2000000000LL + r); }},
        {"SBIGINT", SQL_C_SBIGINT, 8, param(581, 0, 0, 8),
         [](int r) { return bytesOf<int64_t>(9000000000LL * r); },
         [](int r) { return bytesOf<int64_t>(9000000000LL * r); }},
        {"UBIGINT", SQL_C_UBIGINT, 8, param(581, 0, 0, 8),
         [](int r) { return bytesOf<uint64_t>(static_cast<uint64_t>(r) << 40); },
         [](int r) { return bytesOf<int64_t>(static_cast<int64_t>(r) << 40); }},
        {"FLOAT", SQL_C_FLOAT, 4, param(483, 0, 0, 4),
         [](int r) { return bytesOf<float>(0.5f * static_cast<float>(r)); },
         [](int r) { return bytesOf<float>(0.5f * static_cast<float>(r)); }},
        {"DOUBLE", SQL_C_DOUBLE, 8, param(481, 0, 0, 8),
         [](int r) { return bytesOf<double>(r / 4.0); },
         [](int r) { return bytesOf<double>(r / 4.0); }},
        {"BIT", SQL_C_BIT, 1, param(32765, 0, 0, 1),
         [](int r) { return bytesOf<uint8_t>(static_cast<uint8_t>(r % 2)); },
         [](int r) { return bytesOf<uint8_t>(static_cast<uint8_t>(r % 2)); }},
        {"NUMERIC into NUMERIC(18,4)", SQL_C_NUMERIC, sizeof(SQL_NUMERIC_STRUCT), param(581, -4, 1, 8),
         [](int r) {
             // The magnitude in val is little-endian and a sign of 1 means positive. Rows up to
             // 254 fit in the first byte, and the rest stays zero from the initializer. The scale
             // equals the marker's, so the server gets the unscaled integer: row 0 is 0.0001 and
             // arrives as 1.
             SQL_NUMERIC_STRUCT n = {};
             n.precision = 18;
             n.scale = 4;
             n.sign = 1;
             n.val[0] = static_cast<SQLCHAR>(r + 1);  // (r + 1) / 10^4
             return bytesOf(n);
         },
         [](int r) { return bytesOf<int64_t>(r + 1); }},
    };
}

// Limited by the generators above: timeOfRow needs fewer than 61 rows, and the signed tiny integer
// r + 70 fits one byte only up to row 57.
constexpr int arrayRows = 50;
// Lies between ordinary rows, so a NULL that leaks into the next row, or a value carried into this
// one, is noticed. It must stay below arrayRows.
constexpr int nullRow = 7;

// The three column-wise layouts differ only in the BufferLength given to the bind: 0, -1 and 1.
// The stride of a fixed-size type must come from the C type and not from that argument. The
// failure trace prints the position in this list.
enum class Layout { ColumnWiseZero, ColumnWiseMinusOne, ColumnWiseTooSmall, RowWise };

TEST_F(StatementParameters, ArraysOfEveryFixedSizeTypeSendEveryRow)
{
    const Layout layouts[] = {Layout::ColumnWiseZero, Layout::ColumnWiseMinusOne,
                              Layout::ColumnWiseTooSmall, Layout::RowWise};
    for (const FixedType& type : fixedTypes()) {
        for (Layout layout : layouts) {
            SCOPED_TRACE(std::string(type.name) + " layout " + std::to_string(static_cast<int>(layout)));
            // Each combination starts with a reset client library and a new connection, because
            // the check further down expects exactly one execution for a row, counted from zero.
            client().tc_reset();
                delete env->connections;
            connection = openConnection();
            OdbcStatement* insert = prepared("insert into arrays values (?)", {type.server});

            // The application's buffers, 24 bytes into a larger block (the bind offset).
            const SQLLEN offset = 24;
            const SQLINTEGER rowSize = 32;  // row-wise: the value, then its SQLLEN cell at 16
            // The filler is not zero, so a value or cell read from the wrong place does not pass
            // for a short value or a valid indicator.
            std::vector<char> data(offset + arrayRows * 32 + 64, '\x5A');
            std::vector<char> cells(offset + arrayRows * 32 + 64, '\x5A');
            char* valueBase = data.data();
            // Neither base address includes the offset; the bind offset has to be added to both.
            // Row-wise, the cells share the block with the values and begin 16 bytes into each
            // row, while column-wise they have a block of their own.
            char* cellBase = layout == Layout::RowWise ? data.data() + 16 : cells.data();
            for (int r = 0; r < arrayRows; ++r) {
                std::string value = type.value(r);
                // For a fixed-size type 0 only says that the row is not NULL; its length follows
                // from the C type.
                SQLLEN cell = r == nullRow ? SQL_NULL_DATA : 0;
                // For a four-byte integer, row 2 lies at 24 + 2 * 4 = 32 column-wise and at 24 + 2
                // * 32 = 88 row-wise.
                size_t valueAt = offset + (layout == Layout::RowWise ? r * rowSize : r * type.size);
                size_t cellAt = offset + (layout == Layout::RowWise ? r * rowSize : r * sizeof(SQLLEN));
                // Copied as bytes, so the type does not matter here and the place in the block
                // need not be aligned for it.
                std::memcpy(valueBase + valueAt, value.data(), value.size());
                std::memcpy(cellBase + cellAt, &cell, sizeof cell);
            }
            // With a value of 1 a driver that used BufferLength as its stride would read
            // overlapping elements, and with 0 or -1 it would stay on the first element or walk
            // backwards. The row-wise layout also passes 0.
            SQLLEN bufferLength = layout == Layout::ColumnWiseMinusOne ? -1
                                  : layout == Layout::ColumnWiseTooSmall ? 1
                                                                          : 0;
            // SQL_INTEGER is given for every entry, dates and floating-point types included, so
            // the bytes expected below follow the described marker and not this argument. 18 and 4
            // are the precision and scale of the NUMERIC entry.
            ASSERT_EQ(SQL_SUCCESS, insert->sqlBindParameter(
                                       1, SQL_PARAM_INPUT, type.cType, SQL_INTEGER, 18, 4, valueBase,
                                       bufferLength, reinterpret_cast<SQLLEN*>(cellBase)));
            // The starting values 999 and 99 are results no row can produce, so an entry that is
            // not written shows up in the checks.
            SQLULEN processed = 999;
            std::vector<SQLUSMALLINT> status(arrayRows, 99);
            SQLLEN bindOffset = offset;
            arrayOf(insert, arrayRows, &processed, status.data(),
                    layout == Layout::RowWise ? rowSize : 0, &bindOffset);

            ASSERT_EQ(SQL_SUCCESS, insert->sqlExecute()) << (states(*insert).empty() ? "" : states(*insert)[0]);
            EXPECT_EQ(static_cast<SQLULEN>(arrayRows), processed);
            // The NULL row counts too: it is sent like the others.
            ASSERT_EQ(arrayRows, executions());
            for (int r = 0; r < arrayRows; ++r) {
                SCOPED_TRACE(r);
                EXPECT_EQ(SQL_PARAM_SUCCESS, status[r]);
                // Executions are counted from 1, so row r of the array is execution r + 1.
                paramtest::SentParam sent = sentParam(0, r + 1);
                if (r == nullRow) {
                    EXPECT_TRUE(sent.isNull());
                    continue;
                }
                EXPECT_FALSE(sent.isNull());
                EXPECT_EQ(type.sent(r), sentBytes(sent));
            }
        }
    }
}

TEST_F(StatementParameters, FailingRowsAreMarkedAndTheOthersRun)
{
    // Scripted by hand because the test needs a single-byte binary marker for the TINYINT and its
    // own insert count, which sqlRowCount adds up below.
    StatementScript(client(), "insert into pairs values (?, ?)", TC_MATCH_EXACT,
                    isc_info_sql_stmt_insert)
        .param(497, 0, 0, 4)
        .param(453, 0, 1, 1)  // TINYINT: CHAR(1) OCTETS
        .counts(1, 0, 0, 0);
    OdbcStatement* insert = statement();
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPrepare(sql("insert into pairs values (?, ?)"), SQL_NTS));
    constexpr int rows = 10;
    SQLINTEGER ids[rows];
    SQLLEN idCells[rows];
    char tiny[rows][8];
    SQLLEN tinyCells[rows];
    SQLUSMALLINT operations[rows];
    for (int r = 0; r < rows; ++r) {
        ids[r] = r + 1;
        idCells[r] = 0;
        // Rows hold the texts 0, 10, 20 up to 90, which the driver converts to a one-byte number.
        snprintf(tiny[r], sizeof tiny[r], "%d", r * 10);
        tinyCells[r] = SQL_NTS;
        operations[r] = SQL_PARAM_PROCEED;
    }
    std::strcpy(tiny[3], "x");  // refused by the driver: no number
    // An ignored row is neither converted nor sent, and it adds no diagnostic.
    operations[8] = SQL_PARAM_IGNORE;
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_SLONG, SQL_INTEGER, ids, 0, idCells));
    // For character data BufferLength is the stride from row to row, so it must equal the second
    // dimension of tiny.
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_CHAR, SQL_TINYINT, tiny, 8, tinyCells));
    SQLULEN processed = 0;
    SQLUSMALLINT status[rows];
    // Filled with a pattern so that a status the driver leaves alone does not look like
    // SQL_PARAM_SUCCESS, which is 0.
    std::memset(status, 0x5A, sizeof status);
    arrayOf(insert, rows, &processed, status);
    insert->sqlSetStmtAttr(SQL_ATTR_PARAM_OPERATION_PTR, operations, 0);
    // The row of id 7 (the sixth to reach the server) fails there.
    client().scriptStatus("isc_dsql_execute2", 6,
                          {isc_arg_gds, isc_unique_key_violation, isc_arg_string,
                           attachtest::text("PK_PAIRS"), isc_arg_string, attachtest::text("PAIRS"),
                           isc_arg_end});

    // Some rows ran and some failed, which gives a warning and not an error.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, insert->sqlExecute());
    const SQLUSMALLINT expected[rows] = {SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS,
                                         SQL_PARAM_ERROR,   SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS,
                                         SQL_PARAM_ERROR,   SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED,
                                         SQL_PARAM_SUCCESS};
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(expected[r], status[r]) << r;
    // Failed and ignored rows count as processed, so this is the size of the array and not the
    // number of rows inserted.
    EXPECT_EQ(static_cast<SQLULEN>(rows), processed);
    std::vector<Diagnostic> records = diagnostics(*insert);
    // One record for the row refused by the driver and one for the row refused by the server, in
    // row order. Each carries its row number counted from 1.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("22018", records[0].state);
    EXPECT_EQ(4, records[0].row);
    EXPECT_EQ("23000", records[1].state);
    EXPECT_EQ(7, records[1].row);
    // Rows 0, 1, 2, 4, 5, 6 (failed on the server), 7 and 9 reached it.
    ASSERT_EQ(8, executions());
    // Rows 3 and 8 were not sent, so the eighth and last execution is row 9, with id 10 and tiny
    // value 90.
    EXPECT_EQ(bytesOf<int32_t>(10), sentBytes(sentParam(0, 8)));
    EXPECT_EQ(std::string(1, static_cast<char>(90)), sentBytes(sentParam(1, 8)));
    SQLLEN count = 0;
    EXPECT_EQ(SQL_SUCCESS, insert->sqlRowCount(&count));
    // Eight executions less the one that failed, with one row counted for each.
    EXPECT_EQ(7, count);

    // When every row fails the execution fails.
    for (int r = 0; r < rows; ++r)
        std::strcpy(tiny[r], "300");
    // 300 does not fit one byte, so the driver refuses each row it converts. The ignored row 8
    // does not count as a success and cannot turn the result into a warning.
    EXPECT_EQ(SQL_ERROR, insert->sqlExecute());
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(r == 8 ? SQL_PARAM_UNUSED : SQL_PARAM_ERROR, status[r]) << r;
    // The count from before: no row of this second execution was sent.
    EXPECT_EQ(8, executions());
}

// --- data at execution ---

TEST_F(StatementParameters, VarcharSentInPieces)
{
    OdbcStatement* insert = prepared("insert into t values (?, ?)",
                                     {param(497, 0, 0, 4), param(449, 0, 4, 80)});
    SQLINTEGER id = 5;
    SQLLEN idCell = 0;
    // The text is not data. With data at execution the bound address only identifies the
    // parameter, and sqlParamData hands it back.
    char token[16] = "token";
    // The macro gives -10 - 100 = -110. Values of -100 and below announce data at execution
    // together with a length; here 11 bytes are sent in the end, so the announced 10 is not a
    // limit.
    SQLLEN atExecution = SQL_LEN_DATA_AT_EXEC(10);
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_SLONG, SQL_INTEGER, &id, 0, &idCell));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_CHAR, SQL_VARCHAR, token, 0, &atExecution));

    // Nothing waits yet.
    EXPECT_EQ(SQL_ERROR, insert->sqlPutData(const_cast<char*>("x"), 1));
    EXPECT_EQ(States{"HY010"}, states(*insert));
    SQLPOINTER value = nullptr;
    // Without an execution that waits for data there is no parameter to name.
    EXPECT_EQ(SQL_ERROR, insert->sqlParamData(&value));

    // The first parameter already has its value, but the row is sent as a whole and so waits for
    // the second.
    EXPECT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    EXPECT_EQ(0, executions());
    // Pieces only after SQLParamData has named the parameter.
    EXPECT_EQ(SQL_ERROR, insert->sqlPutData(const_cast<char*>("x"), 1));
    // Removes the sequence error just provoked; the execution itself is still waiting.
    insert->clearErrors();
    // The first call names the waiting parameter through its bound address. It does not end a
    // piece, since none has been started.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    EXPECT_EQ(static_cast<SQLPOINTER>(token), value);
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("hello"), 5));
    // Lengths that are no lengths are refused, the piece is not added.
    for (SQLLEN wrong : {SQLLEN(-2), SQLLEN(-5), SQLLEN(-100)}) {
        // SQL_NTS and SQL_NULL_DATA are the only negative lengths with a meaning here. -2 and -100
        // are data-at-execution marks, which are valid in an indicator but not as the length of a
        // piece.
        EXPECT_EQ(SQL_ERROR, insert->sqlPutData(const_cast<char*>("zzz"), wrong)) << wrong;
        EXPECT_EQ("HY090", states(*insert).back());
    }
    insert->clearErrors();
    // The refused pieces did not end the sequence, and what was sent before them is kept, so this
    // text is appended to hello.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>(" world"), SQL_NTS));
    // With no further parameter waiting, this call finishes the value, runs the statement and
    // returns the result of the execution.
    EXPECT_EQ(SQL_SUCCESS, insert->sqlParamData(&value)) << firstMessage(*insert);
    ASSERT_EQ(1, executions());
    EXPECT_EQ("hello world", sentBytes(sentParam(1)));
    EXPECT_EQ(bytesOf<int32_t>(5), sentBytes(sentParam(0)));
    // The application's cell still holds its marker; the sequence is over.
    EXPECT_EQ(SQL_LEN_DATA_AT_EXEC(10), atExecution);
    EXPECT_EQ(SQL_ERROR, insert->sqlPutData(const_cast<char*>("x"), 1));
    EXPECT_EQ(SQL_ERROR, insert->sqlParamData(&value));

    // A NULL piece, and no piece at all, send NULL; the execution can be repeated.
    for (bool nullPiece : {true, false}) {
        SCOPED_TRACE(nullPiece);
        // No new binding is needed, because the cell still asks for data at execution.
        EXPECT_EQ(SQL_NEED_DATA, insert->sqlExecute());
        ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
        if (nullPiece) {
            ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(nullptr, SQL_NULL_DATA));
        }
        EXPECT_EQ(SQL_SUCCESS, insert->sqlParamData(&value));
        // The previous execution sent text for this parameter, so a NULL here also shows that the
        // old pieces are gone.
        EXPECT_TRUE(sentParam(1).isNull());
    }
}

TEST_F(StatementParameters, PiecesAreReadWhereTheyAreGivenWhateverTheBindOffset)
{
    OdbcStatement* insert = prepared("insert into t values (?)", {param(449, 0, 0, 20)});
    // The text and its cell lie together, so one offset of sizeof(Row) moves both from the first
    // element to the second.
    struct Row {
        char text[8];
        SQLLEN cell;
    } rows[2] = {{"unused", 0}, {"token", SQL_DATA_AT_EXEC}};
    SQLLEN offset = sizeof(Row);
    // Bound to the first element, whose cell of 0 would mean an empty text. Only with the offset
    // applied does the execution find SQL_DATA_AT_EXEC and ask for data.
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_CHAR, SQL_VARCHAR, rows[0].text, 8, &rows[0].cell));
    insert->sqlSetStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0);
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    SQLPOINTER value = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    // The address handed back includes the offset, so an application can recognize the row it
    // belongs to.
    EXPECT_EQ(static_cast<SQLPOINTER>(rows[1].text), value);
    const char piece[] = "abc";
    // The piece is a pointer the application passes in this call, not a bound address. Adding the
    // bind offset to it would read past the four bytes of the array.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>(piece), 3));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlParamData(&value));
    EXPECT_EQ("abc", sentBytes(sentParam(0)));
    // Collecting the pieces writes into neither cell.
    EXPECT_EQ(SQL_DATA_AT_EXEC, rows[1].cell);
    EXPECT_EQ(0, rows[0].cell);
}

// Makes data in which a lost, repeated or swapped piece is noticed. i * 7 alone would repeat every
// 256 bytes; the term i / 251 shifts it slowly, so byte 0 is 0 and byte 256 is 1.
std::string pattern(size_t length)
{
    std::string data(length, '\0');
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

TEST_F(StatementParameters, BlobsSentInPieces)
{
    // Two binary blobs and one text blob in UTF8, so that the same call sequence goes through a
    // plain copy, a hexadecimal conversion and a character set conversion.
    OdbcStatement* insert = prepared("insert into blobs values (?, ?, ?)",
                                     {param(521, 0, 0, 8), param(521, 0, 0, 8), param(521, 4, 1, 8)});
    SQLLEN cells[3] = {SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(0), SQL_DATA_AT_EXEC};
    char tokens[3][4] = {"b1", "b2", "b3"};
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_BINARY, SQL_LONGVARBINARY, tokens[0], 0, &cells[0]));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_CHAR, SQL_LONGVARBINARY, tokens[1], 0, &cells[1]));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 3, SQL_C_WCHAR, SQL_WLONGVARCHAR, tokens[2], 0, &cells[2]));

    const std::string data = pattern(200000);
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    SQLPOINTER value = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    EXPECT_EQ(static_cast<SQLPOINTER>(tokens[0]), value);
    for (size_t at = 0; at < data.size(); at += 7777) {
        // 7777 does not divide 200000: there are 25 full pieces and a last one of 5575 bytes, so
        // the piece borders fall at uneven places.
        size_t piece = std::min<size_t>(7777, data.size() - at);
        ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>(data.data() + at),
                                                  static_cast<SQLLEN>(piece)));
    }
    // One call does two things here: it ends the first blob and names the second.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    EXPECT_EQ(static_cast<SQLPOINTER>(tokens[1]), value);
    // Hexadecimal text for a binary blob, a digit pair split over two pieces.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("41424"), 5));
    // The digits join to 414243ff, which is ABC and the byte FF. Decoding each piece by itself
    // would fail, because the first one ends in the middle of a pair.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("3ff"), SQL_NTS));
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    EXPECT_EQ(static_cast<SQLPOINTER>(tokens[2]), value);
    // Wide pieces for a UTF8 text blob: the column's bytes.
    std::u16string first = u"h\u00e9l", second = u"lo \u20ac";
    // Lengths are in bytes also for wide text: three UTF-16 units are 6 bytes, and the second
    // piece has four units or 8 bytes.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(&first[0], static_cast<SQLLEN>(first.size() * 2)));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(&second[0], static_cast<SQLLEN>(second.size() * 2)));
    // SQL_NTS is text's: refused for bytes, read for wide text.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char16_t*>(u"!"), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlParamData(&value));

    // The three blobs belong to one row and so to one execution.
    ASSERT_EQ(1, executions());
    EXPECT_EQ(data, sentParam(0).blob());
    EXPECT_EQ("ABC\xFF", sentParam(1).blob());
    EXPECT_EQ("h\xC3\xA9llo \xE2\x82\xAC!", sentParam(2).blob());
    EXPECT_EQ(SQL_DATA_AT_EXEC, cells[0]);

    // Bytes take no SQL_NTS; a NULL piece sends NULL.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    // Binary data has no terminator to search for. The refusal leaves the sequence at the first
    // parameter, so the NULL piece below still belongs to it.
    EXPECT_EQ(SQL_ERROR, insert->sqlPutData(const_cast<char*>("abc"), SQL_NTS));
    EXPECT_EQ("HY090", states(*insert).back());
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(nullptr, SQL_NULL_DATA));
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    // Two digits make one zero byte, which must arrive as a blob of length 1 and not as an empty
    // one or a NULL.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("00"), 2));
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    // Nothing was put for the third parameter between the last two calls, which also sends NULL.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlParamData(&value));
    ASSERT_EQ(2, executions());
    EXPECT_TRUE(sentParam(0).isNull());
    EXPECT_EQ(std::string(1, '\0'), sentParam(1).blob());
    EXPECT_TRUE(sentParam(2).isNull());

    // Text that is no hexadecimal is refused, the execution does not happen.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("01"), 2));
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    // The piece is accepted although G is no digit; the text is converted when the parameter is
    // finished, so the error comes from the next sqlParamData.
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("0G"), 2));
    EXPECT_EQ(SQL_ERROR, insert->sqlParamData(&value));
    EXPECT_EQ(States{"22018"}, states(*insert));
    EXPECT_EQ(2, executions());
}

TEST_F(StatementParameters, DataAtExecutionWithinAnArraySendsEachRowOnce)
{
    OdbcStatement* insert = prepared("insert into t values (?, ?)",
                                     {param(497, 0, 0, 4), param(449, 0, 0, 20)});
    constexpr int rows = 3;
    SQLINTEGER ids[rows] = {1, 2, 3};
    SQLLEN idCells[rows] = {0, 0, 0};
    char texts[rows][8] = {"t0", "one", "t2"};
    // Row 0 and row 2 ask for data and row 1 brings its own, so the execution has to stop, run on
    // by itself, and stop again.
    SQLLEN textCells[rows] = {SQL_DATA_AT_EXEC, SQL_NTS, SQL_LEN_DATA_AT_EXEC(3)};
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_SLONG, SQL_INTEGER, ids, 0, idCells));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_CHAR, SQL_VARCHAR, texts, 8, textCells));
    SQLULEN processed = 0;
    SQLUSMALLINT status[rows] = {9, 9, 9};
    arrayOf(insert, rows, &processed, status);

    // Already row 0 needs data, so nothing has been sent at this point.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    SQLPOINTER value = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    EXPECT_EQ(static_cast<SQLPOINTER>(texts[0]), value);
    EXPECT_EQ(1u, processed);  // the row whose data is asked for
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("zero"), 4));
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    // Row 1 ran with its own text; row 2 waits.
    EXPECT_EQ(static_cast<SQLPOINTER>(texts[2]), value);
    // While the execution waits, the count includes the row it waits for, but only rows 0 and 1
    // have run.
    EXPECT_EQ(3u, processed);
    EXPECT_EQ(2, executions());
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("two"), 3));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlParamData(&value));

    ASSERT_EQ(3, executions());
    const char* expected[rows] = {"zero", "one", "two"};
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        // Execution r + 1 carries the id of row r, so no row was sent twice or left out across the
        // interruptions.
        EXPECT_EQ(bytesOf<int32_t>(r + 1), sentBytes(sentParam(0, r + 1)));
        EXPECT_EQ(expected[r], sentBytes(sentParam(1, r + 1)));
        EXPECT_EQ(SQL_PARAM_SUCCESS, status[r]);
    }
    EXPECT_EQ(3u, processed);
    EXPECT_EQ(SQL_DATA_AT_EXEC, textCells[0]);

    // A new execution starts again at row 0.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    // The first sequence has ended, so nothing of its position in the array may remain.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    EXPECT_EQ(static_cast<SQLPOINTER>(texts[0]), value);
}

// --- cancelling data at execution ---

// SQLCancel at each point of a sequence ends it: nothing reaches the server, the pieces sent
// are dropped, SQLParamData and SQLPutData are out of sequence, and the prepared statement
// runs again from its first parameter.
TEST_F(StatementParameters, CancelEndsADataAtExecutionSequence)
{
    // Each point goes through the steps of the ones before it. AtSecondParameter has finished the
    // first parameter and holds a piece of the second, so both kinds of leftover can be checked.
    enum class Point { AfterExecute, AfterParamData, AfterPiece, AtSecondParameter };
    const Point points[] = {Point::AfterExecute, Point::AfterParamData, Point::AfterPiece,
                            Point::AtSecondParameter};
    for (Point point : points) {
        SCOPED_TRACE(static_cast<int>(point));
        // Every point starts with fresh counts and a new connection, since the checks below expect
        // 0 and then 1 execution.
        client().tc_reset();
        delete env->connections;
        connection = openConnection();
        OdbcStatement* insert = prepared("insert into t values (?, ?)",
                                         {param(449, 0, 0, 20), param(449, 0, 0, 20)});
        char tokens[2][8] = {"first", "second"};
        SQLLEN cells[2] = {SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(4)};
        ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_CHAR, SQL_VARCHAR, tokens[0], 8, &cells[0]));
        ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_CHAR, SQL_VARCHAR, tokens[1], 8, &cells[1]));

        ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
        SQLPOINTER value = nullptr;
        if (point != Point::AfterExecute) {
            ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
        }
        if (point == Point::AfterPiece || point == Point::AtSecondParameter) {
            ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("old"), 3));
        }
        if (point == Point::AtSecondParameter) {
            ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
            ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("older"), 5));
        }
        EXPECT_EQ(SQL_SUCCESS, insert->sqlCancel());
        EXPECT_EQ(SQL_ERROR, insert->sqlParamData(&value));
        // Exactly one record: the cancelled sequence leaves no error of its own behind.
        EXPECT_EQ(States{"HY010"}, states(*insert));
        EXPECT_EQ(SQL_ERROR, insert->sqlPutData(const_cast<char*>("x"), 1));
        EXPECT_EQ("HY010", states(*insert).back());
        EXPECT_EQ(0, executions());

        // Still prepared: the next execution asks for the first parameter again and sends
        // only what it is given.
        ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
        ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
        EXPECT_EQ(static_cast<SQLPOINTER>(tokens[0]), value);
        // Shorter than or equal to what was put before the cancel, so leftovers of old or older
        // would show as extra bytes.
        ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("new"), 3));
        ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
        EXPECT_EQ(static_cast<SQLPOINTER>(tokens[1]), value);
        ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("two"), 3));
        ASSERT_EQ(SQL_SUCCESS, insert->sqlParamData(&value)) << firstMessage(*insert);
        ASSERT_EQ(1, executions());
        // Pieces are appended to each other, so a buffer that was not dropped would give oldnew
        // here.
        EXPECT_EQ("new", sentBytes(sentParam(0)));
        EXPECT_EQ("two", sentBytes(sentParam(1)));
        // A fetch is not cancelled by the cancelled sequence.
        EXPECT_FALSE(insert->cancelRequested);
    }
}

// The pieces of a blob are dropped with the sequence, and no server blob is made for them; a
// blob parameter already sent stays a temporary blob of the transaction.
TEST_F(StatementParameters, CancelDropsTheBlobPiecesCollected)
{
    OdbcStatement* insert = prepared("insert into blobs values (?, ?)",
                                     {param(521, 0, 0, 8), param(521, 0, 0, 8)});
    SQLLEN cells[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
    char tokens[2][4] = {"b1", "b2"};
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_BINARY, SQL_LONGVARBINARY, tokens[0], 0, &cells[0]));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_BINARY, SQL_LONGVARBINARY, tokens[1], 0, &cells[1]));
    const std::string data = pattern(40000);
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    SQLPOINTER value = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("sent"), 4));
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>(data.data()), 40000));
    // Finishing the first parameter created its blob on the server. The 40000 bytes of the second
    // are still collected in the driver, because sqlParamData has not been called after them.
    ASSERT_EQ(1, calls("isc_create_blob2"));

    EXPECT_EQ(SQL_SUCCESS, insert->sqlCancel());
    // Cancelling throws the collected pieces away without writing them, so the number of blobs
    // created stays the same.
    EXPECT_EQ(1, calls("isc_create_blob2"));
    EXPECT_EQ(0, executions());
    // dataBlobPtr of the parameter's descriptor record must be null after the cancel, for the
    // finished parameter as well as for the unfinished one.
    for (int number : {1, 2})
        EXPECT_EQ(nullptr, insert->apd->getDescRecord(number)->dataBlobPtr) << number;

    // Both parameters are asked for again. The first is not taken over from its blob of the
    // cancelled sequence.
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("one"), 3));
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("two"), 3));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlParamData(&value)) << firstMessage(*insert);
    ASSERT_EQ(1, executions());
    EXPECT_EQ("one", sentParam(0).blob());
    EXPECT_EQ("two", sentParam(1).blob());
}

// After SQLExecDirect the statement goes back to having nothing prepared; within an array the
// rows already run stay run, and the next execution starts again at row 0.
TEST_F(StatementParameters, CancelReturnsTheStatementToItsStateBeforeTheExecution)
{
    // prepared() is not used here, because SQLExecDirect has to do the preparing itself. Only the
    // script is registered.
    const char* text = "insert into t values (?)";
    int script = scriptParams(text, {param(449, 0, 0, 20)}, 2);
    client().tc_sql_counts(script, 1, 0, 0, 0);
    OdbcStatement* direct = statement();
    char token[8] = "token";
    SQLLEN cell = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQL_SUCCESS, bind(direct, 1, SQL_C_CHAR, SQL_VARCHAR, token, 8, &cell));
    ASSERT_EQ(SQL_NEED_DATA, direct->sqlExecDirect(sql(text), SQL_NTS));
    EXPECT_EQ(SQL_SUCCESS, direct->sqlCancel());
    // The cancelled sqlExecDirect leaves no prepared statement behind, so sqlExecute is out of
    // sequence. A statement prepared with sqlPrepare can be run again after a cancel.
    EXPECT_EQ(SQL_ERROR, direct->sqlExecute());
    EXPECT_EQ(States{"HY010"}, states(*direct));
    SQLPOINTER value = nullptr;
    EXPECT_EQ(SQL_ERROR, direct->sqlParamData(&value));
    EXPECT_EQ(0, executions());
    // The bindings stay: the text given again runs with them.
    ASSERT_EQ(SQL_NEED_DATA, direct->sqlExecDirect(sql(text), SQL_NTS));
    ASSERT_EQ(SQL_NEED_DATA, direct->sqlParamData(&value));
    ASSERT_EQ(SQL_SUCCESS, direct->sqlPutData(const_cast<char*>("direct"), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, direct->sqlParamData(&value));
    EXPECT_EQ("direct", sentBytes(sentParam(0)));

    // The second half uses its own statement, but the count of executions goes on from the one the
    // direct statement has made.
    OdbcStatement* insert = prepared("insert into t values (?, ?)",
                                     {param(497, 0, 0, 4), param(449, 0, 0, 20)});
    constexpr int rows = 3;
    SQLINTEGER ids[rows] = {1, 2, 3};
    SQLLEN idCells[rows] = {0, 0, 0};
    char texts[rows][8] = {"t0", "one", "t2"};
    // Only the middle row asks for data, so row 0 runs inside sqlExecute before the wait begins.
    SQLLEN textCells[rows] = {SQL_NTS, SQL_DATA_AT_EXEC, SQL_NTS};
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 1, SQL_C_SLONG, SQL_INTEGER, ids, 0, idCells));
    ASSERT_EQ(SQL_SUCCESS, bind(insert, 2, SQL_C_CHAR, SQL_VARCHAR, texts, 8, textCells));
    SQLULEN processed = 0;
    SQLUSMALLINT status[rows] = {9, 9, 9};
    arrayOf(insert, rows, &processed, status);
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlExecute());
    ASSERT_EQ(2, executions());  // row 0 ran, row 1 waits
    ASSERT_EQ(SQL_NEED_DATA, insert->sqlParamData(&value));
    ASSERT_EQ(SQL_SUCCESS, insert->sqlPutData(const_cast<char*>("half"), 4));
    EXPECT_EQ(SQL_SUCCESS, insert->sqlCancel());
    EXPECT_EQ(SQL_ERROR, insert->sqlParamData(&value));
    EXPECT_EQ(2, executions());
    // The count stays where the cancel found it: row 0 ran and row 1 was waiting.
    EXPECT_EQ(2u, processed);

    // Changing the bound cell is enough; without a new binding row 1 now sends its own text.
    textCells[1] = SQL_NTS;
    ASSERT_EQ(SQL_SUCCESS, insert->sqlExecute()) << firstMessage(*insert);
    // The two executions from before and three new ones. Row 0 runs a second time, because the new
    // execution does not continue the cancelled one.
    ASSERT_EQ(5, executions());
    for (int r = 0; r < rows; ++r) {
        SCOPED_TRACE(r);
        // Rows 0, 1 and 2 are executions 3, 4 and 5, hence r + 3. Row 1 must send one and not the
        // cancelled piece half.
        EXPECT_EQ(texts[r], sentBytes(sentParam(1, r + 3)));
        EXPECT_EQ(SQL_PARAM_SUCCESS, status[r]);
    }
}

// --- procedure output values ---

TEST_F(StatementParameters, ProcedureOutputValuesReachTheApplication)
{
    // Two input markers and three output columns. The application numbers them in one row:
    // parameters 1 and 2 are the inputs, 3 to 5 the outputs X, Y and Z.
    StatementScript(client(), "execute procedure p_io ?, ?", TC_MATCH_EXACT,
                    isc_info_sql_stmt_exec_procedure)
        .param(497, 0, 0, 4)
        .param(449, 0, 4, 40)
        .column(497, 0, 0, 4, "X", "P_IO")
        .column(449, 0, 4, 80, "Y", "P_IO")
        .column(497, -2, 1, 4, "Z", "P_IO")
        .row({"42", " 17 ", "5.20"});
    OdbcStatement* call = statement();
    ASSERT_EQ(SQL_SUCCESS, call->sqlPrepare(sql("execute procedure p_io ?, ?"), SQL_NTS));
    // Every buffer and cell is bound 16 bytes before where it lies: the bind offset moves the
    // inputs and the outputs alike.
    const SQLLEN offset = 16;
    // Aligned because integers and a double are placed at multiples of 8 in it. The last output
    // ends at 16 + 32 + 8 = 56, within the 80 bytes.
    alignas(8) unsigned char block[80];
    std::memset(block, 0xAB, sizeof block);
    SQLLEN cells[8];
    // No length in this test equals this mark, so a cell that still holds it was not written.
    for (SQLLEN& cell : cells)
        cell = 0x5A5A;
    const SQLINTEGER a = 21;
    std::memcpy(block + offset, &a, sizeof a);
    std::memcpy(block + offset + 8, "abc", 4);
    // With 8-byte cells the offset of 16 is two cells, so parameter n, bound to cells[n - 1], uses
    // cells[n + 1].
    cells[2] = 0;        // a
    cells[3] = SQL_NTS;  // b
    ASSERT_EQ(SQL_SUCCESS, bind(call, 1, SQL_C_SLONG, SQL_INTEGER, block, 0, &cells[0]));
    ASSERT_EQ(SQL_SUCCESS, bind(call, 2, SQL_C_CHAR, SQL_VARCHAR, block + 8, 8, &cells[1]));
    ASSERT_EQ(SQL_SUCCESS, bind(call, 3, SQL_C_SLONG, SQL_INTEGER, block + 16, 0, &cells[2],
                                SQL_PARAM_OUTPUT));
    // A text output read as a number, bound as input/output.
    ASSERT_EQ(SQL_SUCCESS, bind(call, 4, SQL_C_SBIGINT, SQL_VARCHAR, block + 24, 0, &cells[3],
                                SQL_PARAM_INPUT_OUTPUT));
    // The server's value is a scaled integer and the application asks for a double, so the scale
    // has to be applied on the way out.
    ASSERT_EQ(SQL_SUCCESS, bind(call, 5, SQL_C_DOUBLE, SQL_NUMERIC, block + 32, 0, &cells[4],
                                SQL_PARAM_OUTPUT));
    SQLLEN bindOffset = offset;
    call->sqlSetStmtAttr(SQL_ATTR_PARAM_BIND_OFFSET_PTR, &bindOffset, 0);
    ASSERT_EQ(SQL_SUCCESS, call->sqlExecute()) << firstMessage(*call);
    EXPECT_EQ(bytesOf<int32_t>(21), sentBytes(sentParam(0)));
    EXPECT_EQ("abc", sentBytes(sentParam(1)));
    int32_t x;
    int64_t y;
    double z;
    // The outputs are read at their bound place plus the offset. Copying the bytes avoids reading
    // the character block through a pointer of another type.
    std::memcpy(&x, block + offset + 16, sizeof x);
    std::memcpy(&y, block + offset + 24, sizeof y);
    std::memcpy(&z, block + offset + 32, sizeof z);
    EXPECT_EQ(42, x);
    // The blanks around 17 in the text column do not disturb the conversion to a number.
    EXPECT_EQ(17, y);
    EXPECT_DOUBLE_EQ(5.2, z);
    // Each output reports the length of its C type: 4 for the integer, 8 for the 64-bit integer
    // and 8 for the double. The second of these cells held no input value, and the one after the
    // last output keeps its mark.
    EXPECT_EQ(4, cells[4]);
    EXPECT_EQ(8, cells[5]);
    EXPECT_EQ(8, cells[6]);
    EXPECT_EQ(0x5A5A, cells[7]);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(0xAB, block[k]) << "nothing before the offset";

    // A parameter beyond the inputs and outputs.
    SQLINTEGER extra = 0;
    // Number 6 is one more than the two inputs and three outputs. Binding it is accepted, and the
    // execution refuses it.
    ASSERT_EQ(SQL_SUCCESS, bind(call, 6, SQL_C_SLONG, SQL_INTEGER, &extra, 0, nullptr, SQL_PARAM_OUTPUT));
    EXPECT_EQ(SQL_ERROR, call->sqlExecute());
    EXPECT_EQ(States{"07002"}, states(*call));
}

}  // namespace
