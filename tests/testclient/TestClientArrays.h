// Control interface of the test client library's server arrays.
//
// isc_array_lookup_bounds answers from the array columns declared with tc_array_column (names
// compared exactly: a server keeps them upper case); isc_array_get_slice and
// isc_array_put_slice work on an in-memory store keyed by array id, as a server of this family
// answers them:
//   - slices are row-major (flags 1: column-major), elements packed, each of the descriptor's
//     length, except varying text (dtype 37), whose elements take length + 2 bytes but hold
//     NUL-terminated text at the start of the slot; get_slice writes only the text and its
//     NUL there and leaves the rest of the slot as it was;
//   - put_slice writes a new array (the old one with the slice replaced, or zeros around the
//     slice for a zero id) under a temporary id 00 00 00 00 nn 00 00 00 and leaves `len`; a
//     temporary id cannot be read (invalid BLOB ID) until an execution in its transaction
//     passes it as an ARRAY parameter, which stores it under a permanent id
//     80 00 00 00 nn 00 00 00;
//   - get_slice of a zero id (a NULL column) answers length 0 and zeroes the buffer;
//   - a buffer shorter than the slice fails 335544457 with no partial data; bounds outside the
//     declared ones 335545028, another number of dimensions 335544458, a descriptor never
//     filled 335544456, one without names "relation for array not known";
//   - values are converted between integer, scaled and floating types and between the text
//     types (14, 37, 40) with the server's range and truncation errors; other conversions are
//     refused with "feature is not supported".
// Call log: lookup: strings[0] relation, strings[1] field. get/put slice: strings[0] relation,
// strings[1] field of the descriptor; numbers[0] `len` on entry, numbers[1] the id on entry
// (high << 32 | low), numbers[2] `len` on return, numbers[3] the id on return; put_slice
// blocks[0] the `len` bytes sent (get_slice blocks[0] the bytes returned).
#ifndef DURODE_TEST_CLIENT_ARRAYS_H
#define DURODE_TEST_CLIENT_ARRAYS_H

#include "access/connection/IscApi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares (or redeclares) a column for isc_array_lookup_bounds: dtype, scale, length,
   dimensions and bounds from `desc` (dimensions 0: a column that is not an array, answered
   with 0 dimensions as a server does); the names are set from relation and field.
   `characters`: what a text element holds in characters (0: its length in bytes), for the
   truncation checks. Returns 0, or -1 for a bad argument. */
int tc_array_column(const char* relation, const char* field, const ISC_ARRAY_DESC* desc,
                    int characters);
/* Stores a whole array of a declared column, given in the layout get_slice answers for the
   column's own descriptor, under a new permanent id written to *id. Returns 0 or -1. */
int tc_array_store(const char* relation, const char* field, const void* data, int length,
                   ISC_QUAD* id);
/* Copies a stored or temporary array whole in that layout (at most `size` bytes; the unused
   bytes of varying slots are zero) and returns its length; -1 for an unknown id. */
int tc_array_read(const ISC_QUAD* id, void* buffer, int size);
/* The permanent id under which an execution stored a temporary array: 1 and *stored, 0 when
   it was not stored, -1 for an unknown id. */
int tc_array_stored_id(const ISC_QUAD* temporary, ISC_QUAD* stored);
/* Arrays in the store, temporary ones included. */
int tc_array_count(void);

#ifdef __cplusplus
}

#include <dlfcn.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testclient {

// The array control functions of the loaded test client library (the file the driver loads).
class TestClientArrays {
public:
    explicit TestClientArrays(void* libraryHandle) {
#define TC_ARRAY_RESOLVE(name) name = reinterpret_cast<decltype(&::name)>(resolve(libraryHandle, #name));
        TC_ARRAY_RESOLVE(tc_array_column)
        TC_ARRAY_RESOLVE(tc_array_store)
        TC_ARRAY_RESOLVE(tc_array_read)
        TC_ARRAY_RESOLVE(tc_array_stored_id)
        TC_ARRAY_RESOLVE(tc_array_count)
#undef TC_ARRAY_RESOLVE
    }

