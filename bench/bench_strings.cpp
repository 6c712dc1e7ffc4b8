// JString copies and assignments, MList ordered insertion and lookup.

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "access/base/JString.h"
#include "access/base/MList.h"

using MorvexLibrary::JString;
using MorvexLibrary::MList;

namespace {

void BM_JStringCopy(benchmark::State& state)
{
    JString source(std::string(static_cast<size_t>(state.range(0)), 'a').c_str());
    for (auto _ : state) {
        JString copy(source);
        benchmark::DoNotOptimize(copy.getString());
    }
}
BENCHMARK(BM_JStringCopy)->Arg(8)->Arg(256);

void BM_JStringAssign(benchmark::State& state)
{
    JString source(std::string(static_cast<size_t>(state.range(0)), 'a').c_str());
    // Only the first assignment replaces other text; from the second iteration on the target
    // already holds text equal to the source's.
    JString target("previous");
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.getString());
    }
}
BENCHMARK(BM_JStringAssign)->Arg(8)->Arg(256);

// Copies beyond the sharing limit of one block fall back to copying the text.
void BM_JStringCopiesPastTheShareLimit(benchmark::State& state)
{
    JString source("a text copied by many holders");
    // The holders outlive each iteration, so later rounds assign over holders that already have
    // the text.
    std::vector<JString> holders(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (JString& holder : holders)
            holder = source;
        benchmark::DoNotOptimize(holders.back().getString());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_JStringCopiesPastTheShareLimit)->Arg(200)->Arg(1000);

struct Entry {
    int key;
    void* owned;
    void remove() { owned = nullptr; }
};
struct EntryComparator {
    // Negative when left sorts first: keys 3 and 5 give -2. The subtraction cannot overflow, as
    // keys run from 0 to count - 1.
    static int compare(const Entry* left, const Entry* right) { return left->key - right->key; }
};
using EntryList = MList<Entry, EntryComparator>;

// Returns 0 to count - 1, each once; the fixed seed gives repeated runs of one build the same
// order.
std::vector<int> shuffledKeys(int count)
{
    std::vector<int> keys(static_cast<size_t>(count));
    std::iota(keys.begin(), keys.end(), 0);
    std::mt19937 random(7);
    std::shuffle(keys.begin(), keys.end(), random);
    return keys;
}

void BM_MListSearchAndInsert(benchmark::State& state)
{
    std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new list each iteration, so its construction and destruction are timed too.
        EntryList list(50);
        for (int key : keys) {
            Entry probe{key, nullptr};
            int result = list.SearchAndInsert(&probe);
            // A negative result is the complement of the new entry's index: -1 means slot 0, -4
            // means slot 3. The caller then fills that slot itself.
            if (result < 0)
                *list[~result] = probe;
        }
        benchmark::DoNotOptimize(list.GetRoot());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MListSearchAndInsert)->Arg(72)->Arg(1000);

void BM_MListSearch(benchmark::State& state)
{
    std::vector<int> keys = shuffledKeys(static_cast<int>(state.range(0)));
    EntryList list(50);
    for (int key : keys) {
        Entry probe{key, nullptr};
        int result = list.SearchAndInsert(&probe);
        if (result < 0)
            *list[~result] = probe;
    }
    // The list is filled before timing starts. Lookups follow the shuffled order and wrap after
    // the last key, so each searches for a key inserted above.
    size_t next = 0;
    for (auto _ : state) {
        Entry probe{keys[next], nullptr};
        benchmark::DoNotOptimize(list.Search(&probe));
        next = (next + 1) % keys.size();
    }
}
BENCHMARK(BM_MListSearch)->Arg(72)->Arg(1000);

}  // namespace
