// The connection attributes of the connection handle (SQLSetConnectAttr, SQLGetConnectAttr),
// including the driver's server-event attributes 201 to 203 and the environment-share attribute
// 4000.

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "access/Connection.h"
#include "odbc/handles/OdbcConnection.h"
#include "access/SQLException.h"

namespace TessaleoLibrary {

namespace {

// Integer attributes arrive inside the pointer argument itself, so its bits are the number and it
// must not be dereferenced. The step through intptr_t matches the pointer's width before the value
// is narrowed to int: a pointer holding 0x1 gives 1.
int integerValue(SQLPOINTER value)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(value));
}

}  // namespace

// T decides how many bytes reach the application's variable: four for SQLUINTEGER, eight for
// SQLULEN on a 64-bit platform. Each call in sqlGetConnectAttr must therefore name the attribute's
// own ODBC type, since a wider one would overwrite what follows the variable. A null value or
// lengthPtr is skipped and the call still succeeds.
template <typename T>
SQLRETURN OdbcConnection::integerAttribute(T number, SQLPOINTER value, SQLINTEGER* lengthPtr)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
    if (lengthPtr)
        *lengthPtr = sizeof number;
    return sqlSuccess();
}

// Runs inside the try block of sqlSetConnectAttr, after the old errors are cleared, so an
// SQLException from the environment-share calls ends up there as HY000. The code returned here
// goes to the application unchanged.
SQLRETURN OdbcConnection::setDriverAttribute(int attribute, SQLPOINTER value, int length)
{
    const bool open = connected && connection;
    switch (attribute) {
    case attrRegisterEvents:
        if (!open)
            return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");
        // The size must match exactly before initUserEvents reads the memory as an event block;
        // with another length the pointer is not touched.
        if (length != eventsBlockLength)
            return sqlReturn(SQL_ERROR, "01S02", "Option value changed");
        return initUserEvents(value);
    case attrUpdateEvents:
        if (!open)
            return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");
        // updateResultEvents dereferences userEvents without a test of its own, so a registration
        // through attrRegisterEvents has to succeed first.
        if (!userEvents)
            return sqlReturn(SQL_ERROR, "01S02", "Option value changed");
        // The length is the one the event routine was given with the block.
        return updateResultEvents(value, length);
    case attrRequeueEvents:
        if (!userEvents)
            return sqlReturn(SQL_ERROR, "01S02", "Option value changed");
        return requeueEvents();
    case attrEnvironmentShare:
        // Zero calls connectionFromEnvShare and other values call connectionToEnvShare. On an
        // unconnected handle the call succeeds but nothing is stored, so the attribute takes
        // effect only when set after connecting.
        if (open) {
            if (integerValue(value) == 0)
                connection->connectionFromEnvShare();
            else
                connection->connectionToEnvShare();
        }
        return sqlSuccess();
    default:
        return sqlSuccess();
    }
}

