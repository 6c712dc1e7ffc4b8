// Statement scripts read from a file (TestClientScriptFile.h).

#include "tests/testclient/TestClientScriptFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testclient/TestClientControl.h"

namespace {

// The fields of a line, split at each '|' that is not escaped, with the escapes resolved; a
// field that is exactly \N is null.
struct Field {
    std::string text;
    bool isNull = false;
};

// Resolves the escapes of one raw field: backslash n gives a newline, backslash t a tab, and
// another escaped character stands for itself, so a\|b becomes a|b.
std::string unescape(const std::string& raw)
{
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            text += raw[i];
            continue;
        }
        char next = raw[++i];
        text += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
    return text;
}

// The result holds at least one field, even for an empty line, so apply can read f[0] without a
// check. Adjacent bars give empty fields.
std::vector<Field> splitFields(const std::string& line)
{
    std::vector<std::string> raw(1);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '|') {
            raw.emplace_back();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
            // The pair is copied whole, backslash included: this keeps an escaped bar from
            // splitting and leaves the escapes for unescape.
            raw.back() += line[i];
            raw.back() += line[++i];
        } else {
            raw.back() += line[i];
        }
    }
    std::vector<Field> fields;
    // The null test looks at the raw text, before unescaping. A field written \N is null, while
    // \\N unescapes to the two-character text \N.
    for (const std::string& text : raw)
        fields.push_back(text == "\\N" ? Field{"", true} : Field{unescape(text), false});
    return fields;
}

// The whole field has to be a decimal number: 12x leaves end at the x and is refused, as is an
// empty field.
bool number(const Field& field, long long& value)
{
    if (field.text.empty())
        return false;
    char* end = nullptr;
    value = std::strtoll(field.text.c_str(), &end, 10);
    return end && *end == 0;
}

bool shortNumber(const Field& field, short& value)
{
    // The range is checked on the wide value, so 40000 is refused instead of wrapping to a
    // negative short.
    long long wide = 0;
    if (!number(field, wide) || wide < -32768 || wide > 32767)
        return false;
    value = static_cast<short>(wide);
    return true;
}

// Fields 1 to 4 are the numbers; names says how many name fields must follow them, so a column
// needs at least 6 fields and a param 5.
bool describe(const std::vector<Field>& f, TcColumn& column, size_t names)
{
    if (f.size() < 5 + names)
        return false;
    if (!shortNumber(f[1], column.sqltype) || !shortNumber(f[2], column.sqlscale) ||
        !shortNumber(f[3], column.sqlsubtype) || !shortNumber(f[4], column.sqllen))
        return false;
    return true;
}

// One directive into the library; false when it is refused.
bool apply(const std::vector<Field>& f, int& current)
{
    const std::string& word = f[0].text;
    if (word == "statement") {
        long long type = 0;
        if (f.size() != 4 || !number(f[2], type))
            return false;
        int match = f[1].text == "exact"       ? TC_MATCH_EXACT
                    : f[1].text == "substring" ? TC_MATCH_SUBSTRING
                    : f[1].text == "glob"      ? TC_MATCH_GLOB
                                               : 0;
        if (match == 0)
            return false;
        // The new id becomes the target of the column, param, row and counts lines that follow,
        // until the next statement line replaces it.
        current = tc_sql_script(f[3].text.c_str(), match, static_cast<int>(type));
        return current > 0;
    }
    if (current <= 0)
        return false;
    if (word == "column") {
        // The name pointers set below point into f, so they are good only while this call runs.
        TcColumn column{};
        if (!describe(f, column, 1) || f.size() > 8)
            return false;
        column.sqlname = f[5].text.c_str();
        column.relname = f.size() > 6 ? f[6].text.c_str() : "";
        column.ownname = f.size() > 6 && !f[6].text.empty() ? "SYSDBA" : "";
        // Without an eighth field the alias is a null pointer, which is distinct from an alias
        // given as empty.
        column.aliasname = f.size() > 7 ? f[7].text.c_str() : nullptr;
        return tc_sql_add_column(current, &column) == 0;
    }
    if (word == "param") {
        TcColumn param{};
        if (!describe(f, param, 0) || f.size() != 5)
            return false;
        param.sqlname = param.relname = param.ownname = param.aliasname = "";
        return tc_sql_add_param(current, &param) == 0;
    }
    if (word == "row") {
        // Field 0 is the directive word, so row|a|\N passes two values, "a" and a null pointer,
        // and a bare row passes none.
        std::vector<const char*> values;
        for (size_t i = 1; i < f.size(); ++i)
            values.push_back(f[i].isNull ? nullptr : f[i].text.c_str());
        return tc_sql_add_row_text(current, values.data(), static_cast<int>(values.size())) == 0;
    }
    if (word == "counts") {
        long long n[4];
        if (f.size() != 5)
            return false;
        for (int i = 0; i < 4; ++i)
            if (!number(f[static_cast<size_t>(i) + 1], n[i]))
                return false;
        return tc_sql_counts(current, n[0], n[1], n[2], n[3]) == 0;
    }
    return false;
}

}  // namespace

// Returns 0 when the file was applied to its end, -1 when it cannot be opened, or else the 1-based
// number of the first refused line. Lines before that one stay in effect.
extern "C" __attribute__((visibility("default"))) int tc_script_file(const char* path)
{
    std::ifstream in(path ? path : "");
    if (!in)
        return -1;
    std::string line;
    int number = 0;
    int current = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number matches what an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (!apply(splitFields(line), current))
            return number;
    }
    return 0;
}

namespace {

// The file named by the environment scripts the library as soon as it is loaded.
__attribute__((constructor)) void readScriptFileAtLoad()
{
    const char* path = std::getenv("TESTCLIENT_SCRIPT");
    if (!path)
        return;
    int refused = tc_script_file(path);
    if (refused != 0)
        std::fprintf(stderr, "test client: script file %s refused at line %d\n", path, refused);
}

}  // namespace
