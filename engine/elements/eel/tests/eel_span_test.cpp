// Span walkers: the calls a driver receives for a layer, by what the driver offers, the
// change notices, the elements it cannot take, and long polylines in 16-bit pieces.
#include "../eelint.h"
#include "egf_layer_canvas_fixture.h"
#include "vx/eel_span.h"
#include "vx/rmm.h"

#ifdef VX_HAVE_CAIRO
#include <cairo.h>
#endif

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One callback as the driver saw it. For the two set callbacks code holds the number of parts and
// count the number of points; for a plain polyline or polygon code stays 0 and count is the number
// of points; the other shapes leave both at 0.
struct Call {
    std::string what;
    EEL_OBJECT* element;
    int32_t code;
    uint32_t count;
};

struct Recorder {
    std::vector<Call> calls;
    // Points of every polyline call laid end to end, whatever element they came from, so a test
    // that reads them by index must put just one polyline in the layer.
    std::vector<EEL_POINT> polylinePoints;
    std::vector<int32_t> notes;
    // Takes the element from the context at the moment of the call, so the counts per element hold
    // only if the walker has set c->element before it calls the driver.
    void Add(SpanContext* c, const char* what, int32_t code = 0, uint32_t count = 0) {
        calls.push_back({what, c->element, code, count});
    }
    size_t Count(const char* what, EEL_OBJECT* e) const {
        size_t n = 0;
        for (const Call& c : calls) n += c.what == what && c.element == e;
        return n;
    }
};

// The callbacks capture nothing and reach their state through c->user, so a test that uses Minimal
// or Rich must pass a Recorder as the third argument of EEL_SpanLayer; another type there would be
// misread by this cast.
Recorder& R(SpanContext* c) { return *static_cast<Recorder*>(c->user); }

// The value-initialised struct leaves every callback but notify and segment null, which is how a
// driver says that it does not take a shape; the walker then has to break shapes into segments.
SpanCallbacks Minimal() {
    SpanCallbacks cb{};
    cb.notify = [](SpanContext* c, int32_t code) {
        R(c).notes.push_back(code);
        return 0;
    };
    cb.segment = [](SpanContext* c, int32_t, int32_t, int32_t, int32_t) {
        R(c).Add(c, "segment");
        return 0;
    };
    return cb;
}

// Starts from Minimal so that notify and segment stay set: plain lines have no callback of their
// own here and still arrive as segments.
SpanCallbacks Rich() {
    SpanCallbacks cb = Minimal();
    cb.arrow = [](SpanContext* c, const EEL_POINT*, EEL_MEAS, int32_t, int32_t, int32_t, uint32_t, uint32_t) {
        R(c).Add(c, "arrow");
        return 0;
    };
    cb.polyline = [](SpanContext* c, const EEL_POINT* p, uint16_t n) {
        R(c).Add(c, "polyline", 0, n);
        R(c).polylinePoints.insert(R(c).polylinePoints.end(), p, p + n);
        return 0;
    };
    cb.polygon = [](SpanContext* c, const EEL_POINT*, uint16_t n) {
        R(c).Add(c, "polygon", 0, n);
        return 0;
    };
    cb.polygonSet = [](SpanContext* c, const EEL_POINT*, uint16_t total, const uint16_t*, uint16_t parts) {
        R(c).Add(c, "polygonSet", parts, total);
        return 0;
    };
    cb.polylineSet = [](SpanContext* c, const EEL_POINT*, uint16_t total, const uint16_t*, uint16_t parts) {
        R(c).Add(c, "polylineSet", parts, total);
        return 0;
    };
    cb.arc = [](SpanContext* c, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
        R(c).Add(c, "arc");
        return 0;
    };
    cb.ellipse = [](SpanContext* c, int32_t, int32_t, int32_t, int32_t, int32_t) {
        R(c).Add(c, "ellipse");
        return 0;
    };
    cb.text = [](SpanContext* c, int32_t, int32_t, const char*) {
        R(c).Add(c, "text");
        return 0;
    };
    return cb;
}

