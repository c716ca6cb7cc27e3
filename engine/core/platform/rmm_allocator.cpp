// Memory manager: large requests straight from the process heap behind an 8-byte header,
// small ones carved from 30,720-byte arenas by a boundary-tag allocator with exact-size bins.
#include "vx/rmm.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "os/sysinfo.h"
#include "platform/rmm_internal.h"
#include "vx/msg.h"
#include "vx/sel_os.h"

namespace {

constexpr size_t kLargeAbove = 1923;     // requests above this go to the process heap
constexpr size_t kArenaBytes = 30720;
constexpr size_t kUnit = 8;
constexpr uint16_t kArenaUnits = 3839;   // between the 4 spare bytes at each end
constexpr uint16_t kFreeUnits = kArenaUnits - 2;
constexpr uint16_t kMinUnits = 4;
constexpr uint16_t kInUse = 0x8000;
constexpr int kBins = 240;
constexpr int kLastBin = kBins - 1;
constexpr uint32_t kLargeMarker = 0xFFFFFFFFu;
constexpr uint16_t kMsgAllocFailed = 34158;
constexpr uint16_t kMsgWalkStart = 34165;
constexpr uint16_t kMsgWalkCount = 34166;
// Emptied arenas kept for the next ones, up to this many bytes: a layer read after another
// was freed reuses its pages instead of faulting in new ones the heap just gave back.
constexpr int32_t kSpareArenas = 2048;   // 60 MiB

// The tag in front of every small block. Its caller pointer follows it, so the tag sits
// 4 bytes below an 8-byte boundary.
struct Tag {
    uint16_t prevUnits;
    uint16_t units;   // bit 15 while in use
};

// The links of a free block live where the caller's bytes would be; pointer-sized on 64-bit,
// so the 4-unit block (32 bytes) still holds the tag and both links.
struct Links {
    Links* prev;
    Links* next;
};
static_assert(sizeof(Tag) + sizeof(Links) <= kMinUnits * kUnit);

constexpr int kWords = (kBins + 63) / 64;

// Under AddressSanitizer every block comes from the process heap, so that a block used after
// its free or past its end is caught there; the arena tests switch the arenas back on.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kArenasByDefault = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kArenasByDefault = false;
#else
constexpr bool kArenasByDefault = true;
#endif
#else
constexpr bool kArenasByDefault = true;
#endif

struct RmmState {
    Links bins[kBins];
    // A bit per bin that holds a block, so finding the first one in use costs a few words,
    // not a look at every list head on the way.
    uint64_t listed[kWords] = {};
    int searchBound = kLastBin;
    int64_t bytesHeld = 0;
    int64_t limit = 0;
    int32_t inUse = 0;
    int32_t allocations = 0;
    int32_t peak = 0;
    int32_t arenas = 0;
    char* spare = nullptr;   // emptied arenas, linked through their first bytes
    int32_t spares = 0;
    int32_t failAt = 0;      // tests: the n-th counted allocation from the arming fails
    int32_t armedSeen = 0;
    uint32_t failures = 0;   // requests refused, real or armed
    // The last large block freed (from its header), while the arenas are on: the next request
    // of its size takes it whole, as a reader's row block is freed and asked again each row.
    char* kept = nullptr;
    bool heapTestBusy = false;
    bool ready = false;
    bool smallInArenas = kArenasByDefault;
} g_rmm;

Tag* TagOf(Links* l) { return reinterpret_cast<Tag*>(reinterpret_cast<char*>(l) - sizeof(Tag)); }
Links* LinksOf(Tag* t) { return reinterpret_cast<Links*>(reinterpret_cast<char*>(t) + sizeof(Tag)); }
Tag* Step(Tag* t, int units) { return reinterpret_cast<Tag*>(reinterpret_cast<char*>(t) + units * (ptrdiff_t)kUnit); }
uint16_t Units(const Tag* t) { return t->units & ~kInUse; }

void EnsureReady() {
    if (!g_rmm.ready) vx::rmm::Reset();
}

int BinOf(int units) { return units < kBins + 2 ? units - 2 : kLastBin; }

void Mark(int bin) { g_rmm.listed[bin >> 6] |= uint64_t(1) << (bin & 63); }

[[gnu::always_inline]] inline void Unlink(Links* l) {
    l->prev->next = l->next;
    l->next->prev = l->prev;
    // Both links lead to the same node only when it is the head of a list left empty.
    if (l->prev == l->next) {
        int bin = int(l->next - g_rmm.bins);
        g_rmm.listed[bin >> 6] &= ~(uint64_t(1) << (bin & 63));
    }
}

// The first bin from b below `bound` that holds a block, or -1.
[[gnu::always_inline]] inline int FirstListed(int b, int bound) {
    for (int w = b >> 6; w * 64 < bound; ++w) {
        uint64_t bits = g_rmm.listed[w];
        if (w == b >> 6) bits &= ~uint64_t(0) << (b & 63);
        if (bits) {
            int bin = w * 64 + __builtin_ctzll(bits);
            return bin < bound ? bin : -1;
        }
    }
    return -1;
}

[[gnu::always_inline]] inline void Push(Tag* t) {
    int bin = BinOf(Units(t));
    Links* head = &g_rmm.bins[bin];
    Links* l = LinksOf(t);
    l->prev = head;
    l->next = head->next;
    head->next->prev = l;
    head->next = l;
    Mark(bin);
    if (bin < kLastBin && bin >= g_rmm.searchBound) g_rmm.searchBound = bin + 1;
}

bool BinEmpty(int bin) { return g_rmm.bins[bin].next == &g_rmm.bins[bin]; }

bool NewArena() {
    if (g_rmm.limit != 0 && RMM_AvailVirtual() < (int32_t)kArenaBytes) return false;
    char* base = g_rmm.spare;
    if (base) {
        memcpy(&g_rmm.spare, base, sizeof(char*));
        --g_rmm.spares;
    } else {
        base = static_cast<char*>(malloc(kArenaBytes));
    }
    if (!base) return false;
    g_rmm.bytesHeld += kArenaBytes;
    ++g_rmm.arenas;
    Tag* lead = reinterpret_cast<Tag*>(base + 4);
    lead->prevUnits = 0;
    lead->units = 1 | kInUse;
    Tag* body = Step(lead, 1);
    body->prevUnits = 1;
    body->units = kFreeUnits;
    Tag* trail = Step(body, kFreeUnits);
    trail->prevUnits = kFreeUnits;
    trail->units = 1 | kInUse;
    Push(body);
    return true;
}

[[gnu::always_inline]] inline void* AllocSmall(size_t n) {
    size_t m = n < 28 ? 28 : n;
    int u = (int)((m - 5) / kUnit + 2);
    int b = u - 2;
    // The bins from the search bound up to the last are empty: a request at or above it is
    // carved from the last bin without a look at the others (a read's elements and points).
    int bin = b >= g_rmm.searchBound ? -1 : FirstListed(b, g_rmm.searchBound);
    if (bin < 0) {
        if (BinEmpty(kLastBin) && !NewArena()) return nullptr;
        bin = kLastBin;
        if (b < g_rmm.searchBound) g_rmm.searchBound = b;
    }
    Links* l = g_rmm.bins[bin].next;
    Tag* t = TagOf(l);
    int s = Units(t);
    // Carving the head of the last bin mostly leaves a rest that belongs there too: it takes
    // the block's place at the head, as unlinking the block and pushing the rest would leave.
    if (bin == kLastBin && BinOf(s - u) == kLastBin) {
        t->units = (uint16_t)(u | kInUse);
        Tag* rest = Step(t, u);
        rest->prevUnits = (uint16_t)u;
        rest->units = (uint16_t)(s - u);
        Step(rest, s - u)->prevUnits = (uint16_t)(s - u);
        Links* r = LinksOf(rest);
        r->prev = l->prev;
        r->next = l->next;
        l->prev->next = r;
        l->next->prev = r;
        return LinksOf(t);
    }
    Unlink(l);
    if (s - u < kMinUnits) {
        t->units = (uint16_t)(s | kInUse);
    } else {
        t->units = (uint16_t)(u | kInUse);
        Tag* rest = Step(t, u);
        rest->prevUnits = (uint16_t)u;
        rest->units = (uint16_t)(s - u);
        Step(rest, s - u)->prevUnits = (uint16_t)(s - u);
        Push(rest);
    }
    return LinksOf(t);
}

// Without a limit, blocks below this are not weighed against the machine's free memory:
// asking the system costs more than the allocation, and the heap refuses what it lacks.
constexpr size_t kAskSystemAbove = 1 << 20;

// Large blocks up to this size are kept for reuse when freed.
constexpr size_t kKeptUpTo = size_t(64) << 10;

uint32_t LargeSize(const char* head) {
    uint32_t size;
    memcpy(&size, head, 4);
    return size;
}

// `zeroed`: the heap clears the block, and pages the system hands over fresh it leaves
// untouched (they are zero already) until the caller writes them.
void* AllocLarge(size_t n, bool zeroed = false) {
    if (n > (size_t)INT32_MAX) return nullptr;
    if ((g_rmm.limit != 0 || n >= kAskSystemAbove) && (int64_t)n > RMM_AvailVirtual()) return nullptr;
    char* p = g_rmm.kept;
    if (p && LargeSize(p) == n) {
        g_rmm.kept = nullptr;
        if (zeroed) memset(p + 8, 0, n);
    } else {
        p = static_cast<char*>(zeroed ? calloc(1, n + 8) : malloc(n + 8));
        if (!p) return nullptr;
        uint32_t size = (uint32_t)n;
        memcpy(p, &size, 4);
        memcpy(p + 4, &kLargeMarker, 4);
    }
    g_rmm.bytesHeld += (int64_t)n;
    return p + 8;
}

[[gnu::always_inline]] inline void* AllocRaw(size_t n) {
    return n > kLargeAbove || !g_rmm.smallInArenas ? AllocLarge(n) : AllocSmall(n);
}

bool IsLarge(const void* block) {
    uint32_t marker;
    memcpy(&marker, static_cast<const char*>(block) - 4, 4);
    return marker == kLargeMarker;
}

[[gnu::always_inline]] inline void FreeRaw(void* block) {
    if (IsLarge(block)) {
        char* p = static_cast<char*>(block) - 8;
        const uint32_t size = LargeSize(p);
        g_rmm.bytesHeld -= size;
        // Under a limit, or with the arenas off (the sanitizers must see every block freed), it
        // goes back to the heap.
        if (size <= kKeptUpTo && g_rmm.smallInArenas && g_rmm.limit == 0) std::swap(p, g_rmm.kept);
        free(p);
        return;
    }
    Tag* t = TagOf(static_cast<Links*>(block));
    int units = Units(t);
    t->units = (uint16_t)units;
    Tag* next = Step(t, units);
    // A block freed right after its allocation sits below the head of the last bin with a
    // block in use before it: it takes that head's place, as unlinking the head and pushing
    // the merged block would leave the lists, without touching the bin bits.
    if (!(next->units & kInUse) && next->units >= kBins + 2 && LinksOf(next)->prev == &g_rmm.bins[kLastBin] &&
        (t->prevUnits == 0 || (Step(t, -(int)t->prevUnits)->units & kInUse)) && units + next->units != kFreeUnits) {
        Links* n = LinksOf(next);
        Links* l = LinksOf(t);
        units += next->units;
        t->units = (uint16_t)units;
        Step(t, units)->prevUnits = (uint16_t)units;
        l->prev = n->prev;
        l->next = n->next;
        n->next->prev = l;
        l->prev->next = l;
        return;
    }
    if (!(next->units & kInUse)) {
        Unlink(LinksOf(next));
        units += next->units;
        t->units = (uint16_t)units;
        Step(t, units)->prevUnits = (uint16_t)units;
    }
    Tag* prev = Step(t, -(int)t->prevUnits);
    if (t->prevUnits != 0 && !(prev->units & kInUse)) {
        Unlink(LinksOf(prev));
        units += prev->units;
        prev->units = (uint16_t)units;
        Step(prev, units)->prevUnits = (uint16_t)units;
        t = prev;
    }
    if (units == kFreeUnits) {
        char* base = reinterpret_cast<char*>(t) - 4 - kUnit;
        g_rmm.bytesHeld -= kArenaBytes;
        --g_rmm.arenas;
        if (g_rmm.spares < kSpareArenas && g_rmm.limit == 0) {
            memcpy(base, &g_rmm.spare, sizeof(char*));
            g_rmm.spare = base;
            ++g_rmm.spares;
        } else {
            free(base);
        }
        return;
    }
    Push(t);
}

// The peak's test comes between the two counts: made one 8-byte add (as GCC pairs them), the
// pair's load waited at every allocation for the free's 4-byte store of the count in use.
void Counted() {
    const int32_t inUse = ++g_rmm.inUse;
    if (inUse > g_rmm.peak) g_rmm.peak = inUse;
    ++g_rmm.allocations;
}

void LogFailure(size_t n) {
    ++g_rmm.failures;
    MSG_LogMsg_Named(0, kMsgAllocFailed, (VXLPARAM)(n > (size_t)INTPTR_MAX ? INTPTR_MAX : (intptr_t)n), 0,
                     __FILE__, __LINE__);
}

// count × size, false when it does not fit.
bool Product(size_t count, size_t size, size_t* n) {
    if (!__builtin_mul_overflow(count, size, n)) return true;
    *n = SIZE_MAX;
    return false;
}

int32_t Clamp32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

int32_t UnderLimit(int32_t value) {
    if (g_rmm.limit == 0) return value;
    int64_t left = g_rmm.limit - g_rmm.bytesHeld;
    return left < value ? Clamp32(left) : value;
}

// A counted block of count x size bytes: the one path of the named and shared allocations,
// taken without a call through the library's exported entries.
// The test hook's count; true when this allocation is the one to fail.
[[gnu::always_inline]] inline bool FailsForTest() {
    ++g_rmm.armedSeen;
    if (g_rmm.failAt <= 0 || --g_rmm.failAt != 0) return false;
    ++g_rmm.failures;
    return true;
}

[[gnu::always_inline]] inline void* Allocate(size_t count, size_t size, bool zeroed = false) {
    EnsureReady();
    if (FailsForTest()) return nullptr;
    size_t n = SIZE_MAX;
    void* p = nullptr;
    if (Product(count, size, &n)) {
        if (!zeroed) p = AllocRaw(n);
        else if (n > kLargeAbove || !g_rmm.smallInArenas) p = AllocLarge(n, true);
        else if ((p = AllocSmall(n))) memset(p, 0, n);
    }
    if (!p) {
        LogFailure(n);
        return nullptr;
    }
    Counted();
    return p;
}

} // namespace

