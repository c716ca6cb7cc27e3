// Layer drawing: the clip region of the update rectangle, culling, CAD layer switches, the
// clip stack and the floating-point environment left as found.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "egf_layer_canvas_fixture.h"
#include "os/gdi.h"
#include "os/module.h"
#include "platform/imh_internal.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/isl.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/rmm.h"
#include "vx/rsl.h"
#include "vx/sel_clor.h"
#include "vx/style.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cfenv>
#include <ostream>
#include <cstring>
#include <vector>

namespace gdi = os::gdi;

namespace {

// Draws layers and single elements onto a small canvas and compares pixels, device context state
// and clip depth before and after. Three fixtures build on each other: the plain canvas with
// helpers that place elements by display pixel, one that binds recording functions in place of the
// plug-in libraries, and one that draws through a page utility object as a merge does. Elements
// are placed in work coordinates through the fixture's map and need their bounds calculated after
// they are appended, since drawing culls by them. Settings, dash tables and library rows are
// shared state, so tests put them back.
constexpr int kW = 160, kH = 120;

// The pen, brush and modes a drawing finds on its context.
struct DcModes {
    gdi::HGDIOBJ pen, brush;
    int rop, bk, fill;
    // Pens and brushes are compared by handle, so an equal pen created anew would still count as a
    // change.
    bool operator==(const DcModes&) const = default;
};
DcModes ModesOf(gdi::HDC dc) {
    return DcModes{gdi::GetCurrentObject(dc, gdi::OBJ_PEN), gdi::GetCurrentObject(dc, gdi::OBJ_BRUSH), gdi::GetROP2(dc),
                   gdi::GetBkMode(dc), gdi::GetPolyFillMode(dc)};
}
// Lets a failed comparison print both sets of modes instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const DcModes& m) {
    return o << "pen " << m.pen << " brush " << m.brush << " rop " << m.rop << " bk " << m.bk << " fill " << m.fill;
}

// The canvas, its context, the map, the display record and the layer come from the base fixture.
// This class adds ways of placing elements and of reading the result back.
class LayerDrawing : public LayerCanvasTest<kW, kH> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        OpenCanvas(1.0);
    }
    // Goes from display pixels to work coordinates, so a test can ask for pixel (x, y) later and
    // find what it placed there.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return EEL_POINT{out.x, out.y};
    }
    // The width is in unit 14, display pixels. The colour 0xFFFFFF comes out as black, pixel value
    // 0, on the white canvas, which is what the tests look for. rop is stored as the line flags; 2
    // gives exclusive or.
    EEL_OBJECT* AddLine(EEL_OBJECT* to, int x1, int y1, int x2, int y2, double width, uint32_t rop = 0) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = At(x1, y1);
        l->u.line.end = At(x2, y2);
        l->u.line.line.width = {14, 0, width};
        l->u.line.line.colour = 0xFFFFFF;
        l->u.line.line.lineFlags = rop;
        l->u.line.penNumber = 0xFFFF;
        EEL_AppendObject(to, l);
        // The bounds depend on the end points and the width, so they are calculated once all of
        // these are set.
        EEL_CalcObjectMer(map, l);
        return l;
    }
    // A closed square polygon of the fill style, colour, fill rule and pixel width.
    EEL_OBJECT* AddSquare(EEL_OBJECT* to, int x, int y, int side, uint32_t fillStyle, uint32_t colour,
                          uint32_t fillRule = 0, double width = 1, uint32_t curveFlags = 1) {
        EEL_OBJECT* e = EEL_AllocObject(9);
        EEL_POLYGON& g = e->u.polygon;
        g.points = static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), VX_HERE));
        g.points[0] = At(x, y), g.points[1] = At(x + side, y), g.points[2] = At(x + side, y + side);
        g.points[3] = At(x, y + side);
        g.pointCount = 4;
        g.area.width = {14, 0, width};
        g.area.lineColour = colour;
        // Fill and outline must differ to be told apart: a colour of 0x0000FF gives a fill of
        // 0x00FFFF.
        g.area.fillColour = colour ^ 0x00FF00;
        g.area.areaFlags = fillStyle;
        g.hatchStyle = 2;
        g.penNumber = 0xFFFF;
        g.fillRule = fillRule;
        // 1 closes the outline; the open case passes 0.
        g.curveFlags = curveFlags;
        EEL_AppendObject(to, e);
        EEL_CalcObjectMer(map, e);
        return e;
    }
    // A square's outline as a polyline of the pixel width, colour and raster operation (a
    // glyph's one-pixel outline beside its fill).
    EEL_OBJECT* AddOutline(EEL_OBJECT* to, int x, int y, int side, uint32_t colour, double width = 1,
                           uint32_t rop = 0) {
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_POLYLINE);
        EEL_POLYLINE& l = e->u.polyline;
        // A polyline does not close itself, so four corners need five points, the last equal to
        // the first.
        l.points = static_cast<EEL_POINT*>(RMM_AllocName(5, sizeof(EEL_POINT), VX_HERE));
        l.points[0] = At(x, y), l.points[1] = At(x + side, y), l.points[2] = At(x + side, y + side);
        l.points[3] = At(x, y + side), l.points[4] = At(x, y);
        l.pointCount = 5;
        l.line.width = {14, 0, width};
        l.line.colour = colour;
        l.line.lineFlags = rop;
        l.penNumber = 0xFFFF;
        EEL_AppendObject(to, e);
        EEL_CalcObjectMer(map, e);
        return e;
    }
    // A context that is not as a new one: a pen and brush of its own, a raster operation that
    // shows, winding fill and an opaque background of grey.
    struct OwnModes {
        // dc must stay the first member. Members are initialised in the order of declaration, and
        // selecting the pen and brush below already uses it.
        gdi::HDC dc;
        gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, 0xFF0000);
        gdi::HBRUSH brush = gdi::CreateSolidBrush(0x0000FF);
        gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, pen), oldBrush = gdi::SelectObject(dc, brush);
        explicit OwnModes(gdi::HDC d) : dc(d) { Set(); }
        // Also selects the pen and brush again, so it can restore the whole set after something
        // else has changed it.
        void Set() {
            gdi::SelectObject(dc, pen);
            gdi::SelectObject(dc, brush);
            // These modes differ from those of a new context, so a drawing that resets to defaults
            // instead of restoring what it found is caught.
            gdi::SetROP2(dc, gdi::R2_MASKPEN);
            gdi::SetBkMode(dc, gdi::OPAQUE);
            gdi::SetBkColor(dc, 0x808080);
            gdi::SetPolyFillMode(dc, gdi::WINDING);
        }
        ~OwnModes() {
            // The old objects go back first, because GDI does not delete a pen or brush while it
            // is selected.
            gdi::SelectObject(dc, oldPen);
            gdi::SelectObject(dc, oldBrush);
            gdi::DeleteObject(pen);
            gdi::DeleteObject(brush);
            gdi::SetROP2(dc, gdi::R2_COPYPEN);
            gdi::SetPolyFillMode(dc, gdi::ALTERNATE);
        }
    };
    std::vector<uint32_t> Pixels() const {
        // Row by row from the top, so pixel (x, y) is at y * kW + x.
        std::vector<uint32_t> v(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = gdi::GetPixel(dc, x, y);
        return v;
    }
};

