// Polygons, diamonds and regions: huge polygons are thinned under the device's point limit
// for drawing, points go to display coordinates once, and the shape is then a clip mask, a
// filled and outlined polygon, or a region whose lattice of hatch lines is clipped by it.
#include "eelint.h"

#include "os/gdi.h"
#include "vx/egf_shapes.h"
#include "vx/msg.h"
#include "vx/rmm.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>
#include "vx/alloc_guard.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdi = os::gdi;

namespace {

constexpr uint32_t kBufferPoints = 20000;
// One below kBufferPoints, since EGF_PolygonToDisplay makes its point buffer one longer than the
// count it receives.
constexpr uint32_t kMaxConverted = 19999;
constexpr int32_t kUnitPixels = 14;
constexpr int32_t kMsgPolygonFailed = 33979, kMsgBadClip = 33980;
// The line style that stands for no outline; GdiStep also uses it to hold back an outline that is
// drawn in a later step.
constexpr uint32_t kNoLine = 253;

// Display buffers: grown to what a conversion receives, never beyond the device limit.
struct PgonState {
    // Written by EGF_PolygonToDisplay and read by the region and fill steps below. The next
    // conversion overwrites points and counts, so whatever needs them has to run before it.
    std::vector<MPL_Point> points;
    std::vector<int32_t> counts;
    std::vector<gdi::Point> device;   // the points handed to the device: glyphs come by the thousand
    std::vector<uint32_t> run;        // the part sizes of the conversion
    // When 0, conversions drop points at or beyond 32000 either way, and GdiStep skips open lines
    // that reach past 31999.
    int32_t wide = 1;
} g_pgon;

uint32_t PointLimit() { return SEL_OS_GetPlatform() < 4 ? 16380 : 20000; }

// Either of the two low bits closes the outline.
inline bool Closed(uint32_t curveFlags) { return (curveFlags & 3) != 0; }
// The 16 bits are read as a signed number: 5 stays 5 and 0xFFFF becomes -1.
inline int32_t Pen(uint16_t p) { return p == 0xFFFF ? -1 : int32_t(int16_t(p)); }

// The part sizes a body may use: each part within what is left of the points.
void PartsInto(const uint16_t* sizes, uint32_t partCount, uint32_t pointCount, std::vector<uint32_t>* out) {
    // The list never comes back empty: without sizes it is one part with every point, and with no
    // points at all it is one part of size 0.
    out->clear();
    if (!sizes || partCount < 1) {
        out->push_back(pointCount);
        return;
    }
    uint32_t left = pointCount;
    // Sizes 4, 5, 3 over 7 points give 4 and 3: the second part is cut to what is left and the
    // third is not listed. Points beyond the sum of the sizes belong to no part.
    for (uint32_t i = 0; i < partCount && left; ++i) {
        uint32_t s = std::min<uint32_t>(sizes[i], left);
        out->push_back(s);
        left -= s;
    }
    if (out->empty()) out->push_back(0);
}

// For callers that keep or change the list; the conversion fills its reused buffer through
// PartsInto instead.
std::vector<uint32_t> Parts(const uint16_t* sizes, uint32_t partCount, uint32_t pointCount) {
    std::vector<uint32_t> out;
    PartsInto(sizes, partCount, pointCount, &out);
    return out;
}

// The result is the lowest bit of the draw mode options. An override colour in the display, a
// colour forced by the layer or the mask switch sets it; 0x8000000 counts as no colour in both
// places.
uint32_t MaskFlag(const EEL_CADLAYER* cad, const SEL_DSP* d) {
    if (d && d->overrideSwitch && d->overrideColour != 0x8000000) return 1;
    if (cad && cad->colour != 0x8000000) return 1;
    if (EGF_DspWord(d, EGF_DSP_MASK_SWITCH)) return 1;
    return 0;
}

// The region stays with the clip stack: callers here combine from it or select it, and do not
// delete it.
gdi::HRGN TopClip(COM_GUI* gui) { return gdi::HRGN(EEL_TopClip(gui)); }

// A fill covers the pixels whose middles it holds: its corners go to the nearest pixel
// corner. Cut down to the pixel that holds them, shapes off the pixel grid (curves, turned
// polygons) were filled half a pixel up and left of where they lie.
// Polygons bring their points by the thousand: an unturned map's step (a scale less the
// display's corner, as MPL_fPT_XWORKtoDISP takes it) is made here with its factors read once.
// When both factors are the same power of two, 2^-shift, and the corner is whole and near,
// the step is exact in integers (ShowPlain).
struct DisplayScale {
    // While this is false the factors mean nothing, and FillCorner goes through the map library.
    bool plain = false;
    double fx = 0, fy = 0, left = 0, top = 0;
    // 0 means that the integer path of ShowPlain does not apply; otherwise it is between 1 and 22.
    int32_t shift = 0;
    explicit DisplayScale(const MPL_Map* map) {
        if (!map || (map->rotation & 7) != 0) return;
        // An odd compRotation exchanges the axes' factors, so x takes the y scale and y the x
        // scale.
        const bool odd = (map->compRotation & 1) != 0;
        plain = true;
        fx = odd ? map->xworkToScaleY : map->xworkToScaleX;
        fy = odd ? map->xworkToScaleX : map->xworkToScaleY;
        left = map->dispRect.x1;
        top = map->dispRect.y1;
        // A corner within 2^29 keeps the integer result inside 32 bits: a shift of at least 1
        // brings a coordinate to 2^30 at the most, and the corner adds no more than 2^29.
        const double corner = 0x1p29;
        if (fx == fy && fx > 0 && std::fabs(left) <= corner && std::fabs(top) <= corner && left == std::trunc(left) &&
            top == std::trunc(top)) {
            int e = 0;
            // frexp gives exactly 0.5 for a power of two, and then fx is 2^(e - 1). For 1/4096 e
            // is -11 and the shift is 12. The lower limit on e stops the shift at 22, where 31 +
            // 22 bits just fill a double.
            if (std::frexp(fx, &e) == 0.5 && e <= 0 && e >= -21) shift = 1 - e;
        }
    }
};

[[gnu::always_inline]] inline MPL_Point FillCorner(const EEL_POINT& q, const MPL_Map* map, const DisplayScale& scale) {
    double x = 0, y = 0;
    if (scale.plain) {
        x = double(q.x) * scale.fx - scale.left;
        y = double(q.y) * scale.fy - scale.top;
    } else {
        MPL_fPT_XWORKtoDISP(double(q.x), double(q.y), &x, &y, map);
    }
    // Written as a negated comparison so that a value that is not a number also lands here, along
    // with those too large for the conversion to 32 bits below.
    if (!(std::fabs(x) < 2e9 && std::fabs(y) < 2e9)) {
        MPL_Point in{q.x, q.y}, o = in;
        MPL_PT_XWORKtoDISP(&in, &o, map);
        return o;
    }
    // Well inside 32 bits: the nearest whole number (halves up) without a library call.
    auto nearest = [](double v) {
        // The cast cuts towards zero, so negative values may need one less: 2.5 gives 3, -2.5
        // gives -2, and -2.3 becomes -1.8, is cut to -1 and corrected to -2.
        const double f = v + 0.5;
        const int64_t t = int64_t(f);
        return int32_t(double(t) > f ? t - 1 : t);
    };
    return MPL_Point{nearest(x), nearest(y)};
}

// An unturned map's points in place, both coordinates at once: the same product, difference,
// half added and rounding down as FillCorner, which takes the few out of its range.
void ShowPlain(MPL_Point* p, uint32_t n, const MPL_Map* map, const DisplayScale& s) {
#if defined(__SSE2__)
    if (s.shift) {
        // v 2^-shift is exact, and so are the corner taken off and the half added while
        // 31 + shift bits (53 at the most) hold them: the rounding down is of the exact value,
        // floor(v / 2^shift + 1/2) less the corner, which is v shifted down plus the bit below
        // the shift. It stays well inside the range (at most 2^30 + 2^29).
        const __m128i corner = _mm_set_epi32(int32_t(s.top), int32_t(s.left), int32_t(s.top), int32_t(s.left));
        const __m128i one = _mm_set1_epi32(1);
        const int shift = s.shift;
        auto step = [&](__m128i v) {
            // With a shift of 12, v = 6144 stands for 1.5: shifted it is 1, the bit below the
            // shift is 1, and the sum is 2. For -6144 it is -2 + 1 = -1, halves going up here too.
            const __m128i bit = _mm_and_si128(_mm_srai_epi32(v, shift - 1), one);
            return _mm_sub_epi32(_mm_add_epi32(_mm_srai_epi32(v, shift), bit), corner);
        };
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            __m128i* at = reinterpret_cast<__m128i*>(p + i);
            _mm_storeu_si128(at, step(_mm_loadu_si128(at)));
        }
        // An odd last point is loaded and stored as 64 bits, so nothing past the end of the array
        // is touched.
        if (i < n) {
            __m128i* at = reinterpret_cast<__m128i*>(p + i);
            _mm_storel_epi64(at, step(_mm_loadl_epi64(at)));
        }
        return;
    }
    const __m128d f = _mm_set_pd(s.fy, s.fx), corner = _mm_set_pd(s.top, s.left), half = _mm_set1_pd(0.5);
    // The mask clears the sign bit, which makes the comparison with the limit one of absolute
    // values.
    const __m128d limit = _mm_set1_pd(2e9), magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    for (uint32_t i = 0; i < n; ++i) {
        const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i));
        const __m128d v = _mm_sub_pd(_mm_mul_pd(_mm_cvtepi32_pd(q), f), corner);
        // Not a number fails the comparison as it fails FillCorner's.
        if (_mm_movemask_pd(_mm_cmplt_pd(_mm_and_pd(v, magnitude), limit)) != 3) {
            // One lane out of range sends the whole point through FillCorner, so both coordinates
            // come from the same method.
            p[i] = FillCorner(p[i], map, s);
            continue;
        }
        const __m128d h = _mm_add_pd(v, half);
        const __m128i t = _mm_cvttpd_epi32(h);
        // Truncated above the value (below zero): one less. The lanes' masks are -1.
        const __m128i above = _mm_castpd_si128(_mm_cmpgt_pd(_mm_cvtepi32_pd(t), h));
        // The comparison leaves a mask of 64 bits a coordinate; the shuffle brings one half of
        // each beside the other, where adding -1 lowers just the coordinates that were cut
        // upwards.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i),
                         _mm_add_epi32(t, _mm_shuffle_epi32(above, _MM_SHUFFLE(3, 3, 2, 0))));
    }
