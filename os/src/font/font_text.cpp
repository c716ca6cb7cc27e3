// Text output: glyphs from the font's cache painted through the context's clip and
// two-operand raster operation, with alignment, background, opaque and clip rectangles,
// escapement, underline and strike-out; and DrawText's lines, prefixes and alignment.
#include "font_internal.h"

#include "os/text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace os::font::internal {
namespace {

using os::gdi::internal::P64;
using os::gdi::internal::PD;
using os::gdi::internal::Paint;
using os::gdi::internal::Poly;
using os::gdi::internal::Region;
using os::gdi::internal::Target;
using os::bitmap::COLORREF;

// Paints text on a device context and measures it for layout. The TextOut and ExtTextOut functions
// turn bytes or UTF-16 into glyphs with one advance each, DrawTextA first splits its text into
// lines, and both routes end in DrawGlyphs. That function maps the origin to the device, picks a
// font for the device scale, and paints background, glyphs and decoration lines in that order.
// Alignment, character spacing and colours are read from the context's state, which DrawTextA
// changes for the length of its drawing. While a recorder is attached, callers also pass the text
// as UTF-16 units with an advance per unit.
struct Clip {
    bool on = false;
    int32_t l = 0, t = 0, r = 0, b = 0;
};

// Clip edges are half open: with l = 10 and r = 20, a span from 5 to 25 is cut to 10 to 20, and
// column 20 stays untouched. A span left empty by the cut is dropped.
void Span(Target& t, const Clip& c, int32_t y, int32_t x0, int32_t x1, const Paint& p, uint8_t rop) {
    if (c.on) {
        if (y < c.t || y >= c.b) return;
        x0 = std::max(x0, c.l);
        x1 = std::min(x1, c.r);
    }
    if (x0 < x1) os::gdi::internal::PaintSpan(t, y, x0, x1, p, rop);
}

// Scans the polygon into bands inside the device limits and sends each piece through Span, so the
// clip rectangle applies here too. The polygon needs at least one point, because the bounds start
// from poly[0].
void FillPoly(Target& t, const Clip& c, const Poly& poly, const Paint& p, uint8_t rop) {
    // A band stretched past every finite length (a hostile width or transform) has no shape.
    for (const PD& q : poly)
        if (std::isnan(q.x) || std::isnan(q.y)) return;
    double minY = poly[0].y, maxY = poly[0].y, minX = poly[0].x, maxX = poly[0].x;
    for (const PD& q : poly) {
        minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
        minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
    }
    // Bounds held within reach of any device at both ends: a band can lie wholly past one.
    auto near = [](double v) { return static_cast<int32_t>(std::clamp(v, -1e9, 1e9)); };
    // Right and bottom are exclusive and get one spare pixel: a shape from y 2.3 to 5.1 scans rows
    // 2 up to but not including 7. The values are clamped before the cast, since converting a
    // double outside the int32_t range is undefined.
    int32_t top = std::max<int32_t>(t.limit.top, near(std::floor(minY))),
            bottom = std::min<int32_t>(t.limit.bottom, near(std::ceil(maxY)) + 1),
            left = std::max<int32_t>(t.limit.left, near(std::floor(minX))),
            right = std::min<int32_t>(t.limit.right, near(std::ceil(maxX)) + 1);
    if (top >= bottom || left >= right) return;
    Region r = os::gdi::internal::ScanPolygons({poly}, os::gdi::WINDING, left, top, right, bottom);
    for (const auto& band : r.bands)
        for (int32_t y = band.top; y < band.bottom; ++y)
            for (const auto& s : band.spans) Span(t, c, y, s.x0, s.x1, p, rop);
}

// A band along the baseline from along0 to along1, from `up` pixels above it to `down` below.
void FillBand(Target& t, const Clip& c, PD o, PD dir, PD down, double along0, double along1, double up, double dn,
              const Paint& p, uint8_t rop, bool straight) {
    // An unrotated band is a plain rectangle of whole pixels. With the baseline at 100, up 12 and
    // dn 4, it covers rows 88 to 103. Neighbouring bands round the same shared edge, so they meet
    // without gap or overlap.
    if (straight) {
        int32_t x0 = Round(o.x + along0), x1 = Round(o.x + along1), y0 = Round(o.y - up), y1 = Round(o.y + dn);
        // Negative advances can make the band run leftwards.
        if (x0 > x1) std::swap(x0, x1);
        for (int32_t y = std::max(y0, t.limit.top); y < std::min(y1, t.limit.bottom); ++y) Span(t, c, y, x0, x1, p, rop);
        return;
    }
    // Maps a distance along the baseline and a distance below it to a device point. Heights above
    // the baseline are therefore passed as negative d.
    auto at = [&](double a, double d) { return PD{o.x + dir.x * a + down.x * d, o.y + dir.y * a + down.y * d}; };
    FillPoly(t, c, Poly{at(along0, -up), at(along1, -up), at(along1, dn), at(along0, dn)}, p, rop);
}

// Paints a glyph stored as one coverage byte per pixel, from 0 for none to 255 for full. Where
// blending is possible, partial pixels are mixed with what is already on the surface; elsewhere
// coverage is cut to on or off at 128.
void GreyGlyph(Target& t, const Clip& c, const Glyph& g, int32_t gx, int32_t gy, COLORREF colour, const Paint& p,
               uint8_t rop) {
    // Mixing needs a surface of 16 bits or more and raster code 0xF0, which writes the paint as it
    // is. Other operations combine with the destination in their own way, so they get whole pixels
    // through Span.
    bool blend = t.s.bits >= 16 && rop == 0xF0;
    uint32_t tr = colour & 0xFF, tg = (colour >> 8) & 0xFF, tb = (colour >> 16) & 0xFF;
    for (int32_t r = 0; r < g.rows; ++r) {
        const uint8_t* row = g.bits.data() + static_cast<size_t>(r) * g.pitch;
        int32_t y = gy + r;
        for (int32_t x = 0; x < g.width; ++x) {
            uint32_t a = row[x];
            if (!a) continue;
            int32_t px = gx + x;
            if (!blend || a == 255) {
                if (a >= 128 || (blend && a == 255)) Span(t, c, y, px, px + 1, p, rop);
                continue;
            }
            // Blended pixels are read and written directly, bypassing Span, so the clip rectangle
            // and the visibility of the pixel have to be tested here.
            if (c.on && (y < c.t || y >= c.b || px < c.l || px >= c.r)) continue;
            if (!os::gdi::internal::Visible(t, px, y)) continue;
            COLORREF d = os::gdi::internal::PixelToColour(t.s, os::gdi::internal::PixelGet(t.s, px, y));
            // A weighted mean rounded by the added 127: foreground 200 over background 100 at
            // coverage 64 gives (12800 + 19100 + 127) / 255 = 125.
            auto mix = [a](uint32_t fg, uint32_t bg) { return static_cast<uint8_t>((fg * a + bg * (255 - a) + 127) / 255); };
            COLORREF out = os::bitmap::RGB(mix(tr, d & 0xFF), mix(tg, (d >> 8) & 0xFF), mix(tb, (d >> 16) & 0xFF));
            os::gdi::internal::PixelPut(t.s, px, y, os::gdi::internal::ColourToPixel(t.s, out));
        }
    }
}

} // namespace

