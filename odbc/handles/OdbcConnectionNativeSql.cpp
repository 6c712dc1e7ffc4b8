// SQLNativeSql: the statement text as the driver's translation would send it to the server.

#include <climits>
#include <cstring>
#include <vector>

#include "access/Connection.h"
#include "access/SQLException.h"
#include "odbc/handles/OdbcConnection.h"

namespace TessaleoLibrary {

// The arguments and the connection are checked first; the answer is then either the translation
// or, when translateSqlOnly returns false, the caller's own text. outStatementText may be null, in
// which case the length alone is reported through lengthPtr.
SQLRETURN OdbcConnection::sqlNativeSql(const SQLCHAR* inStatementText, int textLength,
                                       SQLCHAR* outStatementText, int bufferLength,
                                       SQLINTEGER* lengthPtr)
{
    clearErrors();
    if (!inStatementText)
        return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    const char* text = reinterpret_cast<const char*>(inStatementText);
    if (textLength == SQL_NTS)
        textLength = static_cast<int>(std::strlen(text));
    if (textLength < 0 || (outStatementText && bufferLength < 0))
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    // Without this test, textLength + nativeSqlExtra below could overflow int and give the buffer
    // a wrong size.
    if (textLength > INT_MAX - nativeSqlExtra)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    if (!connected || !connection)
        return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");

    // The untranslated text is the default answer, so a false result needs no branch of its own.
    const char* answer = text;
    int answerLength = textLength;
    std::vector<char> translated;
    try {
        int size = textLength + nativeSqlExtra;
        translated.assign(static_cast<size_t>(size), 0);
        int outLength = 0;
        // Only a translation: nothing the text declares is filed on the connection.
        if (connection->translateSqlOnly(text, textLength, translated.data(), size,
                                         &outLength)) {
            // Never trust a length beyond the room given.
            if (outLength < 0)
                outLength = 0;
            // The last byte of the buffer stays outside the answer: with a size of 300 the length
            // is at most 299.
            if (outLength > size - 1)
                outLength = size - 1;
            answer = translated.data();
            answerLength = outLength;
        }
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }

    // The length is written before the copy and in full, so an application that gets 01004 still
    // learns how much text there was.
    if (lengthPtr)
        *lengthPtr = answerLength;
    if (outStatementText && !copyText(answer, answerLength, outStatementText, bufferLength))
        return sqlReturn(SQL_SUCCESS_WITH_INFO, "01004", "String data, right truncated");
    return sqlSuccess();
}

}  // namespace TessaleoLibrary