#else
    for (uint32_t i = 0; i < n; ++i) p[i] = FillCorner(p[i], map, s);
#endif
}

// A mask's region onto the clip stack: replacing, or combined with the top by its mode.
int32_t PushMask(COM_GUI* gui, gdi::HRGN region, uint8_t combine) {
    // The region is owned from here on: it ends up on the clip stack or is deleted, so callers
    // must not touch it after the call, whatever it returns.
    if (!region) return -1;
    // The stack is held to 16 entries; a mask that would go deeper is dropped and reported as -1.
    if (EEL_ClipDepth(gui) >= 16) {
        gdi::DeleteObject(region);
        return -1;
    }
    gdi::HRGN top = TopClip(gui);
    // A combine of 0 replaces the clip; other values go to CombineRgn as its mode. With nothing on
    // the stack there is nothing to combine with, and the region is pushed as it is.
    if (combine != 0 && top) {
        gdi::HRGN mixed = gdi::CreateRectRgn(0, 0, 0, 0);
        if (!mixed) {
            gdi::DeleteObject(region);
            return -1;
        }
        // The mix goes into a region of its own, so the entry below stays unchanged for when this
        // one is popped.
        gdi::CombineRgn(mixed, top, region, combine);
        gdi::DeleteObject(region);
        region = mixed;
    }
    if (EEL_PushClip(gui, VXHANDLE(region)) != 0) {
        gdi::DeleteObject(region);
        return -1;
    }
    return 0;
}

// One polygon-like shape as the drawing steps see it.
struct Shape {
    EEL_OBJECT* element;
    // DrawShape may point these at a thinned copy or leave them for a flattened curve, while the
    // element keeps its own arrays. The pointers are borrowed, and nothing is freed through a
    // Shape.
    const EEL_POINT* points;
    uint32_t pointCount;
    // Null for a shape of a single part.
    const uint16_t* partSizes;
    uint32_t partCount;
    const EEL_MER* partMers;
    const EEL_AreaParms* area;
    uint32_t fillRule, curveFlags, hatchStyle, rop;
    uint16_t penNumber;
    double dashScale;
    uint8_t clipMode;
    bool diamond;
};

// One pen width in two units: xwork in extended work units for outlines drawn through the map,
// disp in display pixels for the device's pens.
struct Widths {
    int32_t xwork = 1, disp = 1;
};

Widths PenWidths(const Shape& s, const MPL_Map* map, const SEL_DSP* d, bool raiseToMinimum) {
    Widths w;
    const EEL_MEAS& m = s.area->width;
    // A width in pixels is rounded up separately in both units: 1.2 gives a disp of 2 and an xwork
    // of 4916, which is 1.2 * 4096 = 4915.2 rounded up.
    if (m.unit == uint32_t(kUnitPixels)) {
        w.disp = eel::Trunc(std::ceil(m.value));
        w.xwork = eel::Trunc(std::ceil(m.value * 4096.0));
    } else {
        w.xwork = EGF_GetPixelMeas(&m, map);
        w.disp = map ? MPL_SC_XWORKtoDISP(w.xwork, map) : w.xwork / 4096;
    }
    // A width that vanishes on the display becomes the thinnest line there is, as does any width
    // under the thin pen switch.
    if (w.disp <= 0 || EGF_DspWord(d, EGF_DSP_THIN_PEN)) w = {1, 1};
    // The minimum comes after the thin pen rule and can therefore widen a thin pen again. It is
    // given in page units and needs a map to be converted.
    int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
    if (raiseToMinimum && minimum > 0 && map) {
        int32_t work = MPL_ORD_PAGEtoWORK(minimum, map);
        w.xwork = std::max(w.xwork, MPL_ORD_WORKtoXWORK(work));
        w.disp = std::max(w.disp, MPL_SC_WORKtoDISP(work, map));
    }
    return w;
}

// Display points and the device's are the same two 32-bit coordinates.
static_assert(sizeof(gdi::Point) == sizeof(MPL_Point) && offsetof(gdi::Point, x) == offsetof(MPL_Point, x) &&
              offsetof(gdi::Point, y) == offsetof(MPL_Point, y));

// A copy of its own for the caller. At least n points must have been converted, and the plain
// memory copy relies on the matching layouts asserted above.
std::vector<gdi::Point> DevicePoints(uint32_t n) {
    std::vector<gdi::Point> out(n);
    std::memcpy(static_cast<void*>(out.data()), g_pgon.points.data(), size_t(n) * sizeof(MPL_Point));
    return out;
}

