#pragma once

// IscProceduresResultSet: the procedure catalog (SQLProcedures). Eight columns: PROCEDURE_CAT,
// PROCEDURE_SCHEM, PROCEDURE_NAME, NUM_INPUT_PARAMS, NUM_OUTPUT_PARAMS, NUM_RESULT_SETS,
// REMARKS, PROCEDURE_TYPE; the description blob and, with `withProcedureBlr`, the procedure's
// BLR follow as hidden columns 9 and 10.
//
// The connection's procedure test sets `withProcedureBlr` and asks canSelectFromProcedure on
// the first row.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscProceduresResultSet : public IscMetaDataResultSet {
public:
    explicit IscProceduresResultSet(IscDatabaseMetaData* metaData);
    ~IscProceduresResultSet() override;

    void getProcedures(const char* catalog, const char* schemaPattern,
                       const char* procedurePattern);
    bool nextFetch() override;

    std::string buildQuery(const char* catalog, const char* schemaPattern,
                           const char* procedurePattern);

    // True when the procedure of the current row returns rows: its BLR (hidden column 10,
    // needs `withProcedureBlr`), as the client library prints it, has at least two lines with
    // "blr_send". False without the BLR, or when the library cannot print it.
    bool canSelectFromProcedure();

    bool withProcedureBlr;
};

}  // namespace MorvexLibrary
