// Blob calls over the in-memory blob store: create, put segment, open, get segment
// with the server's segment statuses, blob information, close and cancel; and the
// tc_blob_* functions through which tests preload and read back stored blobs.
#include "tests/testclient/TcInternal.h"
#include "tests/testclient/TestClientControl.h"

#include <cstring>

namespace testclient {

namespace {

// A null handle pointer reads as 0, the same as a handle that was never opened, so the calls below
// can record and check handles without testing the pointer first.
uint32_t value(const uint32_t* handle) { return handle ? *handle : 0; }

// A blob handle is usable while its transaction lasts; the end of the transaction
// ends the handle (a created blob that was not closed is lost).
BlobEntry* liveBlob(Registry& registry, uint32_t handle) {
    BlobEntry* blob = handle ? registry.blobs.find(handle) : nullptr;
    // The transaction is looked up on every use. If it is gone, the entry is dropped together with
    // whatever was pending in it, and the caller sees the same null as for an unknown handle.
    if (blob && !registry.trs.find(blob->tr)) {
        registry.blobs.remove(handle);
        return nullptr;
    }
    return blob;
}

// The storage type a BPB asks for: isc_bpb_type with isc_bpb_type_stream.
bool streamBpb(const Bytes& bpb, short& subtype) {
    bool stream = false;
    // Byte 0 is the version, so items start at 1, each being a code byte, a length byte and the
    // value. An empty BPB never enters the loop and gives a segmented blob with subtype left as it
    // was.
    for (size_t i = 1; i + 1 < bpb.size();) {
        uint8_t item = bpb[i];
        size_t length = bpb[i + 1];
        // A length that runs past the end stops the scan; items already read keep their effect.
        if (i + 2 + length > bpb.size()) break;
        int number = 0;
        // Values are little-endian: bytes 2, 1 give 2 + 256 = 258. Only the first four bytes
        // count, but the whole length is still skipped.
        for (size_t k = 0; k < length && k < 4; ++k) number |= bpb[i + 2 + k] << (8 * k);
        if (item == isc_bpb_type) stream = (number & isc_bpb_type_stream) != 0;
        if (item == isc_bpb_target_type) subtype = static_cast<short>(number);
        i += 2 + length;
    }
    return stream;
}

ISC_STATUS openOrCreate(const char* name, ISC_STATUS* status, isc_db_handle* db,
                        isc_tr_handle* tr, isc_blob_handle* blob, ISC_QUAD* id,
                        const void* bpb, int bpbLength, bool create) {
    Call call(name, status);
    // The arguments are recorded before the scripted check and before any validation, so a call
    // that fails still shows what it was given.
    CallRecord& rec = call.rec();
    Registry& registry = call.st().registry;
    rec.dbIn = rec.dbOut = value(db);
    rec.trIn = rec.trOut = value(tr);
    rec.blobIn = rec.blobOut = value(blob);
    rec.blocks.push_back(argBytes(bpb, bpbLength));
    rec.numbers.push_back(bpbLength);
    // A create has no id yet and records 0 here; the entry must exist because it is overwritten
    // once the new id is known.
    rec.numbers.push_back(id && !create ? static_cast<long long>(blobKey(*id)) : 0);
    if (call.scripted()) return rec.result;
    if (ISC_STATUS error = checkDatabase(registry, value(db))) return call.fail(error);
    if (ISC_STATUS error = checkTransactionFor(registry, value(tr), value(db)))
        return call.fail(error);
    // The caller's handle must be 0 on entry, so a handle that is still open is never overwritten.
    if (!blob || *blob != 0) return call.fail(isc_bad_segstr_handle);
    if (!id) return call.fail(isc_bad_segstr_id);
    BlobEntry entry;
    entry.db = value(db);
    entry.tr = value(tr);
    if (create) {
        entry.writing = true;
        // The high word of the id is 0x80 and the low word comes from the counter: a counter of 5
        // gives 0x8000000005.
        entry.id = static_cast<uint64_t>(0x80) << 32 | call.st().nextBlobId++;
        entry.pending.stream = streamBpb(rec.blocks[0], entry.pending.subtype);
        // Temporary until a statement of its transaction stores it in a row.
        entry.pending.db = entry.db;
        entry.pending.temporaryIn = entry.tr;
        *id = blobQuad(entry.id);
        rec.numbers[1] = static_cast<long long>(entry.id);
    } else {
        // Opening keeps only the id, not the data. Reads look the blob up in the store again each
        // time, so segments appended in the meantime are seen.
        entry.id = blobKey(*id);
        if (ISC_STATUS error = checkBlobId(call.st(), entry.id, entry.db, entry.tr))
            return call.fail(error);
    }
    *blob = registry.blobs.add(std::move(entry));
    rec.blobOut = *blob;
    return call.succeed();
}

// Close and cancel: a created blob enters the store on close, is dropped on cancel.
ISC_STATUS endBlob(const char* name, ISC_STATUS* status, isc_blob_handle* blob, bool keep) {
    Call call(name, status);
    CallRecord& rec = call.rec();
    Registry& registry = call.st().registry;
    rec.blobIn = rec.blobOut = value(blob);
    if (call.scripted()) return rec.result;
    // Cancelling no blob at all is allowed, as with a real library.
    if (!keep && value(blob) == 0) return call.succeed();
    // On failure the caller's handle keeps its value; it is set to 0 only after the entry has been
    // removed.
    BlobEntry* entry = liveBlob(registry, value(blob));
    if (!entry) return call.fail(isc_bad_segstr_handle);
    // The move must come before the removal, because entry points into the registry. The blob is
    // stored under the id that the caller received at creation. A blob opened for reading has
    // nothing to store, so close and cancel do the same for it.
    if (entry->writing && keep) call.st().blobStore[entry->id] = std::move(entry->pending);
    registry.blobs.remove(*blob);
    *blob = 0;
    rec.blobOut = 0;
    return call.succeed();
}

// Writes the item code, a two-byte little-endian length and the value, low byte first. The high
// length byte is fixed at 0, so length must stay below 256. A value of 300 in 4 bytes becomes 4,
// 0, 44, 1, 0, 0 after the item code.
void appendCluster(Bytes& out, int item, long long number, int length) {
    out.push_back(static_cast<uint8_t>(item));
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(0);
    for (int i = 0; i < length; ++i) out.push_back(static_cast<uint8_t>(number >> (8 * i)));
}

Bytes blobInfo(const StoredBlob& blob, const char* items, int itemLength) {
    size_t total = 0, largest = 0;
    // Empty segments count as segments but add no bytes: sizes 3, 0 and 5 report 3 segments, a
    // largest of 5 and a total of 8.
    for (const Bytes& segment : blob.segments) {
        total += segment.size();
        largest = segment.size() > largest ? segment.size() : largest;
    }
    Bytes reply;
    // Null or empty items give a reply that holds only the end marker.
    for (int i = 0; items && i < itemLength; ++i) {
        int item = static_cast<uint8_t>(items[i]);
        if (item == isc_info_end) break;
        switch (item) {
        case isc_info_blob_num_segments:
            appendCluster(reply, item, static_cast<long long>(blob.segments.size()), 4);
            break;
        case isc_info_blob_max_segment: appendCluster(reply, item, static_cast<long long>(largest), 4); break;
        case isc_info_blob_total_length: appendCluster(reply, item, static_cast<long long>(total), 4); break;
        case isc_info_blob_type: appendCluster(reply, item, blob.stream ? 1 : 0, 1); break;
        // An unknown item does not stop the scan. Its error cluster has length 5: one byte for the
        // item and four for the isc_infunk code.
        default: {
            reply.push_back(isc_info_error);
            reply.push_back(5);
            reply.push_back(0);
            reply.push_back(static_cast<uint8_t>(item));
            for (int k = 0; k < 4; ++k) reply.push_back(static_cast<uint8_t>(isc_infunk >> (8 * k)));
            break;
        }
        }
    }
    reply.push_back(isc_info_end);
    return reply;
}

// The mutex is held for as long as the returned lock lives, so callers must keep it in a named
// variable until they are done with the state.
std::unique_lock<std::mutex> locked() { return std::unique_lock<std::mutex>(state().mutex); }

// The result points into the store itself, so it may be used only while the caller holds the lock.
// A null or unknown id gives null.
StoredBlob* stored(const ISC_QUAD* id) {
    if (!id) return nullptr;
    auto it = state().blobStore.find(blobKey(*id));
    return it == state().blobStore.end() ? nullptr : &it->second;
}

}  // namespace

}  // namespace testclient

