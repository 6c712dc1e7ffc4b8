#pragma once

// The driver's own transaction statements, SET TRANSACTION and DECLARE TRANSACTION: the parser
// of the text after the keyword TRANSACTION and the transaction parameter block (TPB) it builds.
// IscConnection::buildParamTransaction runs it and files the result.
//
// The text is NUL-terminated and read in place with a cursor. Every option must be recognised:
// an unknown or misspelt word, a second option of a kind already given (two access modes, two
// isolation levels, WAIT and NO WAIT), a name over 31 characters or a lock timeout outside
// 0..65535 is an SQLError (SYNTAX_ERROR) with a message, never a different transaction.

#include "access/connection/CNodeParamTransaction.h"

namespace MorvexLibrary {

// The keyword test of the transaction statements and of the statement classification. With
// length 1 the character itself must match. Otherwise the next `length` characters must equal
// the word ignoring case and be followed by the end or a delimiter. On a match the cursor moves
// past the word and past the separators and comments after it; otherwise it stays.
bool isMatchExt(char*& cursor, const char* word, int length);

class ParamTransactionParser {
public:
    // Flags collected while parsing (`paramTransactionFlags`).
    enum Flag : short {
        flagReadOnly = 0x1,
        flagNoWait = 0x2,
        flagConsistency = 0x4,
        flagReadCommitted = 0x20,
        flagAutoCommit = 0x40,
        flagNoRecordVersion = 0x80,
        flagNoAutoUndo = 0x100
    };

    static constexpr int tpbBufferSize = 4096;
    static constexpr int maxReservingTables = 256;
    static constexpr int maxLockTimeout = 65535;

    // `lockTimeoutItem`: the server takes the lock-timeout TPB item (major version 2 on).
    ParamTransactionParser(bool isDeclare, bool lockTimeoutItem);

    // Parses the text at the cursor (just after TRANSACTION) into `record`, `local` and
    // `reference`. Throws SQLError (SYNTAX_ERROR) on any fault; the record is then unusable.
    void parse(char*& cursor);

    // Reads one access or isolation mode; false (cursor unchanged) when there is none.
    bool paramTransactionModes(char*& cursor, short& flags, bool afterIsolation);
    // Reads the table list after RESERVING and appends its TPB clusters.
    void parseReservingTable(char*& cursor, short flags);

    CNodeParamTransaction record;  // names, TPB, autocommit, lock timeout
    bool local = false;            // the word LOCAL was given
    bool reference = false;        // NAME n [USING u] alone: a reference to a filed definition
    short flags = 0;

private:
    // Option kinds of which only one may be given.
    enum Kind { kindAccess = 1, kindIsolation = 2, kindWait = 4 };

    void readName(char*& cursor, bool isUsing);
    bool readOption(char*& cursor);
    void readLockTimeout(char*& cursor);
    void claim(int kind, const char* word);
    void buildTpb();
    void appendByte(int value);
    // After the last option: an optional GO, then the end.
    void requireEnd(char*& cursor);

    bool isDeclare;
    bool lockTimeoutItem;
    int kinds = 0;
    unsigned char tpb[tpbBufferSize];
    int tpbLength = 0;
};

}  // namespace MorvexLibrary
