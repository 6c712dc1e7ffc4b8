// Statement scripts of the test client library read from a file: every directive scripts what
// the tc_* calls would, escapes and NULLs are read as written, and a refused line is named.
#include "tests/support/TestClientFixture.h"

#include <fstream>

#include "tests/support/OdbcTestSupport.h"
#include "tests/testclient/TestClientScriptFile.h"

namespace testclient {
namespace {

// Each test writes its script text to a real file and has the library load it, so the whole way
// from the file to the prepared statement is covered.
class TestClientScriptFile : public TestClientTest {
protected:
    int read(const std::string& text)
    {
        // The file name is the same for every call, so a later read in the same test replaces the
        // earlier script.
        std::string path = dir.file("script.txt");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the library opens it.
        std::ofstream(path) << text;
        // The function is looked up by name in the loaded library; decltype takes just its type
        // from the header, so the test does not link against it. It returns 0 when every line was
        // accepted, the number of the first refused line, or -1 when the file cannot be opened.
        auto load = reinterpret_cast<decltype(&::tc_script_file)>(
            control().symbol("tc_script_file"));
        return load(path.c_str());
    }

    odbctest::TemporaryDirectory dir;
};

TEST_F(TestClientScriptFile, DirectivesScriptStatements)
{
    // The C++ literal removes one level of backslashes before the file is written. The file then
    // holds a\|b for the text a|b, \N for NULL, and \\N for the two characters \N. The \n in the
    // substring pattern stands for a line break, which the select below has at that place.
    ASSERT_EQ(0, read("# an insert and a select\n"
                      "\n"
                      "statement|exact|2|insert into t values (?, ?)\n"
                      "param|497|0|0|4\n"
                      "param|449|0|4|80\n"
                      "counts|1|0|0|0\n"
                      "statement|substring|1|from t\\nwhere\n"
                      "column|497|0|0|4|ID|T\n"
                      "column|449|0|4|80|NAME|T|LABEL\n"
                      "row|1|a\\|b\n"
                      "row|2|\\N\n"
                      "row|3|\\\\N\n"));
    isc_db_handle db = attach("/data/script.db");
    isc_tr_handle tr = start(db);
    ISC_STATUS_ARRAY status{};

    // Room for a descriptor with two variables, zero-filled by the vector; sqln tells the library
    // how many it may fill.
    std::vector<char> in(XSQLDA_LENGTH(2));
    XSQLDA* params = reinterpret_cast<XSQLDA*>(in.data());
    params->version = SQLDA_VERSION1;
    params->sqln = 2;
    isc_stmt_handle insert = 0;
    ASSERT_EQ(0, isc().isc_dsql_allocate_statement(status, &db, &insert));
    ASSERT_EQ(0, isc().isc_dsql_prepare(status, &tr, &insert, 0, "insert into t values (?, ?)",
                                        3, nullptr));
    ASSERT_EQ(0, isc().isc_dsql_describe_bind(status, &insert, 1, params));
    EXPECT_EQ(2, params->sqld);
    EXPECT_EQ(497, params->sqlvar[0].sqltype);
    EXPECT_EQ(80, params->sqlvar[1].sqllen);

    std::vector<char> out(XSQLDA_LENGTH(2));
    XSQLDA* columns = reinterpret_cast<XSQLDA*>(out.data());
    columns->version = SQLDA_VERSION1;
    columns->sqln = 2;
    isc_stmt_handle select = 0;
    ASSERT_EQ(0, isc().isc_dsql_allocate_statement(status, &db, &select));
    // The output descriptor is passed to the prepare itself, so the columns are described without
    // a separate call.
    ASSERT_EQ(0, isc().isc_dsql_prepare(status, &tr, &select, 0,
                                        "select id, name from t\nwhere id > 0", 3, columns));
    // Fatal on purpose, because the checks below read the second column's entry.
    ASSERT_EQ(2, columns->sqld);
    // Names in an XSQLVAR are counted, not terminated, so the string is built from the pointer and
    // its length. The alias is the optional last field of the column line.
    EXPECT_EQ(std::string("LABEL"),
              std::string(columns->sqlvar[1].aliasname, columns->sqlvar[1].aliasname_length));
    EXPECT_EQ(std::string("T"),
              std::string(columns->sqlvar[1].relname, columns->sqlvar[1].relname_length));
    int id = 0;
    // Holds the two-byte length and up to 80 bytes of text, 82 in all.
    char name[84] = {};
    short nulls[2] = {};
    columns->sqlvar[0].sqldata = reinterpret_cast<char*>(&id);
    columns->sqlvar[0].sqlind = &nulls[0];
    columns->sqlvar[1].sqldata = name;
    columns->sqlvar[1].sqlind = &nulls[1];
    ASSERT_EQ(0, isc().isc_dsql_execute(status, &tr, &select, 3, nullptr));
    struct Expected {
        int id;
        bool isNull;
        std::string name;
    };
    for (const Expected& e : {Expected{1, false, "a|b"}, Expected{2, true, ""},
                              Expected{3, false, "\\N"}}) {
        ASSERT_EQ(0, isc().isc_dsql_fetch(status, &select, 3, columns));
        EXPECT_EQ(e.id, id);
        // -1 in the indicator marks NULL. The name is not compared then, since NULL gives the data
        // buffer no meaning and the same buffers serve every row.
        EXPECT_EQ(e.isNull ? -1 : 0, nulls[1]);
        if (!e.isNull) {
            short length = 0;
            std::memcpy(&length, name, sizeof length);
            EXPECT_EQ(e.name, std::string(name + 2, static_cast<size_t>(length)));
        }
    }
    EXPECT_EQ(100, isc().isc_dsql_fetch(status, &select, 3, columns));
}

TEST_F(TestClientScriptFile, TheFirstRefusedLineIsNamed)
{
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"column|497|0|0|4|ID\n", 1},                                 // no statement yet
        {"statement|exact|1|select 1\ncolumn|497|0|0|ID\n", 2},       // a field missing
        {"statement|sometimes|1|select 1\n", 1},                      // unknown match
        {"statement|exact|1|select 1\n# fine\nsing|1\n", 3},          // unknown directive
        {"statement|exact|1|select 1\ncounts|1|2|x|4\n", 2},          // not a number
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line, read(c.text)) << c.text;
    auto load = reinterpret_cast<decltype(&::tc_script_file)>(
        control().symbol("tc_script_file"));
    EXPECT_EQ(-1, load("/nonexistent/script.txt"));
}

}  // namespace
}  // namespace testclient
