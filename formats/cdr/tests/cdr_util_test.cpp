// The reader's utilities: numbers in the file's order, colours, line styles and levels.
#include "cdr_test_env.h"

#include "vx/cfg_rec.h"
#include "vx/eel.h"
#include "vx/egf_shapes.h"

#include <gtest/gtest.h>

#include <strings.h>

namespace {

TEST(CdrNumbers, FollowTheFilesByteOrder) {
    CdrReader r{};
    // The bytes 01 02 make 0x0102 = 258 high byte first and 0x0201 = 513 low byte first. 3F 80 is
    // the upper half of 0x3F800000, the bits of 1.0f, and `si` holds the same half in the other
    // order.
    const uint8_t w[2] = {0x01, 0x02}, s[2] = {0x3F, 0x80}, si[2] = {0x80, 0x3F};
    r.s.hdr.motorola = 1;
    EXPECT_EQ(cdr_ReadI16(&r, w), 258);
    EXPECT_EQ(cdr_ReadShortReal(&r, s), 1.0f);
    r.s.hdr.motorola = 0;
    EXPECT_EQ(cdr_ReadI16(&r, w), 513);
    EXPECT_EQ(cdr_ReadShortReal(&r, si), 1.0f);
}

TEST(CdrColours, PensPalettesAndLayers) {
    // The conversion cuts the fraction off: 85% of 255 is 216.75 and gives 216, and 65% is 165.75
    // and gives 165. Rounding would give 217 and 166.
    EXPECT_EQ(cdr_PercentToByte(85), 216);
    EXPECT_EQ(cdr_PercentToByte(65), 165);
    EXPECT_EQ(cdr_PercentToByte(100), 255);
    CdrReader r{};
    r.s.hdr.version = 8;
    // Percentages of red, green and blue: 100, 50, 0 become 255, 127, 0, which is 0xFF7F00. Pens
    // are numbered from 1, so index 2 is pen 3.
    const uint16_t pen3[3] = {100, 50, 0};
    memcpy(r.s.hdr.pens[2], pen3, sizeof pen3);
    r.s.hdr.layerColour8[7] = -3;
    r.s.currentLayer = 7;
    r.s.entity.attr[1] = 14;
    EXPECT_EQ(cdr_EntityColour8(&r), 0xFFFFFFu);   // past the 13 pens
    // Pen 0 defers to the layer: layer 7 holds -3, whose absolute value picks pen 3.
    r.s.entity.attr[1] = 0;
    EXPECT_EQ(cdr_EntityColour8(&r), 0xFF7F00u);   // the layer's pen, by its absolute value
    r.s.entity.attr[1] = 3;
    EXPECT_EQ(cdr_EntityColour8(&r), 0xFF7F00u);
    r.s.hdr.version = 11;
    r.s.currentLayer = 1023;
    r.s.entity.attr[1] = 0;
    EXPECT_EQ(cdr_EntityColour10(&r), 0xFFD8A5u);  // the fixed colour of layer 1,023
    // A pen other than 0 outranks the layer, so the fixed colour of layer 1,023 no longer shows.
    r.s.entity.attr[1] = 201;
    EXPECT_EQ(cdr_EntityColour10(&r), 0xFFFFFFu);
    // The companion switch overrides both: pen 201 is still set, yet the colour is red.
    r.s.companionSwitch = 1;
    EXPECT_EQ(cdr_CurrentColour(&r), 0xFF0000u);
}

// A reader over an edit data of its own, with the tables of a fresh read.
struct Fresh {
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, __FILE__, __LINE__);
    CdrReader r{};
    Fresh() {
        r.edit = data ? EEL_GetEdtDesc(data) : nullptr;
        r.s.hdr.version = 8;
        r.s.hdr.unitCode = 1;
        for (int i = 0; i < 18; ++i) {
            // The names S00 to S17 let a test look a style up by its index. The lengths alternate
            // between 1.0 and -0.5, both exact in a float, so they can be compared for equality
            // after widening to double.
            snprintf(r.s.hdr.styleNames[i], sizeof r.s.hdr.styleNames[i], "S%02d", i);
            for (int k = 0; k < 8; ++k) r.s.hdr.styles[i][k] = float(k % 2 ? -0.5 : 1.0);
        }
        r.table = cdr_BuildHandlerTable(8);
    }
    // The handler table and the edit data are released separately; r.edit is obtained from `data`
    // and is not freed by itself.
    ~Fresh() {
        cdr_Free(r.table);
        if (data) OBJ_DestroyObjectTrace(data, __FILE__, __LINE__);
    }
    EEL_CADLAYER* Level(int n) {
        // Null for a missing table, a number past its end or an empty entry, so a non-null result
        // shows that the level was really created. A negative n turns into a huge unsigned value
        // and is refused by the same comparison.
        if (!r.edit->cadLayers || uint32_t(n) >= r.edit->cadLayerCount || !r.edit->cadLayers[n]) return nullptr;
        return static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(r.edit->cadLayers[n], __FILE__, __LINE__));
    }
};

