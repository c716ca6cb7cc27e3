// Moving, turning and scaling elements and selections; the drawing order of the selection.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "os/bitmap.h"
#include "os/gdi.h"
#include "vx/eel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef VX_HAVE_CAIRO
#include <cairo.h>
#endif

namespace gdi = os::gdi;

namespace {

// Drawing units per pixel in the ellipse comparison. Sizes are multiplied by W before the engine
// rounds them to integers and divided by it afterwards, so a rounding step costs about 1/4096 of a
// pixel.
constexpr int32_t W = 4096;

// Gives each test a fresh layer, a drawing description on it and a view of it. Tests append
// elements under d->root, call one transform through the view, then read the same element pointers
// again, since the transforms change elements in place.
class Xform : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // The order matters: the description is created on the layer and the view is opened on it,
        // so the layer has to exist first. A failed ASSERT here makes the test framework skip the
        // test body.
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        ASSERT_NE(layer, nullptr);
        data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
        ASSERT_NE(data, nullptr);
        d = EEL_GetEdtDesc(data);
        view = DOC_NewView(nullptr, layer);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        // Only the layer is destroyed here, before the base fixture goes. The tests free neither
        // the description, the view nor the elements they append.
        destroy(layer);
        DocTest::TearDown();
    }
    // Appends to the given group, or to the root when none is given. Append order is drawing
    // order, so successive calls build a known sequence.
    EEL_OBJECT* line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, EEL_OBJECT* to = nullptr) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = {x1, y1};
        l->u.line.end = {x2, y2};
        EEL_AppendObject(to ? to : d->root, l);
        return l;
    }
    // Leaves an undo item on both lists, to see that a transform empties them.
    void dirtyLists() {
        // Recording must be on before the first item is added. That item is undone, which takes it
        // to the redo list; the second one stays on the undo list. Recording remains on
        // afterwards.
        d->undoOn = 1;
        EEL_OBJECT* l = line(0, 0, 1, 1);
        EEL_AddUndoItem(view, EEL_UNDO_ADD, l, nullptr);
        EEL_UndoLastAction(view, nullptr);
        EEL_AddUndoItem(view, EEL_UNDO_ADD, l, nullptr);
        ASSERT_NE(d->undoList, nullptr);
    }
    // Spells the root's drawing order as letters taken from each line's start x: 0 gives A, 100
    // gives B, 400 gives E. It reads the line part of the union, so the root may hold only lines
    // whose start x stays in that range. Deleted elements are skipped.
    std::string order() {
        std::string s;
        for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next)
            if (!EEL_FLAG_DEL(e->flags)) s += char('A' + e->u.line.start.x / 100);
        return s;
    }

    OBJ_Object* layer = nullptr;
    OBJ_Object* data = nullptr;
    OBJ_Object* view = nullptr;
    // Points into the description held by data; valid only while the layer lives.
    EEL_EDTDESC* d = nullptr;
};

