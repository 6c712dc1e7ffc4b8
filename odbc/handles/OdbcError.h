#pragma once

// One diagnostic record of an ODBC handle. A record belongs to the list of the handle it was
// posted on (OdbcObject::errors) and is deleted by that handle's clearErrors, by SQLError when it
// hands the record out, or with the handle.

#include <sql.h>
#include <sqlext.h>

#include "access/base/JString.h"

namespace TessaleoLibrary {

class OdbcConnection;

class OdbcError {
public:
    // A failure reported by the server access layer: the message is "[ODBC Quenmora Driver]",
    // "[Quenmora]" when the server error code is not 0, then the text; the native error is the
    // SQL code. The state: that of a listed server error code, else that of a listed SQL code,
    // else `state`.
    OdbcError(int sqlCode, int serverCode, const char* state, const JString& text);
    // The same for a whole status vector: `serverCodes` holds its error codes in order, ended
    // by 0; the first one is the server error code, and the state is that of the first listed
    // code anywhere in the vector.
    OdbcError(int sqlCode, const int* serverCodes, const char* state, const JString& text);
    // A condition found by the driver: the same without the server prefix.
    OdbcError(int sqlCode, const char* state, const JString& text);

    OdbcError(const OdbcError&) = delete;
    OdbcError& operator=(const OdbcError&) = delete;

    void setRowNumber(SQLLEN number);

    // SQLGetDiagRec / SQLError of this record. The message goes into `messageText` within
    // `bufferLength` bytes, terminator included; `textLength` receives its full length.
    // SQL_SUCCESS_WITH_INFO when the message did not fit whole (nothing is posted for it).
    SQLRETURN sqlGetDiagRec(SQLCHAR* state, SQLINTEGER* nativeError, SQLCHAR* messageText,
                            int bufferLength, SQLSMALLINT* textLength);
    // SQLGetDiagField of a record field. Integer fields need only the value pointer; text
    // fields are answered like the message of sqlGetDiagRec. Unknown fields: SQL_ERROR.
    SQLRETURN sqlGetDiagField(int diagIdentifier, SQLPOINTER value, int bufferLength,
                              SQLSMALLINT* stringLength);

    OdbcConnection* connection;  // the connection of the handle it was posted on; not owned
    OdbcError* next;             // the next newer record of the same handle
    char sqlState[6];
    JString msg;
    int nativeCode;
    SQLLEN rowNumber;  // SQL_DIAG_ROW_NUMBER, set by the statement
    int columnNumber;  // SQL_DIAG_COLUMN_NUMBER, stays 0

private:
    void setState(const char* state);
};

}  // namespace TessaleoLibrary