TEST(CdrLevels, TheConstructionStyleGoesToLevel1023WhichStartsOff) {
    Fresh f;
    ASSERT_NE(f.r.edit, nullptr);
    // The styles are set up here because this test goes through cdr_LineStyle; the next one calls
    // just cdr_PutElement and needs the level table alone.
    ASSERT_EQ(cdr_SetupLineStyles(f.r.edit, &f.r), 0);
    ASSERT_EQ(cdr_CreateLevelTable(&f.r), 0);
    f.r.s.entity.type = 2;
    f.r.s.currentLayer = 4;
    // Style 4 is the construction style. The current layer is 4, but the element that follows has
    // to land on level 1,023.
    EXPECT_NE(cdr_LineStyle(&f.r, 4), 0);
    EXPECT_EQ(f.r.s.constructionLevel, 1023);
    cdr_PutElement(&f.r, nullptr, 0);
    EEL_CADLAYER* c = f.Level(1023);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "Construction");
    EXPECT_EQ(c->visible, 0u);
    EXPECT_EQ(c->colour, 0x8000000u);
    // The flag must be down again after the put, so that it does not carry over to the next
    // element.
    EXPECT_EQ(f.r.s.constructionFlag, 0);
    // A solid line is no construction line; it goes to its own layer, named by its number.
    f.r.s.styleMatched = 0;
    // Set again because cdr_PutElement may change the current layer, as it does with layer 300 in
    // the next test.
    f.r.s.currentLayer = 4;
    EXPECT_NE(cdr_LineStyle(&f.r, 0), 0);
    EXPECT_EQ(f.r.s.constructionFlag, 0);
    cdr_PutElement(&f.r, nullptr, 0);
    ASSERT_NE(f.Level(4), nullptr);
    EXPECT_STREQ(f.Level(4)->name, "4");
    EXPECT_EQ(f.Level(4)->visible, 1u);
}

TEST(CdrLevels, ANegativeLayerEntryHidesItsLevelAndLayersPast254GoTo0) {
    Fresh f;
    ASSERT_EQ(cdr_CreateLevelTable(&f.r), 0);
    // One entry carries two facts: its absolute value is the pen and its sign hides the level. The
    // level is still created, merely not visible.
    f.r.s.hdr.layerColour8[5] = -3;
    f.r.s.currentLayer = 5;
    cdr_PutElement(&f.r, nullptr, 0);
    ASSERT_NE(f.Level(5), nullptr);
    EXPECT_EQ(f.Level(5)->visible, 0u);
    f.r.s.currentLayer = 300;
    cdr_PutElement(&f.r, nullptr, 0);
    EXPECT_EQ(f.r.s.currentLayer, 0);
    EXPECT_NE(f.Level(0), nullptr);
    // A level asked for past the table grows it.
    EXPECT_EQ(cdr_EnsureLevel(&f.r, 1500), 0);
    // Levels count from 0, so number 1500 needs 1501 entries.
    EXPECT_EQ(f.r.edit->cadLayerCount, 1501u);
}