// Draws glyphs that are already chosen, with advances in logical units. A null font means the
// context's own, and glyphs beyond the end of advances do not move the pen. The record is used
// only when the context has a recorder. False means that no font or no target was available; text
// scaled to nothing still returns true.
bool DrawGlyphs(HDC dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const std::vector<uint32_t>& glyphs,
                const std::vector<int32_t>& advances, const std::vector<bool>* underline, const TextRecord* rec,
                FontObj* font) {
    FontObj* lf = font ? font : DcFont(dc);
    Target t;
    if (!lf || !os::gdi::internal::GetTarget(dc, &t)) return false;
    auto& v = t.st->v;
    uint32_t align = v.textAlign;
    double lx = x, ly = y;
    // With TA_UPDATECP the x and y arguments are ignored and text starts at the current position.
    if (align & TA_UPDATECP) {
        lx = v.pos.x;
        ly = v.pos.y;
    }
    P64 ref = os::gdi::internal::ToDevice(*t.st, lx, ly);
    // A font's sizes are logical: the mapping (and the world transform in the advanced mode)
    // scales them and turns the baseline, so the glyphs come from a font made for the device.
    double kx = static_cast<double>(v.vpExt.cx) / v.winExt.cx, ky = static_cast<double>(v.vpExt.cy) / v.winExt.cy;
    // Escapement counts tenths of a degree anticlockwise. A value of 900 gives an angle of pi/2
    // and a baseline direction of (0, -1), which is upwards because device y grows down.
    double ang = (lf->lf.escapement % 3600) * M_PI / 1800.0;
    // Outside the advanced mode the mapping affects lengths alone: the absolute values mean that a
    // mirrored axis neither mirrors the text nor turns its baseline.
    double alongScale = std::fabs(kx), acrossScale = std::fabs(ky);
    int32_t esc = lf->lf.escapement % 3600;
    if (v.graphicsMode == os::gdi::GM_ADVANCED) {
        const auto& m = v.world;
        // Applies the world matrix and then the viewport scale, without translation, since
        // directions are being mapped and not points.
        auto map = [&](double ux, double uy) {
            return PD{kx * (ux * m.m11 + uy * m.m21), ky * (ux * m.m12 + uy * m.m22)};
        };
        PD du = map(std::cos(ang), -std::sin(ang)), dd = map(std::sin(ang), std::cos(ang));
        // For du = (2, 0) and dd = (1, 3) the along scale is 2 and the across scale is |2 * 3 - 0
        // * 1| / 2 = 3; the sideways part of dd does not count.
        alongScale = std::hypot(du.x, du.y);
        // The height follows the part of the down vector across the baseline (a shear adds none).
        acrossScale = alongScale > 0 ? std::fabs(du.x * dd.y - du.y * dd.x) / alongScale : 0;
        if (alongScale > 0) {
            ang = std::atan2(-du.y, du.x);
            // The angle is rounded to whole tenths, brought into 0 to 3599 (-900 becomes 2700) and
            // then converted back, so that the baseline has the same angle as the font requested
            // from Variant.
            esc = Round(ang * 1800.0 / M_PI);
            esc = ((esc % 3600) + 3600) % 3600;
            ang = esc * M_PI / 1800.0;
        }
    }
    // Written as negated comparisons so that a NaN scale also ends here.
    if (!(alongScale > 0) || !(acrossScale > 0)) return true;   // text collapsed to nothing
    FontObj* f = Variant(lf, acrossScale, alongScale, esc);
    bool scaled = f != lf || std::fabs(alongScale - 1) > 1e-9;
    // Device advances: a glyph's own advance comes from the device font, so text keeps its
    // shape at every scale; a given advance is scaled.
    // Most calls draw a glyph or a word: their advances stay on the stack.
    double local[32];
    std::unique_ptr<double[]> heap;
    double* adv = local;
    if (advances.size() > std::size(local)) {
        heap.reset(new double[advances.size()]);
        adv = heap.get();
    }
    const size_t advCount = advances.size();
    for (size_t i = 0; i < advances.size(); ++i) {
        if (!scaled) {
            adv[i] = advances[i];
            continue;
        }
        // An advance equal to the logical font's own, spacing included, is replaced by the device
        // font's. Suppose the logical advance is 7, the spacing 1 and the scale 2, and the device
        // font advances 15: a given 8 becomes 15 + 2 = 17, while a given 10 counts as the caller's
        // choice and becomes 20.
        bool own = i < glyphs.size() && advances[i] == Advance(lf, glyphs[i]) + v.charExtra;
        adv[i] = own ? Advance(f, glyphs[i]) + v.charExtra * alongScale : advances[i] * alongScale;
    }
    double W = 0;
    for (size_t i = 0; i < advCount; ++i) W += adv[i];
    bool straight = esc == 0;
    PD dir{std::cos(ang), -std::sin(ang)}, down{std::sin(ang), std::cos(ang)};
    if (straight) {
        dir = PD{1, 0};
        down = PD{0, 1};
    }
    // TA_CENTER contains the bit of TA_RIGHT, so the full pattern is tested first. A width of 100
    // shifts the start by -50 when centred and by -100 when right aligned.
    double h = 0;
    if ((align & TA_CENTER) == TA_CENTER) h = -W / 2;
    else if (align & TA_RIGHT) h = -W;
    // Moves from the reference point to the baseline. TA_BASELINE includes the TA_BOTTOM bit,
    // hence the same order of tests. Top alignment puts the baseline one ascent below the point,
    // bottom alignment one descent above it.
    double vo = 0;
    if ((align & TA_BASELINE) == TA_BASELINE) vo = 0;
    else if (align & TA_BOTTOM) vo = -f->tm.descent;
    else vo = f->tm.ascent;
    PD o{static_cast<double>(ref.x) + dir.x * h + down.x * vo, static_cast<double>(ref.y) + dir.y * h + down.y * vo};
    // Level text starts on a whole pixel, so bands and glyphs round from the same origin.
    if (straight) o = PD{static_cast<double>(Round(o.x)), static_cast<double>(Round(o.y))};

    Clip clip;
    Rect dr{};
    // Limiting to half the int32_t range leaves headroom for the small offsets applied afterwards.
    auto c32 = [](double q) { return static_cast<int32_t>(std::clamp<double>(std::floor(q), INT32_MIN / 2, INT32_MAX / 2)); };
    if (rect) {
        // The mapping may flip an axis, so the corners are sorted into left, top, right and bottom
        // after conversion.
        P64 a = os::gdi::internal::ToDevice(*t.st, rect->left, rect->top);
        P64 b = os::gdi::internal::ToDevice(*t.st, rect->right, rect->bottom);
        dr = Rect{c32(static_cast<double>(std::min(a.x, b.x))), c32(static_cast<double>(std::min(a.y, b.y))),
                  c32(static_cast<double>(std::max(a.x, b.x))), c32(static_cast<double>(std::max(a.y, b.y)))};
    }
    // The call is recorded with its logical coordinates and options, not the pixels it produces.
    if (rec && os::gdi::internal::RecorderState(dc)) {
        // The device box the text covers (its cell band, and an opaque rectangle) bounds the record.
        double l = INFINITY, tp = INFINITY, r = -INFINITY, b = -INFINITY;
        for (double a : {0.0, W})
            for (double d : {-static_cast<double>(f->tm.ascent), static_cast<double>(f->tm.descent)}) {
                double px = o.x + dir.x * a + down.x * d, py = o.y + dir.y * a + down.y * d;
                l = std::min(l, px), tp = std::min(tp, py), r = std::max(r, px), b = std::max(b, py);
            }
        if (rect && (options & ETO_OPAQUE)) {
            l = std::min<double>(l, dr.left), tp = std::min<double>(tp, dr.top);
            r = std::max<double>(r, dr.right), b = std::max<double>(b, dr.bottom);
        }
        // The recorded box includes its last pixel, hence the -1: device edges 10 and 20 are
        // stored as 10 and 19.
        const os::gdi::Point box[2] = {{c32(l), c32(tp)}, {c32(std::ceil(r)) - 1, c32(std::ceil(b)) - 1}};
        os::gdi::internal::RecCall c{.op = os::gdi::internal::RecOp::ExtTextOut};
        c.v[0] = x, c.v[1] = y, c.v[2] = static_cast<int32_t>(options);
        if (rect) c.v[3] = rect->left, c.v[4] = rect->top, c.v[5] = rect->right, c.v[6] = rect->bottom;
        c.pts = box;
        c.count = 2;
        c.data = rec->units.data();
        // Sizes are in bytes: two for a UTF-16 unit, four for an advance.
        c.size = rec->units.size() * 2;
        c.info = rec->advances.data();
        c.infoSize = rec->advances.size() * 4;
        os::gdi::internal::Record(dc, c);
    }
    if (rect && (options & ETO_CLIPPED)) clip = Clip{true, dr.left, dr.top, dr.right, dr.bottom};
    // The opaque rectangle goes down first, then the background band, then the ink, so later paint
    // covers earlier paint. Both backgrounds use 0xF0; the context's own raster operation applies
    // to the ink.
    if (rect && (options & ETO_OPAQUE)) {
        Paint bk = os::gdi::internal::SolidPaint(t, v.bk);
        for (int32_t yy = std::max(dr.top, t.limit.top); yy < std::min(dr.bottom, t.limit.bottom); ++yy)
            os::gdi::internal::PaintSpan(t, yy, dr.left, dr.right, bk, 0xF0);
    }
    if (v.bkMode == os::gdi::OPAQUE && W > 0) {
        Paint bk = os::gdi::internal::SolidPaint(t, v.bk);
        FillBand(t, clip, o, dir, down, 0, W, f->tm.ascent, f->tm.descent, bk, 0xF0, straight);
    }
    Paint ink = os::gdi::internal::SolidPaint(t, v.text);
    uint8_t rop = os::gdi::internal::Rop2To3(v.rop2);
    // Where glyphs go straight into the rows: plain ink on a 32-bit surface, within its bounds
    // and a clip of at most one rectangle.
    Rect room = t.limit;
    bool direct = !ink.none && ink.solid && !ink.hasMask && rop == 0xF0 && t.s.bits == 32;
    if (direct && t.clip) {
        direct = os::gdi::internal::RegionKind(*t.clip) == os::gdi::SIMPLEREGION;
        if (direct) {
            // A simple region is a single rectangle, so the first span of the first band describes
            // the whole clip.
            const auto& b = t.clip->bands.front();
            room = Rect{std::max(room.left, b.spans.front().x0), std::max(room.top, b.top),
                        std::min(room.right, b.spans.front().x1), std::min(room.bottom, b.bottom)};
        }
    }
    double along = 0;
    std::vector<std::pair<double, double>> marks;   // underlined runs along the baseline
    for (size_t i = 0; i < glyphs.size(); ++i) {
        double px = o.x + dir.x * along, py = o.y + dir.y * along;
        int32_t ix = Round(px), iy = Round(py);
        const Glyph* g = Render(f, glyphs[i]);
        // Far off any device (a hostile origin or transform): nothing of it could show.
        const int64_t gx64 = int64_t(ix) + g->left, gy64 = int64_t(iy) - g->top;
        // Staying within 2^30 leaves room to add a glyph's width and rows in 32 bits.
        constexpr int64_t kFar = int64_t(1) << 30;
        const bool far = gx64 < -kFar || gx64 > kFar || gy64 < -kFar || gy64 > kFar;
        const int32_t gx = far ? 0 : int32_t(gx64), gy = far ? 0 : int32_t(gy64);
        if (far) {
            // skipped; its advance still counts
        } else if (g->grey) {
            GreyGlyph(t, clip, *g, gx, gy, v.text, ink, rop);
        } else if (direct && !clip.on && gx >= room.left && gy >= room.top && gx + g->width <= room.right &&
                   gy + g->rows <= room.bottom) {
            // A glyph wholly inside: its runs go straight into the rows, as the span painter
            // would put them.
            for (int32_t r = 0; r < g->rows; ++r) {
                uint32_t* row = reinterpret_cast<uint32_t*>(t.s.Row(gy + r)) + gx;
                // rowStart indexes into spans and holds one entry more than there are rows. Values
                // 0, 2, 2, 3 mean that row 0 has spans 0 and 1, row 1 has none and row 2 has span
                // 2.
                for (uint32_t k = g->rowStart[static_cast<size_t>(r)]; k < g->rowStart[static_cast<size_t>(r) + 1]; ++k)
                    std::fill(row + g->spans[k].x0, row + g->spans[k].x1, ink.value);
            }
        } else {
            for (int32_t r = 0; r < g->rows; ++r)
                for (uint32_t k = g->rowStart[static_cast<size_t>(r)]; k < g->rowStart[static_cast<size_t>(r) + 1]; ++k)
                    Span(t, clip, gy + r, gx + g->spans[k].x0, gx + g->spans[k].x1, ink, rop);
        }
        double next = along + (i < advCount ? adv[i] : 0);
        if (underline && i < underline->size() && (*underline)[i]) {
            // underlinePos is a height above the baseline, so a line below it has a negative
            // value. Position -2 with size 1 gives up = -2 and dn = 3, which is the single row two
            // pixels below the baseline.
            FillBand(t, clip, o, dir, down, along, next, f->underlinePos, f->underlineSize - f->underlinePos, ink, rop,
                     straight);
            // Adjacent marked glyphs merge into one run. Comparing doubles exactly works because
            // the stored end and the present start are the same computed value.
            if (!marks.empty() && marks.back().second == along) marks.back().second = next;
            else marks.emplace_back(along, next);
        }
        along = next;
    }
    // A prefix's underline is no part of the text record: a recording gets it as a fill of
    // the text colour over the band it covers.
    if (!marks.empty() && rec && straight && os::gdi::internal::AxisAligned(*t.st) &&
        os::gdi::internal::RecorderState(dc)) {
        // A recorded rectangle cannot describe a slanted band, so this applies to level text under
        // an axis-aligned mapping. The brush exists just for these records and is deleted after
        // the loop.
        os::gdi::HBRUSH brush = os::gdi::CreateSolidBrush(v.text);
        for (auto [a0, a1] : marks) {
            int32_t x0 = Round(o.x + a0), x1 = Round(o.x + a1), y0 = Round(o.y - f->underlinePos),
                    y1 = Round(o.y + f->underlineSize - f->underlinePos);
            double l0, t0, l1, t1;
            os::gdi::internal::ToLogical(*t.st, std::min(x0, x1), y0, &l0, &t0);
            os::gdi::internal::ToLogical(*t.st, std::max(x0, x1), y1, &l1, &t1);
            os::gdi::internal::RecCall c{.op = os::gdi::internal::RecOp::FillRect};
            c.v[0] = Round(std::min(l0, l1)), c.v[1] = Round(std::min(t0, t1));
            c.v[2] = Round(std::max(l0, l1)), c.v[3] = Round(std::max(t0, t1));
            c.obj = brush;
            // Converting back to logical units can round a thin band to nothing; such an empty
            // rectangle is not recorded.
            if (brush && c.v[2] > c.v[0] && c.v[3] > c.v[1]) os::gdi::internal::Record(dc, c);
        }
        if (brush) os::gdi::DeleteObject(brush);
    }
    if (f->lf.underline && W > 0)
        FillBand(t, clip, o, dir, down, 0, W, f->underlinePos, f->underlineSize - f->underlinePos, ink, rop, straight);
    if (f->lf.strikeOut && W > 0)
        FillBand(t, clip, o, dir, down, 0, W, f->strikePos, f->strikeSize - f->strikePos, ink, rop, straight);
    if (align & TA_UPDATECP) {
        // Left-aligned text moves the position forward by its width, right-aligned text moves it
        // back, and centred text leaves it in place. The step is taken from the reference point,
        // not the baseline origin, so vertical alignment does not shift the position.
        double endAlong = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -W : W;
        double ex, ey;
        os::gdi::internal::ToLogical(*t.st, ref.x + static_cast<int64_t>(std::llround(dir.x * endAlong)),
                                     ref.y + static_cast<int64_t>(std::llround(dir.y * endAlong)), &ex, &ey);
        v.pos = Point{Round(ex), Round(ey)};
    }
    return true;
}

} // namespace os::font::internal

