// Arbitrary text through schema-prefix removal, the {fn ...} escape rewriting and the
// transaction-statement parser. Errors are thrown as SQLError and are expected; a crash, an
// overrun (the buffers are sized exactly, so the sanitizer sees any write past them), a wrong
// reported length or undefined behaviour is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "access/sqltext/CharTable.h"
#include "access/base/SQLError.h"
#include "access/sqltext/SchemaPrefix.h"
#include "access/sqltext/SupportFunctions.h"
#include "access/sqltext/TransactionText.h"

using namespace MorvexLibrary;

namespace {

void schemaRemoval(const char* text, int length)
{
    std::vector<char> out(static_cast<size_t>(length) + 1);
    int outLength = -1;
    int result = removeSchemaPrefixes(text, length, out.data(), outLength);
    if (result == 1) {
        if (outLength < 0 || outLength > length || out[static_cast<size_t>(outLength)] != '\0' ||
            strlen(out.data()) > static_cast<size_t>(outLength))
            abort();
    } else if (result != 0 || outLength != length) {
        abort();
    }
}

// The "}" closing the escape at p, outside quoted texts; null when none.
char* closingBrace(char* p)
{
    for (; *p; ++p) {
        if (isQuoteChar(*p)) {
            char quote = *p;
            for (++p; *p && *p != quote; ++p) {
            }
            if (!*p)
                return nullptr;
        } else if (*p == '}') {
            return p;
        }
    }
    return nullptr;
}

// Every escape from the last "{" backwards, as the statement translation runs them for a
// server of this profile, in a buffer with `room` spare bytes.
void escapes(const char* text, size_t length, size_t room, const ServerProfile& server)
{
    std::vector<char> buffer(length + 1 + room);
    memcpy(buffer.data(), text, length);
    buffer[length] = '\0';
    char* base = buffer.data();
    const char* limit = base + buffer.size();
    try {
        for (char* start = strrchr(base, '{'); start; start = strrchr(base, '{')) {
            char* cursor = start + 1;
            while (*cursor == ' ')
                ++cursor;
            for (int i = 0; i < 2 && *cursor; ++i)
                ++cursor;
            supportFn.translateNativeFunction(cursor, start, limit, server);
            if (strlen(base) >= buffer.size())
                abort();
            char* brace = closingBrace(cursor);
            if (!brace)
                break;
            size_t head = static_cast<size_t>(brace - cursor);
            memmove(start, cursor, head);
            memmove(start + head, brace + 1, strlen(brace + 1) + 1);
        }
    } catch (const SQLException&) {
    }
}

void transactionText(const char* text, size_t length, bool isDeclare)
{
    std::vector<char> copy(text, text + length);
    copy.push_back('\0');
    char* cursor = copy.data();
    try {
        ParamTransactionParser parser(isDeclare, true);
        parser.parse(cursor);
        if (!parser.reference && (!parser.record.tpb || parser.record.tpbLength < 4 ||
                                  parser.record.tpbLength > ParamTransactionParser::tpbBufferSize))
            abort();
    } catch (const SQLException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    const char* text = reinterpret_cast<const char*>(data);

    // The bytes exactly as given: no terminator after them.
    schemaRemoval(text, static_cast<int>(size));

    // The rewriting and the parser read NUL-terminated text: up to the first NUL.
    size_t length = strnlen(text, size);
    size_t room = size ? data[0] % 64 : 0;
    // The forms of the older servers and those of the rich built-ins, with a character width.
    ServerProfile server;
    server.version = size && (data[0] & 64) ? serverVersion(3, 0) : serverVersion(1, 5);
    server.bytesPerCharacter = size && (data[0] & 128) ? 4 : 1;
    escapes(text, length, room, server);
    transactionText(text, length, size && (data[size - 1] & 1));
    return 0;
}
