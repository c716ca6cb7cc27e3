// Blits: one path for every copy between surfaces. A row of source pixels is sampled (or
// merged, when shrinking by BLACKONWHITE, WHITEONBLACK or HALFTONE), turned into the
// destination's format (monochrome sources take the destination's text colour for 0 and
// background colour for 1; colour sources become 1 where they equal the source context's
// background colour), and combined with the pattern and destination by one ROP3 row.
#include "gdi_state.h"
#include "os/cpu.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#endif

namespace os::gdi {
using namespace internal;

namespace {

// n 24-bit pixels from `from` as 32-bit ones (the fourth byte 0), in order.
void RgbToWords(const uint8_t* from, uint32_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i, from += 3) out[i] = uint32_t(from[0]) | uint32_t(from[1]) << 8 | uint32_t(from[2]) << 16;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Four pixels a step, by one shuffle of sixteen bytes read (the last step's read stays within
// the n pixels' bytes).
__attribute__((target("ssse3"))) void RgbToWordsWide(const uint8_t* from, uint32_t* out, int64_t n) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int64_t i = 0;
    for (; 3 * i + 16 <= 3 * n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * i)), spread));
    RgbToWords(from + 3 * i, out + i, n - i);
}

void RgbRowToWords(const uint8_t* from, uint32_t* out, int64_t n) {
    static const bool wide = os::cpu::HasSsse3();
    if (wide) return RgbToWordsWide(from, out, n);
    RgbToWords(from, out, n);
}
#else
void RgbRowToWords(const uint8_t* from, uint32_t* out, int64_t n) { RgbToWords(from, out, n); }
#endif

struct Source {
    SurfaceRef s;
    bool mono = false;    // a monochrome device surface
    bool dib = false;     // colours by table, never by the background rule
    COLORREF bk = 0xFFFFFF;
};

bool UsesS(uint8_t rop) { return ((rop >> 2) & 0x33) != (rop & 0x33); }
bool UsesP(uint8_t rop) { return ((rop >> 4) & 0x0F) != (rop & 0x0F); }

std::vector<uint8_t>& Buf(int k, size_t n) {
    static std::vector<uint8_t> b[3];
    if (b[k].size() < n) b[k].resize(n);
    return b[k];
}

// Source pixel value to destination pixel value.
struct Converter {
    bool raw = false;       // same format: values pass unchanged
    std::vector<uint32_t> table;   // sources of up to 8 bits
    const Source* src = nullptr;
    const Target* dst = nullptr;
    uint32_t fg = 0, bg = 0;       // a monochrome source's 0 and 1 on the destination
    uint32_t Map(uint32_t v) const {
        if (raw) return v;
        if (!table.empty()) return table[v & (table.size() - 1)];
        COLORREF c = PixelToColour(src->s, v);
        if (dst->mono && !src->dib) return c == src->bk ? 1 : 0;
        return ColourToPixel(dst->s, c);
    }
};

Converter MakeConverter(const Source& src, const Target& dst) {
    Converter cv;
    cv.src = &src;
    cv.dst = &dst;
    const SurfaceRef& a = src.s;
    const SurfaceRef& b = dst.s;
    if (src.mono && dst.mono) {
        cv.raw = true;
        return cv;
    }
    if (a.bits == b.bits && a.bits > 8) {
        cv.raw = true;
        return cv;
    }
    if (a.bits == b.bits && !src.mono && !dst.mono && a.colourCount == b.colourCount &&
        std::equal(a.colours, a.colours + a.colourCount, b.colours, [](const RGBQuad& x, const RGBQuad& y) {
            return x.red == y.red && x.green == y.green && x.blue == y.blue;
        })) {
        cv.raw = true;
        return cv;
    }
    if (a.bits <= 8) {
        cv.table.resize(size_t{1} << a.bits);
        for (uint32_t v = 0; v < cv.table.size(); ++v) {
            if (src.mono) {
                cv.table[v] = ColourToPixel(b, v ? dst.st->v.bk : dst.st->v.text);
                continue;
            }
            COLORREF c = PixelToColour(a, v);
            cv.table[v] = dst.mono && !src.dib ? (c == src.bk ? 1u : 0u) : ColourToPixel(b, c);
        }
    }
    return cv;
}

std::vector<int32_t>& Columns() {
    static std::vector<int32_t> c;
    return c;
}

