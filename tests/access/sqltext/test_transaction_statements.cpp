// SET TRANSACTION and DECLARE TRANSACTION: the options and the transaction parameter block each
// gives (read from the test client library's log when the transaction starts), where the
// definition is filed (the connection, a statement, the process-wide store by name), and the
// errors, after which nothing is filed.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/AttachTestSupport.h"
#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/EnvShare.h"
#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/sqltext/TransactionText.h"
#include "access/statements/IscStatement.h"

using namespace MorvexLibrary;
using namespace attachtest;

namespace {

const char databasePath[] = "/data/ref.db";
const char version1Text[] = "LI-V1.5.6.5026 Quenmora 1.5";
const char version2Text[] = "XY-V2.1.7.55 Quenmora 2.1";
const char version3Text[] = "LI-V3.0.11.33637 Quenmora 3.0";

// Named values for run's isDeclare argument, so that each case shows which of the two statements
// its text belongs to.
constexpr bool set = false;
constexpr bool declare = true;

class TransactionStatementTest : public ::testing::Test {
protected:
    // As a member this is built before any test body runs and destroyed after the destructor body,
    // so the fixture's connection is released while the reset object still exists.
    testclient::TestClientReset reset{client()};
    // The fixture owns one reference. open() replaces it and the destructor gives the last one
    // back, so a test must not release it itself.
    IscConnection* connection = nullptr;

    ~TransactionStatementTest() override
    {
        if (connection)
            connection->release();
    }

    // A connection to a server that reports this version text (the library's default, a
    // server of major version 3, when null).
    void open(const char* versionText = nullptr)
    {
        // Tests call open() repeatedly, often once per table row. The old connection goes before
        // the client library is reset, so that nothing its release does can land in the fresh
        // state.
        if (connection)
            connection->release();
        client().tc_reset();
        if (versionText) {
            // The item is a byte 1, a one-byte length and then the text without a terminator. The
            // 27 characters of version1Text give {1, 27, 'L', 'I', ...}, so a version text may
            // have at most 255 characters. It is set after the reset and before openDatabase, so
            // it is in place when the connection opens.
            Bytes data = {1, static_cast<unsigned char>(strlen(versionText))};
            data.insert(data.end(), versionText, versionText + strlen(versionText));
            client().tc_set_info_item(isc_info_qm_server_version, data.data(),
                                      static_cast<int>(data.size()));
        }
        connection = static_cast<IscConnection*>(createConnection());
        Props props({{"user", "SYSDBA"}});
        connection->openDatabase(databasePath, props);
    }

    // Returns the code that tells where the definition went, as the tests below pin it: -5 for the
    // connection's own, by options or by reference; -6 for a named definition that was filed; -4
    // for SET with LOCAL; -7 for an unnamed DECLARE LOCAL. Faults come out as exceptions instead.
    int run(const std::string& text, bool isDeclare)
    {
        // The parser works on a writable, NUL-terminated buffer, hence the copy. It is gone when
        // run returns, so a filed record has to hold its own bytes; OptionsBesideTheBlock reads
        // the USING name after this point.
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back('\0');
        char* cursor = copy.data();
        return connection->buildParamTransaction(cursor, isDeclare ? 1 : 0);
    }

    // The TPB the connection's next transaction starts with.
    Bytes connectionTpb()
    {
        // Calls are numbered from 1 since the last reset, so before + 1 is the start made here.
        // That needs the connection to be idle: with a transaction running, startTransaction makes
        // no new call and there is no such block. The rollback at the end leaves the connection
        // idle again, so this can be called several times in a test.
        int before = calls("isc_start_transaction");
        connection->startTransaction();
        Bytes tpb = callBlock("isc_start_transaction", before + 1);
        connection->rollback();
        return tpb;
    }

    // A statement of the connection; released by the caller.
    IscStatement* statement()
    {
        IscStatement* made = new IscStatement(connection);
        connection->addStatement(made);
        return made;
    }

