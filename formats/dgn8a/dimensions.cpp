// Dimension elements rebuilt as one group of lines, arrows, arcs and texts by their tool's composer.
#include "dgn8a.h"

#include "vx/cfg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace dgn8a {

namespace {

// Reads a T at byte offset `at`, or gives a zero value when the block is null or too short. An
// int32_t at 44 needs a block of at least 48 bytes. The memcpy lets the offset be unaligned, and T
// must be a type that can be copied byte by byte.
template <typename T>
T At(const uint8_t* d, size_t size, size_t at) {
    T v{};
    if (d && at + sizeof v <= size) memcpy(&v, d + at, sizeof v);
    return v;
}

size_t BlockSize(const void* b) { return b ? RMM_Size(b) : 0; }

// Converting a double outside the range of int32_t is undefined in C++, so NaN becomes 0 and large
// values stop at the limits before the cast. The cast drops the fraction towards zero: -1.7 gives
// -1.
int32_t Clamp32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}
// Tenths of a degree, cut rather than rounded: 0.1 radian is about 57.296 tenths and gives 57.
int32_t TenthsOf(double radians) { return Clamp32(radians * kDegreesPerRadian * 10.0); }

// What every element of one dimension shares, and the group collecting them.
struct DimFrame {
    // ConvertDimension fills the members from here to is3D by position, so a member added or moved
    // among them needs the same change in that initialiser. The later ones have defaults and are
    // set afterwards.
    DGN8AReader* r;
    const uint8_t* data;
    size_t size;
    DimFields d;
    DimStyleFields style;
    const uint8_t* styleData;
    ElementSymbology sym;
    int32_t is3D;
    double z = 0;
    EEL_OBJECT* group = nullptr;
    std::vector<double> pts;       // x, y, z of each point
    std::vector<double> offsets;   // the offset of each point
    uint32_t n = 0;

    // Points into pts, and the composers hold on to several of these pointers at once, so pts must
    // not be resized once composing has begun. k has to be below n, which is why each composer
    // checks n first.
    const double* P(uint32_t k) const { return &pts[3 * size_t(k)]; }
    uint32_t Colour(size_t at) const { return ResolveColour(r, At<int32_t>(data, size, at), sym.attribute); }

    // p needs just x and y. The third coordinate comes from z, which ConvertDimension takes from
    // the first point, so the whole dimension lies in one plane whatever z its other points have.
    bool Map(const double* p, EEL_POINT* out) const {
        const double q[3] = {p[0], p[1], z};
        return MapPoint(r, q, is3D ? 3 : 2, out);
    }
    // Takes over e in both cases: it goes into the group, or is destroyed when there is none.
    // Callers must not use or free e afterwards.
    void Add(EEL_OBJECT* e) {
        if (group) AppendTo(group, r->map, e, sym.attribute);
        else EEL_DestroyObject(e);
    }
    void Line(const double* a, const double* b, uint32_t colour) {
        EEL_POINT pa, pb;
        // Both ends are mapped before anything is allocated, so a point that cannot be mapped
        // drops the line with nothing to clean up.
        if (!Map(a, &pa) || !Map(b, &pb)) return;
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        if (!e) return;
        EEL_LINE& l = e->u.line;
        l.start = pa;
        l.end = pb;
        l.line.width = sym.width;
        l.line.colour = colour;
        // Clears bits 0 to 2 and 4 to 10, sets bit 3, and keeps the higher bits as EEL_AllocObject
        // left them.
        l.line.lineFlags = (l.line.lineFlags & ~0x7F7u) | 0x8u;
        l.line.lineStyle = sym.style;
        l.penNumber = 0;
        l.dashScale = 1.0;
        Add(e);
    }
    void Plain(const double* a, const double* b) { Line(a, b, sym.colour); }
    void Extension(const double* a, const double* b) { Line(a, b, Colour(44)); }
    void DimensionLine(const DimGeometry& g) {
        // line, piece1 and piece2 each hold four doubles, x and y of the start and then of the
        // end, hence the + 2. lineSplit has to be current before this call: SplitDimensionLine
        // runs first, or the caller fills line and clears the flag itself.
        if (g.lineSplit) {
            Plain(g.piece1, g.piece1 + 2);
            Plain(g.piece2, g.piece2 + 2);
        } else {
            Plain(g.line, g.line + 2);
        }
    }
    void Arrow(const DimGeometry& g, const double* t) {
        EEL_POINT p[6];
        // t is six x, y pairs in a fixed order: tail, tip, the two wings at the tip, the two wings
        // at the tail. One pair that cannot be mapped drops the whole arrow.
        for (int i = 0; i < 6; ++i)
            if (!Map(t + 2 * i, &p[i])) return;
        // The line width of the arrow follows from the wing length, so g.wing has to be set before
        // the call even though the wing points themselves come in through t.
        const double width = MapLength(r, std::fabs(g.wing) / 4096);
        if (!std::isfinite(width)) return;
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_ARROW);
        if (!e) return;
        EEL_ARROW& a = e->u.arrow;
        a.tail = p[0];
        a.tip = p[1];
        a.tipWings[0] = p[2];
        a.tipWings[1] = p[3];
        a.tailWings[0] = p[4];
        a.tailWings[1] = p[5];
        a.width = EEL_MEAS{0, 0, width};
        a.headSize = EEL_MEAS{0, 0, 10.0};
        a.colour = sym.colour;
        a.lineStyle = sym.style;
        a.arrowFlags = 0x2000u;
        a.penNumber = 0xFFFF;
        a.dashScale = 1.0;
        Add(e);
    }
    // An arc about c of radius r from `start` over `sweep`, as 33 points along it.
    void Arc(const double* c, double radius, double start, double sweep) {
        if (!std::isfinite(start) || !std::isfinite(sweep) || !std::isfinite(radius)) return;
        auto* out = static_cast<EEL_POINT*>(AllocUnset(33, sizeof(EEL_POINT), "dimensions"));
        if (!out) return;
        for (int i = 0; i < 33; ++i) {
            // 32 equal steps put both ends of the arc on the polyline. A sweep of half a turn is
            // drawn in steps of 5.625 degrees, and a negative sweep runs the other way.
            const double a = start + sweep * i / 32, q[2] = {c[0] + radius * std::cos(a), c[1] + radius * std::sin(a)};
            if (!Map(q, &out[i])) {
                Free(out);
                return;
            }
        }
        if (EEL_OBJECT* e = PolylineElement(r, out, 33, sym)) Add(e);
    }
    void Terminators(const DimGeometry& g, int32_t which) {
        // With which at 2 both ends get an arrow; with any other value terminator2 alone is drawn,
        // as the leaders with a single arrow need.
        if (which == 2) Arrow(g, g.terminator1);
        Arrow(g, g.terminator2);
    }
    // A text at `origin`; `justification` and fonts as the value and note texts ask.
    void Text(const char* chars, const double* origin, double angle, int32_t font, uint32_t colour2, uint32_t just,
              uint32_t face) {
        EEL_POINT at;
        if (!chars || !Map(origin, &at)) return;
        const double h = MapLength(r, std::fabs(d.textHeight) / 4096), w = MapLength(r, std::fabs(d.textWidth) / 4096);
        // A text whose mapped height or width is not finite or reaches 524288, or whose angle is
        // not finite, is left out. The test comes before the allocation, so there is no element to
        // destroy.
        if (!std::isfinite(h) || !std::isfinite(w) || h >= 524288.0 || w >= 524288.0 || !std::isfinite(angle)) return;
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
        if (!e) return;
        const size_t len = strlen(chars);
        // The element needs characters of its own: the callers pass buffers inside geometry
        // objects or local arrays, which are gone once the composer returns. The extra byte holds
        // the terminating zero.
        auto* copy = static_cast<char*>(Alloc(len + 1, 1, "dimensions"));
        if (!copy) {
            EEL_DestroyObject(e);
            return;
        }
        memcpy(copy, chars, len + 1);
        EEL_TEXT& x = e->u.text;
        x.text = copy;
        x.anchor = at;
        EEL_TextParms& t = x.parms;
        t.colour = Colour(68);
        t.colour2 = colour2;
        t.charset = 1;
        t.extra1 = t.extra2 = t.outlineWidth = EEL_MEAS{0, 0, 0};
        t.penNumber = 0xFFFF;
        t.open3 = 0;
        // The low ten bits are replaced by the caller's justification and the others are kept.
        t.textFlags = (t.textFlags & ~0x3FFu) | just;
        t.faceFlags = face;
        FontName(r, font, t.fontName, sizeof t.fontName);
        t.height = EEL_MEAS{0, 0, h};
        t.width = EEL_MEAS{0, 0, w};
        t.angle = TenthsOf(angle);
        t.charAngle = 0;
        t.slant = 0;
        // Runs after the string, font, sizes and angles are in place, because the extent of the
        // text depends on them.
        EGF_CalcTextMer(e, r->map);
        Add(e);
    }
    void ValueText(const DimGeometry& g) {
        double o[2] = {g.textOrigin[0], g.textOrigin[1]};
        // In mode 1 with the text not marked outside, the origin moves along the text's own
        // direction by a distance from the style. The shift is applied to a copy, so g.textOrigin
        // stays as the geometry placed it.
        if (g.mode == 1 && g.textOutside == 0) {
            const double shift = At<double>(styleData, 740, 384);
            o[0] += shift * std::cos(g.textAngle);
            o[1] += shift * std::sin(g.textAngle);
        }
        Text(g.text, o, g.textAngle, At<int16_t>(styleData, 740, 308), sym.colour, 9, 0);
    }
    void NoteText(const DimGeometry& g, const char* chars, const double* origin, double angle) {
        double o[2] = {origin[0], origin[1]};
        if (g.mode == 1 && g.textOutside == 0) {
            o[0] += d.textWidth * std::cos(angle);
            o[1] += d.textWidth * std::sin(angle);
        }
        const int32_t font = At<int32_t>(data, size, 64);
        // textOutside at 1 wins whatever the mode is. Otherwise mode 0, which the angular composer
        // uses, gives 0x14 and the other modes give 0x10.
        const uint32_t just = g.textOutside == 1 ? 0x12 : g.mode != 0 ? 0x10 : 0x14;
        Text(chars, o, angle, font, 0, just, font == 23 ? 0x80u : 0u);
    }
};

