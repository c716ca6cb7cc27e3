// Lines, arcs and grid snap on a new edit layer, as a person draws them in the window:
// what is stored lies on the page where the clicks were, and shows there.
#include "draw_page_fixture.h"

namespace edttest {
namespace {

TEST_F(DrawOnPage, LinesAndArcsOnANewEditLayerLandWhereClickedAndShowThere) {
    ASSERT_EQ(Command("VIEW_1TO1"), 0);
    const double oneToOne = PagePerPixel();
    for (const ViewCase& v : kViews) {
        SCOPED_TRACE(v.name);
        for (const char* c : v.commands) ASSERT_EQ(Command(c), 0) << c;
        EXPECT_NEAR(PagePerPixel(), oneToOne / v.scale, oneToOne / v.scale * 0.02);
        // Lines first on a layer fresh from the command, then an arc.
        OBJ_Object* before = EditLayer();
        ASSERT_EQ(Command("NEW_EDIT"), 0);
        ASSERT_NE(EditLayer(), before);
        ASSERT_EQ(Command("TOOL_LINE"), 0);
        const Pixels blank = Shown();
        Drag(100, 100, 300, 250);
        auto e = Elements();
        ASSERT_EQ(e.size(), 1u);
        ASSERT_EQ(e[0]->type, 5u);
        ExpectAt(e[0]->u.line.start, 100, 100, "start");
        ExpectAt(e[0]->u.line.end, 300, 250, "end");
        const Pixels drawn = Shown();
        EXPECT_GT(NewInkAlong(blank, drawn, 100, 100, 300, 250), 0.8) << "no ink along the drag";
        // The second line, a few pixels on, in the same coordinates as the first.
        Drag(106, 100, 306, 250);
        e = Elements();
        ASSERT_EQ(e.size(), 2u);
        ExpectAt(e[1]->u.line.start, 106, 100, "second start");
        ExpectAt(e[1]->u.line.end, 306, 250, "second end");
        ExpectArc(blank, 2, 0);

        // An arc as the first gesture on another new layer.
        ASSERT_EQ(Command("NEW_EDIT"), 0);
        ASSERT_EQ(Command("TOOL_LINE"), 0);  // the arc's command again would end the arc tool
        ExpectArc(blank, 0, 40);
    }
}

TEST_F(DrawOnPage, GridSnapPutsBothEndsOnGridPointsOfThePage) {
    ASSERT_EQ(Command("VIEW_1TO1"), 0);
    auto* view = reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(view, nullptr);
    // A 10-unit grid from the page's corner, snap off as the settings left it.
    vx::edt::SetGridWords(view, 10.0, MPL_UNIT_PIXELS, 0, 0, 0, 0);
    EXPECT_EQ(Feasibility("SNAP_GRID"), 1);
    ASSERT_EQ(Command("SNAP_GRID"), 0);
    EXPECT_EQ(view->more[EDT_DSP_SNAP_GRID], 1);
    EXPECT_EQ(Feasibility("SNAP_GRID"), 3) << "the switch shows checked";
    ASSERT_EQ(Command("NEW_EDIT"), 0);
    ASSERT_EQ(Command("TOOL_LINE"), 0);
    Drag(103, 107, 297, 251);
    const auto e = Elements();
    ASSERT_EQ(e.size(), 1u);
    const double step = 10.0 * PageUnitsPerWorkUnit();
    for (const auto& [stored, x, y] : {std::tuple{e[0]->u.line.start, 103, 107}, std::tuple{e[0]->u.line.end, 297, 251}}) {
        const MPL_FPoint got = OnPage(stored), want = PageAt(x, y);
        EXPECT_NEAR(std::remainder(got.x, step), 0.0, 0.01) << got.x << " " << step;
        EXPECT_NEAR(std::remainder(got.y, step), 0.0, 0.01) << got.y << " " << step;
        // The nearest grid point of the click.
        EXPECT_NEAR(got.x, want.x, step / 2 + PagePerPixel() + 1.0);
        EXPECT_NEAR(got.y, want.y, step / 2 + PagePerPixel() + 1.0);
    }
    ASSERT_EQ(Command("SNAP_GRID"), 0);
    EXPECT_EQ(Feasibility("SNAP_GRID"), 1);
}

// The box, ellipse and circle tools draw their outlines as wide as the tool's width option
// says: at 1:1 a width of N pixels inks N window pixels across each side.
struct Outline {
    const char* tool;
    int32_t x0, y0, x1, y1;           // the drag
    int32_t left, right, top, bottom;  // where the sides run
    double width;
};
void PrintTo(const Outline& o, std::ostream* os) { *os << o.tool << " " << o.width; }

class BoxWidth : public DrawOnPage, public ::testing::WithParamInterface<Outline> {};

TEST_P(BoxWidth, TheOutlineIsAsWideAsTheToolsWidth) {
    const Outline& o = GetParam();
    ASSERT_EQ(Command("VIEW_1TO1"), 0);
    ASSERT_EQ(Command("NEW_EDIT"), 0);
    EEL_EDTDESC* d = vx::edt::EditData(EditLayer());
    ASSERT_NE(d, nullptr);
    for (CFG_ToolShape* s : {&d->defaults.box, &d->defaults.ellipse, &d->defaults.circle})
        s->thickness = CFG_Measure{MPL_UNIT_PIXELS, o.width};
    ASSERT_EQ(Command(o.tool), 0);
    const Pixels blank = Shown();
    Drag(o.x0, o.y0, o.x1, o.y1);
    ASSERT_EQ(Elements().size(), 1u);
    const Pixels drawn = Shown();
    // New ink on a row through the left and right sides and a column through the top and
    // bottom, away from the corners.
    auto across = [&](int32_t x0, int32_t y0, int32_t dx, int32_t dy) {
        int inked = 0;
        for (int32_t i = 0; i < 30; i++) {
            const int32_t x = x0 + dx * i, y = y0 + dy * i;
            inked += drawn.At(x, y) != 1 && drawn.At(x, y) != blank.At(x, y);
        }
        return inked;
    };
    const int32_t w = int32_t(o.width), cx = (o.left + o.right) / 2, cy = (o.top + o.bottom) / 2;
    EXPECT_NEAR(across(o.left - 15, cy, 1, 0), w, 1) << "left side";
    EXPECT_NEAR(across(o.right - 15, cy, 1, 0), w, 1) << "right side";
    EXPECT_NEAR(across(cx, o.top - 15, 0, 1), w, 1) << "top side";
    EXPECT_NEAR(across(cx, o.bottom - 15, 0, 1), w, 1) << "bottom side";
}

// The box by two corners; the ellipse and circle from the centre out to a corner.
INSTANTIATE_TEST_SUITE_P(Pixels, BoxWidth,
                         ::testing::Values(Outline{"TOOL_BOX", 100, 70, 300, 240, 100, 300, 70, 240, 1.0},
                                           Outline{"TOOL_BOX", 100, 70, 300, 240, 100, 300, 70, 240, 5.0},
                                           Outline{"TOOL_BOX", 100, 70, 300, 240, 100, 300, 70, 240, 9.0},
                                           Outline{"TOOL_ELIPS", 200, 155, 300, 240, 100, 300, 70, 240, 9.0},
                                           Outline{"TOOL_CIRC", 200, 155, 285, 240, 115, 285, 70, 240, 9.0}));

} // namespace
} // namespace edttest