TEST_F(LayerDrawing, UpdateRectangleClipsAndTheStackBalances) {
    // The lines run through more than one quarter of the canvas, so unclipped drawing would leave
    // ink outside the update rectangle.
    AddLine(d->root, 5, 5, 150, 110, 5);
    AddLine(d->root, 5, 60, 150, 60, 1);
    AddLine(d->root, 120, 5, 120, 110, 3);
    size_t objects = gdi::ObjectCount();
    // The rectangle's edges are inclusive: right is 79 and bottom 59, so column 80 and row 60 must
    // already be white.
    dsp.more[EGF_DSP_UPDATE_RIGHT] = kW / 2 - 1;
    dsp.more[EGF_DSP_UPDATE_BOTTOM] = kH / 2 - 1;
    std::fexcept_t flags;
    // Taken directly before the drawing, so that the comparison covers what the drawing itself
    // does to the exception flags.
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    std::fexcept_t after;
    std::fegetexceptflag(&after, FE_ALL_EXCEPT);
    EXPECT_EQ(std::memcmp(&flags, &after, sizeof flags), 0);
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    // An equal object count shows that the regions, pens and brushes made while drawing were
    // deleted again.
    EXPECT_EQ(gdi::ObjectCount(), objects);
    auto px = Pixels();
    size_t inside = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            bool ink = px[size_t(y) * kW + x] != 0xFFFFFF;
            if (x >= kW / 2 || y >= kH / 2) EXPECT_FALSE(ink) << x << "," << y;
            else inside += ink;
        }
    // Without a lower bound an empty canvas would pass the clipping check.
    EXPECT_GT(inside, 200u);
}

TEST_F(LayerDrawing, HiddenCadLayersAndGroupsOnThem) {
    // Slot 0 stays null; the elements below name slot 1 through their attribute.
    d->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(2, sizeof(OBJ_Object*), VX_HERE));
    d->cadLayerCount = 2;
    d->cadLayers[1] = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, sizeof(EEL_CADLAYER), nullptr,
                                            VX_HERE);
    auto* rec = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(d->cadLayers[1], VX_HERE));
    rec->visible = 0;
    rec->colour = 0x8000000;
    EEL_OBJECT* hidden = AddLine(d->root, 10, 10, 150, 10, 1);
    hidden->attribute = 1;
    EEL_OBJECT* group = EEL_AllocObject(1);
    EEL_SetGroupFlags(group, EEL_GSET_UNB);
    EEL_InitMer(&group->u.group.mer);
    EEL_AppendObject(d->root, group);
    // The group sits on the hidden layer but its member does not, so the member must show: a
    // group's own layer does not hide what is inside it.
    group->attribute = 1;
    EEL_OBJECT* member = AddLine(group, 10, 50, 150, 50, 1);
    member->attribute = 0xFFFF;
    // Calculated again after the member is in, as the group began with initial bounds and would
    // otherwise be culled by them.
    EEL_CalcObjectMer(map, group);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Stays ten pixels away from the ends of the lines, where end caps or rounding could matter.
    for (int x = 20; x < 140; ++x) {
        EXPECT_EQ(gdi::GetPixel(dc, x, 10), 0xFFFFFFu) << x;   // hidden
        EXPECT_EQ(gdi::GetPixel(dc, x, 50), 0u) << x;          // the group is entered
    }
}

TEST_F(LayerDrawing, ExclusiveOrTwiceAndAFullClipStack) {
    AddLine(d->root, 5, 5, 150, 110, 6, 2);
    AddLine(d->root, 5, 100, 150, 20, 1, 2);
    // Gives the lines something other than plain white to cross, so restoring has to bring back
    // outline pixels and not just a background.
    gdi::Rectangle(dc, 40, 40, 100, 90);
    auto before = Pixels();
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Shows that the first pass drew at all; otherwise the equality after the second pass would
    // prove nothing.
    EXPECT_NE(Pixels(), before);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(Pixels(), before);
    std::vector<gdi::HRGN> regions;
    // The stack holds 16 regions. They cover the whole canvas, so they limit nothing.
    for (int i = 0; i < 16; ++i) {
        regions.push_back(gdi::CreateRectRgn(0, 0, kW, kH));
        ASSERT_EQ(EEL_PushClip(&gui, regions.back()), 0);
    }
    gdi::HRGN extra = gdi::CreateRectRgn(0, 0, 1, 1);
    // A refused region stays with the caller, which deletes it here.
    EXPECT_EQ(EEL_PushClip(&gui, extra), -1);
    gdi::DeleteObject(extra);
    // The layer needs a clip of its own and finds no room; it must still leave the 16 entries as
    // they were.
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(EEL_ClipDepth(&gui), 16);
    while (EEL_ClipDepth(&gui)) EEL_PopClip(&gui);
}

