#pragma once

namespace MorvexLibrary {

// What the ODBC environment sees of an environment share: the number of connections in its
// multi-database transaction, its end, and the making of a share of its own for each
// environment. Virtual operations in this order.
class EnvironmentShare {
public:
    virtual int getCountConnection() = 0;
    // 0 commits the multi-database transaction, 1 rolls it back, any other value does nothing.
    virtual void sqlEndTran(int operation) = 0;
    // A new share with members and a multi-database transaction of its own, so that ending one
    // environment's transaction never ends another's; the declared transactions and the host
    // name stay process-wide. One reference for the caller.
    virtual EnvironmentShare* createShare() = 0;
    virtual void addRef() = 0;
    // A share made by createShare is destroyed with its last reference; the process-wide one
    // stays. Returns the new count.
    virtual int release() = 0;

protected:
    ~EnvironmentShare() = default;
};

}  // namespace MorvexLibrary
