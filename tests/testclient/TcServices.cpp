// Services calls: attach, start, query and detach, answered as the service manager of a real
// server answers them, with the security database that the user actions maintain; and their
// tc_service_* scripts.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientServices.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using namespace testclient;

namespace {

const char serviceManagerName[] = "service_mgr";

// The cast to unsigned char matters: toupper is undefined for a negative value, which a plain char
// above 127 can be. User names go through here before they are stored or compared, so "bob" and
// "BOB" are one user.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// A status vector carries the address of a text, not its characters. The address therefore comes
// from intern and not from the caller's string, which is often a temporary that is gone before the
// vector is read.
ISC_STATUS textArg(const std::string& text) {
    return reinterpret_cast<ISC_STATUS>(intern(text));
}

// The malformed-block errors of parseRequest have no code of their own here: they travel as
// isc_random with the message as its string argument.
Vector clumpletError(const char* text) {
    return errorVector(isc_random, {isc_arg_string, textArg(text)});
}

// "service_mgr", or a host, a colon and "service_mgr".
bool knownService(const std::string& name) {
    // Searching from the right lets the host part contain colons itself. For "host1:service_mgr"
    // the colon is at 5 and the comparison starts at 6; ":service_mgr" has its colon at 0 and is
    // refused for its empty host. The comparison is case-sensitive.
    size_t colon = name.rfind(':');
    if (colon == std::string::npos) return name == serviceManagerName;
    return colon > 0 && name.compare(colon + 1, std::string::npos, serviceManagerName) == 0;
}

// The attach block: empty, or version 1, or version 2 followed by the current version 2; then
// items of a tag and a one-byte length. Unknown tags are accepted. The user name comes out.
bool checkAttachBlock(const Bytes& spb, std::string& user) {
    // An empty block is accepted and leaves `user` untouched, so the entry keeps the empty name it
    // started with.
    if (spb.empty()) return true;
    size_t at;
    if (spb[0] == isc_spb_version1) {
        at = 1;
    } else if (spb[0] == isc_spb_version && spb.size() >= 2 && spb[1] == isc_spb_current_version) {
        at = 2;
    } else {
        return false;
    }
    // Both bounds are checked before anything is read: first that tag and length byte are there,
    // then that the content is. A block ending in a lone tag, or one whose length byte says 6 with
    // 5 bytes left, is refused. The step of 2 + length skips unknown tags correctly.
    while (at < spb.size()) {
        if (at + 2 > spb.size()) return false;
        size_t length = spb[at + 1];
        if (at + 2 + length > spb.size()) return false;
        // If the tag is repeated, the last name wins. The name is stored in upper case, like the
        // names of the security database.
        if (spb[at] == isc_spb_user_name)
            user = upper(std::string(spb.begin() + static_cast<long>(at) + 2,
                                     spb.begin() + static_cast<long>(at + 2 + length)));
        at += 2 + length;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Request blocks

enum class Item { Unknown, Text, Number, Flag, Byte };

// A range test, so it relies on the user action codes lying together between add and display, as
// they do in ibase.h.
bool userAction(int action) {
    return action >= isc_action_svc_add_user && action <= isc_action_svc_display_user;
}

// Decides how parseRequest reads the bytes after a tag. The action has to be looked at first
// because the tag numbers are reused: in ibase.h the same number is the backup file for a backup
// and the user id for a user action. A tag that is valid for one action is Unknown for another.
Item itemKind(int action, int tag) {
    switch (action) {
    case isc_action_svc_backup:
        if (tag == isc_spb_dbname || tag == isc_spb_bkp_file) return Item::Text;
        if (tag == isc_spb_bkp_factor || tag == isc_spb_bkp_length || tag == isc_spb_options)
            return Item::Number;
        if (tag == isc_spb_verbose) return Item::Flag;
        break;
    case isc_action_svc_restore:
        if (tag == isc_spb_dbname || tag == isc_spb_bkp_file) return Item::Text;
        if (tag == isc_spb_res_buffers || tag == isc_spb_res_page_size ||
            tag == isc_spb_res_length || tag == isc_spb_options)
            return Item::Number;
        if (tag == isc_spb_res_access_mode) return Item::Byte;
        if (tag == isc_spb_verbose) return Item::Flag;
        break;
    case isc_action_svc_repair:
    case isc_action_svc_db_stats:
        if (tag == isc_spb_dbname) return Item::Text;
        if (tag == isc_spb_options) return Item::Number;
        break;
    case isc_action_svc_get_ib_log:
        // No tag is accepted for the log, so its request must be the action byte alone.
        break;
    default:
        if (!userAction(action)) break;
        // Every tag in this range is read as a text; applyUserItems then picks the ones it stores.
        if (tag >= isc_spb_sec_username && tag <= isc_spb_sec_lastname) return Item::Text;
        if (tag == isc_spb_sec_userid || tag == isc_spb_sec_groupid) return Item::Number;
        break;
    }
    return Item::Unknown;
}

// The text depends on the action, not on the offending tag. The default can serve the user actions
// because parseRequest has refused unsupported actions before it reads any item.
const char* unknownItemText(int action) {
    switch (action) {
    case isc_action_svc_backup:
    case isc_action_svc_restore:
        return "Invalid clumplet buffer structure: unknown parameter for backup/restore";
    case isc_action_svc_repair:
        return "Invalid clumplet buffer structure: unknown parameter for repair";
    case isc_action_svc_db_stats:
        return "Invalid clumplet buffer structure: unknown parameter for database statistics";
    case isc_action_svc_get_ib_log:
        return "Invalid clumplet buffer structure: unknown parameter for getting server log";
    default:
        return "Invalid clumplet buffer structure: unknown parameter for security database operation";
    }
}

// Names the request that occupies a service, for the "in use" error. The default stands for the
// log request: only actions that passed parseRequest are ever stored in an entry.
const char* actionName(int action) {
    switch (action) {
    case isc_action_svc_backup: return "Backup Database";
    case isc_action_svc_restore: return "Restore Database";
    case isc_action_svc_repair: return "Repair Database";
    case isc_action_svc_add_user: return "Add User";
    case isc_action_svc_delete_user: return "Delete User";
    case isc_action_svc_modify_user: return "Modify User";
    case isc_action_svc_display_user: return "Display User";
    case isc_action_svc_db_stats: return "Database Stats";
    default: return "Get Log File";
    }
}

// A parsed start request, keyed by tag. Since tag numbers are shared between actions, a lookup
// makes sense only together with `action`.
struct Request {
    int action = 0;
    std::map<int, std::string> texts;
    std::map<int, uint32_t> numbers;   // repeated options items are or-ed
    bool verbose = false;

    bool has(int tag) const { return texts.count(tag) != 0; }
    // Absent and empty look the same here. Where the difference counts, as in applyUserItems, ask
    // has() first.
    std::string text(int tag) const {
        auto it = texts.find(tag);
        return it == texts.end() ? std::string() : it->second;
    }
    // Gives 0 for an absent item, which callers treat as "not given": no repair option, or the
    // default page size.
    uint32_t number(int tag) const {
        auto it = numbers.find(tag);
        return it == numbers.end() ? 0 : it->second;
    }
};

// Reads four bytes, lowest first, whatever the byte order of the host: 00 20 00 00 gives 0x2000,
// which is 8192. The caller must have checked that four bytes are left.
uint32_t readNumber(const Bytes& block, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(block[at + static_cast<size_t>(i)]) << (8 * i);
    return value;
}

// Reads the action byte, then the items up to the end of the block. On failure `request` may be
// partly filled and must not be used; isc_service_start drops it.
bool parseRequest(const Bytes& block, Request& request, Vector& error) {
    if (block.empty()) {
        error = errorVector(tcSvcAttachErr, {isc_arg_gds, tcSvcNoServiceId});
        return false;
    }
    int action = block[0];
    // These are item tags standing where the action belongs. They are tested before the list of
    // known actions because they get a different error from an unknown action.
    if (action == isc_spb_command_line || action == isc_spb_dbname || action == isc_spb_verbose ||
        action == isc_spb_options) {
        error = clumpletError("Invalid clumplet buffer structure: wrong spb state");
        return false;
    }
    bool known = action == isc_action_svc_backup || action == isc_action_svc_restore ||
                 action == isc_action_svc_repair || userAction(action) ||
                 action == isc_action_svc_db_stats || action == isc_action_svc_get_ib_log;
    if (!known) {
        error = errorVector(tcSvcAttachErr, {isc_arg_gds, tcSvcNoSupport});
        return false;
    }
    request.action = action;
    const char* tooLong = "Invalid clumplet buffer structure: buffer end before end of clumplet - clumplet too long";
    // The loop header does not advance `at`: the tag read takes one byte and each case takes its
    // own content, so a new item kind must move `at` past what it reads. A Flag has no content, so
    // the next byte is already the next tag.
    for (size_t at = 1; at < block.size();) {
        int tag = block[at++];
        switch (itemKind(action, tag)) {
        case Item::Unknown:
            error = clumpletError(unknownItemText(action));
            return false;
        case Item::Flag:
            if (tag == isc_spb_verbose) request.verbose = true;
            break;
        case Item::Byte:
            if (at + 1 > block.size()) {
                error = clumpletError(tooLong);
                return false;
            }
            request.numbers[tag] = block[at++];
            break;
        case Item::Number:
            if (at + 4 > block.size()) {
                error = clumpletError(tooLong);
                return false;
            }
            // A new map entry starts at 0, so the or works for the first item as well. Two options
            // items of 0x01 and 0x04 give 0x05, the same as one item holding both bits.
            request.numbers[tag] |= readNumber(block, at);
            at += 4;
            break;
        case Item::Text: {
            if (at + 2 > block.size()) {
                error = clumpletError(tooLong);
                return false;
            }
            // The length is two bytes, low byte first: 05 01 means 261. It is checked against the
            // rest of the block before the text is copied; a length of 0 stores an empty text,
            // which has() still reports as present.
            size_t length = block[at] | static_cast<size_t>(block[at + 1]) << 8;
            at += 2;
            if (at + length > block.size()) {
                error = clumpletError(tooLong);
                return false;
            }
            request.texts[tag] = std::string(block.begin() + static_cast<long>(at),
                                             block.begin() + static_cast<long>(at + length));
            at += length;
            break;
        }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// What each request gives

void addLines(SvcOutput& output, const std::vector<std::string>& lines) {
    // The added space keeps each line from being empty. In buildReply an empty piece stands for
    // "no more output" or "not ready", so a blank line has to arrive as " " to be told from the
    // end.
    for (const std::string& line : lines) output.lines.push_back(line + " ");
}

// Writes the tag, a two-byte length with the low byte first, and the text without a terminator. A
// text of 261 bytes gets the length bytes 05 01.
void appendCluster(Bytes& out, int tag, const std::string& text) {
    out.push_back(static_cast<uint8_t>(tag));
    out.push_back(static_cast<uint8_t>(text.size()));
    out.push_back(static_cast<uint8_t>(text.size() >> 8));
    out.insert(out.end(), text.begin(), text.end());
}

// Numbers carry no length: a reader must know from the tag that four bytes follow, lowest first.
// The conversion to unsigned makes the shifts well defined for negative ids too.
void appendNumber(Bytes& out, int tag, int32_t value) {
    out.push_back(static_cast<uint8_t>(tag));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
}

// One cluster run per user, as the server lists them: empty names are sent too.
void appendUser(Bytes& out, const SvcUser& user) {
    appendCluster(out, isc_spb_sec_username, user.name);
    appendCluster(out, isc_spb_sec_firstname, user.firstName);
    appendCluster(out, isc_spb_sec_middlename, user.middleName);
    appendCluster(out, isc_spb_sec_lastname, user.lastName);
    appendNumber(out, isc_spb_sec_userid, user.userId);
    appendNumber(out, isc_spb_sec_groupid, user.groupId);
}

// The search folds only the name asked for, so it depends on stored names being in upper case;
// whoever adds a user must fold the name first. The pointer leads into the vector and is good only
// until a user is added or erased.
SvcUser* findUser(std::vector<SvcUser>& users, const std::string& name) {
    std::string key = upper(name);
    for (SvcUser& user : users)
        if (user.name == key) return &user;
    return nullptr;
}

// Only items present in the request change the user. When modifying, an absent first name keeps
// the old one while an empty one clears it, and an id of 0 can be set because presence is tested
// and not the value.
void applyUserItems(SvcUser& user, const Request& request) {
    if (request.has(isc_spb_sec_password)) user.password = request.text(isc_spb_sec_password);
    if (request.has(isc_spb_sec_firstname)) user.firstName = request.text(isc_spb_sec_firstname);
    if (request.has(isc_spb_sec_middlename)) user.middleName = request.text(isc_spb_sec_middlename);
    if (request.has(isc_spb_sec_lastname)) user.lastName = request.text(isc_spb_sec_lastname);
    if (request.numbers.count(isc_spb_sec_userid))
        user.userId = static_cast<int32_t>(request.number(isc_spb_sec_userid));
    if (request.numbers.count(isc_spb_sec_groupid))
        user.groupId = static_cast<int32_t>(request.number(isc_spb_sec_groupid));
}

// User actions are carried out inside the start. False with the error on failure.
bool runUserAction(ServiceStore& store, const Request& request, SvcOutput& output,
                   Vector& error) {
    // An absent and an empty user name are the same from here on: display then lists all users,
    // while add, modify and delete fail.
    std::string name = request.text(isc_spb_sec_username);
    switch (request.action) {
    case isc_action_svc_display_user:
        // A name that matches nobody is no error: the request succeeds with an empty user list.
        for (const SvcUser& user : store.users)
            if (name.empty() || user.name == upper(name)) appendUser(output.users, user);
        return true;
    case isc_action_svc_add_user: {
        if (name.empty()) {
            error = errorVector(tcUserAddFailed);
            return false;
        }
        if (findUser(store.users, name)) {
            // Builds the key text of the duplicate error with the folded name: adding "bob" when
            // BOB exists reports ("PLG$USER_NAME" = 'BOB').
            std::string key = "(\"PLG$USER_NAME\" = '" + upper(name) + "')";
            error = errorVector(tcUserAddFailed,
                                {isc_arg_gds, isc_unique_key_violation, isc_arg_string,
                                 textArg("INTEG_5"), isc_arg_string, textArg("PLG$SRP"),
                                 isc_arg_gds, tcProblematicKey, isc_arg_string, textArg(key)});
            return false;
        }
        SvcUser user;
        user.name = upper(name);
        applyUserItems(user, request);
        store.users.push_back(user);
        return true;
    }
    case isc_action_svc_modify_user:
    case isc_action_svc_delete_user: {
        SvcUser* user = name.empty() ? nullptr : findUser(store.users, name);
        if (!user) {
            error = errorVector(tcUserNotFound);
            return false;
        }
        if (request.action == isc_action_svc_modify_user) {
            applyUserItems(*user, request);
        } else {
            // The pointer minus the start of the vector's storage is the user's index, which gives
            // the iterator to erase. `user` must not be used after this.
            store.users.erase(store.users.begin() + (user - store.users.data()));
        }
        return true;
    }
    default:
        return true;
    }
}

// The request's own output, or the refusal of its start. False with the error when the start
// fails.
bool runRequest(ServiceStore& store, const Request& request, SvcOutput& output, Vector& error) {
    // Refusals take two forms here: returning false fails the start itself, while an entry in
    // output.errors fails the query with that number. A request may use either or both. The output
    // is new for each start, so query numbers count from 1 again.
    std::string database = request.text(isc_spb_dbname);
    std::string file = request.text(isc_spb_bkp_file);
    switch (request.action) {
    case isc_action_svc_backup:
    case isc_action_svc_restore:
        // gbak checks its file names when it runs: the error comes from the first query.
        if (database.empty() || file.empty()) {
            output.errors[1] = errorVector(tcGbakFileNames, {isc_arg_gds, tcGbakExiting});
            return true;
        }
        // Without the verbose flag there is nothing to report, so the service counts as finished
        // as soon as it has started, unless a script adds output.
        if (!request.verbose) return true;
        if (request.action == isc_action_svc_backup) {
            addLines(output, {"gbak:readied database " + database + " for backup",
                              "gbak:creating file " + file, "gbak:starting transaction",
                              "gbak:database " + database + " has a page size of 8192 bytes.",
                              "gbak:writing domains", "gbak:writing tables",
                              "gbak:closing file, committing, and finishing. 6656 bytes written"});
        } else {
            // A restore without a page size item, or with 0, reports 8192; one with 4096 reports
            // "page_size 4096 bytes".
            uint32_t pageSize = request.number(isc_spb_res_page_size);
            addLines(output, {"gbak:opened file " + file,
                              "gbak:transportable backup -- data in XDR format",
                              "gbak:backup version is 10",
                              "gbak:created database " + database + ", page_size " +
                                  std::to_string(pageSize ? pageSize : 8192) + " bytes",
                              "gbak:started transaction", "gbak:finishing, closing, and going home",
                              "gbak:adjusting the ONLINE and FORCED WRITES flags"});
        }
        return true;
    case isc_action_svc_db_stats:
        if (database.empty()) {
            error = errorVector(tcGstatNoDatabase);
            // The same error is left for the first query as well, so a client that goes on after
            // the failed start meets it again.
            output.errors[1] = error;
            return false;
        }
        // Unlike the missing database above, this refusal leaves nothing for a later query.
        if (request.number(isc_spb_options) & 0x02) {
            error = errorVector(tcSpbBadForm, {isc_arg_gds, tcSvcNoSwitches});
            return false;
        }
        addLines(output, {"", "Database \"" + database + "\"",
                          "Gstat execution time Sun Dec 27 00:05:45 2026", "",
                          "Database header page information:", "\tPage size\t\t8192",
                          "\tDatabase dialect\t3", "", "Gstat completion time Sun Dec 27 00:05:45 2026",
                          ""});
        return true;
    case isc_action_svc_get_ib_log:
        addLines(output, {"", "host1\tSun Dec 27 00:03:44 2026",
                          "\tShutting down the server with 1 active connection(s) to 1 database(s), "
                          "0 active service(s)",
                          "", ""});
        return true;
    case isc_action_svc_repair: {
        uint32_t options = request.number(isc_spb_options);
        if (!options) {
            error = errorVector(tcGfixNoOption);
            return false;
        }
        // The second test is for 0x01 and 0x04 together, whatever else is set: 0x07 & 0x05 is 0x05
        // and is refused, while 0x06 & 0x05 is 0x04 and passes. The first test matches 0x10 only
        // when it is the sole option.
        if (options == 0x10 || (options & 0x05) == 0x05) {
            error = errorVector(tcGfixIncompatible);
            // The error of the first query differs from that of the start: it has the extra
            // tcGfixNoOption code.
            output.errors[1] = errorVector(tcGfixIncompatible, {isc_arg_gds, tcGfixNoOption});
            return false;
        }
        return true;
    }
    default:
        if (!runUserAction(store, request, output, error)) {
            // The user action's error is reported again by the next query, once.
            output.errors[1] = error;
            return false;
        }
        return true;
    }
}

// Takes the scripted output for a request that has started.
void applyPendingScript(ServiceStore& store, SvcOutput& output) {
    // Scripted lines, limbo data and users replace the request's own output of that kind, and the
    // flags tell "scripted as empty" from "not scripted". Errors are merged by query number, with
    // the scripted one winning.
    SvcOutput& pending = store.pending;
    if (store.pendingLines) {
        output.lines = pending.lines;
        output.lineOffset = 0;
    }
    if (store.pendingLimbo) output.limbo = pending.limbo;
    if (store.pendingUsers) output.users = pending.users;
    for (const auto& error : pending.errors) output.errors[error.first] = error.second;
    output.notReady.insert(pending.notReady.begin(), pending.notReady.end());
    // A script serves one successful start: everything is cleared here, so the next request gives
    // its own output again.
    store.pending = SvcOutput();
    store.pendingLines = store.pendingLimbo = store.pendingUsers = false;
}

// ---------------------------------------------------------------------------
// Query replies

// At most `room` bytes of the front line: one line per reply, a long one in pieces.
std::string takeLine(SvcOutput& output, size_t room) {
    // With room 8 the 20 characters of "gbak:writing tables " go out as "gbak:wri", "ting tab" and
    // "les "; lineOffset moves to 8, 16 and 20, and at 20 the line is dropped and the offset
    // returns to 0. With no room nothing moves and the piece is empty, though the line is still
    // waiting.
    if (output.lines.empty()) return std::string();
    const std::string& line = output.lines.front();
    size_t count = std::min(room, line.size() - output.lineOffset);
    std::string piece = line.substr(output.lineOffset, count);
    output.lineOffset += count;
    if (output.lineOffset == line.size()) {
        output.lines.pop_front();
        output.lineOffset = 0;
    }
    // The piece is a copy, so it outlives the line that pop_front may just have destroyed.
    return piece;
}

// Cuts wherever the room ends, even inside a cluster, so a client has to join the pieces of
// several replies before it reads them.
std::string takeBytes(Bytes& data, size_t room) {
    size_t count = std::min(room, data.size());
    std::string piece(data.begin(), data.begin() + static_cast<long>(count));
    data.erase(data.begin(), data.begin() + static_cast<long>(count));
    return piece;
}

// The reply to the receive items, in a buffer of `size` bytes. False for an unknown item.
bool buildReply(SvcOutput& output, const Bytes& items, size_t size, bool notReady, Bytes& reply) {
    // Each item is answered as tag, two-byte length and content, and what is sent is removed from
    // the output. The reply never grows beyond `size`, which isc_service_query needs for its copy
    // into the caller's buffer.
    for (uint8_t item : items) {
        if (item == isc_info_end) break;
        if (item != isc_info_svc_line && item != isc_info_svc_limbo_trans &&
            item != isc_info_svc_get_users)
            return false;
        // The 5 bytes are the tag, the two length bytes, a possible data-not-ready mark and the
        // closing end. In a buffer of 16 a long first line gets 16 - 5 = 11 bytes and fills 14; a
        // second item would need 19, so the two bytes left become truncated and end.
        if (size < reply.size() + 5) {
            // No room for even an empty answer: truncated.
            if (size >= reply.size() + 1) reply.push_back(isc_info_truncated);
            if (size >= reply.size() + 1) reply.push_back(isc_info_end);
            return true;
        }
        size_t room = size - reply.size() - 5;
        std::string piece;
        bool waiting;
        if (item == isc_info_svc_line) {
            // `waiting` is noted before anything is taken, since taking may empty the output.
            waiting = !output.lines.empty();
            if (!notReady) piece = takeLine(output, room);
        } else {
            Bytes& data = item == isc_info_svc_limbo_trans ? output.limbo : output.users;
            waiting = !data.empty();
            if (!notReady) piece = takeBytes(data, room);
        }
        reply.push_back(item);
        reply.push_back(static_cast<uint8_t>(piece.size()));
        reply.push_back(static_cast<uint8_t>(piece.size() >> 8));
        reply.insert(reply.end(), piece.begin(), piece.end());
        // An empty answer alone would tell the client that the output is over. The mark is added
        // when the query is scripted as not ready, or when data is waiting but the buffer had room
        // for none of it.
        if (piece.empty() && (notReady || waiting)) reply.push_back(isc_info_data_not_ready);
    }
    // After an answered item there is room for the end by the reserve above. The test matters for
    // a size of 0 with no item to answer, where nothing may be written.
    if (reply.size() < size) reply.push_back(isc_info_end);
    return true;
}

// A request runs while it has output to fetch or an error due at a later query. After 1 query an
// error set for query 3 keeps it running; one set for query 1 can no longer be reached and does
// not count.
bool running(const SvcOutput& output) {
    if (output.hasData()) return true;
    for (const auto& error : output.errors)
        if (error.first > output.queries) return true;
    return false;
}

// The lock lasts as long as the returned object, so the caller must keep it in a variable: an
// ignored result would release the mutex at once.
std::unique_lock<std::mutex> locked() { return std::unique_lock<std::mutex>(state().mutex); }

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

extern "C" ISC_STATUS isc_service_attach(ISC_STATUS* status, unsigned short nameLength,
                                         const char* name, isc_svc_handle* svc,
                                         unsigned short spbLength, const char* spb) {
    Call call("isc_service_attach", status);
    CallRecord& rec = call.rec();
    // The arguments are recorded before the script is consulted, so a call with a scripted result
    // leaves a full record too. The other entry points keep this order.
    rec.svcIn = rec.svcOut = svc ? *svc : 0;
    std::string service = argText(name, nameLength);
    Bytes block = argBytes(spb, spbLength);
    rec.strings.push_back(service);
    rec.blocks.push_back(block);
    rec.numbers.push_back(nameLength);
    rec.numbers.push_back(spbLength);
    if (call.scripted()) return rec.result;
    // A handle that is not 0 is refused and left as it was, even a live one.
    if (!svc || *svc != 0) return call.fail(isc_bad_svc_handle);
    if (!knownService(service))
        return call.fail(errorVector(tcSvcAttachErr, {isc_arg_gds, tcSvcNotDefined,
                                                      isc_arg_string, textArg(service)}));
    // The entry is registered only after the service name and the block have passed, so a failed
    // attach leaves no entry behind and the caller's handle at 0.
    SvcEntry entry;
    entry.name = service;
    if (!checkAttachBlock(block, entry.user)) return call.fail(tcSpbBadForm);
    *svc = call.st().registry.svcs.add(std::move(entry));
    rec.svcOut = *svc;
    return call.succeed();
}

extern "C" ISC_STATUS isc_service_detach(ISC_STATUS* status, isc_svc_handle* svc) {
    Call call("isc_service_detach", status);
    CallRecord& rec = call.rec();
    rec.svcIn = rec.svcOut = svc ? *svc : 0;
    if (call.scripted()) return rec.result;
    // Detaching ends the handle even while its request is still running.
    if (!svc || !*svc || !call.st().registry.svcs.remove(*svc))
        return call.fail(isc_bad_svc_handle);
    *svc = 0;
    rec.svcOut = 0;
    return call.succeed();
}

extern "C" ISC_STATUS isc_service_start(ISC_STATUS* status, isc_svc_handle* svc,
                                        isc_resv_handle*, unsigned short length,
                                        const char* request) {
    Call call("isc_service_start", status);
    CallRecord& rec = call.rec();
    rec.svcIn = rec.svcOut = svc ? *svc : 0;
    Bytes block = argBytes(request, length);
    rec.blocks.push_back(block);
    rec.numbers.push_back(length);
    if (call.scripted()) return rec.result;
    SvcEntry* entry = svc && *svc ? call.st().registry.svcs.find(*svc) : nullptr;
    if (!entry) return call.fail(isc_bad_svc_handle);
    Request parsed;
    Vector error;
    // The block is parsed before the running check, so a malformed request gets its own error even
    // on a busy service, and the request in progress is not disturbed.
    if (!parseRequest(block, parsed, error)) return call.fail(error);
    if (entry->running)
        return call.fail(errorVector(tcSvcInUse, {isc_arg_string,
                                                  textArg(actionName(entry->action))}));
    ServiceStore& store = call.st().services;
    SvcOutput output;
    if (!runRequest(store, parsed, output, error)) {
        // The output of a refused start is kept because it may hold an error for the first query.
        // The entry then counts as running, and another start is refused as "in use" until a query
        // has fetched that error. The pending script is not used up and waits for the next
        // successful start.
        entry->output = output;
        entry->running = running(output);
        entry->action = parsed.action;
        return call.fail(error);
    }
    // This has to come after runRequest, so that the script overrides the request's own output,
    // and before running(), so that scripted data and errors keep the service busy.
    applyPendingScript(store, output);
    entry->output = output;
    entry->action = parsed.action;
    entry->running = running(output);
    return call.succeed();
}

extern "C" ISC_STATUS isc_service_query(ISC_STATUS* status, isc_svc_handle* svc,
                                        isc_resv_handle*, unsigned short sendLength,
                                        const char* send, unsigned short requestLength,
                                        const char* request, unsigned short bufferLength,
                                        char* buffer) {
    Call call("isc_service_query", status);
    CallRecord& rec = call.rec();
    rec.svcIn = rec.svcOut = svc ? *svc : 0;
    Bytes items = argBytes(request, requestLength);
    rec.blocks.push_back(argBytes(send, sendLength));
    rec.blocks.push_back(items);
    rec.numbers.push_back(sendLength);
    rec.numbers.push_back(requestLength);
    rec.numbers.push_back(bufferLength);
    if (call.scripted()) return rec.result;
    // A scripted reply is given before the handle is looked up. It does not count as a query of
    // the request, so the numbers of scripted errors do not shift.
    if (const Bytes* reply = call.scriptedReply()) {
        writeInfoReply(buffer, bufferLength, *reply);
        return call.succeed();
    }
    SvcEntry* entry = svc && *svc ? call.st().registry.svcs.find(*svc) : nullptr;
    if (!entry) return call.fail(isc_bad_svc_handle);
    SvcOutput& output = entry->output;
    // Counted before the lookup, so the first query after a start is number 1. Queries answered
    // with an error or as not ready use up a number as well.
    int query = ++output.queries;
    auto error = output.errors.find(query);
    if (error != output.errors.end()) {
        // The vector is copied because erasing the entry destroys the original. Erasing makes the
        // error appear once; the output itself is untouched and the next query goes on with it.
        Vector vector = error->second;
        output.errors.erase(error);
        entry->running = running(output);
        return call.fail(vector);
    }
    Bytes reply;
    // A null buffer counts as size 0 whatever length was passed, which keeps buildReply from
    // producing anything to copy.
    size_t size = buffer ? bufferLength : 0;
    if (!buildReply(output, items, size, output.notReady.count(query) != 0, reply)) {
        if (size) buffer[0] = static_cast<char>(isc_info_end);
        return call.fail(isc_wish_list);
    }
    if (!reply.empty()) memcpy(buffer, reply.data(), reply.size());
    // Evaluated after the reply has taken its data: the query that fetches the last piece ends the
    // request, and a new start is accepted from then on.
    entry->running = running(output);
    return call.succeed();
}

// ---------------------------------------------------------------------------
// Control functions

extern "C" int tc_service_script_lines(const char* lines) {
    if (!lines) return -1;
    auto lock = locked();
    ServiceStore& store = state().services;
    std::string text = lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        store.pending.lines.push_back(text.substr(start, end - start) + " ");
        start = end + 1;
    }
    store.pendingLines = true;
    return 0;
}

// The bytes are passed on unchecked in form and are appended to earlier ones for the same item, so
// a test can supply malformed data or build it up in steps.
extern "C" int tc_service_script_data(int item, const void* bytes, int length) {
    if (length < 0 || (length > 0 && !bytes)) return -1;
    if (item != isc_info_svc_limbo_trans && item != isc_info_svc_get_users) return -1;
    auto lock = locked();
    ServiceStore& store = state().services;
    Bytes data = argBytes(bytes, length);
    if (item == isc_info_svc_limbo_trans) {
        store.pending.limbo.insert(store.pending.limbo.end(), data.begin(), data.end());
        store.pendingLimbo = true;
    } else {
        store.pending.users.insert(store.pending.users.end(), data.begin(), data.end());
        store.pendingUsers = true;
    }
    return 0;
}

extern "C" int tc_service_script_query_error(int query, const ISC_STATUS* vector) {
    Vector parsed;
    // Query numbers start at 1, and the vector must hold an error code other than 0 in its second
    // element: a success vector cannot be scripted as a failure. A second vector for the same
    // query replaces the first.
    if (query < 1 || !parseVector(vector, parsed) || parsed.size() < 2 || parsed[1] == 0)
        return -1;
    auto lock = locked();
    state().services.pending.errors[query] = parsed;
    return 0;
}

// The query answers each item with a length of 0 and the data-not-ready mark and takes no output,
// so the data comes with the next one. An error scripted for the same query number goes first.
extern "C" int tc_service_script_not_ready(int query) {
    if (query < 1) return -1;
    auto lock = locked();
    state().services.pending.notReady.insert(query);
    return 0;
}

// Puts a user into the store directly, without a service request. Name folding and the duplicate
// check match those of the add action, so "bob" is refused when BOB exists. Null texts other than
// the name become empty.
extern "C" int tc_service_add_user(const TcServiceUser* user) {
    if (!user || !user->name || !*user->name) return -1;
    auto lock = locked();
    std::vector<SvcUser>& users = state().services.users;
    if (findUser(users, user->name)) return -1;
    SvcUser entry;
    entry.name = upper(user->name);
    entry.password = user->password ? user->password : "";
    entry.firstName = user->first_name ? user->first_name : "";
    entry.middleName = user->middle_name ? user->middle_name : "";
    entry.lastName = user->last_name ? user->last_name : "";
    entry.userId = user->user_id;
    entry.groupId = user->group_id;
    users.push_back(entry);
    return 0;
}

extern "C" int tc_service_find_user(const char* name, TcServiceUser* out) {
    if (!name) return 0;
    SvcUser copy;
    {
        auto lock = locked();
        SvcUser* user = findUser(state().services.users, name);
        if (!user) return 0;
        // The user is copied under the lock, so what follows does not depend on the store, which
        // another thread may change once the lock is released.
        copy = *user;
    }
    // `out` may be null when only the existence of the user matters. The texts are interned
    // because `copy` ends with this function and the caller keeps the pointers.
    if (out) {
        out->name = intern(copy.name);
        out->password = intern(copy.password);
        out->first_name = intern(copy.firstName);
        out->middle_name = intern(copy.middleName);
        out->last_name = intern(copy.lastName);
        out->user_id = copy.userId;
        out->group_id = copy.groupId;
    }
    return 1;
}

extern "C" int tc_service_user_count(void) {
    auto lock = locked();
    return static_cast<int>(state().services.users.size());
}
