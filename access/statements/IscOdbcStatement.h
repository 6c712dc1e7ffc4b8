#pragma once

// IscOdbcStatement: the InternalStatement behind every ODBC statement handle. It keeps no
// parameter values: the ODBC layer's conversions write parameter data straight into the input
// XSQLDA through the HeadSqlVar handles of the parameter description. Preparing applies the
// array-parameter rewrite; drop frees the server statement so that the handle can be prepared
// again.
//
// Reference counted like every statement: made with one reference by the connection, which
// lists it; the ODBC statement holds that reference and the last release() deletes the object.
// It owns its two descriptions, which stay valid across drop and describe whatever the
// statement was last prepared with.

#include "access/statements/InternalStatement.h"
#include "access/statements/IscStatement.h"
#include "access/statements/StatementForwarders.h"

namespace MorvexLibrary {

class IscStatementMetaData;

class IscOdbcStatement : public IscStatement, public InternalStatement {
public:
    explicit IscOdbcStatement(IscConnection* connection);
    ~IscOdbcStatement() override;

    MORVEX_ISC_STATEMENT_FORWARDERS
    using IscStatement::execute;

    // Overridden for both faces.
    bool executeProcedure() override;
    void prepareStatement(const char* sql) override;
    bool isActiveDDL() override;

    bool isActive() override;
    bool executeStatement() override;
    StatementMetaData* getStatementMetaDataIPD() override;
    StatementMetaData* getStatementMetaDataIRD() override;
    int getNumParams() override;
    void drop() override;
    void rollbackLocal() override;
    void commitLocal() override;
    Statement* getStatement() override;

    // Runs a select and returns its result set (one reference, released by the caller); SQLError
    // -5 for a statement without result columns.
    virtual ResultSet* executeQuery();
    // Runs a select; true when it delivered a result.
    virtual bool executeMetaDataQuery();

    IscStatementMetaData* statementMetaDataIPD;   // owned; null until asked for
    IscStatementMetaData* statementMetaDataIRD;   // owned; null until asked for

private:
    void dropServerStatement();
};

}  // namespace MorvexLibrary
