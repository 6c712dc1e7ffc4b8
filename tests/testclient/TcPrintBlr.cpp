// isc_print_blr: prints a BLR string as scripted lines through the caller's line routine.
//
// The lines come from a reply script of the entry point, the lines separated by newlines:
// a script for this very call (tc_script_reply with an ordinal) first, then the newest
// tc_print_blr_lines script whose BLR bytes begin the caller's string, then a script for
// every call. Without lines (and without a scripted success) the BLR counts as one the
// library cannot print and the call answers -1, as the real one does for malformed BLR.
//
// Log: numbers[0] language, numbers[1] lines printed; blocks[0] the BLR bytes of the
// matched tc_print_blr_lines script (the caller's string was at least that long).
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientControl.h"

#include <cstring>

using namespace testclient;

namespace {

// Scripts of tc_print_blr_lines: reply scripts matched by BLR bytes, told apart from the
// scripts of tc_script_reply by their exact-match pattern.
bool blrPrefixMatches(const Script& script, const char* blr) {
    if (script.match != Match::Exact || script.pattern.empty() || !blr) return false;
    // Byte by byte, so a shorter caller string stops at its first differing byte.
    for (size_t i = 0; i < script.pattern.size(); ++i)
        if (blr[i] != script.pattern[i]) return false;
    return true;
}

const Script* findLines(Call& call, const char* blr) {
    const std::string& name = call.rec().name;
    int ordinal = call.rec().ordinal;
    const Script* byBlr = nullptr;
    const Script* everyCall = nullptr;
    const auto& scripts = call.st().scripts;
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
        const Script& script = *it;
        if (script.entry != name || !script.hasReply) continue;
        if (script.match != Match::None) {
            if (!byBlr && blrPrefixMatches(script, blr)) byBlr = &script;
        } else if (script.ordinal == ordinal) {
            return &script;
        } else if (script.ordinal == 0 && !everyCall) {
            everyCall = &script;
        }
    }
    return byBlr ? byBlr : everyCall;
}

std::vector<std::string> splitLines(const Bytes& text) {
    std::vector<std::string> lines;
    std::string line;
    for (uint8_t c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int isc_print_blr(const char* blr, isc_print_callback routine, void* arg,
                             short language) {
    Call call("isc_print_blr", nullptr);
    call.rec().numbers.push_back(language);
    if (call.scripted()) return -1;
    const Script* script = findLines(call, blr);
    if (!script) {
        call.rec().numbers.push_back(0);
        return call.scriptedSuccess() ? 0 : -1;
    }
    if (script->match != Match::None)
        call.rec().blocks.push_back(
            argBytes(script->pattern.data(), static_cast<int>(script->pattern.size())));
    std::vector<std::string> lines = splitLines(script->reply);
    call.rec().numbers.push_back(static_cast<long long>(lines.size()));
    short offset = 0;
    for (const std::string& line : lines) {
        if (routine) routine(arg, offset, line.c_str());
        ++offset;
    }
    return 0;
}

extern "C" int tc_print_blr_lines(const void* blr, int length, const char* lines) {
    if (length < 0 || (length > 0 && !blr) || !lines) return -1;
    Script script;
    script.entry = "isc_print_blr";
    script.hasReply = true;
    script.reply = argBytes(lines, static_cast<int>(strlen(lines)));
    if (length > 0) {
        script.match = Match::Exact;
        script.pattern.assign(static_cast<const char*>(blr), static_cast<size_t>(length));
    }
    std::lock_guard<std::mutex> guard(state().mutex);
    state().scripts.push_back(std::move(script));
    return 0;
}
