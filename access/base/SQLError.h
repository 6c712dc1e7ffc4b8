#pragma once

#include <cstdarg>
#include <cstdint>

#include "access/base/JString.h"
#include "access/SQLException.h"

namespace MorvexLibrary {

// SQL codes of the errors the driver finds itself; every driver error carries one.
enum SqlCode {
    SYNTAX_ERROR = -1,               // malformed or unsupported syntax, unknown name
    NOT_IMPLEMENTED = -2,            // operation or conversion not implemented
    NULL_POINTER = -3,               // a required output pointer is null
    ZERO_LENGTH_VARIABLE = -4,       // a described variable has zero length
    STATE_ERROR = -5,                // bad state or bad index
    CONVERSION_ERROR = -8,           // text cannot be converted to a number or a date
    TRUNCATION_ERROR = -9,           // string truncation
    EVENTS_ALREADY_REGISTERED = -12, // server events registered a second time
    NO_RESULT_SET = -508             // a statement without results asked for a result set
};

// Thrown by value. Copies share the message block (JString), so copying is cheap and safe.
//
// The message is formatted printf-style into a buffer of textBufferSize bytes, so it holds at most
// textBufferSize - 1 (1022) characters. Text from the server, the client library, the user or
// the application must never be the format: pass it as the argument of "%s".
class SQLError : public SQLException {
public:
    static constexpr int textBufferSize = 1023;

    // Most error codes a status vector of 20 words carries.
    static constexpr int maxStatusCodes = 10;

    SQLError(int sqlcode, int qmcode, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // A failure of the server: the server error code is word 1 of the status vector, and every
    // error code of the vector is kept (getStatusCodes).
    SQLError(int sqlcode, const intptr_t* status, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    SQLError(SqlCode sqlcode, const char* format, ...) __attribute__((format(printf, 3, 4)));
    ~SQLError() override;

    const char* what() const noexcept override;
    int getQmcode() const override;
    int getSqlcode() const override;
    const char* getText() const override;
    const char* getTrace() const override;
    const int* getStatusCodes() const override;
    // Subtracts 1 from the use count and deletes the object when it reaches 0; returns the new
    // count. Only for an SQLError made with new.
    virtual int release();
    virtual void addRef();

private:
    void formatText(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    void takeStatusCodes(const intptr_t* status);

    int qmcode;
    int sqlcode;
    int statusCodes[maxStatusCodes + 1];
    JString text;
    JString trace;
    int useCount;
};

}  // namespace MorvexLibrary
