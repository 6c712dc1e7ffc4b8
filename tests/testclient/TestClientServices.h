// Control interface of the test client library's services calls (isc_service_attach,
// isc_service_start, isc_service_query, isc_service_detach).
//
// The library answers as the service manager of a real server does:
//   - attach: "service_mgr" or "<host>:service_mgr"; a handle that is not 0 on entry is refused
//     (invalid service handle) and left as it was; handles are small integers in order.
//   - start: the request block is checked (action byte, item tags and lengths of that action);
//     user actions are carried out inside the start on the security database below; a request
//     still running on the handle makes the start fail as busy. Failures of backup and restore
//     runs arrive from the first query, not from the start.
//   - query: item 62 gives one line per call with a blank in place of its newline, cut into
//     pieces of at most buffer - 5 bytes, then 3e 00 00 01 for ever; items 66 and 68 give their
//     data cut anywhere at buffer - 5 bytes, then <item> 00 00 01. Unknown items fail with
//     "feature is not supported". A reply scripted with tc_script_reply("isc_service_query", n,
//     ...) answers the n-th call whole instead.
//   Call log: attach svc_in/svc_out, strings[0] service name, blocks[0] attach block,
//   numbers[0] name length, numbers[1] block length; start svc_in, blocks[0] request,
//   numbers[0] its length; query svc_in, blocks[0] send items, blocks[1] receive items,
//   numbers[0..2] their lengths and the reply buffer's length; detach svc_in/svc_out.
#ifndef DURODE_TEST_CLIENT_SERVICES_H
#define DURODE_TEST_CLIENT_SERVICES_H

#include "access/connection/IscApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A user of the security database. Strings given are copied; strings answered stay valid for
   the rest of the process. Names are kept upper case. After a reset the database holds SYSDBA
   (password "masterkey", empty names, ids 0). */
typedef struct {
    const char* name;
    const char* password;
    const char* first_name;
    const char* middle_name;
    const char* last_name;
    int user_id;
    int group_id;
} TcServiceUser;

/* Output of the next request started successfully, in place of its own; each function adds to
   the script, and the start that takes it clears it. Lines are separated by '\n' (a final '\n'
   ends the last line; "\n" alone is one empty line). Returns 0, or -1 for a bad argument. */
int tc_service_script_lines(const char* lines);
/* Raw data of item 66 (limbo transactions) or 68 (the user list), in place of its own. */
int tc_service_script_data(int item, const void* bytes, int length);
/* The query-th query (1-based, counted from the start) fails once with `vector`, leaving the
   caller's buffer untouched. */
int tc_service_script_query_error(int query, const ISC_STATUS* vector);
/* The query-th query answers each of its items with "no data yet": <item> 00 00 04, then 01. */
int tc_service_script_not_ready(int query);

/* The security database: adds a user (0, or -1 when the name is empty or already there), finds
   one by name ignoring case (1 found, 0 not), counts them. */
int tc_service_add_user(const TcServiceUser* user);
int tc_service_find_user(const char* name, TcServiceUser* out);
int tc_service_user_count(void);

#ifdef __cplusplus
}

#include "tests/testclient/TestClientControl.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace testclient {

using ::TcServiceUser;

#define TC_SERVICE_FUNCTIONS(X) \
    X(tc_service_script_lines) X(tc_service_script_data) X(tc_service_script_query_error) \
    X(tc_service_script_not_ready) X(tc_service_add_user) X(tc_service_find_user) \
    X(tc_service_user_count)

// The services control functions of the loaded test client library.
class TestClientServices {
public:
    explicit TestClientServices(const TestClient& client) {
#define TC_SERVICE_RESOLVE(name) \
    name = reinterpret_cast<decltype(&::name)>(resolve(client, #name));
        TC_SERVICE_FUNCTIONS(TC_SERVICE_RESOLVE)
#undef TC_SERVICE_RESOLVE
    }

    int queryError(int query, std::initializer_list<ISC_STATUS> words) {
        std::vector<ISC_STATUS> vector(words);
        return tc_service_script_query_error(query, vector.data());
    }
    int data(int item, const std::vector<unsigned char>& bytes) {
        return tc_service_script_data(item, bytes.data(), static_cast<int>(bytes.size()));
    }

#define TC_SERVICE_MEMBER(name) decltype(&::name) name = nullptr;
    TC_SERVICE_FUNCTIONS(TC_SERVICE_MEMBER)
#undef TC_SERVICE_MEMBER

private:
    static void* resolve(const TestClient& client, const char* name) {
        void* address = client.symbol(name);
        if (!address) throw std::runtime_error(std::string("missing symbol ") + name);
        return address;
    }
};

}  // namespace testclient

#endif  // __cplusplus

#endif