void ValueOf(DimFrame& f, DimGeometry& g) {
    // A scale of 0 is passed on as a null pointer rather than as a factor. The call works on
    // g.measured, so that must be set first, and g.text and g.textLength are for use after it.
    const double* scale = f.d.scale != 0 ? &f.d.scale : nullptr;
    g.MakeValueText(At<int32_t>(f.styleData, 740, 40), scale);
}

// ---- linear ----

// The common frame of the linear kinds: both resets, the orientation, the mode and the axes.
void StartLinear(const DimFrame& f, LinearDimGeometry& g, int32_t mode) {
    g.ResetGeometry(f.is3D);
    // Both resets come before the orientation and mode are stored, and OrientLinear comes last,
    // since it works from them. The composers read g.alpha and g.beta after this call.
    g.ResetLinear();
    g.SetOrientation(reinterpret_cast<const double*>(f.data + 168));
    g.mode = mode;
    g.OrientLinear();
}

void Linear(DimFrame& f, uint8_t tool) {
    const uint32_t n = f.n;
    if (n < 2) return;
    LinearDimGeometry g;
    StartLinear(f, g, 4);
    g.DecideFlip(f.P(0), f.P(1), g.alpha);
    g.SetSlope(0);
    const double e = 1000 * f.style.extensionLength;
    // The distance between stacked dimension lines, cut to a whole number: a text height of 100
    // and an offset of 50 give 250.
    const double dd = std::trunc(2 * f.d.textHeight + f.d.textOffset);
    const double b[2] = {std::cos(g.beta), std::sin(g.beta)};
    const double* p0 = f.P(0);
    const double off0 = f.offsets[0];
    double datumStart[2] = {p0[0] + dd * b[0], p0[1] + dd * b[1]};
    double datumEnd[2] = {p0[0] + (e + off0) * b[0], p0[1] + (e + off0) * b[1]};
    f.Extension(datumStart, datumEnd);
    g.leaderEnd[0] = datumEnd[0] - datumStart[0];
    g.leaderEnd[1] = datumEnd[1] - datumStart[1];
    // B is where the current dimension line starts: the first point moved by its offset along
    // beta. The loop advances it from segment to segment.
    double B[2] = {p0[0] + off0 * b[0], p0[1] + off0 * b[1]};
    double next[2][2] = {};   // the datum continuation prepared for the next segment
    for (uint32_t k = 1; k < n; ++k) {
        g.pointIndex = int32_t(k);
        g.lineStart[0] = B[0];
        g.lineStart[1] = B[1];
        DimGeometry::SlopeIntersection(B, std::tan(g.alpha), f.P(k), g.slope, g.leaderStart);
        g.Measure(f.pts.data(), n);
        const double m = g.measured;
        // The end lies at the measured length from B along alpha, or against it when flipped. It
        // reads g.alpha at the time of the call, so calling it again after alpha has been turned
        // gives the opposite end.
        auto endAt = [&](bool flipped) {
            const double s = flipped ? -1 : 1;
            g.lineEnd[0] = B[0] + s * m * std::cos(g.alpha);
            g.lineEnd[1] = B[1] + s * m * std::sin(g.alpha);
        };
        if (k == 1) {
            endAt(g.flip != 0);
        } else {
            // From the second segment on, the datum's extension line grows by the piece prepared
            // in the previous pass, and datumEnd moves to its new end.
            f.Extension(next[0], next[1]);
            datumEnd[0] = next[1][0];
            datumEnd[1] = next[1][1];
            endAt(false);
            g.SideTest(B, g.lineEnd, f.pts.data(), n);
            // If SideTest finds the point on the other side, the direction is turned by half a
            // turn and the end is worked out again, so the line runs towards the point.
            if (g.otherSide) {
                g.alpha += 3.1415926534;
                endAt(false);
            }
        }
        g.ExtensionLine(f.style, f.pts.data(), n, off0);
        f.Extension(g.extensionStart, g.extensionEnd);
        // Prepared from B before B moves on, for the next pass to draw. With an offset of 500, dd
        // of 250 and e of 60, the first datum line ends at 560, and the next piece runs from 560
        // to 810, which is 60 beyond a line stacked at 750.
        next[0][0] = datumEnd[0];
        next[0][1] = datumEnd[1];
        next[1][0] = B[0] + (dd + e) * b[0];
        next[1][1] = B[1] + (dd + e) * b[1];
        ValueOf(f, g);
        g.CentreText(f.d, f.style);
        f.ValueText(g);
        g.PlaceTerminators(f.d, f.style, g.alpha, 2);
        f.Terminators(g, 2);
        g.SplitDimensionLine(f.d, f.style, g.alpha, g.beta);
        f.DimensionLine(g);
        // Alpha is put back from alphaCopy and the two side flags are cleared, so a half turn made
        // for this segment does not carry into the next one.
        if (k > 1) {
            g.otherSide = 0;
            g.textOutside = 0;
            g.alpha = g.alphaCopy;
        }
        // Tool 4 measures every segment from the same datum and stacks the lines dd apart. The
        // other tools form a chain, where each line starts at the end of the previous one.
        if (tool == 4) {
            B[0] += dd * b[0];
            B[1] += dd * b[1];
        } else {
            B[0] = g.lineEnd[0];
            B[1] = g.lineEnd[1];
        }
    }
}

