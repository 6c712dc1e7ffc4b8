// SQLError, Parameters and Mutex.

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "access/base/Mutex.h"
#include "access/base/Parameters.h"
#include "access/base/SQLError.h"

using MorvexLibrary::Mutex;
using MorvexLibrary::Parameters;
using MorvexLibrary::Properties;
using MorvexLibrary::SQLError;
using MorvexLibrary::SQLException;
using MorvexLibrary::SqlCode;

namespace {

// ---------------------------------------------------------------------------------------------
// SQLError

TEST(SQLErrorTest, DriverCodesCarryNoServerCodeAndAnEmptyTrace)
{
    // The expected numbers are written out, so renumbering a driver code makes this test fail.
    struct Case {
        SqlCode code;
        int value;
    } const cases[] = {
        {MorvexLibrary::SYNTAX_ERROR, -1},
        {MorvexLibrary::NOT_IMPLEMENTED, -2},
        {MorvexLibrary::NULL_POINTER, -3},
        {MorvexLibrary::ZERO_LENGTH_VARIABLE, -4},
        {MorvexLibrary::STATE_ERROR, -5},
        {MorvexLibrary::CONVERSION_ERROR, -8},
        {MorvexLibrary::TRUNCATION_ERROR, -9},
        {MorvexLibrary::EVENTS_ALREADY_REGISTERED, -12},
        {MorvexLibrary::NO_RESULT_SET, -508},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SQLError error(c.code, "code %d", c.value);
        // The getters are read through the base class, the type a catch handler normally sees.
        const SQLException& exception = error;
        EXPECT_EQ(exception.getSqlcode(), c.value);
        EXPECT_EQ(exception.getQmcode(), 0);
        EXPECT_EQ(exception.getText(), std::string("code ") + std::to_string(c.value));
        ASSERT_NE(exception.getTrace(), nullptr);
        EXPECT_STREQ(exception.getTrace(), "");
        EXPECT_STREQ(exception.what(), exception.getText());
    }
}

TEST(SQLErrorTest, ServerErrorKeepsBothCodes)
{
    // This constructor takes the SQL code and the server code before the format; the driver-code
    // form above leaves the server code at 0.
    SQLError error(-904, 335544375, "Unable to connect to data source: library '%s' failed to load",
                   "libgds.so");
    EXPECT_EQ(error.getSqlcode(), -904);
    EXPECT_EQ(error.getQmcode(), 335544375);
    EXPECT_STREQ(error.getText(),
                 "Unable to connect to data source: library 'libgds.so' failed to load");
    EXPECT_STREQ(error.getTrace(), "");
}

// Server and user text goes in as a "%s" argument, so percent signs arrive unchanged.
TEST(SQLErrorTest, MessageTextIsTakenLiterally)
{
    // If any of these were used as the format itself, "%s" and "%n" would read arguments that were
    // never passed. The empty message must give an empty text, not null.
    const char* const messages[] = {
        "100% done", "%s%s%s%n", "%d %x %p", "a\nsecond line with %%", "", "trailing %",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        SQLError error(-902, 335544344, "%s", message);
        ASSERT_NE(error.getText(), nullptr);
        EXPECT_STREQ(error.getText(), message);
    }
}

TEST(SQLErrorTest, LongMessagesAreCutTo1022Characters)
{
    // The three errors reach the limit differently: a long argument through each constructor, and
    // a short argument that the field width expands to 5000 characters. The second check ties 1022
    // to the buffer size, which leaves one byte for the terminating zero.
    std::string longText(5000, 'm');
    SQLError fromServer(-901, 335544332, "%s", longText.c_str());
    SQLError fromDriver(MorvexLibrary::SYNTAX_ERROR, "%s", longText.c_str());
    SQLError padded(MorvexLibrary::STATE_ERROR, "%5000d", 1);
    for (const SQLError* error : {&fromServer, &fromDriver, &padded}) {
        EXPECT_EQ(std::strlen(error->getText()), 1022u);
        EXPECT_EQ(std::strlen(error->getText()), size_t(SQLError::textBufferSize - 1));
    }
    EXPECT_EQ(std::string(fromServer.getText()), longText.substr(0, 1022));

    // A text of exactly 1022 characters is the longest that must survive uncut.
    std::string exact(1022, 'e');
    SQLError fits(MorvexLibrary::SYNTAX_ERROR, "%s", exact.c_str());
    EXPECT_EQ(std::string(fits.getText()), exact);
}

TEST(SQLErrorTest, FormatterErrorLeavesATerminatedText)
{
    // The name is copied because a later setlocale call may overwrite the string it returned.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    // The "C" locale has no multibyte form for 0xD800, so formatting can fail after "abc" has been
    // produced. The checks below accept any terminated prefix of "abc", from empty to all three
    // characters.
    SQLError error(MorvexLibrary::CONVERSION_ERROR, "abc%lc", static_cast<wint_t>(0xD800));
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_NE(error.getText(), nullptr);
    size_t length = std::strlen(error.getText());
    EXPECT_LE(length, 3u);
    EXPECT_EQ(std::string("abc").compare(0, length, error.getText()), 0);
}

// Derives both codes and the text from one number, so a mixed-up copy shows: index 1 gives SQL
// code -2, server code 1 and "error number 1".
SQLError makeError(int index)
{
    return SQLError(-(index + 1), index, "error number %d", index);
}

// Thrown by value, caught as the base class, copied around: every copy keeps its own codes and
// text, also after the object it was copied from is gone.
TEST(SQLErrorTest, CopiesAreIndependent)
{
    // Nothing is reserved, so the vector reallocates as it grows and its elements are transferred
    // to new storage many times.
    std::vector<SQLError> kept;
    for (int i = 0; i < 300; ++i) {
        try {
            throw makeError(i % 3);
        } catch (const SQLException& caught) {
            // The cast restores the full type, so the whole SQLError is copied and not just its
            // base part; it would throw std::bad_cast if the caught object were anything else.
            kept.push_back(dynamic_cast<const SQLError&>(caught));
        }
    }
    SQLError assigned = makeError(9);
    // Assignment has to replace a text the target already holds, here "error number 9".
    assigned = kept[1];
    // Erasing at the front shifts the remaining 200 elements down by assignment. Element i was
    // therefore built from (i + 100) % 3, so kept[0] now carries index 1.
    kept.erase(kept.begin(), kept.begin() + 100);
    for (size_t i = 0; i < kept.size(); ++i) {
        int index = static_cast<int>((i + 100) % 3);
        ASSERT_EQ(kept[i].getQmcode(), index);
        ASSERT_EQ(kept[i].getSqlcode(), -(index + 1));
        ASSERT_EQ(std::string(kept[i].getText()), "error number " + std::to_string(index));
    }
    // Destroys the object `assigned` was copied from, so a shared text would show up in the checks
    // below.
    kept.clear();
    EXPECT_STREQ(assigned.getText(), "error number 1");
    EXPECT_EQ(assigned.getSqlcode(), -2);

    try {
        throw SQLError(MorvexLibrary::NOT_IMPLEMENTED, "not yet implemented");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "not yet implemented");
    }
}