TEST_F(LayerDrawing, PolygonsInTurnDrawAsEachDrawnAloneAndLeaveTheContextAsFound) {
    // Polygons and one-pixel outlines of a layer drawn in turn may hand their pen, brush and
    // modes on to the next; what each draws, and what the context holds after the layer, must
    // not show it.
    enum Kind { Solid, Xor, Other, Hatch, Wide, Open, Line, Alternate, Background, Outline, XorOutline, WideOutline };
    // The kind selects the helper and its arguments in the switch below, and the colour is passed
    // on to it where the helper takes one.
    struct Item {
        Kind kind;
        uint32_t colour;
    };
    // Each row is one group drawn in order. The rows put a plain polygon next to something that
    // needs another pen, brush, raster operation or fill mode, and often return to the first kind,
    // so that a mode handed on too far shows up in the pixels.
    const std::vector<std::vector<Item>> cases = {
        {{Solid, 0x0000FF}, {Solid, 0x0000FF}, {Solid, 0x00FF00}},
        {{Solid, 0x0000FF}, {Xor, 0xFFFFFF}, {Solid, 0x0000FF}, {Xor, 0x00FFFF}},
        {{Solid, 0x0000FF}, {Other, 0}, {Solid, 0x00FF00}, {Other, 0}},   // no pen, brush or operation of its own
        {{Solid, 0x0000FF}, {Hatch, 0x000000}, {Solid, 0x00FF00}},
        {{Solid, 0x0000FF}, {Wide, 0x00FF00}, {Solid, 0x0000FF}},
        {{Xor, 0x0000FF}, {Open, 0x00FF00}, {Solid, 0x0000FF}},
        {{Solid, 0x0000FF}, {Line, 0}, {Xor, 0x00FF00}, {Line, 0}},
        {{Alternate, 0x0000FF}, {Solid, 0x0000FF}, {Alternate, 0x00FF00}},
        {{Solid, 0x0000FF}, {Background, 0x00FF00}, {Other, 0}},
        // Glyphs: each fill and its outline, then the next glyph in another colour.
        {{Solid, 0x0000FF}, {Outline, 0x0000FF}, {Solid, 0x0000FF}, {Outline, 0x0000FF}, {Solid, 0x00FF00},
         {Outline, 0xFF0000}},
        {{Outline, 0x0000FF}, {Xor, 0x00FF00}, {XorOutline, 0x00FFFF}, {Outline, 0x0000FF}, {Line, 0}},
        {{Solid, 0x0000FF}, {Outline, 0x00FF00}, {WideOutline, 0x0000FF}, {Outline, 0x00FF00}, {Hatch, 0}},
        {{Alternate, 0x0000FF}, {Outline, 0x00FF00}, {Other, 0}, {Outline, 0xFF0000}, {Background, 0x00FF00}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        EEL_OBJECT* group = EEL_AllocObject(1);
        EEL_SetGroupFlags(group, EEL_GSET_UNB);
        EEL_InitMer(&group->u.group.mer);
        EEL_AppendObject(d->root, group);
        std::vector<EEL_OBJECT*> drawn;
        // Shapes are 40 pixels wide and 25 apart, so neighbours overlap by 15. The order of
        // drawing and the raster operation therefore show in the result.
        int at = 8;
        for (const Item& it : cases[n]) {
            switch (it.kind) {
            case Solid: drawn.push_back(AddSquare(group, at, 20, 40, 1, it.colour)); break;
            case Xor: drawn.push_back(AddSquare(group, at, 30, 40, 5, it.colour)); break;
            case Other: drawn.push_back(AddSquare(group, at, 25, 40, 6, it.colour)); break;
            case Hatch: drawn.push_back(AddSquare(group, at, 20, 40, 4, it.colour)); break;
            case Wide: drawn.push_back(AddSquare(group, at, 20, 40, 1, it.colour, 0, 3)); break;
            case Open: drawn.push_back(AddSquare(group, at, 20, 40, 1, it.colour, 0, 1, 0)); break;
            case Line: drawn.push_back(AddLine(group, at, 10, at + 50, 100, 1)); break;
            case Alternate: drawn.push_back(AddSquare(group, at, 20, 40, 1, it.colour, 1)); break;
            case Background: drawn.push_back(AddSquare(group, at, 20, 40, 2, it.colour)); break;
            case Outline: drawn.push_back(AddOutline(group, at, 15, 40, it.colour)); break;
            case XorOutline: drawn.push_back(AddOutline(group, at, 15, 40, it.colour, 1, 2)); break;
            case WideOutline: drawn.push_back(AddOutline(group, at, 15, 40, it.colour, 3)); break;
            }
            at += 25;
        }
        EEL_CalcObjectMer(map, group);
        // Set up before the modes are recorded, so found describes an unusual context. It lasts to
        // the end of this round and is undone by its destructor.
        OwnModes own(dc);
        const DcModes found = ModesOf(dc);
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        // Drawn as one group, where consecutive polygons may share their set-up.
        EEL_DrwObject(&gui, nullptr, layer, group, &dsp);
        EXPECT_EQ(ModesOf(dc), found) << "case " << n;
        const std::vector<uint32_t> together = Pixels();
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        // The same elements again from a white canvas, one call each, so nothing can be carried
        // from one to the next. This is the picture the group must match.
        for (EEL_OBJECT* e : drawn) {
            EEL_DrwObject(&gui, nullptr, layer, e, &dsp);
            // The drawing must restore the context after each single element too, or the next
            // would start from different modes.
            ASSERT_EQ(ModesOf(dc), found) << "case " << n;
        }
        const std::vector<uint32_t> alone = Pixels();
        size_t differ = 0;
        // Counts the differing pixels, so that a failure reports one number instead of two whole
        // pictures.
        for (size_t i = 0; i < alone.size(); ++i) differ += alone[i] != together[i];
        EXPECT_EQ(differ, 0u) << "case " << n;
        // Two blank pictures would be equal as well, so some pixel has to differ from white.
        EXPECT_NE(std::count(alone.begin(), alone.end(), 0xFFFFFFu), std::ptrdiff_t(alone.size())) << "case " << n;
        // The whole layer too: the groups of all cases so far in one scope.
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
        EXPECT_EQ(ModesOf(dc), found) << "case " << n;
        EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    }
}

TEST_F(LayerDrawing, OneElementOnItsOwn) {
    EEL_OBJECT* drawn = AddLine(d->root, 10, 30, 150, 30, 1);
    AddLine(d->root, 10, 80, 150, 80, 1);
    // Set so that the test can see that the call leaves the caller's override colour as it was.
    dsp.overrideColour = 0x8000000;
    EEL_DrwObject(&gui, nullptr, layer, drawn, &dsp);
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    EXPECT_EQ(dsp.overrideColour, 0x8000000u);
    for (int x = 20; x < 140; ++x) {
        EXPECT_EQ(gdi::GetPixel(dc, x, 30), 0u) << x;
        // The second line is in the same layer and must stay undrawn, since one element was asked
        // for.
        EXPECT_EQ(gdi::GetPixel(dc, x, 80), 0xFFFFFFu) << x;
    }
    EEL_DrwObject(&gui, nullptr, layer, nullptr, &dsp);   // nothing to draw
    // Neither a missing element nor a missing layer may bring the call down.
    EEL_DrwObject(&gui, nullptr, nullptr, drawn, &dsp);
}

TEST_F(LayerDrawing, RotatedPastesOfMoreThanTwoBits) {
    // An empty layer has nothing to count.
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 0);
    EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE);
    ASSERT_EQ(EGF_GetObjectClass(p), EEL_CLASS_PASTE);
    // The paste gets its depth from this table, so changing bits on it later changes the answer
    // without a new element.
    SEL_CLOR* colours = SEL_CLOR_Alloc(2);
    ASSERT_NE(colours, nullptr);
    colours->bits = 1;
    p->u.paste.colourTable = colours;
    // The rotation alone is not enough: with 1 bit the answer is 0, with 8 bits it is 1, and with
    // 8 bits and no rotation it is 0 again.
    p->u.paste.rotation = 900;
    EEL_OBJECT* group = EEL_AllocObject(1);
    EEL_SetGroupFlags(group, EEL_GSET_UNB);
    EEL_AppendObject(d->root, group);
    EEL_AppendObject(group, p);
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 0);   // bilevel: does not count
    colours->bits = 8;
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 1);   // found inside the group
    p->u.paste.rotation = 0;
    EXPECT_EQ(EEL_PasteRotated(nullptr, layer), 0);
}

