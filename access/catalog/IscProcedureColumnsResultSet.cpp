// The procedure-parameter catalog: the parameters of rdb$procedure_parameters with their
// domains, typed through IscSqlType like the columns of the column catalog.

#include "access/catalog/IscProcedureColumnsResultSet.h"

#include <initializer_list>

#include "access/connection/IscConnection.h"
#include "access/catalog/IscDatabaseMetaData.h"

namespace MorvexLibrary {

namespace {

// The text begins with the quote that closes the catalog literal opened in buildQuery, so it is
// not a statement by itself. DATA_TYPE, TYPE_NAME, COLUMN_SIZE and SQL_DATA_TYPE start out with
// raw server values that nextFetch replaces. The columns after IS_NULLABLE are never shown; they
// feed the type mapping and the remarks. The where clause stays open for further " and "
// conditions.
const char procedureColumnsSelect[] =
    "' as varchar(255)) as procedure_cat,\n"
    "\tcast (p.rdb$owner_name as varchar(31)) as procedure_schem,\n"
    "\tcast (pp.rdb$procedure_name as varchar(31)) as procedure_name,\n"
    "\tcast (pp.rdb$parameter_name as varchar(31)) as column_name,\n"
    "\tpp.rdb$parameter_type as column_type,\n"
    "\tf.rdb$field_type as data_type,\n"
    "\tcast (pp.rdb$procedure_name as varchar(31)) as type_name,\n"
    "\tcast ( f.rdb$field_length as integer ) as column_size,\n"
    "\tcast ( null as integer ) as buffer_length,\n"
    "\tcast ( f.rdb$field_scale as smallint) as decimal_digits,\n"
    "\tcast ( 10 as smallint) as num_prec_radix,\n"
    "\tcast ( 1 as smallint) as nullable,\n"
    "\tcast ( NULL as varchar(255)) as remarks,\n"
    "\tcast (f.rdb$default_value as varchar(512)) as column_def,\n"
    "\tf.rdb$field_type as sql_data_type,\n"
    "\tf.rdb$field_sub_type as sql_datetime_sub,\n"
    "\tcast ( f.rdb$field_length as integer ) as char_octet_length,\n"
    "\tcast ( pp.rdb$parameter_number + 1 as integer) as ordinal_position,\n"
    "\tcast ('YES' as varchar(3)) as is_nullable,\n"
    "\tf.rdb$field_precision as column_precision,\n"
    "\tf.rdb$description as remarks_blob,\n"
    "\tf.rdb$character_length as char_len,\n"
    "\tf.rdb$character_set_id as charset_id\n"
    "from rdb$procedure_parameters pp, rdb$fields f, rdb$procedures p\n"
    "where pp.rdb$field_source = f.rdb$field_name and "
    "p.rdb$procedure_name = pp.rdb$procedure_name\n";

// Tests the server's own code, in which 0 is an input; nextFetch turns it into COLUMN_TYPE 1 only
// after the row has been fetched.
const char inputParametersOnly[] = " and pp.rdb$parameter_type = 0\n";

// Sorting uses the server's parameter type, where inputs have 0, so they come ahead of the outputs
// of the same procedure.
const char procedureColumnsOrder[] =
    " order by pp.rdb$procedure_name, pp.rdb$parameter_type, pp.rdb$parameter_number";

// 1-based positions in the select list above. Rows are addressed by these numbers alone, so
// inserting or moving a selected column means renumbering here.
enum Column {
    procedureSchemColumn = 2,
    columnTypeColumn = 5,
    dataTypeColumn = 6,
    typeNameColumn = 7,
    columnSizeColumn = 8,
    bufferLengthColumn = 9,
    decimalDigitsColumn = 10,
    numPrecRadixColumn = 11,
    remarksColumn = 13,
    sqlDataTypeColumn = 15,
    sqlDatetimeSubColumn = 16,
    charOctetLengthColumn = 17,
    precisionColumn = 20,
    remarksBlobColumn = 21,
    characterLengthColumn = 22,
    characterSetColumn = 23
};

// The ODBC 2 count ends at REMARKS and the ODBC 3 count at IS_NULLABLE, position 19. Positions 20
// to 23 stay hidden in both cases.
constexpr int odbc2Columns = 13;
constexpr int odbc3Columns = 19;

constexpr int inputParameter = 1;   // SQL_PARAM_INPUT
constexpr int outputParameter = 4;  // SQL_PARAM_OUTPUT

bool isOneOf(int value, std::initializer_list<int> set)
{
    for (int member : set)
        if (value == member)
            return true;
    return false;
}

}  // namespace

IscProcedureColumnsResultSet::IscProcedureColumnsResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData)
{
    // Set here because buildQuery already needs the version to decide whether output parameters
    // are selected, before any row is typed.
    sqlType.odbcVersion = metaData->connection->getUseAppOdbcVersion();
}

