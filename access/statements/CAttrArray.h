#pragma once

// CAttrArray: the descriptor of a server ARRAY column as the client library returns it
// (ISC_ARRAY_DESC), with the sizes derived from it: the element count, the bytes of one element
// and of a whole slice, and the room the text form of the whole array needs. The column catalog
// uses it for the type text (INTEGER[1:10]) and the text length of an array column.
//
// `dataBuffer` is the element data of one slice; it stays null until its owner allocates it,
// and the owner frees it (this class never does). A new CAttrArray is all zero. A copy shares
// the buffer pointer: which of the copies owns it is the owners' business (IscArray keeps a
// flag, the static cursor owns the buffers of its rows).
//
// A column that is not an array is described with its type and 0 dimensions: no elements, no
// data, and a type text without bounds.

#include "access/connection/IscApi.h"
#include "access/base/JString.h"

namespace MorvexLibrary {

class IscStatement;

class CAttrArray {
public:
    CAttrArray();

    // Asks the server for the descriptor of the column (in the statement's transaction) and
    // derives the sizes. On failure the whole record is zero and SQLError carries the server's
    // codes and text.
    void loadAttributes(IscStatement* statement, const char* relationName, const char* fieldName,
                        int subType);
    // The room of the text form of the whole array.
    int getBufferLength() const { return textLength; }
    // The type text of the column, for example INTEGER[1:10] or CHAR(5)[0:2,1:4].
    JString getQmSqlType() const;
    // The text width of one element.
    int getPrecisionInternal() const;
    // Dimensions of the descriptor, held to the 16 bound pairs it has room for.
    int dimensions() const;
    // Bytes of a slice of every element, computed without the int limit of dataSize (which
    // stops at INT_MAX).
    long long wholeSliceBytes() const;

    ISC_ARRAY_DESC arrayDesc;
    char* dataBuffer;   // not owned by this class
    int dataSize;       // elementSize * elementCount
    int elementCount;
    int elementSize;
    int elementType;
    int subType;        // the column's sqlsubtype
    int textLength;

    static constexpr int maxDimensions = 16;

private:
    void clear();
};

}  // namespace MorvexLibrary
