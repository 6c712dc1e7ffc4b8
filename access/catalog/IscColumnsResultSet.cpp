// The column catalog: the query over the relation fields and their domains, and the rewrite of
// each row into the SQLColumns shape.

#include "access/catalog/IscColumnsResultSet.h"

#include <initializer_list>
#include <string>
#include <strings.h>

#include "access/connection/Charsets.h"
#include "access/connection/IscConnection.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/statements/IscBlob.h"
#include "access/statements/IscStatement.h"
#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

namespace {

// Begins in the middle of a literal: getColumns first writes the opening of the cast and the
// catalog text, and the quote at the start here closes that literal. Some columns carry raw values
// under the name of their later content: column_size arrives as the collation id, buffer_length as
// the character set id and column_def as the field name, until the row rewrite replaces them.
const char columnsQuery[] =
    "' as varchar(255)) as table_cat,\n"
    "\tcast (tbl.rdb$owner_name as varchar(31)) as table_schem,\n"
    "\tcast (rfr.rdb$relation_name as varchar(31)) as table_name,\n"
    "\tcast (rfr.rdb$field_name as varchar(31)) as column_name,\n"
    "\tfld.rdb$field_type as data_type,\n"
    "\tcast (fld.rdb$field_name as varchar(31)) as type_name,\n"
    "\tcast (fld.rdb$collation_id as integer) as column_size,\n"
    "\tcast (fld.rdb$character_set_id as integer) as buffer_length,\n"
    "\tcast (fld.rdb$field_scale as smallint) as decimal_digits,\n"
    "\tfld.rdb$field_scale as num_prec_radix,\n"
    "\trfr.rdb$null_flag as nullable,\n"
    "\tcast (NULL as varchar(255)) as remarks,\n"
    "\tcast (rfr.rdb$field_name as varchar(512)) as column_def,\n"
    "\tfld.rdb$field_type as SQL_DATA_TYPE,\n"
    "\tfld.rdb$field_sub_type as SQL_DATETIME_SUB,\n"
    "\t10 as CHAR_OCTET_LENGTH,\n"
    "\t10 as ordinal_position,\n"
    "\tcast ('YES' as varchar(3)) as IS_NULLABLE,\n"
    "\tfld.rdb$character_length as char_len,\n"
    "\tfld.rdb$default_source as f_def_source,\n"
    "\tfld.rdb$dimensions as array_dim,\n"
    "\tfld.rdb$null_flag as null_flag,\n"
    "\trfr.rdb$field_position as column_position,\n"
    "\tfld.rdb$field_length as column_length,\n"
    "\tfld.rdb$field_precision as column_precision,\n"
    "\trfr.rdb$default_source as column_def,\n"
    "\trfr.rdb$description as remarks_blob\n"
    "from rdb$relation_fields rfr, rdb$fields fld, rdb$relations tbl\n"
    "where rfr.rdb$field_source = fld.rdb$field_name\n"
    "\tand rfr.rdb$relation_name = tbl.rdb$relation_name\n";

// Result columns (1-based).
enum Column {
    tableName = 3,
    columnName = 4,
    dataType = 5,
    typeName = 6,
    columnSize = 7,
    bufferLength = 8,
    decimalDigits = 9,
    numPrecRadix = 10,
    nullable = 11,
    remarks = 12,
    columnDef = 13,
    sqlDataType = 14,
    sqlDatetimeSub = 15,
    charOctetLength = 16,
    ordinalPosition = 17,
    isNullableText = 18,
    charLength = 19,
    domainDefault = 20,
    arrayDimensions = 21,
    domainNullFlag = 22,
    fieldPosition = 23,
    fieldLength = 24,
    fieldPrecision = 25,
    ownDefault = 26,
    remarksBlob = 27
};

// Columns 19 to 27 lie past this count and serve only as input to the row rewrite.
constexpr int shownColumns = 18;
// Twice columnDefLength, which leaves room for the DEFAULT keyword and the white space that
// getDefSource cuts off before it checks the length.
constexpr int defaultSourceRead = 1024;
// The declared length of COLUMN_DEF; a longer default is reported as TRUNCATED.
constexpr size_t columnDefLength = 512;
// The longest text an array type may report as VARCHAR.
constexpr int maxVarcharArrayText = 32765;

bool oneOf(int value, std::initializer_list<int> values)
{
    for (int candidate : values)
        if (candidate == value)
            return true;
    return false;
}

}  // namespace

