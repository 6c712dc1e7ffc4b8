#pragma once

// The fixed tables behind SQLGetFunctions and SQLGetInfo: the function identifiers the driver
// reports and the information items with their kinds and table values. initInfoTables turns
// them into the lookup arrays once, from a static initialiser when the library is loaded; the
// arrays never change afterwards.

#include <sql.h>
#include <sqlext.h>

namespace TessaleoLibrary {

// Driver-specific information types, answered by reports of the database.
constexpr int infoPageSizeText = 180;    // "PAGE_SIZE <n>\n"
constexpr int infoWalSettingsText = 181; // the write-ahead-log settings as text
constexpr int infoStatisticsRecord = 182;  // nine signed 64-bit counters
constexpr int statisticsRecordLength = 72;

// The identifiers reported, in their fixed order (6 and 16 stand twice): every function the
// library exports, so that a driver manager calls each of them rather than a substitute.
constexpr int supportedFunctionCount = 78;
extern const int supportedFunctionIds[supportedFunctionCount];

// SQL_API_ALL_FUNCTIONS: one flag per identifier below 100.
constexpr int functionsMapLength = 100;
extern SQLUSMALLINT functionsMap[functionsMapLength];
// SQL_API_ODBC3_ALL_FUNCTIONS: bit (id & 15) of word (id >> 4).
constexpr int functionsBitmapLength = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE;
extern SQLUSMALLINT functionsBitmap[functionsBitmapLength];

// Kinds of information items; how sqlGetInfo writes the answer.
enum InfoKind {
    infoUnknown = 0,          // a type the driver does not know
    infoText = 1,             // terminated text
    infoSmallInt = 2,         // SQLUSMALLINT
    infoInteger = 3,          // SQLUINTEGER (16-bit when the buffer length is 2)
    infoIntegerNoLength = 4,  // SQLUINTEGER, no length
};

// The table value of an item: text for kind 1, else a number. Types computed at run time carry
// the empty text or 0.
struct InfoValue {
    const char* text;
    SQLUINTEGER number;
};

struct InfoItem {
    int type;
    int kind;
    InfoValue value;
};

struct InfoEntry {
    int kind;
    InfoValue value;
};

// 185 rows (type 73 stands twice) and a row of zeros.
constexpr int infoItemCount = 185;
extern const InfoItem infoItemTable[infoItemCount + 1];

// The items by index: types 0 to 199 at their own slot, types 10000 to 10199 at type - 9800.
constexpr int infoItemIndexLength = 400;
constexpr int infoIndexSplit = 200;
extern InfoEntry infoItemIndex[infoItemIndexLength];

// The index slot of an information type, or -1 for a type outside both ranges.
int infoItemSlot(int infoType);

// Fills functionsMap, functionsBitmap and infoItemIndex from the tables (a later row of a type
// replaces an earlier one). Runs at load; running it again changes nothing.
void initInfoTables();

}  // namespace TessaleoLibrary
