/*
 * Keeps a handle's diagnostics as an owned linked list and hands text results back to the
 * application. Errors and warnings enter through the postError overloads and sqlReturn, which
 * append at the tail and raise infoPosted; sqlSuccess turns that flag into the return code. The
 * application reads records by number through sqlGetDiagRec and sqlGetDiagField, or drains them
 * from the head with sqlError. The text result routines copy through copyText and post a warning
 * into the same list when a text is cut.
 */
#include "odbc/handles/OdbcObject.h"

#include <climits>
#include <cstring>

#include "odbc/handles/OdbcError.h"
#include "access/SQLException.h"

namespace TessaleoLibrary {

namespace {

const char truncationState[] = "01004";
const char truncationText[] = "String data, right truncated";

// T is named at each call because it fixes how many bytes the application's cell receives:
// SQL_DIAG_NUMBER writes a 4-byte SQLINTEGER, SQL_DIAG_RETURNCODE a 2-byte SQLRETURN. A null cell
// is skipped.
template <typename T>
void writeValue(SQLPOINTER value, T number)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
}

}  // namespace

OdbcObject::OdbcObject()
    : errors(nullptr),
      infoPosted(false),
      next(nullptr),
      cursorRowCount(0),
      dynamicFunctionCode(0),
      returnCode(0),
      rowCount(0)
{
}

OdbcObject::~OdbcObject()
{
    clearErrors();
}

// cursorRowCount has to survive this: OdbcStatement::sqlRowCount clears the diagnostics first and
// may then answer from that very field.
void OdbcObject::clearErrors()
{
    while (errors) {
        OdbcError* error = errors;
        errors = error->next;
        delete error;
    }
    infoPosted = false;
    dynamicFunctionCode = 0;
    returnCode = 0;
    rowCount = 0;
}

