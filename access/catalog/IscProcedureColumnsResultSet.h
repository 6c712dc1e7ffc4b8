#pragma once

// IscProcedureColumnsResultSet: the procedure-parameter catalog (SQLProcedureColumns). An
// ODBC 3 application gets 19 columns (PROCEDURE_CAT ... IS_NULLABLE) with the input parameters
// (COLUMN_TYPE 1) before the outputs (COLUMN_TYPE 4); an ODBC 2 application gets the first 13
// columns and the input parameters only. Two hidden columns (precision, description blob)
// serve the rewrite.

#include "access/catalog/IscMetaDataResultSet.h"
#include "access/catalog/IscSqlType.h"

namespace MorvexLibrary {

class IscProcedureColumnsResultSet : public IscMetaDataResultSet {
public:
    // The type record takes the application's ODBC version from the connection.
    explicit IscProcedureColumnsResultSet(IscDatabaseMetaData* metaData);
    ~IscProcedureColumnsResultSet() override;

    void getProcedureColumns(const char* catalog, const char* schemaPattern,
                             const char* procedurePattern, const char* columnPattern);
    bool nextFetch() override;

    std::string buildQuery(const char* catalog, const char* schemaPattern,
                           const char* procedurePattern, const char* columnPattern);

    // Decimal digits, radix, SQL_DATA_TYPE, SQL_DATETIME_SUB and CHAR_OCTET_LENGTH by type.
    virtual void adjustResults(IscSqlType& type);

    IscSqlType sqlType;
};

}  // namespace MorvexLibrary
