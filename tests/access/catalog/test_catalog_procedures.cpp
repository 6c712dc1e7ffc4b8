// The procedure and procedure-parameter catalogs, the test whether a procedure can be selected
// from, and the test client library's isc_print_blr that the test relies on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/CatalogTestSupport.h"
#include "access/catalog/IscProceduresResultSet.h"

using namespace catalogtest;
using MorvexLibrary::IscProceduresResultSet;

namespace {

// N marks an SQL NULL in the expected rows, which differs from "", an empty text. The catalog
// column of a procedure row is expected as "", while REMARKS without a description is expected as
// N.
const std::string N = null();

// The prefix brings its own blanks and one more is added, so " where " leaves two blanks before
// the column. The value is pasted in unchanged, so a caller passes it as it should stand in the
// SQL, already upper-cased and with its quotes doubled, such as O''WNER.
std::string equals(const std::string& prefix, const std::string& column, const std::string& value)
{
    return prefix + " " + column + " = '" + value + "'\n";
}
// A pattern is tried twice: followed by a blank and anything, which matches names stored padded
// with blanks, and as it stands, which matches a name that fills its column. The C++ text '\\'
// puts a single backslash into the SQL as the escape character.
std::string like(const std::string& prefix, const std::string& column, const std::string& value)
{
    return prefix + " (" + column + " like '" + value + " %' ESCAPE '\\' or " + column +
           " like '" + value + "' ESCAPE '\\')\n";
}

TcColumn blrBlobColumn(const char* name)
{
    // Adding 1 to the type code sets the low bit, by which the Firebird client marks a column that
    // can be NULL. The 2 is the blob subtype for BLR and the 8 is the size of a blob id.
    return TcColumn{ISC_SQL_BLOB + 1, 0, 2, 8, name, "RDB$PROCEDURES", "SYSDBA", nullptr};
}

// ---------------------------------------------------------------------------------------------
// Procedures

const char proceduresSelect[] =
    "' as varchar(255)) as procedure_cat,\n"
    "\tcast (proc.rdb$owner_name as varchar(31)) as procedure_schem,\n"
    "\tcast (proc.rdb$procedure_name as varchar(31)) as procedure_name,\n"
    "\tproc.rdb$procedure_inputs as num_input_params,\n"
    "\tproc.rdb$procedure_outputs as num_output_params,\n"
    "\t1 as num_result_sets,\n"
    "\tcast (NULL as varchar(255)) as remarks,\n"
    "\t1 as procedure_type,\n"
    "\tproc.rdb$description as remarks_blob\n";
// The leading comma continues a select list that ends without one. As the last column it leaves
// the positions of the nine before it unchanged.
const char procedureBlr[] = ", proc.rdb$procedure_blr\n";
const char proceduresFrom[] = "from rdb$procedures proc\n";
const char proceduresOrder[] = " order by proc.rdb$procedure_name";

// The catalog completes a literal that starts here with "cast( '" and is closed by the first
// character of proceduresSelect, so it must arrive with its quotes doubled. Conditions come with
// their own where or and, and each ends in a newline; an empty string gives the unfiltered query.
std::string proceduresQuery(const std::string& catalog, const std::string& conditions,
                            bool withBlr = false)
{
    return "select cast( '" + catalog + proceduresSelect + (withBlr ? procedureBlr : "") +
           proceduresFrom + conditions + proceduresOrder;
}

// The order must follow the select list of proceduresQuery, because scripted rows and NULL flags
// are matched to these columns by position: nine, or ten with the BLR.
std::vector<TcColumn> proceduresColumns(bool withBlr = false)
{
    std::vector<TcColumn> columns = {varcharColumn("PROCEDURE_CAT", 255),
                                     varcharColumn("PROCEDURE_SCHEM", 31),
                                     varcharColumn("PROCEDURE_NAME", 31),
                                     smallintColumn("NUM_INPUT_PARAMS", "RDB$PROCEDURES"),
                                     smallintColumn("NUM_OUTPUT_PARAMS", "RDB$PROCEDURES"),
                                     integerColumn("NUM_RESULT_SETS", false),
                                     varcharColumn("REMARKS", 255),
                                     integerColumn("PROCEDURE_TYPE", false),
                                     textBlobColumn("REMARKS_BLOB", "RDB$PROCEDURES")};
    if (withBlr)
        columns.push_back(blrBlobColumn("RDB$PROCEDURE_BLR"));
    return columns;
}

class ProcedureCatalogTest : public CatalogTest {};

// Compares the prepared SQL character by character, so blanks, tabs and newlines count too. A null
// and an empty argument both add no condition, the first condition takes where and the next one
// and, and the schema comes before the procedure.
TEST_F(ProcedureCatalogTest, ProceduresQueryText)
{
    struct Case {
        const char* what;
        std::vector<attachtest::Setting> settings;
        const char* catalog;
        const char* schema;
        const char* procedure;
        std::string expected;
    };
    // Names are folded to upper case unless both quoted and sensitive are on, so total becomes
    // TOTAL but Total stays. The catalog is a plain literal in the first column and keeps its
    // case, as c''at; shows. A name with a percent sign goes through like, the others through an
    // equals test.
    const Case cases[] = {
        {"no arguments", {}, nullptr, nullptr, nullptr, proceduresQuery("", "")},
        {"catalog in the first column", {}, "BOOKS", "", "", proceduresQuery("BOOKS", "")},
        {"procedure alone takes where", {}, nullptr, nullptr, "GET_%",
         proceduresQuery("", like(" where ", "proc.rdb$procedure_name", "GET_%"))},
        {"schema then procedure", {}, nullptr, "sysdba", "total",
         proceduresQuery("", equals(" where ", "proc.rdb$owner_name", "SYSDBA") +
                                 equals(" and ", "proc.rdb$procedure_name", "TOTAL"))},
        {"case kept for quoted sensitive names", {{"quoted", "Y"}, {"sensitive", "Y"}}, nullptr,
         nullptr, "Total", proceduresQuery("", equals(" where ", "proc.rdb$procedure_name",
                                                      "Total"))},
        {"quotes, percent signs and semicolons", {}, "c'at;", "o'wner", "p'%;x",
         proceduresQuery("c''at;", equals(" where ", "proc.rdb$owner_name", "O''WNER") +
                                       like(" and ", "proc.rdb$procedure_name", "P''%;X"))},
    };
    for (const Case& c : cases) {
        open(c.settings);
        CatalogHolder set(metaData()->getProcedures(c.catalog, c.schema, c.procedure));
        EXPECT_EQ(lastPreparedSql(), c.expected) << c.what;
    }
}

// Checks the way from the nine selected columns to the eight reported: the description blob moves
// into REMARKS and is no longer a column, NULL parameter counts become 0, and the owner is shown
// or blanked out by useSchema.
TEST_F(ProcedureCatalogTest, ProcedureRowsAreRewritten)
{
    std::string sysdba = padded("SYSDBA");
    for (const char* useSchema : {"0", "1"}) {
        open({{"useSchema", useSchema}});
        // The second list holds the NULL flags by column. GET_ROWS has REMARKS NULL but a
        // description in the last column; NO_PARAMS also has both counts and the description NULL,
        // which is why its expected row reads "0", "0" and N.
        scriptQuery(proceduresQuery("", ""), proceduresColumns(),
                    {{"", sysdba, padded("GET_ROWS"), "1", "2", "1", "", "1", "Lists rows"},
                     {"", sysdba, padded("NO_PARAMS"), "", "", "1", "", "1", ""}},
                    {{false, false, false, false, false, false, true, false, false},
                     {false, false, false, true, true, false, true, false, true}});
        // The mark is taken before the catalog call, so that the transaction check below looks at
        // what this call logged and not at the work of opening the connection.
        int mark = logMark();
        CatalogHolder set(metaData()->getProcedures(nullptr, nullptr, nullptr));
        // With useSchema at 0 the owner is reported as NULL although the query still selects it;
        // with 1 it comes through with its padding.
        std::string schema = *useSchema == '0' ? N : sysdba;
        expectRows(storedRows(set.get()),
                   {{"", schema, padded("GET_ROWS"), "1", "2", "1", "Lists rows", "1"},
                    {"", schema, padded("NO_PARAMS"), "0", "0", "1", N, "1"}});
        expectOwnTransactionCommitted(mark);
    }
}

// ---------------------------------------------------------------------------------------------
// Whether a procedure can be selected from

// Printed BLR as the reference page shows it: a procedure with SUSPEND sends its output
// message in three places, one without in one.
std::string printedLines(int sends)
{
    std::string lines = "blr_version5,\nblr_begin, \n   blr_message, 0, 2,0, \n";
    // Each round adds one line that contains blr_send. The blr_begin and blr_message lines around
    // it must not be counted, so printedLines(0) is still a complete listing but has no send.
    for (int i = 0; i < sends; ++i)
        lines += "      blr_send, 1, \n         blr_begin, \n";
    return lines + "   blr_end, \nblr_eoc\n";
}

// Pins the limit between one send and two: a procedure counts as selectable from the second
// blr_send line on. BLR that is NULL or that the library cannot print gives false rather than an
// error.
TEST_F(ProcedureCatalogTest, SelectableProceduresSendMoreThanOnce)
{
    struct Case {
        const char* what;
        const char* blr;       // stored BLR; nullptr: NULL
        int printed;           // blr_send lines printed; -1: the library cannot print it
        bool selectable;
    };
    // No string holds a zero byte, so strlen below gives the full length. Each stored BLR has its
    // own digit after the P, which keeps its bytes distinct from those of the other cases.
    const Case cases[] = {
        {"with SUSPEND: three send lines", "\x05\x02\x04\x01P1\x4c", 3, true},
        {"two send lines", "\x05\x02\x04\x02P2\x4c", 2, true},
        {"without SUSPEND: one send line", "\x05\x02\x04\x03P3\x4c", 1, false},
        {"no send line", "\x05\x02\x04\x04P4\x4c", 0, false},
        {"unprintable BLR", "\x05\x02\x04\x05P5\x4c", -1, false},
        {"no BLR stored", nullptr, 3, false},
    };
    for (const Case& c : cases) {
        // Starts each case afresh, so that the count of isc_print_blr calls below is 0 or 1 for
        // this case alone and no printer script of an earlier case can answer.
        restart();
        std::string sql = proceduresQuery("", equals(" where ", "proc.rdb$procedure_name", "P"),
                                          true);
        // One flag for each of the ten columns: 6 is REMARKS, 8 is REMARKS_BLOB and 9 is the BLR.
        // A NULL cell still needs a text in the row, which is why the BLR falls back to "".
        std::vector<bool> nulls(10, false);
        nulls[6] = nulls[8] = true;
        nulls[9] = c.blr == nullptr;
        scriptQuery(sql, proceduresColumns(true),
                    {{"", padded("SYSDBA"), padded("P"), "1", "1", "1", "", "1", "",
                      c.blr ? c.blr : ""}},
                    {nulls});
        // For the unprintable case no script is set, and without one the test library answers -1.
        // For the NULL case the printed count of 3 is not used at all.
        if (c.blr && c.printed >= 0) {
            ASSERT_EQ(client().tc_print_blr_lines(c.blr, static_cast<int>(strlen(c.blr)),
                                                  printedLines(c.printed).c_str()),
                      0);
        }

        // The set is built directly and not through metaData()->getProcedures, because
        // withProcedureBlr must be on before getProcedures composes the query.
        IscProceduresResultSet set(metaData());
        set.withProcedureBlr = true;
        set.getProcedures(nullptr, nullptr, "P");
        EXPECT_EQ(lastPreparedSql(), sql) << c.what;
        ASSERT_EQ(set.getCountRowsStaticCursor(), 1) << c.what;
        // Ten columns are selected but eight reported: the description blob and the BLR are
        // working columns that an application does not see.
        EXPECT_EQ(set.getColumnCount(), 8) << c.what;
        EXPECT_EQ(set.canSelectFromProcedure(), c.selectable) << c.what;

        // The whole stored BLR goes to the library (the script matched all its bytes).
        int printCalls = calls("isc_print_blr");
        // A NULL BLR must be recognised before the library is asked, so that case expects no call.
        EXPECT_EQ(printCalls, c.blr ? 1 : 0) << c.what;
        if (c.blr && c.printed >= 0) {
            // The 1 asks for the first logged call of that function. Block 0 of the call holds the
            // BLR bytes the script matched, and number 0 the language argument.
            int index = client().tc_find_call("isc_print_blr", 1);
            std::vector<unsigned char> passed = client().callBlock(index, 0);
            EXPECT_EQ(std::string(passed.begin(), passed.end()), c.blr) << c.what;
            EXPECT_EQ(client().tc_call_number(index, 0), 0) << c.what;
        }
    }
}

// The answer must follow the row the static cursor stands on. Row A sends once and row B three
// times, so an answer kept from an earlier row would show up as a wrong result here.
TEST_F(ProcedureCatalogTest, SelectabilityIsThatOfTheCurrentRow)
{
    open();
    std::string sql = proceduresQuery("", "", true);
    std::vector<bool> nulls(10, false);
    nulls[6] = nulls[8] = true;
    scriptQuery(sql, proceduresColumns(true),
                {{"", padded("SYSDBA"), padded("A"), "0", "1", "1", "", "1", "", "blrA"},
                 {"", padded("SYSDBA"), padded("B"), "0", "1", "1", "", "1", "", "blrB"}},
                {nulls, nulls});
    // The two BLR texts differ in their last byte alone, so the full length of 4 is needed; a
    // script for the first 3 bytes would match both rows.
    ASSERT_EQ(client().tc_print_blr_lines("blrA", 4, printedLines(1).c_str()), 0);
    ASSERT_EQ(client().tc_print_blr_lines("blrB", 4, printedLines(3).c_str()), 0);

    IscProceduresResultSet set(metaData());
    set.withProcedureBlr = true;
    set.getProcedures(nullptr, nullptr, nullptr);
    ASSERT_EQ(set.getCountRowsStaticCursor(), 2);
    // No row has been loaded explicitly yet, so this expects the first row to be the current one.
    // Row numbers count from 0.
    EXPECT_FALSE(set.canSelectFromProcedure());
    ASSERT_TRUE(set.sqlda->loadRowFromStaticCursor(1));
    EXPECT_TRUE(set.canSelectFromProcedure());
    // Going back to the first row proves that the true answer of row 1 is not kept.
    ASSERT_TRUE(set.sqlda->loadRowFromStaticCursor(0));
    EXPECT_FALSE(set.canSelectFromProcedure());

    // Without the BLR column the question has no answer but false, and nothing is printed.
    IscProceduresResultSet plain(metaData());
    plain.getProcedures(nullptr, nullptr, nullptr);
    EXPECT_EQ(lastPreparedSql(), proceduresQuery("", ""));
    EXPECT_FALSE(plain.canSelectFromProcedure());
    // The three calls are those of the three questions put to the first set; the set without the
    // BLR column adds none.
    EXPECT_EQ(calls("isc_print_blr"), 3);
}

// ---------------------------------------------------------------------------------------------
// Procedure parameters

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
    "where pp.rdb$field_source = f.rdb$field_name and p.rdb$procedure_name = "
    "pp.rdb$procedure_name\n";
// Stands before the name conditions in the query, and like them starts with and, since the join
// already supplies the where.
const char inputsOnly[] = " and pp.rdb$parameter_type = 0\n";
const char procedureColumnsOrder[] =
    " order by pp.rdb$procedure_name, pp.rdb$parameter_type, pp.rdb$parameter_number";

// Unlike proceduresQuery, the fixed text already has a where clause for the join, so each
// condition passed in must start with " and ". The catalog again completes an open literal and
// needs doubled quotes.
std::string procedureColumnsQuery(const std::string& catalog, bool odbc2,
                                  const std::string& conditions)
{
    return "select cast( '" + catalog + procedureColumnsSelect + (odbc2 ? inputsOnly : "") +
           conditions + procedureColumnsOrder;
}

// The ODBC version of the application changes the query itself: version 2 restricts it to input
// parameters, while 3 and 380 share one text.
TEST_F(ProcedureCatalogTest, ProcedureColumnsQueryText)
{
    struct Case {
        const char* what;
        int odbcVersion;
        const char* catalog;
        const char* schema;
        const char* procedure;
        const char* column;
        std::string expected;
    };
    // The owner is tested on the procedures table and the two names on the parameters table. In
    // the last case c';-- becomes C'';--, so the doubled quote keeps the rest of the name inside
    // the literal.
    const Case cases[] = {
        {"ODBC 3: every parameter", 3, nullptr, nullptr, nullptr, nullptr,
         procedureColumnsQuery("", false, "")},
        {"ODBC 3.80 is ODBC 3", 380, nullptr, nullptr, nullptr, nullptr,
         procedureColumnsQuery("", false, "")},
        {"ODBC 2: input parameters only", 2, nullptr, nullptr, nullptr, nullptr,
         procedureColumnsQuery("", true, "")},
        {"all patterns", 3, "CAT", "SYSDBA", "ORDER%", "ID",
         procedureColumnsQuery("CAT", false,
                               equals(" and ", "p.rdb$owner_name", "SYSDBA") +
                                   like(" and ", "pp.rdb$procedure_name", "ORDER%") +
                                   equals(" and ", "pp.rdb$parameter_name", "ID"))},
        {"quotes, percent signs and semicolons", 2, "it's", nullptr, "a'b%;", "c';--",
         procedureColumnsQuery("it''s", true,
                               like(" and ", "pp.rdb$procedure_name", "A''B%;") +
                                   equals(" and ", "pp.rdb$parameter_name", "C'';--"))},
    };
    for (const Case& c : cases) {
        open();
        // The version is set before the catalog call, because the query text is chosen during that
        // call.
        connection->setUseAppOdbcVersion(c.odbcVersion);
        CatalogHolder set(metaData()->getProcedureColumns(c.catalog, c.schema, c.procedure,
                                                          c.column));
        EXPECT_EQ(lastPreparedSql(), c.expected) << c.what;
    }
}

// One parameter as the system tables describe it.
struct Parameter {
    const char* name;
    int type;          // rdb$parameter_type: 0 input, 1 output
    // Counts from 0 separately for inputs and outputs; the query adds 1 to it for
    // ORDINAL_POSITION.
    int number;        // rdb$parameter_number
    int fieldType;
    // For exact numbers 1 means NUMERIC and 2 means DECIMAL; for blobs 1 means text.
    int subType;
    // Storage length in bytes, which for a multi-byte character set is more than the number of
    // characters.
    int length;
    // A power of ten, zero or negative: -2 stands for two decimal places and is reported as
    // DECIMAL_DIGITS 2.
    int scale;
    const char* precision;    // nullptr: NULL
    const char* description;  // nullptr: NULL
    const char* characterLength = nullptr;  // texts: characters, and their character set
    const char* characterSet = nullptr;
};

// Kept in the order the query sorts by, type and then number. The four inputs must stay first,
// since the ODBC 2 expectation is cut from the first four rows.
const Parameter parameters[] = {
    {"ID", 0, 0, 8, 0, 4, 0, "0", nullptr},
    {"RATE", 0, 1, 8, 1, 4, -2, "9", "the rate"},
    // VARCHAR(20) in UTF8: 20 characters in 80 bytes.
    {"NAME", 0, 2, 37, 0, 80, 0, nullptr, nullptr, "20", "4"},
    {"DAY", 0, 3, 12, 0, 4, 0, nullptr, nullptr},
    {"TOTAL", 1, 0, 27, 0, 8, 0, nullptr, nullptr},
    {"STAMP", 1, 1, 35, 0, 8, 0, nullptr, nullptr},
    {"NOTE", 1, 2, 261, 1, 8, 0, nullptr, nullptr},
    {"AMOUNT", 1, 3, 16, 2, 8, -4, "18", nullptr},
    {"LABEL", 1, 4, 14, 0, 5, 0, nullptr, nullptr, "5", "0"},
};

// Describes the 23 columns of procedureColumnsSelect in the same order. The last four, from
// COLUMN_PRECISION on apart from IS_NULLABLE before it, serve to work out the reported values and
// are not reported themselves.
std::vector<TcColumn> procedureColumnsColumns()
{
    auto smallint = [](const char* name) {
        return TcColumn{ISC_SQL_SHORT + 1, 0, 0, 2, name, "", "", nullptr};
    };
    return {varcharColumn("PROCEDURE_CAT", 255), varcharColumn("PROCEDURE_SCHEM", 31),
            varcharColumn("PROCEDURE_NAME", 31), varcharColumn("COLUMN_NAME", 31),
            smallint("COLUMN_TYPE"),             smallint("DATA_TYPE"),
            varcharColumn("TYPE_NAME", 31),      integerColumn("COLUMN_SIZE"),
            integerColumn("BUFFER_LENGTH"),      smallint("DECIMAL_DIGITS"),
            smallint("NUM_PREC_RADIX"),          smallint("NULLABLE"),
            varcharColumn("REMARKS", 255),       varcharColumn("COLUMN_DEF", 512),
            smallint("SQL_DATA_TYPE"),           smallint("SQL_DATETIME_SUB"),
            integerColumn("CHAR_OCTET_LENGTH"),  integerColumn("ORDINAL_POSITION"),
            varcharColumn("IS_NULLABLE", 3),     smallint("COLUMN_PRECISION"),
            textBlobColumn("REMARKS_BLOB", "RDB$FIELDS"), smallint("CHAR_LEN"),
            smallint("CHARSET_ID")};
}

void scriptParameters(const std::string& sql, bool inputsOnlyRows)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::vector<bool>> nulls;
    for (const Parameter& p : parameters) {
        // The rows are scripted and not filtered by a server, so the restriction that the ODBC 2
        // query expresses in SQL is repeated here.
        if (inputsOnlyRows && p.type != 0)
            continue;
        std::string length = std::to_string(p.length);
        // The field type fills both DATA_TYPE and SQL_DATA_TYPE, and the byte length both
        // COLUMN_SIZE and CHAR_OCTET_LENGTH, as in the select list. These are raw system table
        // values, which the result set still has to turn into ODBC codes and sizes.
        rows.push_back({"", padded("SYSDBA"), padded("ORDER_TOTAL"), padded(p.name),
                        std::to_string(p.type), std::to_string(p.fieldType),
                        padded("ORDER_TOTAL"), length, "", std::to_string(p.scale), "10", "1", "",
                        "", std::to_string(p.fieldType), std::to_string(p.subType), length,
                        std::to_string(p.number + 1), "YES", p.precision ? p.precision : "",
                        p.description ? p.description : "",
                        p.characterLength ? p.characterLength : "",
                        p.characterSet ? p.characterSet : ""});
        std::vector<bool> null(23, false);
        // BUFFER_LENGTH, REMARKS and COLUMN_DEF are NULL in each scripted row. The flags 19 to 22
        // follow the parameter: precision, description, character length and character set.
        null[8] = null[12] = null[13] = true;
        null[19] = p.precision == nullptr;
        null[20] = p.description == nullptr;
        null[21] = p.characterLength == nullptr;
        null[22] = p.characterSet == nullptr;
        nulls.push_back(null);
    }
    scriptQuery(sql, procedureColumnsColumns(), rows, nulls);
}

