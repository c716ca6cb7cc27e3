// Presets drawn as a band folded over itself: the pieces the builder kept apart become the
// folded-back parts, filled with a darker shade of the shape's fill in fill paths of their own.
#include "etxshppre.h"

#include <algorithm>
#include <cmath>

namespace etx {

namespace {

// A fill path of the shape made with the back fill; the shape's own fill stays as it was.
EEL_OBJECT* BackPath(EtxPresetBuild& b) {
    // Borrows the shape's fill record: type 0 and the back colour go in, the fill path is made,
    // and the old values return. Without a fill record there is nothing to shade and an ordinary
    // fill path is made. The result may be null.
    ShapeObject* s = ShapeOf(b.shape);
    if (!s || !s->fill) return etxShapeNewFillPath(b.target, b.shape, 0, 0, b.w, b.h, b.out);
    const int32_t type = s->fill->fillType;
    const uint32_t colour = s->fill->fillColor;
    s->fill->fillType = 0;
    s->fill->fillColor = etxPresetBackColour(colour);
    EEL_OBJECT* p = etxShapeNewFillPath(b.target, b.shape, 0, 0, b.w, b.h, b.out);
    // Put back whether or not a path was made; otherwise later pieces of the shape would take the
    // back colour.
    s->fill->fillType = type;
    s->fill->fillColor = colour;
    return p;
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Angle of a vector in millionths of a degree, y first: (1, 1) gives 45000000. Results lie between
// -180000000 and 180000000, so they fit in 32 bits.
int32_t Micro(double y, double x) {
    return int32_t(std::clamp(std::atan2(y, x) * 57.29577951654374 * 1000000.0, -2147483648.0, 2147483647.0));
}

}  // namespace

// Keeps the top three bits of each channel: 0x336699 becomes 0x206080. Black would not change
// under the mask, so it turns into 0xE0E0E0 instead, while white stays white. A colour whose
// channels are all below 0x20 becomes black.
uint32_t etxPresetBackColour(uint32_t c) {
    c &= 0xFFFFFFu;
    return (c == 0 || c == 0xFFFFFFu) ? (c | 0xE0E0E0u) : (c & 0xE0E0E0u);
}

// P and Q cut the group's pieces by position. Pieces 0 and 1 stay separate elements, 2 to P-1 form
// the first folded part and P to Q-1 the second. For 107 and 108 these are pieces 2-3 and 4-5.
// Other types leave the group as it is.
void etxPresetRegroup(EtxPresetBuild& b) {
    int32_t P = 0, Q = 0;
    switch (b.geometryType) {
    case 53:
    case 54: P = 6, Q = 10; break;
    case 97:
    case 98: P = 5, Q = 8; break;
    case 107:
    case 108: P = 4, Q = 6; break;
    default: return;
    }
    EEL_OBJECT* back1 = BackPath(b);
    if (!back1) return;
    // The copy is taken while the path is still empty, so both parts start with the same fill. If
    // either path fails, the function returns before touching the group.
    EEL_OBJECT* back2 = EEL_CopyObject(back1);
    if (!back2) {
        EEL_DestroyObject(back1);
        return;
    }
    etxPresetNoteFill(b, back1, 1, 0);
    etxPresetNoteFill(b, back2, 1, 0);
    EEL_OBJECT* first[2] = {nullptr, nullptr};
    int32_t n = 0;
    EEL_OBJECT* cursor = nullptr;
    while (EEL_GetNextObject(b.group, &cursor, EEL_FILTER_ALL) != 0 && cursor) {
        // Nested groups are skipped without being counted, so they do not shift the cut positions.
        if (cursor->type == EEL_TYPE_GROUP) continue;
        // Copied because the originals are freed when the group is emptied below.
        if (n < 2) first[n] = EEL_CopyObject(cursor);
        else if (n < P) EEL_PutObject(back1, cursor, nullptr);
        else if (n < Q) EEL_PutObject(back2, cursor, nullptr);
        ++n;
    }
    // Must come after the loop, which still reads the members, and before the insertions, which
    // would otherwise be freed as well.
    etxPresetEmptyGroup(b.group);
    EEL_InsertObject(b.group, back1, 0);
    EEL_InsertObject(b.group, back2, 0);
    if (first[0]) EEL_InsertObject(b.group, first[0], 0);
    if (first[1]) EEL_InsertObject(b.group, first[1], 0);
}

}  // namespace etx

namespace etx {

// The curved arrows recompute their band from the radius across it; the pieces with the head
// go into the front fill path, the others into the back one.
void etxPresetCurvedArrow(EtxPresetBuild& b) {
    // Expects 102 to 105; any other type would be handled as 105. For 104 and 105 the two axes
    // swap roles, so the rest is written in terms of across and along.
    const int32_t type = b.geometryType;
    const bool across = type == 102 || type == 103;  // across is y
    EEL_OBJECT* back = BackPath(b);
    etxPresetNoteFill(b, back, 1, 0);
    const int64_t w = b.w, h = b.h;
    const int64_t g0 = across ? b.guides[0].y : b.guides[0].x, g1 = across ? b.guides[1].y : b.guides[1].x;
    const int64_t p = across ? b.guides[2].x : b.guides[2].y, L = across ? h : w;
    // r is the ellipses' radius across the band, and also the centre of the first; c is the centre
    // of the second, m further on. q lies halfway between the centres, where the two curves cross.
    // With L = 1000, g0 = 100 and g1 = 200: r = 150, m = 500, c = 650 and q = 400.
    const int64_t r = (g0 + g1) / 2, m = L - 2 * g1 - g0, c = r + m, q = (L - g1) / 2;
    // With a zero radius nothing is recomputed or moved; the pieces are dropped when the group is
    // emptied below.
    const bool skip = across && r == 0;
    if (!skip) {
        // The ellipse functions take 32-bit coordinates, so the 64-bit values are limited first.
        const int32_t W = Clamp32(w), H = Clamp32(h), R = Clamp32(r), Q = Clamp32(q), Pp = Clamp32(p);
        int64_t a0 = 0, a1 = 0, e = 0;
        // Each case finds a0, the angle of the crossing point at q, then e, where the ellipse
        // meets the head's base line at p, and a1, the angle of that point. The 180, 270 and 360
        // degree offsets turn the angles to the way the arrow points.
        switch (type) {
        case 102:
            a0 = Micro(double(q - r), double(w - etxEllipseXAtY(W, R, W, R, Q, 0)));
            e = etxEllipseYAtX(W, R, W, R, Pp, 1);
            a1 = 180000000 + int64_t(Micro(double(e - r), double(w - p)));
            break;
        case 103:
            a0 = Micro(double(q - r), double(etxEllipseXAtY(0, R, W, R, Q, 1)));
            e = etxEllipseYAtX(0, R, W, R, Pp, 1);
            a1 = 360000000 - int64_t(Micro(double(e - r), double(p)));
            break;
        case 104:
            a0 = Micro(double(q - r), double(etxEllipseYAtX(R, 0, R, H, Q, 1)));
            e = etxEllipseXAtY(R, 0, R, H, Pp, 1);
            a1 = 270000000 + int64_t(Micro(double(e - r), double(p)));
            break;
        default:
            a0 = Micro(double(q - r), double(h - etxEllipseYAtX(R, H, R, H, Q, 0)));
            e = etxEllipseXAtY(R, H, R, H, Pp, 1);
            a1 = Micro(double(h - p), double(e - r));
            break;
        }
        const auto store = [&](int64_t v) { return etxPresetStore(b, double(v)); };
        // Sets a piece's across coordinate or an arc's centre and radius across.
        const auto arc = [&](int32_t k, int64_t centre, int64_t start, int64_t end, bool setStart, bool setEnd) {
            // A missing member or one that is not an arc is passed over. The coordinate along the
            // band is left as the builder set it, and so is an angle whose flag is false.
            EEL_OBJECT* a = etxPresetMember(b.group, k);
            if (!a || a->type != EEL_TYPE_ARC) return;
            if (across) a->u.arc.centre.y = store(centre), a->u.arc.radius.y = store(r);
            else a->u.arc.centre.x = store(centre), a->u.arc.radius.x = store(r);
            if (setStart) a->u.arc.startAngle = Clamp32(start);
            if (setEnd) a->u.arc.endAngle = Clamp32(end);
        };
        const auto points = [&](int32_t k, uint32_t* n) -> EEL_POINT* {
            EEL_OBJECT* e2 = etxPresetMember(b.group, k);
            if (!e2) return nullptr;
            // n is written only when points are returned, so callers start it at zero.
            if (e2->type == EEL_TYPE_POLYLINE) return *n = e2->u.polyline.pointCount, e2->u.polyline.points;
            if (e2->type == EEL_TYPE_POLYGON) return *n = e2->u.polygon.pointCount, e2->u.polygon.points;
            return nullptr;
        };
        const auto setAcross = [&](EEL_POINT& pt, int64_t v) { (across ? pt.y : pt.x) = store(v); };
        const auto setAlong = [&](EEL_POINT& pt, int64_t v) { (across ? pt.x : pt.y) = store(v); };
        const auto line = [&](int32_t k, int64_t v0, int64_t v1) {
            uint32_t n = 0;
            if (EEL_POINT* pt = points(k, &n); pt && n >= 2) setAcross(pt[0], v0), setAcross(pt[1], v1);
        };
        const auto second = [&](int32_t k) {
            uint32_t n = 0;
            if (EEL_POINT* pt = points(k, &n); pt && n >= 2) setAcross(pt[1], m);
        };
        // The five points run from one barb over the tip to the other. With the numbers above and
        // e = 300 they lie at 800, 1000, 550, 100 and 300 across. All but the tip are moved to p
        // along the arrow; the tip keeps its place from the table.
        const auto head = [&](int32_t k) {
            uint32_t n = 0;
            EEL_POINT* pt = points(k, &n);
            if (!pt || n < 5) return;
            const int64_t v[5] = {m + e, m + e + g1, (g0 + L) / 2, e - g1, e};
            for (uint32_t i = 0; i < 5; ++i) {
                setAcross(pt[i], v[i]);
                if (i != 2) setAlong(pt[i], p);
            }
        };
        // Piece numbers are positions in the group, so they depend on the order of the table's
        // paths. For 102 and 105 the head is piece 2, for 103 and 104 it is piece 5.
        switch (type) {
        case 102:
            line(0, r, c), arc(1, c, 0, a1, false, true), head(2), arc(3, r, 0, a1, false, true);
            arc(4, r, 0, a0 + 180000000, false, true), second(5), arc(6, c, 0, 180000000 - a0, false, true);
            break;
        case 103:
            line(0, c, r), arc(1, r, 0, 0, false, false), second(2), arc(3, c, 0, 0, false, false);
            arc(4, c, a1, a0 + 360000000, true, true), head(5), arc(6, r, a1, 360000000 - a0, true, true);
            break;
        case 104:
            line(0, c, r), arc(1, r, 0, 0, false, false), second(2), arc(3, c, 0, 0, false, false);
            arc(4, c, 270000000 - a0, a1, true, true), head(5), arc(6, r, a0 + 270000000, a1, true, true);
            break;
        default:
            line(0, r, c), arc(1, c, a1, 0, true, false), head(2), arc(3, r, a1, 0, true, false);
            arc(4, r, 90000000 - a0, 0, true, false), second(5), arc(6, c, a0 + 90000000, 0, true, false);
            break;
        }
        // The part with the head is the first four pieces for 102 and 105, and the remaining ones
        // for 103 and 104. It goes into b.fill and the other part into back.
        const bool headFirst = type == 102 || type == 105;
        EEL_OBJECT* cursor = nullptr;
        int32_t n = 0;
        while (EEL_GetNextObject(b.group, &cursor, EEL_FILTER_ALL) != 0 && cursor) {
            if (cursor->type == EEL_TYPE_GROUP) continue;
            EEL_OBJECT* to = (n < 4) == headFirst ? b.fill : back;
            if (to) EEL_PutObject(to, cursor, nullptr);
            ++n;
        }
    }
    // The pieces have been handed to the fill paths, so the originals go. b.fill is not in the
    // group yet; the builder inserts it after the fix-ups.
    etxPresetEmptyGroup(b.group);
    if (back) EEL_AppendObject(b.group, back);
}

}  // namespace etx

namespace etx {

namespace {

constexpr double kDegrees = 57.29577951654373;
// Slightly less than half of pi: multiplied by kDegrees it gives about 89.99992. Angles formed
// with it therefore differ from those using 90 by some 76 millionths of a degree.
constexpr double kQuarter = 1.570795;

// Truncates towards zero after limiting the value to the 32-bit range.
int32_t Tr(double v) { return int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); }

}  // namespace

// The ellipse ribbons' band edges lie on large ellipses that the table cannot express; the
// table holds placeholders for them.
void etxPresetEllipseRibbon(EtxPresetBuild& b) {
    // Reads 12 pieces of b.fill and 6 of b.group by position. For 107 and 108 it has to run before
    // etxPresetRegroup, which empties the group.
    const bool two = b.geometryType == 108;
    const double w = b.w, h = b.h;
    const double g0 = b.guides[0].y;
    const int32_t g0t = Tr(g0), W2 = b.w / 2;
    // This radius, with ry three times and the centre offset twice the same depth, makes the
    // ellipse pass through the box's corners. For 107 with w = 2000 and k2 = 300, rx is 1341, ry
    // 900 and cy -600: the curve is at 0 at the sides and 300 in the middle.
    const int32_t rx = Tr(3 * w / (2 * std::sqrt(5.0)));
    const int32_t xa = Tr(0.5 * w - 0.3748148148148148 * w + g0);
    const double g1 = b.guides[1].y, bb = b.guides[2].y;
    const double k1 = h - g1, k2 = h - bb;
    const int32_t ry = Tr(two ? 3 * bb : 3 * k2);
    const int32_t cy = Tr(two ? h + 2 * bb : -2 * k2);
    // The band's other edge is the same ellipse moved by the band's width, down by k1 or up by g1.
    const double innerY = two ? cy - g1 : cy + k1;
    // The middle panel uses a flatter ellipse, half the box wide on each side and centred on the
    // top edge for 107 or the bottom edge for 108.
    const int32_t sCy = two ? b.h : 0, sRy = Tr(two ? h - g1 : g1);
    // The large ellipse's centre lies above the box for 107, so its lower half is needed; for 108
    // it lies below and the upper half is.
    const int32_t side = two ? 0 : 1;
    const int32_t ya = etxEllipseYAtX(W2, cy, rx, ry, xa, side);
    const int32_t yb = etxEllipseYAtX(W2, sCy, W2, sRy, g0t, side);
    const int32_t yc = etxEllipseYAtX(W2, sCy, W2, sRy, xa, side);
    // The notch in the ribbon's end sits at an eighth of the width, on an ellipse moved by half
    // the band.
    const int32_t y5 = etxEllipseYAtX(W2, Tr(two ? cy - g1 / 2 : cy + k1 / 2), rx, ry, Tr(w / 8), side);
    const int32_t y6 = etxEllipseYAtX(W2, Tr(innerY), rx, ry, g0t, side);
    // Horizontal distance comes first in atan2, so these angles are measured from the vertical and
    // are then added to or taken from 90 or 270. With the numbers above t1 is about 59 degrees, so
    // the outer edge runs from about 211 to 329.
    const double t1 = std::atan2(double(W2), two ? 2 * bb : 2 * k2);
    const double t2 = std::atan2(double(W2 - xa), two ? h - ya + 2 * bb : ya + 2 * k2);
    const double t3 = std::atan2(W2 - g0, two ? h - yb : double(yb));
    const double t4 = std::atan2(double(W2 - g0t), two ? cy - g1 - y6 : std::fabs(cy + k1 - y6));
    const double t5 = std::atan2(double(W2 - xa), two ? h - yc : double(yc));
    const double d1 = t1 * kDegrees, d2 = t2 * kDegrees, d3 = t3 * kDegrees, d4 = t4 * kDegrees, d5 = t5 * kDegrees;
    const auto store = [&](double v) { return etxPresetStore(b, v); };
    // An arc's angles in degrees; on a large ellipse its centre y and radii too.
    const auto arc = [&](EEL_OBJECT* a, double s, double e, double centreY, bool large) {
        // False stops the whole function, so a member of an unexpected kind leaves the remaining
        // pieces with their table values.
        if (!a || a->type != EEL_TYPE_ARC) return false;
        a->u.arc.startAngle = Tr(s * 1000000.0), a->u.arc.endAngle = Tr(e * 1000000.0);
        if (large) {
            a->u.arc.centre.y = store(centreY);
            a->u.arc.radius = {store(rx), store(ry)};
        }
        return true;
    };
    const auto pts = [&](EEL_OBJECT* e, std::initializer_list<std::pair<double, double>> xy, bool keepX1) {
        if (!e) return false;
        EEL_POINT* p = e->type == EEL_TYPE_POLYLINE ? e->u.polyline.points : e->type == EEL_TYPE_POLYGON ? e->u.polygon.points : nullptr;
        const uint32_t n = e->type == EEL_TYPE_POLYLINE ? e->u.polyline.pointCount : e->type == EEL_TYPE_POLYGON ? e->u.polygon.pointCount : 0;
        if (!p || n < xy.size()) return false;
        uint32_t i = 0;
        for (const auto& [x, y] : xy) {
            // keepX1 leaves the second point's x as the table set it; the x passed for that point
            // is then ignored.
            if (!(keepX1 && i == 1)) p[i].x = store(x);
            p[i].y = store(y);
            ++i;
        }
        return true;
    };
    EEL_OBJECT* f[12];
    // Positions a path or group does not have come back null, which the helpers turn into a stop.
    for (int32_t i = 0; i < 12; ++i) f[i] = etxPresetMember(b.fill, i);
    EEL_OBJECT* g[6];
    for (int32_t i = 0; i < 6; ++i) g[i] = etxPresetMember(b.group, i);
    const double across = two ? -g1 : k1;  // the band's width from the fold down (108) or up (107)
    const double sA = two ? (kQuarter - t3) * kDegrees : 270 - d3, sB = two ? (t3 + kQuarter) * kDegrees : 270 + d3;
    // The twelve pieces go once round the band: the outer edge from left to right, the right end,
    // the inner edge back, and the left end. Neighbours share their end points, so values must be
    // changed in pairs.
    if (!arc(f[0], two ? 90 + d2 : 270 - d1, two ? (t1 + kQuarter) * kDegrees : 270 - d2, cy, true)) return;
    if (!pts(f[1], {{double(xa), double(ya)}, {g0, double(yb)}}, false)) return;
    if (!arc(f[2], sA, sB, 0, false)) return;
    if (!pts(f[3], {{w - g0, double(yb)}, {w - xa, double(ya)}}, false)) return;
    if (!arc(f[4], two ? 90 - d1 : 270 + d2, two ? 90 - d2 : 270 + d1, cy, true)) return;
    if (!pts(f[5], {{w, two ? h : 0.0}, {0, double(y5)}, {w, two ? h - g1 : k1}}, true)) return;
    // For 108 the start angle passes through single precision, which can shift the stored value by
    // a few millionths of a degree.
    if (!arc(f[6], two ? double(float(90 - d1)) : 270 + d4, two ? 90 - d4 : 270 + d1, innerY, true)) return;
    if (!pts(f[7], {{w - g0t, double(y6)}, {w - g0t, yb + across}}, false)) return;
    if (!arc(f[8], sA, sB, 0, false)) return;
    if (!pts(f[9], {{double(g0t), yb + across}, {double(g0t), double(y6)}}, false)) return;
    if (!arc(f[10], two ? 90 + d4 : 270 - d1, two ? (t1 + kQuarter) * kDegrees : 270 - d4, innerY, true)) return;
    if (!pts(f[11], {{0, two ? h - g1 : k1}, {0, double(y5)}, {0, two ? h : 0.0}}, true)) return;
    // The group's pieces follow: two upright fold lines at g0 from either side, then the left fold
    // and the right fold, each a polyline or polygon with an arc. etxPresetRegroup relies on this
    // order.
    if (!pts(g[0], {{g0, double(yb)}, {g0, yb + across}}, false)) return;
    if (!pts(g[1], {{w - g0, double(yb)}, {w - g0, yb + across}}, false)) return;
    if (!pts(g[2], {{g0, double(yb)}, {double(xa), double(ya)}, {double(xa), double(yc)}}, false)) return;
    if (!arc(g[3], two ? 90 + d5 : 270 - d3, two ? (t3 + kQuarter) * kDegrees : 270 - d5, 0, false)) return;
    if (!pts(g[4], {{w - g0, double(yb)}, {w - xa, double(ya)}, {w - xa, double(yc)}}, false)) return;
    // The result is not needed, as nothing comes after it.
    arc(g[5], two ? (kQuarter - t3) * kDegrees : 270 + d5, two ? 90 - d5 : 270 + d3, 0, false);
}

}  // namespace etx