// Most settings are just kept in the handle, so they can be set before or after connecting.
// Autocommit and isolation are also passed to the server connection when one is open.
SQLRETURN OdbcConnection::sqlSetConnectAttr(int attribute, SQLPOINTER value, int length)
{
    clearErrors();
    const bool open = connected && connection;
    try {
        switch (attribute) {
        case SQL_ATTR_ASYNC_ENABLE:
            asyncEnable = integerValue(value);
            break;
        case SQL_ATTR_ACCESS_MODE:
            accessMode = integerValue(value);
            break;
        case SQL_ATTR_AUTOCOMMIT: {
            // Just SQL_AUTOCOMMIT_ON counts as on; a different number turns autocommit off.
            bool wanted = integerValue(value) == SQL_AUTOCOMMIT_ON;
            // Turning autocommit on commits the pending work; when that fails the handle keeps
            // answering what the server connection does.
            if (open) {
                try {
                    connection->setAutoCommit(wanted);
                } catch (MorvexLibrary::SQLException&) {
                    autoCommit = connection->getAutoCommit();
                    // Rethrowing skips the assignment of wanted below and lets the outer handler
                    // post the server's error.
                    throw;
                }
            }
            autoCommit = wanted;
            break;
        }
        case SQL_ATTR_LOGIN_TIMEOUT:
            // Both fields take the same number; sqlGetConnectAttr answers from loginTimeout.
            loginTimeout = attributeLoginTimeout = integerValue(value);
            break;
        case SQL_ATTR_TXN_ISOLATION:
            // The field is what sqlGetConnectAttr answers while there is no server connection;
            // once one is open, the server connection is asked instead.
            transactionIsolation = integerValue(value);
            if (open)
                connection->setTransactionIsolation(transactionIsolation);
            break;
        case SQL_ATTR_ODBC_CURSORS:
            odbcCursors = integerValue(value);
            break;
        case SQL_ATTR_ANSI_APP:
            // The driver manager asks whether the driver serves a wide application.
            if (integerValue(value) == SQL_AA_FALSE)
                return sqlReturn(SQL_ERROR, "IM001", "Driver does not support this function");
            break;
        case attrRegisterEvents:
        case attrUpdateEvents:
        case attrRequeueEvents:
        case attrEnvironmentShare:
            // Returns directly, because the driver attributes have their own return codes, which
            // the sqlSuccess at the end would replace.
            return setDriverAttribute(attribute, value, length);
        default:
            // SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_CONNECTION_DEAD, SQL_ATTR_AUTO_IPD and every
            // other attribute are accepted and ignored.
            break;
        }
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

// Answers come from the handle's fields or from constants, except the isolation of an open
// connection, which is read from the server connection. Unlike sqlSetConnectAttr, an attribute
// that is not listed is refused with HYC00.
SQLRETURN OdbcConnection::sqlGetConnectAttr(int attribute, SQLPOINTER value, int bufferLength,
                                            SQLINTEGER* lengthPtr)
{
    clearErrors();
    try {
        switch (attribute) {
        case SQL_ATTR_ASYNC_ENABLE:
            return integerAttribute<SQLULEN>(static_cast<SQLULEN>(asyncEnable), value, lengthPtr);
        case SQL_ATTR_ACCESS_MODE:
            return integerAttribute<SQLUINTEGER>(static_cast<SQLUINTEGER>(accessMode), value,
                                                 lengthPtr);
        case SQL_ATTR_AUTOCOMMIT:
            return integerAttribute<SQLUINTEGER>(autoCommit ? SQL_AUTOCOMMIT_ON
                                                            : SQL_AUTOCOMMIT_OFF,
                                                 value, lengthPtr);
        case SQL_ATTR_LOGIN_TIMEOUT:
            return integerAttribute<SQLUINTEGER>(static_cast<SQLUINTEGER>(loginTimeout), value,
                                                 lengthPtr);
        case SQL_ATTR_TXN_ISOLATION: {
            int isolation = connected && connection ? connection->getTransactionIsolation()
                                                    : transactionIsolation;
            return integerAttribute<SQLUINTEGER>(static_cast<SQLUINTEGER>(isolation), value,
                                                 lengthPtr);
        }
        case SQL_ATTR_CURRENT_CATALOG:
            // Only this attribute is text, so only here does bufferLength matter; the integer
            // attributes ignore it.
            if (bufferLength < 0)
                return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
            return returnStringInfo(value, bufferLength, lengthPtr, databaseName);
        case SQL_ATTR_ODBC_CURSORS:
            return integerAttribute<SQLULEN>(static_cast<SQLULEN>(odbcCursors), value, lengthPtr);
        case SQL_ATTR_CONNECTION_DEAD:
            return integerAttribute<SQLUINTEGER>(SQL_CD_FALSE, value, lengthPtr);
        case SQL_ATTR_AUTO_IPD:
            return integerAttribute<SQLUINTEGER>(SQL_TRUE, value, lengthPtr);
        default:
            return sqlReturn(SQL_ERROR, "HYC00", "Optional feature not implemented");
        }
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
}

}  // namespace TessaleoLibrary