// ---- radius and diameter ----

// The short line beside the leader's end, then a dimension line for each further pair.
void LeaderTail(DimFrame& f, RadialDimGeometry& g, double lambda) {
    const double* p1 = f.P(1);
    const double* p2 = f.P(2);
    const double gap = 0.9 * f.style.terminatorGap;
    g.lineStart[0] = p2[0];
    g.lineStart[1] = p2[1];
    // The short line runs level, away from p1, and to the right when both have the same x. With p1
    // at x 10, p2 at x 40 and a terminatorGap of 20, it goes from 40 to 58.
    g.lineEnd[0] = p1[0] <= p2[0] ? p2[0] + gap : p2[0] - gap;
    g.lineEnd[1] = p2[1];
    g.SplitDimensionLine(f.d, f.style, lambda, 0);
    f.DimensionLine(g);
    for (uint32_t k = 3; k < f.n; ++k) f.Plain(f.P(k - 1), f.P(k));
}

void Radial(DimFrame& f, uint8_t tool) {
    if (f.n < 3) return;
    RadialDimGeometry g;
    g.ResetGeometry(f.is3D);
    g.ResetRadial();
    g.SetOrientation(reinterpret_cast<const double*>(f.data + 168));
    const bool diameter = tool == 12 || tool == 14 || tool == 18;
    g.mode = diameter ? 1 : 2;
    const double *p0 = f.P(0), *p1 = f.P(1), *p2 = f.P(2);
    const double r = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
    g.measured = diameter ? 2 * r : r;
    double lambda = std::atan2(p2[1] - p0[1], p2[0] - p0[0]);
    // With p2 on the centre, atan2 would be given two zeros and the direction would be lost. The
    // angle from p1 to the centre plus half a turn is used instead, which is the direction from
    // the centre to p1.
    if ((tool == 11 || tool == 12 || tool == 14) && p2[0] == p0[0] && p2[1] == p0[1])
        lambda = std::atan2(p2[1] - p1[1], p2[0] - p1[0]) + kPi;
    g.leaderOrigin[0] = p0[0];
    g.leaderOrigin[1] = p0[1];
    if (diameter) ValueOf(f, g);
    const double far[2] = {p0[0] + r * std::cos(lambda), p0[1] + r * std::sin(lambda)};
    g.TextFits(f.pts.data(), f.n);
    const double reach = std::hypot(p2[0] - p0[0], p2[1] - p0[1]);
    auto line = [&](const double* a, const double* b) {
        g.lineStart[0] = a[0], g.lineStart[1] = a[1];
        g.lineEnd[0] = b[0], g.lineEnd[1] = b[1];
    };
    auto whole = [&] {
        memcpy(g.line, g.lineStart, sizeof g.lineStart);
        memcpy(g.line + 2, g.lineEnd, sizeof g.lineEnd);
        g.lineSplit = 0;
        f.DimensionLine(g);
    };
    // The line of a diameter runs across the circle from the far point.
    auto diameterLine = [&] {
        // lambda is captured by reference and has already been turned by half a turn when this
        // runs, while far was computed before the turn. For an original 30 degrees the line starts
        // at the 30 degree point and heads along 210, through the centre. The origin is put back
        // to the centre afterwards.
        g.leaderOrigin[0] = far[0], g.leaderOrigin[1] = far[1];
        g.leaderAngle = lambda;
        g.DiameterLine(f.pts.data(), f.n);
        g.leaderOrigin[0] = p0[0], g.leaderOrigin[1] = p0[1];
        whole();
    };
    if (!diameter) {
        const bool outside = reach >= r;
        if (tool == 11) {
            if (outside) lambda += kPi;
            ValueOf(f, g);
            g.RadialText(f.d, f.pts.data(), f.n);
            f.ValueText(g);
            line(p2, p1);
            g.PlaceTerminators(f.d, f.style, lambda, 1);
            f.Terminators(g, 1);
            g.SplitDimensionLine(f.d, f.style, lambda, 0);
            f.DimensionLine(g);
            LeaderTail(f, g, lambda);
        } else {
            line(p0, p1);
            g.PlaceTerminators(f.d, f.style, lambda, 1);
            f.Terminators(g, 1);
            line(p0, outside ? p2 : p1);
            whole();
            LeaderTail(f, g, lambda);
            ValueOf(f, g);
            g.RadialText(f.d, f.pts.data(), f.n);
            f.ValueText(g);
        }
        return;
    }
    lambda += kPi;
    const bool outside = reach >= g.measured;
    if (tool == 18) {
        diameterLine();
        g.DiameterText(f.d, f.pts.data(), f.n);
        f.ValueText(g);
        whole();
        g.PlaceTerminators(f.d, f.style, g.leaderAngle, 2);
        f.Terminators(g, 2);
        if (outside) {
            f.Plain(far, p2);
            LeaderTail(f, g, lambda);
        }
    } else if (!outside) {
        diameterLine();
        g.PlaceTerminators(f.d, f.style, g.leaderAngle, 2);
        f.Terminators(g, 2);
        g.DiameterText(f.d, f.pts.data(), f.n);
        f.ValueText(g);
    } else {
        line(p2, far);
        g.PlaceTerminators(f.d, f.style, lambda, 1);
        f.Terminators(g, 1);
        g.SplitDimensionLine(f.d, f.style, lambda, 0);
        f.DimensionLine(g);
        LeaderTail(f, g, lambda);
        g.DiameterText(f.d, f.pts.data(), f.n);
        f.ValueText(g);
    }
}

