// Span walkers: an edit layer's elements as a stream of driver calls with the graphics state,
// its change notices and the fallbacks down to single segments, with own dashing, own
// hatching and glyph outlines for drivers that cannot draw those.
#include "eelint.h"

#include "vx/eel_span.h"
#include "vx/egf_draw.h"
#include "vx/egf_shapes.h"
#include "vx/fnt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "vx/alloc_guard.h"

namespace {

// Drives a caller's callbacks through one layer: EEL_SpanLayer fills a Walk and starts the
// enumeration, Dispatch receives the elements and Element sends each to the routine for its type.
// Such a routine first stores the element's attributes in the shared SpanState, where changed
// values raise bits, and Flush turns those bits into notices before anything is drawn with them. A
// shape callback returns 0 when it has taken the shape; another answer, or a missing callback,
// makes the walker try a simpler form, down to the segment callback. Groups and formatted text
// re-enter the enumeration with the same Walk.
constexpr uint32_t kFilter = 0x7A3D;
constexpr uint32_t kMaxCount = 65535;   // the drivers' point counts are 16-bit
// Bits of SpanContext::changes, one for each kind of notice Flush can send. Set raises them and
// several changes of one kind merge into a single notice.
enum : uint32_t { kLine = 1, kArea = 2, kText = 4, kPen = 8, kKind = 16 };

// The state of one traversal. The context is the part callbacks see; the rest is reached from it
// through W, so ctx has to stay the first member.
struct Walk {
    SpanContext ctx{};
    // Mirrors what the driver has been told. It starts zeroed, so an attribute that is zero in the
    // first element raises no notice, and a driver has to begin from zeros as well.
    SpanState state{};
    const SpanCallbacks* cb = nullptr;
    CFG_DashRecord* dashes = nullptr;
    HatchPattern* hatches = nullptr;
    // The object given to EEL_SpanLayer, handed on as first argument to nested enumerations and to
    // the formatted-text query.
    void* first = nullptr;
};

// Valid only for a context that lies inside a Walk, as the one passed to the callbacks and queries
// does; a copied context would give a wrong address.
Walk& W(SpanContext* c) { return *reinterpret_cast<Walk*>(c); }

void Notify(Walk& w, int32_t code) {
    if (w.cb->notify) w.cb->notify(&w.ctx, code);
}

// Sends the pending notices in a fixed order: line, area, text, pen, kind. The bits are taken and
// cleared before the first call, and they are cleared even when the driver has no notify callback,
// so old changes do not pile up. Drawing code calls this after its last Set and before the shape
// call; otherwise the driver would draw with the previous attributes.
void Flush(Walk& w) {
    uint32_t m = w.ctx.changes;
    w.ctx.changes = 0;
    if (!w.cb->notify) return;
    if (m & kLine) Notify(w, SPAN_LINE_CHANGED);
    if (m & kArea) Notify(w, SPAN_AREA_CHANGED);
    if (m & kText) Notify(w, SPAN_TEXT_CHANGED);
    if (m & kPen) Notify(w, SPAN_PEN_CHANGED);
    if (m & kKind) Notify(w, SPAN_KIND_CHANGED);
}

// Compares bytes, not values: for a double, 0.0 and -0.0 count as different and merely cause an
// extra notice. Types with padding do not belong here, which is why measures go through SetMeas.
template <class T> void Set(Walk& w, T& field, const T& v, uint32_t bit) {
    if (memcmp(&field, &v, sizeof(T)) != 0) {
        field = v;
        w.ctx.changes |= bit;
    }
}
// Compares unit and value alone, so differing pad contents raise no notice, and stores the pad as
// zero. The same length in another unit counts as a change.
void SetMeas(Walk& w, EEL_MEAS& field, const EEL_MEAS& v, uint32_t bit) {
    if (field.unit != v.unit || field.value != v.value) {
        field.unit = v.unit;
        field.pad = 0;
        field.value = v.value;
        w.ctx.changes |= bit;
    }
}

// A driver that declares elementColours gets the stored colour as it is. For the others it is
// resolved here against the element's CAD layer, so state comparisons work on resolved colours.
uint32_t Colour(Walk& w, const EEL_OBJECT* e, uint32_t colour) {
    if (w.ctx.caps && w.ctx.caps->elementColours) return colour;
    return EGF_ResolveColour(colour, EEL_GetObjectCadLayer(w.ctx.edit, e));
}

// Style 0 needs no dashing. Without a caps record the driver counts as unable, so the walker
// dashes the lines itself.
bool OwnDashing(const Walk& w, uint32_t style) { return !(w.ctx.caps && w.ctx.caps->lineStyles) && style != 0; }
// Both 0 and 0xFFFFFFFF mean that there is nothing to hatch; for other numbers a missing caps
// record leaves the hatching to the walker.
bool OwnHatching(const Walk& w, uint32_t hatch) { return !(w.ctx.caps && w.ctx.caps->hatches) && hatch > 0 && hatch != 0xFFFFFFFFu; }

// Calls the callback without a test because EEL_SpanLayer refuses a callback table that has no
// segment entry. Its result is not looked at, there being no simpler form to fall back to.
void Segment(Walk& w, const EEL_POINT& a, const EEL_POINT& b) { w.cb->segment(&w.ctx, a.x, a.y, b.x, b.y); }

void Segments(Walk& w, const EEL_POINT* p, uint32_t n) {
    for (uint32_t i = 0; i + 1 < n; ++i) Segment(w, p[i], p[i + 1]);
}

// A polyline through slot 3 in pieces of at most 65,535 points that share their ends; the
// rest as segments from the piece slot 3 declined.
void Polyline(Walk& w, const EEL_POINT* p, uint32_t n) {
    if (n < 2) return;
    uint32_t at = 0;
    if (w.cb->polyline) {
        while (at + 1 < n) {
            uint32_t count = std::min(n - at, kMaxCount);
            if (w.cb->polyline(&w.ctx, p + at, uint16_t(count)) != 0) break;
            // The last point of a piece is also the first of the next. With 70,000 points the
            // first call takes 0 to 65,534, the next starts at 65,534 with 4,466 points, and at
            // ends at 69,999, which finishes the loop.
            at += count - 1;
        }
        if (at + 1 >= n) return;
    }
    Segments(w, p + at, n - at);
}

// Slot 4; else a polyline and the closing segment; else every edge and the closing one.
void ClosedPolygon(Walk& w, const EEL_POINT* p, uint32_t n) {
    if (n < 3) return;
    // The count is tested before the call because the cast to 16 bits would otherwise cut it. A
    // larger polygon goes straight to Polyline, which can split it.
    if (w.cb->polygon && n <= kMaxCount && w.cb->polygon(&w.ctx, p, uint16_t(n)) == 0) return;
    Polyline(w, p, n);
    Segment(w, p[0], p[n - 1]);
}

// The visible pieces of the outline, each segment dashed from the start of the pattern.
void Dash(Walk& w, const EEL_POINT* p, uint32_t n, bool closed, uint32_t style, double scale) {
    if (n < 2) return;
    DashState* saved = EGF_GetDashState();
    auto one = [&](const EEL_POINT& a, const EEL_POINT& b) {
        double len = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
        // The pattern is pushed anew for each segment with that segment's own truncated length,
        // which is what makes the dashes start over at every corner.
        DashState* prev = EGF_PushDashPattern(style, eel::Trunc(len), w.dashes, w.ctx.map, nullptr, 3, scale);
        DashPoint* pts = nullptr;
        uint32_t count = 0;
        EGF_DashSegment(a.x, a.y, b.x, b.y, &pts, &count, 1, nullptr);
        // The pen mark of point k belongs to the piece from k to k + 1; gaps have it clear and are
        // passed over, and the last point only ends a piece.
        for (uint32_t k = 0; pts && k + 1 < count; ++k)
            if (pts[k].pen) w.cb->segment(&w.ctx, pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y);
        if (pts) RMM_Free(pts);
        if (prev) RMM_Free(prev);
    };
    for (uint32_t i = 0; i + 1 < n; ++i) one(p[i], p[i + 1]);
    if (closed && n >= 3) one(p[0], p[n - 1]);
    EGF_SetDashState(saved);
}

// Unpacks the line flags: bits 0 to 2 are the rop, bits 3 to 10 the cap and bits 11 to 18 the
// join. Flags of 0x809 give rop 1, cap 1 and join 1. Callers that pass join as false leave the
// join of an earlier element in the state. Nothing is sent yet; the caller flushes.
void SetLine(Walk& w, const EEL_OBJECT* e, const EEL_MEAS& width, uint32_t colour, uint32_t style, uint32_t flags,
             bool join) {
    SpanState& s = w.state;
    SetMeas(w, s.lineWidth, width, kLine);
    Set(w, s.lineColour, Colour(w, e, colour), kLine);
    Set(w, s.lineStyle, style, kLine);
    Set(w, s.rop, flags & 7u, kLine);
    Set(w, s.cap, (flags >> 3) & 0xFFu, kLine);
    if (join) Set(w, s.join, (flags >> 11) & 0xFFu, kLine);
}

// A line style drawn by the walker leaves the driver's state without one.
void LineStyleOff(Walk& w, uint32_t style) {
    Set(w, w.state.lineStyle, style, kLine);
    Flush(w);
}

// Works in two steps: the outline becomes a group of lines, and the pattern is cut against that
// group into a second group of hatch lines, which is drawn segment by segment. Both groups are
// owned here and destroyed. An unknown pattern number yields no second group and draws nothing.
void Hatch(Walk& w, EEL_OBJECT* outline, uint32_t hatch) {
    EEL_OBJECT* lines = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!lines) return;
    EEL_XlatPolygonToLines(outline, lines);
    HatchPattern* pattern = EGF_GetHatchPattern(w.hatches, nullptr, int32_t(hatch));
    EEL_OBJECT* hatched = pattern ? EEL_DiscretizeHatchGroup(w.ctx.layer, lines, pattern) : nullptr;
    if (hatched) {
        // The line width and colour set here stay in the state afterwards. The next element
        // compares its own values with them, so the driver is told when they have to change back.
        SetMeas(w, w.state.lineWidth, EEL_MEAS{0, 0, 1.0}, kLine);
        Flush(w);
        EEL_OBJECT* m = nullptr;
        while (EEL_GetNextObject(hatched, &m, 0x7FFF))
            if (EGF_GetObjectClass(m) == EEL_CLASS_LINE) {
                // Hatch lines may differ in colour, so each sets its own and flushes; a run of
                // lines in one colour costs no further notices.
                Set(w, w.state.lineColour, Colour(w, m, m->u.line.line.colour), kLine);
                Flush(w);
                Segment(w, m->u.line.start, m->u.line.end);
            }
        EEL_DestroyObject(hatched);
    }
    EEL_DestroyObject(lines);
}