TEST(SQLErrorTest, ReferenceCountDeletesAtZero)
{
    // The count starts at 0: two addRef calls make it 2, and the first release returns 1 with the
    // object still readable. The object must come from new, because the last release deletes it.
    auto* error = new SQLError(MorvexLibrary::STATE_ERROR, "counted");
    error->addRef();
    error->addRef();
    EXPECT_EQ(error->release(), 1);
    EXPECT_STREQ(error->getText(), "counted");
    EXPECT_EQ(error->release(), 0);  // deleted; the leak checker would report otherwise
}

// ---------------------------------------------------------------------------------------------
// Parameters

class ParametersTest : public ::testing::Test {
protected:
    // The list is given back with release(), not delete. Each test gets a fixture of its own and
    // so starts with an empty list.
    void TearDown() override { list->release(); }
    Properties* list = new Parameters();
};

TEST_F(ParametersTest, NewestEntryWinsIgnoringCase)
{
    // Putting a name again adds an entry instead of replacing the old one. Index 0 is the newest,
    // and a search takes the first match from there.
    list->putValue("user", "first");
    list->putValue("USER", "second");
    EXPECT_STREQ(list->findValue("UsEr", nullptr), "second");
    EXPECT_EQ(list->getCount(), 2);
    EXPECT_STREQ(list->getName(0), "USER");
    EXPECT_STREQ(list->getValue(0), "second");
    EXPECT_STREQ(list->getName(1), "user");
    EXPECT_STREQ(list->getValue(1), "first");
}