TEST_F(LayerDrawing, InfiniteLinesAreNeverCulledAndMergesGiveDashUnitsBack) {
    OBJ_Object* doc = DOC_CreateNewDocument("lines");
    OBJ_Object* page = DOC_CreateNewPage();
    // The line takes its style from a list of the document, so the layer has to be hung under a
    // page of that document first.
    ASSERT_EQ(insert(doc, doc, page), 0);
    ASSERT_EQ(insert(page, page, layer), 0);
    auto* set = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(doc, DOC_PROP_STYLES));
    ASSERT_NE(set, nullptr);
    ASSERT_NE(set->lists[5], nullptr);
    EGF_LINESTYLE style{};
    style.line.width = {14, 0, 1};
    style.line.colour = 0xFFFFFF;
    style.penNumber = 0xFFFF;
    int32_t number = STYLE_Append(set->lists[5], int32_t(sizeof style), &style);
    ASSERT_GT(number, 0);
    EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_INFINITE);
    l->u.infinite.pointA = At(5, 100);
    l->u.infinite.pointB = At(10, 100);
    l->u.infinite.direction = {2147483647.0, 2147483647.0};
    l->u.infinite.styleNumber = uint32_t(number);
    EEL_AppendObject(d->root, l);
    EEL_CalcInfiniteMer(nullptr, l, map, nullptr, set->lists[5]);   // a MER about its two points
    // The bounds lie around pixels 5 to 10 and the update rectangle starts at 80. Culling by
    // bounds would drop the line, yet it must fill the columns from 80 on.
    dsp.more[EGF_DSP_UPDATE_LEFT] = kW / 2;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    for (int x = 0; x < kW; ++x) EXPECT_EQ(gdi::GetPixel(dc, x, 100) == 0, x >= kW / 2) << x;

    // Display-pixel dashes are drawn in millimetres during a merge when asked, then given back.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // The settings record is shared by the whole process, so the old value is kept and put back at
    // the end.
    int32_t keep = sys->disableDisplayPixelOnRasterize;
    sys->disableDisplayPixelOnRasterize = 1;
    CFG_DashRecord pixels{}, millimetres{};
    pixels.id = 7;
    pixels.unit = 14;
    pixels.count = 2;
    pixels.lengths[0] = 2;
    pixels.lengths[1] = -2;
    // Copied before the id and unit are changed, so the two records have the same dash lengths and
    // differ in their unit.
    millimetres = pixels;
    millimetres.id = 8;
    millimetres.unit = 3;
    pixels.next = &millimetres;
    // The layer's own table is set aside while its place is taken by two records on the stack. It
    // must be back before they go out of scope.
    void* table = d->dashTable;
    d->dashTable = &pixels;
    dsp.more[EGF_DSP_MODE] = 0x4002;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // The unit may change during the drawing, but afterwards the pixel record must say 14 again
    // and the other record must be unchanged.
    EXPECT_EQ(pixels.unit, 14);
    EXPECT_EQ(millimetres.unit, 3);
    d->dashTable = table;
    sys->disableDisplayPixelOnRasterize = keep;
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
    // The layer is taken out before the document is destroyed, so that it is not destroyed with it
    // and remains for the fixture's teardown.
    OBJ_RemoveObjectTrace(layer, VX_HERE);
    destroy(doc);
}

} // namespace

