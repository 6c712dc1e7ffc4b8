#pragma once

// IscPreparedStatement: the PreparedStatement of Connection::prepareStatement over the statement
// core. It keeps one Value per input parameter, set by 1-based number, and binds them to the
// input XSQLDA at each execution (the values themselves are not copied there, so they stay the
// statement's until the next set). Parameter blobs are built in memory, whole (setBytes) or piece
// by piece (data at execution); they reach the server when the statement is executed.
//
// Reference counted like every statement: made with one reference by the connection, which
// lists it; the last release() deletes it. It owns its two descriptions, its values (and through
// them one reference on each blob they hold) and one reference on the blob of a data-at-execution
// transfer in progress. It is also the base of the callable statement, which overrides prepare.

#include "access/statements/IscStatement.h"
#include "access/statements/PreparedStatement.h"
#include "access/statements/StatementForwarders.h"
#include "access/values/Values.h"

namespace MorvexLibrary {

class BinaryBlob;
class IscStatementMetaData;

class IscPreparedStatement : public IscStatement, public PreparedStatement {
public:
    explicit IscPreparedStatement(IscConnection* connection);
    ~IscPreparedStatement() override;

    MORVEX_ISC_STATEMENT_FORWARDERS

    // Binds the parameters and executes.
    bool execute() override;

    void clearParameters() override;
    ResultSet* executeQuery() override;
    int executeUpdate() override;
    void setBoolean(int index, bool value) override;
    void setByte(int index, char value) override;
    void setBytes(int index, const void* bytes) override;
    void setDate(int index, DateTime value) override;
    void setDouble(int index, double value) override;
    void setFloat(int index, float value) override;
    void setInt(int index, int value) override;
    void setLong(int index, long long value) override;
    void setNull(int index, int type) override;
    void setShort(int index, short value) override;
    void setString(int index, const char* text) override;
    void setTime(int index, SqlTime value) override;
    void setTimestamp(int index, TimeStamp value) override;
    StatementMetaData* getStatementMetaDataIPD() override;
    StatementMetaData* getStatementMetaDataIRD() override;
    void setString(int index, const char* text, int length) override;
    void convStringData(int index) override;
    void setBlob(int index, Blob* blob) override;
    void setBytes(int index, int length, const void* bytes) override;
    void setArray(int index, Blob* blob) override;
    void beginBlobDataTransfer(int index) override;
    void putBlobSegmentData(int length, const void* data) override;
    void endBlobDataTransfer() override;
    bool executeMetaDataQuery() override;
    int getNumParams() override;
    // Prepares the text and describes its parameters (all NULL until set).
    virtual void prepare(const char* sql);

    Values values;                                  // one per input parameter
    IscStatementMetaData* statementMetaDataIPD;     // owned; null until asked for
    IscStatementMetaData* statementMetaDataIRD;     // owned; null until asked for
    BinaryBlob* transferBlob;                       // one reference; null without a transfer

protected:
    // Parameter `index` (0-based); SQLError -5 outside the described parameters.
    Value* getParameter(int index);
    // The description, then the values sized to it and the parameter row laid out.
    void getInputParameters();
};

}  // namespace MorvexLibrary
