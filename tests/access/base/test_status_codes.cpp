// The error codes a server failure keeps from its status vector: every code in order, whatever
// arguments lie between them, up to the warnings or the end.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "access/base/SQLError.h"

using MorvexLibrary::SQLError;

namespace {

std::vector<int> codesOf(const SQLError& error)
{
    std::vector<int> codes;
    for (const int* code = error.getStatusCodes(); *code != 0; ++code)
        codes.push_back(*code);
    return codes;
}

intptr_t text(const char* value)
{
    return reinterpret_cast<intptr_t>(value);
}

}  // namespace

TEST(ServerStatusCodes, EveryCodeOfTheVectorIsKeptInOrder)
{
    struct Case {
        std::vector<intptr_t> vector;
        std::vector<int> codes;
    };
    const Case cases[] = {
        // Dynamic SQL error around a missing table: numbers and strings between the codes.
        {{1, 335544569, 1, 335544436, 4, -204, 1, 335544580, 1, 335544382, 2, text("T"), 1,
          336397208, 4, 1, 4, 15, 0},
         {335544569, 335544436, 335544580, 335544382, 336397208}},
        // A counted string takes two words after its tag.
        {{1, 335544344, 3, 4, text("open"), 1, 335544734, 7, 2, 0}, {335544344, 335544734}},
        // An interpreted text, then the warnings, which are not errors.
        {{1, 335544321, 5, text("x"), 1, 335544914, 18, 335544807, 0}, {335544321, 335544914}},
        {{0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        SQLError error(-999, c.vector.data(), "%s", "failed");
        EXPECT_EQ(c.codes, codesOf(error));
        EXPECT_EQ(c.codes.empty() ? 0 : c.codes[0], error.getQmcode());
        EXPECT_EQ(-999, error.getSqlcode());
    }
}

TEST(ServerStatusCodes, TheVectorIsReadNoFurtherThanItsTwentyWords)
{
    // Ten codes fill the twenty words; nothing after them is read.
    std::vector<intptr_t> vector;
    for (int n = 0; n < 10; ++n) {
        vector.push_back(1);
        vector.push_back(335544000 + n);
    }
    vector.push_back(1);
    vector.push_back(335544999);
    SQLError error(-901, vector.data(), "%s", "long");
    std::vector<int> codes = codesOf(error);
    ASSERT_EQ(10u, codes.size());
    EXPECT_EQ(335544009, codes.back());
}

TEST(ServerStatusCodes, DriverErrorsAndSingleCodesKeepWhatTheyHave)
{
    SQLError driver(MorvexLibrary::STATE_ERROR, "%s", "no statement");
    EXPECT_TRUE(codesOf(driver).empty());
    SQLError single(-902, 335544375, "%s", "unavailable");
    EXPECT_EQ(std::vector<int>{335544375}, codesOf(single));
    SQLError copied = single;
    EXPECT_EQ(std::vector<int>{335544375}, codesOf(copied));
}
