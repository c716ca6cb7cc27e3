// Stroking: a polyline record for the device (code 5) when it can draw the line itself;
// otherwise the interpreter dashes the path and outlines wide lines as one polygon per
// segment with its caps and joins. strokepath keeps the same geometry as a path.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "gfx.h"

namespace {
// Used for half turns of round caps and for folding turn angles.
constexpr double kPi = 3.14159265358979323846;
// The device of the running interpreter wins; with no interpreter the global g_psDevice answers
// the capability questions below.
const PsDevice* dev() { return g_ps ? &g_ps->device : g_psDevice; }

// Dashing beyond this many pieces draws the subpath solid: one stroke cannot send millions.
constexpr double kDashPiecesMax = 200000;

// One instance lives on the stack of outlineSegments and is refilled for each segment, so a sink
// must use or copy the points before it returns.
struct OutlineBuffer {
    int32_t xy[2 * 250];
    uint8_t kinds[250];
    int32_t count = 0;
};

// The polygon's buffer is fixed: points past its room are dropped.
// Truncation of values a rounding error away from a whole unit would lose the unit.
double snapped(double v) {
    // For example 2.99996 lies within 1e-4 of 3 and becomes 3, while 2.5 is left for PS_DeviceInt
    // to convert.
    const double r = std::nearbyint(v);
    return std::fabs(v - r) < 1e-4 ? r : v;
}

void addPoint(PsPolygon* p, double x, double y) {
    if (p->pointCount >= 250) return;
    x = snapped(x);
    y = snapped(y);
    p->points[2 * p->pointCount] = PS_DeviceInt(x);
    p->points[2 * p->pointCount + 1] = PS_DeviceInt(y);
    // Kind 0 starts the contour and kind 1 continues it, so the first point added decides where
    // the polygon begins.
    p->kinds[p->pointCount] = p->pointCount == 0 ? 0 : 1;
    ++p->pointCount;
}

// Adds a shape given in the frame (x along angle) at origin `at`.
void addFramed(PsPolygon* p, const double* at, double angle, double lx, double ly) {
    // A plain rotation followed by a shift. With the angle at 90 degrees and h = 5, the local
    // point (0, -5) lands at at + (5, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    addPoint(p, at[0] + lx * c - ly * s, at[1] + lx * s + ly * c);
}

// A function that receives each outline polygon of a segment.
using PolygonSink = std::function<int(PsPolygon*)>;

// Builds one closed ring per segment from a shape at its start and a shape at its end. Both are
// made in a frame that points into the segment, so the end's frame is turned by 180 degrees and
// the halves chain up. For (0,0) to (100,0) with width 10 and flat caps the ring is (0,-5), (0,5),
// (100,5), (100,-5). Returns 1 as soon as the sink fails.
int outlineSegments(const double* pts, int32_t n, float width, int32_t cap, int32_t join, float miter,
                    const int16_t* color, const PolygonSink& sink, PsPolyline* rest = nullptr) {
    if (n < 2) return 0;
    // The width is cut to whole device units, so 5.7 becomes 5. The limits keep the conversion to
    // int32_t defined, and fmax turns a NaN into 0.
    const int32_t w = int32_t(std::fmin(std::fmax(double(width), 0.0), 1073741824.0));
    // Closed means the last point repeats the first exactly, with at least three points; such a
    // line gets joins instead of caps at its ends.
    const bool closed = n >= 3 && pts[0] == pts[2 * (n - 1)] && pts[1] == pts[2 * (n - 1) + 1];
    OutlineBuffer buf;
    for (int32_t k = 1; k < n; ++k) {
        // A stroke of very many outline points: the rest of the line goes to the device as it
        // is, so that one stroke cannot run for minutes.
        if (rest && g_ps->fillWork > PS_FILL_WORK_MAX) {
            // The tail starts at point k - 1, where the current segment begins, so nothing already
            // outlined is sent again and no gap is left.
            PsPolyline tail = *rest;
            tail.dashCount = 0;
            tail.pointCount = n - (k - 1);
            tail.points = rest->points + 2 * (k - 1);
            tail.kinds = rest->kinds + (k - 1);
            const uint8_t first = tail.kinds[0];
            // The tail shares the caller's kinds array and must begin with a start point. The old
            // value is put back after the call, so the caller's array keeps its kinds.
            tail.kinds[0] = 0;
            const int r = PS_ScaleToDevice(&tail);
            tail.kinds[0] = first;
            return r;
        }
        PsPolygon poly{};
        poly.rule = 1;
        std::memcpy(poly.fillColor, color, sizeof poly.fillColor);
        for (int i = 0; i < 4; ++i) poly.strokeColor[i] = 255;
        poly.points = buf.xy;
        poly.kinds = buf.kinds;
        auto at = [&](int32_t i) { return &pts[2 * i]; };
        if (k == 1) {
            // Point n - 1 is the same place as point 0, so the neighbour that comes in here is
            // point n - 2; using n - 1 would give a vector of length zero.
            if (closed) PS_StrokeJoin(&poly, w, at(0), at(1), at(n - 2), join, miter);
            else PS_StrokeCap(&poly, w, at(0), at(1), cap, 1);
        } else {
            // The frame follows the segment being outlined and the previous point serves as the
            // neighbour. The previous segment's polygon also made a join at this vertex, seen from
            // its own side.
            PS_StrokeJoin(&poly, w, at(k - 1), at(k), at(k - 2), join, miter);
        }
        if (k == n - 1) {
            if (closed) PS_StrokeJoin(&poly, w, at(n - 1), at(n - 2), at(1), join, miter);
            else PS_StrokeCap(&poly, w, at(k), at(k - 1), cap, 0);
        } else {
            PS_StrokeJoin(&poly, w, at(k), at(k - 1), at(k + 1), join, miter);
        }
        if (poly.pointCount == 0) continue;
        // Each outline point costs 25 units, so a four-point ring adds 100. The sum runs across
        // the whole stroke, as the two entry points below set it to zero once and not per subpath
        // or dash.
        g_ps->fillWork += int64_t(poly.pointCount) * 25;
        // Repeats the first point to close the ring, if the buffer still has room for it.
        if (poly.pointCount < 250) {
            poly.points[2 * poly.pointCount] = poly.points[0];
            poly.points[2 * poly.pointCount + 1] = poly.points[1];
            poly.kinds[poly.pointCount] = 1;
            ++poly.pointCount;
        }
        if (sink(&poly) != 0) return 1;
    }
    return 0;
}

// Cuts the points into dash pieces; each piece goes to the sink with its on state.
// Returns 1 when the sink failed.
int dashWalk(const double* pts, int32_t n, const float* lengths, int32_t count, float offset,
             const std::function<int(bool, const std::vector<double>&)>& sink) {
    double total = 0;
    for (int32_t i = 0; i < count; ++i) total += std::fabs(double(lengths[i]));
    double pathLength = 0;
    for (int32_t i = 1; i < n; ++i) pathLength += std::hypot(pts[2 * i] - pts[2 * i - 2], pts[2 * i + 1] - pts[2 * i - 1]);
    std::vector<double> piece;
    // The negated test also catches an empty pattern, one of all zeros and a NaN total. The
    // estimate is cycles times elements: a path of 1000 with pattern 3 2 gives 1000 / 5 * 2 = 400
    // pieces.
    if (!(total > 0) || !std::isfinite(total) || !std::isfinite(pathLength) ||
        pathLength / total * count > kDashPiecesMax) {
        piece.assign(pts, pts + 2 * n);
        return sink(true, piece);
    }
    auto len = [&](int32_t i) { return std::fabs(double(lengths[i])); };
    // passed counts pattern elements gone by, and its parity decides on or off. The index i cannot
    // do that: a pattern with one element keeps i at 0 while dashes and gaps still alternate.
    int64_t passed = 0;
    int32_t i = 0;
    double o = std::isfinite(offset) ? offset : 0;
    // Whole cycles first, so that a huge offset costs nothing.
    if (std::fabs(o) > total) {
        const double cycles = o > 0 ? std::floor(o / total) : std::ceil(o / total);
        o -= cycles * total;
        // With an odd number of elements a whole cycle flips on and off, so the parity of the
        // cycles must be kept. Pattern 5 with offset 7 skips one cycle, leaves o = 2 and passed =
        // 1, and so starts in a gap with 3 units left.
        passed += int64_t(std::fmod(std::fabs(cycles), 2.0)) * count;
    }
    if (o >= 0) {
        // Zero-length elements are stepped over here too; the loop ends because the total is known
        // to be above zero.
        while (o >= len(i)) {
            o -= len(i);
            i = (i + 1) % count;
            ++passed;
        }
    } else {
        i = count - 1;
        int64_t stepped = 0;
        while (true) {
            o += len(i);
            ++stepped;
            if (o >= 0) break;
            i = (i - 1 + count) % count;
        }
        passed += stepped - 1;
    }
    // L is what remains of the current pattern element, which may be less than its full length for
    // the first piece.
    double L = len(i) - o;
    double pos[2] = {pts[0], pts[1]};
    int32_t next = 1;
    // One pass makes one dash or gap, and a dash may run round several corners. A line from 0 to
    // 10 with pattern 3 2 gives dashes 0 to 3 and 5 to 8; the gap from 8 reaches the end and stops
    // the walk.
    while (next < n) {
        const bool on = (passed % 2) == 0;
        piece.clear();
        // Just the points handed out are cut to whole units. pos keeps its fraction, so the
        // rounding does not add up along the path.
        piece.push_back(std::trunc(pos[0]));
        piece.push_back(std::trunc(pos[1]));
        while (L > 0 && next < n) {
            const double* q = &pts[2 * next];
            const double d = std::hypot(q[0] - pos[0], q[1] - pos[1]);
            if (d <= L) {
                piece.push_back(q[0]);
                piece.push_back(q[1]);
                pos[0] = q[0];
                pos[1] = q[1];
                L -= d;
                ++next;
            } else {
                // Here d is greater than L and L is above zero, so the division is defined. The
                // cut falls L units along the rest of this segment.
                pos[0] += (q[0] - pos[0]) * L / d;
                pos[1] += (q[1] - pos[1]) * L / d;
                piece.push_back(std::trunc(pos[0]));
                piece.push_back(std::trunc(pos[1]));
                L = 0;
            }
        }
        // A piece needs two points to be a line; a dash of length zero has collected just its
        // start and is passed over.
        if (on && piece.size() >= 4 && sink(true, piece) != 0) return 1;
        i = (i + 1) % count;
        ++passed;
        L = len(i);
    }
    return 0;
}

// Bits 0 to 2 of the device flags stand for caps 0 to 2, and bits 3 to 5 for joins 0 to 2. Join 1
// therefore tests 0x10. The clamp keeps an odd value from shifting into other flags.
bool hasCap(int32_t cap) { return (dev()->flags & (0x1u << std::clamp(cap, 0, 2))) != 0; }
bool hasJoin(int32_t join) { return (dev()->flags & (0x8u << std::clamp(join, 0, 2))) != 0; }

// A length in user space as a device length: the mean of the vector (d, d)'s transformed
// parts for an axis-aligned matrix; a turned or skewed matrix, whose (d, d) would shrink by up
// to a third at 45 degrees, takes the scale the matrix gives areas.
double lengthToDevice(const PsMatrix& m, double d) {
    // The square root of the determinant is the scale taken here: a quarter turn that doubles
    // sizes has determinant 4, so a length of 5 becomes 10.
    if (m.m[1] != 0 || m.m[2] != 0)
        return std::fabs(d) * std::sqrt(std::fabs(double(m.m[0]) * m.m[3] - double(m.m[1]) * m.m[2]));
    float x, y;
    PS_Transform(&m, &x, float(d), float(d), &y, 1);
    // Scales of 2 and 4 turn d = 3 into 6 and 12, which gives 9. The result is never negative, so
    // a caller that needs the sign must restore it.
    return (std::fabs(double(x)) + std::fabs(double(y))) / 2;
}
double dashToDevice(const PsMatrix& m, double d) { return lengthToDevice(m, d); }
}  // namespace

