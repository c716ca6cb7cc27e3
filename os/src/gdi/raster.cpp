// Pixels of 1 to 32 bits, the three-operand raster operation on packed words, and the
// painting of spans through it: every drawn pixel comes through RopRow or PaintPixel.
#include "gdi_state.h"

#include <algorithm>
#include <cstring>

namespace os::gdi::internal {
namespace {

// Converts colours to and from packed pixels and combines pattern and destination bits under a
// ternary raster operation code. Spans, regions and polygons are first cut to the target's limit
// and clip, then reach the surface as horizontal runs; PaintRun picks a direct fill for plain
// copies, a pixel loop for masked patterns, or a pattern row built in a shared scratch buffer and
// handed to RopRow. The run painters test no bounds themselves, so the clipping has to be done
// before them. Polygon painting skips building a region when there is no clip or the clip is one
// rectangle, and then swaps the target's clip and limit for the length of the scan.
std::vector<uint8_t>& Scratch(size_t n) {
    static std::vector<uint8_t> s;
    if (s.size() < n) s.resize(n);
    return s;
}

// Linear search by squared RGB distance. The strict comparison keeps the lowest index on a tie, so
// duplicate table entries resolve to the first. The table is read no further than the pixel depth
// can index, even if it holds more colours.
uint32_t Nearest(const SurfaceRef& s, COLORREF c) {
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    uint32_t n = std::min<uint32_t>(s.colourCount, 1u << s.bits);
    if (n == 0) {   // no table: a one-bit surface is black and white
        // The threshold is on the sum of the channels: grey 128 gives 384 and becomes 1, grey 127
        // gives 381 and becomes 0. Deeper surfaces without a table fall to index 0.
        if (s.bits == 1) return (r + g + b) >= 3 * 128 ? 1 : 0;
        return 0;
    }
    uint32_t best = 0;
    long bestD = -1;
    for (uint32_t i = 0; i < n; ++i) {
        const RGBQuad& q = s.colours[i];
        long d = (q.red - r) * (q.red - r) + (q.green - g) * (q.green - g) + (q.blue - b) * (q.blue - b);
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// A 32-bit shift of a 32-bit value is undefined in C++, hence the separate case for full-width
// pixels.
uint32_t Mask(uint32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

} // namespace

// Coordinates are not checked; callers clip first. The leftmost pixel sits in the highest bits of
// a byte: at 1 bit, x = 10 reads byte 1 shifted right by 5, and at 4 bits an even x is the high
// nibble.
uint32_t PixelGet(const SurfaceRef& s, int32_t x, int32_t y) {
    const uint8_t* row = s.Row(y);
    switch (s.bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
    case 24: return static_cast<uint32_t>(row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16));
    default: {
        uint32_t v;
        memcpy(&v, row + 4 * static_cast<size_t>(x), 4);
        return v;
    }
    }
}

// Mirror of PixelGet. Below 8 bits the byte is read, masked and written back so that the
// neighbouring pixels sharing it survive; excess high bits of v are dropped.
void PixelPut(SurfaceRef& s, int32_t x, int32_t y, uint32_t v) {
    uint8_t* row = s.Row(y);
    switch (s.bits) {
    case 1: {
        uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~m) | ((v & 1) ? m : 0));
        break;
    }
    case 4: {
        int sh = (x & 1) ? 0 : 4;
        row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << sh)) | ((v & 15) << sh));
        break;
    }
    case 8: row[x] = static_cast<uint8_t>(v); break;
    case 16:
        row[2 * x] = static_cast<uint8_t>(v);
        row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
        break;
    case 24:
        row[3 * x] = static_cast<uint8_t>(v);
        row[3 * x + 1] = static_cast<uint8_t>(v >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(v >> 16);
        break;
    default: memcpy(row + 4 * static_cast<size_t>(x), &v, 4); break;
    }
}

