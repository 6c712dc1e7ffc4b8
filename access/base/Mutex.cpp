/*
 * Wraps a recursive pthread mutex that lives as long as its object and reports failed setup as
 * std::system_error.
 */
#include "access/base/Mutex.h"

#include <system_error>

namespace classMutex {

Mutex::Mutex()
{
    pthread_mutexattr_t attributes;
    int result = pthread_mutexattr_init(&attributes);
    if (result != 0)
        throw std::system_error(result, std::generic_category(), "mutex attributes");
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    result = pthread_mutex_init(&mutex, &attributes);
    // An initialised mutex no longer depends on the attributes, so they are destroyed before the
    // result is tested, which covers the failure path too.
    pthread_mutexattr_destroy(&attributes);
    if (result != 0)
        throw std::system_error(result, std::generic_category(), "mutex");
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mutex);
}

void Mutex::lock()
{
    pthread_mutex_lock(&mutex);
}

void Mutex::release()
{
    pthread_mutex_unlock(&mutex);
}

}  // namespace classMutex
