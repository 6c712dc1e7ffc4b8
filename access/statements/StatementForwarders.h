#pragma once

// The 34 Statement operations of a class that derives from IscStatement and from a second
// interface that is itself a Statement (PreparedStatement, InternalStatement, ...). Both
// Statement faces of such an object must answer alike, so the class overrides every operation
// once, forwarding to the IscStatement member of the same name; objectVersion answers 1.
// Placed in the public part of the class body.

#define MORVEX_ISC_STATEMENT_FORWARDERS                                                         \
    bool execute(const char* sql) override { return IscStatement::execute(sql); }             \
    ResultSet* executeQuery(const char* sql) override { return IscStatement::executeQuery(sql); } \
    long long getUpdateCount() override { return IscStatement::getUpdateCount(); }            \
    bool getMoreResults() override { return IscStatement::getMoreResults(); }                 \
    void setCursorName(const char* name) override { IscStatement::setCursorName(name); }      \
    void setEscapeProcessing(bool enable) override { IscStatement::setEscapeProcessing(enable); } \
    ResultSet* getResultSet() override { return IscStatement::getResultSet(); }               \
    int executeUpdate(const char* sql) override { return IscStatement::executeUpdate(sql); }  \
    int getMaxFieldSize() override { return IscStatement::getMaxFieldSize(); }                \
    int getMaxRows() override { return IscStatement::getMaxRows(); }                          \
    int getQueryTimeout() override { return IscStatement::getQueryTimeout(); }                \
    void cancel() override { IscStatement::cancel(); }                                        \
    void close() override { IscStatement::close(); }                                          \
    void setMaxFieldSize(int max) override { IscStatement::setMaxFieldSize(max); }            \
    void setMaxRows(int max) override { IscStatement::setMaxRows(max); }                      \
    void setQueryTimeout(int seconds) override { IscStatement::setQueryTimeout(seconds); }    \
    void clearResults() override { IscStatement::clearResults(); }                            \
    ResultSet* search(const char* text) override { return IscStatement::search(text); }       \
    int release() override { return IscStatement::release(); }                                \
    void addRef() override { IscStatement::addRef(); }                                        \
    bool isActiveSelect() override { return IscStatement::isActiveSelect(); }                 \
    bool isActiveSelectForUpdate() override { return IscStatement::isActiveSelectForUpdate(); } \
    bool isActiveProcedure() override { return IscStatement::isActiveProcedure(); }           \
    bool isActiveModify() override { return IscStatement::isActiveModify(); }                 \
    bool isActiveNone() override { return IscStatement::isActiveNone(); }                     \
    int objectVersion() override { return 1; }                                                \
    int getStmtPlan(void* buffer, int bufferLength, int* length) override                     \
    {                                                                                         \
        return IscStatement::getStmtPlan(buffer, bufferLength, length);                       \
    }                                                                                         \
    int getStmtType(void* buffer, int bufferLength, int* length) override                     \
    {                                                                                         \
        return IscStatement::getStmtType(buffer, bufferLength, length);                       \
    }                                                                                         \
    int getStmtInfoCountRecords(void* buffer, int bufferLength, int* length) override         \
    {                                                                                         \
        return IscStatement::getStmtInfoCountRecords(buffer, bufferLength, length);           \
    }                                                                                         \
    bool isActiveLocalTransaction() override { return IscStatement::isActiveLocalTransaction(); } \
    void setActiveLocalParamTransaction() override                                            \
    {                                                                                         \
        IscStatement::setActiveLocalParamTransaction();                                       \
    }                                                                                         \
    void delActiveLocalParamTransaction() override                                            \
    {                                                                                         \
        IscStatement::delActiveLocalParamTransaction();                                       \
    }                                                                                         \
    void declareLocalParamTransaction() override { IscStatement::declareLocalParamTransaction(); } \
    void switchTransaction(bool local) override { IscStatement::switchTransaction(local); }