// COLORREF keeps red in the low byte while direct-colour pixels keep blue there, so the channels
// swap ends. At 16 bits each channel keeps its top five bits and bit 15 stays 0: red 255, green
// 128, blue 0 gives 31, 16, 0, packed as 0x7E00.
uint32_t ColourToPixel(const SurfaceRef& s, COLORREF c) {
    uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    switch (s.bits) {
    case 16: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
    case 24:
    case 32: return (r << 16) | (g << 8) | b;
    default: return Nearest(s, c);
    }
}

COLORREF PixelToColour(const SurfaceRef& s, uint32_t v) {
    switch (s.bits) {
    case 16: {
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The top bits of each five-bit channel are repeated below it so the range reaches both
        // ends: 31 becomes 248 + 7 = 255, and 16 becomes 128 + 4 = 132. A plain shift would turn
        // white into 248.
        return RGB(static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 3) | (g >> 2)),
                   static_cast<uint8_t>((b << 3) | (b >> 2)));
    }
    case 24:
    case 32: return RGB(static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v));
    default:
        // Indices past the table read as black, apart from the one-bit surface without a table,
        // which matches the black and white choice in Nearest.
        if (v < s.colourCount) return RGB(s.colours[v].red, s.colours[v].green, s.colours[v].blue);
        if (s.bits == 1 && s.colourCount == 0) return v ? 0xFFFFFF : 0;
        return 0;
    }
}

// Works on all 64 bits independently, so the operands may hold pixels of any depth. Inverting
// codes also set the bits above a narrower operand; callers must cut the result to their width.
uint64_t Rop3Word(uint64_t p, uint64_t s, uint64_t d, uint8_t rop) {
    switch (rop) {
    case 0x00: return 0;
    case 0xFF: return ~0ull;
    case 0xCC: return s;
    case 0xF0: return p;
    case 0xAA: return d;
    case 0x55: return ~d;
    case 0x33: return ~s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return p ^ d;
    case 0xA0: return p & d;
    case 0xFA: return p | d;
    case 0xC0: return p & s;
    case 0xBB: return ~s | d;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    // A per-bit select without branches: where s is 1 the result is d, where it is 0 the result is
    // p. The next case selects p where s is 1 and d elsewhere.
    case 0xB8: return ((p ^ d) & s) ^ p;
    case 0xE2: return ((p ^ d) & s) ^ d;
    default: break;
    }
    uint64_t r = 0;
    // Bit i of the code is the result for the inputs p, s, d spelled by i in binary, p highest.
    // Each set bit adds the positions holding exactly that combination: 0xCC has bits 2, 3, 6 and
    // 7 set, the four where s is 1, so it yields s.
    for (int i = 0; i < 8; ++i) {
        if (!((rop >> i) & 1)) continue;
        uint64_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        r |= m;
    }
    return r;
}

