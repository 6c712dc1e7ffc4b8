// Arbitrary text through the call-escape rewrite of callable statements. The text is held in an
// exactly sized heap block (terminated), so that a read past it shows. A crash, an exception
// other than SQLException, a rewrite longer than the limit, or a text without an escape that
// does not come back unchanged is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "access/base/SQLError.h"
#include "access/statements/IscCallableStatement.h"

using namespace MorvexLibrary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 70000)
        return 0;
    char* text = static_cast<char*>(malloc(size + 1));
    memcpy(text, data, size);
    text[size] = '\0';
    try {
        std::string rewritten = IscCallableStatement::rewriteSql(text);
        if (rewritten.compare(0, 18, "execute procedure ") == 0) {
            if (rewritten.size() > IscCallableStatement::maxCallLength)
                abort();
        } else if (rewritten != text) {
            abort();
        }
    } catch (SQLException&) {
    }
    free(text);
    return 0;
}