IscColumnsResultSet::IscColumnsResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData), defaultSource(new IscBlob)
{
    // Set once for the life of the object; nextFetch refills the other inputs of sqlType for each
    // row and leaves this one alone.
    sqlType.odbcVersion = metaData->connection->getUseAppOdbcVersion();
}

IscColumnsResultSet::~IscColumnsResultSet()
{
    defaultSource->release();
}

void IscColumnsResultSet::initResultSet(IscStatement* owner)
{
    IscMetaDataResultSet::initResultSet(owner);
    // The blob works on the same statement as the result set, so it has to be bound before a row
    // with a default reaches getDefSource.
    defaultSource->statement = owner;
}

void IscColumnsResultSet::getColumns(const char* catalog, const char* schemaPattern,
                                     const char* tablePattern, const char* columnPattern)
{
    // The catalog argument filters nothing. It is written into the query as a literal and comes
    // back as table_cat of each row.
    std::string query = "select cast( '";
    appendLiteral(query, catalog);
    addString(query, columnsQuery);
    expandPattern(query, " and ", "tbl.rdb$owner_name", schemaPattern);
    expandPattern(query, " and ", "rfr.rdb$relation_name", tablePattern);
    expandPattern(query, " and ", "rfr.rdb$field_name", columnPattern);
    addString(query, " order by rfr.rdb$relation_name, rfr.rdb$field_position\n");
    prepareStatement(query.c_str());
    setColumnCount(shownColumns);
}

// The order of steps matters. The raw values are copied into sqlType before the columns that held
// them are overwritten, buildType runs once those inputs are set, and adjustResults follows the
// write of DATA_TYPE because it copies that column into SQL_DATA_TYPE.
bool IscColumnsResultSet::nextFetch()
{
    if (!IscMetaDataResultSet::nextFetch()) {
        defaultSource->clear();
        return false;
    }
    applySchemaRule(2);

    IscSqlType& type = sqlType;
    type.characterLength = static_cast<int>(getNumber(charLength));
    type.length = static_cast<int>(getNumber(fieldLength));
    // The collation and character set ids sit in the columns that will show COLUMN_SIZE and
    // BUFFER_LENGTH, so these two reads must stay ahead of the setNumber calls below.
    type.collation = static_cast<int>(getNumber(columnSize));
    type.characterSetId = static_cast<int>(getNumber(bufferLength));
    type.blrType = static_cast<int>(getNumber(dataType));
    type.subType = static_cast<int>(getNumber(sqlDatetimeSub));
    type.scale = static_cast<int>(getNumber(decimalDigits));
    type.precision = static_cast<int>(getNumber(fieldPrecision));
    type.dialect = metaData->connection->getDatabaseDialect();
    deliveredCharacterSet(type);

    // Provisional values, taken after deliveredCharacterSet may have changed the length. Both
    // branches below write these three columns again.
    setNumber(columnSize, type.length);
    setNumber(bufferLength, type.length);
    setNumber(charOctetLength, type.length);
    setNumber(numPrecRadix, 10);
    // The stored position counts from 0 and ORDINAL_POSITION from 1, so a field at position 0 is
    // shown as 1.
    setNumber(ordinalPosition, getNumber(fieldPosition) + 1);

    type.buildType();

    if (getNumber(arrayDimensions) != 0) {
        // The column reads as the text form of the whole array.
        arrayAttributes.loadAttributes(heldStatement, getTrimmedText(tableName).c_str(),
                                       getTrimmedText(columnName).c_str(), type.subType);
        std::string arrayType = arrayAttributes.getQmSqlType().getString();
        int length = arrayAttributes.getBufferLength();
        setNumber(columnSize, length);
        setNumber(bufferLength, length);
        setNumber(charOctetLength, length);
        // A copy is changed, so sqlType keeps describing the element while adjustResults treats
        // the array as text. A length of 32764 is still reported as VARCHAR, and 32765 is already
        // the long type.
        IscSqlType text = type;
        text.sqlType =
            length < maxVarcharArrayText ? OdbcTypes::varcharType : OdbcTypes::longVarcharType;
        setNumber(dataType, text.sqlType);
        adjustResults(text);
        // Must follow adjustResults, which names every long text BLOB SUB_TYPE TEXT and would
        // overwrite the array's own type name.
        setText(typeName, arrayType.c_str());
    } else {
        setText(typeName, type.typeName);
        setCharLen(columnSize, bufferLength, type);
        setNumber(dataType, type.sqlType);
        // CHAR_OCTET_LENGTH repeats BUFFER_LENGTH, NULL included, for CHAR and VARCHAR. Wide text
        // takes it from the type, and every other type shows NULL.
        if (type.sqlType == OdbcTypes::charType || type.sqlType == OdbcTypes::varcharType) {
            if (isNull(bufferLength))
                setNull(charOctetLength);
            else
                setNumber(charOctetLength, getNumber(bufferLength));
        } else if (type.sqlType == OdbcTypes::wcharType ||
                   type.sqlType == OdbcTypes::wvarcharType) {
            setNumber(charOctetLength, type.bufferLength);
        } else {
            setNull(charOctetLength);
        }
        adjustResults(type);
    }

    // The column's description.
    if (!isNull(remarksBlob))
        convertBlobToString(remarks, remarksBlob);
    // The default sources have been read; the stored row need not read them again.
    setNull(domainDefault);
    // This has to wait until adjustResults has run, since it looks for the column's default in
    // these two sources.
    setNull(ownDefault);
    return true;
}