// Adds points from (0, -h) round the back to (0, h) in the frame at the given angle. All three
// shapes keep these end points and this order, which is what lets two of them form one ring.
int PS_CapShape(PsPolygon* p, double angle, int32_t w, int32_t cap, int atStart, const double* at) {
    (void)atStart;
    // Integer halving: a width of 5 gives h = 2, so the drawn line is 4 across.
    const int32_t h = w / 2;
    if (cap == 1) {
        // More points for wider lines, between 4 and 100; the lower limit also keeps n - 1 from
        // being zero.
        const int32_t n = std::min(std::max(w, 4), 100);
        for (int32_t k = 0; k < n; ++k) {
            // Runs from 270 degrees down to 90, through the side that faces away from the segment.
            // With n = 4 the angles are 270, 210, 150 and 90 degrees.
            const double a = 4.712389 - k * kPi / (n - 1);
            addFramed(p, at, angle, h * std::cos(a), h * std::sin(a));
        }
    } else if (cap == 2) {
        // The square cap reaches h behind the end point; the flat one below stops at the point
        // itself.
        addFramed(p, at, angle, 0, -h);
        addFramed(p, at, angle, -h, -h);
        addFramed(p, at, angle, -h, h);
        addFramed(p, at, angle, 0, h);
    } else {
        addFramed(p, at, angle, 0, -h);
        addFramed(p, at, angle, 0, h);
    }
    return 0;
}

