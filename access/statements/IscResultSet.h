#pragma once

// IscResultSet: the cursor over the rows of one executed IscStatement, and the description of its
// columns (its IscStatementMetaData face).
//
// While open it holds one reference on its statement and is listed on it; closing it (the end of
// the rows, close(), or the last release()) unlists it, which closes the server cursor and runs
// the autocommit commit when it was the statement's last result set. A static cursor read into
// the statement's Sqlda stays readable after close.
//
// Reference counted: created with use count 1 for the caller. release() closes the result set
// before it deletes it, so a failure of that close reaches the caller of release(); the
// destructor itself never lets an exception escape. The statement stays referenced (not
// listed) from close until the result set is deleted, so the Sqlda never dangles.

#include <cstdint>

#include "access/statements/IscStatementMetaData.h"
#include "access/base/LinkedList.h"
#include "access/statements/ResultSet.h"
#include "access/values/Values.h"

namespace MorvexLibrary {

class IscStatement;
class Value;

class IscResultSet : public ResultSet, public IscStatementMetaData {
public:
    // cursorState values.
    static constexpr int cursorRowsetStart = 0;
    static constexpr int cursorAfterLast = 3;
    static constexpr int cursorBeforeFirst = 4;

    // A result set over the statement's result columns; null makes an empty one that a derived
    // class completes with initResultSet.
    explicit IscResultSet(IscStatement* statement);

    IscResultSet(const IscResultSet&) = delete;
    IscResultSet& operator=(const IscResultSet&) = delete;

    // ResultSet, in slot order.
    void close() override;
    int findColumn(const char* columnName) override;
    bool getBoolean(int index) override;
    bool getBoolean(const char* columnName) override;
    char getByte(int index) override;
    char getByte(const char* columnName) override;
    const char* getCursorName() override;
    DateTime getDate(int index) override;
    DateTime getDate(const char* columnName) override;
    double getDouble(int index) override;
    double getDouble(const char* columnName) override;
    float getFloat(int index) override;
    float getFloat(const char* columnName) override;
    int getInt(int index) override;
    int getInt(const char* columnName) override;
    long long getLong(int index) override;
    long long getLong(const char* columnName) override;
    StatementMetaData* getMetaData() override;
    short getShort(int index) override;
    short getShort(const char* columnName) override;
    const char* getString(int index) override;
    const char* getString(const char* columnName) override;
    SqlTime getTime(int index) override;
    SqlTime getTime(const char* columnName) override;
    TimeStamp getTimestamp(int index) override;
    TimeStamp getTimestamp(const char* columnName) override;
    bool next() override;
    bool wasNull() override;
    Blob* getBlob(int index) override;
    Blob* getBlob(const char* columnName) override;
    void setPosRowInSet(int position) override;
    int getPosRowInSet() override;
    intptr_t* getSqlDataOffsetPtr() override;
    bool readStaticCursor() override;
    bool nextFetch() override;
    void setCurrentRowInBufferStaticCursor(int row) override;
    void copyNextSqldaInBufferStaticCursor() override;
    void copyNextSqldaFromBufferStaticCursor() override;
    int getCountRowsStaticCursor() override;
    bool getDataFromStaticCursor(int column) override;
    bool nextFromProcedure() override;
    int release() override;
    void addRef() override;
    // Counts the columns of the result (also the answer of the metadata face).
    int getColumnCount() override;
    bool isBeforeFirst() override;
    bool isAfterLast() override;
    bool isCurrRowsetStart() override;
    bool isFirst() override;
    bool isLast() override;
    void beforeFirst() override;
    void afterLast() override;
    void currRowsetStart() override;
    bool first() override;
    bool last() override;
    int getRow() override;
    bool absolute(int row) override;
    bool relative(int rows) override;
    bool previous() override;
    void setFetchDirection(int direction) override;
    int getFetchDirection() override;
    int getFetchSize() override;
    int getType() override;
    bool rowUpdated() override;
    bool rowInserted() override;
    bool rowDeleted() override;
    void updateNull(int index) override;
    void updateBoolean(int index, bool value) override;
    void updateByte(int index, char value) override;
    void updateShort(int index, short value) override;
    void updateInt(int index, int value) override;
    void updateLong(int index, long long value) override;
    void updateFloat(int index, float value) override;
    void updateDouble(int index, double value) override;
    void updateString(int index, const char* value) override;
    void updateBytes(int index, int length, const void* bytes) override;
    void updateDate(int index, DateTime value) override;
    void updateTime(int index, SqlTime value) override;
    void updateTimeStamp(int index, TimeStamp value) override;
    void updateBlob(int index, Blob* value) override;
    void updateNull(const char* columnName) override;
    void updateBoolean(const char* columnName, bool value) override;
    void updateByte(const char* columnName, char value) override;
    void updateShort(const char* columnName, short value) override;
    void updateInt(const char* columnName, int value) override;
    void updateLong(const char* columnName, long long value) override;
    void updateFloat(const char* columnName, float value) override;
    void updateDouble(const char* columnName, double value) override;
    void updateString(const char* columnName, const char* value) override;
    void updateBytes(const char* columnName, int length, const void* bytes) override;
    void updateDate(const char* columnName, DateTime value) override;
    void updateTime(const char* columnName, SqlTime value) override;
    void updateTimeStamp(const char* columnName, TimeStamp value) override;
    void updateBlob(const char* columnName, Blob* value) override;
    void insertRow() override;
    void updateRow() override;
    void deleteRow() override;
    void refreshRow() override;
    void cancelRowUpdates() override;
    void moveToInsertRow() override;
    void moveToCurrentRow() override;
    Statement* getStatement() override;
    int objectVersion() override;

    // IscResultSet's own virtual operations, in slot order.
    ~IscResultSet() override;
    // Binds the result set to a statement: one reference on it, its result columns.
    virtual void initResultSet(IscStatement* statement);
    virtual void freeHTML(const char* html);
    virtual const char* genHTML(const char* series, const char* type, int genHeaders);
    // The value of the column on the current row (value path); sets wasNull.
    virtual Value* getValue(int index);
    virtual Value* getValue(const char* columnName);
    virtual void setNull(int index);
    virtual void updateText(int index, const char* value);
    // As readStaticCursor, but each row comes from the virtual nextFetch (catalog rewrites).
    virtual bool readFromSystemCatalog();

    int numberColumns;
    int useCount;
    Values values;            // one per column, for the value path
    char** conversions;       // getString texts, one slot per column, owned
    bool valueWasNull;        // the last value read was NULL
    bool procedureDelivered;
    LinkedList blobs;         // Blob* handed out by getBlob, one reference each
    int posRowInSet;
    intptr_t sqlDataOffset;
    int cursorState;
    // One reference on the statement from initResultSet until destruction, so that its Sqlda
    // (and a static cursor read into it) outlives close(); `statement` is null once closed.
    IscStatement* heldStatement;

protected:
    // Throws SQLError -5 "resultset is not active" once the result set is closed.
    void requireActive();
    // Releases the blobs and frees the texts handed out for the current row.
    void releaseRowData();
    [[noreturn]] static void notYetImplemented();
};

}  // namespace MorvexLibrary
