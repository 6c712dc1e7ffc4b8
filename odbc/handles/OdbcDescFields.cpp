// The descriptor functions: SQLSetDescField, SQLGetDescField, SQLSetDescRec, SQLGetDescRec and
// the copy of SQLCopyDesc, with the fields each role may write and read.

#include <climits>
#include <cstring>

#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"

namespace TessaleoLibrary {

namespace {

// Gives each role its own bit so that a set of roles fits in one int: odtApplication is 1,
// odtApplicationRow 8 and odtGetData 32.
constexpr int roleBit(OdbcDescType role)
{
    return 1 << role;
}

// The value is 1 | 2 | 8 = 11. odtGetData is left out, so a descriptor of SQLGetData targets is
// refused wherever a rule names this set.
constexpr int applicationRoles =
    roleBit(odtApplication) | roleBit(odtApplicationParameter) | roleBit(odtApplicationRow);
// The value is 11 | 4 = 15. sqlSetDescRec tests this mask as well, so a change here alters that
// function along with the table.
constexpr int writableRoles = applicationRoles | roleBit(odtImplementationParameter);
constexpr int implementationRoles =
    roleBit(odtImplementationParameter) | roleBit(odtImplementationRow);
constexpr int ipdOnly = roleBit(odtImplementationParameter);
constexpr int irdOnly = roleBit(odtImplementationRow);
// The value is 11 | 20 | 32 = 63, one bit for each of the six roles. A role added to OdbcDescType
// has to be added here too, or fields open to everyone would be refused to it.
constexpr int allRoles = applicationRoles | implementationRoles | roleBit(odtGetData);

// How a field's value is read: its ODBC width, or text.
enum class Kind { Short, Integer, Length, Pointer, Text, AllocType };

// The two role masks are independent. A setRoles of 0 makes a field read-only, and a field may be
// writable by a role that cannot read it, as SQL_DESC_DATA_PTR is for the IPD.
struct FieldRule {
    int identifier;
    bool header;   // a header field (the record number is not used)
    int setRoles;  // roles that may set it
    int getRoles;  // roles that may read it
    Kind kind;
};

// Both field functions consult this table before their switches, so an identifier without a row
// gets HY091 even if a switch has a case for it. A new field needs a row here and a case in the
// setter, the getter or textField. As the rows stand, an IRD accepts writes to
// SQL_DESC_ARRAY_STATUS_PTR and SQL_DESC_ROWS_PROCESSED_PTR and nothing else.
const FieldRule fieldRules[] = {
    {SQL_DESC_ARRAY_SIZE, true, applicationRoles, applicationRoles, Kind::Length},
    {SQL_DESC_ARRAY_STATUS_PTR, true, allRoles, allRoles, Kind::Pointer},
    {SQL_DESC_BIND_OFFSET_PTR, true, applicationRoles, applicationRoles, Kind::Pointer},
    {SQL_DESC_BIND_TYPE, true, applicationRoles, applicationRoles, Kind::Integer},
    {SQL_DESC_ROWS_PROCESSED_PTR, true, implementationRoles, implementationRoles,
     Kind::Pointer},
    {SQL_DESC_COUNT, true, writableRoles, allRoles, Kind::Short},
    {SQL_DESC_ALLOC_TYPE, true, 0, allRoles, Kind::AllocType},
    {SQL_DESC_CONCISE_TYPE, false, writableRoles, allRoles, Kind::Short},
    {SQL_DESC_TYPE, false, writableRoles, allRoles, Kind::Short},
    {SQL_DESC_PRECISION, false, writableRoles, allRoles, Kind::Short},
    {SQL_DESC_SCALE, false, writableRoles, allRoles, Kind::Short},
    {SQL_DESC_DATETIME_INTERVAL_CODE, false, writableRoles, allRoles, Kind::Short},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, false, writableRoles, allRoles, Kind::Integer},
    {SQL_DESC_NUM_PREC_RADIX, false, writableRoles, allRoles, Kind::Integer},
    {SQL_DESC_LENGTH, false, writableRoles, allRoles, Kind::Length},
    {SQL_DESC_OCTET_LENGTH, false, writableRoles, allRoles, Kind::Length},
    {SQL_DESC_OCTET_LENGTH_PTR, false, applicationRoles, applicationRoles, Kind::Pointer},
    {SQL_DESC_INDICATOR_PTR, false, applicationRoles, applicationRoles, Kind::Pointer},
    // The IPD's data pointer is accepted and not used: its records point into the XSQLDA.
    {SQL_DESC_DATA_PTR, false, writableRoles, applicationRoles, Kind::Pointer},
    {SQL_DESC_PARAMETER_TYPE, false, ipdOnly, ipdOnly, Kind::Short},
    {SQL_DESC_NAME, false, ipdOnly, implementationRoles, Kind::Text},
    {SQL_DESC_UNNAMED, false, ipdOnly, implementationRoles, Kind::Short},
    {SQL_DESC_UNSIGNED, false, 0, implementationRoles, Kind::Short},
    {SQL_DESC_FIXED_PREC_SCALE, false, 0, implementationRoles, Kind::Short},
    {SQL_DESC_NULLABLE, false, 0, implementationRoles, Kind::Short},
    {SQL_DESC_CASE_SENSITIVE, false, 0, implementationRoles, Kind::Integer},
    {SQL_DESC_TYPE_NAME, false, 0, implementationRoles, Kind::Text},
    {SQL_DESC_DISPLAY_SIZE, false, 0, irdOnly, Kind::Length},
    {SQL_DESC_AUTO_UNIQUE_VALUE, false, 0, irdOnly, Kind::Integer},
    {SQL_DESC_UPDATABLE, false, 0, irdOnly, Kind::Short},
    {SQL_DESC_SEARCHABLE, false, 0, irdOnly, Kind::Short},
    {SQL_DESC_TABLE_NAME, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_SCHEMA_NAME, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_CATALOG_NAME, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_LABEL, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_BASE_COLUMN_NAME, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_BASE_TABLE_NAME, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_LITERAL_PREFIX, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_LITERAL_SUFFIX, false, 0, irdOnly, Kind::Text},
    {SQL_DESC_LOCAL_TYPE_NAME, false, 0, irdOnly, Kind::Text},
};

// A linear search in which the first match wins, so an identifier should have one row. Null means
// an unknown field, which the callers answer with the same HY091 as a field closed to the role.
const FieldRule* ruleOf(int identifier)
{
    for (const FieldRule& rule : fieldRules)
        if (rule.identifier == identifier)
            return &rule;
    return nullptr;
}

// With implementationRoles, 20, an IRD gives 20 & 16 = 16 and is allowed, while odtApplication
// gives 20 & 1 = 0 and is not.
bool allows(int roles, OdbcDescType role)
{
    return (roles & roleBit(role)) != 0;
}

// T sets how many bytes go into the application's buffer, so callers name it explicitly instead of
// letting it follow the member's type: SQLSMALLINT writes 2 bytes and reports 2. Either pointer
// may be null and is then skipped. memcpy is used because the buffer need not be aligned for T.
template <typename T>
void writeNumber(SQLPOINTER value, SQLINTEGER* stringLength, T number)
{
    if (value)
        std::memcpy(value, &number, sizeof number);
    if (stringLength)
        *stringLength = static_cast<SQLINTEGER>(sizeof number);
}

// The concise type that a verbose type and its subcode stand for.
short conciseOf(int type, int subType)
{
    // SQL_DATETIME with SQL_CODE_TIME becomes SQL_TYPE_TIME. An unknown subcode leaves the switch
    // and the verbose type itself is returned at the end.
    if (type == SQL_DATETIME) {
        switch (subType) {
        case SQL_CODE_DATE:
            return SQL_TYPE_DATE;
        case SQL_CODE_TIME:
            return SQL_TYPE_TIME;
        case SQL_CODE_TIMESTAMP:
            return SQL_TYPE_TIMESTAMP;
        default:
            break;
        }
    }
    // Interval types are numbered 100 above their subcodes: SQL_CODE_DAY is 3 and SQL_INTERVAL_DAY
    // is 103. The range test keeps other subcodes from producing a number that is no interval
    // type.
    if (type == SQL_INTERVAL && subType >= SQL_CODE_YEAR && subType <= SQL_CODE_MINUTE_TO_SECOND)
        return static_cast<short>(100 + subType);
    return static_cast<short>(type);
}

const char invalidField[] = "Invalid descriptor field identifier";
const char inconsistent[] = "Inconsistent descriptor information";

}  // namespace

