#pragma once

// IscCallableStatement: the CallableStatement of Connection::prepareCall. A prepared statement
// whose text may be a call escape ({call name(arguments)}, rewritten to "execute procedure "
// before it is prepared), executed with both XSQLDAs so that the procedure's output row comes
// back with the execution, and read through typed getters by output parameter number.
//
// Output parameter numbers: the lowest number registered with registerOutParameter reads the
// first output column, the next one the second, and so on; while none is registered the numbers
// start at 0.
//
// Execution runs like any other statement's: with autocommit on, the work is committed after
// the outputs have been read (blob and array outputs are read whole first, since they may not
// outlive their transaction), and a failed execution is rolled back.
//
// Reached through three faces (IscStatement, PreparedStatement, CallableStatement) whose entries
// all lead to the same members. Reference counted like every statement; it owns its output
// values and the texts getString made of them.

#include <string>
#include <vector>

#include "access/statements/CallableStatement.h"
#include "access/statements/IscPreparedStatement.h"

namespace MorvexLibrary {

class IscCallableStatement : public IscPreparedStatement, public CallableStatement {
public:
    // The longest statement a call escape may become: what a 16-bit statement length states.
    static constexpr size_t maxCallLength = 65535;

    explicit IscCallableStatement(IscConnection* connection);
    ~IscCallableStatement() override;

    MORVEX_ISC_STATEMENT_FORWARDERS

    // PreparedStatement, forwarded to the prepared statement's members.
    void clearParameters() override { IscPreparedStatement::clearParameters(); }
    ResultSet* executeQuery() override { return IscPreparedStatement::executeQuery(); }
    int executeUpdate() override { return IscPreparedStatement::executeUpdate(); }
    void setBoolean(int index, bool value) override { IscPreparedStatement::setBoolean(index, value); }
    void setByte(int index, char value) override { IscPreparedStatement::setByte(index, value); }
    void setBytes(int index, const void* bytes) override { IscPreparedStatement::setBytes(index, bytes); }
    void setDate(int index, DateTime value) override { IscPreparedStatement::setDate(index, value); }
    void setDouble(int index, double value) override { IscPreparedStatement::setDouble(index, value); }
    void setFloat(int index, float value) override { IscPreparedStatement::setFloat(index, value); }
    void setInt(int index, int value) override { IscPreparedStatement::setInt(index, value); }
    void setLong(int index, long long value) override { IscPreparedStatement::setLong(index, value); }
    void setNull(int index, int type) override { IscPreparedStatement::setNull(index, type); }
    void setShort(int index, short value) override { IscPreparedStatement::setShort(index, value); }
    void setString(int index, const char* text) override { IscPreparedStatement::setString(index, text); }
    void setTime(int index, SqlTime value) override { IscPreparedStatement::setTime(index, value); }
    void setTimestamp(int index, TimeStamp value) override
    {
        IscPreparedStatement::setTimestamp(index, value);
    }
    bool executeMetaDataQuery() override { return IscPreparedStatement::executeMetaDataQuery(); }
    void setBytes(int index, int length, const void* bytes) override
    {
        IscPreparedStatement::setBytes(index, length, bytes);
    }
    void setString(int index, const char* text, int length) override
    {
        IscPreparedStatement::setString(index, text, length);
    }
    void convStringData(int index) override { IscPreparedStatement::convStringData(index); }
    void setBlob(int index, Blob* blob) override { IscPreparedStatement::setBlob(index, blob); }
    void setArray(int index, Blob* blob) override { IscPreparedStatement::setArray(index, blob); }
    void beginBlobDataTransfer(int index) override { IscPreparedStatement::beginBlobDataTransfer(index); }
    void putBlobSegmentData(int length, const void* data) override
    {
        IscPreparedStatement::putBlobSegmentData(length, data);
    }
    void endBlobDataTransfer() override { IscPreparedStatement::endBlobDataTransfer(); }
    StatementMetaData* getStatementMetaDataIPD() override
    {
        return IscPreparedStatement::getStatementMetaDataIPD();
    }
    StatementMetaData* getStatementMetaDataIRD() override
    {
        return IscPreparedStatement::getStatementMetaDataIRD();
    }
    int getNumParams() override { return IscPreparedStatement::getNumParams(); }

    // Binds the parameters, executes with the output XSQLDA and keeps the output values; true
    // when the procedure has outputs.
    bool execute() override;
    // Rewrites a call escape, then prepares like a prepared statement.
    void prepare(const char* sql) override;

    // CallableStatement.
    bool getBoolean(int index) override;
    char getByte(int index) override;
    DateTime getDate(int index) override;
    double getDouble(int index) override;
    float getFloat(int index) override;
    int getInt(int index) override;
    long long getLong(int index) override;
    short getShort(int index) override;
    const char* getString(int index) override;
    SqlTime getTime(int index) override;
    TimeStamp getTimestamp(int index) override;
    void registerOutParameter(int index, int sqlType) override;
    void registerOutParameter(int index, int sqlType, int scale) override;
    bool wasNull() override;
    Blob* getBlob(int index) override;

    // The text to prepare: a call escape {call name(arguments)} becomes "execute procedure "
    // and the tokens of name and arguments (text after the closing brace is dropped); any other
    // text is returned as it is. Tokens keep one blank between them where the text had
    // separators or comments (except next to a comma, after "(" and before a parenthesis), so
    // that joining never changes what the text means. Throws SQLError -1 "unsupported form of procedure call" for another
    // escape ({?=call ...}, {fn ...}) and for a result longer than maxCallLength.
    static std::string rewriteSql(const char* sql);

    // One token of the SQL text before `end` at the cursor, which moves past it: a word of
    // identifier characters, a quoted text up to its closing quote (a doubled quote stays
    // inside; a backslash is an ordinary character), or one other character. Separators and
    // comments before it are skipped; `spaced` tells whether there were any. Empty at the end.
    static std::string getToken(const char*& cursor, const char* end, bool& spaced);

    Values outputValues;      // one per output column, refilled by each execution
    bool lastWasNull;
    int firstOutParameter;    // lowest number registered; 0 while none is

private:
    // Output value `index`; SQLError -5 outside the outputs of the last execution.
    Value* getValue(int index);
    void clearTexts();
    // Blob and array outputs read whole while their transaction lasts.
    void loadLongOutputs();

    std::vector<char*> texts; // getString's text of each output, array new, owned
};

}  // namespace MorvexLibrary
