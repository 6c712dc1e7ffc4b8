// One descriptor record: its initial state, the copy with its two fill-ins, the default-type
// copy that keeps the application's buffers, the bookmark column, the local buffer and the
// references the record holds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "access/statements/HeadSqlVar.h"
#include "access/values/BinaryBlob.h"
#include "odbc/handles/DescRecord.h"

using namespace TessaleoLibrary;

namespace {

// A server column handle that only knows its bytes per character and counts its releases.
class FakeHeadSqlVar final : public MorvexLibrary::HeadSqlVar {
public:
    // The counter belongs to the test and must outlive the handle, since release() writes through
    // this pointer.
    FakeHeadSqlVar(short multiple, int* releases) : multiple(multiple), releases(releases) {}
    void setTypeText() override {}
    void setTypeVarying() override {}
    void setTypeBoolean() override {}
    void setTypeShort() override {}
    void setTypeLong() override {}
    void setTypeFloat() override {}
    void setTypeDouble() override {}
    void setType_D_Float() override {}
    void setTypeTimestamp() override {}
    void setTypeBlob() override {}
    void setTypeArray() override {}
    void setTypeQuad() override {}
    void setTypeTime() override {}
    void setTypeDate() override {}
    void setTypeInt64() override {}
    void setSqlType(short) override {}
    void setSqlScale(short) override {}
    void setSqlSubType(short) override {}
    void setSqlLen(short) override {}
    // The one value the record's buffer length is computed from; the setters do nothing and the
    // data pointers are null.
    short getSqlMultiple() override { return multiple; }
    char* getSqlData() override { return nullptr; }
    short* getSqlInd() override { return nullptr; }
    void setSqlData(char*) override {}
    void setSqlInd(short*) override {}
    bool isReplaceForParamArray() override { return false; }
    // Ends the object itself, so a record must be given one made with new, and the pointer is dead
    // after the call. A second release would touch freed memory.
    void release() override
    {
        // Counted before the delete, because the pointer to the counter is a member of the object.
        ++*releases;
        delete this;
    }
    void restoreOrgPtrSqlData() override {}

private:
    // Private, so the object can end only through release(); one on the stack or a plain delete in
    // a test would not compile.
    ~FakeHeadSqlVar() = default;
    short multiple;
    int* releases;
};

}  // namespace

TEST(DescRecord, NewRecordHasTheDefaultTypesAndInputParameterType)
{
    DescRecord record;
    EXPECT_EQ(SQL_C_DEFAULT, record.type);
    EXPECT_EQ(SQL_C_DEFAULT, record.conciseType);
    EXPECT_EQ(SQL_PARAM_INPUT, record.parameterType);
    EXPECT_FALSE(record.isDefined);
    EXPECT_FALSE(record.isPrepared);
    EXPECT_FALSE(record.dataReturned);
    EXPECT_EQ(nullptr, record.fnConv);
    EXPECT_EQ(nullptr, record.dataPtr);
    EXPECT_EQ(nullptr, record.indicatorPtr);
}

