// The metafile reader on record streams written from the published layouts by wmfgen.py:
// headers, mapping, objects, clip groups, element builders and both record loops, and the
// embedded and layer entries through the core's stubs.
#include "wmfread.h"

#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"
#include "efl_test_env.h"
#include "os/gdi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using efltest::ReadAll;

// Collects the direct members of a group in list order and does not descend into nested groups. A
// null group gives an empty vector. The pointers still belong to the group, so they dangle once
// EEL_DestroyObject has run on it, and a test that replaces root_ has to collect again.
std::vector<EEL_OBJECT*> Members(const EEL_OBJECT* g) {
    std::vector<EEL_OBJECT*> out;
    if (!g) return out;
    for (EEL_OBJECT* e = g->u.group.first; e; e = e->next) out.push_back(e);
    return out;
}

// Expected coordinates are written as work units times this factor: 31 * W is 126976. Fractions of
// a work unit survive the scaling, so 7.5 * W is exactly 30720.
constexpr int32_t W = 4096;   // extended work units per work unit

// Holds one root group, one map, one handle and one reader per test. The reader is opened on the
// other three, so it has to be closed before any of them is replaced. A test that plays several
// cases closes the reader and clears reader_ itself between them, because Play overwrites the
// pointer without closing what it held.
class Wmf : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& shared = efltest::SharedDir();
        ASSERT_FALSE(shared.empty());
        // The settings name is changed before the cache is dropped, so the next lookup reads the
        // shared settings and not values cached under an earlier name.
        SEL_SetINIFilename((shared + "/settings.ini").c_str());
        CFG_FreeIniCache();
        MSG_InitStringSubsystem();
        // The raster header formats, for the bitmaps the mark plug-in reads.
        HEL_OpenHeaderLib();
        dir_ = shared + "/wmf";
        fs::create_directories(dir_);
        root_ = EEL_AllocObject(EEL_TYPE_GROUP);
        map_ = MPL_AllocMap();
        ASSERT_NE(root_, nullptr);
        ASSERT_NE(map_, nullptr);
        MPL_SetElemMap(200, 200, 0, 0, map_);
    }
    // The reader goes first because it was opened on the handle, the root and the map. The null
    // checks matter because a failed ASSERT in SetUp leaves that function early and TearDown still
    // runs, and because tests set reader_ to null after closing it themselves.
    void TearDown() override {
        if (reader_) wmf::wmf_CloseReader(reader_);
        if (handle_) FLR_Close(handle_);
        if (root_) EEL_DestroyObject(root_);
        if (map_) MPL_FreeMap(map_);
    }
    // The bytes of a case of the test-side writer.
    std::string Case(const std::string& name) {
        const std::string out = dir_ + "/" + name;
        // The single quotes keep a path with spaces in one shell argument. The case name goes in
        // unquoted, so it must stay a plain word.
        const std::string cmd = "/usr/bin/python3 '" + std::string(VX_EFL_TEST_DIR) + "/wmfgen.py' " + name + " '" + out + "'";
        // EXPECT is used here and in the two helpers below because gtest's ASSERT macros return
        // without a value and so cannot stand in a function that returns one.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return ReadAll(out);
    }
    OBJ_Object* Open(const std::string& bytes) {
        if (handle_) FLR_Close(handle_);
        // Cleared before opening, so that a failed open does not leave the closed handle behind
        // for TearDown to close a second time.
        handle_ = nullptr;
        EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_READ, int32_t(bytes.size()), &handle_), 0);
        return handle_;
    }
    // Reads a case through the reader's own steps, keeping the reader for a look at its state.
    wmf::Reader& Play(const std::string& name) {
        Open(Case(name));
        reader_ = wmf::wmf_OpenReader(root_, map_, handle_, nullptr);
        EXPECT_NE(reader_, nullptr);
        // The loop is chosen by what wmf_OpenReader found in the header, not by the case's name.
        // The result of the loop is not checked here; tests judge it by the objects and the
        // reader's state.
        if (reader_->isEmf) wmf::wmf_PlayEMF(*reader_);
        else wmf::wmf_PlayWMF(*reader_);
        return *reader_;
    }
    // Looks at one level only: without a group it searches the direct members of root_. Drawing
    // that went into a clip group is therefore not counted, which makes the counts in the tests
    // also a check on which group took the object.
    std::vector<EEL_OBJECT*> Of(int cls, const EEL_OBJECT* group = nullptr) {
        std::vector<EEL_OBJECT*> out;
        for (EEL_OBJECT* e : Members(group ? group : root_))
            if (EGF_GetObjectClass(e) == cls) out.push_back(e);
        return out;
    }
    std::string dir_;
    EEL_OBJECT* root_ = nullptr;
    MPL_Map* map_ = nullptr;
    OBJ_Object* handle_ = nullptr;
    wmf::Reader* reader_ = nullptr;
};

