// The prepared statement: parameter values set by number, bound to the input XSQLDA at each
// execution, and parameter blobs built in memory.

#include "access/statements/IscPreparedStatement.h"

#include "access/values/BinaryBlob.h"
#include "access/statements/IscStatementMetaData.h"
#include "access/base/SQLError.h"
#include "access/statements/StatementParameters.h"

namespace MorvexLibrary {

namespace {

// Parameter blobs are kept in segments of this size (the last one shorter), so that each goes to
// the server in one isc_put_segment, whose length is 16 bits.
constexpr int blobSegment = 16384;

BinaryBlob* newParameterBlob()
{
    BinaryBlob* blob = new BinaryBlob;
    blob->setMinSegment(blobSegment);
    return blob;
}

// Appends `length` bytes (copied); together with the blob's minimum segment every stored
// segment but the last holds exactly blobSegment bytes.
void appendPieces(BinaryBlob* blob, const char* data, int length)
{
    while (length > 0) {
        int piece = length > blobSegment ? blobSegment : length;
        blob->putSegment(piece, data, true);
        data += piece;
        length -= piece;
    }
}

}  // namespace

IscPreparedStatement::IscPreparedStatement(IscConnection* connection)
    : IscStatement(connection), statementMetaDataIPD(nullptr), statementMetaDataIRD(nullptr),
      transferBlob(nullptr)
{
}

IscPreparedStatement::~IscPreparedStatement()
{
    delete statementMetaDataIPD;
    delete statementMetaDataIRD;
    if (transferBlob)
        transferBlob->release();
    // The values, and the blobs they hold, end with the members.
}

Value* IscPreparedStatement::getParameter(int index)
{
    if (index < 0 || index >= values.count)
        throw SQLError(STATE_ERROR, "invalid parameter index %d", index);
    return values.values + index;
}

void IscPreparedStatement::getInputParameters()
{
    describeInputParameters(this);
    values.alloc(inputSqlda.getColumnCount());
    inputSqlda.allocBuffer(this);
}

void IscPreparedStatement::prepare(const char* text)
{
    if (!statementHandle) {
        // A layout left from an earlier text (a DDL statement drops its handle) is not reused.
        inputSqlda.clearSqlda();
        outputSqlda.clearSqlda();
    }
    IscStatement::prepareStatement(text);
    getInputParameters();
}

bool IscPreparedStatement::execute()
{
    int count = inputSqlda.getColumnCount();
    for (int index = 0; index < count && index < values.count; ++index)
        inputSqlda.setValue(index, values.values + index, this);
    return IscStatement::execute();
}

ResultSet* IscPreparedStatement::executeQuery()
{
    if (outputSqlda.getColumnCount() <= 0)
        throw SQLError(STATE_ERROR, "statement is not a Select");
    execute();
    getMoreResults();
    return getResultSet();
}

bool IscPreparedStatement::executeMetaDataQuery()
{
    if (outputSqlda.getColumnCount() <= 0)
        throw SQLError(STATE_ERROR, "statement is not a Select");
    execute();
    return getMoreResults();
}

void IscPreparedStatement::clearParameters() { notYetImplemented(); }
int IscPreparedStatement::executeUpdate() { notYetImplemented(); }
void IscPreparedStatement::setBytes(int, const void*) { notYetImplemented(); }

// Scalar parameters.

void IscPreparedStatement::setBoolean(int index, bool value)
{
    getParameter(index - 1)->setValue(static_cast<short>(value ? 1 : 0), 0);
}

void IscPreparedStatement::setByte(int index, char value)
{
    getParameter(index - 1)->setValue(static_cast<short>(static_cast<signed char>(value)), 0);
}

void IscPreparedStatement::setShort(int index, short value)
{
    getParameter(index - 1)->setValue(value, 0);
}

void IscPreparedStatement::setInt(int index, int value)
{
    getParameter(index - 1)->setValue(value, 0);
}

void IscPreparedStatement::setLong(int index, long long value)
{
    getParameter(index - 1)->setValue(value, 0);
}

void IscPreparedStatement::setFloat(int index, float value)
{
    getParameter(index - 1)->setValue(value);
}

void IscPreparedStatement::setDouble(int index, double value)
{
    getParameter(index - 1)->setValue(value);
}

void IscPreparedStatement::setDate(int index, DateTime value)
{
    getParameter(index - 1)->setValue(value);
}

void IscPreparedStatement::setTime(int index, SqlTime value)
{
    getParameter(index - 1)->setValue(value);
}

void IscPreparedStatement::setTimestamp(int index, TimeStamp value)
{
    getParameter(index - 1)->setValue(value);
}

void IscPreparedStatement::setNull(int index, int)
{
    getParameter(index - 1)->clear();
}

void IscPreparedStatement::setString(int index, const char* text)
{
    getParameter(index - 1)->setString(text, true);
}

void IscPreparedStatement::setString(int index, const char* text, int length)
{
    getParameter(index - 1)->setString(length, text, true);
}

void IscPreparedStatement::convStringData(int index)
{
    getParameter(index - 1)->convertStringData();
}

// Blob parameters.

void IscPreparedStatement::setBlob(int index, Blob* blob)
{
    getParameter(index - 1)->setValue(blob);
}

void IscPreparedStatement::setArray(int index, Blob* blob)
{
    setBlob(index, blob);
}

void IscPreparedStatement::setBytes(int index, int length, const void* bytes)
{
    Value* parameter = getParameter(index - 1);
    if (length > 0 && !bytes)
        throw SQLError(NULL_POINTER, "no data for %d bytes of parameter %d", length, index);
    BinaryBlob* blob = newParameterBlob();
    parameter->setValue(blob);
    blob->release();  // the parameter holds the only reference
    appendPieces(blob, static_cast<const char*>(bytes), length);
}

void IscPreparedStatement::beginBlobDataTransfer(int index)
{
    Value* parameter = getParameter(index - 1);
    if (transferBlob)
        endBlobDataTransfer();
    transferBlob = newParameterBlob();
    parameter->setValue(transferBlob);
}

void IscPreparedStatement::putBlobSegmentData(int length, const void* data)
{
    if (!transferBlob || length <= 0)
        return;
    if (!data)
        throw SQLError(NULL_POINTER, "no data for a piece of %d bytes", length);
    // A piece of any length is kept in segments that each fit one server segment.
    appendPieces(transferBlob, static_cast<const char*>(data), length);
}

void IscPreparedStatement::endBlobDataTransfer()
{
    if (transferBlob) {
        transferBlob->release();
        transferBlob = nullptr;
    }
}

// Descriptions.

StatementMetaData* IscPreparedStatement::getStatementMetaDataIPD()
{
    if (!statementMetaDataIPD)
        statementMetaDataIPD = new IscStatementMetaData(this, &inputSqlda);
    return statementMetaDataIPD;
}

StatementMetaData* IscPreparedStatement::getStatementMetaDataIRD()
{
    if (!statementMetaDataIRD)
        statementMetaDataIRD = new IscStatementMetaData(this, &outputSqlda);
    return statementMetaDataIRD;
}

int IscPreparedStatement::getNumParams()
{
    return values.count + (isActiveProcedure() ? outputSqlda.getColumnCount() : 0);
}

}  // namespace MorvexLibrary
