// The descriptor handle on its own: which fields each role may set and read, the widths the
// values are read back at, record numbers outside the records, SQLSetDescRec and SQLGetDescRec,
// the copy of SQLCopyDesc, and the three type maps.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "odbc/handles/OdbcDesc.h"
#include "tests/support/OdbcHandleTestSupport.h"

using namespace TessaleoLibrary;
using handletest::Cells;
using handletest::States;
using handletest::states;

namespace {

// A descriptor of the role with one record, readable whatever its role.
struct RoleDescriptor {
    // Marks the descriptor as described and makes record 1, so a read of record 1 is judged by
    // role and field alone. Without the first step an implementation row descriptor refuses reads
    // with HY091; without the second, record 1 would lie beyond the count and answer SQL_NO_DATA.
    explicit RoleDescriptor(OdbcDescType role) : desc(role, nullptr)
    {
        desc.setDefined(true);
        desc.getDescRecord(1);
    }
    OdbcDesc desc;
};

// Looks for the role's digit in the list: role 3 in "013" searches for '3' and is found, role 2 is
// not. This works only while role numbers stay single digits.
bool inRoles(const char* roles, int role)
{
    return std::strchr(roles, static_cast<char>('0' + role)) != nullptr;
}

}  // namespace

// Roles: 0 application-allocated, 1 APD, 2 IPD, 3 ARD, 4 IRD, 5 SQLGetData targets.
TEST(OdbcDescFields, EachRoleSetsAndReadsItsOwnFields)
{
    // Each string lists, as digits, the roles for which the call must succeed; a role left out
    // must get SQL_ERROR with HY091.
    struct Case {
        int field;
        const char* setRoles;
        const char* getRoles;
    };
    // Setting and reading are listed apart because they differ for many fields. SQL_DESC_DATA_PTR,
    // for example, may be set on role 2 but not read from it, and SQL_DESC_COUNT may be read by
    // roles 4 and 5 that cannot set it.
    const Case cases[] = {
        {SQL_DESC_ARRAY_SIZE, "013", "013"},
        {SQL_DESC_ARRAY_STATUS_PTR, "012345", "012345"},
        {SQL_DESC_BIND_OFFSET_PTR, "013", "013"},
        {SQL_DESC_BIND_TYPE, "013", "013"},
        {SQL_DESC_ROWS_PROCESSED_PTR, "24", "24"},
        {SQL_DESC_COUNT, "0123", "012345"},
        {SQL_DESC_ALLOC_TYPE, "", "012345"},
        {SQL_DESC_CONCISE_TYPE, "0123", "012345"},
        {SQL_DESC_TYPE, "0123", "012345"},
        {SQL_DESC_PRECISION, "0123", "012345"},
        {SQL_DESC_SCALE, "0123", "012345"},
        {SQL_DESC_DATETIME_INTERVAL_CODE, "0123", "012345"},
        {SQL_DESC_DATETIME_INTERVAL_PRECISION, "0123", "012345"},
        {SQL_DESC_NUM_PREC_RADIX, "0123", "012345"},
        {SQL_DESC_LENGTH, "0123", "012345"},
        {SQL_DESC_OCTET_LENGTH, "0123", "012345"},
        {SQL_DESC_OCTET_LENGTH_PTR, "013", "013"},
        {SQL_DESC_INDICATOR_PTR, "013", "013"},
        {SQL_DESC_DATA_PTR, "0123", "013"},
        {SQL_DESC_PARAMETER_TYPE, "2", "2"},
        {SQL_DESC_NAME, "2", "24"},
        {SQL_DESC_UNNAMED, "2", "24"},
        {SQL_DESC_UNSIGNED, "", "24"},
        {SQL_DESC_FIXED_PREC_SCALE, "", "24"},
        {SQL_DESC_NULLABLE, "", "24"},
        {SQL_DESC_CASE_SENSITIVE, "", "24"},
        {SQL_DESC_TYPE_NAME, "", "24"},
        {SQL_DESC_DISPLAY_SIZE, "", "4"},
        {SQL_DESC_AUTO_UNIQUE_VALUE, "", "4"},
        {SQL_DESC_UPDATABLE, "", "4"},
        {SQL_DESC_SEARCHABLE, "", "4"},
        {SQL_DESC_TABLE_NAME, "", "4"},
        {SQL_DESC_SCHEMA_NAME, "", "4"},
        {SQL_DESC_CATALOG_NAME, "", "4"},
        {SQL_DESC_LABEL, "", "4"},
        {SQL_DESC_BASE_COLUMN_NAME, "", "4"},
        {SQL_DESC_BASE_TABLE_NAME, "", "4"},
        {SQL_DESC_LITERAL_PREFIX, "", "4"},
        {SQL_DESC_LITERAL_SUFFIX, "", "4"},
        {SQL_DESC_LOCAL_TYPE_NAME, "", "4"},
        {9999, "", ""},
    };
    // Static storage keeps both addresses valid for as long as any descriptor in the loops holds
    // them.
    static char name[] = "N";
    static SQLLEN cell = 0;
    for (const Case& c : cases) {
        // The enumerators are walked as consecutive integers, so their order must match the digits
        // used in the table. A role inserted in the middle would shift the meaning of each string.
        for (int role = odtApplication; role <= odtGetData; ++role) {
            // A fresh descriptor for each pair of field and role keeps a value set in one case
            // from changing the answer in another.
            RoleDescriptor made(static_cast<OdbcDescType>(role));
            OdbcDesc& desc = made.desc;
            // Only the return code is checked, so numeric fields simply receive the address of the
            // cell as their number. The name needs real text because it is passed with SQL_NTS,
            // and the count needs 1 so that record 1 still exists for the read that follows.
            SQLPOINTER value = c.field == SQL_DESC_NAME ? static_cast<SQLPOINTER>(name)
                               : c.field == SQL_DESC_COUNT ? reinterpret_cast<SQLPOINTER>(1)
                                                           : static_cast<SQLPOINTER>(&cell);
            bool mayRead = inRoles(c.getRoles, role);
            SQLRETURN setAnswer = desc.sqlSetDescField(1, c.field, value, SQL_NTS);
            if (inRoles(c.setRoles, role)) {
                EXPECT_EQ(SQL_SUCCESS, setAnswer) << "set " << c.field << " role " << role;
            } else {
                EXPECT_EQ(SQL_ERROR, setAnswer) << "set " << c.field << " role " << role;
                EXPECT_EQ(States{"HY091"}, states(desc)) << "set " << c.field << " role " << role;
            }
            char buffer[64];
            SQLINTEGER length = 0;
            // The read runs on the same descriptor after the set, whether or not the set was
            // accepted.
            SQLRETURN getAnswer = desc.sqlGetDescField(1, c.field, buffer, sizeof buffer, &length);
            if (mayRead) {
                EXPECT_EQ(SQL_SUCCESS, getAnswer) << "get " << c.field << " role " << role;
            } else {
                EXPECT_EQ(SQL_ERROR, getAnswer) << "get " << c.field << " role " << role;
                // Exactly one state is expected, even when the set just before was refused with
                // the same state, so diagnostics must not pile up from one call to the next.
                EXPECT_EQ(States{"HY091"}, states(desc)) << "get " << c.field << " role " << role;
            }
        }
    }
}

