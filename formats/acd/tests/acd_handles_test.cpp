// Handle arithmetic and the lists, maps and arrays the readers keep handles in.
#include "driver/acd_driver.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

namespace {

// Pins down what the format's readers rely on when they store 64-bit handles as two unsigned
// 32-bit words. The first test checks sums, differences and ordering across the word boundary; the
// others check a list that doubles, a map that chains chunks and an array. The list and map tests
// read the memory manager's block count first and compare it after the release, so everything a
// test creates must be freed before its last check.
Handle H(uint32_t high, uint32_t low) { return Handle{high, low}; }

int32_t BlocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

TEST(AcdHandles, ArithmeticCarriesBorrowsAndWrapsModulo64Bits) {
    Handle r{};
    acd_AddHandles(H(0, 0xFFFFFFFFu), H(0, 1), &r);
    EXPECT_EQ(r.high, 1u);
    EXPECT_EQ(r.low, 0u);
    Handle back{};
    acd_SubtractHandles(r, H(0, 1), &back);
    EXPECT_EQ(back.high, 0u);
    EXPECT_EQ(back.low, 0xFFFFFFFFu);
    // 1 - 2 borrows through both words and ends at 2^64 - 1, with no sign or error.
    acd_SubtractHandles(H(0, 1), H(0, 2), &r);
    EXPECT_EQ(r.high, 0xFFFFFFFFu);
    EXPECT_EQ(r.low, 0xFFFFFFFFu);
    acd_AddHandles(H(0xFFFFFFFFu, 0xFFFFFFFFu), H(0, 2), &r);
    EXPECT_EQ(r.high, 0u);
    EXPECT_EQ(r.low, 1u);

    // The high word decides before the low one is looked at, so 2:0 is above 1:FFFFFFFF.
    EXPECT_EQ(acd_CompareHandles(H(2, 0), H(1, 0xFFFFFFFFu)), 1);
    EXPECT_EQ(acd_CompareHandles(H(1, 5), H(2, 0)), -1);
    EXPECT_EQ(acd_CompareHandles(H(3, 0x80000000u), H(3, 1)), 1);  // unsigned words
    EXPECT_EQ(acd_CompareHandles(H(3, 4), H(3, 4)), 0);
    // Equality is reported as 0 and difference as -1, so the result can't be used as a truth
    // value.
    EXPECT_EQ(acd_HandlesEqual(H(3, 4), H(3, 4)), 0);
    EXPECT_EQ(acd_HandlesEqual(H(3, 4), H(4, 4)), -1);
}

TEST(AcdHandles, ListsDoubleAndKeepOrder) {
    const int32_t before = BlocksInUse();
    HandleList* l = acd_NewHandleList(nullptr);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->count, 0u);
    EXPECT_EQ(l->capacity, 0u);
    EXPECT_EQ(acd_HandleListContains(l, H(0, 1)), 0);
    // Capacity after each append: an empty list goes to 1, then doubles only when full, so the
    // fourth append stays at 4 and the fifth moves to 8.
    const uint32_t capacities[] = {1, 2, 4, 4, 8};
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(acd_AppendHandle(l, H(i, 10 + i)), 1);
        EXPECT_EQ(l->capacity, capacities[i]);
    }
    EXPECT_EQ(acd_HandleListContains(l, H(2, 12)), 1);
    EXPECT_EQ(acd_HandleListContains(l, H(2, 13)), 0);
    // Removal closes the gap, so 11 moves to the front; index 99 is past the end and changes
    // nothing, which leaves 5 - 1 = 4 items.
    acd_RemoveHandleAt(l, 0);
    acd_RemoveHandleAt(l, 99);
    ASSERT_EQ(l->count, 4u);
    EXPECT_EQ(l->items[0].low, 11u);
    EXPECT_EQ(l->items[1].low, 12u);
    // An index past the end clears the high word alone: 7:9 comes back as 0:9, so callers must
    // check the index themselves.
    Handle out = H(7, 9);
    acd_GetHandleAt(l, 5, &out);
    EXPECT_EQ(out.high, 0u);
    EXPECT_EQ(out.low, 9u);
    acd_GetHandleAt(l, 1, &out);
    EXPECT_EQ(out.low, 12u);
    acd_FreeHandleList(l);
    acd_FreeHandleList(nullptr);

    const Handle first = H(0, 5);
    HandleList* one = acd_NewHandleList(&first);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->count, 1u);
    EXPECT_EQ(one->capacity, 1u);
    acd_FreeHandleList(one);
    EXPECT_EQ(BlocksInUse(), before);
}

