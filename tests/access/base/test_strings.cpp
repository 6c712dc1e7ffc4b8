// JString, LinkedList and MList.

#include <algorithm>
#include <clocale>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "access/base/JString.h"
#include "access/base/LinkedList.h"
#include "access/base/MList.h"

using MorvexLibrary::JString;
using MorvexLibrary::LinkedList;
using MorvexLibrary::LinkedNode;
using MorvexLibrary::MList;

namespace {

// ---------------------------------------------------------------------------------------------
// JString

struct EmptyCase {
    // Shown through SCOPED_TRACE, because the same checks run for each row of the table and a bare
    // failure would not say which row it came from.
    const char* name;
    // A lambda without captures converts to this plain function pointer, so a case can run several
    // statements, such as set then release, before it hands back its string.
    JString (*make)();
};

// The different ways to arrive at no text must be indistinguishable afterwards: length 0, a
// non-null pointer to a terminator, and equality with both an empty literal and a null pointer.
TEST(JStringTest, EmptyStringsReadAsEmptyText)
{
    // A null text wins over the length given with it, and a length of 0 or below wins over the
    // text: "abc" with -4 must give an empty string, not a huge copy.
    const EmptyCase cases[] = {
        {"default", [] { return JString(); }},
        {"null text", [] { return JString(static_cast<const char*>(nullptr)); }},
        {"empty text", [] { return JString(""); }},
        {"null text with length", [] { return JString(nullptr, 5); }},
        {"length 0", [] { return JString("abc", 0); }},
        {"negative length", [] { return JString("abc", -4); }},
        {"setString null", [] { JString s("x"); s.setString(nullptr); return s; }},
        {"released", [] { JString s("x"); s.release(); return s; }},
        {"upcase of null", [] { return JString::upcase(nullptr); }},
    };
    for (const EmptyCase& c : cases) {
        SCOPED_TRACE(c.name);
        JString s = c.make();
        EXPECT_EQ(s.length(), 0);
        EXPECT_TRUE(s.IsEmpty());
        // Even a string built from null must hand out a pointer that C string functions can read,
        // so a null stops the test here.
        ASSERT_NE(s.getString(), nullptr);
        EXPECT_STREQ(s.getString(), "");
        EXPECT_STREQ(static_cast<const char*>(s), "");
        EXPECT_TRUE(s == "");
        EXPECT_FALSE(s != "");
        // A null right-hand side counts as empty text; comparing raw addresses would give false
        // here, since getString() is not null.
        EXPECT_TRUE(s == nullptr);
        EXPECT_FALSE(s == "a");
        EXPECT_TRUE(s != " ");
    }
}

TEST(JStringTest, ComparesAsText)
{
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    } const cases[] = {
        {"abc", "abc", true},  {"abc", "abd", false}, {"abc", "ab", false},
        {"ab", "abc", false},  {"abc", "ABC", false}, {"abc", "", false},
        {"", "", true},        {"", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " vs " + c.right);
        JString left(c.left);
        std::string rightCopy(c.right);  // a different address than the literal
        EXPECT_EQ(left == rightCopy.c_str(), c.equal);
        EXPECT_EQ(left != rightCopy.c_str(), !c.equal);
        // With the plain text on the left the result must still come from the characters.
        // rightCopy has its own address, so a comparison of pointers would call equal texts
        // different.
        EXPECT_EQ(rightCopy.c_str() == left, c.equal);
        EXPECT_EQ(rightCopy.c_str() != left, !c.equal);
    }
}

// The length argument limits the copy in the constructor and in setString alike, and the result is
// terminated even where the source has no NUL at that place.
TEST(JStringTest, LengthLimitedConstructionCopiesExactlyThoseBytes)
{
    JString two("abc", 2);
    EXPECT_STREQ(two.getString(), "ab");
    EXPECT_EQ(two.length(), 2);

    // Embedded NULs are copied too; the text reads up to the first one.
    JString withNul("a\0b", 3);
    // length() counts up to the first NUL, so three stored bytes report 1. It therefore cannot
    // prove the copy; the next two checks look at the bytes, with the added terminator at index 3.
    EXPECT_EQ(withNul.length(), 1);
    EXPECT_EQ(withNul.getString()[2], 'b');
    EXPECT_EQ(withNul.getString()[3], '\0');

    JString s("old");
    s.setString("wxyz", 3);
    EXPECT_STREQ(s.getString(), "wxy");
}