// Pixels of an indexed source row, at the given source columns, through the table into
// row positions x0 on.
void IndexedRow(const uint8_t* from, uint32_t bits, const int32_t* cols, int64_t n, const std::vector<uint32_t>& table,
                SurfaceRef& row, int64_t x0) {
    const uint32_t mask = static_cast<uint32_t>(table.size() - 1);
    auto index = [&](int32_t c) -> uint32_t {
        switch (bits) {
        case 1: return (from[c >> 3] >> (7 - (c & 7))) & 1;
        case 4: return (from[c >> 1] >> ((c & 1) ? 0 : 4)) & 15;
        default: return from[c];
        }
    };
    if (row.bits == 32) {
        auto* out = reinterpret_cast<uint32_t*>(row.pixels) + x0;
        if (bits == 1 && n > 0 && cols[n - 1] - cols[0] == n - 1) {
            // An unscaled run of one-bit pixels: a byte of source at a time.
            const uint32_t t0 = table[0], t1 = table[1 & mask];
            int64_t i = 0;
            int32_t c = cols[0];
            for (; i < n && (c & 7); ++i, ++c) out[i] = index(c) ? t1 : t0;
            static uint32_t spread[256][8];
            static uint32_t spreadOf[2];
            static bool ready = false;
            if (!ready || spreadOf[0] != t0 || spreadOf[1] != t1) {
                for (int v = 0; v < 256; ++v)
                    for (int k = 0; k < 8; ++k) spread[v][k] = (v >> (7 - k)) & 1 ? t1 : t0;
                spreadOf[0] = t0, spreadOf[1] = t1, ready = true;
            }
            for (; i + 8 <= n; i += 8, c += 8) memcpy(out + i, spread[from[c >> 3]], sizeof spread[0]);
            for (; i < n; ++i, ++c) out[i] = index(c) ? t1 : t0;
            return;
        }
        for (int64_t i = 0; i < n; ++i) out[i] = table[index(cols[i]) & mask];
        return;
    }
    for (int64_t i = 0; i < n; ++i) PixelPut(row, static_cast<int32_t>(x0 + i), 0, table[index(cols[i]) & mask]);
}

// Copies bits [from, from+count) of src to bit position `to` of dst (MSB first).
void CopyBits(uint8_t* dst, uint64_t to, const uint8_t* src, uint64_t from, uint64_t count) {
    if (to % 8 == 0 && from % 8 == 0) {
        memcpy(dst + to / 8, src + from / 8, static_cast<size_t>(count / 8));
        if (count % 8) {
            uint8_t m = static_cast<uint8_t>(0xFF << (8 - count % 8));
            uint8_t& d = dst[(to + count) / 8];
            d = static_cast<uint8_t>((d & ~m) | (src[(from + count) / 8] & m));
        }
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t f = from + i, t = to + i;
        uint8_t bit = (src[f / 8] >> (7 - f % 8)) & 1;
        uint8_t m = static_cast<uint8_t>(0x80 >> (t % 8));
        dst[t / 8] = static_cast<uint8_t>(bit ? dst[t / 8] | m : dst[t / 8] & ~m);
    }
}

// Whether the bits [c0, c1) of a one-bit row (MSB first) are all set (all) or any is.
bool SpanBits(const uint8_t* row, int64_t c0, int64_t c1, bool all) {
    const uint8_t want = all ? 0xFF : 0x00;
    int64_t c = c0;
    for (; c < c1 && (c & 7); ++c)
        if ((((row[c >> 3] >> (7 - (c & 7))) & 1) != 0) != all) return !all;
    for (; c + 8 <= c1; c += 8)
        if (row[c >> 3] != want) return !all;
    for (; c < c1; ++c)
        if ((((row[c >> 3] >> (7 - (c & 7))) & 1) != 0) != all) return !all;
    return all;
}

// The sampled source index range of destination index j of n, source extent sn.
void Range(int64_t j, int64_t n, int64_t sn, bool merge, int64_t* a, int64_t* b) {
    if (merge && sn > n) {
        *a = static_cast<int64_t>((static_cast<__int128>(j) * sn) / n);
        *b = std::max<int64_t>(*a + 1, static_cast<int64_t>((static_cast<__int128>(j + 1) * sn) / n));
    } else {
        *a = static_cast<int64_t>((static_cast<__int128>(2 * j + 1) * sn) / (2 * n));
        *b = *a + 1;
    }
}