// All three rows are indexed by the same byte and bit offsets, so source and pattern must already
// be aligned with the destination. A null source or pattern counts as zeros. Bits outside the
// range are preserved, which is what lets a run begin or end inside a byte.
void RopRow(uint8_t* d, const uint8_t* s, const uint8_t* p, uint64_t bitStart, uint64_t bitCount, uint8_t rop) {
    if (!bitCount) return;
    uint64_t end = bitStart + bitCount;
    size_t b0 = static_cast<size_t>(bitStart / 8), b1 = static_cast<size_t>((end + 7) / 8);
    auto one = [&](size_t i, uint8_t mask) {
        uint8_t r = static_cast<uint8_t>(Rop3Word(p ? p[i] : 0, s ? s[i] : 0, d[i], rop));
        d[i] = static_cast<uint8_t>((d[i] & ~mask) | (r & mask));
    };
    // Bits count from the high end. Start 5 with count 10 ends at 15: head is 0x07 and tail is
    // 0xFE, covering bytes 0 and 1.
    uint8_t head = static_cast<uint8_t>(0xFF >> (bitStart % 8));
    uint8_t tail = end % 8 ? static_cast<uint8_t>(0xFF << (8 - end % 8)) : 0xFF;
    // A range within one byte needs both masks at once: start 2, count 3 gives 0x3F & 0xF8 = 0x38.
    // Treating the ends separately would apply the operation twice, which undoes an XOR.
    if (b1 - b0 == 1) {
        one(b0, head & tail);
        return;
    }
    size_t i = b0;
    if (bitStart % 8) one(i++, head);
    // From here i to stop covers only bytes that are wholly inside the range; a partial last byte
    // is left for the masked step at the end.
    size_t stop = end % 8 ? b1 - 1 : b1;
    if (rop == 0xCC && s) {
        memmove(d + i, s + i, stop - i);   // a scroll within one surface overlaps
        i = stop;
    } else if (rop == 0xF0 && p) {
        memcpy(d + i, p + i, stop - i);
        i = stop;
    }
    // Whole words, with the operation chosen once per row for the common codes.
    auto words = [&](auto f) {
        // i is shared with the enclosing function, so after a straight copy has moved it to stop
        // this loop does nothing. The memcpy calls allow rows at any alignment, and byte order is
        // irrelevant to bitwise operations.
        for (; i + 8 <= stop; i += 8) {
            uint64_t P = 0, S = 0, D;
            if (p) memcpy(&P, p + i, 8);
            if (s) memcpy(&S, s + i, 8);
            memcpy(&D, d + i, 8);
            D = f(P, S, D);
            memcpy(d + i, &D, 8);
        }
    };
    switch (rop) {
    case 0x88: words([](uint64_t, uint64_t S, uint64_t D) { return S & D; }); break;
    case 0xEE: words([](uint64_t, uint64_t S, uint64_t D) { return S | D; }); break;
    case 0x66: words([](uint64_t, uint64_t S, uint64_t D) { return S ^ D; }); break;
    case 0x5A: words([](uint64_t P, uint64_t, uint64_t D) { return P ^ D; }); break;
    case 0x55: words([](uint64_t, uint64_t, uint64_t D) { return ~D; }); break;
    case 0x00: words([](uint64_t, uint64_t, uint64_t) { return uint64_t{0}; }); break;
    case 0xFF: words([](uint64_t, uint64_t, uint64_t) { return ~uint64_t{0}; }); break;
    default: words([rop](uint64_t P, uint64_t S, uint64_t D) { return Rop3Word(P, S, D, rop); }); break;
    }
    // Finishes the up to seven whole bytes that did not fill a word.
    for (; i < stop; ++i) one(i, 0xFF);
    if (end % 8) one(b1 - 1, tail);
}

Paint SolidPaint(const Target& t, COLORREF c) {
    Paint p;
    p.none = false;
    p.solid = true;
    // The colour is stored already converted, so the paint fits only surfaces with the same depth
    // and colour table as this target.
    p.value = ColourToPixel(t.s, c);
    return p;
}

// Limits are half-open: left and top are inside, right and bottom are not. With no clip the limit
// alone decides.
bool Visible(const Target& t, int32_t x, int32_t y) {
    if (x < t.limit.left || x >= t.limit.right || y < t.limit.top || y >= t.limit.bottom) return false;
    return !t.clip || RegionHas(*t.clip, x, y);
}

