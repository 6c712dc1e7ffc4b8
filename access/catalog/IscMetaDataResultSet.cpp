// The catalog result-set base: query text from search patterns, running the query on a
// read-only transaction into the static cursor, the value path over the stored rows and the
// row rewriting helpers.

#include "access/catalog/IscMetaDataResultSet.h"

#include <cstring>

#include "access/connection/IscConnection.h"
#include "access/base/SQLError.h"
#include "access/values/Value.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/statements/IscBlob.h"
#include "access/statements/IscStatement.h"
#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

namespace {

constexpr int maxRemarksLength = 255;

}  // namespace

// The base starts without a statement; prepareStatement creates one and attaches it later.
IscMetaDataResultSet::IscMetaDataResultSet(IscDatabaseMetaData* metaData)
    : IscResultSet(nullptr), metaData(metaData), rowCounter(0)
{
}

IscMetaDataResultSet::~IscMetaDataResultSet() = default;

// Query building.

void IscMetaDataResultSet::addString(std::string& query, const char* text, int length)
{
    if (!text)
        return;
    // A length of zero or less means the whole text. A positive length is an upper bound, and a
    // terminator found earlier ends the copy.
    if (length <= 0)
        query.append(text);
    else
        query.append(text, strnlen(text, static_cast<size_t>(length)));
}

// Doubles each single quote so that the value stays inside its SQL literal: O'NEIL becomes
// O''NEIL.
void IscMetaDataResultSet::appendLiteral(std::string& query, const char* value)
{
    if (!value)
        return;
    for (const char* p = value; *p; ++p) {
        query.push_back(*p);
        if (*p == '\'')
            query.push_back('\'');
    }
}

// The backslash counts too, because an escaped pattern such as MY\_TAB must reach the "like"
// branch for its escape to be understood. An underscore alone does not count, so MY_TAB is
// compared with "=".
bool IscMetaDataResultSet::isWildcarded(const char* text)
{
    return text && strpbrk(text, "%\\*") != nullptr;
}

bool IscMetaDataResultSet::upperCasePatterns()
{
    const char* quote = metaData->getIdentifierQuoteString();
    return metaData->connection->getDatabaseDialect() == 1 || (quote && quote[0] == ' ') ||
           metaData->storesUpperCaseIdentifiers();
}

// Appends one condition, led by the prefix, or nothing at all for a null or empty pattern. Callers
// compare the query length before and after to learn whether the prefix was used, so nothing may
// be appended ahead of that test.
void IscMetaDataResultSet::expandPattern(std::string& query, const char* prefix,
                                         const char* column, const char* pattern)
{
    if (!pattern || !*pattern)
        return;
    std::string value(pattern);
    // Only a to z are folded, independent of the locale, so the bytes of other characters pass
    // through unchanged.
    if (upperCasePatterns())
        for (char& c : value)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    std::string literal;
    appendLiteral(literal, value.c_str());

    query.append(prefix ? prefix : "");
    // The parentheses keep the two alternatives together when another "and" condition follows.
    // EMP% becomes: like 'EMP% %' or like 'EMP%', each with the backslash as escape.
    if (isWildcarded(pattern)) {
        // The first alternative matches a blank-padded name: the pattern, a blank, anything.
        query.append(" (").append(column).append(" like '").append(literal);
        query.append(" %' ESCAPE '\\' or ").append(column).append(" like '").append(literal);
        query.append("' ESCAPE '\\')\n");
    } else {
        // Needs no second alternative for padded names, since SQL's "=" ignores trailing blanks.
        query.append(" ").append(column).append(" = '").append(literal).append("'\n");
    }
}

// Running the query.

