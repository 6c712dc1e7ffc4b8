#pragma once

// CBindColumn: one binding of a statement: a column, parameter or SQLGetData number with its
// implementation record (IRD or IPD) and its application record (ARD, APD or SQLGetData
// record). A plain record moved bytewise by MList; it owns neither record (their descriptors
// do). The statement's bind lists hold them ordered by number, one binding per number.

#include "access/base/MList.h"
#include "odbc/handles/DescRecord.h"

namespace TessaleoLibrary {

struct CBindColumn {
    CBindColumn() = default;
    CBindColumn(int number, DescRecord* implRecord, DescRecord* appRecord)
        : number(number), implRecord(implRecord), appRecord(appRecord)
    {
    }

    // Owns nothing: forgetting the records is enough.
    void remove()
    {
        number = 0;
        implRecord = nullptr;
        appRecord = nullptr;
    }

    int number = 0;
    DescRecord* implRecord = nullptr;
    DescRecord* appRecord = nullptr;
};

struct CBindColumnComparator {
    static int compare(const CBindColumn* left, const CBindColumn* right)
    {
        return left->number - right->number;
    }
};

typedef MorvexLibrary::MList<CBindColumn, CBindColumnComparator> ListBindColumn;

}  // namespace TessaleoLibrary