class Span : public LayerCanvasTest<160, 120> {
protected:
    void SetUp() override {
        DocTest::SetUp();
        OpenCanvas(1.0);
    }
    // Shapes are given in display pixels and turned into work units through the map, so the tests'
    // numbers can be read as places on the 160 by 120 canvas.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return out;
    }
    // Line style 0 is set here; a test that wants another must set it after this call and before
    // the walk. Elements go to the end of the root group, so the order of building is the order of
    // the layer.
    EEL_OBJECT* Line(int x1, int y1, int x2, int y2) {
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
        l->u.line.start = At(x1, y1), l->u.line.end = At(x2, y2);
        l->u.line.line.lineStyle = 0;
        EEL_AppendObject(d->root, l);
        return l;
    }
    EEL_OBJECT* Polyline(std::vector<EEL_POINT> pts, uint32_t style = 0) {
        EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYLINE);
        p->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), VX_HERE));
        std::copy(pts.begin(), pts.end(), p->u.polyline.points);
        p->u.polyline.pointCount = uint32_t(pts.size());
        p->u.polyline.line.lineStyle = style;
        EEL_AppendObject(d->root, p);
        return p;
    }
    // The entries of parts are the points in each part and must add up to pts.size(), as 3, 3, 3
    // does for nine points; an empty list leaves the part fields as EEL_AllocObject set them. A
    // closed polygon has the lowest bit of curveFlags set.
    EEL_OBJECT* Polygon(std::vector<EEL_POINT> pts, std::vector<uint16_t> parts, bool closed) {
        EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYGON);
        p->u.polygon.points = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), VX_HERE));
        std::copy(pts.begin(), pts.end(), p->u.polygon.points);
        p->u.polygon.pointCount = uint32_t(pts.size());
        p->u.polygon.curveFlags = closed ? 1 : 0;
        p->u.polygon.area.lineStyle = 0;
        p->u.polygon.hatchStyle = 0;
        if (!parts.empty()) {
            p->u.polygon.partSizes = static_cast<uint16_t*>(RMM_CallocName(parts.size(), sizeof(uint16_t), VX_HERE));
            std::copy(parts.begin(), parts.end(), p->u.polygon.partSizes);
            p->u.polygon.partCount = uint32_t(parts.size());
        }
        EEL_AppendObject(d->root, p);
        return p;
    }
};

// With segment as the one drawing callback, the counts follow from the geometry: n - 1 for an open
// run and n for a closed one, summed over the parts. Five points give 4, the triangle 3, the open
// polygon of four points 3 and the three closed triangles 9.
TEST_F(Span, SegmentsOnlyDriverGetsEveryShapeAsSegments) {
    EEL_OBJECT* line = Line(10, 10, 100, 10);
    EEL_OBJECT* pl = Polyline({At(10, 20), At(30, 25), At(50, 20), At(70, 30), At(90, 20)});
    EEL_OBJECT* tri = Polygon({At(10, 40), At(40, 40), At(25, 60)}, {}, true);
    EEL_OBJECT* open = Polygon({At(60, 40), At(90, 40), At(75, 60), At(60, 50)}, {}, false);
    EEL_OBJECT* parts = Polygon({At(100, 40), At(120, 40), At(110, 50), At(100, 60), At(120, 60), At(110, 70),
                                 At(130, 40), At(150, 40), At(140, 50)},
                                {3, 3, 3}, true);
    EEL_OBJECT* ell = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    ell->u.ellipse.centre = At(40, 90), ell->u.ellipse.corner = At(60, 100);
    EEL_AppendObject(d->root, ell);
    // The walker cannot take a dimension. It is appended last so that its notice comes just before
    // the one that ends the walk.
    EEL_OBJECT* dim = EEL_AllocObject(EEL_TYPE_DIMENSION);
    EEL_AppendObject(d->root, dim);
    Recorder r;
    SpanCallbacks cb = Minimal();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &r, nullptr), 0);
    EXPECT_EQ(r.Count("segment", line), 1u);
    EXPECT_EQ(r.Count("segment", pl), 4u);
    EXPECT_EQ(r.Count("segment", tri), 3u);
    EXPECT_EQ(r.Count("segment", open), 3u);
    EXPECT_EQ(r.Count("segment", parts), 9u);
    EXPECT_GT(r.Count("segment", ell), 8u);
    ASSERT_GE(r.notes.size(), 3u);
    EXPECT_EQ(r.notes.front(), SPAN_BEGIN);
    EXPECT_EQ(r.notes[r.notes.size() - 2], SPAN_SKIPPED);
    EXPECT_EQ(r.notes.back(), SPAN_END);
    // A driver with no callbacks at all is refused with -1, even for a layer that has just been
    // walked with success.
    SpanCallbacks none{};
    EXPECT_EQ(EEL_SpanLayer(layer, &none, &r, nullptr), -1);
}