    // A column with its element type and bounds, e.g. column("ARR_T", "A_INT", 8, 0, 4,
    // {{1, 2}, {1, 3}}).
    void column(const char* relation, const char* field, int dtype, int scale, int length,
                std::initializer_list<std::pair<short, short>> bounds, int characters = 0) {
        ISC_ARRAY_DESC desc{};
        desc.array_desc_dtype = static_cast<ISC_UCHAR>(dtype);
        desc.array_desc_scale = static_cast<ISC_SCHAR>(scale);
        desc.array_desc_length = static_cast<ISC_USHORT>(length);
        desc.array_desc_dimensions = static_cast<ISC_SHORT>(bounds.size());
        int i = 0;
        for (const auto& bound : bounds) desc.array_desc_bounds[i++] = {bound.first, bound.second};
        if (tc_array_column(relation, field, &desc, characters) != 0)
            throw std::invalid_argument("array column refused");
    }
    ISC_QUAD store(const char* relation, const char* field, const std::vector<unsigned char>& data) {
        ISC_QUAD id{};
        if (tc_array_store(relation, field, data.data(), static_cast<int>(data.size()), &id) != 0)
            throw std::invalid_argument("array refused");
        return id;
    }
    std::vector<unsigned char> read(const ISC_QUAD& id) {
        int length = tc_array_read(&id, nullptr, 0);
        if (length < 0) throw std::out_of_range("no such array");
        std::vector<unsigned char> data(static_cast<size_t>(length));
        tc_array_read(&id, data.data(), length);
        return data;
    }
    // The permanent id of a stored temporary array; throws when it was not stored.
    ISC_QUAD storedId(const ISC_QUAD& temporary) {
        ISC_QUAD stored{};
        if (tc_array_stored_id(&temporary, &stored) != 1) throw std::out_of_range("array not stored");
        return stored;
    }

    decltype(&::tc_array_column) tc_array_column = nullptr;
    decltype(&::tc_array_store) tc_array_store = nullptr;
    decltype(&::tc_array_read) tc_array_read = nullptr;
    decltype(&::tc_array_stored_id) tc_array_stored_id = nullptr;
    decltype(&::tc_array_count) tc_array_count = nullptr;

private:
    static void* resolve(void* handle, const char* name) {
        void* address = dlsym(handle, name);
        if (!address) throw std::runtime_error(std::string("missing symbol ") + name);
        return address;
    }
};

// The array columns of a server's table ARR_T in a UTF8 connection, as
// isc_array_lookup_bounds describes them (dtype, scale, length, bounds, characters).
struct ArrayColumnSpec {
    const char* field;
    int dtype, scale, length;
    std::vector<std::pair<short, short>> bounds;
    int characters;
};
inline std::vector<ArrayColumnSpec> referenceArrayColumns() {
    return {
        {"A_INT", 8, 0, 4, {{1, 2}, {1, 3}}, 0},     {"A_NUM", 8, -2, 4, {{1, 3}}, 0},
        {"A_VC", 37, 0, 40, {{1, 2}}, 10},           {"A_CH", 14, 0, 20, {{1, 2}}, 5},
        {"A_DT", 12, 0, 4, {{1, 2}}, 0},             {"A_DBL", 27, 0, 8, {{0, 1}}, 0},
        {"A_VCN", 37, 0, 10, {{1, 2}}, 10},          {"A_SM", 7, 0, 2, {{-1, 1}}, 0},
        {"A_BIG", 16, 0, 8, {{1, 2}}, 0},            {"A_FLT", 10, 0, 4, {{1, 2}}, 0},
        {"A_TS", 35, 0, 8, {{1, 2}}, 0},             {"A_TM", 13, 0, 4, {{1, 2}}, 0},
        {"A_N18", 16, -4, 8, {{1, 2}}, 0},           {"A_N4", 7, -1, 2, {{1, 2}}, 0},
        {"A_BOOL", 23, 0, 1, {{1, 2}}, 0},           {"A_CHN", 14, 0, 3, {{1, 2}}, 3},
        {"A_I3", 8, 0, 4, {{1, 3}}, 0},              {"ID", 8, 0, 4, {}, 0},
    };
}
inline void declareReferenceArrays(TestClientArrays& arrays, const char* relation = "ARR_T") {
    for (const ArrayColumnSpec& spec : referenceArrayColumns()) {
        ISC_ARRAY_DESC desc{};
        desc.array_desc_dtype = static_cast<ISC_UCHAR>(spec.dtype);
        desc.array_desc_scale = static_cast<ISC_SCHAR>(spec.scale);
        desc.array_desc_length = static_cast<ISC_USHORT>(spec.length);
        desc.array_desc_dimensions = static_cast<ISC_SHORT>(spec.bounds.size());
        for (size_t i = 0; i < spec.bounds.size(); ++i)
            desc.array_desc_bounds[i] = {spec.bounds[i].first, spec.bounds[i].second};
        if (arrays.tc_array_column(relation, spec.field, &desc, spec.characters) != 0)
            throw std::invalid_argument("array column refused");
    }
}

}  // namespace testclient

#endif  // __cplusplus

#endif
