#pragma once

// What the prepared and the ODBC-layer statements share about input parameters: describing them
// into the statement's input XSQLDA, finding the parameter markers of a text, and the
// array-parameter rewrite of texts whose unnamed ARRAY parameters compare with an earlier
// parameter's column.

#include <string>
#include <vector>

#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class IscStatement;

// isc_dsql_describe_bind into the statement's input XSQLDA, again into a larger area when the
// server has more parameters than it holds. A failure throws SQLError from the status vector.
void describeInputParameters(IscStatement* statement);

// Offsets of the parameter markers of the text, in text order: every "?" outside string
// literals, quoted identifiers and comments. An unterminated literal, identifier or comment runs
// to the end of the text.
std::vector<int> parameterMarkers(const char* sql);

// The array-parameter rewrite. An input parameter of type ARRAY without a name (sqlname_length
// 0) whose marker follows "name =" borrows the names (sqlname, relname) of the first earlier
// parameter of that name (case-insensitive), and "[1]" is inserted after the name in the text
// (after the closing quote of a quoted name), so that the parameter compares with the array's
// first element. Returns the number of replacements; when it is above 0, `rewritten` holds the
// new text and `numbers` the 1-based numbers of the replaced parameters, in order. Names are
// borrowed even when nothing is replaced. Markers inside literals, identifiers or comments are
// not parameters; a parameter without a marker, or whose marker has no "=" before it (after the
// previous marker), takes no part.
int replacementArrayParamForStmtUpdate(const char* sql, XSQLDA* sqlda, std::string& rewritten,
                                       std::vector<int>& numbers);

}  // namespace MorvexLibrary