namespace {

uint32_t PaintAt(const Paint& p, int32_t x, int32_t y, bool* opaque) {
    if (p.solid) {
        *opaque = true;
        return p.value;
    }
    // The pattern repeats from its origin in both directions. C++ remainders take the sign of the
    // dividend, so with width 8 a pixel one left of the origin gives -1, corrected to 7. The
    // subtraction is widened to 64 bits to avoid overflow.
    int64_t px = (static_cast<int64_t>(x) - p.orgX) % p.w, py = (static_cast<int64_t>(y) - p.orgY) % p.h;
    if (px < 0) px += p.w;
    if (py < 0) py += p.h;
    size_t k = static_cast<size_t>(py * p.w + px);
    *opaque = !p.hasMask || p.opaque[k];
    return p.values[k];
}

// One span already inside the surface and the clip.
void PaintRun(Target& t, int32_t y, int32_t x0, int32_t x1, const Paint& p, uint8_t rop) {
    SurfaceRef& s = t.s;
    uint8_t* row = s.Row(y);
    // The high nibble of the code holds the results for p = 1 and the low nibble those for p = 0.
    // When they match, as in 0x55, the pattern has no effect and no row is built for it; 0x5A does
    // need one.
    bool usesP = ((rop >> 4) & 0x0F) != (rop & 0x0F);
    if (p.hasMask) {   // transparent hatch: only its lines are painted
        uint32_t m = Mask(s.bits);
        for (int32_t x = x0; x < x1; ++x) {
            bool op;
            uint32_t v = PaintAt(p, x, y, &op);
            if (!op) continue;
            uint32_t dv = PixelGet(s, x, y);
            // The source operand is 0 here, and the mask removes the high bits an inverting code
            // sets beyond the pixel's depth.
            PixelPut(s, x, y, static_cast<uint32_t>(Rop3Word(v, 0, dv, rop)) & m);
        }
        return;
    }
    if (p.solid && rop == 0xF0 && (s.bits == 32 || s.bits == 8)) {   // plain fills straight into the row
        if (s.bits == 8) {
            memset(row + x0, static_cast<int>(p.value & 0xFF), static_cast<size_t>(x1 - x0));
        } else {
            std::fill_n(reinterpret_cast<uint32_t*>(row) + x0, x1 - x0, p.value);
        }
        return;
    }
    if (p.solid && rop == 0xF0 && s.bits == 1) {   // glyphs: whole bytes set, the ends masked
        uint8_t v = (p.value & 1) ? 0xFF : 0;
        // b1 is the byte of the last pixel, not of the exclusive end, so a run ending on a byte
        // boundary does not touch the next byte. For x0 = 3, x1 = 6 both ends are in byte 0 and
        // the masks meet as 0x1F & 0xFC = 0x1C.
        size_t b0 = static_cast<size_t>(x0) >> 3, b1 = static_cast<size_t>(x1 - 1) >> 3;
        uint8_t head = static_cast<uint8_t>(0xFF >> (x0 & 7)), tail = static_cast<uint8_t>(0xFF << (7 - ((x1 - 1) & 7)));
        if (b0 == b1) head &= tail;
        row[b0] = static_cast<uint8_t>((row[b0] & ~head) | (v & head));
        if (b0 == b1) return;
        if (b1 > b0 + 1) memset(row + b0 + 1, v, b1 - b0 - 1);
        row[b1] = static_cast<uint8_t>((row[b1] & ~tail) | (v & tail));
        return;
    }
    // Sized for a whole surface row because the pattern is written at the same x offsets as the
    // destination. The buffer keeps old contents, so only the part filled below is meaningful.
    std::vector<uint8_t>& scratch = Scratch(s.rowBytes + 8);
    uint8_t* pr = nullptr;
    if (usesP) {
        pr = scratch.data();
        // A copy of the surface description aimed at the scratch buffer, so that PixelPut packs
        // pattern pixels in the surface's own format. Top-down order makes row 0 the start of the
        // buffer.
        SurfaceRef row1 = s;
        row1.pixels = pr;
        row1.bottomUp = false, row1.marks = nullptr;   // a scratch row, not the surface's
        if (p.solid) {
            if (s.bits <= 8) {
                // Repeats the pixel across a byte: the 4-bit value 5 becomes 0x55. The byte range
                // is rounded outwards, which is harmless since RopRow masks the partial ends.
                uint8_t b = static_cast<uint8_t>(s.bits == 1 ? (p.value & 1) * 0xFF
                                                 : s.bits == 4 ? (p.value & 15) * 0x11 : p.value);
                memset(pr + (static_cast<size_t>(x0) * s.bits) / 8, b,
                       (static_cast<size_t>(x1) * s.bits + 7) / 8 - (static_cast<size_t>(x0) * s.bits) / 8);
            } else if (s.bits == 32) {
                uint32_t* w = reinterpret_cast<uint32_t*>(pr);
                std::fill(w + x0, w + x1, p.value);
            } else {
                for (int32_t x = x0; x < x1; ++x) PixelPut(row1, x, 0, p.value);
            }
        } else {
            bool op;
            for (int32_t x = x0; x < x1; ++x) PixelPut(row1, x, 0, PaintAt(p, x, y, &op));
        }
    }
    // Pixel positions become bit positions. There is no source, so codes that refer to one see
    // zeros.
    RopRow(row, nullptr, pr, static_cast<uint64_t>(x0) * s.bits, static_cast<uint64_t>(x1 - x0) * s.bits, rop);
}

} // namespace