TEST_F(Xform, MovingAGroupMovesVisibleMembersAndRebuildsItsMer) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_SetGroupFlags(g, EEL_GSET_UNB);
    EEL_AppendObject(d->root, g);
    EEL_OBJECT* a = line(0, 0, 100, 50, g);
    EEL_OBJECT* b = line(200, -30, 250, 10, g);
    // Reaches further than a and b on every side, so counting it by mistake would show in the
    // group's box.
    EEL_OBJECT* hidden = line(-900, -900, 900, 900, g);
    // The low two flag bits hold the visibility state; clearing them makes the line invisible.
    hidden->flags &= ~3u;
    EEL_OBJECT* text = EEL_AllocObject(10);
    text->u.text.anchor = {5000, 5000};
    EEL_AppendObject(g, text);
    EEL_OBJECT* mark = EEL_AllocObject(31);
    // Far from everything else, so that including it in the box could not go unnoticed.
    mark->u.highlight.anchor = {-50000, -50000};
    EEL_AppendObject(g, mark);
    g->flags |= EEL_FLAGS_SEL;
    // Members carry the selection flag as well as the group, which the later call on the selection
    // depends on.
    for (EEL_OBJECT* e : {a, b, hidden, text, mark}) e->flags |= EEL_FLAGS_SEL;
    EEL_MoveObject(view, g, 10, -5);
    EXPECT_EQ(a->u.line.start.x, 10);
    EXPECT_EQ(a->u.line.start.y, -5);
    EXPECT_EQ(b->u.line.end.x, 260);
    EXPECT_EQ(b->u.line.end.y, 5);
    EXPECT_EQ(hidden->u.line.start.x, -900);   // invisible members stay
    EXPECT_EQ(text->u.text.anchor.x, 5010);
    EXPECT_EQ(mark->u.highlight.anchor.x, -49990);   // moved, yet outside the MER
    // The expected box is built from the members after the move, leaving out the hidden line and
    // the highlight. Comparing it with the group's stored box shows that the move refreshed that
    // box.
    EEL_MER want;
    EEL_InitMer(&want);
    for (EEL_OBJECT* e : {a, b, text}) {
        EEL_MER m;
        ASSERT_EQ(EEL_GetObjectMer(e, &m, nullptr), 0);
        EEL_ExpandMer(&want, &m);
    }
    EXPECT_EQ(g->u.group.mer.x1, want.x1);
    EXPECT_EQ(g->u.group.mer.x2, want.x2);
    EXPECT_EQ(g->u.group.mer.y1, want.y1);
    EXPECT_EQ(g->u.group.mer.y2, want.y2);
    EXPECT_EQ(EEL_FLAG_STA(a->flags), 2u);
    // The selection moved by nothing: no coordinate changes, both lists empty.
    dirtyLists();
    // Even a move by (0, 0) empties both lists, so callers cannot count on undo surviving a move
    // that changes nothing.
    EEL_MoveSelectedObjects(view, 0, 0);
    EXPECT_EQ(a->u.line.start.x, 10);
    EXPECT_EQ(d->undoList, nullptr);
    EXPECT_EQ(d->redoList, nullptr);
}

TEST_F(Xform, MovesSaturateAndCloudsTakeTheirCorners) {
    // Adding 100 to INT32_MAX - 5 would overflow, and so would taking 100 from INT32_MIN + 5. Each
    // coordinate is clamped by itself: the start stops at the limits while the end still moves to
    // x = 100.
    EEL_OBJECT* l = line(INT32_MAX - 5, INT32_MIN + 5, 0, 0);
    EEL_MoveObject(view, l, 100, -100);
    EXPECT_EQ(l->u.line.start.x, INT32_MAX);
    EXPECT_EQ(l->u.line.start.y, INT32_MIN);
    EXPECT_EQ(l->u.line.end.x, 100);

    EEL_OBJECT* c = EEL_AllocObject(27);
    // Corner 3 starts at (30, 60), so a move by (7, 3) must give (37, 63).
    for (int i = 0; i < 4; i++) c->u.cloud.corners[i] = {i * 10, i * 20};
    EEL_AppendObject(d->root, c);
    EEL_MoveObject(view, c, 7, 3);
    EXPECT_EQ(c->u.cloud.corners[3].x, 37);
    EXPECT_EQ(c->u.cloud.corners[3].y, 63);

    // A polyline's end head that has no style keeps its wings.
    EEL_OBJECT* p = EEL_AllocObject(8);
    // The array comes zeroed, so point 0 is (0, 0) without being set.
    EEL_POINT* pts = static_cast<EEL_POINT*>(RMM_CallocName(2, sizeof(EEL_POINT), VX_HERE));
    pts[1] = {100, 100};
    p->u.polyline.points = pts;
    p->u.polyline.pointCount = 2;
    p->u.polyline.endWings[0] = {90, 95};
    p->u.polyline.startWings[0] = {5, 5};
    // Two separate two-bit fields, at bits 4 and 6, describe the heads. With these values the
    // start wing moves from 5 to 6, while the end wing stays at 90 although its point moves from
    // 100 to 101.
    p->u.polyline.polylineFlags = (1u << 4) | (2u << 6);
    EEL_AppendObject(d->root, p);
    EEL_MoveObject(view, p, 1, 1);
    EXPECT_EQ(p->u.polyline.points[1].x, 101);
    EXPECT_EQ(p->u.polyline.endWings[0].x, 90);
    EXPECT_EQ(p->u.polyline.startWings[0].x, 6);
}