    // Counts as connectionTpb does, but starts and ends the transaction through the statement. The
    // caller first gives the statement a definition of its own, with
    // setActiveLocalParamTransaction, or with declareLocalParamTransaction followed by
    // switchTransaction(true).
    Bytes statementTpb(IscStatement* made)
    {
        int before = calls("isc_start_transaction");
        made->startTransaction();
        Bytes tpb = callBlock("isc_start_transaction", before + 1);
        made->rollbackLocal();
        return tpb;
    }
};

// Appends one reserved table: lock byte, name length, name, mode byte. withTable({3, 9, 1, 6}, 11,
// "a", 4) gives 3 9 1 6 11 1 'a' 4. Nested calls add tables in the order of the text, the
// innermost first. The length is a single byte, so names end at 255 characters.
Bytes withTable(Bytes head, unsigned char lock, const std::string& name, unsigned char mode)
{
    head.push_back(lock);
    head.push_back(static_cast<unsigned char>(name.size()));
    head.insert(head.end(), name.begin(), name.end());
    head.push_back(mode);
    return head;
}

struct TpbCase {
    const char* text;
    Bytes tpb;
};

// Empty text gives the defaults 3 9 2 6, and each option changes or adds its own byte: READ ONLY
// turns 9 into 8, NO WAIT turns 6 into 7. The block keeps one order whatever the order of the
// words, so READ COMMITTED NO_AUTO_UNDO READ ONLY still gives 3 8 15 6 17 20, and reserved tables
// come last.
TEST_F(TransactionStatementTest, EachOptionGivesItsParameterBlock)
{
    // One FOR clause covers all the names listed before it, so both a and b get lock 11 and mode
    // 4.
    const Bytes twoTables = withTable(withTable({3, 9, 1, 6}, 11, "a", 4), 11, "b", 4);
    // A table with no lock words gets lock 10, with mode 3 under the plain snapshot and mode 4
    // under table stability. A lock word applies back to the names since the last one: in T1, T2
    // PROTECTED, T3 the first two get mode 4 and T3 falls back to 3. AUTOCOMMIT and USING leave no
    // byte in the block; they are checked in OptionsBesideTheBlock. A closing semicolon or GO ends
    // the text without effect.
    const TpbCase cases[] = {
        {"", {3, 9, 2, 6}},
        {"READ ONLY", {3, 8, 2, 6}},
        {"READ WRITE", {3, 9, 2, 6}},
        {"read only", {3, 8, 2, 6}},
        {"READ COMMITTED", {3, 9, 15, 6, 17}},
        {"READ UNCOMMITTED", {3, 9, 15, 6, 17}},
        {"READ COMMITTED RECORD_VERSION", {3, 9, 15, 6, 17}},
        {"READ COMMITTED NO RECORD_VERSION", {3, 9, 15, 6, 18}},
        {"READ COMMITTED NO WAIT", {3, 9, 15, 7, 17}},
        {"SNAPSHOT", {3, 9, 2, 6}},
        {"SNAPSHOT TABLE", {3, 9, 1, 6}},
        {"SNAPSHOT TABLE STABILITY", {3, 9, 1, 6}},
        // As the connection's isolation attribute: repeatable read is the snapshot,
        // serializable the table-stability snapshot.
        {"REPEATABLE READ", {3, 9, 2, 6}},
        {"SERIALIZABLE", {3, 9, 1, 6}},
        {"ISOLATION LEVEL READ COMMITTED", {3, 9, 15, 6, 17}},
        {"ISOLATION SNAPSHOT TABLE STABILITY", {3, 9, 1, 6}},
        {"ISOLATION LEVEL SERIALIZABLE", {3, 9, 1, 6}},
        {"ISOLATION LEVEL REPEATABLE READ", {3, 9, 2, 6}},
        {"NO WAIT", {3, 9, 2, 7}},
        {"WAIT", {3, 9, 2, 6}},
        {"AUTOCOMMIT", {3, 9, 2, 6}},
        {"NO_AUTO_UNDO", {3, 9, 2, 6, 20}},
        {"READ ONLY ISOLATION LEVEL READ COMMITTED NO RECORD_VERSION NO WAIT", {3, 8, 15, 7, 18}},
        {"READ COMMITTED NO_AUTO_UNDO READ ONLY", {3, 8, 15, 6, 17, 20}},
        {"SNAPSHOT TABLE STABILITY RESERVING a, b FOR PROTECTED WRITE", twoTables},
        {"RESERVING a", withTable({3, 9, 2, 6}, 10, "a", 3)},
        {"SNAPSHOT TABLE STABILITY RESERVING a", withTable({3, 9, 1, 6}, 10, "a", 4)},
        {"RESERVING a FOR SHARED READ, b FOR EXCLUSIVE WRITE",
         withTable(withTable({3, 9, 2, 6}, 10, "a", 3), 11, "b", 5)},
        {"RESERVING T1, T2 PROTECTED, T3",
         withTable(withTable(withTable({3, 9, 2, 6}, 10, "T1", 4), 10, "T2", 4), 10, "T3", 3)},
        {"READ ONLY RESERVING a FOR READ", withTable({3, 8, 2, 6}, 10, "a", 3)},
        {"READ ONLY USING d1", {3, 8, 2, 6}},
        {"READ ONLY;", {3, 8, 2, 6}},
        {"READ ONLY GO", {3, 8, 2, 6}},
        {"\tREAD\nONLY /* the reporting connection */ ", {3, 8, 2, 6}},
    };
    for (const TpbCase& c : cases) {
        // A new connection for each row, so the record found below can only come from this row's
        // text.
        open();
        EXPECT_EQ(run(c.text, set), -5) << c.text;
        ASSERT_NE(connection->transactionInfo.paramTransaction, nullptr) << c.text;
        EXPECT_EQ(connectionTpb(), c.tpb) << c.text;
    }
}

// Every server from major version 2 on takes the lock timeout; an older one gets none.
TEST_F(TransactionStatementTest, LockTimeoutFromVersion2On)
{
    // The timeout entry is 21, the length 2 and the value with its low byte first: 300 is 44 + 1 *
    // 256, hence 44, 1. It stands after the wait byte and before the record version byte 17. A
    // timeout of 0 adds no entry, and for the version 1 server the option is accepted and left out
    // of the block without an error.
    struct Case {
        const char* version;
        const char* text;
        Bytes tpb;
    } cases[] = {
        {version1Text, "WAIT LOCK TIMEOUT 30", {3, 9, 2, 6}},
        {version1Text, "WAIT LOCK TIMEOUT 30 READ COMMITTED", {3, 9, 15, 6, 17}},
        {version2Text, "WAIT LOCK TIMEOUT 30", {3, 9, 2, 6, 21, 2, 30, 0}},
        {version2Text, "WAIT LOCK TIMEOUT 10 READ ONLY", {3, 8, 2, 6, 21, 2, 10, 0}},
        {version2Text, "WAIT LOCK TIMEOUT 300 READ COMMITTED", {3, 9, 15, 6, 21, 2, 44, 1, 17}},
        {version2Text, "WAIT LOCK TIMEOUT 65535", {3, 9, 2, 6, 21, 2, 255, 255}},
        {version2Text, "WAIT LOCK TIMEOUT 0", {3, 9, 2, 6}},
        {version2Text, "NO WAIT", {3, 9, 2, 7}},
        {version3Text, "WAIT LOCK TIMEOUT 30", {3, 9, 2, 6, 21, 2, 30, 0}},
        {version3Text, "SERIALIZABLE WAIT LOCK TIMEOUT 5", {3, 9, 1, 6, 21, 2, 5, 0}},
        {nullptr, "WAIT LOCK TIMEOUT 30", {3, 9, 2, 6, 21, 2, 30, 0}},
    };
    for (const Case& c : cases) {
        open(c.version);
        EXPECT_EQ(run(c.text, set), -5) << c.text;
        EXPECT_EQ(connectionTpb(), c.tpb) << c.text << " on " << (c.version ? c.version : "3.0");
    }
}

TEST_F(TransactionStatementTest, OptionsBesideTheBlock)
{
    open();
    run("AUTOCOMMIT WAIT LOCK TIMEOUT 25 USING db1", set);
    // The pointer is kept across the second run on purpose: the checks after it read through the
    // same record to show that it was rewritten, not replaced.
    const CNodeParamTransaction* record = connection->transactionInfo.paramTransaction;
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->autoCommit);
    EXPECT_EQ(record->lockTimeout, 25);
    // The name is compared by its stored length, not as a terminated string.
    EXPECT_EQ(std::string(record->usingName, static_cast<size_t>(record->usingNameLength)), "db1");
    EXPECT_EQ(record->nameLength, 0);