namespace os::font {
using namespace internal;

namespace {

// Bytes grouped into characters: the byte count of each.
std::vector<int> CharBytes(FontObj* f, const char* text, size_t count) {
    std::vector<int> out;
    // A font with a symbol map reads single bytes whatever its code page says.
    bool dbcs = !f->symbolMap && (f->codePage == 932 || f->codePage == 936 || f->codePage == 949 ||
                                  f->codePage == 950 || f->codePage == 1361);
    for (size_t i = 0; i < count;) {
        // A lead byte at the very end has no partner and counts as one character. In code page 932
        // the bytes 82 A0 41 (hex) group as 2 and 1.
        int n = dbcs && i + 1 < count && os::text::IsDBCSLeadByteEx(f->codePage, static_cast<uint8_t>(text[i])) ? 2 : 1;
        out.push_back(n);
        i += static_cast<size_t>(n);
    }
    return out;
}

// Includes the context's character spacing, which is also what DrawGlyphs expects when it checks
// whether an advance is the font's own.
void Advances(HDC dc, FontObj* f, const std::vector<uint32_t>& glyphs, std::vector<int32_t>* adv) {
    auto* st = os::gdi::internal::State(dc);
    const int32_t extra = st ? st->v.charExtra : 0;
    adv->resize(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) (*adv)[i] = Advance(f, glyphs[i]) + extra;
}

std::vector<int32_t> Advances(HDC dc, FontObj* f, const std::vector<uint32_t>& glyphs) {
    std::vector<int32_t> adv;
    Advances(dc, f, glyphs, &adv);
    return adv;
}

// The glyphs and advances of a call, kept for the next: text mostly comes a glyph at a time.
// A call made while another is drawing (none is, but the record's callbacks could) takes
// vectors of its own.
struct CallVectors {
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> adv;
    bool busy = false;
};
thread_local CallVectors t_callVectors;
// Claims the thread's vectors for one call and releases them on leaving scope. The order matters:
// v is bound while busy still has its old value, and the constructor then sets the flag. A nested
// call binds to own, so its destructor leaves the outer call's flag set. own must stay declared
// before v, which may refer to it.
struct HeldVectors {
    CallVectors own;
    CallVectors& v = t_callVectors.busy ? own : t_callVectors;
    HeldVectors() { v.busy = true; }
    ~HeldVectors() { v.busy = false; }
};

// An advance per UTF-16 unit from one per character: a surrogate pair's second unit adds nothing.
std::vector<int32_t> UnitAdvances(const std::u16string& units, const std::vector<int32_t>& perChar, bool glyphIndex) {
    std::vector<int32_t> out;
    out.reserve(units.size());
    size_t k = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        // For 'A', a surrogate pair and 'B' with character advances 7, 12, 7 the result is 7, 12,
        // 0, 7. Glyph indices may fall in the surrogate range by value, so they are not paired.
        // Units left without an advance get 0.
        bool low = !glyphIndex && i > 0 && units[i] >= 0xDC00 && units[i] < 0xE000 && units[i - 1] >= 0xD800 &&
                   units[i - 1] < 0xDC00;
        out.push_back(low ? 0 : k < perChar.size() ? perChar[k++] : 0);
    }
    return out;
}

// Bytes as the UTF-16 the font reads them as: a symbol font's bytes stay byte values.
std::u16string UnitsOfBytes(FontObj* f, const char* text, size_t count) {
    std::u16string out;
    if (!text || !count) return out;
    if (f->symbolMap) {
        for (size_t i = 0; i < count; ++i) out.push_back(static_cast<uint8_t>(text[i]));
        return out;
    }
    int n = static_cast<int>(std::min<size_t>(count, 1u << 24));
    // The first call only asks for the length and the second fills the string. A result of zero or
    // less leaves the text empty.
    int units = os::text::MultiByteToWideChar(f->codePage, text, n, nullptr, 0);
    if (units <= 0) return out;
    out.assign(static_cast<size_t>(units), u'\0');
    os::text::MultiByteToWideChar(f->codePage, text, n, out.data(), units);
    return out;
}

} // namespace

