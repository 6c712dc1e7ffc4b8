// The procedure catalog, and the test whether a procedure can be selected from: a selectable
// procedure (one with SUSPEND) sends its output message in more than one place of its BLR.

#include "access/catalog/IscProceduresResultSet.h"

#include <cstring>
#include <vector>

#include "access/connection/CQmDll.h"
#include "access/catalog/IscDatabaseMetaData.h"
#include "access/statements/IscBlob.h"
#include "access/statements/IscStatement.h"
#include "access/statements/Sqlda.h"

namespace MorvexLibrary {

namespace {

// Starts by closing the catalog literal that buildQuery opens, and stops before the from clause so
// that the BLR column can be added to the select list.
const char proceduresSelect[] =
    "' as varchar(255)) as procedure_cat,\n"
    "\tcast (proc.rdb$owner_name as varchar(31)) as procedure_schem,\n"
    "\tcast (proc.rdb$procedure_name as varchar(31)) as procedure_name,\n"
    "\tproc.rdb$procedure_inputs as num_input_params,\n"
    "\tproc.rdb$procedure_outputs as num_output_params,\n"
    "\t1 as num_result_sets,\n"
    "\tcast (NULL as varchar(255)) as remarks,\n"
    "\t1 as procedure_type,\n"
    "\tproc.rdb$description as remarks_blob\n";

// The leading comma continues the select list. Being added last, the BLR becomes column 10 and
// leaves the numbers of the other columns unchanged.
const char procedureBlrSelect[] = ", proc.rdb$procedure_blr\n";
const char proceduresFrom[] = "from rdb$procedures proc\n";
const char proceduresOrder[] = " order by proc.rdb$procedure_name";

constexpr int procedureSchemColumn = 2;
constexpr int inputsColumn = 4;
constexpr int outputsColumn = 5;
constexpr int remarksColumn = 7;
constexpr int remarksBlobColumn = 9;
constexpr int procedureBlrColumn = 10;
constexpr int shownColumns = 8;

constexpr int sendLinesOfSelectable = 2;

// Counts the printed lines that hold "blr_send", no further than needed.
void countSendLines(void* arg, ISC_SHORT, const char* line)
{
    // The pointer is the local counter of canSelectFromProcedure. A line adds at most one, however
    // often the text occurs in it, and counting stops at the threshold.
    int* count = static_cast<int*>(arg);
    if (*count < sendLinesOfSelectable && line && strstr(line, "blr_send"))
        ++*count;
}

}  // namespace

// The BLR is left out by default. A caller that wants canSelectFromProcedure has to set the flag
// before getProcedures, because the query is built there.
IscProceduresResultSet::IscProceduresResultSet(IscDatabaseMetaData* metaData)
    : IscMetaDataResultSet(metaData), withProcedureBlr(false)
{
}

IscProceduresResultSet::~IscProceduresResultSet() = default;

std::string IscProceduresResultSet::buildQuery(const char* catalog, const char* schemaPattern,
                                               const char* procedurePattern)
{
    std::string query("select cast( '");
    if (catalog && *catalog)
        appendLiteral(query, catalog);
    addString(query, proceduresSelect);
    if (withProcedureBlr)
        addString(query, procedureBlrSelect);
    addString(query, proceduresFrom);
    // The base text has no where clause, so the first condition actually added must open one. An
    // unchanged length shows that the schema pattern added nothing: with only a procedure pattern
    // that condition starts with " where ", with both it starts with " and ".
    size_t before = query.size();
    expandPattern(query, " where ", "proc.rdb$owner_name", schemaPattern);
    expandPattern(query, query.size() == before ? " where " : " and ", "proc.rdb$procedure_name",
                  procedurePattern);
    addString(query, proceduresOrder);
    return query;
}

void IscProceduresResultSet::getProcedures(const char* catalog, const char* schemaPattern,
                                           const char* procedurePattern)
{
    std::string query = buildQuery(catalog, schemaPattern, procedurePattern);
    prepareStatement(query.c_str());
    setColumnCount(shownColumns);
}

bool IscProceduresResultSet::nextFetch()
{
    if (!IscMetaDataResultSet::nextFetch())
        return false;
    applySchemaRule(procedureSchemColumn);
    // The server may hold NULL for a procedure without parameters; the application gets a count of
    // 0 instead.
    if (isNull(inputsColumn))
        setNumber(inputsColumn, 0);
    if (isNull(outputsColumn))
        setNumber(outputsColumn, 0);
    if (!isNull(remarksBlobColumn))
        convertBlobToString(remarksColumn, remarksBlobColumn);
    return true;
}

// Judges the current row, so a row must have been read first. Each missing prerequisite gives
// false rather than an error.
bool IscProceduresResultSet::canSelectFromProcedure()
{
    // The order of the tests matters: the column count is checked before isNull touches column 10,
    // which does not exist if the flag was set only after the query had run.
    if (!withProcedureBlr || !sqlda || !heldStatement ||
        sqlda->getColumnCount() < procedureBlrColumn || isNull(procedureBlrColumn))
        return false;
    // The stored row holds the BLR blob read whole when the row was stored.
    IscBlob* stored;
    // The column's data is a pointer to the blob object, not the BLR bytes. Copying it with memcpy
    // works whatever the alignment of the row buffer, and nothing here releases the blob.
    memcpy(&stored, sqlda->Var(procedureBlrColumn)->sqldata, sizeof stored);
    if (!stored)
        return false;
    int length = stored->length();
    if (length <= 0)
        return false;
    std::vector<char> blr(static_cast<size_t>(length));
    stored->getBytes(0, length, blr.data());

    int sendLines = 0;
    // The library calls countSendLines once per printed line before it returns, so a local counter
    // is enough. If nothing is printed the counter stays 0 and the answer is false.
    heldStatement->clientLibrary()->isc_print_blr()(blr.data(), countSendLines, &sendLines, 0);
    return sendLines >= sendLinesOfSelectable;
}

}  // namespace MorvexLibrary
