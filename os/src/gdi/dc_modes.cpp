// Context modes, map modes, world transforms and clipping.
#include "gdi_state.h"

#include <algorithm>
#include <cmath>

namespace os::gdi {
using namespace internal;

namespace {

// Shared range-checked setter behind the mode calls: stores the value and returns the previous
// one, or 0 without a context or outside [lo, hi]. The ranges passed in start at 1, so 0 can't be
// mistaken for a stored mode.
template <class T> T SetField(HDC dc, T DcVals::*field, T value, T lo, T hi) {
    DcState* st = State(dc);
    if (!st || value < lo || value > hi) return 0;
    T old = st->v.*field;
    st->v.*field = value;
    return old;
}
// Reads the field SetField writes, with the same 0 for no context.
template <class T> T GetField(HDC dc, T DcVals::*field) {
    DcState* st = State(dc);
    return st ? st->v.*field : 0;
}

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
double Round(double v) { return std::floor(v + 0.5); }

// Gives both axes the same number of device units per logical unit by shrinking the viewport
// extent of the axis with the larger scale. The sign is kept, so the axis direction survives, and
// the size stays at least 1. Window 100 x 100 with viewport 200 x -100 has scales 2 and -1, so the
// viewport becomes 100 x -100. A zero window extent returns early, as it would be the divisor.
void FixIsotropic(DcVals& v) {
    if (v.mapMode != MM_ISOTROPIC || !v.winExt.cx || !v.winExt.cy) return;
    double sx = static_cast<double>(v.vpExt.cx) / v.winExt.cx, sy = static_cast<double>(v.vpExt.cy) / v.winExt.cy;
    if (std::fabs(sx) < std::fabs(sy)) {
        double m = std::fabs(sx) * std::fabs(static_cast<double>(v.winExt.cy));
        v.vpExt.cy = ToInt32((v.vpExt.cy < 0 ? -1 : 1) * std::max(1.0, Round(m)));
    } else if (std::fabs(sy) < std::fabs(sx)) {
        double m = std::fabs(sy) * std::fabs(static_cast<double>(v.winExt.cx));
        v.vpExt.cx = ToInt32((v.vpExt.cx < 0 ? -1 : 1) * std::max(1.0, Round(m)));
    }
}

// Points are row vectors (x' = x * m11 + y * m21 + dx), so the order of the operands matters.
// Scaling by 2 and then moving by 10 gives dx = 10; moving first and then scaling gives dx = 20.
Xf Mul(const Xf& a, const Xf& b) {   // a then b
    Xf r;
    r.m11 = a.m11 * b.m11 + a.m12 * b.m21;
    r.m12 = a.m11 * b.m12 + a.m12 * b.m22;
    r.m21 = a.m21 * b.m11 + a.m22 * b.m21;
    r.m22 = a.m21 * b.m12 + a.m22 * b.m22;
    r.dx = a.dx * b.m11 + a.dy * b.m21 + b.dx;
    r.dy = a.dx * b.m12 + a.dy * b.m22 + b.dy;
    return r;
}

Xf FromXForm(const XForm& x) { return Xf{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}; }

// No clip region counts as one rectangle, while a clip that has become empty is still classified
// by RegionKind.
int ClipResult(DcState* st) {
    if (!st->v.hasClip) return SIMPLEREGION;
    return RegionKind(st->v.clip);
}

// The whole surface, for clip operations on a context without a clip region.
Region Everything(HDC dc) {
    Target t;
    if (!GetTarget(dc, &t)) return Region{};
    return RectRegion(0, 0, t.s.width, t.s.height);
}

} // namespace

// The comma operator tells the recorder first and then returns SetField's result, the old mode.
// The setters below follow the same pattern.
int SetROP2(HDC dc, int rop2) { return Record(dc, {.op = RecOp::SetROP2, .v = {rop2}}), SetField(dc, &DcVals::rop2, rop2, 1, 16); }
int GetROP2(HDC dc) { return GetField(dc, &DcVals::rop2); }
int SetBkMode(HDC dc, int mode) { return Record(dc, {.op = RecOp::SetBkMode, .v = {mode}}), SetField(dc, &DcVals::bkMode, mode, 1, 2); }
int GetBkMode(HDC dc) { return GetField(dc, &DcVals::bkMode); }
int SetPolyFillMode(HDC dc, int mode) { return Record(dc, {.op = RecOp::SetPolyFillMode, .v = {mode}}), SetField(dc, &DcVals::fillMode, mode, 1, 2); }
int GetPolyFillMode(HDC dc) { return GetField(dc, &DcVals::fillMode); }
int SetStretchBltMode(HDC dc, int mode) { return Record(dc, {.op = RecOp::SetStretchBltMode, .v = {mode}}), SetField(dc, &DcVals::stretchMode, mode, 1, 4); }
int GetStretchBltMode(HDC dc) { return GetField(dc, &DcVals::stretchMode); }
int SetArcDirection(HDC dc, int d) { return Record(dc, {.op = RecOp::SetArcDirection, .v = {d}}), SetField(dc, &DcVals::arcDir, d, 1, 2); }
int GetArcDirection(HDC dc) { return GetField(dc, &DcVals::arcDir); }

// Only the low 24 bits are stored and recorded: 0x01FF8040 is kept as 0xFF8040. A stored colour
// therefore never equals CLR_INVALID, which is left to mean that there is no context.
COLORREF SetBkColor(HDC dc, COLORREF c) {
    DcState* st = State(dc);
    if (!st) return CLR_INVALID;
    Record(dc, {.op = RecOp::SetBkColor, .v = {static_cast<int32_t>(c & 0xFFFFFF)}});
    COLORREF old = st->v.bk;
    st->v.bk = c & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC dc) {
    DcState* st = State(dc);
    return st ? st->v.bk : CLR_INVALID;
}
COLORREF SetTextColor(HDC dc, COLORREF c) {
    DcState* st = State(dc);
    if (!st) return CLR_INVALID;
    Record(dc, {.op = RecOp::SetTextColor, .v = {static_cast<int32_t>(c & 0xFFFFFF)}});
    COLORREF old = st->v.text;
    st->v.text = c & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC dc) {
    DcState* st = State(dc);
    return st ? st->v.text : CLR_INVALID;
}
// RecOp has no entry for the brush and pen colours of the context, so neither this call nor
// SetDCPenColor tells the recorder.
COLORREF SetDCBrushColor(HDC dc, COLORREF c) {
    DcState* st = State(dc);
    if (!st) return CLR_INVALID;
    COLORREF old = st->v.dcBrush;
    st->v.dcBrush = c & 0xFFFFFF;
    return old;
}
COLORREF SetDCPenColor(HDC dc, COLORREF c) {
    DcState* st = State(dc);
    if (!st) return CLR_INVALID;
    COLORREF old = st->v.dcPen;
    st->v.dcPen = c & 0xFFFFFF;
    return old;
}

bool SetBrushOrgEx(HDC dc, int32_t x, int32_t y, Point* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::SetBrushOrg, .v = {x, y}});
    if (old) *old = st->v.brushOrg;
    st->v.brushOrg = Point{x, y};
    return true;
}
bool GetBrushOrgEx(HDC dc, Point* out) {
    DcState* st = State(dc);
    if (!st || !out) return false;
    *out = st->v.brushOrg;
    return true;
}
bool SetMiterLimit(HDC dc, float limit, float* old) {
    DcState* st = State(dc);
    // Written as a negated >= so that NaN is refused too; a plain limit < 1 would let it through.
    if (!st || !(limit >= 1.0f)) return false;
    Record(dc, {.op = RecOp::SetMiterLimit, .f = limit});
    if (old) *old = st->v.miter;
    st->v.miter = limit;
    return true;
}
bool GetCurrentPositionEx(HDC dc, Point* out) {
    DcState* st = State(dc);
    if (!st || !out) return false;
    *out = st->v.pos;
    return true;
}