TEST(DescRecord, CopyTakesTheDescriptionAndNotTheFlagsNamesOrLinks)
{
    SQLLEN indicator = 0;
    SQLLEN octets = 0;
    char data[8];
    DescRecord source;
    // The values differ from those of a new record, so a field that is copied and one that is left
    // out can be told apart in the target.
    source.type = SQL_NUMERIC;
    source.conciseType = SQL_NUMERIC;
    source.length = 18;
    source.octetLength = 20;
    source.precision = 18;
    source.scale = 4;
    source.nullable = SQL_NULLABLE;
    source.dataPtr = data;
    source.indicatorPtr = &indicator;
    source.octetLengthPtr = &octets;
    source.isDefined = true;
    source.isPrepared = true;
    source.elementSize = 12;
    source.parameterType = SQL_PARAM_OUTPUT;
    source.name = "AMOUNT";
    source.dataAtExecution = true;

    DescRecord target;
    // The assignment takes a pointer to the source and its result tells whether anything was
    // copied.
    ASSERT_TRUE(target = &source);
    EXPECT_EQ(SQL_NUMERIC, target.type);
    EXPECT_EQ(SQL_NUMERIC, target.conciseType);
    EXPECT_EQ(18, target.length);
    EXPECT_EQ(20, target.octetLength);
    EXPECT_EQ(18, target.precision);
    EXPECT_EQ(4, target.scale);
    EXPECT_EQ(SQL_NULLABLE, target.nullable);
    // The pointers themselves are copied, so both records now name the same application buffer and
    // indicators.
    EXPECT_EQ(data, target.dataPtr);
    EXPECT_EQ(&indicator, target.indicatorPtr);
    EXPECT_EQ(&octets, target.octetLengthPtr);
    EXPECT_TRUE(target.dataAtExecution);
    // Not copied.
    EXPECT_FALSE(target.isDefined);
    EXPECT_FALSE(target.isPrepared);
    EXPECT_EQ(0, target.elementSize);
    EXPECT_EQ(SQL_PARAM_INPUT, target.parameterType);
    EXPECT_STREQ("", target.name.getString());

    // The cast gives the null the pointer type that the assignment takes. A null source answers
    // false and leaves the target as it was, which the type on the next line shows.
    EXPECT_FALSE(target = static_cast<const DescRecord*>(nullptr));
    EXPECT_EQ(SQL_NUMERIC, target.type);
}

TEST(DescRecord, CopyFillsTheConciseTypeAndTheOctetLengthPointer)
{
    SQLLEN indicator = 0;
    DescRecord source;
    source.type = SQL_INTEGER;  // the concise type is still the default
    // The octet length pointer of the source stays null, so the copy has to take the indicator's
    // address for it.
    source.indicatorPtr = &indicator;
    DescRecord target;
    target = &source;
    EXPECT_EQ(SQL_INTEGER, target.conciseType);
    EXPECT_EQ(&indicator, target.octetLengthPtr);

    // A record without a type keeps the default concise type.
    DescRecord untyped;
    // Both fill-ins need something to fill from: with a default type and a null indicator the
    // target's fields stay at their defaults.
    DescRecord other;
    other = &untyped;
    EXPECT_EQ(SQL_C_DEFAULT, other.conciseType);
    EXPECT_EQ(nullptr, other.octetLengthPtr);
}

TEST(DescRecord, SetDefaultKeepsTheTargetsBuffers)
{
    SQLLEN implIndicator = 0;
    char implData[4];
    DescRecord implementation;
    implementation.type = SQL_VARCHAR;
    implementation.conciseType = SQL_C_CHAR;
    implementation.length = 30;
    implementation.octetLength = 30;
    // The implementation record has pointers of its own, so copying them over the application's
    // would show below.
    implementation.dataPtr = implData;
    implementation.indicatorPtr = &implIndicator;

    SQLLEN appIndicator = 0;
    char appData[31];
    DescRecord application;
    application.dataPtr = appData;
    application.indicatorPtr = &appIndicator;
    // The copy runs from the record it is called on into the argument, the opposite direction of
    // the assignment.
    implementation.setDefault(&application);
    EXPECT_EQ(SQL_VARCHAR, application.type);
    EXPECT_EQ(SQL_C_CHAR, application.conciseType);
    EXPECT_EQ(30, application.length);
    // The plain assignment would have replaced this pointer by the implementation record's.
    EXPECT_EQ(appData, application.dataPtr);
    EXPECT_EQ(&appIndicator, application.indicatorPtr);
}

