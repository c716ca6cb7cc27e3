#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "../imh_internal.h"
#include "os/sysinfo.h"
#include "../rmm_internal.h"
#include "vx/rmm.h"

namespace {

constexpr int64_t kArena = 30720;

// These tests are about the arenas, which the sanitizer builds otherwise leave off.
class Rmm : public ::testing::Test {
protected:
    void SetUp() override { vx::rmm::UseArenas(true); }
    void TearDown() override { vx::rmm::UseArenas(vx::rmm::ArenasByDefault()); }
};
constexpr uint64_t kMB = 1048576;

// Emulates a machine so that limits and estimates do not depend on the host.
struct Machine {
    explicit Machine(uint64_t total, uint64_t availPhys = 4096 * kMB, uint64_t availSwap = 0) {
        os::sysinfo::MemoryStatus m;
        m.totalPhys = total;
        m.availPhys = availPhys;
        m.availPageFile = availSwap;
        os::sysinfo::SetMemoryStatus(&m);
    }
    ~Machine() {
        RMM_SetAllocLimit(0, 0);
        os::sysinfo::SetMemoryStatus(nullptr);
        os::sysinfo::SetVersion(os::sysinfo::Version{});
        vx::imh::ResetPlatform();
    }
};

TEST_F(Rmm, UsableSizesAroundTheArenaBoundary) {
    struct Case {
        size_t request, usable;
        bool fromHeap;
    } cases[] = {{0, 28, false},     {28, 28, false},     {29, 36, false},
                 {1923, 1924, false}, {1924, 1924, true}, {2000, 2000, true}};
    for (const Case& c : cases) {
        int64_t held = vx::rmm::BytesHeld();
        void* p = RMM_Alloc(c.request, 1);
        ASSERT_NE(p, nullptr) << c.request;
        EXPECT_EQ(RMM_Size(p), c.usable) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << c.request;
        int64_t grew = vx::rmm::BytesHeld() - held;
        if (c.fromHeap)
            EXPECT_EQ(grew, (int64_t)c.request);
        else
            EXPECT_TRUE(grew == 0 || grew == kArena) << c.request;
        memset(p, 0xA5, RMM_Size(p));
        RMM_Free(p);
        EXPECT_EQ(vx::rmm::BytesHeld(), held) << c.request;
    }
    EXPECT_EQ(RMM_Size(nullptr), 0u);
}

TEST_F(Rmm, CountersAndFreeOfNull) {
    int32_t inUse, made, peak, r1 = 7, r2 = 7;
    RMM_GetRMMStatistics(&inUse, &made, &peak, &r1, &r2);
    EXPECT_EQ(RMM_Free(nullptr), 0);
    int32_t inUse2, made2, peak2;
    RMM_GetRMMStatistics(&inUse2, &made2, &peak2, nullptr, nullptr);
    EXPECT_EQ(inUse2, inUse);
    EXPECT_EQ(made2, made);
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0);

    void* a = RMM_Alloc(10, 10);
    void* b = RMM_Alloc(3000, 1);
    void* c = RMM_ReAlloc(a, 20, 10);
    RMM_GetRMMStatistics(&inUse2, &made2, &peak2, nullptr, nullptr);
    EXPECT_EQ(inUse2, inUse + 2);
    EXPECT_EQ(made2, made + 3);
    EXPECT_GE(peak2, inUse + 2);
    RMM_Free(b);
    RMM_Free(c);
    RMM_GetRMMStatistics(&inUse2, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inUse2, inUse);
    EXPECT_EQ(RMM_HeapTest(), 0);
}

TEST_F(Rmm, WhollyFreeArenaGoesBackAtOnce) {
    int64_t held = vx::rmm::BytesHeld();
    // More small blocks than one arena holds: at least one new arena is made.
    std::vector<void*> blocks;
    for (int i = 0; i < 400; ++i) blocks.push_back(RMM_Alloc(100, 1));
    int64_t peak = vx::rmm::BytesHeld();
    EXPECT_GE(peak - held, kArena);
    EXPECT_EQ((peak - held) % kArena, 0);
    for (void* p : blocks) RMM_Free(p);
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
    EXPECT_TRUE(vx::rmm::Sound());

    // A single block of the largest small size takes a fresh arena and gives it back.
    void* p = RMM_Alloc(1923, 1);
    void* q = RMM_Alloc(1923, 1);
    EXPECT_EQ(RMM_Size(p), 1924u);
    RMM_Free(p);
    RMM_Free(q);
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
}

