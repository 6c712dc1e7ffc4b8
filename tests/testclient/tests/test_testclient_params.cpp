// The test client library converts input parameters at execution as the server does (unless a
// test turns it off): the recorded answers for parameters sent as another type than described.
#include "tests/support/TestClientFixture.h"
#include "tests/testclient/TestClientParams.h"

#include <cstring>

namespace testclient {
namespace {

// One parameter is described by a script, sent as a possibly different type, and the status vector
// of the execution is compared with the expected answer. SetUp opens the database and transaction
// that send() works in; send() prepares a fresh statement, executes it and returns the words of
// the vector. Each call overwrites status_, so a test that decodes the error reads it before
// sending again. The last test fills its own descriptor instead, because it runs one prepared
// statement several times while checking is switched off and on.
class TestClientParams : public TestClientTest {
protected:
    void SetUp() override {
        db_ = attach("/data/ref.db");
        tr_ = start(db_);
    }

    // Executes "insert into p values (?)" with one parameter described as `described` and
    // sent as the given XSQLVAR; the status vector's words come back.
    std::vector<ISC_STATUS> send(const TcColumn& described, short sqltype, short sqllen,
                                 const void* data, short scale = 0) {
        // The newest script of the text describes the next prepare.
        int script = control().tc_sql_script("insert into p values (?)", TC_MATCH_EXACT, 2);
        EXPECT_EQ(0, control().tc_sql_add_param(script, &described));
        isc_stmt_handle stmt = 0;
        EXPECT_EQ(0, isc().isc_dsql_allocate_statement(status_, &db_, &stmt));
        EXPECT_EQ(0, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "insert into p values (?)", 3,
                                            nullptr));
        // The descriptor has a variable length, so its bytes come zeroed from a vector, which
        // frees them on return.
        std::vector<char> area(XSQLDA_LENGTH(1));
        XSQLDA* sqlda = reinterpret_cast<XSQLDA*>(area.data());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = sqlda->sqld = 1;
        short indicator = 0;
        XSQLVAR& var = sqlda->sqlvar[0];
        // The low bit marks the value as nullable, which makes the indicator count. Setting it
        // here lets callers pass the plain type.
        var.sqltype = static_cast<short>(sqltype | 1);
        var.sqlscale = scale;
        var.sqllen = sqllen;
        // The descriptor wants a writable pointer. The data needs no terminator, as its length is
        // given in sqllen or, for varying values, in front of the characters.
        var.sqldata = static_cast<char*>(const_cast<void*>(data));
        var.sqlind = &indicator;
        // The result is not checked here because a refusal is what many callers want to see.
        isc().isc_dsql_execute(status_, &tr_, &stmt, 3, sqlda);
        std::vector<ISC_STATUS> words;
        // Entries are pairs of tag and value, so a zero ends the vector only at an even index.
        // Success is 1, 0, 0: the zero at index 1 is the code and the one at index 2 the end,
        // giving three words.
        for (int i = 0; i < ISC_STATUS_LENGTH; ++i) {
            words.push_back(status_[i]);
            if (i > 0 && status_[i] == isc_arg_end && (i % 2) == 0) break;
        }
        return words;
    }
    // The length travels in 16 bits: the 40000 characters of the blob case become -25536 in sqllen
    // and read as 40000 again when taken as unsigned.
    std::vector<ISC_STATUS> sendText(const TcColumn& described, const std::string& text) {
        return send(described, ISC_SQL_TEXT, static_cast<short>(text.size()), text.data());
    }

    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    ISC_STATUS_ARRAY status_{};
};

// Types are given with the nullable bit already set, and the length is in bytes.
TcColumn described(short type, short scale, short subtype, short length) {
    return TcColumn{type, scale, subtype, length, "", "", "", ""};
}

// The first word of a refused conversion is dsql, followed by sqlerr with -303, then the cause and
// perhaps a detail. The entry lengths is followed by two numbers, the expected and the actual
// length.
constexpr ISC_STATUS conversion = 335544334, arith = 335544321, outOfRange = 335544916,
                     truncation = 335544914, lengths = 335545033, malformed = 335544849,
                     dsql = 335544569, sqlerr = 335544436;

// Text sent for a parameter of another type: what a real server accepts and refuses.
TEST_F(TestClientParams, TextIsConvertedIntoTheDescribedType) {
    // numeric92 is a four-byte integer with two implied decimals, so 12.34 is held as 1234.
    // varchar10 has 40 bytes because each of its 10 characters may take four.
    TcColumn integer = described(497, 0, 0, 4), numeric92 = described(497, -2, 1, 4),
             smallint = described(501, 0, 0, 2), date = described(571, 0, 0, 4),
             time = described(561, 0, 0, 4), stamp = described(511, 0, 0, 8),
             varchar10 = described(449, 0, 4, 40), char5 = described(453, 0, 0, 5),
             blob = described(521, 1, 1, 8);
    // Several cases sit right at a limit. 2147483648 is one above the largest four-byte integer,
    // and 21474836.48 becomes the same number at scale -2. Ten accented letters take 20 bytes but
    // count as 10 characters, and blanks past the tenth character are not held against the text.
    struct Case {
        TcColumn column;
        std::string text;
        ISC_STATUS cause;  // 0: accepted
        // 0 leaves the word after the cause unchecked.
        ISC_STATUS detail;
    } cases[] = {
        {integer, "42", 0, 0},
        {integer, " 42 ", 0, 0},
        {integer, "4.7", 0, 0},
        {integer, "abc", conversion, 0},
        {integer, "", conversion, 0},
        {integer, "2147483648", arith, outOfRange},
        {numeric92, "12.345", 0, 0},
        {numeric92, "21474836.48", arith, outOfRange},
        {smallint, "40000", arith, outOfRange},
        {date, "2024-02-29", 0, 0},
        {date, "29.02.2024", 0, 0},
        {date, "2/29/2024", 0, 0},
        {date, "today", 0, 0},
        {date, "2024-02-30", conversion, 0},
        {time, "13:14:15.1234", 0, 0},
        {time, "13:14:15.12345", conversion, 0},
        {time, "25:00:00", conversion, 0},
        {stamp, "2024-02-29 13:14:15.1234", 0, 0},
        {stamp, "29.02.2024 13:14:15", 0, 0},
        {stamp, "2024-02-29 13:14:15.99999", conversion, 0},
        {varchar10, "abcdefghij", 0, 0},
        {varchar10, "abcdefghij      ", 0, 0},
        {varchar10, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 0, 0},
        {varchar10, "abcdefghijk", arith, truncation},
        {varchar10, "\xFF\xFE", malformed, 0},
        {char5, "abcde", 0, 0},
        {char5, "abcdef", arith, truncation},
        {blob, std::string(40000, 'x'), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<ISC_STATUS> words = sendText(c.column, c.text);
        if (!c.cause) {
            // This shows that the text was accepted; the converted value is not looked at.
            EXPECT_EQ(words[1], 0);
            continue;
        }
        ASSERT_GE(words.size(), 8u);
        // Four pairs make the eight words: dsql, sqlerr, the number -303 and the cause, which
        // therefore stands at index 7. A detail follows at index 9.
        EXPECT_EQ((std::vector<ISC_STATUS>{1, dsql, 1, sqlerr, 4, -303, 1, c.cause}),
                  std::vector<ISC_STATUS>(words.begin(), words.begin() + 8));
        if (c.detail) {
            ASSERT_GE(words.size(), 10u);
            EXPECT_EQ(words[9], c.detail);
        }
        EXPECT_EQ(isc().isc_sqlcode(status_), -303);
    }
}

TEST_F(TestClientParams, TruncationReportsBothLengthsInCharacters) {
    std::vector<ISC_STATUS> words = sendText(described(449, 0, 4, 40), "abcdefghijk");
    // The limit is reported as 10 characters, not as the 40 bytes of the column. The last 0 ends
    // the vector.
    EXPECT_EQ((std::vector<ISC_STATUS>{1, dsql, 1, sqlerr, 4, -303, 1, arith, 1, truncation, 1,
                                       lengths, 4, 10, 4, 11, 0}),
              words);
    char message[512];
    // Each isc_interprete call moves this pointer on to the next message and returns 0 at the end,
    // so a separate pointer is needed beside the array.
    const ISC_STATUS* vector = status_;
    std::string text;
    while (isc().isc_interprete(message, &vector))
        text += std::string(message) + "\n";
    EXPECT_NE(text.find("expected length 10, actual 11"), std::string::npos) << text;
}

TEST_F(TestClientParams, ValuesOfTheDescribedTypeAndNulls) {
    // A varying value of the described type is checked as it stands: no -303 frame.
    char varying[14] = {11, 0};
    memcpy(varying + 2, "abcdefghijk", 11);
    std::vector<ISC_STATUS> words = send(described(449, 0, 4, 40), ISC_SQL_VARYING, 40, varying);
    // The same error as for text, without the three leading pairs for dsql, sqlerr and -303.
    EXPECT_EQ((std::vector<ISC_STATUS>{1, arith, 1, truncation, 1, lengths, 4, 10, 4, 11, 0}), words);
    // The prefix claims 41 bytes, one more than the 40 the type allows. The array has 48, so even
    // reading all 41 would stay inside it.
    char lying[48] = {41, 0, 'a', 'b'};
    words = send(described(449, 0, 4, 40), ISC_SQL_VARYING, 40, lying);
    EXPECT_EQ((std::vector<ISC_STATUS>{1, malformed, 0}), words);
    // With no -303 in the vector, the SQL code follows from the malformed entry itself.
    EXPECT_EQ(isc().isc_sqlcode(status_), -104);

    // Numbers are converted with their scales.
    double big = 1e20;
    words = send(described(497, -2, 1, 4), ISC_SQL_DOUBLE, 8, &big);
    EXPECT_EQ(words[7], arith);
    long long scaled = 12345;  // 12.345 with scale -3 into numeric(9,2)
    // The third decimal has no place at scale -2, and losing it is no error.
    EXPECT_EQ(send(described(497, -2, 1, 4), ISC_SQL_INT64, 8, &scaled, -3)[1], 0);
    int32_t tooBig = 40000;
    // 40000 is above 32767, the most a two-byte integer holds. The cause at index 7 shows that
    // numbers get the -303 pairs as text does.
    EXPECT_EQ(send(described(501, 0, 0, 2), ISC_SQL_LONG, 4, &tooBig)[7], arith);

    // A blob id must name a stored blob.
    ISC_QUAD unknown{7, 7};
    words = send(described(521, 0, 0, 8), ISC_SQL_BLOB, 8, &unknown);
    EXPECT_EQ((std::vector<ISC_STATUS>{1, isc_bad_segstr_id, 0}), words);
    // The id of a blob that was really stored passes the check that the made-up one failed.
    ISC_QUAD stored = storeBlob(control(), "abc");
    EXPECT_EQ(send(described(521, 0, 0, 8), ISC_SQL_BLOB, 8, &stored)[1], 0);
}

TEST_F(TestClientParams, CheckingIsOnUnlessTurnedOffAndAgainAfterAReset) {
    const std::vector<ISC_STATUS> refused{1, dsql, 1, sqlerr, 4, -303, 1, conversion};
    // The first round checks the starting state, the second the state after a reset.
    for (bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        if (reset) {
            // Turned off first, so the refusal below proves that the reset turned checking on
            // again.
            strictParameters(control(), false);
            control().tc_reset();
            // The handle from SetUp dates from before the reset, so the second round attaches
            // anew.
            db_ = attach("/data/ref.db");
        }
        tr_ = start(db_);
        int script = control().tc_sql_script("insert into q values (?)", TC_MATCH_EXACT, 2);
        TcColumn integer = described(497, 0, 0, 4);
        control().tc_sql_add_param(script, &integer);
        // Prepared once and executed four times, which shows that the switch acts at execution and
        // needs no new prepare.
        isc_stmt_handle stmt = 0;
        ASSERT_EQ(0, isc().isc_dsql_allocate_statement(status_, &db_, &stmt));
        ASSERT_EQ(0, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "insert into q values (?)", 3, nullptr));
        std::vector<char> area(XSQLDA_LENGTH(1));
        XSQLDA* sqlda = reinterpret_cast<XSQLDA*>(area.data());
        sqlda->version = SQLDA_VERSION1;
        sqlda->sqln = sqlda->sqld = 1;
        short indicator = 0;
        // An array and not a literal, because sqldata points to writable characters. The length 3
        // leaves out the terminator.
        char text[] = "abc";
        sqlda->sqlvar[0].sqltype = ISC_SQL_TEXT | 1;
        sqlda->sqlvar[0].sqllen = 3;
        sqlda->sqlvar[0].sqldata = text;
        sqlda->sqlvar[0].sqlind = &indicator;
        // A real client library refuses text that is no integer from the start.
        EXPECT_EQ(dsql, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, sqlda));
        // The vector may go on after these words, so just the expected leading part is compared.
        EXPECT_EQ(refused, std::vector<ISC_STATUS>(status_, status_ + refused.size()));
        strictParameters(control(), false);
        EXPECT_EQ(0, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, sqlda));
        strictParameters(control(), true);
        EXPECT_EQ(dsql, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, sqlda));
        indicator = -1;  // a NULL is never converted
        // Checking is on and the text is still abc, so the indicator alone makes this succeed.
        EXPECT_EQ(0, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, sqlda));
    }
}

}  // namespace
}  // namespace testclient