    run("READ ONLY", set);  // overwrites the connection's record in place
    EXPECT_EQ(connection->transactionInfo.paramTransaction, record);
    // Options missing from the new text return to their defaults and are not merged with the old
    // ones: autocommit goes from true to false and the timeout from 25 to 0.
    EXPECT_FALSE(record->autoCommit);
    EXPECT_EQ(record->lockTimeout, 0);
}

// The text is only pointed to, so the strings built at the top of the test must stay alive and
// unchanged while the table is in use.
struct ErrorCase {
    const char* text;
    bool isDeclare;
    const char* message;
};

TEST_F(TransactionStatementTest, FaultsAreErrorsAndFileNothing)
{
    // At 40 characters it is over the limit of 31 for both the transaction name and the USING
    // name; the message says which of the two it was and shows the name cut short.
    const std::string longName(40, 'N');
    // T0 to T256 are 257 tables, one over the limit. Their entries take 10 * 5 + 90 * 6 + 157 * 7
    // = 1689 bytes, far below the 4096 of the block, so only the count can be what fails.
    std::string manyTables = "RESERVING ";
    for (int i = 0; i < 257; ++i)
        manyTables += (i ? ", T" : "T") + std::to_string(i);
    // Here the count is fine and the size is not. Each entry is 1 + 1 + 255 + 1 = 258 bytes, so
    // fifteen tables would fit with 3870 bytes and the sixteenth brings them to 4128, over 4096.
    std::string bigTables = "RESERVING ";
    for (int i = 0; i < 16; ++i)
        bigTables += (i ? ", " : "") + std::string(255, static_cast<char>('A' + i));
    const std::string nameText = "NAME " + longName + " READ ONLY";
    const std::string usingText = "NAME h9e USING " + longName + " READ ONLY";

    // A bare NAME is a reference, which SET looks up and DECLARE refuses; DECLARE also refuses
    // options with neither NAME nor LOCAL. Word order counts for NO RECORD_VERSION: it is refused
    // once NO WAIT stands between it and READ COMMITTED. A five-digit timeout such as 70000 gets
    // the range message, while the six digits of 123456 get the syntax message. Repeating an
    // option is a conflict even when both agree, as in READ ONLY READ ONLY. GO ends the text only
    // as its last word.
    const ErrorCase cases[] = {
        {"NAME h9_declared_reference", declare, "bad declare param transaction"},
        {"NAME h9_declared_reference GO", declare, "bad declare param transaction"},
        {"READ ONLY", declare, "bad declare param transaction"},
        {"NAME h9_never_filed", set, "transaction name not found"},
        {"NAME", set, "transaction name not found"},
        {"ISOLATION LEVEL", set, "should be keyword SNAPSHOT"},
        {"ISOLATION LEVEL CHAOS", set, "should be keyword SNAPSHOT"},
        {"NO RECORD_VERSION", set, "NO RECORD_VERSION use only with READ COMMITTED"},
        {"READ COMMITTED NO WAIT NO RECORD_VERSION", set,
         "NO RECORD_VERSION use only with READ COMMITTED"},
        {"NO SLEEP", set, "should be keyword WAIT"},
        {"RECORD_VERSION", set, "RECORD_VERSION use only with READ COMMITTED"},
        {"WAIT LOCK 10", set, "should be keyword LOCK TIMEOUT"},
        {"WAIT LOCK TIMEOUT 123456", set, "should be keyword LOCK TIMEOUT <value>"},
        {"WAIT LOCK TIMEOUT 10X", set, "should be keyword LOCK TIMEOUT <value>"},
        {"WAIT LOCK TIMEOUT", set, "should be keyword LOCK TIMEOUT <value>"},
        {"WAIT LOCK TIMEOUT 70000", set, "LOCK TIMEOUT 70000 is out of range (0 to 65535)"},
        {"ISOLATION LEVEL READ ONLY", set, "after SNAPSHOT not ONLY"},
        {"ISOLATION READ WRITE", set, "after SNAPSHOT not WRITE"},
        {"READ SOMETHING", set, "should be keyword COMMITTED or UNCOMMITTED"},
        {"READ COMMITTED NO SLEEP", set, "should be keyword WAIT or VERSION"},
        {"REPEATABLE WRITE", set, "should be keyword READ after REPEATABLE"},
        {"READ ONLY RESERVING a FOR WRITE", set,
         "write lock requested for a read_only transaction"},
        // Unknown and misspelt words, and contradictions, are never ignored.
        {"READ ONLY FOO", set, "unknown transaction option 'FOO'"},
        {"REED ONLY", set, "unknown transaction option 'REED'"},
        {"READ ONLY, WAIT", set, "unknown transaction option ','"},
        {"NOWAIT", set, "unknown transaction option 'NOWAIT'"},
        {"READ ONLY GO AGAIN", set, "unknown transaction option 'GO'"},
        {"RESERVING a FOR WRITE LATER", set, "unknown transaction option 'LATER'"},
        {"NAME h9e READ ONLY FOO", declare, "unknown transaction option 'FOO'"},
        {"READ ONLY READ WRITE", set, "conflicting transaction option READ WRITE"},
        {"READ ONLY READ ONLY", set, "conflicting transaction option READ ONLY"},
        {"SNAPSHOT READ COMMITTED", set, "conflicting transaction option READ COMMITTED"},
        {"SERIALIZABLE ISOLATION LEVEL SNAPSHOT", set, "conflicting transaction option SNAPSHOT"},
        {"NO WAIT WAIT", set, "conflicting transaction option WAIT"},
        {"READ COMMITTED NO WAIT NO WAIT", set, "conflicting transaction option NO WAIT"},
        {nameText.c_str(), declare,
         "transaction name 'NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN...' is longer than 31 characters"},
        {usingText.c_str(), declare,
         "USING name 'NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN...' is longer than 31 characters"},
        {"USING", set, "should be the USING name"},
        {"RESERVING", set, "table name expected after RESERVING"},
        {"RESERVING , a", set, "table name expected after RESERVING, found ','"},
        {manyTables.c_str(), set, "more than 256 tables in RESERVING"},
        {bigTables.c_str(), set, "the transaction parameter block is longer than 4096 bytes"},
    };
    for (const ErrorCase& c : cases) {
        // A new connection has neither record set, so the two null checks below show that the
        // failed text left nothing behind.
        open();
        SQLError error = expectSqlError([&] { run(c.text, c.isDeclare); });
        EXPECT_EQ(error.getSqlcode(), -1) << c.text;
        EXPECT_STREQ(error.getText(), c.message) << c.text;
        EXPECT_EQ(connection->transactionInfo.paramTransaction, nullptr) << c.text;
        EXPECT_EQ(connection->localParamTransaction, nullptr) << c.text;
    }
    // The failed named declarations were not filed.
    open();
    // NAME h9e READ ONLY FOO held a valid name and option before the fault. This lookup would
    // succeed if the definition were filed before the whole text had been read.
    SQLError error = expectSqlError([&] { run("NAME h9e", set); });
    EXPECT_STREQ(error.getText(), "transaction name not found");
}

