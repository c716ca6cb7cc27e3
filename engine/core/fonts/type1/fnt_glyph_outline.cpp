// Glyph outline records: transform in place, flatten into points, draw.
#include "fnt_glyph_outline.h"

#include <cmath>
#include <cstring>

#include "vx/later.h"
#include "vx/rmm.h"

namespace vx::fnt {

namespace {

// Walks little-endian contour records and either rewrites their points through a 16.16 matrix or
// turns them into integer points with a count per contour, which the drawing functions then
// consume. Matrices are composed first from width, shears and rotation, TransformOutline applies
// them in place, and one of two Flatten instances, differing in output precision and tolerance,
// produces the points. Both walks clip record lengths and point counts to the buffer length.
// Matrix arithmetic is done in 64 bits and saturates at the 32-bit limits. The shear code keeps
// its last tangents in file-wide state.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

// Sums and products are formed in 64 bits and narrowed here, so a huge coordinate sticks at the
// int32 limit instead of wrapping to the other sign.
int32_t Clamp(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }

// Saturated: a shear of a right angle has an unbounded tangent, which no cast may see.
int32_t Fixed16(double v) {
    const double f = v * 65536.0;
    // NaN fails both comparisons below and would reach the cast, so it becomes zero first. The low
    // limit is -INT32_MAX rather than INT32_MIN, which lets a caller negate the result.
    if (std::isnan(f)) return 0;
    return f >= 2147483647.0 ? INT32_MAX : f <= -2147483647.0 ? -INT32_MAX : int32_t(f);
}

// Halving before adding keeps the sum from overflowing. Each half truncates toward zero, so Mid(3,
// 5) is 1 + 2 = 3.
int32_t Mid(int32_t u, int32_t v) { return u / 2 + v / 2; }

struct P {
    int32_t x, y;
};

// The walk's output: points converted by Shift, counted against the capacity.
template <int Bits>
struct Sink {
    os::gdi::Point* points;
    int32_t capacity;
    int32_t n = 0;
    // Set by the first point that finds no room; Flatten turns it into -1.
    bool full = false;
    // Compared with distances still in 16.16, before Convert runs, so its scale does not depend on
    // Bits.
    int32_t flatness;

