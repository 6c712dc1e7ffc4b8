// The type-information result set: the fixed table of reported types, its per-set adjustments
// and the row-by-row reading.

#include "access/catalog/TypesResultSet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "access/catalog/IscMetaDataResultSet.h"
#include "access/catalog/IscSqlType.h"

namespace MorvexLibrary {

namespace {

// This marks NULL only in the columns whose kind is nullable. DATA_TYPE and SQL_DATA_TYPE hold a
// genuine -1 for BLOB SUB_TYPE TEXT, which is why they are plain short fields.
constexpr int nullNumber = -1;

// One reported type as stored, before the per-set adjustments. A null text is NULL.
struct TypeInfoEntry {
    // encodeRow writes this name twice, as TYPE_NAME and as LOCAL_TYPE_NAME.
    const char* typeName;
    short dataType;
    int columnSize;
    const char* literalPrefix;
    const char* literalSuffix;
    const char* createParams;
    short nullable;
    short caseSensitive;
    short searchable;
    short unsignedAttribute;
    short fixedPrecScale;
    short autoUniqueValue;
    short minimumScale;
    short maximumScale;
    // For the date and time rows this is the common code 9, and sqlDatetimeSub tells them apart
    // with 1, 2 and 3. The other rows repeat dataType here.
    short sqlDataType;
    short sqlDatetimeSub;
    int numPrecRadix;
};

constexpr int N = nullNumber;

// The constructor addresses rows by position before sorting: 0 to 2 for the character sizes and 19
// to 21 for the date and time codes. Inserting or moving a row means changing those indexes and
// rowCount as well. The UNICODE_FSS sizes are already divided by three bytes per character, for
// example 32767 / 3 = 10922, and are not adjusted later.
const TypeInfoEntry typeInfoEntries[TypesResultSet::rowCount] = {
    {"CHAR", 1, 32767, "'", "'", "length", 1, 1, 3, N, 0, N, N, N, 1, N, N},
    {"VARCHAR", 12, 32765, "'", "'", "length", 1, 1, 3, N, 0, N, N, N, 12, N, N},
    {"BLOB SUB_TYPE TEXT", -1, 2147483647, "'", "'", nullptr, 1, 1, 0, N, 0, N, N, N, -1, N, N},
    {"CHAR(x) CHARACTER SET UNICODE_FSS", -8, 10922, "'", "'", "length", 1, 1, 3, N, 0, N, N, N,
     -8, N, N},
    {"VARCHAR(x) CHARACTER SET UNICODE_FSS", -9, 10921, "'", "'", "length", 1, 1, 3, N, 0, N, N,
     N, -9, N, N},
    {"BLOB SUB_TYPE TEXT CHARACTER SET UNICODE_FSS", -10, 715827882, "'", "'", nullptr, 1, 1, 0,
     N, 0, N, N, N, -10, N, N},
    {"BLOB SUB_TYPE 0", -4, 2147483647, nullptr, nullptr, nullptr, 1, 0, 0, N, 0, N, N, N, -4, N,
     N},
    {"BLOB SUB_TYPE 0", -3, 2147483647, nullptr, nullptr, nullptr, 1, 0, 0, N, 0, N, N, N, -3, N,
     N},
    {"BLOB SUB_TYPE 0", -2, 2147483647, nullptr, nullptr, nullptr, 1, 0, 0, N, 0, N, N, N, -2, N,
     N},
    {"NUMERIC", 2, 18, nullptr, nullptr, "precision,scale", 1, 0, 2, 0, 0, 0, 0, 18, 2, N, 10},
    {"DECIMAL", 3, 18, nullptr, nullptr, "precision,scale", 1, 0, 2, 0, 0, 0, 0, 18, 3, N, 10},
    {"INTEGER", 4, 10, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, 0, 0, 4, N, 10},
    {"SMALLINT", -6, 5, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, 0, 0, -6, N, 10},
    {"SMALLINT", 5, 5, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, 0, 0, 5, N, 10},
    // Approximate numbers in binary digits (radix 2), as describe and the column catalog give
    // them.
    {"DOUBLE PRECISION", 6, 53, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, N, N, 6, N, 2},
    {"FLOAT", 7, 24, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, N, N, 7, N, 2},
    {"DOUBLE PRECISION", 8, 53, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, N, N, 8, N, 2},
    {"BIGINT", -5, 18, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, 0, 18, -5, N, 10},
    {"BOOLEAN", -7, 1, nullptr, nullptr, nullptr, 1, 0, 2, 0, 0, 0, N, N, -7, N, N},
    {"DATE", 91, 10, "{d'", "'}", nullptr, 1, 0, 2, N, 0, N, N, N, 9, 1, N},
    {"TIME", 92, 13, "{t'", "'}", nullptr, 1, 0, 2, N, 0, N, 0, 4, 9, 2, N},
    {"TIMESTAMP", 93, 24, "{ts'", "'}", nullptr, 1, 0, 2, N, 0, N, 0, 4, 9, 3, N},
};

// Field offsets in a row.
enum Offset {
    // A text field takes 2 length bytes plus its room, so TYPE_NAME with 50 characters runs from 2
    // to 53 and DATA_TYPE follows at 54. The offsets, the rooms passed to putText and the lengths
    // in columnSpecs have to change together.
    offTypeName = 2,
    offDataType = 54,
    offColumnSize = 56,
    offLiteralPrefix = 60,
    offLiteralSuffix = 68,
    offCreateParams = 76,
    offNullable = 98,
    offCaseSensitive = 100,
    offSearchable = 102,
    offUnsigned = 104,
    offFixedPrecScale = 106,
    offAutoUnique = 108,
    offLocalTypeName = 110,
    offMinimumScale = 162,
    offMaximumScale = 164,
    offSqlDataType = 166,
    offSqlDatetimeSub = 168,
    // Bytes 170 and 171 are left unused so that this 4-byte number starts on a multiple of 4. With
    // a rowLength of 180, also a multiple of 4, it is aligned in every row.
    offNumPrecRadix = 172,
    offIntervalPrecision = 176
};

// How a column is stored and when it reads as NULL.
enum Kind { textField, shortField, shortNullable, longField, longNullable };

// The position of an entry is the column's index in the descriptor and in the indicator slots, so
// the three stay parallel.
struct ColumnSpec {
    const char* name;
    short sqltype;
    short sqllen;
    int offset;
    // The kind tells setIndicators how to detect NULL: a zero length for text, nullNumber for the
    // nullable numbers, and no test for the others.
    Kind kind;
};

// The odd sqltype values are the nullable forms of VARCHAR (448), SHORT (500) and LONG (496). The
// length of a text column includes its 2 length bytes, as in 50 + 2 = 52.
const ColumnSpec columnSpecs[TypesResultSet::columnCount] = {
    {"TYPE_NAME", 449, 52, offTypeName, textField},
    {"DATA_TYPE", 501, 5, offDataType, shortField},
    {"COLUMN_SIZE", 497, 10, offColumnSize, longNullable},
    {"LITERAL_PREFIX", 449, 8, offLiteralPrefix, textField},
    {"LITERAL_SUFFIX", 449, 8, offLiteralSuffix, textField},
    {"CREATE_PARAMS", 449, 22, offCreateParams, textField},
    {"NULLABLE", 501, 5, offNullable, shortField},
    {"CASE_SENSITIVE", 501, 5, offCaseSensitive, shortField},
    {"SEARCHABLE", 501, 5, offSearchable, shortField},
    {"UNSIGNED_ATTRIBUTE", 501, 5, offUnsigned, shortNullable},
    {"FIXED_PREC_SCALE", 501, 5, offFixedPrecScale, shortField},
    {"AUTO_UNIQUE_VALUE", 501, 5, offAutoUnique, shortNullable},
    {"LOCAL_TYPE_NAME", 449, 52, offLocalTypeName, textField},
    {"MINIMUM_SCALE", 501, 5, offMinimumScale, shortNullable},
    {"MAXIMUM_SCALE", 501, 5, offMaximumScale, shortNullable},
    {"SQL_DATA_TYPE", 501, 5, offSqlDataType, shortField},
    {"SQL_DATETIME_SUB", 501, 5, offSqlDatetimeSub, shortNullable},
    {"NUM_PREC_RADIX", 497, 10, offNumPrecRadix, longNullable},
    {"INTERVAL_PRECISION", 501, 5, offIntervalPrecision, shortNullable},
};

void putShort(char* row, int offset, short value)
{
    // Copying the bytes avoids any demand on the alignment of the char buffer; the readers below
    // do the same.
    memcpy(row + offset, &value, sizeof value);
}

void putLong(char* row, int offset, int32_t value)
{
    memcpy(row + offset, &value, sizeof value);
}

short readShort(const char* row, int offset)
{
    short value;
    memcpy(&value, row + offset, sizeof value);
    return value;
}

int32_t readLong(const char* row, int offset)
{
    int32_t value;
    memcpy(&value, row + offset, sizeof value);
    return value;
}

// A VARCHAR field: 16-bit length, then at most `room` characters.
void putText(char* row, int offset, int room, const char* text)
{
    // A null text is stored with length 0, which setIndicators later reports as NULL. A text
    // longer than the room is cut, so it cannot run into the next field.
    size_t length = text ? strnlen(text, static_cast<size_t>(room)) : 0;
    putShort(row, offset, static_cast<short>(length));
    if (length)
        memcpy(row + offset + 2, text, length);
}

void encodeRow(char* row, const TypeInfoEntry& entry)
{
    // Clearing first gives the gaps between fields and the unused ends of the texts a defined
    // value.
    memset(row, 0, TypesResultSet::rowLength);
    putText(row, offTypeName, 50, entry.typeName);
    putShort(row, offDataType, entry.dataType);
    putLong(row, offColumnSize, entry.columnSize);
    putText(row, offLiteralPrefix, 6, entry.literalPrefix);
    putText(row, offLiteralSuffix, 6, entry.literalSuffix);
    putText(row, offCreateParams, 20, entry.createParams);
    putShort(row, offNullable, entry.nullable);
    putShort(row, offCaseSensitive, entry.caseSensitive);
    putShort(row, offSearchable, entry.searchable);
    putShort(row, offUnsigned, entry.unsignedAttribute);
    putShort(row, offFixedPrecScale, entry.fixedPrecScale);
    putShort(row, offAutoUnique, entry.autoUniqueValue);
    putText(row, offLocalTypeName, 50, entry.typeName);
    putShort(row, offMinimumScale, entry.minimumScale);
    putShort(row, offMaximumScale, entry.maximumScale);
    putShort(row, offSqlDataType, entry.sqlDataType);
    putShort(row, offSqlDatetimeSub, entry.sqlDatetimeSub);
    putLong(row, offNumPrecRadix, entry.numPrecRadix);
    // No reported type is an interval, so INTERVAL_PRECISION is NULL in every row.
    putShort(row, offIntervalPrecision, nullNumber);
}

constexpr int dateRow = 19;  // DATE, TIME and TIMESTAMP are rows 19 to 21

// Orders the rows by DATA_TYPE, as ODBC returns them (each code stands in one row, so no two
// rows of one code need ordering by how closely they map to it).
void sortByDataType(char (&table)[TypesResultSet::rowCount][TypesResultSet::rowLength])
{
    // Row numbers are sorted instead of the rows, because char arrays cannot be assigned as the
    // sort would need.
    int order[TypesResultSet::rowCount];
    for (int row = 0; row < TypesResultSet::rowCount; ++row)
        order[row] = row;
    // The codes compare as signed numbers, so -10 comes first and the negative codes precede CHAR
    // with 1.
    std::stable_sort(std::begin(order), std::end(order), [&table](int left, int right) {
        return readShort(table[left], offDataType) < readShort(table[right], offDataType);
    });
    // The rows are gathered in a second table because copying within the first would overwrite
    // rows still to be moved.
    char sorted[TypesResultSet::rowCount][TypesResultSet::rowLength];
    for (int row = 0; row < TypesResultSet::rowCount; ++row)
        memcpy(sorted[row], table[order[row]], TypesResultSet::rowLength);
    memcpy(table, sorted, sizeof sorted);
}

}  // namespace

TypesResultSet::TypesResultSet(int dataType, int odbcVersion, int bytesPerCharacter)
    : IscResultSet(nullptr), requestedType(dataType), rowCounter(0), indicatorSlots{}
{
    // The steps depend on their order: encode the rows, adjust them by their fixed positions, then
    // sort. After the sort those positions no longer identify a type.
    for (int row = 0; row < rowCount; ++row)
        encodeRow(typeInfoTable[row], typeInfoEntries[row]);

    // The date and time codes of the application's ODBC version.
    bool odbc3 = isOdbc3Version(odbcVersion);
    static const short odbc3Codes[] = {OdbcTypes::typeDate, OdbcTypes::typeTime,
                                       OdbcTypes::typeTimestamp};
    static const short odbc2Codes[] = {OdbcTypes::dateType, OdbcTypes::timeType,
                                       OdbcTypes::timestampType};
    // "from" holds the codes of the other ODBC version and "to" those of the application's own. A
    // request made with the other version's code is translated, so it still finds its row.
    const short* from = odbc3 ? odbc2Codes : odbc3Codes;
    const short* to = odbc3 ? odbc3Codes : odbc2Codes;
    for (int i = 0; i < 3; ++i) {
        if (requestedType == from[i])
            requestedType = to[i];
        // All three rows are written whichever version applies, so the codes in the fixed table
        // never reach the application unchecked.
        putShort(typeInfoTable[dateRow + i], offDataType, to[i]);
    }

    // Character sizes in characters of the default character set.
    int bytes = bytesPerCharacter < 1 ? 1 : bytesPerCharacter;
    // With 4 bytes per character CHAR reports 32767 / 4 = 8191 characters; the integer division
    // drops the incomplete last character.
    putLong(typeInfoTable[0], offColumnSize, 32767 / bytes);
    putLong(typeInfoTable[1], offColumnSize, 32765 / bytes);
    putLong(typeInfoTable[2], offColumnSize, 2147483647 / bytes);
    sortByDataType(typeInfoTable);

    describeColumns();
    // The base class reads through this pointer to a member, so the descriptor lives exactly as
    // long as the set.
    sqlda = &typesSqlda;
    numberColumns = columnCount;
    values.alloc(columnCount);
    conversions = new char*[columnCount]();
    // The position starts one row before the table because nextFetch steps forward before it
    // reads. Nothing is read at this address.
    sqlDataOffset = rowAddress(-1);
}

TypesResultSet::~TypesResultSet() = default;

void TypesResultSet::describeColumns()
{
    XSQLDA* descriptor = typesSqlda;
    descriptor->version = SQLDA_VERSION1;
    descriptor->sqln = Sqlda::inlineColumns;
    descriptor->sqld = columnCount;
    for (int i = 0; i < columnCount; ++i) {
        const ColumnSpec& spec = columnSpecs[i];
        XSQLVAR& var = descriptor->sqlvar[i];
        // Fields not set below, among them the scale, have to be zero rather than leftover memory.
        memset(&var, 0, sizeof var);
        var.sqltype = spec.sqltype;
        var.sqllen = spec.sqllen;
        // The names are copied without a terminator, and the separate length fields give their
        // extent.
        size_t length = strlen(spec.name);
        memcpy(var.sqlname, spec.name, length);
        var.sqlname_length = static_cast<short>(length);
        memcpy(var.aliasname, spec.name, length);
        var.aliasname_length = static_cast<short>(length);
    }
    // The layout records the described attributes for the metadata face; the data addresses
    // are then replaced by the row offsets and the indicators by the set's own slots.
    typesSqlda.allocBuffer(nullptr);
    for (int i = 0; i < columnCount; ++i) {
        XSQLVAR& var = descriptor->sqlvar[i];
        // This is a small number stored in a pointer, not an address. It must not be dereferenced
        // before the current row's address is added.
        var.sqldata = reinterpret_cast<char*>(static_cast<intptr_t>(columnSpecs[i].offset));
        // Each column owns two shorts and its indicator is the first of them, so the column with
        // index 2 uses slot 4.
        var.sqlind = &indicatorSlots[2 * i];
    }
}

intptr_t TypesResultSet::rowAddress(int row) const
{
    // The sum is made in integers, so row -1 simply yields the table's address minus 180 without
    // forming a pointer outside the array.
    return reinterpret_cast<intptr_t>(&typeInfoTable[0][0]) +
           static_cast<intptr_t>(row) * rowLength;
}

bool TypesResultSet::next()
{
    return false;
}

int TypesResultSet::objectVersion()
{
    return 1;
}

int TypesResultSet::findType()
{
    for (int row = 0; row < rowCount; ++row)
        if (readShort(typeInfoTable[row], offDataType) == requestedType)
            return row;
    return -1;
}

bool TypesResultSet::nextFetch()
{
    // A request for one type returns at most one row. rowCounter is 0 only before the first call,
    // and both outcomes below leave it above 0, so the next call ends at once.
    if (requestedType != 0) {
        if (rowCounter != 0)
            return false;
        int row = findType();
        if (row < 0) {
            // Marking the set as used keeps later calls from searching again.
            rowCounter = 1;
            return false;
        }
        // The shared step below adds one row to both values, so they are set to just before the
        // match. For row 5 the counter goes from 5 to 6 and the address from row 4 to row 5.
        rowCounter = row;
        sqlDataOffset = rowAddress(row - 1);
    }
    // When all types are listed, rowCounter is the number of rows already returned, and the list
    // ends at 22.
    if (rowCounter >= rowCount)
        return false;
    ++rowCounter;
    sqlDataOffset += rowLength;
    // The same slots serve every row, so they have to be recomputed after each move.
    setIndicators(reinterpret_cast<const char*>(sqlDataOffset));
    return true;
}

void TypesResultSet::setIndicators(const char* row)
{
    for (int i = 0; i < columnCount; ++i) {
        const ColumnSpec& spec = columnSpecs[i];
        bool isNull = false;
        switch (spec.kind) {
        case textField:
            // An empty text and a NULL text are stored alike, and both read as NULL.
            isNull = readShort(row, spec.offset) == 0;
            break;
        case shortNullable:
            isNull = readShort(row, spec.offset) == nullNumber;
            break;
        case longNullable:
            isNull = readLong(row, spec.offset) == nullNumber;
            break;
        // Plain short and long fields are never NULL, whatever value they hold.
        default:
            break;
        }
        // Zero is written explicitly because the slot may still hold the -1 of the previous row.
        indicatorSlots[2 * i] = isNull ? -1 : 0;
    }
}

}  // namespace MorvexLibrary
