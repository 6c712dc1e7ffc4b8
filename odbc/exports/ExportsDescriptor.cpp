// Exported descriptor functions: the fields and records of a descriptor, the copy of one
// descriptor into another, and the freeing of descriptors the application allocated.

#include "odbc/exports/ExportHandles.h"
#include "odbc/handles/SafeThread.h"

using namespace TessaleoLibrary;

namespace {

// Runs `call` on the descriptor under its connection's guard.
template <typename Call>
SQLRETURN onDescriptor(SQLHDESC handle, Call&& call)
{
    // Without an object there is nowhere to post a record, so null is answered by the return code
    // alone.
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcDesc* descriptor = asDescriptor(handle);
    return exportCall(descriptor, [&] {
        // A descriptor has no guard of its own: it shares its connection's, which keeps calls on
        // the connection and its other descriptors from changing it meanwhile.
        SafeConnectThread guard(descriptor->connection);
        return call(*descriptor);
    });
}

}  // namespace

namespace TessaleoLibrary {

// Takes one of two paths by the descriptor's kind: an implicit one stays alive and receives the
// error record, an application's own is deleted under the connection's guard. After success the
// handle is dead and must not be used again.
SQLRETURN freeDescriptor(SQLHDESC handle)
{
    if (!handle)
        return SQL_INVALID_HANDLE;
    OdbcDesc* descriptor = asDescriptor(handle);
    if (descriptor->descType != odtApplication) {
        // A statement's implicit descriptor lives as long as its statement.
        return onDescriptor(handle, [&](OdbcDesc& implicitOne) {
            // Drops the records of earlier calls, so that HY017 is the one the application finds.
            implicitOne.clearErrors();
            return implicitOne.sqlReturn(
                SQL_ERROR, "HY017", "Invalid use of an automatically allocated descriptor handle");
        });
    }
    // Copied out before the delete, since the guard and exportCall still need the connection when
    // the descriptor no longer exists.
    OdbcConnection* connection = descriptor->connection;
    // Failures are recorded on the connection and not on the descriptor, which may already be gone
    // when the record is posted.
    return exportCall(connection, [&] {
        SafeConnectThread guard(connection);
        // The guard is declared before this line and released after it, so the destructor runs
        // entirely under the guard.
        delete descriptor;
        return SQL_SUCCESS;
    });
}

}  // namespace TessaleoLibrary

DURODE_EXPORT SQLRETURN SQLGetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                        SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                        SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return onDescriptor(DescriptorHandle, [&](OdbcDesc& descriptor) {
        // What is written to Value, a number, a pointer or text, depends on FieldIdentifier, so
        // the buffer must suit the field asked for.
        return descriptor.sqlGetDescField(RecNumber, FieldIdentifier, Value, BufferLength,
                                          StringLength);
    });
}

DURODE_EXPORT SQLRETURN SQLSetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                        SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                        SQLINTEGER BufferLength)
{
    return onDescriptor(DescriptorHandle, [&](OdbcDesc& descriptor) {
        // Depending on the field, Value is an address or a number carried in the pointer itself,
        // so it must not be dereferenced here.
        return descriptor.sqlSetDescField(RecNumber, FieldIdentifier, Value, BufferLength);
    });
}

DURODE_EXPORT SQLRETURN SQLGetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                      SQLCHAR* Name, SQLSMALLINT BufferLength,
                                      SQLSMALLINT* StringLength, SQLSMALLINT* Type,
                                      SQLSMALLINT* SubType, SQLLEN* Length,
                                      SQLSMALLINT* Precision, SQLSMALLINT* Scale,
                                      SQLSMALLINT* Nullable)
{
    return onDescriptor(DescriptorHandle, [&](OdbcDesc& descriptor) {
        return descriptor.sqlGetDescRec(RecNumber, Name, BufferLength, StringLength, Type,
                                        SubType, Length, Precision, Scale, Nullable);
    });
}

DURODE_EXPORT SQLRETURN SQLSetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                      SQLSMALLINT Type, SQLSMALLINT SubType, SQLLEN Length,
                                      SQLSMALLINT Precision, SQLSMALLINT Scale, SQLPOINTER Data,
                                      SQLLEN* StringLength, SQLLEN* Indicator)
{
    return onDescriptor(DescriptorHandle, [&](OdbcDesc& descriptor) {
        // Data, StringLength and Indicator are deferred addresses in ODBC: they are used when data
        // moves later, so the application's buffers must outlive this call.
        return descriptor.sqlSetDescRec(RecNumber, Type, SubType, Length, Precision, Scale, Data,
                                        StringLength, Indicator);
    });
}

DURODE_EXPORT SQLRETURN SQLCopyDesc(SQLHDESC SourceDescHandle, SQLHDESC TargetDescHandle)
{
    // Either handle being null refuses the copy before anything is touched, and no record is
    // posted on the other one.
    if (!SourceDescHandle || !TargetDescHandle)
        return SQL_INVALID_HANDLE;
    OdbcDesc* source = asDescriptor(SourceDescHandle);
    OdbcDesc* target = asDescriptor(TargetDescHandle);
    // The target receives the record of a failure, since it is the descriptor being changed.
    return exportCall(target, [&] {
        SafeConnectThread guard(source->connection);
        // The assignment takes the source as a pointer, so this is an operator of OdbcDesc and not
        // the plain copy of one object to another; its result becomes the return code.
        return *target = source;
    });
}
