// The primary-key membership of one column.

#include "access/catalog/IscColumnKeyInfo.h"

#include <string>

#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

IscColumnKeyInfo::IscColumnKeyInfo(IscDatabaseMetaData* metaData) : IscMetaDataResultSet(metaData)
{
}

// Each call runs its own query over the indices, their segments and the relation constraints. Both
// names are compared with =, so neither works as a search pattern. A row comes back only when the
// field is a segment of a unique index that backs the PRIMARY KEY constraint of this relation.
bool IscColumnKeyInfo::getColumnKeyInfo(const char* relationName, const char* fieldName)
{
    std::string query =
        "select cast(idx.rdb$unique_flag as smallint) as unique_column\n"
        "  from rdb$indices idx\n"
        "  join rdb$index_segments seg on idx.rdb$index_name = seg.rdb$index_name\n"
        "                and seg.rdb$field_name = '";
    appendLiteral(query, fieldName);
    query +=
        "'\n"
        "  join rdb$relation_constraints relc on ( relc.rdb$index_name = idx.rdb$index_name\n"
        "                and relc.rdb$relation_name = idx.rdb$relation_name\n"
        "                and relc.rdb$constraint_type = 'PRIMARY KEY'\n"
        "                and idx.rdb$unique_flag = 1 and idx.rdb$relation_name = '";
    appendLiteral(query, relationName);
    query += "' )\n";
    prepareStatement(query.c_str());
    // An empty cursor skips the loop and gives false. A row that does not load is passed over, and
    // the first nonzero flag settles the answer.
    for (int row = 0; row < sqlda->getCountRowsStaticCursor(); ++row)
        if (sqlda->loadRowFromStaticCursor(row) && getNumber(1) != 0)
            return true;
    return false;
}

}  // namespace MorvexLibrary
