#pragma once

// The SQLSTATE tables of the diagnostic records and their three hash indexes, built when the
// library is loaded:
// - `listServerError`: server error code -> state (`listErrorLink`);
// - `listSqlError`: SQL code -> state (`listSqlErrorLink`);
// - `listODBCError`: state -> its row in `codes` (for the subclass origin).
// Each index is an array of bucket heads whose chains run through the `next` member of the table
// rows; a chain lists its rows in reverse table order.

namespace TessaleoLibrary {

// One known SQLSTATE. `isOdbcOrigin` is non-zero for the states whose subclass origin is
// "ODBC 3.0" (else "ISO 9075").
struct OdbcStateCode {
    int isOdbcOrigin;
    const char* sqlState;
    OdbcStateCode* next;
};

constexpr int odbcStateCodeCount = 117;
// Row 0 (01000) doubles as the mark for "no state" in the link tables.
extern OdbcStateCode codes[odbcStateCodeCount];

// One row of a link table: a code and the index of its state in `codes` (0: no state).
struct ListErrorLinks {
    short codesIndex;
    int code;
    ListErrorLinks* next;
};

// Bucket of an SQL code: the low 16 bits modulo the bucket count.
struct DefaultCalcHash {
    static unsigned int bucket(int code, int buckets);
};

// Bucket of a server error code: (code OR 0x100), unsigned, modulo the bucket count.
struct QmErrorCalcHash {
    static unsigned int bucket(int code, int buckets);
};

template <typename Hash>
class CListErrorLinks {
public:
    CListErrorLinks(ListErrorLinks* rows, int rowCount, int bucketCount);
    ~CListErrorLinks();

    CListErrorLinks(const CListErrorLinks&) = delete;
    CListErrorLinks& operator=(const CListErrorLinks&) = delete;

    // The first row of the code's bucket with that code sets `index` to its state's row; true
    // when that index is not 0. No such row leaves `index` unchanged and answers false.
    bool findError(int code, short& index) const;

private:
    ListErrorLinks** buckets;
    int bucketCount;
};

class CListOdbcError {
public:
    CListOdbcError(OdbcStateCode* rows, int rowCount, int bucketCount);
    ~CListOdbcError();

    CListOdbcError(const CListOdbcError&) = delete;
    CListOdbcError& operator=(const CListOdbcError&) = delete;

    // Looks a state up by its first five characters, without regard to case; a hit sets `index`
    // to the row's position in `codes`. A state shorter than five characters is not found.
    bool findError(const char* state, short& index) const;

    // Bucket of a five-character state: its characters 2 to 5 (upper case) read as a
    // little-endian unsigned 32-bit number, modulo the bucket count.
    static unsigned int bucket(const char* state, int buckets);

private:
    OdbcStateCode** buckets;
    int bucketCount;
    OdbcStateCode* rowsBase;
};

extern CListErrorLinks<DefaultCalcHash> listSqlError;
extern CListErrorLinks<QmErrorCalcHash> listServerError;
extern CListOdbcError listODBCError;

// The state a server error code maps to, or null when it is not listed.
const char* stateOfServerError(int serverCode);
// The state of the first listed code of a status vector's codes (ended by 0), or null. The
// leading generic codes of statement errors are not listed, so the specific cause decides.
const char* stateOfServerErrors(const int* serverCodes);
// The state an SQL code maps to, or null when it is not listed with a state.
const char* stateOfSqlCode(int sqlCode);
// True when the state is known and its subclass origin is "ODBC 3.0".
bool isOdbcSubclassOrigin(const char* state);

}  // namespace TessaleoLibrary
