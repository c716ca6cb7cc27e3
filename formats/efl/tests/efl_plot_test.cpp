// The Auto-trol and CalComp readers through the hub's rows, on files written by the
// test-side writer plotgen.py from the formats' layouts: elements field by field, the
// attribute records and palettes left on the layer, the mapping record, and the refusals.
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "efl_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kAttc = 0x080D0000, kCalcomp = 0x28210000;

struct Loaded {
    int32_t result = 0;
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* edit = nullptr;
    std::vector<EEL_OBJECT*> members;
    EFL_ImportInfo* record = nullptr;   // handed back through the slot
};

class Plot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(efltest::OpenEngineLog(log_, logStart_));
        dir_ = efltest::CaseDir("plot");
        ASSERT_FALSE(dir_.empty());
        file_ = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
        ASSERT_NE(file_, nullptr);
        saved_ = *file_;
        file_->autoTrolInputAutoScale = 0;
        file_->autoTrolInputUnits = 0;
        file_->autoTrolInputScaleFactor = 1.0;
    }
    void TearDown() override {
        if (file_) *file_ = saved_;
        for (void* r : records_) RMM_Free(r);
        for (OBJ_Object* o : owned_) OBJ_DestroyObjectTrace(o, VX_HERE);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Gen(const std::string& name) {
        const std::string out = dir_ + "/" + name + ".bin";
        const std::string cmd = "/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/plotgen.py' " + name + " '" + out + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return out;
    }
    Loaded Load(const std::string& path, int32_t format, bool slot = true) {
        Loaded l;
        FLR_FileSpec spec{};
        fs::path p(path);
        snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
        snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        l.layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        EXPECT_NE(l.layer, nullptr);
        if (!l.layer) return l;
        owned_.push_back(l.layer);
        EXPECT_NE(EEL_CreateEdtDesc(l.layer, 0, VX_HERE), nullptr);
        auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l.layer, DOC_PROP_EDIT_DATA));
        l.edit = data ? EEL_GetEdtDesc(data) : nullptr;
        OBJ_Object* h = nullptr;
        auto* st = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l.layer, DOC_PROP_SOURCE));
        EXPECT_EQ(FLR_Open(st, 1, &h), 0);
        void* record = nullptr;
        l.result = EFL_ReadFile(l.layer, h, &spec, format, slot ? &record : nullptr);
        FLR_Close(h);
        if (record) records_.push_back(record);
        l.record = static_cast<EFL_ImportInfo*>(record);
        if (l.edit && l.edit->root)
            for (EEL_OBJECT* e = l.edit->root->u.group.first; e; e = e->next) l.members.push_back(e);
        return l;
    }
    std::string Log() {
        std::string text = efltest::ReadAll(log_);
        return text.size() > logStart_ ? text.substr(logStart_) : std::string();
    }
    static const EEL_CADLAYER* Attribute(const Loaded& l, uint32_t i) {
        if (!l.edit || i >= l.edit->cadLayerCount || !l.edit->cadLayers[i]) return nullptr;
        return static_cast<const EEL_CADLAYER*>(OBJ_PrivateDataTrace(l.edit->cadLayers[i], VX_HERE));
    }
    std::string dir_, log_;
    size_t logStart_ = 0;
    CFG_FileSettings* file_ = nullptr;
    CFG_FileSettings saved_{};
    std::vector<OBJ_Object*> owned_;
    std::vector<void*> records_;
};

// ---- Auto-trol ----

uint32_t Pct(int r, int g, int b) { return uint32_t(r * 255 / 100) << 16 | uint32_t(g * 255 / 100) << 8 | uint32_t(b * 255 / 100); }

