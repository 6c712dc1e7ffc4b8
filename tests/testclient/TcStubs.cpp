// Entry points without behaviour of their own yet: each logs its decoded arguments and
// answers from its scripts; unscripted, it fails with "feature is not supported".
#include "tests/testclient/TcInternal.h"

#include <cstring>

using namespace testclient;

namespace {

// Provides event waiting, user maintenance and date conversion for the test client without doing
// any of that work. The calls that return a status open a Call, record their arguments, and then
// take the scripted result or end in unsupported. The three user calls share userCall and differ
// only in the name they pass. The date calls have no status to return, so they only open a Call
// and zero their output.
uint32_t value(const uint32_t* handle) { return handle ? *handle : 0; }

// The last step, after scripted() has declined. It fails unless scriptedSuccess() holds.
ISC_STATUS unsupported(Call& call) {
    return call.scriptedSuccess() ? call.succeed() : call.fail(isc_wish_list);
}

// Logs only the user name and sec_flags. A null user adds no arguments but still goes on to the
// scripts.
ISC_STATUS userCall(const char* name, ISC_STATUS* status, const USER_SEC_DATA* user) {
    Call call(name, status);
    if (user) {
        call.rec().strings.push_back(argText(user->user_name, 0));
        call.rec().numbers.push_back(user->sec_flags);
    }
    // Comes after the recording, so a scripted call has its arguments in the log too.
    if (call.scripted()) return call.rec().result;
    return unsupported(call);
}

}  // namespace

// ---------------------------------------------------------------------------
// Events

extern "C" ISC_STATUS isc_wait_for_event(ISC_STATUS* status, isc_db_handle* db, short length,
                                         const ISC_UCHAR* eventBuffer, ISC_UCHAR*) {
    Call call("isc_wait_for_event", status);
    // Both sides get the same value, because nothing here changes the handle.
    call.rec().dbIn = call.rec().dbOut = value(db);
    call.rec().blocks.push_back(argBytes(eventBuffer, length));
    if (call.scripted()) return call.rec().result;
    return unsupported(call);
}

// ---------------------------------------------------------------------------
// User maintenance

extern "C" ISC_STATUS isc_add_user(ISC_STATUS* status, const USER_SEC_DATA* user) {
    return userCall("isc_add_user", status, user);
}

extern "C" ISC_STATUS isc_modify_user(ISC_STATUS* status, const USER_SEC_DATA* user) {
    return userCall("isc_modify_user", status, user);
}

extern "C" ISC_STATUS isc_delete_user(ISC_STATUS* status, const USER_SEC_DATA* user) {
    return userCall("isc_delete_user", status, user);
}

// ---------------------------------------------------------------------------
// Date encoding: logged; outputs are cleared so callers never read stale memory.

extern "C" void isc_decode_date(const ISC_QUAD*, struct tm* out) {
    Call call("isc_decode_date", nullptr);
    // A zeroed struct tm has tm_mday 0, which no real day has.
    if (out) memset(out, 0, sizeof *out);
}

extern "C" void isc_encode_date(const struct tm*, ISC_QUAD* out) {
    Call call("isc_encode_date", nullptr);
    if (out) memset(out, 0, sizeof *out);
}

extern "C" void isc_decode_sql_date(const ISC_DATE*, struct tm* out) {
    Call call("isc_decode_sql_date", nullptr);
    if (out) memset(out, 0, sizeof *out);
}

extern "C" void isc_decode_sql_time(const ISC_TIME*, struct tm* out) {
    Call call("isc_decode_sql_time", nullptr);
    if (out) memset(out, 0, sizeof *out);
}

extern "C" void isc_decode_timestamp(const ISC_TIMESTAMP*, struct tm* out) {
    Call call("isc_decode_timestamp", nullptr);
    if (out) memset(out, 0, sizeof *out);
}

extern "C" void isc_encode_sql_date(const struct tm*, ISC_DATE* out) {
    Call call("isc_encode_sql_date", nullptr);
    // The output is a single number here, so a plain assignment clears it.
    if (out) *out = 0;
}

extern "C" void isc_encode_sql_time(const struct tm*, ISC_TIME* out) {
    Call call("isc_encode_sql_time", nullptr);
    if (out) *out = 0;
}

extern "C" void isc_encode_timestamp(const struct tm*, ISC_TIMESTAMP* out) {
    Call call("isc_encode_timestamp", nullptr);
    // Clears the date and the time part together.
    if (out) memset(out, 0, sizeof *out);
}
