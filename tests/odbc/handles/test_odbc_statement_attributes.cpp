// Statement attributes and cursor names over the test client library: the bytes each attribute
// is read back with, the rules between cursor type, scrollability, sensitivity and concurrency,
// the application descriptors a statement uses, cursor names on the server statement, and
// SQLCancel.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/OdbcHandleTestSupport.h"

using namespace TessaleoLibrary;
using handletest::Cells;
using handletest::sql;
using handletest::States;
using handletest::states;
using testclient::StatementScript;

namespace {

// Calls the ODBC entry points directly on statement objects, with the scripted client library
// standing behind the connection. A typical test sets something through the public call and then
// looks for it in three places: the value read back, the fields of the statement or its
// descriptors, and the calls the client recorded. Row and parameter attributes live in whichever
// descriptor is current, so the tests follow that descriptor as it is attached, replaced and
// deleted. Statements, descriptors and bindings refer to one another, which is why the order of
// deletion gets tests of its own.
class OdbcStatementAttributeTest : public handletest::OdbcHandleTest {
protected:
    // Converts to the OdbcObject base first and to void* after that. A handle is compared by
    // address, so both sides of a comparison have to come from the same base of the object.
    SQLHANDLE handleOf(OdbcObject* object) { return static_cast<SQLHANDLE>(object); }

    // The cursor names the server statement was given, in order.
    std::vector<std::string> serverCursorNames()
    {
        // Asks for the first, second, third recorded call and so on until the client answers with
        // a negative index. The name is argument 0 in the client's record of the call.
        std::vector<std::string> names;
        for (int k = 1;; ++k) {
            int index = client().tc_find_call("isc_dsql_set_cursor_name", k);
            if (index < 0)
                return names;
            names.push_back(client().callString(index, 0));
        }
    }

    // The value starts at zero because some attributes are written in 4 bytes and not 8. On a
    // little-endian machine the untouched upper half then leaves the number correct.
    SQLULEN integerAttribute(OdbcStatement* statement, int attribute)
    {
        SQLULEN value = 0;
        EXPECT_EQ(SQL_SUCCESS, statement->sqlGetStmtAttr(attribute, &value, 0, nullptr))
            << attribute;
        return value;
    }
};

}  // namespace