// dst device rectangle (x, y, w, h) from the source rectangle (sx, sy, sw, sh) of src;
// negative extents mirror. Without src, the pattern alone.
bool Blit(Target& dst, int64_t x, int64_t y, int64_t w, int64_t h, const Source* src, int64_t sx, int64_t sy,
          int64_t sw, int64_t sh, uint8_t rop) {
    bool mirrorX = false, mirrorY = false;
    // A negative extent runs back from the corner pixel, which it includes.
    if (w < 0) { x += w + 1; w = -w; mirrorX = !mirrorX; }
    if (h < 0) { y += h + 1; h = -h; mirrorY = !mirrorY; }
    if (sw < 0) { sx += sw + 1; sw = -sw; mirrorX = !mirrorX; }
    if (sh < 0) { sy += sh + 1; sh = -sh; mirrorY = !mirrorY; }
    if (w == 0 || h == 0) return true;
    if (src && (sw == 0 || sh == 0)) return false;
    bool needS = src && UsesS(rop), needP = UsesP(rop);
    if (!needS) src = nullptr;
    const Rect& L = dst.limit;
    int64_t x0 = std::max<int64_t>(x, L.left), x1 = std::min<int64_t>(x + w, L.right);
    int64_t y0 = std::max<int64_t>(y, L.top), y1 = std::min<int64_t>(y + h, L.bottom);
    bool stretch = src && (sw != w || sh != h);
    if (src && !stretch) {   // source pixels outside the source draw nothing
        int64_t lo = mirrorX ? sx + w - src->s.width : -sx, hi = mirrorX ? sx + w : src->s.width - sx;
        x0 = std::max(x0, x + lo);
        x1 = std::min(x1, x + hi);
        int64_t tlo = mirrorY ? sy + h - src->s.height : -sy, thi = mirrorY ? sy + h : src->s.height - sy;
        y0 = std::max(y0, y + tlo);
        y1 = std::min(y1, y + thi);
    }
    if (x0 >= x1 || y0 >= y1) return true;
    SurfaceRef& d = dst.s;
    int mode = dst.st->v.stretchMode;
    bool merge = mode != COLORONCOLOR;
    Paint pat;
    if (needP) {
        pat = BrushPaint(dst, dst.st->v.brush);
        if (pat.none) pat = SolidPaint(dst, 0), pat.value = 0;
    }
    Converter cv;
    if (src) cv = MakeConverter(*src, dst);
    bool same = src && src->s.pixels == d.pixels;
    // Where every destination pixel takes exactly one source pixel, the source column of
    // each destination column is the same on every row: find them once.
    const bool oneCol = !stretch || !merge || sw <= w, oneRow = !stretch || !merge || sh <= h;
    std::vector<int32_t>& cols = Columns();
    const bool byColumn = src && oneCol && oneRow && src->s.bits <= 8 && !cv.table.empty();
    // 24-bit pixels onto a 32-bit surface keep their value: they are moved, not converted.
    const bool rgbColumns = src && oneCol && oneRow && src->s.bits == 24 && d.bits == 32 && !dst.mono;
    // A plain copy of such pixels goes straight into the destination row.
    const bool straight = byColumn && rop == 0xCC && !needP && !same;
    const bool fill = !src && needP && pat.solid && rop == 0xF0 && d.bits == 32;
    const bool constant = !src && !needP && (rop == 0x00 || rop == 0xFF) && d.bits % 8 == 0;
    if (byColumn || rgbColumns) {
        cols.resize(static_cast<size_t>(x1 - x0));
        for (int64_t xx = x0; xx < x1; ++xx) {
            int64_t i = xx - x, ii = mirrorX ? w - 1 - i : i, ca, cb;
            if (stretch) Range(ii, w, sw, merge, &ca, &cb);
            else ca = ii;
            cols[static_cast<size_t>(xx - x0)] = static_cast<int32_t>(std::clamp<int64_t>(sx + ca, 0, src->s.width - 1));
        }
    }
    // A one-bit source shrunk with AND or OR: its rows are combined a byte at a time first,
    // so each destination pixel tests one span of one row; the spans are found once.
    const bool spans = src && stretch && merge && mode != HALFTONE && src->s.bits == 1 && !same;
    const bool all = mode == BLACKONWHITE;
    std::vector<int64_t> spanAt;
    if (spans) {
        spanAt.resize(static_cast<size_t>(2 * (x1 - x0)));
        for (int64_t xx = x0; xx < x1; ++xx) {
            int64_t i = xx - x, ii = mirrorX ? w - 1 - i : i, ca, cb;
            Range(ii, w, sw, merge, &ca, &cb);
            const int64_t c0 = std::clamp<int64_t>(sx + ca, 0, src->s.width - 1);
            spanAt[static_cast<size_t>(2 * (xx - x0))] = c0;
            spanAt[static_cast<size_t>(2 * (xx - x0) + 1)] = std::clamp<int64_t>(sx + cb, c0 + 1, src->s.width);
        }
    }
    // Rows in an order that never reads a row already written (scrolls within a surface).
    bool up = same && y > sy;
    // Within one surface a row is read where it lies when it is another row, or when whole
    // bytes are copied (the copy moves overlapping bytes): a scroll moves each pixel once.
    const bool inPlace = !same || (!mirrorY && (sy != y || (d.bits % 8 == 0 && rop == 0xCC && !needP)));
    size_t rb = d.rowBytes + 16;
    for (int64_t k = 0; k < y1 - y0; ++k) {
        int64_t yy = up ? y1 - 1 - k : y0 + k;
        int64_t j = yy - y;   // destination row within the rectangle
        uint8_t* drow = d.Row(yy);
        uint8_t* srow = nullptr;
        const uint8_t* direct = nullptr;   // the source row itself, when bits line up
        int64_t shift = 0;
        if (src) {
            int64_t jj = mirrorY ? h - 1 - j : j;
            int64_t ra, rbnd;
            if (stretch) Range(jj, h, sh, merge, &ra, &rbnd);
            else ra = jj, rbnd = jj + 1;
            srow = Buf(0, rb).data();
            SurfaceRef row1 = d;
            row1.pixels = srow;
            row1.bottomUp = false, row1.marks = nullptr;   // a scratch row, not the surface's
            int64_t sy0 = std::clamp<int64_t>(sy + ra, 0, src->s.height - 1);
            int64_t sy1 = std::clamp<int64_t>(sy + rbnd, sy0 + 1, src->s.height);
            if (!stretch && !mirrorX && cv.raw && src->s.bits == d.bits && inPlace &&
                (static_cast<uint64_t>(sx + (x0 - x)) * d.bits) % 8 == (static_cast<uint64_t>(x0) * d.bits) % 8) {
                // Aligned alike: the operation reads the source row where it lies.
                direct = src->s.Row(sy0);
                shift = sx - x;
            } else if (!stretch && !mirrorX && cv.raw && src->s.bits == d.bits) {
                const uint8_t* from = src->s.Row(sy0);
                CopyBits(srow, static_cast<uint64_t>(x0) * d.bits, from,
                         static_cast<uint64_t>(sx + (x0 - x)) * d.bits, static_cast<uint64_t>(x1 - x0) * d.bits);
            } else if (straight) {
                direct = src->s.Row(sy0);
            } else if (byColumn) {
                IndexedRow(src->s.Row(sy0), src->s.bits, cols.data(), x1 - x0, cv.table, row1, x0);
            } else if (rgbColumns && !stretch && !mirrorX) {
                // The columns follow one another: the row is converted in order.
                RgbRowToWords(src->s.Row(sy0) + 3 * static_cast<size_t>(cols[0]), reinterpret_cast<uint32_t*>(srow) + x0,
                              x1 - x0);
            } else if (rgbColumns) {
                const uint8_t* from = src->s.Row(sy0);
                uint32_t* out = reinterpret_cast<uint32_t*>(srow) + x0;
                const int32_t* c = cols.data();
                for (int64_t i = 0, n = x1 - x0; i < n; ++i) {
                    const uint8_t* px = from + 3 * static_cast<size_t>(c[i]);
                    out[i] = uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16;
                }
            } else {
                const uint8_t* joined = nullptr;
                if (spans) {
                    const size_t bytes = static_cast<size_t>((src->s.width + 7) / 8);
                    uint8_t* j = Buf(2, bytes).data();
                    memcpy(j, src->s.Row(static_cast<int32_t>(sy0)), bytes);
                    for (int64_t q = sy0 + 1; q < sy1; ++q) {
                        const uint8_t* r = src->s.Row(static_cast<int32_t>(q));
                        if (all)
                            for (size_t k = 0; k < bytes; ++k) j[k] &= r[k];
                        else
                            for (size_t k = 0; k < bytes; ++k) j[k] |= r[k];
                    }
                    joined = j;
                    for (int64_t xx = x0; xx < x1; ++xx) {
                        const size_t k = static_cast<size_t>(2 * (xx - x0));
                        PixelPut(row1, static_cast<int32_t>(xx), 0,
                                 cv.Map(SpanBits(joined, spanAt[k], spanAt[k + 1], all) ? 1u : 0u));
                    }
                }
                for (int64_t xx = joined ? x1 : x0; xx < x1; ++xx) {
                    int64_t i = xx - x, ii = mirrorX ? w - 1 - i : i, ca, cb;
                    if (stretch) Range(ii, w, sw, merge, &ca, &cb);
                    else ca = ii, cb = ii + 1;
                    int64_t c0 = std::clamp<int64_t>(sx + ca, 0, src->s.width - 1);
                    int64_t c1 = std::clamp<int64_t>(sx + cb, c0 + 1, src->s.width);
                    uint32_t v;
                    if ((c1 - c0 == 1 && sy1 - sy0 == 1) || !merge) {
                        v = cv.Map(PixelGet(src->s, static_cast<int32_t>(c0), static_cast<int32_t>(sy0)));
                    } else if (mode == HALFTONE) {
                        uint64_t r = 0, g = 0, b = 0, n = 0;
                        for (int64_t q = sy0; q < sy1; ++q)
                            for (int64_t p = c0; p < c1; ++p) {
                                COLORREF c = src->mono ? (PixelGet(src->s, int32_t(p), int32_t(q)) ? dst.st->v.bk : dst.st->v.text)
                                                       : PixelToColour(src->s, PixelGet(src->s, int32_t(p), int32_t(q)));
                                r += c & 0xFF, g += (c >> 8) & 0xFF, b += (c >> 16) & 0xFF, ++n;
                            }
                        v = ColourToPixel(d, RGB(uint8_t(r / n), uint8_t(g / n), uint8_t(b / n)));
                    } else {   // AND (black wins) or OR (white wins) of the source values
                        uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
                        for (int64_t q = sy0; q < sy1; ++q)
                            for (int64_t p = c0; p < c1; ++p) {
                                uint32_t sv = PixelGet(src->s, int32_t(p), int32_t(q));
                                acc = mode == BLACKONWHITE ? acc & sv : acc | sv;
                            }
                        v = cv.Map(acc & (src->s.bits >= 32 ? 0xFFFFFFFFu : (1u << src->s.bits) - 1));
                    }
                    PixelPut(row1, static_cast<int32_t>(xx), 0, v);
                }
            }
        }
        uint8_t* prow = nullptr;
        if (fill) {
            // A solid fill of whole pixels needs no pattern row.
        } else if (needP) {
            prow = Buf(1, rb).data();
            SurfaceRef row1 = d;
            row1.pixels = prow;
            row1.bottomUp = false, row1.marks = nullptr;   // a scratch row, not the surface's
            if (pat.solid && d.bits == 32) {
                std::fill_n(reinterpret_cast<uint32_t*>(prow) + x0, x1 - x0, pat.value);
            } else if (pat.solid) {
                for (int64_t xx = x0; xx < x1; ++xx) PixelPut(row1, static_cast<int32_t>(xx), 0, pat.value);
            } else {
                for (int64_t xx = x0; xx < x1; ++xx) {
                    int64_t px = (xx - pat.orgX) % pat.w, py = (yy - pat.orgY) % pat.h;
                    if (px < 0) px += pat.w;
                    if (py < 0) py += pat.h;
                    PixelPut(row1, static_cast<int32_t>(xx), 0, pat.values[static_cast<size_t>(py * pat.w + px)]);
                }
            }
        }
        auto run = [&](int64_t a, int64_t b) {
            if (fill) {
                std::fill_n(reinterpret_cast<uint32_t*>(drow) + a, b - a, pat.value);
                return;
            }
            if (constant) {
                memset(drow + a * (d.bits / 8), rop ? 0xFF : 0, static_cast<size_t>(b - a) * (d.bits / 8));
                return;
            }
            if (straight) {
                SurfaceRef to = d;
                to.pixels = drow;
                to.bottomUp = false, to.marks = nullptr;
                IndexedRow(direct, src->s.bits, cols.data() + (a - x0), b - a, cv.table, to, a);
                return;
            }
            if (direct) {
                size_t db = static_cast<size_t>(static_cast<uint64_t>(a) * d.bits / 8);
                size_t sb = static_cast<size_t>(static_cast<uint64_t>(a + shift) * d.bits / 8);
                RopRow(drow + db, direct + sb, prow ? prow + db : nullptr, (static_cast<uint64_t>(a) * d.bits) % 8,
                       static_cast<uint64_t>(b - a) * d.bits, rop);
                return;
            }
            RopRow(drow, srow, prow, static_cast<uint64_t>(a) * d.bits, static_cast<uint64_t>(b - a) * d.bits, rop);
        };
        if (!dst.clip) {
            run(x0, x1);
        } else {
            auto it = std::upper_bound(dst.clip->bands.begin(), dst.clip->bands.end(), yy,
                                       [](int64_t v, const Band& b) { return v < b.bottom; });
            if (it == dst.clip->bands.end() || it->top > yy) continue;
            for (const Span& s : it->spans) {
                int64_t a = std::max<int64_t>(x0, s.x0), b = std::min<int64_t>(x1, s.x1);
                if (a < b) run(a, b);
            }
        }
    }
    return true;
}