// Sharing is observed by comparing the addresses from getString(): equal while strings share a
// block, different once one of them has been changed.
TEST(JStringTest, CopiesShareUntilOneChanges)
{
    JString original("shared text");
    JString copy(original);
    JString assigned;
    assigned = original;
    EXPECT_EQ(copy.getString(), original.getString());
    EXPECT_EQ(assigned.getString(), original.getString());

    // The append has to move assigned to a block of its own first; writing in place would change
    // original and copy as well.
    assigned += "!";
    EXPECT_NE(assigned.getString(), original.getString());
    EXPECT_STREQ(assigned.getString(), "shared text!");
    EXPECT_STREQ(original.getString(), "shared text");
    EXPECT_STREQ(copy.getString(), "shared text");

    copy = "other";
    EXPECT_STREQ(copy.getString(), "other");
    EXPECT_STREQ(original.getString(), "shared text");

    JString s2(original);
    // getBuffer must part s2 from original before it gives out writable memory, or the strcpy
    // would overwrite both. The 4 excludes the terminator: "new!" writes five bytes.
    char* buffer = s2.getBuffer(4);
    std::strcpy(buffer, "new!");
    EXPECT_STREQ(s2.getString(), "new!");
    EXPECT_STREQ(original.getString(), "shared text");
}

// Runs each append on a receiver whose block is shared, so one pass checks the resulting text, the
// untouched second owner and whether a new block was made.
TEST(JStringTest, AppendCases)
{
    struct Case {
        const char* receiver;  // null: an empty JString
        const char* appended;  // null: a null pointer
        bool asJString;
        const char* expected;
    } const cases[] = {
        {"abc", "", false, "abc"},      {"abc", nullptr, false, "abc"},
        {"abc", "", true, "abc"},       {"abc", nullptr, true, "abc"},
        {nullptr, "xy", false, "xy"},   {nullptr, "xy", true, "xy"},
        {nullptr, "", false, ""},       {"abc", "def", false, "abcdef"},
        {"abc", "def", true, "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.receiver ? c.receiver : "(empty)") + " += " +
                     (c.appended ? c.appended : "(null)") + (c.asJString ? " as JString" : ""));
        JString receiver(c.receiver);
        JString keeper(receiver);  // shares the receiver's block
        // keeper still holds the old block, so a rebuilt receiver cannot be given the same address
        // again. An unchanged pointer therefore means that nothing was rebuilt.
        const char* before = receiver.getString();
        if (c.asJString)
            receiver += JString(c.appended);
        else
            receiver += c.appended;
        EXPECT_STREQ(receiver.getString(), c.expected);
        EXPECT_STREQ(keeper.getString(), c.receiver ? c.receiver : "");
        // Null and "" both count as an empty append, whether they come as plain text or wrapped in
        // a JString.
        if (!c.appended || !*c.appended) {
            EXPECT_EQ(receiver.getString(), before) << "an empty append must not rebuild";
        }
    }
}

// In these calls the source text lies inside the receiver's own block, so the old block must stay
// readable until the new text has been copied from it.
TEST(JStringTest, AppendAndAssignFromItself)
{
    JString s("abc");
    s += s;
    EXPECT_STREQ(s.getString(), "abcabc");

    // A second owner is added so that the next doubling starts from a shared block: s grows from
    // six letters to twelve while shared keeps its six.
    JString shared(s);
    s += s;
    EXPECT_STREQ(s.getString(), "abcabcabcabc");
    EXPECT_STREQ(shared.getString(), "abcabc");

    JString suffix("hello");
    // The argument points at the "lo" inside the receiver's buffer. Releasing that buffer before
    // the copy would read freed memory; done in the right order, "hello" becomes "hellolo".
    suffix += suffix.getString() + 3;
    EXPECT_STREQ(suffix.getString(), "hellolo");

    JString self("same");
    JString& alias = self;
    // Self-assignment must not give up the block before taking it again, because self is its sole
    // owner here.
    self = alias;
    EXPECT_STREQ(self.getString(), "same");

    JString part("prefix-rest");
    // Offset 7 skips "prefix-", so the source is the tail of the very block that the assignment
    // replaces.
    part = part.getString() + 7;
    EXPECT_STREQ(part.getString(), "rest");

    JString counted("abcdef");
    // The same overlap with a length: three bytes from index 1 of "abcdef" give "bcd".
    counted.setString(counted.getString() + 1, 3);
    EXPECT_STREQ(counted.getString(), "bcd");
}

