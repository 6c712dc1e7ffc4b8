#pragma once

// One declared transaction (DECLARE TRANSACTION / SET TRANSACTION): its names, its prebuilt
// transaction parameter block and its options. Held by value in the process-wide store (an MList,
// which moves records bytewise and calls `remove` to free them) and by pointer as a connection's
// or a statement's declared transaction (deleted by its holder).

namespace MorvexLibrary {

class CNodeParamTransaction {
public:
    static int getMaxLengthName() { return 31; }

    CNodeParamTransaction();
    CNodeParamTransaction(const CNodeParamTransaction& other);
    ~CNodeParamTransaction();

    // Copies the names, a fresh copy of the TPB, autocommit and lock timeout.
    CNodeParamTransaction& operator=(const CNodeParamTransaction& other);

    // Back to the empty state, freeing the TPB. Harmless on an all-zero record.
    void remove();
    // Takes an owned copy of the TPB bytes.
    void setTpbBuffer(const char* bytes, int length);
    // Names as written, cut to getMaxLengthName() characters.
    void setName(const char* text, int length);
    void setUsingName(const char* text, int length);

    char usingName[32];   // not NUL-terminated
    int usingNameLength;  // 0 when none
    char name[32];        // not NUL-terminated
    int nameLength;       // 0 when unnamed
    char* tpb;            // owned
    int tpbLength;
    bool autoCommit;
    int lockTimeout;      // 0 when none
};

// The store's order, a total order: by name (shorter first, then case-insensitively), then by
// USING name likewise (a record without one first). Records whose keys compare equal are the same
// declared transaction, so filing one again replaces it and a filed record is always found
// again.
class CParamTransactionComparator {
public:
    static int compare(const CNodeParamTransaction* left, const CNodeParamTransaction* right);
    // By name alone: the records with one name lie next to each other in the store's order.
    static int compareNames(const CNodeParamTransaction* left, const CNodeParamTransaction* right);
};

}  // namespace MorvexLibrary