uint32_t SetTextAlign(HDC dc, uint32_t align) {
    auto* st = os::gdi::internal::State(dc);
    if (!st) return GDI_ERROR;
    // TA_CENTER and TA_BASELINE contain the bits of TA_RIGHT and TA_BOTTOM, so the mask lets those
    // through as well; other bits are dropped from both the record and the state.
    os::gdi::internal::Record(dc, {.op = os::gdi::internal::RecOp::SetTextAlign,
                                   .v = {static_cast<int32_t>(align & (TA_UPDATECP | TA_CENTER | TA_BASELINE | TA_RTLREADING))}});
    uint32_t old = st->v.textAlign;
    st->v.textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE | TA_RTLREADING);
    return old;
}

uint32_t GetTextAlign(HDC dc) {
    auto* st = os::gdi::internal::State(dc);
    return st ? st->v.textAlign : GDI_ERROR;
}

int SetTextCharacterExtra(HDC dc, int extra) {
    auto* st = os::gdi::internal::State(dc);
    // The failure value lies outside the range stored below, so it cannot be mistaken for an
    // earlier spacing.
    if (!st) return static_cast<int>(0x80000000u);
    int old = st->v.charExtra;
    st->v.charExtra = std::clamp(extra, -32768, 32767);
    return old;
}

