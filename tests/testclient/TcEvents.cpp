// Server events: event requests queued by isc_que_events, the database's event counts, posts
// made by the tests, and the event routines, each called on a thread of its own.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientEvents.h"

#include <chrono>
#include <list>
#include <thread>

using namespace testclient;

namespace {

struct Request {
    ISC_LONG id = 0;
    uint32_t db = 0;
    Bytes block;
    isc_callback routine = nullptr;
    void* argument = nullptr;
};

// A fired request: its routine is about to run, runs, or was cancelled before it ran.
struct Delivery {
    ISC_LONG id = 0;
    uint32_t db = 0;
    isc_callback routine = nullptr;
    void* argument = nullptr;
    Bytes updated;
    bool cancelled = false;
    bool running = false;
};

// Guarded by the state's mutex.
struct Events {
    ISC_LONG nextId = 1;
    std::vector<Request> queued;
    std::list<std::shared_ptr<Delivery>> deliveries;
    std::map<std::string, std::map<std::string, uint32_t>> counts;  // path -> name -> count
    int delivered = 0;
};

Events& events() {
    static Events* instance = new Events;
    return *instance;
}

// The delivery whose routine this thread runs.
thread_local const Delivery* currentDelivery = nullptr;

const char* const badBlockText = "invalid event parameter block";

// The offsets of the counts of a block's names; false when the block is malformed.
bool parseBlock(const Bytes& block, std::vector<std::pair<std::string, size_t>>& names) {
    names.clear();
    if (block.empty()) return true;
    if (block[0] != EPB_version1) return false;
    size_t at = 1;
    while (at < block.size()) {
        size_t length = block[at];
        if (at + 1 + length + 4 > block.size()) return false;
        names.emplace_back(std::string(block.begin() + static_cast<long>(at) + 1,
                                       block.begin() + static_cast<long>(at + 1 + length)),
                           at + 1 + length);
        at += 1 + length + 4;
    }
    return true;
}

uint32_t databaseCount(const std::string& path, const std::string& name) {
    auto database = events().counts.find(path);
    if (database == events().counts.end()) return 1;
    auto count = database->second.find(name);
    return count == database->second.end() ? 1 : count->second;
}

// The block with the database's counts; false when no count differs from the block's.
bool updatedBlock(const std::string& path, const Bytes& block, Bytes& updated) {
    std::vector<std::pair<std::string, size_t>> names;
    parseBlock(block, names);
    updated = block;
    bool differs = false;
    for (const auto& name : names) {
        uint32_t count = databaseCount(path, name.first);
        uint32_t passed = 0;
        for (size_t k = 0; k < 4; ++k) {
            passed |= static_cast<uint32_t>(block[name.second + k]) << (8 * k);
            updated[name.second + k] = static_cast<uint8_t>(count >> (8 * k));
        }
        differs = differs || passed != count;
    }
    return differs;
}

void runDelivery(std::shared_ptr<Delivery> delivery) {
    State& st = state();
    {
        std::lock_guard<std::mutex> guard(st.mutex);
        if (delivery->cancelled) {
            events().deliveries.remove(delivery);
            st.changed.notify_all();
            return;
        }
        delivery->running = true;
        ++events().delivered;
    }
    currentDelivery = delivery.get();
    delivery->routine(delivery->argument, static_cast<ISC_USHORT>(delivery->updated.size()),
                      delivery->updated.data());
    currentDelivery = nullptr;
    std::lock_guard<std::mutex> guard(st.mutex);
    events().deliveries.remove(delivery);
    st.changed.notify_all();
}

// Hands a fired request to a thread of its own. Needs the lock.
void fire(const Request& request, Bytes updated) {
    auto delivery = std::make_shared<Delivery>();
    delivery->id = request.id;
    delivery->db = request.db;
    delivery->routine = request.routine;
    delivery->argument = request.argument;
    delivery->updated = std::move(updated);
    events().deliveries.push_back(delivery);
    std::thread(runDelivery, delivery).detach();
}

// Fires the queued requests of attachments to the database at `path` whose blocks differ from
// the database's counts. Needs the lock.
int fireDiffering(Registry& registry, const std::string& path) {
    int fired = 0;
    auto& queued = events().queued;
    for (auto it = queued.begin(); it != queued.end();) {
        DbEntry* db = registry.dbs.find(it->db);
        Bytes updated;
        if (db && db->path == path && updatedBlock(path, it->block, updated)) {
            Request request = std::move(*it);
            it = queued.erase(it);
            fire(request, std::move(updated));
            ++fired;
        } else {
            ++it;
        }
    }
    return fired;
}

// Ends the requests and deliveries that `match` selects: queued ones are forgotten, routines not
// yet called are never called. Needs the lock.
template <class Match>
void endRequests(Match match) {
    auto& queued = events().queued;
    for (auto it = queued.begin(); it != queued.end();)
        it = match(it->id, it->db) ? queued.erase(it) : std::next(it);
    for (auto& delivery : events().deliveries)
        if (match(delivery->id, delivery->db) && !delivery->running) delivery->cancelled = true;
}

// A routine of the requests that `match` selects runs on another thread than this one.
template <class Match>
bool runningElsewhere(Match match) {
    for (auto& delivery : events().deliveries)
        if (match(delivery->id, delivery->db) && delivery->running &&
            delivery.get() != currentDelivery)
            return true;
    return false;
}

bool othersPending() {
    for (auto& delivery : events().deliveries)
        if (delivery.get() != currentDelivery) return true;
    return false;
}

uint32_t value(const uint32_t* handle) { return handle ? *handle : 0; }

}  // namespace