TEST(AcdHandles, MapsChainChunksWithoutMovingEntries) {
    const int32_t before = BlocksInUse();
    HandleMap* m = acd_NewHandleMap();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(acd_HandleMapAdd(m, H(0, 1), 100), 1);
    HandleMapEntry* firstEntry = acd_HandleMapAt(m, 0);
    // Together with the entry above this makes 5,333 entries, exactly one full chunk, so no second
    // chunk may exist yet.
    for (uint32_t i = 1; i < 5333; ++i) ASSERT_EQ(acd_HandleMapAdd(m, H(0, i + 1), 100 + i), 1);
    EXPECT_EQ(m->first->next, nullptr);
    HandleMapEntry* last = acd_HandleMapAt(m, 5332);
    ASSERT_EQ(acd_HandleMapAdd(m, H(1, 0), 7), 1);  // the 5,334th entry
    ASSERT_NE(m->first->next, nullptr);
    EXPECT_EQ(m->first->next->used, 1u);
    EXPECT_EQ(acd_HandleMapCount(m), 5334u);
    EXPECT_EQ(acd_HandleMapAt(m, 0), firstEntry);
    EXPECT_EQ(acd_HandleMapAt(m, 5332), last);
    EXPECT_EQ(acd_HandleMapAt(m, 5333), &m->first->next->entries[0]);
    EXPECT_EQ(acd_HandleMapAt(m, 5333)->value, 7u);
    // The first entry of a handle wins.
    ASSERT_EQ(acd_HandleMapAdd(m, H(0, 1), 999), 1);
    EXPECT_EQ(acd_HandleMapLookup(m, H(0, 1)), 100u);
    EXPECT_EQ(acd_HandleMapLookup(m, H(0, 3)), 102u);
    // A missing handle and a null map both give 0, so a stored value of 0 would look the same as
    // no entry.
    EXPECT_EQ(acd_HandleMapLookup(m, H(9, 9)), 0u);
    EXPECT_EQ(acd_HandleMapLookup(nullptr, H(0, 1)), 0u);
    EXPECT_EQ(acd_HandleMapAdd(nullptr, H(0, 1), 1), 0);
    // Trimming cuts the last chunk to its two used entries, values 7 and 999; the duplicate stays
    // reachable by index though lookup passes it over.
    EXPECT_EQ(acd_HandleMapTrim(m), 0);
    EXPECT_EQ(m->first->next->capacity, 2u);
    EXPECT_EQ(acd_HandleMapAt(m, 5334)->value, 999u);
    EXPECT_EQ(acd_FreeHandleMap(m), 1);
    EXPECT_EQ(BlocksInUse(), before);
}

TEST(AcdHandles, ArraysGrowByOne) {
    HandleArray* a = acd_NewHandleArray();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(acd_HandleNotInArray(a, H(0, 1)), 1);
    EXPECT_EQ(acd_HandleNotInArray(nullptr, H(0, 1)), 1);
    EXPECT_EQ(acd_AddToHandleArray(a, H(0, 1)), 1);
    EXPECT_EQ(acd_AddToHandleArray(a, H(2, 1)), 1);
    EXPECT_EQ(a->count, 2u);
    EXPECT_EQ(acd_HandleNotInArray(a, H(2, 1)), 0);
    EXPECT_EQ(acd_HandleNotInArray(a, H(2, 2)), 1);
    // The release takes the pointer's address and clears it, which makes the second call a release
    // of null.
    acd_FreeHandleArray(&a);
    EXPECT_EQ(a, nullptr);
    acd_FreeHandleArray(&a);
}

} // namespace