void PolylineKind(Walk& w, EEL_OBJECT* e) {
    EEL_POLYLINE& p = e->u.polyline;
    // The state is stored and flushed before the points are looked at, so a polyline too short to
    // draw still brings the driver up to date.
    SetLine(w, e, p.line.width, p.line.colour, p.line.lineStyle, p.line.lineFlags, true);
    Flush(w);
    if (!p.points || p.pointCount < 2) return;
    if (OwnDashing(w, p.line.lineStyle)) return Dash(w, p.points, p.pointCount, false, p.line.lineStyle, p.dashScale);
    Polyline(w, p.points, p.pointCount);
}

void LineKind(Walk& w, EEL_OBJECT* e) {
    EEL_LINE& l = e->u.line;
    SetLine(w, e, l.line.width, l.line.colour, l.line.lineStyle, l.line.lineFlags, false);
    Flush(w);
    EEL_POINT pts[2] = {l.start, l.end};
    if (OwnDashing(w, l.line.lineStyle)) return Dash(w, pts, 2, false, l.line.lineStyle, l.dashScale);
    Segment(w, l.start, l.end);
}

void ArcKind(Walk& w, EEL_OBJECT* e) {
    EEL_ARC& a = e->u.arc;
    SetLine(w, e, a.line.width, a.line.colour, a.line.lineStyle, a.line.lineFlags, false);
    Flush(w);
    bool dash = OwnDashing(w, a.line.lineStyle);
    // The arc callback is passed over when the walker dashes, since the dashes are cut from
    // straight pieces. In that case, or when the driver declines, the arc is turned into a
    // polyline that is destroyed after drawing.
    if (!dash && w.cb->arc &&
        w.cb->arc(&w.ctx, a.centre.x, a.centre.y, a.radius.x, a.radius.y, 0, a.startAngle, a.endAngle) == 0)
        return;
    EEL_OBJECT* pl = EEL_XlatArcToPolyline(e);
    if (!pl) return;
    if (dash) Dash(w, pl->u.polyline.points, pl->u.polyline.pointCount, false, a.line.lineStyle, a.dashScale);
    else Polyline(w, pl->u.polyline.points, pl->u.polyline.pointCount);
    EEL_DestroyObject(pl);
}