// The characters @ [ ` and { sit directly beside the letter ranges in ASCII, so a range that is
// off by one would change them. In the third case only the z between the high bytes may change.
TEST(JStringTest, UpcaseChangesOnlyAsciiLetters)
{
    struct Case {
        const char* input;
        const char* expected;
    } const cases[] = {
        {"abcxyz", "ABCXYZ"},
        {"MiXeD 09 !?-_[]{}`@", "MIXED 09 !?-_[]{}`@"},
        {"\xe4\xf6\xfc\xe9z\x80\xff", "\xe4\xf6\xfc\xe9Z\x80\xff"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The text passed to upcase is a private copy, so a conversion done in place would show up
        // in the comparison with c.input below.
        std::string source(c.input);
        JString upper = JString::upcase(source.c_str());
        EXPECT_STREQ(upper.getString(), c.expected);
        EXPECT_EQ(source, c.input) << "the source text must stay unchanged";
    }
}

// One block counts at most 255 sharers; further copies must get blocks of their own and every
// copy must stay correct and independent.
TEST(JStringTest, ManyCopiesOfOneStringStayCorrect)
{
    // Well above the 255 sharers of one block, so more than half of the copies are made when the
    // original's block is already full.
    const int copies = 700;
    JString original("a text shared by many copies");
    std::vector<std::unique_ptr<JString>> list;
    for (int i = 0; i < copies; ++i) {
        // Odd entries are assigned into an empty string and even ones are copy-constructed, so
        // both ways of sharing run into the limit.
        if (i % 2) {
            list.push_back(std::make_unique<JString>());
            *list.back() = original;
        } else {
            list.push_back(std::make_unique<JString>(original));
        }
    }

    // The first 254 copies share the original's block (255 sharers); the next one cannot.
    for (int i = 0; i < JString::maxShares - 1; ++i)
        ASSERT_EQ(list[i]->getString(), original.getString()) << i;
    // The original and entries 0 to 253 make 255 owners, so entry 254 is the first that has to
    // hold the text elsewhere.
    EXPECT_NE(list[JString::maxShares - 1]->getString(), original.getString());

    for (auto& s : list)
        ASSERT_STREQ(s->getString(), "a text shared by many copies");

    // Assignment at the limit also gets a block of its own.
    JString assigned;
    assigned = original;
    EXPECT_STREQ(assigned.getString(), original.getString());

    // Change every third copy, drop every fifth: the others keep the text.
    for (int i = 0; i < copies; ++i) {
        // Indexes divisible by 15 are changed first and dropped right after, so blocks made by an
        // append are released too, not just the shared one.
        if (i % 3 == 0)
            *list[i] += "+";
        if (i % 5 == 0)
            list[i].reset();
    }
    // The original leaves the shared block while copies still use it; the block must live on for
    // them.
    original = "replaced";
    for (int i = 0; i < copies; ++i) {
        // The entries dropped above left null pointers behind.
        if (!list[i])
            continue;
        ASSERT_STREQ(list[i]->getString(), i % 3 == 0 ? "a text shared by many copies+"
                                                      : "a text shared by many copies")
            << i;
    }
    // Dropping them in reverse order frees each block exactly once (checked by the sanitizers).
    while (!list.empty())
        list.pop_back();
    EXPECT_STREQ(assigned.getString(), "a text shared by many copies");
}

TEST(JStringTest, FormatIsBoundedToTheBuffer)
{
    JString s;
    // The last conversion pads 3.14159, rounded to 3.1, with zeros to a width of five: 003.1.
    s.Format("%s-%d-%05.1f", "name", 42, 3.14159);
    EXPECT_STREQ(s.getString(), "name-42-003.1");

    std::string longText(5000, 'x');
    // shared takes hold of the first result, so the second Format must not write its long text
    // into that block.
    JString shared(s);
    s.Format("%s", longText.c_str());
    // 5000 characters do not fit, so the text is cut to one less than the buffer size, which
    // leaves the last byte for the terminator.
    EXPECT_EQ(s.length(), JString::formatBufferSize - 1);
    EXPECT_EQ(std::string(s.getString()), longText.substr(0, JString::formatBufferSize - 1));
    EXPECT_STREQ(shared.getString(), "name-42-003.1");

    // Here the argument is short and the field width causes the excess: the full output would be
    // 5001 characters, and the cut must be the same.
    s.Format("%5000d|", 7);
    EXPECT_EQ(s.length(), JString::formatBufferSize - 1);
}

// A conversion the formatter rejects (a lone surrogate as a wide character)
// still leaves a terminated text.
TEST(JStringTest, FormatterErrorLeavesATerminatedText)
{
    // The pointer returned by setlocale may be overwritten by the next call, so the name is copied
    // into a string before the locale changes.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // The C locale is set explicitly so that the result does not depend on the multibyte encoding
    // of the environment.
    std::setlocale(LC_ALL, "C");
    JString s("before");
    s.Format("abc%lc", static_cast<wint_t>(0xD800));
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_NE(s.getString(), nullptr);
    // How much of "abc" was written before the failure is up to the C library. Any prefix passes,
    // the empty one included, provided it is terminated.
    EXPECT_LE(s.length(), 3);
    EXPECT_EQ(std::string("abc").compare(0, s.length(), s.getString()), 0);
}

// ---------------------------------------------------------------------------------------------
// LinkedList

std::vector<int> walk(const LinkedList& list)
{
    std::vector<int> seen;
    // getNext returns the object of the current node and moves pos on, while more tests pos before
    // each read. An empty list has a null head, so the loop body does not run.
    for (LinkedNode* pos = list.getHead(); list.more(pos);)
        seen.push_back(*static_cast<int*>(list.getNext(&pos)));
    return seen;
}

// objects[i] holds the value i, so the result of walk() reads as the indexes of the objects still
// in the list. The list stores their addresses, and the array outlives each use.
class LinkedListTest : public ::testing::Test {
protected:
    int objects[5] = {0, 1, 2, 3, 4};
    LinkedList list;
};

// Each append has to link behind the current tail, so the walk gives the objects back in the order
// they were added.
TEST_F(LinkedListTest, AppendsAtTheTailAndWalksInOrder)
{
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.getHead(), nullptr);
    EXPECT_TRUE(walk(list).empty());
    for (int& object : objects)
        EXPECT_NE(list.append(&object), nullptr);
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(walk(list), (std::vector<int>{0, 1, 2, 3, 4}));
}

