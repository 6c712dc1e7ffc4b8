#pragma once

// Fixture of the piecewise-read tests: an OdbcConvert over a handle that also tells the row
// counter, the static-cursor flag and the server statement (as the ODBC statement does), server
// columns described as the server describes them (type, character set, byte length) over their
// own XSQLVAR cells, and application buffers of any size filled with a pattern, so that a test
// sees each piece, each length cell and every byte written past the stated length.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "access/connection/Charsets.h"
#include "access/statements/IscHeadSqlVar.h"
#include "access/statements/Sqlda.h"
#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/DescRecord.h"
#include "tests/support/ConvertTestSupport.h"

namespace readtest {

using converttest::DiagnosticsHandle;
using converttest::pattern;
using converttest::patternLength;
using TessaleoLibrary::ConversionFunction;
using TessaleoLibrary::DescRecord;
using TessaleoLibrary::OdbcConvert;

// The statement as the readers see it.
class RowHandle : public DiagnosticsHandle, public TessaleoLibrary::ConvertRowSource {
public:
    unsigned int rowCounter() const override { return row; }
    bool rowsFromStaticCursor() const override { return staticRows; }
    MorvexLibrary::Statement* serverStatement() override { return server; }

    unsigned int row = 1;
    bool staticRows = false;
    MorvexLibrary::Statement* server = nullptr;
};

// A server column: its XSQLVAR, data slot and null indicator, and the implementation record.
struct ServerColumn {
    XSQLVAR var = {};
    MorvexLibrary::CAttrSqlVar attributes;
    alignas(8) char data[512];
    short indicator = 0;
    DescRecord record;
};

// An application buffer: `length` bytes the conversion may use, then a guard of pattern bytes.
struct AppBuffer {
    static constexpr size_t guard = 16;
    std::vector<unsigned char> bytes;
    SQLLEN indicator = patternLength;
    DescRecord record;