int PS_StrokeCap(PsPolygon* p, int32_t w, const double* point, const double* toward, int32_t cap, int atStart) {
    const double vx = std::trunc(toward[0] - point[0]), vy = std::trunc(toward[1] - point[1]);
    double angle;
    // Ends less than one unit apart in both directions have no usable direction. Start and end
    // then take opposite angles, so their two halves still face each other and close the ring.
    if (vx == 0 && vy == 0) angle = atStart ? 0 : kPi;
    else angle = std::atan2(vy, vx);
    return PS_CapShape(p, angle, w, cap, atStart, point);
}

// Adds this segment's half of the corner at the vertex: its two edge points with one outer point
// between them, or a half circle for round joins. Both directions point away from the vertex, so a
// straight continuation has a turn of 180 degrees, not 0.
int PS_StrokeJoin(PsPolygon* p, int32_t w, const double* vertex, const double* segmentEnd,
                  const double* neighbourEnd, int32_t join, float miterLimit) {
    const double ux = std::trunc(segmentEnd[0] - vertex[0]), uy = std::trunc(segmentEnd[1] - vertex[1]);
    const double vx = std::trunc(neighbourEnd[0] - vertex[0]), vy = std::trunc(neighbourEnd[1] - vertex[1]);
    // Without a direction for either side no corner can be computed, so a half circle covers the
    // vertex whatever join was asked for.
    if ((ux == 0 && uy == 0) || (vx == 0 && vy == 0)) {
        const double angle = (ux == 0 && uy == 0) ? 0 : std::atan2(uy, ux);
        return PS_CapShape(p, angle, w, 1, 1, vertex);
    }
    const double a = std::atan2(uy, ux);
    // The difference of two atan2 values can reach almost a full turn either way; it is folded to
    // within half a turn so that its sign tells on which side the neighbour lies.
    double t = std::atan2(vy, vx) - a;
    while (t > kPi) t -= 6.2831855;
    while (t < -kPi) t += 6.2831855;
    if (join == 1) return PS_CapShape(p, a, w, 1, 1, vertex);
    const double h = double(w / 2);
    const double s2 = std::fabs(std::sin(t / 2));
    int32_t kind = join;
    // 1 / s2 is the miter length over the line width. A right angle gives 1 / 0.7071 = 1.414, so a
    // limit of 1.4 falls back to the bevel and a limit of 10 keeps the point. The first test
    // avoids dividing by zero when the line doubles back.
    if (kind == 0 && (s2 < 1e-6 || double(miterLimit) < 1 / s2)) kind = 2;
    const double side = t > 0 ? -1 : 1;  // the outer side of the turn in the frame
    double ox, oy;
    if (kind == 0) {
        const double st = std::sin(t);
        // For a right angle with t above zero and h = 5 the tip is (-5, -5) in the frame. On a
        // straight continuation the sine vanishes and the tip lies on the edge itself, so 0
        // replaces a division of zero by zero.
        ox = std::fabs(st) < 1e-12 ? 0 : -h * (1 + std::cos(t)) / std::fabs(st);
        oy = side * h;
    } else {
        // The neighbour's offset point at the vertex on the outer side.
        const double nx = t > 0 ? -std::sin(t) : std::sin(t), ny = t > 0 ? std::cos(t) : -std::cos(t);
        // For the same right angle the bevel's middle point is (-5, 0), where the neighbour's own
        // outer edge begins.
        ox = nx * h;
        oy = ny * h;
    }
    addFramed(p, vertex, a, 0, -h);
    addFramed(p, vertex, a, ox, oy);
    addFramed(p, vertex, a, 0, h);
    return 0;
}