// This works because getNext moves pos to the following node before it returns, so deleting the
// node of the returned object does not free the one pos stands on.
TEST_F(LinkedListTest, DeletingTheReturnedObjectDuringAWalkKeepsTheWalk)
{
    for (int& object : objects)
        list.append(&object);
    std::vector<int> seen;
    for (LinkedNode* pos = list.getHead(); list.more(pos);) {
        int* object = static_cast<int*>(list.getNext(&pos));
        seen.push_back(*object);
        // Removes 0, 2 and 4, which are the head, a middle node and the tail, each just after the
        // walk has passed it.
        if (*object % 2 == 0) {
            EXPECT_TRUE(list.deleteItem(object));
        }
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(walk(list), (std::vector<int>{1, 3}));

    for (LinkedNode* pos = list.getHead(); list.more(pos);)
        list.deleteItem(list.getNext(&pos));
    EXPECT_TRUE(list.isEmpty());
    // A list emptied this way takes objects again, head and tail both reset.
    list.append(&objects[4]);
    list.append(&objects[0]);
    EXPECT_EQ(walk(list), (std::vector<int>{4, 0}));
}

// An object may be in the list more than once, and one call takes out the earliest entry: 0, 1, 0,
// 2 without 0 becomes 1, 0, 2. An object that is not there leaves the list as it is and gives
// false.
TEST_F(LinkedListTest, DeleteItemRemovesOnlyTheFirstNodeOfAnObject)
{
    struct Case {
        std::vector<int> filled;
        int removed;
        bool found;
        std::vector<int> left;
    } const cases[] = {
        {{0, 1, 0, 2}, 0, true, {1, 0, 2}},
        {{0, 1, 2}, 2, true, {0, 1}},
        {{0, 1, 2}, 1, true, {0, 2}},
        {{0}, 0, true, {}},
        {{0, 1}, 3, false, {0, 1}},
        {{}, 3, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.filled) + " delete " + std::to_string(c.removed));
        LinkedList local;
        for (int index : c.filled)
            local.append(&objects[index]);
        EXPECT_EQ(local.deleteItem(&objects[c.removed]), c.found);
        EXPECT_EQ(walk(local), c.left);
        // The tail is still right: a new object lands after the remaining ones.
        local.append(&objects[4]);
        std::vector<int> expected = c.left;
        expected.push_back(4);
        EXPECT_EQ(walk(local), expected);
    }
}