// Works in three stages: the table decides whether this role may set the field, header fields are
// stored in the descriptor itself, and the rest go into a record that is created if needed. An
// unknown field and a field closed to the role give the same HY091.
SQLRETURN OdbcDesc::sqlSetDescField(int recNumber, int fieldIdentifier, SQLPOINTER value,
                                    int length)
{
    clearErrors();
    // Done before the field is looked up, so a negative number is refused even for a header field,
    // which otherwise ignores the record number.
    if (refusedNumber(recNumber))
        return SQL_ERROR;
    const FieldRule* rule = ruleOf(fieldIdentifier);
    if (!rule || !allows(rule->setRoles, descType))
        return sqlReturn(SQL_ERROR, "HY091", invalidField);
    // ODBC passes integer fields inside the pointer argument itself, so the cast recovers the
    // number. Pointer and text fields go on using value.
    SQLLEN number = reinterpret_cast<SQLLEN>(value);
    if (rule->header) {
        switch (fieldIdentifier) {
        case SQL_DESC_ARRAY_SIZE:
            arraySize = static_cast<SQLULEN>(number);
            break;
        case SQL_DESC_ARRAY_STATUS_PTR:
            arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
            break;
        case SQL_DESC_BIND_OFFSET_PTR:
            bindOffsetPtr = static_cast<SQLLEN*>(value);
            break;
        case SQL_DESC_BIND_TYPE:
            bindType = static_cast<SQLINTEGER>(number);
            break;
        case SQL_DESC_ROWS_PROCESSED_PTR:
            rowsProcessedPtr = static_cast<SQLULEN*>(value);
            break;
        case SQL_DESC_COUNT:
            // count is a short, so a larger number would change when narrowed: 40000 would be
            // stored as -25536.
            if (number < 0 || number > SHRT_MAX)
                return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
            count = static_cast<short>(number);
            break;
        default:
            break;
        }
        return sqlSuccess();
    }

    // Record 0 is the bookmark record; parameters have none.
    if (recNumber == 0 && descType == odtImplementationParameter)
        return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
    // Answered before getDescRecord, so this call neither creates a record nor raises count.
    if (fieldIdentifier == SQL_DESC_DATA_PTR && descType == odtImplementationParameter)
        return sqlSuccess();
    // Setting a field of a number not used before creates the record and raises count: record 5 of
    // an empty descriptor gives count 5.
    DescRecord* record = getDescRecord(recNumber, true);
    // The narrowed value serves the 16-bit fields. Lengths and the int fields take number, so that
    // they are not cut to 16 bits.
    short low = static_cast<short>(number);
    switch (fieldIdentifier) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE:
        record->type = low;
        record->conciseType = low;
        // Fields that describe the value or its buffer clear isPrepared, so that a record made
        // ready for the old description is not taken as ready for the new one. The octet length
        // and indicator pointers leave the flag alone.
        record->isPrepared = false;
        break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        record->datetimeIntervalPrecision = static_cast<int>(number);
        break;
    case SQL_DESC_NUM_PREC_RADIX:
        record->numPrecRadix = static_cast<int>(number);
        break;
    case SQL_DESC_PARAMETER_TYPE:
        record->parameterType = low;
        break;
    case SQL_DESC_LENGTH:
        record->length = number;
        record->isPrepared = false;
        break;
    case SQL_DESC_OCTET_LENGTH_PTR:
        record->octetLengthPtr = static_cast<SQLLEN*>(value);
        break;
    case SQL_DESC_PRECISION:
        record->precision = low;
        record->isPrepared = false;
        break;
    case SQL_DESC_SCALE:
        record->scale = low;
        record->isPrepared = false;
        break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        record->datetimeIntervalCode = low;
        record->isPrepared = false;
        break;
    case SQL_DESC_INDICATOR_PTR:
        record->indicatorPtr = value;
        break;
    case SQL_DESC_DATA_PTR:
        record->dataPtr = value;
        // In this function the data pointer is the one field that marks the record as defined.
        record->isDefined = true;
        record->isPrepared = false;
        break;
    case SQL_DESC_NAME: {
        const char* text = static_cast<const char*>(value);
        // A null text empties the name. Any negative length, SQL_NTS included, means
        // zero-terminated text; from 0 upward the given length is used and no terminator is
        // needed.
        if (!text)
            record->name = "";
        else if (length == SQL_NTS || length < 0)
            record->name = text;
        else
            record->name = JString(text, length);
        break;
    }
    case SQL_DESC_UNNAMED:
        record->unnamed = low;
        break;
    case SQL_DESC_OCTET_LENGTH:
        record->octetLength = number;
        record->elementSize = number;
        // The octet length stands in for a length that is still 0. Setting 40 and then 80 on such
        // a record leaves octetLength at 80 and length at 40, so a length already present is never
        // overwritten here.
        if (record->length == 0)
            record->length = number;
        record->isPrepared = false;
        break;
    default:
        break;
    }
    return sqlSuccess();
}