float PS_StrokeWidthToDevice() {
    const PsGState* g = PS_GS();
    const PsMatrix m = PS_CTM();
    const float lw = g ? g->lineWidth : 1.0f;
    float width = float(lengthToDevice(m, lw));
    if (g && m.m[0] != m.m[3] && m.m[1] == 0 && m.m[2] == 0 && g->path->pointCount == 2) {
        const PsPathPoint* a = PS_PathPointAt(g->path, 0);
        const PsPathPoint* b = PS_PathPointAt(g->path, 1);
        const double theta = std::atan2(double(b->y) - a->y, double(b->x) - a->x) * 180.0 / kPi;
        if (std::fabs(theta) - 90 < 5) width = lw * m.m[0];
        if (width >= 20) width += 5;
    }
    return width;
}

// Returns 0 when the device can draw the record, 1 when it must be dashed here and 2 when it must
// be outlined. Dashes are tested first, because the pieces come back without a pattern and are
// then judged again on width, cap and join.
int PS_StrokeMode(const PsPolyline* r) {
    if (r->dashCount > dev()->largestDash) return 1;
    if (!(r->width > 1.0f)) return 0;
    if (r->width > float(dev()->widestPen) || !hasCap(r->cap)) return 2;
    // Two points make one segment with no corner, so the device's joins do not matter.
    if (r->pointCount <= 2) return 0;
    return hasJoin(r->join) ? 0 : 2;
}