TEST_F(OdbcStatementAttributeTest, AttributesAreReadBackAtTheirOdbcWidths)
{
    OdbcStatement* statement = this->statement();
    // Just the addresses of these two buffers are used, as pointer-valued attributes.
    SQLUSMALLINT rowStatus[4];
    char bookmark[8];
    struct Case {
        int attribute;
        SQLULEN set;     // set first unless `readOnly`
        SQLULEN expected;
        size_t width;
        bool readOnly;
    };
    // Values such as 0x100000005 do not fit in 32 bits: kept in an int, it would come back as 5.
    // For the query timeout and asynchronous execution the set succeeds although the value does
    // not take effect, so 30 reads back as 0 and ON reads back as OFF.
    const Case cases[] = {
        {SQL_ATTR_MAX_ROWS, 0x100000005ULL, 0x100000005ULL, 8, false},
        {SQL_ATTR_MAX_LENGTH, 4096, 4096, 8, false},
        {SQL_ATTR_NOSCAN, SQL_NOSCAN_ON, SQL_NOSCAN_ON, 8, false},
        {SQL_ATTR_QUERY_TIMEOUT, 30, 0, 8, false},
        {SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, SQL_ASYNC_ENABLE_OFF, 8, false},
        {SQL_ATTR_ROW_BIND_TYPE, 48, 48, 8, false},
        {SQL_ATTR_ROW_ARRAY_SIZE, 0x100000010ULL, 0x100000010ULL, 8, false},
        {SQL_ROWSET_SIZE, 20, 20, 8, false},
        {SQL_ATTR_PARAMSET_SIZE, 0x100000003ULL, 0x100000003ULL, 8, false},
        {SQL_ATTR_PARAM_BIND_TYPE, 32, 32, 8, false},
        {SQL_ATTR_RETRIEVE_DATA, SQL_RD_OFF, SQL_RD_OFF, 8, false},
        {SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_UB_VARIABLE, 8, false},
        {SQL_ATTR_ENABLE_AUTO_IPD, SQL_FALSE, SQL_FALSE, 4, false},
        {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE, SQL_INSENSITIVE, 4, false},
        {SQL_ATTR_ROW_NUMBER, 0, 0, 8, true},
        {SQL_ATTR_ROW_STATUS_PTR, reinterpret_cast<SQLULEN>(rowStatus),
         reinterpret_cast<SQLULEN>(rowStatus), 8, false},
        {SQL_ATTR_FETCH_BOOKMARK_PTR, reinterpret_cast<SQLULEN>(bookmark),
         reinterpret_cast<SQLULEN>(bookmark), 8, false},
    };
    for (const Case& c : cases) {
        if (!c.readOnly) {
            ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(
                                       c.attribute, reinterpret_cast<SQLPOINTER>(c.set), 0))
                << c.attribute;
        }
        // A new buffer for each case, so that the test for untouched bytes is not disturbed by
        // what an earlier attribute wrote.
        Cells cells;
        ASSERT_EQ(SQL_SUCCESS, statement->sqlGetStmtAttr(c.attribute, cells.pointer(),
                                                         sizeof cells.value, &cells.length))
            << c.attribute;
        SQLULEN read = 0;
        // Copies no more than the expected width into a zeroed number. An attribute written too
        // narrow then shows in the returned length, and one written too wide shows in the bytes
        // behind it.
        std::memcpy(&read, cells.value, c.width);
        EXPECT_EQ(c.expected, read) << c.attribute;
        EXPECT_EQ(static_cast<SQLINTEGER>(c.width), cells.length) << c.attribute;
        // An application may pass a 4-byte variable for a 4-byte attribute, so a write of 8 bytes
        // would damage whatever lies next to it.
        EXPECT_TRUE(cells.untouchedFrom(c.width)) << c.attribute;
    }

    // The descriptors are handles, at pointer width.
    for (int attribute : {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_IMP_ROW_DESC,
                          SQL_ATTR_IMP_PARAM_DESC}) {
        // The buffer length given is 0: a handle has a fixed size, so the length must not keep it
        // from being written.
        Cells cells;
        ASSERT_EQ(SQL_SUCCESS, statement->sqlGetStmtAttr(attribute, cells.pointer(), 0,
                                                         &cells.length));
        EXPECT_EQ(static_cast<SQLINTEGER>(sizeof(SQLHANDLE)), cells.length);
        EXPECT_TRUE(cells.untouchedFrom(sizeof(SQLHANDLE)));
    }
    // Compares the two implementation descriptors with the statement's own fields. The null length
    // pointer in these calls has to be accepted as well.
    Cells cells;
    statement->sqlGetStmtAttr(SQL_ATTR_IMP_ROW_DESC, cells.pointer(), 0, nullptr);
    EXPECT_EQ(handleOf(statement->ird), cells.as<SQLHANDLE>());
    statement->sqlGetStmtAttr(SQL_ATTR_IMP_PARAM_DESC, cells.pointer(), 0, nullptr);
    EXPECT_EQ(handleOf(statement->ipd), cells.as<SQLHANDLE>());
}