// ---- header and resolution ----

TEST_F(Wmf, ResolutionComesFromTheHeaderOrTheDefault) {
    double fx = 0;
    // The map's own factor is taken before any case is played, because opening a file changes the
    // resolution in the map. Adding 0.5 and truncating rounds the positive factor to the nearest
    // integer.
    MPL_GetResXFactor(1, 1, map_, &fx);
    const int16_t own = int16_t(fx + 0.5);
    MPL_Map fresh = *map_;
    struct {
        const char* name;
        int16_t x, y;
        int32_t emf;
    } cases[] = {
        {"placeable_reversed", 200, 600, 0},  // left > right: the negated x is replaced
        {"header_only", own, own, 0},         // no placeable header: the map's factors
        {"emf_zero_mm", 200, 200, 1},         // no device millimetres
        {"emf_windowext", 100, 100, 1},       // 1000 pixels on 254 mm
    };
    // The map is put back after each case so that one file's resolution cannot become the next
    // one's default. The root is not emptied, since nothing here counts objects.
    for (const auto& c : cases) {
        wmf::Reader& r = Play(c.name);
        EXPECT_EQ(r.resX, c.x) << c.name;
        EXPECT_EQ(r.resY, c.y) << c.name;
        EXPECT_EQ(r.isEmf, c.emf) << c.name;
        wmf::wmf_CloseReader(reader_);
        reader_ = nullptr;
        *map_ = fresh;
    }
}

// Even without a drawing record the reader leaves a group behind: its one member is the mask, an
// unfilled four-point polygon marked as clipping.
TEST_F(Wmf, AHeaderAndEndGiveOneEmptyClipGroupOfTheWindow) {
    Play("header_only");
    const auto groups = Of(EEL_CLASS_GROUP);
    ASSERT_EQ(Members(root_).size(), 1u);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(EEL_GROUP_MSK(groups[0]->u.group.groupFlags), 1u);
    const auto inside = Members(groups[0]);
    ASSERT_EQ(inside.size(), 1u);
    const EEL_POLYGON& mask = inside[0]->u.polygon;
    EXPECT_EQ(EEL_FLAG_MSK(inside[0]->flags), 1u);
    EXPECT_EQ(mask.clipMode, 1);
    EXPECT_EQ(mask.area.areaFlags & 0xF, 0u);
    ASSERT_EQ(mask.pointCount, 4u);
    // The window (0, 0, 1, 1) under the 100 by 100 viewport.
    EXPECT_EQ(mask.points[0].x, 0);
    // Points 0 and 2 are opposite corners. One logical unit of the window spans the full 100 units
    // of the viewport, so the far corner is at 100 * 4096 = 409600.
    EXPECT_EQ(mask.points[2].x, 100 * W);
    EXPECT_EQ(mask.points[2].y, 100 * W);
}

// ---- colours, objects and selections ----

TEST_F(Wmf, ColoursHaveBlackAndWhiteExchanged) {
    // Red and blue change places, and pure black and pure white are exchanged. The top byte is
    // dropped: 0xFF123456 loses 0xFF, and 12 34 56 turns into 56 34 12. Other colours are
    // reordered but not inverted.
    EXPECT_EQ(wmf::Colour(0x0000FF), 0xFF0000u);
    EXPECT_EQ(wmf::Colour(0), 0xFFFFFFu);
    EXPECT_EQ(wmf::Colour(0xFFFFFF), 0u);
    EXPECT_EQ(wmf::Colour(0xFF123456), 0x563412u);
    Play("colours");
    const auto lines = Of(EEL_CLASS_LINE);
    const auto polygons = Of(EEL_CLASS_POLYGON);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(lines[0]->u.line.line.colour, 0xFF0000u);   // red pen
    EXPECT_EQ(lines[1]->u.line.line.colour, 0xFFFFFFu);   // black pen
    EXPECT_EQ(polygons[0]->u.polygon.area.fillColour, 0u);  // white brush
    EXPECT_EQ(polygons[0]->u.polygon.area.areaFlags & 0xF, 1u);
    ASSERT_NE(reader_->colours, nullptr);
    // The colour table is keyed by the converted value, so the red pen is looked up as 0xFF0000
    // and not as the 0x0000FF of the record.
    EXPECT_TRUE(SEL_CLOR_IsColourPresent(reader_->colours, 0xFF0000));
}