// Scales the points in place before sending them, so a point array must pass through here once
// only. The scales count in thousandths: 2000 halves a coordinate.
int PS_ScaleToDevice(PsPolyline* r) {
    const PsGState* g = PS_GS();
    const int32_t xs = g && g->xScale > 0 ? g->xScale : 1000, ys = g && g->yScale > 0 ? g->yScale : 1000;
    if (xs != 1000 || ys != 1000)
        for (int32_t i = 0; i < r->pointCount; ++i) {
            r->points[2 * i] *= 1000.0 / xs;
            r->points[2 * i + 1] *= 1000.0 / ys;
        }
    // A null device draws nothing and the stroke still succeeds.
    if (g && g->nullDevice) return 0;
    if (g_ps->deviceCall && g_ps->deviceCall(5, r) != 0) {
        PS_SetError(PSE_UNREGISTERED);
        return 1;
    }
    return 0;
}

// Calls itself for each dash piece. The copy has dashCount 0, so a piece is drawn or outlined
// rather than dashed again.
int PS_BuildStrokeOutline(PsPolyline* r) {
    const int mode = PS_StrokeMode(r);
    if (mode == 0) return PS_ScaleToDevice(r);
    if (mode == 1) {
        std::vector<uint8_t> kinds;
        return dashWalk(r->points, r->pointCount, r->dashLengths, std::min(r->dashCount, 16), r->dashOffset,
                        [&](bool, const std::vector<double>& piece) {
                            // PS_ScaleToDevice writes to the points, so the piece is copied out of
                            // the walker's constant vector first.
                            std::vector<double> xy = piece;
                            kinds.assign(xy.size() / 2, 1);
                            kinds[0] = 0;
                            PsPolyline copy = *r;
                            copy.dashCount = 0;
                            copy.pointCount = int32_t(xy.size() / 2);
                            copy.points = xy.data();
                            copy.kinds = kinds.data();
                            return PS_BuildStrokeOutline(&copy);
                        });
    }
    // Passing r as the rest lets the outliner hand the remaining line to the device once the work
    // limit is passed.
    return outlineSegments(r->points, r->pointCount, r->width, r->cap, r->join, r->miterLimit, r->color,
                           [](PsPolygon* p) { return PS_FillPolygon(p, -1); }, r);
}

