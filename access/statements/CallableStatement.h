#pragma once

// The callable statement of the server access layer, for callers of Connection::prepareCall:
// a stored-procedure call ({call name(arguments)} or the server's own execute procedure text)
// whose input parameters are set like a prepared statement's and whose output values are read
// after each execution by output parameter number.
//
// The 63 operations of PreparedStatement come first, then the 15 below, in this fixed order.
// There is no virtual destructor: the object ends with its last release().

#include "access/statements/PreparedStatement.h"

namespace MorvexLibrary {

class Blob;

class CallableStatement : public PreparedStatement {
public:
    // Output values of the last execution by output parameter number; SQLError -5 for a number
    // outside the procedure's outputs.
    virtual bool getBoolean(int index) = 0;
    virtual char getByte(int index) = 0;
    virtual DateTime getDate(int index) = 0;
    virtual double getDouble(int index) = 0;
    virtual float getFloat(int index) = 0;
    virtual int getInt(int index) = 0;
    virtual long long getLong(int index) = 0;
    virtual short getShort(int index) = 0;
    // The value as text, valid until the next execution or the statement's end.
    virtual const char* getString(int index) = 0;
    virtual SqlTime getTime(int index) = 0;
    virtual TimeStamp getTimestamp(int index) = 0;
    // The lowest number registered becomes the number of the first output value; the type and
    // scale are not kept.
    virtual void registerOutParameter(int index, int sqlType) = 0;
    virtual void registerOutParameter(int index, int sqlType, int scale) = 0;
    // Whether the value the last getter read was NULL.
    virtual bool wasNull() = 0;
    // The value as a blob holding one reference, which the caller releases.
    virtual Blob* getBlob(int index) = 0;

protected:
    ~CallableStatement() = default;
};

}  // namespace MorvexLibrary
