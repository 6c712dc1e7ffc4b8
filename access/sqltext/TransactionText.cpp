// Parser of SET TRANSACTION / DECLARE TRANSACTION texts and the TPB they describe.

#include "access/sqltext/TransactionText.h"

#include <cstring>
#include <strings.h>

#include "access/sqltext/CharTable.h"
#include "access/connection/IscApi.h"
#include "access/base/SQLError.h"

namespace MorvexLibrary {

namespace {

// Length of the word shown in a message about unexpected text.
constexpr int shownWordLength = 40;

// Separators and comments can alternate, so the loop runs until neither moves the cursor.
void skipBlanks(char*& cursor)
{
    for (;;) {
        while (*cursor && isSeparator(*cursor))
            ++cursor;
        const char* end = cursor + strlen(cursor);
        // The check for a comment comes first because the skipping function also handles quoted
        // text, which must stay visible to the parser.
        const char* past = startsComment(cursor, end) ? skipQuotedOrComment(cursor, end) : cursor;
        // Covers both the absence of a comment and a skip that makes no progress, which would
        // otherwise loop forever.
        if (past == cursor)
            return;
        // Advances by the distance because `past` points to const characters and cannot be
        // assigned to the cursor.
        cursor += past - cursor;
    }
}

// Length of the run of characters up to the end or a delimiter.
int runLength(const char* cursor)
{
    // The result is 0 at a delimiter as well as at the end of the text, so callers look at *cursor
    // to tell the two apart.
    const char* p = cursor;
    while (*p && !isDelimiter(*p))
        ++p;
    return static_cast<int>(p - cursor);
}

[[noreturn]] void fail(const char* message)
{
    // The message goes through "%s" so that a percent sign in it is not read as a format.
    throw SQLError(SYNTAX_ERROR, "%s", message);
}

// Unexpected text at the cursor: its word (at most shownWordLength characters) in the message.
[[noreturn]] void failAt(const char* what, const char* cursor)
{
    // At the end of the text the length stays 0 and the message shows an empty pair of quotes.
    int length = runLength(cursor);
    if (length == 0 && *cursor)
        length = 1;  // a punctuation character
    if (length > shownWordLength)
        length = shownWordLength;
    throw SQLError(SYNTAX_ERROR, "%s '%.*s'", what, length, cursor);
}

// On failure the cursor is unchanged, so callers can try one keyword after another. On success it
// is already at the next word, and ignoring the result makes a keyword optional.
bool matches(char*& cursor, const char* word)
{
    return isMatchExt(cursor, word, static_cast<int>(strlen(word)));
}

}  // namespace

// A single character matches exactly, whatever follows it, so the comma in "A,B" is found. Longer
// words ignore case and must end at a delimiter or the end of the text: READ does not match the
// start of READONLY.
bool isMatchExt(char*& cursor, const char* word, int length)
{
    if (length == 1) {
        if (*cursor != *word)
            return false;
    } else {
        if (strncasecmp(cursor, word, static_cast<size_t>(length)) != 0)
            return false;
        // This byte is inside the text or its NUL, because the comparison above has just matched
        // all the characters before it.
        char next = cursor[length];
        if (next && !isDelimiter(next))
            return false;
    }
    cursor += length;
    skipBlanks(cursor);
    return true;
}

// `isDeclare` makes parse refuse a text that only names a transaction; `lockTimeoutItem` decides
// whether buildTpb writes the lock timeout into the block.
ParamTransactionParser::ParamTransactionParser(bool isDeclare, bool lockTimeoutItem)
    : isDeclare(isDeclare), lockTimeoutItem(lockTimeoutItem)
{
}

// Each kind may be given once. Even a repeated identical option, such as WAIT WAIT, is a conflict.
void ParamTransactionParser::claim(int kind, const char* word)
{
    if (kinds & kind)
        throw SQLError(SYNTAX_ERROR, "conflicting transaction option %s", word);
    kinds |= kind;
}

void ParamTransactionParser::readName(char*& cursor, bool isUsing)
{
    int length = runLength(cursor);
    int maxLength = CNodeParamTransaction::getMaxLengthName();
    // Checked before the name is stored. The message shows only the first maxLength characters of
    // it.
    if (length > maxLength)
        throw SQLError(SYNTAX_ERROR, "%s '%.*s...' is longer than %d characters",
                       isUsing ? "USING name" : "transaction name", maxLength, cursor,
                       maxLength);
    if (isUsing)
        record.setUsingName(cursor, length);
    else
        record.setName(cursor, length);
    cursor += length;
    skipBlanks(cursor);
}

// The order is fixed: LOCAL, NAME with its USING, the options, RESERVING, a closing USING, then
// the end or GO. The record gets its TPB only after the whole text has been accepted.
void ParamTransactionParser::parse(char*& cursor)
{
    skipBlanks(cursor);
    if (matches(cursor, "LOCAL"))
        local = true;
    if (matches(cursor, "NAME")) {
        readName(cursor, false);
        if (matches(cursor, "USING")) {
            if (!*cursor || isDelimiter(*cursor))
                fail("should be the USING name");
            readName(cursor, true);
        }
        // matches moves the cursor it is given, so GO is tried on a copy. The real cursor moves
        // only if GO is the last word.
        char* probe = cursor;
        if (!*cursor || (matches(probe, "GO") && !*probe)) {
            cursor = probe;
            if (isDeclare)
                fail("bad declare param transaction");
            // A name with no options refers to a transaction described elsewhere, so the parser
            // returns without building a TPB.
            reference = true;
            return;
        }
    }

    while (readOption(cursor)) {
    }
    // Has to follow the last option, since it reads the collected flags, and precede RESERVING,
    // whose table items are appended to the same block.
    buildTpb();
    if (matches(cursor, "RESERVING"))
        parseReservingTable(cursor, flags);
    if (matches(cursor, "USING")) {
        if (!*cursor || isDelimiter(*cursor))
            fail("should be the USING name");
        readName(cursor, true);
    }
    requireEnd(cursor);

    record.setTpbBuffer(reinterpret_cast<const char*>(tpb), tpbLength);
    record.autoCommit = (flags & flagAutoCommit) != 0;
}

// GO is accepted only as the last word. With text after it, the cursor stays on GO and the message
// names it.
void ParamTransactionParser::requireEnd(char*& cursor)
{
    char* probe = cursor;
    if (matches(probe, "GO") && !*probe)
        cursor = probe;
    if (*cursor)
        failAt("unknown transaction option", cursor);
}

// Reads one option and returns true, or returns false with the cursor unmoved when no option
// starts here. A half-recognized option throws instead of returning false.
bool ParamTransactionParser::readOption(char*& cursor)
{
    if (matches(cursor, "ISOLATION")) {
        // LEVEL is optional, so its result is ignored.
        matches(cursor, "LEVEL");
        if (!paramTransactionModes(cursor, flags, true))
            fail("should be keyword SNAPSHOT");
        return true;
    }
    if (paramTransactionModes(cursor, flags, false))
        return true;
    // A NO that belongs to READ COMMITTED has already been taken by paramTransactionModes, so here
    // only NO WAIT is valid.
    if (matches(cursor, "NO")) {
        if (matches(cursor, "WAIT")) {
            claim(kindWait, "NO WAIT");
            flags |= flagNoWait;
            return true;
        }
        if (matches(cursor, "RECORD_VERSION"))
            fail("NO RECORD_VERSION use only with READ COMMITTED");
        fail("should be keyword WAIT");
    }
    if (matches(cursor, "RECORD_VERSION"))
        fail("RECORD_VERSION use only with READ COMMITTED");
    if (matches(cursor, "WAIT")) {
        claim(kindWait, "WAIT");
        if (matches(cursor, "LOCK")) {
            if (!matches(cursor, "TIMEOUT"))
                fail("should be keyword LOCK TIMEOUT");
            readLockTimeout(cursor);
        }
        return true;
    }
    if (matches(cursor, "AUTOCOMMIT")) {
        // AUTOCOMMIT claims no kind, so repeating it is accepted and changes nothing.
        flags |= flagAutoCommit;
        return true;
    }
    if (matches(cursor, "NO_AUTO_UNDO")) {
        flags |= flagNoAutoUndo;
        return true;
    }
    return false;
}

void ParamTransactionParser::readLockTimeout(char*& cursor)
{
    int digits = 0;
    int value = 0;
    // Stopping after five digits keeps the value at 99999 or less, so it cannot overflow. For
    // 123456 the sixth digit is then found as the next character and rejected below.
    while (digits < 5 && (charClass(cursor[digits]) & charDigit)) {
        value = value * 10 + (cursor[digits] - '0');
        ++digits;
    }
    char next = cursor[digits];
    // No value at all, or a value followed by a sixth digit or a letter.
    if (!digits || (next && !isDelimiter(next)))
        fail("should be keyword LOCK TIMEOUT <value>");
    if (value > maxLockTimeout)
        throw SQLError(SYNTAX_ERROR, "LOCK TIMEOUT %d is out of range (0 to %d)", value,
                       maxLockTimeout);
    record.lockTimeout = value;
    cursor += digits;
    skipBlanks(cursor);
}

// Reads access and isolation modes, setting bits in `modeFlags` and claiming their kinds in the
// parser. After ISOLATION only an isolation level is allowed, so READ ONLY and READ WRITE fail
// there.
bool ParamTransactionParser::paramTransactionModes(char*& cursor, short& modeFlags,
                                                   bool afterIsolation)
{
    if (matches(cursor, "READ")) {
        if (matches(cursor, "ONLY")) {
            if (afterIsolation)
                fail("after SNAPSHOT not ONLY");
            claim(kindAccess, "READ ONLY");
            modeFlags |= flagReadOnly;
            return true;
        }
        if (matches(cursor, "WRITE")) {
            if (afterIsolation)
                fail("after SNAPSHOT not WRITE");
            // No flag is needed, because buildTpb writes a read-write transaction unless
            // flagReadOnly is set.
            claim(kindAccess, "READ WRITE");
            return true;
        }
        // Both words lead to the same read-committed isolation.
        if (!matches(cursor, "COMMITTED") && !matches(cursor, "UNCOMMITTED"))
            fail("should be keyword COMMITTED or UNCOMMITTED");
        claim(kindIsolation, "READ COMMITTED");
        modeFlags |= flagReadCommitted;
        // NO may introduce either RECORD_VERSION or WAIT here. In READ COMMITTED NO RECORD_VERSION
        // NO WAIT, this takes the first NO and readOption the second.
        if (matches(cursor, "NO")) {
            if (matches(cursor, "RECORD_VERSION")) {
                modeFlags |= flagNoRecordVersion;
            } else if (matches(cursor, "WAIT")) {
                claim(kindWait, "NO WAIT");
                modeFlags |= flagNoWait;
            } else {
                fail("should be keyword WAIT or VERSION");
            }
        } else {
            // Optional, since buildTpb uses record versions for read committed unless
            // flagNoRecordVersion is set.
            matches(cursor, "RECORD_VERSION");
        }
        return true;
    }
    // Plain SNAPSHOT sets no flag and ends as concurrency in buildTpb. Adding TABLE selects
    // consistency, with or without STABILITY.
    if (matches(cursor, "SNAPSHOT")) {
        claim(kindIsolation, "SNAPSHOT");
        if (matches(cursor, "TABLE")) {
            matches(cursor, "STABILITY");
            modeFlags |= flagConsistency;
        }
        return true;
    }
    if (matches(cursor, "REPEATABLE")) {
        if (!matches(cursor, "READ"))
            fail("should be keyword READ after REPEATABLE");
        // As the connection's isolation attribute maps the ODBC levels: repeatable read is
        // the snapshot (concurrency), serializable the table-stability snapshot (consistency).
        claim(kindIsolation, "REPEATABLE READ");
        return true;
    }
    if (matches(cursor, "SERIALIZABLE")) {
        claim(kindIsolation, "SERIALIZABLE");
        modeFlags |= flagConsistency;
        return true;
    }
    return false;
}

void ParamTransactionParser::appendByte(int value)
{
    // Every byte added to the block passes this check before it is written, so a long RESERVING
    // list ends in an error and not in an overrun.
    if (tpbLength >= tpbBufferSize)
        throw SQLError(SYNTAX_ERROR, "the transaction parameter block is longer than %d bytes",
                       tpbBufferSize);
    tpb[tpbLength++] = static_cast<unsigned char>(value);
}

// With no options the block is four bytes: version, write, concurrency and wait. claim lets only
// one isolation level through, so the order of the isolation tests hides no conflict.
void ParamTransactionParser::buildTpb()
{
    appendByte(isc_tpb_version3);
    appendByte((flags & flagReadOnly) ? isc_tpb_read : isc_tpb_write);
    if (flags & flagConsistency)
        appendByte(isc_tpb_consistency);
    else if (flags & flagReadCommitted)
        appendByte(isc_tpb_read_committed);
    else
        appendByte(isc_tpb_concurrency);
    if (flags & flagNoWait) {
        appendByte(isc_tpb_nowait);
    } else {
        appendByte(isc_tpb_wait);
        // A timeout makes sense only while waiting, and a value of 0 writes no item, leaving a
        // plain wait.
        if (record.lockTimeout && lockTimeoutItem) {
            appendByte(isc_tpb_lock_timeout);
            // The item carries its length, then the value with the low byte first: 300 (0x012C) is
            // written as 2, 0x2C, 0x01.
            appendByte(2);
            appendByte(record.lockTimeout & 0xFF);
            appendByte((record.lockTimeout >> 8) & 0xFF);
        }
    }
    if (flags & flagReadCommitted)
        appendByte((flags & flagNoRecordVersion) ? isc_tpb_no_rec_version : isc_tpb_rec_version);
    if (flags & flagNoAutoUndo)
        appendByte(isc_tpb_no_auto_undo);
}

// The list is made of groups, as in A, B FOR SHARED READ, C FOR PROTECTED WRITE. The lock words
// come after the names, so each table is first written with placeholder lock and mode bytes, which
// are patched once its group's words are known.
void ParamTransactionParser::parseReservingTable(char*& cursor, short tableFlags)
{
    int clusters[maxReservingTables];  // position of each table's lock byte in the TPB
    int tables = 0;
    for (;;) {
        int groupStart = tables;
        for (;;) {
            int length = runLength(cursor);
            if (!length && !*cursor)
                fail("table name expected after RESERVING");
            if (!length)
                failAt("table name expected after RESERVING, found", cursor);
            // The length is stored in a single byte of the block, so 255 is the most it can
            // express.
            if (length > 255)
                throw SQLError(SYNTAX_ERROR, "table name '%.*s...' in RESERVING is too long",
                               shownWordLength, cursor);
            // Checked before the position is stored, which keeps the index inside `clusters`.
            if (tables == maxReservingTables)
                throw SQLError(SYNTAX_ERROR, "more than %d tables in RESERVING",
                               maxReservingTables);
            clusters[tables++] = tpbLength;
            appendByte(isc_tpb_lock_read);
            appendByte(length);
            for (int i = 0; i < length; ++i)
                appendByte(static_cast<unsigned char>(cursor[i]));
            appendByte(isc_tpb_shared);
            cursor += length;
            skipBlanks(cursor);
            if (!matches(cursor, ","))
                break;
        }

        matches(cursor, "FOR");
        // Without a mode word, a consistency transaction reserves its tables as protected and the
        // others as shared.
        int mode = (tableFlags & flagConsistency) ? isc_tpb_protected : isc_tpb_shared;
        if (matches(cursor, "SHARED"))
            mode = isc_tpb_shared;
        else if (matches(cursor, "PROTECTED"))
            mode = isc_tpb_protected;
        else if (matches(cursor, "EXCLUSIVE"))
            mode = isc_tpb_exclusive;
        int lock = isc_tpb_lock_read;
        if (matches(cursor, "WRITE")) {
            if (tableFlags & flagReadOnly)
                fail("write lock requested for a read_only transaction");
            lock = isc_tpb_lock_write;
        } else {
            // READ may be left out, because it is the default lock.
            matches(cursor, "READ");
        }
        // Patches just the tables of this group. After a four-byte block, a first table EMP has
        // its lock byte at 4, its length 3 at 5, its name at 6 to 8 and its mode at 4 + 2 + 3 = 9.
        for (int i = groupStart; i < tables; ++i) {
            int at = clusters[i];
            tpb[at] = static_cast<unsigned char>(lock);
            tpb[at + 2 + tpb[at + 1]] = static_cast<unsigned char>(mode);
        }
        // A comma after the lock words starts another group; anything else is left for parse to
        // check.
        if (!matches(cursor, ","))
            return;
    }
}

}  // namespace MorvexLibrary
