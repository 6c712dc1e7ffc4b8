#include "odbc/handles/SqlStates.h"

#include <cstdint>
#include <type_traits>
#include <strings.h>

namespace TessaleoLibrary {

// Every SQLSTATE the driver knows, in table order, with its subclass-origin flag.
#define ODBC_STATE_CODES(X)                                                                \
    X(0, "01000") X(0, "01001") X(0, "01002") X(0, "01003") X(0, "01004") X(0, "01006")    \
    X(0, "01007") X(1, "01S00") X(1, "01S01") X(1, "01S02") X(1, "01S06") X(1, "01S07")    \
    X(1, "01S08") X(1, "01S09") X(0, "07001") X(0, "07002") X(0, "07005") X(0, "07006")    \
    X(0, "07009") X(1, "07S01") X(0, "08001") X(0, "08002") X(0, "08003") X(0, "08004")    \
    X(0, "08007") X(1, "08S01") X(1, "21S01") X(1, "21S02") X(0, "22001") X(0, "22002")    \
    X(0, "22003") X(0, "22007") X(0, "22008") X(0, "22012") X(0, "22015") X(0, "22018")    \
    X(0, "22019") X(0, "22025") X(0, "22026") X(0, "23000") X(0, "24000") X(0, "25000")    \
    X(1, "25S01") X(1, "25S02") X(1, "25S03") X(0, "28000") X(0, "34000") X(0, "3C000")    \
    X(0, "3D000") X(0, "3F000") X(0, "40001") X(0, "40002") X(0, "40003") X(0, "42000")    \
    X(1, "42S01") X(1, "42S02") X(1, "42S11") X(1, "42S12") X(1, "42S21") X(1, "42S22")    \
    X(0, "44000") X(0, "HY000") X(0, "HY001") X(0, "HY003") X(0, "HY004") X(0, "HY007")    \
    X(0, "HY008") X(0, "HY009") X(0, "HY010") X(0, "HY011") X(0, "HY012") X(0, "HY013")    \
    X(0, "HY014") X(0, "HY015") X(0, "HY016") X(0, "HY017") X(0, "HY018") X(0, "HY019")    \
    X(0, "HY020") X(0, "HY021") X(0, "HY024") X(0, "HY090") X(0, "HY091") X(0, "HY092")    \
    X(1, "HY095") X(0, "HY096") X(1, "HY097") X(1, "HY098") X(1, "HY099") X(1, "HY100")    \
    X(1, "HY101") X(0, "HY103") X(0, "HY104") X(1, "HY105") X(0, "HY106") X(1, "HY107")    \
    X(1, "HY109") X(1, "HY110") X(1, "HY111") X(0, "HYC00") X(1, "HYT00") X(1, "HYT01")    \
    X(1, "IM001") X(1, "IM002") X(1, "IM003") X(1, "IM004") X(1, "IM005") X(1, "IM006")    \
    X(1, "IM007") X(1, "IM008") X(1, "IM009") X(1, "IM010") X(1, "IM011") X(1, "IM012")    \
    X(1, "IM013") X(1, "IM014") X(1, "IM015")

#define STATE_ROW(origin, state) {origin, state, nullptr},
OdbcStateCode codes[odbcStateCodeCount] = {ODBC_STATE_CODES(STATE_ROW)};
#undef STATE_ROW

namespace {

#define STATE_NAME(origin, state) state,
constexpr const char* stateNames[] = {ODBC_STATE_CODES(STATE_NAME)};
#undef STATE_NAME
static_assert(sizeof(stateNames) / sizeof(stateNames[0]) == odbcStateCodeCount,
              "the state table and its count disagree");

constexpr bool sameState(const char* left, const char* right)
{
    for (int n = 0; n < 5; ++n)
        if (left[n] != right[n])
            return false;
    return true;
}

// Row of a state in `codes`, found at compile time; an unknown state does not compile.
constexpr short stateIndex(const char* state)
{
    for (int n = 0; n < odbcStateCodeCount; ++n)
        if (sameState(stateNames[n], state))
            return static_cast<short>(n);
    throw "unknown SQLSTATE";
}

// The row of a state as a compile-time constant.
#define STATE_INDEX(state) std::integral_constant<short, stateIndex(state)>::value

}  // namespace

// SQL codes that choose a state of their own. The other SQL codes the server reports carry no
// state, so they have no row: a missing row and a row with index 0 answer alike.
ListErrorLinks listSqlErrorLink[] = {
    {STATE_INDEX("42000"), -1, nullptr},
    {STATE_INDEX("42S02"), -204, nullptr},
    {STATE_INDEX("40001"), -913, nullptr},
    // The SQL codes of the server's statement errors, for vectors without a listed code.
    {STATE_INDEX("42000"), -104, nullptr},   // syntax error, token unknown
    {STATE_INDEX("42S22"), -206, nullptr},   // column unknown
    {STATE_INDEX("42000"), -551, nullptr},   // no permission
    {STATE_INDEX("23000"), -803, nullptr},   // duplicate value in a unique index or key
    {STATE_INDEX("23000"), -530, nullptr},   // foreign key violation
    {STATE_INDEX("23000"), -625, nullptr},   // validation error (NOT NULL, domain)
    {STATE_INDEX("23000"), -297, nullptr},   // CHECK constraint violation
    {STATE_INDEX("22018"), -413, nullptr},   // conversion error
};

// Server error codes that choose a state.
ListErrorLinks listErrorLink[] = {
    {STATE_INDEX("40001"), 335544336, nullptr}, {STATE_INDEX("40001"), 335544345, nullptr},
    {STATE_INDEX("23000"), 335544347, nullptr}, {STATE_INDEX("23000"), 335544349, nullptr},
    {STATE_INDEX("08001"), 335544375, nullptr}, {STATE_INDEX("08004"), 335544421, nullptr},
    {STATE_INDEX("23000"), 335544466, nullptr}, {STATE_INDEX("28000"), 335544472, nullptr},
    {STATE_INDEX("23000"), 335544558, nullptr}, {STATE_INDEX("42S22"), 335544578, nullptr},
    {STATE_INDEX("42S02"), 335544580, nullptr}, {STATE_INDEX("08S01"), 335544648, nullptr},
    {STATE_INDEX("23000"), 335544665, nullptr}, {STATE_INDEX("08001"), 335544721, nullptr},
    {STATE_INDEX("08S01"), 335544726, nullptr}, {STATE_INDEX("08S01"), 335544727, nullptr},
    {STATE_INDEX("08S01"), 335544741, nullptr}, {STATE_INDEX("08004"), 335544744, nullptr},
    {STATE_INDEX("HY008"), 335544794, nullptr},
    // Statement errors, which the server reports behind a generic first code ("Dynamic SQL
    // Error", "arithmetic exception, numeric overflow, or string truncation").
    {STATE_INDEX("22018"), 335544334, nullptr},  // conversion error from string
    {STATE_INDEX("42000"), 335544352, nullptr},  // no permission for access
    {STATE_INDEX("40001"), 335544451, nullptr},  // update conflicts with concurrent update
    {STATE_INDEX("42000"), 335544634, nullptr},  // token unknown
    {STATE_INDEX("22012"), 335544772, nullptr},  // floating-point divide by zero
    {STATE_INDEX("22012"), 335544778, nullptr},  // integer divide by zero
    {STATE_INDEX("22003"), 335544779, nullptr},  // integer overflow
    {STATE_INDEX("22001"), 335544914, nullptr},  // string right truncation
    {STATE_INDEX("22003"), 335544916, nullptr},  // numeric value is out of range
};

unsigned int DefaultCalcHash::bucket(int code, int buckets)
{
    return static_cast<unsigned int>(code & 0xFFFF) % static_cast<unsigned int>(buckets);
}

unsigned int QmErrorCalcHash::bucket(int code, int buckets)
{
    return static_cast<unsigned int>(code | 0x100) % static_cast<unsigned int>(buckets);
}

template <typename Hash>
CListErrorLinks<Hash>::CListErrorLinks(ListErrorLinks* rows, int rowCount, int bucketCount)
    : buckets(new ListErrorLinks*[bucketCount]()), bucketCount(bucketCount)
{
    for (int n = 0; n < rowCount; ++n) {
        ListErrorLinks*& head = buckets[Hash::bucket(rows[n].code, bucketCount)];
        rows[n].next = head;
        head = &rows[n];
    }
}

template <typename Hash>
CListErrorLinks<Hash>::~CListErrorLinks()
{
    delete[] buckets;
}

template <typename Hash>
bool CListErrorLinks<Hash>::findError(int code, short& index) const
{
    for (const ListErrorLinks* row = buckets[Hash::bucket(code, bucketCount)]; row;
         row = row->next)
        if (row->code == code) {
            index = row->codesIndex;
            return index != 0;
        }
    return false;
}

template class CListErrorLinks<DefaultCalcHash>;
template class CListErrorLinks<QmErrorCalcHash>;

namespace {

// The first five characters of a state, or false when it is shorter.
bool fiveCharacters(const char* state, char (&out)[5])
{
    if (!state)
        return false;
    for (int n = 0; n < 5; ++n) {
        if (!state[n])
            return false;
        out[n] = state[n];
    }
    return true;
}

char upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

unsigned int CListOdbcError::bucket(const char* state, int buckets)
{
    // Upper case, so that the case-insensitive comparison finds every spelling of a state.
    std::uint32_t value = 0;
    for (int n = 4; n >= 1; --n)
        value = (value << 8) | static_cast<unsigned char>(upper(state[n]));
    return value % static_cast<unsigned int>(buckets);
}

CListOdbcError::CListOdbcError(OdbcStateCode* rows, int rowCount, int bucketCount)
    : buckets(new OdbcStateCode*[bucketCount]()), bucketCount(bucketCount), rowsBase(rows)
{
    for (int n = 0; n < rowCount; ++n) {
        OdbcStateCode*& head = buckets[bucket(rows[n].sqlState, bucketCount)];
        rows[n].next = head;
        head = &rows[n];
    }
}

CListOdbcError::~CListOdbcError()
{
    delete[] buckets;
}

bool CListOdbcError::findError(const char* state, short& index) const
{
    char key[5];
    if (!fiveCharacters(state, key))
        return false;
    for (const OdbcStateCode* row = buckets[bucket(key, bucketCount)]; row; row = row->next)
        if (strncasecmp(row->sqlState, key, 5) == 0) {
            index = static_cast<short>(row - rowsBase);
            return true;
        }
    return false;
}

// Built at load, in this order (after the tables above, which are constant-initialised), and
// destroyed at unload.
CListErrorLinks<DefaultCalcHash> listSqlError(
    listSqlErrorLink, static_cast<int>(sizeof(listSqlErrorLink) / sizeof(listSqlErrorLink[0])),
    211);
CListErrorLinks<QmErrorCalcHash> listServerError(
    listErrorLink, static_cast<int>(sizeof(listErrorLink) / sizeof(listErrorLink[0])), 21);
CListOdbcError listODBCError(codes, odbcStateCodeCount, 211);

const char* stateOfServerError(int serverCode)
{
    short index = 0;
    return serverCode != 0 && listServerError.findError(serverCode, index)
               ? codes[index].sqlState
               : nullptr;
}

const char* stateOfServerErrors(const int* serverCodes)
{
    if (!serverCodes)
        return nullptr;
    for (const int* code = serverCodes; *code != 0; ++code)
        if (const char* state = stateOfServerError(*code))
            return state;
    return nullptr;
}

const char* stateOfSqlCode(int sqlCode)
{
    short index = 0;
    return sqlCode != 0 && listSqlError.findError(sqlCode, index) ? codes[index].sqlState
                                                                  : nullptr;
}

bool isOdbcSubclassOrigin(const char* state)
{
    short index = 0;
    return listODBCError.findError(state, index) && codes[index].isOdbcOrigin != 0;
}

}  // namespace TessaleoLibrary
