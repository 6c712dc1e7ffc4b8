#pragma once

// IscCrossReferenceResultSet: the foreign-key catalog (SQLForeignKeys). Fourteen columns:
// PKTABLE_CAT, PKTABLE_SCHEM, PKTABLE_NAME, PKCOLUMN_NAME, FKTABLE_CAT, FKTABLE_SCHEM,
// FKTABLE_NAME, FKCOLUMN_NAME, KEY_SEQ, UPDATE_RULE, DELETE_RULE, FK_NAME, PK_NAME,
// DEFERRABILITY; two more (the stored update and delete rule texts) serve the rewrite.

#include "access/catalog/IscMetaDataResultSet.h"

namespace MorvexLibrary {

class IscCrossReferenceResultSet : public IscMetaDataResultSet {
public:
    explicit IscCrossReferenceResultSet(IscDatabaseMetaData* metaData);
    ~IscCrossReferenceResultSet() override;

    // The catalog arguments are ignored; schemas and tables are search patterns.
    void getCrossReference(const char* primaryCatalog, const char* primarySchema,
                           const char* primaryTable, const char* foreignCatalog,
                           const char* foreignSchema, const char* foreignTable);
    bool nextFetch() override;

    std::string buildQuery(const char* primarySchema, const char* primaryTable,
                           const char* foreignSchema, const char* foreignTable);

    // Equal while both texts have characters, and each ends there (NUL or blank), so the blank
    // padding of CHAR columns is ignored.
    static bool stringEqual(const char* a, const char* b);
    // The ODBC rule code of a stored rule text: CASCADE 0, RESTRICT 1, SET NULL 2,
    // SET DEFAULT 4, anything else (NO ACTION, empty) 3.
    static int getRule(const char* rule);
};

}  // namespace MorvexLibrary
