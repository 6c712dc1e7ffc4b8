// The connection's SQL text helpers: schema-prefix removal and the filing of SET / DECLARE
// TRANSACTION definitions.

#include "access/connection/IscConnection.h"

#include "access/connection/Attachment.h"
#include "access/connection/CNodeParamTransaction.h"
#include "access/connection/EnvShare.h"
#include "access/base/SQLError.h"
#include "access/sqltext/SchemaPrefix.h"
#include "access/sqltext/TransactionText.h"

namespace MorvexLibrary {

namespace {

// Result codes of the transaction statements (the values of getNativeSql for them).
enum TransactionStatementCode {
    setLocalTransaction = -4,    // the connection's localParamTransaction
    setTransaction = -5,         // the connection's paramTransaction
    namedTransaction = -6,       // filed in the store (SET: also the connection's)
    declareLocalTransaction = -7 // the connection's localParamTransaction, not switched to
};

}  // namespace

int IscConnection::removeSchemaFromSQL(const char* text, int length, char* out, int& outLength)
{
    return removeSchemaPrefixes(text, length, out, outLength);
}

bool IscConnection::isMatchExt(char*& cursor, const char* word, int length)
{
    return MorvexLibrary::isMatchExt(cursor, word, length);
}

int IscConnection::buildParamTransaction(char*& cursor, char isDeclare, bool file)
{
    // Every server from major version 2 on takes a lock timeout.
    bool lockTimeoutItem = attachment && attachment->supportsLockTimeout();
    ParamTransactionParser parser(isDeclare != 0, lockTimeoutItem);
    parser.parse(cursor);
    CNodeParamTransaction& record = parser.record;

    if (parser.reference) {
        if (!record.nameLength || !environmentShare.findParamTransactionFromList(record))
            throw SQLError(SYNTAX_ERROR, "transaction name not found");
    } else if (isDeclare) {
        if (record.nameLength) {
            if (file)
                environmentShare.addParamTransactionToList(record);
            return namedTransaction;
        }
        if (!parser.local)
            throw SQLError(SYNTAX_ERROR, "bad declare param transaction");
    }

    if (parser.local) {
        if (file) {
            if (!localParamTransaction)
                localParamTransaction = new CNodeParamTransaction;
            *localParamTransaction = record;
        }
        return isDeclare ? declareLocalTransaction : setLocalTransaction;
    }
    if (file) {
        if (!transactionInfo.paramTransaction)
            transactionInfo.paramTransaction = new CNodeParamTransaction;
        *transactionInfo.paramTransaction = record;
    }
    if (!parser.reference && record.nameLength) {
        if (file)
            environmentShare.addParamTransactionToList(record);
        return namedTransaction;
    }
    return setTransaction;
}

}  // namespace MorvexLibrary
