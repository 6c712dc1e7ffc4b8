#pragma once

// The frame every fixed-size conversion runs in, and the cell access it uses. Included only by
// the conversion families' own files.
//
// Application buffers may sit at any byte address (row-wise binding packs the application's
// structs), so every cell is read and written with memcpy.

#include <cstring>

#include "odbc/convert/OdbcConvert.h"

namespace TessaleoLibrary {
namespace frame {

template <typename T>
inline T load(const char* cell)
{
    T value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

template <typename T>
inline void store(char* cell, T value)
{
    std::memcpy(cell, &value, sizeof value);
}

// Is the value behind a record's indicator cell a NULL? A server record keeps the server's
// 16-bit indicator, an application record its SQLLEN cell.
inline bool isNullIndicator(const DescRecord* record, const char* cell)
{
    if (!cell)
        return false;
    if (record->isIndicatorSqlda)
        return load<short>(cell) == -1;
    return load<SQLLEN>(cell) == SQL_NULL_DATA;
}

// Writes a length or SQL_NULL_DATA into an application indicator; into a server record's
// indicator only NULL (-1) or not NULL (0).
inline void storeIndicator(const DescRecord* record, char* cell, SQLLEN value)
{
    if (record->isIndicatorSqlda)
        store<short>(cell, value == SQL_NULL_DATA ? -1 : 0);
    else
        store<SQLLEN>(cell, value);
}

}  // namespace frame

// Steps 1 to 3 of the frame. Reading a column: a server NULL gives the target indicator
// SQL_NULL_DATA and a zero value; otherwise the indicator receives the target's size. Sending a
// parameter: an application NULL gives the server indicator -1, otherwise it is cleared. True
// when the member goes on converting `cells.source` into `cells.target`.
inline bool OdbcConvert::beginFixed(DescRecord* from, DescRecord* to, int size, FixedCells& cells)
{
    char* target = getAdressBindDataTo(static_cast<char*>(to->dataPtr));
    char* targetIndicator = getAdressBindIndTo(static_cast<char*>(to->indicatorPtr));
    char* sourceIndicator = getAdressBindIndFrom(static_cast<char*>(from->indicatorPtr));
    if (frame::isNullIndicator(from, sourceIndicator)) {
        if (targetIndicator)
            frame::storeIndicator(to, targetIndicator, SQL_NULL_DATA);
        if (target && !to->isIndicatorSqlda)
            std::memset(target, 0, size);
        return false;
    }
    if (targetIndicator)
        frame::storeIndicator(to, targetIndicator, size);
    if (!target)
        return false;
    cells.source = getAdressBindDataFrom(static_cast<char*>(from->dataPtr));
    cells.target = target;
    return cells.source != nullptr;
}

// The whole frame around one value: `convert(source value, target value&)` answers 0, or an
// error code after posting; only a value converted without error is stored.
template <typename Source, typename Target, typename Convert>
inline int OdbcConvert::convertFixed(DescRecord* from, DescRecord* to, Convert convert)
{
    FixedCells cells;
    if (!beginFixed(from, to, sizeof(Target), cells))
        return 0;
    Target result{};
    int code = convert(frame::load<Source>(cells.source), result);
    if (code == 0)
        frame::store<Target>(cells.target, result);
    return code;
}

}  // namespace TessaleoLibrary