// Sets a value on a fresh descriptor, reads it back into a guarded buffer and checks three things:
// the value, the reported length, and that nothing past the field's width was written.
TEST(OdbcDescFields, ValuesReadBackAtTheirOdbcWidths)
{
    // The width is in bytes and is also the length the read must report.
    struct Case {
        int field;
        SQLLEN value;
        size_t width;
    };
    // 64-bit values survive whole; the narrower fields fill exactly their width.
    const Case cases[] = {
        {SQL_DESC_ARRAY_SIZE, 0x100000002LL, 8},
        {SQL_DESC_BIND_TYPE, 64, 4},
        {SQL_DESC_COUNT, 3, 2},
        {SQL_DESC_LENGTH, 5000000000LL, 8},
        {SQL_DESC_OCTET_LENGTH, 6000000000LL, 8},
        {SQL_DESC_PRECISION, 18, 2},
        {SQL_DESC_SCALE, 4, 2},
        {SQL_DESC_CONCISE_TYPE, SQL_C_SBIGINT, 2},
        {SQL_DESC_NUM_PREC_RADIX, 10, 4},
        {SQL_DESC_DATETIME_INTERVAL_PRECISION, 6, 4},
        {SQL_DESC_DATA_PTR, 0x7f0012345678LL, 8},
        {SQL_DESC_INDICATOR_PTR, 0x7f0012345680LL, 8},
        {SQL_DESC_BIND_OFFSET_PTR, 0x7f0012345688LL, 8},
    };
    for (const Case& c : cases) {
        // The descriptor starts without records, so setting a record field has to make record 2
        // and raise the count to reach it; otherwise the read would answer SQL_NO_DATA.
        OdbcDesc desc(odtApplicationRow, nullptr);
        ASSERT_EQ(SQL_SUCCESS,
                  desc.sqlSetDescField(2, c.field, reinterpret_cast<SQLPOINTER>(c.value), 0))
            << c.field;
        Cells cells;
        ASSERT_EQ(SQL_SUCCESS, desc.sqlGetDescField(2, c.field, cells.pointer(),
                                                     sizeof cells.value, &cells.length))
            << c.field;
        // Starts from zero because only the field's own bytes are copied in; the copy lands in the
        // low-order end on a little-endian machine. The value 0x100000002 shows a field cut to
        // four bytes, since it would come back as 2.
        SQLLEN read = 0;
        std::memcpy(&read, cells.value, c.width);
        // Two-byte fields are signed and need their sign extended. SQL_C_SBIGINT is -25, whose two
        // bytes would otherwise read as 65511.
        if (c.width == 2)
            read = static_cast<short>(read);
        EXPECT_EQ(c.value, read) << c.field;
        EXPECT_EQ(static_cast<SQLINTEGER>(c.width), cells.length) << c.field;
        EXPECT_TRUE(cells.untouchedFrom(c.width)) << c.field;
    }
}