TEST_F(LinkedListTest, ClearAndDestructionDeleteNodesOnly)
{
    auto* heapObject = new int(7);
    {
        LinkedList local;
        local.append(heapObject);
        local.append(&objects[1]);
        local.clear();
        EXPECT_TRUE(local.isEmpty());
        // In the list twice at its destruction: a list that deleted its objects would free this
        // one two times.
        local.append(heapObject);
        local.append(heapObject);
    }
    EXPECT_EQ(*heapObject, 7);  // still alive after the list went
    delete heapObject;
}

// ---------------------------------------------------------------------------------------------
// MList

// Element that records how often `remove` ran on it, and whether it ran on a slot that was
// never filled (all zero).
struct Tracked {
    int key;
    // The counter belonging to this key. Null means the slot was not filled, or that remove has
    // already run on it.
    int* removals;

    static int unfilledRemovals;

    // Called by MList on elements it discards. Zeroing both fields makes a second call on the same
    // slot count as an unfilled removal, so a double removal shows up in the statistics.
    void remove()
    {
        if (removals)
            ++*removals;
        else
            ++unfilledRemovals;
        key = 0;
        removals = nullptr;
    }
};
int Tracked::unfilledRemovals = 0;

struct TrackedComparator {
    // The sign of the difference gives the order; the keys used here are small, so the subtraction
    // cannot overflow.
    static int compare(const Tracked* left, const Tracked* right) { return left->key - right->key; }
};

using TrackedList = MList<Tracked, TrackedComparator>;

class MListTest : public ::testing::Test {
protected:
    // The counter is static and would otherwise carry over from the test before.
    void SetUp() override { Tracked::unfilledRemovals = 0; }

    // SearchAndInsert, then fill the opened slot; returns SearchAndInsert's result.
    int insert(TrackedList& list, int key)
    {
        Tracked probe{key, nullptr};
        int result = list.SearchAndInsert(&probe);
        // A negative result is the complement of the slot that was opened: -1 is slot 0 and -2 is
        // slot 1, and ~ turns it back into the index. Zero or more is the index of an equal
        // element, which is left untouched.
        if (result < 0) {
            Tracked* slot = list[~result];
            EXPECT_EQ(slot->key, 0) << "an opened slot is zero-filled";
            EXPECT_EQ(slot->removals, nullptr);
            *slot = Tracked{key, &removals[key]};
        }
        return result;
    }

    int search(const TrackedList& list, int key)
    {
        Tracked probe{key, nullptr};
        return list.Search(&probe);
    }

    static std::vector<int> keys(TrackedList& list)
    {
        std::vector<int> result;
        for (int i = 0; i < list.GetCount(); ++i)
            result.push_back(list[i]->key);
        return result;
    }

    // One counter per key, and 500 is the largest key used. The fixture is built anew for each
    // test, so they start at zero.
    int removals[1000] = {};
};