using namespace testclient;

extern "C" ISC_STATUS isc_open_blob2(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
                                     isc_blob_handle* blob, ISC_QUAD* id, ISC_USHORT bpbLength,
                                     const ISC_UCHAR* bpb) {
    return openOrCreate("isc_open_blob2", status, db, tr, blob, id, bpb, bpbLength, false);
}

// With no BPB the blob is segmented, as streamBpb finds no type item.
extern "C" ISC_STATUS isc_create_blob(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
                                      isc_blob_handle* blob, ISC_QUAD* id) {
    return openOrCreate("isc_create_blob", status, db, tr, blob, id, nullptr, 0, true);
}

extern "C" ISC_STATUS isc_create_blob2(ISC_STATUS* status, isc_db_handle* db, isc_tr_handle* tr,
                                       isc_blob_handle* blob, ISC_QUAD* id, short bpbLength,
                                       const char* bpb) {
    return openOrCreate("isc_create_blob2", status, db, tr, blob, id, bpb, bpbLength, true);
}

extern "C" ISC_STATUS isc_close_blob(ISC_STATUS* status, isc_blob_handle* blob) {
    return endBlob("isc_close_blob", status, blob, true);
}

extern "C" ISC_STATUS isc_cancel_blob(ISC_STATUS* status, isc_blob_handle* blob) {
    return endBlob("isc_cancel_blob", status, blob, false);
}

