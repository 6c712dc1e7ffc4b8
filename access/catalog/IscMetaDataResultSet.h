#pragma once

// IscMetaDataResultSet: the base of the catalog result sets. A catalog builds one query over the
// system tables, runs it with prepareStatement on a statement of its own in a read-only,
// read-committed, no-wait transaction, and rewrites each fetched row in its nextFetch override
// while the rows are read into the client-side static cursor. The transaction is committed as
// soon as the last row is stored (or the catalog stops early): prepareStatement always leaves
// the result set closed, with the stored rows readable through the Sqlda.
//
// Query text: values go into single-quoted literals with each single quote doubled
// (appendLiteral); search patterns become conditions through expandPattern. The text grows as
// needed, so no argument can overrun it.
//
// Row access: every read and write of the current row goes through the statement's output
// Sqlda with 1-based column numbers; the number and text helpers below write a column in its
// described type, so a rewrite never writes past the column's room in the row.
//
// Ownership: the result set holds one reference on its statement from prepareStatement until it
// is destroyed (the stored rows live in that statement's Sqlda). Created on the heap by the
// factories of IscDatabaseMetaData (the caller releases it) or on the stack by an internal
// caller (destroyed with its scope, never released).

#include <string>

#include "access/statements/IscResultSet.h"

namespace MorvexLibrary {

class IscDatabaseMetaData;

class IscMetaDataResultSet : public IscResultSet {
public:
    explicit IscMetaDataResultSet(IscDatabaseMetaData* metaData);
    ~IscMetaDataResultSet() override;

    // The value path over the stored rows (the ODBC layer reads the static cursor instead).
    bool next() override;

    // Runs the query and fills the static cursor (rows rewritten by nextFetch). Failures throw
    // SQLError; the statement's transaction is ended either way.
    virtual void prepareStatement(const char* sql);

    // Query building.
    // Appends `length` bytes of the text (all of it when `length` is 0).
    static void addString(std::string& query, const char* text, int length = 0);
    // Appends the value with each single quote doubled, without the enclosing quotes.
    static void appendLiteral(std::string& query, const char* value);
    // Appends one search condition on `column` for a pattern that is neither null nor empty
    // (nothing otherwise): the LIKE form for a wildcarded pattern, else an equality.
    void expandPattern(std::string& query, const char* prefix, const char* column,
                       const char* pattern);
    // True when the text holds a percent sign, a backslash or an asterisk.
    static bool isWildcarded(const char* text);
    // True when patterns are upper-cased before use (dialect 1, blank quote string or
    // upper-case identifiers).
    bool upperCasePatterns();

    // Row rewriting helpers (current row, 1-based columns of the Sqlda).
    // Moves a text blob into a VARCHAR column of the same row (source becomes NULL).
    void convertBlobToString(int target, int source);
    // The integer in a SMALLINT, INTEGER or BIGINT column; 0 when NULL.
    long long getNumber(int index);
    // Writes an integer into a SMALLINT, INTEGER or BIGINT column and clears its NULL flag.
    void setNumber(int index, long long value);
    // Writes a text into a VARCHAR or CHAR column (cut to the column's declared length).
    void setText(int index, const char* text);
    // Writes bytes into a VARCHAR column (cut to its declared length).
    void setVaryingBytes(int index, const char* bytes, int length);
    // The text of a VARCHAR or CHAR column as stored (CHAR with its padding); empty when NULL.
    std::string getTextValue(int index);
    // The same without trailing blanks.
    std::string getTrimmedText(int index);
    bool isNull(int index);
    void setNull(int index) override;
    // The schema rule of every catalog: the column becomes NULL in schema mode 0.
    void applySchemaRule(int index);
    // The columns shown (further selected columns serve the rewrite and stay hidden).
    void setColumnCount(int count);

    IscDatabaseMetaData* metaData;  // not owned
    int rowCounter;                 // the next stored row of the value path
};

// ODBC type codes of the catalog rewrites.
namespace OdbcTypes {
constexpr int charType = 1;
constexpr int numericType = 2;
constexpr int decimalType = 3;
constexpr int integerType = 4;
constexpr int smallintType = 5;
constexpr int floatType = 6;
constexpr int realType = 7;
constexpr int doubleType = 8;
constexpr int dateType = 9;           // ODBC 2
constexpr int timeType = 10;          // ODBC 2
constexpr int timestampType = 11;     // ODBC 2
constexpr int varcharType = 12;
constexpr int typeDate = 91;          // ODBC 3
constexpr int typeTime = 92;
constexpr int typeTimestamp = 93;
constexpr int longVarcharType = -1;
constexpr int binaryType = -2;
constexpr int varbinaryType = -3;
constexpr int longVarbinaryType = -4;
constexpr int bigintType = -5;
constexpr int tinyintType = -6;
constexpr int bitType = -7;
constexpr int wcharType = -8;
constexpr int wvarcharType = -9;
constexpr int wlongVarcharType = -10;
}  // namespace OdbcTypes

}  // namespace MorvexLibrary