namespace {

// What the test libraries bound under the renderer's, the 3D library's and the
// formatted-text library's ids were handed.
struct Calls {
    // startAnswer is what the test start returns: 0 makes the start fail, 1 makes it succeed.
    int startups = 0, startAnswer = 0;
    std::vector<EEL_OBJECT*> rendered;
    std::vector<int32_t> positions;
    // -1 until the test renderer is called, so that a call that never came is not mistaken for a
    // cleared flag.
    int busyDuring = -1;
    std::vector<std::vector<VXLPARAM>> viewports, texts;
    std::vector<DcModes> found;   // what each call found on its context
} g_calls;

extern "C" int32_t TestStartup() {
    ++g_calls.startups;
    return g_calls.startAnswer;
}
// Draws nothing itself. An element handed over here leaves its pixels white, which shows whether
// GDI drew it as well.
extern "C" int32_t TestDrawObjects(COM_GUI* gui, EEL_OBJECT* e, void*, void*, void*, VXLPARAM, const void*, const MPL_Map*,
                                   SEL_DSP* dsp, const EEL_MER*, int32_t position) {
    g_calls.found.push_back(ModesOf(gdi::HDC(gui->dc)));
    g_calls.rendered.push_back(e);
    g_calls.positions.push_back(position);
    // Read during the call, because the flag is set just around it and is 0 again when the layer
    // is done.
    g_calls.busyDuring = dsp->more[EGF_DSP_RENDERER_BUSY];
    return 0;
}
// The drawing context arrives as a number and is read back as the structure, so its fields are
// checked the way a library sees them.
extern "C" int32_t TestViewport(VXLPARAM e, VXLPARAM code, VXLPARAM context, VXLPARAM last) {
    const auto* c = reinterpret_cast<const EEL_DrwContext*>(context);
    g_calls.found.push_back(ModesOf(gdi::HDC(c->gui->dc)));
    // The tests use these by index: element, code and last argument first, then the context's
    // fields from index 3, and at index 9 the width of the work rectangle, or -1 without one.
    g_calls.viewports.push_back({e, code, last, VXLPARAM(c->gui), VXLPARAM(c->dsp), VXLPARAM(c->mainPass),
                                 VXLPARAM(c->map), VXLPARAM(c->layer), VXLPARAM(c->layerEdt),
                                 VXLPARAM(c->workRect ? c->workRect->x2 - c->workRect->x1 : -1)});
    return 0;
}
// Records the arguments unchanged, and the last one is an address into the element, so it can be
// followed only while that element exists.
extern "C" int32_t TestRender(VXLPARAM object, VXLPARAM window, VXLPARAM layer, VXLPARAM gui, VXLPARAM dsp,
                              VXLPARAM word) {
    g_calls.found.push_back(ModesOf(gdi::HDC(reinterpret_cast<COM_GUI*>(gui)->dc)));
    g_calls.texts.push_back({object, window, layer, gui, dsp, word});
    return 1;
}

// The plug-in libraries as test entries under their real library ids, or none of them.
class PluginDrawing : public LayerDrawing {
protected:
    void SetUp() override {
        LayerDrawing::SetUp();
        // The record is a global that the C functions write to, so it is cleared before each test.
        g_calls = Calls{};
        sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        ASSERT_NE(sys, nullptr);
        // The flag lives in the shared settings and would otherwise carry over from an earlier
        // test.
        sys->vectorRendererStarted = 0;
    }
    // Makes the test functions reachable as library entries. The entries are registered first,
    // then the modules are marked as present and loaded, and their handles are put into the rows
    // that the engine looks libraries up by. Tests that want the engine without libraries do not
    // call it.
    void Bind() {
        os::module::SetSystemEntry("VX_nvetest.dll", "iNVE_Startup", reinterpret_cast<void*>(&TestStartup));
        os::module::SetSystemEntry("VX_nvetest.dll", "iNVE_DrawObjects", reinterpret_cast<void*>(&TestDrawObjects));
        os::module::SetSystemEntry("VX_3dtest.dll", "EEL3D_Draw", reinterpret_cast<void*>(&TestViewport));
        os::module::SetSystemEntry("VX_etxtest.dll", "iETX_ObjRender", reinterpret_cast<void*>(&TestRender));
        for (const char* n : {"VX_nvetest.dll", "VX_3dtest.dll", "VX_etxtest.dll", "gdiplus.dll"})
            os::module::SetSystemModule(n, true);
        const int32_t ids[3] = {vx::imh::kNve, 79, vx::imh::kEtx};
        const char* names[3] = {"VX_nvetest.dll", "VX_3dtest.dll", "VX_etxtest.dll"};
        for (int i = 0; i < 3; ++i) {
            libs[i] = os::module::LoadLibrary(names[i]);
            ASSERT_NE(libs[i], 0u);
            vx::imh::SetRowModule(ids[i], libs[i]);
        }
        // Entries looked up before the rows changed must not be used any more, so the stubs are
        // reset after each change of rows, here and in the teardown.
        vx::imh::ResetStubModules();
        bound = true;
    }
    void TearDown() override {
        if (bound) {
            // The rows are emptied and the stubs reset before the libraries are freed, so nothing
            // still points into them.
            for (int32_t id : {int32_t(vx::imh::kNve), 79, int32_t(vx::imh::kEtx)}) vx::imh::SetRowModule(id, 0);
            vx::imh::ResetStubModules();
            for (VXHANDLE l : libs) os::module::FreeLibrary(l);
            for (const char* n : {"VX_nvetest.dll", "VX_3dtest.dll", "VX_etxtest.dll"})
                os::module::SetSystemModule(n, false);
            os::module::SetSystemModule("gdiplus.dll", true);   // its default
        }
        // Done even when nothing was bound, since a test may set the flag by hand.
        sys->vectorRendererStarted = 0;
        LayerDrawing::TearDown();
    }
    CFG_SystemSettings* sys = nullptr;
    VXHANDLE libs[3] = {};
    bool bound = false;
};

TEST_F(PluginDrawing, WithoutTheLibrariesEverythingTakesTheGdiPath) {
    AddLine(d->root, 10, 30, 150, 30, 1);
    // Neither of these two has a library to draw it; they must be passed over without upsetting
    // the clip stack or the line.
    EEL_OBJECT* viewport = EEL_AllocObject(15);
    EEL_OBJECT* text = EEL_AllocObject(26);
    ASSERT_EQ(EGF_GetObjectClass(viewport), EEL_CLASS_VIEWPORT);
    ASSERT_EQ(EGF_GetObjectClass(text), EEL_CLASS_FTEXT);
    EEL_AppendObject(d->root, viewport);
    EEL_AppendObject(d->root, text);
    // Smoothing asks for the renderer, which makes the engine try the start; with no library the
    // flag has to stay 0.
    dsp.more[EGF_DSP_SMOOTHING] = 1;
    for (int i = 0; i < 2; ++i) {   // the start is tried again on every call
        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
        EXPECT_EQ(sys->vectorRendererStarted, 0);
    }
    for (int x = 20; x < 140; ++x) ASSERT_EQ(gdi::GetPixel(dc, x, 30), 0u) << x;
    EXPECT_EQ(EEL_ClipDepth(&gui), 0);
}

TEST_F(PluginDrawing, TheRendererStartsOnceAndDrawsWhatItIsGiven) {
    Bind();
    EEL_OBJECT* smooth = AddLine(d->root, 10, 30, 150, 30, 1);
    EEL_OBJECT* plain = AddLine(d->root, 10, 80, 150, 80, 1);
    // The element's own word asks for the renderer while the display record does not, so the other
    // line stays with GDI.
    smooth->u.line.rendererWord = 1;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);   // the start fails: tried again next time
    EXPECT_EQ(g_calls.startups, 1);
    EXPECT_TRUE(g_calls.rendered.empty());
    // While the renderer cannot start, GDI draws the line, so nothing is lost.
    EXPECT_EQ(gdi::GetPixel(dc, 80, 30), 0u);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    g_calls.startAnswer = 1;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // One failed start and one successful one; the second of these two drawings finds the flag set
    // and does not start again.
    EXPECT_EQ(g_calls.startups, 2);
    EXPECT_EQ(sys->vectorRendererStarted, 1);
    // A settings record written back from a copy made before the start leaves it started.
    CFG_SystemSettings copy = *sys;
    copy.vectorRendererStarted = 0;
    ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &copy, 0), 0);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    // Still 2, so writing the stale copy back did not clear the flag in the record.
    EXPECT_EQ(g_calls.startups, 2);
    // Drops the call made after the settings were written back, leaving the two drawings since the
    // start to compare.
    g_calls.rendered.pop_back();
    ASSERT_EQ(g_calls.rendered, (std::vector<EEL_OBJECT*>{smooth, smooth}));
    EXPECT_EQ(g_calls.positions[0], 2);
    EXPECT_EQ(g_calls.busyDuring, 1);
    EXPECT_EQ(dsp.more[EGF_DSP_RENDERER_BUSY], 0);
    EXPECT_EQ(gdi::GetPixel(dc, 80, 30), 0xFFFFFFu);   // not drawn twice
    EXPECT_EQ(gdi::GetPixel(dc, 80, 80), 0u);
    // Printing and merging switch smoothing off; the element's own word still counts.
    g_calls.rendered.clear();
    // Smoothing alone would hand over both lines. In mode 0x4002 it does not count, so just the
    // line with its own word reaches the renderer.
    dsp.more[EGF_DSP_SMOOTHING] = 1;
    dsp.more[EGF_DSP_MODE] = 0x4002;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(g_calls.rendered, (std::vector<EEL_OBJECT*>{smooth}));
    (void)plain;
}

