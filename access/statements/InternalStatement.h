#pragma once

// The server statement behind an ODBC statement handle (Connection::createInternalStatement).
// It keeps no parameter values: the ODBC layer writes parameter data straight into the input
// XSQLDA through the parameter description's HeadSqlVar handles.
//
// Calling order: drop, then prepareStatement, for each new text; then the kind tests and both
// descriptions; then executeStatement or executeProcedure once per execution.
//
// The 34 operations of Statement come first, then the 12 below, in this fixed order. There is no
// virtual destructor: the object ends with its last release().

#include "access/statements/Statement.h"

namespace MorvexLibrary {

class StatementMetaData;

class InternalStatement : public Statement {
public:
    // The server statement is allocated.
    virtual bool isActive() = 0;
    virtual bool isActiveDDL() = 0;
    // Prepares the text, describes its parameters and lays out the parameter buffer.
    virtual void prepareStatement(const char* sql) = 0;
    // True when the statement has result columns.
    virtual bool executeStatement() = 0;
    virtual bool executeProcedure() = 0;
    virtual void rollbackLocal() = 0;
    virtual void commitLocal() = 0;
    // Descriptions of the parameters and of the result columns, owned by the statement; they
    // describe whatever the statement was last prepared with.
    virtual StatementMetaData* getStatementMetaDataIPD() = 0;
    virtual StatementMetaData* getStatementMetaDataIRD() = 0;
    // Input parameters; for a procedure call also its output columns.
    virtual int getNumParams() = 0;
    // Closes the result sets and frees the server statement, so that the handle can be prepared
    // again.
    virtual void drop() = 0;
    // The Statement face of the same object.
    virtual Statement* getStatement() = 0;

protected:
    ~InternalStatement() = default;
};

}  // namespace MorvexLibrary
