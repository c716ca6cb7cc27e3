// Region objects: creation from shapes, combination, queries, our region data layout, and
// painting of regions.
#include "gdi_state.h"

#include <algorithm>
#include <cmath>

namespace os::gdi {
using namespace internal;

namespace {

// Bounds handed to the ellipse, round-rectangle and polygon builders below. Plain rectangle
// regions are built without it.
const Rect kLimit{-kRegionLimit, -kRegionLimit, kRegionLimit, kRegionLimit};

// Assembles the value byte by byte, lowest byte first, so the stored layout depends neither on the
// host's byte order nor on the alignment of p. Put32 is the exact inverse.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header is eight 4-byte fields: header size, type, rectangle count, bytes of rectangle data,
// then the bounding box as left, top, right, bottom. Rectangles follow at 16 bytes each.
constexpr uint32_t kHeader = 32, kRectangles = 1;

} // namespace

HRGN CreateRectRgn(int32_t l, int32_t t, int32_t r, int32_t b) { return NewRegion(RectRegion(l, t, r, b)); }
HRGN CreateRectRgnIndirect(const Rect* r) { return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : 0; }
HRGN CreateEllipticRgn(int32_t l, int32_t t, int32_t r, int32_t b) { return NewRegion(EllipseRegion(l, t, r, b, kLimit)); }
HRGN CreateRoundRectRgn(int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h) {
    return NewRegion(RoundRectRegion(l, t, r, b, w, h, kLimit));
}

// The polygons lie end to end in points, and counts says how many each one takes. With counts {3,
// 4}, the first polygon uses points 0 to 2 and the second 3 to 6. One bad count rejects the whole
// call before a region is made.
HRGN CreatePolyPolygonRgn(const Point* points, const int* counts, int polygons, int fillMode) {
    if (!points || !counts || polygons < 1 || (fillMode != ALTERNATE && fillMode != WINDING)) return 0;
    std::vector<Poly> polys;
    size_t at = 0;
    for (int i = 0; i < polygons; ++i) {
        if (counts[i] < 2 || counts[i] > (1 << 24)) return 0;
        Poly p;
        for (int k = 0; k < counts[i]; ++k) p.push_back(PD{double(points[at + k].x), double(points[at + k].y)});
        at += static_cast<size_t>(counts[i]);
        polys.push_back(std::move(p));
    }
    return NewRegion(ScanPolygons(polys, fillMode, kLimit.left, kLimit.top, kLimit.right, kLimit.bottom));
}

HRGN CreatePolygonRgn(const Point* points, int count, int fillMode) {
    return CreatePolyPolygonRgn(points, &count, 1, fillMode);
}

// dst must already be a region, since its contents are replaced and no handle is created. On ERROR
// it keeps its old contents. dst may be the same handle as a or b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    RegionObj* d = FindRegion(dst);
    RegionObj* x = FindRegion(a);
    if (!d || !x || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    // A copy never looks at b, so b need not be a valid handle in this mode.
    if (mode == RGN_COPY) {
        d->rgn = x->rgn;
    } else {
        RegionObj* y = FindRegion(b);
        if (!y) return ERROR;
        d->rgn = Combine(x->rgn, y->rgn, mode);
    }
    return RegionKind(d->rgn);
}

bool SetRectRgn(HRGN region, int32_t l, int32_t t, int32_t r, int32_t b) {
    RegionObj* o = FindRegion(region);
    if (!o) return false;
    o->rgn = RectRegion(l, t, r, b);
    return true;
}

int OffsetRgn(HRGN region, int32_t dx, int32_t dy) {
    RegionObj* o = FindRegion(region);
    if (!o) return ERROR;
    OffsetRegion(&o->rgn, dx, dy);
    return RegionKind(o->rgn);
}

int GetRgnBox(HRGN region, Rect* out) {
    RegionObj* o = FindRegion(region);
    if (!o || !out) return ERROR;
    *out = RegionBox(o->rgn);
    return RegionKind(o->rgn);
}

bool PtInRegion(HRGN region, int32_t x, int32_t y) {
    RegionObj* o = FindRegion(region);
    return o && RegionHas(o->rgn, x, y);
}

bool RectInRegion(HRGN region, const Rect* r) {
    RegionObj* o = FindRegion(region);
    if (!o || !r) return false;
    // True on any overlap, not only when the whole rectangle lies inside the region.
    return !Combine(o->rgn, RectRegion(r->left, r->top, r->right, r->bottom), RGN_AND).bands.empty();
}

bool EqualRgn(HRGN a, HRGN b) {
    RegionObj* x = FindRegion(a);
    RegionObj* y = FindRegion(b);
    return x && y && RegionRects(x->rgn).size() == RegionRects(y->rgn).size() &&
           Combine(x->rgn, y->rgn, RGN_XOR).bands.empty();
}

// Meant to be called twice: with a null out it returns the size needed, then it fills the buffer.
// Two rectangles need 32 + 2 * 16 = 64 bytes. A buffer that is too small gets 0 back and nothing
// is written to it.
uint32_t GetRegionData(HRGN region, uint32_t size, uint8_t* out) {
    RegionObj* o = FindRegion(region);
    if (!o) return 0;
    std::vector<Rect> rects = RegionRects(o->rgn);
    // Computed in 64 bits so that the test against UINT32_MAX sees the true size, not a wrapped
    // one.
    uint64_t need = kHeader + 16ull * rects.size();
    if (need > UINT32_MAX) return 0;
    if (!out) return static_cast<uint32_t>(need);
    if (size < need) return 0;
    Rect box = RegionBox(o->rgn);
    Put32(out, kHeader);
    Put32(out + 4, kRectangles);
    Put32(out + 8, static_cast<uint32_t>(rects.size()));
    Put32(out + 12, static_cast<uint32_t>(16 * rects.size()));
    Put32(out + 16, static_cast<uint32_t>(box.left));
    Put32(out + 20, static_cast<uint32_t>(box.top));
    Put32(out + 24, static_cast<uint32_t>(box.right));
    Put32(out + 28, static_cast<uint32_t>(box.bottom));
    for (size_t i = 0; i < rects.size(); ++i) {
        uint8_t* p = out + kHeader + 16 * i;
        Put32(p, static_cast<uint32_t>(rects[i].left));
        Put32(p + 4, static_cast<uint32_t>(rects[i].top));
        Put32(p + 8, static_cast<uint32_t>(rects[i].right));
        Put32(p + 12, static_cast<uint32_t>(rects[i].bottom));
    }
    return static_cast<uint32_t>(need);
}

// Reads the layout that GetRegionData writes. The stored byte count and bounding box are ignored;
// the region is built from the rectangles alone.
HRGN ExtCreateRegion(const XForm* xf, uint32_t size, const uint8_t* data) {
    if (!data || size < kHeader) return 0;
    uint32_t header = Get32(data), type = Get32(data + 4), count = Get32(data + 8);
    if (header != kHeader || type != kRectangles) return 0;
    // Dividing avoids the overflow that count * 16 could have, and the earlier size check keeps
    // the subtraction from wrapping. A size of 64 allows (64 - 32) / 16 = 2 rectangles.
    if (count > (size - kHeader) / 16) return 0;   // the rectangles must be there
    bool scale = xf && !(xf->eM11 == 1 && xf->eM12 == 0 && xf->eM21 == 0 && xf->eM22 == 1 && xf->eDx == 0 && xf->eDy == 0);
    if (scale && (xf->eM12 != 0 || xf->eM21 != 0)) return 0;   // rotations of regions are not kept
    // Rectangles in any order and overlapping: one union, in groups to stay linear-ish.
    std::vector<std::vector<Span>> dummy;
    Region r;
    std::vector<Region> parts;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = data + kHeader + 16ull * i;
        // The cast through int32_t restores negative coordinates, and a double holds every 32-bit
        // integer exactly.
        double l = static_cast<int32_t>(Get32(p)), t = static_cast<int32_t>(Get32(p + 4));
        double rr = static_cast<int32_t>(Get32(p + 8)), b = static_cast<int32_t>(Get32(p + 12));
        if (scale) {
            l = l * xf->eM11 + xf->eDx;
            rr = rr * xf->eM11 + xf->eDx;
            t = t * xf->eM22 + xf->eDy;
            b = b * xf->eM22 + xf->eDy;
        }
        // Adding 0.5 and taking the floor rounds halves upward for either sign: 4.5 becomes 5 and
        // -2.5 becomes -2. Edges shared by two rectangles therefore still meet after scaling.
        // Unscaled integers pass through unchanged.
        parts.push_back(RectRegion(Clamp64(std::floor(l + 0.5)), Clamp64(std::floor(t + 0.5)),
                                   Clamp64(std::floor(rr + 0.5)), Clamp64(std::floor(b + 0.5))));
    }
    // Five parts become three, then two, then one; an odd last part moves to the next round
    // unmerged.
    while (parts.size() > 1) {   // pairwise, so n rectangles cost n log n band merges
        std::vector<Region> next;
        for (size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(Combine(parts[i], parts[i + 1], RGN_OR));
        if (parts.size() % 2) next.push_back(std::move(parts.back()));
        parts = std::move(next);
    }
    // A count of zero leaves r empty, and an empty region is still created.
    if (!parts.empty()) r = std::move(parts[0]);
    return NewRegion(std::move(r));
}

namespace {
// A region's device form for a context: regions are in logical units of MM_TEXT.
Region ToDeviceRegion(const DcState& st, const Region& r) {
    if (st.v.mapMode == MM_TEXT && st.v.graphicsMode == GM_COMPATIBLE && st.v.winOrg.x == 0 && st.v.winOrg.y == 0 &&
        st.v.vpOrg.x == 0 && st.v.vpOrg.y == 0)
        return r;
    Region out;
    std::vector<Region> parts;
    for (const Rect& x : RegionRects(r)) {
        P64 a = ToDevice(st, x.left, x.top), b = ToDevice(st, x.right, x.bottom);
        out = Combine(out, RectRegion(a.x, a.y, b.x, b.y), RGN_OR);
    }
    return out;
}

// A non-null paint takes precedence over brush, and rop is ignored when useRop2 is set, because
// the context's own rop2 is converted instead.
bool PaintWith(HDC dc, HRGN region, const Paint* paint, Handle brush, uint8_t rop, bool useRop2) {
    Target t;
    RegionObj* o = FindRegion(region);
    if (!o || !GetTarget(dc, &t)) return false;
    Paint p = paint ? *paint : BrushPaint(t, brush);
    PaintRegion(t, ToDeviceRegion(*t.st, o->rgn), p, useRop2 ? Rop2To3(t.st->v.rop2) : rop);
    return true;
}
} // namespace

bool FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    // Recording comes before the checks, so Record is called even when the call then fails.
    Record(dc, {.op = RecOp::FillRgn, .obj = region, .u = brush});
    if (!FindObject(brush)) return false;
    return PaintWith(dc, region, nullptr, brush, 0xF0, false);
}
bool PaintRgn(HDC dc, HRGN region) {
    Record(dc, {.op = RecOp::PaintRgn, .obj = region});
    DcState* st = State(dc);
    return st && PaintWith(dc, region, nullptr, st->v.brush, 0, true);
}
bool InvertRgn(HDC dc, HRGN region) {
    Record(dc, {.op = RecOp::InvertRgn, .obj = region});
    // Supplying a Paint keeps PaintWith from building one out of the zero brush handle.
    Paint p;
    p.none = false;
    return PaintWith(dc, region, &p, 0, 0x55, false);
}
bool FrameRgn(HDC dc, HRGN region, HBRUSH brush, int32_t w, int32_t h) {
    Record(dc, {.op = RecOp::FrameRgn, .v = {w, h}, .obj = region, .u = brush});
    RegionObj* o = FindRegion(region);
    if (!o || w < 1 || h < 1 || !FindObject(brush)) return false;
    // The frame: the region less the region shrunk by w and h on every side.
    Region in = o->rgn;
    // A point survives only if the points w to its left and right are in the region too. For a
    // span 0 to 10 and w = 2, the copies cover -2 to 8 and 2 to 12, leaving 2 to 8, so the frame
    // is 0 to 2 and 8 to 10.
    for (int32_t dx : {-w, w}) {
        Region m = o->rgn;
        OffsetRegion(&m, dx, 0);
        in = Combine(in, m, RGN_AND);
    }
    // Shifts the original region again, not the narrowed one, so the horizontal shrink does not
    // affect the vertical test.
    for (int32_t dy : {-h, h}) {
        Region m = o->rgn;
        OffsetRegion(&m, 0, dy);
        in = Combine(in, m, RGN_AND);
    }
    Target t;
    if (!GetTarget(dc, &t)) return false;
    // The difference is taken before conversion to device units, so w and h are logical sizes and
    // scale with the context's mapping.
    PaintRegion(t, ToDeviceRegion(*t.st, Combine(o->rgn, in, RGN_DIFF)), BrushPaint(t, brush), 0xF0);
    return true;
}

} // namespace os::gdi