TEST_F(Plot, AutotrolSceneInEveryByteOrderAndPlatform) {
    for (const char* name : {"attc-sun", "attc-sun-prefix", "attc-ibmpc", "attc-vax", "attc-hppa", "attc-apollo"}) {
        SCOPED_TRACE(name);
        const Loaded l = Load(Gen(name), kAttc);
        ASSERT_EQ(l.result, 0);
        ASSERT_NE(l.record, nullptr);
        const EFL_ImportInfo& m = *l.record;
        EXPECT_EQ(m.format, kAttc);
        EXPECT_EQ(m.xMax, 100.0);
        auto X = [&](double x) { return int32_t((x * m.xScale + m.xOffset) * 4096); };
        auto Y = [&](double y) { return int32_t((y * m.yScale + m.yOffset) * -4096); };
        ASSERT_EQ(l.members.size(), 4u);
        // The polyline keeps four of five points, in order: the outlier is dropped.
        const EEL_OBJECT* pl = l.members[0];
        ASSERT_EQ(pl->type, uint32_t(EEL_TYPE_POLYLINE));
        ASSERT_EQ(pl->u.polyline.pointCount, 4u);
        const double want[4][2] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(pl->u.polyline.points[i].x, X(want[i][0]));
            EXPECT_EQ(pl->u.polyline.points[i].y, Y(want[i][1]));
        }
        EXPECT_EQ(pl->attribute, 1);
        EXPECT_EQ(pl->u.polyline.line.colour, Pct(0, 100, 100));
        // The 13-word double "ppts": two points, one contour (count 0), layer 250.
        const EEL_OBJECT* p1 = l.members[1];
        ASSERT_EQ(p1->type, uint32_t(EEL_TYPE_POLYGON));
        EXPECT_EQ(p1->u.polygon.pointCount, 2u);
        EXPECT_EQ(p1->u.polygon.partCount, 0u);
        EXPECT_EQ(p1->u.polygon.points[1].x, X(40));
        EXPECT_EQ(p1->attribute, 250);
        EXPECT_EQ(p1->u.polygon.area.fillColour, 0xFFFFFFu);   // no palette entry: engine black
        EXPECT_EQ(p1->u.polygon.area.areaFlags & 0xFu, 1u);
        // A hole: two contour sizes.
        const EEL_OBJECT* p2 = l.members[2];
        ASSERT_EQ(p2->type, uint32_t(EEL_TYPE_POLYGON));
        EXPECT_EQ(p2->u.polygon.pointCount, 7u);
        ASSERT_EQ(p2->u.polygon.partCount, 2u);
        EXPECT_EQ(p2->u.polygon.partSizes[0], 4);
        EXPECT_EQ(p2->u.polygon.partSizes[1], 3);
        EXPECT_EQ(p2->u.polygon.points[4].x, X(60));
        EXPECT_EQ(p2->attribute, 4);
        EXPECT_EQ(p2->u.polygon.area.lineColour, Pct(80, 0, 0));
        // The text without its font escapes; the lone space is not added.
        const EEL_OBJECT* t = l.members[3];
        ASSERT_EQ(t->type, uint32_t(EEL_TYPE_TEXT));
        EXPECT_STREQ(t->u.text.text, "1ABC");
        EXPECT_STREQ(t->u.text.parms.fontName, "helv_");
        EXPECT_EQ(t->u.text.parms.height.value, std::fabs(std::trunc(5 * m.yScale)));
        EXPECT_EQ(t->u.text.anchor.x, X(5));
        EXPECT_EQ(t->u.text.parms.angle, 0);
        // Attribute records per layer number, and the format properties.
        for (uint32_t n : {1u, 4u, 250u}) {
            const EEL_CADLAYER* a = Attribute(l, n);
            ASSERT_NE(a, nullptr) << n;
            EXPECT_EQ(a->name, " " + std::to_string(n));
            EXPECT_EQ(a->visible, 1u);
            EXPECT_EQ(a->property51, 1u);
        }
        EXPECT_EQ(Attribute(l, 1)->colour, Pct(0, 100, 100));
        EXPECT_EQ(Attribute(l, 0), nullptr);
        EXPECT_EQ(l.edit->cadLayerCount, 251u);
        EXPECT_EQ(ISL_GetProperty(l.layer, DOC_PROP_FORMAT), VXLPARAM(kAttc));
        EXPECT_EQ(ISL_GetProperty(l.layer, DOC_PROP_SAVE_FORMAT), VXLPARAM(0x010C0000));
        EXPECT_EQ(l.edit->formatId, uint32_t(kAttc));
        auto* pal = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, l.layer, DOC_VIEW_PALETTE));
        ASSERT_NE(pal, nullptr);
        EXPECT_GT(pal->coloursUsed, 100);
    }
}