// Two factors apply at different stages. The state keeps 120 * 6 / 7, about 102.86, when the font
// is selected; the text builder then multiplies by 14 / 13, so the object ends up at about 110.77.
TEST_F(Wmf, ANegativeFontHeightIsSixSeventhsOfIt) {
    wmf::Reader& r = Play("font_height");
    EXPECT_NEAR(r.st.text.height.value, 120.0 * 6 / 7, 1e-9);
    EXPECT_STREQ(r.st.text.fontName, "Arial");
    const auto texts = Of(EEL_CLASS_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0]->u.text.text, "A");
    EXPECT_NEAR(texts[0]->u.text.parms.height.value, 120.0 * 6 / 7 * 14 / 13, 1e-6);
}

TEST_F(Wmf, TheFortyFirstObjectIsPassedOver) {
    wmf::Reader& r = Play("forty_one");
    // All forty slots are taken, which leaves no free one for the next object. Index 40 is one
    // past the last slot and selecting it must give -1 without touching the current pen, so the
    // line keeps the default black, stored as white.
    for (const wmf::Slot& s : r.slots) EXPECT_NE(s.data, nullptr);
    EXPECT_EQ(wmf::wmf_SelectObject(r, 40), -1);
    const auto lines = Of(EEL_CLASS_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->u.line.line.colour, 0xFFFFFFu);   // no red pen was selected
}

// ---- mapping ----

TEST_F(Wmf, WindowAndViewportRecordsMapLogicalUnits) {
    struct {
        const char* name;
        int32_t x, y;
    } cases[] = {
        {"aspect", 1000 * 100 / 1000 * 2 * W, 500 * 100 / 500 * W},  // aspect 2: both axes alike
        {"text_mode", 100 * W, 100 * W},                             // only moved by the origins
        {"scalewindowext", 50 * W, 100 * W},                         // window extent x doubled
        {"emf_windowext", 2000 * W, 1000 * W},                       // viewport follows the window
    };
    for (const auto& c : cases) {
        Play(c.name);
        const auto lines = Of(EEL_CLASS_LINE);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0]->u.line.end.x, c.x) << c.name;
        EXPECT_EQ(lines[0]->u.line.end.y, c.y) << c.name;
        const std::string name = c.name;
        // Each of these cases also has a state field that the line's end alone would not pin down,
        // so it is checked while the reader is still open.
        if (name == "aspect") {
            EXPECT_DOUBLE_EQ(reader_->st.aspect, 2.0);
        } else if (name == "scalewindowext") {
            EXPECT_EQ(reader_->st.winExtX, 200.0f);
        } else if (name == "emf_windowext") {
            EXPECT_EQ(reader_->st.vpExtX, 2000.0f);
        }
        wmf::wmf_CloseReader(reader_);
        reader_ = nullptr;
        // A new root for each case, because Of counts everything under root_ and the line of the
        // case before would make the count two.
        EEL_DestroyObject(root_);
        root_ = EEL_AllocObject(EEL_TYPE_GROUP);
    }
}

TEST_F(Wmf, TheWorldTransformScalesMovesAndShears) {
    Play("emf_world");
    const auto lines = Of(EEL_CLASS_LINE);
    ASSERT_EQ(lines.size(), 2u);
    // The point (5, 5) goes through scale 2 and offset 10 in x, which gives 20. In y the shear
    // adds half of x: 5 + 2.5 = 7.5.
    EXPECT_EQ(lines[0]->u.line.end.x, (2 * 5 + 10) * W);
    EXPECT_EQ(lines[0]->u.line.end.y, int32_t(7.5 * W));   // eM12 0.5: y + x / 2
    // MODIFYWORLDTRANSFORM mode 1: the identity again.
    EXPECT_EQ(lines[1]->u.line.start.x, 5 * W);
    EXPECT_EQ(lines[1]->u.line.end.x, 6 * W);
    EXPECT_EQ(reader_->st.xf[0], 1.0f);
}