void ArrowKind(Walk& w, EEL_OBJECT* e) {
    EEL_ARROW& a = e->u.arrow;
    // Only the low 11 flag bits, rop and cap, go to SetLine. The bits above them describe the
    // arrow heads and are unpacked below.
    SetLine(w, e, a.width, a.colour, a.lineStyle, a.arrowFlags & 0x7FFu, false);
    Flush(w);
    // Shaft and heads reach the driver as one group. The matching end notice is sent on both ways
    // out of this function, and a new early return would have to send it too.
    Notify(w, SPAN_GROUP_BEGIN);
    bool dash = OwnDashing(w, a.lineStyle);
    EEL_POINT shaft[2] = {a.tail, a.tip};
    // Signed two-bit fields, moved to the top of the word and shifted back with their sign:
    // sizeMode is bits 11 and 12, closed bits 13 and 14, tail bits 15 and 16. Flags of 0x6000 give
    // closed as -1 and the other two as 0, so test them for non-zero and not for 1.
    int32_t sizeMode = int32_t(a.arrowFlags << 19) >> 30, closed = int32_t(a.arrowFlags << 17) >> 30,
            tail = int32_t(a.arrowFlags << 15) >> 30;
    if (w.cb->arrow) {
        if (dash) Dash(w, shaft, 2, false, a.lineStyle, a.dashScale);
        // The order is fixed for the driver: tail, tip, the two wings at the tip, then the two at
        // the tail. The two head styles are passed as separate three-bit values.
        EEL_POINT six[6] = {a.tail, a.tip, a.tipWings[0], a.tipWings[1], a.tailWings[0], a.tailWings[1]};
        if (w.cb->arrow(&w.ctx, six, a.headSize, sizeMode, closed, tail, a.headStyles & 7u, (a.headStyles >> 3) & 7u) ==
            0) {
            Notify(w, SPAN_GROUP_END);
            return;
        }
    }
    if (dash) Dash(w, shaft, 2, false, a.lineStyle, a.dashScale);
    else Segment(w, a.tail, a.tip);
    if (closed) {
        // Fill attributes matter only if the polygon callback may be used. Without it
        // ClosedPolygon draws the head's edges, for which the line state set above is enough.
        if (w.cb->polygon) {
            SpanState& s = w.state;
            Set(w, s.fillColour, Colour(w, e, a.colour), kArea);
            Set(w, s.fillStyle, 1u, kArea);
            Set(w, s.join, 0u, kArea);
            Set(w, s.fillRule, uint8_t(1), kArea);
            Set(w, s.curve, 0u, kArea);
            Set(w, s.hatch, 0u, kArea);
            Flush(w);
        }
        EEL_POINT head[3] = {a.tip, a.tipWings[0], a.tipWings[1]};
        ClosedPolygon(w, head, 3);
        if (tail) {
            EEL_POINT back[3] = {a.tail, a.tailWings[0], a.tailWings[1]};
            ClosedPolygon(w, back, 3);
        }
    } else {
        Segment(w, a.tip, a.tipWings[0]);
        Segment(w, a.tip, a.tipWings[1]);
        if (tail) {
            Segment(w, a.tail, a.tailWings[0]);
            Segment(w, a.tail, a.tailWings[1]);
        }
    }
    Notify(w, SPAN_GROUP_END);
}

