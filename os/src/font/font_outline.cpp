// Glyph outlines: the native contour layout (lines and quadratic splines in 16.16, cubic
// outlines split into quadratics), a glyph's one-bit bitmap, and its metrics.
#include "font_internal.h"

#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace os::font {
using namespace internal;

namespace {

struct Pt {
    double x, y;   // 26.6 units
};

// Byte buffer that writes integers low byte first, whatever the host's own byte order.
class Writer {
public:
    std::vector<uint8_t> out;
    void U16(uint16_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Scales by 1024, since 64 units and 65536 units both stand for one pixel: 96 (1.5 pixels)
    // becomes 98304. The clamp comes before the cast because converting an out-of-range double to
    // int32_t is undefined.
    void Fixed(double v26) {   // 26.6 -> 16.16
        double f = std::floor(v26 * 1024.0 + 0.5);
        f = std::clamp(f, -2147483648.0, 2147483647.0);
        U32(static_cast<uint32_t>(static_cast<int32_t>(f)));
    }
    // Overwrites four bytes that must already have been written; it never grows the buffer.
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// Runs of one kind of curve; a new record starts when the kind changes or a run is full.
struct Contour {
    Writer& w;
    uint16_t kind = 0;
    size_t countAt = 0;
    uint16_t count = 0;
    // A record is a kind, a point count and the points. The count is rewritten after every point,
    // so the record is complete whenever the caller stops. Passing endsRecord sets kind to 0,
    // which forces a new header for the next point even when its kind is the same.
    void Point(uint16_t k, Pt p, bool endsRecord) {
        if (kind != k || count == 0xFFFF) {
            kind = k;
            countAt = w.out.size() + 2;
            count = 0;
            w.U16(k);
            w.U16(0);
        }
        w.Fixed(p.x);
        w.Fixed(p.y);
        ++count;
        w.out[countAt] = static_cast<uint8_t>(count);
        w.out[countAt + 1] = static_cast<uint8_t>(count >> 8);
        if (endsRecord) kind = 0;
    }
};

Pt Mid(Pt a, Pt b) { return Pt{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// A cubic as quadratics close to it, each its own record.
void Cubic(Contour& c, Pt p0, Pt c1, Pt c2, Pt p3) {
    double ex = p3.x - 3 * c2.x + 3 * c1.x - p0.x, ey = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
    // Distance between the cubic and a single quadratic, taken from the cubic's third difference.
    // Cutting into n equal pieces divides it by n cubed: a difference of 1000 units gives about
    // 48.1, so 3 pieces leave 1.78 and 4 leave 0.75, and n is 4.
    double err = std::sqrt(3.0) / 36.0 * std::hypot(ex, ey);
    int n = 1;
    while (n < 16 && err / (static_cast<double>(n) * n * n) > 1.0) ++n;   // within 1/64 pixel
    auto at = [&](double t) {
        double u = 1 - t;
        return Pt{u * u * u * p0.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * p3.x,
                  u * u * u * p0.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * p3.y};
    };
    auto deriv = [&](double t) {
        double u = 1 - t;
        return Pt{3 * (u * u * (c1.x - p0.x) + 2 * u * t * (c2.x - c1.x) + t * t * (p3.x - c2.x)),
                  3 * (u * u * (c1.y - p0.y) + 2 * u * t * (c2.y - c1.y) + t * t * (p3.y - c2.y))};
    };
    for (int i = 0; i < n; ++i) {
        double t0 = static_cast<double>(i) / n, t1 = static_cast<double>(i + 1) / n, h = (t1 - t0) / 3;
        // The last piece ends on p3 itself rather than a computed point, so rounding can't open a
        // gap before the next segment.
        Pt a = at(t0), d = i + 1 == n ? p3 : at(t1), da = deriv(t0), dd = deriv(t1);
        Pt b1{a.x + da.x * h, a.y + da.y * h}, b2{d.x - dd.x * h, d.y - dd.y * h};
        // b1 and b2 are the cubic controls of this piece; q averages the two quadratic controls
        // they suggest, (3*b1 - a)/2 and (3*b2 - d)/2.
        Pt q{(3 * (b1.x + b2.x) - a.x - d.x) / 4, (3 * (b1.y + b2.y) - a.y - d.y) / 4};
        c.Point(kOutlineCurveQSpline, q, false);
        c.Point(kOutlineCurveQSpline, d, true);
    }
}

void Native(const FT_Outline& o, Writer& w) {
    int first = 0;
    for (int ci = 0; ci < o.n_contours; ++ci) {
        // contours[ci] is the index of the contour's last point. An empty or out-of-range contour
        // ends the walk, keeping the contours already written.
        int last = o.contours[ci];
        if (last < first || last >= o.n_points) break;
        int n = last - first + 1;
        auto P = [&](int i) { return Pt{static_cast<double>(o.points[first + i].x), static_cast<double>(o.points[first + i].y)}; };
        auto T = [&](int i) { return FT_CURVE_TAG(o.tags[first + i]); };
        // Start on an on-curve point: the first, else the last, else the midpoint of both.
        std::vector<std::pair<Pt, int>> pts;
        Pt start;
        if (T(0) == FT_CURVE_TAG_ON) {
            start = P(0);
            for (int i = 1; i < n; ++i) pts.push_back({P(i), T(i)});
        } else if (T(n - 1) == FT_CURVE_TAG_ON) {
            start = P(n - 1);
            for (int i = 0; i < n - 1; ++i) pts.push_back({P(i), T(i)});
        } else {
            start = Mid(P(n - 1), P(0));
            for (int i = 0; i < n; ++i) pts.push_back({P(i), T(i)});
        }
        // This on-curve sentinel gives a trailing run of controls its end point and stops the scan
        // for that run.
        pts.push_back({start, FT_CURVE_TAG_ON});   // closing back to the start
        // The size is known only once the curves are written, so its place is kept here and
        // patched at the end. It counts the 16-byte header too: a square takes 16 + 4 + 3 * 8 = 44
        // bytes.
        size_t header = w.out.size();
        w.U32(0);
        w.U32(kOutlineContourKind);
        w.Fixed(start.x);
        w.Fixed(start.y);
        Contour c{w};
        Pt cur = start;
        for (size_t i = 0; i < pts.size(); ++i) {
            auto [p, tag] = pts[i];
            bool closing = i + 1 == pts.size();
            if (tag == FT_CURVE_TAG_ON) {
                if (!closing) c.Point(kOutlineCurveLine, p, false);   // the closing line is implied
                cur = p;
            } else if (tag == FT_CURVE_TAG_CONIC) {
                c.kind = c.kind == kOutlineCurveQSpline ? 0 : c.kind;   // every spline its own record
                size_t j = i;
                // Neighbouring controls go into one record as they are; the on-curve midpoints
                // between them are left implied.
                while (j < pts.size() && pts[j].second == FT_CURVE_TAG_CONIC) {
                    c.Point(kOutlineCurveQSpline, pts[j].first, false);
                    ++j;
                }
                Pt end = j < pts.size() ? pts[j].first : start;
                c.Point(kOutlineCurveQSpline, end, true);
                cur = end;
                // The end point has been used, so the loop's own increment moves past it.
                i = j;
            } else {   // cubic: two controls, then the end
                if (i + 1 >= pts.size()) break;
                Pt c1 = p, c2 = pts[i + 1].first;
                Pt end = i + 2 < pts.size() ? pts[i + 2].first : start;
                Cubic(c, cur, c1, c2, end);
                cur = end;
                i += 2;
            }
        }
        w.Patch32(header, static_cast<uint32_t>(w.out.size() - header));
        first = last + 1;
    }
}

// Multiplies rather than shifts so negative values work: -0.5, held as value -1 and fract 32768,
// gives -32768.
FT_Fixed FixedOf(const Fixed& f) { return static_cast<FT_Fixed>(f.value) * 65536 + f.fract; }

} // namespace

// Returns the bytes needed when buffer is null or size is 0, else the bytes copied. GGO_METRICS
// returns 0, as does a glyph without points, so 0 is not a failure; GDI_ERROR is.
uint32_t GetGlyphOutlineA(HDC dc, uint32_t ch, uint32_t format, GlyphMetrics* metrics, uint32_t size, void* buffer,
                          const Mat2* matrix) {
    FontObj* f = DcFont(dc);
    if (!f || !matrix) return GDI_ERROR;
    uint32_t kind = format & ~(GGO_GLYPH_INDEX | GGO_UNHINTED);
    if (kind != GGO_METRICS && kind != GGO_BITMAP && kind != GGO_NATIVE) return GDI_ERROR;
    uint32_t glyph = ch;
    if (!(format & GGO_GLYPH_INDEX)) {
        char bytes[2];
        size_t n = 0;
        // A code above 0xFF is a two-byte character, lead byte first: 0x82A0 becomes 0x82, 0xA0.
        if (ch > 0xFF) bytes[n++] = static_cast<char>((ch >> 8) & 0xFF);
        bytes[n++] = static_cast<char>(ch & 0xFF);
        std::vector<uint32_t> g = GlyphsOfBytes(f, bytes, n);
        glyph = g.empty() ? 0 : g[0];
    }
    FT_Face ft = f->face->ft;
    if (glyph >= static_cast<uint32_t>(ft->num_glyphs)) return GDI_ERROR;
    // Embedded bitmaps are refused because such a glyph would fail the outline format check below.
    FT_Int32 flags = FT_LOAD_NO_BITMAP | ((format & GGO_UNHINTED) ? FT_LOAD_NO_HINTING : 0);
    // Only native outlines under the identity matrix are cached, since the key holds no matrix.
    const bool plain = kind == GGO_NATIVE && FixedOf(matrix->eM11) == 65536 && FixedOf(matrix->eM22) == 65536 &&
                       FixedOf(matrix->eM12) == 0 && FixedOf(matrix->eM21) == 0;
    // The load flags fill the upper half, keeping hinted and unhinted outlines of one glyph apart.
    const uint64_t key = uint64_t(glyph) | uint64_t(uint32_t(flags)) << 32;
    // Metrics are filled in before the size is checked, so a size query gets them as well.
    auto answer = [&](const GlyphMetrics& gm, const std::vector<uint8_t>& data) -> uint32_t {
        if (metrics) *metrics = gm;
        const uint32_t need = static_cast<uint32_t>(data.size());
        if (!buffer || size == 0) return need;
        if (size < need) return GDI_ERROR;
        if (need) memcpy(buffer, data.data(), need);
        return need;
    };
    if (plain)
        if (auto it = f->natives.find(key); it != f->natives.end()) return answer(it->second.metrics, it->second.data);
    if (!Activate(f)) return GDI_ERROR;
    if (ftlib::FT_Load_Glyph(ft, glyph, flags) || ft->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return GDI_ERROR;
    // Refers to the face's glyph slot, so the edits below happen in place and last until the next
    // load.
    FT_Outline& o = ft->glyph->outline;
    // Thickens by a 24th of ppem, at least half a pixel: ppem 48 gives 128 units, two pixels. Done
    // before the matrix so the added weight is transformed too.
    if (f->embolden) ftlib::FT_Outline_Embolden(&o, std::max<FT_Pos>(32, f->ppem * 64 / 24));
    // FT_Matrix is ordered xx, xy, yx, yy, hence eM21 before eM12.
    FT_Matrix m{FixedOf(matrix->eM11), FixedOf(matrix->eM21), FixedOf(matrix->eM12), FixedOf(matrix->eM22)};
    if (m.xx != 65536 || m.xy || m.yx || m.yy != 65536) ftlib::FT_Outline_Transform(&o, &m);
    FT_BBox box;
    ftlib::FT_Outline_Get_CBox(&o, &box);
    GlyphMetrics gm;
    int32_t adv = Advance(f, glyph);
    // The advance goes through the matrix as the vector (adv, 0), rounded to nearest: 1.5 times 7
    // gives 11.
    gm.cellIncX = static_cast<int16_t>(std::clamp<int64_t>((static_cast<int64_t>(m.xx) * adv + 32768) >> 16, -32768, 32767));
    gm.cellIncY = static_cast<int16_t>(std::clamp<int64_t>((static_cast<int64_t>(m.yx) * adv + 32768) >> 16, -32768, 32767));
    if (o.n_points == 0) {
        gm.blackBoxX = gm.blackBoxY = 1;
        gm.glyphOrigin = Point{0, 0};
    } else {
        // Grows the box outward to whole pixels, negatives included: xMin -10 becomes -64 and xMax
        // 70 becomes 128, so the width is 3. The origin is the top left corner.
        FT_Pos x0 = box.xMin & ~63, y0 = box.yMin & ~63, x1 = (box.xMax + 63) & ~63, y1 = (box.yMax + 63) & ~63;
        gm.blackBoxX = static_cast<uint32_t>(std::max<FT_Pos>(64, x1 - x0) / 64);
        gm.blackBoxY = static_cast<uint32_t>(std::max<FT_Pos>(64, y1 - y0) / 64);
        gm.glyphOrigin = Point{static_cast<int32_t>(x0 / 64), static_cast<int32_t>(y1 / 64)};
    }
    std::vector<uint8_t> data;
    if (kind == GGO_NATIVE) {
        Writer w;
        Native(o, w);
        data = std::move(w.out);
    } else if (kind == GGO_BITMAP && o.n_points > 0) {
        if (static_cast<uint64_t>(gm.blackBoxX) * gm.blackBoxY > (1u << 26)) return GDI_ERROR;
        // Rows are padded to 32 bits: 33 pixels take 8 bytes.
        uint32_t pitch = ((gm.blackBoxX + 31) / 32) * 4;
        data.assign(static_cast<size_t>(pitch) * gm.blackBoxY, 0);
        FT_Bitmap bm;
        bm = FT_Bitmap{};
        bm.width = gm.blackBoxX;
        bm.rows = gm.blackBoxY;
        // A positive pitch puts the top row first in the buffer.
        bm.pitch = static_cast<int>(pitch);
        bm.buffer = data.data();
        bm.pixel_mode = FT_PIXEL_MODE_MONO;
        bm.num_grays = 2;
        // Moves the bitmap's lower left corner to (0, 0). The bottom is measured down from the top
        // by blackBoxY, so a flat outline widened to one row still fits.
        ftlib::FT_Outline_Translate(&o, -(box.xMin & ~63), -(((box.yMax + 63) & ~63) - static_cast<FT_Pos>(gm.blackBoxY) * 64));
        // Mono scan conversion of the outline into our rows.
        FT_Raster_Params params{};
        params.target = &bm;
        params.source = &o;
        params.flags = FT_RASTER_FLAG_DEFAULT;
        if (ftlib::FT_Outline_Render(Library(), &o, &params)) return GDI_ERROR;
    }
    if (kind == GGO_METRICS) {
        if (metrics) *metrics = gm;
        return 0;
    }
    // A few thousand glyphs a font: a face's whole set for the fonts drawings use.
    if (plain && f->natives.size() < 4096) {
        // data is moved into the cache, so the answer must come from the kept entry. Nothing is
        // evicted; once the map is full, further glyphs are built on each call.
        const FontObj::NativeOutline& kept = f->natives.emplace(key, FontObj::NativeOutline{gm, std::move(data)}).first->second;
        return answer(kept.metrics, kept.data);
    }
    return answer(gm, data);
}

} // namespace os::font