void IscMetaDataResultSet::prepareStatement(const char* sql)
{
    // Ends an earlier query of this object before a new statement takes its place.
    close();
    IscStatement* created =
        static_cast<IscStatement*>(metaData->connection->createStatement());
    try {
        // Has to come before the preparation, which already starts the transaction.
        created->setReadOnlyTransaction();
        created->prepareStatement(sql);
        created->execute();
    } catch (...) {
        // The statement's own transaction started with the preparation; it ends here.
        try {
            // A failing rollback is swallowed, so that the statement is still released and the
            // caller sees the original error.
            created->rollbackLocal();
        } catch (SQLException&) {
        }
        created->release();
        throw;
    }
    // From here the result set's reference (held until it is destroyed) keeps the statement.
    initResultSet(created);
    created->release();
    created->resultSets.append(this);
    rowCounter = 0;
    try {
        readFromSystemCatalog();
        // A catalog that stops before the server's last row still ends its query now: the
        // cursor is closed and the read-only transaction committed.
        close();
    } catch (...) {
        try {
            close();
        } catch (SQLException&) {
            // The failure of the query is the one reported.
        }
        throw;
    }
}

// The value path.

bool IscMetaDataResultSet::next()
{
    releaseRowData();
    if (!conversions)
        conversions = new char*[numberColumns > 0 ? numberColumns : 1]();
    // Cleared before the end test, so no values of the last row remain once next returns false.
    for (int i = 0; i < values.count; ++i)
        values.values[i].clear();
    // rowCounter is both the number of rows delivered and the zero-based index of the next one.
    // With three rows, the calls at 0, 1 and 2 deliver a row and the call at 3 returns false.
    if (!sqlda || rowCounter < 0 || rowCounter >= sqlda->getCountRowsStaticCursor())
        return false;
    // Row 0 is not loaded here; it is taken as already present in the row buffers.
    if (rowCounter != 0 && !sqlda->loadRowFromStaticCursor(rowCounter))
        return false;
    ++rowCounter;

    // Columns count from 1, values from 0. The loop stops at the smaller count, so columns hidden
    // by setColumnCount get no value.
    for (int i = 1; i <= numberColumns && i <= values.count; ++i) {
        Value& value = values.values[i - 1];
        XSQLVAR* var = sqlda->Var(i);
        if (var->sqlind && *var->sqlind == -1) {
            value.setNull();
            continue;
        }
        // The lowest bit of sqltype only says whether the column is nullable; clearing it lets
        // both forms of a type share one case.
        switch (var->sqltype & ~1) {
        case ISC_SQL_VARYING: {
            // Trailing blanks go, the first character always stays; the value keeps its own
            // copy, so the stored row is not written.
            int length = 0;
            const char* text = sqlda->getVarying(i, length);
            while (length > 1 && text[length - 1] == ' ')
                --length;
            value.setString(length, text, true);
            break;
        }
        case ISC_SQL_BLOB: {
            // The stored row holds the blob read whole when the row was stored.
            IscBlob* blob = new IscBlob;
            blob->attach(var->sqldata, true, false);
            value.setValue(blob);
            blob->release();
            break;
        }
        default:
            heldStatement->setValue(&value, var);
            break;
        }
    }
    return true;
}

// Row rewriting.

void IscMetaDataResultSet::convertBlobToString(int target, int source)
{
    IscBlob* blob = new IscBlob(heldStatement, sqlda->Var(source));
    try {
        blob->fetchBlob();
        // The source column is emptied only after fetchBlob has read the blob.
        sqlda->setNull(source);
        int length = blob->length();
        std::string bytes(static_cast<size_t>(length > 0 ? length : 0), '\0');
        if (length > 0)
            blob->getBytes(0, length, &bytes[0]);
        // A text longer than the target keeps its first 255 bytes (the targets are declared
        // varchar(255)), never more than the target holds.
        int room = sqlda->orgVar(target)->sqllen;
        int count = static_cast<int>(bytes.size());
        // Example: a target of 300 bytes takes a text of 280 whole, but a text of 400 is cut to
        // 255, not to 300.
        if (count > room)
            count = room < maxRemarksLength ? room : maxRemarksLength;
        setVaryingBytes(target, bytes.data(), count);
    } catch (...) {
        blob->release();
        throw;
    }
    blob->release();
}

long long IscMetaDataResultSet::getNumber(int index)
{
    // Null reads as 0, so a caller that must tell the two apart asks isNull first, as the index
    // catalog does for NON_UNIQUE.
    if (sqlda->isNull(index))
        return 0;
    XSQLVAR* var = sqlda->Var(index);
    switch (var->sqltype & ~1) {
    case ISC_SQL_SHORT:
        return sqlda->getShort(index);
    case ISC_SQL_LONG:
        return sqlda->getInt(index);
    case ISC_SQL_INT64: {
        long long value;
        memcpy(&value, var->sqldata, sizeof value);
        return value;
    }
    default:
        throw SQLError(STATE_ERROR, "catalog column %d is not an integer", index);
    }
}

