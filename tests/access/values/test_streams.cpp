// Segmented byte streams, the in-memory blob and the hexadecimal tables.

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "access/values/BinaryBlob.h"
#include "access/values/HexTables.h"
#include "access/values/Stream.h"

using namespace MorvexLibrary;

namespace {

// Exposes the sequential-read position and the chain.
class ProbeStream : public Stream {
public:
    // The segment where the next sequential read may resume, or null when there is none.
    Segment* remembered() const { return readSegment; }
    // The stream position of the remembered segment's first byte, not a position inside that
    // segment.
    int rememberedOffset() const { return readOffset; }
    Segment* first() const { return head; }
    // Makes clear() and the destructor leave the chain alone; used once another stream has taken
    // over the segments.
    void disown() { ownsSegments = false; }
    int segmentCount() const
    {
        int count = 0;
        for (Segment* segment = head; segment; segment = segment->next)
            ++count;
        return count;
    }
    // Gives the bytes used in each segment, not the bytes allocated, so spare capacity does not
    // show in the result.
    std::vector<int> segmentLengths() const
    {
        std::vector<int> lengths;
        for (Segment* segment = head; segment; segment = segment->next)
            lengths.push_back(segment->length);
        return lengths;
    }
};

// Sets a locale for the test's duration.
class LocaleScope {
public:
    // The name is copied into a string because a later setlocale call may overwrite the storage
    // behind the returned pointer.
    explicit LocaleScope(const char* name) : previous(setlocale(LC_CTYPE, nullptr))
    {
        ok = setlocale(LC_CTYPE, name) != nullptr;
    }
    ~LocaleScope() { setlocale(LC_CTYPE, previous.c_str()); }
    // False when the system lacks the locale. The old locale then stays in force, and the test has
    // to check this before relying on the new one.
    bool ok;

private:
    std::string previous;
};

// Thirty characters; the piece sizes given to fill must not add up to more. It outlives the
// streams of the tests, as reference mode requires.
const std::string sample = "The quick brown fox jumps over";

// A stream holding `sample` in pieces of the given sizes.
void fill(Stream& stream, const std::vector<int>& pieces, bool copy, int minSegment = 0)
{
    // Set before the first append, because copied segments take their minimum allocation from it.
    stream.setMinSegment(minSegment);
    int offset = 0;
    for (int piece : pieces) {
        stream.putSegment(piece, sample.data() + offset, copy);
        offset += piece;
    }
}

}  // namespace

