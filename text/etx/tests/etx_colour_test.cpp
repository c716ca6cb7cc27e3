// The colour table: the black/white exchange, growth, duplicates, the 16-bit limit and the
// palette.
#include "etxoctbl.h"

#include "vx/rmm.h"
#include "vx/sel_clor.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace etx;

// Lets a unique_ptr give its object back through etxobj_Release, so a test that leaves early at a
// failed ASSERT still lets go of it.
struct ObjectDeleter {
    void operator()(EtxObject* o) const { etxobj_Release(o); }
};
using ObjectPtr = std::unique_ptr<EtxObject, ObjectDeleter>;

TEST(EtxColourTable, FreshTableAndRgbEntries) {
    ObjectPtr o(etxoctbl_Create());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->kind, kColourTable);
    ColourTable* t = ColourTableOf(o.get());
    EXPECT_EQ(t->count, 0);
    EXPECT_EQ(t->capacity, 16);
    ASSERT_NE(t->palette, nullptr);
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(t->palette, SEL_CLOR_EGFtoSEL(0xFFFFFF)));
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(t->palette, SEL_CLOR_EGFtoSEL(0)));
    // AddRgb swaps only pure black and pure white: (0,0,0) is kept as 0xFFFFFF and (255,255,255)
    // as 0. The other rows pack as red, green, blue from the high byte down, so (1,2,3) becomes
    // 0x010203.
    const struct {
        int r, g, b;
        uint32_t stored;
    } rows[] = {{0, 0, 0, 0xFFFFFF}, {255, 255, 255, 0}, {255, 0, 0, 0xFF0000}, {1, 2, 3, 0x010203}};
    for (const auto& r : rows) ASSERT_EQ(etxoctbl_AddRgb(t, r.r, r.g, r.b), 0);
    for (int i = 0; i < 4; ++i) {
        // No row stores 7, so a Get that answered 0 without writing its result would be caught.
        uint32_t c = 7;
        ASSERT_EQ(etxoctbl_Get(t, i, &c), 0);
        EXPECT_EQ(c, rows[i].stored) << i;
    }
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(t->palette, SEL_CLOR_EGFtoSEL(0xFF0000)));
    uint32_t c;
    EXPECT_EQ(etxoctbl_Get(t, 4, &c), -1);
    EXPECT_EQ(etxoctbl_Get(t, -1, &c), -1);
    int32_t at = -1;
    // Find takes the colour in its stored form and gives its position; red was the third entry
    // added, hence 2.
    EXPECT_EQ(etxoctbl_Find(t, 0xFF0000, &at), 0);
    EXPECT_EQ(at, 2);
    EXPECT_EQ(etxoctbl_Find(t, 0x123456, &at), -1);
}

TEST(EtxColourTable, GrowsBy16RefusesDuplicatesAndStopsAt32767) {
    ObjectPtr o(etxoctbl_Create());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->kind, kColourTable);
    ColourTable* t = ColourTableOf(o.get());
    // Sixteen distinct colours fill the first capacity exactly, so it is the seventeenth, 0x200,
    // that makes the table grow.
    for (uint32_t i = 0; i < 16; ++i) ASSERT_EQ(etxoctbl_AddColour(t, 0x100 + i), 0);
    EXPECT_EQ(t->capacity, 16);
    ASSERT_EQ(etxoctbl_AddColour(t, 0x200), 0);
    EXPECT_EQ(t->capacity, 32);
    EXPECT_EQ(t->count, 17);
    // The loop above already stored 0x105 at i = 5, so this add is refused.
    EXPECT_EQ(etxoctbl_AddColour(t, 0x105), -1);
    EXPECT_EQ(t->count, 17);
    // The 16-bit count: the entry past 32767 is refused, the table unchanged.
    while (t->count < kColourTableMax) ASSERT_EQ(etxoctbl_Store(t, t->count, 0x300000u + uint32_t(t->count)), 0);
    EXPECT_EQ(t->count, kColourTableMax);
    EXPECT_EQ(etxoctbl_AddRgb(t, 9, 9, 9), -1);
    EXPECT_EQ(t->count, kColourTableMax);
    // Steps of 16 reach 32768 for 32767 entries, which a signed 16-bit field would hold as a
    // negative number.
    EXPECT_GT(t->capacity, 0);
    uint32_t c;
    EXPECT_EQ(etxoctbl_Get(t, kColourTableMax - 1, &c), 0);
    EXPECT_EQ(c, 0x300000u + uint32_t(kColourTableMax - 1));

    ObjectPtr copied(etxobj_Copy(o.get()));
    ASSERT_TRUE(copied);
    ColourTable* copy = ColourTableOf(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->count, t->count);
    EXPECT_NE(copy->palette, t->palette);
    // Entry 16 is the 0x200 added after the first sixteen colours, so the copy is checked past the
    // first growth step.
    EXPECT_EQ(etxoctbl_Get(copy, 16, &c), 0);
    EXPECT_EQ(c, 0x200u);
}

TEST(EtxColourTable, MergePalette) {
    ObjectPtr o(etxoctbl_Create());
    ASSERT_TRUE(o);
    EXPECT_EQ(o->kind, kColourTable);
    ColourTable* t = ColourTableOf(o.get());
    SEL_CLOR* other = SEL_CLOR_Alloc(256);
    ASSERT_NE(other, nullptr);
    SEL_CLOR_AddColour(other, SEL_CLOR_EGFtoSEL(0x00FF00));
    SEL_CLOR* before = t->palette;
    SEL_CLOR* merged = etxoctbl_MergePalette(t, other);
    ASSERT_NE(merged, nullptr);
    EXPECT_NE(merged, before);
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(merged, SEL_CLOR_EGFtoSEL(0x00FF00)));
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(merged, SEL_CLOR_EGFtoSEL(0xFFFFFF)));
    // A table without a palette takes the one given.
    EtxObject* bareObject = etxobj_Create(kColourTable, int32_t(sizeof(ColourTable)));
    ASSERT_NE(bareObject, nullptr);
    // The earlier merge left other alive and still the test's to give; here the same pointer comes
    // back, so the table holds other itself and not a copy.
    EXPECT_EQ(etxoctbl_MergePalette(ColourTableOf(bareObject), other), other);
    etxobj_Release(bareObject);  // frees other with it
}

}  // namespace
