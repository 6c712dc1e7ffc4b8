// The test client library's server arrays, as a server of this family answers them: the
// descriptors of isc_array_lookup_bounds, slice layouts in both directions, temporary and stored
// ids, NULL arrays, short buffers, bounds and descriptor errors, and the conversions.
#include "tests/support/TestClientFixture.h"
#include "tests/testclient/TestClientArrays.h"
#include "tests/testclient/TestClientProcedures.h"

#include <cstring>
#include <functional>
#include <string>

namespace testclient {
namespace {

using Bytes = std::vector<unsigned char>;

// Packs values as they lie in memory, which is little-endian on the little-endian hosts this
// expects. T is given explicitly because it fixes the element width: le<int16_t>({11, 22}) makes
// the four bytes 0b 00 16 00, and with int32_t it would make eight.
template <typename T>
Bytes le(std::initializer_list<T> values) {
    Bytes out;
    for (T value : values) {
        unsigned char bytes[sizeof(T)];
        memcpy(bytes, &value, sizeof(T));
        out.insert(out.end(), bytes, bytes + sizeof(T));
    }
    return out;
}

// Turns an id into bytes so that EXPECT_EQ can compare ids and print them when they differ.
Bytes idBytes(const ISC_QUAD& id) {
    Bytes out(8);
    memcpy(out.data(), &id, 8);
    return out;
}

// Each test begins with the reference arrays declared, one attachment and one running transaction.
// The helpers share status_, so messages and SQL codes have to be read before the next call
// overwrites it.
class TestClientArraysTest : public TestClientTest {
protected:
    void SetUp() override {
        declareReferenceArrays(arrays_);
        db_ = attach("/data/ref.db");
        tr_ = start(db_);
    }

    ISC_ARRAY_DESC lookup(const char* field, const char* relation = "ARR_T") {
        ISC_ARRAY_DESC desc;
        // The fill pattern makes a field that the lookup forgets visible: flags would not be 0 and
        // a name would have no NUL at its end.
        memset(&desc, 0x77, sizeof desc);
        EXPECT_EQ(0, isc().isc_array_lookup_bounds(status_, &db_, &tr_, relation, field, &desc)) << field;
        return desc;
    }
    // length goes in as the size of the buffer and comes back as the number of bytes delivered.
    // The vector keeps its size, so a caller that wants just the data has to shrink it itself.
    ISC_STATUS get(ISC_QUAD& id, const ISC_ARRAY_DESC& desc, Bytes& buffer, ISC_LONG& length) {
        length = static_cast<ISC_LONG>(buffer.size());
        return isc().isc_array_get_slice(status_, &db_, &tr_, &id, &desc, buffer.data(), &length);
    }
    // The data is taken by value because the call wants a pointer it could write through. id works
    // both ways: a zero id asks for a new array, and the id of the array written is left in it.
    ISC_STATUS put(ISC_QUAD& id, const ISC_ARRAY_DESC& desc, Bytes data) {
        ISC_LONG length = static_cast<ISC_LONG>(data.size());
        return isc().isc_array_put_slice(status_, &db_, &tr_, &id, &desc, data.data(), &length);
    }
    // The whole array under `id` read with the column's own descriptor.
    Bytes readAll(const char* field, ISC_QUAD id, size_t size) {
        ISC_ARRAY_DESC desc = lookup(field);
        Bytes buffer(size, 0xcc);
        ISC_LONG length = 0;
        EXPECT_EQ(0, get(id, desc, buffer, length)) << messages(status_)[0];
        // The buffer is cut to the length answered, so an array shorter than the size asked for
        // fails the caller's comparison instead of passing with filler bytes.
        buffer.resize(static_cast<size_t>(length));
        return buffer;
    }

