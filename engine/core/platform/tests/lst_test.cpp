// Counted arrays and style lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vx/lst.h"
#include "vx/rmm.h"
#include "vx/style.h"

namespace {

struct Array {
    void* items = nullptr;
    ~Array() { LST_DeleteItems(&items, 4, 0, LST_Count(items)); }
    int32_t* At() { return static_cast<int32_t*>(items); }
};

TEST(CountedArray, GrowsAndShrinksInSteps) {
    Array a;
    EXPECT_EQ(LST_InsertItems(&a.items, 4, 0, 0), 0);
    EXPECT_EQ(a.items, nullptr);
    ASSERT_EQ(LST_InsertItems(&a.items, 4, 3, 1), 0);   // the index of an empty array is not looked at
    EXPECT_EQ(LST_Capacity(a.items), 17);
    EXPECT_EQ(LST_Count(a.items), 1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.items) % 8, 0u);
    EXPECT_EQ(a.At()[0], 0);

    ASSERT_EQ(LST_InsertItems(&a.items, 4, 1, 1), 0);
    EXPECT_EQ(LST_Count(a.items), 2);
    ASSERT_EQ(LST_InsertItems(&a.items, 4, 5, 1), 0);   // reaching past the end
    EXPECT_EQ(LST_Count(a.items), 6);

    Array b;
    ASSERT_EQ(LST_InsertItems(&b.items, 4, 0, 60), 0);
    EXPECT_EQ(LST_Capacity(b.items), 76);
    for (int i = 0; i < 60; ++i) b.At()[i] = i;
    EXPECT_EQ(LST_DeleteItems(&b.items, 4, 10, 40), 0);
    EXPECT_EQ(LST_Count(b.items), 20);
    EXPECT_EQ(LST_Capacity(b.items), 36);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(b.At()[i], i);
    for (int i = 10; i < 20; ++i) EXPECT_EQ(b.At()[i], i + 40);