namespace vx::rmm {

void Reset() {
    // Bins that still list free blocks of live arenas must stay: emptying them would strand
    // those blocks and break the merging of their neighbours.
    if (!g_rmm.ready || g_rmm.arenas == 0) {
        for (Links& b : g_rmm.bins) b.prev = b.next = &b;
        for (uint64_t& w : g_rmm.listed) w = 0;
        g_rmm.searchBound = kLastBin;
    }
    ResetCounters();
    g_rmm.limit = 0;
    g_rmm.ready = true;
}

void ResetCounters() { g_rmm.inUse = g_rmm.allocations = g_rmm.peak = 0; }

int64_t BytesHeld() { return g_rmm.bytesHeld; }

bool UseArenas(bool on) {
    const bool was = g_rmm.smallInArenas;
    g_rmm.smallInArenas = on;
    return was;
}
bool ArenasByDefault() { return kArenasByDefault; }
int32_t SearchBound() { return g_rmm.searchBound; }

bool Sound() {
    EnsureReady();
    // Every list comes back to its head with matching back links, and holds free blocks
    // of its bin's size whose neighbours agree with their tags.
    int64_t budget = g_rmm.bytesHeld / (kMinUnits * kUnit) + 1;
    for (int bin = 0; bin < kBins; ++bin) {
        Links* head = &g_rmm.bins[bin];
        if (((g_rmm.listed[bin >> 6] >> (bin & 63)) & 1) != !BinEmpty(bin)) return false;
        // Requests at or above the search bound go straight to the last bin.
        if (bin >= g_rmm.searchBound && bin < kLastBin && !BinEmpty(bin)) return false;
        for (Links* l = head; l->next != head; l = l->next) {
            if (l->next->prev != l || --budget < 0) return false;
            Tag* t = TagOf(l->next);
            int u = t->units;
            if ((u & kInUse) || u < kMinUnits || BinOf(u) != bin) return false;
            if (Step(t, u)->prevUnits != u) return false;
            if (!(Step(t, u)->units & kInUse)) return false;   // free neighbours always merge
        }
    }
    return true;
}

} // namespace vx::rmm

