// Permissions refined by the selection, hit tests and handle order, and the generic tool's
// click on a note.
#include "tools_fixture.h"
#include "vx/egf_gui.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/stubs.h"

namespace edttest {
namespace {

class Hits : public ToolsTest {
protected:
    EEL_EDTDESC* Data() { return vx::edt::EditData(edit_); }
    // An ellipse around a window point with radii in window pixels, put into the layer.
    EEL_OBJECT* Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
        EEL_OBJECT* e = EEL_AllocObject(6);
        EXPECT_NE(e, nullptr);
        e->u.ellipse.centre = vx::edt::ToXwork(map_, cx, cy);
        e->u.ellipse.corner = vx::edt::ToXwork(map_, cx + rx, cy + ry);
        e->attribute = 0xFFFF;
        EEL_OBJECT* put = EEL_PutObject(Data()->root, e, map_);
        EEL_DestroyObject(e);
        EXPECT_NE(put, nullptr);
        return put;
    }
    EEL_OBJECT* Note(int32_t x, int32_t y, const char* text) {
        EEL_OBJECT* e = EEL_AllocObject(11);
        EXPECT_NE(e, nullptr);
        e->u.annotation.anchor = vx::edt::ToXwork(map_, x, y);
        e->attribute = 0xFFFF;
        EEL_OBJECT* put = EEL_PutObject(Data()->root, e, map_);
        EEL_DestroyObject(e);
        EXPECT_NE(put, nullptr);
        if (put) EEL_SetText(vx::edt::LayerView(docwin_, edit_), put, text);
        return put;
    }
    static void Select(EEL_OBJECT* e, bool on) { e->flags = (e->flags & ~(3u << 2)) | (on ? uint32_t(EEL_FLAGS_SEL) : 0u); }
    MPL_Rect Frame(EEL_OBJECT* e) {
        MPL_Rect r{};
        EXPECT_EQ(EEL_GetObjectMerInDSP(e, &r, map_), 0);
        return r;
    }
    int32_t Tool(int32_t id) { return EDT_CheckPermsByTool(docwin_, page_, edit_, id, 0); }
};

TEST_F(Hits, SmallestFrameWinsAndRightAndBottomEdgesMiss) {
    EEL_OBJECT* big = Ellipse(150, 120, 80, 60);
    EEL_OBJECT* small = Ellipse(150, 120, 20, 15);
    ASSERT_TRUE(big && small);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    const MPL_Rect rb = Frame(big), rs = Frame(small);
    EEL_OBJECT* hit = nullptr;
    EXPECT_EQ(vx::edt::HitUnselected(c, edit_, {(rs.x1 + rs.x2) / 2, (rs.y1 + rs.y2) / 2}, &hit), 6);
    EXPECT_EQ(hit, small);
    struct Case {
        MPL_Point p;
        EEL_OBJECT* want;
    } cases[] = {
        {{rb.x1, rb.y1}, big},                       // left and top edges hold
        {{rb.x2 - 1, rb.y2 - 1}, big},
        {{rb.x2, (rb.y1 + rb.y2) / 2}, nullptr},     // right edge misses
        {{(rb.x1 + rb.x2) / 2, rb.y2}, nullptr},     // bottom edge misses
        {{rs.x2, (rs.y1 + rs.y2) / 2}, big},         // off the small one, still in the big one
    };
    for (const Case& k : cases) {
        hit = nullptr;
        vx::edt::HitUnselected(c, edit_, k.p, &hit);
        EXPECT_EQ(hit, k.want) << k.p.x << "," << k.p.y;
    }
    // Selected elements are found only by the selected walk.
    Select(small, true);
    EXPECT_EQ(vx::edt::HitSelected(c, edit_, {(rs.x1 + rs.x2) / 2, (rs.y1 + rs.y2) / 2}, &hit), 6);
    EXPECT_EQ(hit, small);
    vx::edt::HitUnselected(c, edit_, {(rs.x1 + rs.x2) / 2, (rs.y1 + rs.y2) / 2}, &hit);
    EXPECT_EQ(hit, big);
}

// The point hit test passes over elements whose rectangle lies outside a window of work
// units around the point without turning them into display pixels: over every view turn,
// scale and offset it must answer what testing every display frame answers, and a map whose
// way back disagrees with its way out must not lose a hit.
TEST_F(Hits, PassingOverFarElementsKeepsEveryHit) {
    for (int i = 0; i < 6; i++) ASSERT_NE(Ellipse(40 + i * 45, 50 + i * 25, 3 + i * 7, 2 + i * 5), nullptr);
    EEL_OBJECT* turned = Ellipse(160, 120, 60, 12);
    ASSERT_NE(turned, nullptr);
    turned->u.ellipse.rotation = 30000000;
    for (int w : {0, 9}) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        ASSERT_NE(l, nullptr);
        l->attribute = 0xFFFF;
        l->u.line.start = vx::edt::ToXwork(map_, 20 + w * 10, 200 - w * 15);
        l->u.line.end = vx::edt::ToXwork(map_, 290 - w * 20, 30 + w * 5);
        l->u.line.line.width = EEL_MEAS{MPL_UNIT_PIXELS, 0, double(w)};
        ASSERT_NE(EEL_PutObject(Data()->root, l, map_), nullptr);
        EEL_DestroyObject(l);
    }
    // Answers the best element of a walk over the whole layer, with or without the window.
    auto walk = [&](const MPL_Map* map, const MPL_Point& p, bool window, bool* windowKept) {
        vx::edt::HitRecord h{p, nullptr, 0.0, map};
        if (window) h.near = vx::edt::NearWindow(p, map, &h.nearWork);
        if (windowKept) *windowKept = h.near;
        EEL_EnumerateObject(nullptr, Data()->root, 30265, iEDT_Callback_PtOnObject, VXLPARAM(&h));
        return h.best;
    };
    const MPL_Map base = *map_;
    struct Variant {
        int32_t rotation;
        double scale;       // of the way out; the way back follows unless skewed
        double backSkew;    // the way back multiplied by this
        int32_t shiftX, shiftY;
    } variants[] = {
        {0, 1, 1, 0, 0},   {1, 1, 1, 40, -30}, {2, 1, 1, -300, 200}, {3, 2.5, 1, 0, 0},
        {4, 0.4, 1, 5, 5}, {5, 1, 1, 0, 0},    {6, 7, 1, -900, -700}, {7, 1, 1, 13, 0},
        {0, 1, 1.5, 0, 0}, {2, 1, 0.6, 0, 0},  {0, 40, 1, -5000, -4000},
    };
    int kept = 0, hits = 0;
    for (const Variant& v : variants) {
        MPL_Map m = base;
        m.rotation = v.rotation;
        m.xworkToScaleX *= v.scale, m.xworkToScaleY *= v.scale;
        m.scaleToXworkX *= v.backSkew / v.scale, m.scaleToXworkY *= v.backSkew / v.scale;
        m.dispRect.x1 += v.shiftX, m.dispRect.x2 += v.shiftX, m.dispRect.y1 += v.shiftY, m.dispRect.y2 += v.shiftY;
        // Points over the layer's elements as this map shows them.
        MPL_Rect all{};
        EEL_MER mer{};
        EEL_CalcObjectMer(&m, Data()->root);
        ASSERT_EQ(EEL_GetObjectMer(Data()->root, &mer, &m), 0);
        MPL_XWORKtoDISP(&mer, &all, &m);
        const int32_t stepX = std::max(1, (all.x2 - all.x1) / 60), stepY = std::max(1, (all.y2 - all.y1) / 60);
        for (int32_t y = all.y1 - 6; y <= all.y2 + 6; y += stepY)
            for (int32_t x = all.x1 - 6; x <= all.x2 + 6; x += stepX) {
                bool windowKept = false;
                EEL_OBJECT* want = walk(&m, {x, y}, false, nullptr);
                EXPECT_EQ(walk(&m, {x, y}, true, &windowKept), want)
                    << "turn " << v.rotation << " scale " << v.scale << " at " << x << "," << y;
                kept += windowKept;
                hits += want != nullptr;
            }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(hits, 0);
    // And the walk through the window finds what the frames say on the window's own map.
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    for (int32_t y = 0; y < 240; y += 3)
        for (int32_t x = 0; x < 320; x += 3) {
            EEL_OBJECT* hit = nullptr;
            vx::edt::HitUnselected(c, edit_, {x, y}, &hit);
            ASSERT_EQ(hit, walk(map_, {x, y}, false, nullptr)) << x << "," << y;
        }
}

TEST_F(Hits, PermissionsFollowTheSelection) {
    EEL_OBJECT* a = Ellipse(80, 80, 20, 20);
    EEL_OBJECT* b = Ellipse(200, 150, 20, 20);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(Tool(EDT_GROUP_BIND), 0);
    Select(a, true);
    EXPECT_EQ(Tool(EDT_GROUP_BIND), 0);
    EXPECT_EQ(Tool(EDT_GROUP_TOFRONT), 1);
    Select(b, true);
    EXPECT_EQ(Tool(EDT_GROUP_BIND), 1);
    EXPECT_EQ(Tool(EDT_GROUP_SELALL), 0);
    EXPECT_EQ(Tool(EDT_GROUP_TOFRONT), 0);
    // Undo needs an undo list; a layer without edit data is left to the rights table.
    Data()->undoList = nullptr;
    EXPECT_EQ(Tool(EDT_EDIT_UNDO), 0);
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page_, VX_HERE);
    ASSERT_NE(raster, edit_);
    EXPECT_EQ(vx::edt::CheckPermsByIndex(docwin_, page_, raster, 37, 0),
              EEL_CheckPermsByIndex(docwin_, page_, raster, 37, 0));
    // Unknown commands are refused, no tool is always allowed.
    EXPECT_EQ(Tool(1999), 0);
    EXPECT_EQ(Tool(0), 1);
    // A region whose elements are all selected offers nothing to select.
    auto* d = Record();
    const MPL_Rect fa = Frame(a), fb = Frame(b);
    const MPL_Point da{fa.x1, fa.y1}, db{fb.x2, fb.y2};
    MPL_Point wa{}, wb{};
    MPL_PT_DISPtoWIN(&da, &wa);
    MPL_PT_DISPtoWIN(&db, &wb);
    d->rightDrag[0] = wa.x - 5, d->rightDrag[1] = wa.y - 5, d->rightDrag[2] = wb.x + 5, d->rightDrag[3] = wb.y + 5;
    EXPECT_EQ(Tool(EDT_GROUP_SELECT_REGION_CONTEXT), 0);
    EXPECT_EQ(Tool(EDT_GROUP_DESELECT_REGION_CONTEXT), 1);
    Select(b, false);
    EXPECT_EQ(Tool(EDT_GROUP_SELECT_REGION_CONTEXT), 1);
}