TEST_F(ParametersTest, AbsentNamesGiveTheDefault)
{
    list->putValue("dialect", "3");
    // "dialec" and "dialect3" show that the whole name has to match, not just a prefix. A null
    // name is allowed and finds nothing, so it gives the default.
    struct Case {
        const char* name;
        const char* defaultValue;
        const char* expected;
    } const cases[] = {
        {"charset", nullptr, nullptr},
        {"charset", "NONE", "NONE"},
        {"dialec", "1", "1"},
        {"dialect3", "1", "1"},
        {"", "x", "x"},
        {nullptr, "y", "y"},
        {"DIALECT", "1", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const char* found = list->findValue(c.name, c.defaultValue);
        if (c.expected)
            EXPECT_STREQ(found, c.expected);
        else
            EXPECT_EQ(found, nullptr);
    }
    // In an empty list even index 0 is past the end.
    Properties* empty = new Parameters();
    EXPECT_EQ(empty->findValue("user", nullptr), nullptr);
    EXPECT_EQ(empty->getCount(), 0);
    EXPECT_EQ(empty->getName(0), nullptr);
    empty->release();
}

TEST_F(ParametersTest, StoresExactlyTheGivenBytes)
{
    // The lengths decide what is stored, not the terminating zero: "password" with length 4
    // becomes "pass". A negative length counts as 0, and a null value is stored as empty whatever
    // its length. The last case has zero bytes inside, so reading it as a C string shows only the
    // first letter.
    struct Case {
        const char* name;
        int nameLength;
        const char* value;
        int valueLength;
        const char* storedName;
        const char* storedValue;
    } const cases[] = {
        {"password", 4, "secret", 3, "pass", "sec"},
        {"role", 4, "admin", 5, "role", "admin"},
        {"timeout", 7, "30", 0, "timeout", ""},
        {"client", 6, nullptr, 4, "client", ""},
        {"dsn", -1, "x", -2, "", ""},
        {"a\0b", 3, "c\0d", 3, "a", "c"},
    };
    for (const Case& c : cases)
        list->putValue(c.name, c.nameLength, c.value, c.valueLength);
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    ASSERT_EQ(list->getCount(), count);
    for (int i = 0; i < count; ++i) {
        const Case& c = cases[count - 1 - i];  // index 0 is the last one put
        SCOPED_TRACE(c.storedName);
        EXPECT_STREQ(list->getName(i), c.storedName);
        EXPECT_STREQ(list->getValue(i), c.storedValue);
    }
    // The stored name is the shortened one, so the full "password" is not found.
    EXPECT_STREQ(list->findValue("PASS", nullptr), "sec");
    EXPECT_EQ(list->findValue("password", nullptr), nullptr);
}

TEST_F(ParametersTest, IndexesPastTheEndGiveNull)
{
    list->putValue("a", "1");
    list->putValue("b", "2");
    // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
    for (int index : {2, 3, 100, -1, -100}) {
        EXPECT_EQ(list->getName(index), nullptr) << index;
        EXPECT_EQ(list->getValue(index), nullptr) << index;
    }
}

TEST_F(ParametersTest, FoundValuesStayValidWhileTheListLives)
{
    // `found` points into the list, so neither the 50 additions nor a newer entry of the same name
    // may move or overwrite that value. The list ends with 52 entries, the oldest at index 51.
    list->putValue("charset", "UTF8");
    const char* found = list->findValue("charset", nullptr);
    for (int i = 0; i < 50; ++i)
        list->putValue(("key" + std::to_string(i)).c_str(), "value");
    list->putValue("charset", "NONE");
    EXPECT_STREQ(found, "UTF8");
    EXPECT_STREQ(list->findValue("CHARSET", nullptr), "NONE");
    EXPECT_STREQ(list->getValue(list->getCount() - 1), "UTF8");
}

// ---------------------------------------------------------------------------------------------
// Mutex

// A second thread that tries to take the mutex and reports when it has it.
class Contender {
public:
    // Returns only once the thread is running and about to call lock(), so a test never mistakes a
    // thread that has not started for one that is blocked.
    explicit Contender(Mutex& mutex)
        : thread([this, &mutex] {
              {
                  std::lock_guard<std::mutex> guard(state);
                  started = true;
              }
              changed.notify_all();
              mutex.lock();
              acquired = true;
              mutex.release();
          })
    {
        std::unique_lock<std::mutex> guard(state);
        // The predicate covers a notification sent before this wait began, as well as spurious
        // wake-ups.
        changed.wait(guard, [this] { return started; });
    }
    ~Contender()
    {
        // After finish() the thread is no longer joinable and must not be joined again. Destroying
        // a thread that is still joinable would end the program.
        if (thread.joinable())
            thread.join();
    }
    bool hasAcquired() const { return acquired; }
    void finish() { thread.join(); }

private:
    std::mutex state;
    std::condition_variable changed;
    bool started = false;
    // Atomic because the test polls it while the other thread may be setting it.
    std::atomic<bool> acquired{false};
    // Declared last: members are initialised in declaration order, and the thread uses the ones
    // above as soon as it starts.
    std::thread thread;
};

TEST(MutexTest, RecursiveLockExcludesOtherThreadsUntilFullyReleased)
{
    Mutex mutex;
    mutex.lock();
    mutex.lock();  // the holder may take it again without blocking
    Contender other(mutex);
    // Yielding repeatedly gives the other thread many chances to take the mutex if it were wrongly
    // free.
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
        ASSERT_FALSE(other.hasAcquired()) << "taken while held twice";
    }
    // Undoes one of the two locks; the mutex must stay with this thread until the second release.
    mutex.release();
    for (int i = 0; i < 1000; ++i) {
        std::this_thread::yield();
        ASSERT_FALSE(other.hasAcquired()) << "taken while still held once";
    }
    mutex.release();
    // Joining first makes the next check independent of timing, since the thread ends only after
    // it has taken and released the mutex.
    other.finish();
    EXPECT_TRUE(other.hasAcquired());

    // Free again for this thread, too.
    mutex.lock();
    mutex.release();
}

TEST(MutexTest, NestedLocksSerialiseUpdates)
{
    Mutex mutex;
    // A plain long, so only the mutex protects it.
    long counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            mutex.lock();
            mutex.lock();
            long seen = counter;
            // Releases just the inner lock, between reading the counter and writing it back. If
            // that freed the mutex, the other thread could update the counter in between and its
            // increment would be lost, leaving the total below 2 * 20000 = 40000.
            mutex.release();
            counter = seen + 1;
            mutex.release();
        }
    };
    std::thread first(work);
    std::thread second(work);
    first.join();
    second.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