    // The member is built from the library handle while the fixture is constructed, so the base
    // class has to have the library loaded by then.
    TestClientArrays arrays_{control().handle()};
    isc_db_handle db_ = 0;
    isc_tr_handle tr_ = 0;
    ISC_STATUS_ARRAY status_{};
};

// Every column of the reference table describes as the server describes it; the names come back
// upper case, and a column that is not an array comes back with its type and no dimensions.
TEST_F(TestClientArraysTest, LookupFillsTheDescriptorOfEachColumn) {
    for (const ArrayColumnSpec& spec : referenceArrayColumns()) {
        ISC_ARRAY_DESC desc = lookup(spec.field);
        EXPECT_EQ(spec.dtype, desc.array_desc_dtype) << spec.field;
        EXPECT_EQ(spec.scale, desc.array_desc_scale) << spec.field;
        EXPECT_EQ(spec.length, desc.array_desc_length) << spec.field;
        EXPECT_EQ(static_cast<int>(spec.bounds.size()), desc.array_desc_dimensions) << spec.field;
        EXPECT_EQ(0, desc.array_desc_flags) << spec.field;
        EXPECT_STREQ(spec.field, reinterpret_cast<const char*>(desc.array_desc_field_name));
        EXPECT_STREQ("ARR_T", reinterpret_cast<const char*>(desc.array_desc_relation_name));
        // Bounds are pairs of lower and upper index for each dimension, both inclusive, and the
        // order of the dimensions is checked too.
        for (size_t i = 0; i < spec.bounds.size(); ++i) {
            EXPECT_EQ(spec.bounds[i].first, desc.array_desc_bounds[i].array_bound_lower) << spec.field;
            EXPECT_EQ(spec.bounds[i].second, desc.array_desc_bounds[i].array_bound_upper) << spec.field;
        }
    }
    ISC_ARRAY_DESC desc{};
    // The names are matched as given: lower case finds nothing although ARR_T and A_INT exist, and
    // the message repeats the caller's spelling.
    EXPECT_EQ(335544396, isc().isc_array_lookup_bounds(status_, &db_, &tr_, "arr_t", "a_int", &desc));
    EXPECT_EQ(-205, isc().isc_sqlcode(status_));
    EXPECT_EQ(std::vector<std::string>{"column a_int is not defined in table arr_t"}, messages(status_));
    EXPECT_EQ(335544396, isc().isc_array_lookup_bounds(status_, &db_, &tr_, "ARR_T", "NONE", &desc));
    // The names are good in this call, so the zero transaction handle is the only thing that can
    // be refused.
    isc_tr_handle none = 0;
    EXPECT_EQ(isc_bad_trans_handle, isc().isc_array_lookup_bounds(status_, &db_, &none, "ARR_T", "A_INT", &desc));
}

// Elements of every type are packed little-endian in the column's layout; fixed text is
// blank-padded, varying text NUL-terminated at the start of its length + 2 byte slot, and get_slice
// writes only the text and its NUL there.
TEST_F(TestClientArraysTest, SlicesHoldTheElementsInTheServerLayout) {
    struct Case {
        const char* field;
        Bytes elements;  // as written and stored
        Bytes read;      // what get_slice leaves in a buffer pre-filled with 0xcc
    };
    // Two elements of 42 bytes make 84. What is written has zeros behind each text, while the
    // buffer read keeps its 0xcc there, so two expected images are needed.
    Bytes vc(84, 0), vcRead(84, 0xcc);
    // Four bytes copy the three letters and their NUL, and six do the same for "hello" below.
    memcpy(vc.data(), "abc", 4);
    memcpy(vc.data() + 42, "hello", 6);
    memcpy(vcRead.data(), "abc", 4);
    memcpy(vcRead.data() + 42, "hello", 6);
    Bytes ch(40, ' ');
    ch[0] = 't';
    ch[1] = '0';
    const Case cases[] = {
        {"A_INT", le<int32_t>({100, 101, 102, 103, 104, 105}), {}},
        {"A_NUM", le<int32_t>({12345, 12346, 12347}), {}},
        {"A_N4", le<int16_t>({11, 22}), {}},
        {"A_SM", le<int16_t>({-1, 0, 1}), {}},
        {"A_DT", le<int32_t>({60369, 0}), {}},
        {"A_TM", le<uint32_t>({476551234, 0}), {}},
        {"A_TS", le<uint32_t>({60369, 10000, 1, 2}), {}},
        {"A_DBL", le<double>({2.25, -3}), {}},
        {"A_BOOL", {0, 1}, {}},
        {"A_CH", ch, {}},
        {"A_VC", vc, vcRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        ISC_ARRAY_DESC desc = lookup(c.field);
        // A fresh zero id for each column makes put_slice create an array rather than change the
        // one of the previous column.
        ISC_QUAD id{};
        ASSERT_EQ(0, put(id, desc, c.elements)) << messages(status_)[0];
        EXPECT_EQ(c.elements, arrays_.read(id));
        // get_slice refuses temporary ids, so the reading half needs an array that is already
        // stored.
        ISC_QUAD stored = arrays_.store("ARR_T", c.field, c.elements);
        Bytes expected = c.read.empty() ? c.elements : c.read;
        // The buffer is 8 bytes longer than the slice, which shows that the answered length is the
        // size of the data and not of the buffer: A_INT gives 24 out of 32.
        Bytes buffer(c.elements.size() + 8, 0xcc);
        ISC_LONG length = 0;
        ASSERT_EQ(0, get(stored, desc, buffer, length)) << messages(status_)[0];
        EXPECT_EQ(static_cast<ISC_LONG>(c.elements.size()), length);
        EXPECT_EQ(expected, Bytes(buffer.begin(), buffer.begin() + length));
        EXPECT_EQ(Bytes(8, 0xcc), Bytes(buffer.begin() + length, buffer.end()));  // nothing past the slice
    }
}

// put_slice hands out temporary ids in order and leaves the length; a temporary id cannot be
// read until an execution in its transaction stores it under a permanent id.
TEST_F(TestClientArraysTest, TemporaryIdsAreStoredByTheExecutionThatPassesThem) {
    // An array id goes through two stages here: put_slice gives a temporary one, and the execution
    // that receives it as a parameter gives the array a permanent one. The checks follow one array
    // through both and then try the cases in which storing is refused.
    ISC_ARRAY_DESC desc = lookup("A_I3");
    ISC_QUAD first{}, second{};
    Bytes data = le<int32_t>({7, 8, 9});
    ISC_LONG length = 12;
    ASSERT_EQ(0, isc().isc_array_put_slice(status_, &db_, &tr_, &first, &desc, data.data(), &length));
    EXPECT_EQ(12, length);
    ASSERT_EQ(0, put(second, desc, data));
    // In a temporary id the first four bytes are zero and the next four count from 1. The stored
    // id checked further down starts with 80 instead and counts from 0.
    EXPECT_EQ((Bytes{0, 0, 0, 0, 1, 0, 0, 0}), idBytes(first));
    EXPECT_EQ((Bytes{0, 0, 0, 0, 2, 0, 0, 0}), idBytes(second));
    Bytes buffer(12);
    EXPECT_EQ(isc_bad_segstr_id, get(first, desc, buffer, length));
    EXPECT_EQ(-901, isc().isc_sqlcode(status_));
    EXPECT_EQ(std::vector<std::string>{"invalid BLOB ID"}, messages(status_));
    // The first half looks like that of a stored id, but the number was never handed out, so this
    // tests the lookup and not the form of the id.
    ISC_QUAD madeUp{0x80, 4711};
    EXPECT_EQ(isc_bad_segstr_id, get(madeUp, desc, buffer, length));
    EXPECT_EQ(0, arrays_.tc_array_stored_id(&first, nullptr));

    // An insert whose ARRAY parameter names the temporary array stores it.
    StatementScript(control(), "insert into arr_t (a_i3) values (?)", TC_MATCH_EXACT, 2).param(541, 0, 0, 8);
    isc_stmt_handle stmt = 0;
    ASSERT_EQ(0, isc().isc_dsql_allocate_statement(status_, &db_, &stmt));
    ASSERT_EQ(0, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "insert into arr_t (a_i3) values (?)", 3, nullptr));
    std::vector<char> area(XSQLDA_LENGTH(1), 0);
    XSQLDA* in = reinterpret_cast<XSQLDA*>(area.data());
    in->version = SQLDA_VERSION1;
    in->sqln = 1;
    // The describe fills in the parameter's type and length from the script, so the test has to
    // supply just the data pointer and the indicator.
    ASSERT_EQ(0, isc().isc_dsql_describe_bind(status_, &stmt, 3, in));
    short notNull = 0;
    in->sqlvar[0].sqldata = reinterpret_cast<char*>(&first);
    in->sqlvar[0].sqlind = &notNull;
    ASSERT_EQ(0, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, in));
    // The execution leaves the caller's id as it was. The permanent id has to be asked for, and it
    // is the one that get_slice accepts.
    ISC_QUAD stored = arrays_.storedId(first);
    EXPECT_EQ((Bytes{0x80, 0, 0, 0, 0, 0, 0, 0}), idBytes(stored));
    EXPECT_EQ(data, readAll("A_I3", stored, 12));
    EXPECT_EQ(isc_bad_segstr_id, get(first, desc, buffer, length));  // still temporary

