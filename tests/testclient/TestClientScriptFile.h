// Statement scripts of the test client library read from a file, for programs that cannot call
// the tc_* functions themselves (isql, a Python application): when the library is loaded and
// the environment variable TESTCLIENT_SCRIPT names a file, its directives script the library
// exactly as the calls of TestClientControl.h would.
//
// One directive per line, fields separated by '|'; empty lines and lines starting with '#' are
// skipped. In patterns and values \n is a newline, \t a tab, \\ a backslash and \| a '|'; a
// value \N alone is SQL NULL. Each directive after `statement` applies to the newest statement.
//   statement|<exact|substring|glob>|<statement type>|<SQL text or pattern>   (tc_sql_script)
//   column|<sqltype>|<sqlscale>|<sqlsubtype>|<sqllen>|<name>[|<relname>[|<alias>]]
//   param|<sqltype>|<sqlscale>|<sqlsubtype>|<sqllen>
//   row|<value>|<value>|...        (tc_sql_add_row_text: values in text form)
//   counts|<inserts>|<updates>|<deletes>|<selects>
// A line the library cannot take stops the reading; at load the library then writes the file
// and the line to standard error.
#ifndef DURODE_TEST_CLIENT_SCRIPT_FILE_H
#define DURODE_TEST_CLIENT_SCRIPT_FILE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the directives of the file into the library (also done at load for TESTCLIENT_SCRIPT).
   Returns 0, or the 1-based number of the first line refused (-1: the file cannot be read). */
int tc_script_file(const char* path);

#ifdef __cplusplus
}
#endif

#endif
