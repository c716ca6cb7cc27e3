// The Cadra font reader: stroke fonts of Cadra drawings (big-endian, in three kinds, the
// Kanji kind by JIS rows), strokes as polylines or splines of shortened floats.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_cadra.h"
#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/type1/fnt_glyph_outline.h"

namespace vx::fnt {

namespace {

// Reads stroke fonts from disk as they are needed. AddFile notes only path and kind, LoadPages
// fills pages of glyph offsets on first use, and the strokes are read at those offsets when a
// glyph is measured or drawn. Outline turns strokes into an outline in the caller's buffer and
// caches it for low codes; GlyphOutline scales that outline and DrawGlyph draws it. Metrics
// reports the pages and widths through the caller's proc. The rest of the program reaches all this
// through the table from CadraReaderOps.
constexpr int32_t kCacheCodes = 257;
constexpr int16_t kNoGlyphWidth = 1540, kEmptyWidth = 4280;
constexpr size_t kGlyphReadBytes = 65536;
constexpr int32_t kSplineSamples = 21;

struct CodePage {
    // The code with its low byte cleared; that low byte is the index into offsets.
    uint32_t base;
    uint32_t offsets[256];   // 0: none
};

struct CadraRecord {
    uint8_t kind = kCadra;
    int32_t fileKind = 1;
    std::string path;
    char display[FNT_NAME_SIZE] = {};
    uint32_t hash = 0;
    int32_t row = -1;
    bool haveSize = false;
    SizeRecord size{};
    bool loaded = false;
    std::vector<CodePage> pages;   // newest first
    // Finished outlines of codes 0 to 256; an empty entry means none has been kept yet.
    std::vector<uint8_t> cache[kCacheCodes];
};

struct CadraReader {
    FontPool* pool = nullptr;
    std::vector<std::unique_ptr<CadraRecord>> records;
    // One buffer shared by all fonts of the reader: the next glyph overwrites it, so an outline
    // must be used up before another is asked for.
    LazyBytes<kOutlineBytes> outline;
};

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
// The file keeps only the upper 16 bits of an IEEE float, so 0x3F80 is 1.0 and 0x3F00 is 0.5.
// Infinity and NaN read as 0, which keeps them out of the spline and the widths.
double HalfFloat(uint16_t high) {
    const uint32_t bits = uint32_t(high) << 16;
    float f;
    memcpy(&f, &bits, 4);
    return std::isfinite(f) ? double(f) : 0.0;
}
int32_t Clamp32(double v) {
    if (!(v == v)) return 0;
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : int32_t(v);
}

// Reads at most n bytes at the offset; the count read.
size_t ReadAt(const std::string& path, uint64_t offset, uint8_t* out, size_t n) {
    // The file is opened for each read, so a record holds no open handle, and a file that has gone
    // away reads as nothing.
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    size_t got = 0;
    // fseek takes a long, so a larger offset is turned away before the cast.
    if (offset <= uint64_t(LONG_MAX) && fseek(f, long(offset), SEEK_SET) == 0) got = fread(out, 1, n, f);
    fclose(f);
    return got;
}

CodePage& PageFor(CadraRecord* f, uint32_t code) {
    const uint32_t base = code & ~0xFFu;
    for (CodePage& p : f->pages)
        if (p.base == base) return p;
    CodePage p{};
    p.base = base;
    // Inserting moves the pages, so a reference from an earlier call must not be used after this
    // one.
    f->pages.insert(f->pages.begin(), p);
    return f->pages.front();
}

// Table entries count from the start of the glyph data, so that start is added to get a place in
// the file; an entry of 0 means no glyph and is passed over. A table cut short still gives its
// complete entries, and only a read of nothing fails.
bool LoadPages(CadraRecord* f) {
    if (f->loaded) return true;
    f->pages.clear();
    if (f->fileKind == 3) {
        // 96 rows of 96 entries of 4 bytes; row 0 is not used.
        std::vector<uint8_t> t(36864);
        const size_t got = ReadAt(f->path, 512, t.data(), t.size());
        if (got == 0) return false;
        for (int32_t r = 1; r <= 95; ++r)
            for (int32_t c = 0; c < 96; ++c) {
                // Row and cell are the JIS bytes less 32. Row 16, cell 1 lies at byte 6148 of the
                // table and stands for JIS 0x30 0x21, which is Shift-JIS 0x889F, entry 0x9F of
                // page 0x8800.
                const size_t at = size_t(r * 96 + c) * 4;
                if (at + 4 > got) continue;
                const uint32_t e = Be32(&t[at]);
                if (e == 0) continue;
                const uint16_t code = CadraShiftJis(r + 32, c + 32);
                PageFor(f, code).offsets[code & 0xFF] = uint32_t(std::min<uint64_t>(uint64_t(e) + 512, UINT32_MAX));
            }
    } else {
        uint8_t t[1280];
        const uint32_t at = f->fileKind == 2 ? 8 : 0, data = f->fileKind == 2 ? 1288 : 1024;
        const size_t got = ReadAt(f->path, at, t, sizeof t);
        if (got == 0) return false;
        for (uint32_t code = 0; code < 256 && code * 4 + 4 <= got; ++code) {
            const uint32_t e = Be32(&t[code * 4]);
            if (e == 0) continue;
            // The sum is made in 64 bits and capped, so a huge entry cannot wrap round to a small
            // offset or to 0, which would mean no glyph.
            PageFor(f, code).offsets[code] = uint32_t(std::min<uint64_t>(uint64_t(e) + data, UINT32_MAX));
        }
    }
    // Set only on success, so a failed load is tried again by the next call.
    f->loaded = true;
    return true;
}

uint32_t OffsetOf(const CadraRecord* f, uint32_t code) {
    for (const CodePage& p : f->pages)
        if (p.base == (code & ~0xFFu)) return p.offsets[code & 0xFF];
    return 0;
}

// The strokes of a glyph: kind and points (font units, y turned).
struct Stroke {
    // 7 is a curve through CadraCurvePoints; Outline takes other kinds as polylines.
    uint8_t kind;
    std::vector<double> xy;
};

bool ReadStrokes(const CadraRecord* f, uint32_t offset, std::vector<Stroke>* out) {
    out->clear();
    std::vector<uint8_t> b(kGlyphReadBytes);
    const size_t n = ReadAt(f->path, offset, b.data(), b.size());
    if (n < 2) return false;
    // A glyph starts with its stroke count. Each stroke has a kind byte, a byte whose upper half
    // counts the 16-bit numbers, and then the x, y pairs.
    const uint32_t count = Be16(b.data());
    size_t at = 2;
    for (uint32_t s = 0; s < count && at + 2 <= n; ++s) {
        Stroke st{b[at], {}};
        // 0x60 means 6 numbers, so 3 points; four bits allow 7 points at most. The loops stop at
        // the end of the data, so a stroke that is cut off keeps its complete points.
        const int32_t points = (b[at + 1] >> 4) / 2;
        at += 2;
        for (int32_t k = 0; k < points && at + 4 <= n; ++k, at += 4) {
            st.xy.push_back(HalfFloat(Be16(&b[at])));
            st.xy.push_back(-HalfFloat(Be16(&b[at + 2])));
        }
        out->push_back(std::move(st));
    }
    return true;
}

// Returns the bytes used in out, or 0 when there is no outline to give: the strokes cannot be
// read, they have no points, or the cached outline is larger than capacity.
int32_t Outline(CadraRecord* f, uint32_t code, uint32_t offset, uint8_t* out, int32_t capacity) {
    const bool cacheable = code < uint32_t(kCacheCodes);
    if (cacheable && !f->cache[code].empty()) {
        if (int32_t(f->cache[code].size()) > capacity) return 0;
        memcpy(out, f->cache[code].data(), f->cache[code].size());
        return int32_t(f->cache[code].size());
    }
    std::vector<Stroke> strokes;
    if (!ReadStrokes(f, offset, &strokes)) return 0;
    int32_t at = 0;
    std::vector<int32_t> xy;
    for (const Stroke& s : strokes) {
        xy.clear();
        if (s.kind == 7) {
            const std::vector<double> p = CadraCurvePoints(s.xy);
            // Makes 16.16 fixed-point numbers at 10000 to the font unit: 0.5 becomes 5000 * 65536
            // = 327680000. Curve samples are first cut to whole ten-thousandths, while the
            // polyline points below keep their fraction. Clamp32 holds values from about 3.2768
            // units upwards at the 32-bit limit.
            for (size_t k = 0; k < p.size(); ++k) xy.push_back(Clamp32(std::trunc(p[k] * 10000.0) * 65536.0));
        } else {
            for (double v : s.xy) xy.push_back(Clamp32(v * 10000.0 * 65536.0));
        }
        if (!xy.empty()) at = ReaderPutStroke(out, capacity, at, xy.data(), int32_t(xy.size() / 2));
    }
    // An empty outline is not stored, since an empty cache entry already means that none is there.
    if (at > 0 && cacheable) f->cache[code].assign(out, out + at);
    return at;
}

int16_t GlyphWidth(const CadraRecord* f, uint32_t offset) {
    std::vector<Stroke> strokes;
    if (!ReadStrokes(f, offset, &strokes) || strokes.empty()) return kEmptyWidth;
    // Both start at 0, so the origin is part of the extent. Strokes from x 0.25 to 0.5 reach from
    // 0 to 5000, and with the added tenth the width is 5500.
    double lo = 0, hi = 0;
    for (const Stroke& s : strokes) {
        std::vector<double> p;
        // Only kinds 7 and 8 count towards the width; another kind leaves p empty.
        if (s.kind == 7) p = CadraCurvePoints(s.xy);
        else if (s.kind == 8) p = s.xy;
        for (size_t k = 0; k < p.size(); k += 2) {
            const double x = p[k] * 10000.0;
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    const double w = std::trunc((hi - lo) * 1.1);
    return int16_t(std::clamp(w, -32768.0, 32767.0));
}

// Second derivatives of one coordinate of the spline; clamped ends take their slope.
std::vector<double> SecondDerivatives(const std::vector<double>& s, const std::vector<double>& v, bool clampStart,
                                      double slopeStart, bool clampEnd, double slopeEnd) {
    // Sets up the equations of a cubic spline over the parameter s: a, b and c are the three
    // diagonals, d the right side, and the result is one second derivative per knot. An end that
    // is not clamped keeps its row of 0, 1, 0, 0, so its second derivative is 0. Needs at least
    // two knots, which CadraCurvePoints has checked.
    const size_t n = s.size();
    std::vector<double> a(n, 0), b(n, 1), c(n, 0), d(n, 0);
    auto h = [&](size_t i) { return s[i + 1] - s[i]; };
    // Two knots in the same place give a span of length 0, whose slope is taken as 0 to avoid the
    // division.
    auto slope = [&](size_t i) { return h(i) != 0 ? (v[i + 1] - v[i]) / h(i) : 0.0; };
    if (clampStart) b[0] = 2 * h(0), c[0] = h(0), d[0] = 6 * (slope(0) - slopeStart);
    // Each inner row makes the first derivatives of the two spans agree at their common knot.
    for (size_t i = 1; i + 1 < n; ++i) {
        a[i] = h(i - 1);
        b[i] = 2 * (h(i - 1) + h(i));
        c[i] = h(i);
        d[i] = 6 * (slope(i) - slope(i - 1));
    }
    if (clampEnd) a[n - 1] = h(n - 2), b[n - 1] = 2 * h(n - 2), d[n - 1] = 6 * (slopeEnd - slope(n - 2));
    // Forward elimination and back substitution.
    for (size_t i = 1; i < n; ++i) {
        // Spans of length 0 can leave a zero on the diagonal; the row is then not used for
        // elimination, and the back substitution gives its knot 0.
        if (b[i - 1] == 0) continue;
        const double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        d[i] -= m * d[i - 1];
    }
    std::vector<double> M(n, 0);
    for (size_t i = n; i-- > 0;) {
        const double num = d[i] - (i + 1 < n ? c[i] * M[i + 1] : 0.0);
        M[i] = b[i] != 0 ? num / b[i] : 0.0;
    }
    return M;
}

} // namespace

std::vector<double> CadraCurvePoints(const std::vector<double>& xy) {
    std::vector<double> out;
    const size_t n = xy.size() / 2;
    std::vector<double> kx, ky;
    // Points 0, 3, 6 and so on are knots; of those between, only the second point and the last but
    // one matter, as the directions at the ends. Seven points give three knots, two spans and 42
    // samples.
    for (size_t i = 0; i < n; i += 3) kx.push_back(xy[2 * i]), ky.push_back(xy[2 * i + 1]);
    const size_t K = kx.size();
    if (K < 2 || n < 2) return out;
    std::vector<double> s(K, 0.0);
    // The parameter is the length of the chords added up, so it never decreases, and it stays the
    // same over coinciding knots.
    for (size_t i = 1; i < K; ++i) s[i] = s[i - 1] + std::hypot(kx[i] - kx[i - 1], ky[i] - ky[i - 1]);
    auto unit = [](double dx, double dy, double* tx, double* ty) {
        const double l = std::hypot(dx, dy);
        *tx = l > 0 ? dx / l : 0.0;
        *ty = l > 0 ? dy / l : 0.0;
    };
    double sx, sy, ex, ey;
    const double d0x = xy[2] - xy[0], d0y = xy[3] - xy[1];
    const double d1x = xy[2 * (n - 2)] - xy[2 * (n - 1)], d1y = xy[2 * (n - 2) + 1] - xy[2 * (n - 1) + 1];
    unit(d0x, d0y, &sx, &sy);
    unit(d1x, d1y, &ex, &ey);
    // The difference ran from the last point back into the curve; turned round, it follows the
    // curve like the one at the start.
    ex = -ex, ey = -ey;
    // With a single span the unit slopes are scaled, coordinate by coordinate, by three times the
    // neighbouring point's offset over the chord. A chord of 0 leaves them as they are.
    if (K == 2) {
        const double chord = std::hypot(kx[1] - kx[0], ky[1] - ky[0]);
        if (chord > 0) {
            sx *= 3 * std::fabs(d0x) / chord, sy *= 3 * std::fabs(d0y) / chord;
            ex *= 3 * std::fabs(d1x) / chord, ey *= 3 * std::fabs(d1y) / chord;
        }
    }
    // A neighbouring point that coincides with its end has no direction, and the spline is then
    // left free at that end.
    const bool clampStart = sx != 0 || sy != 0, clampEnd = ex != 0 || ey != 0;
    const std::vector<double> mx = SecondDerivatives(s, kx, clampStart, sx, clampEnd, ex);
    const std::vector<double> my = SecondDerivatives(s, ky, clampStart, sy, clampEnd, ey);
    for (size_t i = 0; i + 1 < K; ++i) {
        const double h = s[i + 1] - s[i];
        for (int32_t k = 0; k < kSplineSamples; ++k) {
            // k runs from 0 to 20, so a span gives both of its knots, and an inner knot appears
            // twice in a row.
            const double t = ((20 - k) * s[i] + k * s[i + 1]) / 20.0;
            // A span without length repeats its knot, which keeps the 21 samples and avoids
            // dividing by h.
            if (h <= 0) {
                out.push_back(kx[i]);
                out.push_back(ky[i]);
                continue;
            }
            const double A = s[i + 1] - t, B = t - s[i];
            auto value = [&](const std::vector<double>& v, const std::vector<double>& M) {
                // At the start of the span B is 0 and A is h, so the terms in M cancel and the
                // value is the knot itself; the far end works the same way.
                return M[i] * A * A * A / (6 * h) + M[i + 1] * B * B * B / (6 * h) + (v[i] / h - M[i] * h / 6) * A +
                       (v[i + 1] / h - M[i + 1] * h / 6) * B;
            };
            out.push_back(value(kx, mx));
            out.push_back(value(ky, my));
        }
    }
    return out;
}

uint16_t CadraShiftJis(int32_t j1, int32_t j2) {
    // Row 32 is not double-byte: its cells are the plain codes 32 to 126.
    if (j1 == 32) return j2 >= 32 && j2 <= 126 ? uint16_t(j2) : 0;
    if (j1 < 33 || j1 > 127 || j2 < 33 || j2 > 127) return 0;
    // Two rows share a lead byte, the odd one with the lower trail bytes and the even one with the
    // upper. JIS 0x21 0x21 gives 129 and 64, or 0x8140. The lead jumps from 0x9F to 0xE0, over the
    // range of single-byte codes, and the trail leaves out 0x7F.
    int32_t lead = (j1 - 33) / 2 + 129;
    if (lead >= 160) lead += 64;
    int32_t trail = j2 + (j1 % 2 ? 31 : 125);
    if (trail > 126) ++trail;
    return uint16_t((lead << 8 | (trail & 0xFF)) & 0xFFFF);
}

namespace {

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) CadraReader;
    if (r) r->pool = pool;
    return r;
}

void Destroy(void* reader) { delete static_cast<CadraReader*>(reader); }

// Kind 3 is known by its opening letters. The others have no such mark, so four table entries from
// byte 8 on are compared, and a nonzero one must be larger than the one before it; the leading
// bytes must fit as well. The entries end at byte 24, hence the least length.
int32_t Sniff(FILE*, const char* headText, int32_t length) {
    if (!headText || length < 24) return 0;
    const auto* h = reinterpret_cast<const uint8_t*>(headText);
    if (strncasecmp(headText, "KF000", 5) == 0) return 1;
    uint32_t v[4];
    for (int32_t i = 0; i < 4; ++i) v[i] = Be32(h + 8 + 4 * i);
    for (int32_t i = 0; i < 3; ++i)
        if (v[i + 1] != 0 && v[i + 1] <= v[i]) return 0;
    if (h[0] != 0) return 0;
    return (h[1] == 0 && h[6] == 0 && h[7] == 1) || (h[1] == 0 && h[2] == 0 && h[3] == 0) ? 1 : 0;
}

void AddFile(void* reader, const FLR_FileSpec* spec) {
    auto* r = static_cast<CadraReader*>(reader);
    char full[FLR_FULLNAME_SIZE + 4];
    if (!r || !ReaderFilePath(spec, full)) return;
    uint8_t head[8] = {};
    auto rec = std::make_unique<CadraRecord>();
    rec->path = full;
    // A file with fewer than 8 bytes is left out without a word, as the kind cannot be told.
    if (ReadAt(rec->path, 0, head, sizeof head) < sizeof head) return;
    // EnumGlyphs chooses the kind in the same way; the two must stay in step, because LoadPages
    // takes the place and layout of the table from it.
    rec->fileKind = memcmp(head, "KF000", 5) == 0 ? 3 : head[7] == 1 ? 2 : 1;
    snprintf(rec->display, sizeof rec->display, "%.74s - Cadra", spec->name);
    // Hashes the shown name, so the suffix is part of what is hashed.
    rec->hash = FontNameHash(rec->display);
    r->records.push_back(std::move(rec));
}

const char* Face(void*, void* record) { return static_cast<CadraRecord*>(record)->display; }

int32_t Metrics(void* record, MetricsProc proc, void* c) {
    auto* f = static_cast<CadraRecord*>(record);
    if (!f || !proc || !LoadPages(f)) return -1;
    PutTag(proc, c, 10);
    PutTag8(proc, c, 59, kCadra);
    PutTag(proc, c, 65);
    bool kanji = false;
    for (const CodePage& p : f->pages) {
        int16_t widths[256];
        // GlyphWidth opens the file for each glyph, so a call costs one read per glyph in the
        // font. Codes without a glyph get a width too, because a page is reported as a full range
        // of 256.
        for (int32_t k = 0; k < 256; ++k) widths[k] = p.offsets[k] ? GlyphWidth(f, p.offsets[k]) : kNoGlyphWidth;
        const bool fixed = std::all_of(std::begin(widths), std::end(widths), [&](int16_t w) { return w == widths[0]; });
        // A page whose widths are all equal is reported as fixed, but its 256 widths are sent in
        // either case.
        PutTag(proc, c, fixed ? FNT_GROUP_FIXED : FNT_GROUP_PROPORTIONAL);
        PutTagCode(proc, c, 78, p.base);
        PutTagCode(proc, c, 79, p.base + 255);
        proc(c, 80, widths, int32_t(sizeof widths));
        // A page under a Shift-JIS lead byte, 0x81 to 0x9F or 0xE0 to 0xEF, makes the whole font
        // report charset 128 below.
        kanji = kanji || (p.base >= 0x8100 && p.base <= 0x9F00) || (p.base >= 0xE000 && p.base <= 0xEF00);
    }
    PutTag16(proc, c, 75, kNoGlyphWidth);
    PutTag16(proc, c, 67, 2160);
    PutTag16(proc, c, 68, 2160);
    PutTag16(proc, c, 69, 0);
    PutTag16(proc, c, 70, 540);
    PutTag16(proc, c, 71, 0);
    PutTag(proc, c, 66);
    PutMatchTag(proc, c);
    PutTag8(proc, c, 53, kanji ? 128 : 0);
    PutTag(proc, c, 11);
    return 0;
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) { return Metrics(record, proc, c); }

int32_t QueryRow(void* reader, void* record) { return ReaderRecordRow<CadraReader, CadraRecord>(reader, record, Metrics); }

// These codes stay blank when they have no outline, where others can get the missing-glyph
// outline.
bool Silent(uint32_t code) { return ReaderSilentCode(code) || code == 17; }

uint32_t Lookup(const CadraRecord* f, uint16_t code, uint8_t charset) {
    // A glyph stored under the code itself wins; the mapped code is tried only when there is none.
    uint32_t o = OffsetOf(f, code);
    if (o == 0) {
        uint16_t mapped = code;
        if (FNT_MapSpecialChar(&mapped, charset, nullptr) == 0 && mapped != code) o = OffsetOf(f, mapped);
    }
    return o;
}

int32_t GlyphOutline(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t charset, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t* missing, int32_t) {
    auto* r = static_cast<CadraReader*>(reader);
    auto* f = static_cast<CadraRecord*>(record);
    if (!r || !f || !LoadPages(f)) return -1;
    // Comes before size and haveSize are read below. The result is not tested here, since haveSize
    // decides whether the size is handed on.
    QueryRow(r, f);
    const uint32_t offset = Lookup(f, code, charset);
    if (offset == 0) return -1;
    int32_t n = Outline(f, code, offset, r->outline.data(), kOutlineBytes);
    // The missing-glyph outline is used only if the caller asks for it through missing, and only
    // for a code that has an offset but gave no outline; a code without an offset has already
    // returned -1.
    if (n == 0 && missing && *missing && !Silent(code))
        n = MissingGlyphOutline(f->haveSize ? &f->size : nullptr, r->outline.data());
    if (n <= 0) return -1;
    return ReaderScaledOutlinePoints(r->outline.data(), n, matrix, height, f->size, dx, dy, points, pointCount, counts,
                                     contourCount);
}

void* BindDevice(void* reader, void* record, const FontSpec*, double height, const GlyphMatrix* matrix, void*,
                 void*) {
    return ReaderBindRecord<CadraReader, CadraRecord>(reader, record, height, matrix, QueryRow);
}

int32_t DrawGlyph(void* reader, void* device, const FontInfoRow*, void* gui, int32_t x, int32_t y, uint8_t charset,
                  uint16_t code, int32_t, void*) {
    auto* r = static_cast<CadraReader*>(reader);
    auto* b = static_cast<ReaderBinding*>(device);
    if (!r || !b) return -1;
    auto* f = static_cast<CadraRecord*>(b->record);
    if (!LoadPages(f)) return -1;
    const uint32_t offset = Lookup(f, code, charset);
    // Here a code without an offset goes on to the missing-glyph outline, unlike in GlyphOutline,
    // and a code that stays blank returns 0 and not an error.
    int32_t n = offset ? Outline(f, code, offset, r->outline.data(), kOutlineBytes) : 0;
    if (n == 0 && !Silent(code)) n = MissingGlyphOutline(&b->size, r->outline.data());
    if (n <= 0) return 0;
    return ReaderDrawOutline(gui, r->outline.data(), n, b->matrix, x, y, false);
}

int32_t EnumGlyphs(const FLR_FileSpec* spec, int32_t first, int32_t last, double height, FNT_GlyphProc proc,
                   void* context) {
    char full[FLR_FULLNAME_SIZE + 4];
    if (!ReaderFilePath(spec, full)) return -1;
    // A record of its own for this call, so no reader is needed and the cached outlines go when it
    // returns.
    CadraRecord f;
    f.path = full;
    uint8_t head[8] = {};
    if (ReadAt(f.path, 0, head, sizeof head) < sizeof head) return -1;
    f.fileKind = memcmp(head, "KF000", 5) == 0 ? 3 : head[7] == 1 ? 2 : 1;
    if (!LoadPages(&f)) return -1;
    ReaderGlyphEnum e(height);
    ReaderEnumPages(f.pages, first, last, e, proc, context, [&](uint32_t code, uint32_t offset) {
        return Outline(&f, code, offset, e.outline.data(), kEnumOutlineBytes);
    });
    return 0;
}

} // namespace

const FontReaderOps* CadraReaderOps() {
    // Static, so the returned address stays good for the whole run; operations not named here keep
    // their default values.
    static const FontReaderOps ops{.create = Create, .destroy = Destroy, .sniff = Sniff, .addFile = AddFile,
                                   .enumFamilies = ReaderEnumRecordFamilies<CadraReader, 0x70002>,
                                   .isEmpty = ReaderIsEmpty<CadraReader>, .findFont = ReaderFindFont<CadraReader>,
                                   .faceName = Face, .queryRow = QueryRow, .enumMetrics = EnumMetrics,
                                   .glyphOutline = GlyphOutline, .bindDevice = BindDevice,
                                   .releaseDevice = ReaderReleaseBinding, .drawGlyph = DrawGlyph,
                                   .enumGlyphs = EnumGlyphs};
    return &ops;
}

} // namespace vx::fnt
