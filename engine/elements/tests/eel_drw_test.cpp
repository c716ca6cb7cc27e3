// Layer drawing: the clip region of the update rectangle, culling, CAD layer switches, the
// clip stack and the floating-point environment left as found.
#include "../eelint.h"
#include "document/tests/docfixture.h"
#include "egf_layer_canvas_fixture.h"
#include "os/gdi.h"
#include "vx/egf_draw.h"
#include "vx/isl.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/style.h"

#include <cfenv>
#include <cstring>
#include <vector>

namespace gdi = os::gdi;

namespace {

constexpr int kW = 160, kH = 120;

class LayerDrawing : public LayerCanvasTest<kW, kH> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        OpenCanvas(1.0);
    }
    // Turns canvas pixels into layer coordinates, so a test can place a line and read the result
    // with GetPixel in the same numbers.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return EEL_POINT{out.x, out.y};
    }
    // Appends a finished line to a group. Its colour 0xFFFFFF appears on the canvas as pixel 0,
    // while blank canvas reads 0xFFFFFF, so the tests look for dark pixels. The end points and
    // width must be set before the enclosing rectangle is calculated from them.
    EEL_OBJECT* AddLine(EEL_OBJECT* to, int x1, int y1, int x2, int y2, double width, uint32_t rop = 0) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = At(x1, y1);
        l->u.line.end = At(x2, y2);
        l->u.line.line.width = {14, 0, width};
        l->u.line.line.colour = 0xFFFFFF;
        l->u.line.line.lineFlags = rop;
        l->u.line.penNumber = 0xFFFF;
        EEL_AppendObject(to, l);
        EEL_CalcObjectMer(map, l);
        return l;
    }
    // Copies the canvas row by row, pixel (x, y) at y * kW + x, so that whole pictures can be
    // compared.
    std::vector<uint32_t> Pixels() const {
        std::vector<uint32_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y);
        return v;
    }
};

TEST_F(LayerDrawing, UpdateRectangleClipsAndTheStackBalances) {
    AddLine(d->root, 5, 5, 150, 110, 5);
    AddLine(d->root, 5, 60, 150, 60, 1);
    AddLine(d->root, 120, 5, 120, 110, 3);
    // Counted after the lines are added and just before drawing, so any GDI object the drawing
    // leaves behind shows up as a difference.
    size_t objects = gdi::ObjectCount();
    // The edges are inclusive: 79 and 59 are the last column and row that may be drawn. The lines
    // at y = 60 and x = 120 fall wholly outside, so the ink inside comes from the diagonal alone.
    dsp.more[EGF_DSP_UPDATE_RIGHT] = kW / 2 - 1;
    dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH / 2 - 1;
    std::fexcept_t flags;
    // Saves the floating-point exception flags; drawing may raise some internally but has to leave
    // them as they were.
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    std::fexcept_t after;
    std::fegetexceptflag(&after, FE_ALL_EXCEPT);
    EXPECT_EQ(std::memcmp(&flags, &after, sizeof flags), 0);
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    EXPECT_EQ(gdi::ObjectCount(), objects);
    auto px = Pixels();
    size_t inside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool ink = px[size_t(y) * kW + x] != 0xFFFFFF;
            if (x >= kW / 2 || y >= kH / 2) EXPECT_FALSE(ink) << x << "," << y;
            else inside += ink;
        }
    EXPECT_GT(inside, 200u);
}