// The first matrix is applied first, so the order of the arguments shows in the offsets. Scaling
// and then moving adds the offsets, 10 + 5 = 15 and 20 + 7 = 27. Moving and then scaling also
// scales the move: 2 * 5 + 10 = 20 and 3 * 7 + 20 = 41.
TEST(WmfTransform, CombineIsTheMatrixProduct) {
    const os::gdi::XForm scale{2, 0, 0, 3, 10, 20}, move{1, 0, 0, 1, 5, 7};
    os::gdi::XForm out;
    ASSERT_TRUE(os::gdi::CombineTransform(&out, &scale, &move));
    EXPECT_EQ(out.eM11, 2.0f);
    EXPECT_EQ(out.eM22, 3.0f);
    EXPECT_EQ(out.eDx, 15.0f);
    EXPECT_EQ(out.eDy, 27.0f);
    ASSERT_TRUE(os::gdi::CombineTransform(&out, &move, &scale));
    EXPECT_EQ(out.eDx, 2.0f * 5 + 10);
    EXPECT_EQ(out.eDy, 3.0f * 7 + 20);
}

// ---- clip groups ----

TEST_F(Wmf, SaveDcClipsTheDrawingUntilRestore) {
    for (const char* name : {"savedc", "emf_savedc"}) {
        Play(name);
        std::vector<EEL_OBJECT*> all = Members(root_);
        // Enhanced files put a frame polygon ahead of the drawing; with it removed, both formats
        // must leave the same two members: the clip group and the line drawn after the restore.
        if (reader_->isEmf) all.erase(all.begin());   // the frame polygon
        ASSERT_EQ(all.size(), 2u) << name;
        ASSERT_EQ(EGF_GetObjectClass(all[0]), EEL_CLASS_GROUP) << name;
        const auto inside = Members(all[0]);
        ASSERT_EQ(inside.size(), 2u) << name;
        // The mask has to be the first member of its group, ahead of the line it clips.
        EXPECT_EQ(EEL_FLAG_MSK(inside[0]->flags), 1u) << name;
        EXPECT_EQ(EGF_GetObjectClass(inside[1]), EEL_CLASS_LINE) << name;
        // After RESTOREDC the group current at SAVEDC takes the drawing again.
        EXPECT_EQ(EGF_GetObjectClass(all[1]), EEL_CLASS_LINE) << name;
        EXPECT_EQ(reader_->st.group, root_) << name;
        wmf::wmf_CloseReader(reader_);
        reader_ = nullptr;
        EEL_DestroyObject(root_);
        root_ = EEL_AllocObject(EEL_TYPE_GROUP);
    }
}

// An unbounded clip is stored as the extremes of int32_t, so a plain addition would overflow.
// Moving by (10, -10) shifts the left edge to INT32_MIN + 10 and the bottom to INT32_MAX - 10,
// while the right and top edges are already at the limit in the direction of the move and stay
// there.
TEST_F(Wmf, OffsettingTheUnboundedClipSaturates) {
    Open(Case("header_only"));
    reader_ = wmf::wmf_OpenReader(root_, map_, handle_, nullptr);
    ASSERT_NE(reader_, nullptr);
    wmf::wmf_OffsetClip(*reader_, 10, -10);
    EXPECT_EQ(reader_->st.clipL, INT32_MIN + 10);
    EXPECT_EQ(reader_->st.clipR, INT32_MAX);
    EXPECT_EQ(reader_->st.clipT, INT32_MIN);
    EXPECT_EQ(reader_->st.clipB, INT32_MAX - 10);
}

// ---- text ----

