// The record set beside std::map with counters: 10^6 insertions, half of them duplicates,
// then a collapse; prints both times and their ratio.
#include "vx/rbtree.h"
#include "vx/rmm.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

namespace {

struct Rec {
    int64_t key;
    int64_t payload;
};

// The stored record comes first and the sought key second. Comparing rather than subtracting
// avoids overflow and the loss of a 64-bit difference in an int.
int Compare(const void* stored, const void* key) {
    int64_t a = static_cast<const Rec*>(stored)->key, b = static_cast<const Rec*>(key)->key;
    return a > b ? 1 : a < b ? -1 : 0;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

} // namespace

int main() {
    const int n = 1000000;
    std::mt19937_64 rng(7);
    std::vector<Rec> input(n);
    // A million draws from 500000 keys leave about 432000 distinct ones on average; the payload
    // records the insertion order.
    for (int i = 0; i < n; i++) input[i] = {int64_t(rng() % (n / 2)), i};

    auto t0 = std::chrono::steady_clock::now();
    RBTree* tree = RBTreeInit(Compare, sizeof(Rec), nullptr);
    for (const Rec& r : input) RBTreeInsert(tree, &r);
    void** array = nullptr;
    int32_t count = 0;
    RBTreeCollapse(tree, &array, &count);
    double ours = Seconds(t0);
    // The caller frees each collapsed record and then the array, outside the timing.
    for (int32_t i = 0; i < count; i++) RMM_Free(array[i]);
    RMM_Free(array);

    t0 = std::chrono::steady_clock::now();
    struct Entry {
        Rec rec;
        int32_t instance, references;
    };
    std::map<int64_t, Entry> peer;
    int32_t next = 0;
    for (const Rec& r : input) {
        // An existing key keeps its first record and only gains a reference. Keys 5, 9, 5 give
        // instances 0 and 1, with two references on key 5.
        auto [it, added] = peer.try_emplace(r.key, Entry{r, next, 1});
        if (added) next++;
        else it->second.references++;
    }
    std::vector<Rec*> out(peer.size());
    // Instances run from 0 without gaps, so every slot is filled, in order of first insertion
    // rather than of key.
    for (auto& [k, e] : peer) out[size_t(e.instance)] = new Rec(e.rec);
    // Cleared before the clock is read, so freeing the map's nodes counts.
    peer.clear();
    double theirs = Seconds(t0);
    for (Rec* r : out) delete r;

    printf("distinct %d  tree %.3fs  std::map %.3fs  ratio %.2f\n", count, ours, theirs,
           ours / theirs);
    return 0;
}