TEST_F(Hits, CornerHandleWinsOverTheRotationCentre) {
    EEL_OBJECT* a = Ellipse(150, 120, 50, 40);
    ASSERT_NE(a, nullptr);
    Select(a, true);
    VIW_SetCurrentGroupTool(docwin_, EDT_GROUP_ROTATE);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    EEL_MER mer{};
    ASSERT_NE(EEL_GetSelectedObjectsMer(edit_, &mer), nullptr);
    MPL_Point p1{mer.x1, mer.y1}, p2{mer.x2, mer.y2}, d1{}, d2{};
    MPL_PT_XWORKtoDISP(&p1, &d1, map_);
    MPL_PT_XWORKtoDISP(&p2, &d2, map_);
    const MPL_Rect frame{std::min(d1.x, d2.x), std::max(d1.x, d2.x), std::min(d1.y, d2.y), std::max(d1.y, d2.y)};
    MPL_Rect handle{};
    EGF_DefineControl(gui_, &frame, 5, &handle);
    const MPL_Point disp{(handle.x1 + handle.x2) / 2, (handle.y1 + handle.y2) / 2};
    // The rotation centre placed on that corner handle.
    MPL_Point centre{};
    MPL_PT_DISPtoXWORK(&disp, &centre, map_);
    area_->dragPoints[0] = centre.x, area_->dragPoints[1] = centre.y;
    EXPECT_EQ(vx::edt::HitGroupHandle(c, edit_, disp), 5);
    // Away from corners, the centre answers.
    area_->dragPoints[0] = (mer.x1 + mer.x2) / 2, area_->dragPoints[1] = (mer.y1 + mer.y2) / 2;
    MPL_Point mid{area_->dragPoints[0], area_->dragPoints[1]}, md{};
    MPL_PT_XWORKtoDISP(&mid, &md, map_);
    EXPECT_EQ(vx::edt::HitGroupHandle(c, edit_, md), 16);
}