TEST_F(ProcedureCatalogTest, ProcedureColumnRowsAreRewritten)
{
    const std::string schema = padded("SYSDBA"), procedure = padded("ORDER_TOTAL");
    const std::string maxLength = "2147483647";
    // PROCEDURE_CAT .. REMARKS, then COLUMN_DEF .. IS_NULLABLE for ODBC 3. COLUMN_SIZE is the
    // size of the type, as the column catalog reports it, not the storage length: a Unicode
    // text counts its characters, and CHAR_OCTET_LENGTH its bytes.
    auto row = [&](const char* name, const char* kind, const char* type, const char* typeName,
                   const std::string& size, const char* buffer, const std::string& digits,
                   const std::string& radix, const std::string& remarks,
                   const char* sqlDataType, const std::string& datetimeSub,
                   const std::string& octets, const char* ordinal) {
        // Builds all 19 columns of ODBC 3. The schema is expected as NULL because useSchema is not
        // set here, and COLUMN_DEF is NULL because no default was scripted.
        return Row{"", N, procedure, padded(name), kind, type, typeName, size, buffer, digits,
                   radix, "1", remarks, N, sqlDataType, datetimeSub, octets, ordinal, "YES"};
    };
    // RATE has type 8, subtype 1, scale -2 and precision 9, which gives NUMERIC (2) with size 9, 2
    // digits and a buffer of 9 + 2 = 11; AMOUNT gives 18 + 2 = 20 likewise. ID has precision 0, so
    // its size is the 10 digits of an INTEGER. Dates report 9 as SQL_DATA_TYPE with a subcode, 1
    // for DATE and 3 for TIMESTAMP. Parameter types 0 and 1 become the ODBC codes 1 and 4.
    const Rows odbc3 = {
        row("ID", "1", "4", "INTEGER", "10", "4", "0", "10", N, "4", N, N, "1"),
        row("RATE", "1", "2", "NUMERIC", "9", "11", "2", "10", "the rate", "2", N, N, "2"),
        row("NAME", "1", "-9", "VARCHAR", "20", "80", N, N, N, "-9", N, "80", "3"),
        row("DAY", "1", "91", "DATE", "10", "6", N, N, N, "9", "1", N, "4"),
        row("TOTAL", "4", "8", "DOUBLE PRECISION", "53", "8", "0", "2", N, "8", N, N, "1"),
        row("STAMP", "4", "93", "TIMESTAMP", "24", "16", "4", "10", N, "9", "3", N, "2"),
        row("NOTE", "4", "-1", "LONG VARCHAR", maxLength, "2147483647", N, N, N, "-1", N,
            maxLength, "3"),
        row("AMOUNT", "4", "3", "DECIMAL", "18", "20", "4", "10", N, "3", N, N, "4"),
        row("LABEL", "4", "1", "CHAR", "5", "5", N, N, N, "1", N, "5", "5"),
    };
    // The ODBC 2 result is the four input rows cut after REMARKS, the 13th column.
    Rows odbc2;
    for (size_t r = 0; r < 4; ++r)
        odbc2.push_back(Row(odbc3[r].begin(), odbc3[r].begin() + 13));
    // Row 3 is DAY and column 5 is DATA_TYPE, where ODBC 2 expects 9 for a date and ODBC 3 expects
    // 91.
    odbc2[3][5] = "9";  // DATE of an ODBC 2 application

    struct Case {
        const char* what;
        int version;
        const Rows& expected;
    };
    const Case cases[] = {
        {"ODBC 3: inputs then outputs, 19 columns", 3, odbc3},
        {"ODBC 3.80 as ODBC 3", 380, odbc3},
        {"ODBC 2: inputs only, 13 columns", 2, odbc2},
    };
    for (const Case& c : cases) {
        open();
        connection->setUseAppOdbcVersion(c.version);
        bool odbc2Query = c.version == 2;
        // The scripted text has to equal the one the call below prepares, including the choice of
        // version, so both the query and the rows depend on odbc2Query.
        scriptParameters(procedureColumnsQuery("", odbc2Query,
                                               equals(" and ", "pp.rdb$procedure_name",
                                                      "ORDER_TOTAL")),
                         odbc2Query);
        int mark = logMark();
        CatalogHolder set(
            metaData()->getProcedureColumns(nullptr, nullptr, "ORDER_TOTAL", nullptr));
        EXPECT_EQ(set->getColumnCount(), odbc2Query ? 13 : 19) << c.what;
        expectRows(storedRows(set.get()), c.expected);
        expectOwnTransactionCommitted(mark);
    }
}

