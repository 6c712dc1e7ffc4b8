#pragma once

namespace MorvexLibrary {

// What the ODBC environment sees of the process-wide share: the number of connections in the
// multi-database transaction, and its end. Virtual operations in this order.
class EnvironmentShare {
public:
    virtual int getCountConnection() = 0;
    // 0 commits the multi-database transaction, 1 rolls it back, any other value does nothing.
    virtual void sqlEndTran(int operation) = 0;

protected:
    ~EnvironmentShare() = default;
};

}  // namespace MorvexLibrary