TEST_F(Hits, ANoteClickTogglesItAndTheTextDialogEditsACopy) {
    EEL_OBJECT* note = Note(150, 120, "first");
    ASSERT_NE(note, nullptr);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_SHOW_ANNOTATIONS, 1);
    CFG_UIsetConfigure(126, 1);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    EEL_POINT centre{};
    ASSERT_GE(EEL_GetObjectCenter(note, &centre, map_), 0);
    area_->currentPoint[0] = centre.x, area_->currentPoint[1] = centre.y;
    EXPECT_EQ(vx::edt::GenericClick(c, edit_, view_, 1), 2);
    EXPECT_EQ(note->u.annotation.parms.textFlags & 0x60000u, 0x20000u);
    EXPECT_EQ(vx::edt::GenericClick(c, edit_, view_, 1), 2);
    EXPECT_EQ(note->u.annotation.parms.textFlags & 0x60000u, 0u);
    // Only a left click.
    EXPECT_EQ(vx::edt::GenericClick(c, edit_, view_, 3), 1);
    // With the note word 1 the dialog gets a buffer of its own; a full answer is kept whole.
    view_->more[EDT_DSP_NOTE_WORD] = 1;
    DialogBinder dialogs;
    ASSERT_TRUE(dialogs.Bound());
    g_dialog.answer = std::string(7998, 'n');
    g_dialog.noteText = note->u.annotation.text;
    EXPECT_EQ(vx::edt::GenericClick(c, edit_, view_, 1), 0);
    EXPECT_EQ(g_dialog.calls, 1);
    EXPECT_EQ(g_dialog.maxLength, 7998);
    EXPECT_TRUE(g_dialog.ownBuffer);
    ASSERT_NE(note->u.annotation.text, nullptr);
    EXPECT_EQ(strlen(note->u.annotation.text), g_dialog.answer.size());
    EXPECT_TRUE(std::string(note->u.annotation.text) == g_dialog.answer);
    // Notes switched off: nothing happens.
    CFG_UIsetConfigure(126, 0);
    EXPECT_EQ(vx::edt::GenericClick(c, edit_, view_, 1), 1);
}