// Changes only the character set and the byte length, and must run before buildType and before the
// length is written to the row. The character length stays as declared.
void IscColumnsResultSet::deliveredCharacterSet(IscSqlType& type)
{
    // Text of another character set than the connection's comes transliterated into the
    // connection's (NONE and OCTETS text, and everything in a NONE connection, as stored), so
    // the column is described in that set, as a statement's describe gives it.
    // rdb$field_type of CHAR and VARCHAR (and their older codes).
    bool text = oneOf(type.blrType, {14, 15, 37, 38});
    int connectionSet = metaData->connection->getConnectionCharsetCode();
    if (!text || connectionSet == 0 || isNull(charLength) || type.characterLength <= 0 ||
        type.characterSetId == 0 || type.characterSetId == 1 ||
        type.characterSetId == connectionSet)
        return;
    type.characterSetId = connectionSet;
    // A column of 10 characters stored in 10 bytes, delivered in a set for which getCharsetSize
    // gives 4, gets the length 10 * 4 = 40.
    type.length = type.characterLength * getCharsetSize(connectionSet);
}

void IscColumnsResultSet::setCharLen(int sizeColumn, int lengthColumn, IscSqlType& type)
{
    setNumber(sizeColumn, type.catalogColumnSize());
    setNumber(lengthColumn, type.catalogBufferLength());
    // A size of 0 is shown as NULL; the length column keeps its value even when that is 0.
    if (getNumber(sizeColumn) == 0)
        setNull(sizeColumn);
}