// One call never crosses a segment boundary. A 10-byte segment read with a 4-byte buffer gives 4
// bytes with isc_segment, 4 more with isc_segment, then 2 with success.
extern "C" ISC_STATUS isc_get_segment(ISC_STATUS* status, isc_blob_handle* blob,
                                      unsigned short* actual, unsigned short bufferLength,
                                      char* buffer) {
    Call call("isc_get_segment", status);
    CallRecord& rec = call.rec();
    rec.blobIn = rec.blobOut = value(blob);
    rec.numbers.push_back(bufferLength);
    rec.numbers.push_back(0);
    // Cleared before anything can return, so failed calls report zero bytes.
    if (actual) *actual = 0;
    if (call.scripted()) return rec.result;
    // Scripted bytes answer in place of the store.
    if (const Bytes* reply = call.scriptedReply()) {
        // A reply longer than the buffer is cut to fit and still succeeds, without isc_segment.
        // The handle is not checked on this path and the read position does not move.
        size_t length = reply->size() < bufferLength ? reply->size() : bufferLength;
        if (buffer && length) memcpy(buffer, reply->data(), length);
        if (actual) *actual = static_cast<unsigned short>(length);
        rec.numbers[1] = static_cast<long long>(length);
        return call.succeed();
    }
    BlobEntry* entry = liveBlob(call.st().registry, value(blob));
    if (!entry) return call.fail(isc_bad_segstr_handle);
    // A blob being created can't be read through its own handle; it has to be closed and opened by
    // id first.
    if (entry->writing) return call.fail(isc_segstr_no_read);
    auto it = call.st().blobStore.find(entry->id);
    if (it == call.st().blobStore.end()) return call.fail(isc_bad_segstr_id);
    const std::vector<Bytes>& segments = it->second.segments;
    // Empty segments carry nothing; the end of the last one is the end of the blob.
    while (entry->segment < segments.size() && entry->offset >= segments[entry->segment].size()) {
        ++entry->segment;
        entry->offset = 0;
    }
    // A blob without segments ends here at once. The position stays at the end, so repeated calls
    // give the same status.
    if (entry->segment >= segments.size()) return call.fail(isc_segstr_eof);
    if (!buffer && bufferLength > 0) return call.fail(isc_bad_segstr_handle);
    const Bytes& segment = segments[entry->segment];
    size_t left = segment.size() - entry->offset;
    // The count is at most bufferLength, so it fits the unsigned short behind actual. With a
    // zero-length buffer nothing is copied and isc_segment is returned, as the segment still has
    // bytes left.
    size_t count = left < bufferLength ? left : bufferLength;
    if (count) memcpy(buffer, segment.data() + entry->offset, count);
    if (actual) *actual = static_cast<unsigned short>(count);
    rec.numbers[1] = static_cast<long long>(count);
    // The offset moves before the status is chosen, so the call after isc_segment resumes where
    // this one stopped. Although it goes through call.fail, the bytes have been delivered by then.
    entry->offset += count;
    if (entry->offset < segment.size()) {
        // More of this segment is left: the server says so with isc_segment.
        ISC_STATUS result = call.fail(isc_segment);
        return result;
    }
    ++entry->segment;
    entry->offset = 0;
    return call.succeed();
}

extern "C" ISC_STATUS isc_put_segment(ISC_STATUS* status, isc_blob_handle* blob,
                                      unsigned short length, const char* buffer) {
    Call call("isc_put_segment", status);
    CallRecord& rec = call.rec();
    rec.blobIn = rec.blobOut = value(blob);
    rec.blocks.push_back(argBytes(buffer, length));
    rec.numbers.push_back(length);
    if (call.scripted()) return rec.result;
    BlobEntry* entry = liveBlob(call.st().registry, value(blob));
    if (!entry) return call.fail(isc_bad_segstr_handle);
    if (!entry->writing) return call.fail(isc_segstr_no_write);
    if (length > 0 && !buffer) return call.fail(isc_bad_segstr_handle);
    // Each call adds exactly one segment, even with length 0. It goes to the pending blob, which
    // reaches the store only on close.
    entry->pending.segments.push_back(argBytes(buffer, length));
    return call.succeed();
}