void* RMM_AllocName(size_t count, size_t size, const char*, int) { return Allocate(count, size); }

void* RMM_CallocName(size_t count, size_t size, const char*, int) { return Allocate(count, size, true); }

void* RMM_ReAllocName(void* block, size_t count, size_t size, const char* file, int line) {
    if (!block) return RMM_AllocName(count, size, file, line);
    if (FailsForTest()) return nullptr;
    size_t n = SIZE_MAX;
    void* p = Product(count, size, &n) ? AllocRaw(n) : nullptr;
    if (!p) {
        LogFailure(n);
        return nullptr;
    }
    size_t old = RMM_Size(block);
    memcpy(p, block, old < n ? old : n);
    FreeRaw(block);
    ++g_rmm.allocations;
    return p;
}

int32_t RMM_Free(void* block) {
    if (!block) return 0;
    --g_rmm.inUse;
    FreeRaw(block);
    return 0;
}

int32_t RMM_ShareFree(void* block) { return RMM_Free(block); }

uint32_t RMM_GetFailureCount(void) { return g_rmm.failures; }

int32_t RMM_FailAllocation(int32_t n) {
    const int32_t seen = g_rmm.armedSeen;
    g_rmm.armedSeen = 0;
    g_rmm.failAt = n > 0 ? n : 0;
    return seen;
}
void* RMM_ShareAlloc(size_t count, size_t size) { return RMM_AllocName(count, size, VX_HERE); }
void* RMM_ShareCalloc(size_t count, size_t size) { return RMM_CallocName(count, size, VX_HERE); }
void* RMM_ChownName(void* block, const char*, int) { return block; }