TEST(DescRecord, BookmarkColumnDescription)
{
    DescRecord record;
    record.type = SQL_C_BOOKMARK;
    // The name and the nullability are set to other values first, so the call has to reset them.
    record.name = "X";
    record.nullable = SQL_NULLABLE;
    record.initZeroColumn();
    EXPECT_EQ(4, record.octetLength);
    EXPECT_EQ(4, record.precision);
    EXPECT_EQ(8, record.displaySize);
    EXPECT_EQ(SQL_NO_NULLS, record.nullable);
    EXPECT_EQ(SQL_UNNAMED, record.unnamed);
    EXPECT_EQ(SQL_PRED_NONE, record.searchable);
    EXPECT_STREQ("", record.name.getString());
    // The type was set before the call, so this shows that the call leaves the bookmark type in
    // place.
    EXPECT_EQ(SQL_C_BOOKMARK, record.type);
}

TEST(DescRecord, BufferLengthCountsBytesPerCharacterAndTheTerminator)
{
    int releases = 0;
    DescRecord record;
    record.octetLength = 10;
    record.headSqlVar = new FakeHeadSqlVar(3, &releases);
    // Ten characters and a terminator at three bytes each: (10 + 1) * 3 = 33.
    EXPECT_EQ(33, record.getBufferLength());

    // A size of 0 asks for the buffer length; a new buffer replaces the old one.
    ASSERT_TRUE(record.allocateLocalDataPtr(0));
    EXPECT_TRUE(record.isLocalDataPtr);
    // Writing all 33 bytes reaches the last one, so a memory checker would report a shorter
    // buffer.
    std::memset(record.localDataPtr, 'x', 33);
    // A size other than 0 is taken as it is, without the column's length or its bytes per
    // character.
    ASSERT_TRUE(record.allocateLocalDataPtr(5));
    std::memset(record.localDataPtr, 'y', 5);
    record.freeLocalDataPtr();
    EXPECT_FALSE(record.isLocalDataPtr);
    EXPECT_EQ(nullptr, record.localDataPtr);
    record.freeLocalDataPtr();  // nothing left to free

    record.releaseAllocMemory();
    EXPECT_EQ(1, releases);
    // The pointer has to be cleared along with the release: the fake has deleted itself, and the
    // record's destructor still follows.
    EXPECT_EQ(nullptr, record.headSqlVar);
}

TEST(DescRecord, ReferencesAreReleasedWithTheRecord)
{
    int releases = 0;
    auto* blob = new MorvexLibrary::BinaryBlob();
    // With a reference of its own the test can still ask the blob after the record has ended.
    blob->addRef();  // the test's own reference
    {
        DescRecord record;
        record.headSqlVar = new FakeHeadSqlVar(1, &releases);
        // The plain assignment adds no reference; the record takes over the one the blob was
        // created with.
        record.dataBlobPtr = blob;
        // This buffer is left for the record's destructor to free.
        record.allocateLocalDataPtr(16);
    }
    EXPECT_EQ(1, releases);
    // The count falls to 0 here, so the record gave up exactly one reference and the test held the
    // last.
    EXPECT_EQ(0, blob->release());
}

TEST(DescRecord, PiecewiseBlobTransferCollectsThePieces)
{
    auto* blob = new MorvexLibrary::BinaryBlob();
    DescRecord record;
    // The record owns the blob's only reference, so the blob may be used only as long as the
    // record lives.
    record.dataBlobPtr = blob;
    // Old content that the start of a transfer has to drop, or the result would begin with "old".
    blob->putLongSegment(3, "old");
    record.beginBlobDataTransfer();
    EXPECT_TRUE(record.startedTransfer);
    EXPECT_EQ(0, blob->length());
    record.putBlobSegmentData(5, "hello");
    record.putBlobSegmentData(6, " world");
    record.endBlobDataTransfer();
    EXPECT_FALSE(record.startedTransfer);
    // One byte more than the text, all zero, so the eleven bytes read end as a C string.
    char out[12] = {};
    ASSERT_EQ(11, blob->getBytes(0, 11, out));
    EXPECT_EQ(std::string("hello world"), out);
}