    // Another transaction cannot store it; an unknown id fails the execution.
    isc_tr_handle other = start(db_);
    // The second array was written in tr_ and belongs to that transaction, so the same statement
    // fails when it is executed in the other one.
    in->sqlvar[0].sqldata = reinterpret_cast<char*>(&second);
    EXPECT_EQ(isc_bad_segstr_id, isc().isc_dsql_execute(status_, &other, &stmt, 3, in));
    in->sqlvar[0].sqldata = reinterpret_cast<char*>(&madeUp);
    EXPECT_EQ(isc_bad_segstr_id, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, in));
    // A NULL parameter stores nothing.
    notNull = -1;
    in->sqlvar[0].sqltype = 541;
    // sqldata still points at the made-up id that was refused just before, so this success shows
    // that a NULL indicator keeps the id from being looked at.
    EXPECT_EQ(0, isc().isc_dsql_execute(status_, &tr_, &stmt, 3, in));
}

// put_slice on a stored array writes a new array (the old one with the slice replaced) and
// leaves the stored one; a new array written from a part has zeros around it.
TEST_F(TestClientArraysTest, PartialSlicesReadAndReplaceTheirElements) {
    // The array has two rows of three, stored row by row: 100 to 102 are row 1 and 103 to 105 row
    // 2.
    ISC_QUAD whole = arrays_.store("ARR_T", "A_INT", le<int32_t>({100, 101, 102, 103, 104, 105}));
    struct Case {
        std::vector<std::pair<short, short>> bounds;
        short flags;
        Bytes read;
    };
    // Bounds {1, 2} and {2, 3} take columns 2 and 3 of both rows, giving 101, 102, 104, 105. With
    // flag 1 the first index runs fastest, so the whole array comes out by columns: 100, 103, 101,
    // 104, 102, 105.
    const Case cases[] = {
        {{{2, 2}, {1, 3}}, 0, le<int32_t>({103, 104, 105})},
        {{{1, 2}, {2, 3}}, 0, le<int32_t>({101, 102, 104, 105})},
        {{{1, 1}, {3, 3}}, 0, le<int32_t>({102})},
        {{{1, 2}, {1, 3}}, 1, le<int32_t>({100, 103, 101, 104, 102, 105})},
    };
    for (const Case& c : cases) {
        ISC_ARRAY_DESC desc = lookup("A_INT");
        desc.array_desc_flags = c.flags;
        for (size_t i = 0; i < c.bounds.size(); ++i)
            desc.array_desc_bounds[i] = {c.bounds[i].first, c.bounds[i].second};
        // The buffer has room for the whole array in each case. The answered length, 12 bytes for
        // a single row, cuts it down to the slice before comparing.
        Bytes buffer(24, 0);
        ISC_LONG length = 0;
        ASSERT_EQ(0, get(whole, desc, buffer, length));
        buffer.resize(static_cast<size_t>(length));
        EXPECT_EQ(c.read, buffer);
    }
    ISC_ARRAY_DESC part = lookup("A_INT");
    // Only the first dimension is narrowed. The second keeps its declared 1 to 3, so the slice is
    // the whole of row 2.
    part.array_desc_bounds[0] = {2, 2};
    // A copy is passed because put_slice replaces the id it is given, and the original is still
    // needed to show that the stored array did not change.
    ISC_QUAD id = whole;
    ASSERT_EQ(0, put(id, part, le<int32_t>({-1, -2, -3})));
    EXPECT_NE(idBytes(whole), idBytes(id));
    EXPECT_EQ(le<int32_t>({100, 101, 102, -1, -2, -3}), arrays_.read(id));
    EXPECT_EQ(le<int32_t>({100, 101, 102, 103, 104, 105}), arrays_.read(whole));
    // With a zero id there is no old array to take the other elements from, so row 1 comes out as
    // zeros.
    ISC_QUAD fresh{};
    ASSERT_EQ(0, put(fresh, part, le<int32_t>({7, 8, 9})));
    EXPECT_EQ(le<int32_t>({0, 0, 0, 7, 8, 9}), arrays_.read(fresh));
}