size_t RMM_Size(const void* block) {
    if (!block) return 0;
    if (IsLarge(block)) return LargeSize(static_cast<const char*>(block) - 8);
    const Tag* t = reinterpret_cast<const Tag*>(static_cast<const char*>(block) - sizeof(Tag));
    return Units(t) * kUnit - 4;
}

int32_t RMM_IsPtrValid(const void*) { return 0; }

void RMM_SetAllocLimit(int32_t megabytes, int32_t percentage) {
    EnsureReady();
    int64_t limit = (int64_t)megabytes * 1048576;
    if (percentage > 0) {
        double total = (double)os::sysinfo::GlobalMemoryStatus().totalPhys;
        int64_t p = (int64_t)(percentage * 0.01 * total);
        if (limit == 0 || p < limit) limit = p;
    }
    g_rmm.limit = limit < 0 ? 0 : limit;
}

int32_t RMM_IsAllocLimit(void) { return g_rmm.limit != 0 ? 1 : 0; }

int32_t RMM_AvailVirtual(void) {
    os::sysinfo::MemoryStatus m = os::sysinfo::GlobalMemoryStatus();
    uint64_t sum = m.availPhys + m.availPageFile;
    int32_t avail = (m.availPhys > INT32_MAX || m.availPageFile > INT32_MAX || sum > INT32_MAX)
                        ? INT32_MAX
                        : (int32_t)sum;
    return UnderLimit(avail);
}