// The raster operation a pattern fill is painted with.
uint32_t PatternRop(uint32_t elementRop, int32_t mode) {
    // A stretched picture (rop 2) is copied, or copied inverted. For the others mode 1 gives
    // SRCAND, where the picture's white leaves the paper as it is, and mode 0x4001 gives
    // MERGEPAINT, where its black paints white.
    bool inverse = mode == 0x1002 || mode == 0x4001 || mode == 0x4005 || mode == 0x4009;
    if (elementRop == 2) return inverse ? gdi::NOTSRCCOPY : gdi::SRCCOPY;
    if (inverse) return gdi::MERGEPAINT;
    if (mode == 1 || mode == 2 || mode == 0x1001 || mode == 0x2002 || mode == 0x4002 || mode == 0x5001)
        return gdi::SRCAND;
    return gdi::SRCCOPY;
}

// The picture of a raster fill style laid over the polygon through its region, by the
// picture mode the polygon keeps in its raster operation word: tiled at its own pixel size,
// stretched once over the polygon's rectangle, or tiled at a fixed size on the page.
constexpr double kFixedTileXwork = 13979.52218431488;   // extended work units a picture pixel

int32_t FillPolygonPattern(COM_GUI* gui, const Shape& s, uint32_t n, uint32_t parts, EGF_RasterFillStyle* fills,
                           uint32_t rop, const MPL_Map* map) {
    // The picture is laid out from the element's own rectangle, not from the points, so thinning
    // the points does not move the pattern.
    const EEL_MER& mer = s.diamond ? s.element->u.diamond.mer : s.element->u.polygon.mer;
    MPL_Point a{mer.x1, mer.y1}, b{mer.x2, mer.y2}, da = a, db = b;
    if (map) {
        MPL_PT_XWORKtoDISP(&a, &da, map);
        MPL_PT_XWORKtoDISP(&b, &db, map);
    }
    // The map can turn or mirror the rectangle, so the display corners are sorted again, in 64
    // bits so that the differences cannot overflow.
    int64_t left = std::min(da.x, db.x), right = std::max(da.x, db.x);
    int64_t top = std::min(da.y, db.y), bottom = std::max(da.y, db.y);
    if (right - left <= 1 && bottom - top <= 1) return -1;
    // The styles form a linked list searched by number. A style that is missing, has no object or
    // holds something other than a bitmap ends the fill with -1.
    EGF_RasterFillStyle* f = fills;
    while (f && uint32_t(f->style) != s.hatchStyle) f = f->next;
    if (!f || !f->object || gdi::GetObjectType(gdi::HGDIOBJ(f->object)) != gdi::OBJ_BITMAP) return -1;
    os::bitmap::BitmapObject picture{};
    if (!os::bitmap::GetObject(os::bitmap::HBITMAP(f->object), &picture) || picture.width <= 0 ||
        picture.height <= 0)
        return -1;
    gdi::HDC dc = gdi::HDC(gui->dc);
    // Built from the points and counts of the latest conversion, which must be that of this
    // element.
    gdi::HRGN region = gdi::HRGN(EGF_PolygonRegion(s.element, int32_t(n), parts, nullptr));
    if (!region) return -1;
    // The clip in force is kept and put back: a mask group's later members still need it.
    gdi::HRGN before = gdi::CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn answers 1 when the context has a clip region; with 0 there is none to combine
    // with, and the clip is simply removed at the end.
    bool clipped = before && gdi::GetClipRgn(dc, before) == 1;
    gdi::Rect box{};
    if (clipped && gdi::GetRgnBox(before, &box) != gdi::NULLREGION) gdi::CombineRgn(region, region, before, gdi::RGN_AND);
    gdi::SelectClipRgn(dc, region);
    // A rectangle flat in one direction still gets one pixel there, so the copy has an area to
    // fill.
    if (right == left) ++right;
    if (bottom == top) ++bottom;
    bool ok = false;
    gdi::HDC mem = gdi::CreateCompatibleDC(dc);
    if (mem) {
        gdi::HGDIOBJ old = gdi::SelectObject(mem, gdi::HGDIOBJ(f->object));
        const int32_t bw = picture.width, bh = picture.height;
        if (s.rop == 2) {
            ok = gdi::StretchBlt(dc, int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top), mem,
                                 0, 0, bw, bh, rop);
        } else {
            int64_t tw = bw, th = bh;
            if (s.rop == 3 && map) {
                double x = double(bw) * kFixedTileXwork * map->xworkToScaleX;
                double y = double(bh) * kFixedTileXwork * map->xworkToScaleY;
                // On a quarter turn the picture's width runs along the other display axis, so the
                // tile's sides change places.
                if (MPL_GetRotation(map) & 1) std::swap(x, y);
                // A picture 8 pixels wide at a scale of 1/4096 gives 8 * 13979.52 / 4096 = 27.3,
                // so 27. The lower limit of 1 matters: the size is a divisor and the loop's step
                // below, and 0 would break both.
                tw = std::max<int64_t>(1, std::llround(std::min(x, 1e9)));
                th = std::max<int64_t>(1, std::llround(std::min(y, 1e9)));
            }
            // Only the tiles the region's box meets are copied.
            gdi::Rect inside{};
            gdi::GetRgnBox(region, &inside);
            // Starts on the tile that holds the box's edge, on a lattice fixed at the rectangle's
            // corner. With top 10, tiles of 8 and a box from 30 the start is 10 + 20 / 8 * 8 = 26,
            // so the pattern does not shift with the clip.
            int64_t y0 = top + std::max<int64_t>(0, (inside.top - top) / th) * th;
            int64_t x0 = left + std::max<int64_t>(0, (inside.left - left) / tw) * tw;
            int64_t y1 = std::min<int64_t>(bottom, inside.bottom), x1 = std::min<int64_t>(right, inside.right);
            for (int64_t y = y0; y < y1; y += th)
                for (int64_t x = x0; x < x1; x += tw)
                    ok = (tw == bw && th == bh)
                             ? gdi::BitBlt(dc, int32_t(x), int32_t(y), bw, bh, mem, 0, 0, rop)
                             : gdi::StretchBlt(dc, int32_t(x), int32_t(y), int32_t(tw), int32_t(th), mem, 0, 0, bw,
                                               bh, rop);
        }
        // The style's bitmap is taken out before the context goes, since it belongs to the fill
        // style and is used again.
        gdi::SelectObject(mem, old);
        gdi::DeleteDC(mem);
    }
    gdi::SelectClipRgn(dc, clipped ? before : gdi::HRGN(0));
    if (before) gdi::DeleteObject(before);
    gdi::DeleteObject(region);
    return ok ? 0 : -1;
}

bool FillThroughRegion(COM_GUI* gui, const SEL_DSP* d, uint32_t n) {
    gdi::HDC dc = gdi::HDC(gui->dc);
    std::vector<gdi::Point>& p = g_pgon.device;
    // Needs at least one converted point, as front() is read below; DrawShape returns earlier when
    // there are none.
    p.resize(n);
    std::memcpy(static_cast<void*>(p.data()), g_pgon.points.data(), size_t(n) * sizeof(MPL_Point));
    if (EGF_DspWord(d, EGF_DSP_MODE) & 0x4000) {
        gdi::HRGN r = gdi::CreatePolygonRgn(p.data(), int(n), gdi::WINDING);
        if (!r) return false;
        gdi::HRGN clip = gdi::CreateRectRgn(0, 0, 0, 0);
        if (clip && gdi::GetClipRgn(dc, clip) == 1) gdi::CombineRgn(r, r, clip, gdi::RGN_AND);
        if (clip) gdi::DeleteObject(clip);
        bool ok = gdi::PaintRgn(dc, r);
        gdi::DeleteObject(r);
        // Polyline does not close a figure by itself, so the first point is repeated at the end
        // for the last edge.
        p.push_back(p.front());
        return gdi::Polyline(dc, p.data(), int(p.size())) && ok;
    }
    return gdi::Polygon(dc, p.data(), int(n));
}

