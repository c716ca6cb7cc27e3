// Glyph outlines of embedded TrueType programs: the cmap subtables that find a glyph, the
// glyf contours (quadratic, turned into cubic curves) and composite glyphs. Every offset is
// checked against the program's length; a glyph that does not read gives no points.
#include <cstring>

#include "truetype.h"

namespace {
// Turns a font's table directory into offsets once, then answers glyph, outline and advance
// queries straight from the caller's bytes. PS_TTOpenOutlines has to succeed first, because it
// fills the PsTTOutlineFont the other functions read; the bytes are not copied and must outlive
// that struct. For an outline, glyphRange finds the glyph's bytes, outline decodes the points or
// recurses into a composite's parts with a combined matrix, and emitContour writes the result
// through a Sink. The 16- and 32-bit readers give 0 past the end of the data, so a short table
// reads as zeros rather than as an error.
uint16_t u16(const PsTTOutlineFont* f, uint64_t at) {
    return at + 2 <= f->size ? uint16_t(f->data[at] << 8 | f->data[at + 1]) : 0;
}
int16_t s16(const PsTTOutlineFont* f, uint64_t at) { return int16_t(u16(f, at)); }
uint32_t u32(const PsTTOutlineFont* f, uint64_t at) {
    return at + 4 <= f->size ? uint32_t(u16(f, at)) << 16 | u16(f, at + 2) : 0;
}

// Takes the glyph's start and the next glyph's start from loca, so entry gid + 1 must exist;
// PS_TTOpenOutlines lowers numGlyphs to make that hold. Short entries are stored halved: 50 means
// byte 100 of glyf. Equal offsets are a valid empty glyph.
bool glyphRange(const PsTTOutlineFont* f, int32_t gid, uint32_t* start, uint32_t* end) {
    if (gid < 0 || gid >= f->numGlyphs) return false;
    uint64_t a, b;
    if (f->locFormat == 0) {
        a = uint64_t(u16(f, f->loca + uint64_t(gid) * 2)) * 2;
        b = uint64_t(u16(f, f->loca + uint64_t(gid) * 2 + 2)) * 2;
    } else {
        a = u32(f, f->loca + uint64_t(gid) * 4);
        b = u32(f, f->loca + uint64_t(gid) * 4 + 4);
    }
    if (b < a || b > f->glyfLength) return false;
    *start = f->glyf + uint32_t(a);
    *end = f->glyf + uint32_t(b);
    return true;
}

// Each entry in kinds goes with two floats in xy, and a cubic curve takes three entries of kind 2:
// two controls, then the end.
struct Sink {
    std::vector<float>* xy;
    std::vector<uint8_t>* kinds;
    void add(uint8_t k, double x, double y) {
        kinds->push_back(k);
        xy->push_back(float(x));
        xy->push_back(float(y));
    }
};

// One contour of on- and off-curve points as moves, lines and cubic curves.
void emitContour(Sink& s, const std::vector<double>& px, const std::vector<double>& py, const std::vector<bool>& on,
                 const double m[6]) {
    const size_t n = px.size();
    if (n == 0) return;
    auto X = [&](double x, double y) { return m[0] * x + m[2] * y + m[4]; };
    auto Y = [&](double x, double y) { return m[1] * x + m[3] * y + m[5]; };
    // The start: the first on-curve point, else the middle of the first two.
    size_t first = 0;
    while (first < n && !on[first]) ++first;
    double sx, sy;
    if (first == n) {
        sx = (px[0] + px[1 % n]) / 2;
        sy = (py[0] + py[1 % n]) / 2;
        first = 0;
    } else {
        sx = px[first];
        sy = py[first];
    }
    s.add(0, X(sx, sy), Y(sx, sy));
    double cx = sx, cy = sy;
    bool pending = false;
    double qx = 0, qy = 0;
    // Raises the pending quadratic to a cubic with the same shape: each control lies two thirds of
    // the way from an end to q. On one axis, from 0 through q = 3 to 6, the controls are 2 and 4.
    auto curveTo = [&](double ex, double ey) {
        const double c1x = cx + 2.0 / 3 * (qx - cx), c1y = cy + 2.0 / 3 * (qy - cy);
        const double c2x = ex + 2.0 / 3 * (qx - ex), c2y = ey + 2.0 / 3 * (qy - ey);
        s.add(2, X(c1x, c1y), Y(c1x, c1y));
        s.add(2, X(c2x, c2y), Y(c2x, c2y));
        s.add(2, X(ex, ey), Y(ex, ey));
        cx = ex, cy = ey;
    };
    // The last step, k == n, returns to the start point as an on-curve point, so the contour is
    // closed by a line, or by a curve when a control is still pending.
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = (first + k) % n;
        const double x = k == n ? sx : px[i], y = k == n ? sy : py[i];
        const bool isOn = k == n ? true : on[i];
        if (isOn) {
            if (pending) curveTo(x, y);
            else {
                s.add(1, X(x, y), Y(x, y));
                cx = x, cy = y;
            }
            pending = false;
        } else {
            // Two off-curve points in a row imply an on-curve point midway between them: controls
            // at 10 and 20 end the first curve at 15.
            if (pending) curveTo((qx + x) / 2, (qy + y) / 2);
            qx = x, qy = y;
            pending = true;
        }
    }
}

