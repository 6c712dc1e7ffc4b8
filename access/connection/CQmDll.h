#pragma once

// CQmDll: the binding to the server's client library, loaded at run time with the dynamic loader.
// It holds the loaded library and the table of the 57 resolved isc_* entry points; the driver
// links against no client library.
//
// Every entry point has a raw table member `_name` (null when the library lacks it) and a checked
// accessor `name()` that returns the pointer or throws SQLError naming the function, so a
// missing entry point is never called:
//     dll->isc_attach_database()(status, length, path, &handle, dpbLength, dpb);

#include "access/connection/IscApi.h"
#include "access/base/JString.h"

namespace MorvexLibrary {

class CQmDll {
public:
    // The client library tried when the settings name none, then its fallback.
    static const char* const defaultClient;
    static const char* const fallbackClient;

    CQmDll();
    ~CQmDll();

    CQmDll(const CQmDll&) = delete;
    CQmDll& operator=(const CQmDll&) = delete;

    // dlopen (RTLD_NOW) of `primary`, else of `fallback` when one is given; when that fails too,
    // the loader's error text goes to the standard error stream. On success every entry point is
    // resolved by name (a missing one stays null) and the result is true. On failure
    // getLoadError() holds the loader's text for each name tried, joined by "; ".
    bool LoadDll(const char* primary, const char* fallback);
    const JString& getLoadError() const { return loadError; }
    // Forgets the handle. The library is never unloaded: entry points handed out stay callable.
    void Release();
    bool isLoaded() const { return handle != nullptr; }

    // Throws SQLError (-2) "client library entry point <name> is missing".
    [[noreturn]] static void missingEntryPoint(const char* name);

#define CQMDLL_ENTRY(name) \
    name##_t _##name; \
    name##_t name() const \
    { \
        if (!_##name) \
            missingEntryPoint(#name); \
        return _##name; \
    }
    ISC_API_ENTRY_POINTS(CQMDLL_ENTRY)
#undef CQMDLL_ENTRY

private:
    void* handle;
    JString loadError;
};

// The status text of a status vector: every message that isc_interprete gives for it, joined by
// newlines (none after the last), at most 4095 characters.
JString iscStatusText(isc_interprete_t interprete, const ISC_STATUS* status);

}  // namespace MorvexLibrary
