// Small-block churn through the memory manager beside the process heap (malloc/free), the
// same sequence of sizes and frees on both sides, in one process (not a test):
// build-*/engine/rmm_bench [rounds].
// Three sequences: random churn over a pool of live blocks (mostly small sizes, then every small
// size alike), and batches allocated and then freed whole (the arenas they fill empty again). Time is the best of the rounds, each side's run
// alternating with the other's; peak memory is each side's own, measured in a child process
// from its resident size at the start (the high-water mark reset through clear_refs).
#include "vx/rmm.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// size 0 frees the slot's block; otherwise the slot takes a new block of that many bytes.
struct Op {
    uint32_t slot;
    uint32_t size;
};

// Mostly short strings and records, some hundreds of bytes, a few up to the largest small block.
uint32_t SmallSize(std::mt19937& rng) {
    uint32_t r = rng() % 100;
    if (r < 70) return 8 + rng() % 121;
    if (r < 95) return 129 + rng() % 384;
    return 513 + rng() % 1411;
}

// `uniform`: every small size alike, so the bins in use spread over the whole range.
std::vector<Op> Churn(uint32_t slots, int ops, bool uniform) {
    std::mt19937 rng(2718);
    std::vector<bool> live(slots);
    std::vector<Op> seq;
    seq.reserve(size_t(ops) + slots);
    for (int i = 0; i < ops; ++i) {
        uint32_t s = rng() % slots;
        seq.push_back({s, live[s] ? 0u : uniform ? uint32_t(1 + rng() % 1923) : SmallSize(rng)});
        live[s] = !live[s];
    }
    for (uint32_t s = 0; s < slots; ++s)
        if (live[s]) seq.push_back({s, 0});
    return seq;
}

// Batches of blocks allocated and then freed, in reverse or shuffled order.
std::vector<Op> Batches(uint32_t slots, int batches) {
    std::mt19937 rng(3141);
    std::vector<Op> seq;
    std::vector<uint32_t> order(slots);
    for (int b = 0; b < batches; ++b) {
        uint32_t n = 1 + rng() % slots;
        for (uint32_t s = 0; s < n; ++s) seq.push_back({s, SmallSize(rng)});
        for (uint32_t s = 0; s < n; ++s) order[s] = b % 2 ? n - 1 - s : s;
        if (b % 3 == 0) std::shuffle(order.begin(), order.begin() + n, rng);
        for (uint32_t s = 0; s < n; ++s) seq.push_back({order[s], 0});
    }
    return seq;
}

struct Rmm {
    static void* Alloc(size_t n) { return RMM_AllocName(n, 1, __FILE__, __LINE__); }
    static void Free(void* p) { RMM_Free(p); }
};
struct Heap {
    static void* Alloc(size_t n) { return malloc(n); }
    static void Free(void* p) { free(p); }
};

// Every block's first byte is written, as a caller would, so neither side gets untouched pages.
template <class A> uintptr_t Replay(const std::vector<Op>& seq, std::vector<void*>& slot) {
    uintptr_t sum = 0;
    for (const Op& op : seq) {
        void*& p = slot[op.slot];
        if (op.size == 0) {
            A::Free(p);
            p = nullptr;
        } else {
            p = A::Alloc(op.size);
            if (!p) {
                fprintf(stderr, "allocation of %u bytes failed\n", op.size);
                exit(1);
            }
            *static_cast<char*>(p) = char(op.size);
            sum += reinterpret_cast<uintptr_t>(p) & 0xFF0;
        }
    }
    return sum;
}

long StatusKb(const char* key) {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    size_t n = strlen(key);
    while (fgets(line, sizeof line, f))
        if (strncmp(line, key, n) == 0) kb = atol(line + n);
    fclose(f);
    return kb;
}

// The side's peak resident growth in kB, run alone in a child; -1 when it cannot be measured.
template <class A> long PeakKb(const std::vector<Op>& seq, uint32_t slots) {
    int fd[2];
    if (pipe(fd) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        close(fd[0]);
        std::vector<void*> slot(slots);
        long start = StatusKb("VmRSS:");
        FILE* c = fopen("/proc/self/clear_refs", "w");
        bool reset = c && fputs("5", c) >= 0;
        if (c) reset = fclose(c) == 0 && reset;
        // The peak is reached while the blocks are live, which the replay's end frees.
        Replay<A>(seq, slot);
        long peak = reset && start >= 0 ? StatusKb("VmHWM:") - start : -1;
        ssize_t w = write(fd[1], &peak, sizeof peak);
        _exit(w == sizeof peak ? 0 : 1);
    }
    close(fd[1]);
    long peak = -1;
    if (read(fd[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return peak;
}

template <class A> double Seconds(const std::vector<Op>& seq, std::vector<void*>& slot, uintptr_t& sum) {
    auto t0 = std::chrono::steady_clock::now();
    sum += Replay<A>(seq, slot);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Sequence {
    const char* name;
    std::vector<Op> ops;
    uint32_t slots;
    long rmmKb = -1, heapKb = -1;
};

void Time(const Sequence& q, int rounds) {
    size_t allocs = 0;
    for (const Op& op : q.ops) allocs += op.size != 0;
    std::vector<void*> slot(q.slots);
    uintptr_t sum = 0;
    Seconds<Rmm>(q.ops, slot, sum);   // both warm: arenas and heap pages touched once
    Seconds<Heap>(q.ops, slot, sum);
    double ours = 1e9, theirs = 1e9;
    for (int r = 0; r < rounds; ++r) {
        ours = std::min(ours, Seconds<Rmm>(q.ops, slot, sum));
        theirs = std::min(theirs, Seconds<Heap>(q.ops, slot, sum));
    }
    printf("%-8s %zu allocations: RMM %.2f ms, malloc %.2f ms, ratio %.2f; peak RMM %ld kB, malloc %ld kB (%lx)\n",
           q.name, allocs, ours * 1e3, theirs * 1e3, ours / theirs, q.rmmKb, q.heapKb, (unsigned long)(sum & 0xF));
}

} // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::vector<Sequence> seqs;
    seqs.push_back({"churn", Churn(8192, 4000000, false), 8192});
    seqs.push_back({"uniform", Churn(2048, 2000000, true), 2048});
    seqs.push_back({"batches", Batches(4000, 1000), 4000});
    // Memory first, while the parent's heap holds no page that either side has freed.
    for (Sequence& q : seqs) {
        q.rmmKb = PeakKb<Rmm>(q.ops, q.slots);
        q.heapKb = PeakKb<Heap>(q.ops, q.slots);
    }
    for (const Sequence& q : seqs) Time(q, rounds);
    return 0;
}