// The counts must add up to n, as the conversion leaves them when it reports two or more parts.
bool PolyPolygon(COM_GUI* gui, uint32_t n, uint32_t parts) {
    std::vector<gdi::Point>& p = g_pgon.device;
    p.resize(n);
    std::memcpy(static_cast<void*>(p.data()), g_pgon.points.data(), size_t(n) * sizeof(MPL_Point));
    return gdi::PolyPolygon(gdi::HDC(gui->dc), p.data(), g_pgon.counts.data(), int(parts));
}

void Failed() { MSG_LogMsg_Named(-1, kMsgPolygonFailed, 0, 0, VX_HERE); }

void GdiStep(COM_GUI* gui, const Shape& s, uint32_t n, uint32_t parts, const Widths& w, uint32_t line,
             uint32_t fill, uint32_t fillStyle, uint32_t hatch, bool apart, EGF_RasterFillStyle* fills,
             const SEL_DSP* d, const MPL_Map* map, uint32_t mask, bool leave) {
    // When the outline is drawn apart, by StyledOutline after this step, only the fill is done
    // here.
    uint32_t lineStyle = apart ? kNoLine : s.area->lineStyle;
    if (fillStyle == 0 && lineStyle == kNoLine) return;
    if (fillStyle == 2) mask |= EGF_MODE_ERASE_AREA;
    uint32_t rop = PatternRop(s.rop, EGF_DspWord(d, EGF_DSP_MODE));
    int32_t pen = Pen(s.penNumber);
    gdi::HDC dc = gdi::HDC(gui->dc);
    // The picture goes down first, so that the outline drawn with the polygon below lies over it.
    // Its result is not used: a missing picture does not stop the rest.
    if (fillStyle == 8) FillPolygonPattern(gui, s, n, parts, fills, rop, map);
    if (Closed(s.curveFlags)) {
        uint32_t options = mask | 0x4 | ((s.curveFlags & 0x30) ? 0x8 : 0);
        EGF_MODE* m = EGF_SetDrawMode(gui, w.disp, line, fill, lineStyle, fillStyle, int32_t(hatch),
                                      int32_t(s.fillRule & 1), d, map, pen, options);
        // A picture fill with no line and a width of 0 is complete already, so the polygon call is
        // left out.
        if (!(fillStyle == 8 && lineStyle == kNoLine && s.area->width.value == 0.0)) {
            bool ok = parts ? PolyPolygon(gui, n, parts) : FillThroughRegion(gui, d, n);
            if (!ok) Failed();
        }
        // The mode is left set for the next element when the caller allows it, which it does only
        // if no separate outline follows.
        if (leave) eel::LeaveMode(gui, m);
        else EGF_ResetMode(gui, m);
        return;
    }
    // An open shape takes two steps. Polygon would also draw the edge from the last point to the
    // first, so the fill goes first without a line and the outline follows as open lines.
    if (fillStyle != 0) {
        EGF_MODE* m = EGF_SetDrawMode(gui, w.disp, line, fill, kNoLine, fillStyle, 0, int32_t(s.fillRule & 1), d,
                                      map, pen, mask | 0x4);
        bool ok = parts ? PolyPolygon(gui, n, parts) : FillThroughRegion(gui, d, n);
        if (!ok) Failed();
        EGF_ResetMode(gui, m);
    }
    EGF_MODE* m = EGF_SetDrawMode(gui, w.disp, line, fill, lineStyle, fillStyle, 0, int32_t(s.fillRule & 1), d,
                                  map, pen, mask);
    uint32_t from = 0;
    uint32_t pieces = parts ? parts : 1;
    // Without parts the whole buffer is one piece; with them each count takes the next stretch of
    // it, and a count that would run past n ends the loop.
    for (uint32_t i = 0; i < pieces; ++i) {
        uint32_t c = parts ? uint32_t(g_pgon.counts[i]) : n;
        if (from + c > n) break;
        std::vector<gdi::Point> p(c);
        bool narrow = false;
        for (uint32_t k = 0; k < c; ++k) {
            p[k] = {g_pgon.points[from + k].x, g_pgon.points[from + k].y};
            narrow |= std::abs(int64_t(p[k].x)) > 31999 || std::abs(int64_t(p[k].y)) > 31999;
        }
        // Moved on before the skip below, so a piece that is left out does not shift the ones
        // after it.
        from += c;
        if (c == 0 || (narrow && !g_pgon.wide)) continue;
        if (!gdi::Polyline(dc, p.data(), int(c))) Failed();
        // GDI lines leave out their last pixel. The one-pixel line down from the end point paints
        // just that point and completes the polyline.
        gdi::MoveToEx(dc, p.back().x, p.back().y, nullptr);
        gdi::LineTo(dc, p.back().x, p.back().y + 1);
    }
    EGF_ResetMode(gui, m);
}

double OutlineLength(const MPL_Point* p, uint32_t n, bool closed) {
    double len = 0;
    // Each edge is cut to a whole number before it is added: (0,0), (1,1), (2,2) gives 1 + 1 = 2,
    // not 2.83.
    for (uint32_t i = 0; i + 1 < n; ++i) len += std::trunc(std::hypot(double(p[i + 1].x) - p[i].x, double(p[i + 1].y) - p[i].y));
    if (closed && n > 1) len += std::trunc(std::hypot(double(p[0].x) - p[n - 1].x, double(p[0].y) - p[n - 1].y));
    return len;
}

void StyledOutline(COM_GUI* gui, const Shape& s, const std::vector<MPL_Point>& pts, const std::vector<uint32_t>& parts,
                   bool pixels, const Widths& w, uint32_t colour, uint32_t fillStyle, CFG_DashRecord* dashes,
                   const MPL_Map* map, const SEL_DSP* d, const EEL_MER* work, uint32_t mask) {
    bool closed = Closed(s.curveFlags);
    // Bit 0 says that the points are in extended work units and bit 2 that the outline is closed;
    // the dash pattern is set up by both.
    uint8_t mode = uint8_t((pixels ? 0 : 1) | (closed ? 4 : 0));
    uint32_t join = (s.area->areaFlags >> 4) & 0xFF;
    uint32_t rop = fillStyle == 3 ? 1 : 0;
    int32_t width = pixels ? w.disp : w.xwork;
    bool dashed = !EGF_IsSolidLineStyle(s.area->lineStyle, dashes);
    MPL_Rect xwork{};
    if (work) MPL_WORKtoXWORK(work, &xwork);
    uint32_t from = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        uint32_t c = parts[i];
        if (from + c > pts.size()) break;
        std::vector<MPL_Point> run(pts.begin() + from, pts.begin() + from + c);
        // Comes before the skips below, so that the following parts still start at their own
        // points.
        from += c;
        if (run.empty()) continue;
        // Parts outside the work area are passed over, but only for open shapes of several parts
        // that carry a rectangle for each part.
        if (parts.size() > 1 && !closed && s.partMers && work && !MPL_RectsIntersect(&s.partMers[i], &xwork)) continue;
        int32_t len = 0;
        // The length is worked out for a single part or for dashes; solid outlines of several
        // parts go without it and pass 0.
        if (parts.size() == 1 || (dashed && c > 1)) len = eel::Trunc(OutlineLength(run.data(), c, closed));
        // Added after the length is taken, because OutlineLength already counts the closing edge.
        if (closed && c > 1) run.push_back(run.front());
        // Pushed and popped around each part, so every part gets a pattern fitted to its own
        // length and the former one is back afterwards.
        DashState* saved = EGF_PushDashPattern(s.area->lineStyle, len, dashes, map, d, mode, s.dashScale);
        EGF_DrawStyledPolyline(gui, run.data(), uint32_t(run.size()), width, colour, rop, 0, join, map, d,
                               Pen(s.penNumber), mask);
        EGF_PopDashPattern(saved);
    }
}