// A freed block between two live ones waits in the bin of its exact size, and the next request
// of that size takes it back, whichever word of the bins' bookkeeping the bin falls in.
TEST_F(Rmm, ExactSizeComesBackFromItsBin) {
    int64_t held = vx::rmm::BytesHeld();
    for (int bin : {2, 62, 63, 64, 65, 127, 128, 191, 192, 238}) {
        size_t request = size_t(bin + 2) * 8 - 4;   // usable size of a block of bin + 2 units
        void* before = RMM_Alloc(request, 1);
        void* p = RMM_Alloc(request, 1);
        void* after = RMM_Alloc(request, 1);
        ASSERT_TRUE(before && p && after);
        ASSERT_EQ(RMM_Size(p), request) << bin;
        RMM_Free(p);
        EXPECT_TRUE(vx::rmm::Sound()) << bin;
        void* again = RMM_Alloc(request, 1);
        EXPECT_EQ(again, p) << bin;
        RMM_Free(again);
        RMM_Free(after);
        RMM_Free(before);
        EXPECT_TRUE(vx::rmm::Sound()) << bin;
    }
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
}

// A large block freed is given whole to the next request of its size (a row block freed and
// asked again each row), cleared when the request is for a zeroed one; a request of another
// size goes to the heap.
TEST_F(Rmm, LargeBlockFreedComesBackForItsSize) {
    const int64_t held = vx::rmm::BytesHeld();
    constexpr size_t kRow = 10000;
    void* row = RMM_Alloc(kRow, 1);
    ASSERT_NE(row, nullptr);
    memset(row, 0xA5, kRow);
    RMM_Free(row);
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
    void* again = RMM_Alloc(kRow, 1);
    EXPECT_EQ(again, row);
    EXPECT_EQ(RMM_Size(again), kRow);
    EXPECT_EQ(vx::rmm::BytesHeld(), held + int64_t(kRow));
    RMM_Free(again);
    auto* zeroed = static_cast<unsigned char*>(RMM_Calloc(kRow / 4, 4));
    ASSERT_EQ(static_cast<void*>(zeroed), row);
    size_t nonzero = 0;
    for (size_t i = 0; i < kRow; ++i) nonzero += zeroed[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    RMM_Free(zeroed);
    void* other = RMM_Alloc(kRow + 8, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, row);
    EXPECT_EQ(RMM_Size(other), kRow + 8);
    RMM_Free(other);
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
}

TEST_F(Rmm, ResetWithLiveBlocksKeepsTheHeapSound) {
    int64_t held = vx::rmm::BytesHeld();
    void* a = RMM_Alloc(40, 1);
    void* b = RMM_Alloc(40, 1);
    vx::rmm::Reset();
    void* c = RMM_Alloc(40, 1);
    RMM_Free(a);
    RMM_Free(b);
    RMM_Free(c);
    EXPECT_TRUE(vx::rmm::Sound());
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
}

TEST_F(Rmm, CallocAndReallocKeepContents) {
    unsigned char* z = static_cast<unsigned char*>(RMM_Calloc(50, 3));
    ASSERT_NE(z, nullptr);
    for (int i = 0; i < 150; ++i) ASSERT_EQ(z[i], 0);
    // A zeroed block taken where a written one was freed, in an arena, from the heap, and
    // from pages of the system's (large ones are left for the heap to clear).
    for (size_t n : {size_t(1500), size_t(60000), size_t(1) << 20}) {
        void* dirty = RMM_Alloc(n, 1);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xA5, n);
        RMM_Free(dirty);
        auto* clean = static_cast<unsigned char*>(RMM_Calloc(n / 4, 4));
        ASSERT_NE(clean, nullptr);
        size_t nonzero = 0;
        for (size_t i = 0; i < n; ++i) nonzero += clean[i] != 0;
        EXPECT_EQ(nonzero, 0u) << n;
        RMM_Free(clean);
    }

    for (int i = 0; i < 150; ++i) z[i] = (unsigned char)i;
    // Shrinking copies only the new size; growing keeps every old byte; across the heap
    // boundary both ways.
    size_t sizes[] = {40, 3000, 2500, 100, 0};
    size_t have = 150;
    unsigned char* p = z;
    for (size_t n : sizes) {
        unsigned char* q = static_cast<unsigned char*>(RMM_ReAlloc(p, n, 1));
        ASSERT_NE(q, nullptr);
        size_t kept = have < n ? have : n;
        for (size_t i = 0; i < kept; ++i) ASSERT_EQ(q[i], (unsigned char)i) << n;
        for (size_t i = kept; i < n; ++i) q[i] = (unsigned char)i;
        p = q;
        have = n;
    }
    RMM_Free(p);

    void* fresh = RMM_ReAlloc(nullptr, 5, 5);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(RMM_Size(fresh), 28u);
    RMM_Free(fresh);
}