void IscMetaDataResultSet::setNumber(int index, long long value)
{
    XSQLVAR* var = sqlda->Var(index);
    switch (var->sqltype & ~1) {
    case ISC_SQL_SHORT:
        // The value is narrowed without a range check, so callers must pass one that fits the
        // column.
        sqlda->updateShort(index, static_cast<short>(value));
        break;
    case ISC_SQL_LONG:
        sqlda->updateInt(index, static_cast<int>(value));
        break;
    case ISC_SQL_INT64:
        memcpy(var->sqldata, &value, sizeof value);
        // This case writes the buffer directly, so it must also clear the null indicator itself.
        if (var->sqlind)
            *var->sqlind = 0;
        break;
    default:
        throw SQLError(STATE_ERROR, "catalog column %d is not an integer", index);
    }
}

void IscMetaDataResultSet::setText(int index, const char* text)
{
    switch (sqlda->Var(index)->sqltype & ~1) {
    case ISC_SQL_VARYING:
        sqlda->updateVarying(index, text);
        break;
    case ISC_SQL_TEXT:
        sqlda->updateText(index, text);
        break;
    default:
        throw SQLError(STATE_ERROR, "catalog column %d is not a text", index);
    }
}

// Writes the varying layout by hand: a two-byte length, then the bytes, with no terminator. "abc"
// stores 3 and then three bytes from offset 2. A negative length counts as 0, and a long one is
// cut to the smaller of the original and the current column length.
void IscMetaDataResultSet::setVaryingBytes(int index, const char* bytes, int length)
{
    XSQLVAR* var = sqlda->Var(index);
    if ((var->sqltype & ~1) != ISC_SQL_VARYING)
        throw SQLError(STATE_ERROR, "catalog column %d is not a varying text", index);
    int room = sqlda->orgVar(index)->sqllen;
    if (var->sqllen < room)
        room = var->sqllen;
    int count = length < 0 ? 0 : (length > room ? room : length);
    if (count > 0)
        memcpy(var->sqldata + 2, bytes, static_cast<size_t>(count));
    unsigned short stored = static_cast<unsigned short>(count);
    memcpy(var->sqldata, &stored, sizeof stored);
    if (var->sqlind)
        *var->sqlind = 0;
}

std::string IscMetaDataResultSet::getTextValue(int index)
{
    int length = 0;
    const char* text;
    switch (sqlda->Var(index)->sqltype & ~1) {
    case ISC_SQL_VARYING:
        text = sqlda->getVarying(index, length);
        break;
    case ISC_SQL_TEXT:
        text = sqlda->getText(index, length);
        break;
    default:
        throw SQLError(STATE_ERROR, "catalog column %d is not a text", index);
    }
    // The result is a copy, so rewriting the row afterwards does not change it.
    return std::string(text, static_cast<size_t>(length));
}

std::string IscMetaDataResultSet::getTrimmedText(int index)
{
    std::string text = getTextValue(index);
    size_t end = text.find_last_not_of(' ');
    // A text of blanks only becomes empty here, whereas next() keeps one blank.
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

bool IscMetaDataResultSet::isNull(int index)
{
    return sqlda->isNull(index);
}

void IscMetaDataResultSet::setNull(int index)
{
    sqlda->setNull(index);
}

void IscMetaDataResultSet::applySchemaRule(int index)
{
    // Schema mode 0 blanks the schema column; in other modes the owner name stays.
    if (metaData->getUseSchemaIdentifier() == 0)
        sqlda->setNull(index);
}

void IscMetaDataResultSet::setColumnCount(int count)
{
    // Never shows more columns than the row has; a negative count becomes 0.
    if (sqlda && count > sqlda->getColumnCount())
        count = sqlda->getColumnCount();
    numberColumns = count < 0 ? 0 : count;
}

}  // namespace MorvexLibrary
