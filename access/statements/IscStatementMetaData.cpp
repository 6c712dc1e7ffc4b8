// The description of the columns of one Sqlda, from the attributes as the server described them.

#include "access/statements/IscStatementMetaData.h"

#include "access/connection/Charsets.h"
#include "access/connection/IscConnection.h"
#include "access/catalog/IscColumnKeyInfo.h"
#include "access/catalog/IscColumnPrecision.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/statements/IscArray.h"
#include "access/statements/IscBlob.h"
#include "access/statements/IscHeadSqlVar.h"
#include "access/statements/IscStatement.h"
#include "access/base/SQLError.h"
#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

// Answers questions about the columns of one Sqlda, mostly by checking the 1-based column number
// and forwarding to the Sqlda. Two answers need the server's system tables and go through the
// statement's connection: declared precision, which is cached here, and primary key membership.
// The object also builds the blob or array object that transfers a column's data, and picks the
// character set conversions for its text. A null Sqlda reports zero columns, so checkIndex rejects
// every number. A null statement only rules out the answers that need a connection.
IscStatementMetaData::IscStatementMetaData(IscStatement* statement, Sqlda* sqlda)
    : statement(statement), sqlda(sqlda)
{
}

// This is also the null guard for sqlda, so it has to run before any direct use of that pointer.
// The upper bound is the described count, while Sqlda::Var and orgVar check against the laid-out
// count; a column that is described but not yet laid out passes here and throws there.
void IscStatementMetaData::checkIndex(int index)
{
    if (!sqlda || index < 1 || index > getColumnCount())
        throw SQLError(STATE_ERROR, "invalid column index %d", index);
}

int IscStatementMetaData::getColumnCount()
{
    return sqlda ? sqlda->getColumnCount() : 0;
}

int IscStatementMetaData::getColumnType(int index, int& realSqlType)
{
    checkIndex(index);
    return sqlda->getColumnType(index, realSqlType);
}

int IscStatementMetaData::getPrecision(int index)
{
    checkIndex(index);
    int precision = sqlda->getPrecision(index);
    int realType = 0;
    int type = sqlda->getColumnType(index, realType);
    // Only the exact numbers go on to the system tables; other types return before any lookup is
    // made.
    if (type != numericType && type != decimalType)
        return precision;
    // The describe gives only the storage; a table's column has its declared precision.
    int declared = declaredPrecision(index);
    // A declared value is used only when it fits the storage. With a storage precision of 9, a
    // declared 7 gives 7, while a declared 12 or an unknown 0 gives 9.
    return declared > 0 && declared <= precision ? declared : precision;
}

int IscStatementMetaData::declaredPrecision(int index)
{
    const char* table = getTableName(index);
    const char* column = getColumnName(index);
    IscConnection* connection = statement ? statement->connection : nullptr;
    // An expression has no table name, so it ends here with 0 and leaves no entry in the cache.
    if (!connection || !table || !*table || !column || !*column)
        return 0;
    std::string key = std::string(table) + '.' + column;
    auto known = declaredPrecisions.find(key);
    if (known != declaredPrecisions.end())
        return known->second;
    int declared = 0;
    try {
        // The cast is unchecked and relies on the connection's metadata object being an
        // IscDatabaseMetaData.
        IscColumnPrecision lookup(static_cast<IscDatabaseMetaData*>(connection->getMetaData()));
        declared = lookup.getColumnPrecision(table, column);
    } catch (SQLException&) {
        // Without the system tables' answer the storage's precision stands.
    }
    // A failed lookup is stored as 0 too, so the server is not asked again for this column while
    // this object lives.
    declaredPrecisions[key] = declared;
    return declared;
}

int IscStatementMetaData::getNumPrecRadix(int index)
{
    checkIndex(index);
    return sqlda->getNumPrecRadix(index);
}

int IscStatementMetaData::getScale(int index)
{
    checkIndex(index);
    // The sign is turned round: a scale of -2 in the Sqlda is reported as 2 decimal places.
    return -sqlda->getScale(index);
}

bool IscStatementMetaData::isNullable(int index)
{
    checkIndex(index);
    // The low bit of sqltype is the server's nullable flag. It is read from the saved attributes,
    // not from the XSQLVAR.
    return (sqlda->orgVar(index)->sqltype & 1) != 0;
}

int IscStatementMetaData::getColumnDisplaySize(int index)
{
    checkIndex(index);
    return sqlda->getColumnDisplaySize(index);
}

const char* IscStatementMetaData::getColumnLabel(int index)
{
    checkIndex(index);
    return sqlda->getColumnLabel(index);
}

const char* IscStatementMetaData::getSqlTypeName(int index)
{
    checkIndex(index);
    return sqlda->getColumnTypeName(index);
}

const char* IscStatementMetaData::getColumnName(int index)
{
    checkIndex(index);
    return sqlda->getColumnName(index);
}

