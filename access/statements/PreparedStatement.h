#pragma once

// The prepared statement of the server access layer, for callers of
// Connection::prepareStatement: the text is prepared once, its input parameters are set by
// 1-based number and copied into the statement at each execution.
//
// The 34 operations of Statement come first, then the 29 below, in this fixed order. There is no
// virtual destructor: the object ends with its last release().

#include "access/values/DateTime.h"
#include "access/values/SqlTime.h"
#include "access/statements/Statement.h"
#include "access/values/TimeStamp.h"

namespace MorvexLibrary {

class Blob;
class ResultSet;
class StatementMetaData;

class PreparedStatement : public Statement {
public:
    // The text-taking forms of Statement stay callable beside the parameterless ones below.
    using Statement::execute;
    using Statement::executeQuery;
    using Statement::executeUpdate;

    virtual void clearParameters() = 0;
    // Runs the statement with the parameters set; true when it has result columns.
    virtual bool execute() = 0;
    // Runs a select and returns its result set (one reference, released by the caller).
    virtual ResultSet* executeQuery() = 0;
    virtual int executeUpdate() = 0;
    virtual void setBoolean(int index, bool value) = 0;
    virtual void setByte(int index, char value) = 0;
    virtual void setBytes(int index, const void* bytes) = 0;
    virtual void setDate(int index, DateTime value) = 0;
    virtual void setDouble(int index, double value) = 0;
    virtual void setFloat(int index, float value) = 0;
    virtual void setInt(int index, int value) = 0;
    virtual void setLong(int index, long long value) = 0;
    // The parameter becomes NULL; the type is not used.
    virtual void setNull(int index, int type) = 0;
    virtual void setShort(int index, short value) = 0;
    // A copy of the NUL-terminated text.
    virtual void setString(int index, const char* text) = 0;
    virtual void setTime(int index, SqlTime value) = 0;
    virtual void setTimestamp(int index, TimeStamp value) = 0;
    // Runs a select; true when it delivered a result.
    virtual bool executeMetaDataQuery() = 0;
    // `length` bytes as an in-memory blob.
    virtual void setBytes(int index, int length, const void* bytes) = 0;
    // A copy of `length` bytes of text.
    virtual void setString(int index, const char* text, int length) = 0;
    // A date, time or timestamp escape held as text keeps only its quoted literal.
    virtual void convStringData(int index) = 0;
    // The parameter holds the blob (one more reference).
    virtual void setBlob(int index, Blob* blob) = 0;
    virtual void setArray(int index, Blob* blob) = 0;
    // Data at execution: a new in-memory blob for the parameter, filled piece by piece.
    virtual void beginBlobDataTransfer(int index) = 0;
    virtual void putBlobSegmentData(int length, const void* data) = 0;
    virtual void endBlobDataTransfer() = 0;
    // Descriptions of the parameters and of the result columns, owned by the statement.
    virtual StatementMetaData* getStatementMetaDataIPD() = 0;
    virtual StatementMetaData* getStatementMetaDataIRD() = 0;
    virtual int getNumParams() = 0;

protected:
    ~PreparedStatement() = default;
};

}  // namespace MorvexLibrary