// ---- coordinates ----
int SetMapMode(HDC dc, int mode) {
    DcState* st = State(dc);
    // Relies on the mode constants being consecutive from MM_TEXT to MM_ANISOTROPIC. Failure is 0,
    // which is no map mode.
    if (!st || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    Record(dc, {.op = RecOp::SetMapMode, .v = {mode}});
    int old = st->v.mapMode;
    // Only the extents are derived from the mode; the window and viewport origins stay as they
    // were.
    DcVals& v = st->v;
    v.mapMode = mode;
    int hs = os::bitmap::GetDeviceCaps(dc, HORZSIZE), vs = os::bitmap::GetDeviceCaps(dc, VERTSIZE);
    int hr = os::bitmap::GetDeviceCaps(dc, HORZRES), vr = os::bitmap::GetDeviceCaps(dc, VERTRES);
    // Logical units per millimetre. The English modes go through 25.4 mm to the inch: hundredths
    // of an inch give 100 / 25.4, about 3.94 units.
    double perMm = 0;
    switch (mode) {
    // Extents of 1 on both axes also select the path in ToDevice that needs no division.
    case MM_TEXT: v.winExt = {1, 1}; v.vpExt = {1, 1}; return old;
    case MM_LOMETRIC: perMm = 10; break;
    case MM_HIMETRIC: perMm = 100; break;
    case MM_LOENGLISH: perMm = 100 / 25.4; break;
    case MM_HIENGLISH: perMm = 1000 / 25.4; break;
    case MM_TWIPS: perMm = 1440 / 25.4; break;
    case MM_ISOTROPIC:
        // Coming from anisotropic, the caller's extents are kept and only evened out below. Coming
        // from another mode, they start as in MM_LOMETRIC, at tenths of a millimetre with y
        // growing upwards.
        if (old != MM_ANISOTROPIC) {
            v.winExt = {std::max(1, ToInt32(hs * 10.0)), std::max(1, ToInt32(vs * 10.0))};
            v.vpExt = {hr, -vr};
        }
        FixIsotropic(v);
        return old;
    default: return old;   // anisotropic keeps the extents
    }
    // The window spans the device in logical units and the viewport spans it in pixels, with a
    // negative height so that y grows upwards. For a device 320 mm and 1920 pixels wide,
    // MM_LOMETRIC gives 3200 against 1920, so 100 units (10 mm) cover 60 pixels. The minimum of 1
    // keeps the divisor in ToDevice from being zero.
    v.winExt = {std::max(1, ToInt32(hs * perMm)), std::max(1, ToInt32(vs * perMm))};
    v.vpExt = {hr, -vr};
    return old;
}
int GetMapMode(HDC dc) { return GetField(dc, &DcVals::mapMode); }

// The window origin is the point that lands on the viewport origin: ToDevice subtracts the first,
// scales, then adds the second. Both can be set in every map mode, unlike the extents.
bool SetWindowOrgEx(HDC dc, int32_t x, int32_t y, Point* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::SetWindowOrg, .v = {x, y}});
    if (old) *old = st->v.winOrg;
    st->v.winOrg = {x, y};
    return true;
}
bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, Point* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::SetViewportOrg, .v = {x, y}});
    if (old) *old = st->v.vpOrg;
    st->v.vpOrg = {x, y};
    return true;
}
bool OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, Point* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::OffsetViewportOrg, .v = {dx, dy}});
    if (old) *old = st->v.vpOrg;
    // Added as unsigned so that overflow wraps instead of being undefined for signed integers:
    // 2147483647 + 1 becomes -2147483648.
    st->v.vpOrg = {static_cast<int32_t>(static_cast<uint32_t>(st->v.vpOrg.x) + static_cast<uint32_t>(dx)),
                   static_cast<int32_t>(static_cast<uint32_t>(st->v.vpOrg.y) + static_cast<uint32_t>(dy))};
    return true;
}
bool OffsetWindowOrgEx(HDC dc, int32_t dx, int32_t dy, Point* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::OffsetWindowOrg, .v = {dx, dy}});
    if (old) *old = st->v.winOrg;
    st->v.winOrg = {static_cast<int32_t>(static_cast<uint32_t>(st->v.winOrg.x) + static_cast<uint32_t>(dx)),
                    static_cast<int32_t>(static_cast<uint32_t>(st->v.winOrg.y) + static_cast<uint32_t>(dy))};
    return true;
}
bool SetWindowExtEx(HDC dc, int32_t x, int32_t y, Size* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::SetWindowExt, .v = {x, y}});
    if (old) *old = st->v.winExt;
    // The other map modes fix their own extents, so the request is ignored but still succeeds,
    // with *old already filled in.
    if (st->v.mapMode != MM_ISOTROPIC && st->v.mapMode != MM_ANISOTROPIC) return true;
    // The window extent is the divisor in ToDevice and the viewport extent the one in ToLogical,
    // so neither setter accepts zero.
    if (x == 0 || y == 0) return false;
    st->v.winExt = {x, y};
    // In isotropic mode this can change the viewport extent as well, since FixIsotropic adjusts
    // only that one.
    FixIsotropic(st->v);
    return true;
}
bool SetViewportExtEx(HDC dc, int32_t x, int32_t y, Size* old) {
    DcState* st = State(dc);
    if (!st) return false;
    Record(dc, {.op = RecOp::SetViewportExt, .v = {x, y}});
    if (old) *old = st->v.vpExt;
    if (st->v.mapMode != MM_ISOTROPIC && st->v.mapMode != MM_ANISOTROPIC) return true;
    if (x == 0 || y == 0) return false;
    st->v.vpExt = {x, y};
    // The extent kept may be smaller than the one asked for: with a 100 x 100 window in isotropic
    // mode, 300 x 200 is stored as 200 x 200, and GetViewportExtEx reports that.
    FixIsotropic(st->v);
    return true;
}
bool GetWindowOrgEx(HDC dc, Point* out) {
    DcState* st = State(dc);
    if (!st || !out) return false;
    *out = st->v.winOrg;
    return true;
}
bool GetWindowExtEx(HDC dc, Size* out) {
    DcState* st = State(dc);
    if (!st || !out) return false;
    *out = st->v.winExt;
    return true;
}
bool GetViewportOrgEx(HDC dc, Point* out) {
    DcState* st = State(dc);
    if (!st || !out) return false;
    *out = st->v.vpOrg;
    return true;
}
bool GetViewportExtEx(HDC dc, Size* out) {
    DcState* st = State(dc);
    if (!st || !out) return false;
    *out = st->v.vpExt;
    return true;
}