// Runs its checks in a fixed order: negative number, undescribed IRD, table permission and, for
// record fields, the number against count. Numeric fields ignore bufferLength and are written at
// their full ODBC width, so the application's buffer has to be large enough for them.
SQLRETURN OdbcDesc::sqlGetDescField(int recNumber, int fieldIdentifier, SQLPOINTER value,
                                    int bufferLength, SQLINTEGER* stringLength)
{
    clearErrors();
    if (refusedNumber(recNumber))
        return SQL_ERROR;
    // An IRD describes nothing until its statement is prepared or has a result.
    if (descType == odtImplementationRow && !headDefined)
        return sqlReturn(SQL_ERROR, "HY091", invalidField);
    const FieldRule* rule = ruleOf(fieldIdentifier);
    if (!rule || !allows(rule->getRoles, descType))
        return sqlReturn(SQL_ERROR, "HY091", invalidField);

    if (rule->header) {
        switch (fieldIdentifier) {
        case SQL_DESC_ARRAY_SIZE:
            // From here on, each explicit type argument is the width the application receives.
            // Pointer members are passed as SQLPOINTER, so the address itself is written and not
            // what it points to.
            writeNumber<SQLULEN>(value, stringLength, arraySize);
            break;
        case SQL_DESC_ARRAY_STATUS_PTR:
            writeNumber<SQLPOINTER>(value, stringLength, arrayStatusPtr);
            break;
        case SQL_DESC_BIND_OFFSET_PTR:
            writeNumber<SQLPOINTER>(value, stringLength, bindOffsetPtr);
            break;
        case SQL_DESC_BIND_TYPE:
            writeNumber<SQLINTEGER>(value, stringLength, bindType);
            break;
        case SQL_DESC_ROWS_PROCESSED_PTR:
            writeNumber<SQLPOINTER>(value, stringLength, rowsProcessedPtr);
            break;
        case SQL_DESC_COUNT:
            writeNumber<SQLSMALLINT>(value, stringLength, count);
            break;
        case SQL_DESC_ALLOC_TYPE:
            if (descType == odtGetData)
                break;
            // An implementation descriptor reports SQL_DESC_ALLOC_AUTO whatever allocType holds;
            // the application roles report the member.
            writeNumber<SQLSMALLINT>(value, stringLength,
                                     isImplementationRole() ? SQL_DESC_ALLOC_AUTO : allocType);
            break;
        default:
            break;
        }
        return sqlSuccess();
    }

    // Has to precede getDescRecord, which would raise count and turn a read into a change. With
    // count 3, record 4 answers SQL_NO_DATA and the descriptor stays as it was.
    if (recNumber > count)
        return sqlReturn(SQL_NO_DATA, "HY021", inconsistent);
    // Reading record 0 of an IPD gives HY091, whereas setting it gives 07009.
    if (recNumber == 0 && descType == odtImplementationParameter)
        return sqlReturn(SQL_ERROR, "HY091", invalidField);
    // A number within count may still lack a record, for instance after SQL_DESC_COUNT was set to
    // 3 on an empty descriptor. It is then created, so the switch below never meets a null record.
    const DescRecord* record = getDescRecord(recNumber, true);
    switch (fieldIdentifier) {
    case SQL_DESC_CONCISE_TYPE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->conciseType);
        break;
    case SQL_DESC_TYPE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->type);
        break;
    case SQL_DESC_PRECISION:
        writeNumber<SQLSMALLINT>(value, stringLength, record->precision);
        break;
    case SQL_DESC_SCALE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->scale);
        break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->datetimeIntervalCode);
        break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        writeNumber<SQLINTEGER>(value, stringLength, record->datetimeIntervalPrecision);
        break;
    case SQL_DESC_NUM_PREC_RADIX:
        writeNumber<SQLINTEGER>(value, stringLength, record->numPrecRadix);
        break;
    case SQL_DESC_LENGTH:
        writeNumber<SQLULEN>(value, stringLength, static_cast<SQLULEN>(record->length));
        break;
    case SQL_DESC_OCTET_LENGTH:
        writeNumber<SQLLEN>(value, stringLength, record->octetLength);
        break;
    case SQL_DESC_OCTET_LENGTH_PTR:
        writeNumber<SQLPOINTER>(value, stringLength, record->octetLengthPtr);
        break;
    case SQL_DESC_INDICATOR_PTR:
        writeNumber<SQLPOINTER>(value, stringLength, record->indicatorPtr);
        break;
    case SQL_DESC_DATA_PTR:
        writeNumber<SQLPOINTER>(value, stringLength, record->dataPtr);
        break;
    case SQL_DESC_PARAMETER_TYPE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->parameterType);
        break;
    case SQL_DESC_UNSIGNED:
        writeNumber<SQLSMALLINT>(value, stringLength, record->isUnsigned);
        break;
    case SQL_DESC_FIXED_PREC_SCALE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->fixedPrecScale);
        break;
    case SQL_DESC_NULLABLE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->nullable);
        break;
    case SQL_DESC_UNNAMED:
        writeNumber<SQLSMALLINT>(value, stringLength, record->unnamed);
        break;
    case SQL_DESC_CASE_SENSITIVE:
        writeNumber<SQLINTEGER>(value, stringLength, record->caseSensitive);
        break;
    case SQL_DESC_DISPLAY_SIZE:
        writeNumber<SQLLEN>(value, stringLength, record->displaySize);
        break;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        writeNumber<SQLINTEGER>(value, stringLength, record->autoUniqueValue);
        break;
    case SQL_DESC_UPDATABLE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->updatable);
        break;
    case SQL_DESC_SEARCHABLE:
        writeNumber<SQLSMALLINT>(value, stringLength, record->searchable);
        break;
    default:
        // A field that passed the table and has no case above is a text. These fields alone use
        // bufferLength.
        return textField(fieldIdentifier, record, value, bufferLength, stringLength);
    }
    return sqlSuccess();
}

