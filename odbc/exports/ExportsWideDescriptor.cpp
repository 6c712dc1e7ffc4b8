// Wide descriptor functions: the text fields of SQLGetDescFieldW and SQLSetDescFieldW, whose
// lengths count bytes, and the name of SQLGetDescRecW, whose lengths count characters. Other
// fields pass as they are. Text goes through the converters of the descriptor's connection.

#include "odbc/exports/ExportCalls.h"
#include "odbc/exports/WideText.h"

using namespace TessaleoLibrary;

namespace {

// SQLGetDescFieldW and SQLSetDescFieldW share this choice, so a field is read and written with the
// same conversion. SQL_COLUMN_NAME, listed for columns, is absent: the name is known here by its
// descriptor number.
bool textDescriptorField(int identifier)
{
    switch (identifier) {
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_SCHEMA_NAME:
    case SQL_DESC_CATALOG_NAME:
    case SQL_DESC_LABEL:
    case SQL_DESC_BASE_COLUMN_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
    case SQL_DESC_LITERAL_PREFIX:
    case SQL_DESC_LITERAL_SUFFIX:
    case SQL_DESC_LOCAL_TYPE_NAME:
    case SQL_DESC_NAME:
        return true;
    default:
        return false;
    }
}

}  // namespace

DURODE_EXPORT SQLRETURN SQLGetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                         SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                         SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return onDescriptor(DescriptorHandle, [&](OdbcDesc& descriptor) {
        // Value may point to a number or a pointer cell here, so it must not be treated as wide
        // text; its length goes to the handle method untested.
        if (!textDescriptorField(FieldIdentifier))
            return descriptor.sqlGetDescField(RecNumber, FieldIdentifier, Value, BufferLength,
                                              StringLength);
        if (BufferLength < 0)
            return refuseCall(descriptor, "HY090");
        // Value and StringLength are the application's; the handle method below sees the narrow
        // buffer and its length cell instead, and callWithResults carries the outcome back.
        WideResult<SQLINTEGER> out(static_cast<SQLWCHAR*>(Value), BufferLength, StringLength,
                                   true);
        return callWithResults(
            &descriptor, connectionConverters(descriptor.connection), true,
            [&] {
                return descriptor.sqlGetDescField(RecNumber, FieldIdentifier, out.narrow(),
                                                  out.room(), out.lengthCell());
            },
            out);
    });
}

DURODE_EXPORT SQLRETURN SQLSetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                         SQLSMALLINT FieldIdentifier, SQLPOINTER Value,
                                         SQLINTEGER BufferLength)
{
    return onDescriptor(DescriptorHandle, [&](OdbcDesc& descriptor) {
        // For fields that are not text, Value can hold an integer in the pointer itself, so it has
        // to be passed on without being read.
        if (!textDescriptorField(FieldIdentifier))
            return descriptor.sqlSetDescField(RecNumber, FieldIdentifier, Value, BufferLength);
        // The true marks BufferLength as bytes. There is no test for negative lengths before this,
        // unlike in the reading functions, because an input length may be SQL_NTS, which is
        // negative.
        WideArgument text(connectionConverters(descriptor.connection),
                          static_cast<SQLWCHAR*>(Value), BufferLength, true);
        // The refusal has to be looked at before the text is used; its state is reported on the
        // descriptor and the field is not set.
        if (text.refusal())
            return refuseCall(descriptor, text.refusal());
        // The length passed is that of the converted text, not BufferLength: "abc" in two-byte
        // units arrives as 6 bytes and, in a single-byte character set, leaves as 3.
        return descriptor.sqlSetDescField(RecNumber, FieldIdentifier, text.text(),
                                          text.length());
    });
}

// Reads several fields of one record at once. The name is the one text among them, so the other
// cells go to the handle method as they are.
DURODE_EXPORT SQLRETURN SQLGetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                       SQLWCHAR* Name, SQLSMALLINT BufferLength,
                                       SQLSMALLINT* StringLength, SQLSMALLINT* Type,
                                       SQLSMALLINT* SubType, SQLLEN* Length,
                                       SQLSMALLINT* Precision, SQLSMALLINT* Scale,
                                       SQLSMALLINT* Nullable)
{
    return onDescriptor(DescriptorHandle, [&](OdbcDesc& descriptor) {
        if (BufferLength < 0)
            return refuseCall(descriptor, "HY090");
        // The false makes both lengths count characters, unlike in SQLGetDescFieldW, where reading
        // the same name counts bytes.
        WideResult<SQLSMALLINT> name(Name, BufferLength, StringLength, false);
        return callWithResults(
            &descriptor, connectionConverters(descriptor.connection), true,
            [&] {
                // A repeated call passes the same Type, SubType, Length, Precision, Scale and
                // Nullable cells again, so this must stay a read without side effects.
                return descriptor.sqlGetDescRec(RecNumber, name.narrow(), name.room(),
                                                name.lengthCell(), Type, SubType, Length,
                                                Precision, Scale, Nullable);
            },
            name);
    });
}