// The store outlives connections and tests, so a name filed here stays for the rest of the
// process. New tests need names of their own, and h9_never_filed must not be declared anywhere.
TEST_F(TransactionStatementTest, NamedDefinitionsAreFiledAndFoundFromAnyConnection)
{
    open();
    EXPECT_EQ(run("NAME h9_store_one READ ONLY", declare), -6);
    EXPECT_EQ(connection->transactionInfo.paramTransaction, nullptr);
    EXPECT_EQ(connection->localParamTransaction, nullptr);

    // A reference from another connection, in another case.
    open();
    EXPECT_EQ(run("NAME H9_STORE_ONE", set), -5);
    EXPECT_EQ(connectionTpb(), (Bytes{3, 8, 2, 6}));

    // Filing the name again replaces the definition.
    EXPECT_EQ(run("NAME h9_store_one NO WAIT", declare), -6);
    EXPECT_EQ(run("NAME h9_store_one GO", set), -5);
    // The 9 shows that READ ONLY from the first definition is gone: filing again replaces the
    // whole definition and does not merge the options.
    EXPECT_EQ(connectionTpb(), (Bytes{3, 9, 2, 7}));

    // SET with a name files the definition and makes it the connection's.
    EXPECT_EQ(run("NAME h9_store_two READ COMMITTED", set), -6);
    // The code -6 is the same as for DECLARE, so only the block shows that SET also gave the
    // definition to the connection.
    EXPECT_EQ(connectionTpb(), (Bytes{3, 9, 15, 6, 17}));
    open();
    EXPECT_EQ(run("NAME h9_store_two", set), -5);
    EXPECT_EQ(connectionTpb(), (Bytes{3, 9, 15, 6, 17}));

    // USING names are part of the key.
    EXPECT_EQ(run("NAME h9_store_three USING d1 SNAPSHOT TABLE STABILITY", declare), -6);
    EXPECT_EQ(run("NAME h9_store_three USING d1", set), -5);
    EXPECT_EQ(connectionTpb(), (Bytes{3, 9, 1, 6}));
    // USING names match without regard to case, as transaction names do. With d2 the lookup fails
    // and does not fall back to the definition of the same name filed under d1.
    EXPECT_EQ(run("NAME h9_store_three USING D1 GO", set), -5);
    SQLError error = expectSqlError([&] { run("NAME h9_store_three USING d2", set); });
    EXPECT_STREQ(error.getText(), "transaction name not found");

    // LOCAL has no effect on a named declaration; a named LOCAL SET is not filed.
    EXPECT_EQ(run("LOCAL NAME h9_store_four READ ONLY", declare), -6);
    EXPECT_EQ(connection->localParamTransaction, nullptr);
    EXPECT_EQ(run("LOCAL NAME h9_store_five READ ONLY", set), -4);
    error = expectSqlError([&] { run("NAME h9_store_five", set); });
    EXPECT_STREQ(error.getText(), "transaction name not found");
}

