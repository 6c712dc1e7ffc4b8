#pragma once

// IscArray: a server array value seen as a Blob (blob type 3). Its CAttrArray part holds the
// column's descriptor and the element data of a slice covering every element; the elements are
// read and written whole with isc_array_get_slice and isc_array_put_slice in the transaction of
// the statement the array is bound to (not owned). Reads of the blob's stream deliver the text
// form of the elements ({1,2,3}, ArrayText.h), made on first use; length() and getBinary give
// the elements' bytes.
//
// The array id in use lies at `arrayIdPtr`: the array's own `arrayId`, the 8-byte data slot of an
// XSQLVAR, or the id slot a write was given. A new array written goes to that slot as the
// server's new (temporary) id.
//
// Ownership of the element buffer: `dataBuffer` is freed by this object exactly when `ownsData`
// is set. `attach` takes the buffer of a static-cursor row without owning it (the row keeps it)
// and frees an owned one first; `bind` and the writes give the array a buffer of its own again
// before using one; `detach` hands an owned buffer over to a row. So no buffer is ever freed
// twice or lost.
//
// Reference counted through BinaryBlob (use count 1 at construction).

#include <string>

#include "access/connection/IscApi.h"
#include "access/statements/CAttrArray.h"
#include "access/values/BinaryBlob.h"

namespace MorvexLibrary {

class IscStatement;
class Statement;
class Value;

class IscArray : public BinaryBlob, public CAttrArray {
public:
    // An array bound to the XSQLVAR's array id. `described` is the column's descriptor when the
    // caller has it already (copied); without it the descriptor is asked of the server.
    IscArray(IscStatement* statement, XSQLVAR* var, const CAttrArray* described = nullptr);
    ~IscArray() override;

    IscArray(const IscArray&) = delete;
    IscArray& operator=(const IscArray&) = delete;

    using BinaryBlob::getSegment;
    using BinaryBlob::putSegment;

    // Empties the stream; the next text read makes the text again.
    void clear() override;

    // Binds the array to the statement and the XSQLVAR's id slot; a new column's descriptor is
    // loaded (or copied from `described`) and a buffer allocated. The same slot again only
    // starts a new read of the value there.
    void bind(IscStatement* statement, XSQLVAR* var, const CAttrArray* described = nullptr);
    // The Blob operation: the next read fetches the array named by the id slot, with the same
    // descriptor. The statement is not used.
    void bind(Statement* statement, char* idSlot) override;
    // Takes the CAttrArray of a static-cursor row held in the slot (a null pointer: a NULL value
    // without elements); `fetched` the row holds the elements, `owns` the buffer becomes this
    // array's.
    void attach(char* slot, bool fetched, bool owns) override;
    // Hands the descriptor and the element buffer over to `target`, which owns the buffer then.
    void detach(CAttrArray* target);

    // Reads every element from the server into the buffer.
    void getBytesFromArray();

    // Bytes of the elements (not of the text).
    int length() override;
    // Bytes of the elements from `offset`, never past them; returns the bytes copied.
    int getBinary(int offset, int length, void* buffer) override;

    // Reads of the text form, made first when needed.
    int getLength() override;
    int getSegment(int offset, int length, void* buffer) override;
    int getSegmentLength(int offset) override;
    char* getSegment(int offset) override;
    char* getString() override;
    int getBytes(int offset, int length, void* buffer) override;
    int getBytesW(int offset, int length, void* buffer) override;
    int getHexString(int offset, int length, void* buffer) override;

    // Writes a new array from a text (parsed) or a Blob (its bytes, exactly the array's size)
    // value; the id goes to `arrayIdPtr`. Returns the bytes written. Other kinds are refused.
    int writeArray(Value* value);
    // New arrays whose ids go to `idSlot`: from the text form; from the bytes the caller put into
    // the stream (all its segments, exactly the array's size); from `length` bytes of data
    // (exactly the array's size); from the text form the caller put into the stream
    // (writeStreamHexToBlob). A value of another size throws TRUNCATION_ERROR when longer,
    // CONVERSION_ERROR when shorter; text as arrayTextToElements does.
    void writeStringHexToBlob(char* idSlot, char* text, int length) override;
    void writeBlob(char* idSlot) override;
    void writeBlob(char* idSlot, char* data, int length) override;
    void writeStreamHexToBlob(char* idSlot) override;

    IscStatement* statement;   // not owned
    char arrayId[8];           // the array's own id, all 0xFF at start
    char* arrayIdPtr;          // the id in use
    bool ownsData;             // dataBuffer is this object's
    bool textReady;            // the stream holds the text of the current elements
    bool dataFetched;          // dataBuffer holds the current elements
    bool noElements;           // a NULL value (zero id or an empty row slot): no elements

private:
    void init();
    void freeOwnedData();
    // A buffer of dataSize bytes of this array's own, zeroed.
    void ownBuffer();
    void requireElements();
    void fetchArrayToString();
    // put_slice of the buffer as a new array whose id goes to the slot.
    int putSlice(char* idSlot);
    void requireStatement() const;
    // Describes a pending column, then refuses an array without a descriptor.
    void requireDescriptor();
    [[noreturn]] void wrongSize(int bytes) const;

    // A column whose lookup the server refused at binding, described again when it is used.
    std::string pendingRelation;
    std::string pendingField;
    int pendingSubType;
};

}  // namespace MorvexLibrary
