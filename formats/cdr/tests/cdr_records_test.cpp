// The handler table by version, the layer rules of record headers under nested reads, the
// text set-up and the property kinds.
#include "cdr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

TEST(CdrHandlerTable, SlotsFollowTheTypeListsAndTheVersion) {
    CdrHandlerTable* v8 = cdr_BuildHandlerTable(8);
    CdrHandlerTable* v10 = cdr_BuildHandlerTable(10);
    CdrHandlerTable* v9 = cdr_BuildHandlerTable(9);
    ASSERT_TRUE(v8 && v10 && v9);
    EXPECT_EQ(cdr_EntitySlot(31), 25);
    EXPECT_EQ(cdr_EntitySlot(104), 55);
    EXPECT_EQ(cdr_EntitySlot(13), -1);
    EXPECT_EQ(cdr_PrimitiveSlot(104), 57);
    EXPECT_EQ(cdr_PrimitiveSlot(53), -1);
    // The read slot of type 31 holds the view header reader.
    EXPECT_EQ(v8->slot[kSlotViewHeader].read, cdr_ReadViewHeader8);
    EXPECT_EQ(v10->slot[kSlotViewHeader].read, cdr_ReadViewHeader10);
    auto entity = [](CdrHandlerTable* t, int type) { return t->slot[kSlotEntityRead + cdr_EntitySlot(type)].read; };
    auto prim = [](CdrHandlerTable* t, int type) { return t->slot[kSlotPrimRead + cdr_PrimitiveSlot(type)].read; };
    EXPECT_EQ(entity(v8, 2), cdr_ReadPrimitives);
    EXPECT_EQ(entity(v8, 50), cdr_ReadPrimitives);
    EXPECT_EQ(entity(v10, 50), nullptr);
    EXPECT_EQ(entity(v10, 66), nullptr);
    EXPECT_EQ(entity(v10, 12), cdr_ReadReferencedPrimitives);
    EXPECT_EQ(entity(v8, 38), cdr_ReadReferencedPrimitives);
    EXPECT_EQ(entity(v8, 14), nullptr);
    // 64 + k shares k's handler; version 10 has none for the line-form pairs.
    for (int k : {2, 3, 4, 7, 8, 11, 12, 13}) EXPECT_EQ(prim(v8, 64 + k), prim(v8, k)) << k;
    EXPECT_NE(prim(v8, 13), nullptr);
    EXPECT_EQ(prim(v10, 13), nullptr);
    EXPECT_EQ(prim(v10, 77), nullptr);
    EXPECT_EQ(prim(v10, 43), nullptr);
    EXPECT_EQ(v8->slot[kSlotEntityColour].colour, cdr_EntityColour8);
    EXPECT_EQ(v10->slot[kSlotLayerColour].layerColour, cdr_LayerColour10);
    // An unknown version: every slot empty.
    for (const CdrSlot& s : v9->slot) EXPECT_TRUE(!s.read && !s.prim && !s.colour && !s.layerColour);
    cdr_Free(v8);
    cdr_Free(v10);
    cdr_Free(v9);
}

// A version-10 record header of layer `layer` with flag A4, read into a reader in `state`.
struct Header {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(256, 0);
    CdrReader r{};
    explicit Header(uint16_t layer, int version = 10) {
        bytes[4] = 2;  // entity type 2
        bytes[8] = uint8_t(layer), bytes[9] = uint8_t(layer >> 8);
        bytes[10] = 0x20;  // flag A4
        if (version == 8) {
            bytes.assign(256, 0);
            bytes[3] = 0x08;  // flag A4 (bit 11 of the word)
            bytes[4] = uint8_t(layer);
            bytes[6] = 2;
        }
        r.data = bytes.data();
        r.size = int64_t(bytes.size());
        r.s.hdr.version = uint16_t(version);
    }
    int32_t Read() {
        r.s.nextRecordPos = 0;
        r.s.recordLength = 64;
        return r.s.hdr.version == 8 ? cdr_ReadRecordHeader8(&r) : cdr_ReadRecordHeader10(&r);
    }
};

TEST(CdrRecordHeaders, LayerRulesUnderNestedReads) {
    {
        Header h(7);
        h.r.s.currentLayer = 3;
        ASSERT_EQ(h.Read(), 0);
        EXPECT_EQ(h.r.s.currentLayer, 7);
        EXPECT_EQ(h.r.s.entity.flagsA & kFlagA4, kFlagA4);
        EXPECT_EQ(h.r.s.primPos, 16);
        EXPECT_EQ(h.r.s.bodyEnd, 64);
    }
    {
        // Under the symbol flag a record of layer 0 keeps the current layer, and A4 is cleared.
        Header h(0);
        h.r.s.symbolFlag = 1;
        h.r.s.currentLayer = 3;
        h.r.s.constructionLevel = 1023;
        ASSERT_EQ(h.Read(), 0);
        EXPECT_EQ(h.r.s.currentLayer, 3);
        EXPECT_EQ(h.r.s.entity.flagsA & kFlagA4, 0);
        // ... unless the current layer is the construction level.
        h.r.s.currentLayer = 1023;
        ASSERT_EQ(h.Read(), 0);
        EXPECT_EQ(h.r.s.currentLayer, 0);
    }
    {
        // Version 8 keeps it only outside external figures and the companion overlay.
        Header h(0, 8);
        h.r.s.symbolFlag = 1;
        h.r.s.nestingFlag = 1;
        h.r.s.currentLayer = 3;
        ASSERT_EQ(h.Read(), 0);
        EXPECT_EQ(h.r.s.currentLayer, 0);
        EXPECT_EQ(h.r.s.primPos, 6);
    }
    {
        // An overlay puts its records on the outer layer, the companion overlay on layer 0; the
        // record's own layer is kept for the colours.
        Header h(9);
        h.r.s.referenceSwitch = 1;
        h.r.s.outerLayer = 4;
        ASSERT_EQ(h.Read(), 0);
        EXPECT_EQ(h.r.s.currentLayer, 4);
        EXPECT_EQ(h.r.recordLayer, 9);
        h.r.s.referenceSwitch = 0;
        h.r.s.companionSwitch = 1;
        ASSERT_EQ(h.Read(), 0);
        EXPECT_EQ(h.r.s.currentLayer, 0);
    }
}