// The real renderer under its library id with "gdiplus.dll" present: an anti-aliased view
// starts it once and it draws the line with soft edges over the engine's own interior;
// with "gdiplus.dll" switched off the start answers 0 and the engine draws aliased.
TEST_F(PluginDrawing, TheGdiPlusRendererDrawsAntiAliasedViews) {
    // Loads the library from the build directory; its handle is put into the renderer's row by
    // hand, since Bind would put the test functions there.
    VXHANDLE nve = os::module::LoadLibrary(VX_ENGINE_DIR "/VX_nve.so");
    ASSERT_NE(nve, 0u) << "VX_nve.so built beside the engine";
    vx::imh::SetRowModule(vx::imh::kNve, nve);
    vx::imh::ResetStubModules();
    // Drops four pixels over its length, so it crosses pixel rows and gives the renderer edges to
    // soften. A level line might show no grey.
    AddLine(d->root, 10, 30, 150, 34, 1);
    // Counts pixels that are neither black nor white; aliased drawing gives none.
    auto grey = [&] {
        int n = 0;
        for (uint32_t p : Pixels()) n += p != 0 && p != 0xFFFFFFu;
        return n;
    };
    dsp.more[EGF_DSP_SMOOTHING] = 1;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(sys->vectorRendererStarted, 1);
    std::vector<uint32_t> smooth = Pixels();
    EXPECT_GT(grey(), 40) << "anti-aliased edges";
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(sys->vectorRendererStarted, 1);
    // The engine's own drawing of the same line: its dark pixels are dark in the renderer's.
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    // With smoothing off the running renderer is not asked, which yields the engine's own picture
    // for comparison.
    dsp.more[EGF_DSP_SMOOTHING] = 0;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    std::vector<uint32_t> aliased = Pixels();
    EXPECT_EQ(grey(), 0);
    int inked = 0, agree = 0;
    for (size_t i = 0; i < aliased.size(); ++i)
        if (aliased[i] == 0) inked++, agree += (smooth[i] & 0xFF) < 160;
    ASSERT_GT(inked, 100);
    // Nine tenths, not all, since the two may place single edge pixels differently. With 141 inked
    // pixels the bound is 141 * 9 / 10 = 126 in whole numbers.
    EXPECT_GE(agree, inked * 9 / 10);
    EXPECT_EQ(NVE_Shutdown(), 1);
    // The flag is cleared by hand after the shutdown, so that the next drawing has to try the
    // start again.
    sys->vectorRendererStarted = 0;
    // Switched off: no start, and the view's line is the engine's.
    os::module::SetSystemModule("gdiplus.dll", false);
    vx::imh::ResetStubModules();
    EXPECT_EQ(NVE_Startup(), 0);
    gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
    dsp.more[EGF_DSP_SMOOTHING] = 1;
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    EXPECT_EQ(sys->vectorRendererStarted, 0);
    // Smoothing is asked for, yet the picture must equal the aliased one pixel by pixel, as the
    // engine falls back to its own drawing.
    EXPECT_EQ(Pixels(), aliased);
    os::module::SetSystemModule("gdiplus.dll", true);
    // Empties the row before the library is freed, in the same order as the fixture's teardown.
    vx::imh::SetRowModule(vx::imh::kNve, 0);
    vx::imh::ResetStubModules();
    os::module::FreeLibrary(nve);
}