TEST_F(Wmf, TextRecordsOfEveryLayout) {
    Play("exttextout");
    auto texts = Of(EEL_CLASS_TEXT);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_STREQ(texts[0]->u.text.text, "abc");   // options 0: characters right after them
    EXPECT_STREQ(texts[1]->u.text.text, "def");   // a rectangle first
    // Expected positions are computed with the reader's own mapping, which depends on its state
    // after the last record. They must be compared before the reader is closed.
    EXPECT_EQ(texts[0]->u.text.anchor.x, wmf::wmf_XtoWork(*reader_, 20));
    wmf::wmf_CloseReader(reader_);
    reader_ = nullptr;
    EEL_DestroyObject(root_);
    root_ = EEL_AllocObject(EEL_TYPE_GROUP);

    Play("textout");
    // Collected afresh, since the earlier pointers went with the destroyed root.
    texts = Of(EEL_CLASS_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_STREQ(texts[0]->u.text.text, "Hello");
    EXPECT_EQ(texts[0]->u.text.anchor.x, wmf::wmf_XtoWork(*reader_, 30));
    EXPECT_EQ(texts[0]->u.text.anchor.y, wmf::wmf_YtoWork(*reader_, 40));
    // The padding byte is passed over: the next record is still a line.
    const auto lines = Of(EEL_CLASS_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->u.line.end.x, wmf::wmf_XtoWork(*reader_, 9));
}

// The record carries wide characters but the object stores bytes, so the reader has to convert
// with the code page that belongs to the font's charset; 128 is the Japanese one. Two characters
// become four bytes, and the last byte, 0x7B, is a trail byte and not a brace.
TEST_F(Wmf, WideTextGoesThroughTheFontsCodePage) {
    Play("emf_text_932");
    const auto texts = Of(EEL_CLASS_TEXT);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->u.text.parms.charset, 128);
    EXPECT_EQ(std::string(texts[0]->u.text.text), std::string("\x93\xfa\x96\x7b"));   // Shift-JIS
}

// ---- shapes and blits ----

TEST_F(Wmf, PatBltWithAThinPenOutlinesInTheFillColour) {
    Play("patblt");
    const auto polygons = Of(EEL_CLASS_POLYGON);
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0]->u.polygon.area.fillColour, 0xFF0000u);
    // The outline takes the brush's colour and not the pen's, so the thin pen does not show as an
    // edge of another colour.
    EXPECT_EQ(polygons[0]->u.polygon.area.lineColour, 0xFF0000u);
    EXPECT_EQ(polygons[0]->u.polygon.points[2].x, wmf::wmf_XtoWork(*reader_, 10));
}

TEST_F(Wmf, StockObjectsAndPolylinesOfEnhancedFiles) {
    Play("emf_stock");
    auto polygons = Of(EEL_CLASS_POLYGON);
    // The frame is the first polygon of an enhanced file and would shift the indices below by one.
    polygons.erase(polygons.begin());   // the frame
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[0]->u.polygon.area.fillColour, 0xFFFFFFu);   // black brush
    EXPECT_EQ(polygons[0]->u.polygon.area.areaFlags & 0xF, 1u);
    // Line style 253 stands for no outline. It is checked along with the fill because a rectangle
    // under the null pen must still be filled.
    EXPECT_EQ(polygons[0]->u.polygon.area.lineStyle, 253u);          // null pen
    EXPECT_EQ(polygons[1]->u.polygon.area.areaFlags & 0xF, 0u);      // POLYLINE16: an outline
    EXPECT_EQ(polygons[1]->u.polygon.curveFlags & 3u, 0u);
    EXPECT_EQ(polygons[1]->u.polygon.pointCount, 3u);
}

TEST_F(Wmf, BezierToStartsAtThePreviousPosition) {
    wmf::Reader& r = Play("emf_bezierto");
    auto polygons = Of(EEL_CLASS_POLYGON);
    ASSERT_EQ(polygons.size(), 2u);
    const EEL_POLYGON& p = polygons[1]->u.polygon;
    // The record's three points are preceded by the current position, which makes one full Bézier
    // segment of four points.
    ASSERT_EQ(p.pointCount, 4u);
    EXPECT_EQ(p.points[0].x, -5 * W);
    EXPECT_EQ(p.points[0].y, -6 * W);
    EXPECT_EQ(p.curveFlags & 0xF, 4u);
    // The current position moves on to the last point of the curve, so a following record
    // continues from there. It is kept in logical units, while the polygon's points are in
    // extended work units.
    EXPECT_EQ(r.st.posX, -3);
    EXPECT_EQ(r.st.posY, -4);
}