IscProcedureColumnsResultSet::~IscProcedureColumnsResultSet() = default;

std::string IscProcedureColumnsResultSet::buildQuery(const char* catalog,
                                                     const char* schemaPattern,
                                                     const char* procedurePattern,
                                                     const char* columnPattern)
{
    std::string query("select cast( '");
    // Without a catalog the literal stays empty and the column reads as cast( '' as varchar(255)).
    // A catalog such as A'B goes in as A''B, which keeps the quote from ending the literal.
    if (catalog && *catalog)
        appendLiteral(query, catalog);
    addString(query, procedureColumnsSelect);
    // The base text already has a where clause, so this filter and the patterns after it can all
    // start with " and ".
    if (!isOdbc3Version(sqlType.odbcVersion))
        addString(query, inputParametersOnly);
    expandPattern(query, " and ", "p.rdb$owner_name", schemaPattern);
    expandPattern(query, " and ", "pp.rdb$procedure_name", procedurePattern);
    expandPattern(query, " and ", "pp.rdb$parameter_name", columnPattern);
    addString(query, procedureColumnsOrder);
    return query;
}

void IscProcedureColumnsResultSet::getProcedureColumns(const char* catalog,
                                                       const char* schemaPattern,
                                                       const char* procedurePattern,
                                                       const char* columnPattern)
{
    std::string query = buildQuery(catalog, schemaPattern, procedurePattern, columnPattern);
    prepareStatement(query.c_str());
    setColumnCount(isOdbc3Version(sqlType.odbcVersion) ? odbc3Columns : odbc2Columns);
}

bool IscProcedureColumnsResultSet::nextFetch()
{
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    // Every step from here on rewrites the current row in place, and a column may serve as input
    // first and as output later, so the order of the steps matters.
    applySchemaRule(procedureSchemColumn);
    // The server's 0 becomes 1 and any other value becomes 4. A NULL reads as 0 and therefore
    // counts as an input.
    setNumber(columnTypeColumn,
              getNumber(columnTypeColumn) != 0 ? outputParameter : inputParameter);

    // A fresh record per row: only the application's ODBC version carries over.
    int odbcVersion = sqlType.odbcVersion;
    sqlType = IscSqlType();
    // The new record starts with version 0. Without this line buildType would not see the
    // application's version when it picks the date and time codes, and getProcedureColumns, which
    // tests the version again after the rows are read, would choose its column count from 0.
    sqlType.odbcVersion = odbcVersion;
    // These reads must precede the writes below: DATA_TYPE, SQL_DATETIME_SUB, COLUMN_SIZE and
    // DECIMAL_DIGITS still hold the server's field type, sub-type, byte length and scale here, and
    // all of them can be overwritten before the row is finished.
    sqlType.blrType = static_cast<int>(getNumber(dataTypeColumn));
    sqlType.subType = static_cast<int>(getNumber(sqlDatetimeSubColumn));
    sqlType.length = static_cast<int>(getNumber(columnSizeColumn));
    sqlType.scale = static_cast<int>(getNumber(decimalDigitsColumn));
    sqlType.precision = static_cast<int>(getNumber(precisionColumn));
    sqlType.dialect = metaData->connection->getDatabaseDialect();
    sqlType.characterLength = static_cast<int>(getNumber(characterLengthColumn));
    sqlType.characterSetId = static_cast<int>(getNumber(characterSetColumn));
    sqlType.buildType();

    setNumber(dataTypeColumn, sqlType.sqlType);
    // The column was selected as the procedure name only to get a VARCHAR(31) with room for a type
    // name.
    setText(typeNameColumn, sqlType.typeName);
    // The column size and buffer length of the type as the column catalog reports them (digits
    // of a number, characters of a Unicode text, the maximum of a blob), rather than the
    // storage length.
    setNumber(bufferLengthColumn, sqlType.catalogBufferLength());
    setNumber(columnSizeColumn, sqlType.catalogColumnSize());
    // The server keeps scales as negative powers of ten: a NUMERIC(9,2) has scale -2 and reports 2
    // decimal digits. Other types keep the fetched scale unless adjustResults changes it.
    if (sqlType.sqlType == OdbcTypes::numericType || sqlType.sqlType == OdbcTypes::decimalType)
        setNumber(decimalDigitsColumn, -sqlType.scale);

    // Has to follow the size writes above, because CHAR_OCTET_LENGTH is copied from the
    // BUFFER_LENGTH or COLUMN_SIZE already stored in the row.
    adjustResults(sqlType);

    // A parameter without a description keeps the NULL that the query selected for REMARKS.
    if (!isNull(remarksBlobColumn))
        convertBlobToString(remarksColumn, remarksBlobColumn);
    return true;
}