TEST_F(LayerDrawing, HiddenCadLayersAndGroupsOnThem) {
    // Entry 0 stays null from the zeroed allocation; only layer 1 is described.
    d->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(2, sizeof(OBJ_Object*), VX_HERE));
    d->cadLayerCount = 2;
    d->cadLayers[1] = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, sizeof(EEL_CADLAYER), nullptr,
                                            VX_HERE);
    auto* rec = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[1], VX_HERE));
    rec->visible = 0;
    rec->colour = 0x8000000;
    EEL_OBJECT* hidden = AddLine(d->root, 10, 10, 150, 10, 1);
    // The attribute is the index into cadLayers, so this line sits on the invisible layer 1.
    hidden->attribute = 1;
    EEL_OBJECT* group = EEL_AllocObject(1);
    EEL_SetGroupFlags(group, EEL_GSET_UNB);
    EEL_InitMer(&group->u.group.mer);
    EEL_AppendObject(d->root, group);
    // The group is on the hidden layer too, but its member has 0xFFFF and must still appear: a
    // group's own layer does not hide what it contains.
    group->attribute = 1;
    EEL_OBJECT* member = AddLine(group, 10, 50, 150, 50, 1);
    member->attribute = 0xFFFF;
    // Calculated once the member is in the group, so that the group's rectangle covers it.
    EEL_CalcObjectMer(map, group);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Stops short of the line ends at 10 and 150, where the exact pixels depend on how ends are
    // drawn.
    for (int x = 20; x < 140; ++x) {
        EXPECT_EQ(gdi::GetPixel(dc, x, 10), 0xFFFFFFu) << x;   // hidden
        EXPECT_EQ(gdi::GetPixel(dc, x, 50), 0u) << x;          // the group is entered
    }
}

TEST_F(LayerDrawing, ExclusiveOrTwiceAndAFullClipStack) {
    AddLine(d->root, 5, 5, 150, 110, 6, 2);
    AddLine(d->root, 5, 100, 150, 20, 1, 2);
    // Gives the lines a background that is not uniform, so restoring it takes a true exclusive-or
    // and not just a repaint in white.
    gdi::Rectangle(dc, 40, 40, 100, 90);
    auto before = Pixels();
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_NE(Pixels(), before);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(Pixels(), before);
    std::vector<gdi::HRGN> regions;
    for (int i = 0; i < 16; ++i) {
        regions.push_back(gdi::CreateRectRgn(0, 0, kW, kH));
        ASSERT_EQ(EEL_PushClip(&gui, regions.back()), 0);
    }
    // The stack holds 16 regions and the 17th push is refused. The refused region remains the
    // test's own, so it is deleted here.
    gdi::HRGN extra = gdi::CreateRectRgn(0, 0, 1, 1);
    EXPECT_EQ(EEL_PushClip(&gui, extra), -1);
    gdi::DeleteObject(extra);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Drawing on a full stack has no room for its own clip, and must not pop one of the caller's
    // instead.
    EXPECT_EQ(EEL_ClipDepth(&gui), 16);
    while (EEL_ClipDepth(&gui)) EEL_PopClip(&gui);
}

TEST_F(LayerDrawing, OneElementOnItsOwn) {
    EEL_OBJECT* drawn = AddLine(d->root, 10, 30, 150, 30, 1);
    AddLine(d->root, 10, 80, 150, 80, 1);
    dsp.overrideColour = 0x8000000;
    EEL_DrwObject(&gui, nullptr, layer, drawn, &dsp);
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    // The override colour belongs to the caller and must read the same after the call.
    EXPECT_EQ(dsp.overrideColour, 0x8000000u);
    for (int x = 20; x < 140; ++x) {
        EXPECT_EQ(gdi::GetPixel(dc, x, 30), 0u) << x;
        // The second line is in the same layer but was not the element asked for, so it leaves no
        // ink.
        EXPECT_EQ(gdi::GetPixel(dc, x, 80), 0xFFFFFFu) << x;
    }
    EEL_DrwObject(&gui, nullptr, layer, nullptr, &dsp);   // nothing to draw
    EEL_DrwObject(&gui, nullptr, nullptr, drawn, &dsp);
}