TEST(CdrStyles, ASecondReadFindsTheFilesStylesByNameAndOverwritesThem) {
    Fresh f;
    int before = 0;
    // Fresh edit data may bring dash records of its own, so they are counted first. The set-up
    // then adds five built-in styles and the file's 18.
    for (auto* d = static_cast<CFG_DashRecord*>(f.r.edit->dashTable); d; d = d->next) ++before;
    ASSERT_EQ(cdr_SetupLineStyles(f.r.edit, &f.r), 0);
    auto* table = static_cast<CFG_DashRecord*>(f.r.edit->dashTable);
    int records = 0;
    for (CFG_DashRecord* d = table; d; d = d->next) ++records;
    EXPECT_EQ(records, before + 5 + 18);
    CFG_DashRecord* s3 = EGF_GetDashRecordByName(table, "S03");
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(s3->count, 8);
    EXPECT_EQ(s3->lengths[1], -0.5);
    // The record and the header are given different values, so the -0.25 found later can only come
    // from the header being written over the existing record.
    s3->lengths[1] = 9.0;
    f.r.s.hdr.styles[3][1] = -0.25f;
    const int32_t id = f.r.fileStyleIds[3];
    ASSERT_EQ(cdr_SetupLineStyles(f.r.edit, &f.r), 0);
    int again = 0;
    for (CFG_DashRecord* d = table; d; d = d->next) ++again;
    EXPECT_EQ(again, records);
    // The id has to stay the same, or whatever refers to the style by the first read's id would
    // lose it.
    EXPECT_EQ(f.r.fileStyleIds[3], id);
    EXPECT_EQ(s3->lengths[1], -0.25);
    // The built-in styles: solid, and the construction style's two segments in centimetres.
    CFG_DashRecord* solid = EGF_GetDashRecordByStyle(table, f.r.styleIds[0]);
    CFG_DashRecord* dotted = EGF_GetDashRecordByStyle(table, f.r.styleIds[4]);
    ASSERT_TRUE(solid && dotted);
    EXPECT_EQ(solid->count, 0);
    EXPECT_EQ(dotted->count, 2);
    EXPECT_EQ(dotted->unit, 2);
    // Equality holds because the length is kept as a double; 0.06 passed through a float would
    // differ.
    EXPECT_EQ(dotted->lengths[0], 0.06);
}

TEST(CdrHatches, PatternsAreNamedByTheReadersCounter) {
    Fresh f;
    f.r.s.entity.attr[1] = 14;
    EXPECT_GE(cdr_HatchPattern(&f.r, 0), 0);
    EXPECT_GE(cdr_HatchPattern(&f.r, 1), 0);
    // The counter starts at 0 in a fresh reader and goes up by one per pattern, giving the names
    // that end in 0 and 1.
    EXPECT_EQ(f.r.hatchCounter, 2);
    int named = 0;
    // Other patterns in the table are passed over, so the count does not depend on what the edit
    // data brought along.
    for (auto* h = static_cast<HatchPattern*>(f.r.edit->hatchTable); h; h = h->nextPattern) {
        // The table keeps its first pattern's name in capitals.
        named += strcasecmp(h->name, "Cadra Hatch 0") == 0 || strcasecmp(h->name, "Cadra Hatch 1") == 0;
    }
    EXPECT_EQ(named, 2);
}

TEST(CdrPrimitiveList, FindsByTypeOrderAndLineWidths) {
    CdrReader r{};
    for (uint16_t t : {2, 103, 50, 103, 7}) {
        CdrPrimHeader h{};
        h.type = t;
        ASSERT_NE(cdr_AppendPrimitive(&r, &h, 1), nullptr);
    }
    // The two 103s get different kinds, 5 for the second primitive and 19 for the fourth, so that
    // a search by kind can tell them apart.
    r.list.head->next->u[0] = 5;
    r.list.head->next->next->next->u[0] = 19;
    // Type lists end with a 0. For {50, 2} the result is the 50 although the 2 comes earlier among
    // the primitives: the order of the types decides, not the position.
    const uint16_t widthThenLine[] = {50, 2, 0}, none[] = {60, 0}, last[] = {2, 103, 0};
    EXPECT_EQ(cdr_FindPrimitive(r.list.head, widthThenLine)->h.type, 50);
    EXPECT_EQ(cdr_FindPrimitive(r.list.head, none), nullptr);
    EXPECT_EQ(cdr_FindLastOfTypes(r.list.head, last), r.list.head->next->next->next);
    // The type alone is not enough here: the first 103, of kind 5, is skipped for the one of kind
    // 19.
    EXPECT_EQ(cdr_FindPropertyScale(r.list.head), r.list.head->next->next->next);
    EXPECT_EQ(cdr_HasLineWidth(r.list.head, 2), 1);
    EXPECT_EQ(cdr_HasLineWidth(r.list.head, 3), 0);
    EXPECT_EQ(cdr_SecondLastPrimitive(r.list.head)->h.type, 103);
    // Comparing with the count just before clearing leaves blocks held elsewhere out of it. The
    // five primitives own no data blocks, so exactly five blocks go.
    const int64_t live = cdr_LiveBlocks();
    cdr_ClearPrimitives(&r);
    EXPECT_EQ(r.list.head, nullptr);
    EXPECT_EQ(cdr_LiveBlocks(), live - 5);
}

}  // namespace
