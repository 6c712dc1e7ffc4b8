// Statement attributes (ODBC 3 and the ODBC 2 SQLSetScrollOptions) and cursor names.

#include <cstring>

#include "access/DatabaseMetaData.h"
#include "access/SQLException.h"
#include "access/statements/InternalStatement.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// The setter and the reader share this state and text, so an attribute unknown to either one is
// refused in the same way.
const char notImplementedState[] = "HYC00";
const char notImplementedText[] = "Optional feature not implemented";

// T fixes how many bytes land in the application's buffer, and no buffer length is checked, so
// callers name T explicitly instead of letting the argument's type decide. memcpy keeps the write
// valid when the buffer is not aligned for T. A null value still gets its length reported.
template <typename T>
SQLRETURN writeValue(SQLPOINTER value, SQLINTEGER* stringLength, T number)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
    if (stringLength)
        *stringLength = static_cast<SQLINTEGER>(sizeof number);
    return SQL_SUCCESS;
}

// A handle is the address of the OdbcObject part of a descriptor. Casting through that base first
// gives the same address that the connection's list holds, so handles given out here compare equal
// when they come back in setApplicationDescriptor.
SQLHANDLE handleOf(OdbcDesc* descriptor)
{
    return static_cast<SQLHANDLE>(static_cast<OdbcObject*>(descriptor));
}

}  // namespace

// Because current is a reference to ard or apd, one method serves both roles. A null handle, or
// the handle of the implicit descriptor itself, selects the implicit one. An unlisted handle fails
// with HY024 before anything changes.
SQLRETURN OdbcStatement::setApplicationDescriptor(OdbcDesc*& current, OdbcDesc* implicitOne,
                                                  SQLPOINTER wanted)
{
    OdbcDesc* chosen = implicitOne;
    bool refused = false;
    if (wanted && wanted != handleOf(implicitOne)) {
        // Only a descriptor of this connection can be current: its life is the connection's,
        // and only the connection's statements are told when it is freed.
        OdbcDesc* listed = nullptr;
        // The given handle is only compared with listed addresses and is not dereferenced, so a
        // pointer that belongs to no descriptor of this connection ends in HY024 rather than a bad
        // read.
        for (OdbcObject* handle = connection->descriptors; handle; handle = handle->next)
            if (static_cast<SQLHANDLE>(handle) == wanted)
                listed = static_cast<OdbcDesc*>(handle);
        if (!listed)
            return sqlReturn(SQL_ERROR, "HY024", "Invalid attribute value");
        // An automatically allocated descriptor that is not this statement's own may not be
        // shared. The error is held back until after the switch below, so the statement is left on
        // its implicit descriptor when HY017 is returned.
        if (listed->allocType == SQL_DESC_ALLOC_USER)
            chosen = listed;
        else
            refused = true;
    }
    // Choosing the descriptor that is already current skips this block, so its bindings survive.
    // dropBindings has to run before the assignment, while current still names the old descriptor.
    if (chosen != current) {
        // Bindings into the old descriptor end with it being current; the new one's records
        // are bound for this statement.
        dropBindings(current);
        current = chosen;
        unprepareRecords(current);
    }
    if (refused)
        return sqlReturn(SQL_ERROR, "HY017",
                         "Invalid use of an automatically allocated descriptor handle");
    return sqlSuccess();
}