void ParallelDiameter(DimFrame& f) {
    if (f.n < 3) return;
    LinearDimGeometry g;
    StartLinear(f, g, 1);
    g.DecideFlip(f.P(0), f.P(1), g.alpha);
    g.SetSlope(0);
    const double e = 1000 * f.style.extensionOffset;
    const double *p0 = f.P(0), *p1 = f.P(1), *p2 = f.P(2);
    // With the last point on the centre there is no side to place the line on, so nothing is
    // drawn.
    if (p0[0] == p2[0] && p0[1] == p2[1]) return;
    const double D = 2 * std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
    g.measured = D;
    ValueOf(f, g);
    double angle;
    double ext[2][2][2];
    // A cosine below that of 45 degrees means p2 lies more above or below the centre than beside
    // it, and the line is drawn level at p2's height. With centre 0,0, p1 at 3,4 and p2 at 2,20, D
    // is 10 and the line runs from -5,20 to 5,20. Otherwise it stands upright at p2's x.
    if (std::fabs(std::cos(std::atan2(p2[1] - p0[1], p2[0] - p0[0]))) < 0.7071067811865476) {
        const double s = p2[1] > p0[1] ? 1 : -1;
        g.lineStart[0] = p0[0] - D / 2, g.lineStart[1] = p2[1];
        g.lineEnd[0] = p0[0] + D / 2, g.lineEnd[1] = p2[1];
        for (int k = 0; k < 2; ++k) {
            const double x = k ? p0[0] + D / 2 : p0[0] - D / 2;
            // Each extension line keeps the distance e from the centre's axis and passes the
            // dimension line by the same e. With e at 1 in the example above, it runs from height
            // 1 to height 21.
            ext[k][0][0] = x, ext[k][0][1] = p0[1] + s * e;
            ext[k][1][0] = x, ext[k][1][1] = p2[1] + s * e;
        }
        angle = 0;
    } else {
        const double s = p2[0] > p0[0] ? 1 : -1;
        g.lineStart[0] = p2[0], g.lineStart[1] = p0[1] - D / 2;
        g.lineEnd[0] = p2[0], g.lineEnd[1] = p0[1] + D / 2;
        for (int k = 0; k < 2; ++k) {
            const double y = k ? p0[1] + D / 2 : p0[1] - D / 2;
            ext[k][0][0] = p0[0] + s * e, ext[k][0][1] = y;
            ext[k][1][0] = p2[0] + s * e, ext[k][1][1] = y;
        }
        angle = kHalfPi;
    }
    f.Plain(g.lineStart, g.lineEnd);
    f.Plain(ext[0][0], ext[0][1]);
    f.Plain(ext[1][0], ext[1][1]);
    g.textAngle = angle;
    g.PlaceTerminators(f.d, f.style, angle, 2);
    f.Terminators(g, 2);
    // Centres the text on the line: a D of 10 and four characters of width 1 start the text 3
    // along, leaving 3 at each end. This needs textLength, so ValueOf has to come earlier.
    const double along = D / 2 - g.textLength * f.d.textWidth / 2;
    g.textOrigin[0] = g.lineStart[0] + along * std::cos(angle) - std::sin(angle) * f.d.textOffset;
    g.textOrigin[1] = g.lineStart[1] + along * std::sin(angle) + std::cos(angle) * f.d.textOffset;
    f.ValueText(g);
}