TEST_F(Hits, AHotspotNoteClickWithoutTheFeatureIsNotTaken) {
    EEL_OBJECT* note = Note(150, 120, "link");
    ASSERT_NE(note, nullptr);
    note->u.annotation.customIcon = 1;
    CFG_UIsetConfigure(1012, 0);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    EEL_POINT centre{};
    ASSERT_GE(EEL_GetObjectCenter(note, &centre, map_), 0);
    area_->currentPoint[0] = centre.x, area_->currentPoint[1] = centre.y;
    EXPECT_EQ(vx::edt::GenericClick(c, edit_, view_, 1), 1);
}

// The hover over notes and hotspot notes: the cursor by the note's state and the view's
// note word, by the link kind of a hotspot note, and nothing over empty paper.
TEST_F(Hits, HoverCursorsFollowTheNoteUnderThePointer) {
    EEL_OBJECT* note = Note(100, 80, "plain");
    EEL_OBJECT* link = Note(220, 160, "link");
    ASSERT_TRUE(note && link);
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    auto over = [&](EEL_OBJECT* e) {
        EEL_POINT centre{};
        EXPECT_GE(EEL_GetObjectCenter(e, &centre, map_), 0);
        area_->currentPoint[0] = centre.x, area_->currentPoint[1] = centre.y;
    };
    struct Case {
        const char* what;
        EEL_OBJECT* under;
        int32_t notes, hotspots, noteWord;  // feature 126 with view property 32, 1012 with 28, the note word
        uint32_t state;                     // of the plain note
        int32_t linkKind;                   // of the hotspot note, -1 for a plain note
        int32_t answer, cursor;             // cursor 0: left as it was
    } cases[] = {
        {"open note", note, 1, 0, 0, 0, -1, 0, 109},
        {"minimised note", note, 1, 0, 0, 0x20000, -1, 0, 108},
        {"note word set", note, 1, 0, 1, 0, -1, 0, 108},
        {"notes off", note, 0, 0, 0, 0, -1, 0, 0},
        {"link kind 0", link, 0, 1, 0, 0, 0, 0, 126},
        {"link kind 1", link, 0, 1, 0, 0, 1, 0, 125},
        {"link kind 2", link, 0, 1, 0, 0, 2, 0, 124},
        {"link kind 3", link, 0, 1, 0, 0, 3, 0, 0},
        {"hotspots off", link, 0, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& k : cases) {
        CFG_UIsetConfigure(126, k.notes);
        CFG_UIsetConfigure(1012, k.hotspots);
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_SHOW_ANNOTATIONS, k.notes);
        ISL_SetViewProperty(docwin_, page_, DOC_VIEW_SHOW_HOTSPOTS, k.hotspots);
        view_->more[EDT_DSP_NOTE_WORD] = k.noteWord;
        note->u.annotation.parms.textFlags = (note->u.annotation.parms.textFlags & ~0x60000u) | k.state;
        link->u.annotation.customIcon = k.linkKind < 0 ? 0 : uint32_t(k.linkKind + 1);
        Record()->cursorId = 0;
        over(k.under);
        EXPECT_EQ(vx::edt::GenericHover(c, edit_, view_), k.answer) << k.what;
        EXPECT_EQ(Record()->cursorId, k.cursor) << k.what;
    }
    // Empty paper and a window without a layer are not the hover's.
    area_->currentPoint[0] = vx::edt::ToXwork(map_, 300, 20).x, area_->currentPoint[1] = vx::edt::ToXwork(map_, 300, 20).y;
    EXPECT_EQ(vx::edt::GenericHover(c, edit_, view_), 1);
    EXPECT_EQ(vx::edt::GenericHover(c, nullptr, view_), 1);
    // The move reaches the hover through the tool router when no tool is current.
    CFG_UIsetConfigure(126, 1);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_SHOW_ANNOTATIONS, 1);
    view_->more[EDT_DSP_NOTE_WORD] = 0;
    note->u.annotation.parms.textFlags &= ~0x60000u;
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    Record()->cursorId = 0;
    EEL_POINT centre{};
    ASSERT_GE(EEL_GetObjectCenter(note, &centre, map_), 0);
    const MPL_Point at = vx::edt::ToWindow(map_, {centre.x, centre.y});
    ISL_SetViewProperty(docwin_, edit_, DOC_VIEW_VISIBLE, 1);
    vx::edt::Ctx r;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &r));
    const int32_t move[5] = {EDT_MOVE, 0, 0, at.x, at.y};
    vx::edt::LayerProc(r, edit_, move, map_);
    EXPECT_EQ(Record()->cursorId, 109);
}