TEST_F(OdbcStatementAttributeTest, AttributesWithoutAReadOrAWriteAreRefused)
{
    OdbcStatement* statement = this->statement();
    struct Case {
        bool set;
        int attribute;
    };
    // The two directions are refused separately. The keyset size, the scrollability and the
    // rows-fetched pointer cannot be read here, yet other tests in this group set them
    // successfully. 4321 is refused both ways.
    const Case cases[] = {
        {true, SQL_ATTR_ROW_NUMBER},       {true, SQL_ATTR_IMP_ROW_DESC},
        {true, SQL_ATTR_IMP_PARAM_DESC},   {true, OdbcStatement::attrStatementType},
        {true, 4321},                      {false, SQL_KEYSET_SIZE},
        {false, SQL_ATTR_CURSOR_SCROLLABLE}, {false, SQL_ATTR_ROWS_FETCHED_PTR},
        {false, SQL_ATTR_PARAM_BIND_OFFSET_PTR}, {false, 4321},
    };
    for (const Case& c : cases) {
        Cells cells;
        SQLRETURN answer = c.set ? statement->sqlSetStmtAttr(c.attribute, nullptr, 0)
                                 : statement->sqlGetStmtAttr(c.attribute, cells.pointer(),
                                                             sizeof cells.value, &cells.length);
        EXPECT_EQ(SQL_ERROR, answer) << c.set << " " << c.attribute;
        EXPECT_EQ(States{"HYC00"}, states(*statement)) << c.attribute;
        // A refused read leaves the application's buffer exactly as it was, from the first byte
        // on.
        EXPECT_TRUE(cells.untouchedFrom(0)) << c.attribute;
    }
}

// One statement goes through the whole sequence, so each step starts from what the steps before it
// left behind. Moving or removing a set call can change what the later expectations see.
TEST_F(OdbcStatementAttributeTest, CursorTypeScrollabilitySensitivityAndConcurrencyAgree)
{
    OdbcStatement* statement = this->statement();
    // An ASSERT inside a lambda returns from the lambda alone. If a set fails, the test records it
    // and carries on with the next line.
    auto set = [&](int attribute, SQLULEN value) {
        ASSERT_EQ(SQL_SUCCESS,
                  statement->sqlSetStmtAttr(attribute, reinterpret_cast<SQLPOINTER>(value), 0));
    };
    set(SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE);
    // The scrollability is not kept apart from the cursor type: making the cursor scrollable turns
    // it into a static one, and taking that back makes it forward-only.
    EXPECT_EQ(SQL_CURSOR_STATIC, integerAttribute(statement, SQL_ATTR_CURSOR_TYPE));
    EXPECT_TRUE(statement->isStaticCursor());
    set(SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE);
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, integerAttribute(statement, SQL_ATTR_CURSOR_TYPE));

    set(SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK);
    EXPECT_EQ(SQL_UNSPECIFIED, statement->cursorSensitivity);
    set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC);
    // A dynamic cursor reads as sensitive, and still isStaticCursor answers true: the type the
    // application asked for and the way the rows are served are two different things.
    EXPECT_EQ(SQL_SENSITIVE, statement->cursorSensitivity);
    EXPECT_TRUE(statement->isStaticCursor());
    set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN);
    EXPECT_EQ(SQL_UNSPECIFIED, statement->cursorSensitivity);

    set(SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE);
    // Setting the sensitivity pulls the other two along. SENSITIVE replaces the concurrency with
    // row versions and the keyset-driven type with a static cursor; UNSPECIFIED then takes both
    // back to read-only and forward-only.
    EXPECT_EQ(SQL_CONCUR_ROWVER, integerAttribute(statement, SQL_ATTR_CONCURRENCY));
    EXPECT_EQ(SQL_CURSOR_STATIC, integerAttribute(statement, SQL_ATTR_CURSOR_TYPE));
    set(SQL_ATTR_CURSOR_SENSITIVITY, SQL_UNSPECIFIED);
    EXPECT_EQ(SQL_CONCUR_READ_ONLY, integerAttribute(statement, SQL_ATTR_CONCURRENCY));
    EXPECT_EQ(SQL_CURSOR_FORWARD_ONLY, integerAttribute(statement, SQL_ATTR_CURSOR_TYPE));

    set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC);
    EXPECT_EQ(SQL_INSENSITIVE, statement->cursorSensitivity);
    set(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
    EXPECT_FALSE(statement->isStaticCursor());

    // The keyset size sets the rowset size.
    set(SQL_KEYSET_SIZE, 12);
    EXPECT_EQ(12u, integerAttribute(statement, SQL_ROWSET_SIZE));
}