// ---------------------------------------------------------------------------------------------
// The test client library's BLR printer

struct PrintedLines {
    std::vector<std::string> lines;
    // Static, so that it can be passed as a plain callback; the collecting object travels through
    // arg. The line is copied into a string, so it stays valid after the library's callback
    // returns.
    static void collect(void* arg, ISC_SHORT, const char* line)
    {
        static_cast<PrintedLines*>(arg)->lines.push_back(line);
    }
};

// Tests the test library itself, since the selectability tests rest on which script answers a
// call. The steps build on each other: scripts stay in force and calls are numbered from the
// start, so adding or removing a print shifts the numbers used further down.
TEST_F(ProcedureCatalogTest, TestClientPrintsScriptedBlrLines)
{
    auto print = client().entry<isc_print_blr_t>("isc_print_blr");
    // The literal is split because A is a hexadecimal digit and would otherwise be read as part of
    // the \x02 escape. The same holds for the B below.
    const char blrA[] = "\x05\x02" "A\x4c";
    const char blrB[] = "\x05\x02" "B\x4c";
    auto printed = [&](const char* blr) {
        PrintedLines out;
        int result = print(blr, PrintedLines::collect, &out, 0);
        return std::make_pair(result, out.lines);
    };
    using Lines = std::vector<std::string>;

    // Nothing scripted: the library cannot print it.
    EXPECT_EQ(printed(blrA), std::make_pair(-1, Lines{}));

    // Null bytes with length 0 make a script that answers for every BLR.
    ASSERT_EQ(client().tc_print_blr_lines(nullptr, 0, "any\n"), 0);
    ASSERT_EQ(client().tc_print_blr_lines(blrA, 4, "a1\na2\n"), 0);
    // Covers just the first two bytes, which blrA and blrB share. The text has no newline at its
    // end and still counts as one line.
    ASSERT_EQ(client().tc_print_blr_lines(blrA, 2, "prefix"), 0);
    // The newest script whose bytes begin the BLR wins over the every-call script.
    EXPECT_EQ(printed(blrA), std::make_pair(0, Lines{"prefix"}));
    EXPECT_EQ(printed(blrB), std::make_pair(0, Lines{"prefix"}));
    // Set after the two-byte script, so it now wins for blrA. Being newer decides this, not being
    // longer: the earlier four-byte script had lost to "prefix".
    ASSERT_EQ(client().tc_print_blr_lines(blrA, 4, "a3\n"), 0);
    EXPECT_EQ(printed(blrA), std::make_pair(0, Lines{"a3"}));
    EXPECT_EQ(printed("\x07"), std::make_pair(0, Lines{"any"}));
    // A script for one call wins over all of them.
    ASSERT_EQ(client().tc_script_reply("isc_print_blr", 6, "sixth\nline\n", 11), 0);
    // Five prints came before: blrA twice, blrB, blrA again and the single byte 7. This is
    // therefore the sixth call, the one scripted by number, and its 11 bytes are split at the
    // newlines into two lines.
    EXPECT_EQ(printed(blrA), std::make_pair(0, Lines{"sixth", "line"}));
    // A missing line routine is no error; bad arguments are refused.
    EXPECT_EQ(print(blrA, nullptr, nullptr, 0), 0);
    // A null BLR is accepted with length 0 alone, and a null text is refused as well.
    EXPECT_EQ(client().tc_print_blr_lines(nullptr, 3, "x"), -1);
    EXPECT_EQ(client().tc_print_blr_lines(blrA, 4, nullptr), -1);

    // The log: language and lines printed, the matched BLR bytes.
    int index = client().tc_find_call("isc_print_blr", 4);
    // The fourth call is the one answered by "a3", which is a single line, and its block holds the
    // four bytes of that script.
    EXPECT_EQ(client().tc_call_number(index, 1), 1);
    EXPECT_EQ(client().callBlock(index, 0), (std::vector<unsigned char>{5, 2, 'A', 0x4c}));

    // A scripted failure answers -1 without lines.
    std::vector<ISC_STATUS> failure = {isc_arg_gds, isc_wish_list, isc_arg_end};
    // The failure takes precedence over the BLR scripts that are still set, including the "a3" one
    // that matches blrA.
    ASSERT_EQ(client().tc_script_status("isc_print_blr", 0, failure.data()), 0);
    EXPECT_EQ(printed(blrA), std::make_pair(-1, Lines{}));
}

}  // namespace