const char* IscStatementMetaData::getTableName(int index)
{
    checkIndex(index);
    return sqlda->getTableName(index);
}

const char* IscStatementMetaData::getColumnTypeName(int index)
{
    checkIndex(index);
    return sqlda->getColumnTypeName(index);
}

// These fixed answers ignore the column number and do not check it, so a number out of range does
// not throw here.
bool IscStatementMetaData::isSigned(int) { return true; }
bool IscStatementMetaData::isReadOnly(int) { return false; }
bool IscStatementMetaData::isWritable(int) { return true; }
bool IscStatementMetaData::isDefinitelyWritable(int) { return false; }
bool IscStatementMetaData::isCurrency(int) { return false; }
bool IscStatementMetaData::isCaseSensitive(int) { return true; }
bool IscStatementMetaData::isAutoIncrement(int) { return false; }

bool IscStatementMetaData::isSearchable(int index)
{
    int realType = 0;
    // The number is checked inside getColumnType, before the Sqlda is used.
    int type = getColumnType(index, realType);
    return type != -1 && type != -4;  // SQL_LONGVARCHAR, SQL_LONGVARBINARY
}

int IscStatementMetaData::isBlobOrArray(int index)
{
    checkIndex(index);
    return sqlda->isBlobOrArray(index);
}

const char* IscStatementMetaData::getSchemaName(int)
{
    return "";
}

const char* IscStatementMetaData::getCatalogName(int)
{
    return "";
}

// Unlike declaredPrecision, this keeps no cache and catches nothing, so each call makes a new
// lookup and its errors reach the caller.
bool IscStatementMetaData::isColumnPrimaryKey(int index)
{
    checkIndex(index);
    if (!statement)
        throw SQLError(STATE_ERROR, "%s", "the result set is not active");
    IscConnection* connection = statement->requireConnection();
    IscColumnKeyInfo keyInfo(static_cast<IscDatabaseMetaData*>(connection->getMetaData()));
    return keyInfo.getColumnKeyInfo(getTableName(index), getColumnName(index));
}

// Both pointers are in-out: on entry each must be null or hold an object that can be released. The
// head is replaced for every column type, while blob comes back null unless the column is a blob
// or an array.
void IscStatementMetaData::getSqlData(int index, Blob*& blob, HeadSqlVar*& head)
{
    checkIndex(index);
    if (head) {
        head->release();
        head = nullptr;
    }
    head = new IscHeadSqlVar(sqlda->orgVar(index));
    createBlobDataTransfer(index, blob);
}

void IscStatementMetaData::createBlobDataTransfer(int index, Blob*& blob)
{
    if (blob) {
        blob->release();
        // Cleared straight after the release, so a bad index or a failed construction below leaves
        // the caller with null and not with a released object.
        blob = nullptr;
    }
    checkIndex(index);
    switch (sqlda->isBlobOrArray(index)) {
    case ISC_SQL_BLOB: {
        IscBlob* transfer = new IscBlob;
        transfer->setType(sqlda->orgVar(index)->sqlsubtype);
        transfer->setMinSegment(IscBlob::segmentSize);
        transfer->setConsecutiveRead(true);
        transfer->statement = statement;
        blob = transfer;
        break;
    }
    case ISC_SQL_ARRAY:
        // The array gets the live XSQLVAR together with the descriptor saved at layout. That
        // descriptor is null when Sqlda::describeArray could not obtain one.
        blob = new IscArray(statement, sqlda->Var(index), sqlda->orgVar(index)->array);
        break;
    default:
        break;
    }
}

// The character set of a column's text: a text blob carries it in its scale (its sub-type is 1),
// every other column in its sub-type.
static int textCharset(const CAttrSqlVar* var)
{
    // Masking with ~1 drops the nullable flag, so nullable and NOT NULL blobs compare alike. The
    // low byte is the character set and the high byte of a sub-type is the collation: 0x0104 gives
    // character set 4.
    if ((var->sqltype & ~1) == ISC_SQL_BLOB && var->sqlsubtype == 1)
        return var->sqlscale & 0xff;
    return var->sqlsubtype & 0xff;
}

WcsToMbsFunction IscStatementMetaData::getAdressWcsToMbs(int index)
{
    checkIndex(index);
    return adressWcsToMbs(textCharset(sqlda->orgVar(index)));
}

MbsToWcsFunction IscStatementMetaData::getAdressMbsToWcs(int index)
{
    checkIndex(index);
    return adressMbsToWcs(textCharset(sqlda->orgVar(index)));
}

int IscStatementMetaData::getOctetLength(int index)
{
    checkIndex(index);
    return sqlda->getOctetLength(index);
}

int IscStatementMetaData::objectVersion()
{
    return 1;
}

}  // namespace MorvexLibrary