// Neither case may produce a paste: a blit without a bitmap is drawn as a filled rectangle without
// outline, and a bitmap of a single colour is reduced to the same kind of polygon.
TEST_F(Wmf, BlitsWithoutBitmapsAndSolidBitmapsAreRectangles) {
    Play("emf_bitblt");
    auto polygons = Of(EEL_CLASS_POLYGON);
    ASSERT_EQ(polygons.size(), 2u);   // the frame and the pattern copy; 0x00AA0029 adds nothing
    const EEL_POLYGON& p = polygons[1]->u.polygon;
    EXPECT_EQ(p.area.fillColour, 0xFF0000u);
    EXPECT_EQ(p.area.areaFlags & 0xF, 1u);
    EXPECT_EQ(p.area.lineStyle, 253u);
    EXPECT_EQ(p.points[2].x, 31 * W);
    EXPECT_EQ(p.points[2].y, 42 * W);
    wmf::wmf_CloseReader(reader_);
    reader_ = nullptr;
    EEL_DestroyObject(root_);
    root_ = EEL_AllocObject(EEL_TYPE_GROUP);

    Play("emf_solid");
    polygons = Of(EEL_CLASS_POLYGON);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[1]->u.polygon.area.fillColour, 0xFF0000u);
    EXPECT_EQ(Of(EEL_CLASS_PASTE).size(), 0u);
}

TEST_F(Wmf, ABitmapIsPastedAtItsDestination) {
    Play("dibbitblt");
    const auto pastes = Of(EEL_CLASS_PASTE);
    ASSERT_EQ(pastes.size(), 1u);
    const EEL_PASTE& p = pastes[0]->u.paste;
    EXPECT_EQ(p.rect.x1, wmf::wmf_XtoWork(*reader_, 100));
    EXPECT_EQ(p.rect.y1, wmf::wmf_YtoWork(*reader_, 200));
    // The destination is 16 logical units wide, from 100 to 116. Both edges are mapped separately,
    // so the width follows the window's scale.
    EXPECT_EQ(p.rect.x2, wmf::wmf_XtoWork(*reader_, 116));
    EXPECT_NE(p.raster, nullptr);
}

TEST_F(Wmf, APhotographicStretchDibitsIsAPaste) {
    Play("emf_photo");
    const auto pastes = Of(EEL_CLASS_PASTE);
    ASSERT_EQ(pastes.size(), 1u);
    const EEL_PASTE& p = pastes[0]->u.paste;
    EXPECT_EQ(p.rect.x1, wmf::wmf_XtoWork(*reader_, 100));
    EXPECT_EQ(p.rect.x2, wmf::wmf_XtoWork(*reader_, 300));
    EXPECT_EQ(p.rect.y1, wmf::wmf_YtoWork(*reader_, 100));
    EXPECT_EQ(p.rect.y2, wmf::wmf_YtoWork(*reader_, 250));
    EXPECT_NE(p.raster, nullptr);
}

// With x at 100 and a width of -40 the destination runs from 60 to 100. The edges are stored in
// ascending order, so x1 is the mapped 60 and not the record's own x.
TEST_F(Wmf, ANegativeWidthMirrorsThePastesRange) {
    Play("dib_mirrored");
    const auto pastes = Of(EEL_CLASS_PASTE);
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_EQ(pastes[0]->u.paste.rect.x1, wmf::wmf_XtoWork(*reader_, 100 - 40));
    EXPECT_EQ(pastes[0]->u.paste.rect.x2, wmf::wmf_XtoWork(*reader_, 100));
}

