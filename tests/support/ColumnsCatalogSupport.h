/*
 * Builds a scripted column-catalog query for the test client library. columnsSql assembles the
 * statement text, columnsQueryColumns describes its 27 result columns, and fieldRow turns a
 * FieldCase into one row of 27 texts. scriptFields joins these: it registers the text, then the
 * columns, then one row per field. The select list, the column descriptions and the row values are
 * matched by position alone, so a change to one needs the same change in the other two.
 */
#pragma once

// The column catalog's query as the server receives it, the columns a real server describes for
// it, and its rows scripted from relation fields as the system tables hold them.

#include <string>
#include <vector>

#include "tests/support/CatalogTestSupport.h"

namespace catalogtest {

// The column query as the server receives it.
inline const char columnsBody[] =
    "' as varchar(255)) as table_cat,\n\tcast (tbl.rdb$owner_name as varchar(31)) as "
    "table_schem,\n\tcast (rfr.rdb$relation_name as varchar(31)) as table_name,\n\tcast "
    "(rfr.rdb$field_name as varchar(31)) as column_name,\n\tfld.rdb$field_type as data_type,\n\t"
    "cast (fld.rdb$field_name as varchar(31)) as type_name,\n\tcast (fld.rdb$collation_id as "
    "integer) as column_size,\n\tcast (fld.rdb$character_set_id as integer) as buffer_length,\n\t"
    "cast (fld.rdb$field_scale as smallint) as decimal_digits,\n\tfld.rdb$field_scale as "
    "num_prec_radix,\n\trfr.rdb$null_flag as nullable,\n\tcast (NULL as varchar(255)) as remarks,\n\t"
    "cast (rfr.rdb$field_name as varchar(512)) as column_def,\n\tfld.rdb$field_type as "
    "SQL_DATA_TYPE,\n\tfld.rdb$field_sub_type as SQL_DATETIME_SUB,\n\t10 as CHAR_OCTET_LENGTH,\n\t"
    "10 as ordinal_position,\n\tcast ('YES' as varchar(3)) as IS_NULLABLE,\n\t"
    "fld.rdb$character_length as char_len,\n\tfld.rdb$default_source as f_def_source,\n\t"
    "fld.rdb$dimensions as array_dim,\n\tfld.rdb$null_flag as null_flag,\n\t"
    "rfr.rdb$field_position as column_position,\n\tfld.rdb$field_length as column_length,\n\t"
    "fld.rdb$field_precision as column_precision,\n\trfr.rdb$default_source as column_def,\n\t"
    "rfr.rdb$description as remarks_blob\n"
    "from rdb$relation_fields rfr, rdb$fields fld, rdb$relations tbl\nwhere "
    "rfr.rdb$field_source = fld.rdb$field_name\n\tand rfr.rdb$relation_name = "
    "tbl.rdb$relation_name\n";
// The leading blank keeps this clause apart from conditions that do not end in whitespace.
inline const char columnsOrder[] = " order by rfr.rdb$relation_name, rfr.rdb$field_position\n";

// `conditions` lands inside the open where clause, so a non-empty one has to begin with its own
// "and"; an empty one leaves just the two joins.
inline std::string columnsSql(const std::string& catalog, const std::string& conditions)
{
    // The literal opened here is closed by the first character of columnsBody: catalog X gives
    // "select cast( 'X' as varchar(255)) as table_cat". The catalog is inserted unchanged, so a
    // quote in it would have to arrive already doubled.
    return "select cast( '" + catalog + columnsBody + conditions + columnsOrder;
}

// Select-list order. Plain system columns name their relation, while cast expressions and literals
// leave it empty, which is why DECIMAL_DIGITS has none but NUM_PREC_RADIX, read from the same
// field uncast, does.
inline std::vector<TcColumn> columnsQueryColumns()
{
    return {varcharColumn("TABLE_CAT", 255),
            varcharColumn("TABLE_SCHEM", 31),
            varcharColumn("TABLE_NAME", 31),
            varcharColumn("COLUMN_NAME", 31),
            smallintColumn("DATA_TYPE", "RDB$FIELDS"),
            varcharColumn("TYPE_NAME", 31),
            integerColumn("COLUMN_SIZE"),
            integerColumn("BUFFER_LENGTH"),
            smallintColumn("DECIMAL_DIGITS"),
            smallintColumn("NUM_PREC_RADIX", "RDB$FIELDS"),
            smallintColumn("NULLABLE", "RDB$RELATION_FIELDS"),
            varcharColumn("REMARKS", 255),
            varcharColumn("COLUMN_DEF", 512),
            smallintColumn("SQL_DATA_TYPE", "RDB$FIELDS"),
            smallintColumn("SQL_DATETIME_SUB", "RDB$FIELDS"),
            integerColumn("CHAR_OCTET_LENGTH", false),
            integerColumn("ORDINAL_POSITION", false),
            varcharColumn("IS_NULLABLE", 3),
            smallintColumn("CHAR_LEN", "RDB$FIELDS"),
            textBlobColumn("F_DEF_SOURCE", "RDB$FIELDS"),
            smallintColumn("ARRAY_DIM", "RDB$FIELDS"),
            smallintColumn("NULL_FLAG", "RDB$FIELDS"),
            smallintColumn("COLUMN_POSITION", "RDB$RELATION_FIELDS"),
            smallintColumn("COLUMN_LENGTH", "RDB$FIELDS"),
            smallintColumn("COLUMN_PRECISION", "RDB$FIELDS"),
            textBlobColumn("COLUMN_DEF", "RDB$RELATION_FIELDS"),
            textBlobColumn("REMARKS_BLOB", "RDB$RELATION_FIELDS")};
}

// One relation field as the system tables hold it (null texts are SQL NULL), and the 14 shown
// columns from DATA_TYPE on that the catalog must report for it.
struct FieldCase {
    const char* name;
    int fieldType;
    int subType;
    // Text rather than a number, so that a null pointer can stand for SQL NULL; the same holds for
    // the other `const char*` attributes below.
    const char* characterLength;
    // Travels in the BUFFER_LENGTH column, where the query selects the character set id.
    const char* characterSet;
    // Fills both DECIMAL_DIGITS and NUM_PREC_RADIX: a scale of -2 puts "-2" in each.
    int scale;
    int length;
    const char* precision;
    const char* columnNotNull;
    const char* domainNotNull;
    // The default's source text from the domain (F_DEF_SOURCE); `ownDefault` is the column's own,
    // sent in the second COLUMN_DEF.
    const char* domainDefault;
    const char* ownDefault;
    int dimensions;
    // Not sent to the client; it holds only the result to compare with.
    Row expected;  // DATA_TYPE .. IS_NULLABLE, without ORDINAL_POSITION
    // Last and defaulted, so an initializer list may end at `expected` and leave the comment SQL
    // NULL.
    const char* description = nullptr;  // the column's comment (rdb$description)
};

// For the input texts of a FieldCase; N below is its counterpart in `expected` rows, where a NULL
// has been rendered as text.
inline const char* const NUL = nullptr;
inline const std::string N = null();

// The 27 query columns of one field at a position, in text form.
inline std::vector<const char*> fieldRow(const FieldCase& c, int position,
                                         std::vector<std::string>& keep)
{
    // Owns the numbers and padded names as strings. It is filled completely before any pointer is
    // taken, and the caller must keep it alive and unchanged while the returned row is in use.
    keep = {"",
            padded("SYSDBA"),
            padded("EMPLOYEE"),
            padded(c.name),
            std::to_string(c.fieldType),
            padded("RDB$" + std::to_string(position)),
            std::to_string(position),
            std::to_string(c.fieldType),
            std::to_string(c.scale),
            std::to_string(c.scale),
            std::to_string(c.subType),
            std::to_string(position),
            std::to_string(c.length),
            std::to_string(c.dimensions)};
    // Entries follow the select list, not the order of `keep`: keep[3], the field name, serves
    // both COLUMN_NAME and the first COLUMN_DEF, as the query selects it twice.
    return {keep[0].c_str(),
            keep[1].c_str(),
            keep[2].c_str(),
            keep[3].c_str(),
            keep[4].c_str(),
            keep[5].c_str(),
            nullptr,  // collation id
            c.characterSet,
            keep[8].c_str(),
            keep[9].c_str(),
            c.columnNotNull,
            nullptr,
            keep[3].c_str(),
            keep[7].c_str(),
            keep[10].c_str(),
            "10",
            "10",
            "YES",
            c.characterLength,
            c.domainDefault,
            keep[13].c_str(),
            c.domainNotNull,
            keep[11].c_str(),
            keep[12].c_str(),
            c.precision,
            c.ownDefault,
            c.description};
}

// Scripts the column query with one row per field, in order; returns the script.
inline int scriptFields(const std::string& sql, const std::vector<FieldCase>& fields)
{
    testclient::StatementScript script(client(), sql.c_str());
    for (const TcColumn& column : columnsQueryColumns())
        script.column(column);
    // The index becomes the field's position, so the rows agree with the query's ordering: the
    // third field gets COLUMN_POSITION 2 and type name RDB$2. An empty list leaves a described
    // query without rows.
    for (size_t i = 0; i < fields.size(); ++i) {
        std::vector<std::string> keep;
        std::vector<const char*> values = fieldRow(fields[i], static_cast<int>(i), keep);
        EXPECT_EQ(client().tc_sql_add_row_text(script.id(), values.data(),
                                               static_cast<int>(values.size())),
                  0);
    }
    return script.id();
}

}  // namespace catalogtest
