// Entry points without behaviour of their own yet: each logs its decoded arguments and
// answers from its scripts; unscripted, it fails with "feature is not supported".
#include "tests/testclient/TcInternal.h"

#include <cstring>

using namespace testclient;

namespace {

uint32_t value(const uint32_t* handle) { return handle ? *handle : 0; }

ISC_STATUS unsupported(Call& call) {
    return call.scriptedSuccess() ? call.succeed() : call.fail(isc_wish_list);
}

// Calls with an information reply: a scripted reply answers them.
ISC_STATUS infoAnswer(Call& call, char* buffer, short bufferLength, const std::string* sql) {
    const Bytes* reply = call.scriptedReply(sql);
    if (!reply) return unsupported(call);
    writeInfoReply(buffer, bufferLength, *reply);
    return call.succeed();
}

ISC_STATUS handleCall(const char* name, ISC_STATUS* status, uint32_t CallRecord::*in,
                      uint32_t CallRecord::*out, const uint32_t* handle) {
    Call call(name, status);
    call.rec().*in = call.rec().*out = value(handle);
    if (call.scripted()) return call.rec().result;
    return unsupported(call);
}

ISC_STATUS userCall(const char* name, ISC_STATUS* status, const USER_SEC_DATA* user) {
    Call call(name, status);
    if (user) {
        call.rec().strings.push_back(argText(user->user_name, 0));
        call.rec().numbers.push_back(user->sec_flags);
    }
    if (call.scripted()) return call.rec().result;
    return unsupported(call);
}

}  // namespace

// ---------------------------------------------------------------------------
// Events

extern "C" ISC_STATUS isc_que_events(ISC_STATUS* status, isc_db_handle* db, ISC_LONG* eventId,
                                     short length, const ISC_UCHAR* eventBuffer, isc_callback,
                                     void*) {
    Call call("isc_que_events", status);
    CallRecord& rec = call.rec();
    rec.dbIn = rec.dbOut = value(db);
    rec.blocks.push_back(argBytes(eventBuffer, length));
    rec.numbers.push_back(length);
    rec.numbers.push_back(eventId ? *eventId : 0);
    if (call.scripted()) return rec.result;
    return unsupported(call);
}

extern "C" ISC_STATUS isc_cancel_events(ISC_STATUS* status, isc_db_handle* db, ISC_LONG* eventId) {
    Call call("isc_cancel_events", status);
    call.rec().dbIn = call.rec().dbOut = value(db);
    call.rec().numbers.push_back(eventId ? *eventId : 0);
    if (call.scripted()) return call.rec().result;
    return unsupported(call);
}

extern "C" ISC_STATUS isc_wait_for_event(ISC_STATUS* status, isc_db_handle* db, short length,
                                         const ISC_UCHAR* eventBuffer, ISC_UCHAR*) {
    Call call("isc_wait_for_event", status);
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
// Services

extern "C" ISC_STATUS isc_service_attach(ISC_STATUS* status, unsigned short nameLength,
                                         const char* name, isc_svc_handle* svc,
                                         unsigned short spbLength, const char* spb) {
    Call call("isc_service_attach", status);
    CallRecord& rec = call.rec();
    rec.svcIn = rec.svcOut = value(svc);
    rec.strings.push_back(argText(name, nameLength));
    rec.blocks.push_back(argBytes(spb, spbLength));
    rec.numbers.push_back(nameLength);
    rec.numbers.push_back(spbLength);
    if (call.scripted()) return rec.result;
    return unsupported(call);
}

extern "C" ISC_STATUS isc_service_detach(ISC_STATUS* status, isc_svc_handle* svc) {
    return handleCall("isc_service_detach", status, &CallRecord::svcIn, &CallRecord::svcOut, svc);
}

extern "C" ISC_STATUS isc_service_start(ISC_STATUS* status, isc_svc_handle* svc,
                                        isc_resv_handle*, unsigned short length,
                                        const char* request) {
    Call call("isc_service_start", status);
    call.rec().svcIn = call.rec().svcOut = value(svc);
    call.rec().blocks.push_back(argBytes(request, length));
    call.rec().numbers.push_back(length);
    if (call.scripted()) return call.rec().result;
    return unsupported(call);
}

extern "C" ISC_STATUS isc_service_query(ISC_STATUS* status, isc_svc_handle* svc,
                                        isc_resv_handle*, unsigned short sendLength,
                                        const char* send, unsigned short requestLength,
                                        const char* request, unsigned short bufferLength,
                                        char* buffer) {
    Call call("isc_service_query", status);
    CallRecord& rec = call.rec();
    rec.svcIn = rec.svcOut = value(svc);
    rec.blocks.push_back(argBytes(send, sendLength));
    rec.blocks.push_back(argBytes(request, requestLength));
    rec.numbers.push_back(sendLength);
    rec.numbers.push_back(requestLength);
    rec.numbers.push_back(bufferLength);
    if (call.scripted()) return rec.result;
    return infoAnswer(call, buffer, static_cast<short>(bufferLength > 32767 ? 32767 : bufferLength),
                      nullptr);
}

// ---------------------------------------------------------------------------
// Date encoding: logged; outputs are cleared so callers never read stale memory.

extern "C" void isc_decode_date(const ISC_QUAD*, struct tm* out) {
    Call call("isc_decode_date", nullptr);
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
    if (out) *out = 0;
}

extern "C" void isc_encode_sql_time(const struct tm*, ISC_TIME* out) {
    Call call("isc_encode_sql_time", nullptr);
    if (out) *out = 0;
}

extern "C" void isc_encode_timestamp(const struct tm*, ISC_TIMESTAMP* out) {
    Call call("isc_encode_timestamp", nullptr);
    if (out) memset(out, 0, sizeof *out);
}