// The one call sets concurrency, cursor type and row array size together. Its keyset argument is
// either one of the SQL_SCROLL constants, which are zero or negative, or a positive number of
// rows.
TEST_F(OdbcStatementAttributeTest, ScrollOptionsOfOdbc2)
{
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetScrollOptions(SQL_CONCUR_READ_ONLY,
                                                          SQL_SCROLL_STATIC, 5));
    EXPECT_EQ(SQL_CURSOR_STATIC, integerAttribute(statement, SQL_ATTR_CURSOR_TYPE));
    EXPECT_EQ(5u, integerAttribute(statement, SQL_ATTR_ROW_ARRAY_SIZE));
    // 10 is a plain keyset size no smaller than the rowset of 5, so it selects a keyset-driven
    // cursor, and the row array size then reads 10.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetScrollOptions(SQL_CONCUR_READ_ONLY, 10, 5));
    EXPECT_EQ(SQL_CURSOR_KEYSET_DRIVEN, integerAttribute(statement, SQL_ATTR_CURSOR_TYPE));
    EXPECT_EQ(10u, integerAttribute(statement, SQL_ATTR_ROW_ARRAY_SIZE));

    struct Case {
        SQLUSMALLINT concurrency;
        SQLLEN keyset;
        SQLUSMALLINT rowset;
        const char* state;
    };
    // A keyset of 3 is smaller than the rowset of 5, and -4 lies beyond the SQL_SCROLL constants,
    // so both are refused for the keyset argument. The concurrency 9 does not exist and has a
    // state of its own.
    const Case cases[] = {
        {SQL_CONCUR_READ_ONLY, 3, 5, "S1107"},
        {SQL_CONCUR_READ_ONLY, -4, 5, "S1107"},
        {9, SQL_SCROLL_STATIC, 5, "S1108"},
    };
    for (const Case& c : cases) {
        statement->clearErrors();
        EXPECT_EQ(SQL_ERROR, statement->sqlSetScrollOptions(c.concurrency, c.keyset, c.rowset));
        EXPECT_EQ(States{c.state}, states(*statement));
        // Still the cursor type from the last successful call: a refused call changes nothing on
        // the way to its error.
        EXPECT_EQ(SQL_CURSOR_KEYSET_DRIVEN, integerAttribute(statement, SQL_ATTR_CURSOR_TYPE));
    }
}

// Both pointers are kept in the implementation row descriptor, whose records are filled anew for
// each prepared text. The application sets them once, so preparing must replace the records and
// leave these two header fields alone.
TEST_F(OdbcStatementAttributeTest, RowStatusAndRowsFetchedSurvivePreparing)
{
    StatementScript(client(), "select id from t").column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
    OdbcStatement* statement = this->statement();
    SQLUSMALLINT rowStatus[10];
    SQLULEN fetched = 0;
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR, rowStatus, 0));
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("select id from t"), SQL_NTS));
    EXPECT_EQ(rowStatus, statement->ird->arrayStatusPtr);
    EXPECT_EQ(&fetched, statement->ird->rowsProcessedPtr);
    // Prepares once more and then executes, so the pointers have to survive a second description
    // and the opening of the cursor as well.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("select id from t"), SQL_NTS));
    EXPECT_EQ(rowStatus, statement->ird->arrayStatusPtr);
    EXPECT_EQ(&fetched, statement->ird->rowsProcessedPtr);
    Cells cells;
    ASSERT_EQ(SQL_SUCCESS, statement->sqlGetStmtAttr(SQL_ATTR_ROW_STATUS_PTR, cells.pointer(), 0,
                                                     nullptr));
    EXPECT_EQ(static_cast<void*>(rowStatus), cells.as<void*>());
}