bool SourceOf(HDC dc, Source* out, Target* t) {
    if (!GetTarget(dc, t, false)) return false;
    out->s = t->s;
    out->mono = t->mono;
    out->bk = t->st->v.bk;
    return true;
}

// Device rectangle of a logical one.
void DeviceRect(const DcState& st, int32_t x, int32_t y, int32_t w, int32_t h, int64_t* dx, int64_t* dy, int64_t* dw,
                int64_t* dh) {
    P64 a = ToDevice(st, x, y);
    P64 b = ToDevice(st, static_cast<double>(x) + w, static_cast<double>(y) + h);
    *dx = a.x;
    *dy = a.y;
    *dw = b.x - a.x;
    *dh = b.y - a.y;
}

// A DIB from outside: header and colour table from info, rows from bits, each checked.
struct DibSource {
    Source src;                        // over the caller's rows, read where they lie
    std::vector<uint8_t> own;          // a copy, when those rows lie in the target itself
    std::vector<RGBQuad> colours;
    int32_t height = 0;                // rows in bits
    bool bottomUp = false;
};

bool ReadDib(const void* info, size_t infoSize, const void* bits, size_t bitsSize, uint32_t usage, int64_t rowsGiven,
             DibSource* out) {
    if (!info || !bits || usage != DIB_RGB_COLORS) return false;
    BitmapInfoHeader h;
    if (!os::bitmap::ReadInfoHeader(static_cast<const uint8_t*>(info), infoSize, &h)) return false;
    uint32_t colours = h.bitCount <= 8 ? (h.clrUsed ? h.clrUsed : 1u << h.bitCount) : 0;
    if (infoSize < h.size || (infoSize - h.size) / 4 < colours) return false;
    const uint8_t* table = static_cast<const uint8_t*>(info) + h.size;
    for (uint32_t i = 0; i < colours; ++i)
        out->colours.push_back(RGBQuad{table[4 * i], table[4 * i + 1], table[4 * i + 2], 0});
    int64_t full = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
    int64_t rows = rowsGiven < 0 ? full : std::min<int64_t>(rowsGiven, full);
    uint32_t rowBytes = os::bitmap::DibRowBytes(h.width, h.bitCount);
    if (rows <= 0 || rowBytes == 0 || static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(rows) > bitsSize)
        return false;
    out->bottomUp = h.height > 0;
    out->height = static_cast<int32_t>(rows);
    SurfaceRef& s = out->src.s;
    s.width = h.width;
    s.height = static_cast<int32_t>(rows);
    s.bits = h.bitCount;
    s.rowBytes = rowBytes;
    s.bottomUp = out->bottomUp;
    // only read: a source is never written by the blit
    s.pixels = const_cast<uint8_t*>(static_cast<const uint8_t*>(bits));
    s.colours = out->colours.data();
    s.colourCount = static_cast<uint32_t>(out->colours.size());
    out->src.dib = true;
    return true;
}