// Strokes the current path and clears it on success. On failure it returns 1 and keeps the path,
// which may by then be flattened.
int PS_StrokeCurrentPath() {
    PsGState* g = PS_GS();
    if (!g) return 0;
    // While glyph paths are collected nothing is drawn; the stroke is just noted in fontState.
    if (g->collectGlyphPaths) {
        g->fontState[1] = 1;
        return 0;
    }
    PsPath* path = g->path;
    if (path->pointCount == 0) return 0;
    g_ps->fillWork = 0;
    PsPolyline rec{};
    rec.width = std::max(PS_StrokeWidthToDevice(), 1.0f);
    const PsMatrix m = PS_CTM();
    rec.dashCount = std::min(g->dashCount, 16);
    for (int32_t i = 0; i < rec.dashCount; ++i) rec.dashLengths[i] = float(dashToDevice(m, g->dashLengths[i]));
    rec.dashOffset = float(dashToDevice(m, g->dashOffset));
    // dashToDevice returns a magnitude, so the sign of the offset is put back by hand.
    if (g->dashOffset < 0) rec.dashOffset = -rec.dashOffset;
    rec.cap = g->lineCap;
    rec.join = g->lineJoin;
    rec.miterLimit = g->miterLimit;
    PS_CurrentDeviceColor(rec.color);
    // The mode is needed before flattening, since it decides whether curves may stay. The count is
    // replaced by the real array size afterwards.
    rec.pointCount = path->pointCount;
    const int mode = PS_StrokeMode(&rec);
    if (!((dev()->flags & PS_DEV_STROKE_CURVES) && mode == 0))
        if (PS_PathFlatten(path) != 0) return 1;
    uint8_t* kinds = nullptr;
    double* pts = nullptr;
    const int32_t n = PS_PathToArrays(path, 0, 0, &kinds, &pts);
    if (n < 0) return 1;
    int result = 0;
    if (mode == 0) {
        rec.pointCount = n;
        rec.points = pts;
        rec.kinds = kinds;
        result = PS_BuildStrokeOutline(&rec);
    } else {
        int32_t start = 0;
        // Runs one step past the last point so that the final subpath is sent as well. Kinds 0 1 1
        // 0 1 give subpaths of 3 and 2 points.
        for (int32_t i = 1; i <= n && result == 0; ++i) {
            if (i < n && kinds[i] != 0) continue;
            PsPolyline sub = rec;
            sub.pointCount = i - start;
            sub.points = pts + 2 * start;
            sub.kinds = kinds + start;
            // A lone point draws nothing. The call chooses the mode again for the subpath, so one
            // with two points may go straight to the device although the whole path could not.
            if (sub.pointCount >= 2) result = PS_BuildStrokeOutline(&sub);
            start = i;
        }
    }
    PS_FreePathArrays(kinds, pts);
    if (result == 0) PS_ClearPath(path);
    return result;
}

namespace {
int addPolylineToPath(PsPath* to, const double* pts, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (PS_PathAddPoint(to, i ? 1 : 0, float(pts[2 * i]), float(pts[2 * i + 1]), 0, 1) < 0) return 1;
    return 0;
}
}  // namespace

int PS_AddPolylineToPath(PsPath* to, const double* pts, int32_t n) { return addPolylineToPath(to, pts, n); }