// The value argument holds either an integer or a pointer, depending on the attribute, and number
// is the same bits read as an integer. Row settings go into ard and ird and parameter settings
// into apd and ipd, so those kept in ard or apd belong to whichever descriptor is current at the
// time of the call.
SQLRETURN OdbcStatement::sqlSetStmtAttr(int attribute, SQLPOINTER value, int stringLength)
{
    clearErrors();
    SQLULEN number = reinterpret_cast<SQLULEN>(value);
    switch (attribute) {
    // The timeout is accepted but not kept; attributeValue answers 0 for it.
    case SQL_ATTR_QUERY_TIMEOUT:
        break;
    case SQL_ATTR_MAX_ROWS:
        maxRows = number;
        break;
    case SQL_ATTR_NOSCAN:
        noScan = number;
        break;
    case SQL_ATTR_MAX_LENGTH:
        // With SQL_IS_POINTER the value is the address of the number, not the number itself. It is
        // copied out at once, and a null address gives 0.
        if (stringLength == SQL_IS_POINTER) {
            SQLULEN cell = 0;
            if (value)
                std::memcpy(&cell, value, sizeof cell);
            maxLength = cell;
        } else {
            maxLength = number;
        }
        break;
    case SQL_ATTR_ASYNC_ENABLE:
        asyncEnable = number == SQL_ASYNC_ENABLE_ON;
        break;
    case SQL_ATTR_ROW_BIND_TYPE:
        ard->bindType = static_cast<SQLINTEGER>(number);
        break;
    // The type also sets scrollability and, for some types, sensitivity, which depends on the
    // concurrency in force at this moment. A static cursor becomes SQL_INSENSITIVE under
    // SQL_CONCUR_READ_ONLY but SQL_UNSPECIFIED under SQL_CONCUR_ROWVER. Read-only keyset and
    // dynamic cursors keep the sensitivity they had.
    case SQL_ATTR_CURSOR_TYPE:
        cursorType = number;
        switch (number) {
        case SQL_CURSOR_FORWARD_ONLY:
            cursorScrollable = SQL_NONSCROLLABLE;
            break;
        case SQL_CURSOR_KEYSET_DRIVEN:
            cursorScrollable = SQL_SCROLLABLE;
            if (concurrency != SQL_CONCUR_READ_ONLY)
                cursorSensitivity = SQL_UNSPECIFIED;
            break;
        case SQL_CURSOR_DYNAMIC:
            cursorScrollable = SQL_SCROLLABLE;
            if (concurrency != SQL_CONCUR_READ_ONLY)
                cursorSensitivity = SQL_SENSITIVE;
            break;
        case SQL_CURSOR_STATIC:
            cursorScrollable = SQL_SCROLLABLE;
            cursorSensitivity =
                concurrency == SQL_CONCUR_READ_ONLY ? SQL_INSENSITIVE : SQL_UNSPECIFIED;
            break;
        default:
            break;
        }
        break;
    // Sensitivity is recomputed from the concurrency alone, replacing what the cursor type chose.
    // A dynamic cursor that was SQL_SENSITIVE becomes SQL_UNSPECIFIED when SQL_CONCUR_ROWVER is
    // set after it.
    case SQL_ATTR_CONCURRENCY:
        concurrency = number;
        cursorSensitivity = number == SQL_CONCUR_READ_ONLY ? SQL_INSENSITIVE : SQL_UNSPECIFIED;
        break;
    // These attributes share one field of the current row descriptor, so the last one set wins.
    case SQL_KEYSET_SIZE:
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_ROW_ARRAY_SIZE:
        ard->arraySize = number;
        break;
    case SQL_ATTR_RETRIEVE_DATA:
        retrieveData = number;
        break;
    case SQL_ATTR_USE_BOOKMARKS:
        ard->allocBookmarkField();
        useBookmarks = number;
        break;
    case SQL_ATTR_ENABLE_AUTO_IPD:
        enableAutoIpd = static_cast<SQLUINTEGER>(number);
        break;
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
        fetchBookmarkPtr = value;
        break;
    // Only the address is stored, here and in the other pointer attributes, and nothing is read
    // through it now. The application's variable must stay alive for as long as the attribute is
    // set.
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR:
        apd->bindOffsetPtr = static_cast<SQLLEN*>(value);
        break;
    case SQL_ATTR_PARAM_BIND_TYPE:
        apd->bindType = static_cast<SQLINTEGER>(number);
        break;
    // The same field name has a different role in each descriptor: in apd it points to the
    // application's operation array, in ipd to the status array reported back. The row attributes
    // split the same way between ard and ird.
    case SQL_ATTR_PARAM_OPERATION_PTR:
        apd->arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
        break;
    case SQL_ATTR_PARAM_STATUS_PTR:
        ipd->arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
        break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR:
        ipd->rowsProcessedPtr = static_cast<SQLULEN*>(value);
        break;
    case SQL_ATTR_PARAMSET_SIZE:
        // Every execution sends at least one set of values.
        if (number == 0)
            return sqlReturn(SQL_ERROR, "HY024", "Invalid attribute value");
        apd->arraySize = number;
        break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR:
        ard->bindOffsetPtr = static_cast<SQLLEN*>(value);
        break;
    case SQL_ATTR_ROW_OPERATION_PTR:
        ard->arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
        break;
    case SQL_ATTR_ROW_STATUS_PTR:
        ird->arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
        break;
    case SQL_ATTR_ROWS_FETCHED_PTR:
        ird->rowsProcessedPtr = static_cast<SQLULEN*>(value);
        break;
    // The helper posts its own diagnostics, so its result is returned directly; going on to
    // sqlSuccess would hide a refusal.
    case SQL_ATTR_APP_ROW_DESC:
        return setApplicationDescriptor(ard, implicitArd, value);
    case SQL_ATTR_APP_PARAM_DESC:
        return setApplicationDescriptor(apd, implicitApd, value);
    case SQL_ATTR_CURSOR_SCROLLABLE:
        cursorScrollable = number;
        cursorType = number != 0 ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY;
        break;
    // Here the dependency runs the other way, and sensitivity picks concurrency and type.
    // SQL_SENSITIVE gives a static cursor with SQL_CONCUR_ROWVER, while a value that is neither
    // constant gives a read-only, forward-only one.
    case SQL_ATTR_CURSOR_SENSITIVITY:
        cursorSensitivity = static_cast<SQLUINTEGER>(number);
        if (number == SQL_INSENSITIVE) {
            concurrency = SQL_CONCUR_READ_ONLY;
            cursorType = SQL_CURSOR_STATIC;
        } else if (number == SQL_SENSITIVE) {
            concurrency = SQL_CONCUR_ROWVER;
            cursorType = SQL_CURSOR_STATIC;
        } else {
            concurrency = SQL_CONCUR_READ_ONLY;
            cursorType = SQL_CURSOR_FORWARD_ONLY;
        }
        break;
    default:
        return sqlReturn(SQL_ERROR, notImplementedState, notImplementedText);
    }
    return sqlSuccess();
}

