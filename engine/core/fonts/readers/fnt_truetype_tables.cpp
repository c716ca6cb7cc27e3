// TrueType tables read from memory: the check of a definition's data, the character map,
// the glyph locations and the simple and composite glyphs as outline records.
#include <cmath>
#include <cstring>

#include "fonts/readers/fnt_reader.h"
#include "fonts/readers/fnt_truetype.h"
#include "fonts/type1/fnt_glyph_outline.h"

namespace vx::fnt {

namespace {

// Reads TrueType tables from memory and turns character codes into outline records. TrueTypeBuild
// copies the data, locates the tables, expands the character map into one entry per code and
// indexes the entries. TrueTypeFind picks an entry, and TrueTypeOutline sends its glyph through
// Glyph, which hands it to Simple or, for a composite, to Composite, which calls Glyph again for
// each part. Points stay in font units until Simple scales them to 16.16 and passes them to the
// Writer, which fills the caller's buffer. The decoding buffers live in the tables, so one set of
// tables can serve only one drawing at a time.
struct View {
    const uint8_t* p;
    uint32_t n;
    // The sum is formed in 64 bits, so an offset and length read as 32-bit values cannot wrap
    // round and pass.
    bool Has(uint64_t at, uint64_t len) const { return at + len <= n; }
    // Big-endian: bytes 01 02 give 0x0102. Past the end the result is 0, so a caller that must
    // tell a missing value from a zero has to ask Has first.
    uint16_t U16(uint64_t at) const { return Has(at, 2) ? uint16_t(p[at] << 8 | p[at + 1]) : 0; }
    int16_t I16(uint64_t at) const { return int16_t(U16(at)); }
    uint32_t U32(uint64_t at) const {
        return Has(at, 4) ? uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3]
                          : 0;
    }
};

struct Table {
    uint32_t offset = 0, length = 0;
    // Tells an absent table from one that is present with length 0.
    bool found = false;
};

// A table whose bytes lie inside the data.
Table Find(const View& v, const char* tag) {
    Table t;
    if (!v.Has(0, 12)) return t;
    const uint32_t count = v.U16(4);
    // The directory follows a 12-byte header in records of 16 bytes: tag, checksum, offset,
    // length. The first record with the tag decides, so if its range leaves the data the table
    // counts as absent.
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t e = 12 + 16 * uint64_t(i);
        if (!v.Has(e, 16)) break;
        if (memcmp(v.p + e, tag, 4) != 0) continue;
        const uint32_t off = v.U32(e + 8), len = v.U32(e + 12);
        if (!v.Has(off, len)) return t;
        t.offset = off, t.length = len, t.found = true;
        return t;
    }
    return t;
}

uint32_t LocaAt(const TrueTypeTables& t, uint32_t glyph) {
    View v{t.data.data(), uint32_t(t.data.size())};
    // The short format stores half the offset: a stored 150 means byte 300.
    return t.longLoca ? v.U32(t.loca + 4 * uint64_t(glyph)) : 2u * v.U16(t.loca + 2 * uint64_t(glyph));
}

// The glyph's byte range inside glyf; false when loca does not hold it.
bool GlyphRange(const TrueTypeTables& t, uint32_t glyph, uint32_t* start, uint32_t* end) {
    if (glyph + 1 >= t.glyphCount + 1 || glyph >= t.glyphCount) return false;
    // Reading glyph + 1 is covered because glyphCount is at least one less than the number of loca
    // entries. Equal offsets are valid and mean a glyph without data.
    uint32_t a = LocaAt(t, glyph), b = LocaAt(t, glyph + 1);
    if (a > b || b > t.glyfLength) return false;
    *start = a, *end = b;
    return true;
}

// ---- writing outline records ----

enum { kGlyphVisits = 2048 };

// Writes contours as a header (length, type, start point) followed by curve records, each with a
// 16-bit kind, a 16-bit count and 8 bytes per point. Lengths and counts are known only at the end,
// so their places are reserved and filled in afterwards. Once full is set, no further contour or
// point is added.
struct Writer {
    uint8_t* out;
    int32_t capacity;
    int32_t at = 0;
    int32_t contour = -1;
    int32_t curve = -1;   // offset of the open curve record
    uint16_t curveKind = 0;
    int32_t curveCount = 0;
    bool full = false;
    // The glyphs the drawing may still enter: composites that name others many times over at
    // each level would otherwise visit a number of glyphs growing with the power of the depth.
    int32_t glyphsLeft = kGlyphVisits;