// Writes the polygon as a new subpath and returns to its first point; an empty polygon adds
// nothing and succeeds.
int PS_AddPolygonToPath(PsPath* to, const PsPolygon* p) {
    for (int32_t i = 0; i < p->pointCount; ++i)
        if (PS_PathAddPoint(to, i ? 1 : 0, float(p->points[2 * i]), float(p->points[2 * i + 1]), 0, 1) < 0) return 1;
    if (p->pointCount > 0 &&
        PS_PathAddPoint(to, 1, float(p->points[0]), float(p->points[1]), 0, 1) < 0)
        return 1;
    return 0;
}

// Needs a current graphics state for cap, join and miter limit. No rest record is passed, so the
// work limit does not cut these outlines short.
int PS_SegmentOutlinesToPath(PsPath* to, const double* pts, int32_t n, float width) {
    const PsGState* g = PS_GS();
    // Fills the polygon's colour field; the path sink reads just the points.
    const int16_t color[4] = {0, 0, 0, 0};
    return outlineSegments(pts, n, width, g->lineCap, g->lineJoin, g->miterLimit, color,
                           [&](PsPolygon* p) {
                               // The outline's closing point is appended again by the path form.
                               PsPolygon open = *p;
                               if (open.pointCount > 1) --open.pointCount;
                               return PS_AddPolygonToPath(to, &open);
                           });
}

// Dashes wider than one unit become outlines; thinner ones stay open lines in the new path.
int PS_DashToPath(PsPath* to, const double* pts, int32_t n, float width, const float* lengths, int32_t count,
                  float offset) {
    return dashWalk(pts, n, lengths, count, offset, [&](bool, const std::vector<double>& piece) {
        const int32_t k = int32_t(piece.size() / 2);
        return width > 1 ? PS_SegmentOutlinesToPath(to, piece.data(), k, width)
                         : addPolylineToPath(to, piece.data(), k);
    });
}

// Replaces the current path by the outline of its stroke. The old path is freed on success; on
// failure it becomes current again and the half-built one is freed.
int PS_StrokePathToOutline() {
    PsGState* g = PS_GS();
    if (!g) return 0;
    PsPath* P = g->path;
    PsPath* N = PS_NewPath();
    if (!N) {
        PS_SetError(PSE_VMERROR);
        return 1;
    }
    g_ps->fillWork = 0;
    const PsMatrix m = PS_CTM();
    float x, y;
    PS_Transform(&m, &x, g->lineWidth, g->lineWidth, &y, 1);
    const float width = std::max((std::fabs(x) + std::fabs(y)) / 2, 1.0f);
    float lengths[16];
    const int32_t count = std::min(g->dashCount, 16);
    for (int32_t i = 0; i < count; ++i) lengths[i] = float(dashToDevice(m, g->dashLengths[i]));
    float offset = float(dashToDevice(m, g->dashOffset));
    if (g->dashOffset < 0) offset = -offset;
    g->path = N;
    int failed = PS_PathFlatten(P);
    if (!failed) PS_PathRemoveNearPoints(P, 1e-6);
    uint8_t* kinds = nullptr;
    double* pts = nullptr;
    // An empty path leaves n at 0, so the loop is skipped and the result is a new, empty path.
    const int32_t n = failed || P->pointCount == 0 ? 0 : PS_PathToArrays(P, 0, 0, &kinds, &pts);
    if (n < 0) failed = 1;
    int32_t start = 0;
    // Goes to i == n to flush the last subpath, and stops at the first failure so that the cleanup
    // below runs.
    for (int32_t i = 1; i <= n && !failed; ++i) {
        if (i < n && kinds[i] != 0) continue;
        const double* sp = pts + 2 * start;
        const int32_t k = i - start;
        if (count > 0) failed = PS_DashToPath(N, sp, k, width, lengths, count, offset);
        else if (width > 1) failed = PS_SegmentOutlinesToPath(N, sp, k, width);
        else failed = PS_AddPolylineToPath(N, sp, k);
        start = i;
    }
    PS_FreePathArrays(kinds, pts);
    if (failed) {
        g->path = P;
        PS_FreePath(N);
        return 1;
    }
    PS_FreePath(P);
    return 0;
}