int32_t DrawShape(COM_GUI* gui, Shape s, CFG_DashRecord* dashes, HatchPattern* hatches, EGF_RasterFillStyle* fills,
                  const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d, const EEL_MER* work) {
    if (!s.points || s.pointCount == 0) return 0;
    uint32_t fillStyle = s.area->areaFlags & 0xF;
    // Fill styles 9 and 10 are drawn in the same way as 3 from here on.
    if (fillStyle == 9 || fillStyle == 10) fillStyle = 3;
    bool closed = Closed(s.curveFlags);
    // Only a closed polygon element filled and outlined in one step may leave its mode for the
    // next; before anything else is drawn, what the last one left goes back.
    bool leave = eel::MayLeaveModes() && closed && fillStyle != 4 && fillStyle != 8;
    if (!leave) eel::PutBackLeftModes();
    // Under mode bit 0x8 a filled, closed shape keeps its own pen width instead of being raised to
    // the minimum.
    bool filledClosed = fillStyle != 0 && closed && (EGF_DspWord(d, EGF_DSP_MODE) & 0x8);
    Widths w = PenWidths(s, map, d, !filledClosed);
    uint32_t mask = MaskFlag(cad, d);
    // Under a background fill a black outline stays black whatever the layer says.
    uint32_t line = fillStyle == 2 && s.area->lineColour == 0 ? 0 : EGF_ResolveColour(s.area->lineColour, cad);
    uint32_t fill = fillStyle == 2 ? 0 : EGF_ResolveColour(s.area->fillColour, cad);
    // Needs the resolved line colour, since the mask table is looked up by it, and overrides the
    // widths found above.
    eel::MaskWidths(d, line, map, &w.xwork, &w.disp);

    // Over the device's limit: a thinned copy for this drawing only; the element keeps its points.
    EEL_OBJECT* thinned = nullptr;
    if (!s.diamond && s.pointCount > PointLimit()) {
        thinned = EEL_AllocObject(EEL_TYPE_POLYGON);
        if (!thinned) return 0;
        // A view on the stack that borrows the shape's arrays; it is not destroyed as an element.
        // EGF_CompressPolygon may set its partCount, which therefore stays away from the real
        // element.
        EEL_OBJECT src = {};
        src.type = EEL_TYPE_POLYGON;
        src.u.polygon.points = const_cast<EEL_POINT*>(s.points);
        src.u.polygon.pointCount = s.pointCount;
        src.u.polygon.partCount = s.partSizes ? s.partCount : 0;
        src.u.polygon.partSizes = const_cast<uint16_t*>(s.partSizes);
        // Sized for the whole source, as EGF_CompressPolygon writes into blocks that are already
        // there and does not enlarge them.
        thinned->u.polygon.points = static_cast<EEL_POINT*>(RMM_AllocName(s.pointCount, sizeof(EEL_POINT), VX_HERE));
        thinned->u.polygon.partSizes =
            static_cast<uint16_t*>(RMM_AllocName(std::max<uint32_t>(s.partCount, 1), sizeof(uint16_t), VX_HERE));
        if (!thinned->u.polygon.points || !thinned->u.polygon.partSizes ||
            EGF_CompressPolygon(thinned, &src) != 0) {
            EEL_DestroyObject(thinned);
            return 0;   // nothing the device takes
        }
        // From here the shape reads the thinned copy, which has to live until the outline is
        // drawn; the cleanup below frees it on return.
        s.points = thinned->u.polygon.points;
        s.pointCount = thinned->u.polygon.pointCount;
        s.partCount = thinned->u.polygon.partCount;
        s.partSizes = s.partCount ? thinned->u.polygon.partSizes : nullptr;
    }
    struct Cleanup {
        // Both members are references, so a curve assigned after the guard is built is freed too,
        // on every return and when a vector fails to allocate.
        EEL_OBJECT*& t;
        EEL_POINT*& curve;
        ~Cleanup() {
            if (t) EEL_DestroyObject(t);
            if (curve) RMM_Free(curve);
        }
    };
    EEL_POINT* curve = nullptr;
    Cleanup cleanup{thinned, curve};
    const EEL_POINT* pts = s.points;
    uint32_t n = s.pointCount;
    uint32_t kind = (s.curveFlags >> 2) & 3;
    // Curves need more than three points; shorter ones, and those that cannot be flattened, are
    // drawn as straight edges. A flattened curve is one part, so the sizes are dropped with it.
    if (kind && n > 3) {
        int32_t m = 0;
        curve = EEL_DiscretizeCurve(pts, int32_t(n), int32_t(kind), closed ? 1 : 0, &m);
        if (curve && m > 0) {
            pts = curve;
            n = uint32_t(m);
            s.partCount = 0;
            s.partSizes = nullptr;
        }
    }
    uint32_t parts = s.diamond ? 0 : (s.partSizes ? s.partCount : 0);
    // Fills the shared display buffers that the steps below read. parts goes in as the element's
    // count and comes back as the count to draw, 0 standing for a plain polygon.
    uint32_t shown = uint32_t(EGF_PolygonToDisplay(pts, n, s.diamond ? nullptr : s.partSizes, &parts, map,
                                                   EGF_DspWord(d, EGF_DSP_THINNING)));
    bool pixels = (dashes && dashes->unit == kUnitPixels) || s.area->width.unit == uint32_t(kUnitPixels);

    // A mask draws nothing itself: its region joins the clip stack and limits what is drawn
    // afterwards. The display settings are passed along so that a rectangle is cut to the update
    // area.
    if (EEL_FLAG_MSK(s.element->flags)) {
        if (shown >= (s.diamond ? 3u : 2u)) {
            gdi::HRGN r = gdi::HRGN(EGF_PolygonRegion(s.element, int32_t(shown), parts, d));
            if (r) PushMask(gui, r, s.clipMode);
        }
        return 0;
    }
    if (shown == 0) return 0;

    uint32_t hatch = s.hatchStyle;
    // A standard hatch, numbered below 8, is replaced by one made of lines, so that it takes the
    // same path as the pattern hatches.
    if (fillStyle == 4 && hatch < 8) {
        uint32_t vector = hatch;
        EGF_MakeVectorHatch(d, map, hatches, &vector, int32_t(hatch));
        hatch = vector;   // for this drawing only; the element keeps its standard hatch
    }
    if (fillStyle == 4 && hatch >= 8) {
        if (HatchPattern* pattern = EGF_GetHatchPattern(hatches, nullptr, int32_t(hatch))) {
            gdi::HRGN r = gdi::HRGN(EGF_PolygonRegion(s.element, int32_t(shown), parts, nullptr));
            if (r) {
                gdi::HDC dc = gdi::HDC(gui->dc);
                gdi::HRGN top = TopClip(gui);
                // Selecting a region replaces the clip instead of narrowing it, so the mask in
                // force is combined in first and selected again afterwards.
                if (top) gdi::CombineRgn(r, r, top, gdi::RGN_AND);
                gdi::SelectClipRgn(dc, r);
                EGF_DrwHatchLines(gui, s.element, pattern, cad, d, map);
                gdi::SelectClipRgn(dc, top);
                gdi::DeleteObject(r);
            }
        }
        // The hatch is the fill, so GdiStep is left with the outline at most, even when no pattern
        // was found.
        fillStyle = 0;
    }
    bool dashed = !EGF_IsSolidLineStyle(s.area->lineStyle, dashes);
    // The outline needs its own step when it is wider than a pixel, dashed, or open around a fill;
    // a thin solid one is drawn along with the polygon.
    bool apart = w.disp > 1 || dashed || (fillStyle != 0 && !closed);
    bool outlined = apart && s.area->lineStyle != kNoLine;
    GdiStep(gui, s, shown, parts, w, line, fill, fillStyle, hatch, apart, fills, d, map, mask, leave && !outlined);
    if (outlined) {
        // Built from the source points, not from the display buffer, so the points dropped there
        // as too close still shape a wide or dashed line.
        std::vector<MPL_Point> outline(n);
        for (uint32_t i = 0; i < n; ++i) {
            outline[i] = MPL_Point{pts[i].x, pts[i].y};
            // For pixel units the line is laid out on the display; otherwise the points stay in
            // extended work units and the map is applied later.
            if (pixels && map && w.disp > 1) MPL_PT_XWORKtoDISP(&outline[i], &outline[i], map);
        }
        std::vector<uint32_t> sourceParts =
            s.diamond ? std::vector<uint32_t>{n} : Parts(s.partSizes, s.partSizes ? s.partCount : 0, n);
        if (pixels && map && w.disp <= 1) {
            std::vector<MPL_Point> thin;
            uint32_t at = 0;
            // ThinLinePixels can return another number of points than it was given, so each part's
            // size is updated to match the list put together here.
            for (uint32_t& part : sourceParts) {
                uint32_t c = std::min(part, n - at);
                std::vector<MPL_Point> run = eel::ThinLinePixels(outline.data() + at, c, map);
                at += c;
                part = uint32_t(run.size());
                thin.insert(thin.end(), run.begin(), run.end());
            }
            outline = std::move(thin);
        }
        StyledOutline(gui, s, outline, sourceParts, pixels, w, line, fillStyle, dashes, map, d, work, mask);
    }
    return 0;
}

} // namespace