    // Stores low byte first whatever the host's order. Neither Put checks capacity; Begin and
    // Point do that before they advance.
    void Put32(int32_t o, uint32_t v) {
        out[o] = uint8_t(v), out[o + 1] = uint8_t(v >> 8), out[o + 2] = uint8_t(v >> 16), out[o + 3] = uint8_t(v >> 24);
    }
    void Put16(int32_t o, uint16_t v) { out[o] = uint8_t(v), out[o + 1] = uint8_t(v >> 8); }
    // Fills the four bytes Point reserved with the kind and count. With no curve open it changes
    // nothing that matters, so it may be called freely.
    void CloseCurve() {
        if (curve >= 0) {
            Put16(curve, curveKind);
            Put16(curve + 2, uint16_t(curveCount));
        }
        curve = -1;
        curveCount = 0;
    }
    void Begin(int32_t x, int32_t y) {
        End();
        if (full || at + kContourHeader > capacity) {
            full = true;
            return;
        }
        contour = at;
        Put32(at + 4, kContourClosed);
        Put32(at + 8, uint32_t(x));
        Put32(at + 12, uint32_t(y));
        at += kContourHeader;
    }
    // Successive points of one kind share a record until the 16-bit count is used up. A new record
    // needs 12 bytes, 4 for its head and 8 for the point; two line points in a row take 20 in all.
    void Point(uint16_t kind, int32_t x, int32_t y) {
        if (full || contour < 0) return;
        if (curve < 0 || curveKind != kind || curveCount >= 65535) {
            CloseCurve();
            if (at + 4 + 8 > capacity) {
                full = true;
                return;
            }
            curve = at;
            curveKind = kind;
            at += 4;
        } else if (at + 8 > capacity) {
            full = true;
            return;
        }
        Put32(at, uint32_t(x));
        Put32(at + 4, uint32_t(y));
        at += 8;
        ++curveCount;
    }
    // A quadratic record ends at its on-curve point; the next one starts afresh.
    void EndCurve() { CloseCurve(); }
    void End() {
        CloseCurve();
        if (contour >= 0) {
            // The length covers the header as well as the curves. Rewinding drops a header that no
            // point followed.
            if (at - contour > kContourHeader) Put32(contour, uint32_t(at - contour));
            else at = contour;   // a contour of one point draws nothing
        }
        contour = -1;
    }
};

// Maps a glyph point as x * sx + ox and y * sy + oy. The defaults leave it unchanged.
struct Place {
    double sx = 1, sy = 1, ox = 0, oy = 0;   // font units
};

// Converts to 16.16 and saturates instead of overflowing: 1.5 gives 98304, and not-a-number gives
// 0.
int32_t Fixed(double v) {
    const double f = std::round(v * 65536.0);
    if (!(f == f)) return 0;
    if (f >= 2147483647.0) return INT32_MAX;
    if (f <= -2147483648.0) return INT32_MIN;
    return int32_t(f);
}