// Builders called on a reader of an empty file: arcs under a mirroring window, symbol-font
// bracket pieces, LINETO to the current position.
TEST_F(Wmf, BuildersKeepTheirRules) {
    Open(Case("header_only"));
    reader_ = wmf::wmf_OpenReader(root_, map_, handle_, nullptr);
    ASSERT_NE(reader_, nullptr);
    wmf::Reader& r = *reader_;
    // Bounding box (0, 0) to (100, 100), then the start point (100, 50) and the end point (50, 0).
    // Seen from the centre (50, 50) with y growing downwards, the start lies to the right at 0
    // degrees and the end straight up at 90. Angles are stored in millionths of a degree, hence
    // 90000000.
    const int32_t box[8] = {0, 0, 100, 100, 100, 50, 50, 0};
    r.st.winExtX = r.st.winExtY = 100.0f;
    ASSERT_EQ(wmf::wmf_AddArc(r, box), 0);
    r.st.winExtY = -100.0f;   // mirrored
    ASSERT_EQ(wmf::wmf_AddArc(r, box), 0);
    auto arcs = Of(EEL_CLASS_ARC);
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_EQ(arcs[0]->u.arc.startAngle, 0);
    EXPECT_EQ(arcs[0]->u.arc.endAngle, 90000000);
    // Under the mirror the points' angles turn over and start and end change places.
    EXPECT_EQ(arcs[1]->u.arc.startAngle, -90000000);
    EXPECT_EQ(arcs[1]->u.arc.endAngle, 0);
    // The mirror is taken away again before the text and line checks that share this reader.
    r.st.winExtY = 100.0f;

    r.st.text.height.value = 12.0;
    const uint8_t one[1] = {0xF9}, two[2] = {0xF9, 0xF9};
    // A single 0xF9 is enlarged by 7 / 6, so 12 becomes 14. Two of them are treated as ordinary
    // text and get 14 / 13, about 12.92.
    ASSERT_EQ(wmf::wmf_AddText(r, 0, 0, 1, 0x0521, wmf::Bytes{one, 1}), 0);
    ASSERT_EQ(wmf::wmf_AddText(r, 0, 0, 2, 0x0521, wmf::Bytes{two, 2}), 0);
    // The count is cut to the bytes that are there: 99 characters are announced, two are present,
    // and the text comes out two long without an error.
    ASSERT_EQ(wmf::wmf_AddText(r, 0, 0, 99, 0x0521, wmf::Bytes{two, 2}), 0);   // count past the record
    const auto texts = Of(EEL_CLASS_TEXT);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NEAR(texts[0]->u.text.parms.height.value, 12.0 * 7 / 6, 1e-9);
    EXPECT_NEAR(texts[1]->u.text.parms.height.value, 12.0 * 14 / 13, 1e-9);
    EXPECT_EQ(strlen(texts[2]->u.text.text), 2u);

    wmf::wmf_MoveTo(r, 5, 5);
    // A line of no length counts as success but adds no object. The empty polygon list below is an
    // error instead and returns -1.
    EXPECT_EQ(wmf::wmf_LineTo(r, 5, 5), 0);
    EXPECT_EQ(Of(EEL_CLASS_LINE).size(), 0u);
    EXPECT_EQ(wmf::wmf_AddPolyPolygon(r, 0, 0, 0x0538, wmf::Bytes{}), -1);
}

// The stack holds nine states. Saving with winOrgX from 0 to 9 stores 0 to 8 and ignores the last
// call, so depth stays at 9. The first restore then brings back 8, although 9 was current.
TEST_F(Wmf, NineStatesAreSavedAndATenthIsNot) {
    Open(Case("header_only"));
    reader_ = wmf::wmf_OpenReader(root_, map_, handle_, nullptr);
    ASSERT_NE(reader_, nullptr);
    wmf::Reader& r = *reader_;
    for (int i = 0; i < 10; ++i) {
        r.st.winOrgX = i;
        wmf::SaveState(r);
    }
    EXPECT_EQ(r.depth, 9);
    // The restore gives back the ninth, not the tenth.
    wmf::RestoreState(r, false);
    EXPECT_EQ(r.depth, 8);
    EXPECT_EQ(r.st.winOrgX, 8);
    // Twelve restores meet eight saved states. The four surplus ones must leave the depth at 0 and
    // not take it below.
    for (int i = 0; i < 12; ++i) wmf::RestoreState(r, true);
    EXPECT_EQ(r.depth, 0);
}

// ---- hostile records ----

TEST_F(Wmf, ShortAndOverlongRecordsAreReadByTheirDeclaredSize) {
    // Both files hold malformed records ahead of a final line. Finding exactly that one line, at
    // the right end point, shows that the loop moved on by each record's declared size and kept
    // its place in the stream.
    for (const char* name : {"wmf_hostile", "emf_hostile"}) {
        wmf::Reader& r = Play(name);
        // The last record before the end is still reached.
        const auto lines = Of(EEL_CLASS_LINE);
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_EQ(lines[0]->u.line.end.x, wmf::wmf_XtoWork(r, r.isEmf ? 3 : 4)) << name;
        if (r.isEmf) {
            // A pen 1000 units wide: its hundredfold saturates at 16 bits.
            EXPECT_EQ(lines[0]->u.line.line.colour, 0x00FF00u);
            // The pen's 1000 units times 100 would be 100000, which does not fit in 16 bits, so
            // the expected width starts from 32767. Dividing by resX * 4096 turns extended work
            // units into the unit the line's width is stored in.
            EXPECT_NEAR(lines[0]->u.line.line.width.value, double(wmf::wmf_WidthToWork(r, 32767)) / (r.resX * 4096.0), 1e-12);
            EXPECT_NE(r.slots[12].data, nullptr);   // a short pen is kept as far as it goes
            // The slot records how many bytes the short record supplied, here 8, so code that uses
            // the object can tell how much of it there is.
            EXPECT_EQ(r.slots[12].size, 8u);
        }
        wmf::wmf_CloseReader(reader_);
        reader_ = nullptr;
        EEL_DestroyObject(root_);
        root_ = EEL_AllocObject(EEL_TYPE_GROUP);
    }
}

