// The emulated server's own rules at prepare time: its built-in functions by version, the
// escapes it does not know, literals cast to a text too short for them, and the select lists
// over rdb$database that it evaluates (the expressions themselves are in TcExpressions.cpp).
#include "tests/testclient/TcServerSql.h"

#include <cctype>
#include <cstring>
#include <map>

namespace testclient {

namespace {

constexpr ISC_STATUS tcFunctionUnknown = 335544586;  // Function unknown
constexpr ISC_STATUS tcExpectedLength = 335545033;   // expected length @1, actual @2

// Changes bytes in place and keeps the length, so a position found in the folded text is valid in
// the original as well; literalCastOverflow and selectListOverDatabase depend on that. The cast to
// unsigned char keeps bytes above 127 within what toupper accepts.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

bool isNameChar(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Past a quoted text or a comment starting at i, else i itself.
size_t skipOpaque(const std::string& sql, size_t i) {
    // Scanners detect opaque text by a result different from i and then continue at the result.
    // Text that is not closed runs to the end of the SQL.
    char c = sql[i];
    if (c == '\'' || c == '"') {
        for (size_t j = i + 1; j < sql.size(); ++j) {
            if (sql[j] != c) continue;
            // A doubled quote is part of the text, so 'it''s' is skipped as one piece.
            if (j + 1 < sql.size() && sql[j + 1] == c) {
                ++j;
                continue;
            }
            return j + 1;
        }
        return sql.size();
    }
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
        size_t end = sql.find('\n', i);
        // The newline stays outside the comment, and the caller sees it as an ordinary blank.
        return end == std::string::npos ? sql.size() : end;
    }
    if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
        size_t end = sql.find("*/", i + 2);
        return end == std::string::npos ? sql.size() : end + 2;
    }
    return i;
}

// The words of the text outside quoted texts and comments, with their positions.
struct Word {
    std::string name;  // upper case
    // The end is one past the last character, so it is where the search for an opening parenthesis
    // starts.
    size_t begin, end;
};

std::vector<Word> wordsOf(const std::string& sql) {
    std::vector<Word> words;
    for (size_t i = 0; i < sql.size();) {
        size_t past = skipOpaque(sql, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (isNameChar(sql[i]) && !isdigit(static_cast<unsigned char>(sql[i]))) {
            size_t end = i;
            while (end < sql.size() && isNameChar(sql[end])) ++end;
            words.push_back({upper(sql.substr(i, end - i)), i, end});
            i = end;
            continue;
        }
        // A run that begins with a digit is skipped whole. Otherwise 12ABC would yield a word ABC.
        if (isNameChar(sql[i])) {
            while (i < sql.size() && isNameChar(sql[i])) ++i;
            continue;
        }
        ++i;
    }
    return words;
}

size_t skipBlanks(const std::string& sql, size_t i) {
    while (i < sql.size() && isspace(static_cast<unsigned char>(sql[i]))) ++i;
    return i;
}

// The status vector holds the name as a raw pointer inside an integer, so the text goes through
// intern rather than being taken from a string that dies with the caller.
Vector functionUnknown(const std::string& name) {
    return errorVector(isc_dsql_error, {isc_arg_gds, isc_sqlerr, isc_arg_number, -804,
                                        isc_arg_gds, tcFunctionUnknown, isc_arg_gds, isc_random,
                                        isc_arg_string,
                                        reinterpret_cast<ISC_STATUS>(intern(name))});
}

// A call of a function the server of this version does not have; the escapes of ODBC, which
// the server reads as an unknown column "{FN" and the like.
bool checkNames(const std::string& sql, int version, Vector& error) {
    // This pass covers the whole statement before function names are looked at, so an escape is
    // reported ahead of an unknown function even when the function stands first.
    for (size_t i = 0; i < sql.size();) {
        size_t past = skipOpaque(sql, i);
        if (past != i) {
            i = past;
            continue;
        }
        if (sql[i] == '{') {
            size_t end = i + 1;
            while (end < sql.size() && isNameChar(sql[end])) ++end;
            // The token ends at the first character that cannot be in a name: {fn ucase(x)} is
            // reported as {FN.
            std::string token = "{" + upper(sql.substr(i + 1, end - i - 1));
            error = errorVector(isc_dsql_error,
                                {isc_arg_gds, isc_sqlerr, isc_arg_number, -206, isc_arg_gds,
                                 isc_dsql_field_err, isc_arg_gds, isc_random, isc_arg_string,
                                 reinterpret_cast<ISC_STATUS>(intern(token))});
            return false;
        }
        ++i;
    }
    std::vector<Word> words = wordsOf(sql);
    for (size_t k = 0; k < words.size(); ++k) {
        const Word& word = words[k];
        // A word counts as a call when an opening parenthesis follows it, with or without blanks
        // between.
        size_t next = skipBlanks(sql, word.end);
        if (next >= sql.size() || sql[next] != '(') continue;
        if (word.begin > 0 && sql[word.begin - 1] == '.') continue;  // a qualified name
        // CHAR(n) and VARCHAR(n) after AS are types, not calls.
        if (k > 0 && words[k - 1].name == "AS") continue;
        // Words missing from the table give -1 and pass both tests, which lets IN (...) or a
        // user's own function through. LEFT, listed with 201, is refused at version 200 and
        // accepted from 201 on.
        int since = builtinSince(word.name);
        if (since == 0 || since > version) {
            error = functionUnknown(word.name);
            return false;
        }
        // SUBSTRING takes FROM and FOR, never a list: the server stops at the first comma.
        if (word.name == "SUBSTRING") {
            // The scan starts on the opening parenthesis, so the function's own arguments are at
            // depth 1. SUBSTRING(a, 1, 2) is stopped at its first comma, while the comma in
            // SUBSTRING(COALESCE(a, b) FROM 1) lies at depth 2 and is ignored.
            int depth = 0;
            for (size_t i = next; i < sql.size(); ++i) {
                size_t past = skipOpaque(sql, i);
                if (past != i) {
                    // One less than the position to go on from, because the loop adds one.
                    i = past - 1;
                    continue;
                }
                if (sql[i] == '(') ++depth;
                if (sql[i] == ')' && --depth == 0) break;
                if (sql[i] == ',' && depth == 1) {
                    error = errorVector(isc_dsql_error,
                                        {isc_arg_gds, isc_sqlerr, isc_arg_number, -104,
                                         isc_arg_gds, isc_dsql_token_unk_err, isc_arg_number, 1,
                                         isc_arg_number, static_cast<ISC_STATUS>(i + 1),
                                         isc_arg_gds, isc_random, isc_arg_string,
                                         reinterpret_cast<ISC_STATUS>(intern(","))});
                    return false;
                }
            }
        }
    }
    return true;
}

// A text literal cast to CHAR(n) or VARCHAR(n) that it does not fit: the fetch of the row
// fails with the server's string truncation.
bool literalCastOverflow(const std::string& sql, Vector& error) {
    // Keywords are matched in the folded copy and the literal is read from sql with the same
    // indexes, so its own letters are kept. The first literal that does not fit ends the search.
    std::string text = upper(sql);
    for (size_t at = text.find("CAST"); at != std::string::npos; at = text.find("CAST", at + 4)) {
        size_t i = skipBlanks(text, at + 4);
        if (i >= text.size() || text[i] != '(') continue;
        i = skipBlanks(text, i + 1);
        if (i >= text.size() || text[i] != '\'') continue;
        // One past the closing quote, which is why the copy loop stops at j + 1 < close.
        size_t close = skipOpaque(sql, i);
        std::string literal;
        for (size_t j = i + 1; j + 1 < close; ++j) {
            literal += sql[j];
            // The second quote of a doubled pair is skipped, so 'a''b' counts as the three
            // characters a'b.
            if (sql[j] == '\'') ++j;
        }
        i = skipBlanks(text, close);
        if (text.compare(i, 2, "AS") != 0) continue;
        i = skipBlanks(text, i + 2);
        size_t typeEnd = i;
        while (typeEnd < text.size() && isalpha(static_cast<unsigned char>(text[typeEnd])))
            ++typeEnd;
        std::string type = text.substr(i, typeEnd - i);
        // The type name has to be exactly one of these two; a cast to another type, such as
        // INTEGER, is passed over.
        if (type != "CHAR" && type != "VARCHAR") continue;
        i = skipBlanks(text, typeEnd);
        if (i >= text.size() || text[i] != '(') continue;
        long length = strtol(text.c_str() + i + 1, nullptr, 10);
        long characters = 0;
        // Counts UTF-8 characters by leaving out continuation bytes, those whose top bits are 10.
        // A two-byte accented letter therefore counts once.
        for (char c : literal) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (characters <= length) continue;
        // For CAST('abcdef' AS CHAR(3)) the numbers in the vector are 3 for the declared length
        // and 6 for the actual one.
        error = errorVector(isc_arith_except, {isc_arg_gds, tcStringTruncation, isc_arg_gds,
                                               tcExpectedLength, isc_arg_number, length,
                                               isc_arg_number, characters});
        return true;
    }
    return false;
}

// Compares the suffix without looking for a word boundary. For a longer name such as XRDB$DATABASE
// it is the caller's test for FROM that fails.
bool endsWithWord(const std::string& text, const std::string& word) {
    return text.size() >= word.size() &&
           text.compare(text.size() - word.size(), word.size(), word) == 0;
}

// The select list of "select <list> from rdb$database", or false.
bool selectListOverDatabase(const std::string& sql, std::string& list) {
    // Trailing blanks and semicolons are dropped first, since the table name must be the last
    // thing in the statement. A WHERE clause after it makes the function answer false.
    std::string text = sql;
    while (!text.empty() && (isspace(static_cast<unsigned char>(text.back())) || text.back() == ';'))
        text.pop_back();
    std::string folded = upper(text);
    size_t start = skipBlanks(folded, 0);
    if (folded.compare(start, 6, "SELECT") != 0 || start + 6 >= folded.size() ||
        !isspace(static_cast<unsigned char>(folded[start + 6])))
        return false;
    static const std::string tail = "RDB$DATABASE";
    if (!endsWithWord(folded, tail)) return false;
    size_t from = folded.size() - tail.size();
    while (from > 0 && isspace(static_cast<unsigned char>(folded[from - 1]))) --from;
    if (from < 4 || folded.compare(from - 4, 4, "FROM") != 0) return false;
    // Taken from the unfolded text so that literals keep their case. In "select 1 from
    // rdb$database" the list starts at 7 and FROM at 9, giving "1 " with its trailing blank. FROM
    // cannot start before start + 7, because SELECT and a blank fill the places before it, so the
    // length does not underflow.
    list = text.substr(start + 7, from - 4 - (start + 7));
    return true;
}

Column describe(const SqlValue& value, const std::string& name) {
    Column column;
    // Both names are cut to 31 characters.
    column.sqlname = column.aliasname = name.substr(0, 31);
    using Type = SqlValue::Type;
    // The descriptor counts decimals as a negative scale: a value with scale 2 gets sqlscale -2
    // and, unless it is a text, subtype 1.
    column.sqlscale = static_cast<short>(-value.scale);
    column.sqlsubtype = value.scale != 0 ? 1 : 0;
    switch (value.type) {
    // Here and below, the added 1 is the flag in the type code that marks the column as nullable.
    case Type::Smallint: column.sqltype = ISC_SQL_SHORT + 1; column.sqllen = 2; break;
    case Type::Integer: column.sqltype = ISC_SQL_LONG + 1; column.sqllen = 4; break;
    case Type::Bigint: column.sqltype = ISC_SQL_INT64 + 1; column.sqllen = 8; break;
    case Type::Double: column.sqltype = ISC_SQL_DOUBLE + 1; column.sqllen = 8; break;
    case Type::Char:
    case Type::Varchar: {
        // Bytes as they are (character set NONE): the declared characters, or the bytes of a
        // value that takes more.
        column.sqltype = value.type == Type::Char ? ISC_SQL_TEXT + 1 : ISC_SQL_VARYING + 1;
        column.sqlsubtype = 0;
        // An empty text still gets a column of one byte. A value declared with 3 characters that
        // takes 5 bytes gets 5, and the cap keeps the size within a short.
        size_t bytes = value.length > 0 ? static_cast<size_t>(value.length) : 1;
        if (value.text.size() > bytes) bytes = value.text.size();
        column.sqllen = static_cast<short>(bytes > 32767 ? 32767 : bytes);
        break;
    }
    case Type::Date: column.sqltype = ISC_SQL_TYPE_DATE + 1; column.sqllen = 4; break;
    case Type::Time: column.sqltype = ISC_SQL_TYPE_TIME + 1; column.sqllen = 4; break;
    case Type::Timestamp: column.sqltype = ISC_SQL_TIMESTAMP + 1; column.sqllen = 8; break;
    case Type::Boolean: column.sqltype = ISC_SQL_BOOLEAN + 1; column.sqllen = 1; break;
    }
    return column;
}

// Writes the low bytes first by shifting, whatever the byte order of the host: 258 in two bytes
// becomes 2, 1. Higher bytes are dropped, so a negative number widened by the caller keeps its
// two's complement form.
void appendLittleEndian(Bytes& out, uint64_t value, int length) {
    for (int i = 0; i < length; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The byte counts have to agree with the sqllen that describe gives for the same type. A null cell
// carries no data.
Cell cellOf(const SqlValue& value) {
    Cell cell;
    if (value.null) {
        cell.null = true;
        return cell;
    }
    using Type = SqlValue::Type;
    switch (value.type) {
    case Type::Smallint: appendLittleEndian(cell.data, static_cast<uint64_t>(value.exact), 2); break;
    case Type::Integer: appendLittleEndian(cell.data, static_cast<uint64_t>(value.exact), 4); break;
    case Type::Bigint: appendLittleEndian(cell.data, static_cast<uint64_t>(value.exact), 8); break;
    case Type::Double: {
        uint64_t bits;
        // Copies the bit pattern of the double; a cast would convert its value to an integer.
        memcpy(&bits, &value.real, sizeof bits);
        appendLittleEndian(cell.data, bits, 8);
        break;
    }
    case Type::Char:
    // The bytes go in without a length prefix or padding, for CHAR as for VARCHAR.
    case Type::Varchar: cell.data.assign(value.text.begin(), value.text.end()); break;
    case Type::Date: appendLittleEndian(cell.data, static_cast<uint32_t>(value.date), 4); break;
    case Type::Time: appendLittleEndian(cell.data, value.time, 4); break;
    case Type::Timestamp:
        // The date comes first, then the time, 4 bytes apiece, which makes up the 8 bytes
        // described for a timestamp.
        appendLittleEndian(cell.data, static_cast<uint32_t>(value.date), 4);
        appendLittleEndian(cell.data, value.time, 4);
        break;
    case Type::Boolean: cell.data.push_back(value.boolean ? 1 : 0); break;
    }
    return cell;
}

// The statement types whose text serverPrepare checks for names. Others, such as DDL, skip both
// that check and the evaluation.
bool isDml(int type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_insert ||
           type == isc_info_sql_stmt_update || type == isc_info_sql_stmt_delete ||
           type == isc_info_sql_stmt_exec_procedure || type == isc_info_sql_stmt_select_for_upd;
}

}  // namespace

// Versions are major * 100 + minor, so 201 means 2.1. The lookup is exact and the keys are upper
// case, so callers must fold the name first.
int builtinSince(const std::string& name) {
    // The built-in functions by the first version that has them; 0: the names of ODBC
    // functions that no version has built in (an escape a driver left untranslated).
    static const std::map<std::string, int> table = {
        {"CAST", 100}, {"EXTRACT", 100}, {"SUBSTRING", 100}, {"UPPER", 100}, {"GEN_ID", 100},
        {"COALESCE", 105}, {"NULLIF", 105},
        {"LOWER", 200}, {"TRIM", 200}, {"CHAR_LENGTH", 200}, {"CHARACTER_LENGTH", 200},
        {"OCTET_LENGTH", 200}, {"BIT_LENGTH", 200}, {"RDB$GET_CONTEXT", 200}, {"IIF", 200},
        {"ABS", 201}, {"ACOS", 201}, {"ASCII_CHAR", 201}, {"ASCII_VAL", 201}, {"ASIN", 201},
        {"ATAN", 201}, {"ATAN2", 201}, {"BIN_AND", 201}, {"BIN_OR", 201}, {"BIN_SHL", 201},
        {"BIN_SHR", 201}, {"BIN_XOR", 201}, {"CEIL", 201}, {"CEILING", 201}, {"COS", 201},
        {"COSH", 201}, {"COT", 201}, {"DATEADD", 201}, {"DATEDIFF", 201}, {"DECODE", 201},
        {"EXP", 201}, {"FLOOR", 201}, {"GEN_UUID", 201}, {"HASH", 201}, {"LEFT", 201},
        {"LN", 201}, {"LOG", 201}, {"LOG10", 201}, {"LPAD", 201}, {"MAXVALUE", 201},
        {"MINVALUE", 201}, {"MOD", 201}, {"OVERLAY", 201}, {"PI", 201}, {"POSITION", 201},
        {"POWER", 201}, {"RAND", 201}, {"REPLACE", 201}, {"REVERSE", 201}, {"RIGHT", 201},
        {"ROUND", 201}, {"RPAD", 201}, {"SIGN", 201}, {"SIN", 201}, {"SINH", 201},
        {"SQRT", 201}, {"TAN", 201}, {"TANH", 201}, {"TRUNC", 201}, {"UUID_TO_CHAR", 201},
        {"CHAR_TO_UUID", 201},
        {"SOUNDEX", 0}, {"DIFFERENCE", 0}, {"SPACE", 0}, {"REPEAT", 0}, {"DAYNAME", 0},
        {"MONTHNAME", 0}, {"TRUNCATE", 0}, {"LTRIM", 0}, {"RTRIM", 0}, {"LENGTH", 0},
        {"LOCATE", 0}, {"LOCATE_2", 0}, {"CONCAT", 0}, {"ASCII", 0}, {"CHAR", 0},
        {"INSERT", 0}, {"DATABASE", 0}, {"DBNAME", 0}, {"WEEK", 0}, {"QUARTER", 0},
        {"TIMESTAMPADD", 0}, {"TIMESTAMPDIFF", 0}, {"DEGREES", 0}, {"RADIANS", 0},
        {"IFNULL", 0}, {"LCASE", 0}, {"UCASE", 0}, {"CURDATE", 0}, {"CURTIME", 0}, {"NOW", 0},
        {"DAYOFMONTH", 0}, {"DAYOFWEEK", 0}, {"DAYOFYEAR", 0}, {"HOUR", 0}, {"MINUTE", 0},
        {"MONTH", 0}, {"SECOND", 0}, {"YEAR", 0}, {"CONVERT", 0},
    };
    auto it = table.find(name);
    // -1 says the name is not in the table, which checkNames lets pass, unlike the 0 of a name it
    // refuses at any version.
    return it == table.end() ? -1 : it->second;
}

// Gives the version in the scale of builtinSince, read from the scripted server version item.
// Without such an item the server counts as 3.0; an item marked unknown, or one too short to hold
// its two leading bytes, counts as 1.0.
int emulatedServerVersion(State& st) {
    auto it = st.infoItems.find(isc_info_qm_server_version);
    if (it == st.infoItems.end()) return 300;
    if (!it->second.known || it->second.data.size() < 2) return 100;
    // A count byte, a length byte, then the text: the first two numbers are the version.
    const Bytes& data = it->second.data;
    std::string text(data.begin() + 2, data.end());
    int numbers[2] = {0, 0};
    int found = 0;
    for (size_t i = 0; i < text.size() && found < 2;) {
        if (!isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        // Stores the next run of digits: a text with V2.5.1 gives 2 and 5, hence 205, and the loop
        // ends before the 1.
        numbers[found++] = atoi(text.c_str() + i);
        while (i < text.size() && isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // Only a dot directly after the first number lets a second one count. "V3 build 7" stops
        // here with a minor of 0 and gives 300.
        if (found == 1 && (i >= text.size() || text[i] != '.')) break;
    }
    // A text without digits counts as version 1.0.
    return found ? numbers[0] * 100 + numbers[1] : 100;
}

// Returns false with error filled when the prepare is refused. On true, script may have been
// replaced by a changed copy; the object passed in is not modified, so preparing again does not
// pile up columns, rows or errors in it.
bool serverPrepare(State& st, uint32_t db, const std::string& sql,
                   std::shared_ptr<SqlScript>& script, Vector& error) {
    // A script with a nonzero id skips the name check and the evaluation, but is still subject to
    // the literal cast check further down.
    bool scripted = script->id != 0;
    int version = emulatedServerVersion(st);
    std::string list;
    if (!scripted && isDml(script->statementType)) {
        // Names are checked before the list is evaluated, so a function too new for the version is
        // refused as unknown and does not reach the evaluator.
        if (!checkNames(sql, version, error)) return false;
        if (selectListOverDatabase(sql, list)) {
            EvalContext context;
            context.version = version;
            // For a handle not in the registry, the path and user of the context keep their
            // defaults.
            if (const DbEntry* entry = st.registry.dbs.find(db)) {
                context.databasePath = entry->path;
                context.user = entry->user.empty() ? "SYSDBA" : entry->user;
            }
            std::vector<SqlValue> values;
            std::vector<std::string> names;
            try {
                // When this answers false, the statement goes on to the literal cast check with
                // its script unchanged.
                if (evaluateSelectList(context, list, values, names)) {
                    auto evaluated = std::make_shared<SqlScript>(*script);
                    Row row;
                    // Values and names run in parallel: one column description and one cell per
                    // entry, together forming a single row.
                    for (size_t i = 0; i < values.size(); ++i) {
                        evaluated->columns.push_back(describe(values[i], names[i]));
                        row.push_back(cellOf(values[i]));
                    }
                    evaluated->rows.push_back(std::move(row));
                    // The row cannot be given: its fetch fails.
                    if (!context.fetchFailure.empty())
                        evaluated->fetchErrors.push_back({0, context.fetchFailure});
                    script = evaluated;
                    return true;
                }
            } catch (ServerFailure& failure) {
                // A failure thrown during evaluation refuses the prepare itself, whereas a
                // fetchFailure left in the context lets the prepare succeed and shows up at the
                // fetch.
                error = failure.status;
                return false;
            }
        }
    }
    Vector overflow;
    // Reached by scripted selects and by those not evaluated above. The prepare still succeeds;
    // the overflow is put among the fetch errors.
    if (script->statementType == isc_info_sql_stmt_select && literalCastOverflow(sql, overflow)) {
        auto failing = std::make_shared<SqlScript>(*script);
        failing->fetchErrors.push_back({0, overflow});
        // A script with columns but no rows gets one row of nulls, so that there is a row whose
        // fetch can fail.
        if (failing->rows.empty() && !failing->columns.empty()) {
            Row row;
            for (size_t i = 0; i < failing->columns.size(); ++i) {
                Cell cell;
                cell.null = true;
                row.push_back(cell);
            }
            failing->rows.push_back(row);
        }
        script = failing;
    }
    return true;
}

}  // namespace testclient
