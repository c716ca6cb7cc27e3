// Span walkers: the calls a driver receives for a layer, by what the driver offers, the
// change notices, the elements it cannot take, and long polylines in 16-bit pieces.
#include "../eelint.h"
#include "egf_layer_canvas_fixture.h"
#include "vx/eel_span.h"
#include "vx/rmm.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// One entry per drawing callback. For the set callbacks code holds the number of parts and count
// the total of points; for polyline and polygon code stays 0.
struct Call {
    std::string what;
    EEL_OBJECT* element;
    int32_t code;
    uint32_t count;
};

// Collects what one walk delivers, in order of arrival. Notices go to notes and never into calls,
// so counting drawing calls is not disturbed by them.
struct Recorder {
    std::vector<Call> calls;
    std::vector<EEL_POINT> polylinePoints;
    std::vector<int32_t> notes;
    // Reads the element from the context at the moment of the call, which is what lets a test tie
    // each call to the shape that caused it.
    void Add(SpanContext* c, const char* what, int32_t code = 0, uint32_t count = 0) {
        calls.push_back({what, c->element, code, count});
    }
    // Both the name and the element pointer must match, so two shapes with equal coordinates are
    // still counted apart. The comparison adds 0 or 1.
    size_t Count(const char* what, EEL_OBJECT* e) const {
        size_t n = 0;
        for (const Call& c : calls) n += c.what == what && c.element == e;
        return n;
    }
};

// The cast is unchecked: every walk in these tests must be given a Recorder as its user pointer,
// since all callbacks write through here.
Recorder& R(SpanContext* c) { return *static_cast<Recorder*>(c->user); }

// The weakest driver used for drawing. Value-initialising leaves the other callbacks unset, and
// that absence is what makes the walker break shapes down into segments.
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

