// The record set against std::multimap: counts, references, instance numbers and the
// red-black invariants after every step; collapse order; release calls.
#include "../eelint.h"
#include "vx/rbtree.h"
#include "vx/rmm.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

// Only key takes part in the ordering; records with equal keys count as the same entry whatever
// their payload.
struct Rec {
    int32_t key;
    int32_t payload;
};

// Returns only the sign, by comparing and not subtracting, which could overflow for distant keys.
int Compare(const void* stored, const void* key) {
    int32_t a = static_cast<const Rec*>(stored)->key, b = static_cast<const Rec*>(key)->key;
    return a > b ? 1 : a < b ? -1 : 0;
}

int g_released = 0;
// Counts calls without freeing the record; a test resets the counter before the calls it wants to
// measure.
void Release(void*) { g_released++; }

TEST(RBTree, AgreesWithMultimapOverRandomSteps) {
    RBTree* t = RBTreeInit(Compare, sizeof(Rec), nullptr);
    ASSERT_NE(t, nullptr);
    std::multimap<int32_t, int32_t> model;   // key -> payload of each live insertion
    std::map<int32_t, int32_t> instance;     // key -> instance while present
    // Instance numbers rise with each new key and are not reused here: a key that was plucked
    // completely and inserted again gets a fresh number.
    int32_t next = 0;
    // A fixed seed repeats the same sequence on every run.
    std::mt19937 rng(53);
    for (int step = 0; step < 100000; step++) {
        Rec r{int32_t(rng() % 2000), step};
        switch (rng() % 3) {
        case 0: {
            int32_t got = RBTreeInsert(t, &r);
            auto it = instance.find(r.key);
            if (it == instance.end()) it = instance.emplace(r.key, next++).first;
            ASSERT_EQ(got, it->second);
            model.emplace(r.key, r.payload);
            break;
        }
        case 1: {
            int32_t left = int32_t(model.count(r.key));
            Rec k{r.key, -1};
            // Returns the references left, or -1 for an absent key. With three insertions, plucks
            // give 2, 1, 0, then -1.
            int32_t got = RBTreePluckInstance(t, &k);
            if (!left) {
                ASSERT_EQ(got, -1);
                break;
            }
            ASSERT_EQ(got, left - 1);
            ASSERT_EQ(k.key, r.key);
            // Erasing through an iterator removes one entry; erasing by key would drop all
            // duplicates at once.
            model.erase(model.find(r.key));
            if (left == 1) instance.erase(r.key);
            break;
        }
        default: {
            Rec k{r.key, -1};
            auto it = instance.find(r.key);
            ASSERT_EQ(RBTreeSearch(t, &k), it == instance.end() ? -1 : it->second);
            void* p = nullptr;
            RBTreeSearchUnsecure(t, &r, &p);
            ASSERT_EQ(p == nullptr, it == instance.end());
            if (it != instance.end()) {
                ASSERT_EQ(EEL_RBTreeReferencesForTests(t, &r), int32_t(model.count(r.key)));
            }
            break;
        }
        }
        ASSERT_EQ(RBTreeSize(t), int32_t(instance.size()));
        // The full check runs on every 97th step and on each of the last 999.
        if (step % 97 == 0 || step > 99000) {
            ASSERT_EQ(EEL_RBTreeCheckForTests(t), 0) << step;
        }
    }
    // Plucked instances leave their slots empty.
    void** array = nullptr;
    int32_t count = -1;
    ASSERT_EQ(RBTreeCollapse(t, &array, &count), 0);
    EXPECT_EQ(count, int32_t(instance.size()));
    int32_t filled = 0;
    // The array is indexed by instance number, so it is walked up to next and not count. Plucking
    // the second of three keys leaves slots 0 and 2 filled and a count of 2.
    for (int32_t i = 0; i < next; i++) filled += array[i] != nullptr;
    EXPECT_EQ(filled, count);
    for (auto& [key, inst] : instance) {
        ASSERT_NE(array[inst], nullptr);
        EXPECT_EQ(static_cast<Rec*>(array[inst])->key, key);
    }
    for (int32_t i = 0; i < next; i++)
        if (array[i]) RMM_Free(array[i]);
    RMM_Free(array);
}

TEST(RBTree, EdgeCases) {
    RBTree* t = RBTreeInit(Compare, sizeof(Rec), Release);
    Rec a{1, 0}, b{2, 0}, c{3, 0};
    EXPECT_EQ(RBTreeSearch(t, &a), -1);
    EXPECT_EQ(RBTreeInsert(t, &c), 0);
    EXPECT_EQ(RBTreeInsert(t, &a), 1);
    EXPECT_EQ(RBTreeInsert(t, &b), 2);
    EXPECT_EQ(RBTreeInsert(t, &a), 1);
    EXPECT_EQ(RBTreeSize(t), 3);
    // a was inserted twice, so one reference remains and the next insertion still returns instance
    // 1.
    EXPECT_EQ(RBTreePluckInstance(t, &a), 1);
    EXPECT_EQ(RBTreeInsert(t, &a), 1);
    g_released = 0;
    RBTreeDestroy(t);
    // One call per distinct record, although a holds two references.
    EXPECT_EQ(g_released, 3);

    // C, A, B collapse in instance order.
    t = RBTreeInit(Compare, sizeof(Rec), Release);
    for (Rec* r : {&c, &a, &b}) RBTreeInsert(t, r);
    void** array = nullptr;
    int32_t count = 0;
    ASSERT_EQ(RBTreeCollapse(t, &array, &count), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(static_cast<Rec*>(array[0])->key, 3);
    EXPECT_EQ(static_cast<Rec*>(array[1])->key, 1);
    EXPECT_EQ(static_cast<Rec*>(array[2])->key, 2);
    // After a collapse the caller frees each record and then the array.
    for (int i = 0; i < 3; i++) RMM_Free(array[i]);
    RMM_Free(array);

    t = RBTreeInit(Compare, sizeof(Rec), nullptr);
    EXPECT_EQ(RBTreePluckInstance(t, &a), -1);
    ASSERT_EQ(RBTreeCollapse(t, &array, &count), 0);
    // array and count still hold values from the previous collapse, so these checks show that an
    // empty tree overwrites both.
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(count, 0);
}

} // namespace
