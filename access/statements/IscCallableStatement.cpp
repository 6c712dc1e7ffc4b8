// The callable statement: the call-escape rewrite, the execution with output values, and the
// typed getters over them.

#include "access/statements/IscCallableStatement.h"

#include <cstring>
#include <strings.h>

#include "access/Blob.h"
#include "access/base/SQLError.h"
#include "access/connection/CQmDll.h"
#include "access/connection/IscConnection.h"
#include "access/sqltext/CharTable.h"
#include "access/statements/IscArray.h"
#include "access/statements/IscBlob.h"

namespace MorvexLibrary {

namespace {

// Whether the blank between two tokens may go: never next to a comma, nor after an opening or
// before any parenthesis, where SQL never needs one.
bool blankMayGo(const std::string& previous, const std::string& token)
{
    // A blank after a closing parenthesis is kept unless the next token is itself one of these
    // marks. With this rule, "{call p ( 1 , a b )}" becomes "execute procedure p(1,a b)".
    return previous == "(" || previous == "," || token == "(" || token == ")" || token == ",";
}

}  // namespace

IscCallableStatement::IscCallableStatement(IscConnection* connection)
    : IscPreparedStatement(connection), lastWasNull(false), firstOutParameter(0)
{
}

IscCallableStatement::~IscCallableStatement()
{
    // The vector holds raw pointers and would not free the arrays behind them itself.
    clearTexts();
    // The output values may hold blobs bound to this statement: they go before it does.
    outputValues.alloc(0);
}

// The call escape.

std::string IscCallableStatement::getToken(const char*& cursor, const char* end, bool& spaced)
{
    spaced = false;
    // Blanks and comments may alternate in any number, so the loop goes round until neither is
    // found at the cursor.
    for (;;) {
        if (cursor < end && isSeparator(*cursor)) {
            ++cursor;
            spaced = true;
        } else if (startsComment(cursor, end)) {
            cursor = skipQuotedOrComment(cursor, end);
            spaced = true;
        } else {
            break;
        }
    }
    // An empty string can only mean the end of the text, since every other path takes at least one
    // character. rewriteSql relies on this to end its loop.
    if (cursor >= end)
        return std::string();
    const char* start = cursor;
    if (isIdentifierChar(*cursor)) {
        while (cursor < end && isIdentifierChar(*cursor))
            ++cursor;
    } else if (isQuoteChar(*cursor)) {
        // Up to the closing quote; a doubled quote stays inside, an unterminated text runs to
        // the end.
        cursor = skipQuotedOrComment(cursor, end);
    } else {
        ++cursor;
    }
    return std::string(start, static_cast<size_t>(cursor - start));
}

std::string IscCallableStatement::rewriteSql(const char* text)
{
    if (!text)
        throw SQLError(NULL_POINTER, "%s", "no SQL text to prepare");
    const char* cursor = text;
    const char* end = text + strlen(text);
    bool spaced = false;
    // Only a leading brace marks an escape. Otherwise the caller's whole text is returned,
    // including any comments the cursor has already passed.
    if (getToken(cursor, end, spaced) != "{")
        return text;
    // The keyword is matched in any letter case. For "{?=call p}" the token here is "?", so that
    // form is refused.
    if (strcasecmp(getToken(cursor, end, spaced).c_str(), "call") != 0)
        throw SQLError(SYNTAX_ERROR, "%s", "unsupported form of procedure call");

    std::string out = "execute procedure ";
    std::string previous;
    for (;;) {
        std::string token = getToken(cursor, end, spaced);
        // A quoted text keeps its quotes as part of the token, so a brace inside quotes does not
        // end the call.
        if (token.empty() || token == "}")
            break;
        // For the first token previous is still empty and no blank is added, because the prefix
        // already ends with one.
        if (spaced && !previous.empty() && !blankMayGo(previous, token))
            out.push_back(' ');
        out += token;
        // The size includes the 18 characters of the prefix; exactly 65535 still passes. Testing
        // after each token stops the text from growing far beyond the limit.
        if (out.size() > maxCallLength)
            throw SQLError(SYNTAX_ERROR, "unsupported form of procedure call: longer than %d bytes",
                           static_cast<int>(maxCallLength));
        previous = std::move(token);
    }
    return out;
}

void IscCallableStatement::prepare(const char* text)
{
    // A refused escape throws here, before the base class has touched the statement prepared
    // earlier.
    std::string rewritten = rewriteSql(text);
    IscPreparedStatement::prepare(rewritten.c_str());
}

// Execution.

void IscCallableStatement::clearTexts()
{
    // Iterating by reference lets the null reach the vector's own slot, so a second call finds
    // nothing to delete twice.
    for (char*& text : texts) {
        delete[] text;
        text = nullptr;
    }
}

bool IscCallableStatement::execute()
{
    // The old texts must be freed before assign overwrites their pointers. From here on, strings
    // that getString rendered for the previous execution are invalid.
    clearTexts();
    outputValues.alloc(numberColumns);
    // One slot per output value, at the same position, so getString can use one offset for both.
    texts.assign(static_cast<size_t>(outputValues.count), nullptr);
    int count = inputSqlda.getColumnCount();
    for (int index = 0; index < count && index < values.count; ++index)
        inputSqlda.setValue(index, values.values + index, this);

    isc_tr_handle transaction = startTransaction();
    CQmDll* dll = clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // The output row is written straight into outputSqlda by this call, so no fetch follows. A
    // nonzero result means failure, with the details in status.
    if (dll->isc_dsql_execute2()(status, &transaction, &statementHandle,
                                 static_cast<unsigned short>(getDialect()), inputSqlda,
                                 outputSqlda)) {
        // The error is captured before the rollback is tried and thrown after it. With autocommit
        // off, no rollback happens and the transaction is left to the caller.
        SQLError error = serverError(status);
        try {
            // Like any other statement's, under autocommit the failed work is rolled back.
            if (activeLocalTransaction ? transactionInfo.autoCommit : connection->getAutoCommit())
                activeLocalTransaction ? rollbackLocal() : connection->rollbackAuto();
        } catch (SQLException&) {
            // The execution's error is the one reported.
        }
        throw error;
    }
    resultsCount = 1;
    resultsSequence = 0;
    getUpdateCounts();
    int columns = outputSqlda.getColumnCount();
    // Values count from 0 but Var counts from 1: value 0 comes from Var(1).
    for (int index = 0; index < outputValues.count && index < columns; ++index)
        setValue(outputValues.values + index, outputSqlda.Var(index + 1));
    // This has to precede the commit below, as the contents are read in the transaction that the
    // commit may end.
    loadLongOutputs();
    // The procedure's work is committed like any other statement's; no cursor stays open.
    autoCommitCommit();
    return columns > 0;
}

void IscCallableStatement::loadLongOutputs()
{
    for (int index = 0; index < outputValues.count; ++index) {
        Value& value = outputValues.values[index];
        // Null outputs and plain values have nothing to load. The casts then choose the reader by
        // the object's real class.
        if (value.type != Value::BlobPtr || !value.data.blob)
            continue;
        if (IscArray* array = dynamic_cast<IscArray*>(value.data.blob))
            array->getBytesFromArray();
        else if (IscBlob* blob = dynamic_cast<IscBlob*>(value.data.blob))
            blob->fetchBlob();
    }
}

// Output values.

Value* IscCallableStatement::getValue(int index)
{
    // The valid range starts at the lowest registered number. With 3 as the lowest and two
    // columns, 3 and 4 are accepted, and 4 gives position 1.
    if (index < firstOutParameter || index >= firstOutParameter + numberColumns)
        throw SQLError(STATE_ERROR, "%s", "invalid column index for procedure call");
    int position = index - firstOutParameter;
    // A prepared statement already knows its column count while the values are filled only by
    // execute, hence this second check.
    if (position >= outputValues.count)
        throw SQLError(STATE_ERROR, "%s", "no output values: the procedure call has not been executed");
    Value* value = outputValues.values + position;
    // Each successful lookup renews the flag; a refused index leaves it as it was.
    lastWasNull = value->type == Value::Null;
    return value;
}

// These getters all go through getValue, which checks the index and sets the flag for wasNull
// before any conversion.
bool IscCallableStatement::getBoolean(int index) { return getValue(index)->getBoolean(); }
char IscCallableStatement::getByte(int index) { return getValue(index)->getByte(0); }
DateTime IscCallableStatement::getDate(int index) { return getValue(index)->getDate(); }
double IscCallableStatement::getDouble(int index) { return getValue(index)->getDouble(); }
float IscCallableStatement::getFloat(int index) { return getValue(index)->getFloat(); }
int IscCallableStatement::getInt(int index) { return getValue(index)->getLong(0); }
long long IscCallableStatement::getLong(int index) { return getValue(index)->getQuad(0); }
short IscCallableStatement::getShort(int index) { return getValue(index)->getShort(0); }
SqlTime IscCallableStatement::getTime(int index) { return getValue(index)->getTime(); }
TimeStamp IscCallableStatement::getTimestamp(int index) { return getValue(index)->getTimestamp(); }
Blob* IscCallableStatement::getBlob(int index) { return getValue(index)->getBlob(); }

const char* IscCallableStatement::getString(int index)
{
    // The lookup must come first: its range checks are what make the index into texts below valid.
    Value* value = getValue(index);
    // Text values are handed out as they are; others are rendered into a text of their own,
    // kept until the next execution.
    char*& text = texts[static_cast<size_t>(index - firstOutParameter)];
    return value->getString(&text);
}

void IscCallableStatement::registerOutParameter(int index, int)
{
    if (index < 1)
        throw SQLError(STATE_ERROR, "invalid parameter index %d", index);
    // Zero stands for "none registered", which is why numbers below 1 are refused. Registering 3,
    // then 2, then 5 leaves 2. Lowering the number after an execution also shifts which output
    // each index reads.
    if (firstOutParameter == 0 || firstOutParameter >= index)
        firstOutParameter = index;
}

void IscCallableStatement::registerOutParameter(int index, int sqlType, int)
{
    registerOutParameter(index, sqlType);
}

bool IscCallableStatement::wasNull()
{
    // Tells about the latest output read, so it must be asked before the next getter runs.
    return lastWasNull;
}

}  // namespace MorvexLibrary