// Adds the higher-level callbacks on top of Minimal, so segment stays on offer too; plain lines
// still arrive through it.
SpanCallbacks Rich() {
    SpanCallbacks cb = Minimal();
    cb.arrow = [](SpanContext* c, const EEL_POINT*, EEL_MEAS, int32_t, int32_t, int32_t, uint32_t, uint32_t) {
        R(c).Add(c, "arrow");
        return 0;
    };
    cb.polyline = [](SpanContext* c, const EEL_POINT* p, uint16_t n) {
        R(c).Add(c, "polyline", 0, n);
        // Points are appended across calls, so the pieces of one long polyline end up back to back
        // and can be compared with the source after the walk.
        R(c).polylinePoints.insert(R(c).polylinePoints.end(), p, p + n);
        return 0;
    };
    cb.polygon = [](SpanContext* c, const EEL_POINT*, uint16_t n) {
        R(c).Add(c, "polygon", 0, n);
        return 0;
    };
    cb.polygonSet = [](SpanContext* c, const EEL_POINT*, uint16_t total, const uint16_t*, uint16_t parts) {
        // The number of parts is stored in code and the point total in count, so the two must not
        // be swapped when reading a Call.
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
    // Lets the tests place shapes in display pixels of the 160 by 120 canvas, while the elements
    // store extended work units of the current map.
    EEL_POINT At(int32_t x, int32_t y) const {
        MPL_Point in{x, y}, out{};
        MPL_PT_DISPtoXWORK(&in, &out, map);
        return out;
    }
    EEL_OBJECT* Line(int x1, int y1, int x2, int y2) {
        EEL_OBJECT* l = EEL_AllocObject(EEL_TYPE_LINE);
        l->u.line.start = At(x1, y1), l->u.line.end = At(x2, y2);
        l->u.line.line.lineStyle = 0;
        EEL_AppendObject(d->root, l);
        return l;
    }
    // Takes points already in extended work units. They are copied into RMM memory held by the
    // element, so the caller's vector may go away.
    EEL_OBJECT* Polyline(std::vector<EEL_POINT> pts, uint32_t style = 0) {
        EEL_OBJECT* p = EEL_AllocObject(EEL_TYPE_POLYLINE);
        p->u.polyline.points = static_cast<EEL_POINT*>(RMM_CallocName(pts.size(), sizeof(EEL_POINT), VX_HERE));
        std::copy(pts.begin(), pts.end(), p->u.polyline.points);
        p->u.polyline.pointCount = uint32_t(pts.size());
        p->u.polyline.line.lineStyle = style;
        EEL_AppendObject(d->root, p);
        return p;
    }
    // An empty parts list leaves partSizes unset and means a single outline. Otherwise the sizes
    // must add up to the number of points, as 3 + 3 + 3 does for nine; nothing here checks that.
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
    // Appended last on purpose: the notes are checked from the end, where its skip notice must
    // stand directly before SPAN_END.
    EEL_OBJECT* dim = EEL_AllocObject(EEL_TYPE_DIMENSION);
    EEL_AppendObject(d->root, dim);
    Recorder r;
    SpanCallbacks cb = Minimal();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &r, nullptr), 0);
    EXPECT_EQ(r.Count("segment", line), 1u);
    EXPECT_EQ(r.Count("segment", pl), 4u);
    // Closing adds the segment back to the start, so three points give 3 segments. The open
    // outline below needs four points for the same 3.
    EXPECT_EQ(r.Count("segment", tri), 3u);
    EXPECT_EQ(r.Count("segment", open), 3u);
    // Each triangle closes on itself, 3 times 3 segments, and no segment joins one part to the
    // next.
    EXPECT_EQ(r.Count("segment", parts), 9u);
    // Only a lower bound, because the number of segments that approximate the curve is not part of
    // what is tested.
    EXPECT_GT(r.Count("segment", ell), 8u);
    // Fatal on failure, since the index size() - 2 below would wrap around on a shorter list.
    ASSERT_GE(r.notes.size(), 3u);
    EXPECT_EQ(r.notes.front(), SPAN_BEGIN);
    EXPECT_EQ(r.notes[r.notes.size() - 2], SPAN_SKIPPED);
    EXPECT_EQ(r.notes.back(), SPAN_END);
    // With no callback at all the walk must report -1 instead of succeeding without output.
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
    // Same outline as tri, but a separate element, so a call made for it cannot be mistaken for
    // one made for tri.
    EEL_OBJECT* mask = Polygon({At(10, 40), At(40, 40), At(25, 60)}, {}, true);
    mask->flags |= EEL_FLAGS_MSK;
    EEL_OBJECT* text = EEL_AllocObject(EEL_TYPE_TEXT);
    text->u.text.parms.height = {MPL_UNIT_TWIPS, 0, 200.0};
    text->u.text.parms.width = {MPL_UNIT_TWIPS, 0, 100.0};
    // Four bytes: the three letters and the terminating zero that strcpy writes.
    text->u.text.text = static_cast<char*>(RMM_CallocName(4, 1, VX_HERE));
    strcpy(text->u.text.text, "Tov");
    EEL_AppendObject(d->root, text);
    Recorder r;
    SpanCallbacks cb = Rich();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &r, nullptr), 0);
    EXPECT_EQ(r.Count("text", text), 1u);
    EXPECT_EQ(r.Count("segment", text), 0u);
    // There is no callback for a single line in Rich, so each of the two lines comes as one
    // segment.
    EXPECT_EQ(r.Count("segment", a) + r.Count("segment", b), 2u);
    EXPECT_EQ(r.Count("polyline", pl), 1u);
    EXPECT_EQ(r.Count("polygon", tri), 1u);
    EXPECT_EQ(r.Count("polygonSet", parts), 1u);
    EXPECT_EQ(r.Count("ellipse", ell), 1u);
    for (const Call& c : r.calls) EXPECT_NE(c.element, mask) << c.what;
    size_t lineNotes = 0;
    for (int32_t n : r.notes) lineNotes += n == SPAN_LINE_CHANGED;
    EXPECT_LE(lineNotes, 4u);   // the two equal lines share one
    // Unlike the dimension in the test above, nothing in this layer may be reported as skipped;
    // the masked polygon is passed over without a notice.
    for (int32_t n : r.notes) EXPECT_NE(n, SPAN_SKIPPED);
}

