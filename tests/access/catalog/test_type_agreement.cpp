// Describe, the column catalog and the type information agree: for every column type a real
// server describes (one column of each, as the reference records them, and text columns whose
// sub-type carries a collation), each answers the same ODBC type, column size, octet length and
// scale, the column catalog from the system tables as they hold the same column, and the type
// information lists the type with room for it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "access/catalog/TypesResultSet.h"
#include "access/statements/IscPreparedStatement.h"
#include "access/statements/StatementMetaData.h"
#include "tests/support/ColumnsCatalogSupport.h"

using namespace MorvexLibrary;
using namespace catalogtest;

namespace {

constexpr int none = -1;  // no scale, or no octet length
// The size of the long types: the largest length there is. The type information gives a text
// blob's in characters of the database's default set, which is no bound on a column.
constexpr long long unbounded = 2147483647;

struct TypeCase {
    const char* what;
    // As the server describes the column in a UTF8 connection.
    short sqltype, sqlscale, sqlsubtype, sqllen;
    // As the system tables hold it: rdb$field_type, sub-type, character length, character
    // set, scale, field length, precision.
    int fieldType, fieldSubType;
    const char* characterLength;
    const char* characterSet;
    int fieldScale, fieldLength;
    const char* precision;
    // What all three must answer.
    int odbcType;
    long long size;
    int octetLength;  // bytes of a text column in the connection's character set
    int scale;
    bool fixedSize;   // the type information's size is the column's own
};

// clang-format off
const TypeCase typeCases[] = {
    {"smallint", 501, 0, 0, 2, 7, 0, NUL, NUL, 0, 2, NUL, 5, 5, none, 0, true},
    {"integer not null", 496, 0, 0, 4, 8, 0, NUL, NUL, 0, 4, NUL, 4, 10, none, 0, true},
    {"bigint", 581, 0, 0, 8, 16, 0, NUL, NUL, 0, 8, NUL, -5, 18, none, 0, true},
    {"float", 483, 0, 0, 4, 10, 0, NUL, NUL, 0, 4, NUL, 7, 24, none, none, true},
    {"double precision", 481, 0, 0, 8, 27, 0, NUL, NUL, 0, 8, NUL, 8, 53, none, none, true},
    {"numeric(4,2)", 501, -2, 1, 2, 7, 1, NUL, NUL, -2, 2, "4", 2, 4, none, 2, false},
    {"numeric(9,2)", 497, -2, 1, 4, 8, 1, NUL, NUL, -2, 4, "9", 2, 9, none, 2, false},
    {"numeric(18,4)", 581, -4, 1, 8, 16, 1, NUL, NUL, -4, 8, "18", 2, 18, none, 4, false},
    {"decimal(10,3)", 581, -3, 2, 8, 16, 2, NUL, NUL, -3, 8, "10", 3, 10, none, 3, false},
    {"char(5) UTF8", 453, 0, 4, 20, 14, 0, "5", "4", 0, 20, NUL, -8, 5, 20, none, false},
    {"varchar(20) UTF8", 449, 0, 4, 80, 37, 0, "20", "4", 0, 80, NUL, -9, 20, 80, none, false},
    {"varchar(10) NONE", 449, 0, 0, 10, 37, 0, "10", "0", 0, 10, NUL, 12, 10, 10, none, false},
    {"varchar(8) OCTETS", 449, 0, 1, 8, 37, 0, "8", "1", 0, 8, NUL, 12, 8, 8, none, false},
    {"date", 571, 0, 0, 4, 12, 0, NUL, NUL, 0, 4, NUL, 91, 10, none, none, true},
    {"time", 561, 0, 0, 4, 13, 0, NUL, NUL, 0, 4, NUL, 92, 13, none, 4, true},
    {"timestamp", 511, 0, 0, 8, 35, 0, NUL, NUL, 0, 8, NUL, 93, 24, none, 4, true},
    {"blob sub_type text UTF8", 521, 4, 1, 8, 261, 1, NUL, "4", 0, 8, NUL, -1, 2147483647, none,
     none, false},
    {"blob sub_type binary", 521, 0, 0, 8, 261, 0, NUL, NUL, 0, 8, NUL, -4, 2147483647, none,
     none, true},
    {"boolean", 32765, 0, 0, 1, 23, 0, NUL, NUL, 0, 1, NUL, -7, 1, none, 0, true},
    // The collation in the sub-type's high byte (772 = 3 << 8 | 4) leaves the column UTF8.
    {"varchar(10) UTF8 collate unicode_ci", 449, 0, 772, 40, 37, 0, "10", "4", 0, 40, NUL, -9,
     10, 40, none, false},
    // Another character set is sent in the connection's: described as UTF8, no collation shown.
    {"char(3) ISO8859_1 collate de_de", 453, 0, 4, 12, 14, 0, "3", "21", 0, 3, NUL, -8, 3, 12,
     none, false},
};
// clang-format on

// The describe's answers for one column.
struct Described {
    int type;
    long long size;
    int octetLength;
    int scale;
};

// The declared-precision question of describe for a column of table T, as the server receives it.
std::string precisionQuery(const char* column)
{
    return std::string("select cast(fld.rdb$field_precision as smallint) as column_precision\n"
                       "  from rdb$relation_fields rfr\n"
                       "  join rdb$fields fld on fld.rdb$field_name = rfr.rdb$field_source\n"
                       " where rfr.rdb$relation_name = 'T' and rfr.rdb$field_name = '") +
           column + "'\n";
}

class TypeAgreementTest : public CatalogTest {
protected:
    Described describe(const TypeCase& c)
    {
        testclient::StatementScript(client(), "select c from t")
            .column(c.sqltype, c.sqlscale, c.sqlsubtype, c.sqllen, "C", "T");
        if (c.precision)
            scriptQuery(precisionQuery("C"), {smallintColumn("COLUMN_PRECISION", "RDB$FIELDS")},
                        {{c.precision}});
        PreparedStatement* prepared = connection->prepareStatement("select c from t");
        StatementMetaData* metaData = prepared->getStatementMetaDataIRD();
        int realType = 0;
        Described described{metaData->getColumnType(1, realType), metaData->getPrecision(1),
                            none, metaData->getScale(1)};
        // The bytes of a text column, as its buffers hold them.
        auto* statement = static_cast<IscPreparedStatement*>(prepared);
        int type = statement->outputSqlda.orgVar(1)->sqltype & ~1;
        if (type == ISC_SQL_TEXT || type == ISC_SQL_VARYING)
            described.octetLength = statement->outputSqlda.orgVar(1)->sqllen;
        prepared->release();
        return described;
    }