// The driver's own information items are fetched from the internal statement, which can throw; the
// standard attributes are left to attributeValue. The catch turns an exception into HY000, since
// none may cross the C interface to the application.
SQLRETURN OdbcStatement::sqlGetStmtAttr(int attribute, SQLPOINTER value, int bufferLength,
                                        SQLINTEGER* stringLength)
{
    clearErrors();
    int reportLength = 0;
    int result = 0;
    try {
        switch (attribute) {
        case attrRecordCounts:
            result = statement->getStmtInfoCountRecords(value, bufferLength, &reportLength);
            break;
        case attrStatementType:
            result = statement->getStmtType(value, bufferLength, &reportLength);
            break;
        case attrExecutionPlan:
            result = statement->getStmtPlan(value, bufferLength, &reportLength);
            break;
        // attributeValue fills stringLength itself, so this returns at once. Falling through would
        // overwrite that length with the zero in reportLength.
        default:
            return attributeValue(attribute, value, stringLength);
        }
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    if (stringLength)
        *stringLength = reportLength;
    if (result != 0)
        return sqlReturn(SQL_ERROR, "HY000", "General error");
    return sqlSuccess();
}

// The type given to writeValue is the width the application's variable must have. On a 64-bit
// platform SQLULEN writes 8 bytes and SQLUINTEGER 4, so widening the latter would write past the
// caller's variable. An unknown attribute leaves both outputs untouched.
SQLRETURN OdbcStatement::attributeValue(int attribute, SQLPOINTER value,
                                        SQLINTEGER* stringLength)
{
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT:
        return writeValue<SQLULEN>(value, stringLength, 0);
    case SQL_ATTR_MAX_ROWS:
        return writeValue<SQLULEN>(value, stringLength, maxRows);
    case SQL_ATTR_NOSCAN:
        return writeValue<SQLULEN>(value, stringLength, noScan);
    case SQL_ATTR_MAX_LENGTH:
        return writeValue<SQLULEN>(value, stringLength, maxLength);
    case SQL_ATTR_ASYNC_ENABLE:
        return writeValue<SQLULEN>(value, stringLength, SQL_ASYNC_ENABLE_OFF);
    case SQL_ATTR_ROW_BIND_TYPE:
        return writeValue<SQLULEN>(value, stringLength, static_cast<SQLULEN>(ard->bindType));
    case SQL_ATTR_CURSOR_TYPE:
        return writeValue<SQLULEN>(value, stringLength, cursorType);
    case SQL_ATTR_CONCURRENCY:
        return writeValue<SQLULEN>(value, stringLength, concurrency);
    case SQL_ROWSET_SIZE:
    case SQL_ATTR_ROW_ARRAY_SIZE:
        return writeValue<SQLULEN>(value, stringLength, ard->arraySize);
    case SQL_ATTR_RETRIEVE_DATA:
        return writeValue<SQLULEN>(value, stringLength, retrieveData);
    case SQL_ATTR_USE_BOOKMARKS:
        return writeValue<SQLULEN>(value, stringLength, useBookmarks);
    // The row number can be read but not set; sqlSetStmtAttr has no case for it and answers HYC00.
    case SQL_ATTR_ROW_NUMBER:
        return writeValue<SQLULEN>(value, stringLength, rowNumber);
    case SQL_ATTR_ENABLE_AUTO_IPD:
        return writeValue<SQLUINTEGER>(value, stringLength, enableAutoIpd);
    case SQL_ATTR_FETCH_BOOKMARK_PTR:
        return writeValue<SQLPOINTER>(value, stringLength, fetchBookmarkPtr);
    case SQL_ATTR_PARAM_BIND_TYPE:
        return writeValue<SQLULEN>(value, stringLength, static_cast<SQLULEN>(apd->bindType));
    case SQL_ATTR_PARAMSET_SIZE:
        return writeValue<SQLULEN>(value, stringLength, apd->arraySize);
    case SQL_ATTR_ROW_STATUS_PTR:
        return writeValue<SQLPOINTER>(value, stringLength, ird->arrayStatusPtr);
    case SQL_ATTR_APP_ROW_DESC:
        return writeValue<SQLHANDLE>(value, stringLength, handleOf(ard));
    case SQL_ATTR_APP_PARAM_DESC:
        return writeValue<SQLHANDLE>(value, stringLength, handleOf(apd));
    // Implementation descriptors are handed out for reading their fields, but the setter has no
    // case that would replace them.
    case SQL_ATTR_IMP_ROW_DESC:
        return writeValue<SQLHANDLE>(value, stringLength, handleOf(ird));
    case SQL_ATTR_IMP_PARAM_DESC:
        return writeValue<SQLHANDLE>(value, stringLength, handleOf(ipd));
    case SQL_ATTR_CURSOR_SENSITIVITY:
        return writeValue<SQLUINTEGER>(value, stringLength, cursorSensitivity);
    default:
        return sqlReturn(SQL_ERROR, notImplementedState, notImplementedText);
    }
}