void Ordinate(DimFrame& f) {
    if (f.n < 1) return;
    LinearDimGeometry g;
    StartLinear(f, g, 4);
    const double ca = std::cos(g.alpha), sa = std::sin(g.alpha);
    // 0 stands for a level direction, 1 for an upright one and 2 for a slanted one. The tolerance
    // is on the cosine: half a degree off level differs from 1 by about 0.00004 and still counts
    // as 0, while one degree differs by 0.00015 and gives 2.
    const int ordinate = 1 - std::fabs(ca) <= 0.0001 ? 0 : std::fabs(ca) <= 0.0001 ? 1 : 2;
    const double e = 1000 * f.style.extensionOffset, margin = f.style.textMargin, lift = f.style.textLift;
    const double th = f.d.textHeight;
    const double dir[2] = {ca, sa};
    const double* p0 = f.P(0);
    // The projection point: point 0 moved by its offset along the dimension's direction.
    double along = f.offsets[0];
    if ((ordinate == 1 && sa < 0) || ca < -0.0001) along += margin;
    const double proj[2] = {p0[0] + along * dir[0], p0[1] + along * dir[1]};
    // A slanted direction that points left is turned by half a turn so the text does not stand on
    // its head: 150 degrees becomes 330.
    const double textAngle = ordinate == 1 ? kHalfPi : ordinate == 0 ? 0 : (ca < -0.0001 ? g.alpha + kPi : g.alpha);
    auto text = [&](const double* end, int32_t otherSide) {
        const double s = otherSide ? -1 : 1;
        g.textAngle = textAngle;
        g.textOrigin[0] = end[0] + s * margin * dir[0] - std::sin(textAngle) * lift;
        g.textOrigin[1] = end[1] + s * margin * dir[1] - std::cos(textAngle) * th / 2;
        const bool side = ordinate == 1 ? sa > 0 : ordinate == 0 ? ca >= 0 : ca > 0;
        g.textOutside = (otherSide != 0) == side;
        f.ValueText(g);
    };
    double datum[2][2];
    if (e + margin >= f.offsets[0]) {
        datum[0][0] = datum[1][0] = p0[0];
        datum[0][1] = datum[1][1] = p0[1];
    } else {
        datum[0][0] = p0[0] + e * dir[0], datum[0][1] = p0[1] + e * dir[1];
        const double back = At<double>(f.data, f.size, 112);
        datum[1][0] = proj[0] - back * dir[0], datum[1][1] = proj[1] - back * dir[1];
    }
    f.Plain(datum[0], datum[1]);
    g.measured = 0;
    ValueOf(f, g);
    text(datum[1], 0);
    for (uint32_t k = 1; k < f.n; ++k) {
        const double* p = f.P(k);
        double end[2];
        // Level and upright directions copy the coordinates, because there one of the two slopes
        // passed to SlopeIntersection would be close to infinite.
        if (ordinate == 0) end[0] = proj[0], end[1] = p[1];
        else if (ordinate == 1) end[0] = p[0], end[1] = proj[1];
        else DimGeometry::SlopeIntersection(p, std::tan(g.alpha), proj, std::tan(g.alpha + kHalfPi), end);
        const double moved[2] = {p[0] + e * dir[0], p[1] + e * dir[1]};
        // If a step of e along the direction leads further from the end, the end lies behind the
        // point. The line then starts on the opposite side of the point, and the text goes to that
        // side too.
        const int32_t other = std::hypot(moved[0] - end[0], moved[1] - end[1]) > std::hypot(p[0] - end[0], p[1] - end[1]);
        const double length = std::hypot(end[0] - p[0], end[1] - p[1]);
        double start[2] = {end[0], end[1]};
        // The start moves off the point when at least 3 units of line remain; otherwise it stays
        // at the projected end. With the point at 0, its end at 100, e of 10 and margin of 5, 85
        // remain and the line runs from 10 to 95. The text then adds the margin back and starts at
        // 100.
        if (length - (e + (other ? 0 : margin)) >= 3) {
            const double s = other ? -1 : 1;
            start[0] = p[0] + s * e * dir[0];
            start[1] = p[1] + s * e * dir[1];
        }
        if (!other) end[0] -= margin * dir[0], end[1] -= margin * dir[1];
        f.Plain(start, end);
        const double dx = datum[1][0] - end[0], dy = datum[1][1] - end[1];
        g.measured = ordinate == 1 ? std::fabs(dx) : std::sqrt(dx * dx + dy * dy);
        ValueOf(f, g);
        text(end, other);
    }
}

// ---- centre mark, axis angle, note ----

void CentreMark(DimFrame& f) {
    if (f.n < 2) return;
    const double* c = f.P(0);
    const double R = std::hypot(c[0] - f.P(1)[0], c[1] - f.P(1)[1]);
    const double m = At<double>(f.styleData, 740, 264);
    const double g = std::fabs(f.style.extensionOffset) * 1000, e = std::fabs(f.style.extensionLength) * 1000;
    auto seg = [&](double x0, double y0, double x1, double y1) {
        const double a[2] = {c[0] + x0, c[1] + y0}, b[2] = {c[0] + x1, c[1] + y1};
        f.Plain(a, b);
    };
    auto cross = [&](double s) {
        seg(-s, 0, s, 0);
        seg(0, -s, 0, s);
    };
    // A positive size gives a plain cross of that half length. Past this test m is zero or
    // negative, and its absolute value serves as the size of the inner cross.
    if (m > 0) {
        cross(m);
    } else if (g <= 0) {
        cross(R + e);
    } else if (R <= g) {
        seg(-R - e, 0, -R, 0);
        seg(R, 0, R + e, 0);
        seg(0, -R, 0, -R - e);
        seg(0, R, 0, R + e);
    } else {
        // The arms start past the inner cross and a gap, and end e outside the circle. With m of
        // -8, g of 5, R of 50 and e of 10, the cross reaches 8 and each arm runs from 13 to 60.
        const double in = std::fabs(m) + g, out = R + e;
        seg(-in, 0, -out, 0);
        seg(in, 0, out, 0);
        seg(0, -in, 0, -out);
        seg(0, in, 0, out);
        cross(std::fabs(m));
    }
}

void AxisAngle(DimFrame& f) {
    if (f.n < 2) return;
    DimGeometry g;
    g.ResetGeometry(f.is3D);
    g.SetOrientation(reinterpret_cast<const double*>(f.data + 168));
    g.mode = 4;
    const double *p0 = f.P(0), *p1 = f.P(1);
    g.measured = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
    ValueOf(f, g);
    const double a = std::atan2(p1[1] - p0[1], p1[0] - p0[0]);
    const double along[2] = {std::cos(a), std::sin(a)}, across[2] = {-along[1], along[0]};
    auto place = [&](int32_t length, double by, double out[2]) {
        // Moves back half the width of the string from the middle of the segment, so the text is
        // centred on it, and then sideways by `by`. The two calls use opposite signs to put the
        // length and the angle on either side of the line.
        const double back = length * f.d.textWidth / 2;
        out[0] = (p0[0] + p1[0]) / 2 - back * along[0] + by * across[0];
        out[1] = (p0[1] + p1[1]) / 2 - back * along[1] + by * across[1];
    };
    double o[2];
    place(g.textLength, f.style.textLift * 5000, o);
    f.NoteText(g, g.text, o, a);
    g.mode = 3;
    double degrees = a * kDegreesPerRadian;
    // atan2 gives angles from minus to plus half a turn; the value shown is never negative, so -90
    // is written as 270.
    if (degrees < 0) degrees += 360;
    char value[24];
    DimGeometry::FormatValue(value, 20, degrees, 4, 0);
    strncat(value, "^", sizeof value - strlen(value) - 1);
    place(int32_t(strlen(value)), -(f.style.textLift * 1000 + f.d.textHeight), o);
    f.NoteText(g, value, o, a);
}

