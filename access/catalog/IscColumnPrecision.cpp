// The declared precision of one exact-numeric column.

#include "access/catalog/IscColumnPrecision.h"

#include <string>

#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

IscColumnPrecision::IscColumnPrecision(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData)
{
}

// A relation field names its domain in rdb$field_source and the precision is stored with the
// domain, hence the join. Both names are matched exactly, not as patterns.
int IscColumnPrecision::getColumnPrecision(const char* relationName, const char* fieldName)
{
    std::string query =
        "select cast(fld.rdb$field_precision as smallint) as column_precision\n"
        "  from rdb$relation_fields rfr\n"
        "  join rdb$fields fld on fld.rdb$field_name = rfr.rdb$field_source\n"
        " where rfr.rdb$relation_name = '";
    appendLiteral(query, relationName);
    query += "' and rfr.rdb$field_name = '";
    appendLiteral(query, fieldName);
    query += "'\n";
    prepareStatement(query.c_str());
    // The tests run in this order so that row 0 is loaded only when it exists and isNull looks at
    // a loaded row.
    if (sqlda->getCountRowsStaticCursor() < 1 || !sqlda->loadRowFromStaticCursor(0) || isNull(1))
        return 0;
    return static_cast<int>(getNumber(1));
}

}  // namespace MorvexLibrary
