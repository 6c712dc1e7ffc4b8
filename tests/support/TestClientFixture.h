// Fixture for tests of the test client library: the library loaded the way the driver
// loads a client library (dlopen with RTLD_NOW, then dlsym of each entry point), and its
// control interface reset around every test.
#ifndef DURODE_TEST_CLIENT_FIXTURE_H
#define DURODE_TEST_CLIENT_FIXTURE_H

#include "access/connection/IscApi.h"
#include "tests/testclient/TestClientControl.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include <string>
#include <vector>

namespace testclient {

// The 57 entry points resolved by name; a name the library lacks stays null.
struct IscLibrary {
    explicit IscLibrary(const char* path) {
        handle = dlopen(path, RTLD_NOW);
        if (!handle) return;
#define TC_RESOLVE_ENTRY(name) \
    name = reinterpret_cast<name##_t>(dlsym(handle, #name)); \
    resolved += name != nullptr;
        ISC_API_ENTRY_POINTS(TC_RESOLVE_ENTRY)
#undef TC_RESOLVE_ENTRY
    }

    void* handle = nullptr;
    int resolved = 0;
#define TC_ENTRY_MEMBER(name) name##_t name = nullptr;
    ISC_API_ENTRY_POINTS(TC_ENTRY_MEMBER)
#undef TC_ENTRY_MEMBER
};

inline ISC_STATUS text(const char* value) { return reinterpret_cast<ISC_STATUS>(value); }

class TestClientTest : public ::testing::Test {
protected:
    static TestClient& control() {
        static TestClient client(TEST_CLIENT_PATH);
        return client;
    }
    static IscLibrary& isc() {
        static IscLibrary library(TEST_CLIENT_PATH);
        return library;
    }

    // Attaches with a DPB of the given user (none when empty); returns the handle.
    isc_db_handle attach(const std::string& path, const std::string& user = "SYSDBA") {
        std::vector<char> dpb{static_cast<char>(isc_dpb_version1)};
        if (!user.empty()) {
            dpb.push_back(static_cast<char>(isc_dpb_user_name));
            dpb.push_back(static_cast<char>(user.size()));
            dpb.insert(dpb.end(), user.begin(), user.end());
        }
        ISC_STATUS_ARRAY status{};
        isc_db_handle db = 0;
        EXPECT_EQ(0, isc().isc_attach_database(status, static_cast<short>(path.size()),
                                               path.c_str(), &db, static_cast<short>(dpb.size()),
                                               dpb.data()));
        return db;
    }

    isc_tr_handle start(isc_db_handle& db, const std::vector<char>& tpb = {}) {
        ISC_STATUS_ARRAY status{};
        isc_tr_handle tr = 0;
        EXPECT_EQ(0, isc().isc_start_transaction(status, &tr, 1, &db, static_cast<int>(tpb.size()),
                                                 tpb.empty() ? nullptr : tpb.data()));
        return tr;
    }

    // Every message of a status vector, read with isc_interprete until it answers 0.
    static std::vector<std::string> messages(const ISC_STATUS* status) {
        std::vector<std::string> out;
        const ISC_STATUS* cursor = status;
        char buffer[1024];
        while (out.size() < 20) {
            ISC_STATUS length = isc().isc_interprete(buffer, &cursor);
            if (length == 0) break;
            EXPECT_EQ(static_cast<size_t>(length), strlen(buffer));
            out.emplace_back(buffer);
        }
        return out;
    }

    TestClientReset reset_{control()};
};

}  // namespace testclient

#endif