// Everything is checked before the first attribute is set, so a refused call leaves the cursor
// settings as they were. A keysetSize of zero or below is one of the SQL_SCROLL constants, and a
// positive one is a real number of rows.
SQLRETURN OdbcStatement::sqlSetScrollOptions(SQLUSMALLINT concurrencyOption, SQLLEN keysetSize,
                                             SQLUSMALLINT rowsetSize)
{
    int infoType;
    switch (keysetSize) {
    case SQL_SCROLL_DYNAMIC:
        infoType = SQL_DYNAMIC_CURSOR_ATTRIBUTES2;
        break;
    case SQL_SCROLL_STATIC:
        infoType = SQL_STATIC_CURSOR_ATTRIBUTES2;
        break;
    case SQL_SCROLL_KEYSET_DRIVEN:
        infoType = SQL_KEYSET_CURSOR_ATTRIBUTES2;
        break;
    case SQL_SCROLL_FORWARD_ONLY:
        infoType = SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2;
        break;
    default:
        // A keyset of 100 rows with a rowset of 20 is accepted as keyset-driven; 10 rows with a
        // rowset of 20 fails with S1107.
        if (keysetSize > 0 && keysetSize > static_cast<SQLLEN>(rowsetSize)) {
            infoType = SQL_KEYSET_CURSOR_ATTRIBUTES2;
            break;
        }
        return sqlReturn(SQL_ERROR, "S1107", "Row value out of range");
    }
    // The item is a 32-bit mask; its low 16 bits hold the concurrency bits.
    SQLUINTEGER capabilities = 0;
    // The mask starts at zero, so if the call writes nothing, the test below refuses the request.
    connection->sqlGetInfo(infoType, &capabilities, sizeof capabilities, nullptr);
    SQLUINTEGER needed;
    switch (concurrencyOption) {
    case SQL_CONCUR_READ_ONLY:
        needed = SQL_CA2_READ_ONLY_CONCURRENCY;
        break;
    case SQL_CONCUR_LOCK:
        needed = SQL_CA2_LOCK_CONCURRENCY;
        break;
    case SQL_CONCUR_ROWVER:
        needed = SQL_CA2_OPT_ROWVER_CONCURRENCY;
        break;
    case SQL_CONCUR_VALUES:
        needed = SQL_CA2_OPT_VALUES_CONCURRENCY;
        break;
    default:
        return sqlReturn(SQL_ERROR, "S1108", "Concurrency option out of range");
    }
    if ((capabilities & 0xFFFF & needed) == 0)
        return sqlReturn(SQL_ERROR, "S1C00", "Driver not capable");

    // The negative SQL_SCROLL constants are the SQL_CURSOR values with the sign reversed:
    // SQL_SCROLL_STATIC is -3 and becomes 3, SQL_CURSOR_STATIC. A positive keysetSize got this far
    // only by exceeding rowsetSize, so it takes the first branch.
    SQLULEN type = static_cast<SQLLEN>(rowsetSize) < keysetSize
                       ? SQL_CURSOR_KEYSET_DRIVEN
                       : static_cast<SQLULEN>(keysetSize < 0 ? -keysetSize : keysetSize);
    // The type goes before the concurrency, whose case sets the sensitivity last. In the reverse
    // order a dynamic cursor with SQL_CONCUR_LOCK would end as SQL_SENSITIVE instead of
    // SQL_UNSPECIFIED. The checks above admit only values that these cases accept, so the results
    // need no test.
    sqlSetStmtAttr(SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(type), 0);
    sqlSetStmtAttr(SQL_ATTR_CONCURRENCY,
                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(concurrencyOption)), 0);
    if (keysetSize <= 0)
        sqlSetStmtAttr(SQL_ROWSET_SIZE,
                       reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rowsetSize)), 0);
    else
        sqlSetStmtAttr(SQL_KEYSET_SIZE, reinterpret_cast<SQLPOINTER>(keysetSize), 0);
    return sqlSuccess();
}