TEST_F(Rmm, OverflowingAndRefusedRequestsGiveNull) {
    int32_t inUse, made, inUse2, made2;
    RMM_GetRMMStatistics(&inUse, &made, nullptr, nullptr, nullptr);
    EXPECT_EQ(RMM_Alloc(SIZE_MAX / 2 + 2, 2), nullptr);
    EXPECT_EQ(RMM_Calloc((size_t)1 << 33, (size_t)1 << 33), nullptr);
    EXPECT_EQ(RMM_Alloc((size_t)3 << 30, 1), nullptr);   // beyond what a 32-bit size holds
    void* keep = RMM_Alloc(64, 1);
    memset(keep, 0x5C, 64);
    EXPECT_EQ(RMM_ReAlloc(keep, SIZE_MAX, 16), nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<unsigned char*>(keep)[i], 0x5C);
    RMM_Free(keep);
    RMM_GetRMMStatistics(&inUse2, &made2, nullptr, nullptr, nullptr);
    EXPECT_EQ(inUse2, inUse);
    EXPECT_EQ(made2, made + 1);
}

// The tests' failure hook fails exactly the n-th request (growth included) and leaves a
// failed growth's block whole.
TEST_F(Rmm, TheArmedRequestAloneFails) {
    RMM_FailAllocation(0);
    void* a = RMM_Alloc(16, 1);
    ASSERT_NE(a, nullptr);
    memset(a, 0x3A, 16);
    RMM_FailAllocation(2);
    void* b = RMM_Calloc(4, 4);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(RMM_ReAlloc(a, 64, 1), nullptr);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(static_cast<unsigned char*>(a)[i], 0x3A);
    void* c = RMM_Alloc(16, 1);
    EXPECT_NE(c, nullptr);   // once only
    EXPECT_EQ(RMM_FailAllocation(0), 3);
    RMM_Free(a), RMM_Free(b), RMM_Free(c);
}

TEST_F(Rmm, AllocationLimit) {
    struct Case {
        uint64_t total;
        int32_t megabytes, percent;
        int64_t limit;
    } cases[] = {
        {256 * kMB, 64, 50, 64 * (int64_t)kMB},
        {100 * kMB, 64, 50, 50 * (int64_t)kMB},
        {100 * kMB, 0, 25, 25 * (int64_t)kMB},
        {100 * kMB, 10, 0, 10 * (int64_t)kMB},
    };
    for (const Case& c : cases) {
        Machine m(c.total);
        RMM_SetAllocLimit(c.megabytes, c.percent);
        EXPECT_EQ(RMM_IsAllocLimit(), 1);
        EXPECT_EQ(RMM_AvailVirtual(), c.limit - vx::rmm::BytesHeld()) << c.total << " " << c.percent;
    }
    Machine m(256 * kMB);
    RMM_SetAllocLimit(-5, 0);
    EXPECT_EQ(RMM_IsAllocLimit(), 0);
    EXPECT_EQ(RMM_AvailVirtual(), INT32_MAX);

    // Under a limit, a large request beyond what is left is refused.
    RMM_SetAllocLimit(1, 0);
    int64_t left = (int64_t)kMB - vx::rmm::BytesHeld();
    if (left > 4096) {
        EXPECT_EQ(RMM_Alloc((size_t)left + 1, 1), nullptr);
        void* p = RMM_Alloc(2048, 1);
        EXPECT_NE(p, nullptr);
        RMM_Free(p);
    }
}

TEST_F(Rmm, MemoryEstimates) {
    struct Case {
        uint64_t total, availPhys, availSwap;
        bool oldPlatform;
        int32_t virt, ram;
    } cases[] = {
        {512 * kMB, 400 * kMB, 100 * kMB, false, (int32_t)(500 * kMB), (int32_t)(400 * kMB / 10 * 8)},
        {8192 * kMB, 3000 * kMB, 0, false, INT32_MAX, INT32_MAX},
        {1024 * kMB, 1500 * kMB, 1500 * kMB, false, INT32_MAX, (int32_t)(1500 * kMB / 10 * 8)},
        {200 * kMB, 10 * kMB, 0, false, (int32_t)(10 * kMB), (int32_t)(200 * kMB / 10)},
        {200 * kMB, 10 * kMB, 0, true, (int32_t)(10 * kMB), (int32_t)(200 * kMB / 10 + (200 * kMB - 20 * kMB) / 5)},
    };
    for (const Case& c : cases) {
        Machine m(c.total, c.availPhys, c.availSwap);
        if (c.oldPlatform) os::sysinfo::SetVersion(os::sysinfo::Version{4, 10, false, 2222});
        vx::imh::ResetPlatform();
        EXPECT_EQ(RMM_AvailVirtual(), c.virt) << c.total;
        EXPECT_EQ(RMM_AvailRAM(), c.ram) << c.total;
    }
}