    // Rounds halves away from zero, because the division truncates: with 16 bits, 98304 (1.5)
    // gives 2 and -98304 gives -2. With 4 bits, 65536 gives 4096, so twelve fraction bits survive.
    static int32_t Convert(int32_t v) {
        constexpr int64_t half = int64_t(1) << (Bits - 1), one = int64_t(1) << Bits;
        return int32_t(v >= 0 ? (int64_t(v) + half) / one : (int64_t(v) - half) / one);
    }
    void Emit(int32_t x, int32_t y) {
        if (n >= capacity) {
            full = true;
            return;
        }
        points[n].x = Convert(x);
        points[n].y = Convert(y);
        ++n;
    }
};

// A vertical line gets the largest float, whichever way it runs, so that no division by zero
// happens.
float Slope(P a, P b) {
    int64_t dx = int64_t(b.x) - a.x;
    if (dx == 0) return 3.4028235e38f;
    return (float(int64_t(b.y) - a.y) / 65536.0f) / (float(dx) / 65536.0f);
}

// Compares the direction from p0 to its control midpoint q with the direction from p0 to the
// curve's middle m. Steep chords are compared by inverse slope, since near the vertical a tiny
// turn changes the slope itself enormously.
bool QuadraticIsFlat(P p0, P q, P m) {
    double s1 = Slope(p0, q);
    float s2 = Slope(p0, m);
    double diff;
    if (std::fabs(s2) > 1) diff = s1 == 0 ? 1.0 / s2 : 1.0 / s2 - 1.0 / s1;
    else diff = s2 - s1;
    return std::fabs(diff) <= 0.05;
}

// Halves the curve at m, its middle point, and recurses on both sides. A piece ends at level 4,
// when m is close to p2, or when it is nearly straight. One curve therefore yields at most 16
// pieces of two points, 32 in total; p0 is not emitted because the caller already has.
template <int Bits>
void SplitQuadratic(Sink<Bits>& s, int level, P p0, P p1, P p2) {
    P q{Mid(p1.x, p0.x), Mid(p1.y, p0.y)};
    P r{Mid(p1.x, p2.x), Mid(p1.y, p2.y)};
    P m{Mid(r.x, q.x), Mid(r.y, q.y)};
    int64_t dist = std::llabs(int64_t(m.x) - p2.x) + std::llabs(int64_t(m.y) - p2.y);
    if (level >= 4 || dist < s.flatness || QuadraticIsFlat(p0, q, m)) {
        s.Emit(m.x, m.y);
        s.Emit(p2.x, p2.y);
        return;
    }
    SplitQuadratic(s, level + 1, p0, q, m);
    SplitQuadratic(s, level + 1, m, r, p2);
}

P PointAt(const uint8_t* p) { return P{I32(p), I32(p + 4)}; }

// Each contour contributes its start point, then its curves, and one entry in counts. When
// maxContours is reached the walk stops and returns the contours done so far, whereas running out
// of points gives -1.
template <int Bits>
int32_t Flatten(const uint8_t* outline, uint32_t length, os::gdi::Point* points, int32_t maxPoints,
                int32_t* counts, int32_t maxContours, int32_t flatness) {
    if (!outline || !points || !counts) return 0;
    Sink<Bits> s{points, maxPoints, 0, false, flatness};
    int32_t contours = 0;
    // 64 bits wide, so adding a record length near the 32-bit maximum cannot wrap and restart the
    // walk.
    uint64_t pos = 0;
    while (pos + kContourHeader <= length && contours < maxContours) {
        uint32_t recLen = U32(outline + pos);
        // A record shorter than its header could never move the walk on.
        if (recLen < kContourHeader) break;
        // The loop condition guarantees pos <= length, so the subtraction cannot underflow; a
        // record claiming more than the buffer holds ends at the buffer's end.
        uint32_t end = uint32_t(recLen > length - pos ? length : pos + recLen);
        uint32_t kind = U32(outline + pos + 4);
        P start = PointAt(outline + pos + 8);
        int32_t before = s.n;
        s.Emit(start.x, start.y);
        P prev = start;
        uint32_t at = pos + kContourHeader;
        while (at + 4 <= end) {
            uint16_t ck = U16(outline + at);
            uint32_t cnt = U16(outline + at + 2);
            at += 4;
            // Only the points that lie inside the contour are read.
            uint32_t room = (end - at) / 8;
            // A cubic is read as three points whatever count it stores; the clip to room below
            // still applies.
            if (ck == kCurveCubic) cnt = 3;
            if (cnt > room) cnt = room;
            const uint8_t* pts = outline + at;
            if (ck == kCurveLine) {
                for (uint32_t i = 0; i < cnt; ++i) {
                    prev = PointAt(pts + 8 * i);
                    s.Emit(prev.x, prev.y);
                }
            } else if (ck == kCurveQuadratic) {
                if (cnt == 1) {
                    prev = PointAt(pts);
                    s.Emit(prev.x, prev.y);
                } else if (cnt >= 2) {
                    // Between two neighbouring control points the curve passes through their
                    // midpoint, which the data leaves out. With four points a, b, c, d the pieces
                    // end at mid(a, b), mid(b, c) and d.
                    for (uint32_t i = 0; i + 2 < cnt; ++i) {
                        P a = PointAt(pts + 8 * i), b = PointAt(pts + 8 * (i + 1));
                        P m{Mid(a.x, b.x), Mid(a.y, b.y)};
                        SplitQuadratic(s, 0, prev, a, m);
                        prev = m;
                    }
                    P last = PointAt(pts + 8 * (cnt - 1));
                    SplitQuadratic(s, 0, prev, PointAt(pts + 8 * (cnt - 2)), last);
                    prev = last;
                }
            } else if (ck == kCurveCubic) {
                if (cnt == 3) {
                    // The current point is the first of the four control points; the record
                    // supplies the other three.
                    int32_t ctl[8] = {prev.x, prev.y};
                    for (int i = 0; i < 3; ++i) {
                        P q = PointAt(pts + 8 * i);
                        ctl[2 + 2 * i] = q.x;
                        ctl[3 + 2 * i] = q.y;
                    }
                    int32_t n = 0;
                    if (int32_t* d = vx::later::Get().elements.discretizeCurve(ctl, 4, 0, 0, &n)) {
                        // The array returned by discretizeCurve belongs to this code, hence the
                        // free after copying. A null result adds no points, yet prev still moves
                        // to the curve's end.
                        for (int32_t i = 0; i < n; ++i) s.Emit(d[2 * i], d[2 * i + 1]);
                        RMM_Free(d);
                    }
                    prev = PointAt(pts + 16);
                }
            } else {
                // An unknown kind ends this contour only: its points so far are kept and the walk
                // resumes at the next record.
                break;
            }
            at += 8 * cnt;
            if (s.full) return -1;
        }
        // The start point is repeated so that an unfilled polyline also draws the closing edge.
        if (kind == kContourClosed) s.Emit(start.x, start.y);
        if (s.full) return -1;
        counts[contours++] = s.n - before;
        pos += recLen;
    }
    return contours;
}

} // namespace

int32_t MulDiv16(int32_t a, int32_t b) {
    // Half is added with the product's sign because the division truncates toward zero; a result
    // outside int32 saturates.
    int64_t p = int64_t(a) * b;
    return Clamp(p >= 0 ? (p + 32768) / 65536 : (p - 32768) / 65536);
}

void MatrixIdentity(GlyphMatrix* m, int32_t value) {
    if (!m) return;
    m->a = m->d = value;
    m->b = m->c = 0;
}

void MatrixScale(int32_t factor, GlyphMatrix* m) {
    if (!m || factor == 0x10000) return;
    m->a = MulDiv16(m->a, factor);
    m->b = MulDiv16(m->b, factor);
    m->c = MulDiv16(m->c, factor);
    m->d = MulDiv16(m->d, factor);
}

void MatrixRotate(int32_t angle, GlyphMatrix* m) {
    if (!m || angle == 0) return;
    double rad = angle / 65536.0 * 3.14159265358979323846 / 180.0;
    int32_t c = Fixed16(std::cos(rad)), s = Fixed16(std::sin(rad));
    // The four results below each need old entries, so they read a copy. A 90 degree turn of the
    // identity gives a = 0, b = 65536, c = -65536, d = 0, which sends (1, 0) to (0, -1).
    GlyphMatrix o = *m;
    m->a = Clamp(int64_t(MulDiv16(c, o.a)) + MulDiv16(s, o.c));
    m->b = Clamp(int64_t(MulDiv16(c, o.b)) + MulDiv16(s, o.d));
    m->c = Clamp(int64_t(MulDiv16(-s, o.a)) + MulDiv16(c, o.c));
    m->d = Clamp(int64_t(MulDiv16(-s, o.b)) + MulDiv16(c, o.d));
}

namespace {
// Remembers the last angle and its tangent per axis, to save a tan call when glyphs share a slant.
// The zero defaults already match, as the tangent of zero is zero.
struct ShearState {
    int32_t lastX = 0, tanX = 0, lastY = 0, tanY = 0;
} g_shear;

int32_t Tan(int32_t angle) { return Fixed16(std::tan(angle / 65536.0 * 3.14159265358979323846 / 180.0)); }
} // namespace

void MatrixShear(int32_t angleX, int32_t angleY, GlyphMatrix* m) {
    if (!m) return;
    // Both shears read this copy, so with two angles the second does not see the first one's
    // result.
    GlyphMatrix o = *m;
    if (angleX != 0) {
        if (angleX != g_shear.lastX) g_shear.lastX = angleX, g_shear.tanX = Tan(angleX);
        m->c = Clamp(int64_t(o.c) + MulDiv16(g_shear.tanX, o.a));
        m->d = Clamp(int64_t(o.d) + MulDiv16(g_shear.tanX, o.b));
    }
    if (angleY != 0) {
        if (angleY != g_shear.lastY) g_shear.lastY = angleY, g_shear.tanY = Tan(angleY);
        m->a = Clamp(int64_t(o.a) + MulDiv16(g_shear.tanY, o.c));
        m->b = Clamp(int64_t(o.b) + MulDiv16(g_shear.tanY, o.d));
    }
}

void MatrixFromFontSpec(const FontSpec* spec, GlyphMatrix* m) {
    if (!m) return;
    // The order matters, as each step works on the result of the one before: width, italic, slant,
    // then rotation of the whole.
    MatrixIdentity(m, 65536);
    if (!spec) return;
    if (spec->widthFactor != 1.0f) {
        m->a = Clamp(std::llround(double(m->a) * spec->widthFactor));
        m->b = Clamp(std::llround(double(m->b) * spec->widthFactor));
    }
    // -983040 is -15 * 65536, a 15 degree lean: it puts about -0.268 into b, so x loses 0.268 of
    // y.
    if (spec->italic) MatrixShear(0, -983040, m);
    // Slant is in tenths of a degree and adds to the italic lean when both are set.
    if (spec->slant != 0.0f) MatrixShear(0, Fixed16(spec->slant * 0.1), m);
    if (spec->orientation != 0.0f) MatrixRotate(Fixed16(spec->orientation * 0.1), m);
}

void TransformOutline(uint8_t* outline, uint32_t length, const GlyphMatrix* m, int32_t dx, int32_t dy) {
    if (!outline || !m) return;
    // Both coordinates are read before either is written, because each result needs both. The
    // offset is added after the matrix and is not scaled by it.
    auto apply = [&](uint8_t* p) {
        int32_t x = I32(p), y = I32(p + 4);
        int64_t nx = int64_t(dx) + MulDiv16(m->b, y) + MulDiv16(m->a, x);
        int64_t ny = int64_t(dy) + MulDiv16(m->c, x) + MulDiv16(m->d, y);
        Put32(p, uint32_t(Clamp(nx)));
        Put32(p + 4, uint32_t(Clamp(ny)));
    };
    uint64_t pos = 0;
    while (pos + kContourHeader <= length) {
        uint32_t recLen = U32(outline + pos);
        if (recLen < kContourHeader) break;
        uint32_t end = uint32_t(recLen > length - pos ? length : pos + recLen);
        apply(outline + pos + 8);
        uint32_t at = pos + kContourHeader;
        while (at + 4 <= end) {
            uint32_t cnt = U16(outline + at + 2);
            at += 4;
            uint32_t room = (end - at) / 8;
            // The cubic count must be forced exactly as in Flatten, or the two walks would
            // disagree on where the next curve record starts.
            if (U16(outline + at - 4) == kCurveCubic) cnt = 3;
            if (cnt > room) cnt = room;
            for (uint32_t i = 0; i < cnt; ++i) apply(outline + at + 8 * i);
            at += 8 * cnt;
        }
        pos += recLen;
    }
}

int32_t FlattenOutline(const uint8_t* outline, uint32_t length, os::gdi::Point* points,
                       int32_t maxPoints, int32_t* counts, int32_t maxContours) {
    // 13107 is 0.2 in 16.16: splitting stops once the remaining distance is below a fifth of a
    // unit.
    return Flatten<16>(outline, length, points, maxPoints, counts, maxContours, 13107);
}

int32_t FlattenOutlineFine(const uint8_t* outline, uint32_t length, os::gdi::Point* points,
                           int32_t maxPoints, int32_t* counts, int32_t maxContours) {
    return Flatten<4>(outline, length, points, maxPoints, counts, maxContours, 10485760);
}

int32_t AppendOutline(uint8_t* destination, int32_t destinationLength, int32_t capacity,
                      const uint8_t* source, int32_t sourceLength) {
    // The sum is taken in 64 bits, since two large int32 lengths could wrap and pass the capacity
    // test.
    if (!destination || destinationLength < 0 || sourceLength < 0 ||
        int64_t(destinationLength) + sourceLength > capacity)
        return -1;
    if (sourceLength > 0 && source) memmove(destination + destinationLength, source, size_t(sourceLength));
    return destinationLength + sourceLength;
}

int32_t MissingGlyphOutline(const SizeRecord* size, uint8_t* out) {
    if (!out) return 0;
    int32_t h = size ? (3 * size->ascent) / 4 : 0;
    int32_t w = size ? (5 * size->missingWidth) / 6 : 0;
    // A 16-byte header, a 4-byte curve header and four points of 8 bytes make the 52 bytes that
    // out must hold. The contour is marked open because its fourth point already returns to the
    // start.
    Put32(out, kMissingGlyphBytes);
    Put32(out + 4, kContourOpen);
    Put32(out + 8, 0);
    Put32(out + 12, 0);
    Put16(out + 16, kCurveLine);
    Put16(out + 18, 4);
    // With an ascent of 16 and a missing width of 12 the box is 12 high and 10 wide, standing on
    // the baseline with negative y upward.
    const int32_t pts[8] = {0, -h, w, -h, w, 0, 0, 0};
    for (int i = 0; i < 8; ++i) Put32(out + 20 + 4 * i, uint32_t(pts[i]) << 16);
    return kMissingGlyphBytes;
}

void DrawGlyphPolylines(os::gdi::HDC dc, os::gdi::Point* points, const int32_t* counts, int32_t contours) {
    if (!points || !counts) return;
    os::gdi::Point* p = points;
    for (int32_t i = 0; i < contours; ++i) {
        int32_t n = counts[i];
        if (n <= 0) continue;
        if (i == contours - 1 && n >= 2) {
            os::gdi::Point& last = p[n - 1];
            const os::gdi::Point& before = p[n - 2];
            // The final contour's end is pushed one unit further along its last segment. This
            // changes the caller's array, so drawing the same points twice extends them twice.
            if (last.y == before.y) last.x += last.x < before.x ? -1 : 1;
            else last.y += last.y < before.y ? -1 : 1;
        }
        os::gdi::Polyline(dc, p, n);
        // GDI lines leave out their end pixel, so a one-pixel line downward from the end point
        // fills it in.
        os::gdi::MoveToEx(dc, p[n - 1].x, p[n - 1].y, nullptr);
        os::gdi::LineTo(dc, p[n - 1].x, p[n - 1].y + 1);
        p += n;
    }
}

void FillGlyphPolygons(os::gdi::HDC dc, const os::gdi::Point* points, const int32_t* counts, int32_t contours) {
    if (!points || !counts || contours <= 0) return;
    os::gdi::PolyPolygon(dc, points, counts, contours);
}

} // namespace vx::fnt
