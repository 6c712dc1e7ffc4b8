#pragma once

// Helpers of the server-event tests: event blocks written out by hand, and a recorder of what
// event routines receive on the client library's threads.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "access/connection/IscApi.h"

namespace eventstest {

using Bytes = std::vector<unsigned char>;
using NameCount = std::pair<std::string, uint32_t>;

// An event block: version 1, then per name its length byte, its bytes and its count as 4
// little-endian bytes.
inline Bytes eventBlock(const std::vector<NameCount>& names)
{
    Bytes block{1};
    for (const NameCount& name : names) {
        block.push_back(static_cast<unsigned char>(name.first.size()));
        block.insert(block.end(), name.first.begin(), name.first.end());
        for (int k = 0; k < 4; ++k)
            block.push_back(static_cast<unsigned char>(name.second >> (8 * k)));
    }
    return block;
}

// One call of an event routine.
struct Delivery {
    void* argument;
    int length;
    Bytes updated;
    std::thread::id thread;
};

// What the event routines below received, in order. Shared by every test: clear() it first.
class Recorder {
public:
    void record(void* argument, int length, const unsigned char* updated)
    {
        std::lock_guard<std::mutex> guard(mutex);
        deliveries.push_back({argument, length,
                              updated && length > 0 ? Bytes(updated, updated + length) : Bytes(),
                              std::this_thread::get_id()});
        changed.notify_all();
    }
    // True once `count` routines were called, false after two seconds.
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(2),
                                [&] { return deliveries.size() >= count; });
    }
    std::vector<Delivery> taken()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return deliveries;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return deliveries.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(mutex);
        deliveries.clear();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Delivery> deliveries;
};

inline Recorder& recorder()
{
    static Recorder instance;
    return instance;
}

// The client library's form of an event routine.
inline void clientRoutine(void* argument, ISC_USHORT length, const ISC_UCHAR* updated)
{
    recorder().record(argument, length, updated);
}

// The application's form (the driver's callbackEvent and the routine of attribute 201).
inline void applicationRoutine(void* argument, short length, char* updated)
{
    recorder().record(argument, length, reinterpret_cast<const unsigned char*>(updated));
}

}  // namespace eventstest