// Rows given from the target's own memory are copied first: the blit writes what it reads.
void KeepApart(DibSource* d, const SurfaceRef& target) {
    SurfaceRef& s = d->src.s;
    const uintptr_t a = reinterpret_cast<uintptr_t>(s.pixels), b = reinterpret_cast<uintptr_t>(target.pixels);
    const size_t n = static_cast<size_t>(s.rowBytes) * static_cast<size_t>(s.height);
    const size_t m = static_cast<size_t>(target.rowBytes) * static_cast<size_t>(std::max(target.height, 0));
    if (!target.pixels || !(a < b + m && b < a + n)) return;
    d->own.assign(s.pixels, s.pixels + n);
    s.pixels = d->own.data();
}

} // namespace

bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
    Record(dc, {.op = RecOp::PatBlt, .v = {x, y, w, h}, .u = rop});
    Target t;
    uint8_t r = static_cast<uint8_t>(rop >> 16);
    if (UsesS(r) || !GetTarget(dc, &t)) return false;
    int64_t dx, dy, dw, dh;
    DeviceRect(*t.st, x, y, w, h, &dx, &dy, &dw, &dh);
    return Blit(t, dx, dy, dw, dh, nullptr, 0, 0, 0, 0, r);
}

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t rop) {
    Record(dst, {.op = RecOp::StretchBlt, .v = {x, y, w, h, sx, sy, sw, sh}, .obj = src, .u = rop});
    MuteRecorder mute(dst);
    uint8_t r = static_cast<uint8_t>(rop >> 16);
    if (!UsesS(r)) return PatBlt(dst, x, y, w, h, rop);
    Target t, ts;
    Source s;
    if (!GetTarget(dst, &t) || !SourceOf(src, &s, &ts)) return false;
    int64_t dx, dy, dw, dh, qx, qy, qw, qh;
    DeviceRect(*t.st, x, y, w, h, &dx, &dy, &dw, &dh);
    DeviceRect(*ts.st, sx, sy, sw, sh, &qx, &qy, &qw, &qh);
    if (src == dst) GetTarget(dst, &t);   // the same record
    return Blit(t, dx, dy, dw, dh, &s, qx, qy, qw, qh, r);
}