TEST_F(Span, RichDriverGetsOneCallPerElementAndNoticesOnce) {
    EEL_OBJECT* a = Line(10, 10, 100, 10);
    EEL_OBJECT* b = Line(10, 20, 100, 20);
    EEL_OBJECT* pl = Polyline({At(10, 20), At(30, 25), At(50, 20)});
    EEL_OBJECT* tri = Polygon({At(10, 40), At(40, 40), At(25, 60)}, {}, true);
    EEL_OBJECT* parts = Polygon({At(100, 40), At(120, 40), At(110, 50), At(100, 60), At(120, 60), At(110, 70)}, {3, 3},
                                true);
    EEL_OBJECT* ell = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    EEL_AppendObject(d->root, ell);
    // Same corners as tri, but flagged EEL_FLAGS_MSK: it must reach the driver through no callback
    // at all, which the loop over all calls checks.
    EEL_OBJECT* mask = Polygon({At(10, 40), At(40, 40), At(25, 60)}, {}, true);
    mask->flags |= EEL_FLAGS_MSK;
    EEL_OBJECT* text = EEL_AllocObject(EEL_TYPE_TEXT);
    text->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 200.0};
    text->u.text.parms.width = {MPL_UNIT_TWIPS, 0, 100.0};
    text->u.text.text = static_cast<char*>(RMM_CallocName(4, 1, VX_HERE));
    strcpy(text->u.text.text, "Tov");
    EEL_AppendObject(d->root, text);
    Recorder r;
    SpanCallbacks cb = Rich();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &r, nullptr), 0);
    EXPECT_EQ(r.Count("text", text), 1u);
    EXPECT_EQ(r.Count("segment", text), 0u);
    EXPECT_EQ(r.Count("segment", a) + r.Count("segment", b), 2u);
    EXPECT_EQ(r.Count("polyline", pl), 1u);
    EXPECT_EQ(r.Count("polygon", tri), 1u);
    EXPECT_EQ(r.Count("polygonSet", parts), 1u);
    EXPECT_EQ(r.Count("ellipse", ell), 1u);
    for (const Call& c : r.calls) EXPECT_NE(c.element, mask) << c.what;
    size_t lineNotes = 0;
    for (int32_t n : r.notes) lineNotes += n == SPAN_LINE_CHANGED;
    EXPECT_LE(lineNotes, 4u);   // the two equal lines share one
    for (int32_t n : r.notes) EXPECT_NE(n, SPAN_SKIPPED);
}

// 70000 points are more than the callback's uint16_t count can say. The first piece takes 65535
// points, index 0 to 65534; the second starts again at 65534 and takes 4466, so 65535 + 4466 =
// 70001 points arrive.
TEST_F(Span, LongPolylinesArriveWholeInPieces) {
    std::vector<EEL_POINT> pts(70000);
    // x grows by 16 with each point, so a lost, repeated or misplaced point shows in x alone; the
    // largest, 69999 * 16 = 1119984, fits an int32_t.
    for (size_t i = 0; i < pts.size(); ++i) pts[i] = EEL_POINT{int32_t(i) * 16, int32_t(i % 7) * 16};
    EEL_OBJECT* pl = Polyline(pts);
    Recorder r;
    SpanCallbacks cb = Rich();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &r, nullptr), 0);
    ASSERT_EQ(r.Count("polyline", pl), 2u);
    // Pieces share their ends: every point arrives, the joint twice.
    ASSERT_EQ(r.polylinePoints.size(), pts.size() + 1);
    EXPECT_EQ(r.calls[0].count, 65535u);
    for (size_t i = 0, k = 0; i < r.polylinePoints.size(); ++i) {
        // Recorded index 65535 is the joint sent a second time; k stands still for it, so both
        // lists line up again behind it.
        if (i == 65535) continue;
        EXPECT_EQ(r.polylinePoints[i].x, pts[k].x);
        ++k;
    }
    // Only segments: n - 1 of them.
    Recorder s;
    SpanCallbacks minimal = Minimal();
    ASSERT_EQ(EEL_SpanLayer(layer, &minimal, &s, nullptr), 0);
    EXPECT_EQ(s.Count("segment", pl), pts.size() - 1);
}

} // namespace

