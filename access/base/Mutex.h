#pragma once

#include <pthread.h>

namespace classMutex {

// Recursive mutual-exclusion lock: a thread holding it may lock it again, and it is free for
// other threads once released as often as it was locked. Created unlocked.
class Mutex {
public:
    Mutex();
    ~Mutex();

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Waits until the lock is free (or already held by this thread) and takes it.
    void lock();
    // Gives up one lock of the calling thread.
    void release();

private:
    pthread_mutex_t mutex;
};

}  // namespace classMutex

namespace MorvexLibrary {
using classMutex::Mutex;
}
namespace TessaleoLibrary {
using classMutex::Mutex;
}
