// The run-time binding to the server's client library.

#include "access/connection/CQmDll.h"

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>

#include "access/base/SQLError.h"

namespace MorvexLibrary {

const char* const CQmDll::defaultClient = "libgds.so";
const char* const CQmDll::fallbackClient = "libqmclient.so";

CQmDll::CQmDll() : handle(nullptr)
{
#define CQMDLL_CLEAR(name) _##name = nullptr;
    ISC_API_ENTRY_POINTS(CQMDLL_CLEAR)
#undef CQMDLL_CLEAR
}

CQmDll::~CQmDll()
{
    Release();
}

bool CQmDll::LoadDll(const char* primary, const char* fallback)
{
    std::string reasons;
    // The loader's text of a failed attempt, kept for the caller's diagnostic.
    auto noteFailure = [&reasons](const char* name) {
        const char* reason = dlerror();
        std::string text = reason ? reason : std::string(name ? name : "") + ": cannot be loaded";
        reasons += (reasons.empty() ? "" : "; ") + text;
        return text;
    };
    loadError = "";
    handle = dlopen(primary, RTLD_NOW);
    if (!handle) {
        noteFailure(primary);
        if (fallback) {
            handle = dlopen(fallback, RTLD_NOW);
            if (!handle)
                fprintf(stderr, "%s\n", noteFailure(fallback).c_str());
        }
    }
    if (!handle) {
        loadError = reasons.c_str();
        return false;
    }

#define CQMDLL_RESOLVE(name) _##name = reinterpret_cast<name##_t>(dlsym(handle, #name));
    ISC_API_ENTRY_POINTS(CQMDLL_RESOLVE)
#undef CQMDLL_RESOLVE
    return true;
}

void CQmDll::Release()
{
    handle = nullptr;
}

void CQmDll::missingEntryPoint(const char* name)
{
    throw SQLError(NOT_IMPLEMENTED, "client library entry point %s is missing", name);
}

JString iscStatusText(isc_interprete_t interprete, const ISC_STATUS* status)
{
    static constexpr size_t maxText = 4095;
    char text[maxText + 1];
    size_t length = 0;
    // isc_interprete writes one message into a buffer without a size; real messages stay far
    // below this buffer, which is also larger than any message the callers keep.
    char message[4096];
    const ISC_STATUS* vector = status;
    while (interprete(message, &vector)) {
        message[sizeof(message) - 1] = 0;
        size_t messageLength = strlen(message);
        size_t separator = length ? 1 : 0;
        if (length + separator + messageLength > maxText)
            break;  // later messages are dropped
        if (separator)
            text[length++] = '\n';
        memcpy(text + length, message, messageLength);
        length += messageLength;
    }
    text[length] = 0;
    return JString(text, static_cast<int>(length));
}

}  // namespace MorvexLibrary
