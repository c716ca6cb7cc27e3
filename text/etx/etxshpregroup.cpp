// Presets drawn as a band folded over itself: the pieces the builder kept apart become the
// folded-back parts, filled with a darker shade of the shape's fill in fill paths of their own.
#include "etxshppre.h"

#include <algorithm>
#include <cmath>

namespace etx {

namespace {

// A fill path of the shape made with the back fill; the shape's own fill stays as it was.
EEL_OBJECT* BackPath(EtxPresetBuild& b) {
    // The path builder takes the fill from the shape, so the back fill is put there for the length
    // of one call. Without a shape or a fill there is nothing to swap and the path is made as it
    // comes.
    ShapeObject* s = ShapeOf(b.shape);
    if (!s || !s->fill) return etxShapeNewFillPath(b.target, b.shape, 0, 0, b.w, b.h, b.out);
    const int32_t type = s->fill->fillType;
    const uint32_t colour = s->fill->fillColor;
    s->fill->fillType = 0;
    s->fill->fillColor = etxPresetBackColour(colour);
    EEL_OBJECT* p = etxShapeNewFillPath(b.target, b.shape, 0, 0, b.w, b.h, b.out);
    // Put back whether or not the path was made, since later paths of this shape read the same
    // fields.
    s->fill->fillType = type;
    s->fill->fillColor = colour;
    return p;
}

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Angle of the direction (x, y) in millionths of a degree, the unit of the arc angles below: y =
// 1, x = 1 gives 45000000.
int32_t Micro(double y, double x) {
    return int32_t(std::clamp(std::atan2(y, x) * 57.29577951654374 * 1000000.0, -2147483648.0, 2147483647.0));
}

}  // namespace

// Keeps the top three bits of each channel, which darkens the colour: 0x336699 becomes 0x206080.
// Black and white are handled apart, as the mask would leave black unchanged and turn white grey:
// black becomes 0xE0E0E0 and white stays white. The top byte is dropped.
uint32_t etxPresetBackColour(uint32_t c) {
    c &= 0xFFFFFFu;
    return (c == 0 || c == 0xFFFFFFu) ? (c | 0xE0E0E0u) : (c & 0xE0E0E0u);
}

// Sorts the builder's pieces by their position. The first two stay as they are, those up to P go
// into one back path, those up to Q into a second, and the rest is dropped. For type 53 that is 0
// and 1, then 2 to 5, then 6 to 9. Other types return untouched.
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
    // Copying the finished path gives the second one the same fill. Both must exist before the
    // group is changed, so a failure up to here leaves the shape as the builder made it.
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
        // Groups are passed over without being counted, so P and Q number the plain pieces only.
        if (cursor->type == EEL_TYPE_GROUP) continue;
        // These two are copied because the group that holds them is emptied before they go back
        // in.
        if (n < 2) first[n] = EEL_CopyObject(cursor);
        else if (n < P) EEL_PutObject(back1, cursor, nullptr);
        else if (n < Q) EEL_PutObject(back2, cursor, nullptr);
        ++n;
    }
    etxPresetEmptyGroup(b.group);
    // All four insertions use position 0, so the order of these calls decides the stacking;
    // changing it would change which part covers which.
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
    const int32_t type = b.geometryType;
    // Types 102 and 103 bend along x, so their across coordinate is y; for the others the two axes
    // change places. The lambdas below hide this, so one set of formulas serves all four.
    const bool across = type == 102 || type == 103;  // across is y
    EEL_OBJECT* back = BackPath(b);
    etxPresetNoteFill(b, back, 1, 0);
    const int64_t w = b.w, h = b.h;
    const int64_t g0 = across ? b.guides[0].y : b.guides[0].x, g1 = across ? b.guides[1].y : b.guides[1].x;
    const int64_t p = across ? b.guides[2].x : b.guides[2].y, L = across ? h : w;
    // The band is two ellipses of equal radius r, centred at r and at c, which lies m further on.
    // With L = 1000, g0 = 100 and g1 = 200, r is 150, m 500, c 650 and q 400. They reach from 0 to
    // 300 and from 500 to 800, and q is halfway between the centres, where they cross.
    const int64_t r = (g0 + g1) / 2, m = L - 2 * g1 - g0, c = r + m, q = (L - g1) / 2;
    const bool skip = across && r == 0;
    if (!skip) {
        const int32_t W = Clamp32(w), H = Clamp32(h), R = Clamp32(r), Q = Clamp32(q), Pp = Clamp32(p);
        // a0 comes from the crossing at q, a1 from the place where the band meets the head at p,
        // and e is the across coordinate of the ellipse around r at that place.
        int64_t a0 = 0, a1 = 0, e = 0;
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
            // A missing member or one of another type is skipped. Only the across centre and
            // radius change; the values along the arrow stay as the builder set them.
            EEL_OBJECT* a = etxPresetMember(b.group, k);
            if (!a || a->type != EEL_TYPE_ARC) return;
            if (across) a->u.arc.centre.y = store(centre), a->u.arc.radius.y = store(r);
            else a->u.arc.centre.x = store(centre), a->u.arc.radius.x = store(r);
            // An angle is written only when its switch is set, so the zeros passed with false in
            // the table below have no effect.
            if (setStart) a->u.arc.startAngle = Clamp32(start);
            if (setEnd) a->u.arc.endAngle = Clamp32(end);
        };
        const auto points = [&](int32_t k, uint32_t* n) -> EEL_POINT* {
            EEL_OBJECT* e2 = etxPresetMember(b.group, k);
            if (!e2) return nullptr;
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
        const auto head = [&](int32_t k) {
            uint32_t n = 0;
            EEL_POINT* pt = points(k, &n);
            if (!pt || n < 5) return;
            // The five corners of the head: the outer edge of the band, the outer barb, the tip,
            // the inner barb and the inner edge. With the numbers above and e = 300 they are 800,
            // 1000, 550, 100 and 300.
            const int64_t v[5] = {m + e, m + e + g1, (g0 + L) / 2, e - g1, e};
            for (uint32_t i = 0; i < 5; ++i) {
                setAcross(pt[i], v[i]);
                // The tip keeps its place along the arrow; the other four corners line up at p.
                if (i != 2) setAlong(pt[i], p);
            }
        };
        switch (type) {
        case 102:
            // Pieces 0 to 3 are the part with the head, 4 to 6 the part behind it. Arcs 4 and 6
            // stop where the ellipses cross, at mirrored angles: with a0 at 30000000 they end at
            // 210000000 and 150000000.
            line(0, r, c), arc(1, c, 0, a1, false, true), head(2), arc(3, r, 0, a1, false, true);
            arc(4, r, 0, a0 + 180000000, false, true), second(5), arc(6, c, 0, 180000000 - a0, false, true);
            break;
        case 103:
            // Here, as for type 104, the order is reversed: 0 to 3 are the part behind and 4 to 6
            // carry the head, which is why the head is piece 5.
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
        const bool headFirst = type == 102 || type == 105;
        EEL_OBJECT* cursor = nullptr;
        int32_t n = 0;
        while (EEL_GetNextObject(b.group, &cursor, EEL_FILTER_ALL) != 0 && cursor) {
            if (cursor->type == EEL_TYPE_GROUP) continue;
            // The first four pieces go to the front path when the head comes first, else to the
            // back path, so the type test must agree with the piece order in the switch above.
            EEL_OBJECT* to = (n < 4) == headFirst ? b.fill : back;
            if (to) EEL_PutObject(to, cursor, nullptr);
            ++n;
        }
    }
    // The pieces now belong to the fill paths, so the loose ones go. Only the back path is added
    // to the group here; the front one, b.fill, is not.
    etxPresetEmptyGroup(b.group);
    if (back) EEL_AppendObject(b.group, back);
}

}  // namespace etx