void PaintSpan(Target& t, int32_t y, int32_t x0, int32_t x1, const Paint& p, uint8_t rop) {
    if (p.none || y < t.limit.top || y >= t.limit.bottom) return;
    x0 = std::max(x0, t.limit.left);
    x1 = std::min(x1, t.limit.right);
    if (x0 >= x1) return;
    if (!t.clip) {
        PaintRun(t, y, x0, x1, p, rop);
        return;
    }
    // Bands are in order of y and do not overlap, so the first one whose bottom lies below y is
    // the only candidate; if its top is also below y, the row falls in a gap between bands.
    auto it = std::upper_bound(t.clip->bands.begin(), t.clip->bands.end(), y,
                               [](int32_t v, const Band& b) { return v < b.bottom; });
    if (it == t.clip->bands.end() || it->top > y) return;
    for (const Span& sp : it->spans) {
        int32_t a = std::max(x0, sp.x0), b = std::min(x1, sp.x1);
        if (a < b) PaintRun(t, y, a, b, p, rop);
    }
}

void PaintRegion(Target& t, const Region& r, const Paint& p, uint8_t rop) {
    if (p.none) return;
    Rect box = RegionBox(r);
    // When the region's box already lies within the limit the intersection is skipped, and with no
    // clip either, the region is painted in place without a copy.
    bool inside = box.left >= t.limit.left && box.top >= t.limit.top && box.right <= t.limit.right &&
                  box.bottom <= t.limit.bottom;
    Region draw;
    if (!inside) draw = Combine(r, RectRegion(t.limit.left, t.limit.top, t.limit.right, t.limit.bottom), RGN_AND);
    if (t.clip) draw = Combine(inside ? r : draw, *t.clip, RGN_AND);
    const Region& use = inside && !t.clip ? r : draw;
    const Region* saved = t.clip;
    t.clip = nullptr;
    for (const Band& b : use.bands)
        for (int32_t y = b.top; y < b.bottom; ++y)
            for (const Span& s : b.spans) PaintRun(t, y, s.x0, s.x1, p, rop);
    t.clip = saved;
}

// Narrows L to a clip made of a single rectangle. It returns false for a missing, empty or complex
// clip, leaving L unchanged.
bool RectClipLimit(const Target& t, Rect* L) {
    if (!t.clip || RegionKind(*t.clip) != SIMPLEREGION) return false;
    const Band& b = t.clip->bands.front();
    L->left = std::max(L->left, b.spans.front().x0);
    // Right never falls below left, so a clip beside the limit gives an empty range, not an
    // inverted one: limit 0 to 100 with clip 200 to 300 ends as 200 to 200.
    L->right = std::max(L->left, std::min(L->right, b.spans.front().x1));
    L->top = std::max(L->top, b.top);
    L->bottom = std::max(L->top, std::min(L->bottom, b.bottom));
    return true;
}

