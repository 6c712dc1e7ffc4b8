/*
 * Builds diagnostic records and answers the application's questions about them. A constructor
 * fixes the message and the five-character state once, looking the state up from the error codes
 * before falling back on the caller's. sqlGetDiagRec and sqlGetDiagField then only read the
 * record, sharing the same length and truncation rules for text. Connection and server names are
 * instead fetched through the connection pointer at the time of the query.
 */
#include "odbc/handles/OdbcError.h"

#include <array>
#include <cstring>

#include "access/Connection.h"
#include "access/DatabaseMetaData.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcObject.h"
#include "access/SQLException.h"
#include "odbc/handles/SqlStates.h"

namespace TessaleoLibrary {

namespace {

const char driverPrefix[] = "[ODBC Quenmora Driver]";
const char serverPrefix[] = "[Quenmora]";
const char odbcOrigin[] = "ODBC 3.0";
const char isoOrigin[] = "ISO 9075";

// The type argument decides how many bytes reach the caller, so callers name it explicitly: SQLLEN
// for the row number, SQLINTEGER for the column number. Copying bytes also avoids relying on the
// alignment of the application's buffer.
template <typename T>
void writeValue(SQLPOINTER value, T number)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
}

// A text field, answered like the message of sqlGetDiagRec.
SQLRETURN textField(const char* text, SQLPOINTER value, int bufferLength,
                    SQLSMALLINT* stringLength)
{
    int length = static_cast<int>(std::strlen(text));
    // The length describes the whole text and is written before copying, so a caller whose buffer
    // was too small can see how much it needs.
    if (stringLength)
        *stringLength = OdbcObject::shortLength(length);
    return OdbcObject::copyText(text, length, value, bufferLength) ? SQL_SUCCESS
                                                                   : SQL_SUCCESS_WITH_INFO;
}

// The product name of the record's server connection, empty when it is not open.
JString serverName(OdbcConnection* connection)
{
    // The tests run from the outer object inward, so the metadata call is made only with a live
    // server connection object.
    if (!connection || !connection->connected || !connection->connection)
        return JString();
    try {
        return JString(connection->connection->getMetaData()->getDatabaseProductName());
    } catch (MorvexLibrary::SQLException&) {
        // A failing metadata query yields an empty name, so reading diagnostics does not itself
        // raise an exception.
        return JString();
    }
}

}  // namespace

// Wraps the single code in a zero-terminated pair and delegates. Code 0 gives {0, 0}, which reads
// as an empty vector and adds no server prefix. The temporary array lasts until the delegated
// constructor has finished.
OdbcError::OdbcError(int sqlCode, int serverCode, const char* state, const JString& text)
    : OdbcError(sqlCode, std::array<int, 2>{serverCode, 0}.data(), state, text)
{
}

OdbcError::OdbcError(int sqlCode, const int* serverCodes, const char* state, const JString& text)
    : connection(nullptr),
      next(nullptr),
      msg(driverPrefix),
      nativeCode(sqlCode),
      rowNumber(0),
      columnNumber(0)
{
    const char* chosen = nullptr;
    // The first element alone decides whether there are server codes; a null pointer or a leading
    // 0 skips the server lookup.
    if (serverCodes && serverCodes[0] != 0) {
        msg += serverPrefix;
        chosen = stateOfServerErrors(serverCodes);
    }
    if (!chosen)
        chosen = stateOfSqlCode(sqlCode);
    // The caller's state is the last resort, used when neither lookup found one.
    setState(chosen ? chosen : state);
    msg += text;
}

OdbcError::OdbcError(int sqlCode, const char* state, const JString& text)
    : connection(nullptr),
      next(nullptr),
      msg(driverPrefix),
      nativeCode(sqlCode),
      rowNumber(0),
      columnNumber(0)
{
    // The code lookup comes first here too, so a listed SQL code overrides the state passed in.
    const char* chosen = stateOfSqlCode(sqlCode);
    setState(chosen ? chosen : state);
    msg += text;
}

void OdbcError::setState(const char* state)
{
    // Zeroing all six bytes and copying at most five keeps the state terminated: "HY000" fills
    // five and the sixth stays 0. A null state leaves it empty.
    std::memset(sqlState, 0, sizeof sqlState);
    if (state)
        std::strncpy(sqlState, state, sizeof sqlState - 1);
}

void OdbcError::setRowNumber(SQLLEN number)
{
    rowNumber = number;
}

SQLRETURN OdbcError::sqlGetDiagRec(SQLCHAR* state, SQLINTEGER* nativeError, SQLCHAR* messageText,
                                   int bufferLength, SQLSMALLINT* textLength)
{
    // Copies all six bytes, terminator included, so the caller's buffer must have room for six.
    if (state)
        std::memcpy(state, sqlState, sizeof sqlState);
    if (nativeError)
        *nativeError = nativeCode;
    int length = msg.length();
    if (textLength)
        *textLength = OdbcObject::shortLength(length);
    return OdbcObject::copyText(msg, length, messageText, bufferLength) ? SQL_SUCCESS
                                                                        : SQL_SUCCESS_WITH_INFO;
}

SQLRETURN OdbcError::sqlGetDiagField(int diagIdentifier, SQLPOINTER value, int bufferLength,
                                     SQLSMALLINT* stringLength)
{
    // Integer fields ignore the buffer length and leave stringLength unwritten; text fields use
    // both.
    switch (diagIdentifier) {
    case SQL_DIAG_NATIVE:
        writeValue<SQLINTEGER>(value, nativeCode);
        return SQL_SUCCESS;
    case SQL_DIAG_ROW_NUMBER:
        writeValue<SQLLEN>(value, rowNumber);
        return SQL_SUCCESS;
    case SQL_DIAG_COLUMN_NUMBER:
        writeValue<SQLINTEGER>(value, columnNumber);
        return SQL_SUCCESS;
    case SQL_DIAG_SQLSTATE:
        return textField(sqlState, value, bufferLength, stringLength);
    case SQL_DIAG_MESSAGE_TEXT:
        return textField(msg, value, bufferLength, stringLength);
    // Only the first two characters count: "IM002" answers "ODBC 3.0", while "HY000" answers "ISO
    // 9075".
    case SQL_DIAG_CLASS_ORIGIN:
        return textField(std::strncmp(sqlState, "IM", 2) == 0 ? odbcOrigin : isoOrigin, value,
                         bufferLength, stringLength);
    case SQL_DIAG_SUBCLASS_ORIGIN:
        return textField(isOdbcSubclassOrigin(sqlState) ? odbcOrigin : isoOrigin, value,
                         bufferLength, stringLength);
    case SQL_DIAG_CONNECTION_NAME:
        return textField(connection ? connection->dsn.getString() : "", value, bufferLength,
                         stringLength);
    // The temporary name lives until textField returns, by which time its text has been copied
    // out.
    case SQL_DIAG_SERVER_NAME:
        return textField(serverName(connection), value, bufferLength, stringLength);
    default:
        return SQL_ERROR;
    }
}

}  // namespace TessaleoLibrary