TEST_F(Xform, PathsMoveEveryMemberAndFixedTextsStay) {
    EEL_OBJECT* path = EEL_AllocObject(33);
    EEL_AppendObject(d->root, path);
    EEL_OBJECT* gone = EEL_AllocObject(5);
    // Unlike a group, a path takes its deleted and invisible members along: this line's start goes
    // from 0 to 3. Skipping it would tear the path's members apart.
    gone->flags = (gone->flags & ~3u) | EEL_FLAGS_DEL;   // deleted and invisible
    EEL_AppendObject(path, gone);
    EEL_OBJECT* seen = EEL_AllocObject(5);
    EEL_AppendObject(path, seen);
    EEL_MoveObject(view, path, 3, 4);
    EXPECT_EQ(gone->u.line.start.x, 3);
    EXPECT_EQ(seen->u.line.end.y, 4);

    EEL_OBJECT* ft = EEL_AllocObject(26);
    ft->u.ftext.position = {10, 20};
    // Holds the text in place for moves only; the turn below changes both position and angle.
    ft->u.ftext.fixedPosition = 1;
    EEL_AppendObject(d->root, ft);
    EEL_MoveObject(view, ft, 5, 5);
    EXPECT_EQ(ft->u.ftext.position.x, 10);
    EEL_POINT o{0, 0};
    // Angles here are tenths of a degree, so 900 is a quarter turn. About the origin it takes (x,
    // y) to (y, -x): (10, 20) becomes (20, -10), checked with one unit of slack for rounding.
    EEL_RotateObject(view, ft, &o, 900, 0);   // turns move it all the same
    EXPECT_NEAR(ft->u.ftext.position.x, 20, 1);
    EXPECT_EQ(ft->u.ftext.angle, 900);
}

TEST_F(Xform, FrontAndBackKeepTheSelectionsOrderAndUndoAsOne) {
    EEL_OBJECT* e[5];
    for (int i = 0; i < 5; i++) e[i] = line(i * 100, 0, i * 100 + 10, 10);
    // B and D are selected and not adjacent, so the results show both that they travel together
    // and that B stays before D.
    e[1]->flags |= EEL_FLAGS_SEL;
    e[3]->flags |= EEL_FLAGS_SEL;
    d->undoOn = 1;
    ASSERT_EQ(order(), "ABCDE");
    EXPECT_EQ(EEL_MoveSelectedObjectsToFront(view), 0);
    // The front is the end of the list, because later elements are drawn over earlier ones.
    EXPECT_EQ(order(), "ACEBD");
    // A single undo has to bring back both moved elements; if each were recorded alone, the order
    // would be only half restored.
    ASSERT_EQ(EEL_UndoLastAction(view, nullptr), 0);
    EXPECT_EQ(order(), "ABCDE");
    EXPECT_EQ(EEL_MoveSelectedObjectsToBack(view), 0);
    EXPECT_EQ(order(), "BDACE");
    ASSERT_EQ(EEL_UndoLastAction(view, nullptr), 0);
    EXPECT_EQ(order(), "ABCDE");
    // Nothing selected: nothing recorded.
    e[1]->flags &= ~EEL_FLAGS_SEL;
    e[3]->flags &= ~EEL_FLAGS_SEL;
    // Empties what the earlier steps left behind, so that a null undo list below can only mean the
    // call recorded nothing.
    EEL_FlushUndoList(data);
    EXPECT_EQ(EEL_MoveSelectedObjectsToFront(view), 0);
    EXPECT_EQ(d->undoList, nullptr);
}