void Note(DimFrame& f, const char* note) {
    if (f.n < 2) return;
    LinearDimGeometry g;
    StartLinear(f, g, 3);
    g.SetSlope(0);
    const double *last = f.P(f.n - 1), *before = f.P(f.n - 2);
    if (note && note[0]) {
        // Two angles are kept apart here: angle is what the text is written at, and dir is the
        // true direction of the last segment, which the sideways offset has to follow.
        const double angle = DimGeometry::SegmentAngle(before, last);
        const double dir = std::atan2(last[1] - before[1], last[0] - before[0]);
        const double o[2] = {last[0] - std::sin(dir) * f.d.textOffset, last[1] + std::cos(dir) * f.d.textOffset};
        // Chooses the justification in NoteText: a last segment that runs to the right or straight
        // up or down gives 0x12, one that runs to the left gives 0x10. It is cleared again before
        // the terminators are placed.
        g.textOutside = last[0] >= before[0];
        f.NoteText(g, note, o, angle);
        g.textOutside = 0;
    }
    const double *p0 = f.P(0), *p1 = f.P(1);
    f.Plain(p1, p0);
    g.lineStart[0] = p1[0], g.lineStart[1] = p1[1];
    g.lineEnd[0] = p0[0], g.lineEnd[1] = p0[1];
    g.PlaceTerminators(f.d, f.style, std::atan2(p0[1] - p1[1], p0[0] - p1[0]), 1);
    f.Terminators(g, 1);
    for (uint32_t k = 2; k < f.n; ++k) f.Plain(f.P(k - 1), f.P(k));
}

// ---- angular ----

struct Angular {
    DimFrame& f;
    AngularDimGeometry g;
    uint8_t tool;
    // The arc being drawn: centre, radius, start angle, sweep and its two end points. Ends has to
    // run after each change of r, a1 or sweep, since the arrows, arm lines and value text read
    // what it computes. startPoint is not touched by it and is kept up by the composer.
    double c[2] = {}, r = 0, a1 = 0, sweep = 0, startPoint[2] = {}, endPoint[2] = {};
    int32_t splitText = 0;

    void Ends() {
        endPoint[0] = c[0] + r * std::cos(a1 + sweep);
        endPoint[1] = c[1] + r * std::sin(a1 + sweep);
        // The value is the sweep in degrees, so a sweep of 1.5708 measures about 90.
        g.measured = sweep * 57.29577951654374;
        g.startAngle = a1;
        g.span = sweep;
        g.radius = r;
    }
    // An arrow at `tip` pointing along `direction`, unflipped.
    void ArrowAt(const double* tip, double direction) {
        const double L = f.d.terminatorLength, h = f.d.terminatorWidth / 2;
        // The wing is the slanted side of half the arrow head: a length of 4 and a width of 6 give
        // 5. It is stored in g because DimFrame::Arrow takes the arrow's line width from it.
        g.wing = std::sqrt(L * L + h * h);
        const double phi = std::atan2(h, L);
        const double u1[2] = {g.wing * std::cos(direction + phi), g.wing * std::sin(direction + phi)};
        const double u2[2] = {g.wing * std::cos(direction - phi), g.wing * std::sin(direction - phi)};
        const double t[12] = {tip[0], tip[1], tip[0], tip[1], tip[0] + u1[0], tip[1] + u1[1],
                              tip[0] + u2[0], tip[1] + u2[1], tip[0] + u2[0], tip[1] + u2[1], tip[0] + u1[0], tip[1] + u1[1]};
        f.Arrow(g, t);
    }
    // The angle between the first two cuts of the text's box with the circle.
    double Gap() const {
        // The box is one and a half text sizes wide and high, centred on the middle of the arc.
        // For radius 10 with the middle straight up, width 4 and height 2, the box spans x from -3
        // to 3 and y from 8.5 to 11.5. The circle cuts both upright sides at y 9.54, giving a gap
        // of about 0.61 radian.
        const double mid = a1 + sweep / 2, m[2] = {c[0] + r * std::cos(mid), c[1] + r * std::sin(mid)};
        const double hw = 0.75 * f.d.textWidth, hh = 0.75 * f.d.textHeight;
        const double x0 = m[0] - hw, x1 = m[0] + hw, y0 = m[1] - hh, y1 = m[1] + hh;
        std::vector<std::pair<double, double>> cuts;
        auto vertical = [&](double x) {
            const double dx = x - c[0], q = r * r - dx * dx;
            if (q < 0) return;
            for (double y : {c[1] - std::sqrt(q), c[1] + std::sqrt(q)})
                if (y > y0 && y < y1) cuts.push_back({x, y});
        };
        auto horizontal = [&](double y) {
            const double dy = y - c[1], q = r * r - dy * dy;
            if (q < 0) return;
            for (double x : {c[0] - std::sqrt(q), c[0] + std::sqrt(q)})
                if (x > x0 && x < x1) cuts.push_back({x, y});
        };
        // The order of these calls matters when there are more than two cuts, because the first
        // two found are the ones used.
        vertical(x0);
        vertical(x1);
        horizontal(y1);
        horizontal(y0);
        if (cuts.size() < 2) return 0;
        const double t0 = std::atan2(cuts[0].second - c[1], cuts[0].first - c[0]);
        const double t1 = std::atan2(cuts[1].second - c[1], cuts[1].first - c[0]);
        double gamma = std::fabs(t1 - t0);
        // Takes the shorter way round when the cuts lie on both sides of the half turn angle: 3.0
        // and -3.0 differ by 6.0, but the gap is 0.28.
        if (gamma > kPi) gamma = kTwoPi - gamma;
        return gamma;
    }
    void ArcWithTerminators() {
        const double w = f.d.textWidth, H = f.d.textHeight, gap = f.style.terminatorGap;
        // When the text is wider than the arc is long, the arc itself is not drawn. Instead a
        // short arc of length gap is added beyond each end, with the division guarded against a
        // zero radius. splitText then tells TextOnArc to move the value off the middle.
        if (w > sweep * r) {
            splitText = H > sweep * r;
            g.ArcTextAngles(gap);
            ArrowAt(startPoint, a1 + kHalfPi);
            if (r != 0) f.Arc(c, r, a1 - gap / r, gap / r);
            ArrowAt(endPoint, a1 + sweep - kHalfPi);
            if (r != 0) f.Arc(c, r, a1 + sweep, gap / r);
            return;
        }
        ArrowAt(startPoint, a1 + kHalfPi);
        ArrowAt(endPoint, a1 + sweep - kHalfPi);
        const double gamma = f.style.justification == 16 && w > 0 ? Gap() : 0;
        // The arc is left open around the text when the gap is smaller than the sweep. With a
        // sweep of 3.14 and a gap of 0.61, each half covers about 1.27. A gap of zero or one as
        // large as the sweep gives one unbroken arc.
        if (gamma > 0 && gamma < sweep) {
            f.Arc(c, r, a1, sweep / 2 - gamma / 2);
            f.Arc(c, r, a1 + (sweep + gamma) / 2, sweep / 2 - gamma / 2);
        } else {
            f.Arc(c, r, a1, sweep);
        }
    }
    void ArmLine(uint32_t i) {
        if (i >= f.n) return;
        const double* p = f.P(i);
        double dir = i == 1 ? a1 : a1 + sweep;
        const bool inside = std::fabs(p[0] - c[0]) < r && std::fabs(p[1] - c[1]) < r;
        // dir points away from the centre for a point inside and towards it for one outside. Both
        // ends are shifted by o along it, so the line leaves a space at the measured point and
        // runs past the arc by the same amount.
        if (!inside) dir += kPi;
        const double o = 1000 * f.style.extensionOffset;
        const double* to = i == 1 ? startPoint : endPoint;
        const double a[2] = {p[0] + o * std::cos(dir), p[1] + o * std::sin(dir)};
        const double b[2] = {to[0] + o * std::cos(dir), to[1] + o * std::sin(dir)};
        f.Line(a, b, f.Colour(44));
    }
    void TextOnArc() {
        const double spacing = f.style.arcSpacing;
        const double rho = r + ((tool == 7 || tool == 8) ? (g.pointIndex - 2) * spacing : 0);
        const double L = g.textLength * f.d.textWidth;
        // Normally the text sits at the middle of the sweep. When split, its centre is moved back
        // before the start angle by half the text length plus half the gap, turned into an angle
        // by dividing by rho.
        const double omega = splitText && rho != 0 ? a1 - (L + f.style.terminatorGap) / 2 / rho : a1 + sweep / 2;
        const double A[2] = {c[0] + rho * std::cos(omega), c[1] + rho * std::sin(omega)};
        const double B[2] = {A[0] + L * std::cos(omega + kHalfPi), A[1] + L * std::sin(omega + kHalfPi)};
        const double theta = DimGeometry::SegmentAngle(A, B);
        double o[2];
        if (f.style.justification == 16) {
            o[0] = A[0] + f.d.textHeight / 2 * std::cos(theta - kHalfPi);
            o[1] = A[1] + f.d.textHeight / 2 * std::sin(theta - kHalfPi);
        } else {
            const double v = A[1] >= c[1] ? f.d.textOffset : f.d.textHeight / 2;
            o[0] = A[0] - std::sin(theta) * v;
            o[1] = A[1] + std::cos(theta) * v;
        }
        g.textOutside = 0;
        f.NoteText(g, g.text, o, theta);
    }
};