SQLRETURN OdbcObject::sqlSuccess() const
{
    return infoPosted ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// The record's next link is overwritten, so pass a single record, not the head of a chain. It must
// not belong to another list, because clearErrors will delete it here.
OdbcError* OdbcObject::postError(OdbcError* error)
{
    infoPosted = true;
    error->next = nullptr;
    error->connection = getConnection();
    OdbcError** tail = &errors;
    while (*tail)
        tail = &(*tail)->next;
    *tail = error;
    return error;
}

OdbcError* OdbcObject::postError(const char* state, const JString& text)
{
    return postError(new OdbcError(0, state, text));
}

OdbcError* OdbcObject::postError(const char* state, const MorvexLibrary::SQLException& exception)
{
    return postError(new OdbcError(exception.getSqlcode(), exception.getStatusCodes(), state,
                                   JString(exception.getText())));
}

SQLRETURN OdbcObject::sqlReturn(SQLRETURN code, const char* state, const char* text,
                                int nativeCode)
{
    postError(new OdbcError(nativeCode, state, JString(text)));
    return code;
}

SQLRETURN OdbcObject::allocHandle(int, SQLHANDLE* outputHandle)
{
    if (outputHandle)
        *outputHandle = SQL_NULL_HANDLE;
    return sqlReturn(SQL_ERROR, "HY092", "Invalid attribute/option identifier");
}

void OdbcObject::setCursorRowCount(SQLLEN count)
{
    cursorRowCount = count;
}

OdbcObject& OdbcObject::operator<<(OdbcObject& other)
{
    // Without this test a non-empty list would have its last record linked to its first, and the
    // head would then be set to null, losing them all.
    if (&other == this)
        return *this;
    OdbcError** tail = &errors;
    while (*tail)
        tail = &(*tail)->next;
    *tail = other.errors;
    // Must come before other.clearErrors() below, which would otherwise delete the records just
    // moved.
    other.errors = nullptr;
    // Records already here keep this handle's answer SQL_SUCCESS_WITH_INFO.
    infoPosted = infoPosted || other.infoPosted;
    cursorRowCount = other.cursorRowCount;
    dynamicFunctionCode = other.dynamicFunctionCode;
    returnCode = other.returnCode;
    rowCount = other.rowCount;
    other.clearErrors();
    return *this;
}

OdbcError* OdbcObject::record(int recNumber) const
{
    if (recNumber < 1)
        return nullptr;
    // Numbers start at 1. With two records, asking for 3 steps to the second, then to null, and
    // null is returned.
    OdbcError* error = errors;
    for (int n = 1; error && n < recNumber; ++n)
        error = error->next;
    return error;
}

int OdbcObject::recordCount() const
{
    int count = 0;
    for (const OdbcError* error = errors; error; error = error->next)
        ++count;
    return count;
}

namespace {

// The answer for a missing record: "00000", an empty message, length 0.
SQLRETURN noRecord(SQLCHAR* state, SQLCHAR* messageText, int bufferLength,
                   SQLSMALLINT* textLength)
{
    // Five characters and the terminator, so the state buffer needs room for six bytes.
    if (state)
        std::memcpy(state, "00000", 6);
    if (messageText && bufferLength > 0)
        messageText[0] = 0;
    if (textLength)
        *textLength = 0;
    return SQL_NO_DATA;
}

}  // namespace

SQLRETURN OdbcObject::sqlGetDiagRec(int, int recNumber, SQLCHAR* state, SQLINTEGER* nativeError,
                                    SQLCHAR* messageText, int bufferLength,
                                    SQLSMALLINT* textLength)
{
    OdbcError* error = record(recNumber);
    if (!error)
        return noRecord(state, messageText, bufferLength, textLength);
    return error->sqlGetDiagRec(state, nativeError, messageText, bufferLength, textLength);
}

SQLRETURN OdbcObject::sqlGetDiagField(int recNumber, int diagIdentifier, SQLPOINTER value,
                                      int bufferLength, SQLSMALLINT* stringLength)
{
    // Header fields belong to the handle, so recNumber is not looked at unless the identifier
    // turns out to be a record field.
    switch (diagIdentifier) {
    case SQL_DIAG_NUMBER:
        writeValue<SQLINTEGER>(value, recordCount());
        return SQL_SUCCESS;
    case SQL_DIAG_CURSOR_ROW_COUNT:
        writeValue<SQLLEN>(value, cursorRowCount);
        return SQL_SUCCESS;
    case SQL_DIAG_RETURNCODE:
        writeValue<SQLRETURN>(value, returnCode);
        return SQL_SUCCESS;
    case SQL_DIAG_ROW_COUNT:
        writeValue<SQLLEN>(value, rowCount);
        return SQL_SUCCESS;
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
        writeValue<SQLINTEGER>(value, dynamicFunctionCode);
        return SQL_SUCCESS;
    case SQL_DIAG_DYNAMIC_FUNCTION:
        copyText("", 0, value, bufferLength);
        if (stringLength)
            *stringLength = 0;
        return SQL_SUCCESS;
    default:
        break;
    }
    OdbcError* error = record(recNumber);
    if (!error)
        return SQL_NO_DATA;
    return error->sqlGetDiagField(diagIdentifier, value, bufferLength, stringLength);
}

SQLRETURN OdbcObject::sqlError(SQLCHAR* state, SQLINTEGER* nativeError, SQLCHAR* messageText,
                               int bufferLength, SQLSMALLINT* textLength)
{
    OdbcError* error = errors;
    if (!error)
        return noRecord(state, messageText, bufferLength, textLength);
    // Unlinked before it is read and deleted, so repeated calls walk the list: with two records
    // the third call answers SQL_NO_DATA.
    errors = error->next;
    SQLRETURN answer =
        error->sqlGetDiagRec(state, nativeError, messageText, bufferLength, textLength);
    delete error;
    return answer;
}

bool OdbcObject::copyText(const char* text, int length, void* buffer, int bufferLength)
{
    if (!buffer || bufferLength <= 0)
        return false;
    // One byte is kept for the terminator. A 5-byte text goes whole into a 6-byte buffer; a 5-byte
    // buffer gets only 4 bytes of it and the answer is false. The length must not be negative, as
    // it also becomes the terminator's index.
    int copied = length < bufferLength ? length : bufferLength - 1;
    char* out = static_cast<char*>(buffer);
    if (copied > 0)
        std::memcpy(out, text, static_cast<size_t>(copied));
    out[copied] = 0;
    return copied == length;
}

SQLSMALLINT OdbcObject::shortLength(int length)
{
    // 40000 becomes 32767; a plain cast would wrap to a negative number.
    return static_cast<SQLSMALLINT>(length > SHRT_MAX ? SHRT_MAX : length);
}

SQLRETURN OdbcObject::truncated(const char* text, int length, void* buffer, int bufferLength)
{
    if (copyText(text, length, buffer, bufferLength))
        return SQL_SUCCESS;
    postError(truncationState, JString(truncationText));
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN OdbcObject::setString(const char* text, int length, SQLCHAR* buffer, int bufferLength,
                                SQLSMALLINT* lengthPtr)
{
    if (!text || length < 0)
        length = 0;
    if (lengthPtr)
        *lengthPtr = shortLength(length);
    if (!buffer)
        return SQL_SUCCESS;
    return truncated(text, length, buffer, bufferLength);
}

SQLRETURN OdbcObject::setString(const char* text, SQLCHAR* buffer, int bufferLength,
                                SQLSMALLINT* lengthPtr)
{
    return setString(text, text ? static_cast<int>(std::strlen(text)) : 0, buffer, bufferLength,
                     lengthPtr);
}

SQLRETURN OdbcObject::returnStringInfo(SQLPOINTER buffer, int bufferLength,
                                       SQLINTEGER* lengthPtr, const char* text)
{
    int length = text ? static_cast<int>(std::strlen(text)) : 0;
    if (lengthPtr)
        *lengthPtr = length;
    // On a fit the answer comes from sqlSuccess, so a warning posted earlier in the call still
    // shows; setString answers plain SQL_SUCCESS there.
    if (!buffer || truncated(text, length, buffer, bufferLength) == SQL_SUCCESS)
        return sqlSuccess();
    return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN OdbcObject::returnStringInfo(SQLPOINTER buffer, int bufferLength,
                                       SQLSMALLINT* lengthPtr, const char* text)
{
    int length = text ? static_cast<int>(std::strlen(text)) : 0;
    if (lengthPtr)
        *lengthPtr = shortLength(length);
    if (!buffer || truncated(text, length, buffer, bufferLength) == SQL_SUCCESS)
        return sqlSuccess();
    return SQL_SUCCESS_WITH_INFO;
}

const char* OdbcObject::getString(char** pool, const SQLCHAR* text, int length,
                                  const char* defaultText)
{
    if (!text)
        return defaultText;
    const char* chars = reinterpret_cast<const char*>(text);
    // No copy is made here: the result points at the caller's own text and the pool cursor does
    // not move.
    if (length == SQL_NTS)
        return chars;
    if (length < 0)
        length = 0;
    char* copy = *pool;
    // A 3-byte text uses 4 bytes of the pool, and the cursor then stands at the next free byte.
    // The caller's text need not be terminated.
    std::memcpy(copy, chars, static_cast<size_t>(length));
    copy[length] = 0;
    *pool += length + 1;
    return copy;
}

// Follows the same length rules as getString, so its results plus one byte per argument give a
// pool large enough.
int OdbcObject::stringLength(const SQLCHAR* text, int length)
{
    if (!text)
        return 0;
    if (length == SQL_NTS)
        return static_cast<int>(std::strlen(reinterpret_cast<const char*>(text)));
    return length < 0 ? 0 : length;
}

}  // namespace TessaleoLibrary