bool BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t sx, int32_t sy, uint32_t rop) {
    Record(dst, {.op = RecOp::StretchBlt, .v = {x, y, w, h, sx, sy, w, h, 1}, .obj = src, .u = rop});
    MuteRecorder mute(dst);
    uint8_t r = static_cast<uint8_t>(rop >> 16);
    if (!UsesS(r)) return PatBlt(dst, x, y, w, h, rop);
    Target t, ts;
    Source s;
    if (!GetTarget(dst, &t, false) || !SourceOf(src, &s, &ts)) return false;
    int64_t dx, dy, dw, dh, qx, qy, qw, qh;
    DeviceRect(*t.st, x, y, w, h, &dx, &dy, &dw, &dh);
    DeviceRect(*ts.st, sx, sy, w, h, &qx, &qy, &qw, &qh);
    // Pixels copied onto themselves: a back buffer onto the window that shows it.
    const SurfaceRef &a = t.s, &b = s.s;
    if (r == 0xCC && a.pixels == b.pixels && a.rowBytes == b.rowBytes && a.bits == b.bits &&
        a.bottomUp == b.bottomUp && t.mono == s.mono && dx == qx && dy == qy && dw == qw && dh == qh)
        return true;
    if (!GetTarget(dst, &t)) return false;
    return Blit(t, dx, dy, dw, dh, &s, qx, qy, qw, qh, r);
}

int StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const void* bits, size_t bitsSize, const void* info, size_t infoSize, uint32_t usage, uint32_t rop) {
    Record(dc, {.op = RecOp::StretchDIBits, .v = {x, y, w, h, sx, sy, sw, sh}, .u = rop, .data = bits, .size = bitsSize,
                .info = info, .infoSize = infoSize});
    Target t;
    DibSource d;
    if (!GetTarget(dc, &t) || !ReadDib(info, infoSize, bits, bitsSize, usage, -1, &d)) return 0;
    KeepApart(&d, t.s);
    uint8_t r = static_cast<uint8_t>(rop >> 16);
    int64_t dx, dy, dw, dh;
    DeviceRect(*t.st, x, y, w, h, &dx, &dy, &dw, &dh);
    // A bottom-up DIB counts source rows from its last (lowest) row.
    int64_t top = d.bottomUp ? static_cast<int64_t>(d.height) - sy - sh : sy;
    if (!Blit(t, dx, dy, dw, dh, &d.src, sx, top, sw, sh, r)) return 0;
    return d.height;
}

int SetDIBitsToDevice(HDC dc, int32_t x, int32_t y, uint32_t w, uint32_t h, int32_t sx, int32_t sy, uint32_t startScan,
                      uint32_t lines, const void* bits, size_t bitsSize, const void* info, size_t infoSize,
                      uint32_t usage) {
    Record(dc, {.op = RecOp::SetDIBitsToDevice, .v = {x, y, static_cast<int32_t>(w), static_cast<int32_t>(h), sx, sy,
                                                     static_cast<int32_t>(startScan), static_cast<int32_t>(lines)},
                .data = bits, .size = bitsSize, .info = info, .infoSize = infoSize});
    Target t;
    DibSource d;
    if (!GetTarget(dc, &t) || w > INT32_MAX || h > INT32_MAX || lines == 0) return 0;
    if (!ReadDib(info, infoSize, bits, bitsSize, usage, lines, &d)) return 0;
    KeepApart(&d, t.s);
    P64 at = ToDevice(*t.st, x, y);
    int64_t W = w, H = h;
    if (d.bottomUp) {
        // Rows of the band, counted from the image's bottom: [startScan, startScan + lines).
        // The rectangle's rows from the bottom are [sy, sy + h); destination row of r is
        // y + (sy + h - 1 - r).
        int64_t lo = std::max<int64_t>(sy, startScan), hi = std::min<int64_t>(static_cast<int64_t>(sy) + H,
                                                                            static_cast<int64_t>(startScan) + d.height);
        if (lo >= hi) return static_cast<int>(d.height);
        int64_t bandTop = static_cast<int64_t>(startScan) + d.height - 1;   // band row 0 (top) from the bottom
        int64_t srcTop = bandTop - (hi - 1);
        int64_t dstTop = at.y + (static_cast<int64_t>(sy) + H - 1 - (hi - 1));
        if (!Blit(t, at.x, dstTop, W, hi - lo, &d.src, sx, srcTop, W, hi - lo, 0xCC)) return 0;
    } else {
        if (!Blit(t, at.x, at.y, W, H, &d.src, sx, static_cast<int64_t>(sy) - startScan, W, H, 0xCC)) return 0;
    }
    return static_cast<int>(d.height);
}