// First picks the member, then copies it in one place, so all text fields treat the buffer and the
// reported length alike. Each row of kind Text in fieldRules has a case here; a new text field
// without one would end in HY091.
SQLRETURN OdbcDesc::textField(int fieldIdentifier, const DescRecord* record, SQLPOINTER value,
                              int bufferLength, SQLINTEGER* stringLength)
{
    const JString* text = nullptr;
    switch (fieldIdentifier) {
    case SQL_DESC_TYPE_NAME:
        text = &record->typeName;
        break;
    case SQL_DESC_NAME:
        text = &record->name;
        break;
    case SQL_DESC_TABLE_NAME:
        text = &record->tableName;
        break;
    case SQL_DESC_SCHEMA_NAME:
        text = &record->schemaName;
        break;
    case SQL_DESC_CATALOG_NAME:
        text = &record->catalogName;
        break;
    case SQL_DESC_LABEL:
        text = &record->label;
        break;
    case SQL_DESC_BASE_COLUMN_NAME:
        text = &record->baseColumnName;
        break;
    case SQL_DESC_BASE_TABLE_NAME:
        text = &record->baseTableName;
        break;
    case SQL_DESC_LITERAL_PREFIX:
        text = &record->literalPrefix;
        break;
    case SQL_DESC_LITERAL_SUFFIX:
        text = &record->literalSuffix;
        break;
    case SQL_DESC_LOCAL_TYPE_NAME:
        text = &record->localTypeName;
        break;
    default:
        return sqlReturn(SQL_ERROR, "HY091", invalidField);
    }
    // The status of the copy becomes the status of the whole call, unlike in sqlGetDescRec, which
    // drops it.
    return returnStringInfo(value, static_cast<SQLSMALLINT>(bufferLength), stringLength,
                            text->getString());
}