TEST_F(Xform, TurnsOfTextsArcsAndEllipses) {
    EEL_POINT o{0, 0};
    EEL_OBJECT* t = EEL_AllocObject(10);
    t->u.text.anchor = {1000, 0};
    EEL_AppendObject(d->root, t);
    EEL_RotateObject(view, t, &o, 2000, 0);
    // Two turns of 200 degrees add up to 4000 tenths; a text's angle is not brought back under
    // 3600.
    EEL_RotateObject(view, t, &o, 2000, 0);
    EXPECT_EQ(t->u.text.parms.angle, 4000);
    // This variant takes millionths of a degree. 123456 is about 0.12 degrees, or 1.2 tenths, so
    // the stored angle grows by 1.
    EEL_XRotateObject(view, t, &o, 123456, 0);
    EXPECT_EQ(t->u.text.parms.angle, 4001);

    // A circle stays a circle; its angles wrap.
    EEL_OBJECT* c = EEL_AllocObject(4);
    c->u.arc.centre = {1000, 0};
    c->u.arc.radius = {100, 100};
    // Arc angles are in millionths of a degree. A quarter turn takes 300 to 390 and 350 to 440
    // degrees, which wrap to 30 and 80.
    c->u.arc.startAngle = 300000000;
    c->u.arc.endAngle = 350000000;
    EEL_AppendObject(d->root, c);
    EEL_RotateObject(view, c, &o, 900, 0);
    EXPECT_EQ(c->u.arc.centre.x, 0);
    EXPECT_EQ(c->u.arc.centre.y, -1000);
    EXPECT_EQ(c->u.arc.startAngle, 30000000);
    EXPECT_EQ(c->u.arc.endAngle, 80000000);

    // An elliptical arc becomes a polyline after it; the arc stays, deleted and shadowed.
    EEL_OBJECT* a = EEL_AllocObject(4);
    a->u.arc.centre = {0, 0};
    // Unequal radii choose the conversion to a polyline; the circle above, with equal radii, is
    // turned in place.
    a->u.arc.radius = {1000, 500};
    a->u.arc.startAngle = 0;
    a->u.arc.endAngle = 90000000;
    EEL_AppendObject(d->root, a);
    EEL_RotateObject(view, a, &o, 900, 0);
    // The arc was last in the root, so anything following it was put there by the turn. Code that
    // holds an element pointer across a turn must expect it to be flagged deleted, with the
    // visible shape in next.
    ASSERT_NE(a->next, nullptr);
    EEL_OBJECT* p = a->next;
    EXPECT_EQ(p->type, 8u);
    EXPECT_EQ(EEL_FLAG_DEL(a->flags), 1u);
    EXPECT_EQ(EEL_FLAG_SHA(a->flags), 1u);
    EXPECT_EQ(EEL_FLAG_DEL(p->flags), 0u);
    // Its first point (1000, 0) turned by 90 degrees.
    EXPECT_EQ(p->u.polyline.points[0].x, 0);
    EXPECT_EQ(p->u.polyline.points[0].y, -1000);

    // An ellipse keeps its axes and grows its rotation without wrap.
    EEL_OBJECT* el = EEL_AllocObject(6);
    el->u.ellipse.centre = {100, 0};
    // The corner is an absolute point, centre plus half axes, here (50, 20) away. The turn moves
    // the centre to (0, -100) and keeps that offset, giving (50, -80); the direction lives in
    // rotation alone, which goes from 350 to 440 degrees.
    el->u.ellipse.corner = {150, 20};
    el->u.ellipse.rotation = 350000000;
    EEL_AppendObject(d->root, el);
    EEL_RotateObject(view, el, &o, 900, 0);
    EXPECT_EQ(el->u.ellipse.centre.x, 0);
    EXPECT_EQ(el->u.ellipse.centre.y, -100);
    EXPECT_EQ(el->u.ellipse.corner.x, 50);
    EXPECT_EQ(el->u.ellipse.corner.y, -80);
    EXPECT_EQ(el->u.ellipse.rotation, 440000000);
}

