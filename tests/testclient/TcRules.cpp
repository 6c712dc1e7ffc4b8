// The rules a real client library holds callers to and the test client library checks the same
// way: a transaction belongs to the databases it was started on, a blob id to its database (and
// a temporary one to its transaction), a database parameter block must be well formed; and the
// work a transaction commits.
#include "tests/testclient/TcInternal.h"

namespace testclient {

namespace {

// Highest DPB item tag the servers of this family know.
constexpr uint8_t maxDpbTag = 90;

}  // namespace

ISC_STATUS checkTransactionFor(Registry& registry, uint32_t tr, uint32_t db) {
    if (ISC_STATUS error = checkTransaction(registry, tr)) return error;
    // A handle of a transaction that does not span this database is not one the database knows.
    return registry.trs.find(tr)->includes(db) ? 0 : isc_bad_trans_handle;
}

ISC_STATUS checkBlobId(State& st, uint64_t key, uint32_t db, uint32_t tr) {
    auto it = st.blobStore.find(key);
    if (it == st.blobStore.end()) return isc_bad_segstr_id;
    const StoredBlob& blob = it->second;
    if (blob.db != 0 && blob.db != db) return isc_bad_segstr_id;
    if (blob.temporaryIn != 0 && blob.temporaryIn != tr) return isc_bad_segstr_id;
    return 0;
}

void endWork(State& st, TrEntry& tr, bool commit, uint32_t id) {
    if (commit) st.committed.insert(st.committed.end(), tr.work.begin(), tr.work.end());
    tr.work.clear();
    // A blob nobody stored in a row is gone with the transaction that created it.
    for (auto it = st.blobStore.begin(); it != st.blobStore.end();)
        it = it->second.temporaryIn == id ? st.blobStore.erase(it) : std::next(it);
}

ISC_STATUS checkDpb(const Bytes& dpb) {
    if (dpb.empty()) return 0;
    if (dpb[0] != isc_dpb_version1) return isc_bad_dpb_form;
    for (size_t i = 1; i < dpb.size();) {
        uint8_t tag = dpb[i];
        if (tag == 0 || tag > maxDpbTag) return isc_bad_dpb_form;
        if (i + 1 >= dpb.size()) return isc_bad_dpb_form;
        size_t length = dpb[i + 1];
        if (i + 2 + length > dpb.size()) return isc_bad_dpb_form;
        // Numbers are at most 4 bytes.
        if ((tag == isc_dpb_connect_timeout || tag == isc_dpb_sql_dialect) && length > 4)
            return isc_bad_dpb_content;
        i += 2 + length;
    }
    return 0;
}

std::string attachedUser(const DbEntry& db) {
    return db.user.empty() ? std::string("SYSDBA") : db.user;
}

}  // namespace testclient