// Decodes the whole glyph into the scratch buffers first and writes contours afterwards, so a
// return of false leaves the Writer untouched.
bool Simple(const TrueTypeTables& t, const View& g, int32_t contours, const Place& place, Writer& w) {
    const uint64_t endsAt = 10;
    // Covers the end-point array and the 2-byte instruction length that follows it.
    if (!g.Has(endsAt, 2 * uint64_t(contours) + 2)) return false;
    // Simple glyphs never nest: the font's one set of buffers serves them all.
    std::vector<uint16_t>& ends = t.scratch.ends;
    std::vector<uint8_t>& flags = t.scratch.flags;
    std::vector<int32_t>& xs = t.scratch.xs;
    std::vector<int32_t>& ys = t.scratch.ys;
    ends.assign(static_cast<size_t>(contours), 0);
    int32_t last = -1;
    for (int32_t i = 0; i < contours; ++i) {
        ends[size_t(i)] = g.U16(endsAt + 2 * uint64_t(i));
        // End points may repeat but not go down; a repeated one makes an empty contour, which the
        // drawing loop skips.
        if (int32_t(ends[size_t(i)]) < last) return false;
        last = ends[size_t(i)];
    }
    const uint32_t points = uint32_t(last + 1);
    uint64_t at = endsAt + 2 * uint64_t(contours);
    const uint16_t instructions = g.U16(at);
    // Instructions are skipped, not run.
    at += 2 + uint64_t(instructions);
    flags.assign(points, 0);
    for (uint32_t i = 0; i < points;) {
        if (!g.Has(at, 1)) return false;
        const uint8_t f = g.p[at++];
        flags[i++] = f;
        // Bit 8 says that a repeat count follows: a count of 3 gives this flag to 4 points in all.
        // The count is cut at the last point so it cannot write past the buffer.
        if (f & 8) {
            if (!g.Has(at, 1)) return false;
            uint32_t repeat = g.p[at++];
            while (repeat-- > 0 && i < points) flags[i++] = f;
        }
    }
    xs.assign(points, 0);
    ys.assign(points, 0);
    // All x deltas are stored before the first y delta, so each axis needs its own pass over the
    // flags.
    for (int axis = 0; axis < 2; ++axis) {
        const uint8_t shortBit = axis == 0 ? 2 : 4, sameBit = axis == 0 ? 16 : 32;
        std::vector<int32_t>& v = axis == 0 ? xs : ys;
        int32_t total = 0;
        for (uint32_t i = 0; i < points; ++i) {
            const uint8_t f = flags[i];
            int32_t d = 0;
            // A short delta is one unsigned byte whose sign is in the same bit: a byte of 20 with
            // that bit clear means -20. Without the short bit, the same bit means no movement, and
            // otherwise a signed 16-bit delta follows.
            if (f & shortBit) {
                if (!g.Has(at, 1)) return false;
                d = g.p[at++];
                if (!(f & sameBit)) d = -d;
            } else if (!(f & sameBit)) {
                if (!g.Has(at, 2)) return false;
                d = g.I16(at);
                at += 2;
            }
            total += d;
            v[i] = total;
        }
    }
    // The running totals are scaled once per point, so points do not drift.
    auto X = [&](uint32_t i) { return Fixed((xs[i] * place.sx + place.ox) * t.scale); };
    auto Y = [&](uint32_t i) { return Fixed((ys[i] * place.sy + place.oy) * t.scale); };
    uint32_t start = 0;
    for (int32_t c = 0; c < contours; ++c) {
        const uint32_t end = ends[size_t(c)];
        if (end < start) continue;
        const uint32_t n = end - start + 1;
        // Indices wrap within the contour, so the loop below can run past its end and come back to
        // the start point.
        auto on = [&](uint32_t k) { return (flags[start + k % n] & 1) != 0; };
        auto px = [&](uint32_t k) { return X(start + k % n); };
        auto py = [&](uint32_t k) { return Y(start + k % n); };
        // The contour starts on its first on-curve point, or between two off-curve ones.
        uint32_t first = 0;
        while (first < n && !on(first)) ++first;
        int32_t sx, sy;
        uint32_t from;
        if (first < n) {
            sx = px(first), sy = py(first);
            from = first + 1;
        } else {
            first = 0;
            // Added in 64 bits, because two large 16.16 coordinates could overflow 32.
            sx = int32_t((int64_t(px(0)) + px(n - 1)) / 2), sy = int32_t((int64_t(py(0)) + py(n - 1)) / 2);
            from = 0;
        }
        w.Begin(sx, sy);
        // With 4 points and the first on-curve one at 1, k runs 2, 3, 4, 5, and 5 is point 1
        // again, which closes the contour. With no on-curve point, k runs from 0 and the step at n
        // closes it.
        const uint32_t stop = first < n && on(first) ? first + n : n;
        bool quad = false;
        for (uint32_t k = from; k <= stop && !w.full; ++k) {
            const bool closing = k == stop;
            if (closing && !(first < n && on(first % n))) {
                // All off-curve: end the spline on the start point.
                if (quad) w.Point(kCurveQuadratic, sx, sy);
                break;
            }
            if (on(k)) {
                if (quad) {
                    w.Point(kCurveQuadratic, px(k), py(k));
                    // Ended here so that the next curve does not merge into this record, which
                    // would turn its on-curve end into a control point.
                    w.EndCurve();
                    quad = false;
                } else {
                    w.Point(kCurveLine, px(k), py(k));
                }
            } else {
                // Opens a fresh record for the first control point; those that follow join it,
                // with the midpoints between them left implied.
                if (!quad) w.EndCurve();
                quad = true;
                w.Point(kCurveQuadratic, px(k), py(k));
            }
        }
        w.End();
        start = end + 1;
    }
    return true;
}

bool Glyph(const TrueTypeTables& t, uint32_t glyph, const Place& place, int32_t depth, std::vector<uint32_t>& stack,
           Writer& w, bool* empty);

