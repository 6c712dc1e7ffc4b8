// Arbitrary text through the whole statement-text translation (getNativeSql without a
// connection): settings from the first byte, a host that knows every procedure (its counts taken
// from the name) and parses transaction statements without filing them. Errors are thrown as
// SQLError and are expected; a crash, a write past the output buffer (sized exactly, so the
// sanitizer sees it), a wrong reported length or undefined behaviour is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "access/sqltext/NativeSql.h"
#include "access/base/SQLError.h"
#include "access/sqltext/TransactionText.h"

using namespace MorvexLibrary;

namespace {

class FuzzHost final : public NativeSqlHost {
public:
    bool procedureParameters(const char* name, int& inputs, int& outputs,
                             bool& selectable) override
    {
        size_t length = strlen(name);
        if (length > maxProcedureNameLength)
            abort();
        if (name[0] == 'X')
            return false;  // unknown procedure
        inputs = static_cast<int>(length % 4);
        outputs = static_cast<int>(length % 3);
        selectable = (length & 1) != 0;
        return true;
    }

    int transactionStatement(char*& cursor, bool isDeclare) override
    {
        ParamTransactionParser parser(isDeclare, true);
        parser.parse(cursor);
        return isDeclare ? -6 : -5;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    uint8_t flags = data[0];
    NativeSqlSettings settings;
    settings.quoteChar = (flags & 1) ? '"' : '\0';
    settings.autoQuote = (flags & 2) != 0;
    settings.useSchema = (flags & 4) != 0;
    // The server the escapes are written for (these bits also size a tight buffer below).
    settings.server.version = (flags & 0x10) ? serverVersion(3, 0) : serverVersion(1, 5);
    settings.server.dialect = (flags & 0x20) ? 1 : 3;
    settings.server.bytesPerCharacter = (flags & 0x40) ? 4 : 1;

    // The text exactly as given, in a block of its own size: no terminator after it.
    size_t length = size - 1;
    char* text = new char[length ? length : 1];
    memcpy(text, data + 1, length);
    // The buffer the callers give (length + 4096), or a tight one.
    size_t outSize = (flags & 8) ? length + 4096 : length / 2 + 1 + (flags >> 4);
    char* out = new char[outSize];
    int outLength = -1;
    FuzzHost host;
    try {
        int code = translateNativeSql(settings, host, text, static_cast<int>(length), out,
                                      static_cast<int>(outSize), &outLength);
        if (code < -7 || outLength < 0 || static_cast<size_t>(outLength) >= outSize ||
            out[outLength] != '\0' || strlen(out) != static_cast<size_t>(outLength))
            abort();
    } catch (const SQLException&) {
    }
    delete[] out;
    delete[] text;
    return 0;
}