bool ScrollDC(HDC dc, int32_t dx, int32_t dy, const Rect* scroll, const Rect* clip, HRGN update, Rect* updateRect) {
    Target t;
    if (!GetTarget(dc, &t)) return false;
    Region area = RectRegion(t.limit.left, t.limit.top, t.limit.right, t.limit.bottom);
    auto dev = [&](const Rect& r) {
        P64 a = ToDevice(*t.st, r.left, r.top), b = ToDevice(*t.st, r.right, r.bottom);
        return RectRegion(a.x, a.y, b.x, b.y);
    };
    if (scroll) area = Combine(area, dev(*scroll), RGN_AND);
    Region bound = clip ? dev(*clip) : area;
    Region src = Combine(area, bound, RGN_AND);
    Region moved = src;
    OffsetRegion(&moved, dx, dy);
    moved = Combine(moved, bound, RGN_AND);
    Source s;
    s.s = t.s;
    s.mono = t.mono;
    s.bk = t.st->v.bk;
    Region keepClip = t.clip ? Combine(*t.clip, moved, RGN_AND) : moved;
    const Region* old = t.clip;
    t.clip = &keepClip;
    Rect box = RegionBox(src);
    Blit(t, int64_t(box.left) + dx, int64_t(box.top) + dy, box.right - box.left, box.bottom - box.top, &s, box.left,
         box.top, box.right - box.left, box.bottom - box.top, 0xCC);
    t.clip = old;
    Region exposed = Combine(src, moved, RGN_DIFF);
    if (RegionObj* u = FindRegion(update)) u->rgn = exposed;
    if (updateRect) *updateRect = RegionBox(exposed);
    return true;
}

} // namespace os::gdi
