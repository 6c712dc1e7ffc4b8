#pragma once

// The cursor over the rows of an executed statement. Two readers use it: the value path (`next`
// and the typed getters, column numbers 1-based) and the ODBC path, which reads rows straight
// from the statement's row buffer (`nextFetch`, `nextFromProcedure`) or from the client-side
// static cursor. The order of the 102 virtual operations is fixed; there is no virtual destructor
// (the object ends with its last release()).

#include <cstdint>

#include "access/values/DateTime.h"
#include "access/values/SqlTime.h"
#include "access/values/TimeStamp.h"

namespace MorvexLibrary {

class Blob;
class Statement;
class StatementMetaData;

class ResultSet {
public:
    // Ends the cursor: blobs and texts handed out are freed, the statement is told. Closing
    // again does nothing.
    virtual void close() = 0;
    // The 1-based column of that name (case ignored).
    virtual int findColumn(const char* columnName) = 0;
    virtual bool getBoolean(int index) = 0;
    virtual bool getBoolean(const char* columnName) = 0;
    virtual char getByte(int index) = 0;
    virtual char getByte(const char* columnName) = 0;
    virtual const char* getCursorName() = 0;
    virtual DateTime getDate(int index) = 0;
    virtual DateTime getDate(const char* columnName) = 0;
    virtual double getDouble(int index) = 0;
    virtual double getDouble(const char* columnName) = 0;
    virtual float getFloat(int index) = 0;
    virtual float getFloat(const char* columnName) = 0;
    virtual int getInt(int index) = 0;
    virtual int getInt(const char* columnName) = 0;
    virtual long long getLong(int index) = 0;
    virtual long long getLong(const char* columnName) = 0;
    virtual StatementMetaData* getMetaData() = 0;
    virtual short getShort(int index) = 0;
    virtual short getShort(const char* columnName) = 0;
    // Text valid until the next row or close.
    virtual const char* getString(int index) = 0;
    virtual const char* getString(const char* columnName) = 0;
    virtual SqlTime getTime(int index) = 0;
    virtual SqlTime getTime(const char* columnName) = 0;
    virtual TimeStamp getTimestamp(int index) = 0;
    virtual TimeStamp getTimestamp(const char* columnName) = 0;
    virtual bool next() = 0;
    virtual bool wasNull() = 0;
    // A blob kept by the result set until the next row or close; the caller does not release it.
    virtual Blob* getBlob(int index) = 0;
    virtual Blob* getBlob(const char* columnName) = 0;
    virtual void setPosRowInSet(int position) = 0;
    virtual int getPosRowInSet() = 0;
    // The pointer-sized data-offset cell that the conversions add to the bound addresses.
    virtual intptr_t* getSqlDataOffsetPtr() = 0;
    // Reads every row into the client-side static cursor; row 0 is then in the row buffer.
    virtual bool readStaticCursor() = 0;
    // Fetches one row into the row buffer; false (and the result set closed) at the end.
    virtual bool nextFetch() = 0;
    // Positions the static cursor before the 0-based row.
    virtual void setCurrentRowInBufferStaticCursor(int row) = 0;
    // Stores the row buffer as the next row of the static cursor.
    virtual void copyNextSqldaInBufferStaticCursor() = 0;
    // Copies the next stored row into the row buffer.
    virtual void copyNextSqldaFromBufferStaticCursor() = 0;
    virtual int getCountRowsStaticCursor() = 0;
    // Loads the stored row at the rowset position into the row buffer; false outside the rows.
    virtual bool getDataFromStaticCursor(int column) = 0;
    // True once: the output row of an executed procedure is in the row buffer.
    virtual bool nextFromProcedure() = 0;
    virtual int release() = 0;
    virtual void addRef() = 0;
    virtual int getColumnCount() = 0;
    virtual bool isBeforeFirst() = 0;
    virtual bool isAfterLast() = 0;
    virtual bool isCurrRowsetStart() = 0;
    virtual bool isFirst() = 0;
    virtual bool isLast() = 0;
    virtual void beforeFirst() = 0;
    virtual void afterLast() = 0;
    virtual void currRowsetStart() = 0;
    virtual bool first() = 0;
    virtual bool last() = 0;
    virtual int getRow() = 0;
    virtual bool absolute(int row) = 0;
    virtual bool relative(int rows) = 0;
    virtual bool previous() = 0;
    virtual void setFetchDirection(int direction) = 0;
    virtual int getFetchDirection() = 0;
    virtual int getFetchSize() = 0;
    virtual int getType() = 0;
    virtual bool rowUpdated() = 0;
    virtual bool rowInserted() = 0;
    virtual bool rowDeleted() = 0;
    virtual void updateNull(int index) = 0;
    virtual void updateBoolean(int index, bool value) = 0;
    virtual void updateByte(int index, char value) = 0;
    virtual void updateShort(int index, short value) = 0;
    virtual void updateInt(int index, int value) = 0;
    virtual void updateLong(int index, long long value) = 0;
    virtual void updateFloat(int index, float value) = 0;
    virtual void updateDouble(int index, double value) = 0;
    virtual void updateString(int index, const char* value) = 0;
    virtual void updateBytes(int index, int length, const void* bytes) = 0;
    virtual void updateDate(int index, DateTime value) = 0;
    virtual void updateTime(int index, SqlTime value) = 0;
    virtual void updateTimeStamp(int index, TimeStamp value) = 0;
    virtual void updateBlob(int index, Blob* value) = 0;
    virtual void updateNull(const char* columnName) = 0;
    virtual void updateBoolean(const char* columnName, bool value) = 0;
    virtual void updateByte(const char* columnName, char value) = 0;
    virtual void updateShort(const char* columnName, short value) = 0;
    virtual void updateInt(const char* columnName, int value) = 0;
    virtual void updateLong(const char* columnName, long long value) = 0;
    virtual void updateFloat(const char* columnName, float value) = 0;
    virtual void updateDouble(const char* columnName, double value) = 0;
    virtual void updateString(const char* columnName, const char* value) = 0;
    virtual void updateBytes(const char* columnName, int length, const void* bytes) = 0;
    virtual void updateDate(const char* columnName, DateTime value) = 0;
    virtual void updateTime(const char* columnName, SqlTime value) = 0;
    virtual void updateTimeStamp(const char* columnName, TimeStamp value) = 0;
    virtual void updateBlob(const char* columnName, Blob* value) = 0;
    virtual void insertRow() = 0;
    virtual void updateRow() = 0;
    virtual void deleteRow() = 0;
    virtual void refreshRow() = 0;
    virtual void cancelRowUpdates() = 0;
    virtual void moveToInsertRow() = 0;
    virtual void moveToCurrentRow() = 0;
    virtual Statement* getStatement() = 0;
    virtual int objectVersion() = 0;

protected:
    ~ResultSet() = default;
};

}  // namespace MorvexLibrary
