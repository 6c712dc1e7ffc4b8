#pragma once

#include <cstdlib>
#include <cstring>
#include <new>

// MList<T, C>: a growable array of plain records held by value in one C-heap block, kept in the
// comparator's order when it is filled through SearchAndInsert, with binary search and a simple
// cursor.
//
// T: a plain record, moved bytewise; `void remove()` releases what an element owns (it must be
//    harmless on an all-zero element). MList never runs T's constructors or destructor.
// C: `static int compare(const T* left, const T* right)` returning <0, 0 or >0.
//
// Every slot below the capacity is either filled by the caller or all zero bytes: the first block
// comes from calloc and slots added by growing are zero-filled, so no slot ever holds garbage.
// clear() runs `remove` once on each filled slot below `count` and skips slots that are still all
// zero (slots that operator() stepped over, or opened slots the caller never filled).
//
// After clear() the block is null; the next SearchAndInsert or operator() obtains a fresh block
// (as OnInitList does), so a cleared list is usable again without removeAll. When a block cannot
// be obtained or grown, SearchAndInsert and operator() throw std::bad_alloc, like `new`, and the
// list is left unchanged.

namespace MorvexLibrary {

template <typename T, typename C>
class MList {
public:
    explicit MList(int size)
        : root(nullptr), current(nullptr), count(0), isValid(false),
          growStep(size < 1 ? 1 : size), initialSize(size < 1 ? 1 : size), capacity(0),
          currentIndex(0)
    {
        OnInitList();
    }

    ~MList() { clear(); }

    MList(const MList&) = delete;
    MList& operator=(const MList&) = delete;

    // Empty list with a fresh zero-filled block of the initial size. Any block still held is freed
    // first without running `remove` (use clear() for that).
    void OnInitList()
    {
        std::free(root);
        count = 0;
        capacity = initialSize;
        currentIndex = 0;
        current = nullptr;
        root = static_cast<T*>(std::calloc(static_cast<size_t>(capacity), sizeof(T)));
        isValid = root != nullptr;
        if (!isValid)
            capacity = 0;
    }

    // Grows the block so that `index` is a valid slot; with index 0 it grows by one step. False,
    // and no change, when the block cannot be obtained or grown.
    bool reInit(int index)
    {
        if (!root && !obtainBlock())
            return false;
        if (index != 0 && index < capacity)
            return true;
        int newCapacity = capacity + growStep;
        if (newCapacity <= index)
            newCapacity = index + growStep;
        T* grown = static_cast<T*>(std::realloc(static_cast<void*>(root),
                                                static_cast<size_t>(newCapacity) * sizeof(T)));
        if (!grown)
            return false;
        std::memset(static_cast<void*>(grown + capacity), 0,
                    static_cast<size_t>(newCapacity - capacity) * sizeof(T));
        if (current)
            current = grown + currentIndex;
        root = grown;
        capacity = newCapacity;
        return true;
    }

    // Address of an element; the index is not checked.
    T* operator[](int index) { return root + index; }

    // Makes `index` a valid slot (growing only when it lies beyond the block), counts it as in use
    // and returns its address.
    T* operator()(int index)
    {
        if (!root && !obtainBlock())
            throw std::bad_alloc();
        if (index >= capacity && !reInit(index))
            throw std::bad_alloc();
        if (count < index + 1)
            count = index + 1;
        return root + index;
    }

    // Index of the element equal to the key, or -1.
    int Search(const T* key) const
    {
        int insertAt;
        return find(key, insertAt);
    }

    // Index of the element equal to the key; otherwise opens a zero-filled slot at the insertion
    // index i and returns ~i (-(i + 1)). The caller fills the opened slot through operator[]; the
    // key is not copied in. At least one slot stays free after an insertion.
    int SearchAndInsert(const T* key)
    {
        int insertAt;
        int found = find(key, insertAt);
        if (found >= 0)
            return found;
        // Grow before moving anything, so a failed growth leaves the list as it was.
        if (!root && !obtainBlock())
            throw std::bad_alloc();
        if (count + 1 >= capacity && !reInit(0))
            throw std::bad_alloc();
        T* slot = root + insertAt;
        if (insertAt < count)
            std::memmove(static_cast<void*>(slot + 1), static_cast<const void*>(slot),
                         static_cast<size_t>(count - insertAt) * sizeof(T));
        std::memset(static_cast<void*>(slot), 0, sizeof(T));
        ++count;
        return ~insertAt;
    }

    T* GetRoot() { return root; }
    int GetCount() const { return count; }
    int GetCapacity() const { return capacity; }

    // Starts a walk at `index` (at 0 when the index is not below the count); null when empty.
    T* GetHeadPosition(int index = 0)
    {
        if (count == 0)
            return nullptr;
        currentIndex = (index >= 0 && index < count) ? index : 0;
        current = root + currentIndex;
        return current;
    }

    // Next element of the walk, or null (cursor unchanged) after the last.
    T* GetNext()
    {
        if (currentIndex + 1 >= count)
            return nullptr;
        ++currentIndex;
        current = root + currentIndex;
        return current;
    }

    // Runs `remove` on each filled element, frees the block (root becomes null) and empties the
    // list.
    void clear()
    {
        if (root) {
            for (int i = 0; i < count; ++i)
                if (!isZero(root + i))
                    root[i].remove();
            std::free(static_cast<void*>(root));
            root = nullptr;
        }
        count = 0;
        capacity = initialSize;
        currentIndex = 0;
        current = nullptr;
    }

    // clear, then an empty usable list again.
    void removeAll()
    {
        clear();
        OnInitList();
    }

private:
    bool obtainBlock()
    {
        OnInitList();
        return isValid;
    }

    static bool isZero(const T* element)
    {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(element);
        for (size_t i = 0; i < sizeof(T); ++i)
            if (bytes[i])
                return false;
        return true;
    }

    // Binary search with the key as the left operand of the comparator. Returns the index of the
    // equal element or -1; `insertAt` receives the insertion index (lo) after a miss.
    int find(const T* key, int& insertAt) const
    {
        int lo = 0;
        int hi = count - 1;
        while (hi >= lo) {
            int mid = (lo + hi) >> 1;
            int result = C::compare(key, root + mid);
            if (result < 0)
                hi = mid - 1;
            else if (result > 0)
                lo = mid + 1;
            else {
                insertAt = mid;
                return mid;
            }
        }
        insertAt = lo;
        return -1;
    }

    T* root;         // calloc'ed block of `capacity` elements; null after clear
    T* current;      // cursor element
    int count;       // slots in use
    bool isValid;    // the last attempt to obtain a block succeeded
    int growStep;
    int initialSize;
    int capacity;    // elements allocated
    int currentIndex;
};

}  // namespace MorvexLibrary
