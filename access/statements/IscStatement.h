#pragma once

// IscStatement: one dynamic-SQL statement of the client library on one connection. It prepares
// and describes the statement into its two Sqlda buffers, executes it in the transaction that
// applies (the environment's shared one, the statement's own local one, or the connection's),
// commits after execution when autocommit is on, counts the changed rows, hands out result sets
// and answers the statement-information requests.
//
// Reference counted: created with use count 1 by the connection's factories (which list it on
// the connection), each result set holds one more reference until it is deleted; the last
// release() deletes the statement. The destructor drops the server statement and unlists the
// statement from its connection (unless the connection has closed); it never throws.
//
// Autocommit: with autocommit on, inserts, updates, deletes and executed procedures are
// committed right after execution, DDL is committed and its server statement dropped, and a
// select's transaction is committed when its last result set closes.
//
// The prepared, callable and ODBC-layer statements derive from it. The result sets, blobs,
// arrays, the Sqlda and the static cursor reach the public fields directly.

#include <cstdint>

#include "access/values/DateTime.h"
#include "access/connection/IscApi.h"
#include "access/connection/InfoTransaction.h"
#include "access/base/JString.h"
#include "access/base/LinkedList.h"
#include "access/connection/ListedStatement.h"
#include "access/base/SQLError.h"
#include "access/values/SqlTime.h"
#include "access/statements/Sqlda.h"
#include "access/statements/Statement.h"
#include "access/values/TimeStamp.h"

namespace MorvexLibrary {

class CQmDll;
class IscConnection;
class IscResultSet;
class Value;

class IscStatement : public Statement, public ListedStatement {
public:
    // Statement kinds (`typeStmt`).
    enum Kind {
        stmtNone = 0,
        stmtDdl = 1,
        stmtSelect = 2,
        stmtSelectForUpdate = 4,
        stmtProcedure = 0x40,
        stmtModify = 0x80,          // bit of the three modifying kinds
        stmtInsert = 0x88,
        stmtUpdate = 0x90,
        stmtDelete = 0xa0,
        stmtPrepare = 0x100
    };

    // The statement-information request of getUpdateCounts and the size of its reply buffer.
    static const char stmtInfoRequest[3];
    static constexpr int stmtInfoBufferSize = 128;

    explicit IscStatement(IscConnection* connection);

    IscStatement(const IscStatement&) = delete;
    IscStatement& operator=(const IscStatement&) = delete;

    // Statement, in slot order.
    bool execute(const char* sql) override;
    ResultSet* executeQuery(const char* sql) override;
    long long getUpdateCount() override;
    bool getMoreResults() override;
    void setCursorName(const char* name) override;
    void setEscapeProcessing(bool enable) override;
    ResultSet* getResultSet() override;
    int executeUpdate(const char* sql) override;
    int getMaxFieldSize() override;
    int getMaxRows() override;
    int getQueryTimeout() override;
    void cancel() override;
    void close() override;
    void setMaxFieldSize(int max) override;
    void setMaxRows(int max) override;
    void setQueryTimeout(int seconds) override;
    void clearResults() override;
    ResultSet* search(const char* searchString) override;
    int release() override;
    void addRef() override;
    bool isActiveSelect() override;
    bool isActiveSelectForUpdate() override;
    bool isActiveProcedure() override;
    bool isActiveModify() override;
    bool isActiveNone() override;
    int objectVersion() override;
    int getStmtPlan(void* buffer, int bufferLength, int* length) override;
    int getStmtType(void* buffer, int bufferLength, int* length) override;
    int getStmtInfoCountRecords(void* buffer, int bufferLength, int* length) override;
    bool isActiveLocalTransaction() override;
    bool hasPendingLocalWork() override;
    void setActiveLocalParamTransaction() override;
    void delActiveLocalParamTransaction() override;
    void declareLocalParamTransaction() override;
    void switchTransaction(bool local) override;