// The refusals of the slice calls, each with the server's vector, and no partial data.
TEST_F(TestClientArraysTest, BadSlicesAreRefusedWithTheServerErrors) {
    ISC_QUAD whole = arrays_.store("ARR_T", "A_INT", le<int32_t>({100, 101, 102, 103, 104, 105}));
    // Each row starts from a valid descriptor of A_INT and spoils one thing through change, or
    // just gives too small a buffer, so the error can have no other cause.
    struct Case {
        const char* what;
        std::function<void(ISC_ARRAY_DESC&)> change;
        size_t buffer;
        ISC_STATUS code;
        long sqlcode;
        std::string message;
    };
    // The message names the first subscript outside the declared range: 3 for bounds 1 to 5, and 0
    // for bounds 0 to 2. The whole slice needs 6 * 4 = 24 bytes, so a buffer of 20 is refused
    // outright and not filled in part.
    const Case cases[] = {
        {"upper bound past the declared one", [](ISC_ARRAY_DESC& d) { d.array_desc_bounds[0] = {1, 5}; },
         24, 335545028, -406, "Subscript 3 out of bounds [1, 2]"},
        {"lower bound below", [](ISC_ARRAY_DESC& d) { d.array_desc_bounds[0] = {0, 2}; }, 24, 335545028,
         -406, "Subscript 0 out of bounds [1, 2]"},
        {"one dimension of two", [](ISC_ARRAY_DESC& d) { d.array_desc_dimensions = 1; }, 24, 335544458,
         -171, "column not array or invalid dimensions (expected 2, encountered 1)"},
        {"short buffer", [](ISC_ARRAY_DESC&) {}, 20, 335544457, -406, "subscript out of bounds"},
        {"no buffer", [](ISC_ARRAY_DESC&) {}, 0, 335544457, -406, "subscript out of bounds"},
        {"never filled", [](ISC_ARRAY_DESC& d) { memset(&d, 0, sizeof d); }, 24, 335544456, -104,
         "invalid slice description language at offset 3"},
        {"no names", [](ISC_ARRAY_DESC& d) { memset(d.array_desc_relation_name, 0, 32); }, 24,
         isc_random, -901, "relation for array not known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ISC_ARRAY_DESC desc = lookup("A_INT");
        c.change(desc);
        // The vector keeps at least one byte so that there is an address to pass and a byte to
        // watch, while the length given to the call is still 0.
        Bytes buffer(c.buffer ? c.buffer : 1, 0xcc);
        ISC_LONG length = static_cast<ISC_LONG>(c.buffer);
        EXPECT_EQ(c.code, isc().isc_array_get_slice(status_, &db_, &tr_, &whole, &desc, buffer.data(), &length));
        EXPECT_EQ(c.sqlcode, isc().isc_sqlcode(status_));
        EXPECT_EQ(c.message, messages(status_)[0]);
        EXPECT_EQ(Bytes(buffer.size(), 0xcc), buffer);
        ISC_QUAD id{};
        // The length is set again because the read before it takes the same variable as an output
        // as well.
        length = static_cast<ISC_LONG>(c.buffer);
        EXPECT_EQ(c.code, isc().isc_array_put_slice(status_, &db_, &tr_, &id, &desc, buffer.data(), &length));
        // A refused write must not hand out an id: the zero id has to stay zero.
        EXPECT_EQ(Bytes(8, 0), idBytes(id));
    }
    ISC_ARRAY_DESC desc = lookup("A_INT");
    isc_tr_handle none = 0;
    Bytes buffer(24);
    ISC_LONG length = 24;
    EXPECT_EQ(isc_bad_trans_handle,
              isc().isc_array_get_slice(status_, &db_, &none, &whole, &desc, buffer.data(), &length));
}

// A NULL array column has a zero id: get_slice answers length 0 and zeroes the whole buffer.
TEST_F(TestClientArraysTest, AZeroIdReadsAsNoElements) {
    // The buffer is filled with 0xcc first, because zeroing can be seen only over something else.
    // The length 0 is what tells a NULL array from one whose elements are zeros.
    ISC_ARRAY_DESC desc = lookup("A_I3");
    ISC_QUAD zero{};
    Bytes buffer(12, 0xcc);
    ISC_LONG length = 0;
    ASSERT_EQ(0, get(zero, desc, buffer, length));
    EXPECT_EQ(0, length);
    EXPECT_EQ(Bytes(12, 0), buffer);
}

// Values of another element type are converted as the server converts them, with its range and
// truncation errors.
TEST_F(TestClientArraysTest, OtherElementTypesAreConvertedWithTheServerErrors) {
    ISC_QUAD ints = arrays_.store("ARR_T", "A_INT", le<int32_t>({100, 101, 102, 103, 104, 105}));
    ISC_ARRAY_DESC asDouble = lookup("A_INT");
    // Type and length have to change together. Six doubles of 8 bytes need 48 bytes, twice what
    // the stored integers take.
    asDouble.array_desc_dtype = blr_double;
    asDouble.array_desc_length = 8;
    Bytes buffer(48);
    ISC_LONG length = 0;
    ASSERT_EQ(0, get(ints, asDouble, buffer, length));
    EXPECT_EQ(le<double>({100, 101, 102, 103, 104, 105}), buffer);
    ISC_QUAD nums = arrays_.store("ARR_T", "A_NUM", le<int32_t>({12345, 12346, 12347}));
    ISC_ARRAY_DESC unscaled = lookup("A_NUM");
    // The column keeps two decimals, so 12345 stands for 123.45. Read with scale 0 it is converted
    // and cut to 123, rather than handed over as the raw integer.
    unscaled.array_desc_scale = 0;
    buffer.assign(12, 0);
    ASSERT_EQ(0, get(nums, unscaled, buffer, length));
    EXPECT_EQ(le<int32_t>({123, 123, 123}), buffer);
    ISC_ARRAY_DESC doubles = lookup("A_NUM");
    doubles.array_desc_dtype = blr_double;
    doubles.array_desc_length = 8;
    ISC_QUAD id{};
    ASSERT_EQ(0, put(id, doubles, le<double>({1.5, 2.255, -3})));
    // Writing scales the other way and rounds: 2.255 becomes 225.5 and is stored as 226.
    EXPECT_EQ(le<int32_t>({150, 226, -300}), arrays_.read(id));

    ISC_ARRAY_DESC wide = lookup("A_SM");
    wide.array_desc_dtype = blr_long;
    wide.array_desc_length = 4;
    // The id is set back to zero inside the argument, so each of these writes asks for a new array
    // whatever the one before left in it. 40000 does not fit the column's 16-bit elements, which
    // end at 32767.
    EXPECT_EQ(isc_arith_except, put(id = ISC_QUAD{}, wide, le<int32_t>({40000, 0, 0})));
    EXPECT_EQ(-802, isc().isc_sqlcode(status_));
    EXPECT_EQ((std::vector<std::string>{"arithmetic exception, numeric overflow, or string truncation",
                                        "numeric value is out of range"}),
              messages(status_));
    ISC_ARRAY_DESC text = lookup("A_CHN");
    // The caller's elements are 8 characters wide and the column's 3, so each one has to be
    // shortened. That is an error when letters would be lost and allowed when only blanks are.
    text.array_desc_length = 8;
    EXPECT_EQ(isc_arith_except, put(id = ISC_QUAD{}, text, Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'x', ' ', ' ', ' ', ' ', ' ', ' ', ' '}));
    EXPECT_EQ((std::vector<std::string>{"arithmetic exception, numeric overflow, or string truncation",
                                        "string right truncation", "expected length 3, actual 8"}),
              messages(status_));
    // Trailing blanks are cut without an error.
    ASSERT_EQ(0, put(id = ISC_QUAD{}, text, Bytes{'a', 'b', 'c', ' ', ' ', ' ', ' ', ' ', 'x', ' ', ' ', ' ', ' ', ' ', ' ', ' '}));
    // Both elements come out at the column's width: "abc" fills its three bytes, and "x" keeps two
    // of its blanks.
    EXPECT_EQ((Bytes{'a', 'b', 'c', 'x', ' ', ' '}), arrays_.read(id));
    // A varying element of more characters than the column holds.
    Bytes vc(84, 0);
    // Eleven letters fit easily in the 42-byte slot, so the refusal comes from the limit of 10
    // characters and not from the size of the slot.
    memset(vc.data(), 'z', 11);
    EXPECT_EQ(isc_arith_except, put(id = ISC_QUAD{}, lookup("A_VC"), vc));
    EXPECT_EQ("expected length 10, actual 11", messages(status_)[2]);
    ISC_ARRAY_DESC times = lookup("A_TM");
    // Times count ten-thousandths of a second, and 24 * 3600 * 10000 = 864000000 is the first
    // value past the end of the day.
    EXPECT_EQ(335544912, put(id = ISC_QUAD{}, times, le<uint32_t>({864000000, 0})));
    EXPECT_EQ(-833, isc().isc_sqlcode(status_));
}