// --- the application descriptors of a statement ---

TEST_F(OdbcStatementAttributeTest, ApplicationDescriptorBecomesCurrentAndGoesBack)
{
    OdbcStatement* statement = this->statement();
    // An explicit descriptor belongs to the connection and can serve a statement in either
    // application role; here it is first the row and later the parameter descriptor.
    OdbcDesc* explicitOne = descriptor();
    ASSERT_EQ(SQL_SUCCESS,
              statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(explicitOne), 0));
    EXPECT_EQ(explicitOne, statement->ard);
    Cells cells;
    statement->sqlGetStmtAttr(SQL_ATTR_APP_ROW_DESC, cells.pointer(), 0, nullptr);
    EXPECT_EQ(handleOf(explicitOne), cells.as<SQLHANDLE>());
    // Row attributes now reach the explicit descriptor.
    statement->sqlSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0);
    // The row array size is stored in the current row descriptor and not in the statement, so it
    // changes along with the descriptor.
    EXPECT_EQ(4u, explicitOne->arraySize);

    // There are two ways back to the implicit descriptor: a null handle, used here, and the
    // implicit descriptor's own handle, used for the parameter side at the end.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, nullptr, 0));
    EXPECT_EQ(statement->implicitArd, statement->ard);
    ASSERT_EQ(SQL_SUCCESS,
              statement->sqlSetStmtAttr(SQL_ATTR_APP_PARAM_DESC, handleOf(explicitOne), 0));
    EXPECT_EQ(explicitOne, statement->apd);
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_APP_PARAM_DESC,
                                                     handleOf(statement->implicitApd), 0));
    EXPECT_EQ(statement->implicitApd, statement->apd);
}

TEST_F(OdbcStatementAttributeTest, OnlyDescriptorsTheApplicationMadeOnThisConnectionServe)
{
    OdbcStatement* statement = this->statement();
    OdbcStatement* other = this->statement();
    OdbcDesc* explicitOne = descriptor();
    // Attached first, so that the refusal below shows its full effect: the statement ends up with
    // its implicit descriptor and does not keep the explicit one it had.
    statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(explicitOne), 0);

    // Another statement's implicit descriptor: refused, the implicit one is current.
    EXPECT_EQ(SQL_ERROR,
              statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(other->implicitArd), 0));
    EXPECT_EQ(States{"HY017"}, states(*statement));
    EXPECT_EQ(statement->implicitArd, statement->ard);
    // The statement's own implementation descriptor is refused in an application role too, with
    // the same state as an implicit descriptor of another statement.
    EXPECT_EQ(SQL_ERROR,
              statement->sqlSetStmtAttr(SQL_ATTR_APP_PARAM_DESC, handleOf(statement->ird), 0));
    EXPECT_EQ(States{"HY017"}, states(*statement));

    // A descriptor of another connection would outlive the statement's knowledge of it.
    OdbcConnection* second = openConnection("/data/second.db");
    OdbcDesc* foreign = descriptor(second);
    EXPECT_EQ(SQL_ERROR,
              statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(foreign), 0));
    // The state differs from the one above: this descriptor was made explicitly, so its kind is
    // right, and what rules it out is the connection it belongs to.
    EXPECT_EQ(States{"HY024"}, states(*statement));
    EXPECT_EQ(statement->implicitArd, statement->ard);
}