// A million allocations, reallocations and frees against a model of what each block holds.
// Blocks asked for in turn are carved one after the other from the front of the big free
// block, whose rest stays listed for the next: the heap is sound after every carve, and
// freeing them all gives back what they took.
TEST_F(Rmm, BlocksInTurnLieSideBySide) {
    const int64_t held = vx::rmm::BytesHeld();
    for (size_t size : {size_t(28), size_t(100), size_t(128), size_t(208), size_t(1900)}) {
        SCOPED_TRACE(size);
        std::vector<char*> blocks;
        for (int i = 0; i < 300; ++i) {
            blocks.push_back(static_cast<char*>(RMM_Alloc(size, 1)));
            ASSERT_NE(blocks.back(), nullptr);
            ASSERT_TRUE(vx::rmm::Sound()) << i;
        }
        int beside = 0;
        const ptrdiff_t step = ptrdiff_t(RMM_Size(blocks[0]) + 4);
        for (size_t i = 1; i < blocks.size(); ++i) beside += blocks[i] - blocks[i - 1] == step;
        // Only a new arena breaks the run.
        EXPECT_GE(beside, int(blocks.size()) - 1 - int(blocks.size() * (size + 8) / kArena) - 1);
        for (char* b : blocks) RMM_Free(b);
        EXPECT_TRUE(vx::rmm::Sound());
    }
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
}

TEST_F(Rmm, RandomRunLosesNothingAndReturnsEveryArena) {
    Machine m(8192 * kMB);
    int64_t held = vx::rmm::BytesHeld();
    int32_t inUse0;
    RMM_GetRMMStatistics(&inUse0, nullptr, nullptr, nullptr, nullptr);

    struct Slot {
        unsigned char* p = nullptr;
        size_t size = 0;
        unsigned char fill = 0;
    };
    std::vector<Slot> slots(512);
    std::mt19937 rng(12345);
    static unsigned char expect[4001];
    auto check = [&](const Slot& s, size_t n) {
        memset(expect, s.fill, n);
        return memcmp(s.p, expect, n) == 0;
    };
    for (int op = 0; op < 1000000; ++op) {
        Slot& s = slots[rng() % slots.size()];
        size_t size = rng() % 4001;
        unsigned char fill = (unsigned char)(rng() | 1);
        int what = rng() % 3;
        if (!s.p) {
            s.p = static_cast<unsigned char*>(RMM_Alloc(size, 1));
            ASSERT_NE(s.p, nullptr);
            ASSERT_GE(RMM_Size(s.p), size);
            s.size = size;
        } else if (what == 0) {
            ASSERT_TRUE(check(s, s.size)) << op;
            RMM_Free(s.p);
            s = Slot{};
            continue;
        } else if (what == 1) {
            unsigned char* q = static_cast<unsigned char*>(RMM_ReAlloc(s.p, size, 1));
            ASSERT_NE(q, nullptr);
            s.p = q;
            size_t kept = s.size < size ? s.size : size;
            ASSERT_TRUE(check(s, kept)) << op;
            s.size = size;
        } else {
            ASSERT_TRUE(check(s, s.size)) << op;
        }
        ASSERT_EQ(reinterpret_cast<uintptr_t>(s.p) % 8, 0u);
        s.fill = fill;
        memset(s.p, fill, s.size);
        if (op % 100000 == 0) {
            ASSERT_TRUE(vx::rmm::Sound()) << op;
        }
    }
    for (Slot& s : slots) {
        if (!s.p) continue;
        ASSERT_TRUE(check(s, s.size));
        RMM_Free(s.p);
    }
    EXPECT_TRUE(vx::rmm::Sound());
    EXPECT_EQ(vx::rmm::BytesHeld(), held);
    int32_t inUse;
    RMM_GetRMMStatistics(&inUse, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(inUse, inUse0);
}

} // namespace
