// The draw-order table: filling its two columns, sorting by either, searching, growing.
#include "driver/acd_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Fills, sorts, searches and grows draw-order tables through the sortents functions. Column 1
// holds the sort handle and column 2 the entity handle; each fills in its own order of calls, and
// the table counts as empty until both are full. Sort orders whole entries by one column, and Find
// then looks a handle up in the column just sorted. H takes the low word first, while Handle
// stores the high word first.
Handle H(uint32_t low, uint32_t high = 0) { return Handle{high, low}; }

TEST(DrawOrder, SortedByEntityHandleAndFound) {
    DrawOrderTable* t = sortents_New(4);
    ASSERT_NE(t, nullptr);
    const uint32_t entity[4] = {7, 3, 5, 1};
    // Sort handles are ten times the entity handles, so a pair split by sorting shows up at once:
    // 7 must stay with 70.
    for (uint32_t e : entity) ASSERT_EQ(sortents_Add(t, H(e * 10), 1), 0);
    // Three of four entity handles: not complete, so empty.
    for (int i = 0; i < 3; ++i) sortents_Add(t, H(entity[i]), 2);
    EXPECT_EQ(sortents_Count(t), 0u);
    EXPECT_EQ(sortents_Find(t, H(7), 2), -1);
    EXPECT_EQ(sortents_GetEntry(t, 0), nullptr);
    sortents_Add(t, H(entity[3]), 2);
    ASSERT_EQ(sortents_Count(t), 4u);
    // Column 2 already holds its four handles, so a fifth is refused rather than making the table
    // grow.
    EXPECT_EQ(sortents_Add(t, H(99), 2), -1) << "no entry past the capacity";
    EXPECT_EQ(sortents_Add(t, H(99), 3), 0) << "another column does nothing";
    ASSERT_EQ(sortents_Sort(t, 2), 0);
    const uint32_t want[4][2] = {{10, 1}, {30, 3}, {50, 5}, {70, 7}};
    for (uint32_t i = 0; i < 4; ++i) {
        const DrawOrderEntry* e = sortents_GetEntry(t, i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->sortHandle.low, want[i][0]);
        EXPECT_EQ(e->entityHandle.low, want[i][1]);
    }
    EXPECT_EQ(sortents_GetEntry(t, 4), nullptr);
    EXPECT_EQ(sortents_Find(t, H(7), 2), 3);
    EXPECT_EQ(sortents_Find(t, H(1), 2), 0);
    EXPECT_EQ(sortents_Find(t, H(4), 2), -1);
    EXPECT_EQ(sortents_Find(t, H(4), 0), -1);
    // Growing by 0 keeps the table; growing more keeps the entries and zeroes the new ones.
    EXPECT_EQ(sortents_Grow(t, 0), t);
    // The result replaces t, since growing may move the table; the old pointer must not be used
    // afterwards.
    t = sortents_Grow(t, 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->capacity, 6u);
    EXPECT_EQ(t->entries[3].entityHandle.low, 7u);
    EXPECT_EQ(t->entries[5].sortHandle.low, 0u);
    EXPECT_EQ(sortents_Free(t), 0);
    EXPECT_EQ(sortents_Free(nullptr), 0);
    EXPECT_EQ(sortents_Add(nullptr, H(1), 1), -1);
    EXPECT_EQ(sortents_Count(nullptr), 0u);
    EXPECT_EQ(sortents_Find(nullptr, H(1), 1), -1);
}

TEST(DrawOrder, ShellSortOrdersLargeTablesOnEitherColumn) {
    std::mt19937 rng(7);
    // A single entry is the smallest case: the order loop below has no neighbours to compare, and
    // only the search is checked.
    for (uint32_t n : {1u, 2u, 13u, 40u, 1000u}) {
        DrawOrderTable* t = sortents_Grow(nullptr, n);
        ASSERT_NE(t, nullptr);
        std::vector<uint32_t> keys(n);
        // Odd numbers without repeats, so the order check can ask for strictly smaller neighbours.
        for (uint32_t i = 0; i < n; ++i) keys[i] = i * 2 + 1;
        std::shuffle(keys.begin(), keys.end(), rng);
        for (uint32_t i = 0; i < n; ++i) {
            // The high word runs through 0, 1 and 2 with the key, so ordering by the low word
            // alone would not do. The index i goes into column 2 and records which key it was
            // added with.
            sortents_Add(t, H(keys[i], keys[i] % 3), 1);
            sortents_Add(t, H(i), 2);
        }
        sortents_Sort(t, 1);
        for (uint32_t i = 1; i < n; ++i)
            ASSERT_LT(acd_CompareHandles(t->entries[i - 1].sortHandle, t->entries[i].sortHandle), 0) << n;
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t at = sortents_Find(t, H(keys[i], keys[i] % 3), 1);
            ASSERT_GE(at, 0);
            EXPECT_EQ(t->entries[at].entityHandle.low, i) << "the pair moves together";
        }
        sortents_Free(t);
    }
}

} // namespace