namespace {

TEST_F(Span, OwnDashingSendsTheVisiblePieces) {
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    int32_t style = 0;
    // Takes the first record that has two lengths or more and a positive id, and that the lookup
    // by style itself returns; a record hidden behind another of the same id would leave the line
    // dashed with a different pattern.
    for (CFG_DashRecord* p = table; p && !style; p = p->next)
        if (p->count >= 2 && p->id > 0 && EGF_GetDashRecordByStyle(table, p->id) == p) style = p->id;
    if (!style) {
        // A style of its own: 8 pixels on, 8 off.
        CFG_DashRecord* r = EGF_CreateDashRecord();
        ASSERT_NE(r, nullptr);
        r->id = style = 77;
        r->count = 2;
        r->lengths[0] = 8.0;
        r->lengths[1] = -8.0;
        r->unit = MPL_UNIT_PIXELS;
        if (table) EGF_AppendDashRecord(table, r);
        else d->dashTable = r;
    }
    EEL_OBJECT* l = Line(10, 10, 150, 10);
    l->u.line.line.lineStyle = uint32_t(style);
    Recorder own;
    SpanCallbacks cb = Minimal();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &own, nullptr), 0);
    // The line is 140 pixels long; with the record of 8 on and 8 off a period is 16 pixels, so it
    // falls into about nine dashes.
    EXPECT_GT(own.Count("segment", l), 1u);
    SpanCaps caps{0, 0, 1, 0};   // the driver draws line styles itself
    Recorder theirs;
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &theirs, &caps), 0);
    EXPECT_EQ(theirs.Count("segment", l), 1u);
}


#ifdef VX_HAVE_CAIRO

struct Segments {
    // x1, y1, x2, y2 in work units, as the walker sends them; they are turned into pixels only
    // when they are drawn.
    std::vector<std::array<int32_t, 4>> all;
};