int SetGraphicsMode(HDC dc, int mode) {
    DcState* st = State(dc);
    if (!st || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
    int old = st->v.graphicsMode;
    // ToDevice and ToLogical ignore the world transform in compatible mode, so going back is
    // refused until it is exactly the identity. ModifyWorldTransform with MWT_IDENTITY gets it
    // there, and must be called while the mode is still advanced.
    if (mode == GM_COMPATIBLE) {
        const Xf& w = st->v.world;
        if (w.m11 != 1 || w.m12 != 0 || w.m21 != 0 || w.m22 != 1 || w.dx != 0 || w.dy != 0) return 0;
    }
    st->v.graphicsMode = mode;
    return old;
}
int GetGraphicsMode(HDC dc) { return GetField(dc, &DcVals::graphicsMode); }

bool SetWorldTransform(HDC dc, const XForm* xf) {
    DcState* st = State(dc);
    if (!st || !xf || st->v.graphicsMode != GM_ADVANCED) return false;
    Record(dc, {.op = RecOp::SetWorldTransform, .xf = *xf});
    Xf x = FromXForm(*xf);
    // ToLogical divides by this determinant. Scaling by 2 and 3 gives 6, while a matrix with all
    // four factors 1 gives 0 and flattens the plane to a line.
    if (x.m11 * x.m22 - x.m12 * x.m21 == 0) return false;   // must be invertible
    st->v.world = x;
    return true;
}
bool ModifyWorldTransform(HDC dc, const XForm* xf, uint32_t mode) {
    DcState* st = State(dc);
    if (!st || st->v.graphicsMode != GM_ADVANCED) return false;
    // The matrix may be null, as MWT_IDENTITY doesn't read it; an empty XForm is recorded in its
    // place.
    Record(dc, {.op = RecOp::ModifyWorldTransform, .u = mode, .xf = xf ? *xf : XForm{}});
    if (mode == MWT_IDENTITY) {
        st->v.world = Xf{};
        return true;
    }
    if (!xf) return false;
    Xf x = FromXForm(*xf);
    // Left applies the new transform before the current one, right applies it after. With a
    // current move by 10 and a new scale by 2, x = 5 goes to 5 * 2 + 10 = 20 on the left and (5 +
    // 10) * 2 = 30 on the right.
    if (mode == MWT_LEFTMULTIPLY) st->v.world = Mul(x, st->v.world);
    else if (mode == MWT_RIGHTMULTIPLY) st->v.world = Mul(st->v.world, x);
    else return false;
    return true;
}
bool CombineTransform(XForm* out, const XForm* a, const XForm* b) {
    if (!out || !a || !b) return false;
    // The product is finished in a local, in double precision, before *out is written, so out may
    // point to the same matrix as a or b.
    const Xf m = Mul(FromXForm(*a), FromXForm(*b));
    *out = XForm{static_cast<float>(m.m11), static_cast<float>(m.m12), static_cast<float>(m.m21),
                 static_cast<float>(m.m22), static_cast<float>(m.dx), static_cast<float>(m.dy)};
    return true;
}
bool GetWorldTransform(HDC dc, XForm* out) {
    DcState* st = State(dc);
    if (!st || !out) return false;
    const Xf& w = st->v.world;
    *out = XForm{static_cast<float>(w.m11), static_cast<float>(w.m12), static_cast<float>(w.m21),
                 static_cast<float>(w.m22), static_cast<float>(w.dx), static_cast<float>(w.dy)};
    return true;
}

bool LPtoDP(HDC dc, Point* points, int count) {
    DcState* st = State(dc);
    // An empty list may come with a null pointer. Points are converted in place.
    if (!st || (count && !points) || count < 0) return false;
    for (int i = 0; i < count; ++i) {
        P64 p = ToDevice(*st, points[i].x, points[i].y);
        // ToDevice answers in 64 bits; a point too far away is held at the 32-bit edge instead of
        // wrapping to the other side.
        points[i] = {static_cast<int32_t>(std::clamp<int64_t>(p.x, INT32_MIN, INT32_MAX)),
                     static_cast<int32_t>(std::clamp<int64_t>(p.y, INT32_MIN, INT32_MAX))};
    }
    return true;
}
bool DPtoLP(HDC dc, Point* points, int count) {
    DcState* st = State(dc);
    if (!st || (count && !points) || count < 0) return false;
    for (int i = 0; i < count; ++i) {
        double x, y;
        ToLogical(*st, points[i].x, points[i].y, &x, &y);
        // Rounding makes this an inexact inverse of LPtoDP when the scale isn't 1: with extents
        // 3200 to 1920, device 1 is logical 1.67 and comes back as 2.
        points[i] = {ToInt32(x), ToInt32(y)};
    }
    return true;
}

// ---- clipping ----
int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

int ExtSelectClipRgn(HDC dc, HRGN region, int mode) {
    DcState* st = State(dc);
    // Relies on the combine modes being consecutive from RGN_AND to RGN_COPY.
    if (!st || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    Record(dc, {.op = RecOp::SelectClipRgn, .obj = region, .u = static_cast<uint32_t>(mode)});
    if (!region) {
        // A null region has a meaning only with RGN_COPY, where it removes the clip altogether.
        if (mode != RGN_COPY) return ERROR;
        st->v.hasClip = false;
        st->v.clip = Region{};
        // Each change of the clip takes a new generation number, so that a cut of the old clip
        // kept in DcState can be told from the current one.
        st->v.clipGen = NextClipGen();
        return SIMPLEREGION;
    }
    RegionObj* r = FindRegion(region);
    if (!r) return ERROR;
    if (mode == RGN_COPY) {
        // The region is copied and its coordinates are taken as device units, with no transform.
        // Later changes to the region object don't reach the clip.
        st->v.clip = r->rgn;
        st->v.clipGen = NextClipGen();
    } else {
        // Without a clip region the combination starts from the whole surface, so RGN_DIFF leaves
        // the surface minus the region.
        Region cur = st->v.hasClip ? st->v.clip : Everything(dc);
        st->v.clip = Combine(cur, r->rgn, mode);
        st->v.clipGen = NextClipGen();
    }
    // Set even when the result is empty: an empty clip lets nothing through, whereas no clip
    // leaves the whole surface open.
    st->v.hasClip = true;
    return ClipResult(st);
}

// Returns 1 with the clip copied into the caller's region in device units, 0 when there is no
// clip, leaving that region untouched, and -1 for a bad context or region.
int GetClipRgn(HDC dc, HRGN region) {
    DcState* st = State(dc);
    RegionObj* r = FindRegion(region);
    if (!st || !r) return -1;
    if (!st->v.hasClip) return 0;
    r->rgn = st->v.clip;
    return 1;
}

int GetClipBox(HDC dc, Rect* out) {
    DcState* st = State(dc);
    if (!st || !out) return ERROR;
    // The clip may reach past the surface, so it is cut first; both the box and the returned kind
    // describe what is left.
    Region r = st->v.hasClip ? Combine(st->v.clip, Everything(dc), RGN_AND) : Everything(dc);
    Rect b = RegionBox(r);
    double x0, y0, x1, y1;
    ToLogical(*st, b.left, b.top, &x0, &y0);
    ToLogical(*st, b.right, b.bottom, &x1, &y1);
    *out = Rect{ToInt32(std::min(x0, x1)), ToInt32(std::min(y0, y1)), ToInt32(std::max(x0, x1)), ToInt32(std::max(y0, y1))};
    return RegionKind(r);
}

namespace {
// Takes the corners in either order, and sorts them after conversion because a y-up map mode turns
// top and bottom around. The values stay 64-bit up to RectRegion.
Region LogicalRect(DcState* st, int32_t l, int32_t t, int32_t r, int32_t b) {
    P64 a = ToDevice(*st, l, t), c = ToDevice(*st, r, b);
    return RectRegion(std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y));
}
} // namespace

int IntersectClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b) {
    DcState* st = State(dc);
    if (!st) return ERROR;
    Record(dc, {.op = RecOp::IntersectClipRect, .v = {l, t, r, b}});
    Region cur = st->v.hasClip ? st->v.clip : Everything(dc);
    // The clip is held in device units, so a later change of map mode or origin doesn't move it.
    // On an unclipped 100 x 100 surface in MM_TEXT with default origins, (10, 10, 50, 50) leaves
    // just that square.
    st->v.clip = Combine(cur, LogicalRect(st, l, t, r, b), RGN_AND);
    st->v.clipGen = NextClipGen();
    st->v.hasClip = true;
    return ClipResult(st);
}