TEST_F(MListTest, KeepsInsertedKeysOrderedWithoutDuplicates)
{
    TrackedList list(5);
    EXPECT_EQ(insert(list, 3), -1);  // slot 0 of an empty list
    // 1 goes in front of 3, into slot 0 again. The 2 that follows belongs in slot 1, which is
    // reported as ~1, that is -2.
    EXPECT_EQ(insert(list, 1), -1);
    EXPECT_EQ(insert(list, 2), -2);
    EXPECT_EQ(keys(list), (std::vector<int>{1, 2, 3}));

    EXPECT_EQ(insert(list, 2), 1);
    EXPECT_EQ(list.GetCount(), 3);

    // Search gives plain -1 for a missing key, whatever its place would be, unlike the complement
    // that SearchAndInsert returns.
    struct Case {
        int key;
        int index;
    } const lookups[] = {{1, 0}, {2, 1}, {3, 2}, {4, -1}, {0, -1}, {-5, -1}};
    for (const Case& c : lookups)
        EXPECT_EQ(search(list, c.key), c.index) << c.key;

    EXPECT_EQ(list.GetRoot(), list[0]);
}

TEST_F(MListTest, GrowsByItsStepAndKeepsOneSlotFree)
{
    TrackedList list(5);
    EXPECT_EQ(list.GetCapacity(), 5);
    for (int key = 1; key <= 4; ++key)
        insert(list, key);
    EXPECT_EQ(list.GetCapacity(), 5);
    // Four elements leave one of the five slots free. The fifth would use it up, so the block
    // grows by its step of 5 to 10.
    insert(list, 5);
    EXPECT_EQ(list.GetCapacity(), 10);
    for (int key = 6; key <= 11; ++key) {
        insert(list, key);
        EXPECT_LT(list.GetCount(), list.GetCapacity());
    }
    // The tenth key made the block grow once more, from 10 to 15, and eleven elements fit into
    // that.
    EXPECT_EQ(list.GetCapacity(), 15);
}

TEST_F(MListTest, ShuffledInsertionsAcrossManyGrowthsStaySorted)
{
    std::vector<int> order(300);
    std::iota(order.begin(), order.end(), 1);
    // A fixed seed, though std::shuffle may still order differently between standard libraries.
    // The checks hold for any order.
    std::mt19937 random(12345);
    std::shuffle(order.begin(), order.end(), random);

    TrackedList list(7);
    for (int key : order)
        ASSERT_LT(insert(list, key), 0) << key;
    for (int key : order)
        ASSERT_GE(insert(list, key), 0) << "second insertion of " << key;

    ASSERT_EQ(list.GetCount(), 300);
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(keys(list), sorted);
    // The keys run from 1 to 300 without gaps, so key k has to lie at index k - 1.
    for (int key = 1; key <= 300; ++key)
        ASSERT_EQ(search(list, key), key - 1);
    EXPECT_EQ(search(list, 301), -1);
}

TEST_F(MListTest, CursorWalk)
{
    TrackedList list(5);
    EXPECT_EQ(list.GetHeadPosition(0), nullptr);
    EXPECT_EQ(list.GetNext(), nullptr);
    for (int key : {10, 20, 30})
        insert(list, key);

    // A start outside the valid indexes 0 to 2, whether 7, 3 or -1, begins at the first element
    // instead of giving null.
    struct Case {
        int start;
        std::vector<int> seen;
    } const cases[] = {
        {0, {10, 20, 30}}, {1, {20, 30}}, {2, {30}}, {7, {10, 20, 30}}, {3, {10, 20, 30}},
        {-1, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<int> seen;
        for (Tracked* t = list.GetHeadPosition(c.start); t; t = list.GetNext())
            seen.push_back(t->key);
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(list.GetNext(), nullptr) << "the cursor stays at the last element";
    }
}

// operator() makes any index valid: the block grows past that index (also when the index is
// exactly capacity + step), and the slots it steps over read as zero.
TEST_F(MListTest, IndexOperatorGrowsToHoldTheIndex)
{
    struct Case {
        int size;
        int index;
    } const cases[] = {{5, 0}, {5, 4}, {5, 5}, {5, 9}, {5, 10}, {5, 11}, {5, 37}, {1, 1}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << " index " << c.index);
        TrackedList list(c.size);
        Tracked* slot = list(c.index);
        ASSERT_NE(slot, nullptr);
        EXPECT_GT(list.GetCapacity(), c.index);
        *slot = Tracked{c.index + 1, &removals[c.index]};
        // Asking for an index is enough to raise the count: index 37 in an empty list makes 38
        // elements.
        EXPECT_EQ(list.GetCount(), c.index + 1);
        for (int i = 0; i < c.index; ++i)
            ASSERT_EQ(list[i]->key, 0) << i;
        EXPECT_EQ(list[c.index]->key, c.index + 1);
        list.clear();
        EXPECT_EQ(removals[c.index], 1);
        removals[c.index] = 0;
    }
    // Clearing has to pass over the zero slots before the index, so remove ran on the filled slot
    // alone.
    EXPECT_EQ(Tracked::unfilledRemovals, 0);
}