// An octet length given first also fills the buffer length and the element size, so all three
// become 20. When the length was set before, here to 8, it stays and only the octet length takes
// the 20.
TEST(OdbcDescFields, OctetLengthSetsTheBufferLengthOnlyWhileItIsUnset)
{
    OdbcDesc desc(odtApplicationRow, nullptr);
    ASSERT_EQ(SQL_SUCCESS, desc.sqlSetDescField(1, SQL_DESC_OCTET_LENGTH,
                                                reinterpret_cast<SQLPOINTER>(20), 0));
    EXPECT_EQ(20, desc.getDescRecord(1)->length);
    EXPECT_EQ(20, desc.getDescRecord(1)->elementSize);

    // The order is the point of this half: the length has to be set before the octet length, or
    // record 2 would behave like record 1.
    ASSERT_EQ(SQL_SUCCESS,
              desc.sqlSetDescField(2, SQL_DESC_LENGTH, reinterpret_cast<SQLPOINTER>(8), 0));
    ASSERT_EQ(SQL_SUCCESS, desc.sqlSetDescField(2, SQL_DESC_OCTET_LENGTH,
                                                reinterpret_cast<SQLPOINTER>(20), 0));
    EXPECT_EQ(8, desc.getDescRecord(2)->length);
    EXPECT_EQ(20, desc.getDescRecord(2)->octetLength);
}

// Binding a data pointer has side effects on the record and on the header, and the test first puts
// both into the opposite state so that each change can be seen.
TEST(OdbcDescFields, DataPointerDefinesTheRecordAndRaisesTheCount)
{
    OdbcDesc desc(odtApplicationRow, nullptr);
    char buffer[8];
    DescRecord* record = desc.getDescRecord(3);
    record->isPrepared = true;
    // Making record 3 has already raised the count to 3. Resetting it to 0 ensures that the 3
    // expected below comes from setting the pointer.
    desc.count = 0;
    ASSERT_EQ(SQL_SUCCESS, desc.sqlSetDescField(3, SQL_DESC_DATA_PTR, buffer, 0));
    EXPECT_EQ(3, desc.count);
    EXPECT_TRUE(record->isDefined);
    EXPECT_FALSE(record->isPrepared);
    EXPECT_EQ(buffer, record->dataPtr);

    // The IPD's records point into the statement's parameter buffer: the pointer is not taken.
    OdbcDesc ipd(odtImplementationParameter, nullptr);
    ASSERT_EQ(SQL_SUCCESS, ipd.sqlSetDescField(1, SQL_DESC_DATA_PTR, buffer, 0));
    // The call reports success yet makes no record. findRecord is used for the check because
    // getDescRecord would create the record it is asked for.
    EXPECT_EQ(nullptr, ipd.findRecord(1));
}