int32_t RMM_AvailRAM(void) {
    os::sysinfo::MemoryStatus m = os::sysinfo::GlobalMemoryStatus();
    int64_t ram;
    if (m.availPhys >= (uint64_t)INT32_MAX) {
        ram = INT32_MAX;
    } else if (m.availPhys > m.totalPhys / 10) {
        ram = (int64_t)(m.availPhys / 10) * 8;
    } else {
        ram = (int64_t)(m.totalPhys / 10);
        if (m.totalPhys > 20971520 && SEL_OS_GetPlatform() < 4)
            ram += (int64_t)((m.totalPhys - 20971520) / 5);
    }
    return UnderLimit(Clamp32(ram));
}

void RMM_GetRMMStatistics(int32_t* inUse, int32_t* allocations, int32_t* peak, int32_t* reserved1,
                          int32_t* reserved2) {
    if (inUse) *inUse = g_rmm.inUse;
    if (allocations) *allocations = g_rmm.allocations;
    if (peak) *peak = g_rmm.peak;
    if (reserved1) *reserved1 = 0;
    if (reserved2) *reserved2 = 0;
}

int32_t RMM_HeapWalk(void) {
    MSG_LogMsgLine(kMsgWalkStart, 0, 0);
    MSG_LogMsgLine(kMsgWalkCount, g_rmm.inUse, 0);
    return g_rmm.inUse;
}

int32_t RMM_HeapTest(void) {
    if (g_rmm.heapTestBusy) return 0;
    EnsureReady();
    g_rmm.heapTestBusy = true;
    vx::rmm::Sound();
    g_rmm.heapTestBusy = false;
    return 0;
}