TEST_F(Plot, AutotrolUnknownPlatformLeavesAnEmptyLayer) {
    const Loaded l = Load(Gen("attc-mac"), kAttc);
    EXPECT_EQ(l.result, 0);
    EXPECT_TRUE(l.members.empty());
    EXPECT_EQ(l.record, nullptr);
}

TEST_F(Plot, AutotrolLayerCodes) {
    const Loaded l = Load(Gen("attc-layers"), kAttc);
    ASSERT_EQ(l.result, 0);
    const uint16_t want[] = {0, 0xFFFF, 1, 250, 1, 1, 1};
    ASSERT_EQ(l.members.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(l.members[i]->attribute, want[i]) << i;
    EXPECT_EQ(l.members[1]->u.polyline.line.colour, 0xFFFFFFu);
}

TEST_F(Plot, AutotrolUnitsScaleWithoutFitToPage) {
    const Loaded mm = Load(Gen("attc-mm"), kAttc), foot = Load(Gen("attc-foot"), kAttc), inch = Load(Gen("attc-inch"), kAttc);
    ASSERT_TRUE(mm.record && foot.record && inch.record);
    // The settings' factor 1.0 times inches per unit; an unknown unit reads as millimetres.
    EXPECT_NEAR(foot.record->xScale, 12.0, 1e-9);
    EXPECT_NEAR(foot.record->yScale, 12.0, 1e-9);
    EXPECT_NEAR(mm.record->xScale, 0.03937007874015748, 1e-12);
    EXPECT_EQ(inch.record->xScale, mm.record->xScale);
    // With the fit on, the drawing fills the sheet whatever its unit.
    file_->autoTrolInputAutoScale = 1;
    const Loaded fit = Load(Gen("attc-foot"), kAttc);
    ASSERT_NE(fit.record, nullptr);
    EXPECT_NEAR(fit.record->xScale, 40799.0 / 10.0, 1.0);
    ASSERT_EQ(fit.members.size(), 1u);
}

TEST_F(Plot, AutotrolBlockChainAndOversizedRecords) {
    const Loaded chain = Load(Gen("attc-chain"), kAttc);
    ASSERT_EQ(chain.result, 0);
    EXPECT_EQ(chain.members.size(), 2u);   // the flagged block between is passed over
    const Loaded big = Load(Gen("attc-big"), kAttc);
    ASSERT_EQ(big.result, 0);
    ASSERT_EQ(big.members.size(), 2u);
    EXPECT_EQ(big.members[0]->u.polyline.pointCount, 41u);
    EXPECT_EQ(big.members[1]->u.polygon.partCount, 50u);
    // The overruns are reported in the load's warnings.
    EXPECT_NE(Log().find("attc-big.bin encountered"), std::string::npos) << Log();
}

TEST_F(Plot, AutotrolWithoutASlotFreesItsRecord) {
    const Loaded l = Load(Gen("attc-sun"), kAttc, false);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.members.size(), 4u);
}

// Hostile files: each read ends inside the file with the reader's answer, keeping what came
// before the fault.
TEST_F(Plot, HostileFilesEndTheirReadsSafely) {
    struct Case {
        const char* name;
        int32_t format, result;
        size_t members;
    };
    const Case cases[] = {
        {"attc-loop", kAttc, 0, 1},     {"attc-length", kAttc, 0, 1},   {"attc-negative", kAttc, 0, 1},
        {"attc-text", kAttc, 0, 1},     {"attc-short", kAttc, 0, 1},    {"cc-nometa", kCalcomp, -1, 0},
        {"cc-longsync", kCalcomp, -1, 0}, {"cc-base", kCalcomp, -1, 0}, {"cc-shortfirst", kCalcomp, -1, 0},
        {"cc-window", kCalcomp, 0, 0},  {"attc-nan", kAttc, 0, 0},
    };
    for (const Case& c : cases) {
        const Loaded l = Load(Gen(c.name), c.format);
        EXPECT_EQ(l.result, c.result) << c.name;
        EXPECT_EQ(l.members.size(), c.members) << c.name;
        EXPECT_EQ(ISL_GetProperty(l.layer, DOC_PROP_FORMAT), VXLPARAM(c.format)) << c.name;
    }
    // A record of 16,000 characters without an end still reads, in groups of one record.
    const Loaded l = Load(Gen("cc-noterm"), kCalcomp);
    EXPECT_EQ(l.result, 0);
    // The longest text a count character can give.
    const Loaded t = Load(Gen("cc-longtext"), kCalcomp);
    EXPECT_EQ(t.result, 0);
    ASSERT_EQ(t.members.size(), 1u);
    EXPECT_EQ(strlen(t.members[0]->u.text.text), 223u);
}