void AngularComposer(DimFrame& f, uint8_t tool, uint8_t* styleData) {
    if (f.n < 3) return;
    Angular a{f, {}, tool};
    AngularDimGeometry& g = a.g;
    g.ResetGeometry(f.is3D);
    g.ResetAngular();
    g.SetOrientation(reinterpret_cast<const double*>(f.data + 168));
    g.mode = 0;
    if (f.style.arcSpacing == 0) {
        const double H = f.d.textHeight;
        // The fallback is cut to a whole number. For a text height of 100.4 and an offset of 20,
        // tools 7 and 8 get 200 and the others get 220.
        const double v = std::trunc((tool == 7 || tool == 8) ? 2 * H : 2 * H + f.d.textOffset);
        // Written back: later dimensions of the style find it set.
        memcpy(styleData + 256, &v, sizeof v);
        f.style.arcSpacing = v;
    }
    const double *p0 = f.P(0), *p1 = f.P(1), *p2 = f.P(2);
    // The first arm needs two distinct points to have a direction, so a first point on the centre
    // ends the dimension with nothing drawn.
    if (p1[0] == p0[0] && p1[1] == p0[1]) return;
    a.c[0] = p0[0], a.c[1] = p0[1];
    a.r = std::fabs(std::hypot(p1[0] - p0[0], p1[1] - p0[1]) + f.offsets[1]);
    g.startAngle = std::atan2(p1[1] - a.c[1], p1[0] - a.c[0]);
    g.endAngle = std::atan2(p2[1] - a.c[1], p2[0] - a.c[0]);
    g.NormaliseSpan();
    // Start and sweep are read back from g after NormaliseSpan, not from the atan2 results, so
    // that the arc, the arms and the text agree on the same span.
    a.a1 = g.startAngle;
    a.sweep = g.endAngle - g.startAngle;
    a.startPoint[0] = a.c[0] + a.r * std::cos(a.a1);
    a.startPoint[1] = a.c[1] + a.r * std::sin(a.a1);
    a.Ends();
    ValueOf(f, g);
    a.ArcWithTerminators();
    // pointIndex stays at 2 for the first text, which makes the extra radius in TextOnArc zero and
    // puts that text on the arc.
    g.pointIndex = 1;
    a.ArmLine(1);
    g.pointIndex = 2;
    a.ArmLine(2);
    a.TextOnArc();
    a.splitText = 0;
    for (uint32_t k = 3; k < f.n; ++k) {
        g.pointIndex = int32_t(k);
        // Tool 5 is a chain: each arc begins at the angle where the previous one ended. The other
        // tools keep the start angle they had.
        if (tool == 5) a.a1 += a.sweep;
        g.startAngle = a.a1;
        g.endAngle = std::atan2(f.P(k)[1] - a.c[1], f.P(k)[0] - a.c[0]);
        g.NormaliseSpan();
        a.a1 = g.startAngle;
        a.sweep = g.endAngle - g.startAngle;
        if (tool == 7) {
            a.r += f.style.arcSpacing;
            a.startPoint[0] += f.style.arcSpacing * std::cos(a.a1);
            a.startPoint[1] += f.style.arcSpacing * std::sin(a.a1);
        } else {
            a.startPoint[0] = a.endPoint[0];
            a.startPoint[1] = a.endPoint[1];
        }
        a.Ends();
        ValueOf(f, g);
        a.ArcWithTerminators();
        a.TextOnArc();
        a.ArmLine(k);
        a.ArmLine(k);
        a.splitText = 0;
    }
}