// A LOCAL definition waits in the connection's localParamTransaction until a statement takes it,
// which empties that field. Each part below therefore runs the text first, then makes the
// statement, then lets it take the definition.
TEST_F(TransactionStatementTest, LocalDefinitionsGoToTheNextStatement)
{
    open();
    EXPECT_EQ(run("NAME h9_local_one READ ONLY NO WAIT", declare), -6);

    // SET TRANSACTION LOCAL ...: the statement switches to its own transaction with it.
    EXPECT_EQ(run("LOCAL NO WAIT", set), -4);
    ASSERT_NE(connection->localParamTransaction, nullptr);
    IscStatement* first = statement();
    first->setActiveLocalParamTransaction();
    EXPECT_EQ(connection->localParamTransaction, nullptr);  // taken over
    EXPECT_EQ(statementTpb(first), (Bytes{3, 9, 2, 7}));
    // The statement's start did not go through the connection, which still has no transaction of
    // its own.
    EXPECT_EQ(connection->transactionInfo.transactionHandle, 0u);

    // A reference with LOCAL takes the stored definition.
    EXPECT_EQ(run("LOCAL NAME h9_local_one", set), -4);
    IscStatement* second = statement();
    second->setActiveLocalParamTransaction();
    EXPECT_EQ(statementTpb(second), (Bytes{3, 8, 2, 7}));

    // DECLARE TRANSACTION LOCAL: the statement keeps a copy and switches when asked.
    EXPECT_EQ(run("LOCAL READ COMMITTED NO RECORD_VERSION", declare), -7);
    IscStatement* third = statement();
    // This only stores the definition with the statement and clears the connection's field; the
    // statement's own transaction comes into use with switchTransaction(true) below.
    third->declareLocalParamTransaction();
    EXPECT_EQ(connection->localParamTransaction, nullptr);
    third->switchTransaction(true);
    EXPECT_EQ(statementTpb(third), (Bytes{3, 9, 15, 6, 18}));

    // The connection's own transaction is untouched by the local ones.
    EXPECT_EQ(connectionTpb(), (Bytes{3, 9, 6, 15, 17}));
    first->release();
    second->release();
    third->release();
}