namespace testclient {

void forgetEvents(Call& call, uint32_t db) {
    auto ofDatabase = [db](ISC_LONG, uint32_t requestDb) { return requestDb == db; };
    endRequests(ofDatabase);
    call.wait([&] { return !runningElsewhere(ofDatabase); });
    // A routine that ran meanwhile may have queued again.
    endRequests(ofDatabase);
}

void resetEvents(std::unique_lock<std::mutex>& lock) {
    auto every = [](ISC_LONG, uint32_t) { return true; };
    endRequests(every);
    state().changed.wait(lock, [] { return !othersPending(); });
    events().queued.clear();
    events().counts.clear();
    events().nextId = 1;
    events().delivered = 0;
}

}  // namespace testclient

extern "C" ISC_STATUS isc_que_events(ISC_STATUS* status, isc_db_handle* db, ISC_LONG* eventId,
                                     short length, const ISC_UCHAR* eventBuffer,
                                     isc_callback routine, void* argument) {
    Call call("isc_que_events", status);
    CallRecord& rec = call.rec();
    uint32_t id = value(db);
    rec.dbIn = rec.dbOut = id;
    rec.blocks.push_back(argBytes(eventBuffer, length));
    rec.numbers.push_back(length);
    rec.numbers.push_back(0);
    if (call.scripted()) return rec.result;
    Registry& registry = call.st().registry;
    if (ISC_STATUS error = checkDatabase(registry, id)) return call.fail(error);
    if (!eventId || !routine || length < 0 || (length > 0 && !eventBuffer))
        return call.fail(isc_wronumarg);
    Request request;
    request.db = id;
    request.block = argBytes(eventBuffer, length);
    request.routine = routine;
    request.argument = argument;
    std::vector<std::pair<std::string, size_t>> names;
    if (!parseBlock(request.block, names))
        return call.fail(errorVector(isc_random,
                                     {isc_arg_string, reinterpret_cast<ISC_STATUS>(badBlockText)}));
    request.id = events().nextId++;
    *eventId = request.id;
    rec.numbers[1] = request.id;
    Bytes updated;
    if (updatedBlock(registry.dbs.find(id)->path, request.block, updated))
        fire(request, std::move(updated));
    else
        events().queued.push_back(std::move(request));
    return call.succeed();
}

extern "C" ISC_STATUS isc_cancel_events(ISC_STATUS* status, isc_db_handle* db, ISC_LONG* eventId) {
    Call call("isc_cancel_events", status);
    uint32_t id = value(db);
    call.rec().dbIn = call.rec().dbOut = id;
    call.rec().numbers.push_back(eventId ? *eventId : 0);
    if (call.scripted()) return call.rec().result;
    if (ISC_STATUS error = checkDatabase(call.st().registry, id)) return call.fail(error);
    if (!eventId) return call.fail(isc_wronumarg);
    // Unknown ids, and requests that already fired, are cancelled without complaint.
    const ISC_LONG request = *eventId;
    auto ofRequest = [request, id](ISC_LONG requestId, uint32_t requestDb) {
        return requestId == request && requestDb == id;
    };
    endRequests(ofRequest);
    call.wait([&] { return !runningElsewhere(ofRequest); });
    *eventId = 0;
    return call.succeed();
}

extern "C" int tc_post_event(const char* path, const char* name, int count) {
    if (!path || !name || count <= 0) return -1;
    std::lock_guard<std::mutex> guard(state().mutex);
    events().counts[path][name] = databaseCount(path, name) + static_cast<uint32_t>(count);
    return fireDiffering(state().registry, path);
}

extern "C" long long tc_event_count(const char* path, const char* name) {
    if (!path || !name) return -1;
    std::lock_guard<std::mutex> guard(state().mutex);
    return databaseCount(path, name);
}

extern "C" int tc_events_queued(unsigned int db) {
    std::lock_guard<std::mutex> guard(state().mutex);
    if (!state().registry.dbs.find(db)) return -1;
    int count = 0;
    for (const Request& request : events().queued) count += request.db == db;
    return count;
}

extern "C" int tc_event_deliveries(void) {
    std::lock_guard<std::mutex> guard(state().mutex);
    return events().delivered;
}

extern "C" int tc_wait_event_deliveries(int timeout_ms) {
    std::unique_lock<std::mutex> lock(state().mutex);
    return state().changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                    [] { return !othersPending(); })
               ? 1
               : 0;
}