// A single click on a note of an annotation layer, with no edit layer in the window, goes
// through the router to the generic tool; the note minimised, the layer's component
// location follows the layer's elements again.
TEST_F(Hits, ANoteClickOnAnAnnotationLayerMovesItsComponentLocation) {
    OBJ_Object* notes = DOC_CreateNewLayer(4, 0);
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(OBJ_InsertObjectTrace(page_, page_, notes, VX_HERE), 0);
    ISL_SetProperty(notes, DOC_PROP_PERMISSIONS, 0xFF);
    if (!vx::edt::EditData(notes)) ASSERT_NE(EEL_CreateEdtDesc(notes, 0, VX_HERE), nullptr);
    ISL_SetViewProperty(docwin_, notes, DOC_VIEW_VISIBLE, 1);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    MPL_Map* map = vx::edt::LayerMap(docwin_, notes);
    ASSERT_NE(map, nullptr);
    EEL_OBJECT* e = EEL_AllocObject(11);
    ASSERT_NE(e, nullptr);
    e->u.annotation.anchor = vx::edt::ToXwork(map, 150, 120);
    e->attribute = 0xFFFF;
    EEL_OBJECT* note = EEL_PutObject(vx::edt::EditData(notes)->root, e, map);
    EEL_DestroyObject(e);
    ASSERT_NE(note, nullptr);
    EEL_SetText(vx::edt::LayerView(docwin_, notes), note, "a note");
    CFG_UIsetConfigure(126, 1);
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_SHOW_ANNOTATIONS, 1);
    view_->more[EDT_DSP_NOTE_WORD] = 0;
    auto* v = const_cast<CFG_ViewSettings*>(static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)));
    ASSERT_NE(v, nullptr);
    const CFG_ViewSettings saved = *v;
    v->singleClickActivation = 1;
    v->highlightHotspotRange = 0;
    const MPL_Rect before = map->compRect;
    EEL_POINT centre{};
    ASSERT_GE(EEL_GetObjectCenter(note, &centre, map), 0);
    const MPL_Point at = vx::edt::ToWindow(map, {centre.x, centre.y});
    EXPECT_EQ(Send(EDT_LEFT_UP, at.x, at.y), 0);
    EXPECT_EQ(note->u.annotation.parms.textFlags & 0x60000u, 0x20000u);
    // The location is the root group's rectangle in page units.
    EEL_MER mer{};
    ASSERT_EQ(EEL_GetObjectMer(vx::edt::EditData(notes)->root, &mer, map), 0);
    MPL_Rect work{};
    MPL_XWORKtoWORK(&mer, &work);
    MPL_Point a{work.x1, work.y1}, pa{};
    MPL_PT_WORKtoPAGE(&a, &pa, map);
    EXPECT_EQ(map->compRect.x1, pa.x);
    EXPECT_EQ(map->compRect.y1, pa.y);
    EXPECT_FALSE(map->compRect.x1 == before.x1 && map->compRect.x2 == before.x2 && map->compRect.y1 == before.y1 &&
                 map->compRect.y2 == before.y2);
    EXPECT_EQ(VIW_GetProperty(docwin_, 108), 1);
    *v = saved;
}