int GetTextCharacterExtra(HDC dc) {
    auto* st = os::gdi::internal::State(dc);
    return st ? st->v.charExtra : static_cast<int>(0x80000000u);
}

bool TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int count) {
    // Checked before the cast, which would turn -1 into 4294967295.
    if (count < 0) return false;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<uint32_t>(count), nullptr);
}

bool TextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int count) {
    if (count < 0) return false;
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<uint32_t>(count), nullptr);
}

// Resolves bytes to glyphs in one of three ways, depending on dx and the font, and leaves exactly
// one advance per glyph. Null text is accepted with a count of zero, so a call may just fill its
// rectangle.
bool ExtTextOutA(HDC dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char* text, uint32_t count,
                 const int32_t* dx) {
    FontObj* f = DcFont(dc);
    if (!f || (count && !text) || count > (1u << 24)) return false;
    HeldVectors held;
    std::vector<uint32_t>& glyphs = held.v.glyphs;
    std::vector<int32_t>& adv = held.v.adv;
    // Clearing keeps the capacity, so short calls in a row need no new allocation.
    glyphs.clear();
    adv.clear();
    if (dx && BytesStandAlone(f)) {
        // A glyph a byte, each advancing by its own step.
        GlyphsOfBytes(f, text, count, &glyphs);
        adv.assign(dx, dx + count);
    } else if (dx) {
        std::vector<int> groups = CharBytes(f, text, count);
        size_t at = 0;
        for (int n : groups) {
            std::vector<uint32_t> g = GlyphsOfBytes(f, text + at, static_cast<size_t>(n));
            // A group that yields no glyph becomes glyph 0, which keeps glyphs and advances the
            // same length.
            glyphs.push_back(g.empty() ? 0 : g[0]);
            int32_t a = 0;
            // dx has a step per byte, so a two-byte character moves by the sum of both: steps 5,
            // 5, 8 over groups of 2 and 1 give 10 and 8.
            for (int k = 0; k < n; ++k) a += dx[at + static_cast<size_t>(k)];
            adv.push_back(a);
            at += static_cast<size_t>(n);
        }
    } else {
        GlyphsOfBytes(f, text, count, &glyphs);
        Advances(dc, f, glyphs, &adv);
    }
    TextRecord rec;
    // The conversion to UTF-16 serves the record alone and is skipped when nothing is recording.
    if (os::gdi::internal::RecorderState(dc)) {
        rec.units = UnitsOfBytes(f, text, count);
        rec.advances = UnitAdvances(rec.units, adv, false);
    }
    return DrawGlyphs(dc, x, y, options, rect, glyphs, adv, nullptr, &rec, f);
}

bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const char16_t* text,
                 uint32_t count, const int32_t* dx) {
    FontObj* f = DcFont(dc);
    if (!f || (count && !text) || count > (1u << 24)) return false;
    std::vector<uint32_t> glyphs;
    // With ETO_GLYPH_INDEX the text already holds glyph numbers and is not looked up.
    if (options & ETO_GLYPH_INDEX) glyphs.assign(text, text + count);
    else glyphs = GlyphsOfWide(f, text, count);
    std::vector<int32_t> adv;
    bool byIndex = options & ETO_GLYPH_INDEX;
    // Equal counts mean one glyph per unit, so the steps apply directly.
    if (dx && glyphs.size() == count) {
        adv.assign(dx, dx + count);
    } else if (dx) {   // a surrogate pair advances by both its units' values
        for (uint32_t i = 0; i < count; ++i) {
            bool low = i > 0 && text[i] >= 0xDC00 && text[i] < 0xE000 && text[i - 1] >= 0xD800 && text[i - 1] < 0xDC00;
            // For 'A' and a surrogate pair with steps 7, 6, 6 the advances become 7 and 12.
            if (low && !adv.empty()) adv.back() += dx[i];
            else adv.push_back(dx[i]);
        }
        // Forces one advance per glyph even if the pairing here and the glyph lookup disagree;
        // missing ones become 0.
        adv.resize(glyphs.size(), 0);
    } else {
        adv = Advances(dc, f, glyphs);
    }
    TextRecord rec;
    if (os::gdi::internal::RecorderState(dc)) {
        rec.units.assign(text, text + count);
        rec.advances = UnitAdvances(rec.units, adv, byIndex);
    }
    return DrawGlyphs(dc, x, y, options, rect, glyphs, adv, nullptr, &rec, f);
}