TEST_F(Xform, ExtraPointsKeepRectanglesOnlyWhenTheyHoldOne) {
    // Builds a right triangle with its own array of extra points. Points and extra points are
    // separate allocations, filled before the element joins the drawing.
    auto polygon = [&](std::initializer_list<EEL_POINT> extra) {
        EEL_OBJECT* p = EEL_AllocObject(9);
        auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(3, sizeof(EEL_POINT), VX_HERE));
        pts[0] = {0, 0}, pts[1] = {1000, 0}, pts[2] = {0, 500};
        p->u.polygon.points = pts;
        p->u.polygon.pointCount = 3;
        auto* x = static_cast<EEL_POINT*>(RMM_CallocName(extra.size(), sizeof(EEL_POINT), VX_HERE));
        size_t i = 0;
        for (EEL_POINT q : extra) x[i++] = q;
        p->u.polygon.extraPoints = x;
        p->u.polygon.extraPointCount = uint16_t(extra.size());
        p->u.polygon.extraPointMode = 1;
        EEL_AppendObject(d->root, p);
        return p;
    };
    EEL_POINT o{0, 0};
    // Five points closing on themselves: the rectangle of the turned polygon.
    EEL_OBJECT* r = polygon({{0, 0}, {0, 500}, {1000, 500}, {1000, 0}, {0, 0}});
    EEL_RotateObject(view, r, &o, 900, 0);
    const EEL_MER& m = r->u.polygon.mer;
    EEL_POINT* x = r->u.polygon.extraPoints;
    EXPECT_EQ(x[1].x, m.x1);
    EXPECT_EQ(x[1].y, m.y2);
    EXPECT_EQ(x[3].x, m.x2);
    EXPECT_EQ(x[3].y, m.y1);
    EXPECT_EQ(x[0].x, x[4].x);
    EXPECT_EQ(x[0].y, x[4].y);
    // Three points, the first repeated: too few for a rectangle, they turn.
    EEL_OBJECT* s = polygon({{1000, 0}, {0, 0}, {1000, 0}});
    EEL_RotateObject(view, s, &o, 900, 0);
    EXPECT_EQ(s->u.polygon.extraPoints[0].x, 0);
    EXPECT_EQ(s->u.polygon.extraPoints[0].y, -1000);
    EXPECT_EQ(s->u.polygon.extraPoints[2].y, -1000);
}

TEST_F(Xform, ScalingWidthsDashesArcsAndTexts) {
    EEL_POINT o{0, 0};
    // Factors for x and y, then the expected width and dash scale, starting from 2.0 and 1.0. In
    // the second row the factors differ by 0.0001, below 1/8192 (about 0.00012): close enough for
    // the width, while the dashes need equal factors.
    struct Case {
        double sx, sy, width, dash;
    } cases[] = {
        {2.0, 2.0, 4.0, 2.0},      // uniform: both follow
        {2.0, 2.0001, 4.0, 1.0},   // within 1/8192: the width follows, the dashes not
        {2.0, 3.0, 2.0, 1.0},      // neither
        {2.0, 0.0, 2.0, 1.0},      // no y factor: the width stays
    };
    for (const Case& c : cases) {
        // A fresh line for each row, so that scalings do not pile up.
        EEL_OBJECT* l = line(10, 10, 20, 20);
        l->u.line.line.width = {1, 0, 2.0};
        l->u.line.dashScale = 1.0;
        EEL_ScaleObject(view, l, &o, c.sx, c.sy);
        EXPECT_DOUBLE_EQ(l->u.line.line.width.value, c.width) << c.sx << " " << c.sy;
        EXPECT_DOUBLE_EQ(l->u.line.dashScale, c.dash) << c.sx << " " << c.sy;
    }
    EEL_OBJECT* pel = line(10, 10, 20, 20);
    pel->u.line.line.width = {1, 0, 2.0};
    pel->u.line.dashScale = 1.0;
    // This variant scales coordinates and dashes but leaves the width alone, where EEL_ScaleObject
    // would have doubled it to 4.0.
    EEL_ScaleObjectPels(view, pel, &o, 2.0, 2.0);
    EXPECT_EQ(pel->u.line.end.x, 40);
    EXPECT_DOUBLE_EQ(pel->u.line.line.width.value, 2.0);
    EXPECT_DOUBLE_EQ(pel->u.line.dashScale, 2.0);

    // Mirroring an arc of 0 to 90 degrees across the y axis.
    EEL_OBJECT* a = EEL_AllocObject(4);
    a->u.arc.centre = {100, 0};
    a->u.arc.radius = {50, 50};
    // Mirroring across the y axis takes an angle v to 180 - v, so 0 becomes 180 and 90 stays 90.
    // The two ends then trade places, which keeps the start, 90, below the end, 180.
    a->u.arc.endAngle = 90000000;
    EEL_AppendObject(d->root, a);
    EEL_ScaleObject(view, a, &o, -1.0, 1.0);
    EXPECT_EQ(a->u.arc.centre.x, -100);
    EXPECT_EQ(a->u.arc.startAngle, 90000000);
    EXPECT_EQ(a->u.arc.endAngle, 180000000);
    EXPECT_EQ((a->u.arc.arcFlags >> 2) & 3, 1u);

    struct Mirror {
        double sx, sy;
        uint32_t xBit;
        int32_t angle;
    } mirrors[] = {{-1, -1, 0, 1800}, {1, -1, 1, 1800}, {-1, 1, 1, 0}};
    // Flipping both axes equals a half turn, so no mirror bit is needed. Flipping y alone equals
    // an x mirror plus a half turn: (x, y) to (-x, y) to (x, -y). That is why bit 8 stays clear in
    // all three cases, and a factor of -1 leaves the height at 12.
    for (const Mirror& m : mirrors) {
        EEL_OBJECT* t = EEL_AllocObject(10);
        t->u.text.parms.height = {1, 0, 12.0};
        t->u.text.parms.width = {1, 0, 6.0};
        EEL_AppendObject(d->root, t);
        EEL_ScaleObject(view, t, &o, m.sx, m.sy);
        EXPECT_EQ((t->u.text.parms.textFlags >> 7) & 1, m.xBit) << m.sx << " " << m.sy;
        EXPECT_EQ((t->u.text.parms.textFlags >> 8) & 1, 0u);
        EXPECT_EQ(t->u.text.parms.angle, m.angle) << m.sx << " " << m.sy;
        EXPECT_DOUBLE_EQ(t->u.text.parms.height.value, 12.0);
    }

    // A turned paste keeps its rotation; its far corner follows the drawn frame.
    EEL_OBJECT* p = EEL_AllocObject(12);
    // The fields run x1, x2, y1, y2. Doubling about the origin takes x2 from 2000 to 4000 and y2
    // from 1500 to 3000; two units of slack allow for rounding on the way through the turned
    // frame.
    p->u.paste.rect = {1000, 2000, 1000, 1500};
    p->u.paste.rotation = 300;
    EEL_AppendObject(d->root, p);
    EEL_ScaleObject(view, p, &o, 2.0, 2.0);
    EXPECT_EQ(p->u.paste.rotation, 300);
    EXPECT_EQ(p->u.paste.rect.x1, 2000);
    EXPECT_NEAR(p->u.paste.rect.x2, 4000, 2);
    EXPECT_NEAR(p->u.paste.rect.y2, 3000, 2);
}