// After a repaint the group highlights come back, inverting: drawn twice they are gone; held
// back while a drag suppresses them, and refused without window, page or layer.
TEST_F(Hits, HighlightsAfterARepaintInvertAndCanBeHeldBack) {
    EEL_OBJECT* a = Ellipse(120, 100, 40, 30);
    ASSERT_NE(a, nullptr);
    Select(a, true);
    os::window::PumpMessages();
    const viwtest::Pixels before = viwtest::WindowPixels(window_);
    for (int32_t tool : {EDT_GROUP_SELECT, EDT_GROUP_MOVE, EDT_GROUP_ROTATE}) {
        VIW_SetCurrentGroupTool(docwin_, tool);
        EXPECT_EQ(iEDT_DrawHighlights(gui_, docwin_, page_, edit_), 0) << tool;
        EXPECT_FALSE(viwtest::WindowPixels(window_) == before) << tool;
        EXPECT_EQ(iEDT_DrawHighlights(gui_, docwin_, page_, edit_), 0) << tool;
        EXPECT_TRUE(viwtest::WindowPixels(window_) == before) << tool;
    }
    area_->highlightsSuppressed = 1;
    EXPECT_EQ(iEDT_DrawHighlights(nullptr, docwin_, page_, edit_), 0);
    EXPECT_TRUE(viwtest::WindowPixels(window_) == before);
    area_->highlightsSuppressed = 0;
    EXPECT_EQ(iEDT_DrawHighlights(gui_, nullptr, page_, edit_), -1);
    EXPECT_EQ(iEDT_DrawHighlights(gui_, docwin_, nullptr, edit_), -1);
    EXPECT_EQ(iEDT_DrawHighlights(gui_, docwin_, page_, nullptr), -1);
    // A layer without edit data and an object that is not a document window: nothing, 0.
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page_, VX_HERE);
    EXPECT_EQ(iEDT_DrawHighlights(gui_, docwin_, page_, raster), 0);
    EXPECT_EQ(iEDT_DrawHighlights(gui_, page_, page_, edit_), 0);
    EXPECT_TRUE(viwtest::WindowPixels(window_) == before);
}

TEST_F(Hits, ComponentPlacedOverMoreThanASignedWidthIsHeldInRange) {
    // An ellipse over most of the extended work range on a map of many page units per work
    // unit: its page span is wider than a signed width can hold.
    EEL_OBJECT* e = EEL_AllocObject(6);
    ASSERT_NE(e, nullptr);
    e->u.ellipse.centre = MPL_Point{0, 0};
    e->u.ellipse.corner = MPL_Point{INT32_MAX / 2, INT32_MAX / 2};
    e->attribute = 0xFFFF;
    EEL_OBJECT* put = EEL_PutObject(Data()->root, e, map_);
    EEL_DestroyObject(e);
    ASSERT_NE(put, nullptr);
    const double x = map_->pagePerWorkX, y = map_->pagePerWorkY;
    map_->pagePerWorkX = map_->pagePerWorkY = 8192;
    vx::edt::Ctx c;
    ASSERT_TRUE(vx::edt::Resolve(gui_, &c));
    vx::edt::RecomputeComponentLocation(c, edit_);
    const MPL_Rect placed = map_->compRect;
    map_->pagePerWorkX = x, map_->pagePerWorkY = y;
    EXPECT_LE(placed.x1, placed.x2);
    EXPECT_LE(placed.y1, placed.y2);
}

} // namespace
} // namespace edttest