TEST_F(OdbcStatementAttributeTest, FreeingTheCurrentDescriptorRestoresTheImplicitOne)
{
    OdbcStatement* first = this->statement();
    OdbcStatement* second = this->statement();
    // One descriptor serves two statements in two different roles, so freeing it has to find every
    // statement using it and look at both roles.
    OdbcDesc* shared = descriptor();
    first->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(shared), 0);
    second->sqlSetStmtAttr(SQL_ATTR_APP_PARAM_DESC, handleOf(shared), 0);
    char buffer[8];
    // Gives the descriptor a bound record, so that it is deleted with a binding in place and not
    // empty.
    shared->sqlSetDescField(1, SQL_DESC_DATA_PTR, buffer, 0);
    delete shared;
    EXPECT_EQ(first->implicitArd, first->ard);
    EXPECT_EQ(second->implicitApd, second->apd);
    // Writes an attribute after the delete. If the statement still pointed at the freed
    // descriptor, this call would write into released memory; instead the value arrives in the
    // implicit one.
    EXPECT_EQ(SQL_SUCCESS,
              first->sqlSetStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0));
    EXPECT_EQ(2u, first->implicitArd->arraySize);
}

// A binding in listBindOut points at a record of the application descriptor. Whenever those
// records go away or stop being current, the binding has to leave the list, or a later fetch would
// write through an old pointer. The test goes through the ways this can happen.
TEST_F(OdbcStatementAttributeTest, BindingsIntoADescriptorEndWhenItStopsServing)
{
    OdbcStatement* statement = this->statement();
    OdbcDesc* explicitOne = descriptor();
    statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(explicitOne), 0);
    DescRecord* bound = explicitOne->getDescRecord(1);
    // Both flags are set by hand to put the record into the state of one already bound and
    // prepared. The test later expects isPrepared to be reset.
    bound->isDefined = true;
    bound->isPrepared = true;
    auto bind = [&](DescRecord* appRecord) {
        CBindColumn binding(1, statement->ird->getDescRecord(1), appRecord);
        // A negative answer carries the position as its complement: -1 stands for slot 0 and -3
        // for slot 2. Either way the slot is then filled with the new binding.
        int at = statement->listBindOut->SearchAndInsert(&binding);
        *(*statement->listBindOut)[at < 0 ? ~at : at] = binding;
    };

    // Switching to the implicit ARD drops the binding into the explicit one.
    bind(bound);
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, nullptr, 0));
    EXPECT_EQ(0, statement->listBindOut->GetCount());

    // Switching back makes its records bindable again for this statement.
    ASSERT_EQ(SQL_SUCCESS,
              statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(explicitOne), 0));
    // The record still says it is prepared from its earlier service. Left like that, it would
    // count as ready although its binding is gone.
    EXPECT_FALSE(bound->isPrepared);

    // A copy into the current ARD replaces its records: no binding may point at the old ones.
    bind(bound);
    OdbcDesc* source = descriptor();
    source->getDescRecord(2);
    // The assignment takes a pointer and answers with an ODBC return code. It replaces the records
    // of the target, so the pointer in bound must not be used after this line; the later binds
    // fetch record 1 again.
    ASSERT_EQ(SQL_SUCCESS, *explicitOne = source);
    EXPECT_EQ(0, statement->listBindOut->GetCount());

    // So does unbinding through the statement, and freeing the descriptor.
    bind(explicitOne->getDescRecord(1));
    ASSERT_EQ(SQL_SUCCESS, statement->sqlFreeStmt(SQL_UNBIND));
    EXPECT_EQ(0, statement->listBindOut->GetCount());
    bind(explicitOne->getDescRecord(1));
    delete explicitOne;
    EXPECT_EQ(0, statement->listBindOut->GetCount());
    EXPECT_EQ(statement->implicitArd, statement->ard);
}