TEST_F(TransactionStatementTest, ANewDefinitionAppliesFromTheNextStart)
{
    open();
    // Autocommit is turned off first, so that the true read after the start can only come from the
    // definition.
    connection->setAutoCommit(false);
    EXPECT_EQ(run("READ ONLY AUTOCOMMIT", set), -5);
    isc_tr_handle running = connection->startTransaction();
    EXPECT_EQ(callBlock("isc_start_transaction"), (Bytes{3, 8, 2, 6}));
    EXPECT_TRUE(connection->getAutoCommit());  // the definition's autocommit
    EXPECT_EQ(run("NO WAIT", set), -5);
    // The SET in between is accepted but leaves the running transaction alone: the same handle
    // comes back and the count of starts stays at 1. The new block appears only after the commit.
    EXPECT_EQ(connection->startTransaction(), running);
    EXPECT_EQ(calls("isc_start_transaction"), 1);
    connection->commit();
    connection->startTransaction();
    EXPECT_EQ(callBlock("isc_start_transaction", 2), (Bytes{3, 9, 2, 7}));
    // NO WAIT does not name AUTOCOMMIT, so the setting from the first definition does not carry
    // over into this transaction.
    EXPECT_FALSE(connection->getAutoCommit());
    connection->rollback();
}

// A match ignores case, needs the word to end there, and moves the cursor past the word and any
// blanks and comments after it. A parenthesis ends a word but a point does not, so READ( matches
// and READ.X fails. A comma needs no such end, so ",b" matches. On failure the cursor stays where
// it was, which lets a caller try one keyword after another.
TEST(TransactionKeywords, IsMatchExt)
{
    struct Case {
        const char* text;
        const char* word;
        bool matches;
        const char* rest;  // text left at the cursor
    } cases[] = {
        {"READ ONLY", "READ", true, "ONLY"},
        {"read\t\n only", "READ", true, "only"},
        {"READ", "READ", true, ""},
        {"READ(", "READ", true, "("},
        {"READY", "READ", false, "READY"},
        {"REA", "READ", false, "REA"},
        {"READ.X", "READ", false, "READ.X"},
        {"READ /* c */ -- d\n ONLY", "READ", true, "ONLY"},
        {",b", ",", true, "b"},
        {",  b", ",", true, "b"},
        {"x", ",", false, "x"},
        {"", "READ", false, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        char* cursor = text.data();
        EXPECT_EQ(IscConnection::isMatchExt(cursor, c.word, static_cast<int>(strlen(c.word))),
                  c.matches)
            << c.text;
        EXPECT_STREQ(cursor, c.rest) << c.text;
    }
}

TEST(TransactionParser, WorksWithoutAConnection)
{
    std::string text = "WAIT LOCK TIMEOUT 300 READ ONLY RESERVING t FOR EXCLUSIVE";
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    char* cursor = copy.data();
    ParamTransactionParser parser(false, true);
    parser.parse(cursor);
    // The cursor has reached the terminator, so the parser took the whole text.
    EXPECT_EQ(*cursor, '\0');
    Bytes tpb(parser.record.tpb, parser.record.tpb + parser.record.tpbLength);
    // FOR EXCLUSIVE without READ or WRITE gives lock 10 with mode 5, and the timeout of 300 is
    // again 44, 1.
    EXPECT_EQ(tpb, withTable({3, 8, 2, 6, 21, 2, 44, 1}, 10, "t", 5));
    EXPECT_FALSE(parser.local);
    EXPECT_FALSE(parser.reference);
}

}  // namespace
