// The special-column catalog: the segments of the table's unique indexes, primary key first,
// cut after the first index.

#include "access/catalog/IscSpecialColumnsResultSet.h"

#include <string>

#include "access/connection/IscConnection.h"
#include "access/catalog/IscDatabaseMetaData.h"

namespace MorvexLibrary {

namespace {

// Every row is one segment of one index, so the rows are distinct without asking the server
// for it; a distinct select could not be ordered by the index name and field position, which
// it does not select.
const char specialColumnsQuery[] =
    "select f.rdb$field_type as scope,\n"
    "\tcast (rfr.rdb$field_name as varchar(31)) as column_name, \n"
    "\tf.rdb$field_type as data_type,\n"
    "\tcast (rfr.rdb$field_name as varchar(31)) as type_name,\n"
    "\t0 as column_size,\n"
    "\t0 as buffer_length,\n"
    "\t0 as decimal_digits,\n"
    "\tf.rdb$field_type as pseudo_column,\n"
    "\trel.rdb$constraint_type,\n"
    "\ti.rdb$index_id,\n"
    "\tf.rdb$field_length as column_length,\n"
    "\tf.rdb$field_scale as column_digits,\n"
    "\tf.rdb$field_precision as column_precision,\n"
    "\tf.rdb$field_sub_type,\n"
    "\tf.rdb$character_length as char_len,\n"
    "\tf.rdb$character_set_id as charset_id\n"
    "from rdb$fields f\n"
    "\tjoin rdb$relation_fields rfr\n"
    "\t\ton rfr.rdb$field_source = f.rdb$field_name\n"
    "\tjoin rdb$relations tbl\n"
    "\t\ton rfr.rdb$relation_name = tbl.rdb$relation_name\n"
    "\tjoin rdb$indices i\n"
    "\t\ton rfr.rdb$relation_name = i.rdb$relation_name\n"
    "\tjoin rdb$index_segments s\n"
    "\t\ton rfr.rdb$field_name = s.rdb$field_name\n"
    "\t\tand i.rdb$index_name = s.rdb$index_name\n"
    "\tleft outer join rdb$relation_constraints rel\n"
    "\t\ton rel.rdb$constraint_type = 'PRIMARY KEY'\n"
    "\t\tand rel.rdb$index_name = i.rdb$index_name\n"
    "where i.rdb$unique_flag = 1\n";

// 1-based positions in the select list above, which has to change together with them. Position 9,
// the constraint type, has no name here because the rewrite does not use it.
enum Column {
    scope = 1,
    dataType = 3,
    typeName = 4,
    columnSize = 5,
    bufferLength = 6,
    decimalDigits = 7,
    pseudoColumn = 8,
    indexId = 10,
    fieldLength = 11,
    fieldScale = 12,
    fieldPrecision = 13,
    fieldSubType = 14,
    characterLength = 15,
    characterSetId = 16
};

// Positions 9 to 16 only serve the index cut and the type mapping and stay hidden.
constexpr int shownColumns = 8;
constexpr int scopeSession = 2;    // SQL_SCOPE_SESSION
constexpr int notPseudo = 1;       // SQL_PC_NOT_PSEUDO

}  // namespace

IscSpecialColumnsResultSet::IscSpecialColumnsResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData), firstIndexId(-1), rowVersion(false)
{
    // Set once for all rows: nextFetch reuses this record and does not assign the version again.
    sqlType.odbcVersion = metaData->connection->getUseAppOdbcVersion();
}

void IscSpecialColumnsResultSet::specialColumns(const char*, const char* schemaPattern,
                                                const char* tablePattern, int, int)
{
    // The base text ends in an open where clause, so both patterns can continue it with "and".
    std::string query = specialColumnsQuery;
    expandPattern(query, "\t\tand ", "tbl.rdb$owner_name", schemaPattern);
    expandPattern(query, "\t\tand ", "rfr.rdb$relation_name", tablePattern);
    // Sorting by index name keeps the rows of one index together, which the cut in nextFetch
    // depends on. Within an index the columns follow their position in the table, not their
    // position in the index.
    addString(query,
              " order by rel.rdb$constraint_type, i.rdb$index_name, rfr.rdb$field_position\n");
    // Must precede prepareStatement, which already fetches the rows; an index id left from an
    // earlier call would cut the new result at the wrong place.
    firstIndexId = -1;
    prepareStatement(query.c_str());
    setColumnCount(shownColumns);
}