    void* copy = LST_Copy(b.items, 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(LST_Count(copy), 20);
    EXPECT_EQ(memcmp(copy, b.items, 80), 0);
    EXPECT_EQ(LST_Copy(nullptr, 4), nullptr);

    EXPECT_EQ(LST_DeleteItems(&copy, 4, 25, 3), 0);   // beyond the count: nothing
    EXPECT_EQ(LST_Count(copy), 20);
    EXPECT_EQ(LST_DeleteItems(&copy, 4, 5, 100), 0);  // cut to the end
    EXPECT_EQ(LST_Count(copy), 5);
    EXPECT_EQ(LST_DeleteItems(&copy, 4, 0, 5), 0);    // everything: the block goes
    EXPECT_EQ(copy, nullptr);
}

TEST(CountedArray, CountsStayWithinSixteenBits) {
    Array a;
    EXPECT_EQ(LST_InsertItems(&a.items, 1, 0, 65536), -1);
    EXPECT_EQ(a.items, nullptr);
    ASSERT_EQ(LST_InsertItems(&a.items, 1, 0, 65530), 0);
    EXPECT_EQ(LST_Capacity(a.items), 65535);
    EXPECT_EQ(LST_InsertItems(&a.items, 1, 0, 5), 0);
    EXPECT_EQ(LST_Count(a.items), 65535);
    void* before = a.items;
    EXPECT_EQ(LST_InsertItems(&a.items, 1, 0, 1), -1);
    EXPECT_EQ(LST_InsertItems(&a.items, 1, 70000, 1), -1);
    EXPECT_EQ(a.items, before);
    EXPECT_EQ(LST_Count(a.items), 65535);
}

TEST(CountedArray, RandomEditsMatchAVector) {
    Array a;
    std::vector<int32_t> model;
    std::mt19937 rng(7);
    int32_t next = 1;
    for (int op = 0; op < 4000; ++op) {
        int32_t index = (int32_t)(rng() % (model.size() + 3));
        int32_t n = (int32_t)(rng() % 40);
        if (rng() % 2) {
            ASSERT_EQ(LST_InsertItems(&a.items, 4, index, n), 0);
            if (model.empty()) {
                model.assign(n, 0);
                for (int32_t i = 0; i < n; ++i) a.At()[i] = model[i] = next++;
            } else {
                int32_t at = index > (int32_t)model.size() ? (int32_t)model.size() : index;
                int32_t add = n + (index > (int32_t)model.size() ? index - (int32_t)model.size() : 0);
                if (n == 0) add = 0;
                model.insert(model.begin() + at, add, 0);
                for (int32_t i = at; i < at + add; ++i) a.At()[i] = model[i] = next++;
            }
        } else {
            ASSERT_EQ(LST_DeleteItems(&a.items, 4, index, n), 0);
            if (index < (int32_t)model.size()) {
                int32_t end = index + n > (int32_t)model.size() ? (int32_t)model.size() : index + n;
                model.erase(model.begin() + index, model.begin() + end);
            }
        }
        ASSERT_EQ(LST_Count(a.items), (int32_t)model.size());
        ASSERT_TRUE(model.empty() || memcmp(a.items, model.data(), model.size() * 4) == 0) << op;
        ASSERT_LE(LST_Capacity(a.items), (int32_t)model.size() + 32 + 40);
    }
}

struct Styles {
    STYLE_List* list = STYLE_Create();
    ~Styles() { STYLE_Destroy(list); }
};

TEST(StyleList, NumbersCountsAndLookups) {
    Styles s;
    ASSERT_NE(s.list, nullptr);
    const char dash[] = "dash-dot";
    EXPECT_EQ(STYLE_Append(s.list, 8, dash), 1);
    EXPECT_EQ(STYLE_Append(s.list, 8, dash), 2);
    EXPECT_EQ(STYLE_AppendUnique(s.list, 8, dash), 1);
    EXPECT_EQ(STYLE_GetRefCount(s.list, 1), 2);
    EXPECT_EQ(STYLE_GetRefCount(s.list, 2), 1);
    EXPECT_EQ(STYLE_AppendUnique(s.list, 4, "thin"), 3);
    EXPECT_EQ(STYLE_QueryTotalStyleCount(s.list), 3);
    EXPECT_EQ(STYLE_QueryStyleNo(s.list, 4, "thin"), 3);
    EXPECT_EQ(STYLE_QueryStyleNo(s.list, 4, "thik"), 0);
    EXPECT_EQ(STYLE_QueryStyleNo(s.list, 8, dash), 1);

    const uint8_t five[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(STYLE_Append(s.list, 5, five), 4);
    EXPECT_EQ(s.list->items[3].checksum, 0x04030204u);

    int32_t length = -1;
    void* data = &length;
    EXPECT_EQ(STYLE_QueryData(s.list, 0, &length, &data), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(STYLE_QueryData(s.list, 9, &length, &data), -1);
    EXPECT_EQ(STYLE_QueryData(s.list, 3, &length, &data), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(memcmp(data, "thin", 4), 0);
    EXPECT_EQ(s.list->lastHit, 2);

    // Replacing style 1 succeeds with 0, distinct from the failure value.
    EXPECT_EQ(STYLE_Replace(s.list, 5, "bold!", 1), 0);
    EXPECT_EQ(STYLE_GetRefCount(s.list, 1), 2);
    EXPECT_EQ(STYLE_QueryStyleNo(s.list, 5, "bold!"), 1);
    EXPECT_EQ(STYLE_QueryStyleNo(s.list, 8, dash), 2);
    EXPECT_EQ(STYLE_Replace(s.list, 4, "wide", 3), 2);
    EXPECT_EQ(STYLE_Replace(s.list, 4, "wide", 9), -1);
    EXPECT_EQ(STYLE_Replace(s.list, 4, "wide", 0), -1);

    EXPECT_EQ(STYLE_DecrementRefCount(s.list, 2), 0);
    EXPECT_EQ(STYLE_DecrementRefCount(s.list, 2), -1);
    EXPECT_EQ(STYLE_GetRefCount(s.list, 2), 0);
    EXPECT_EQ(STYLE_QueryTotalStyleCount(s.list), 4);
    EXPECT_EQ(STYLE_IncrementRefCount(s.list, 2), 0);
    EXPECT_EQ(STYLE_IncrementRefCount(s.list, 5), -1);
    EXPECT_EQ(STYLE_GetRefCount(s.list, 5), -1);

    EXPECT_EQ(STYLE_Append(nullptr, 4, "x"), 0);
    EXPECT_EQ(STYLE_Append(s.list, 0, "x"), 0);
    EXPECT_EQ(STYLE_Append(s.list, 4, nullptr), 0);
    EXPECT_EQ(STYLE_QueryTotalStyleCount(nullptr), 0);
    STYLE_Destroy(nullptr);
}

TEST(StyleList, EnumerateAndCopy) {
    Styles s, t;
    EXPECT_EQ(STYLE_Enumerate(s.list, nullptr, [](int32_t, const void*, VXLPARAM) {}, 0), -1);
    STYLE_Append(s.list, 3, "abc");
    STYLE_Append(s.list, 2, "de");
    STYLE_Append(s.list, 3, "fgh");
    std::vector<std::string> seen;
    auto collect = [](int32_t n, const void* d, VXLPARAM user) {
        reinterpret_cast<std::vector<std::string>*>(user)->emplace_back(static_cast<const char*>(d), n);
    };
    EXPECT_EQ(STYLE_Enumerate(s.list, nullptr, collect, (VXLPARAM)&seen), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"abc", "de", "fgh"}));
    seen.clear();
    STYLE_Filter three{1, 3};
    EXPECT_EQ(STYLE_Enumerate(s.list, &three, collect, (VXLPARAM)&seen), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"abc", "fgh"}));
    EXPECT_EQ(STYLE_Enumerate(s.list, &three, nullptr, 0), -1);

    STYLE_IncrementRefCount(s.list, 1);
    EXPECT_EQ(STYLE_Copy(t.list, s.list), 0);
    EXPECT_EQ(STYLE_QueryTotalStyleCount(t.list), 3);
    EXPECT_EQ(STYLE_GetRefCount(t.list, 1), 1);
    EXPECT_EQ(STYLE_QueryStyleNo(t.list, 2, "de"), 2);
}

} // namespace
