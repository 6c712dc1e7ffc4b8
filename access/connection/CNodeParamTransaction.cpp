// Declared-transaction records and their order in the store.

#include "access/connection/CNodeParamTransaction.h"

#include <cstring>
#include <strings.h>

namespace MorvexLibrary {

namespace {

// Holds the data of a declared transaction and defines how such records are ordered. Each record
// owns its parameter bytes on the heap, while its two names are byte arrays with separate lengths.
// Setters cut the names to the permitted length, and the comparator trusts those lengths, not a
// terminating zero. A record emptied by remove() can be filled again.
int boundedLength(int length)
{
    if (length < 0)
        return 0;
    int maxLength = CNodeParamTransaction::getMaxLengthName();
    return length > maxLength ? maxLength : length;
}

int compareTexts(const char* left, int leftLength, const char* right, int rightLength)
{
    // Length decides before content, so "zz" sorts before "abc". Texts of equal length are
    // compared without regard to case, so "Tr1" equals "TR1".
    if (leftLength != rightLength)
        return leftLength < rightLength ? -1 : 1;
    return strncasecmp(left, right, static_cast<size_t>(leftLength));
}

}  // namespace

CNodeParamTransaction::CNodeParamTransaction()
    : usingNameLength(0), nameLength(0), tpb(nullptr), tpbLength(0), autoCommit(false),
      lockTimeout(0)
{
    memset(usingName, 0, sizeof(usingName));
    memset(name, 0, sizeof(name));
}

CNodeParamTransaction::CNodeParamTransaction(const CNodeParamTransaction& other)
    : CNodeParamTransaction()
{
    *this = other;
}

CNodeParamTransaction::~CNodeParamTransaction()
{
    remove();
}

CNodeParamTransaction& CNodeParamTransaction::operator=(const CNodeParamTransaction& other)
{
    // Without this test, self-assignment would free the parameter bytes before copying them.
    if (this == &other)
        return *this;
    setUsingName(other.usingName, other.usingNameLength);
    setName(other.name, other.nameLength);
    delete[] tpb;
    tpbLength = other.tpbLength > 0 ? other.tpbLength : 0;
    tpb = new char[static_cast<size_t>(tpbLength)];
    if (tpbLength)
        memcpy(tpb, other.tpb, static_cast<size_t>(tpbLength));
    autoCommit = other.autoCommit;
    lockTimeout = other.lockTimeout;
    return *this;
}

void CNodeParamTransaction::remove()
{
    delete[] tpb;
    // Cleared so that the destructor or a later setter does not free the block twice.
    tpb = nullptr;
    tpbLength = 0;
    usingNameLength = 0;
    nameLength = 0;
    autoCommit = false;
    lockTimeout = 0;
}

void CNodeParamTransaction::setTpbBuffer(const char* bytes, int length)
{
    // The old block goes first, so bytes must not point into it.
    delete[] tpb;
    tpbLength = length > 0 ? length : 0;
    tpb = new char[static_cast<size_t>(tpbLength)];
    if (tpbLength)
        memcpy(tpb, bytes, static_cast<size_t>(tpbLength));
}

void CNodeParamTransaction::setName(const char* text, int length)
{
    // A shorter name leaves old bytes behind it; only nameLength tells where it ends.
    nameLength = boundedLength(length);
    if (nameLength)
        memmove(name, text, static_cast<size_t>(nameLength));
}

void CNodeParamTransaction::setUsingName(const char* text, int length)
{
    usingNameLength = boundedLength(length);
    if (usingNameLength)
        memmove(usingName, text, static_cast<size_t>(usingNameLength));
}

int CParamTransactionComparator::compare(const CNodeParamTransaction* left,
                                         const CNodeParamTransaction* right)
{
    // The using name matters only between records whose names are equal.
    int result = compareNames(left, right);
    if (result)
        return result;
    return compareTexts(left->usingName, left->usingNameLength, right->usingName,
                        right->usingNameLength);
}

int CParamTransactionComparator::compareNames(const CNodeParamTransaction* left,
                                              const CNodeParamTransaction* right)
{
    return compareTexts(left->name, left->nameLength, right->name, right->nameLength);
}

}  // namespace MorvexLibrary