TEST_F(OdbcStatementAttributeTest, StatementsAndDescriptorsGoInAnyOrder)
{
    // Statement first, then its explicit descriptor.
    OdbcStatement* statement = this->statement();
    // An explicit descriptor does not belong to the statement it serves. Deleting the statement
    // must leave the descriptor and its records intact, and the later delete must not reach back
    // to the statement.
    OdbcDesc* explicitOne = descriptor();
    statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(explicitOne), 0);
    // Setting a field of record 1 creates that record, which gives the test something to look for
    // once the statement is gone.
    explicitOne->sqlSetDescField(1, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(8), 0);
    delete statement;
    // The descriptor keeps its records.
    ASSERT_NE(nullptr, explicitOne->findRecord(1));
    EXPECT_EQ(8, explicitOne->findRecord(1)->octetLength);
    delete explicitOne;

    // Descriptor first, then the statement.
    statement = this->statement();
    explicitOne = descriptor();
    statement->sqlSetStmtAttr(SQL_ATTR_APP_PARAM_DESC, handleOf(explicitOne), 0);
    // The reverse order: the descriptor takes itself out of the statement first, so the
    // statement's own deletion finds its implicit descriptor current again.
    delete explicitOne;
    delete statement;

    // Both left to the connection: its disconnect deletes them.
    StatementScript(client(), "select id from t").column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
    statement = this->statement();
    explicitOne = descriptor();
    statement->sqlSetStmtAttr(SQL_ATTR_APP_ROW_DESC, handleOf(explicitOne), 0);
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("select id from t"), SQL_NTS));
    // The cursor is still open and the explicit descriptor still attached at this point. After
    // this call both local pointers refer to deleted objects, so the test looks at the
    // connection's lists alone.
    ASSERT_EQ(SQL_SUCCESS, connection->sqlDisconnect());
    EXPECT_EQ(nullptr, connection->statements);
    EXPECT_EQ(nullptr, connection->descriptors);
}

// --- cursor names ---

TEST_F(OdbcStatementAttributeTest, DefaultCursorNamesCountTheConnectionsStatements)
{
    // The names are numbered from 0 in the order in which the connection's statements are made, so
    // making another statement before these two would shift both.
    OdbcStatement* first = this->statement();
    OdbcStatement* second = this->statement();
    char name[32];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQL_SUCCESS, first->sqlGetCursorName(reinterpret_cast<SQLCHAR*>(name),
                                                   sizeof name, &length));
    EXPECT_STREQ("SQL_CUR0", name);
    EXPECT_EQ(8, length);
    ASSERT_EQ(SQL_SUCCESS, second->sqlGetCursorName(reinterpret_cast<SQLCHAR*>(name),
                                                    sizeof name, &length));
    EXPECT_STREQ("SQL_CUR1", name);
    // A buffer of 4 holds three characters and the terminator, hence "SQL". The length still
    // reports the full 8 characters, which tells the application how much room it needs.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              second->sqlGetCursorName(reinterpret_cast<SQLCHAR*>(name), 4, &length));
    EXPECT_STREQ("SQL", name);
    EXPECT_EQ(8, length);
    EXPECT_EQ(States{"01004"}, states(*second));
}

TEST_F(OdbcStatementAttributeTest, CursorNameReachesTheServerStatement)
{
    StatementScript(client(), "select id from t").column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
    StatementScript(client(), "select id from t for update", TC_MATCH_EXACT,
                    isc_info_sql_stmt_select_for_upd)
        .column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");

    // Named before prepare: given at the execution.
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetCursorName(sql("EARLY"), SQL_NTS));
    // There is no server statement yet, so the name is merely remembered.
    EXPECT_TRUE(serverCursorNames().empty());
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("select id from t"), SQL_NTS));
    EXPECT_EQ(std::vector<std::string>{"EARLY"}, serverCursorNames());

    // While its cursor is open the name cannot change.
    EXPECT_EQ(SQL_ERROR, statement->sqlSetCursorName(sql("LATE"), SQL_NTS));
    EXPECT_EQ(States{"24000"}, states(*statement));
    ASSERT_EQ(SQL_SUCCESS, statement->sqlCloseCursor());

    // Named after prepare: given at once.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlPrepare(sql("select id from t"), SQL_NTS));
    // The explicit length of 4 wins over the terminator: "LATE_ONE" is cut to "LATE" without a
    // warning, since the application asked for just that part.
    ASSERT_EQ(SQL_SUCCESS, statement->sqlSetCursorName(sql("LATE_ONE"), 4));
    EXPECT_EQ((std::vector<std::string>{"EARLY", "LATE"}), serverCursorNames());

    // A select for update hands its name over at every execution.
    OdbcStatement* forUpdate = this->statement();
    ASSERT_EQ(SQL_SUCCESS,
              forUpdate->sqlExecDirect(sql("select id from t for update"), SQL_NTS));
    ASSERT_EQ(SQL_SUCCESS, forUpdate->sqlExecute());
    // The list covers both statements. The second statement has no name of its own, so its default
    // SQL_CUR1 is sent, once for each of its two executions.
    EXPECT_EQ((std::vector<std::string>{"EARLY", "LATE", "SQL_CUR1", "SQL_CUR1"}),
              serverCursorNames());
}