namespace eel {

// On false both widths are left as they were, so the caller can go on with what it has.
bool MaskWidths(const SEL_DSP* d, uint32_t colour, const MPL_Map* map, int32_t* xwork, int32_t* disp) {
    OBJ_Object* masks = EGF_GetDisplayMaskTable(d);
    if (!masks || !map || !xwork || !disp) return false;
    // The colour holds red in its lowest byte: 0x0000FF is pure red.
    uint8_t r = uint8_t(colour), g = uint8_t(colour >> 8), b = uint8_t(colour >> 16);
    if (CFG_GetMaskType(masks, r, g, b) == 0) return false;
    // The table works in units of 4096 extended work units, so the width is divided by 4096 on the
    // way in (the factor is 1/4096) and multiplied on the way out: 8192 goes in as 2.
    double mw = CFG_GetMaskWidth(masks, r, g, b, double(*xwork) * 0.000244140625, double(MPL_GetXres(map))) * 4096.0;
    // Refuses negative widths, values too large for 32 bits and, as the comparison is negated,
    // results that are not numbers.
    if (!(mw >= 0 && mw < 2e9)) return false;
    *xwork = Trunc(mw);
    *disp = std::max(1, MPL_SC_XWORKtoDISP(*xwork, map));
    return true;
}

} // namespace eel

void EGF_SetWideCoordinates(int32_t on) { g_pgon.wide = on ? 1 : 0; }
// The pointer goes stale when a later conversion enlarges the buffer, so it should be fetched
// again after each one.
const MPL_Point* EGF_DisplayPoints(void) { return g_pgon.points.data(); }
const int32_t* EGF_DisplayCounts(void) { return g_pgon.counts.data(); }

int32_t EGF_CompressPolygon(EEL_OBJECT* target, EEL_OBJECT* source) try {
    if (!target || !source) return -1;
    EEL_POLYGON& t = target->u.polygon;
    EEL_POLYGON& s = source->u.polygon;
    if (!s.points || !t.points) return -1;
    // Taken before the next line can turn a partCount of 0 into 1, because a single outline must
    // leave the target without part sizes.
    bool single = s.partCount == 0 || !s.partSizes;
    if (s.partCount == 0 && s.pointCount) s.partCount = 1;
    const uint32_t n = s.pointCount, limit = PointLimit();
    std::vector<uint32_t> parts = Parts(single ? nullptr : s.partSizes, single ? 0 : s.partCount, n);
    bool thinning = n > limit;
    // The share of points to drop, aiming four below the limit: 40000 points under a limit of
    // 20000 give 1 - 19996 / 40000 = 0.5001.
    double r = thinning ? 1.0 - double(limit - 4) / double(n) : 0.0;
    double tol = 0.15838444;
    // Each round starts again from the source with a wider tolerance for what counts as straight,
    // overwriting the target, until the points fit under the limit.
    for (;;) {
        uint32_t out = 0, partOut = 0;
        double acc = 0.0;
        bool failed = false;
        uint32_t base = 0;
        for (size_t pi = 0; pi < parts.size() && !failed; ++pi) {
            uint32_t m = parts[pi], kept = 0;
            if (!single) ++partOut;
            for (uint32_t k = 0; k < m; ++k) {
                if (out >= limit) {
                    failed = true;
                    break;
                }
                const EEL_POINT& P = s.points[base + k];
                // acc is the dropping still owed. At r = 0.5001 the first point is kept and acc is
                // 0.5001; the second would reach 1.0002 and may go, after which acc is 0.0002. A
                // corner that has to stay leaves the debt, so the next points are tried instead.
                // The ends of a part always stay.
                bool keep = !thinning || k == 0 || k + 1 == m || acc + r < 1.0;
                if (!keep) {
                    const EEL_POINT& A = s.points[base + k - 1];
                    const EEL_POINT& B = s.points[base + k + 1];
                    double px = P.x, py = P.y, ax = A.x, ay = A.y, bx = B.x, by = B.y;
                    // Moves the point slightly when it lies straight above or below a neighbour,
                    // so that the slopes below do not divide by zero.
                    if (px == ax) px += 0.0001;
                    if (px == bx) px += 0.0001;
                    double m1 = (py - ay) / (px - ax), m2 = (py - by) / (px - bx);
                    double tan = (m2 - m1) / (1.0 + m1 * m2);
                    double dot = (bx - px) * (ax - px) + (by - py) * (ay - py);
                    // With neighbours (0,0) and (20,0), the point (10,1) has slopes 0.1 and -0.1
                    // and a tangent of -0.202. That is beyond the first tolerance of 0.158 but
                    // within the second of 0.246. A negative dot product means that the line runs
                    // on; a spike that doubles back is kept.
                    if (dot < 0 && tan >= -tol && tan <= tol) {
                        acc -= 1.0 - r;
                        continue;
                    }
                }
                acc += r;
                t.points[out++] = P;
                ++kept;
            }
            // Target part sizes hold the points kept, so they add up to the new point count.
            if (!single && !failed) t.partSizes[partOut - 1] = uint16_t(kept);
            base += m;
        }
        if (!failed) {
            t.pointCount = out;
            t.partCount = single ? 0 : partOut;
            return 0;
        }
        tol += 0.087488663;
        if (tol > 10.0) break;
    }
    // No tolerance brought it under the limit: the whole source, in fresh blocks.
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(std::max<uint32_t>(n, 1), sizeof(EEL_POINT), VX_HERE));
    // The new blocks are made before the target's old ones are freed, so a failed allocation
    // leaves the target with valid blocks.
    if (!pts) return -1;
    memcpy(pts, s.points, size_t(n) * sizeof(EEL_POINT));
    uint16_t* sizes = nullptr;
    if (s.partSizes && !single) {
        sizes = static_cast<uint16_t*>(RMM_AllocName(std::max<uint32_t>(s.partCount, 1), sizeof(uint16_t), VX_HERE));
        if (!sizes) {
            RMM_Free(pts);
            return -1;
        }
        memcpy(sizes, s.partSizes, size_t(s.partCount) * sizeof(uint16_t));
    }
    RMM_Free(t.points);
    RMM_Free(t.partSizes);
    t.points = pts;
    t.partSizes = sizes;
    t.pointCount = n;
    t.partCount = single ? 0 : s.partCount;
    // The target is complete but still over the limit, which is why this counts as a failure;
    // DrawShape then draws nothing.
    return -1;
} VX_ON_ALLOC_FAILURE(-1)