// ---- entries ----

TEST_F(Wmf, TheEmbeddedEntryHandsOverTheColoursAndKeepsTheMessageMode) {
    const int32_t before = MSG_GetCurMode();
    // The show bit is set beforehand so that a mode changed during the read and not put back would
    // be noticed.
    MSG_ChangeMode(before | MSG_MODE_SHOW);
    // The second input is a plausible start followed by text. Its length is passed explicitly
    // because the string contains zero bytes, and the escape \x00 ends at the g, which is not a
    // hex digit. It must still return 0 and hand over a table.
    for (const std::string& bytes : {Case("colours"), std::string("\x01\x00\x09\x00garbage", 11)}) {
        Open(bytes);
        VXLPARAM colours = 0;
        EXPECT_EQ(EFL_ReadWMFFileData(root_, map_, handle_, &colours, nullptr), 0);
        EXPECT_EQ(MSG_GetCurMode(), before | MSG_MODE_SHOW);
        ASSERT_NE(colours, 0u);
        // The size tells the real case from the 11-byte one, which has no red pen to look for.
        if (bytes.size() > 100) EXPECT_TRUE(SEL_CLOR_IsColourPresent(reinterpret_cast<SEL_CLOR*>(colours), 0xFF0000));
        // A table handed out through the pointer belongs to the caller, who frees it here.
        SEL_CLOR_Free(reinterpret_cast<SEL_CLOR*>(colours));
    }
    // Without an out pointer the table is the reader's to free.
    Open(Case("colours"));
    EXPECT_EQ(EFL_ReadWMFFileData(root_, map_, handle_, nullptr, nullptr), 0);
    MSG_ChangeMode(before);
}

TEST_F(Wmf, AnEnhancedReadLeavesTheMapAsItWas) {
    Open(Case("emf_windowext"));
    // Opening sets the file's resolution; nothing the records do to the map stays.
    MPL_Map kept = *map_;
    // The expected map is the old one plus the 100 by 100 resolution that this file's header
    // gives. The whole structure is compared, so any other field left changed by a window or
    // viewport record would fail the test.
    MPL_SetResolution(100, 100, 0, 0, &kept);
    EXPECT_EQ(EFL_ReadWMFFileData(root_, map_, handle_, nullptr, nullptr), 0);
    EXPECT_EQ(memcmp(&kept, map_, sizeof kept), 0);
}

TEST_F(Wmf, ALayerIsReadThroughTheHub) {
    const std::string path = dir_ + "/layer.wmf";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the storage opens it.
    std::ofstream(path, std::ios::binary) << Case("colours");
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "%s", "layer.wmf");
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    OBJ_Object* layer = DOC_CreateLayer("m", storage, DOC_LOADED, 0, 8, 0);
    ASSERT_NE(layer, nullptr);
    OBJ_Object* h = nullptr;
    ASSERT_EQ(FLR_Open(storage, 1, &h), 0);
    // The test gives up the storage here, while the layer and the open handle go on being used
    // below.
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    // Without edit data the layer is refused.
    EXPECT_EQ(wmf_ReadLayer(layer, h), -1);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
    // The refused read may have moved the position, so the same handle is rewound before the
    // second attempt.
    FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
    EXPECT_EQ(EFL_ReadFile(layer, h, &spec, 0x08100000, nullptr), 0);
    auto* data = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
    EEL_EDTDESC* d = EEL_GetEdtDesc(data);
    ASSERT_NE(d, nullptr);
    // The colours case draws two lines and one polygon, which gives the lower bound of three.
    EXPECT_GE(Members(d->root).size(), 3u);
    EXPECT_NE(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_PALETTE), 0u);
    FLR_Close(h);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

} // namespace