// Sets the main fields of one record in a single call, without consulting fieldRules. All refusals
// come before getDescRecord, so a refused call leaves count and the records untouched.
SQLRETURN OdbcDesc::sqlSetDescRec(int recNumber, int type, int subType, SQLLEN length,
                                  int precision, int scale, SQLPOINTER data,
                                  SQLLEN* octetLengthPointer, SQLLEN* indicatorPointer)
{
    clearErrors();
    if (refusedNumber(recNumber))
        return SQL_ERROR;
    // Lets in the application roles and the IPD. An IRD and a descriptor of SQLGetData targets are
    // refused.
    if (!allows(writableRoles, descType))
        return sqlReturn(SQL_ERROR, "HY091", invalidField);
    if (recNumber == 0 && descType == odtImplementationParameter)
        return sqlReturn(SQL_ERROR, "07009", "Invalid descriptor index");
    // Like SQLBindCol and SQLBindParameter: the record is made (raising the count), its concise
    // type and buffer length follow, and it is bound anew.
    DescRecord* record = getDescRecord(recNumber, true);
    record->type = static_cast<short>(type);
    // type keeps the verbose code while conciseType gets the combined one: SQL_DATETIME with
    // SQL_CODE_DATE stores SQL_DATETIME in the first and SQL_TYPE_DATE in the second.
    record->conciseType = conciseOf(type, subType);
    record->datetimeIntervalCode = static_cast<short>(subType);
    // The one length argument fills both length members. sqlGetDescRec answers from octetLength,
    // so it returns the same number.
    record->octetLength = length;
    record->length = length;
    record->precision = static_cast<short>(precision);
    record->scale = static_cast<short>(scale);
    // For an IPD the three pointer arguments are ignored without an error; the type, length,
    // precision and scale above are still stored.
    if (descType != odtImplementationParameter) {
        // The IPD's records keep pointing into the statement's parameter buffer.
        record->elementSize = length;
        record->dataPtr = data;
        record->octetLengthPtr = octetLengthPointer;
        record->indicatorPtr = indicatorPointer;
    }
    record->isDefined = true;
    record->isPrepared = false;
    return sqlSuccess();
}