int32_t EGF_PolygonToDisplay(const EEL_POINT* points, uint32_t count, const uint16_t* sizes, uint32_t* partCount,
                             const MPL_Map* map, int32_t thinning) try {
    uint32_t parts = partCount ? *partCount : 0;
    // 0 means nothing to draw, for missing points as well as for more than the buffers take; the
    // buffers then still hold the previous conversion.
    if (!points || count == 0 || count > kMaxConverted) return 0;
    if (sizes)
        for (uint32_t i = 0; i < parts; ++i)
            if (sizes[i] > kBufferPoints) return 0;
    // Negative switches thinning off. Shapes under five points stay whole, so rectangles, diamonds
    // and the small region shapes keep their corners.
    int32_t distance = -1;
    if (count >= 5) {
        int32_t disp = thinning == 1 ? 24 : 9;
        if (map) {
            double sx = std::fabs(map->scaleX), sy = std::fabs(map->scaleY);
            if (sx < 2e-05 || sy < 2e-05) disp = 1;
            else if (sx < 5e-05 || sy < 5e-05) disp = 3;
            else if (sx < 0.0002 || sy < 0.0002) disp = 6;
            else if (sx < 0.0005 || sy < 0.0005) disp = 7;
            distance = MPL_SC_DISPtoXWORK(disp, map) / 16;
        } else {
            // Without a map a display unit counts as 4096, so the usual 9 gives 9 * 4096 / 16 =
            // 2304.
            distance = disp * 4096 / 16;
        }
    }
    std::vector<uint32_t>& run = g_pgon.run;
    // Sizes matter from two parts on; a single part always takes every point.
    PartsInto(sizes && parts >= 2 ? sizes : nullptr, sizes && parts >= 2 ? parts : 0, count, &run);
    // Grown only: shrinking and growing again would clear what the loop below writes anyway.
    if (g_pgon.points.size() < size_t(count) + 1) g_pgon.points.resize(size_t(count) + 1);
    if (g_pgon.counts.size() < run.size()) g_pgon.counts.resize(run.size());
    MPL_Point* shown = g_pgon.points.data();
    uint32_t out = 0, base = 0;
    // |d| <= distance as one unsigned comparison of d + distance with twice the distance.
    const bool thin = distance >= 0;
    // With a distance of 100 the differences -100 to 100 become 0 to 200 and count as near; -101
    // becomes -1, which as an unsigned number is far above 200.
    const uint64_t near = thin ? 2 * uint64_t(distance) : 0;
    for (size_t p = 0; p < run.size(); ++p) {
        const uint32_t m = run[p];
        const EEL_POINT* q = points + base;
        // A part's first and last points always stay; between them, one within the distance
        // of the last kept point on both axes goes.
        MPL_Point* to = shown + out;
        if (m > 0) *to++ = q[0];
        if (thin) {
            // Without a branch: which points stay follows the drawing, not a pattern the
            // processor could guess. Every point is written; only a kept one moves the end on.
            int64_t lastX = q[0].x, lastY = q[0].y;
            // Two points a turn: the loop's own count and jump are a seventh of a point's cost.
#pragma GCC unroll 2
            for (uint32_t k = 1; k + 1 < m; ++k) {
                const int64_t x = q[k].x, y = q[k].y;
                *to = q[k];
                const bool far = (uint64_t(x - lastX + distance) > near) | (uint64_t(y - lastY + distance) > near);
                to += far;
                lastX = far ? x : lastX;
                lastY = far ? y : lastY;
            }
        } else if (m > 2) {
            std::memcpy(to, q + 1, size_t(m - 2) * sizeof *q);
            to += m - 2;
        }
        if (m > 1) *to++ = q[m - 1];
        const uint32_t kept = uint32_t(to - (shown + out));
        // The sizes after thinning, which the device calls and regions use in place of the
        // element's own.
        g_pgon.counts[p] = int32_t(kept);
        out += kept;
        base += m;
    }
    // Works in place on the kept points alone, so thinning first also saves conversions. Without a
    // map the points stay in extended work units.
    if (map) {
        const DisplayScale scale(map);
        if (scale.plain) ShowPlain(shown, out, map, scale);
        else
            for (uint32_t i = 0; i < out; ++i) shown[i] = FillCorner(shown[i], map, scale);
    }
    if (!g_pgon.wide) {
        // Narrow coordinates: points the display cannot hold go, each from its own part.
        uint32_t at = 0, to = 0;
        for (size_t p = 0; p < run.size(); ++p) {
            const int32_t had = g_pgon.counts[p];
            int32_t kept = 0;
            for (int32_t k = 0; k < had; ++k, ++at) {
                const MPL_Point o = shown[at];
                if (o.x <= -32000 || o.x >= 32000 || o.y <= -32000 || o.y >= 32000) continue;
                // Writing never overtakes reading, so the points can be moved up within the same
                // buffer.
                shown[to++] = o;
                ++kept;
            }
            // A part that loses all its points keeps its place with a count of 0, so the number of
            // parts does not change.
            g_pgon.counts[p] = kept;
        }
        out = to;
    }
    uint32_t written = uint32_t(run.size());
    // One part is reported as 0, which the callers take as the sign to draw a plain polygon.
    if (partCount) *partCount = written == 1 ? 0 : written;
    return int32_t(out);
} VX_ON_ALLOC_FAILURE(0)