// Works from the ODBC code that buildType chose, not from the server's type, and patches the
// current row in three independent steps: digits and radix, the date/time codes, then the octet
// length. Both the ODBC 2 and ODBC 3 date codes are tested, since either can arrive depending on
// the application's version.
void IscProcedureColumnsResultSet::adjustResults(IscSqlType& type)
{
    using namespace OdbcTypes;
    int code = type.sqlType;
    if (isOneOf(code, {charType, varcharType, wcharType, wvarcharType, longVarcharType,
                       longVarbinaryType, dateType, typeDate})) {
        // Texts, blobs and dates have neither decimal digits nor a radix, so the fetched scale and
        // the constant 10 are cleared.
        setNull(decimalDigitsColumn);
        setNull(numPrecRadixColumn);
    } else if (isOneOf(code, {realType, doubleType})) {
        // Radix 2 says that the column size counts bits; buildType gives 24 for FLOAT and 53 for
        // DOUBLE PRECISION.
        setNumber(numPrecRadixColumn, 2);
    } else if (isOneOf(code, {timeType, timestampType, typeTime, typeTimestamp})) {
        // The server stores times in units of 1/10000 second, hence four fractional digits.
        setNumber(decimalDigitsColumn, 4);
        setNumber(numPrecRadixColumn, 10);
    } else {
        setNumber(numPrecRadixColumn, 10);
    }

    if (code == dateType || code == typeDate) {
        // The three date/time kinds share the code 9 in SQL_DATA_TYPE and are told apart by the
        // sub-code. An ODBC 3 timestamp thus has DATA_TYPE 93, SQL_DATA_TYPE 9 and
        // SQL_DATETIME_SUB 3.
        setNumber(sqlDataTypeColumn, dateType);
        setNumber(sqlDatetimeSubColumn, 1);
    } else if (code == timeType || code == typeTime) {
        setNumber(sqlDataTypeColumn, dateType);
        setNumber(sqlDatetimeSubColumn, 2);
    } else if (code == timestampType || code == typeTimestamp) {
        setNumber(sqlDataTypeColumn, dateType);
        setNumber(sqlDatetimeSubColumn, 3);
    } else {
        setNumber(sqlDataTypeColumn, code);
        // The column still holds the server's field sub-type, which nextFetch has already used and
        // which must not reach the application as a date/time sub-code.
        setNull(sqlDatetimeSubColumn);
    }

    // The bytes of a text (which a Unicode text counts apart from its characters), the maximum
    // of a blob.
    if (isOneOf(code, {wvarcharType, wcharType, charType, varcharType}))
        setNumber(charOctetLengthColumn, getNumber(bufferLengthColumn));
    else if (isOneOf(code, {longVarbinaryType, longVarcharType}))
        setNumber(charOctetLengthColumn, getNumber(columnSizeColumn));
    else
        setNull(charOctetLengthColumn);
}

}  // namespace MorvexLibrary