TEST(Streams, ReferenceModeReadsAcrossPieces)
{
    char first[] = {'a', 'b', 'c'};
    char second[] = {'d', 'e'};
    ProbeStream stream;
    stream.putSegment(3, first, false);
    stream.putSegment(2, second, false);
    char buffer[8] = {0};
    // Starts at the last byte of the first piece and takes the other two from the second.
    EXPECT_EQ(stream.getSegment(2, 3, buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "cde");
    EXPECT_EQ(stream.getLength(), 5);
    EXPECT_EQ(stream.first()->address, first);  // nothing copied
    // A later change to the caller's array shows in the stream, which proves the reference and
    // also means the array must outlive it.
    first[2] = 'X';
    EXPECT_EQ(stream.getSegment(2, 1, buffer), 1);
    EXPECT_EQ(buffer[0], 'X');
}

TEST(Streams, CopyModeFillsTheTailFirst)
{
    // With no minimum size a copied segment has no spare room, so the second piece opens its own.
    ProbeStream noSpare;
    fill(noSpare, {3, 2}, true, 0);
    EXPECT_EQ(noSpare.segmentLengths(), (std::vector<int>{3, 2}));
    // The first segment gets eight bytes for three, and the next two bytes fit into the spare
    // part.
    ProbeStream spare;
    fill(spare, {3, 2}, true, 8);
    EXPECT_EQ(spare.segmentLengths(), (std::vector<int>{5}));
    ProbeStream overflow;
    fill(overflow, {3, 4, 9}, true, 8);  // 3 + 4 fill 7 of 8; 1 more there, then 8 in a new one
    EXPECT_EQ(overflow.segmentLengths(), (std::vector<int>{8, 8}));
    char buffer[32] = {0};
    EXPECT_EQ(overflow.getSegment(0, 16, buffer), 16);
    EXPECT_EQ(std::string(buffer), sample.substr(0, 16));
}

// Every range of every layout reads the same bytes as the flat text: reads across segment
// borders, at the end and beyond.
TEST(Streams, EveryRangeAcrossSegmentBorders)
{
    const std::vector<int> pieces = {3, 1, 4, 1, 5, 9, 2, 5};  // 30 bytes
    struct Layout {
        bool copy;
        int minSegment;
        bool sequential;
    } layouts[] = {{false, 0, false}, {true, 0, false}, {true, 7, false},
                   {false, 0, true},  {true, 4, true}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(std::to_string(layout.copy) + "/" + std::to_string(layout.minSegment) + "/" +
                     std::to_string(layout.sequential));
        Stream stream;
        fill(stream, pieces, layout.copy, layout.minSegment);
        // Both read modes must return the same bytes; the sequential one merely picks another
        // starting segment.
        stream.setConsecutiveRead(layout.sequential);
        ASSERT_EQ(stream.getLength(), 30);
        for (int offset = -1; offset <= 32; ++offset) {
            for (int length = -1; length <= 33; ++length) {
                char buffer[40];
                memset(buffer, '#', sizeof(buffer));
                int got = stream.getSegment(offset, length, buffer);
                // The model to compare with: nothing for a negative or past-the-end offset or a
                // length below 1, otherwise what is left. Offset 28 with length 33 gives 2.
                int expected = offset < 0 || length <= 0 || offset >= 30
                                   ? 0
                                   : std::min(length, 30 - offset);
                ASSERT_EQ(got, expected) << "offset " << offset << " length " << length;
                if (expected > 0) {
                    ASSERT_EQ(std::string(buffer, got), sample.substr(offset, got));
                }
                ASSERT_EQ(buffer[got], '#') << "wrote beyond what it reported";
            }
        }
        // Sequential reads in order, as a blob reader makes them.
        std::string read;
        // A step of 4 fits none of the segment borders evenly, so reads start inside segments. The
        // last one, at 28, returns two bytes.
        for (int offset = 0; offset < 30; offset += 4) {
            char buffer[4];
            int got = stream.getSegment(offset, 4, buffer);
            read.append(buffer, got);
        }
        EXPECT_EQ(read, sample);
    }
}

TEST(Streams, SequentialReadsResumeAtTheRememberedSegment)
{
    const char data[] = "0123456789abcdefghij";
    ProbeStream stream;
    stream.putSegment(10, data, false);
    stream.putSegment(10, data + 10, false);
    stream.setConsecutiveRead(true);
    Segment* second = stream.first()->next;
    char buffer[16];

    EXPECT_EQ(stream.getSegment(0, 10, buffer), 10);
    EXPECT_EQ(stream.remembered(), second);  // the first segment was taken whole
    // The first segment held positions 0 to 9, so its successor starts at 10.
    EXPECT_EQ(stream.rememberedOffset(), 10);

    EXPECT_EQ(stream.getSegment(10, 5, buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_EQ(stream.remembered(), second);  // only 5 of its bytes were taken
    EXPECT_EQ(stream.rememberedOffset(), 10);

    EXPECT_EQ(stream.getSegment(15, 5, buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "fghij");
    // This read reached the end of the segment but began in its middle, so the segment was not
    // taken whole and the position stays.
    EXPECT_EQ(stream.remembered(), second);

    // A read before the remembered segment starts again at the head.
    EXPECT_EQ(stream.getSegment(2, 3, buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "234");
    EXPECT_EQ(stream.remembered(), stream.first());

    // A read that takes the last segment whole leaves nothing remembered.
    EXPECT_EQ(stream.getSegment(10, 10, buffer), 10);
    EXPECT_EQ(stream.remembered(), nullptr);
}

TEST(Streams, StopCharacterEndsARead)
{
    ProbeStream stream;
    fill(stream, {5, 5, 20}, false);  // "The q" "uick " "brown fox jumps over"
    stream.setConsecutiveRead(true);
    char buffer[32];
    // The stop byte is delivered and counted: the b stands at index 10, so 11 bytes come back.
    EXPECT_EQ(stream.getSegment(0, 30, buffer, 'b'), 11);
    EXPECT_EQ(std::string(buffer, 11), "The quick b");
    // The third segment starts at position 10 and was taken only in part, so the following read at
    // 11 can resume there.
    EXPECT_EQ(stream.remembered(), stream.first()->next->next);
    EXPECT_EQ(stream.getSegment(11, 30, buffer, 'x'), 8);
    EXPECT_EQ(std::string(buffer, 8), "rown fox");
    EXPECT_EQ(stream.getSegment(0, 4, buffer, 'z'), 4);  // no stop byte: the length ends it
}

TEST(Streams, HexadecimalBothWays)
{
    ProbeStream stream;
    // The sizes are passed explicitly because the data contains a zero byte that would end a C
    // string.
    stream.putSegment(2, "\x00\xAB", true);
    stream.putSegment(1, "\xFF", true);
    char hex[8];
    memset(hex, '#', sizeof(hex));
    // The result counts source bytes, while twice as many characters are written: 3 bytes need 6
    // characters of room.
    EXPECT_EQ(stream.getSegmentToHexStr(0, 3, hex), 3);
    EXPECT_EQ(std::string(hex, 6), "00ABFF");
    EXPECT_EQ(hex[6], '#');  // no terminator

    for (int byte = 0; byte < 256; ++byte) {
        // The table holds two characters per byte value: 0xAB finds its A at index 342 and its B
        // at 343. The digit table must turn them back into 10 and 11.
        char text[3] = {conwBinToHexStr[2 * byte], conwBinToHexStr[2 * byte + 1], 0};
        char expected[3];
        snprintf(expected, sizeof(expected), "%02X", byte);
        ASSERT_STREQ(text, expected);
        ASSERT_EQ(charTableHexToDigit[static_cast<unsigned char>(text[0])], byte >> 4);
        ASSERT_EQ(charTableHexToDigit[static_cast<unsigned char>(text[1])], byte & 15);
    }
    EXPECT_EQ(charTableHexToDigit[static_cast<unsigned char>('f')], 15);
    // A character that is no digit maps to 0, just as '0' does, so this table cannot be used to
    // tell whether a text is valid.
    EXPECT_EQ(charTableHexToDigit[static_cast<unsigned char>('g')], 0);

    struct Case {
        // A left-over odd digit is dropped, so "4a4B5" gives two bytes. It must still be a
        // hexadecimal digit, which is why "4a4Bz" is refused.
        const char* text;
        const char* bytes;  // null: refused
        int byteCount;
    } cases[] = {
        {"4a4B5", "\x4A\x4B", 2}, {"00ff10", "\x00\xFF\x10", 3}, {"", "", 0},
        {"4G", nullptr, 0},       {"12 4", nullptr, 0},          {"abcx", nullptr, 0},
        {"4a4Bz", nullptr, 0},    {"0x41", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[16];
        // The conversion works in place, so it needs a writable copy of the literal. The bytes
        // take half the space of their digits and cannot outgrow it.
        strcpy(text, c.text);
        int length = static_cast<int>(strlen(text));
        char* result = stream.convStrHexToBinary(text, length);
        if (c.bytes) {
            // On success the caller gets its own pointer back, not a new allocation, so there is
            // nothing to free.
            EXPECT_EQ(result, text);
            EXPECT_EQ(std::string(text, c.byteCount), std::string(c.bytes, c.byteCount));
        } else {
            EXPECT_EQ(result, nullptr);
            EXPECT_STREQ(text, c.text);  // refused text is left as it was
        }
    }
    EXPECT_EQ(stream.convStrHexToBinary(nullptr, 4), nullptr);
}

TEST(Streams, BinaryUnitsAtAnyAlignment)
{
    Stream stream;
    stream.putSegment(2, "\x01\xFE", false);
    stream.putSegment(1, "A", false);
    unsigned char buffer[16];
    memset(buffer, 0xEE, sizeof(buffer));
    // Each byte becomes a two-byte unit, low byte first and high byte zero: 0xFE gives FE 00 with
    // no sign extension. Writing from an odd address rules out storing through an aligned 16-bit
    // pointer.
    EXPECT_EQ(stream.getSegmentToBinary(0, 3, buffer + 1), 3);  // odd address
    const unsigned char expected[] = {0xEE, 0x01, 0x00, 0xFE, 0x00, 0x41, 0x00, 0xEE};
    // The comparison includes the marker bytes on both sides of the six written ones.
    EXPECT_EQ(memcmp(buffer, expected, sizeof(expected)), 0);
}

TEST(Streams, WideTextAcrossSegmentBorders)
{
    // The bytes are decoded by the rules of the current LC_CTYPE locale, so the test must set a
    // UTF-8 one and is skipped where none exists.
    LocaleScope locale("C.UTF-8");
    if (!locale.ok)
        GTEST_SKIP() << "no UTF-8 locale";
    // a, e-acute (2 bytes), euro sign (3 bytes), a character beyond the BMP (4 bytes), z
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    // The four-byte character takes two units, the surrogate pair D83D DE00, so 11 bytes become 6
    // units.
    const std::vector<SQLWCHAR> units = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 'z'};
    // Every split point is tried, also those inside a character, so a sequence begun in one
    // segment has to be completed from the next.
    for (size_t split = 0; split <= text.size(); ++split) {
        SCOPED_TRACE(split);
        Stream stream;
        if (split > 0)
            stream.putSegment(static_cast<int>(split), text.data(), false);
        if (split < text.size())
            stream.putSegment(static_cast<int>(text.size() - split), text.data() + split, false);
        std::vector<SQLWCHAR> buffer(text.size() + 2, 0xEEEE);
        // Returns the bytes consumed, 11, and not the units written.
        int consumed = stream.getSegmentW(0, static_cast<int>(text.size()), buffer.data());
        EXPECT_EQ(consumed, static_cast<int>(text.size()));
        EXPECT_EQ(std::vector<SQLWCHAR>(buffer.begin(), buffer.begin() + units.size()), units);
        // No terminator is written: the unit behind the text keeps its fill value.
        EXPECT_EQ(buffer[units.size()], 0xEEEE);
    }

    // An invalid sequence stops the conversion after the characters before it.
    Stream invalid;
    invalid.putSegment(4, "ab\xFFz", false);
    SQLWCHAR buffer[8];
    // The byte 0xFF cannot occur in UTF-8. The result of 2 tells the caller where the reading
    // stopped.
    EXPECT_EQ(invalid.getSegmentW(0, 4, buffer), 2);
    EXPECT_EQ(buffer[0], 'a');
    EXPECT_EQ(buffer[1], 'b');

    // A character begun but not ended within the range is not written.
    Stream pair;
    // The literal is split because an a directly after \x80 would be read as another hexadecimal
    // digit.
    pair.putSegment(5, "\xF0\x9F\x98\x80" "a", false);
    SQLWCHAR small[3] = {0xEEEE, 0xEEEE, 0xEEEE};
    // One byte of a four-byte character consumes nothing, so a caller that waits for progress
    // needs a longer range.
    EXPECT_EQ(pair.getSegmentW(0, 1, small), 0);
    EXPECT_EQ(small[0], 0xEEEE);
}

TEST(Streams, PositionLookupsAndWholeText)
{
    ProbeStream stream;
    fill(stream, {4, 6}, false);
    EXPECT_EQ(stream.getSegment(0), sample.data());
    // The single-argument form returns a pointer into the segment itself, here into sample,
    // because the pieces are referenced.
    EXPECT_EQ(stream.getSegment(5), sample.data() + 5);
    EXPECT_EQ(stream.getSegment(10), nullptr);
    EXPECT_EQ(stream.getSegment(-1), nullptr);
    EXPECT_EQ(stream.getSegmentLength(0), 4);
    // Counts from the position to the end of its segment: position 5 lies in the segment covering
    // 4 to 9, which leaves five bytes.
    EXPECT_EQ(stream.getSegmentLength(5), 5);
    EXPECT_EQ(stream.getSegmentLength(10), 0);
    char* whole = stream.getString();
    EXPECT_STREQ(whole, sample.substr(0, 10).c_str());
    // getString allocates a new array, and the caller has to release it with delete[].
    delete[] whole;

    Stream text;
    text.putSegment("abc");
    text.putSegment("");
    // A null or empty text adds nothing, so the two real pieces stay adjacent in the joined
    // string.
    text.putSegment(static_cast<const char*>(nullptr));
    text.putSegment("de");
    char* joined = text.getString();
    EXPECT_STREQ(joined, "abcde");
    delete[] joined;
}

TEST(Streams, AttachAndClearOwnership)
{
    ProbeStream owner;
    fill(owner, {3, 4, 5}, true);
    {
        ProbeStream reader;
        // With false the reader shares the chain without owning it, so the owner must stay alive
        // and unchanged while the reader is used.
        reader.attach(&owner, false);
        EXPECT_EQ(reader.getLength(), 12);
        reader.clear();  // not its chain: left intact
        EXPECT_EQ(reader.getLength(), 12);
        EXPECT_EQ(owner.segmentCount(), 3);
        char buffer[12];
        EXPECT_EQ(reader.getSegment(0, 12, buffer), 12);
        EXPECT_EQ(std::string(buffer, 12), sample.substr(0, 12));
    }  // the reader's destructor frees nothing
    EXPECT_EQ(owner.getSegmentLength(0), 3);

    // Ownership handed over, including the inline first segment of a reference-mode stream:
    // the new owner frees each allocated segment once and never the other's inline one.
    ProbeStream source;
    fill(source, {2, 3}, false);
    ProbeStream taker;
    taker.attach(&source, true);
    // Until this call both streams count as owners, and the segments would be freed twice when
    // both are destroyed.
    source.disown();  // the source no longer frees what it handed over
    EXPECT_EQ(taker.getLength(), 5);
    taker.clear();
    EXPECT_EQ(taker.getLength(), 0);
    // The chain pointer must be reset together with the length, or a later append would follow
    // freed segments.
    EXPECT_EQ(taker.first(), nullptr);
}

TEST(Streams, ClearKeepsTheStreamUsable)
{
    ProbeStream stream;
    fill(stream, {3, 3}, true);
    stream.clear();
    EXPECT_EQ(stream.getLength(), 0);
    // A position lookup on an empty stream answers 0 instead of following a missing first segment.
    EXPECT_EQ(stream.getSegmentLength(0), 0);
    char data[] = "xyz";
    stream.putSegment(3, data, false);  // the next first append fixes the mode again
    EXPECT_EQ(stream.first()->address, data);
    EXPECT_EQ(stream.getLength(), 3);
}

TEST(Streams, LengthBeyondIntIsRefused)
{
    static const char byte = 'x';
    Stream stream;
    // One real byte is enough for a huge claimed size because reference mode stores just the
    // address and the length. Reading or copying this stream would run past it.
    stream.putSegment(INT_MAX - 10, &byte, false);  // reference mode reads nothing
    EXPECT_THROW(stream.putSegment(11, &byte, false), std::length_error);
    // The refused append leaves the length unchanged, so the check has to come before the stream
    // is modified.
    EXPECT_EQ(stream.getLength(), INT_MAX - 10);
    // Ten more bytes reach INT_MAX exactly, which is still allowed; the 11 tried above were one
    // too many.
    stream.putSegment(10, &byte, false);
    EXPECT_EQ(stream.getLength(), INT_MAX);
    stream.putSegment(0, &byte, false);  // empty appends change nothing
    stream.putSegment(-5, &byte, false);
    EXPECT_EQ(stream.getLength(), INT_MAX);
}

TEST(Streams, SetSegmentInCopyModeOwnsItsCopy)
{
    ProbeStream stream;
    // Gives the first segment ample spare room, which the replacement below must not appear to
    // inherit.
    stream.setMinSegment(64);
    stream.putSegment(3, "abc", true);
    char data[] = "WXYZ";
    stream.setSegment(stream.first(), 4, data);
    // Changing the source afterwards shows whether setSegment kept a copy or the caller's address.
    data[0] = '!';
    EXPECT_EQ(stream.getLength(), 7);  // the size is added to the length
    char buffer[8] = {0};
    EXPECT_EQ(stream.getSegment(0, 4, buffer), 4);
    EXPECT_STREQ(buffer, "WXYZ");
    stream.putSegment(2, "12", true);  // must not be written into the 4-byte copy
    // A second segment proves that the old capacity of 64 was dropped with the old data; otherwise
    // the two bytes would have been written past the copy.
    EXPECT_EQ(stream.segmentCount(), 2);
}

TEST(BinaryBlobs, LongSegmentsAndReadCounting)
{
    std::vector<char> data(40000);
    // Multiplying by 7 and keeping the low byte gives a pattern that repeats after 256 bytes.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    // Created on the heap with one reference and given back through release(), not delete.
    BinaryBlob* blob = new BinaryBlob();
    blob->putLongSegment(40000, data.data());
    EXPECT_EQ(blob->length(), 40000);
    std::vector<int> pieces;
    // No step expression: the offset advances by the length just found, and a length of 0 past the
    // end stops the loop.
    for (int offset = 0; blob->getSegmentLength(offset) > 0;) {
        pieces.push_back(blob->getSegmentLength(offset));
        // The qualified call reaches the base class version, so both must return the same address.
        EXPECT_EQ(blob->getSegment(offset), blob->Stream::getSegment(offset));
        offset += pieces.back();
    }
    // 40000 bytes are cut into segments of at most 16384: two full ones and the remaining 7232.
    EXPECT_EQ(pieces, (std::vector<int>{16384, 16384, 7232}));

    std::vector<char> read(40000);
    EXPECT_EQ(blob->getBytes(0, 30000, read.data()), 30000);
    // Asks for 20000 bytes with 10000 left, so a short count marks the end of the data.
    EXPECT_EQ(blob->getBytes(30000, 20000, read.data() + 30000), 10000);
    EXPECT_EQ(read, data);
    EXPECT_EQ(blob->getOffset(), 40000);
    char hex[4];
    EXPECT_EQ(blob->getHexString(1, 2, hex), 2);
    EXPECT_EQ(std::string(hex, 4), "070E");
    // The offset is a running total of bytes delivered by the blob's own read methods, not a
    // position. It grows by 2 source bytes, not 4 characters, and so passes the blob's length.
    EXPECT_EQ(blob->getOffset(), 40002);
    char plain[2];
    EXPECT_EQ(blob->getSegment(0, 2, plain), 2);  // the stream's read does not count
    EXPECT_EQ(blob->getOffset(), 40002);
    blob->clear();
    EXPECT_EQ(blob->getOffset(), 0);
    EXPECT_EQ(blob->length(), 0);
    blob->release();

    BinaryBlob* exact = new BinaryBlob();
    // A size of exactly one full segment must not leave an empty second one behind it.
    exact->putLongSegment(16384, data.data());
    EXPECT_EQ(exact->getSegmentLength(0), 16384);
    EXPECT_EQ(exact->getSegmentLength(16383), 1);
    EXPECT_EQ(exact->getSegmentLength(16384), 0);
    exact->release();
}

TEST(BinaryBlobs, KindsReferencesAndServerOperations)
{
    BinaryBlob* blob = new BinaryBlob();
    EXPECT_TRUE(blob->isBlob());  // a plain in-memory blob is binary
    // The kind is a plain field that the three queries read, so it can be changed on an existing
    // blob.
    blob->blobType = BinaryBlob::textBlob;
    EXPECT_TRUE(blob->isClob());
    blob->blobType = BinaryBlob::arrayBlob;
    EXPECT_TRUE(blob->isArray());
    EXPECT_FALSE(blob->isBlob());

    blob->addRef();
    // Creation and addRef make two references; release returns the number still held.
    EXPECT_EQ(blob->release(), 1);

    blob->putSegment(2, "ab", true);
    char buffer[8];
    int actual = -1;
    // An in-memory blob has no server to fetch from, so the direct calls return false. They still
    // set the count to 0, which the -1 put in beforehand makes visible.
    EXPECT_FALSE(blob->directFetchBlob(buffer, 8, actual));
    EXPECT_EQ(actual, 0);
    actual = -1;
    EXPECT_FALSE(blob->directGetSegmentToHexStr(buffer, 4, actual));
    EXPECT_EQ(actual, 0);
    char id[8] = {0};
    blob->writeBlob(id);
    blob->writeBlob(id, buffer, 2);
    blob->directCreateBlob(id);
    blob->directCloseBlob();
    // A null connection is accepted because binding does nothing for data held in memory.
    blob->bind(nullptr, id);
    EXPECT_EQ(blob->length(), 2);  // none of them touches the data

    SQLWCHAR wide[2];
    EXPECT_EQ(blob->getBytesW(0, 2, wide), 2);
    EXPECT_EQ(wide[0], 'a');
    unsigned char units[4];
    // Two bytes become two units of two bytes each, so the target needs four bytes.
    EXPECT_EQ(blob->getBinary(0, 2, units), 2);
    EXPECT_EQ(units[0], 'a');
    EXPECT_EQ(units[1], 0);
    // Gives back the last reference, after which the pointer must not be used.
    EXPECT_EQ(blob->release(), 0);
}