// The name is kept in cursorName whether or not it can be passed on yet. Null, bad length and an
// open result set are refused before the stored name is touched.
SQLRETURN OdbcStatement::sqlSetCursorName(const SQLCHAR* name, int length)
{
    clearErrors();
    if (!name)
        return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    // SQL_NTS is itself negative, so it has to be exempted from the length check.
    if (length < 0 && length != SQL_NTS)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    if (resultSet)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    try {
        const char* chars = reinterpret_cast<const char*>(name);
        size_t size = length == SQL_NTS ? std::strlen(chars) : static_cast<size_t>(length);
        // Names longer than the server takes keep their first characters, with a warning.
        MorvexLibrary::DatabaseMetaData* metaData = connection->getMetaData();
        // Without metadata, or with a reported maximum of zero, no limit applies. With a maximum
        // of 31, a 40-byte name is cut to 31 bytes and 01004 is posted, and the call carries on.
        int maximum = metaData ? metaData->getMaxCursorNameLength() : 0;
        if (maximum > 0 && size > static_cast<size_t>(maximum)) {
            size = static_cast<size_t>(maximum);
            postError("01004", JString("String data, right truncated"));
        }
        cursorName = JString(chars, static_cast<int>(size));
        // The name goes straight to the underlying statement unless isActiveNone reports true;
        // then cursorNamePending marks it as not yet handed over.
        if (!statement->isActiveNone()) {
            statement->getStatement()->setCursorName(cursorName);
            cursorNamePending = false;
        } else {
            cursorNamePending = true;
        }
    } catch (MorvexLibrary::SQLException& exception) {
        postError("HY000", exception);
        return SQL_ERROR;
    }
    return sqlSuccess();
}

SQLRETURN OdbcStatement::sqlGetCursorName(SQLCHAR* buffer, int bufferLength,
                                          SQLSMALLINT* nameLength)
{
    clearErrors();
    if (bufferLength < 0)
        return sqlReturn(SQL_ERROR, "HY090", "Invalid string or buffer length");
    // A result other than SQL_SUCCESS from setString is passed back unchanged, so that sqlSuccess
    // does not replace it.
    SQLRETURN answer = setString(cursorName.getString(), buffer, bufferLength, nameLength);
    return answer == SQL_SUCCESS ? sqlSuccess() : answer;
}

}  // namespace TessaleoLibrary