TEST(CdrText, SetUpHeightsAndMatrixByVersion) {
    CdrReader r{};
    r.s.hdr.unitFactor = 2.0;
    r.s.hdr.textSize[0] = 0.156f, r.s.hdr.textSize[1] = 0.25f;
    r.s.scale = 9830400, r.s.baseScale = 4915200;
    CdrPrimitive p{};
    r.s.hdr.version = 8;
    cdr_TextSetup(&r, &p);
    EXPECT_FLOAT_EQ(p.tf[3], float(0.156f / (2.0 * 0.6666666666666666)));
    EXPECT_FLOAT_EQ(p.tf[2], p.tf[3] / 2);
    EXPECT_FLOAT_EQ(p.mf[0], 2.0f);
    EXPECT_FLOAT_EQ(p.mf[4], 2.0f);
    r.s.hdr.version = 11;
    p.h.attr[0] = 4;  // the second text size
    cdr_TextSetup(&r, &p);
    EXPECT_FLOAT_EQ(p.tf[3], float(0.25f / (2.0 * 0.6666666666666666 * 0.8)));
    EXPECT_FLOAT_EQ(p.mf[0], 1.6f);
    EXPECT_FLOAT_EQ(p.mf[4], float(2.0 * 0.58608));
    EXPECT_FLOAT_EQ(p.tf[1], 0.8f);  // 2 x 0.8 / (scale / base scale)
    p.h.precision = 1;
    cdr_TextSetup(&r, &p);
    EXPECT_DOUBLE_EQ(p.md[4], 1.6);
    EXPECT_DOUBLE_EQ(p.td[3], 0.25 / (2.0 * 0.6666666666666666 * 0.8));
}

TEST(CdrProperties, KindsSetTheReadersState) {
    CdrReader r{};
    CdrPrimitive p{};
    p.h.type = 103;
    // Kind 5: five-byte items of a code and a real; codes outside 1 to 5 are ignored.
    uint8_t items[15] = {2, 0, 0, 0x80, 0x3F, 9, 0, 0, 0, 0, 5, 0, 0, 0, 0x40};
    p.u[0] = 5;
    p.block = items;
    p.count = sizeof items;
    r.s.overrideFlag[0] = 1;
    cdr_ReadProperty(&r, &p);
    EXPECT_EQ(r.s.overrideFlag[0], 0);
    EXPECT_EQ(r.s.overrideFlag[1], 1);
    EXPECT_EQ(r.s.overrideValue[1], 1.0f);
    EXPECT_EQ(r.s.overrideFlag[4], 1);
    EXPECT_EQ(r.s.overrideValue[4], 2.0f);
    // Kind 24 sets its flag; kind 31 opens a group of the third word's low byte.
    p.u[0] = 24;
    cdr_ReadProperty(&r, &p);
    EXPECT_EQ(r.s.kind24, 1);
    uint8_t group[48] = {};
    group[40] = 15;
    group[41] = 1;
    p.u[0] = 31;
    p.block = group;
    p.count = 47;  // too short: nothing opens
    cdr_ReadProperty(&r, &p);
    EXPECT_EQ(r.s.groupOpen, 0);
    p.count = 48;
    cdr_ReadProperty(&r, &p);
    EXPECT_EQ(r.s.groupOpen, 1);
    EXPECT_EQ(r.s.groupKind, 15);
    p.block = nullptr;
}

}  // namespace

namespace {

TEST(CdrReaderState, ANestedReadPutsBackWhatItSaved) {
    CdrReader r{};
    r.s.viewStart = 100, r.s.scale = 7, r.s.view.scalef = 2.0f, r.s.symbolFlag = 1, r.s.hdr.version = 10;
    snprintf(r.s.recordedName, sizeof r.s.recordedName, "outer");
    r.drawFlag = 1, r.recordLayer = 5;
    CdrState saved{};
    cdr_SaveReaderState(&r, &saved);
    r.s = CdrState{};
    r.s.hdr.version = 8;
    r.drawFlag = 0, r.recordLayer = 9;
    cdr_RestoreReaderState(&r, &saved);
    EXPECT_EQ(r.s.viewStart, 100);
    EXPECT_EQ(r.s.scale, 7);
    EXPECT_EQ(r.s.view.scalef, 2.0f);
    EXPECT_EQ(r.s.symbolFlag, 1);
    EXPECT_EQ(r.s.hdr.version, 10);
    EXPECT_STREQ(r.s.recordedName, "outer");
    // The reference record's values and the record's own layer are the nested read's.
    EXPECT_EQ(r.drawFlag, 0);
    EXPECT_EQ(r.recordLayer, 9);
}

}  // namespace