// An implementation row descriptor that was never marked as defined has nothing to report, so even
// a header field such as the count is refused.
TEST(OdbcDescFields, ReadingAnUndescribedRowDescriptorIsRefused)
{
    OdbcDesc ird(odtImplementationRow, nullptr);
    // The 7 is a marker: a refused read must leave the caller's variable as it was.
    SQLSMALLINT count = 7;
    EXPECT_EQ(SQL_ERROR, ird.sqlGetDescField(0, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(States{"HY091"}, states(ird));
    EXPECT_EQ(7, count);
    // Its row status array may be set all the same.
    SQLUSMALLINT rowStatus[4];
    // Only the address of the array is handed over, so its elements need no values here.
    EXPECT_EQ(SQL_SUCCESS, ird.sqlSetDescField(0, SQL_DESC_ARRAY_STATUS_PTR, rowStatus, 0));
}

// The answer comes from the allocType member, which is set by hand for each role, and is written
// as a two-byte value with nothing after it touched.
TEST(OdbcDescFields, AllocationTypeTellsWhoMadeTheDescriptor)
{
    struct Case {
        OdbcDescType role;
        short allocType;
        SQLSMALLINT expected;
    };
    const Case cases[] = {
        {odtApplication, SQL_DESC_ALLOC_USER, SQL_DESC_ALLOC_USER},
        {odtApplicationRow, SQL_DESC_ALLOC_AUTO, SQL_DESC_ALLOC_AUTO},
        {odtImplementationParameter, SQL_DESC_ALLOC_AUTO, SQL_DESC_ALLOC_AUTO},
        {odtImplementationRow, SQL_DESC_ALLOC_AUTO, SQL_DESC_ALLOC_AUTO},
    };
    for (const Case& c : cases) {
        RoleDescriptor made(c.role);
        made.desc.allocType = c.allocType;
        Cells cells;
        // A buffer length of 0 is accepted because the field has a fixed size; the length matters
        // for text fields.
        ASSERT_EQ(SQL_SUCCESS, made.desc.sqlGetDescField(0, SQL_DESC_ALLOC_TYPE, cells.pointer(),
                                                          0, &cells.length));
        EXPECT_EQ(c.expected, cells.as<SQLSMALLINT>()) << c.role;
        EXPECT_EQ(2, cells.length);
        EXPECT_TRUE(cells.untouchedFrom(2));
    }
}

// Runs the four field and record calls with numbers below zero, down to the lowest 16-bit value.
// Each must answer 07009 and leave the descriptor unchanged.
TEST(OdbcDescRecords, NegativeRecordNumbersAreRefusedInEveryCall)
{
    OdbcDesc desc(odtApplicationRow, nullptr);
    // Gives the descriptor a count of 2 and an untouched record, which the checks after the loop
    // compare against.
    desc.getDescRecord(2);
    SQLSMALLINT type = 0;
    SQLLEN length = 0;
    char name[8];
    for (int number : {-1, -2, -32768}) {
        EXPECT_EQ(SQL_ERROR, desc.sqlSetDescField(number, SQL_DESC_TYPE,
                                                  reinterpret_cast<SQLPOINTER>(4), 0));
        EXPECT_EQ(States{"07009"}, states(desc));
        EXPECT_EQ(SQL_ERROR, desc.sqlGetDescField(number, SQL_DESC_TYPE, &type, 0, nullptr));
        EXPECT_EQ(States{"07009"}, states(desc));
        EXPECT_EQ(SQL_ERROR, desc.sqlSetDescRec(number, SQL_INTEGER, 0, 4, 0, 0, name, nullptr,
                                                nullptr));
        EXPECT_EQ(States{"07009"}, states(desc));
        EXPECT_EQ(SQL_ERROR, desc.sqlGetDescRec(number, reinterpret_cast<SQLCHAR*>(name),
                                                sizeof name, nullptr, &type, nullptr, &length,
                                                nullptr, nullptr, nullptr));
        EXPECT_EQ(States{"07009"}, states(desc));
    }
    // A refused call must neither raise or lower the count nor store its type: SQL_C_DEFAULT is
    // what a newly made record holds, not the 4 or SQL_INTEGER that was passed.
    EXPECT_EQ(2, desc.count);
    EXPECT_EQ(SQL_C_DEFAULT, desc.getDescRecord(2)->type);
}

// A number past the last record is not an error but SQL_NO_DATA, though it still leaves the state
// HY021. With a count of 3, record 4 is the first one outside.
TEST(OdbcDescRecords, RecordsBeyondTheCountAnswerNoData)
{
    OdbcDesc desc(odtApplicationRow, nullptr);
    desc.getDescRecord(3);
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQL_NO_DATA, desc.sqlGetDescRec(5, nullptr, 0, nullptr, &type, nullptr, nullptr,
                                              nullptr, nullptr, nullptr));
    EXPECT_EQ(States{"HY021"}, states(desc));
    EXPECT_EQ(SQL_NO_DATA, desc.sqlGetDescField(4, SQL_DESC_TYPE, &type, 0, nullptr));
    EXPECT_EQ(States{"HY021"}, states(desc));
    // Header fields do not depend on the record number.
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQL_SUCCESS, desc.sqlGetDescField(9, SQL_DESC_COUNT, &count, 0, nullptr));
    EXPECT_EQ(3, count);
}