bool outline(const PsTTOutlineFont* f, int32_t gid, const double m[6], Sink& s, int depth) {
    // Bounds composites that include themselves, directly or through a part.
    if (depth > 8) return false;
    uint32_t at, end;
    if (!glyphRange(f, gid, &at, &end)) return false;
    if (end - at < 10) return true;  // an empty glyph (a space)
    const int16_t contours = s16(f, at);
    uint64_t p = at + 10;
    if (contours >= 0) {
        std::vector<uint16_t> ends(static_cast<size_t>(contours));
        for (int16_t c = 0; c < contours; ++c, p += 2) ends[size_t(c)] = u16(f, p);
        // The contour ends are point indices, so the last one gives the count: ends 3 and 7 mean 8
        // points, 0 to 3 and 4 to 7.
        const uint32_t points = contours > 0 ? uint32_t(ends.back()) + 1 : 0;
        if (points > 20000) return false;
        p += 2 + u16(f, p);  // instructions
        std::vector<uint8_t> flags(points);
        for (uint32_t i = 0; i < points;) {
            if (p >= end) return false;
            const uint8_t fl = f->data[p++];
            flags[i++] = fl;
            // Flag 8 says the next byte counts further copies of this flag; a count of 3 fills
            // four entries in all. The bound on i stops a run that exceeds the points.
            if (fl & 8) {
                if (p >= end) return false;
                for (uint8_t r = f->data[p++]; r > 0 && i < points; --r) flags[i++] = fl;
            }
        }
        std::vector<double> xs(points), ys(points);
        int32_t v = 0;
        for (uint32_t i = 0; i < points; ++i) {
            const uint8_t fl = flags[i];
            // Coordinates are differences from the previous point. With flag 2 it is one byte,
            // whose sign is flag 16 (set for plus); without flag 2, flag 16 means no change, and
            // otherwise a signed word follows.
            if (fl & 2) {
                if (p >= end) return false;
                v += (fl & 16) ? f->data[p] : -int32_t(f->data[p]);
                ++p;
            } else if (!(fl & 16)) {
                if (p + 2 > end) return false;
                v += s16(f, p);
                p += 2;
            }
            xs[i] = v;
        }
        // All y differences follow all x differences, so this second pass can only start where the
        // first one left p. Flags 4 and 32 play the parts of 2 and 16.
        v = 0;
        for (uint32_t i = 0; i < points; ++i) {
            const uint8_t fl = flags[i];
            if (fl & 4) {
                if (p >= end) return false;
                v += (fl & 32) ? f->data[p] : -int32_t(f->data[p]);
                ++p;
            } else if (!(fl & 32)) {
                if (p + 2 > end) return false;
                v += s16(f, p);
                p += 2;
            }
            ys[i] = v;
        }
        uint32_t from = 0;
        for (int16_t c = 0; c < contours; ++c) {
            const uint32_t to = uint32_t(ends[size_t(c)]) + 1;
            // Ends must rise from contour to contour and stay within the points, or the iterators
            // below would leave the vectors. Contours already emitted are cleared by
            // PS_TTGlyphOutline.
            if (to <= from || to > points) return false;
            std::vector<double> cx(xs.begin() + from, xs.begin() + to), cy(ys.begin() + from, ys.begin() + to);
            std::vector<bool> on(to - from);
            for (uint32_t i = from; i < to; ++i) on[i - from] = (flags[i] & 1) != 0;
            emitContour(s, cx, cy, on, m);
            from = to;
        }
        return true;
    }
    // A composite: its parts, each with its own offset and transformation.
    for (int parts = 0; parts < 64; ++parts) {
        if (p + 4 > end) return false;
        const uint16_t fl = u16(f, p), part = u16(f, p + 2);
        p += 4;
        double dx, dy;
        if (fl & 1) {
            dx = s16(f, p), dy = s16(f, p + 2);
            p += 4;
        } else {
            dx = int8_t(f->data[p]), dy = int8_t(f->data[p + 1]);
            p += 2;
        }
        double a = 1, b = 0, c = 0, d = 1;
        // Scales are fixed-point with 14 fraction bits, so 8192 reads as 0.5. At most one of the
        // three forms is read: one scale, one per axis, or a full 2 by 2 matrix.
        if (fl & 8) {
            a = d = s16(f, p) / 16384.0;
            p += 2;
        } else if (fl & 0x40) {
            a = s16(f, p) / 16384.0, d = s16(f, p + 2) / 16384.0;
            p += 4;
        } else if (fl & 0x80) {
            a = s16(f, p) / 16384.0, b = s16(f, p + 2) / 16384.0, c = s16(f, p + 4) / 16384.0, d = s16(f, p + 6) / 16384.0;
            p += 8;
        }
        if (!(fl & 2)) dx = dy = 0;  // point matching is not followed
        // The part's own transform applies first, then the parent's: an offset of 100 under a
        // parent scaled by 2 moves the part by 200.
        const double pm[6] = {a * m[0] + b * m[2], a * m[1] + b * m[3], c * m[0] + d * m[2], c * m[1] + d * m[3],
                              dx * m[0] + dy * m[2] + m[4], dx * m[1] + dy * m[3] + m[5]};
        if (!outline(f, part, pm, s, depth + 1)) return false;
        // Flag 0x20 announces another part. Parts beyond the loop's 64 are dropped without failing
        // the glyph.
        if (!(fl & 0x20)) break;
    }
    return true;
}

