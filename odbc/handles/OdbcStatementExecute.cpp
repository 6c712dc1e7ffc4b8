// Preparing and executing: the hand-over of the text to the connection's translator, the
// strategy the text calls for, and the strategies themselves.

#include <string>
#include <vector>

#include "access/Connection.h"
#include "access/SQLException.h"
#include "access/statements/InternalStatement.h"
#include "access/statements/ResultSet.h"
#include "access/statements/StatementMetaData.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcError.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// Results of the translation that name a command the driver runs itself.
enum NativeSqlCommand {
    // The commands are negative to stay apart from the other results: a positive one means the
    // text was rewritten, and 0 leaves it as it was.
    nativeCommit = -1,
    nativeRollback = -2,
    nativeCreateDatabase = -3,
    nativeSetLocalTransaction = -4,
    nativeLeaveLocalTransaction = -5,
    nativeEndLocalTransaction = -6,
    nativeDeclareLocalTransaction = -7
};

// SQL_NEED_DATA and SQL_NO_DATA do not count as success, so callers hand them on instead of going
// further.
bool succeeded(SQLRETURN answer)
{
    return answer == SQL_SUCCESS || answer == SQL_SUCCESS_WITH_INFO;
}

}  // namespace

// Turns the text into a strategy stored in `execute`, which sqlExecute or sqlExecDirect runs
// later. The text is either a command for the driver, recognised by the translator, or goes to the
// server and has its columns and parameters described.
SQLRETURN OdbcStatement::sqlPrepare(const SQLCHAR* text, int length)
{
    clearErrors();
    if (!text)
        return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    if (length < 0 && length != SQL_NTS)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    try {
        // Comes after the argument checks, so a call refused for a null text or a bad length
        // leaves the earlier statement as it was.
        releaseStatement();
        const char* chars = reinterpret_cast<const char*>(text);
        // With an explicit length the text needs no terminator; exactly that many characters are
        // copied.
        std::string sql = length == SQL_NTS ? std::string(chars)
                                            : std::string(chars, static_cast<size_t>(length));
        int result = 0;
        // With SQL_NOSCAN_ON `result` stays 0: the text reaches the server unchanged and no driver
        // command is recognised in it.
        if (noScan == SQL_NOSCAN_OFF) {
            int size = static_cast<int>(sql.size());
            // The translation can be longer than its source, hence the reserve on top of the
            // text's own length.
            std::vector<char> out(static_cast<size_t>(size) + nativeSqlExtra);
            int outLength = 0;
            result = connection->connection->getNativeSql(
                sql.c_str(), size, out.data(), static_cast<int>(out.size()), &outLength);
            if (result > 0) {
                // A reported length that does not fit the buffer is not used; the text then ends
                // at its first NUL.
                if (outLength < 0 || outLength >= static_cast<int>(out.size()))
                    outLength = static_cast<int>(std::string(out.data(), out.size()).find('\0'));
                sql.assign(out.data(), static_cast<size_t>(outLength));
                // The rewritten text is an ordinary statement from here on, so it takes the
                // default branch below.
                result = 0;
            }
        }
        // Kept in the object because executeCreateDatabase needs the text at execution, when the
        // local string is gone.
        sqlText = sql.c_str();
        ipd->releasePrepared();
        // The lists point at descriptor records prepared for the previous statement. Emptied here,
        // they are filled again from the application's bindings, which stay in the APD and ARD.
        listBindIn->removeAll();
        listBindOut->removeAll();
        outParamsRegistered = false;

        switch (result) {
        case nativeCommit:
            execute = &OdbcStatement::executeCommit;
            break;
        case nativeRollback:
            execute = &OdbcStatement::executeRollback;
            break;
        case nativeCreateDatabase:
            execute = &OdbcStatement::executeCreateDatabase;
            break;
        case nativeSetLocalTransaction:
            // The local transaction commands take effect while preparing; executing them
            // afterwards does nothing more.
            statement->setActiveLocalParamTransaction();
            execute = &OdbcStatement::executeNone;
            break;
        case nativeLeaveLocalTransaction:
        case nativeEndLocalTransaction:
            statement->delActiveLocalParamTransaction();
            execute = &OdbcStatement::executeNone;
            break;
        case nativeDeclareLocalTransaction:
            statement->declareLocalParamTransaction();
            execute = &OdbcStatement::executeNone;
            break;
        default: {
            // Must come first: whether the statement is a procedure, and both descriptions, are
            // known only once the server has prepared it.
            statement->prepareStatement(sql.c_str());
            execute = statement->isActiveProcedure() ? &OdbcStatement::executeProcedure
                                                     : &OdbcStatement::executeStatement;
            MorvexLibrary::StatementMetaData* columns = statement->getStatementMetaDataIRD();
            MorvexLibrary::StatementMetaData* parameters = statement->getStatementMetaDataIPD();
            // The IRD gets the result columns alone. The IPD gets both descriptions, since a
            // procedure's outputs are parameters that follow its inputs.
            ird->setDefaultImplDesc(columns, nullptr);
            ipd->setDefaultImplDesc(columns, parameters);
            // The IRD describes the result columns from now on, as SQLDescribeCol does.
            if (ird->count > 0)
                ird->updateDefinedOut();
            ard->clearPrepared();
            rebindColumn();
            // registerOutParameter uses this count to limit how many parameters may be bound after
            // the inputs.
            columnCount = columns ? columns->getColumnCount() : 0;
            ipd->updateDefinedIn();
            apd->clearPrepared();
            // With false a parameter that does not fit is neither reported nor fatal here;
            // inputParam tries again at the first execution and reports it then.
            if (enableAutoIpd == SQL_TRUE)
                rebindParam(false);
            prepared = true;
            return sqlSuccess();
        }
        }
        // A driver command: the server statement stays unprepared and describes nothing.
        ird->setDefaultImplDesc(nullptr, nullptr);
        ipd->setDefaultImplDesc(nullptr, nullptr);
        prepared = true;
    } catch (MorvexLibrary::SQLException& exception) {
        // A later sqlExecute then answers HY010 instead of running a half-prepared statement.
        prepared = false;
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

// sqlPrepare clears the records of earlier calls; they are not cleared again before the execution,
// so what preparing posted can still be read afterwards.
SQLRETURN OdbcStatement::sqlExecDirect(const SQLCHAR* text, int length)
{
    SQLRETURN answer = sqlPrepare(text, length);
    if (!succeeded(answer))
        return answer;
    try {
        // 0 lets the first fetch choose its mode and start anew. `nextParam` at 0 likewise makes
        // inputParam start from the first parameter and bind what is not bound yet.
        fetchMode = 0;
        nextParam = 0;
        paramArrayResume = false;
        paramDataAnnounced = false;
        // Read by cancelDataAtExecution: a cancelled direct execution also releases the statement.
        executedDirect = true;
        answer = runExecution();
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    // SQL_NEED_DATA and SQL_NO_DATA reach the application unchanged.
    return succeeded(answer) ? sqlSuccess() : answer;
}

SQLRETURN OdbcStatement::sqlExecute()
{
    clearErrors();
    if (!prepared)
        return sqlReturn(SQL_ERROR, "HY010", "Function sequence error");
    SQLRETURN answer;
    try {
        fetchMode = 0;
        // The previous execution's result must be closed before the same server statement runs
        // again.
        releaseResultSet();
        nextParam = 0;
        paramArrayResume = false;
        paramDataAnnounced = false;
        executedDirect = false;
        answer = runExecution();
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return succeeded(answer) ? sqlSuccess() : answer;
}

// Leaves `execute` alone and decides afresh on each call. A prepared UPDATE with a set size of 1
// runs through executeStatement, and with 10 through the array strategy; a select runs once
// whatever the size.
OdbcStatement::ExecutionStrategy OdbcStatement::currentStrategy() const
{
    // The parameter set size is read now: arrays set after SQLPrepare run every row.
    if (execute == &OdbcStatement::executeStatement && statement->isActiveModify() &&
        apd->arraySize > 1)
        return &OdbcStatement::executeStatementParamArray;
    return execute;
}

// Shared by the first start and by sqlParamData, which calls it again after SQL_NEED_DATA. A
// strategy must therefore be able to go on from `nextParam`, and from `paramRow` for arrays.
SQLRETURN OdbcStatement::runExecution()
{
    SQLRETURN answer = (this->*currentStrategy())();
    // SQL_NO_DATA is included because an update that hit nothing still has a count to report. An
    // error or SQL_NEED_DATA leaves the earlier count.
    if (succeeded(answer) || answer == SQL_NO_DATA) {
        // SQL_DIAG_ROW_COUNT answers what SQLRowCount answers.
        rowCount = rowsAffected();
    }
    return answer;
}

SQLRETURN OdbcStatement::executeStatement()
{
    // SQL_NEED_DATA leaves here before anything has run; the next entry continues with the
    // parameters still missing.
    SQLRETURN answer = inputParam(false);
    if (!succeeded(answer))
        return answer;
    statement->executeStatement();
    // A cursor name only means something to a select's cursor.
    if (statement->isActiveSelect() && (statement->isActiveSelectForUpdate() || cursorNamePending))
        statement->getStatement()->setCursorName(cursorName);
    if (statement->getMoreResults())
        setResultSet(statement->getResultSet(), false);
    if (statement->isActiveSelect() && isStaticCursor() && resultSet) {
        // The whole result is read to the client at once, which is what makes its row count known
        // before the first fetch.
        resultSet->readStaticCursor();
        setCursorRowCount(resultSet->getCountRowsStaticCursor());
        return SQL_SUCCESS;
    }
    // An UPDATE that matches no row has a count of 0: an ODBC 3 application gets SQL_NO_DATA, an
    // older one the warning 01S03.
    if (statement->isActiveModify() && statement->getUpdateCount() < 1) {
        if (applicationOdbcVersion() >= static_cast<int>(SQL_OV_ODBC3))
            return SQL_NO_DATA;
        postError("01S03", JString("No rows updated or deleted"));
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

SQLRETURN OdbcStatement::executeProcedure()
{
    SQLRETURN answer = inputParam(false);
    if (!succeeded(answer))
        return answer;
    // Done once per binding: sqlPrepare and sqlBindParameter reset the flag, so that new output
    // parameters are noticed.
    if (!outParamsRegistered && !registerOutParameter())
        return SQL_ERROR;
    if (statement->executeProcedure()) {
        // Set by registerOutParameter when the application bound more parameters than the inputs.
        // The output values then go straight to those; otherwise they are offered as a result set.
        if (hasOutputParams) {
            ++currentFetched;
            answer = returnOutputParameters(answer);
        } else {
            releaseResultSet();
            if (statement->getMoreResults()) {
                setResultSet(statement->getResultSet(), false);
                // The procedure's output row is fetched as a one-row result set.
                execute = &OdbcStatement::executeProcedure;
                fetchNext = &MorvexLibrary::ResultSet::nextFromProcedure;
            }
        }
    }
    return answer;
}

// Ends the statement's own local transaction if it has one, else the connection's. An auxiliary
// statement's local work is ended first in both cases.
SQLRETURN OdbcStatement::endTransaction(bool commit)
{
    // Outside the try block: an exception here goes to the caller of runExecution, which posts it
    // as HY000.
    if (auxiliaryStatement) {
        if (commit)
            auxiliaryStatement->statement->commitLocal();
        else
            auxiliaryStatement->statement->rollbackLocal();
    }
    if (!statement->isActiveLocalTransaction()) {
        SQLRETURN answer = connection->sqlEndTran(commit ? SQL_COMMIT : SQL_ROLLBACK);
        // The application asked the statement: its records are read there.
        if (connection->errors)
            *this << *connection;
        return answer;
    }
    try {
        if (commit)
            statement->commitLocal();
        else
            statement->rollbackLocal();
    } catch (MorvexLibrary::SQLException& exception) {
        // The states of the application's ODBC version, as the connection's end posts them.
        postError(connection->generalErrorState(), exception);
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN OdbcStatement::executeCommit()
{
    return endTransaction(true);
}

SQLRETURN OdbcStatement::executeRollback()
{
    return endTransaction(false);
}

SQLRETURN OdbcStatement::executeCreateDatabase()
{
    // An exception is left to the caller of runExecution, so reaching the next line means the call
    // returned normally.
    connection->connection->sqlExecuteCreateDatabase(sqlText);
    return SQL_SUCCESS;
}

// The command already took effect in sqlPrepare, yet the application may still execute it and must
// get a success.
SQLRETURN OdbcStatement::executeNone()
{
    return sqlSuccess();
}

}  // namespace TessaleoLibrary