// The call takes radii, shear, rotation and arc ends in radians, and overwrites all six with an
// equal description whose shear is 0. The product of the radii is kept (100 · 50 and 103.9854 ·
// 48.0837 are both 5000), and so is the sweep of 0.8. A negative ry keeps its sign and shifts the
// arc ends the other way.
TEST(ShearEllipseArc, ReDescribesWithoutShear) {
    struct Case {
        double ry, rx2, ry2, t2, s2, e2;
    } cases[] = {{50, 103.9854, 48.0837, 0.4492, -0.1144, 0.6856},
                 {-50, 103.9854, -48.0837, 0.4492, 0.5144, 1.3144}};
    for (const Case& c : cases) {
        double rx = 100, ry = c.ry, k = 0.5, t = 0.3, s = 0.2, e = 1.0;
        // The call writes through its pointers, so the original radii are saved for the comparison
        // below.
        double ox = rx, oy = ry;
        EEL_ShearEllipseArc(&rx, &ry, &k, &t, &s, &e);
        EXPECT_NEAR(rx, c.rx2, 5e-5);
        EXPECT_NEAR(ry, c.ry2, 5e-5);
        EXPECT_NEAR(t, c.t2, 5e-5);
        EXPECT_NEAR(s, c.s2, 5e-5) << c.ry;
        EXPECT_NEAR(e, c.e2, 5e-5) << c.ry;
        EXPECT_EQ(k, 0.0);
        // Both descriptions name the same end point.
        auto at = [](double a, double b, double sh, double rot, double p) {
            // A point at parameter p: the shear adds sh times y to x first, then the rotation is
            // applied. Swapping the two would describe a different ellipse.
            double ux = a * std::cos(p) + sh * b * std::sin(p), uy = b * std::sin(p);
            return std::pair<double, double>{std::cos(rot) * ux - std::sin(rot) * uy,
                                             std::sin(rot) * ux + std::cos(rot) * uy};
        };
        auto before = at(ox, oy, 0.5, 0.3, 1.0), after = at(rx, ry, 0.0, t, e);
        EXPECT_NEAR(before.first, after.first, 1e-6);
        EXPECT_NEAR(before.second, after.second, 1e-6);
    }
}

#ifdef VX_HAVE_CAIRO

constexpr int kPx = 400;