// Draws the parts one after another into the same Writer. Data that end early return true, so the
// parts already drawn are kept.
bool Composite(const TrueTypeTables& t, const View& g, const Place& place, int32_t depth,
               std::vector<uint32_t>& stack, Writer& w) {
    uint64_t at = 10;
    for (int32_t components = 0; components < 1024; ++components) {
        if (!g.Has(at, 4)) return true;
        const uint16_t flags = g.U16(at), glyph = g.U16(at + 2);
        at += 4;
        int32_t dx, dy;
        if (flags & 1) {
            if (!g.Has(at, 4)) return true;
            dx = g.I16(at), dy = g.I16(at + 2);
            at += 4;
        } else {
            if (!g.Has(at, 2)) return true;
            // Byte offsets are signed: 0xF6 means -10.
            dx = int8_t(g.p[at]), dy = int8_t(g.p[at + 1]);
            at += 2;
        }
        double sx = 1, sy = 1;
        if (flags & 8) {
            // Scales are signed with 14 fraction bits: 0x2000 is 0.5 and 0x4000 is 1.
            sx = sy = g.I16(at) / 16384.0;
            at += 2;
        } else if (flags & 0x40) {
            sx = g.I16(at) / 16384.0, sy = g.I16(at + 2) / 16384.0;
            at += 4;
        } else if (flags & 0x80) {
            sx = g.I16(at) / 16384.0, sy = g.I16(at + 6) / 16384.0;
            at += 8;
        }
        Place p;
        p.sx = place.sx * sx, p.sy = place.sy * sy;
        // The offset is scaled by the parent and not by the part's own scale: a parent at scale
        // 0.5 and offset 100 puts a part with dx 40 at 120.
        p.ox = place.ox + place.sx * dx, p.oy = place.oy + place.sy * dy;
        bool empty = false;
        // A component deeper than 8, or one that refers back to a glyph being drawn, is cut; a
        // drawing that would enter more glyphs than its budget is refused whole.
        bool cycle = false;
        for (uint32_t s : stack) cycle = cycle || s == glyph;
        // A part that fails to decode is passed over and the rest still drawn. The count drops
        // below 0 only when the budget is overrun, and that failure is carried up to the top.
        if (!cycle && depth < 8 && !Glyph(t, glyph, p, depth + 1, stack, w, &empty) && w.glyphsLeft < 0)
            return false;
        // Bit 0x20 announces another part.
        if (!(flags & 0x20) || w.full) return true;
    }
    return true;
}

bool Glyph(const TrueTypeTables& t, uint32_t glyph, const Place& place, int32_t depth, std::vector<uint32_t>& stack,
           Writer& w, bool* empty) {
    // Every entry costs one, blank glyphs included: 2048 are let in, and the next finds 0, leaves
    // -1 and fails.
    if (w.glyphsLeft-- <= 0) return false;
    uint32_t start, end;
    if (!GlyphRange(t, glyph, &start, &end) || end == start) {
        *empty = true;
        return true;
    }
    // The view ends with this glyph's data, so a damaged glyph cannot read into its neighbour.
    View g{t.data.data() + t.glyf + start, end - start};
    if (!g.Has(0, 10)) return false;
    const int16_t contours = g.I16(0);
    // The stack holds the chain of glyphs being drawn, which Composite searches for cycles. A
    // glyph leaves it when done, so the same part may be used again side by side.
    stack.push_back(glyph);
    bool ok;
    if (contours > 0) ok = Simple(t, g, contours, place, w);
    else if (contours < 0) ok = Composite(t, g, place, depth, stack, w);
    else {
        *empty = true;
        ok = true;
    }
    stack.pop_back();
    return ok;
}

} // namespace

// Looks at the version and directory alone, so 1 does not promise that TrueTypeBuild succeeds;
// that also needs head and hhea. Data without a character map pass for formats 4 and 5 only.
int32_t TrueTypeCheck(const uint8_t* data, uint32_t length, uint32_t format) {
    View v{data, length};
    if (!data || !v.Has(0, 12) || v.U32(0) != 0x00010000u) return 0;
    const bool cmap = Find(v, "cmap").found, loca = Find(v, "loca").found, glyf = Find(v, "glyf").found;
    if (cmap) return loca && glyf ? 1 : 0;
    return format == 4 || format == 5 ? 1 : 0;
}