    // IscStatement's own virtual operations, in slot order.
    // Runs the prepared statement with the input XSQLDA; true when it has result columns.
    virtual bool execute();
    // Runs it with both XSQLDAs (a procedure's outputs come back in the same call).
    virtual bool executeProcedure();
    virtual void prepareStatement(const char* sql);
    virtual bool isActiveDDL();
    // An executed select whose cursor is open.
    bool isActiveCursor() override;
    virtual ~IscStatement();

    // ListedStatement: the connection's view of the statement.
    void freeStatementHandle() override;
    void commitLocal() override;
    void rollbackLocal() override;
    void connectionClosed() override;

    // The transaction handle to work in, started when needed.
    isc_tr_handle startTransaction();
    // Local mode on a read-only, read-committed, no-wait, autocommitted transaction.
    void setReadOnlyTransaction();

    // Called by IscResultSet::close: unlists the result set; closing the last one closes the
    // server cursor and runs the autocommit commit.
    void deleteResultSet(IscResultSet* resultSet);
    // Ends an active select: counters cleared, autocommit commit, server statement dropped.
    void clearSelect();
    // Reads the statement type and the record counts; sets updateCount; returns the type.
    int getUpdateCounts();
    // The commit after an autocommitted operation (local or the connection's).
    void autoCommitCommit();

    // Copies one fetched column into a value (text columns are referred to, not copied).
    void setValue(Value* value, XSQLVAR* var);

    // Server encodings of the value types (they already hold the server's numbers).
    static ISC_DATE getIscDate(DateTime date);
    static ISC_TIME getIscTime(SqlTime time);
    static ISC_TIMESTAMP getIscTimeStamp(TimeStamp timestamp);

    // The n bytes at p as an unsigned little-endian integer; n is taken as at most 4.
    static int getVaxInteger(const unsigned char* p, short n);
    // Reads a 2-byte little-endian length at the cursor and a value of that many bytes, and
    // advances the cursor past both. The read never goes past `end`: when the length or the
    // value does not fit, the result is 0 and the cursor moves to `end`.
    static int get_parameter(char** cursor, const char* end);

    // The open connection; throws SQLError -5 when it has been closed (or never attached).
    IscConnection* requireConnection();
    // The connection's client library and database handle (as requireConnection checks).
    CQmDll* clientLibrary();
    isc_db_handle* databaseHandlePointer();
    int getDialect();
    // The server error of a failed call: isc_sqlcode, status word 1, the status text.
    SQLError serverError(const ISC_STATUS* status);
    [[noreturn]] void throwServerError(const ISC_STATUS* status);

    LinkedList resultSets;             // IscResultSet*, not owned
    IscConnection* connection;         // null once the connection has been closed
    JString sql;                       // text last prepared
    int useCount;
    int numberColumns;                 // output columns of the last preparation
    int resultsCount;
    int resultsSequence;
    isc_stmt_handle statementHandle;   // 0 = none
    InfoTransaction transactionInfo;   // the statement's own transaction (local mode)
    bool activeLocalTransaction;       // local mode
    bool switchPending;                // a mode change waits for the next transaction start
    bool switchToLocal;
    Sqlda inputSqlda;                  // parameters
    Sqlda outputSqlda;                 // result columns
    long long updateCount;
    int typeStmt;
    bool openCursor;

protected:
    // The record the statement works in: its own in local mode, else the connection's.
    InfoTransaction& transactionRecord();
    void applySwitch();
    // One statement-information item into the caller's buffer, of which at most maxInfoBuffer
    // bytes are used (bufferLength is lowered to that); false, with *length 0, when there is no
    // buffer or the request fails.
    bool statementInfo(char item, void* buffer, int& bufferLength, int* length);
    // statementInfo, then *length = the length of the item's reply when the reply starts with it;
    // 0 on success, -1 on failure.
    int itemReply(char item, void* buffer, int bufferLength, int* length);
    // Closes the server cursor; a cursor the server already closed is no error.
    void closeCursor();
    // Ends an earlier select of this statement before it runs again.
    void endPreviousSelect();
    [[noreturn]] static void notYetImplemented();
};

}  // namespace MorvexLibrary
