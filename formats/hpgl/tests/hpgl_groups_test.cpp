// The input window: its clip of element rectangles, the groups it opens and closes, and the
// pens' dash records.
#include <gtest/gtest.h>

#include "hpgl_dyna.h"
#include "hpgl_groups.h"
#include "hpgl_memory.h"
#include "vx/cfg.h"
#include "vx/eel.h"

namespace {

constexpr int32_t E = EEL_MER_EMPTY;

std::vector<EEL_OBJECT*> Members(EEL_OBJECT* group) {
    std::vector<EEL_OBJECT*> out;
    for (EEL_OBJECT* e = group ? group->u.group.first : nullptr; e; e = e->next) out.push_back(e);
    return out;
}

TEST(HpglWindow, ClipMerToWindowLimitsOrEmptiesKeepingOrientation) {
    // The window is in plotter orientation: Y is negated against element rectangles.
    const HpglMer window{0, 0, 100, 100};  // x1, y1, x2, y2
    struct Row {
        const char* what;
        MPL_Rect in, out;
    } rows[] = {
        {"inside", {10, 20, -30, -40}, {10, 20, -30, -40}},
        {"across the right edge", {50, 150, -10, -20}, {50, 100, -10, -20}},
        {"a decreasing pair stays decreasing", {150, 50, -20, -150}, {100, 50, -20, -100}},
        {"outside", {200, 300, -10, -20}, {E, E, E, E}},
        {"above (positive Y)", {10, 20, 5, 10}, {E, E, E, E}},
    };
    for (const Row& r : rows) {
        MPL_Rect m = r.in;
        ClipMerToWindow(&window, &m);
        EXPECT_EQ(m.x1, r.out.x1) << r.what;
        EXPECT_EQ(m.x2, r.out.x2) << r.what;
        EXPECT_EQ(m.y1, r.out.y1) << r.what;
        EXPECT_EQ(m.y2, r.out.y2) << r.what;
    }
    // A window whose values add up to 3.0 or less clips nothing.
    const HpglMer tiny{1, 0, 1, 1};
    MPL_Rect m{200, 300, -10, -20};
    ClipMerToWindow(&tiny, &m);
    EXPECT_EQ(m.x1, 200);
    EXPECT_EQ(m.y2, -20);
}

TEST(HpglWindow, IwOpensAClipGroupWhichTheEndOfTheDataPutsIntoTheRoot) {
    EEL_OBJECT* root = nullptr;
    // IW with x1 = x2 is one plotter unit wide; while loading the window becomes active.
    HpglParseOutcome o = HpglParseBytes("IN;IW5,0,5,10;", true, nullptr, &root);
    ASSERT_EQ(o.result, 0);
    EXPECT_EQ(o.state.Mode.WindowActive, 1);
    EXPECT_EQ(o.state.InputWindow.x1, 5 * 4096);
    EXPECT_EQ(o.state.InputWindow.x2, 6 * 4096);
    EXPECT_EQ(o.state.InputWindow.y2, 10 * 4096);
    std::vector<EEL_OBJECT*> groups = Members(root);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(EGF_GetObjectClass(groups[0]), EEL_CLASS_GROUP);
    EXPECT_EQ(groups[0]->u.group.groupFlags & 3u, 1u);  // closed: bit 0 set, bit 1 clear
    std::vector<EEL_OBJECT*> inner = Members(groups[0]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(EGF_GetObjectClass(inner[0]), EEL_CLASS_POLYGON);
    EXPECT_NE(EEL_FLAG_MSK(inner[0]->flags), 0u);
    EXPECT_EQ(inner[0]->u.polygon.pointCount, 4u);
    EEL_DestroyObject(root);

    // A scan does not make the window active; IW without parameters then changes nothing.
    o = HpglParseBytes("IN;IW0,0,10,10;IW;", false, nullptr, &root);
    EXPECT_EQ(o.state.Mode.WindowActive, 0);
    EEL_DestroyObject(root);

    // IW without parameters after a window opens an unclipped group.
    o = HpglParseBytes("IN;IW0,0,10,10;IW;", true, nullptr, &root);
    EXPECT_EQ(o.state.Mode.WindowActive, 0);
    groups = Members(root);
    ASSERT_EQ(groups.size(), 1u);  // the first, empty, was dropped when the second opened
    inner = Members(groups[0]);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0]->u.polygon.points[0].x, E);
    EEL_DestroyObject(root);
}

TEST(HpglWindow, AGroupOutsideTheWindowIsDroppedAndOneAcrossItIsClipped) {
    HpglModule& m = HpglState();
    m.S = HpglPageState{};
    m.S.Mode.WindowActive = 1;
    m.S.InputWindow = HpglMer{0, 0, 1000, 1000};
    m.ExtentMer = MPL_Rect{E, E, E, E};
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    ASSERT_NE(root, nullptr);
    const auto groupAt = [](MPL_Rect mer) {
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
        EEL_OBJECT* line = EEL_AllocObject(EEL_TYPE_LINE);
        EEL_AppendObject(g, line);
        g->u.group.mer = mer;
        return g;
    };
    HpglCloseGroup(groupAt({2000, 3000, -100, -200}), root, kHpglCloseClip);
    EXPECT_TRUE(Members(root).empty());
    HpglCloseGroup(groupAt({500, 1500, -100, -200}), root, kHpglCloseClip);
    std::vector<EEL_OBJECT*> kept = Members(root);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->u.group.mer.x2, 1000);
    EXPECT_EQ(m.ExtentMer.x2, 1000);
    EEL_DestroyObject(root);
    m.S = HpglPageState{};
}

TEST(HpglPens, DashPatternsBecomeDashRecordsWithGapsNegative) {
    CFG_PenEntry pen{};
    ASSERT_EQ(CFG_GetPenSettings(3, &pen), 0);
    CFG_PenEntry dashed = pen;
    dashed.patternCount = 3;
    dashed.pattern[0] = 4.0f;
    dashed.pattern[1] = 2.0f;
    dashed.pattern[2] = 1.0f;
    ASSERT_EQ(CFG_SetPenSettings(3, &dashed), 3);
    OBJ_Object* data = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    ASSERT_NE(data, nullptr);
    HpglState().S = HpglPageState{};
    HpglBuildPenDashes(data);
    const HpglPageState& s = HpglState().S;
    EXPECT_EQ(s.PenDash[0], 255);
    ASSERT_NE(s.PenDash[3], 255);
    const auto* r = static_cast<CFG_DashRecord*>(EEL_GetEdtDesc(data)->dashTable);
    while (r && r->id != s.PenDash[3]) r = r->next;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 3);
    EXPECT_EQ(r->lengths[0], 4.0);
    EXPECT_EQ(r->lengths[1], -2.0);
    EXPECT_EQ(r->lengths[2], 1.0);
    CFG_SetPenSettings(3, &pen);
    OBJ_DestroyObjectTrace(data, VX_HERE);
    HpglState().S = HpglPageState{};
}

}  // namespace