// The n-th execution of a procedure delivers the n-th scripted row when the script asks for it.
TEST_F(TestClientArraysTest, ProcedureExecutionsCanDeliverTheirRowsInTurn) {
    StatementScript script(control(), "execute procedure p", TC_MATCH_EXACT, isc_info_sql_stmt_exec_procedure);
    // The second row is NULL, so the two rows can be told apart by the indicator alone.
    script.column(497, 0, 0, 4, "X").row({"1"}).row({nullptr});
    // Without this call each execution would deliver the first row again, and the indicator would
    // stay 0.
    rowsPerExecution(control().handle(), script.id());
    isc_stmt_handle stmt = 0;
    ASSERT_EQ(0, isc().isc_dsql_allocate_statement(status_, &db_, &stmt));
    ASSERT_EQ(0, isc().isc_dsql_prepare(status_, &tr_, &stmt, 0, "execute procedure p", 3, nullptr));
    std::vector<char> area(XSQLDA_LENGTH(1), 0);
    XSQLDA* out = reinterpret_cast<XSQLDA*>(area.data());
    out->version = SQLDA_VERSION1;
    out->sqln = 1;
    ASSERT_EQ(0, isc().isc_dsql_describe(status_, &stmt, 3, out));
    int32_t x = 0;
    short indicator = 0;
    // The pointers are set once after the describe, and each execution writes its row over the one
    // before.
    out->sqlvar[0].sqldata = reinterpret_cast<char*>(&x);
    out->sqlvar[0].sqlind = &indicator;
    // Three executions over two rows also show the wrap: the third one gets the first row again.
    const short indicators[] = {0, -1, 0};
    for (short expected : indicators) {
        ASSERT_EQ(0, isc().isc_dsql_execute2(status_, &tr_, &stmt, 3, nullptr, out));
        EXPECT_EQ(expected, indicator);
        // For a NULL row the value is left unchecked, since only the indicator has a meaning then.
        if (expected == 0) {
            EXPECT_EQ(1, x);
        }
    }
}

}  // namespace
}  // namespace testclient
