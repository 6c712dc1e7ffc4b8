#pragma once

// The catalog queries as a real server answers them, for the tests of the ODBC catalog functions
// (handle tests and end-to-end tests alike): each query is recognised by a piece of its text
// that no other catalog query has, and described with the columns a server with a UTF8
// connection gives it (texts of character set 4, four bytes per character; system columns
// nullable; names as the query's aliases give them), the columns that serve the driver's row
// rewrite included. Rows are given in text form (tc_sql_add_row_text), one entry per selected
// column, a null entry being SQL NULL.

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/testclient/TestClientControl.h"

namespace catalogscripts {

using TextRow = std::vector<const char*>;

struct CatalogQuery {
    std::string marker;  // a piece of the query's text
    std::vector<TcColumn> columns;
};

inline TcColumn varchar(const char* name, short characters)
{
    return TcColumn{ISC_SQL_VARYING + 1, 0, 4, static_cast<short>(characters * 4), name, "", "",
                    nullptr};
}
inline TcColumn fixedChar(const char* name, short characters, short charset = 4)
{
    short bytes = static_cast<short>(characters * (charset == 4 ? 4 : charset == 3 ? 3 : 1));
    return TcColumn{ISC_SQL_TEXT + 1, 0, charset, bytes, name, "", "", nullptr};
}
inline TcColumn smallint(const char* name, const char* relation = "")
{
    return TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, name, relation, *relation ? "SYSDBA" : "",
                    nullptr};
}
inline TcColumn integer(const char* name, bool nullable = true)
{
    return TcColumn{static_cast<short>(ISC_SQL_LONG + (nullable ? 1 : 0)), 0, 0, 4, name, "", "",
                    nullptr};
}
inline TcColumn textBlob(const char* name, const char* relation)
{
    return TcColumn{ISC_SQL_BLOB + 1, 3, 1, 8, name, relation, "SYSDBA", nullptr};
}
inline TcColumn blrBlob(const char* name, const char* relation)
{
    return TcColumn{ISC_SQL_BLOB + 1, 0, 2, 8, name, relation, "SYSDBA", nullptr};
}