// Stores the attributes that ellipses and polygons share and leaves the flush to the caller, which
// may still override some of them, so that the driver gets one notice with the final values.
void SetArea(Walk& w, const EEL_OBJECT* e, const EEL_AreaParms& a, uint32_t hatch) {
    SpanState& s = w.state;
    SetMeas(w, s.lineWidth, a.width, kLine);
    Set(w, s.lineColour, Colour(w, e, a.lineColour), kLine);
    Set(w, s.lineStyle, a.lineStyle, kLine);
    Set(w, s.fillColour, Colour(w, e, a.fillColour), kArea);
    Set(w, s.fillStyle, a.areaFlags & 0xFu, kArea);
    Set(w, s.hatch, hatch, kArea);
}

void EllipseKind(Walk& w, EEL_OBJECT* e) {
    EEL_ELLIPSE& el = e->u.ellipse;
    SetArea(w, e, el.area, el.hatchStyle);
    bool dash = OwnDashing(w, el.area.lineStyle), hatch = OwnHatching(w, el.hatchStyle);
    // Replaces the element's style while the shape itself is drawn. LineStyleOff then changes it
    // to 0 before the walker's own dashes go out as plain segments.
    if (dash) Set(w, w.state.lineStyle, 253u, kLine);
    Flush(w);
    EEL_OBJECT* pg = nullptr;
    // Dashes and hatch lines are both cut from a polygon, so it is made before anything is drawn;
    // if that fails, the ellipse is left out entirely.
    if (dash || hatch) {
        pg = EEL_XlatEllipseToPolygon(e);
        if (!pg) return;
    }
    if (!(w.cb->ellipse &&
          w.cb->ellipse(&w.ctx, el.centre.x, el.centre.y, el.corner.x, el.corner.y, el.rotation) == 0)) {
        // Reached without a polygon when neither dashing nor hatching asked for one. A polygon
        // made here is destroyed at the end like one made earlier.
        if (!pg) pg = EEL_XlatEllipseToPolygon(e);
        if (!pg) return;
        ClosedPolygon(w, pg->u.polygon.points, pg->u.polygon.pointCount);
    }
    if (pg && dash) {
        LineStyleOff(w, 0);
        Dash(w, pg->u.polygon.points, pg->u.polygon.pointCount, true, el.area.lineStyle, el.dashScale);
    }
    if (pg && hatch) Hatch(w, pg, el.hatchStyle);
    if (pg) EEL_DestroyObject(pg);
}