TEST_F(Plot, AGivenMappingRecordIsUsedAndKept) {
    auto* given = static_cast<EFL_ImportInfo*>(EFL_CreateInfo(nullptr, kAttc));
    ASSERT_NE(given, nullptr);
    records_.push_back(given);
    given->xScale = given->yScale = 2.0;
    given->xOffset = given->yOffset = 0;
    const std::string path = Gen("attc-mm");
    FLR_FileSpec spec{};
    fs::path p(path);
    snprintf(spec.name, sizeof spec.name, "%s", p.filename().c_str());
    snprintf(spec.folder, sizeof spec.folder, "%s", p.parent_path().c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", storage, DOC_LOADED, 0, 8, 0);
    ASSERT_NE(layer, nullptr);
    owned_.push_back(layer);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(storage, 1, &h), 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    void* slot = given;
    EXPECT_EQ(EFL_ReadFile(layer, h, &spec, kAttc, &slot), 0);
    FLR_Close(h);
    EXPECT_EQ(slot, given);
    EEL_EDTDESC* d = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    ASSERT_TRUE(d && d->root && d->root->u.group.first);
    EXPECT_EQ(d->root->u.group.first->u.polyline.points[1].x, 20 * 4096);
}

// ---- CalComp ----

int32_t Pen(const EEL_OBJECT* e) { return e->attribute; }

TEST_F(Plot, CalcompLinesWithEverySyncString) {
    for (const char* name : {"cc-lines2", "cc-lines3", "cc-nulbel", "cc-lines-header"}) {
        SCOPED_TRACE(name);
        const Loaded l = Load(Gen(name), kCalcomp);
        ASSERT_EQ(l.result, 0);
        ASSERT_EQ(l.members.size(), 1u);
        const EEL_POLYGON& p = l.members[0]->u.polygon;
        ASSERT_EQ(l.members[0]->type, uint32_t(EEL_TYPE_POLYGON));
        ASSERT_EQ(p.partCount, 2u);
        EXPECT_EQ(p.partSizes[0], 4);
        EXPECT_EQ(p.partSizes[1], 3);
        EXPECT_EQ(p.curveFlags & 3u, 0u);   // open lines
        // The first move draws from the origin; plotter units at scale 1.
        EXPECT_EQ(p.points[0].x, 0);
        EXPECT_EQ(p.points[1].x, 1000 * 4096);
        EXPECT_EQ(p.points[2].y, -1000 * 4096);
        EXPECT_EQ(p.points[4].x, 2500 * 4096);   // a pen-up move starts the next line
        EXPECT_EQ(p.points[6].x, 4500 * 4096);
        EXPECT_EQ(ISL_GetProperty(l.layer, DOC_PROP_FORMAT), VXLPARAM(kCalcomp));
        EXPECT_EQ(ISL_GetProperty(l.layer, DOC_PROP_SAVE_FORMAT), VXLPARAM(0x08050000));
        ASSERT_NE(l.record, nullptr);
        EXPECT_EQ(l.record->xMax, 4500.0);
        EXPECT_EQ(l.record->yMax, 2500.0);
        const EEL_CADLAYER* a = Attribute(l, 0);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->name, "Pen 0");
        EXPECT_EQ(a->colour, 0x08000000u);
    }
    // The header's COLOR_PEN gives pen 0 the built-in palette's black.
}

TEST_F(Plot, CalcompRefusalsAndAnEmptyDrawing) {
    const Loaded bad = Load(Gen("cc-noend"), kCalcomp);
    EXPECT_EQ(bad.result, -1);
    EXPECT_TRUE(bad.members.empty());
    EXPECT_EQ(ISL_GetProperty(bad.layer, DOC_PROP_FORMAT), VXLPARAM(kCalcomp));
    EXPECT_EQ(ISL_GetProperty(bad.layer, DOC_PROP_SAVE_FORMAT), VXLPARAM(0x08050000));
    const Loaded up = Load(Gen("cc-penup"), kCalcomp);
    EXPECT_EQ(up.result, 0);
    EXPECT_TRUE(up.members.empty());
    EXPECT_EQ(up.edit->cadLayerCount, 0u);
    auto* pal = reinterpret_cast<SEL_CLOR*>(ISL_GetViewProperty(nullptr, up.layer, DOC_VIEW_PALETTE));
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->coloursUsed, 2);
}