// Reads one record three times: without a name buffer, with one too short and with one large
// enough. The other fields and the full name length must be the same each time.
TEST(OdbcDescRecords, GetDescRecWritesTheFieldsWithoutOrWithACutName)
{
    OdbcDesc ird(odtImplementationRow, nullptr);
    ird.setDefined(true);
    DescRecord* record = ird.getDescRecord(1);
    record->name = "CUSTOMER_NAME";
    record->type = SQL_VARCHAR;
    record->datetimeIntervalCode = 0;
    // This is the value the call returns as the length; the record's own length member is not set
    // here.
    record->octetLength = 40;
    record->precision = 40;
    record->scale = 0;
    record->nullable = SQL_NULLABLE;

    struct Case {
        bool withBuffer;
        int bufferLength;
        SQLRETURN answer;
        const char* name;
    };
    // Five bytes hold four characters and the terminator, hence "CUST" and SQL_SUCCESS_WITH_INFO.
    // Passing no buffer at all is not a truncation and gives plain SQL_SUCCESS.
    const Case cases[] = {
        {false, 0, SQL_SUCCESS, nullptr},
        {true, 5, SQL_SUCCESS_WITH_INFO, "CUST"},
        {true, 64, SQL_SUCCESS, "CUSTOMER_NAME"},
    };
    for (const Case& c : cases) {
        char name[64];
        // The filler leaves no zero byte in the buffer, so the string comparison passes only if
        // the call wrote the terminator itself.
        std::memset(name, 'x', sizeof name);
        // Starting at -1 shows that each output was really written, above all the subtype and the
        // scale, whose expected value is 0.
        SQLSMALLINT nameLength = -1, type = -1, subType = -1, precision = -1, scale = -1,
                    nullable = -1;
        SQLLEN length = -1;
        EXPECT_EQ(c.answer,
                  ird.sqlGetDescRec(1, c.withBuffer ? reinterpret_cast<SQLCHAR*>(name) : nullptr,
                                    c.bufferLength, &nameLength, &type, &subType, &length,
                                    &precision, &scale, &nullable));
        if (c.name) {
            EXPECT_STREQ(c.name, name);
        }
        // The length reported is that of the whole name, 13 characters, even when only four were
        // delivered, so a caller can size a second buffer from it.
        EXPECT_EQ(13, nameLength);
        EXPECT_EQ(SQL_VARCHAR, type);
        EXPECT_EQ(0, subType);
        EXPECT_EQ(40, length);
        EXPECT_EQ(40, precision);
        EXPECT_EQ(0, scale);
        EXPECT_EQ(SQL_NULLABLE, nullable);
    }
}

// One call has to fill the type, the lengths and the three pointers together, and mark the record
// as defined and no longer prepared. What is kept depends on the role, as the later parts show.
TEST(OdbcDescRecords, SetDescRecBindsTheRecordAsSQLBindColDoes)
{
    OdbcDesc ard(odtApplicationRow, nullptr);
    char data[16];
    SQLLEN octets = 0;
    SQLLEN indicator = 0;
    // A fresh descriptor: the record is made and the count follows.
    ASSERT_EQ(SQL_SUCCESS,
              ard.sqlSetDescRec(2, SQL_C_CHAR, 0, sizeof data, 0, 0, data, &octets, &indicator));
    EXPECT_EQ(2, ard.count);
    DescRecord* record = ard.getDescRecord(2);
    EXPECT_EQ(SQL_C_CHAR, record->type);
    EXPECT_EQ(SQL_C_CHAR, record->conciseType);
    // The single length argument of 16 ends up in three members: length, octet length and element
    // size.
    EXPECT_EQ(16, record->length);
    EXPECT_EQ(16, record->octetLength);
    EXPECT_EQ(16, record->elementSize);
    EXPECT_TRUE(record->isDefined);
    EXPECT_FALSE(record->isPrepared);
    EXPECT_EQ(data, record->dataPtr);
    EXPECT_EQ(&octets, record->octetLengthPtr);
    EXPECT_EQ(&indicator, record->indicatorPtr);

    // A verbose date type gives its concise type, as the binding functions store it.
    SQL_DATE_STRUCT date;
    // The type and the subtype are combined: SQL_DATETIME with SQL_CODE_DATE is stored as the
    // concise type SQL_C_TYPE_DATE, while the verbose pair stays readable in its own members.
    ASSERT_EQ(SQL_SUCCESS, ard.sqlSetDescRec(1, SQL_DATETIME, SQL_CODE_DATE, sizeof date, 0, 0,
                                             &date, nullptr, &indicator));
    EXPECT_EQ(SQL_C_TYPE_DATE, ard.getDescRecord(1)->conciseType);
    EXPECT_EQ(SQL_DATETIME, ard.getDescRecord(1)->type);
    EXPECT_EQ(SQL_CODE_DATE, ard.getDescRecord(1)->datetimeIntervalCode);

    // The IPD takes the description but keeps its own buffer pointers.
    OdbcDesc ipd(odtImplementationParameter, nullptr);
    ASSERT_EQ(SQL_SUCCESS, ipd.sqlSetDescRec(1, SQL_INTEGER, 0, 4, 10, 0, data, &octets,
                                             &indicator));
    EXPECT_EQ(SQL_INTEGER, ipd.getDescRecord(1)->type);
    EXPECT_EQ(nullptr, ipd.getDescRecord(1)->dataPtr);
    EXPECT_EQ(nullptr, ipd.getDescRecord(1)->indicatorPtr);
    // Record 0 is refused on the parameter side with the same state as a negative number.
    EXPECT_EQ(SQL_ERROR, ipd.sqlSetDescRec(0, SQL_INTEGER, 0, 4, 10, 0, nullptr, nullptr,
                                           nullptr));
    EXPECT_EQ(States{"07009"}, states(ipd));

    OdbcDesc ird(odtImplementationRow, nullptr);
    // The descriptor is marked as defined so that the HY091 below can only come from its role and
    // not from a missing description.
    ird.setDefined(true);
    EXPECT_EQ(SQL_ERROR, ird.sqlSetDescRec(1, SQL_INTEGER, 0, 4, 10, 0, nullptr, nullptr,
                                           nullptr));
    EXPECT_EQ(States{"HY091"}, states(ird));
}

