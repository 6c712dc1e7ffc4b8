#pragma once

// Shared helpers of the connection-core tests: the test client library loaded by path, property
// lists that end themselves, and call-log reading.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "access/base/Parameters.h"
#include "access/base/SQLError.h"
#include "tests/testclient/TestClientControl.h"

namespace attachtest {

using Bytes = std::vector<unsigned char>;

// The one instance of the test client library shared with the driver code.
inline testclient::TestClient& client()
{
    static testclient::TestClient instance(TEST_CLIENT_PATH);
    return instance;
}

// A Parameters list filled with the given settings; `client` points at the test client library
// unless the settings name another.
using Setting = std::pair<std::string, std::string>;

class Props {
public:
    Props(std::initializer_list<Setting> settings = {}, bool withClient = true)
        : Props(std::vector<Setting>(settings), withClient)
    {
    }
    Props(const std::vector<Setting>& settings, bool withClient = true)
        : list(new MorvexLibrary::Parameters)
    {
        if (withClient)
            list->putValue("client", TEST_CLIENT_PATH);
        for (const Setting& setting : settings)
            list->putValue(setting.first.c_str(), setting.second.c_str());
    }
    ~Props() { list->release(); }
    Props(const Props&) = delete;
    Props& operator=(const Props&) = delete;

    Props& put(const std::string& name, const std::string& value)
    {
        list->putValue(name.c_str(), value.c_str());
        return *this;
    }
    MorvexLibrary::Properties* get() const { return list; }
    operator MorvexLibrary::Properties*() const { return list; }

private:
    MorvexLibrary::Parameters* list;
};

// The log index of the k-th call (1-based) of an entry point; fails the test when absent.
inline int callIndex(const char* entry, int k = 1)
{
    int index = client().tc_find_call(entry, k);
    EXPECT_GE(index, 0) << entry << " call " << k << " is not in the log";
    return index;
}

inline Bytes callBlock(const char* entry, int k = 1, int block = 0)
{
    int index = callIndex(entry, k);
    return index < 0 ? Bytes() : client().callBlock(index, block);
}

inline std::string callString(const char* entry, int k = 1, int string = 0)
{
    int index = callIndex(entry, k);
    return index < 0 ? std::string() : client().callString(index, string);
}

inline int calls(const char* entry)
{
    return client().tc_call_count(entry);
}

// A status vector script with string arguments kept alive by the caller.
inline void scriptFailure(const char* entry, int ordinal, std::vector<ISC_STATUS> words)
{
    ASSERT_EQ(client().tc_script_status(entry, ordinal, words.data()), 0);
}

inline ISC_STATUS text(const char* value)
{
    return reinterpret_cast<ISC_STATUS>(value);
}

// The missing-file vector of a real attach, with status word 7 chosen by the test.
inline std::vector<ISC_STATUS> ioErrorVector(const char* path, ISC_STATUS word7)
{
    return {isc_arg_gds, isc_io_error, isc_arg_string, text("open"), isc_arg_string, text(path),
            isc_arg_gds, word7, isc_arg_unix, 2, isc_arg_end};
}

// Runs `body`, which must throw an SQLError, and returns a copy of it.
template <typename Body>
MorvexLibrary::SQLError expectSqlError(Body body)
{
    try {
        body();
    } catch (MorvexLibrary::SQLError& error) {
        return error;
    }
    ADD_FAILURE() << "no SQLError was thrown";
    return MorvexLibrary::SQLError(0, 0, "%s", "none");
}

}  // namespace attachtest