// Apart from the name, each output is optional and skipped when its pointer is null. The checks
// match those for the record fields of sqlGetDescField, with the same states.
SQLRETURN OdbcDesc::sqlGetDescRec(int recNumber, SQLCHAR* name, int bufferLength,
                                  SQLSMALLINT* nameLength, SQLSMALLINT* type,
                                  SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision,
                                  SQLSMALLINT* scale, SQLSMALLINT* nullable)
{
    clearErrors();
    if (refusedNumber(recNumber))
        return SQL_ERROR;
    if (descType == odtImplementationRow && !headDefined)
        return sqlReturn(SQL_ERROR, "HY091", invalidField);
    if (recNumber > count)
        return sqlReturn(SQL_NO_DATA, "HY021", inconsistent);
    if (recNumber == 0 && descType == odtImplementationParameter)
        return sqlReturn(SQL_ERROR, "HY091", invalidField);
    // The number is already known to lie within count, so this can create a missing record but
    // cannot raise count.
    const DescRecord* record = getDescRecord(recNumber, true);
    // A cut name is a warning: the other fields are written all the same.
    setString(record->name.getString(), name, bufferLength, nameLength);
    if (type)
        *type = record->type;
    // The subcode is the stored datetimeIntervalCode, which sqlSetDescRec fills from its own
    // subType argument.
    if (subType)
        *subType = record->datetimeIntervalCode;
    // This is the length in bytes and not record->length, which can differ when the two were set
    // separately or came from metadata.
    if (length)
        *length = record->octetLength;
    if (precision)
        *precision = record->precision;
    if (scale)
        *scale = record->scale;
    if (nullable)
        *nullable = record->nullable;
    return sqlSuccess();
}