// A system-table name as the server stores it: blank-padded to 31 characters.
inline std::string padded(const std::string& name, size_t width = 31)
{
    std::string text = name;
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

// SQLTables' ordinary form: 5 shown columns, then the system flag, the view BLR, the remarks.
inline CatalogQuery tables()
{
    return {"tbl.rdb$view_blr as view_blr",
            {varchar("TABLE_CAT", 255), varchar("TABLE_SCHEM", 31), varchar("TABLE_NAME", 31),
             varchar("TABLE_TYPE", 13), varchar("REMARKS", 255),
             smallint("RDB$SYSTEM_FLAG", "RDB$RELATIONS"), blrBlob("VIEW_BLR", "RDB$RELATIONS"),
             textBlob("REMARKS_BLOB", "RDB$RELATIONS")}};
}

// SQLTables' list of table types (one row, which the driver repeats for each type).
inline CatalogQuery tableTypes()
{
    return {"cast ('SYSTEM TABLE' as varchar(13)) as table_type",
            {varchar("TABLE_CAT", 7), varchar("TABLE_SCHEM", 31), varchar("TABLE_NAME", 31),
             varchar("TABLE_TYPE", 13), varchar("REMARKS", 255)}};
}

inline CatalogQuery columns()
{
    return {"from rdb$relation_fields rfr, rdb$fields fld, rdb$relations tbl",
            {varchar("TABLE_CAT", 255),
             varchar("TABLE_SCHEM", 31),
             varchar("TABLE_NAME", 31),
             varchar("COLUMN_NAME", 31),
             smallint("DATA_TYPE", "RDB$FIELDS"),
             varchar("TYPE_NAME", 31),
             integer("COLUMN_SIZE"),
             integer("BUFFER_LENGTH"),
             smallint("DECIMAL_DIGITS"),
             smallint("NUM_PREC_RADIX", "RDB$FIELDS"),
             smallint("NULLABLE", "RDB$RELATION_FIELDS"),
             varchar("REMARKS", 255),
             varchar("COLUMN_DEF", 512),
             smallint("SQL_DATA_TYPE", "RDB$FIELDS"),
             smallint("SQL_DATETIME_SUB", "RDB$FIELDS"),
             integer("CHAR_OCTET_LENGTH", false),
             integer("ORDINAL_POSITION", false),
             varchar("IS_NULLABLE", 3),
             smallint("CHAR_LEN", "RDB$FIELDS"),
             textBlob("F_DEF_SOURCE", "RDB$FIELDS"),
             smallint("ARRAY_DIM", "RDB$FIELDS"),
             smallint("NULL_FLAG", "RDB$FIELDS"),
             smallint("COLUMN_POSITION", "RDB$RELATION_FIELDS"),
             smallint("COLUMN_LENGTH", "RDB$FIELDS"),
             smallint("COLUMN_PRECISION", "RDB$FIELDS"),
             textBlob("COLUMN_DEF", "RDB$RELATION_FIELDS"),
             textBlob("REMARKS_BLOB", "RDB$RELATION_FIELDS")}};
}

inline CatalogQuery columnPrivileges()
{
    return {"as is_grantable from rdb$relation_fields rfr",
            {varchar("TABLE_CAT", 7), varchar("TABLE_SCHEM", 31), varchar("TABLE_NAME", 31),
             varchar("COLUMN_NAME", 31), varchar("GRANTOR", 31), varchar("GRANTEE", 31),
             varchar("PRIVILEGE", 11), varchar("IS_GRANTABLE", 3)}};
}

inline CatalogQuery tablePrivileges()
{
    return {"as GRANT_OPTION from rdb$relations tbl",
            {varchar("TABLE_CAT", 7), varchar("TABLE_SCHEM", 31), varchar("TABLE_NAME", 31),
             varchar("GRANTOR", 31), varchar("GRANTEE", 31), varchar("PRIVILEGE", 11),
             varchar("ISGRANTABLE", 3), smallint("GRANT_OPTION", "RDB$USER_PRIVILEGES")}};
}

inline CatalogQuery primaryKeys()
{
    return {"as pk_name\nfrom rdb$relation_constraints rel",
            {varchar("TABLE_CAT", 7), varchar("TABLE_SCHEM", 31), varchar("TABLE_NAME", 31),
             varchar("COLUMN_NAME", 31), smallint("KEY_SEQ"), varchar("PK_NAME", 31)}};
}

inline CatalogQuery foreignKeys()
{
    return {"as pktable_cat",
            {varchar("PKTABLE_CAT", 7), varchar("PKTABLE_SCHEM", 31),
             varchar("PKTABLE_NAME", 31), varchar("PKCOLUMN_NAME", 31),
             varchar("FKTABLE_CAT", 7), varchar("FKTABLE_SCHEM", 31),
             varchar("FKTABLE_NAME", 31), varchar("FKCOLUMN_NAME", 31), smallint("KEY_SEQ"),
             smallint("UPDATE_RULE"), smallint("DELETE_RULE"), varchar("FK_NAME", 31),
             varchar("PK_NAME", 31), integer("DEFERRABILITY", false),
             fixedChar("RDB$UPDATE_RULE", 11, 3), fixedChar("RDB$DELETE_RULE", 11, 3)}};
}

inline CatalogQuery statistics()
{
    return {"as index_qualifier",
            {varchar("TABLE_CAT", 7), varchar("TABLE_SCHEM", 31), varchar("TABLE_NAME", 31),
             smallint("NON_UNIQUE"), varchar("INDEX_QUALIFIER", 31), varchar("INDEX_NAME", 31),
             smallint("INDEX_TYPE"), smallint("ORDINAL_POSITION"), varchar("COLUMN_NAME", 31),
             fixedChar("ASC_OR_DESC", 1, 0), integer("CARDINALITY"), integer("INDEX_PAGES"),
             varchar("FILTER_CONDITION", 31), smallint("INDEX_TYPE"),
             varchar("CONSTRAINT_TYPE", 31)}};
}

inline CatalogQuery procedures()
{
    return {"as procedure_type",
            {varchar("PROCEDURE_CAT", 255), varchar("PROCEDURE_SCHEM", 31),
             varchar("PROCEDURE_NAME", 31), smallint("NUM_INPUT_PARAMS", "RDB$PROCEDURES"),
             smallint("NUM_OUTPUT_PARAMS", "RDB$PROCEDURES"), integer("NUM_RESULT_SETS", false),
             varchar("REMARKS", 255), integer("PROCEDURE_TYPE", false),
             textBlob("REMARKS_BLOB", "RDB$PROCEDURES")}};
}

inline CatalogQuery procedureColumns()
{
    return {"from rdb$procedure_parameters pp",
            {varchar("PROCEDURE_CAT", 255), varchar("PROCEDURE_SCHEM", 31),
             varchar("PROCEDURE_NAME", 31), varchar("COLUMN_NAME", 31), smallint("COLUMN_TYPE"),
             smallint("DATA_TYPE"), varchar("TYPE_NAME", 31), integer("COLUMN_SIZE"),
             integer("BUFFER_LENGTH"), smallint("DECIMAL_DIGITS"), smallint("NUM_PREC_RADIX"),
             smallint("NULLABLE"), varchar("REMARKS", 255), varchar("COLUMN_DEF", 512),
             smallint("SQL_DATA_TYPE"), smallint("SQL_DATETIME_SUB"),
             integer("CHAR_OCTET_LENGTH"), integer("ORDINAL_POSITION"), varchar("IS_NULLABLE", 3),
             smallint("COLUMN_PRECISION"), textBlob("REMARKS_BLOB", "RDB$FIELDS"),
             smallint("CHAR_LEN"), smallint("CHARSET_ID")}};
}

inline CatalogQuery specialColumns()
{
    return {"as pseudo_column",
            {smallint("SCOPE", "RDB$FIELDS"), varchar("COLUMN_NAME", 31),
             smallint("DATA_TYPE", "RDB$FIELDS"), varchar("TYPE_NAME", 31),
             integer("COLUMN_SIZE", false), integer("BUFFER_LENGTH", false),
             integer("DECIMAL_DIGITS", false), smallint("PSEUDO_COLUMN", "RDB$FIELDS"),
             TcColumn{ISC_SQL_TEXT + 1, 0, 3, 33, "RDB$CONSTRAINT_TYPE",
                      "RDB$RELATION_CONSTRAINTS", "SYSDBA", nullptr},
             smallint("RDB$INDEX_ID", "RDB$INDICES"), smallint("COLUMN_LENGTH", "RDB$FIELDS"),
             smallint("COLUMN_DIGITS", "RDB$FIELDS"), smallint("COLUMN_PRECISION", "RDB$FIELDS"),
             smallint("RDB$FIELD_SUB_TYPE", "RDB$FIELDS"), smallint("CHAR_LEN", "RDB$FIELDS"),
             smallint("CHARSET_ID", "RDB$FIELDS")}};
}

// Whether a column belongs to its table's primary key (one row: the unique flag).
inline CatalogQuery primaryKeyColumn(const std::string& field)
{
    return {"and seg.rdb$field_name = '" + field + "'", {smallint("UNIQUE_COLUMN", "RDB$INDICES")}};
}

// Scripts the query: every statement whose text holds the marker is answered with the columns
// and the rows.
inline int script(testclient::TestClient& client, const CatalogQuery& query,
                  const std::vector<TextRow>& rows)
{
    testclient::StatementScript statement(client, query.marker.c_str(), TC_MATCH_SUBSTRING);
    for (const TcColumn& column : query.columns)
        statement.column(column);
    for (const TextRow& row : rows)
        if (client.tc_sql_add_row_text(statement.id(), row.data(),
                                       static_cast<int>(row.size())) != 0)
            throw std::invalid_argument("catalog row refused");
    return statement.id();
}

}  // namespace catalogscripts