uint32_t cmapLookup(const PsTTOutlineFont* f, uint32_t sub, uint32_t code) {
    if (!sub) return 0;
    const uint16_t format = u16(f, sub);
    if (format == 0) return code < 256 ? f->data[sub + 6 + code < f->size ? sub + 6 + code : 0] : 0;
    if (format == 6) {
        // A dense run of codes: with first 32 and count 3, code 34 reads the third word, at byte
        // 14 of the subtable.
        const uint16_t first = u16(f, sub + 6), count = u16(f, sub + 8);
        return code >= first && code < uint32_t(first) + count ? u16(f, sub + 10 + uint64_t(code - first) * 2) : 0;
    }
    if (format == 4) {
        // This is twice the segment count, hence also the byte length of each parallel array; the
        // extra 2 skips a padding word after the ends. For 3 segments the arrays start at bytes
        // 14, 22, 28 and 34.
        const uint16_t segX2 = u16(f, sub + 6);
        const uint64_t ends = sub + 14, starts = ends + segX2 + 2, deltas = starts + segX2, ranges = deltas + segX2;
        for (uint32_t i = 0; i < segX2 / 2u; ++i) {
            const uint16_t e = u16(f, ends + i * 2);
            // Segments are sorted by end code, so the first one ending at or after the code
            // decides, and a code below its start lies in a gap.
            if (code > e) continue;
            const uint16_t st = u16(f, starts + i * 2);
            if (code < st) return 0;
            const uint16_t delta = u16(f, deltas + i * 2), range = u16(f, ranges + i * 2);
            // The sum wraps at 16 bits, which is how a delta lowers a code: 65 + 65476 gives glyph
            // 5.
            if (range == 0) return uint16_t(code + delta);
            // The range offset counts from its own place in the array, hence ranges + i * 2 in the
            // sum. A stored glyph 0 means missing and must not get the delta.
            const uint64_t at = ranges + i * 2 + range + uint64_t(code - st) * 2;
            const uint16_t g = u16(f, at);
            return g ? uint16_t(g + delta) : 0;
        }
        return 0;
    }
    if (format == 12) {
        const uint32_t groups = u32(f, sub + 12);
        for (uint32_t i = 0; i < groups && i < 100000; ++i) {
            const uint64_t g = sub + 16 + uint64_t(i) * 12;
            const uint32_t s = u32(f, g), e = u32(f, g + 4);
            if (code >= s && code <= e) return u32(f, g + 8) + (code - s);
        }
    }
    return 0;
}
}  // namespace