TEST_F(OdbcStatementAttributeTest, CursorNameArgumentsAreChecked)
{
    OdbcStatement* statement = this->statement();
    EXPECT_EQ(SQL_ERROR, statement->sqlSetCursorName(nullptr, SQL_NTS));
    EXPECT_EQ(States{"HY009"}, states(*statement));
    // -7 is neither a length nor SQL_NTS, so it is refused without reading the name.
    EXPECT_EQ(SQL_ERROR, statement->sqlSetCursorName(sql("C1"), -7));
    EXPECT_EQ(States{"HY090"}, states(*statement));

    // A name longer than the server takes keeps its first 31 characters; one far longer than
    // any work buffer is read no further than that.
    std::string longName(5000, 'K');
    // A name that is too long is cut and accepted with a warning, unlike the two arguments above.
    // The 31 characters read back afterwards show that the shortened name was kept.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO,
              statement->sqlSetCursorName(sql(longName.c_str()),
                                          static_cast<int>(longName.size())));
    EXPECT_EQ(States{"01004"}, states(*statement));
    char name[64];
    SQLSMALLINT length = 0;
    statement->sqlGetCursorName(reinterpret_cast<SQLCHAR*>(name), sizeof name, &length);
    EXPECT_EQ(std::string(31, 'K'), name);
    // A negative buffer length is refused here as well, even though the buffer pointer itself is
    // valid.
    EXPECT_EQ(SQL_ERROR,
              statement->sqlGetCursorName(reinterpret_cast<SQLCHAR*>(name), -1, &length));
    EXPECT_EQ(States{"HY090"}, states(*statement));
}

// --- cancelling ---

TEST_F(OdbcStatementAttributeTest, CancelOfAStatementDoingNothingHasNoEffectForOdbc3)
{
    StatementScript(client(), "select id from t").column(ISC_SQL_LONG + 1, 0, 0, 4, "ID", "T");
    OdbcStatement* statement = this->statement();
    ASSERT_EQ(SQL_SUCCESS, statement->sqlExecDirect(sql("select id from t"), SQL_NTS));
    // Posted by hand so that there is something to lose: cancelling an idle statement has to leave
    // both this record and the open result set in place.
    statement->postError("01000", JString("kept"));
    EXPECT_EQ(SQL_SUCCESS, statement->sqlCancel());
    EXPECT_FALSE(statement->cancelRequested);
    EXPECT_NE(nullptr, statement->resultSet);
    EXPECT_EQ(States{"01000"}, states(*statement));

    // A call running on the statement is cancelled.
    ++statement->activeCalls;
    EXPECT_EQ(SQL_SUCCESS, statement->sqlCancel());
    --statement->activeCalls;
    EXPECT_TRUE(statement->cancelRequested);

    // ODBC 2 applications cancel the statement's next fetch.
    OdbcStatement* older = this->statement();
    // The version is read from the environment when sqlCancel is called, since the statement was
    // made before the switch. This statement is idle as well, yet the request is recorded, unlike
    // in the ODBC 3 case above.
    env->odbcVersion = SQL_OV_ODBC2;
    EXPECT_EQ(SQL_SUCCESS, older->sqlCancel());
    EXPECT_TRUE(older->cancelRequested);
}
