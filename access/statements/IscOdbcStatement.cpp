// The server statement behind an ODBC statement handle: preparing with the array-parameter
// rewrite, executing, the descriptions of parameters and columns, and dropping.

#include "access/statements/IscOdbcStatement.h"

#include <string>
#include <vector>

#include "access/statements/IscStatementMetaData.h"
#include "access/base/SQLError.h"
#include "access/statements/StatementParameters.h"

namespace MorvexLibrary {

IscOdbcStatement::IscOdbcStatement(IscConnection* connection)
    : IscStatement(connection), statementMetaDataIPD(nullptr), statementMetaDataIRD(nullptr)
{
}

IscOdbcStatement::~IscOdbcStatement()
{
    delete statementMetaDataIPD;
    delete statementMetaDataIRD;
}

bool IscOdbcStatement::isActive()
{
    return statementHandle != 0;
}

bool IscOdbcStatement::isActiveDDL()
{
    return IscStatement::isActiveDDL();
}

void IscOdbcStatement::prepareStatement(const char* text)
{
    if (!statementHandle) {
        // A layout left from an earlier text (a DDL statement drops its handle) is not reused.
        inputSqlda.clearSqlda();
        outputSqlda.clearSqlda();
    }
    IscStatement::prepareStatement(text);
    describeInputParameters(this);

    std::string rewritten;
    std::vector<int> numbers;
    if (replacementArrayParamForStmtUpdate(text, inputSqlda, rewritten, numbers) > 0) {
        // Prepared again with "[1]" after the array columns; the new description replaces the
        // old one whole.
        freeStatementHandle();
        inputSqlda.clearSqlda();
        outputSqlda.clearSqlda();
        IscStatement::prepareStatement(rewritten.c_str());
        describeInputParameters(this);
    }
    inputSqlda.allocBuffer(this);

    // The flagged parameters send only the first element of the application's array text.
    int count = inputSqlda.getColumnCount();
    for (int number : numbers)
        if (number >= 1 && number <= count)
            inputSqlda.orgVar(number)->replaceForParamArray = true;
}

bool IscOdbcStatement::executeStatement()
{
    return IscStatement::execute();
}

bool IscOdbcStatement::executeProcedure()
{
    return IscStatement::executeProcedure();
}

void IscOdbcStatement::rollbackLocal()
{
    IscStatement::rollbackLocal();
}

void IscOdbcStatement::commitLocal()
{
    IscStatement::commitLocal();
}

ResultSet* IscOdbcStatement::executeQuery()
{
    if (outputSqlda.getColumnCount() <= 0)
        throw SQLError(STATE_ERROR, "statement is not a Select");
    IscStatement::execute();
    getMoreResults();
    return getResultSet();
}

bool IscOdbcStatement::executeMetaDataQuery()
{
    if (outputSqlda.getColumnCount() <= 0)
        throw SQLError(STATE_ERROR, "statement is not a Select");
    IscStatement::execute();
    return getMoreResults();
}

StatementMetaData* IscOdbcStatement::getStatementMetaDataIPD()
{
    if (!statementMetaDataIPD)
        statementMetaDataIPD = new IscStatementMetaData(this, &inputSqlda);
    return statementMetaDataIPD;
}

StatementMetaData* IscOdbcStatement::getStatementMetaDataIRD()
{
    if (!statementMetaDataIRD)
        statementMetaDataIRD = new IscStatementMetaData(this, &outputSqlda);
    return statementMetaDataIRD;
}

int IscOdbcStatement::getNumParams()
{
    return inputSqlda.getColumnCount() +
           (isActiveProcedure() ? outputSqlda.getColumnCount() : 0);
}

void IscOdbcStatement::drop()
{
    // A failure while closing (the autocommit commit) is reported after the statement has been
    // dropped all the same, so that the handle can be prepared again.
    try {
        IscStatement::close();
    } catch (...) {
        dropServerStatement();
        throw;
    }
    dropServerStatement();
}

void IscOdbcStatement::dropServerStatement()
{
    resultsCount = 0;
    resultsSequence = 0;
    freeStatementHandle();
    inputSqlda.clearSqlda();
    outputSqlda.clearSqlda();
    numberColumns = 0;
    // Without a server statement the statement is of no kind: nothing may take it for a
    // prepared one.
    typeStmt = stmtNone;
    openCursor = false;
}

Statement* IscOdbcStatement::getStatement()
{
    return static_cast<IscStatement*>(this);
}

}  // namespace MorvexLibrary
