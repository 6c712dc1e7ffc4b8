#pragma once

// TypesResultSet: the type-information result set (SQLGetTypeInfo). It runs no query: its 22
// rows are a copy of a fixed table, adjusted for the application's ODBC version (the codes of
// the date and time types) and for the bytes per character of the database's default character
// set (the sizes of the character types), and ordered by DATA_TYPE as ODBC requires (so the
// order of the date and time rows follows the version too). Rows are read one by one through
// nextFetch; the XSQLVARs hold each column's offset in the row as their data address and the
// data offset (getSqlDataOffsetPtr) the address of the current row, so a reader finds a value
// at sqldata + data offset. The indicators are real addresses into the set's own slots.
//
// Each result set has its own copy of the table, so sets of different connections or ODBC
// versions open at the same time keep their own codes and sizes.

#include "access/statements/Sqlda.h"
#include "access/statements/IscResultSet.h"

namespace MorvexLibrary {

class TypesResultSet : public IscResultSet {
public:
    static constexpr int rowCount = 22;
    static constexpr int rowLength = 180;
    static constexpr int columnCount = 19;

    // `dataType` 0 asks for every type.
    TypesResultSet(int dataType, int odbcVersion, int bytesPerCharacter);
    ~TypesResultSet() override;

    // The value path keeps no rows: always false.
    bool next() override;
    // Moves to the next row to return; false when there is none.
    bool nextFetch() override;
    int objectVersion() override;

    // The index of the first row whose DATA_TYPE is requestedType, or -1.
    int findType();
    // Address of table row `row` (0-based); the row before row 0 for -1.
    intptr_t rowAddress(int row) const;

    int requestedType;
    int rowCounter;
    Sqlda typesSqlda;
    alignas(4) short indicatorSlots[columnCount * 2];  // one 4-byte slot per column
    alignas(8) char typeInfoTable[rowCount][rowLength];

private:
    void describeColumns();
    void setIndicators(const char* row);
};

}  // namespace MorvexLibrary