// The copy replaces the target's header and records but keeps its allocation type. Records 1 and 3
// are bound and 2 is left as a gap, to show that the gap is copied as a defined record too.
TEST(OdbcDescCopy, CopyDefinesEveryRecordUpToTheSourceCount)
{
    OdbcDesc source(odtApplicationRow, nullptr);
    char first[4], third[8];
    SQLLEN indicator = 0;
    SQLUSMALLINT status[3];
    ASSERT_EQ(SQL_SUCCESS, source.sqlSetDescRec(1, SQL_C_SLONG, 0, 4, 0, 0, first, nullptr,
                                                &indicator));
    ASSERT_EQ(SQL_SUCCESS, source.sqlSetDescRec(3, SQL_C_CHAR, 0, 8, 0, 0, third, nullptr,
                                                nullptr));
    source.arraySize = 3;
    source.arrayStatusPtr = status;
    source.bindType = 24;

    OdbcDesc target(odtApplication, nullptr);
    target.allocType = SQL_DESC_ALLOC_USER;
    target.getDescRecord(7)->type = SQL_C_DOUBLE;  // goes with the copy
    // The assignment operator takes a pointer and returns a SQLRETURN, so this expression performs
    // the copy and compares its answer with SQL_SUCCESS.
    ASSERT_EQ(SQL_SUCCESS, target = &source);
    EXPECT_EQ(3, target.count);
    EXPECT_EQ(3u, target.arraySize);
    EXPECT_EQ(status, target.arrayStatusPtr);
    EXPECT_EQ(24, target.bindType);
    EXPECT_EQ(SQL_DESC_ALLOC_USER, target.allocType);
    EXPECT_EQ(nullptr, target.findRecord(7));
    // The loop starts at 0 because record 0 must exist and be defined after the copy as well.
    for (int n = 0; n <= 3; ++n)
        EXPECT_TRUE(target.findRecord(n) && target.findRecord(n)->isDefined) << n;
    EXPECT_EQ(SQL_C_SLONG, target.findRecord(1)->conciseType);
    EXPECT_EQ(first, target.findRecord(1)->dataPtr);
    EXPECT_EQ(&indicator, target.findRecord(1)->indicatorPtr);
    EXPECT_EQ(4, target.findRecord(1)->elementSize);
    EXPECT_EQ(SQL_C_CHAR, target.findRecord(3)->conciseType);
    EXPECT_EQ(third, target.findRecord(3)->dataPtr);
    // Record 2 was never bound in the source, so being defined does not give it a type other than
    // the default.
    EXPECT_EQ(SQL_C_DEFAULT, target.findRecord(2)->type);

    // A copy onto itself leaves it as it was.
    EXPECT_EQ(SQL_SUCCESS, target = &target);
    EXPECT_EQ(third, target.findRecord(3)->dataPtr);
}

// The two directions fail with different states: HY016 for writing to an implementation row
// descriptor, HY007 for reading from one that has not been described yet. The state is left on the
// target in both cases.
TEST(OdbcDescCopy, ImplementationRowDescriptorsAreNeitherTargetsNorUnpreparedSources)
{
    OdbcDesc ird(odtImplementationRow, nullptr);
    OdbcDesc ard(odtApplicationRow, nullptr);
    EXPECT_EQ(SQL_ERROR, ird = &ard);
    EXPECT_EQ(States{"HY016"}, states(ird));
    EXPECT_EQ(SQL_ERROR, ard = &ird);
    EXPECT_EQ(States{"HY007"}, states(ard));
}