TEST_F(Plot, CalcompRadixAndLongDeltas) {
    const Loaded l = Load(Gen("cc-radix"), kCalcomp);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.members.size(), 1u);
    const EEL_POLYGON& p = l.members[0]->u.polygon;
    ASSERT_EQ(p.pointCount, 3u);
    EXPECT_EQ(p.points[1].x, 11 * 4096);            // radix 8: digits 1 and 3
    EXPECT_EQ(p.points[2].x, (11 + 4096) * 4096);   // delta 30 with 1, 0, 0: R squared
}

TEST_F(Plot, CalcompEightyPolylinesPerElement) {
    const Loaded l = Load(Gen("cc-polylines"), kCalcomp);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.members.size(), 2u);
    EXPECT_EQ(l.members[0]->u.polygon.partCount, 80u);
    EXPECT_EQ(l.members[1]->u.polygon.partCount, 0u);   // the 81st alone
    EXPECT_EQ(l.members[1]->u.polygon.pointCount, 2u);
    EXPECT_EQ(Pen(l.members[0]), 1);
    EXPECT_NE(Attribute(l, 1), nullptr);
}

TEST_F(Plot, CalcompCirclesArcsAndTexts) {
    CFG_HpglSettings* hp = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    ASSERT_NE(hp, nullptr);
    const int16_t kept = hp->useEmbeddedPens;
    hp->useEmbeddedPens = 4;   // default line styles
    const Loaded l = Load(Gen("cc-shapes"), kCalcomp);
    hp->useEmbeddedPens = kept;
    ASSERT_EQ(l.result, 0);
    std::vector<const EEL_OBJECT*> circles, arcs;
    for (const EEL_OBJECT* e : l.members) {
        if (e->type == uint32_t(EEL_TYPE_ELLIPSE)) circles.push_back(e);
        if (e->type == uint32_t(EEL_TYPE_ARC)) arcs.push_back(e);
    }
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0]->u.ellipse.centre.x, 6400 * 4096);
    EXPECT_EQ(circles[0]->u.ellipse.centre.y, -10000 * 4096);
    EXPECT_EQ(circles[0]->u.ellipse.corner.x - circles[0]->u.ellipse.centre.x, 1500 * 4096);
    EXPECT_EQ(circles[0]->u.ellipse.area.lineStyle, 0u);   // radius 1,500: style 1 becomes 0
    EXPECT_EQ(circles[1]->u.ellipse.area.lineStyle, 1u);
    EXPECT_EQ(Pen(circles[0]), 1);
    // The first arc's centre lies at pass one's x max: only the second is added.
    ASSERT_EQ(arcs.size(), 1u);
    const EEL_ARC& a = arcs[0]->u.arc;
    EXPECT_EQ(a.centre.x, 3900 * 4096);
    EXPECT_EQ(a.radius.x, 1000 * 4096);
    EXPECT_EQ(a.startAngle, 0);
    EXPECT_EQ(a.endAngle, 270000000);
    EXPECT_EQ(a.line.lineStyle, 0u);   // radius below 2,000
    EXPECT_EQ(a.line.lineFlags & 8u, 8u);
    // The line drawn after the first arc starts at its end point.
    const EEL_OBJECT* last = l.members.back();
    ASSERT_EQ(last->type, uint32_t(EEL_TYPE_POLYGON));
    EXPECT_EQ(last->u.polygon.points[0].x, 15000 * 4096);
    EXPECT_EQ(last->u.polygon.points[0].y, -10000 * 4096);

    const Loaded t = Load(Gen("cc-text"), kCalcomp);
    ASSERT_EQ(t.result, 0);
    ASSERT_EQ(t.members.size(), 1u);
    const EEL_TEXT& x = t.members[0]->u.text;
    EXPECT_STREQ(x.text, "AB");
    EXPECT_EQ(x.parms.height.value, 4.0);   // 5 x 0.9375
    EXPECT_STREQ(x.parms.fontName, "ROMANC");
    EXPECT_EQ(x.parms.angle, int32_t(std::atan2(4.0, 3.0) * 57.29577951654374 * 10));
    EXPECT_EQ(Pen(t.members[0]), 3);
    // A first record starting 20 16 16 reads texts in mode 1: the size shrinks once more.
    const Loaded m = Load(Gen("cc-text-mode1"), kCalcomp);
    ASSERT_EQ(m.result, 0);
    ASSERT_EQ(m.members.size(), 1u);
    EXPECT_EQ(m.members[0]->u.text.parms.height.value, 3.0);   // trunc(4 x 0.9375)
}