    Row catalogRow(const TypeCase& c)
    {
        FieldCase field{"C", c.fieldType, c.fieldSubType, c.characterLength, c.characterSet,
                        c.fieldScale, c.fieldLength, c.precision, NUL, NUL, NUL, NUL, 0, {}};
        scriptFields(columnsSql("", " and  rfr.rdb$relation_name = 'T'\n"), {field});
        CatalogHolder set(metaData()->getColumns(nullptr, nullptr, "T", nullptr));
        Rows rows = storedRows(set.get());
        EXPECT_EQ(rows.size(), 1u);
        return rows.empty() ? Row(18, N) : rows[0];
    }
};

std::string orNull(int value)
{
    return value == none ? N : std::to_string(value);
}

// One type-information row as text, by column number.
Row typeInfoRow(TypesResultSet& set)
{
    Row row;
    intptr_t base = *set.getSqlDataOffsetPtr();
    for (int i = 1; i <= set.getColumnCount(); ++i) {
        XSQLVAR* var = set.sqlda->Var(i);
        if (*var->sqlind == -1) {
            row.push_back(N);
            continue;
        }
        const char* data =
            reinterpret_cast<const char*>(base + reinterpret_cast<intptr_t>(var->sqldata));
        if ((var->sqltype & ~1) == ISC_SQL_SHORT) {
            short value;
            memcpy(&value, data, sizeof value);
            row.push_back(std::to_string(value));
        } else if ((var->sqltype & ~1) == ISC_SQL_LONG) {
            int32_t value;
            memcpy(&value, data, sizeof value);
            row.push_back(std::to_string(value));
        } else {
            short length;
            memcpy(&length, data, sizeof length);
            row.emplace_back(data + 2, static_cast<size_t>(length));
        }
    }
    return row;
}

}  // namespace

TEST_F(TypeAgreementTest, DescribeColumnCatalogAndTypeInformationAgreeForEveryType)
{
    for (const TypeCase& c : typeCases) {
        SCOPED_TRACE(c.what);
        restart({{"charset", "UTF8"}});

        Described described = describe(c);
        EXPECT_EQ(described.type, c.odbcType);
        EXPECT_EQ(described.size, c.size);
        EXPECT_EQ(described.octetLength, c.octetLength);
        EXPECT_EQ(described.scale, c.scale == none ? 0 : c.scale);

        // DATA_TYPE, COLUMN_SIZE, DECIMAL_DIGITS, CHAR_OCTET_LENGTH of the column catalog.
        Row row = catalogRow(c);
        EXPECT_EQ(row[4], std::to_string(c.odbcType));
        EXPECT_EQ(row[6], std::to_string(c.size));
        EXPECT_EQ(row[8], orNull(c.scale));
        EXPECT_EQ(row[15], orNull(c.octetLength));

        // The type information lists the type with room for the column and its scale.
        TypesResultSet info(c.odbcType, 3, 4);
        ASSERT_TRUE(info.nextFetch()) << "no type information row";
        Row type = typeInfoRow(info);
        EXPECT_EQ(type[1], std::to_string(c.odbcType));
        if (c.fixedSize) {
            EXPECT_EQ(type[2], std::to_string(c.size));
        } else if (c.size != unbounded) {
            EXPECT_GE(std::stoll(type[2]), c.size);
        }
        if (type[13] == N) {
            // A type without a scale range: the column has no scale, or a scale of 0.
            EXPECT_TRUE(c.scale == none || c.scale == 0) << c.scale;
        } else if (c.scale == none) {
            EXPECT_EQ(type[13], "0");
        } else {
            EXPECT_LE(std::stoi(type[13]), c.scale);
            EXPECT_GE(std::stoi(type[14]), c.scale);
        }
    }
}