// Which elements the started renderer takes.
TEST_F(PluginDrawing, TheRendererTakesItsClasses) {
    // Set without any library behind it: the test asks for the decision and draws nothing.
    sys->vectorRendererStarted = 1;
    // A row gives the element's type and settings, then the mode and smoothing of the display
    // record, and the answer wanted. Two rows of type 5 differ just in smoothing, 0 and 1, and so
    // do their answers. With fill 4, hatch 300 and 352 are taken without smoothing and 353 is not.
    struct Case {
        int type;
        uint32_t rendererWord, fill, hatch, mode, smoothing, flags;
        int32_t want;
    } cases[] = {
        {5, 0, 0, 0, 0, 0, 0, 0},     {5, 0, 0, 0, 0, 1, 0, 1},          {5, 1, 0, 0, 0, 0, 0, 1},
        {5, 0, 0, 0, 0x2001, 1, 0, 0}, {5, 0, 0, 0, 0x4001, 1, 0, 0},     {5, 1, 0, 0, 0x4, 0, 0, 0},
        {5, 1, 0, 0, 0x8, 0, 0, 0},   {5, 1, 0, 0, 0, 1, EEL_FLAGS_MSK, 0}, {4, 0, 0, 0, 0, 1, 0, 1},
        {8, 1, 0, 0, 0, 0, 0, 1},     {6, 0, 4, 300, 0, 0, 0, 1},        {6, 0, 4, 353, 0, 0, 0, 0},
        {6, 0, 3, 0, 0, 1, 0, 0},     {6, 0, 5, 0, 0, 1, 0, 0},          {6, 0, 1, 0, 0, 1, 0, 1},
        {EEL_TYPE_POLYGON, 0, 4, 352, 0, 0, 0, 1}, {EEL_TYPE_POLYGON, 1, 3, 0, 0, 0, 0, 0},
        {30, 0, 0, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EEL_OBJECT* e = EEL_AllocObject(c.type);
        e->flags |= c.flags;
        // The renderer word lies in a different member for each class, so the class decides where
        // it is written. Classes without a case keep what the allocation gave them.
        switch (EGF_GetObjectClass(e)) {
        case EEL_CLASS_LINE: e->u.line.rendererWord = c.rendererWord; break;
        case EEL_CLASS_ARC: e->u.arc.rendererWord = c.rendererWord; break;
        case EEL_CLASS_POLYLINE: e->u.polyline.rendererWord = c.rendererWord; break;
        case EEL_CLASS_ELLIPSE:
            e->u.ellipse.rendererWord = c.rendererWord;
            e->u.ellipse.area.areaFlags = c.fill;
            e->u.ellipse.hatchStyle = c.hatch;
            break;
        case EEL_CLASS_POLYGON:
            e->u.polygon.rendererWord = c.rendererWord;
            e->u.polygon.area.areaFlags = c.fill;
            e->u.polygon.hatchStyle = c.hatch;
            break;
        default: break;
        }
        // A zeroed record for each row, so that just the mode and smoothing of that row can
        // influence the answer.
        SEL_DSP record{};
        record.more[EGF_DSP_MODE] = int32_t(c.mode);
        record.more[EGF_DSP_SMOOTHING] = int32_t(c.smoothing);
        EXPECT_EQ(EEL_UseVectorRenderer(e, &record, map), c.want)
            << c.type << " word " << c.rendererWord << " fill " << c.fill << " hatch " << c.hatch << " mode " << c.mode;
        EEL_DestroyObject(e);
    }
    sys->vectorRendererStarted = 0;
    EEL_OBJECT* line = EEL_AllocObject(5);
    line->u.line.rendererWord = 1;
    // The element's word asks for the renderer, but with the flag cleared the answer must be 0.
    EXPECT_EQ(EEL_UseVectorRenderer(line, &dsp, map), 0);   // not started
    EEL_DestroyObject(line);
}

TEST_F(PluginDrawing, WhatDrawsAfterAPolygonFindsTheContextAsBefore) {
    // The libraries draw on the context with whatever is selected: after polygons that
    // handed their modes on, each must find the layer's context as it was given.
    Bind();
    g_calls.startAnswer = 1;
    // The unusual context makes handed-on modes visible: its fill mode is winding, while the
    // polygons below use fill rule 1, the alternate one.
    OwnModes own(dc);
    const DcModes found = ModesOf(dc);
    // p a polygon, v a viewport, t a formatted text, r a polygon the renderer draws.
    for (const char* script : {"pv", "ppt", "pr", "pvp", "prpt", "ppp"}) {
        // The groups stay in the layer, so the layer drawing at the end of each round also covers
        // those of the earlier scripts.
        EEL_OBJECT* group = EEL_AllocObject(1);
        EEL_SetGroupFlags(group, EEL_GSET_UNB);
        EEL_InitMer(&group->u.group.mer);
        EEL_AppendObject(d->root, group);
        int marker = 0, at = 10;
        for (const char* k = script; *k; ++k, at += 20) {
            EEL_OBJECT* e = nullptr;
            if (*k == 'p' || *k == 'r') {
                e = AddSquare(group, at, 20, 30, 1, *k == 'p' ? 0x0000FF : 0x00FF00, 1);
                e->u.polygon.rendererWord = *k == 'r' ? 1 : 0;
                // The helper has already appended the polygon and calculated its bounds. The
                // loop's own step still moves at along.
                continue;
            }
            e = EEL_AllocObject(*k == 'v' ? 15 : 26);
            // Any address that is not null will do, since the test library records the object and
            // does not read it.
            if (*k == 't') e->u.ftext.textObject = &marker;
            EEL_AppendObject(group, e);
            EEL_CalcObjectMer(map, e);
        }
        EEL_CalcObjectMer(map, group);
        // Cleared between the two drawings, so that the count below belongs to the group alone.
        g_calls.found.clear();
        EEL_DrwObject(&gui, nullptr, layer, group, &dsp);
        size_t calls = 0;
        // Everything but p goes to a library: "prpt" makes two calls, for r and t, and "ppp" makes
        // none but must still leave the modes as found.
        for (const char* k = script; *k; ++k) calls += *k != 'p';
        ASSERT_EQ(g_calls.found.size(), calls) << script;
        for (const DcModes& m : g_calls.found) EXPECT_EQ(m, found) << script;
        EXPECT_EQ(ModesOf(dc), found) << script;
        g_calls.found.clear();
        EEL_DrwLayer(&gui, nullptr, layer, &dsp);
        for (const DcModes& m : g_calls.found) EXPECT_EQ(m, found) << script;
        EXPECT_EQ(ModesOf(dc), found) << script;
    }
}

TEST_F(PluginDrawing, ViewportsAndFormattedTextsGoToTheirLibraries) {
    Bind();
    EEL_OBJECT* viewport = EEL_AllocObject(15);
    EEL_OBJECT* text = EEL_AllocObject(26);
    int marker = 0;
    // Without an object the text would have nothing to hand to its library.
    text->u.ftext.textObject = &marker;
    // A recognisable number, read back at the end through the address that the library was given.
    text->u.ftext.position = {77, 0};
    EEL_AppendObject(d->root, viewport);
    EEL_AppendObject(d->root, text);
    EEL_CalcObjectMer(map, viewport);
    EEL_CalcObjectMer(map, text);
    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    ASSERT_EQ(g_calls.viewports.size(), 1u);
    const std::vector<VXLPARAM>& v = g_calls.viewports[0];
    EXPECT_EQ(v[0], VXLPARAM(viewport));
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 0);
    // The drawing context as the 3D library reads it.
    EXPECT_EQ(v[3], VXLPARAM(&gui));
    // The context must carry the caller's own display record, not a copy of it.
    EXPECT_EQ(v[4], VXLPARAM(&dsp));
    EXPECT_EQ(v[5], 1);
    EXPECT_EQ(v[6], VXLPARAM(map));
    EXPECT_EQ(v[7], VXLPARAM(layer));
    EXPECT_EQ(v[8], VXLPARAM(d));
    // The whole canvas is the update rectangle, pixels 0 to 159. One pixel more on either side
    // gives -1 and 160, and their distance in work coordinates is the width expected.
    MPL_Point a{-1, 0}, b{kW, 0}, wa{}, wb{};
    MPL_PT_DISPtoWORK(&a, &wa, map);
    MPL_PT_DISPtoWORK(&b, &wb, map);
    EXPECT_EQ(v[9], std::abs(wb.x - wa.x));   // a pixel wider than the update rectangle on both sides
    ASSERT_EQ(g_calls.texts.size(), 1u);
    EXPECT_EQ(g_calls.texts[0][0], VXLPARAM(&marker));
    EXPECT_EQ(g_calls.texts[0][2], VXLPARAM(layer));
    EXPECT_EQ(g_calls.texts[0][3], VXLPARAM(&gui));
    EXPECT_EQ(g_calls.texts[0][4], VXLPARAM(&dsp));
    // The placement: the element's position, scales and angle, handed by address.
    EXPECT_EQ(g_calls.texts[0][5], VXLPARAM(&text->u.ftext.position));
    // Read through the pointer, which shows that the position is the first thing at that address.
    EXPECT_EQ(reinterpret_cast<const int32_t*>(g_calls.texts[0][5])[0], 77);
}

} // namespace