VXHANDLE EGF_PolygonRegion(const EEL_OBJECT* e, int32_t count, uint32_t parts, const SEL_DSP* d) {
    // The points come from the latest conversion, not from the element, so this must follow the
    // conversion of the same element. count and parts are what that call gave back.
    if (!e || count <= 0 || size_t(count) > g_pgon.points.size()) return 0;
    const MPL_Point* p = g_pgon.points.data();
    uint32_t elementParts = EGF_GetObjectClass(e) == EEL_CLASS_POLYGON ? e->u.polygon.partCount : 0;
    // Four corners, or five with the first repeated, whose sides run along the axes in either
    // direction. Points 0 and 2 are then opposite corners, and a rectangle region does the job.
    if (elementParts == 0 && (count == 4 || (count == 5 && p[4].x == p[0].x && p[4].y == p[0].y)) &&
        ((p[0].x == p[3].x && p[1].x == p[2].x && p[0].y == p[1].y && p[2].y == p[3].y) ||
         (p[0].x == p[1].x && p[2].x == p[3].x && p[0].y == p[3].y && p[1].y == p[2].y))) {
        int64_t l = std::min(p[0].x, p[2].x), r = std::max(p[0].x, p[2].x);
        int64_t t = std::min(p[0].y, p[2].y), b = std::max(p[0].y, p[2].y);
        if (e->parent && EGF_GetObjectClass(e->parent) == EEL_CLASS_GROUP) {
            // A rectangle on its group's edge is widened so that the edge's pixels stay in.
            const EEL_MER& em = EGF_GetObjectClass(e) == EEL_CLASS_POLYGON ? e->u.polygon.mer : e->u.diamond.mer;
            const EEL_MER& pm = e->parent->u.group.mer;
            if (em.x1 == pm.x1) --l;
            if (em.x2 == pm.x2) ++r;
            if (em.y1 == pm.y1) --t;
            if (em.y2 == pm.y2) ++b;
        }
        // Only the mask path of DrawShape passes display settings; hatches and pictures pass none
        // and get the full rectangle.
        if (d) {
            l = std::max<int64_t>(l, EGF_DspWord(d, EGF_DSP_UPDATE_LEFT));
            t = std::max<int64_t>(t, EGF_DspWord(d, EGF_DSP_UPDATE_TOP));
            r = std::min<int64_t>(r, EGF_DspWord(d, EGF_DSP_UPDATE_RIGHT));
            b = std::min<int64_t>(b, EGF_DspWord(d, EGF_DSP_UPDATE_BOTTOM));
        }
        // After the cut to the update area nothing may be left; that is logged, and 0 tells the
        // caller that there is no region.
        if (l > r || t > b) {
            MSG_LogMsg_Named(-1, kMsgBadClip, 0, 0, VX_HERE);
            return 0;
        }
        // A rectangle region leaves out its right and bottom edges, so one is added: columns 2 to
        // 5 need 2 and 6. The sum is made in 64 bits and cannot wrap.
        gdi::HRGN rg = gdi::CreateRectRgn(int32_t(l), int32_t(t), eel::Sat(r + 1), eel::Sat(b + 1));
        if (rg) return VXHANDLE(rg);
    }
    // Reached by other outlines, and by a rectangle whose region could not be made.
    std::vector<gdi::Point> q = DevicePoints(uint32_t(count));
    if (parts >= 2 && g_pgon.counts.size() >= parts)
        return VXHANDLE(gdi::CreatePolyPolygonRgn(q.data(), g_pgon.counts.data(), int(parts), gdi::ALTERNATE));
    return VXHANDLE(gdi::CreatePolygonRgn(q.data(), count, gdi::ALTERNATE));
}

int32_t EGF_DrwPolygon(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* dashes, HatchPattern* hatches,
                       EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d,
                       const EEL_MER* work, int32_t) try {
    if (!gui || !e) return 0;
    EEL_POLYGON& p = e->u.polygon;
    // The values follow the order of the fields in Shape; a field added or moved there has to be
    // matched here and in EGF_DrwDiamond.
    Shape s{e, p.points, p.pointCount, p.partSizes, p.partCount, p.partMers, &p.area, p.fillRule, p.curveFlags,
            p.hatchStyle, p.rop, p.penNumber, p.dashScale, p.clipMode, false};
    return DrawShape(gui, s, dashes, hatches, fills, cad, map, d, work);
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_DrwDiamond(COM_GUI* gui, EEL_OBJECT* e, CFG_DashRecord* dashes, HatchPattern* hatches,
                       EGF_RasterFillStyle* fills, const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d,
                       const EEL_MER* work, int32_t) try {
    if (!gui || !e) return 0;
    EEL_DIAMOND& p = e->u.diamond;
    // Without corners the count is 0 and DrawShape returns at once. A diamond has no parts, and
    // the last field keeps it out of the thinning for large polygons.
    Shape s{e, p.corners, p.corners ? 4u : 0u, nullptr, 0, nullptr, &p.area, p.fillRule, p.curveFlags,
            p.hatchStyle, p.rop, p.penNumber, p.dashScale, p.clipMode, true};
    return DrawShape(gui, s, dashes, hatches, fills, cad, map, d, work);
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_DrwRegion(COM_GUI* gui, EEL_OBJECT* e, const MPL_Map* map, const SEL_DSP* d, int32_t) try {
    // Draws nothing: the element becomes a region on the clip stack, combined with the top one by
    // its own mode. Shape 0 is accepted and leaves the clip as it is.
    if (!gui || !e) return 0;
    EEL_REGION& g = e->u.region;
    if (g.shape == 0) return 0;
    uint32_t parts = g.partSizes ? g.partCount : 0;
    // Up to four points pass unthinned, so the exact counts tested below are those of the element
    // unless narrow coordinates drop some.
    uint32_t n = g.points ? uint32_t(EGF_PolygonToDisplay(g.points, g.pointCount, g.partSizes, &parts, map,
                                                                EGF_DspWord(d, EGF_DSP_THINNING)))
                         : 0;
    const MPL_Point* p = g_pgon.points.data();
    gdi::HRGN r = 0;
    switch (g.shape) {
    case 1:
        // Two opposite corners and a third point whose coordinates are the width and height of the
        // corner ellipses.
        if (n != 3 || parts) return -1;
        r = gdi::CreateRoundRectRgn(p[0].x, p[0].y, eel::Sat(int64_t(p[1].x) + 1), eel::Sat(int64_t(p[1].y) + 1), p[2].x,
                                    p[2].y);
        break;
    case 2:
        if ((n != 2 && n != 4) || parts) return -1;
        r = gdi::CreateRectRgn(p[0].x, p[0].y, eel::Sat(int64_t(p[1].x) + 1), eel::Sat(int64_t(p[1].y) + 1));
        break;
    case 3: {
        if (n < 2) return -1;
        std::vector<gdi::Point> q = DevicePoints(n);
        // A fill mode other than WINDING is taken as ALTERNATE.
        int mode = g.fillMode == gdi::WINDING ? gdi::WINDING : gdi::ALTERNATE;
        r = parts >= 2 ? gdi::CreatePolyPolygonRgn(q.data(), g_pgon.counts.data(), int(parts), mode)
                       : gdi::CreatePolygonRgn(q.data(), int(n), mode);
        break;
    }
    case 4: {
        if (n != 2) return -1;
        // Point 0 is the centre and point 1 gives the radii by its distance on each axis. A centre
        // of (50,40) with (60,45) gives 10 and 5, and so the box 40, 35, 61, 46 with the extra one
        // for the edges left out.
        int64_t rx = std::llabs(int64_t(p[0].x) - p[1].x), ry = std::llabs(int64_t(p[0].y) - p[1].y);
        r = gdi::CreateEllipticRgn(eel::Sat(p[0].x - rx), eel::Sat(p[0].y - ry), eel::Sat(p[0].x + rx + 1),
                                   eel::Sat(p[0].y + ry + 1));
        break;
    }
    default: return -1;
    }
    if (!r) return -1;
    // PushMask takes over the region, so it is not deleted here even when the push fails.
    return PushMask(gui, r, g.combineMode);
} VX_ON_ALLOC_FAILURE(-1)
