// The library's hash maps: nodes come from blocks and are counted, a node taken again has
// its key and value cleared, and a map from a tab index to its controls keeps each list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cdl_map.h"

namespace {

using namespace vx::cdl;

TEST(CdlMapAssoc, NodesComeFromBlocksAreCountedAndCleared) {
    SMapAssocPool<int, std::string> pool(4);
    std::vector<SMapAssoc<int, std::string>*> taken;
    for (int i = 0; i < 5; ++i) {
        auto* a = cdl_NewMapAssoc(pool);
        EXPECT_EQ(a->key, 0);
        EXPECT_TRUE(a->value.empty());
        EXPECT_EQ(a->next, nullptr);
        a->key = i + 1;
        a->value = "value " + std::to_string(i);
        taken.push_back(a);
    }
    EXPECT_EQ(pool.count, 5u);
    EXPECT_EQ(pool.blocks.size(), 2u);   // the fifth node needed a second block of four

    // A freed node is the next one handed out, cleared; no block is added for it.
    cdl_FreeMapAssoc(pool, taken[2]);
    EXPECT_EQ(pool.count, 4u);
    auto* again = cdl_NewMapAssoc(pool);
    EXPECT_EQ(again, taken[2]);
    EXPECT_EQ(again->key, 0);
    EXPECT_TRUE(again->value.empty());
    EXPECT_EQ(pool.count, 5u);
    EXPECT_EQ(pool.blocks.size(), 2u);

    // Nodes of a block are distinct and none is handed out twice.
    for (int i = 0; i < 3; ++i) taken.push_back(cdl_NewMapAssoc(pool));
    EXPECT_EQ(pool.blocks.size(), 2u);
    taken.push_back(cdl_NewMapAssoc(pool));
    EXPECT_EQ(pool.blocks.size(), 3u);
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(std::adjacent_find(taken.begin(), taken.end()), taken.end());
    EXPECT_EQ(pool.count, 9u);
}

TEST(CdlMapAssoc, MapFromTabIndexToControls) {
    SMap<int32_t, std::vector<int32_t>> map(3, 2);   // few buckets so chains are exercised
    for (int32_t tab = 0; tab < 7; ++tab)
        for (int32_t c = 0; c <= tab; ++c) map[tab].push_back(1000 + tab * 10 + c);
    EXPECT_EQ(map.GetCount(), 7u);
    for (int32_t tab = 0; tab < 7; ++tab) {
        const auto* list = map.Lookup(tab);
        ASSERT_NE(list, nullptr) << tab;
        ASSERT_EQ(list->size(), size_t(tab + 1));
        EXPECT_EQ(list->back(), 1000 + tab * 11);
    }
    EXPECT_EQ(map.Lookup(7), nullptr);

    EXPECT_TRUE(map.RemoveKey(3));
    EXPECT_FALSE(map.RemoveKey(3));
    EXPECT_EQ(map.Lookup(3), nullptr);
    EXPECT_EQ(map.GetCount(), 6u);
    // A key made again starts with an empty list, on the node just freed.
    EXPECT_TRUE(map[3].empty());
    EXPECT_EQ(map.GetCount(), 7u);
    EXPECT_EQ(map.Pool().blocks.size(), 4u);   // 7 nodes in blocks of 2

    map.RemoveAll();
    EXPECT_EQ(map.GetCount(), 0u);
    for (int32_t tab = 0; tab < 7; ++tab) EXPECT_EQ(map.Lookup(tab), nullptr);
}

} // namespace
