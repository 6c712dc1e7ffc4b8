// The statements and descriptors of a connection: making them, their lists, and their end.

#include "access/SQLException.h"
#include "odbc/handles/OdbcConnection.h"
#include "odbc/handles/OdbcDesc.h"
#include "odbc/handles/OdbcStatement.h"

namespace TessaleoLibrary {

namespace {

// Unlinks `handle` from the list at `head` (chained through OdbcObject::next).
template <typename Handle>
void unlink(Handle*& head, Handle* handle)
{
    if (!head)
        return;
    if (head == handle) {
        head = static_cast<Handle*>(handle->next);
        handle->next = nullptr;
        return;
    }
    for (OdbcObject* link = head; link->next; link = link->next)
        if (link->next == handle) {
            link->next = handle->next;
            handle->next = nullptr;
            return;
        }
}

}  // namespace

SQLRETURN OdbcConnection::allocChildHandle(int handleType, SQLHANDLE* outputHandle)
{
    // A statement needs its server connection when it is made; so does the descriptor that an
    // application puts in place of a statement's.
    if (!connected || !connection)
        return sqlReturn(SQL_ERROR, "08003", "Connection does not exist");
    if (handleType == SQL_HANDLE_STMT) {
        OdbcStatement* statement;
        try {
            statement = new OdbcStatement(this, statementNumber);
        } catch (MorvexLibrary::SQLException& exception) {
            postError("HY000", exception);
            return SQL_ERROR;
        }
        ++statementNumber;
        statement->next = statements;
        statements = statement;
        *outputHandle = static_cast<SQLHANDLE>(static_cast<OdbcObject*>(statement));
        return sqlSuccess();
    }
    OdbcDesc* descriptor = allocDescriptor(odtApplication);
    descriptor->allocType = SQL_DESC_ALLOC_USER;
    *outputHandle = static_cast<SQLHANDLE>(static_cast<OdbcObject*>(descriptor));
    return sqlSuccess();
}

OdbcDesc* OdbcConnection::allocDescriptor(OdbcDescType type)
{
    OdbcDesc* descriptor = new OdbcDesc(type, this);
    descriptor->next = descriptors;
    descriptors = descriptor;
    return descriptor;
}

void OdbcConnection::statementDeleted(OdbcStatement* statement)
{
    unlink(statements, statement);
}

void OdbcConnection::descriptorDeleted(OdbcDesc* descriptor)
{
    for (OdbcObject* handle = statements; handle; handle = handle->next)
        static_cast<OdbcStatement*>(handle)->descriptorDeleted(descriptor);
    unlink(descriptors, descriptor);
}

void OdbcConnection::descriptorRecordsRemoved(OdbcDesc* descriptor)
{
    for (OdbcObject* handle = statements; handle; handle = handle->next)
        static_cast<OdbcStatement*>(handle)->dropBindings(descriptor);
}

void OdbcConnection::releaseHandles()
{
    // A statement unlinks itself and deletes its implicit descriptors, which unlink themselves.
    while (statements)
        delete statements;
    while (descriptors)
        delete descriptors;
}

}  // namespace TessaleoLibrary