// The type and the lengths are copied, but the pointers must arrive as null. An application reads
// an indicator as a SQLLEN, which is wider than the 16-bit cell used here.
TEST(OdbcDescCopy, CopyOfAnImplementationDescriptorHandsOverNoBufferAddresses)
{
    // Implementation records point into the statement's row buffer and its 16-bit indicators.
    char rowBuffer[32];
    short serverIndicator = 0;
    for (OdbcDescType role : {odtImplementationRow, odtImplementationParameter}) {
        OdbcDesc implementation(role, nullptr);
        // Needed for the row role, since an undescribed row descriptor is refused as a source with
        // HY007.
        implementation.setDefined(true);
        DescRecord* record = implementation.getDescRecord(1);
        record->type = SQL_INTEGER;
        record->conciseType = SQL_C_SLONG;
        record->octetLength = 11;
        record->dataPtr = rowBuffer;
        record->indicatorPtr = &serverIndicator;

        OdbcDesc target(odtApplication, nullptr);
        ASSERT_EQ(SQL_SUCCESS, target = &implementation);
        const DescRecord* copied = target.findRecord(1);
        ASSERT_NE(nullptr, copied);
        EXPECT_EQ(SQL_C_SLONG, copied->conciseType) << role;
        EXPECT_EQ(11, copied->octetLength) << role;
        EXPECT_EQ(nullptr, copied->dataPtr) << role;
        EXPECT_EQ(nullptr, copied->indicatorPtr) << role;
        EXPECT_EQ(nullptr, copied->octetLengthPtr) << role;
    }
}

// Each pair holds the server type and the C type expected for it. The long types, character ones
// included, map to SQL_C_BINARY, while dates, timestamps, numerics and plain SQL_BINARY come back
// unchanged.
TEST(OdbcDescTypes, DefaultCTypeOfEachServerType)
{
    const int cases[][2] = {
        {SQL_CHAR, SQL_C_CHAR},           {SQL_VARCHAR, SQL_C_CHAR},
        {SQL_INTEGER, SQL_C_SLONG},       {SQL_SMALLINT, SQL_C_SSHORT},
        {SQL_FLOAT, SQL_C_DOUBLE},        {SQL_DOUBLE, SQL_C_DOUBLE},
        {SQL_REAL, SQL_C_FLOAT},          {SQL_LONGVARCHAR, SQL_C_BINARY},
        {SQL_LONGVARBINARY, SQL_C_BINARY}, {SQL_WLONGVARCHAR, SQL_C_BINARY},
        {SQL_WCHAR, SQL_C_WCHAR},         {SQL_WVARCHAR, SQL_C_WCHAR},
        {SQL_BIT, SQL_C_BIT},             {SQL_TINYINT, SQL_C_STINYINT},
        {SQL_BIGINT, SQL_C_SBIGINT},      {SQL_TYPE_DATE, SQL_TYPE_DATE},
        {SQL_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP}, {SQL_NUMERIC, SQL_NUMERIC},
        {SQL_DECIMAL, SQL_DECIMAL},       {SQL_BINARY, SQL_BINARY},
        {SQL_DATE, SQL_DATE},             {SQL_INTERVAL_DAY, SQL_INTERVAL_DAY},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c[1], OdbcDesc::getConciseType(c[0])) << c[0];
}