// The layer as a driver of segments alone sees it, drawn by cairo one pixel wide, beside the
// drawing core's picture of the same layer. The text's area is left out (its glyph outlines
// stand for filled letters); ink counts as shared within a pixel, since two rasterisers of
// one-pixel lines round diagonal steps apart. The own dashing starts the pattern afresh on
// every segment where the core runs it on, so the dashed polyline costs a little.
TEST_F(Span, SegmentsCoverTheDrawingCoresPicture) {
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    CFG_DashRecord* dash = EGF_CreateDashRecord();
    ASSERT_NE(dash, nullptr);
    dash->id = 78;
    dash->count = 2;
    dash->lengths[0] = 6.0;
    dash->lengths[1] = -4.0;
    dash->unit = MPL_UNIT_PIXELS;
    if (table) EGF_AppendDashRecord(table, dash);
    else d->dashTable = dash;
    std::vector<EEL_OBJECT*> all;
    all.push_back(Line(10, 10, 150, 14));
    all.push_back(Polyline({At(10, 24), At(40, 34), At(70, 24), At(100, 40), At(150, 26)}, 78));
    all.push_back(Polygon({At(10, 50), At(50, 50), At(30, 80)}, {}, true));
    all.push_back(Polygon({At(60, 50), At(80, 50), At(70, 62), At(60, 66), At(80, 66), At(70, 78), At(90, 50),
                           At(110, 50), At(100, 70)},
                          {3, 3, 3}, true));
    EEL_OBJECT* ell = EEL_AllocObject(EEL_TYPE_ELLIPSE);
    ell->u.ellipse.centre = At(40, 100), ell->u.ellipse.corner = At(70, 112);
    EEL_AppendObject(d->root, ell);
    all.push_back(ell);
    EEL_OBJECT* text = EEL_AllocObject(EEL_TYPE_TEXT);
    text->u.text.parms.height = {MPL_UNIT_PIXELS, 0, 12.0};
    text->u.text.parms.width = {MPL_UNIT_PIXELS, 0, 8.0};
    text->u.text.anchor = At(100, 100);
    text->u.text.text = static_cast<char*>(RMM_CallocName(5, 1, VX_HERE));
    strcpy(text->u.text.text, "Tova");
    EEL_AppendObject(d->root, text);
    all.push_back(text);
    EEL_OBJECT* dim = EEL_AllocObject(EEL_TYPE_DIMENSION);
    EEL_AppendObject(d->root, dim);
    for (EEL_OBJECT* e : all) EEL_CalcObjectMer(map, e);

    Segments got;
    SpanCallbacks cb{};
    cb.segment = [](SpanContext* c, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        if (c->element->type != EEL_TYPE_TEXT) static_cast<Segments*>(c->user)->all.push_back({x1, y1, x2, y2});
        return 0;
    };
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &got, nullptr), 0);
    // Undashed, the line, the polyline and the two polygons give 1 + 4 + 3 + 9 = 17 segments, so
    // passing 20 needs the dashes or the ellipse as well.
    ASSERT_GT(got.all.size(), 20u);

    EEL_DrwLayer(&gui, nullptr, layer, &dsp);
    constexpr int W = 160, H = 120;
    // The text's area is left out of both pictures.
    EEL_MER tm = text->u.text.mer;
    MPL_Point lo{tm.x1, tm.y1}, hi{tm.x2, tm.y2}, dlo{}, dhi{};
    MPL_PT_XWORKtoDISP(&lo, &dlo, map);
    MPL_PT_XWORKtoDISP(&hi, &dhi, map);
    // The map may swap the order of the corners, so the smaller and larger of each pair are taken;
    // a margin of one pixel allows for rounding at the edges.
    auto inText = [&](int x, int y) {
        return x >= std::min(dlo.x, dhi.x) - 1 && x <= std::max(dlo.x, dhi.x) + 1 && y >= std::min(dlo.y, dhi.y) - 1 &&
               y <= std::max(dlo.y, dhi.y) + 1;
    };
    std::vector<uint8_t> core(size_t(W) * H), walked(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) core[size_t(y) * W + x] = !inText(x, y) && os::gdi::GetPixel(dc, x, y) != 0xFFFFFF;

    cairo_surface_t* cs = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t* cr = cairo_create(cs);
    // Without antialiasing a pixel of the mask is either 0 or 255, so the comparison with 127
    // further down has no grey values to decide on.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
    for (const auto& sg : got.all) {
        MPL_Point a{sg[0], sg[1]}, b{sg[2], sg[3]}, da{}, db{};
        MPL_PT_XWORKtoDISP(&a, &da, map);
        MPL_PT_XWORKtoDISP(&b, &db, map);
        // Half a pixel puts the line on pixel centres; on whole coordinates a line one pixel wide
        // would straddle two rows or columns.
        cairo_move_to(cr, da.x + 0.5, da.y + 0.5);
        cairo_line_to(cr, db.x + 0.5, db.y + 0.5);
    }
    cairo_stroke(cr);
    cairo_surface_flush(cs);
    const unsigned char* px = cairo_image_surface_get_data(cs);
    int stride = cairo_image_surface_get_stride(cs);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) walked[size_t(y) * W + x] = !inText(x, y) && px[y * stride + x] > 127;
    cairo_destroy(cr);
    cairo_surface_destroy(cs);

    // Ink of one picture counts as shared when the other has ink within a pixel of it.
    auto near = [&](const std::vector<uint8_t>& v, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                int nx = x + dx, ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < W && ny < H && v[size_t(ny) * W + nx]) return true;
            }
        return false;
    };
    size_t inkCore = 0, inkWalked = 0, shared = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bool c = core[size_t(y) * W + x], w = walked[size_t(y) * W + x];
            inkCore += c, inkWalked += w;
            // Every ink pixel of either picture counts once when it is matched, so equal pictures
            // give 1.0. With 500 and 520 ink pixels, of which 10 and 15 have no partner, (490 +
            // 505) / 1020 is about 0.975 and passes.
            shared += (c && near(walked, x, y)) + (w && near(core, x, y));
        }
    // Guards against two blank pictures, and keeps the divisor below away from zero.
    ASSERT_GT(inkCore, 300u);
    double iou = double(shared) / double(inkCore + inkWalked);
    EXPECT_GE(iou, 0.97) << "core " << inkCore << " walked " << inkWalked;
}

#endif

} // namespace
