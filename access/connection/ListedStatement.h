#pragma once

namespace MorvexLibrary {

// What a connection needs from each statement listed on it: closing it when the connection
// closes, and ending its own declared transaction at an automatic commit or rollback. The
// statement classes implement it next to their Statement interface (IscStatement's `close` is
// the Statement operation of the same name). Never deleted through this interface.
class ListedStatement {
public:
    // Closes the cursor and the result sets.
    virtual void close() = 0;
    // Drops the server statement handle.
    virtual void freeStatementHandle() = 0;
    // An executed select whose cursor is open.
    virtual bool isActiveCursor() = 0;
    // The statement runs in a transaction of its own rather than the connection's.
    virtual bool isActiveLocalTransaction() = 0;
    // Its own transaction holds work that autocommit will not end.
    virtual bool hasPendingLocalWork() = 0;
    virtual void commitLocal() = 0;
    virtual void rollbackLocal() = 0;
    // The connection is closing: the statement forgets it and never touches it again.
    virtual void connectionClosed() = 0;

protected:
    ~ListedStatement() = default;
};

}  // namespace MorvexLibrary