// Asking again for a slot that is already within the count must add neither elements nor capacity.
TEST_F(MListTest, RepeatedIndexZeroDoesNotGrow)
{
    TrackedList list(5);
    for (int i = 0; i < 100; ++i)
        list(0)->key = i + 1;
    EXPECT_EQ(list.GetCapacity(), 5);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(MListTest, RemoveRunsOncePerFilledElement)
{
    {
        TrackedList list(4);
        for (int key : {5, 3, 9, 1, 7, 2})
            insert(list, key);
        // Direct indexing beyond the count leaves zero slots in between.
        *list(12) = Tracked{500, &removals[500]};
        // The six keys take slots 0 to 5, slots 6 to 11 stay zero and slot 12 is filled, which
        // makes 13.
        EXPECT_EQ(list.GetCount(), 13);

        list.clear();
        EXPECT_EQ(list.GetRoot(), nullptr);
        EXPECT_EQ(list.GetCount(), 0);
        for (int key : {5, 3, 9, 1, 7, 2, 500})
            EXPECT_EQ(removals[key], 1) << key;
        EXPECT_EQ(Tracked::unfilledRemovals, 0);

        list.clear();  // nothing more to remove
        list.removeAll();
    }  // the destructor neither
    // Checked again after the destructor: a list that was cleared before must not remove its old
    // elements a second time.
    for (int key : {5, 3, 9, 1, 7, 2, 500})
        EXPECT_EQ(removals[key], 1) << key;
    EXPECT_EQ(Tracked::unfilledRemovals, 0);
}

// After clear the block is gone; inserting again obtains a fresh one instead of writing through
// a null block, and the list works as new.
TEST_F(MListTest, UsableAgainAfterClear)
{
    struct Case {
        const char* name;
        void (*reset)(TrackedList&);
    } const cases[] = {
        {"clear", [](TrackedList& l) { l.clear(); }},
        {"removeAll", [](TrackedList& l) { l.removeAll(); }},
        {"clear twice", [](TrackedList& l) { l.clear(); l.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters belong to the fixture, so they are zeroed by hand between the cases of this
        // loop.
        std::fill(std::begin(removals), std::end(removals), 0);
        {
            TrackedList list(3);
            for (int key : {4, 2, 6, 8})
                insert(list, key);
            c.reset(list);
            EXPECT_EQ(list.GetCount(), 0);
            EXPECT_EQ(search(list, 4), -1);
            EXPECT_EQ(list.GetHeadPosition(0), nullptr);

            // The list is empty again, so 6 opens slot 0 and 1 then goes in front of it: -1 both
            // times. After that 6 is found at index 1.
            EXPECT_EQ(insert(list, 6), -1);
            EXPECT_EQ(insert(list, 1), -1);
            EXPECT_EQ(insert(list, 6), 1);
            EXPECT_EQ(keys(list), (std::vector<int>{1, 6}));
            // The new block has the initial size 3 again, not the size to which the four earlier
            // keys had made the old one grow.
            EXPECT_EQ(list.GetCapacity(), 3);
        }
        EXPECT_EQ(removals[1], 1);
        EXPECT_EQ(removals[6], 2);  // once before the reset, once at destruction
        EXPECT_EQ(removals[4], 1);
    }
    {
        // The same restart through direct indexing: with no block present, index 4 has to obtain
        // one larger than the initial size of 3.
        TrackedList list(3);
        insert(list, 1);
        list.clear();
        *list(4) = Tracked{9, &removals[9]};
        EXPECT_EQ(list.GetCount(), 5);
        EXPECT_EQ(list[4]->key, 9);
    }
    EXPECT_EQ(removals[9], 1);
    EXPECT_EQ(Tracked::unfilledRemovals, 0);
}

}  // namespace
