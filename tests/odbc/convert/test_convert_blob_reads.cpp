// Blob and array columns read piece by piece through server blobs of the test client library:
// text and binary blobs of 100,000 bytes read as narrow, wide, hexadecimal and binary pieces of
// every buffer size (each length cell, each return code, the value reassembled), multibyte text
// whose wide pieces never split a character, bound columns read directly, static-cursor rows,
// rows changing, NULLs, the fixed-size family, and arrays bounded by their data.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/Factories.h"
#include "access/connection/IscConnection.h"
#include "access/statements/IscBlob.h"
#include "access/statements/IscStatement.h"
#include "access/values/BinaryBlob.h"
#include "tests/support/AttachTestSupport.h"
#include "tests/support/ReadTestSupport.h"

using namespace readtest;
using attachtest::client;
using MorvexLibrary::IscBlob;

namespace {

// Text of `size` bytes in which no run repeats at a piece size the tests use.
std::string textOf(size_t size)
{
    std::string text;
    text.reserve(size);
    unsigned state = 12345;
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        text += static_cast<char>('a' + (state >> 16) % 26);
    }
    return text;
}

std::string bytesOf(size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

std::string hexOf(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string widened(const std::string& ascii)
{
    return utf16(std::u32string(ascii.begin(), ascii.end()));
}

// An array value as the conversions see it: its text form made on request, its elements' bytes.
// Reads of the elements beyond their data are counted.
class FakeArray : public MorvexLibrary::BinaryBlob {
public:
    FakeArray(std::string text, std::string elements)
        : text(std::move(text)), elements(std::move(elements))
    {
        blobType = arrayBlob;
    }
    int length() override { return static_cast<int>(elements.size()); }
    int getLength() override
    {
        if (!textReady) {
            Stream::putSegment(static_cast<int>(text.size()), text.data(), true);
            textReady = true;
        }
        return Stream::getLength();
    }
    int getBinary(int offset, int count, void* buffer) override
    {
        if (offset < 0 || offset + count > static_cast<int>(elements.size()))
            ++overreads;
        int available = static_cast<int>(elements.size()) - offset;
        int copied = count < available ? count : available;
        if (copied > 0)
            std::memcpy(buffer, elements.data() + offset, copied);
        total += count;
        return count;
    }
    void bind(MorvexLibrary::Statement*, char*) override
    {
        ++binds;
        clear();
        textReady = false;
    }

    std::string text;
    std::string elements;
    bool textReady = false;
    int binds = 0;
    int overreads = 0;
};

class BlobReadTest : public ReadTest {
protected:
    void SetUp() override
    {
        connection = static_cast<MorvexLibrary::IscConnection*>(createConnection());
        attachtest::Props props({{"user", "SYSDBA"}});
        connection->openDatabase("/data/ref.db", props);
        server = static_cast<MorvexLibrary::IscStatement*>(connection->createStatement());
        statement.server = server;
    }

    void TearDown() override
    {
        releaseColumns();
        if (server)
            server->release();
        if (connection)
            connection->release();
    }

    // A column over a server blob stored in the test client library (segments of 16384 bytes,
    // as the server writes them), with the Blob object the column description makes for it.
    DescRecord* serverBlob(const std::string& data, bool text, bool null = false)
    {
        ISC_QUAD id = testclient::storeBlob(client(), data, 16384);
        IscBlob* blob = new IscBlob;
        blob->setType(text ? isc_blob_text : 0);
        blob->setMinSegment(IscBlob::segmentSize);
        blob->setConsecutiveRead(true);
        return blobColumn(blob, &id, sizeof id, SQL_C_BINARY, null);
    }

    // Reads the value whole and checks every piece: each length cell tells what was still to
    // come before its piece (`exactLengths`: exactly, in the target's bytes), each piece but
    // the last is "01004", the last SQL_SUCCESS, then SQL_NO_DATA.
    void expectPieces(DescRecord* column, short cType, SQLLEN size, const std::string& expected,
                      int unitBytes)
    {
        SCOPED_TRACE("c type " + std::to_string(cType) + " buffer " + std::to_string(size));
        AppBuffer& out = buffer(cType, size);
        const bool terminated = cType != SQL_C_BINARY;
        Pieces pieces = readAll(column, out, unitBytes, terminated, 500000);
        ASSERT_FALSE(pieces.codes.empty());
        ASSERT_EQ(SQL_NO_DATA, pieces.codes.back());
        EXPECT_EQ(expected.size(), pieces.value.size());
        EXPECT_TRUE(expected == pieces.value);
        EXPECT_TRUE(pieces.guardsIntact);
        size_t delivered = 0;
        bool lengthsExact = true;
        bool codesRight = true;
        for (size_t i = 0; i < pieces.lengths.size(); ++i) {
            lengthsExact = lengthsExact &&
                           pieces.lengths[i] == static_cast<SQLLEN>(expected.size() - delivered);
            codesRight = codesRight && pieces.codes[i] == (i + 1 < pieces.lengths.size() ? 1 : 0);
            delivered += pieces.sizes[i];
        }
        EXPECT_TRUE(lengthsExact);
        EXPECT_TRUE(codesRight);
    }

    MorvexLibrary::IscConnection* connection = nullptr;
    MorvexLibrary::IscStatement* server = nullptr;
    testclient::TestClientReset reset{client()};
};

constexpr size_t blobSize = 100000;

}  // namespace

TEST_F(BlobReadTest, TextBlobInPiecesOfEverySize)
{
    const std::string value = textOf(blobSize);
    const SQLLEN exact = static_cast<SQLLEN>(value.size());
    for (SQLLEN size : {SQLLEN(2), SQLLEN(17), exact, exact + 1})
        expectPieces(serverBlob(value, true), SQL_C_CHAR, size, value, 1);
    const std::string wide = widened(value);
    const SQLLEN wideExact = static_cast<SQLLEN>(wide.size());
    for (SQLLEN size : {SQLLEN(4), SQLLEN(17), wideExact, wideExact + 1, wideExact + 2})
        expectPieces(serverBlob(value, true), SQL_C_WCHAR, size, wide, 2);
    for (SQLLEN size : {SQLLEN(1), SQLLEN(2), SQLLEN(17), exact, exact + 1})
        expectPieces(serverBlob(value, true), SQL_C_BINARY, size, value, 1);
}

TEST_F(BlobReadTest, BinaryBlobAsHexadecimalTextAndAsBytes)
{
    const std::string value = bytesOf(blobSize);
    const std::string hex = hexOf(value);
    const SQLLEN hexExact = static_cast<SQLLEN>(hex.size());
    // Every piece holds whole bytes: 17 bytes of room give 16 digits.
    for (SQLLEN size : {SQLLEN(3), SQLLEN(6), SQLLEN(17), hexExact, hexExact + 1})
        expectPieces(serverBlob(value, false), SQL_C_CHAR, size, hex, 1);
    const std::string wideHex = widened(hex);
    for (SQLLEN size : {SQLLEN(6), SQLLEN(17), static_cast<SQLLEN>(wideHex.size()),
                        static_cast<SQLLEN>(wideHex.size()) + 2})
        expectPieces(serverBlob(value, false), SQL_C_WCHAR, size, wideHex, 2);
    const SQLLEN exact = static_cast<SQLLEN>(value.size());
    for (SQLLEN size : {SQLLEN(1), SQLLEN(2), SQLLEN(17), exact, exact + 1})
        expectPieces(serverBlob(value, false), SQL_C_BINARY, size, value, 1);
}

// Buffers too small for a unit (a byte and a terminator, two digits, a wide unit and its
// terminator) are told the length with "01004" at every call, and never SQL_SUCCESS.
TEST_F(BlobReadTest, BuffersTooSmallForAUnitNeverEndTheRead)
{
    struct Case {
        const char* name;
        bool text;
        short cType;
        SQLLEN size;
        SQLLEN length;
    };
    const std::vector<Case> cases = {
        {"narrow 1", true, SQL_C_CHAR, 1, 100},
        {"narrow 0", true, SQL_C_CHAR, 0, 100},
        {"hex 1", false, SQL_C_CHAR, 1, 200},
        {"hex 2", false, SQL_C_CHAR, 2, 200},
        {"wide 2", true, SQL_C_WCHAR, 2, 200},
        {"wide 3", true, SQL_C_WCHAR, 3, 200},
        {"wide 1", true, SQL_C_WCHAR, 1, 200},
        {"binary 0", true, SQL_C_BINARY, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescRecord* column = serverBlob(textOf(100), c.text);
        AppBuffer& out = buffer(c.cType, c.size);
        ConversionFunction read = choose(column, &out.record);
        for (int round = 0; round < 3; ++round) {
            out.refill();
            statement.clearErrors();
            EXPECT_EQ(1, call(read, column, &out.record));
            EXPECT_EQ("01004", statement.states());
            EXPECT_EQ(c.length, out.indicator);
        }
    }
}

// Wide pieces of multibyte text end on whole characters, whatever the buffer and wherever the
// server's segments end.
TEST_F(BlobReadTest, WidePiecesOfMultibyteTextNeverSplitACharacter)
{
    std::u32string characters;
    const char32_t samples[] = {U'a', U'\u00e9', U'\u20ac', U'\U0001F600', U'\u4e2d', U'z'};
    size_t bytes = 0;
    for (size_t i = 0; bytes < blobSize; ++i) {
        char32_t c = samples[(i * 5 + i / 7) % 6];
        characters += c;
        bytes += utf8(std::u32string(1, c)).size();
    }
    const std::string value = utf8(characters);
    const std::string expected = utf16(characters);
    for (SQLLEN size : {6, 7, 17, 4096, 65536}) {
        SCOPED_TRACE(size);
        DescRecord* column = serverBlob(value, true);
        AppBuffer& out = buffer(SQL_C_WCHAR, size);
        ConversionFunction read = choose(column, &out.record);
        std::string all;
        bool wholeCharacters = true;
        int code = 0;
        for (int calls = 0; calls < 200000; ++calls) {
            out.refill();
            statement.clearErrors();
            code = call(read, column, &out.record);
            if (code != 1 && code != 0)
                break;
            size_t units = 0;
            while (out.bytes[2 * units] || out.bytes[2 * units + 1])
                ++units;
            if (units > 0) {
                SQLWCHAR last;
                std::memcpy(&last, &out.bytes[2 * (units - 1)], 2);
                wholeCharacters = wholeCharacters && !(last >= 0xD800 && last <= 0xDBFF);
            }
            all += out.written(2 * units);
            if (code == 0) {
                EXPECT_EQ(static_cast<SQLLEN>(2 * units), out.indicator);
            }
        }
        EXPECT_EQ(SQL_NO_DATA, code);
        EXPECT_TRUE(wholeCharacters);
        EXPECT_TRUE(expected == all);
    }
}

// A bound column reads its first piece straight from the server blob at every row, and a later
// SQLGetData of the same row reads the whole value from its beginning.
TEST_F(BlobReadTest, BoundColumnsReadDirectlyThenSqlGetDataReadsTheWholeValue)
{
    const std::string value = textOf(blobSize);
    DescRecord* column = serverBlob(value, true);
    AppBuffer& bound = buffer(SQL_C_CHAR, 64);
    ConversionFunction read = choose(column, &bound.record);
    convert.boundColumnMode = true;
    for (int round = 0; round < 2; ++round) {
        bound.refill();
        statement.clearErrors();
        EXPECT_EQ(1, call(read, column, &bound.record));
        EXPECT_EQ("01004", statement.states());
        EXPECT_EQ(static_cast<SQLLEN>(blobSize), bound.indicator);
        EXPECT_EQ(value.substr(0, 63) + std::string(1, '\0'), bound.written(64));
    }
    // Opened, asked for its length, read for one piece and closed, at each row.
    EXPECT_EQ(2, attachtest::calls("isc_open_blob2"));
    EXPECT_EQ(2, attachtest::calls("isc_blob_info"));
    EXPECT_EQ(2, attachtest::calls("isc_close_blob"));
    EXPECT_EQ(2, attachtest::calls("isc_get_segment"));
    convert.boundColumnMode = false;
    expectPieces(column, SQL_C_CHAR, 40000, value, 1);

    // A bound buffer with room for nothing reads nothing; SQLGetData still gets every byte.
    DescRecord* next = serverBlob(value, true);
    AppBuffer& tiny = buffer(SQL_C_CHAR, 1);
    convert.boundColumnMode = true;
    EXPECT_EQ(1, call(choose(next, &tiny.record), next, &tiny.record));
    EXPECT_EQ(static_cast<SQLLEN>(blobSize), tiny.indicator);
    convert.boundColumnMode = false;
    expectPieces(next, SQL_C_CHAR, 65536, value, 1);

    // A binary blob bound as text: the first bytes as hexadecimal digits.
    DescRecord* binary = serverBlob(bytesOf(100), false);
    AppBuffer& hex = buffer(SQL_C_CHAR, 10);
    convert.boundColumnMode = true;
    EXPECT_EQ(1, call(choose(binary, &hex.record), binary, &hex.record));
    EXPECT_EQ(200, hex.indicator);
    EXPECT_EQ(hexOf(bytesOf(100)).substr(0, 8) + std::string(1, '\0'), hex.written(9));
    // A wide bound column of a short value: the whole value and its own length.
    DescRecord* shortText = serverBlob("hello", true);
    AppBuffer& wide = buffer(SQL_C_WCHAR, 64);
    EXPECT_EQ(0, call(choose(shortText, &wide.record), shortText, &wide.record));
    EXPECT_EQ(10, wide.indicator);
    EXPECT_EQ(widened("hello") + std::string(2, '\0'), wide.written(12));
    convert.boundColumnMode = false;
}

// Over the static cursor the row holds the blob already read: it is taken, not read again.
TEST_F(BlobReadTest, StaticCursorRowsHoldTheirBlobs)
{
    const std::string value = textOf(5000);
    ISC_QUAD id = testclient::storeBlob(client(), value, 16384);
    IscBlob* held = new IscBlob;
    held->setType(isc_blob_text);
    held->bind(server, reinterpret_cast<char*>(&id));
    ASSERT_EQ(5000, held->length());  // read whole, as the static cursor does
    const int opened = attachtest::calls("isc_open_blob2");

    IscBlob* reader = new IscBlob;
    reader->setType(isc_blob_text);
    DescRecord* column = blobColumn(reader, &held, sizeof held);
    statement.staticRows = true;
    AppBuffer& out = buffer(SQL_C_CHAR, 1001);
    expectPieces(column, SQL_C_CHAR, 1001, value, 1);
    ++statement.row;
    convert.boundColumnMode = true;
    out.refill();
    EXPECT_EQ(1, call(choose(column, &out.record), column, &out.record));
    EXPECT_EQ(value.substr(0, 1000), out.written(1000));
    convert.boundColumnMode = false;
    EXPECT_EQ(opened, attachtest::calls("isc_open_blob2"));
    held->release();
}

TEST_F(BlobReadTest, AnotherRowReadsItsOwnBlob)
{
    const std::string first = textOf(300);
    const std::string second = "the second row's text";
    ISC_QUAD secondId = testclient::storeBlob(client(), second, 0);
    DescRecord* column = serverBlob(first, true);
    AppBuffer& out = buffer(SQL_C_CHAR, 101);
    ConversionFunction read = choose(column, &out.record);
    EXPECT_EQ(1, call(read, column, &out.record));
    EXPECT_EQ(first.substr(0, 100), out.written(100));
    // The next row: its id in the column's slot.
    std::memcpy(column->dataPtr, &secondId, sizeof secondId);
    ++statement.row;
    out.refill();
    EXPECT_EQ(0, call(read, column, &out.record));
    EXPECT_EQ(static_cast<SQLLEN>(second.size()), out.indicator);
    EXPECT_EQ(second + std::string(1, '\0'), out.written(second.size() + 1));
    EXPECT_EQ(SQL_NO_DATA, call(read, column, &out.record));
    // Read again in the same row after SQL_NO_DATA: from its beginning.
    out.refill();
    EXPECT_EQ(0, call(read, column, &out.record));
    EXPECT_EQ(second + std::string(1, '\0'), out.written(second.size() + 1));
}

TEST_F(BlobReadTest, NullAndMissingBlobs)
{
    for (short cType : {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_SLONG}) {
        SCOPED_TRACE(cType);
        DescRecord* column = serverBlob("x", true, true);
        AppBuffer& out = buffer(cType, 16);
        EXPECT_EQ(0, call(choose(column, &out.record), column, &out.record));
        EXPECT_EQ(SQL_NULL_DATA, out.indicator);
        EXPECT_EQ(0, out.bytes[0]);
    }
    // A column without a blob object delivers nothing, with the length 0.
    ISC_QUAD id{};
    DescRecord* bare = blobColumn(nullptr, &id, sizeof id);
    AppBuffer& out = buffer(SQL_C_CHAR, 16);
    EXPECT_EQ(0, call(choose(bare, &out.record), bare, &out.record));
    EXPECT_EQ(0, out.indicator);
    EXPECT_EQ(pattern, out.bytes[0]);
}

// The first bytes of a blob as a fixed-size number, at every call, whatever the buffer length.
TEST_F(BlobReadTest, FixedSizeTargetsTakeTheFirstBytes)
{
    struct Case {
        const char* name;
        std::string blob;
        short cType;
        SQLLEN bufferLength;
        std::string expected;  // the target's bytes after the call
        SQLLEN indicator;
        int rc;
    };
    const std::string kept(1, static_cast<char>(pattern));
    const std::vector<Case> cases = {
        {"3 bytes as long", "\x01\x02\x03", SQL_C_SLONG, 4, "\x01\x02\x03" + kept, 4, 0},
        {"4 bytes as long", "\x01\x02\x03\x04", SQL_C_SLONG, 4, "\x01\x02\x03\x04", 4, 0},
        {"8 bytes as long", "\x01\x02\x03\x04\x05\x06\x07\x08", SQL_C_SLONG, 4,
         "\x01\x02\x03\x04" + kept, 4, 1},
        {"buffer length 0", "\x01\x02\x03\x04", SQL_C_SLONG, 0, "\x01\x02\x03\x04", 4, 0},
        {"as short", "\x05\x06\x07", SQL_C_SSHORT, 2, "\x05\x06" + kept, 2, 1},
        {"as tinyint", "\x09", SQL_C_STINYINT, 1, "\x09" + kept, 1, 0},
        {"as double", "12345678", SQL_C_DOUBLE, 8, "12345678", 8, 0},
        {"as bigint", "123456789", SQL_C_SBIGINT, 8, "12345678" + kept, 8, 1},
        {"as float", "abcd", SQL_C_FLOAT, 4, "abcd", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DescRecord* column = serverBlob(c.blob, false);
        AppBuffer& out = buffer(c.cType, c.bufferLength);
        ConversionFunction read = choose(column, &out.record);
        for (int round = 0; round < 2; ++round) {
            out.refill();
            statement.clearErrors();
            EXPECT_EQ(c.rc, call(read, column, &out.record));
            EXPECT_EQ(c.rc ? "01004" : "", statement.states());
            EXPECT_EQ(c.expected, out.written(c.expected.size()));
            EXPECT_EQ(c.indicator, out.indicator);
        }
    }
    // An empty blob: nothing, then SQL_NO_DATA.
    DescRecord* empty = serverBlob("", false);
    AppBuffer& out = buffer(SQL_C_SLONG, 4);
    ConversionFunction read = choose(empty, &out.record);
    EXPECT_EQ(0, call(read, empty, &out.record));
    EXPECT_EQ(SQL_NO_DATA, call(read, empty, &out.record));
}

// An array column reads as its text form, or as its elements' bytes: never beyond its data.
TEST_F(BlobReadTest, ArraysReadAsTextOrAsTheirElements)
{
    const std::string textForm = "{100,101,102,103,104,105}";
    std::string elements;
    for (int v = 100; v <= 105; ++v)
        elements.append(reinterpret_cast<const char*>(&v), 4);
    ISC_QUAD id{};
    auto arrayColumn = [&](FakeArray*& array) {
        array = new FakeArray(textForm, elements);
        DescRecord* column = blobColumn(array, &id, sizeof id, SQL_C_CHAR);
        column->type = SQL_VARCHAR;
        return column;
    };
    FakeArray* array;
    DescRecord* column = arrayColumn(array);
    expectPieces(column, SQL_C_CHAR, 6, textForm, 1);
    EXPECT_EQ(1, array->binds);
    column = arrayColumn(array);
    expectPieces(column, SQL_C_WCHAR, 10, widened(textForm), 2);
    column = arrayColumn(array);
    expectPieces(column, SQL_C_BINARY, 64, elements, 1);
    column = arrayColumn(array);
    expectPieces(column, SQL_C_BINARY, 5, elements, 1);
    EXPECT_EQ(0, array->overreads);

    // Bound: the text form from the array object, never a direct blob read.
    column = arrayColumn(array);
    AppBuffer& out = buffer(SQL_C_CHAR, 64);
    convert.boundColumnMode = true;
    EXPECT_EQ(0, call(choose(column, &out.record), column, &out.record));
    convert.boundColumnMode = false;
    EXPECT_EQ(textForm + std::string(1, '\0'), out.written(textForm.size() + 1));
    EXPECT_EQ(0, attachtest::calls("isc_open_blob2"));

    // An array is no number.
    column = arrayColumn(array);
    AppBuffer& number = buffer(SQL_C_SLONG, 4);
    statement.clearErrors();
    EXPECT_EQ(-1, call(choose(column, &number.record), column, &number.record));
    EXPECT_EQ("07006", statement.states());
}

TEST_F(BlobReadTest, BlobColumnsChooseTheirReaders)
{
    using C = OdbcConvert;
    struct Case {
        short cType;
        ConversionFunction expected;
    };
    const std::vector<Case> cases = {
        {SQL_C_CHAR, &C::convBlobToString},    {SQL_C_WCHAR, &C::convBlobToStringW},
        {SQL_C_BINARY, &C::convBlobToBlob},    {SQL_C_SLONG, &C::convBlobToLong},
        {SQL_C_SSHORT, &C::convBlobToShort},   {SQL_C_STINYINT, &C::convBlobToTinyInt},
        {SQL_C_SBIGINT, &C::convBlobToBigint}, {SQL_C_FLOAT, &C::convBlobToFloat},
        {SQL_C_DOUBLE, &C::convBlobToDouble},  {SQL_C_TYPE_DATE, &C::notYetImplemented},
        {SQL_C_GUID, &C::notYetImplemented},   {SQL_C_NUMERIC, &C::notYetImplemented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cType);
        DescRecord* column = serverBlob("x", true);
        AppBuffer& out = buffer(c.cType, 16);
        EXPECT_TRUE(choose(column, &out.record) == c.expected);
    }
}

// A text blob with bytes that make no character: the pieces before them, then an empty last
// piece, then SQL_NO_DATA; never a read that goes on for ever.
TEST_F(BlobReadTest, WideReadsOfABlobEndAtBytesThatMakeNoCharacter)
{
    const std::string head = textOf(5000);
    DescRecord* column = serverBlob(head + "\xFF\xFE" + textOf(3000), true);
    AppBuffer& out = buffer(SQL_C_WCHAR, 1002);
    ConversionFunction read = choose(column, &out.record);
    std::string all;
    int code = 0;
    int calls = 0;
    for (; calls < 100; ++calls) {
        out.refill();
        code = call(read, column, &out.record);
        if (code != 0 && code != 1)
            break;
        size_t units = 0;
        while (out.bytes[2 * units] || out.bytes[2 * units + 1])
            ++units;
        all += out.written(2 * units);
    }
    EXPECT_EQ(SQL_NO_DATA, code);
    EXPECT_EQ(11, calls);  // ten pieces of 500 units, the empty last piece
    EXPECT_TRUE(widened(head) == all);
}
