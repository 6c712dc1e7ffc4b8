#pragma once

// Shared helpers of the service-manager tests: a manager that ends itself, reply and block
// bytes, and reading a request's whole output through the pollers. Header-only and free of the
// driver's objects, so the end-to-end tests use it with a manager taken from the loaded driver.

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "access/ServiceManager.h"

namespace servicetest {

using Bytes = std::vector<unsigned char>;

inline Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A text item with a two-byte length.
inline Bytes textItem(unsigned char tag, const std::string& text)
{
    return concat({{tag, static_cast<unsigned char>(text.size()),
                    static_cast<unsigned char>(text.size() >> 8)},
                   bytesOf(text)});
}

// A number item: tag and four bytes little-endian.
inline Bytes numberItem(unsigned char tag, uint32_t value)
{
    return {tag, static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
}

// A reply: item, two-byte length, data, end byte.
inline Bytes reply(unsigned char item, const Bytes& data, unsigned char end = 0x01)
{
    return concat({{item, static_cast<unsigned char>(data.size()),
                    static_cast<unsigned char>(data.size() >> 8)},
                   data, {end}});
}

// One user as a record read back from the caller's buffer (fields read whole, never through
// a pointer to a packed member).
struct User {
    std::string name;
    bool hasFirst = false, hasMiddle = false, hasLast = false;
    std::string first, middle, last;
    int groupId = 0, userId = 0;

    bool operator==(const User& other) const
    {
        return name == other.name && hasFirst == other.hasFirst && first == other.first &&
               hasMiddle == other.hasMiddle && middle == other.middle &&
               hasLast == other.hasLast && last == other.last && groupId == other.groupId &&
               userId == other.userId;
    }
};

inline std::ostream& operator<<(std::ostream& out, const User& user)
{
    return out << user.name << " [" << (user.hasFirst ? user.first : "(null)") << ", "
               << (user.hasMiddle ? user.middle : "(null)") << ", "
               << (user.hasLast ? user.last : "(null)") << "] group " << user.groupId
               << " user " << user.userId;
}

// The chained records written by one nextQueryUserInfo call: each must lie inside
// [buffer, buffer + length), with its strings after it, and the chain must start at the buffer.
inline std::vector<User> readRecords(const char* buffer, int length)
{
    std::vector<User> users;
    if (length <= 0)
        return users;
    const char* end = buffer + length;
    auto inside = [&](const char* text) {
        EXPECT_TRUE(text >= buffer && text < end) << "a string outside the written bytes";
        return text >= buffer && text < end;
    };
    const char* record = buffer;
    while (record) {
        if (record < buffer || record + sizeof(MorvexLibrary::UserInfo) > end) {
            ADD_FAILURE() << "a record outside the written bytes";
            break;
        }
        MorvexLibrary::UserInfo info;
        memcpy(&info, record, sizeof(info));
        User user;
        if (info.userName && inside(info.userName))
            user.name = info.userName;
        else
            ADD_FAILURE() << "a record without its user name";
        if ((user.hasFirst = info.firstName != nullptr) && inside(info.firstName))
            user.first = info.firstName;
        if ((user.hasMiddle = info.middleName != nullptr) && inside(info.middleName))
            user.middle = info.middleName;
        if ((user.hasLast = info.lastName != nullptr) && inside(info.lastName))
            user.last = info.lastName;
        EXPECT_EQ(nullptr, info.reserved1);
        EXPECT_EQ(nullptr, info.reserved2);
        user.groupId = info.groupId;
        user.userId = info.userId;
        users.push_back(user);
        const char* next = reinterpret_cast<const char*>(info.next);
        if (next && next <= record) {
            ADD_FAILURE() << "the chain goes backwards";
            break;
        }
        record = next;
    }
    return users;
}

// Every text piece of a request, polled until the manager reports the end.
inline std::string readAllText(MorvexLibrary::ServiceManager& manager, int& errorCount,
                               int bufferSize = 1024, int limit = 10000)
{
    std::string text;
    std::vector<char> buffer(static_cast<size_t>(bufferSize));
    for (int call = 0; call < limit; ++call) {
        int length = -1;
        bool more = manager.nextQuery(buffer.data(), bufferSize, length, errorCount);
        EXPECT_GE(length, 0);
        text.append(buffer.data(), static_cast<size_t>(length));
        if (!more)
            return text;
    }
    ADD_FAILURE() << "the output never ended";
    return text;
}

// Every user of a users request, polled until the manager reports the end; the call that
// reports it writes nothing.
inline std::vector<User> readAllUsers(MorvexLibrary::ServiceManager& manager, int bufferSize = 4096,
                                      int* calls = nullptr)
{
    std::vector<User> users;
    // Past the size given to the manager the buffer is a guard that must stay untouched.
    std::vector<char> buffer(static_cast<size_t>(bufferSize) + 64, '\xAB');
    for (int call = 1; call < 10000; ++call) {
        int length = -1;
        bool more = manager.nextQueryUserInfo(buffer.data(), bufferSize, length);
        EXPECT_GE(length, 0);
        EXPECT_LE(length, bufferSize);
        for (size_t i = static_cast<size_t>(bufferSize); i < buffer.size(); ++i)
            if (buffer[i] != '\xAB') {
                ADD_FAILURE() << "written past the caller's buffer at " << i;
                break;
            }
        if (!more) {
            EXPECT_EQ(0, length) << "the last call carries no records";
            if (calls)
                *calls = call;
            return users;
        }
        for (const User& user : readRecords(buffer.data(), length))
            users.push_back(user);
    }
    ADD_FAILURE() << "the user list never ended";
    return users;
}

}  // namespace servicetest
