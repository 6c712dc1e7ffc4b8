#pragma once

// OdbcObject: the base of every ODBC handle (environment, connection, statement, descriptor).
// It keeps the handle's diagnostic records, oldest first, the flag that turns SQL_SUCCESS into
// SQL_SUCCESS_WITH_INFO, the link that chains handles into their owner's list, and the header
// diagnostic fields; and the routines that return text to the application.
//
// Every handle method that serves an ODBC function starts with clearErrors(), posts a record for
// each error or warning, and answers sqlSuccess() when it succeeded.

#include <sql.h>
#include <sqlext.h>

#include "access/base/JString.h"

namespace MorvexLibrary {
class SQLException;
}

namespace TessaleoLibrary {

class OdbcConnection;
class OdbcError;

class OdbcObject {
public:
    OdbcObject();
    // Deletes the records. Virtual so that a handle is never freed through the wrong type.
    virtual ~OdbcObject();

    OdbcObject(const OdbcObject&) = delete;
    OdbcObject& operator=(const OdbcObject&) = delete;

    // SQLGetDiagField: header fields whatever the record number, else the record's field.
    virtual SQLRETURN sqlGetDiagField(int recNumber, int diagIdentifier, SQLPOINTER value,
                                      int bufferLength, SQLSMALLINT* stringLength);
    // SQLError (ODBC 2): hands out the oldest record and deletes it.
    virtual SQLRETURN sqlError(SQLCHAR* state, SQLINTEGER* nativeError, SQLCHAR* messageText,
                               int bufferLength, SQLSMALLINT* textLength);
    // Makes a child handle; the base refuses with HY092.
    virtual SQLRETURN allocHandle(int handleType, SQLHANDLE* outputHandle);
    // The connection the handle belongs to: null for the environment, itself for a connection.
    virtual OdbcConnection* getConnection() = 0;
    // 0 environment, 1 connection, 2 statement, 3 descriptor.
    virtual int getType() = 0;

    // Deletes every record and clears the flag and the header fields (cursorRowCount stays).
    void clearErrors();
    SQLRETURN sqlSuccess() const;

    // Appends the record (taking it over) and returns it.
    OdbcError* postError(OdbcError* error);
    OdbcError* postError(const char* state, const JString& text);
    // A record from a failure of the server access layer, for the handle methods' catch blocks.
    OdbcError* postError(const char* state, const MorvexLibrary::SQLException& exception);
    // Posts a driver condition (native code, state, text) and answers `code` unchanged.
    SQLRETURN sqlReturn(SQLRETURN code, const char* state, const char* text, int nativeCode = 0);

    void setCursorRowCount(SQLLEN count);

    // Moves every record of `other` to the tail of this handle's list, in order, and copies its
    // flag and header fields; `other` is left without records.
    OdbcObject& operator<<(OdbcObject& other);

    // SQLGetDiagRec: record `recNumber` (from 1) answers; the records stay. No such record:
    // "00000", an empty message, length 0, SQL_NO_DATA.
    SQLRETURN sqlGetDiagRec(int handleType, int recNumber, SQLCHAR* state,
                            SQLINTEGER* nativeError, SQLCHAR* messageText, int bufferLength,
                            SQLSMALLINT* textLength);

    // Text results. The length cell always receives the full length of the text. The buffer
    // receives at most bufferLength - 1 bytes and a terminator; a null buffer receives nothing
    // and is no truncation. A text that does not fit posts "01004" and answers
    // SQL_SUCCESS_WITH_INFO.
    SQLRETURN setString(const char* text, int length, SQLCHAR* buffer, int bufferLength,
                        SQLSMALLINT* lengthPtr);
    SQLRETURN setString(const char* text, SQLCHAR* buffer, int bufferLength,
                        SQLSMALLINT* lengthPtr);
    // The same for attribute and information values; answers sqlSuccess() when the text fits.
    SQLRETURN returnStringInfo(SQLPOINTER buffer, int bufferLength, SQLINTEGER* lengthPtr,
                               const char* text);
    SQLRETURN returnStringInfo(SQLPOINTER buffer, int bufferLength, SQLSMALLINT* lengthPtr,
                               const char* text);

    // A terminated text for a counted argument: null gives `defaultText`, SQL_NTS the text
    // itself; else the bytes are copied into the pool with a terminator and the pool cursor
    // advances past them. A negative length other than SQL_NTS counts as 0. Callers size the
    // pool as the sum of the argument lengths plus one byte each.
    static const char* getString(char** pool, const SQLCHAR* text, int length,
                                 const char* defaultText);
    // 0 for a null text, strlen for SQL_NTS, else the length (0 for other negative lengths).
    static int stringLength(const SQLCHAR* text, int length);

    // Copies at most bufferLength - 1 bytes of the text and a terminator into the buffer (none
    // when the buffer is null or bufferLength is at most 0); true when the whole text fitted.
    static bool copyText(const char* text, int length, void* buffer, int bufferLength);
    // A length for an SQLSMALLINT cell (held to its range).
    static SQLSMALLINT shortLength(int length);

    OdbcError* errors;  // oldest first; owned
    bool infoPosted;    // a record was posted since the last clearErrors
    OdbcObject* next;   // next handle in the owner's list
    SQLLEN cursorRowCount;
    int dynamicFunctionCode;
    short returnCode;
    SQLLEN rowCount;

private:
    OdbcError* record(int recNumber) const;
    int recordCount() const;
    SQLRETURN truncated(const char* text, int length, void* buffer, int bufferLength);
};

}  // namespace TessaleoLibrary
