#pragma once

// Fixture of the conversion tests: an OdbcConvert over a bare handle that collects its
// diagnostics, server records over their own XSQLVAR cells (column reads and parameters), and
// application records over pattern-filled buffers, so that a test sees exactly which bytes a
// conversion wrote (all 8 bytes of an SQLLEN cell, nothing past the stated length).

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "access/statements/IscHeadSqlVar.h"
#include "access/statements/Sqlda.h"
#include "odbc/convert/OdbcConvert.h"
#include "odbc/handles/DescRecord.h"
#include "odbc/handles/OdbcError.h"
#include "odbc/handles/OdbcObject.h"

namespace converttest {

using TessaleoLibrary::ConversionFunction;
using TessaleoLibrary::DescRecord;
using TessaleoLibrary::OdbcConvert;

constexpr unsigned char pattern = 0xAB;
constexpr SQLLEN patternLength = static_cast<SQLLEN>(0xABABABABABABABABull);

template <typename T>
std::string bytesOf(T value)
{
    std::string bytes(sizeof value, '\0');
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

inline std::string i8(int value) { return bytesOf(static_cast<int8_t>(value)); }
inline std::string i16(int value) { return bytesOf(static_cast<int16_t>(value)); }
inline std::string i32(long long value) { return bytesOf(static_cast<int32_t>(value)); }
inline std::string i64(long long value) { return bytesOf(static_cast<int64_t>(value)); }
inline std::string f32(float value) { return bytesOf(value); }
inline std::string f64(double value) { return bytesOf(value); }

// Narrow text with its terminator.
inline std::string text(const std::string& value) { return value + std::string(1, '\0'); }

// 2-byte units of an ASCII text, with the 2-byte terminator unless `terminated` is false.
inline std::string wide(const std::string& value, bool terminated = true)
{
    std::string bytes;
    for (char c : value) {
        bytes += c;
        bytes += '\0';
    }
    if (terminated)
        bytes += std::string(2, '\0');
    return bytes;
}

inline std::string numeric(int precision, int scale, int sign, unsigned long long magnitude,
                           unsigned long long high = 0)
{
    SQL_NUMERIC_STRUCT value = {};
    value.precision = static_cast<SQLCHAR>(precision);
    value.scale = static_cast<SQLSCHAR>(scale);
    value.sign = static_cast<SQLCHAR>(sign);
    for (int i = 0; i < 8; ++i) {
        value.val[i] = static_cast<SQLCHAR>(magnitude >> (8 * i));
        value.val[8 + i] = static_cast<SQLCHAR>(high >> (8 * i));
    }
    return bytesOf(value);
}

// A handle that only collects diagnostic records.
class DiagnosticsHandle : public TessaleoLibrary::OdbcObject {
public:
    TessaleoLibrary::OdbcConnection* getConnection() override { return nullptr; }
    int getType() override { return SQL_HANDLE_STMT; }

    // The states posted since the last clear, joined by blanks.
    std::string states() const
    {
        std::string joined;
        for (TessaleoLibrary::OdbcError* error = errors; error; error = error->next) {
            if (!joined.empty())
                joined += ' ';
            joined += error->sqlState;
        }
        return joined;
    }
};

// One server column or parameter: the XSQLVAR, its data slot and null indicator, and the
// implementation record over them (with its HeadSqlVar, as the descriptor makes it).
struct ServerCell {
    XSQLVAR var = {};
    MorvexLibrary::CAttrSqlVar attributes;
    alignas(8) char data[128];
    short indicator = 0;
    DescRecord record;
};

// An application buffer of 128 pattern bytes and its length/indicator cell.
struct AppCell {
    alignas(8) unsigned char data[128];
    SQLLEN indicator;
    DescRecord record;
};

class ConvertTest : public ::testing::Test {
protected:
    DiagnosticsHandle statement;
    OdbcConvert convert{&statement};

    // A column of the result as the implementation row descriptor describes it: concise type,
    // scale, and the value in the server's row bytes (a NULL when `null`).
    DescRecord* column(short conciseType, short scale, const std::string& value, bool null = false,
                       short type = 0)
    {
        ServerCell* cell = newServerCell();
        std::memcpy(cell->data, value.data(), value.size());
        cell->indicator = null ? -1 : 0;
        cell->record.type = type ? type : conciseType;
        cell->record.conciseType = conciseType;
        cell->record.scale = scale;
        cell->record.precision = 18;
        return &cell->record;
    }

    // A parameter described by the server: XSQLVAR sqltype (nullable code) / sqlscale /
    // sqllen, and the implementation record the descriptor fills from it.
    ServerCell* parameter(short sqltype, short sqlscale, short sqllen, short conciseType,
                          short octetLength = 20)
    {
        ServerCell* cell = newServerCell();
        std::memset(cell->data, pattern, sizeof cell->data);
        cell->indicator = 77;
        cell->var.sqltype = sqltype;
        cell->var.sqlscale = sqlscale;
        cell->var.sqllen = sqllen;
        cell->var.sqldata = cell->data;
        cell->var.sqlind = &cell->indicator;
        cell->attributes.sqlvar = &cell->var;
        cell->attributes.sqltype = sqltype;
        cell->attributes.sqlscale = sqlscale;
        cell->attributes.sqllen = sqllen;
        cell->record.headSqlVar = new MorvexLibrary::IscHeadSqlVar(&cell->attributes);
        cell->record.type = conciseType;
        cell->record.conciseType = conciseType;
        cell->record.scale = static_cast<short>(-sqlscale);
        cell->record.length = octetLength;
        cell->record.octetLength = octetLength;
        return cell;
    }

    // An application record of a C type over a pattern-filled buffer of `length` bytes (the
    // buffer itself always has 128).
    DescRecord* buffer(short cType, SQLLEN length = 64, short scale = 0)
    {
        apps.push_back(std::make_unique<AppCell>());
        AppCell* cell = apps.back().get();
        std::memset(cell->data, pattern, sizeof cell->data);
        cell->indicator = patternLength;
        cell->record.type = cType;
        cell->record.conciseType = cType;
        cell->record.length = length;
        cell->record.scale = scale;
        cell->record.dataPtr = cell->data;
        cell->record.indicatorPtr = &cell->indicator;
        return &cell->record;
    }

    // An application value to send: its bytes and its length/indicator cell.
    DescRecord* value(short cType, const std::string& bytes, SQLLEN indicator = 0, short scale = 0)
    {
        DescRecord* record = buffer(cType, static_cast<SQLLEN>(bytes.size()), scale);
        std::memcpy(record->dataPtr, bytes.data(), bytes.size());
        *static_cast<SQLLEN*>(record->indicatorPtr) = indicator;
        return record;
    }

    // Chooses the pair's conversion, as binding does, and runs it once.
    int run(DescRecord* from, DescRecord* to)
    {
        ConversionFunction conversion = convert.getAdressFunction(from, to);
        return (convert.*conversion)(from, to);
    }

    static const unsigned char* bytes(const DescRecord* record)
    {
        return static_cast<const unsigned char*>(record->dataPtr);
    }
    static std::string written(const DescRecord* record, size_t size)
    {
        return std::string(reinterpret_cast<const char*>(bytes(record)), size);
    }
    static SQLLEN indicator(const DescRecord* record)
    {
        return *static_cast<const SQLLEN*>(record->indicatorPtr);
    }
    // How far into the application buffer bytes were changed (the last changed byte + 1).
    static size_t touched(const DescRecord* record)
    {
        size_t last = 0;
        for (size_t i = 0; i < 128; ++i)
            if (bytes(record)[i] != pattern)
                last = i + 1;
        return last;
    }
private:
    ServerCell* newServerCell()
    {
        servers.push_back(std::make_unique<ServerCell>());
        ServerCell* cell = servers.back().get();
        cell->record.isIndicatorSqlda = true;
        cell->record.dataPtr = cell->data;
        cell->record.indicatorPtr = &cell->indicator;
        return cell;
    }

    std::deque<std::unique_ptr<ServerCell>> servers;
    std::deque<std::unique_ptr<AppCell>> apps;
};

}  // namespace converttest