bool PS_TTOpenOutlines(const uint8_t* data, uint32_t size, PsTTOutlineFont* f) {
    *f = PsTTOutlineFont{};
    // Set before the first read, since u16 and u32 check against f->size.
    f->data = data;
    f->size = size;
    if (!data || size < 12) return false;
    const uint16_t tables = u16(f, 4);
    uint32_t head = 0, maxp = 0, cmap = 0, hhea = 0;
    for (uint32_t i = 0; i < tables; ++i) {
        const uint64_t rec = 12 + uint64_t(i) * 16;
        if (rec + 16 > size) return false;
        const uint32_t off = u32(f, rec + 8), len = u32(f, rec + 12);
        // A table that runs past the data counts as absent rather than failing the font; the four
        // required ones are tested after the loop.
        if (uint64_t(off) + len > size) continue;
        if (!std::memcmp(data + rec, "head", 4)) head = off;
        else if (!std::memcmp(data + rec, "maxp", 4)) maxp = off;
        else if (!std::memcmp(data + rec, "cmap", 4)) cmap = off;
        else if (!std::memcmp(data + rec, "loca", 4)) f->loca = off, f->locaLength = len;
        else if (!std::memcmp(data + rec, "glyf", 4)) f->glyf = off, f->glyfLength = len;
        else if (!std::memcmp(data + rec, "hmtx", 4)) f->hmtx = off;
        else if (!std::memcmp(data + rec, "hhea", 4)) hhea = off;
    }
    if (!head || !maxp || !f->loca || !f->glyf) return false;
    f->unitsPerEm = u16(f, head + 18);
    if (f->unitsPerEm < 16 || f->unitsPerEm > 16384) f->unitsPerEm = 1000;
    f->locFormat = s16(f, head + 50);
    f->numGlyphs = u16(f, maxp + 4);
    const uint32_t perGlyph = f->locFormat == 0 ? 2 : 4;
    // Keeps the glyph count within loca, which needs one entry more than there are glyphs: 200
    // bytes of short entries allow 99 glyphs.
    if (f->locaLength / perGlyph < uint32_t(f->numGlyphs) + 1)
        f->numGlyphs = f->locaLength / perGlyph > 0 ? int32_t(f->locaLength / perGlyph) - 1 : 0;
    if (hhea) f->numHMetrics = u16(f, hhea + 34);
    if (cmap) {
        const uint16_t n = u16(f, cmap + 2);
        for (uint32_t i = 0; i < n && i < 64; ++i) {
            const uint64_t rec = cmap + 4 + uint64_t(i) * 8;
            const uint16_t platform = u16(f, rec), encoding = u16(f, rec + 2);
            const uint32_t off = u32(f, rec + 4);
            if (uint64_t(cmap) + off + 4 > size) continue;
            // Encodings 1 and 10 share one slot, and for each slot the last matching record wins.
            if (platform == 3 && encoding == 0) f->cmap30 = cmap + off;
            else if (platform == 3 && (encoding == 1 || encoding == 10)) f->cmap31 = cmap + off;
            else if (platform == 1 && encoding == 0) f->cmap10 = cmap + off;
        }
    }
    return f->numGlyphs > 0;
}

int32_t PS_TTGlyphIndex(const PsTTOutlineFont* f, uint32_t code, int which) {
    const uint32_t sub = which == 0 ? f->cmap30 : which == 1 ? f->cmap31 : f->cmap10;
    return int32_t(cmapLookup(f, sub, code));
}

// True with empty vectors is a glyph without marks, such as a space; false is one that cannot be
// read, and then points emitted before the failure are removed.
bool PS_TTGlyphOutline(const PsTTOutlineFont* f, int32_t gid, std::vector<float>& xy, std::vector<uint8_t>& kinds) {
    xy.clear();
    kinds.clear();
    Sink s{&xy, &kinds};
    const double id[6] = {1, 0, 0, 1, 0, 0};
    if (!outline(f, gid, id, s, 0)) {
        xy.clear();
        kinds.clear();
        return false;
    }
    return true;
}

int32_t PS_TTAdvance(const PsTTOutlineFont* f, int32_t gid) {
    if (!f->hmtx || f->numHMetrics == 0) return -1;
    // Glyphs past the last full record share its advance: with 10 records, glyph 50 reads record
    // 9.
    const int32_t i = gid < f->numHMetrics ? gid : f->numHMetrics - 1;
    return u16(f, f->hmtx + uint64_t(i) * 4);
}