TEST_F(Span, LongPolylinesArriveWholeInPieces) {
    std::vector<EEL_POINT> pts(70000);
    // x grows by 16 with each point and never repeats, so comparing x alone reveals a lost,
    // doubled or misplaced point.
    for (size_t i = 0; i < pts.size(); ++i) pts[i] = EEL_POINT{int32_t(i) * 16, int32_t(i % 7) * 16};
    EEL_OBJECT* pl = Polyline(pts);
    Recorder r;
    SpanCallbacks cb = Rich();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &r, nullptr), 0);
    // The callback's count is 16 bits wide and ends at 65535. The first piece takes points 0 to
    // 65534, the second starts again at 65534 and carries the remaining 4466, which makes 70001 in
    // all.
    ASSERT_EQ(r.Count("polyline", pl), 2u);
    // Pieces share their ends: every point arrives, the joint twice.
    ASSERT_EQ(r.polylinePoints.size(), pts.size() + 1);
    EXPECT_EQ(r.calls[0].count, 65535u);
    for (size_t i = 0, k = 0; i < r.polylinePoints.size(); ++i) {
        // Index 65535 is the first point of the second piece and repeats point 65534. Skipping it
        // without advancing k keeps both lists in step.
        if (i == 65535) continue;
        EXPECT_EQ(r.polylinePoints[i].x, pts[k].x);
        ++k;
    }
    // Only segments: n - 1 of them.
    Recorder s;
    SpanCallbacks minimal = Minimal();
    ASSERT_EQ(EEL_SpanLayer(layer, &minimal, &s, nullptr), 0);
    // The shared joint must not add a segment here: 70000 points give exactly 69999.
    EXPECT_EQ(s.Count("segment", pl), pts.size() - 1);
}

} // namespace

namespace {

TEST_F(Span, OwnDashingSendsTheVisiblePieces) {
    auto* table = static_cast<CFG_DashRecord*>(d->dashTable);
    int32_t style = 0;
    // Looks for the first usable style already in the document. The lookup by id must return this
    // very record, otherwise the line would be dashed by another one with the same id.
    for (CFG_DashRecord* p = table; p && !style; p = p->next)
        if (p->count >= 2 && p->id > 0 && EGF_GetDashRecordByStyle(table, p->id) == p) style = p->id;
    if (!style) {
        // A style of its own: 8 pixels on, 8 off.
        CFG_DashRecord* r = EGF_CreateDashRecord();
        ASSERT_NE(r, nullptr);
        r->id = style = 77;
        r->count = 2;
        // A positive length is drawn and a negative one is a gap, so the pattern repeats every 16
        // pixels.
        r->lengths[0] = 8.0;
        r->lengths[1] = -8.0;
        r->unit = MPL_UNIT_PIXELS;
        // The document may have no dash table yet; then this record becomes its head.
        if (table) EGF_AppendDashRecord(table, r);
        else d->dashTable = r;
    }
    EEL_OBJECT* l = Line(10, 10, 150, 10);
    l->u.line.line.lineStyle = uint32_t(style);
    Recorder own;
    SpanCallbacks cb = Minimal();
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &own, nullptr), 0);
    // Without caps the walker does the dashing and each visible dash is a segment. The exact
    // number depends on the style found above, so only more than one is required.
    EXPECT_GT(own.Count("segment", l), 1u);
    SpanCaps caps{0, 0, 1, 0};   // the driver draws line styles itself
    Recorder theirs;
    ASSERT_EQ(EEL_SpanLayer(layer, &cb, &theirs, &caps), 0);
    // The same callbacks and the same line as before; only the caps differ, and the line now
    // arrives undivided.
    EXPECT_EQ(theirs.Count("segment", l), 1u);
}

} // namespace