bool Composed(uint8_t tool) {
    // The tools accepted here have to match the cases of the switch in ConvertDimension. A tool
    // missing here is skipped without a trace, and one missing there yields an empty group that is
    // thrown away.
    return (tool >= 1 && tool <= 9) || tool == 50 || tool == 51 || tool == 13 || tool == 16 || (tool >= 1 && tool <= 4) || tool == 11 || tool == 12 || tool == 14 || tool == 15 || tool == 17 ||
           tool == 18 || tool == 19 || tool == 52 || tool == 53;
}

}  // namespace

const DGN8H_DimStyleRecord* DimensionStyle(const DGN8AReader* r, uint16_t styleId) {
    if (!r->dimStyles || !r->dimStyles->entries || r->dimStyles->count == 0) return nullptr;
    const auto* recs = static_cast<const DGN8H_DimStyleRecord*>(r->dimStyles->entries);
    const uint32_t count = r->dimStyles->count;
    // Id 0 means key 1. With four styles, id 154 gives key 2, and id 158 gives 6, which is past
    // the count and is reduced by it to 2 as well. Ids below 152 wrap round to large values.
    uint16_t key = styleId == 0 ? 1 : uint16_t(styleId - 152);
    if (key > count) key = uint16_t(styleId - count - 152);
    if (key <= count)
        for (uint32_t i = 0; i < count; ++i)
            if (At<uint16_t>(recs[i].data, sizeof recs[i].data, 0) == key) return &recs[i];
    return &recs[0];
}

int32_t ConvertDimension(DGN8AReader* r, HReaderElementRecord& rec, int32_t is3D) {
    auto* data = static_cast<uint8_t*>(rec.data);
    const size_t size = BlockSize(data);
    // The block must reach past the stored pointer before it is read. The -1 returns come before
    // the pointer is taken out, so in those cases the points still belong to the record.
    if (!data || size < DGN8H_PTR_POINTS_33 + sizeof(void*)) return -1;
    const DGN8H_DimStyleRecord* style = DimensionStyle(r, At<uint16_t>(data, size, 0));
    if (!style) return -1;
    // The composer owns the point array from here: it is freed once, whatever happens below.
    void* points = nullptr;
    memcpy(&points, data + DGN8H_PTR_POINTS_33, sizeof points);
    memset(data + DGN8H_PTR_POINTS_33, 0, sizeof points);
    struct Owned {
        void* p;
        ~Owned() { RMM_Free(p); }
    } owned{points};
    const auto* file = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    // Dimensions switched off in the settings, tools without a composer and missing points all
    // return 0: the element counts as handled and draws nothing.
    if (file && file->enableDgnDimensions == 0) return 0;
    const uint8_t tool = At<uint8_t>(data, size, 29);
    if (!Composed(tool) || !points) return 0;

    DimFrame f{r, data, size, DimFields::From(data, size), DimStyleFields::From(style->data, sizeof style->data),
               style->data, SymbologyOf(r, rec), is3D};
    const uint32_t stored = At<uint8_t>(data, size, 31);
    // The stored count is limited to the 48-byte records the block can really hold: a count of 5
    // with a block of 200 bytes gives 4.
    f.n = uint32_t(std::min<size_t>(stored, BlockSize(points) / 48));
    const auto* block = static_cast<const uint8_t*>(points);
    f.pts.resize(3 * size_t(f.n));
    f.offsets.resize(f.n);
    std::vector<uint8_t> relative(f.n);
    for (uint32_t k = 0; k < f.n; ++k) {
        // In each record the coordinates take the first 24 bytes, the offset follows as a double,
        // and byte 42 marks whether the point is relative.
        memcpy(&f.pts[3 * size_t(k)], block + 48 * size_t(k), 24);
        memcpy(&f.offsets[k], block + 48 * size_t(k) + 24, 8);
        relative[k] = block[48 * size_t(k) + 42];
    }
    // One coordinate that is not finite drops the whole dimension before a group exists, so the
    // composers can work without checking their input points.
    for (double v : f.pts)
        if (!std::isfinite(v)) return 0;
    if (f.n) f.z = f.pts[2];
    char note[32] = {};
    // The note text follows the last point record. At most 31 bytes are copied into the zeroed
    // array, so it always ends in a zero.
    if (BlockSize(points) >= 48 * size_t(f.n) + 32) memcpy(note, block + 48 * size_t(f.n), 31);
    // For these tools the points must be resolved before composing, because their composers take
    // differences between points as true distances.
    if (tool == 11 || tool == 12 || tool == 13 || tool == 14 || tool == 17 || tool == 18)
        DimGeometry::ResolveRelativePoints(f.pts.data(), f.n, relative.data());

    f.group = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!f.group) return 0;
    EEL_SetGroupFlags(f.group, 14);
    switch (tool) {
    case 1: case 2: case 3: case 4: case 15: Linear(f, tool); break;
    case 11: case 12: case 14: case 17: case 18: Radial(f, tool); break;
    case 5: case 6: case 7: case 8: case 9: case 50: case 51:
        // The cast is needed because AngularComposer stores a default arc spacing in the style
        // record itself.
        AngularComposer(f, tool, const_cast<uint8_t*>(style->data));
        break;
    case 13: ParallelDiameter(f); break;
    case 16: Ordinate(f); break;
    case 19: CentreMark(f); break;
    case 52: AxisAngle(f); break;
    case 53: Note(f, note); break;
    default: break;
    }
    // The composers report nothing when they give up, for instance on too few points. An empty
    // group is how that shows here, and it is destroyed rather than added to the target.
    if (!f.group->u.group.first) {
        EEL_DestroyObject(f.group);
        return 0;
    }
    AppendTo(r->target, r->map, f.group, f.sym.attribute);
    return 0;
}

}  // namespace dgn8a