// Works in stages: split into lines and strip prefixes, lay out and wrap, find the top edge, then
// either report the size or draw. Zero is returned when there is no font, no rectangle, or a
// non-zero count with null text.
int DrawTextA(HDC dc, const char* text, int count, Rect* rect, uint32_t format) {
    FontObj* f = DcFont(dc);
    if (!f || !rect || (!text && count)) return 0;
    size_t n = count < 0 ? strlen(text) : static_cast<size_t>(count);
    // A NUL ends the text even when count reaches further.
    if (text) n = strnlen(text, n);
    struct Line {
        std::string bytes;
        std::vector<bool> marks;   // per byte: underlined by a prefix
    };
    // Lines, with prefixes taken out.
    std::vector<Line> lines(1);
    bool single = format & DT_SINGLELINE;
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            // In single-line mode line breaks vanish without leaving a space.
            if (single) continue;
            // A CR followed by LF counts as one break.
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            lines.emplace_back();
            continue;
        }
        // A lone '&' is removed and marks the next character, so "&File" becomes "File" with the F
        // underlined. "&&" yields one plain '&', and an '&' at the end of a line is dropped.
        if (c == '&' && !(format & DT_NOPREFIX)) {
            if (i + 1 < n && text[i + 1] == '&') {
                ++i;
            } else {
                if (i + 1 < n && text[i + 1] != '\r' && text[i + 1] != '\n') {
                    lines.back().bytes += text[++i];
                    lines.back().marks.push_back(true);
                }
                continue;
            }
        }
        lines.back().bytes += c;
        lines.back().marks.push_back(false);
    }
    // Tab stops stand eight average widths apart. The lower bound of 1 keeps the divisor of the
    // later remainder from being zero.
    int32_t tab = 8 * std::max(1, f->tm.aveCharWidth);
    struct Laid {
        std::vector<uint32_t> glyphs;
        std::vector<int32_t> adv;
        std::vector<bool> marks;
        int64_t width = 0;
        std::string bytes;
    };
    // Measures one line into parallel arrays with an entry per character, in the form DrawGlyphs
    // takes.
    auto lay = [&](const std::string& bytes, const std::vector<bool>& marks) {
        Laid l;
        l.bytes = bytes;
        std::vector<int> groups = CharBytes(f, bytes.data(), bytes.size());
        size_t at = 0;
        for (int k : groups) {
            std::vector<uint32_t> g = GlyphsOfBytes(f, bytes.data() + at, static_cast<size_t>(k));
            uint32_t gi = g.empty() ? 0 : g[0];
            int32_t a = Advance(f, gi) + GetTextCharacterExtra(dc);
            if (bytes[at] == '\t' && (format & DT_EXPANDTABS)) {
                // Advances to the next stop: with stops 56 apart, a tab at 20 adds 36, and one
                // exactly at 56 adds a full 56.
                a = static_cast<int32_t>(tab - l.width % tab);
                gi = GlyphIndex(f, ' ');
            }
            l.glyphs.push_back(gi);
            l.adv.push_back(a);
            // Marks are per byte while glyphs are per character; the first byte decides for a
            // two-byte character.
            l.marks.push_back(marks[at]);
            l.width += a;
            at += static_cast<size_t>(k);
        }
        return l;
    };
    std::vector<Laid> laid;
    int64_t boxW = static_cast<int64_t>(rect->right) - rect->left;
    for (const Line& line : lines) {
        if (!(format & DT_WORDBREAK) || single) {
            laid.push_back(lay(line.bytes, line.marks));
            continue;
        }
        // Break at spaces so that each line fits the rectangle's width.
        size_t start = 0;
        const std::string& b = line.bytes;
        while (true) {
            size_t end = b.size(), lastFit = std::string::npos;
            for (size_t k = start; k <= b.size(); ++k) {
                if (k == b.size() || b[k] == ' ') {
                    Laid chunk = lay(b.substr(start, k - start),
                                     std::vector<bool>(line.marks.begin() + static_cast<long>(start),
                                                       line.marks.begin() + static_cast<long>(k)));
                    // The first candidate is accepted even when too wide, so a word longer than
                    // the rectangle gets a line to itself and the loop moves on.
                    if (chunk.width <= boxW || lastFit == std::string::npos) lastFit = k;
                    if (chunk.width > boxW) break;
                }
            }
            end = lastFit == std::string::npos ? b.size() : lastFit;
            laid.push_back(lay(b.substr(start, end - start),
                               std::vector<bool>(line.marks.begin() + static_cast<long>(start),
                                                 line.marks.begin() + static_cast<long>(end))));
            // For "one two three" with room for just "one two", the first piece ends at 7 and the
            // next starts at 8. Spaces at the break are dropped, and trailing ones do not create
            // another line.
            if (end >= b.size()) break;
            start = end;
            while (start < b.size() && b[start] == ' ') ++start;
            if (start >= b.size()) break;
        }
    }
    int32_t lineH = f->tm.height;
    int64_t totalH = static_cast<int64_t>(lineH) * static_cast<int64_t>(laid.size());
    int64_t maxW = 0;
    for (const Laid& l : laid) maxW = std::max(maxW, l.width);
    int32_t top = rect->top;
    // Vertical placement applies to single lines only. A line of height 16 in a rectangle from 0
    // to 40 starts at 12.
    if (single && (format & DT_VCENTER)) top = static_cast<int32_t>(rect->top + (static_cast<int64_t>(rect->bottom) - rect->top - lineH) / 2);
    else if (single && (format & DT_BOTTOM)) top = rect->bottom - lineH;
    // Measuring moves just the right and bottom edges and returns before anything is drawn.
    if (format & DT_CALCRECT) {
        rect->right = static_cast<int32_t>(std::clamp<int64_t>(rect->left + maxW, INT32_MIN, INT32_MAX));
        rect->bottom = static_cast<int32_t>(std::clamp<int64_t>(rect->top + totalH, INT32_MIN, INT32_MAX));
        return static_cast<int>(std::min<int64_t>(totalH, INT32_MAX));
    }
    auto* st = os::gdi::internal::State(dc);
    // DrawGlyphs takes its alignment from the context, while the positions below are left and top
    // edges. A leftover TA_UPDATECP would even make it ignore them, so the caller's value is set
    // aside and put back at the end.
    uint32_t keep = st->v.textAlign;
    bool recording = os::gdi::internal::RecorderState(dc) != nullptr;
    // A recording carries the lines as text records under the alignment they are drawn with.
    auto recordAlign = [&](uint32_t a) {
        // Both calls test the caller's alignment, so the change and its restoration are recorded
        // together or not at all.
        if (recording && keep != (TA_TOP | TA_LEFT))
            os::gdi::internal::Record(dc, {.op = os::gdi::internal::RecOp::SetTextAlign, .v = {static_cast<int32_t>(a)}});
    };
    recordAlign(TA_TOP | TA_LEFT);
    st->v.textAlign = TA_TOP | TA_LEFT;
    int64_t y = top;
    for (const Laid& l : laid) {
        int64_t x = rect->left;
        // A line wider than the rectangle starts left of it: width 140 in a box of 100 gives an
        // offset of -20.
        if (format & DT_CENTER) x = rect->left + (boxW - l.width) / 2;
        else if (format & DT_RIGHT) x = rect->right - l.width;
        TextRecord rec;
        if (recording) {
            std::string bytes = l.bytes;
            // Expanded tabs were drawn as spaces, so the record says the same. The length does not
            // change, which keeps the advances matched to their characters.
            if (format & DT_EXPANDTABS) std::replace(bytes.begin(), bytes.end(), '\t', ' ');
            rec.units = UnitsOfBytes(f, bytes.data(), bytes.size());
            rec.advances = UnitAdvances(rec.units, l.adv, false);
        }
        DrawGlyphs(dc, static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)),
                   static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2)),
                   (format & DT_NOCLIP) ? 0u : static_cast<uint32_t>(ETO_CLIPPED), rect, l.glyphs, l.adv, &l.marks,
                   recording ? &rec : nullptr);
        y += lineH;
    }
    recordAlign(keep);
    st->v.textAlign = keep;
    // The height is counted from the rectangle's top, so a line of 16 placed 12 below it returns
    // 28.
    return static_cast<int>(std::min<int64_t>(top - rect->top + totalH, INT32_MAX));
}

} // namespace os::font
