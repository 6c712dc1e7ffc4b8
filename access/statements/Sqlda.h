#pragma once

// Sqlda: one XSQLDA of a statement (result columns or parameters) with the single row buffer that
// every XSQLVAR's data and indicator pointers aim into, a copy of each column's attributes as the
// server described them (CAttrSqlVar), and the client-side static cursor of a result set.
//
// Life cycle: prepare or describe into the XSQLDA (operator XSQLDA*), checkOverflow and describe
// again when it reports true, then allocBuffer. Metadata answers always come from the described
// attributes, never from an XSQLVAR that a conversion has retyped.
//
// Indexes: Var, orgVar and every column getter take 1-based column numbers and throw SQLError -5
// for a number outside the laid-out columns; setValue takes a 0-based parameter index;
// findColumn returns a 0-based index or -1.
//
// Ownership: the heap XSQLDA (after an overflow), the row buffer, the offsets, the attributes and
// the static cursor belong to the Sqlda and live until clearSqlda or destruction. A new layout
// (allocBuffer after a new description, checkOverflow) deletes the static cursor first, since its
// rows follow the old layout.

#include <functional>

#include "access/connection/IscApi.h"

namespace MorvexLibrary {

class CAttrArray;
class CDataStaticCursor;
class IscStatement;
class Value;

// One column as the server described it, kept apart from the XSQLVAR that the driver retypes.
class CAttrSqlVar {
public:
    CAttrSqlVar();
    ~CAttrSqlVar();
    CAttrSqlVar(const CAttrSqlVar&) = delete;
    CAttrSqlVar& operator=(const CAttrSqlVar&) = delete;

    short sqltype;
    short sqlscale;
    short sqlsubtype;       // character-set id for text columns
    short sqllen;
    // Descriptor of an ARRAY column (owned), loaded when the row is laid out; null for other
    // columns and for array columns that are not named or not described.
    CAttrArray* array;
    XSQLVAR* sqlvar;        // the XSQLVAR this column describes
    bool replaceForParamArray;
};

class Sqlda {
public:
    static constexpr int inlineColumns = 20;
    // Longest text a parameter's 16-bit sqllen can describe.
    static constexpr int maxTextParameterLength = 32767;

    Sqlda();
    ~Sqlda();
    Sqlda(const Sqlda&) = delete;
    Sqlda& operator=(const Sqlda&) = delete;

    // Life cycle and layout.
    void init();
    // When the server described more columns than the XSQLDA holds: a heap XSQLDA for all of them
    // replaces the current one and the result is true (describe again). Else false.
    bool checkOverflow();
    // Lays out the row for the current description (once; nothing when already laid out), and
    // asks the server, in the statement's transaction, for the descriptor of each ARRAY column
    // that names its table and column (a column it does not describe keeps none).
    // Throws SQLError -4 for a zero-sized column and -5 when the XSQLDA holds fewer XSQLVARs than
    // described; after a failure no row is laid out, every sqldata and sqlind is null and the
    // next call lays out again.
    void allocBuffer(IscStatement* statement);
    // The descriptor loaded for the array column of this XSQLVAR, or null.
    const CAttrArray* describedArray(const XSQLVAR* var) const;
    void deleteSqlda();
    void remove();
    void clearSqlda();
    operator XSQLDA*() { return sqlda; }
    XSQLVAR* Var(int index);
    CAttrSqlVar* orgVar(int index);

    // Column information (1-based), from the described attributes.
    int getColumnCount();
    const char* getColumnName(int index);
    const char* getColumnLabel(int index);
    const char* getTableName(int index);
    const char* getOwnerName(int index);
    int findColumn(const char* name);
    int getColumnType(int index, int& realType);
    const char* getColumnTypeName(int index);
    int getPrecision(int index);
    int getColumnDisplaySize(int index);
    // Bytes of the longest value: text in the connection's character set, else the display size.
    int getOctetLength(int index);
    int getScale(int index);
    int getNumPrecRadix(int index);
    bool isNullable(int index);
    int getSubType(int index);
    int isBlobOrArray(int index);

    // The same answers for one attribute record.
    static int getSqlType(const CAttrSqlVar* var, int& realType);
    static const char* getSqlTypeName(const CAttrSqlVar* var);
    static int getSqlPrecision(const CAttrSqlVar* var);
    static int getSqlDisplaySize(const CAttrSqlVar* var);
    static int getSqlOctetLength(const CAttrSqlVar* var);

    // Row access on the current row (1-based). Writes never go past the column's room in the row.
    bool isNull(int index);
    void setNull(int index);
    short getShort(int index);
    int getInt(int index);
    char* getText(int index, int& length);
    char* getVarying(int index, int& length);
    void updateShort(int index, short value);
    void updateInt(int index, int value);
    void updateText(int index, const char* value);
    void updateVarying(int index, const char* value);

    // Parameter binding: binds the value to input XSQLVAR `index` (0-based) without copying it;
    // the value must stay alive and unchanged until the statement has executed.
    void setValue(int index, Value* value, IscStatement* statement);
    void setBlob(XSQLVAR* var, Value* value, IscStatement* statement);
    void setArray(XSQLVAR* var, Value* value, IscStatement* statement);

    // Static cursor. initStaticCursor replaces any cursor by an empty one whose first slot the
    // XSQLVARs now point at; the row must be laid out.
    void initStaticCursor(IscStatement* statement);
    void addRowSqldaInBufferStaticCursor();
    // Stores the row buffer as the next stored row (an existing row; false when there is none).
    bool copyNextSqldaInBufferStaticCursor();
    // Loads the next stored row into the row buffer; false when there is none.
    bool copyNextSqldaFromBufferStaticCursor();
    // Positions before 0-based row n; false (position unchanged) unless 0 <= n <= rows stored.
    bool setCurrentRowInBufferStaticCursor(int row);
    int getCountRowsStaticCursor();
    void restoreOrgAdressFieldsStaticCursor();
    void saveCurrentSqldaToBuffer();
    void restoreBufferToCurrentSqlda();
    // Loads stored row `row` (0-based) into the row buffer; false when it is not stored. The
    // stored row is never changed.
    bool loadRowFromStaticCursor(int row);
    // Reads every row into a new static cursor: `fetchRow` fetches one row through the XSQLVARs
    // and returns false at the end (a failure is thrown). The XSQLVARs point back at the row
    // buffer on every exit, failure included; on success the buffer holds row 0. Returns the
    // rows stored.
    int fillStaticCursor(IscStatement* statement, const std::function<bool()>& fetchRow);

    CDataStaticCursor* dataStaticCursor;   // owned; null until a static cursor is built
    int lengthBufferRows;                  // bytes of one row (data area and indicator slots)
    int* offsetSqldata;                    // data offset of each column in a row, owned
    int indicatorsOffset;                  // offset of the first 4-byte indicator slot
    XSQLDA* sqlda;                         // inlineSqlda, or a heap XSQLDA after an overflow
    alignas(XSQLDA) char inlineSqlda[XSQLDA_LENGTH(inlineColumns)];
    char* buffer;                          // one row, owned
    CAttrSqlVar* orgsqlvar;                // one per laid-out column, owned
    bool needsBuffer;                      // the next allocBuffer lays out anew

private:
    void deleteStaticCursor();
    void deleteLayout();
    void clearDataPointers();
    int laidOutColumn(int index);
    void writeBlobParameter(XSQLVAR* var, Value* value, IscStatement* statement);
    static CAttrArray* describeArray(IscStatement* statement, const XSQLVAR* var);

    int countOrgVars;                      // columns of the current layout
};

}  // namespace MorvexLibrary