namespace {

// A merge's window: a page utility object rendering the page at its own resolution, whose
// raster layer's map is the layer's.
class MergeDrawing : public LayerDrawing {
protected:
    void SetUp() override {
        LayerDrawing::SetUp();
        // The page holds the layer and belongs to no document, so the teardown destroys it on its
        // own.
        page = DOC_CreateNewPage();
        ASSERT_EQ(insert(page, page, layer), 0);
        void* priv = nullptr;
        util = OBJ_CreateObjectTrace(OBJ_TYPE_UTILINFO, OBJ_CREATE_COUNTED, sizeof(ISL_UtilInfo), &priv, VX_HERE);
        ASSERT_NE(util, nullptr);
        // The object's private block, owned by it; the tests change the resolution in it directly.
        info = static_cast<ISL_UtilInfo*>(priv);
        shown = MPL_AllocMap();
        MPL_SetMap(1.0, 1.0, 0, 0, shown);
        ISL_SetViewProperty(util, layer, DOC_VIEW_MAP, VXLPARAM(shown));   // the window's view owns it
        info->page = page;
        ISL_SetViewProperty(util, page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(layer));
        double scale = 0;
        MPL_GetScale(shown, &scale);
        // The map's resolution times its scale is the resolution the page has on screen. Tests
        // pass multiples of it as that of the merged raster.
        screen = double(MPL_GetXres(shown)) * scale;
        ASSERT_GT(screen, 0);
    }
    void TearDown() override {
        // The layer leaves the page before the page is destroyed, so that the base fixture can
        // still dispose of it. The map is not freed here, as the view owns it.
        OBJ_RemoveObjectTrace(layer, VX_HERE);
        destroy(util);
        destroy(page);
        LayerDrawing::TearDown();
    }
    OBJ_Object *page = nullptr, *util = nullptr;
    ISL_UtilInfo* info = nullptr;
    MPL_Map* shown = nullptr;
    double screen = 0;
};

// The ink's height of a note drawn alone through the merge's window.
TEST_F(MergeDrawing, AnnotationsKeepTheirScreenSizeOnTheMergedRaster) {
    EEL_OBJECT* t = EEL_AllocObject(10);
    EEL_OBJECT* a = EEL_AllocObject(11);
    // A text element is allocated just for its text settings, which are copied before it is
    // destroyed; the font, height and colour are then set on the copy.
    a->u.annotation.parms = t->u.text.parms;
    EEL_DestroyObject(t);
    EEL_TextParms& p = a->u.annotation.parms;
    snprintf(p.fontName, sizeof p.fontName, "DejaVu Sans");
    p.height = {MPL_UNIT_TWIPS, 0, 20.0};
    p.colour = 0xFFFFFF;
    a->u.annotation.anchor = At(10, 60);
    // Comes from the memory manager like an element's other blocks, with 8 bytes for three letters
    // and the terminating zero.
    a->u.annotation.text = static_cast<char*>(RMM_CallocName(8, 1, __FILE__, __LINE__));
    strcpy(a->u.annotation.text, "HIH");
    EEL_AppendObject(d->root, a);
    EEL_CalcObjectMer(map, a);
    dsp.more[EGF_DSP_ANNOTATIONS] = 1;
    dsp.more[EGF_DSP_ANNOTATION_WORD] = 5;
    // Draws the note on a white canvas with the given resolution, mode and printing flag, and
    // measures from the first inked row to the last. A blank canvas would give -1 - 120 + 1 =
    // -120, which the first check below rules out.
    auto inkHeight = [&](double resolution, int32_t mode, int32_t printing) {
        gdi::PatBlt(dc, 0, 0, kW, kH, gdi::WHITENESS);
        info->xres = int32_t(resolution);
        dsp.more[EGF_DSP_MODE] = mode;
        dsp.more[EGF_DSP_PRINTING] = printing;
        EEL_DrwObject(&gui, util, layer, a, &dsp);
        // The height may be scaled during the drawing, but the element must have its 20 back
        // afterwards, or repeated drawings would let it grow.
        EXPECT_EQ(p.height.value, 20.0);   // given back
        EXPECT_EQ(dsp.more[EGF_DSP_ANNOTATION_WORD], 5);
        int top = kH, bottom = -1;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (gdi::GetPixel(dc, x, y) != 0xFFFFFF) top = std::min(top, y), bottom = std::max(bottom, y);
        return bottom - top + 1;
    };
    int plain = inkHeight(screen, 2, 0);
    // Also makes sure that there is ink and that the ratio below rests on more than a few rows.
    ASSERT_GT(plain, 4);
    int doubled = inkHeight(2 * screen, 0x4002, 0);
    // Twice the resolution needs twice the pixels for the same size. Heights are whole rows, so
    // the ratio is allowed 0.3 either way.
    EXPECT_NEAR(double(doubled) / plain, 2.0, 0.3);
    // The remaining calls each take away one condition for the scaling and must give exactly the
    // plain height.
    EXPECT_EQ(inkHeight(2 * screen, 2, 0), plain);        // not a merge
    EXPECT_EQ(inkHeight(2 * screen, 0x4002, 1), plain);   // printing
    EXPECT_EQ(inkHeight(0, 0x4002, 0), plain);            // no resolution kept
}

} // namespace

namespace {

// Pasted rasters go to the renderer unless GDI shows them strongly magnified.
TEST_F(PluginDrawing, PastesShownAtLessThanTwiceTheirSizeGoToTheRenderer) {
    // Set by hand as in the test of the classes: the question is who would draw the raster, and
    // nothing is drawn.
    sys->vectorRendererStarted = 1;
    dsp.scale = dsp.aspect = 1.0;
    dsp.more[EGF_DSP_PASTE_RENDERER] = 1;
    // A raster of 64 pixels on 64 is taken and so is 640 on 32, but 8 on 64 is magnified eight
    // times and stays with GDI. The other rows change the mode, the switch or the raster
    // operation, or make the placement a single pixel wide.
    struct Case {
        int32_t width, length;       // raster pixels
        int32_t shownW, shownH;      // display pixels it is placed on
        int32_t mode, switchOn, rop;
        int32_t want;
    } cases[] = {
        {64, 48, 64, 48, 2, 1, 0, 1},    {8, 6, 64, 48, 2, 1, 0, 0},     {640, 480, 32, 24, 2, 1, 0, 1},
        {64, 48, 64, 48, 0x2001, 1, 0, 0}, {64, 48, 64, 48, 0x4002, 1, 0, 0}, {64, 48, 64, 48, 2, 0, 0, 0},
        {64, 48, 64, 48, 2, 1, 1, 0},    {64, 48, 1, 48, 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_PASTE);
        p->u.paste.raster = RSL_AllocRast(c.width, c.length, c.width, 1);
        ASSERT_NE(p->u.paste.raster, nullptr);
        // The corners are inclusive: 64 pixels starting at 20 end at 83, hence the -1.
        EEL_POINT a = At(20, 20), b = At(20 + c.shownW - 1, 20 + c.shownH - 1);
        // The rectangle lists both x values before both y values.
        p->u.paste.rect = EEL_MER{a.x, b.x, a.y, b.y};
        p->u.paste.rop = uint32_t(c.rop);
        dsp.more[EGF_DSP_MODE] = c.mode;
        // Set anew for each row, since all rows share the one display record.
        dsp.more[EGF_DSP_PASTE_RENDERER] = c.switchOn;
        EXPECT_EQ(EEL_UseVectorRenderer(p, &dsp, map), c.want)
            << c.width << "x" << c.length << " on " << c.shownW << "x" << c.shownH << " mode " << c.mode;
        EEL_DestroyObject(p);
    }
}

} // namespace