// The pixels that differ between two grey images, as ImageMagick counts them.
long CompareAE(const std::string& a, const std::string& b) {
    // compare prints its count on stderr, hence the redirection into the pipe; null: drops the
    // difference picture.
    std::string cmd = "compare -metric AE '" + a + "' '" + b + "' null: 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    char buf[128] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    pclose(f);
    buf[n] = 0;
    // No output counts as failure, -1. atof also accepts exponent notation, so 1.2e+04 reads as
    // 12000.
    return n ? long(std::atof(buf)) : -1;
}

// Expects kPx · kPx entries, nonzero for ink. The file is written under a temporary name and
// renamed once closed, so the final name never holds a half-written picture. A failed ASSERT
// leaves only this helper, not the calling test.
void WritePgm(const std::string& path, const std::vector<uint8_t>& ink) {
    const std::string temp = path + ".part";
    FILE* f = fopen(temp.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fprintf(f, "P5\n%d %d\n255\n", kPx, kPx);
    std::vector<uint8_t> grey(ink.size());
    for (size_t i = 0; i < ink.size(); i++) grey[i] = ink[i] ? 0 : 255;
    fwrite(grey.data(), 1, grey.size(), f);
    fclose(f);
    ASSERT_EQ(rename(temp.c_str(), path.c_str()), 0);
}

std::vector<uint8_t> CairoInk(cairo_surface_t* s) {
    // Pending drawing has to be flushed before the pixels are read directly.
    cairo_surface_flush(s);
    std::vector<uint8_t> ink(size_t(kPx) * kPx);
    const uint8_t* data = cairo_image_surface_get_data(s);
    // Rows may be padded, so they are stepped by stride and not by width.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kPx; y++)
        for (int x = 0; x < kPx; x++) ink[size_t(y) * kPx + x] = data[y * stride + x] > 127;
    return ink;
}

bool HaveCompare() { return std::system("compare -version >/dev/null 2>&1") == 0; }

TEST_F(Xform, TurnedPolygonMatchesCairoRotate) {
    if (!HaveCompare()) GTEST_SKIP() << "ImageMagick compare is missing";
    // The outline has no symmetry under quarter turns, so turning the wrong way would give a
    // clearly different picture.
    const EEL_POINT shape[] = {{200, 40}, {340, 120}, {300, 300}, {220, 220}, {80, 280}, {120, 100}};
    const int n = 6;
    EEL_OBJECT* pg = EEL_AllocObject(9);
    auto* pts = static_cast<EEL_POINT*>(RMM_CallocName(n, sizeof(EEL_POINT), VX_HERE));
    memcpy(pts, shape, sizeof shape);
    pg->u.polygon.points = pts;
    pg->u.polygon.pointCount = n;
    EEL_AppendObject(d->root, pg);
    EEL_POINT centre{200, 200};
    EEL_RotateObject(view, pg, &centre, 900, 0);

    // The engine's polygon drawn through the drawing core's device.
    gdi::HDC dc = gdi::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateBitmap(kPx, kPx, 1, 32, nullptr);
    gdi::HGDIOBJ old = gdi::SelectObject(dc, bm);
    gdi::PatBlt(dc, 0, 0, kPx, kPx, gdi::WHITENESS);
    // No outline is drawn: a pen would add ink along the edge that cairo's plain fill does not
    // have.
    gdi::HGDIOBJ oldPen = gdi::SelectObject(dc, gdi::GetStockObject(gdi::NULL_PEN));
    gdi::HGDIOBJ oldBrush = gdi::SelectObject(dc, gdi::GetStockObject(gdi::BLACK_BRUSH));
    gdi::Point q[n];
    for (int i = 0; i < n; i++) q[i] = {pg->u.polygon.points[i].x, pg->u.polygon.points[i].y};
    gdi::Polygon(dc, q, n);
    std::vector<uint8_t> ours(size_t(kPx) * kPx);
    for (int y = 0; y < kPx; y++)
        for (int x = 0; x < kPx; x++) ours[size_t(y) * kPx + x] = gdi::GetPixel(dc, x, y) == 0;
    gdi::SelectObject(dc, oldPen);
    gdi::SelectObject(dc, oldBrush);
    // The bitmap has to leave the device context before it can be deleted.
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(bm);
    gdi::DeleteDC(dc);

    // cairo draws the original under a quarter turn about the same centre; on a page whose
    // y grows downwards the engine's positive angles turn anticlockwise.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kPx, kPx);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // cairo applies the latest transform to points first: the centre goes to the origin, the turn
    // follows, then the centre goes back.
    cairo_translate(cr, 200, 200);
    cairo_rotate(cr, -M_PI / 2);
    cairo_translate(cr, -200, -200);
    cairo_move_to(cr, shape[0].x, shape[0].y);
    for (int i = 1; i < n; i++) cairo_line_to(cr, shape[i].x, shape[i].y);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> theirs = CairoInk(s);
    cairo_surface_destroy(s);

    long ink = 0;
    for (uint8_t v : theirs) ink += v;
    // Two blank pictures would match perfectly; this makes sure there is something to compare.
    ASSERT_GT(ink, 3000);
    std::string a = dir_ + "/ours.pgm", b = dir_ + "/cairo.pgm";
    WritePgm(a, ours);
    WritePgm(b, theirs);
    long ae = CompareAE(a, b);
    ASSERT_GE(ae, 0);
    // Up to 2 percent of the inked pixels may differ, since the two rasterizers can settle edge
    // pixels differently.
    EXPECT_LE(ae, ink / 50) << ae << " of " << ink;
}

TEST_F(Xform, ScaledTurnedEllipseCoversCairosEllipse) {
    EEL_OBJECT* el = EEL_AllocObject(6);
    el->u.ellipse.centre = {0, 0};
    el->u.ellipse.corner = {40 * W, 25 * W};
    el->u.ellipse.rotation = 30000000;
    el->u.ellipse.endAngle = 360000000;
    EEL_AppendObject(d->root, el);
    EEL_POINT o{0, 0};
    // Unequal factors applied to a turned ellipse change its half axes and its rotation together,
    // so all three are read back from the element.
    EEL_ScaleObject(view, el, &o, 2.0, 0.5);
    double rx = double(el->u.ellipse.corner.x - el->u.ellipse.centre.x) / W;
    double ry = double(el->u.ellipse.corner.y - el->u.ellipse.centre.y) / W;
    double t = el->u.ellipse.rotation * 1e-6 * M_PI / 180;

    // Ours: the unit circle under R(t) · diag(rx, ry), as the element is drawn.
    auto fill = [](cairo_t* cr) {
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        // Puts the origin in the middle of the page; the lambda only prepares the context and
        // fills nothing.
        cairo_translate(cr, kPx / 2, kPx / 2);
    };
    cairo_surface_t* s1 = cairo_image_surface_create(CAIRO_FORMAT_A8, kPx, kPx);
    cairo_t* c1 = cairo_create(s1);
    fill(c1);
    cairo_rotate(c1, t);
    cairo_scale(c1, rx, ry);
    cairo_arc(c1, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(c1);
    cairo_destroy(c1);
    // cairo's: the original ellipse (turned 30 degrees) under the scaling matrix.
    cairo_surface_t* s2 = cairo_image_surface_create(CAIRO_FORMAT_A8, kPx, kPx);
    cairo_t* c2 = cairo_create(s2);
    fill(c2);
    // Read from the bottom up: the unit circle becomes 40 by 25, is turned by 30 degrees, and only
    // then scaled by 2 and 0.5. Scaling before the turn would give another ellipse.
    cairo_scale(c2, 2.0, 0.5);
    cairo_rotate(c2, 30 * M_PI / 180);
    cairo_scale(c2, 40, 25);
    cairo_arc(c2, 0, 0, 1, 0, 2 * M_PI);
    cairo_fill(c2);
    cairo_destroy(c2);
    auto a = CairoInk(s1), b = CairoInk(s2);
    cairo_surface_destroy(s1);
    cairo_surface_destroy(s2);
    long both = 0, either = 0;
    for (size_t i = 0; i < a.size(); i++) both += a[i] && b[i], either += a[i] || b[i];
    // The expected area is π · 40 · 25 · 2 · 0.5, about 3140 pixels, so this bound only catches
    // missing drawings.
    ASSERT_GT(either, 1000);
    // Shared ink over combined ink: 1 for identical shapes, lower when either one sticks out.
    EXPECT_GE(double(both) / double(either), 0.98) << both << " / " << either;
}

#endif

} // namespace