// Draws in three ways: a curve is first turned into points, a single outline goes to ClosedPolygon
// or Segments, and several parts go through set calls, then calls per part, then segments. The
// body comes first, with the walker's dashes and hatching on top of it.
void PolygonKind(Walk& w, EEL_OBJECT* e) {
    EEL_POLYGON& p = e->u.polygon;
    SetArea(w, e, p.area, p.hatchStyle);
    SpanState& s = w.state;
    Set(w, s.join, (p.area.areaFlags >> 4) & 0xFFu, kArea);
    Set(w, s.fillRule, uint8_t(p.fillRule & 1), kArea);
    Set(w, s.curve, (p.curveFlags >> 2) & 3u, kArea);
    bool dash = OwnDashing(w, p.area.lineStyle), hatch = OwnHatching(w, p.hatchStyle);
    if (dash) Set(w, s.lineStyle, 253u, kLine);
    Flush(w);
    // The low two bits of curveFlags tell whether the outline is closed, and the next two give the
    // curve kind, 0 being straight edges. A value of 7 is closed with curve kind 1.
    bool closed = (p.curveFlags & 3u) != 0;
    if (!p.points) return;
    uint32_t n = p.pointCount;
    if ((p.curveFlags >> 2) & 3u) {
        int32_t count = 0;
        // The curve call receives the two closing bits with their sign, so a value of 3 arrives as
        // -1. The points it returns belong to this function, which frees them after the outline
        // and the dashes are drawn.
        EEL_POINT* d = EEL_DiscretizeCurve(p.points, int32_t(n), int32_t((p.curveFlags >> 2) & 3u),
                                           int32_t(p.curveFlags << 30) >> 30, &count);
        if (!d) return;
        if (closed) ClosedPolygon(w, d, uint32_t(count));
        else Polyline(w, d, uint32_t(count));
        if (dash) {
            LineStyleOff(w, 0);
            Dash(w, d, uint32_t(count), closed, p.area.lineStyle, p.dashScale);
        }
        RMM_Free(d);
        return;
    }
    if (p.partCount <= 1 || !p.partSizes) {
        if (n < 3) return;
        if (closed) ClosedPolygon(w, p.points, n);
        else Segments(w, p.points, n);
        if (dash) {
            LineStyleOff(w, 0);
            Dash(w, p.points, n, true, p.area.lineStyle, p.dashScale);
        }
        if (hatch) Hatch(w, e, p.hatchStyle);
        return;
    }
    // Parts: their offsets, each checked against the points there are.
    std::vector<std::pair<uint32_t, uint32_t>> parts;
    for (uint32_t i = 0, at = 0; i < p.partCount; ++i) {
        // Cuts a part to the points left. With 10 points and sizes 6, 7 and 3 the parts become (0,
        // 6), (6, 4) and (10, 0), so at never passes n, and an empty part is dropped later by the
        // size tests.
        uint32_t c = std::min<uint32_t>(p.partSizes[i], n - std::min(at, n));
        parts.emplace_back(at, c);
        at += c;
    }
    uint32_t total = 0;
    std::vector<uint16_t> counts;
    for (auto& q : parts) total += q.second, counts.push_back(uint16_t(std::min(q.second, kMaxCount)));
    // The capped counts are used only when this holds. A total within 16 bits means that no single
    // part was capped, so the set calls receive exact numbers.
    bool fits = total <= kMaxCount && parts.size() <= kMaxCount;
    if (!closed) {
        if (dash) {
            for (auto& q : parts)
                if (q.second >= 2) Dash(w, p.points + q.first, q.second, false, p.area.lineStyle, p.dashScale);
            return;
        }
        if (w.cb->polylineSet && fits &&
            w.cb->polylineSet(&w.ctx, p.points, uint16_t(total), counts.data(), uint16_t(parts.size())) == 0)
            return;
        // Parts are offered one at a time; a refusal or a part too long for 16 bits ends this
        // form, and the segments below then start from the first part.
        bool all = w.cb->polyline != nullptr;
        for (auto& q : parts) {
            if (!all) break;
            if (q.second < 2) continue;
            if (q.second > kMaxCount || w.cb->polyline(&w.ctx, p.points + q.first, uint16_t(q.second)) != 0) all = false;
        }
        if (!all)
            for (auto& q : parts)
                if (q.second >= 2) Segments(w, p.points + q.first, q.second);
        return;
    }
    bool done = w.cb->polygonSet && fits &&
                w.cb->polygonSet(&w.ctx, p.points, uint16_t(total), counts.data(), uint16_t(parts.size())) == 0;
    if (!done && w.cb->polygon) {
        // Parts handed over singly cannot be filled as one shape, because a fill rule that relates
        // one part to another needs them in the same call. The element's own fill style and rule
        // are therefore replaced before the first part.
        Set(w, s.fillStyle, 0u, kArea);
        Set(w, s.fillRule, uint8_t(1), kArea);
        Flush(w);
        done = true;
        for (auto& q : parts)
            if (q.second >= 3 &&
                (q.second > kMaxCount || w.cb->polygon(&w.ctx, p.points + q.first, uint16_t(q.second)) != 0)) {
                done = false;
                break;
            }
    }
    if (!done && w.cb->polyline) {
        done = true;
        for (auto& q : parts) {
            if (q.second < 3) continue;
            if (q.second > kMaxCount || w.cb->polyline(&w.ctx, p.points + q.first, uint16_t(q.second)) != 0) {
                done = false;
                break;
            }
            // A polyline stays open, so the edge between a part's first and last point is added by
            // hand.
            Segment(w, p.points[q.first], p.points[q.first + q.second - 1]);
        }
    }
    if (!done)
        for (auto& q : parts)
            if (q.second >= 3) {
                Segments(w, p.points + q.first, q.second);
                Segment(w, p.points[q.first], p.points[q.first + q.second - 1]);
            }
    if (dash) {
        LineStyleOff(w, 0);
        // Dashed part by part, so that no dash joins the end of one part to the start of the next.
        for (auto& q : parts)
            if (q.second >= 3) Dash(w, p.points + q.first, q.second, true, p.area.lineStyle, p.dashScale);
    }
    // Takes the element itself as outline, with its parts together, and not each part on its own.
    if (hatch) Hatch(w, e, p.hatchStyle);
}

// Context of OutlineProc: fill asks for the contours as a filled polygon set before they are tried
// as lines.
struct Outline {
    Walk* w;
    bool fill;
};

// Receives glyph contours from the font library: coordinates as x, y pairs and a point count for
// each contour. It tries one polygon set if filling is wanted, and otherwise draws each contour as
// a polyline with a closing segment. It returns 0 on each path, including for empty input.
int32_t OutlineProc(void* context, const int32_t* points, int32_t pointCount, const int32_t* counts, int32_t n) {
    auto& o = *static_cast<Outline*>(context);
    Walk& w = *o.w;
    if (!points || !counts || pointCount <= 0 || n <= 0) return 0;
    std::vector<EEL_POINT> pts(static_cast<size_t>(pointCount));
    for (int32_t i = 0; i < pointCount; ++i) pts[size_t(i)] = EEL_POINT{points[2 * i], points[2 * i + 1]};
    std::vector<uint16_t> c16;
    int32_t total = 0;
    for (int32_t i = 0; i < n; ++i) {
        // A contour cannot claim more points than are left: with 8 points, counts of 5 and 9
        // become 5 and 3.
        int32_t c = std::clamp(counts[i], 0, pointCount - total);
        c16.push_back(uint16_t(std::min<int32_t>(c, int32_t(kMaxCount))));
        total += c;
    }
    if (o.fill && w.cb->polygonSet && total <= int32_t(kMaxCount) &&
        w.cb->polygonSet(&w.ctx, pts.data(), uint16_t(total), c16.data(), uint16_t(n)) == 0)
        return 0;
    for (int32_t i = 0, at = 0; i < n; at += c16[size_t(i)], ++i)
        if (c16[size_t(i)] >= 2) {
            Polyline(w, pts.data() + at, c16[size_t(i)]);
            Segment(w, pts[size_t(at)], pts[size_t(at + c16[size_t(i)] - 1)]);
        }
    return 0;
}

