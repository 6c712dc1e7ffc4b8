// SQLBulkOperations. SQL_ADD inserts the application's rowset into the table of the open result:
// an auxiliary statement of the same connection runs "INSERT INTO <table>( <columns>) values
// (?, ...)" once per row, its parameters bound to the buffers the application bound to the
// result columns. SQL_FETCH_BY_BOOKMARK fetches the rowset at the fetch bookmark.
//
// The auxiliary statement belongs to the statement alone (it is off the connection's list, so
// that disconnecting deletes it once, through the statement) and runs in a transaction declared
// for it: committed after each call when autocommit is on, the connection's otherwise.

#include <string>
#include <vector>

#include "access/DatabaseMetaData.h"
#include "access/SQLException.h"
#include "access/statements/InternalStatement.h"
#include "access/statements/ResultSet.h"
#include "access/statements/StatementMetaData.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// The transaction the INSERT runs in: read-write, read committed, no wait, for that statement.
const char declareTransaction[] =
    "DECLARE TRANSACTION LOCAL\nREAD WRITE\nISOLATION LEVEL\nREAD COMMITTED NO RECORD_VERSION "
    "NO WAIT\n";

bool succeeded(SQLRETURN answer)
{
    return answer == SQL_SUCCESS || answer == SQL_SUCCESS_WITH_INFO;
}

// A name as an identifier of the INSERT: between double quotes (an inner one doubled) when the
// connection quotes identifiers, else as it is.
std::string identifier(const char* name, bool quoted)
{
    std::string text = name ? name : "";
    if (!quoted)
        return text;
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// The indicator of the first row of the bound column, where the next fetch would write it.
bool ignoredOrUnbound(const OdbcDesc* ard, const DescRecord* record)
{
    if (!record || !record->isDefined || (!record->dataPtr && !record->indicatorPtr))
        return true;
    if (!record->indicatorPtr)
        return false;
    const char* cell = static_cast<const char*>(record->indicatorPtr);
    if (ard->bindOffsetPtr)
        cell += *ard->bindOffsetPtr;
    return *reinterpret_cast<const SQLLEN*>(cell) == SQL_COLUMN_IGNORE;
}

}  // namespace

SQLRETURN OdbcStatement::sqlBulkOperations(int operation)
{
    clearErrors();
    if (!resultSet)
        return sqlReturn(SQL_ERROR, "24000", "Invalid cursor state");
    if (operation == SQL_ADD)
        return bulkInsert();
    if (operation == SQL_FETCH_BY_BOOKMARK && isStaticCursor()) {
        // The rowset at the bookmark SQL_ATTR_FETCH_BOOKMARK_PTR points to.
        if (fetchMode == 0) {
            startFetching(3);
            rebindColumn();
        }
        rowWiseFetch = getSchemaFetchData();
        return sqlFetchScrollCursorStatic(SQL_FETCH_BOOKMARK, 0);
    }
    return sqlReturn(SQL_ERROR, "IM001", "Driver does not support this function");
}

SQLRETURN OdbcStatement::makeAuxiliaryStatement(const JString& insert, const int* columns,
                                                int count)
{
    delete auxiliaryStatement;
    auxiliaryStatement = nullptr;
    SQLHANDLE handle = nullptr;
    SQLRETURN answer = connection->allocHandle(SQL_HANDLE_STMT, &handle);
    if (!succeeded(answer)) {
        *this << *connection;
        return SQL_ERROR;
    }
    auxiliaryStatement = static_cast<OdbcStatement*>(static_cast<OdbcObject*>(handle));
    connection->statementDeleted(auxiliaryStatement);
    OdbcStatement& aux = *auxiliaryStatement;

    // Parameter k takes the binding of the k-th column named in the INSERT.
    aux.apd->operator=(ard);
    aux.ipd->operator=(ird);
    for (int k = 1; k <= count; ++k) {
        DescRecord* source = ard->getDescRecord(columns[k - 1]);
        DescRecord* target = aux.apd->getDescRecord(k);
        target->operator=(source);
        target->elementSize = source->elementSize;
        target->isDefined = true;
        target->isPrepared = false;
    }
    aux.apd->count = static_cast<short>(count);

    answer = aux.sqlExecDirect(reinterpret_cast<const SQLCHAR*>(declareTransaction), SQL_NTS);
    if (!succeeded(answer))
        return answer;
    if (connection->autoCommit)
        aux.statement->switchTransaction(true);
    answer = aux.sqlPrepare(reinterpret_cast<const SQLCHAR*>(insert.getString()), SQL_NTS);
    return succeeded(answer) ? SQL_SUCCESS : answer;
}

SQLRETURN OdbcStatement::bulkInsert()
{
    SQLRETURN answer = SQL_SUCCESS;
    try {
        MorvexLibrary::StatementMetaData* metaData = getStatementMetaDataIRD();
        int columnCount = metaData ? metaData->getColumnCount() : 0;
        MorvexLibrary::DatabaseMetaData* database = connection->getMetaData();
        const char* quote = database ? database->getIdentifierQuoteString() : " ";
        bool quoted = quote && quote[0] == '"';

        // The columns of this call: bound, and not marked SQL_COLUMN_IGNORE in the first row.
        std::vector<int> columns;
        for (int n = 1; n <= columnCount; ++n)
            if (!ignoredOrUnbound(ard, ard->findRecord(n)))
                columns.push_back(n);
        std::string names, markers;
        for (int n : columns) {
            names += (names.empty() ? "" : ", ") + identifier(metaData->getColumnName(n), quoted);
            markers += markers.empty() ? "?" : ", ?";
        }
        std::string text = "INSERT INTO " +
                           identifier(columnCount ? metaData->getTableName(1) : "", quoted) +
                           "( " + names + ") values (" + markers + ")";
        // The columns' numbers make the key: two columns may have the same name.
        std::string key = text;
        for (int n : columns)
            key += "\n" + std::to_string(n);

        if (!auxiliaryStatement || auxiliaryInsert != key.c_str()) {
            answer = makeAuxiliaryStatement(JString(text.c_str()), columns.data(),
                                            static_cast<int>(columns.size()));
            if (!succeeded(answer)) {
                // The records of the failure are the application's to read.
                if (auxiliaryStatement)
                    *this << *auxiliaryStatement;
                delete auxiliaryStatement;
                auxiliaryStatement = nullptr;
                return answer;
            }
            auxiliaryInsert = key.c_str();
        } else {
            auxiliaryStatement->statement->switchTransaction(connection->autoCommit);
            auxiliaryStatement->clearErrors();
        }

        OdbcStatement& aux = *auxiliaryStatement;
        aux.apd->arraySize = ard->arraySize;
        aux.nextParam = 0;
        answer = aux.executeStatementParamArray();
        if (succeeded(answer)) {
            if (connection->autoCommit)
                aux.statement->commitLocal();
            if (aux.errors)
                *this << aux;
            return sqlSuccess();
        }
        aux.statement->rollbackLocal();
        *this << aux;
        return answer;
    } catch (MorvexLibrary::SQLException& exception) {
        if (auxiliaryStatement) {
            *this << *auxiliaryStatement;
            try {
                auxiliaryStatement->statement->rollbackLocal();
            } catch (MorvexLibrary::SQLException&) {
                // The failure reported is the one that stopped the insert.
            }
        }
        postError("HY000", exception);
        return SQL_ERROR;
    }
}

}  // namespace TessaleoLibrary