    // The bytes up to `count`.
    std::string written(size_t count) const
    {
        return std::string(reinterpret_cast<const char*>(bytes.data()), count);
    }
    // True while nothing past the stated length was touched.
    bool guardIntact(size_t length) const
    {
        for (size_t i = length; i < bytes.size(); ++i)
            if (bytes[i] != pattern)
                return false;
        return true;
    }
    void refill()
    {
        std::fill(bytes.begin(), bytes.end(), pattern);
        indicator = patternLength;
    }
};

// UTF-8 text of code points.
inline std::string utf8(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-16 units of code points, as the bytes of SQLWCHARs.
inline std::string utf16(const std::u32string& text)
{
    std::string out;
    auto unit = [&out](unsigned value) {
        SQLWCHAR u = static_cast<SQLWCHAR>(value);
        out.append(reinterpret_cast<const char*>(&u), 2);
    };
    for (char32_t c : text) {
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

class ReadTest : public ::testing::Test {
protected:
    RowHandle statement;
    OdbcConvert convert{&statement};

    // A text column as the server describes it: CHAR (sqltype 452) or VARCHAR (448) of
    // `characters` characters in the character set `charset`, holding `value` (the characters
    // only: a CHAR is padded with blanks to its byte length, a VARCHAR gets its length word).
    DescRecord* textColumn(short sqltype, int charset, int characters, const std::string& value,
                           bool null = false)
    {
        const int bytesPerChar = MorvexLibrary::getCharsetSize(charset);
        const short sqllen = static_cast<short>(characters * bytesPerChar);
        ServerColumn* column = newColumn(static_cast<short>(sqltype + 1), charset, sqllen);
        if (sqltype == SQL_TEXT_TYPE) {
            std::memset(column->data, ' ', sqllen);
            std::memcpy(column->data, value.data(), value.size());
            column->record.type = SQL_CHAR;
        } else {
            unsigned short length = static_cast<unsigned short>(value.size());
            std::memcpy(column->data, &length, 2);
            std::memcpy(column->data + 2, value.data(), value.size());
            column->record.type = SQL_VARCHAR;
        }
        column->indicator = null ? -1 : 0;
        column->record.conciseType = SQL_C_CHAR;
        column->record.length = characters;
        column->record.precision = static_cast<short>(characters);
        column->record.octetLength = characters;
        column->record.mbsToWcs = MorvexLibrary::adressMbsToWcs(charset);
        column->record.wcsToMbs = MorvexLibrary::adressWcsToMbs(charset);
        return &column->record;
    }

    // A blob or array column: its 8-byte id (or, over a static cursor, the pointer the row
    // holds) in the data slot, and the column's Blob object (taken over).
    DescRecord* blobColumn(MorvexLibrary::Blob* blob, const void* cell, size_t cellSize,
                           short conciseType = SQL_C_BINARY, bool null = false)
    {
        ServerColumn* column = newColumn(521, 0, 8);
        std::memcpy(column->data, cell, cellSize);
        column->indicator = null ? -1 : 0;
        column->record.type = SQL_LONGVARBINARY;
        column->record.conciseType = conciseType;
        column->record.dataBlobPtr = blob;
        column->record.mbsToWcs = MorvexLibrary::utf8_mbstowcs;
        column->record.wcsToMbs = MorvexLibrary::utf8_wcstombs;
        return &column->record;
    }

    // An application buffer of a C type whose stated length is `length` bytes.
    AppBuffer& buffer(short cType, SQLLEN length)
    {
        buffers.push_back(std::make_unique<AppBuffer>());
        AppBuffer& cell = *buffers.back();
        cell.bytes.assign(static_cast<size_t>(length > 0 ? length : 0) + AppBuffer::guard,
                          pattern);
        cell.record.type = cType;
        cell.record.conciseType = cType;
        cell.record.length = length;
        cell.record.dataPtr = cell.bytes.data();
        cell.record.indicatorPtr = &cell.indicator;
        return cell;
    }

    ConversionFunction choose(DescRecord* from, DescRecord* to)
    {
        return convert.getAdressFunction(from, to);
    }
    int call(ConversionFunction conversion, DescRecord* from, DescRecord* to)
    {
        return (convert.*conversion)(from, to);
    }

    // Reads the whole value in pieces as SQLGetData does: the pieces reassembled, every
    // length cell and return code kept. Stops at SQL_NO_DATA or an error, or after `limit`
    // calls.
    struct Pieces {
        std::string value;
        std::vector<SQLLEN> lengths;
        std::vector<size_t> sizes;  // bytes each piece held
        std::vector<int> codes;
        bool guardsIntact = true;
    };
    Pieces readAll(DescRecord* from, AppBuffer& to, int unitBytes, bool terminated,
                   int limit = 1000000)
    {
        Pieces pieces;
        ConversionFunction conversion = choose(from, &to.record);
        const size_t capacity = static_cast<size_t>(to.record.length);
        for (int calls = 0; calls < limit; ++calls) {
            to.refill();
            statement.clearErrors();
            int code = call(conversion, from, &to.record);
            pieces.codes.push_back(code);
            if (code != 0 && code != 1)
                break;
            pieces.lengths.push_back(to.indicator);
            pieces.guardsIntact = pieces.guardsIntact && to.guardIntact(capacity);
            size_t room = terminated ? (capacity >= static_cast<size_t>(unitBytes)
                                            ? capacity - unitBytes
                                            : 0)
                                     : capacity;
            room -= room % unitBytes;
            size_t stored = static_cast<size_t>(to.indicator) < room
                                ? static_cast<size_t>(to.indicator)
                                : room;
            if (terminated && code == 1) {
                // A cut piece ends at its terminator, which may come before the room's end.
                stored = 0;
                while (stored + unitBytes <= room) {
                    bool zero = true;
                    for (int b = 0; b < unitBytes; ++b)
                        zero = zero && to.bytes[stored + b] == 0;
                    if (zero)
                        break;
                    stored += unitBytes;
                }
            }
            pieces.value += to.written(stored);
            pieces.sizes.push_back(stored);
        }
        return pieces;
    }

    void releaseColumns() { columns.clear(); }

private:
    static constexpr short SQL_TEXT_TYPE = 452;

    ServerColumn* newColumn(short sqltype, int subtype, short sqllen)
    {
        columns.push_back(std::make_unique<ServerColumn>());
        ServerColumn* column = columns.back().get();
        column->var.sqltype = sqltype;
        column->var.sqlsubtype = static_cast<short>(subtype);
        column->var.sqllen = sqllen;
        column->var.sqldata = column->data;
        column->var.sqlind = &column->indicator;
        column->attributes.sqlvar = &column->var;
        column->attributes.sqltype = sqltype;
        column->attributes.sqlsubtype = static_cast<short>(subtype);
        column->attributes.sqllen = sqllen;
        column->record.isIndicatorSqlda = true;
        column->record.headSqlVar = new MorvexLibrary::IscHeadSqlVar(&column->attributes);
        column->record.dataPtr = column->data;
        column->record.indicatorPtr = &column->indicator;
        return column;
    }

    std::deque<std::unique_ptr<ServerColumn>> columns;
    std::deque<std::unique_ptr<AppBuffer>> buffers;
};

}  // namespace readtest