// Fills out step by step, so after -1 it may be partly filled and must not be used.
int32_t TrueTypeBuild(const uint8_t* data, uint32_t length, uint32_t flags, int32_t ascent, int32_t descent,
                      TrueTypeTables* out) {
    if (!data || !out || length < 12) return -1;
    TrueTypeTables& t = *out;
    t.data.assign(data, data + length);
    View v{t.data.data(), length};
    const Table cmap = Find(v, "cmap"), loca = Find(v, "loca"), glyf = Find(v, "glyf"), head = Find(v, "head"),
                hhea = Find(v, "hhea"), maxp = Find(v, "maxp");
    // The minimum lengths cover the fields read further down, the last of them at head + 50 and
    // hhea + 6.
    if (!loca.found || !glyf.found || !head.found || head.length < 54 || !hhea.found || hhea.length < 8) return -1;
    t.loca = loca.offset, t.locaLength = loca.length, t.glyf = glyf.offset, t.glyfLength = glyf.length;
    t.longLoca = v.I16(head.offset + 50) != 0;
    const uint32_t perGlyph = t.longLoca ? 4 : 2;
    // loca has one entry more than there are glyphs: 1000 bytes in the short format are 500
    // entries, so 499 glyphs. maxp can lower this count but not raise it.
    t.glyphCount = t.locaLength / perGlyph > 0 ? t.locaLength / perGlyph - 1 : 0;
    const uint32_t numGlyphs = maxp.found && maxp.length >= 6 ? v.U16(maxp.offset + 4) : 0;
    if (numGlyphs > 0 && numGlyphs < t.glyphCount) t.glyphCount = numGlyphs;
    if (t.glyphCount == 0) return -1;

    auto add = [&](uint32_t code, uint32_t g) {
        TrueTypeEntry e{uint16_t(code), uint16_t(g), 0, false};
        uint32_t s, en;
        // A glyph outside loca still gets an entry, without an outline, so its code counts as
        // mapped and draws nothing.
        if (GlyphRange(t, g, &s, &en)) e.offset = s, e.outline = en != s;
        t.entries.push_back(e);
    };
    t.entries.clear();
    if (!cmap.found) {
        // Without a character map, codes are glyph numbers: code 5 draws glyph 5. The two accepted
        // values are 4 and 5 shifted left by 14, the same formats TrueTypeCheck lets through.
        const uint32_t kind = flags & 0x3C000u;
        if (!(kind == 0x10000u || kind == 0x14000u) || !maxp.found || numGlyphs == 0) return -1;
        for (uint32_t c = 0; c < numGlyphs && c <= 0xFFFF; ++c) add(c, c);
    } else {
        if (cmap.length < 4 || v.U16(cmap.offset) != 0) return -1;
        const uint32_t records = v.U16(cmap.offset + 2);
        uint64_t sub = 0;
        bool have = false;
        for (uint32_t i = 0; i < records; ++i) {
            const uint64_t r = cmap.offset + 4 + 8 * uint64_t(i);
            if (r + 8 > uint64_t(cmap.offset) + cmap.length) break;
            // The first record of platform 3 is taken whatever its encoding, and the build fails
            // if its subtable is not format 4.
            if (v.U16(r) == 3) {
                sub = uint64_t(cmap.offset) + v.U32(r + 4);
                have = true;
                break;
            }
        }
        if (!have || !v.Has(sub, 14) || v.U16(sub) != 4) return -1;
        // The subtable ends where its length says, inside cmap and the data.
        uint64_t subEnd = sub + v.U16(sub + 2);
        if (subEnd > uint64_t(cmap.offset) + cmap.length) subEnd = uint64_t(cmap.offset) + cmap.length;
        const uint32_t segments = v.U16(sub + 6) / 2;
        // The four arrays follow one another, with 2 padding bytes after the first. For 3 segments
        // they start at 14, 22, 28 and 34 from the subtable.
        const uint64_t ends = sub + 14, starts = ends + 2 * uint64_t(segments) + 2, deltas = starts + 2 * uint64_t(segments),
                       ranges = deltas + 2 * uint64_t(segments);
        if (ranges + 2 * uint64_t(segments) > subEnd) return -1;
        // Segments go up by their end codes; a code an earlier segment reached is that
        // segment's, so overlapping segments cannot map the 65536 codes over and over.
        uint32_t next = 0;
        for (uint32_t s = 0; s < segments && next <= 0xFFFF; ++s) {
            const uint32_t endCode = v.U16(ends + 2 * s), startCode = v.U16(starts + 2 * s);
            const uint16_t delta = v.U16(deltas + 2 * s), range = v.U16(ranges + 2 * s);
            // If an earlier segment ended at 0x50, next is 0x51, and a segment starting at 0x40
            // adds codes from 0x51 on.
            const uint32_t from = startCode > next ? startCode : next;
            if (endCode >= next) next = endCode + 1;
            for (uint32_t c = from; c <= endCode; ++c) {
                uint32_t g;
                if (range == 0) {
                    // Wraps at 65536, which lets delta act as a negative number: code 65 with
                    // delta 65506 gives glyph 35.
                    g = (c + delta) & 0xFFFF;
                } else {
                    // The range value counts bytes from its own place in the array: for s 1, range
                    // 8 and the third code of the segment, the glyph is at ranges + 2 + 8 + 4.
                    const uint64_t at = ranges + 2 * uint64_t(s) + range + 2 * uint64_t(c - startCode);
                    g = at + 2 <= subEnd ? v.U16(at) : 0;
                    // Glyph 0 means no glyph and must stay 0, so delta is not added to it.
                    if (g != 0) g = (g + delta) & 0xFFFF;
                }
                add(c, g);
            }
        }
    }
    if (t.entries.empty()) return -1;
    uint32_t s0 = 0, e0 = 0;
    const bool zero = GlyphRange(t, 0, &s0, &e0);
    // This closing entry is no code's mapping; the loop below stops before it.
    t.entries.push_back({0, 0, zero ? s0 : 0, zero && e0 != s0});
    t.first.assign(65536, -1);
    for (int32_t& s : t.symbol) s = -1;
    for (size_t i = 0; i + 1 < t.entries.size(); ++i) {
        const uint16_t c = t.entries[i].code;
        if (t.first[c] < 0) t.first[c] = int32_t(i);
        // Symbol fonts place their characters at 0xF000 and up, so 0xF041 is also recorded under
        // 0x41. For both indexes the earliest entry wins.
        if (c >= 0xF000 && t.symbol[c & 0xFF] < 0) t.symbol[c & 0xFF] = int32_t(i);
    }
    const uint32_t upem = uint16_t(v.U16(head.offset + 18));
    const int32_t H = v.I16(hhea.offset + 4) + std::abs(int32_t(v.I16(hhea.offset + 6)));
    const double cell = double(ascent) + std::fabs(double(descent));
    // Above 1000 units per em the cell is divided by the em, otherwise by the font's own ascent
    // plus descent: a cell of 1100 gives about 0.537 for 2048 units, and 1.1 for 1000 units with
    // 800 and -200.
    const double divisor = upem <= 1000 ? H : upem;
    if (divisor <= 0) return -1;
    t.scale = float(cell / divisor);
    return 0;
}

