#pragma once

// The statement interface of the server access layer: one dynamic-SQL statement on a connection.
// The order of the 34 virtual operations is fixed; there is no virtual destructor (the object ends
// with its last release()).

namespace MorvexLibrary {

class ResultSet;

class Statement {
public:
    virtual bool execute(const char* sql) = 0;
    virtual ResultSet* executeQuery(const char* sql) = 0;
    // Rows changed by the last execution (64-bit, as the server may count); -1 when the
    // statement has result columns.
    virtual long long getUpdateCount() = 0;
    // True once after an execution that produced result columns.
    virtual bool getMoreResults() = 0;
    virtual void setCursorName(const char* name) = 0;
    virtual void setEscapeProcessing(bool enable) = 0;
    // A new result set over the executed statement, owned by the caller (one reference).
    virtual ResultSet* getResultSet() = 0;
    virtual int executeUpdate(const char* sql) = 0;
    virtual int getMaxFieldSize() = 0;
    virtual int getMaxRows() = 0;
    virtual int getQueryTimeout() = 0;
    virtual void cancel() = 0;
    // Closes the result sets and ends an active select.
    virtual void close() = 0;
    virtual void setMaxFieldSize(int max) = 0;
    virtual void setMaxRows(int max) = 0;
    virtual void setQueryTimeout(int seconds) = 0;
    virtual void clearResults() = 0;
    virtual ResultSet* search(const char* searchString) = 0;
    // Deletes the statement when the count reaches 0; returns the new count.
    virtual int release() = 0;
    virtual void addRef() = 0;
    virtual bool isActiveSelect() = 0;
    virtual bool isActiveSelectForUpdate() = 0;
    virtual bool isActiveProcedure() = 0;
    virtual bool isActiveModify() = 0;
    virtual bool isActiveNone() = 0;
    virtual int objectVersion() = 0;
    // Statement information into the caller's buffer: 0 done, -1 the client call failed.
    // `length` receives the bytes of the answer (never more than bufferLength). A plan that
    // does not fit in the buffer is thrown as SQLError TRUNCATION_ERROR.
    virtual int getStmtPlan(void* buffer, int bufferLength, int* length) = 0;
    virtual int getStmtType(void* buffer, int bufferLength, int* length) = 0;
    virtual int getStmtInfoCountRecords(void* buffer, int bufferLength, int* length) = 0;
    virtual bool isActiveLocalTransaction() = 0;
    virtual void setActiveLocalParamTransaction() = 0;
    virtual void delActiveLocalParamTransaction() = 0;
    virtual void declareLocalParamTransaction() = 0;
    virtual void switchTransaction(bool local) = 0;

protected:
    ~Statement() = default;
};

}  // namespace MorvexLibrary
