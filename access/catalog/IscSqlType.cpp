// The mapping from a server column type to its ODBC type code, name and sizes.

#include "access/catalog/IscSqlType.h"

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

namespace {

// Server field type codes (rdb$field_type).
enum BlrType {
    blrShort = 7,
    blrLong = 8,
    blrQuad = 9,
    blrFloat = 10,
    blrDouble = 11,
    blrDate = 12,
    blrTime = 13,
    blrText = 14,
    blrText2 = 15,
    blrInt64 = 16,
    blrBool = 23,
    blrDouble2 = 27,
    blrTimestamp = 35,
    blrVarying = 37,
    blrVarying2 = 38,
    blrBlob = 261
};

// The largest 32-bit signed integer, reported as the size of a blob, which has no declared length.
constexpr int maxLength = 2147483647;

// One row per ODBC type that can store an exact decimal; sqlType is the key that buildType
// compares with the type it has chosen so far.
struct ExactNumeric {
    int sqlType;
    int bufferLength;
    int defaultPrecision;
};

// Buffer length and default precision of NUMERIC and DECIMAL by the storage type.
const ExactNumeric exactNumerics[] = {
    {OdbcTypes::smallintType, 6, 4},
    {OdbcTypes::integerType, 11, 9},
    {OdbcTypes::bigintType, 20, 18},
    {OdbcTypes::doubleType, 17, 15},
};

}  // namespace

// Zero stands for "not given" in the precision and the character length, which buildType tests.
// The name starts as an empty text, so it can be read before buildType has run.
IscSqlType::IscSqlType()
    : blrType(0), subType(0), characterLength(0), length(0), dialect(0), scale(0), collation(0),
      characterSetId(0), odbcVersion(0), precision(0), sqlType(0), typeName(""), columnSize(0),
      bufferLength(0)
{
}

// Derives the ODBC code, name and sizes from the server values the caller has set, in three steps:
// the plain type, then the character set, then NUMERIC or DECIMAL. Each later step may override
// the earlier one, so their order matters. It can also fill in the precision, so a caller that
// reuses the record must set that again first.
void IscSqlType::buildType()
{
    bool odbc3 = isOdbc3Version(odbcVersion);
    // The byte length is the starting value for both sizes. CHAR, VARCHAR and unknown types keep
    // it, while types that go through the helper below replace it.
    columnSize = length;
    bufferLength = length;

    auto fixed = [this](int type, const char* name, int size, int buffer, int fixedPrecision) {
        sqlType = type;
        typeName = name;
        columnSize = size;
        bufferLength = buffer;
        // A precision declared in the database wins. A fixedPrecision of 0 means the type has no
        // default, and the field stays 0.
        if (precision == 0 && fixedPrecision)
            precision = fixedPrecision;
    };

    switch (blrType) {
    case blrShort:
        fixed(OdbcTypes::smallintType, "SMALLINT", 5, 2, 5);
        break;
    case blrLong:
        fixed(OdbcTypes::integerType, "INTEGER", 10, 4, 10);
        break;
    case blrQuad:
    case blrInt64:
        fixed(OdbcTypes::bigintType, "BIGINT", 18, 20, 18);
        break;
    case blrFloat:
        fixed(OdbcTypes::realType, "FLOAT", 24, 4, 0);
        break;
    case blrDouble:
    case blrDouble2:
        fixed(OdbcTypes::doubleType, "DOUBLE PRECISION", 53, 8, 0);
        break;
    case blrDate:
        // Date, time and timestamp differ between the ODBC generations only in the code: a DATE is
        // 91 for version 3 and 9 for version 2, with the same name and sizes.
        fixed(odbc3 ? OdbcTypes::typeDate : OdbcTypes::dateType, "DATE", 10, 6, 0);
        break;
    case blrTime:
        fixed(odbc3 ? OdbcTypes::typeTime : OdbcTypes::timeType, "TIME", 13, 6, 0);
        break;
    case blrTimestamp:
        fixed(odbc3 ? OdbcTypes::typeTimestamp : OdbcTypes::timestampType, "TIMESTAMP", 24, 16,
              0);
        break;
    case blrText:
    case blrText2:
        // A one-byte text in character set 1 is reported as a small number instead of a CHAR.
        if (length == 1 && characterSetId == 1) {
            fixed(OdbcTypes::tinyintType, "TINYINT", 3, 1, 0);
            break;
        }
        sqlType = OdbcTypes::charType;
        typeName = "CHAR";
        break;
    case blrVarying:
    case blrVarying2:
        sqlType = OdbcTypes::varcharType;
        typeName = "VARCHAR";
        break;
    case blrBool:
        fixed(OdbcTypes::bitType, "BOOLEAN", 1, 1, 1);
        break;
    case blrBlob:
        // Only sub-type 1 is reported as text; a blob of any other sub-type is binary.
        if (subType == 1)
            fixed(OdbcTypes::longVarcharType, "LONG VARCHAR", maxLength, maxLength, 0);
        else
            fixed(OdbcTypes::longVarbinaryType, "LONG VARBINARY", maxLength, maxLength, 0);
        break;
    default:
        // Code 0 matches neither the character test nor the numeric table below, so an unknown
        // type keeps its byte length as both sizes.
        sqlType = 0;
        typeName = "UNKNOWN";
        break;
    }

    // Character columns of multi-byte sets count their size in characters; the two Unicode
    // sets report the wide types.
    if ((sqlType == OdbcTypes::charType || sqlType == OdbcTypes::varcharType) &&
        characterSetId > 2 && characterLength != 0) {
        // Only the column size changes to characters; the buffer length stays in bytes. A VARCHAR
        // in set 4 with length 40 and characterLength 10 ends as a wide VARCHAR with size 10 and
        // buffer 40.
        columnSize = characterLength;
        if (characterSetId == 3 || characterSetId == 4)
            sqlType = sqlType == OdbcTypes::charType ? OdbcTypes::wcharType
                                                      : OdbcTypes::wvarcharType;
    }

    // Scaled integers and dialect-1 decimals stored as doubles.
    for (const ExactNumeric& numeric : exactNumerics) {
        if (numeric.sqlType != sqlType)
            continue;
        // Sub-type 2 makes a DECIMAL even when the scale is 0, whereas a plain integer with
        // sub-type 0 and scale 0 matches neither branch and keeps its integer type.
        if (subType == 2) {
            sqlType = OdbcTypes::decimalType;
            typeName = "DECIMAL";
            bufferLength = numeric.bufferLength;
            columnSize = precision;
        } else if (subType == 1 || (subType == 0 && scale != 0)) {
            // An INTEGER with sub-type 1, precision 9 and scale -2 becomes NUMERIC with column
            // size 9 and buffer length 11.
            sqlType = OdbcTypes::numericType;
            typeName = "NUMERIC";
            bufferLength = numeric.bufferLength;
            // A DOUBLE PRECISION column with scale -2 and no stored precision arrives here with 0
            // and gets 15, which then becomes its column size.
            if (precision == 0)
                precision = numeric.defaultPrecision;
            columnSize = precision;
        }
        break;
    }
}

}  // namespace MorvexLibrary