TEST_F(LayerDrawing, RotatedPastesOfMoreThanTwoBits) {
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 0);
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE);
    ASSERT_EQ(EGF_GetObjectClass(p), EEL_CLASS_PASTE);
    SEL_CLOR* colours = SEL_CLOR_Alloc(2);
    ASSERT_NE(colours, nullptr);
    colours->bits = 1;
    p->u.paste.colourTable = colours;
    p->u.paste.rotation = 900;
    EEL_OBJECT* group = EEL_AllocObject(1);
    EEL_SetGroupFlags(group, EEL_GSET_UNB);
    EEL_AppendObject(d->root, group);
    EEL_AppendObject(group, p);
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 0);   // bilevel: does not count
    // The paste holds a pointer to this table, so changing the depth here is enough for the next
    // call to see it.
    colours->bits = 8;
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 1);   // found inside the group
    // Depth alone does not count: at 8 bits but without rotation the answer is 0 again.
    p->u.paste.rotation = 0;
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 0);
}

TEST_F(LayerDrawing, InfiniteLinesAreNeverCulledAndMergesGiveDashUnitsBack) {
    OBJ_Object* doc = DOC_CreateNewDocument("lines");
    OBJ_Object* page = DOC_CreateNewPage();
    // The layer is hung under a page of a real document because the line style is looked up in the
    // document's own style lists.
    ASSERT_EQ(insert(doc, doc, page), 0);
    ASSERT_EQ(insert(page, page, layer), 0);
    auto* set = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(doc, 164));
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->lists[5], nullptr);
    EGF_LINESTYLE style{};
    style.line.width = {14, 0, 1};
    style.line.colour = 0xFFFFFF;
    style.penNumber = 0xFFFF;
    // The returned number is how the line below refers to this style, and it has to be positive.
    int32_t number = STYLE_Append(set->lists[5], int32_t(sizeof style), &style);
    ASSERT_GT(number, 0);
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_INFINITE);
    // Both points lie left of the update rectangle, which starts at x = 80. Culling by the
    // rectangle around them would drop the line, so ink from 80 to 159 shows that it was drawn all
    // the same.
    l->u.infinite.pointA = At(5, 100);
    l->u.infinite.pointB = At(10, 100);
    l->u.infinite.direction = {2147483647.0, 2147483647.0};
    l->u.infinite.styleNumber = uint32_t(number);
    EEL_AppendObject(d->root, l);
    EEL_CalcInfiniteMer(nullptr, l, map, nullptr, set->lists[5]);   // a MER about its two points
    dsp.more[EGF_DSP_UPDATE_LEFT] = kW / 2;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    for (int x = 0; x < kW; ++x) EXPECT_EQ(gdi::GetPixel(dc, x, 100) == 0, x >= kW / 2) << x;

    // Display-pixel dashes are drawn in millimetres during a merge when asked, then given back.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // These settings are shared beyond this test, so the old value is kept and put back at the
    // end.
    int32_t keep = sys->disableDisplayPixelOnRasterize;
    sys->disableDisplayPixelOnRasterize = 1;
    CFG_DashRecord pixels{}, millimetres{};
    pixels.id = 7;
    pixels.unit = 14;
    pixels.count = 2;
    pixels.lengths[0] = 2;
    pixels.lengths[1] = -2;
    // Copied before pixels.next is set, so this record's own next stays null and ends the list.
    millimetres = pixels;
    millimetres.id = 8;
    millimetres.unit = 3;
    pixels.next = &millimetres;
    void* table = d->dashTable;
    // The table now points at records on the stack. The original pointer must be back before the
    // test returns.
    d->dashTable = &pixels;
    dsp.more[EGF_DSP_MODE] = 0x4002;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Each record has to come back with its own unit: 14 for the one that may be switched during
    // the merge, 3 for the one that was in millimetres already.
    EXPECT_EQ(pixels.unit, 14);
    EXPECT_EQ(millimetres.unit, 3);
    d->dashTable = table;
    sys->disableDisplayPixelOnRasterize = keep;
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    // The layer comes from the fixture, so it is taken out of the page before the document holding
    // that page is destroyed.
    OBJ_RemoveObjectTrace(layer, VX_HERE);
    destroy(doc);
}

} // namespace