// This map is not interchangeable with getConciseType: SQL_WVARCHAR gives SQL_C_CHAR here but
// SQL_C_WCHAR there, and SQL_NUMERIC gives SQL_C_CHAR instead of itself.
TEST(OdbcDescTypes, CTypeForTheDefaultDependsOnTheBufferForSomeTypes)
{
    struct Case {
        int sqlType;
        SQLLEN bufferLength;
        int expected;
    };
    // For SQL_BIGINT and the date and time types a buffer long enough for text selects SQL_C_CHAR.
    // A date such as 2024-01-31 takes 10 characters plus a terminator, so 11 bytes give text and
    // 10 give the structure.
    const Case cases[] = {
        {SQL_CHAR, 0, SQL_C_CHAR},          {SQL_NUMERIC, 0, SQL_C_CHAR},
        {SQL_DECIMAL, 10, SQL_C_CHAR},      {SQL_WVARCHAR, 0, SQL_C_CHAR},
        {SQL_WLONGVARCHAR, 0, SQL_C_CHAR},  {SQL_VARBINARY, 0, SQL_C_BINARY},
        {SQL_LONGVARBINARY, 0, SQL_C_BINARY}, {SQL_BIT, 0, SQL_C_BIT},
        {SQL_TINYINT, 0, SQL_C_STINYINT},   {SQL_BIGINT, 0, SQL_C_SBIGINT},
        {SQL_BIGINT, 21, SQL_C_CHAR},       {SQL_INTEGER, 0, SQL_C_SLONG},
        {SQL_SMALLINT, 0, SQL_C_SSHORT},    {SQL_FLOAT, 0, SQL_C_DOUBLE},
        {SQL_REAL, 0, SQL_C_FLOAT},         {SQL_TYPE_DATE, 11, SQL_C_CHAR},
        {SQL_TYPE_DATE, 0, SQL_C_TYPE_DATE}, {SQL_TYPE_DATE, 10, SQL_C_TYPE_DATE},
        {SQL_TYPE_TIME, 14, SQL_C_CHAR},    {SQL_TYPE_TIME, 6, SQL_C_TYPE_TIME},
        {SQL_TYPE_TIMESTAMP, 25, SQL_C_CHAR}, {SQL_TYPE_TIMESTAMP, 16, SQL_C_TYPE_TIMESTAMP},
        {SQL_DATE, 0, SQL_DATE},            {SQL_TIMESTAMP, 0, SQL_TIMESTAMP},
        {SQL_INTERVAL_YEAR, 0, SQL_INTERVAL_YEAR},
        {SQL_INTERVAL_MINUTE_TO_SECOND, 0, SQL_INTERVAL_MINUTE_TO_SECOND},
        {SQL_GUID, 0, SQL_C_DEFAULT},       {1234, 0, SQL_C_DEFAULT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OdbcDesc::getDefaultFromSQLToConciseType(c.sqlType, c.bufferLength))
            << c.sqlType << " / " << c.bufferLength;
}

// Types of fixed size ignore the length passed, which is 0 in those rows. Character, binary and
// default types return it unchanged, and it counts bytes: 66 for SQL_C_WCHAR stays 66.
TEST(OdbcDescTypes, BytesOfAValueOfEachCType)
{
    struct Case {
        int cType;
        SQLLEN length;
        SQLLEN expected;
    };
    // The 19 bytes of a numeric are precision, scale and sign at one byte each plus 16 bytes of
    // value. An interval takes 28: four for its type, two for the sign, two of padding and 20 for
    // the largest member of its union.
    const Case cases[] = {
        {SQL_C_CHAR, 33, 33},          {SQL_C_WCHAR, 66, 66},       {SQL_C_BINARY, 7, 7},
        {SQL_C_NUMERIC, 0, 19},        {SQL_DECIMAL, 0, 19},        {SQL_C_LONG, 0, 4},
        {SQL_C_SLONG, 0, 4},           {SQL_C_ULONG, 0, 4},         {SQL_C_FLOAT, 0, 4},
        {SQL_C_SHORT, 0, 2},           {SQL_C_SSHORT, 0, 2},        {SQL_C_USHORT, 0, 2},
        {SQL_C_DOUBLE, 0, 8},          {SQL_C_SBIGINT, 0, 8},       {SQL_C_UBIGINT, 0, 8},
        {SQL_C_TYPE_DATE, 0, 6},       {SQL_C_TYPE_TIME, 0, 6},     {SQL_C_DATE, 0, 6},
        {SQL_C_TIME, 0, 6},            {SQL_C_TYPE_TIMESTAMP, 0, 16}, {SQL_C_TIMESTAMP, 0, 16},
        {SQL_C_INTERVAL_YEAR, 0, 28},  {SQL_C_INTERVAL_MINUTE_TO_SECOND, 0, 28},
        {SQL_C_TINYINT, 0, 1},         {SQL_C_STINYINT, 0, 1},      {SQL_C_UTINYINT, 0, 1},
        {SQL_C_BIT, 0, 1},             {SQL_C_GUID, 0, 16},         {SQL_C_DEFAULT, 12, 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, OdbcDesc::getConciseSize(c.cType, c.length)) << c.cType;
}

// Uses the parameter descriptor because it is the role that may both set and read the name.
TEST(OdbcDescFields, TextFieldsFillBuffersLongerThanAShortLength)
{
    // A buffer length beyond 32767 is the buffer's length, not a negative one.
    RoleDescriptor made(odtImplementationParameter);
    OdbcDesc& desc = made.desc;
    static char name[] = "AMOUNT";
    ASSERT_EQ(SQL_SUCCESS, desc.sqlSetDescField(1, SQL_DESC_NAME, name, SQL_NTS));
    // Squeezed into 16 bits, 40000 would become -25536. The filler again makes sure that the
    // terminator comes from the call.
    std::vector<char> buffer(40000, 'x');
    SQLINTEGER length = -1;
    ASSERT_EQ(SQL_SUCCESS, desc.sqlGetDescField(1, SQL_DESC_NAME, buffer.data(),
                                                static_cast<int>(buffer.size()), &length));
    EXPECT_STREQ("AMOUNT", buffer.data());
    // The reported length counts the six characters without the terminator.
    EXPECT_EQ(6, length);
}