// Finishes the row for the given type, which for an array is the text type chosen in nextFetch and
// not the element type. It reads the raw null flags and default sources of the row, so it cannot
// be run a second time on a row that nextFetch has finished.
void IscColumnsResultSet::adjustResults(IscSqlType& type)
{
    // Binary blobs are named as the description of a select and the type information name
    // them.
    if (type.sqlType == OdbcTypes::longVarbinaryType)
        setText(typeName, "BLOB SUB_TYPE 0");
    else if (type.sqlType == OdbcTypes::longVarcharType)
        setText(typeName, "BLOB SUB_TYPE TEXT");

    // A type in none of the groups below keeps the scale selected by the query and the radix 10
    // set in nextFetch.
    int code = type.sqlType;
    if (oneOf(code, {OdbcTypes::charType, OdbcTypes::varcharType, OdbcTypes::wcharType,
                     OdbcTypes::wvarcharType, OdbcTypes::longVarcharType,
                     OdbcTypes::longVarbinaryType, OdbcTypes::dateType, OdbcTypes::typeDate})) {
        setNull(decimalDigits);
        setNull(numPrecRadix);
    } else if (code == OdbcTypes::numericType || code == OdbcTypes::decimalType) {
        // The scale is kept as a negative power of ten, so -2 is shown as 2 decimal digits.
        setNumber(decimalDigits, -type.scale);
    } else if (oneOf(code, {OdbcTypes::floatType, OdbcTypes::realType, OdbcTypes::doubleType})) {
        setNull(decimalDigits);
        setNumber(numPrecRadix, 2);
    } else if (oneOf(code, {OdbcTypes::timeType, OdbcTypes::timestampType, OdbcTypes::typeTime,
                            OdbcTypes::typeTimestamp})) {
        // The server keeps times in units of 1/10000 second, which makes four fractional digits.
        setNumber(decimalDigits, 4);
        setNull(numPrecRadix);
    }

    // Not null when the column or its domain says so.
    bool columnNotNull = !isNull(nullable) && getNumber(nullable) != 0;
    bool domainNotNull = !isNull(domainNullFlag) && getNumber(domainNullFlag) != 0;
    bool canBeNull = !columnNotNull && !domainNotNull;
    // ODBC codes: 1 is SQL_NULLABLE, 0 is SQL_NO_NULLS. This overwrites the column's raw not-null
    // flag, which is why the flag was read above.
    setNumber(nullable, canBeNull ? 1 : 0);

    // The column's own default, else its domain's; none at all is SQL NULL.
    if (!getDefSource(ownDefault, columnDef) && !getDefSource(domainDefault, columnDef))
        setNull(columnDef);

    // ODBC splits date and time types in two: SQL_DATA_TYPE holds the common code 9
    // (SQL_DATETIME), and SQL_DATETIME_SUB holds 1 for a date, 2 for a time or 3 for a timestamp.
    // The older and the newer type codes are both tested, so a timestamp of either kind ends as 9
    // and 3.
    int subCode = 0;
    if (code == OdbcTypes::dateType || code == OdbcTypes::typeDate)
        subCode = 1;
    else if (code == OdbcTypes::timeType || code == OdbcTypes::typeTime)
        subCode = 2;
    else if (code == OdbcTypes::timestampType || code == OdbcTypes::typeTimestamp)
        subCode = 3;
    if (subCode) {
        setNumber(sqlDataType, 9);
        setNumber(sqlDatetimeSub, subCode);
    } else {
        // For the other types SQL_DATA_TYPE repeats DATA_TYPE, which therefore has to be in the
        // row before this method runs.
        setNumber(sqlDataType, getNumber(dataType));
        setNull(sqlDatetimeSub);
    }

    // The query presets YES, so only a column that cannot be null needs a write.
    if (!canBeNull)
        setText(isNullableText, "NO");
}

bool IscColumnsResultSet::getDefSource(int source, int target)
{
    if (isNull(source))
        return false;
    char buffer[defaultSourceRead];
    int actual = 0;
    bool whole = false;
    // The column's data is the id of the blob and not its text, so the blob has to be opened and
    // read here.
    defaultSource->directOpenBlob(sqlda->Var(source)->sqldata);
    try {
        whole = defaultSource->directFetchBlob(buffer, defaultSourceRead, actual);
    } catch (...) {
        // The blob is closed on this path too, before the exception goes on to the caller.
        defaultSource->directCloseBlob();
        throw;
    }
    defaultSource->directCloseBlob();

    // The source reads "DEFAULT <value>" as the column was declared: the keyword and the white
    // space around the value go; the value stays as written (a text keeps its quotes, DEFAULT
    // NULL reads NULL).
    std::string text(buffer, static_cast<size_t>(actual > 0 ? actual : 0));
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t start = 0;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    static const char keyword[] = "DEFAULT";
    const size_t keywordLength = sizeof(keyword) - 1;
    // The keyword is matched without regard to case, but only as a whole word: it must end the
    // text or be followed by white space or a quote. DEFAULT 'N' and DEFAULT'N' both leave 'N',
    // while a text that starts with DEFAULTS is not cut.
    if (text.size() - start >= keywordLength &&
        strncasecmp(text.c_str() + start, keyword, keywordLength) == 0 &&
        (text.size() - start == keywordLength || isBlank(text[start + keywordLength]) ||
         text[start + keywordLength] == '\''))
        start += keywordLength;
    while (start < text.size() && isBlank(text[start]))
        ++start;
    size_t end = text.size();
    // The bound end > start keeps a text of nothing but white space from running below start; it
    // ends as an empty text.
    while (end > start && isBlank(text[end - 1]))
        --end;
    // For "DEFAULT 0" with one blank after it, start is 8 and end is 9, which leaves "0".
    text = text.substr(start, end - start);
    // A default that does not fit the column, or whose source was longer than was read, cannot
    // be shown whole.
    if (text.size() > columnDefLength || (!whole && actual >= defaultSourceRead))
        text = "TRUNCATED";
    setText(target, text.c_str());
    // True even when the text came out empty, so adjustResults does not go on to the domain's
    // default.
    return true;
}

}  // namespace MorvexLibrary