struct Glyphs {
    Walk* w;
    FontObject* font;
    double res;
};

// Offers one glyph to the driver at its truncated pen position. If it is declined, the character
// alone is turned into outlines at the untruncated position, drawn as lines and not filled.
int32_t GlyphProc(void* context, int32_t code, int32_t charset, const GlyphBox* box) {
    auto& g = *static_cast<Glyphs*>(context);
    if (!box) return 0;
    int32_t x = eel::Trunc(box->penStartX), y = eel::Trunc(box->penStartY);
    if (g.w->cb->glyph(&g.w->ctx, x, y, uint16_t(code)) == 0) return 0;
    char bytes[2] = {char(code & 0xFF), 0};
    int32_t len = 1;
    // Codes from 0x100 on are two-byte characters with the high byte first: 0x8140 becomes the
    // bytes 0x81 and 0x40.
    if (code >= 0x100) bytes[0] = char(code >> 8), bytes[1] = char(code & 0xFF), len = 2;
    Outline o{g.w, false};
    FNT_GetStringOutline(g.font, g.res, box->penStartX, box->penStartY, bytes, len, uint8_t(charset), OutlineProc, &o);
    return 0;
}

// Tries the driver's text callback, then single glyphs, then outlines. The font is created only
// once the text callback is missing or has declined.
void TextKind(Walk& w, EEL_OBJECT* e) {
    EEL_TEXT& t = e->u.text;
    if (!t.text) return;
    if (w.cb->text || w.cb->glyph) {
        SpanState& s = w.state;
        const EEL_TextParms& p = t.parms;
        Set(w, s.textColour, Colour(w, e, p.colour), kText);
        Set(w, s.textStyle, p.faceFlags, kText);
        // Zeroed and cut to 80 bytes, so the name is terminated even when the stored one fills its
        // field. The comparison below covers the whole buffer.
        char face[81] = {};
        memcpy(face, p.fontName, std::min(sizeof face - 1, sizeof p.fontName));
        face[sizeof face - 1] = 0;
        if (memcmp(s.faceName, face, sizeof face) != 0) memcpy(s.faceName, face, sizeof face), w.ctx.changes |= kText;
        SetMeas(w, s.textHeight, p.height, kText);
        EEL_MEAS width = p.width;
        // A width of 0 asks for the font's natural width, worked out on a copy of the parameters
        // and given in the unit of the height. If the calculation fails, the driver sees the 0.
        if (width.value == 0.0) {
            EEL_TextParms copy = p;
            double natural = 0;
            if (EGF_CalcNaturalFontWidth(&copy, &natural) == 0) width = EEL_MEAS{p.height.unit, 0, natural};
        }
        SetMeas(w, s.textWidth, width, kText);
        Set(w, s.textAngle, p.angle, kText);
        // Fields of textFlags: bits 0 to 6 hold the justification, 7 to 9 the mirroring, 12 and 13
        // the signed right-to-left value, and 21 to 23 the font kind.
        Set(w, s.justification, p.textFlags & 0x7Fu, kText);
        Set(w, s.mirror, (p.textFlags >> 7) & 7u, kText);
        Set(w, s.rightToLeft, int32_t(p.textFlags << 18) >> 30, kText);
        Set(w, s.charAngle, p.charAngle, kText);
        Set(w, s.slant, p.slant, kText);
        Set(w, s.fontKind, (p.textFlags >> 21) & 7u, kText);
        Set(w, s.charset, p.charset, kText);
        SetMeas(w, s.textExtra1, p.extra1, kText);
        SetMeas(w, s.textExtra2, p.extra2, kText);
        Set(w, s.charAttributes, p.charAttributes, kText);
        Flush(w);
    }
    if (w.cb->text && w.cb->text(&w.ctx, t.anchor.x, t.anchor.y, t.text) == 0) return;
    FontSpec spec;
    EGF_SetupSelAttr(&t.parms, nullptr, w.ctx.map, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return;
    // Callbacks can reach the font through the context while glyphs or outlines are drawn. The
    // pointer is cleared again after the font is destroyed, so it does not outlive it.
    w.ctx.font = font;
    double res = double(w.ctx.xRes);
    int32_t len = int32_t(strlen(t.text));
    if (w.cb->glyph) {
        // The enumeration gives each glyph its own position, so the justification of the whole
        // string is replaced in the state before the first glyph call.
        Set(w, w.state.justification, 24u, kText);
        Flush(w);
        Glyphs g{&w, font, res};
        FNT_FontEnumStringGlyphs(font, res, t.anchor.x, t.anchor.y, t.text, len, t.parms.charset, GlyphProc, &g);
    } else {
        const FontData* data = FNT_FontGetFontData(font);
        bool fill = data && reinterpret_cast<const uint8_t*>(data)[0] == 1 && !(t.parms.faceFlags & 0x4000);
        SpanState& s = w.state;
        // Filled outlines take the text colour for area and edge with a line width of 0. The
        // others are stroked with 8 percent of the text width: a width of 100 gives lines of 8 in
        // the same unit.
        if (fill) {
            Set(w, s.fillStyle, 1u, kArea);
            Set(w, s.fillColour, Colour(w, e, t.parms.colour), kArea);
            Set(w, s.lineColour, Colour(w, e, t.parms.colour), kLine);
            Set(w, s.lineStyle, 253u, kLine);
            SetMeas(w, s.lineWidth, EEL_MEAS{t.parms.width.unit, 0, 0.0}, kLine);
        } else {
            SetMeas(w, s.lineWidth, EEL_MEAS{t.parms.width.unit, 0, 0.08 * t.parms.width.value}, kLine);
            Set(w, s.lineColour, Colour(w, e, t.parms.colour), kLine);
            Set(w, s.lineStyle, 0u, kLine);
            Set(w, s.rop, 0u, kLine);
            Set(w, s.cap, 0u, kLine);
            Set(w, s.join, 0u, kLine);
        }
        Flush(w);
        Outline o{&w, fill};
        FNT_GetStringOutline(font, res, t.anchor.x, t.anchor.y, t.text, len, t.parms.charset, OutlineProc, &o);
    }
    FNT_FontDestroy(font);
    w.ctx.font = nullptr;
}

// Declared ahead because Element and Dispatch call each other for groups and formatted text.
int32_t Dispatch(void* first, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*);

void Element(Walk& w, EEL_OBJECT* e) {
    SpanState& s = w.state;
    Set(w, s.pen, e->attribute, kPen);
    Set(w, s.kind, uint32_t(e->type), kKind);
    Flush(w);
    int32_t cls = EGF_GetObjectClass(e);
    bool mask = EEL_FLAG_MSK(e->flags) != 0;
    // Notes that a driver had no callback for an element or declined it. The flag is only ever
    // raised during a walk and leads to a single SPAN_SKIPPED notice near its end.
    auto offered = [&](bool taken) {
        if (!taken) w.ctx.skipped = 1;
    };
    switch (e->type) {
    case EEL_TYPE_GROUP: {
        // The group being walked may be handed to Dispatch itself, and without this test it would
        // be entered again. EEL_SpanLayer sets the root as current group for the same reason. The
        // outer group is put back once the members are done.
        if (e == w.ctx.group) return;
        EEL_OBJECT* outer = w.ctx.group;
        w.ctx.group = e;
        Notify(w, SPAN_GROUP_BEGIN);
        EEL_EnumerateObject(w.first, e, kFilter, Dispatch, VXLPARAM(&w));
        Notify(w, SPAN_GROUP_END);
        w.ctx.group = outer;
        return;
    }
    case EEL_TYPE_DIMENSION: w.ctx.skipped = 1; return;
    case EEL_TYPE_ANNOTATION: {
        const EEL_ANNOTATION& a = e->u.annotation;
        offered(w.cb->annotation &&
                w.cb->annotation(&w.ctx, a.anchor.x, a.anchor.y, a.text, uint16_t(a.iconSlot),
                                 int32_t(a.parms.textFlags << 11) >> 30, int32_t(a.parms.textFlags << 13) >> 30) == 0);
        return;
    }
    case EEL_TYPE_PASTE: offered(w.cb->paste && w.cb->paste(&w.ctx, e) == 0); return;
    case EEL_CLASS_ICON:
        offered(w.cb->icon &&
                w.cb->icon(&w.ctx, e->u.icon.anchor.x, e->u.icon.anchor.y, e->u.icon.iconValue, 0) == 0);
        return;
    case EEL_CLASS_HOTSPOT: {
        const EEL_HOTSPOT& h = e->u.hotspot;
        uint32_t b = h.open1;
        offered(w.cb->hotspot && w.cb->hotspot(&w.ctx, h.data, h.dataSize, b & 1 ? -1 : 0, b & 2 ? -1 : 0,
                                               b & 4 ? -1 : 0) == 0);
        return;
    }
    case EEL_CLASS_FTEXT: {
        auto* std = static_cast<EEL_OBJECT*>(ETX_ObjQueryStdObj(e->u.ftext.textObject, 1, w.first));
        if (!std) return;
        EEL_POINT at = e->u.ftext.position;
        // The standard object is queried, not owned, so it is placed for the walk and then put
        // back. The undoing runs in reverse, rotation about the same point first and then the
        // move; in another order the object would be left displaced.
        EEL_MoveObject(nullptr, std, at.x, at.y);
        EEL_RotateObject(nullptr, std, &at, e->u.ftext.angle, 0);
        EEL_EnumerateObject(w.first, std, kFilter, Dispatch, VXLPARAM(&w));
        EEL_RotateObject(nullptr, std, &at, -e->u.ftext.angle, 0);
        EEL_MoveObject(nullptr, std, -at.x, -at.y);
        return;
    }
    default: break;
    }
    switch (cls) {
    case EEL_CLASS_LINE: LineKind(w, e); break;
    case EEL_CLASS_ARC: ArcKind(w, e); break;
    case EEL_CLASS_POLYLINE: PolylineKind(w, e); break;
    case EEL_CLASS_ARROW: ArrowKind(w, e); break;
    case EEL_CLASS_TEXT: TextKind(w, e); break;
    case EEL_CLASS_POLYGON:
        // Polygons and ellipses that carry the mask flag are not drawn; the flag has no effect on
        // the other classes.
        if (!mask) PolygonKind(w, e);
        break;
    case EEL_CLASS_ELLIPSE:
        if (!mask) EllipseKind(w, e);
        break;
    default: break;
    }
}

int32_t Dispatch(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX*) {
    if (!e) return 0;
    Walk& w = *reinterpret_cast<Walk*>(user);
    // Set before the element is handled, so callbacks and the hatch query know which element they
    // are serving.
    w.ctx.element = e;
    Element(w, e);
    return 0;
}

uint32_t QLastWord(SpanContext* c) { return c->edit ? c->edit->open3 : 0; }
uint32_t QCadCount(SpanContext* c) { return c->edit ? c->edit->cadLayerCount : 0; }
// Gives the driver the layer's dash record through the sink, once; -1 means that the style is
// unknown or that no sink was given.
int32_t QLineStyle(SpanContext* c, int32_t style, SpanStyleSink sink) {
    CFG_DashRecord* r = EGF_GetDashRecordByStyle(W(c).dashes, style);
    if (!r || !sink) return -1;
    sink(c, r->name, r->lengths, r->count, uint32_t(r->unit), r->pattern);
    return 0;
}
// Calls the sink for each line of the pattern and then once more with null pointers and zeros,
// which marks the end. Colours are resolved against the current element, or passed as stored
// before the first element.
int32_t QHatch(SpanContext* c, int32_t number, SpanHatchSink sink) {
    HatchPattern* p = EGF_GetHatchPattern(W(c).hatches, nullptr, number);
    if (!p || !sink) return -1;
    for (HatchPattern* l = p; l; l = l->nextLine)
        sink(c, l->name, l->dashes, l->dashCount, l->offsetUnit, l->mode, l->originX, l->originY, l->angle, l->offset,
             l->spacing, c->element ? Colour(W(c), c->element, l->colour) : l->colour);
    sink(c, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    return 0;
}
// Packs two numbers: the pattern's position from 0 in the high 32 bits and its line count in the
// low ones. The third pattern with two lines gives 0x200000002. A pattern found has at least one
// line, so 0 can only mean not found.
uint64_t QHatchPosition(SpanContext* c, int32_t number) {
    uint64_t at = 0;
    for (HatchPattern* p = W(c).hatches; p; p = p->nextPattern, ++at)
        if (int32_t(p->number) == number) {
            uint64_t n = 0;
            for (HatchPattern* l = p; l; l = l->nextLine) ++n;
            return (at << 32) | n;
        }
    return 0;
}
uint32_t QJoin(uint32_t join) { return EGF_ValidateJOIN(join); }

} // namespace

int32_t EEL_SpanLayer(OBJ_Object* object, const SpanCallbacks* cb, void* user, const SpanCaps* caps) try {
    // The segment callback is the one entry a driver must supply, since the other forms end in it.
    if (!cb || !cb->segment) return -1;
    auto w = std::make_unique<Walk>();
    w->cb = cb;
    SpanContext& c = w->ctx;
    OBJ_Object* layer = eel::LayerOf(object);
    // The context keeps the object as it was passed in, while the edit data comes from the layer
    // found for it.
    c.layer = object;
    c.edit = eel::LayerData(layer);
    c.map = eel::LayerMap(object, layer);
    c.xRes = c.map ? MPL_GetXres(c.map) : 0;
    c.yRes = c.map ? MPL_GetYres(c.map) : 0;
    c.callbacks = cb;
    c.user = user;
    // Points into the Walk itself, so the Walk must stay where it was allocated until the
    // traversal is over.
    c.state = &w->state;
    c.caps = caps;
    // The queries are stored as untyped pointers, so a driver has to cast each slot back to the
    // procedure type named here before calling it.
    c.query[2] = reinterpret_cast<void*>(SpanLastWordProc(QLastWord));
    c.query[3] = reinterpret_cast<void*>(SpanLineStyleProc(QLineStyle));
    c.query[4] = reinterpret_cast<void*>(SpanValidateJoinProc(QJoin));
    c.query[5] = reinterpret_cast<void*>(SpanHatchProc(QHatch));
    c.query[6] = reinterpret_cast<void*>(SpanHatchPositionProc(QHatchPosition));
    c.query[7] = reinterpret_cast<void*>(SpanCadCountProc(QCadCount));
    w->dashes = c.edit ? static_cast<CFG_DashRecord*>(c.edit->dashTable) : nullptr;
    w->hatches = c.edit ? static_cast<HatchPattern*>(c.edit->hatchTable) : nullptr;
    w->first = object;
    EEL_OBJECT* root = c.edit ? c.edit->root : nullptr;
    if (root) EEL_GetObjectMer(root, &c.rootMer, c.map);
    c.group = root;
    // The begin and end notices are sent for a layer without elements too, so a driver can tie its
    // setup and cleanup to them.
    Notify(*w, SPAN_BEGIN);
    if (root) EEL_EnumerateObject(object, root, kFilter, Dispatch, VXLPARAM(w.get()));
    if (c.skipped) Notify(*w, SPAN_SKIPPED);
    Notify(*w, SPAN_END);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)
