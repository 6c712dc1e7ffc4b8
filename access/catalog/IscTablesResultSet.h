#pragma once

// IscTablesResultSet: the table catalog (SQLTables) over rdb$relations, with the ODBC
// enumeration forms: the catalog list (catalog "%"), the schema list (schema "%") and the
// table-type list (the one table type "%"), each with every other argument empty.
//
// Five columns: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS. The ordinary query
// selects three more that serve the rewrite (system flag, view BLR, description blob).

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscTablesResultSet : public IscMetaDataResultSet {
public:
    // listMode values.
    static constexpr int listNone = 0;
    static constexpr int listNames = 2;   // catalog or schema list: rows served as fetched
    static constexpr int listTypes = 3;   // table-type list: one row fetched, served three times

    explicit IscTablesResultSet(IscDatabaseMetaData* metaData);
    ~IscTablesResultSet() override;

    void getTables(const char* catalog, const char* schemaPattern, const char* tablePattern,
                   int typeCount, const char** types);
    bool nextFetch() override;

    // The query getTables runs for these arguments; sets listMode.
    std::string buildQuery(const char* catalog, const char* schemaPattern,
                           const char* tablePattern, int typeCount, const char** types);

    int listMode;
    int listRow;    // rows returned so far

private:
    bool nextTypeListRow();

    // The one fetched row of the table-type list, column by column (data bytes, indicator).
    std::string savedData[5];
    short savedIndicator[5];
};

}  // namespace MorvexLibrary
