// Arbitrary statement text through the array-parameter rewrite. The first byte describes up to
// seven input parameters (bit k set: parameter k is an unnamed ARRAY, else an INTEGER whose name
// is taken from the second byte's choice of names). The text is held in an exactly sized heap
// block, so that a read past it shows. A crash, a read or write outside the text or the
// descriptor area, a rewritten text that is not the old one with "[1]" inserted, or a parameter
// number out of range is a fault.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/statements/StatementParameters.h"

using namespace MorvexLibrary;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    static const char* const names[] = {"ARR", "A\"B", "x", "ARR2", "?", "="};
    int count = (data[0] >> 5) + 1;
    uint8_t unnamed = data[0];
    uint8_t choice = data[1];

    std::vector<char> area(XSQLDA_LENGTH(count), 0);
    XSQLDA* sqlda = reinterpret_cast<XSQLDA*>(area.data());
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = sqlda->sqld = static_cast<short>(count);
    for (int k = 0; k < count; ++k) {
        XSQLVAR& var = sqlda->sqlvar[k];
        if (unnamed & (1u << k)) {
            var.sqltype = ISC_SQL_ARRAY + 1;
            var.sqllen = 8;
            continue;
        }
        const char* name = names[(choice >> k) % 6];
        var.sqltype = ISC_SQL_LONG + 1;
        var.sqllen = 4;
        var.sqlname_length = static_cast<short>(strlen(name));
        memcpy(var.sqlname, name, strlen(name));
        var.relname_length = 1;
        var.relname[0] = 'T';
    }

    char* text = static_cast<char*>(malloc(size - 1));
    memcpy(text, data + 2, size - 2);
    text[size - 2] = '\0';
    size_t length = strlen(text);

    std::string rewritten;
    std::vector<int> numbers;
    int replaced = replacementArrayParamForStmtUpdate(text, sqlda, rewritten, numbers);
    if (replaced < 0 || static_cast<size_t>(replaced) != numbers.size())
        abort();
    if (replaced > 0) {
        if (rewritten.size() != length + 3 * static_cast<size_t>(replaced))
            abort();
        // The old text with exactly `replaced` insertions of "[1]": state (i, r) means the first
        // i characters of the old text and r insertions make up the first i + 3 r characters.
        size_t k = static_cast<size_t>(replaced);
        std::vector<std::vector<char>> reached(length + 1, std::vector<char>(k + 1, 0));
        reached[0][0] = 1;
        for (size_t i = 0; i <= length; ++i) {
            for (size_t r = 0; r <= k; ++r) {
                if (!reached[i][r])
                    continue;
                size_t j = i + 3 * r;
                if (i < length && j < rewritten.size() && rewritten[j] == text[i])
                    reached[i + 1][r] = 1;
                if (r < k && rewritten.compare(j, 3, "[1]") == 0)
                    reached[i][r + 1] = 1;
            }
        }
        if (!reached[length][k])
            abort();
        int previous = 0;
        for (int number : numbers) {
            if (number <= previous || number > count)
                abort();
            previous = number;
        }
    }
    free(text);
    return 0;
}