// Copies the header fields and records of source, but not its role, allocType, connection or
// metadata, so this descriptor stays what it was and takes over the bindings. All refusals come
// before removeRecords, so a failed call leaves the old records in place.
SQLRETURN OdbcDesc::operator=(OdbcDesc* source)
{
    clearErrors();
    if (!source)
        return sqlReturn(SQL_ERROR, "HY009", "Invalid use of null pointer");
    if (descType == odtImplementationRow)
        return sqlReturn(SQL_ERROR, "HY016", "Cannot modify an implementation row descriptor");
    // An IRD that describes nothing has no records worth copying, so the existing bindings here
    // are kept and HY007 is returned.
    if (source->descType == odtImplementationRow && !source->headDefined)
        return sqlReturn(SQL_ERROR, "HY007", "Associated statement is not prepared");
    // Has to come before removeRecords, which would otherwise delete the very records to be
    // copied.
    if (source == this)
        return sqlSuccess();

    int copied = source->count;
    // Also makes statements drop their bindings into the old records and sets count to 0; the loop
    // below raises it again to the source's count.
    removeRecords();
    arraySize = source->arraySize;
    arrayStatusPtr = source->arrayStatusPtr;
    bindOffsetPtr = source->bindOffsetPtr;
    rowsProcessedPtr = source->rowsProcessedPtr;
    bindType = source->bindType;
    // The records of an implementation descriptor point into the statement's own row and
    // parameter buffers: those addresses are never handed to another descriptor.
    bool fromImplementation = source->isImplementationRole();
    // Starts at 0 to include the bookmark record and runs up to count itself: a count of 3 visits
    // four numbers. Passing false for grow adds no spare slots.
    for (int n = 0; n <= copied; ++n) {
        DescRecord* target = getDescRecord(n, false);
        const DescRecord* from = source->findRecord(n);
        // The source may lack a record within its count. findRecord leaves the source unchanged in
        // that case, and the new record here keeps its initial values.
        if (from) {
            *target = from;
            target->elementSize = from->elementSize;
            if (fromImplementation) {
                // Cleared after the assignment, so that no address it may have brought along
                // remains. The application has to bind its own buffers before using the copy.
                target->dataPtr = nullptr;
                target->indicatorPtr = nullptr;
                target->octetLengthPtr = nullptr;
            }
        }
        target->isDefined = true;
    }
    return sqlSuccess();
}

}  // namespace TessaleoLibrary