extern "C" ISC_STATUS isc_blob_info(ISC_STATUS* status, isc_blob_handle* blob, short itemLength,
                                    const char* items, short bufferLength, char* buffer) {
    Call call("isc_blob_info", status);
    CallRecord& rec = call.rec();
    rec.blobIn = rec.blobOut = value(blob);
    rec.blocks.push_back(argBytes(items, itemLength));
    rec.numbers.push_back(itemLength);
    rec.numbers.push_back(bufferLength);
    if (call.scripted()) return rec.result;
    if (const Bytes* reply = call.scriptedReply()) {
        writeInfoReply(buffer, bufferLength, *reply);
        return call.succeed();
    }
    BlobEntry* entry = liveBlob(call.st().registry, value(blob));
    if (!entry) return call.fail(isc_bad_segstr_handle);
    // A blob still being written is described from its pending data, so the answer covers the
    // segments put so far.
    const StoredBlob* data = &entry->pending;
    if (!entry->writing) {
        auto it = call.st().blobStore.find(entry->id);
        if (it == call.st().blobStore.end()) return call.fail(isc_bad_segstr_id);
        data = &it->second;
    }
    writeInfoReply(buffer, bufferLength, blobInfo(*data, items, itemLength));
    return call.succeed();
}

extern "C" int tc_blob_store(const void* data, int length, int segment, ISC_QUAD* id) {
    if (length < 0 || (length > 0 && !data) || !id) return -1;
    auto lock = locked();
    *id = blobQuad(storeBlob(state(), static_cast<const uint8_t*>(data),
                             static_cast<size_t>(length), segment));
    return 0;
}

extern "C" int tc_blob_append_segment(const ISC_QUAD* id, const void* data, int length) {
    // 65535 is the largest length an unsigned short can hold, the type isc_put_segment uses for a
    // segment.
    if (length < 0 || length > 65535 || (length > 0 && !data)) return -1;
    auto lock = locked();
    StoredBlob* blob = stored(id);
    if (!blob) return -1;
    blob->segments.push_back(argBytes(data, length));
    return 0;
}

extern "C" int tc_blob_length(const ISC_QUAD* id) {
    auto lock = locked();
    StoredBlob* blob = stored(id);
    if (!blob) return -1;
    size_t total = 0;
    for (const Bytes& segment : blob->segments) total += segment.size();
    return static_cast<int>(total);
}

// Returns the full blob length even when the buffer is smaller or null, so a first call can be
// used to learn the size. Segments of 3 and 5 bytes with size 4 copy 3 + 1 bytes and return 8.
extern "C" int tc_blob_read(const ISC_QUAD* id, void* buffer, int size) {
    auto lock = locked();
    StoredBlob* blob = stored(id);
    if (!blob) return -1;
    size_t total = 0;
    for (const Bytes& segment : blob->segments) {
        // total is both the length so far and the write position; once it reaches size, copying
        // stops but counting goes on.
        if (buffer && size > 0 && total < static_cast<size_t>(size)) {
            size_t room = static_cast<size_t>(size) - total;
            size_t count = segment.size() < room ? segment.size() : room;
            if (count) memcpy(static_cast<char*>(buffer) + total, segment.data(), count);
        }
        total += segment.size();
    }
    return static_cast<int>(total);
}

// Empty segments are counted, and -1 for an unknown id stays distinct from 0 for a blob without
// segments.
extern "C" int tc_blob_segment_count(const ISC_QUAD* id) {
    auto lock = locked();
    StoredBlob* blob = stored(id);
    return blob ? static_cast<int>(blob->segments.size()) : -1;
}

extern "C" int tc_blob_segment_length(const ISC_QUAD* id, int k) {
    auto lock = locked();
    StoredBlob* blob = stored(id);
    // The negative test comes before the cast, which would turn a negative k into a huge index.
    if (!blob || k < 0 || static_cast<size_t>(k) >= blob->segments.size()) return -1;
    return static_cast<int>(blob->segments[static_cast<size_t>(k)].size());
}

// Blobs created but not yet closed are not counted, as they are not in the store.
extern "C" int tc_blob_count(void) {
    auto lock = locked();
    return static_cast<int>(state().blobStore.size());
}