int ExcludeClipRect(HDC dc, int32_t l, int32_t t, int32_t r, int32_t b) {
    DcState* st = State(dc);
    if (!st) return ERROR;
    Record(dc, {.op = RecOp::ExcludeClipRect, .v = {l, t, r, b}});
    Region cur = st->v.hasClip ? st->v.clip : Everything(dc);
    // The same steps as IntersectClipRect, but the rectangle is cut out. An unclipped context
    // thereby gains a clip: the surface with a hole in it.
    st->v.clip = Combine(cur, LogicalRect(st, l, t, r, b), RGN_DIFF);
    st->v.clipGen = NextClipGen();
    st->v.hasClip = true;
    return ClipResult(st);
}

int OffsetClipRgn(HDC dc, int32_t dx, int32_t dy) {
    DcState* st = State(dc);
    if (!st) return ERROR;
    Record(dc, {.op = RecOp::OffsetClipRgn, .v = {dx, dy}});
    // Without a clip region there is nothing to move, and the call still answers SIMPLEREGION.
    if (st->v.hasClip) OffsetRegion(&st->v.clip, dx, dy), st->v.clipGen = NextClipGen();
    return ClipResult(st);
}

} // namespace os::gdi

namespace os::gdi::internal {

// Applies the world transform in advanced mode, then the window-to-viewport mapping, then rounds
// by adding 0.5 and taking the floor. With window origin 10, extents 100 to 50 and viewport origin
// 5, x = 31 gives 21 * 50 / 100 + 5 = 15.5, which becomes 16. Halves go up for negative values
// too, so -15.5 becomes -15.
P64 ToDevice(const DcState& st, double x, double y) {
    const DcVals& v = st.v;
    double wx = x, wy = y;
    if (v.graphicsMode == GM_ADVANCED) {
        wx = x * v.world.m11 + y * v.world.m21 + v.world.dx;
        wy = x * v.world.m12 + y * v.world.m22 + v.world.dy;
    }
    if (v.vpExt.cx == 1 && v.winExt.cx == 1 && v.vpExt.cy == 1 && v.winExt.cy == 1)   // exact without the division
        return P64{FloorClamp64(wx - v.winOrg.x + v.vpOrg.x + 0.5), FloorClamp64(wy - v.winOrg.y + v.vpOrg.y + 0.5)};
    double px = (wx - v.winOrg.x) * v.vpExt.cx / v.winExt.cx + v.vpOrg.x;
    double py = (wy - v.winOrg.y) * v.vpExt.cy / v.winExt.cy + v.vpOrg.y;
    return P64{FloorClamp64(px + 0.5), FloorClamp64(py + 0.5)};
}

// Undoes ToDevice in reverse order, viewport to window first and then the world transform. The
// result is left unrounded for the caller, and neither viewport extent may be zero.
void ToLogical(const DcState& st, int64_t x, int64_t y, double* lx, double* ly) {
    const DcVals& v = st.v;
    double wx = (static_cast<double>(x) - v.vpOrg.x) * v.winExt.cx / v.vpExt.cx + v.winOrg.x;
    double wy = (static_cast<double>(y) - v.vpOrg.y) * v.winExt.cy / v.vpExt.cy + v.winOrg.y;
    if (v.graphicsMode == GM_ADVANCED) {
        const Xf& w = v.world;
        double det = w.m11 * w.m22 - w.m12 * w.m21;
        // The move is taken off before the inverse of the 2 x 2 part is applied. With m11 = 2, m22
        // = 4 and dx = 10, wx = 30 gives ux = 20 and 20 * 4 / 8 = 10, which maps forward to 30
        // again.
        double ux = wx - w.dx, uy = wy - w.dy;
        *lx = (ux * w.m22 - uy * w.m21) / det;
        *ly = (uy * w.m11 - ux * w.m12) / det;
    } else {
        *lx = wx;
        *ly = wy;
    }
}

// Scaling, mirroring and moving still count as aligned. A quarter turn doesn't, although it keeps
// edges parallel to the axes, because its m12 and m21 aren't zero.
bool AxisAligned(const DcState& st) {
    return st.v.graphicsMode != GM_ADVANCED || (st.v.world.m12 == 0 && st.v.world.m21 == 0);
}

} // namespace os::gdi::internal