void IscSpecialColumnsResultSet::versionColumns(const char* catalog, const char* schemaPattern,
                                                const char* tablePattern)
{
    // Set before the query runs, because nextFetch tests it while prepareStatement is reading the
    // rows.
    rowVersion = true;
    specialColumns(catalog, schemaPattern, tablePattern, 0, 0);
}

bool IscSpecialColumnsResultSet::nextFetch()
{
    // The query has been executed by now, so the eight columns are described; closing at the first
    // fetch leaves the result empty.
    if (rowVersion) {
        close();
        return false;
    }
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    // The query selects the field type here just to have a numeric column to write into. The type
    // itself is still available in the data type column.
    setNumber(scope, scopeSession);

    int index = static_cast<int>(getNumber(indexId));
    // The first row decides which index is reported. With index ids 1, 1, 2 the first two rows are
    // kept and the third ends the result.
    if (firstIndexId == -1) {
        firstIndexId = index;
    } else if (index != firstIndexId) {
        // Only the first index is reported: its last segment has been read.
        close();
        return false;
    }

    IscSqlType& type = sqlType;
    // All inputs are read before the first result is written, since the data type column holds the
    // server's code now and the ODBC code afterwards.
    type.blrType = static_cast<int>(getNumber(dataType));
    type.subType = static_cast<int>(getNumber(fieldSubType));
    type.length = static_cast<int>(getNumber(fieldLength));
    type.scale = static_cast<int>(getNumber(fieldScale));
    // Needs a new value for each row: buildType fills in a precision of 0 and leaves it in the
    // record, so the previous column's precision would otherwise carry over.
    type.precision = static_cast<int>(getNumber(fieldPrecision));
    type.dialect = metaData->connection->getDatabaseDialect();
    // Typed as the column catalog types the column: a text of a Unicode set counts characters.
    type.characterLength = static_cast<int>(getNumber(characterLength));
    type.characterSetId = static_cast<int>(getNumber(characterSetId));
    type.buildType();

    setNumber(dataType, type.sqlType);
    setText(typeName, type.typeName);
    setCharLen(columnSize, bufferLength, type);
    // Turns the server's negative scale into a digit count, -2 into 2. It is provisional for
    // texts, blobs, dates and times, which adjustResults corrects, so that call has to come later.
    setNumber(decimalDigits, -type.scale);
    setNumber(pseudoColumn, notPseudo);
    adjustResults(type);
    return true;
}

// Writes both sizes from the type record, then replaces a column size of 0 with NULL, so that an
// unknown size is not reported as a real one. The buffer length is left as it is.
void IscSpecialColumnsResultSet::setCharLen(int sizeColumn, int lengthColumn, IscSqlType& type)
{
    setNumber(sizeColumn, type.catalogColumnSize());
    setNumber(lengthColumn, type.catalogBufferLength());
    if (getNumber(sizeColumn) == 0)
        setNull(sizeColumn);
}

// Only the decimal digits depend on the type here, as this catalog has no radix or octet length
// column. Both generations of date and time codes are listed because buildType picks one by the
// application's ODBC version.
void IscSpecialColumnsResultSet::adjustResults(IscSqlType& type)
{
    switch (type.sqlType) {
    case OdbcTypes::charType:
    case OdbcTypes::varcharType:
    case OdbcTypes::wcharType:
    case OdbcTypes::wvarcharType:
    case OdbcTypes::longVarcharType:
    case OdbcTypes::longVarbinaryType:
    case OdbcTypes::dateType:
    case OdbcTypes::typeDate:
        setNull(decimalDigits);
        break;
    case OdbcTypes::timeType:
    case OdbcTypes::timestampType:
    case OdbcTypes::typeTime:
    case OdbcTypes::typeTimestamp:
        // Four fractional digits match the server's time unit of 1/10000 second.
        setNumber(decimalDigits, 4);
        break;
    // Numbers keep the negated scale that nextFetch wrote.
    default:
        break;
    }
}

}  // namespace MorvexLibrary
