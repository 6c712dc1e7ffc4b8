// Statement information (type, record counts, plan), the reading of information replies, and
// the copy of a fetched column into a Value.

#include <cstring>

#include "access/base/SQLError.h"
#include "access/connection/CQmDll.h"
#include "access/statements/IscArray.h"
#include "access/statements/IscBlob.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscStatement.h"
#include "access/values/Value.h"

namespace MorvexLibrary {

namespace {

// Longest buffer the information call takes (its length is a signed 16-bit number).
constexpr int maxInfoBuffer = 32767;

// A little-endian unsigned number of at most 8 bytes (more are not read).
long long littleEndian64(const unsigned char* p, int length)
{
    // Of a 12-byte number only the 8 lowest bytes are taken.
    if (length > 8)
        length = 8;
    unsigned long long value = 0;
    // Starts at the last byte, the most significant one. The bytes 2C 01 00 00 build up as 0, 0, 1
    // and then 0x012C, which is 300.
    for (int i = length - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return static_cast<long long>(value);
}

int replyLength(const unsigned char* reply, int bufferLength)
{
    // A reply item opens with one code byte and a two-byte length, so fewer than 3 bytes hold no
    // length at all.
    if (bufferLength < 3)
        return 0;
    int length = IscStatement::getVaxInteger(reply + 1, 2);
    // The claimed length is limited to what can follow the header: a claim of 20 in a 10-byte
    // buffer gives 7.
    return length > bufferLength - 3 ? bufferLength - 3 : length;
}

}  // namespace

int IscStatement::getVaxInteger(const unsigned char* p, short n)
{
    if (n > 4)
        n = 4;
    unsigned int value = 0;
    // With n of 0 or less the loop does not run and the result is 0. The bytes 05 01 give 0x0105,
    // or 261.
    for (int i = n - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    // Four bytes with the top bit set come out negative; FF FF FF FF gives -1. Two-byte lengths
    // stay within 0 to 65535.
    return static_cast<int>(value);
}

int IscStatement::get_parameter(char** cursor, const char* end)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*cursor);
    const unsigned char* limit = reinterpret_cast<const unsigned char*>(end);
    if (limit - p < 2) {
        *cursor = const_cast<char*>(end);
        return 0;
    }
    int length = getVaxInteger(p, 2);
    p += 2;
    // Compared as a remaining distance, so no pointer beyond the end is formed.
    if (limit - p < length) {
        *cursor = const_cast<char*>(end);
        return 0;
    }
    // Limited to 4 before the cast, since a length such as 40000 would turn negative as a short.
    // The cursor still moves by the full length: 02 00 2C 01 yields 300 and advances 4 bytes.
    int value = getVaxInteger(p, static_cast<short>(length > 4 ? 4 : length));
    *cursor = reinterpret_cast<char*>(const_cast<unsigned char*>(p + length));
    return value;
}

ISC_DATE IscStatement::getIscDate(DateTime date)
{
    return date.date;
}

ISC_TIME IscStatement::getIscTime(SqlTime time)
{
    return static_cast<ISC_TIME>(time.time);
}

ISC_TIMESTAMP IscStatement::getIscTimeStamp(TimeStamp timestamp)
{
    ISC_TIMESTAMP value;
    value.timestamp_date = timestamp.date;
    value.timestamp_time = static_cast<ISC_TIME>(timestamp.time);
    return value;
}

// Counting.

int IscStatement::getUpdateCounts()
{
    CQmDll* dll = clientLibrary();
    char buffer[stmtInfoBufferSize] = {};
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // Needs a live statement handle, so callers ask before they drop the statement. A refused
    // request throws and leaves updateCount as it was.
    if (dll->isc_dsql_sql_info()(status, &statementHandle, sizeof(stmtInfoRequest),
                                 stmtInfoRequest, sizeof(buffer), buffer))
        throwServerError(status);

    int type = 0;
    long long counts[3] = {0, 0, 0};  // insert, update, delete
    const unsigned char* p = reinterpret_cast<const unsigned char*>(buffer);
    const unsigned char* end = p + sizeof(buffer);
    // Each item: code, 2-byte length, data. The walk never leaves the reply nor an item.
    while (p < end && *p != isc_info_end && *p != isc_info_truncated) {
        int item = *p++;
        if (end - p < 2)
            break;
        int length = getVaxInteger(p, 2);
        p += 2;
        if (end - p < length)
            break;
        if (item == isc_info_sql_stmt_type) {
            // The length fits a short here, because the check above keeps it inside the 128-byte
            // reply.
            type = getVaxInteger(p, static_cast<short>(length));
        } else if (item == isc_info_sql_records) {
            // The records item holds a nested list of the same form: code, 2-byte length, number.
            // It is walked against its own end, so a bad inner length cannot run into the next
            // outer item.
            const unsigned char* sub = p;
            const unsigned char* subEnd = p + length;
            while (sub < subEnd && *sub != isc_info_end && *sub != isc_info_truncated) {
                int subItem = *sub++;
                if (subEnd - sub < 2)
                    break;
                int subLength = getVaxInteger(sub, 2);
                sub += 2;
                if (subEnd - sub < subLength)
                    break;
                // Counts come in 4 bytes, or 8 from a server that counts beyond 32 bits.
                long long value = littleEndian64(sub, subLength);
                if (subItem == isc_info_req_insert_count)
                    counts[0] = value;
                else if (subItem == isc_info_req_update_count)
                    counts[1] = value;
                else if (subItem == isc_info_req_delete_count)
                    counts[2] = value;
                sub += subLength;
            }
        }
        // Moves past the whole item whatever its code, so unknown items are skipped.
        p += length;
    }
    // The largest of the three counts is kept, not their sum: 0 inserted, 5 updated and 2 deleted
    // gives 5.
    updateCount = counts[0];
    if (counts[1] > updateCount)
        updateCount = counts[1];
    if (counts[2] > updateCount)
        updateCount = counts[2];
    // Remains 0 when the reply names no type; the switches in the callers then take their default
    // branch.
    return type;
}

// Information for the ODBC statement attributes.

bool IscStatement::statementInfo(char item, void* buffer, int& bufferLength, int* length)
{
    // Set first, so that each failure below leaves a length of 0.
    if (length)
        *length = 0;
    if (!buffer || bufferLength <= 0)
        return false;
    // The parameter is a reference, so the caller goes on with the lowered size: 40000 becomes
    // 32767. Without the limit the cast to short below would go wrong.
    if (bufferLength > maxInfoBuffer)
        bufferLength = maxInfoBuffer;
    const char items[] = {item, isc_info_end};
    CQmDll* dll = clientLibrary();
    ISC_STATUS status[ISC_STATUS_LENGTH] = {};
    // A refused request is reported as false, while a closed connection still throws from
    // clientLibrary.
    return dll->isc_dsql_sql_info()(status, &statementHandle, static_cast<short>(sizeof(items)),
                                    items, static_cast<short>(bufferLength),
                                    static_cast<char*>(buffer)) == 0;
}

int IscStatement::itemReply(char item, void* buffer, int bufferLength, int* length)
{
    if (!statementInfo(item, buffer, bufferLength, length))
        return -1;
    const unsigned char* reply = static_cast<const unsigned char*>(buffer);
    // The cast makes both sides unsigned, as plain char may be signed. The buffer keeps the raw
    // reply with its 3-byte header, and the length counts only the data after it. A reply that
    // starts with another code returns 0 with a length of 0.
    if (length && reply[0] == static_cast<unsigned char>(item))
        *length = replyLength(reply, bufferLength);
    return 0;
}

int IscStatement::getStmtInfoCountRecords(void* buffer, int bufferLength, int* length)
{
    return itemReply(isc_info_sql_records, buffer, bufferLength, length);
}

int IscStatement::getStmtType(void* buffer, int bufferLength, int* length)
{
    return itemReply(isc_info_sql_stmt_type, buffer, bufferLength, length);
}

int IscStatement::getStmtPlan(void* buffer, int bufferLength, int* length)
{
    if (!statementInfo(isc_info_sql_get_plan, buffer, bufferLength, length))
        return -1;
    char* text = static_cast<char*>(buffer);
    int used = 0;
    if (static_cast<unsigned char>(text[0]) == isc_info_truncated) {
        // The server had no room for the plan: an empty text would pass for a statement
        // without one.
        text[0] = '\0';
        throw SQLError(TRUNCATION_ERROR, "the plan does not fit in a buffer of %d bytes",
                       bufferLength);
    }
    // Four bytes are the least that hold the 3-byte header and a terminator.
    if (bufferLength >= 4 && static_cast<unsigned char>(text[0]) == isc_info_sql_get_plan) {
        // The item's header becomes a blank, a blank and a newline in front of the plan text; a
        // plan longer than the buffer (a reply that claims more than it holds) is cut.
        int n = getVaxInteger(reinterpret_cast<unsigned char*>(text) + 1, 2);
        // Leaves room for the header and the terminator. In a 100-byte buffer a claim of 200
        // becomes 96.
        if (n > bufferLength - 4)
            n = bufferLength - 4;
        text[0] = ' ';
        text[1] = ' ';
        text[2] = '\n';
        used = n + 3;
        // The closing newline is added only if the terminator still fits. With 100 bytes, n = 50
        // puts it at 53 and ends the text at 54; n = 96 gives used = 99, so it is left out.
        if (used + 1 < bufferLength)
            text[used++] = '\n';
    }
    // If the reply did not start with a plan item, used is still 0 and the text comes out empty.
    // The reported length excludes the terminator.
    text[used] = '\0';
    if (length)
        *length = used;
    return 0;
}

// A fetched column as a Value.

void IscStatement::setValue(Value* value, XSQLVAR* var)
{
    // The low bit of sqltype marks a column that can be null; only then does the indicator count,
    // and -1 in it means null.
    if ((var->sqltype & 1) && var->sqlind && *var->sqlind == -1) {
        value->setNull();
        return;
    }
    char* data = var->sqldata;
    int scale = var->sqlscale;
    switch (var->sqltype & ~1) {
    case ISC_SQL_TEXT:
        // Writes one byte past the column's data, so the row buffer must have that byte to spare.
        data[var->sqllen] = '\0';
        value->setString(var->sqllen, data, false);
        break;
    case ISC_SQL_VARYING: {
        unsigned short length;
        // Copied with memcpy, as are the numbers below, so the data need not be aligned for its
        // type.
        memcpy(&length, data, sizeof(length));
        // With sqllen 10, a text of 4 has its terminator at offset 6, inside the column. A text of
        // 10 would need offset 12, past the 2 + 10 bytes, so none is written and the other form of
        // setString is used.
        if (length < var->sqllen) {
            data[sizeof(length) + length] = '\0';
            value->setString(length, data + sizeof(length), false);
        } else {
            // Passing sqllen also limits a stored length that is larger than the column.
            value->setString(var->sqllen, data + sizeof(length), true);
        }
        break;
    }
    case ISC_SQL_SHORT: {
        short number;
        memcpy(&number, data, sizeof(number));
        // The scale is a power of ten: 12345 with scale -2 stands for 123.45.
        value->setValue(number, scale);
        break;
    }
    case ISC_SQL_LONG: {
        int32_t number;
        memcpy(&number, data, sizeof(number));
        value->setValue(static_cast<int>(number), scale);
        break;
    }
    case ISC_SQL_INT64:
    case ISC_SQL_QUAD: {
        int64_t number;
        memcpy(&number, data, sizeof(number));
        value->setValue(static_cast<long long>(number), scale);
        break;
    }
    case ISC_SQL_FLOAT: {
        float number;
        memcpy(&number, data, sizeof(number));
        // Floating-point columns are passed on without a scale.
        value->setValue(number);
        break;
    }
    case ISC_SQL_DOUBLE:
    case ISC_SQL_D_FLOAT: {
        double number;
        memcpy(&number, data, sizeof(number));
        value->setValue(number);
        break;
    }
    case ISC_SQL_TYPE_DATE: {
        DateTime date;
        memcpy(&date.date, data, sizeof(date.date));
        value->setValue(date);
        break;
    }
    case ISC_SQL_TYPE_TIME: {
        SqlTime time;
        memcpy(&time.time, data, sizeof(time.time));
        value->setValue(time);
        break;
    }
    case ISC_SQL_TIMESTAMP: {
        TimeStamp timestamp;
        // Copies the whole object at once, so the members of TimeStamp must match the column's
        // layout of date followed by time.
        memcpy(&timestamp, data, sizeof(timestamp));
        value->setValue(timestamp);
        break;
    }
    case ISC_SQL_BOOLEAN:
        // Read as unsigned, so a byte of 0xFF gives 255 and not -1.
        value->setValue(static_cast<int>(static_cast<unsigned char>(data[0])), scale);
        break;
    case ISC_SQL_BLOB: {
        IscBlob* blob = new IscBlob(this, var);
        value->setValue(blob);
        // Released only after the value has received the blob; the other way round the blob could
        // be gone before it was handed over. The array below follows the same order.
        blob->release();
        break;
    }
    case ISC_SQL_ARRAY: {
        // Read from the server when the value is first asked for.
        IscArray* array = new IscArray(this, var, outputSqlda.describedArray(var));
        value->setValue(array);
        array->release();
        break;
    }
    // For a type not listed, the value keeps what it held before.
    default:
        break;
    }
}

}  // namespace MorvexLibrary