int32_t TrueTypeFind(const TrueTypeTables& t, uint16_t code) {
    // Tables whose index was never built answer -1 for any code.
    if (t.first.size() != 65536) return -1;
    int32_t e = t.first[code];
    if (code <= 255) {
        const int32_t s = t.symbol[code];
        // Both indexes hold entry numbers, so the smaller one is the mapping that came first in
        // the character map.
        if (s >= 0 && (e < 0 || s < e)) e = s;
    }
    return e;
}

int32_t TrueTypeOutline(const TrueTypeTables& t, uint16_t code, uint8_t* out, int32_t capacity, bool* mapped) {
    if (mapped) *mapped = false;
    const int32_t e = TrueTypeFind(t, code);
    if (e < 0 || !out) return 0;
    if (mapped) *mapped = true;
    const TrueTypeEntry& entry = t.entries[size_t(e)];
    // The code is mapped but its glyph has no data; mapped is already true, so the caller does not
    // draw the missing box.
    if (!entry.outline) return 0;
    Writer w{out, capacity};
    std::vector<uint32_t> stack;
    bool empty = false;
    Place place;
    // The count is 0 on failure even if some contours were written, so the buffer's contents must
    // then be ignored.
    if (!Glyph(t, entry.glyph, place, 0, stack, w, &empty)) return 0;
    w.End();
    // Composite keeps its parts' empty flags to itself, so this is reached only when the code's
    // own glyph has a contour count of 0.
    if (w.at == 0 && empty && entry.glyph != 0) {
        // Zero contours: glyph 0 instead, once.
        Writer w0{out, capacity};
        Glyph(t, 0, place, 0, stack, w0, &empty);
        w0.End();
        return w0.at;
    }
    return w.at;
}

} // namespace vx::fnt