namespace {
// Without a clip each row goes to the surface as it is scanned: no region is built.
struct RowPaint {
    Target* t;
    const Paint* p;
    uint8_t rop;
    static void Row(void* v, int32_t y, const std::vector<Span>& spans) {
        auto* c = static_cast<RowPaint*>(v);
        for (const Span& s : spans) PaintRun(*c->t, y, s.x0, s.x1, *c->p, c->rop);
    }
    // A copied solid colour on 32 bits, as PaintRun paints it, without its tests for each span.
    static void Copy32(void* v, int32_t y, const std::vector<Span>& spans) {
        auto* c = static_cast<RowPaint*>(v);
        uint32_t* row = reinterpret_cast<uint32_t*>(c->t->s.Row(y));
        for (const Span& s : spans) std::fill_n(row + s.x0, s.x1 - s.x0, c->p->value);
    }
    // The fast sink is picked only under the conditions in which PaintRun would do the same 32-bit
    // fill. PaintPointPolygons also compares the result with Copy32 to decide whether the scan may
    // write pixels directly.
    static RowSink For(const Target& t, const Paint& p, uint8_t rop) {
        return p.solid && !p.hasMask && rop == 0xF0 && t.s.bits == 32 ? Copy32 : Row;
    }
};
} // namespace

void PaintPolygons(Target& t, const std::vector<Poly>& polys, int fillMode, const Paint& p, uint8_t rop) {
    if (p.none) return;
    Rect L = t.limit;
    // A complex or empty clip needs a real region to intersect with; the scan is still bounded by
    // the target's limit.
    if (t.clip && !RectClipLimit(t, &L)) {
        PaintRegion(t, ScanPolygons(polys, fillMode, L.left, L.top, L.right, L.bottom), p, rop);
        return;
    }
    // No clip, or one rectangle: rows painted straight within the limit it narrows.
    const Region* clip = t.clip;
    const Rect limit = t.limit;
    t.clip = nullptr;
    // The sinks do no clipping, so the scan must receive this same narrowed rectangle. Clip and
    // limit are put back after it.
    t.limit = L;
    RowPaint c{&t, &p, rop};
    ScanPolygonRows(polys, fillMode, L.left, L.top, L.right, L.bottom, RowPaint::For(t, p, rop), &c);
    t.clip = clip;
    t.limit = limit;
}

// Like PaintPolygons, but for integer points moved by dx and dy. The box may be null; when given,
// it must enclose all the points before the move, because the scan sizes its tables from it
// without checking.
void PaintPointPolygons(Target& t, const Point* points, const int* counts, int polygons, int64_t dx, int64_t dy,
                        int fillMode, const Paint& p, uint8_t rop, const PointBox* box) {
    if (p.none) return;
    Rect L = t.limit;
    if (t.clip && !RectClipLimit(t, &L)) {
        PaintRegion(t, ScanPointPolygons(points, counts, polygons, dx, dy, fillMode, L.left, L.top, L.right, L.bottom), p, rop);
        return;
    }
    const Region* clip = t.clip;
    const Rect limit = t.limit;
    t.clip = nullptr;
    t.limit = L;
    RowPaint c{&t, &p, rop};
    const RowSink sink = RowPaint::For(t, p, rop);
    // Describes the rows for direct writing: the address of row 0 and a signed step to the next,
    // negative when the surface is stored bottom up.
    const CopyRows32 copy{t.s.Top(), t.s.bottomUp ? -ptrdiff_t(t.s.rowBytes) : ptrdiff_t(t.s.rowBytes), p.value};
    if (sink == RowPaint::Copy32)   // the scan then writes the rows itself, within the points' rows
        t.s.Mark(box ? std::max<int64_t>(L.top, box->y0 + dy) : L.top, box ? std::min<int64_t>(L.bottom, box->y1 + dy + 1) : L.bottom);
    // The sink is still passed beside the copy description, since the scan falls back to it for
    // points or sizes its direct way declines.
    ScanPointRows(points, counts, polygons, dx, dy, fillMode, L.left, L.top, L.right, L.bottom, sink, &c, box,
                  sink == RowPaint::Copy32 ? &copy : nullptr);
    t.clip = clip;
    t.limit = limit;
}

} // namespace os::gdi::internal