TEST_F(Plot, CalcompFillsPatternsAndColourKeys) {
    const Loaded l = Load(Gen("cc-fills"), kCalcomp);
    ASSERT_EQ(l.result, 0);
    std::vector<const EEL_OBJECT*> filled;
    for (const EEL_OBJECT* e : l.members)
        if (e->type == uint32_t(EEL_TYPE_POLYGON) && (e->u.polygon.curveFlags & 3u) == 1) filled.push_back(e);
    ASSERT_EQ(filled.size(), 2u);
    // Fill 128 is colour key 128 of definition 7, which names user pattern 7.
    const HatchPattern* pattern = EGF_GetHatchPattern(static_cast<HatchPattern*>(l.edit->hatchTable), "CALCOM_USER_DEF7", 0);
    ASSERT_NE(pattern, nullptr);
    EXPECT_EQ(filled[0]->u.polygon.area.areaFlags & 0xFu, 4u);
    EXPECT_EQ(filled[0]->u.polygon.hatchStyle, pattern->number);
    EXPECT_EQ(filled[1]->u.polygon.area.areaFlags & 0xFu, 3u);   // fill 255
    // The blank row counted but added no line: one line, row 2, offset of its leading gap.
    EXPECT_EQ(pattern->nextLine, nullptr);
    EXPECT_EQ(pattern->originY, 2.0);
    EXPECT_EQ(pattern->originX, -4.0);
    EXPECT_GE(pattern->dashCount, 3);
    EXPECT_EQ(pattern->dashes[0], 4.0);
}

// ---- Through the engine ----

// Both files open in the engine host; the CalComp drawing's painted ink lies on that of the
// writer's own picture of the geometry (rsvg-convert), and the Auto-trol page is not blank.
TEST_F(Plot, HostPaintsBothDrawings) {
    const std::string host = std::string(VX_ENGINE_DIR) + "/vxhost";
    if (!fs::exists(host) || std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no engine host or rsvg-convert";
    const std::string plt = dir_ + "/show.plt", atc = dir_ + "/sun.atc";
    const std::string gen = "/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/plotgen.py' ";
    ASSERT_EQ(std::system((gen + "cc-show '" + plt + "'").c_str()), 0);
    ASSERT_EQ(std::system((gen + "attc-sun-prefix '" + atc + "'").c_str()), 0);
    ASSERT_EQ(std::system(("'" + host + "' --png '" + dir_ + "/show.png' '" + plt + "' >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system(("rsvg-convert -w 800 -b white -o '" + dir_ + "/want.png' '" + plt + ".svg'").c_str()), 0);
    const std::string cmp = "/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/plotcompare.py' '" + dir_ +
                            "/show.png' '" + dir_ + "/want.png' > '" + dir_ + "/overlap.txt'";
    ASSERT_EQ(std::system(cmp.c_str()), 0);
    EXPECT_GE(std::stod(efltest::ReadAll(dir_ + "/overlap.txt")), 0.95);
    ASSERT_EQ(std::system(("'" + host + "' --png '" + dir_ + "/sun.png' '" + atc + "' >/dev/null 2>&1").c_str()), 0);
    const std::string ink = "/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/plotcompare.py' '" + dir_ +
                            "/sun.png' '" + dir_ + "/sun.png' > '" + dir_ + "/self.txt'";
    ASSERT_EQ(std::system(ink.c_str()), 0);   // fails on a page without ink
    EXPECT_EQ(std::stod(efltest::ReadAll(dir_ + "/self.txt")), 1.0);
}

} // namespace
