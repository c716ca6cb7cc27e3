// The colour table: the black/white exchange, growth, duplicates, the 16-bit limit and the
// palette.
#include "etxoctbl.h"

#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace etx;

struct TableDeleter {
    void operator()(ColourTable* t) const { ColourTableRelease(t); }
};
using TablePtr = std::unique_ptr<ColourTable, TableDeleter>;

TEST(EtxColourTable, FreshTableAndRgbEntries) {
    TablePtr t(ColourTableCreate());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->capacity, 16);
    ASSERT_NE(t->palette, nullptr);
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(t->palette, SEL_CLOR_EGFtoSEL(0xFFFFFF)));
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(t->palette, SEL_CLOR_EGFtoSEL(0)));
    const struct {
        int r, g, b;
        uint32_t stored;
    } rows[] = {{0, 0, 0, 0xFFFFFF}, {255, 255, 255, 0}, {255, 0, 0, 0xFF0000}, {1, 2, 3, 0x010203}};
    for (const auto& r : rows) ASSERT_EQ(ColourTableAddRgb(t.get(), r.r, r.g, r.b), 0);
    for (int i = 0; i < 4; ++i) {
        uint32_t c = 7;
        ASSERT_EQ(ColourTableGet(t.get(), i, &c), 0);
        EXPECT_EQ(c, rows[i].stored) << i;
    }
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(t->palette, SEL_CLOR_EGFtoSEL(0xFF0000)));
    uint32_t c;
    EXPECT_EQ(ColourTableGet(t.get(), 4, &c), -1);
    EXPECT_EQ(ColourTableGet(t.get(), -1, &c), -1);
    int32_t at = -1;
    EXPECT_EQ(ColourTableFind(t.get(), 0xFF0000, &at), 0);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(ColourTableFind(t.get(), 0x123456, &at), -1);
}

TEST(EtxColourTable, GrowsBy16RefusesDuplicatesAndStopsAt32767) {
    TablePtr t(ColourTableCreate());
    ASSERT_TRUE(t);
    for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(ColourTableAddColour(t.get(), 0x100 + i), 0);
    EXPECT_EQ(t->capacity, 16);
    ASSERT_EQ(ColourTableAddColour(t.get(), 0x200), 0);
    EXPECT_EQ(t->capacity, 32);
    EXPECT_EQ(t->count, 17);
    EXPECT_EQ(ColourTableAddColour(t.get(), 0x105), -1);
    EXPECT_EQ(t->count, 17);
    // The 16-bit count: the entry past 32767 is refused, the table unchanged.
    while (t->count < kColourTableMax) ASSERT_EQ(ColourTableStore(t.get(), t->count, 0x300000u + uint32_t(t->count)), 0);
    EXPECT_EQ(t->count, kColourTableMax);
    EXPECT_EQ(ColourTableAddRgb(t.get(), 9, 9, 9), -1);
    EXPECT_EQ(t->count, kColourTableMax);
    EXPECT_GT(t->capacity, 0);
    uint32_t c;
    EXPECT_EQ(ColourTableGet(t.get(), kColourTableMax - 1, &c), 0);
    EXPECT_EQ(c, 0x300000u + uint32_t(kColourTableMax - 1));

    TablePtr copy(ColourTableCopy(t.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->count, t->count);
    EXPECT_NE(copy->palette, t->palette);
    EXPECT_EQ(ColourTableGet(copy.get(), 16, &c), 0);
    EXPECT_EQ(c, 0x200u);
}

TEST(EtxColourTable, MergePalette) {
    TablePtr t(ColourTableCreate());
    ASSERT_TRUE(t);
    SEL_CLOR* other = SEL_CLOR_Alloc(256);
    ASSERT_NE(other, nullptr);
    SEL_CLOR_AddColour(other, SEL_CLOR_EGFtoSEL(0x00FF00));
    SEL_CLOR* before = t->palette;
    SEL_CLOR* merged = ColourTableMergePalette(t.get(), other);
    ASSERT_NE(merged, nullptr);
    EXPECT_NE(merged, before);
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(merged, SEL_CLOR_EGFtoSEL(0x00FF00)));
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(merged, SEL_CLOR_EGFtoSEL(0xFFFFFF)));
    // A table without a palette takes the one given.
    ColourTable* bare = static_cast<ColourTable*>(RMM_Calloc(1, sizeof(ColourTable)));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(ColourTableMergePalette(bare, other), other);
    ColourTableRelease(bare);  // frees other with it
}

}  // namespace
