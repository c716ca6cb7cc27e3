// The Hershey font reader: stroke fonts of the Hershey text format found in the font
// folders, and the built-in last-resort font that exists without any file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_hershey.h"
#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/type1/fnt_glyph_outline.h"

namespace vx::fnt {

namespace {

// Lines are read in pieces of at most this many bytes, a longer line going on as the next piece.
constexpr int32_t kLineBytes = 129, kDataColumn = 8, kMaxGlyphs = 256;
// 224 slots. Codes above 256, possible up to 287 with 256 glyphs, are read from the file each
// time.
constexpr uint32_t kCacheFirst = 33, kCacheLast = 256;
// One glyph's lines are read in one block of this size: data past it are cut.
constexpr size_t kGlyphReadBytes = 8192;
constexpr int32_t kComponentBytes = 16384 * 4;

// Extents in the font's own units, measured from the baseline. Ascent and descent start at 0 and
// only grow, so neither is ever negative.
struct GlyphMeasure {
    int16_t width = 0, ascent = 0, descent = 0;
};

// One font, either a file or the built-in one, which has no path, offsets or measures. A file's
// record starts with a path and name only; LoadOffsets fills the tables when the font is first
// needed.
struct HersheyRecord {
    uint8_t kind = kHershey;
    bool builtin = false;
    std::string path;
    char display[FNT_NAME_SIZE] = {};
    uint32_t hash = 0;
    int32_t row = -1;
    bool haveSize = false;
    SizeRecord size{};
    bool loaded = false;
    // Code 65 is at index 33. The value is the file position of the glyph's margins, and measures
    // has an entry at the same index.
    std::vector<uint32_t> offsets;   // code 32 + index
    std::vector<GlyphMeasure> measures;
    // An empty slot means not cached yet; outlines without data are never stored.
    std::vector<uint8_t> cache[kCacheLast - kCacheFirst + 1];
    // With 95 glyph lines this gives 126. With none it gives 31, below the first code, so the
    // range test in Outline refuses everything.
    int32_t Last() const { return builtin ? 126 : 31 + int32_t(offsets.size()); }
};

// The buffers are shared by all fonts of the reader, so each glyph overwrites the one before.
// Component is separate because Compose builds a part there while the finished parts already stand
// in outline.
struct HersheyReader {
    FontPool* pool = nullptr;
    std::vector<std::unique_ptr<HersheyRecord>> records;   // oldest first; searched newest first
    HersheyRecord builtin;
    LazyBytes<kOutlineBytes> outline;
    LazyBytes<kComponentBytes> component;
};

// The pieces of lines, from a block in memory: each up to and with its LF, at most
// kLineBytes (the first at most `first`).
struct Pieces {
    const char* p;
    size_t n, at = 0;
    int32_t limit;
    bool Next(const char** s, int32_t* len) {
        if (at >= n) return false;
        const size_t most = std::min(n - at, size_t(limit));
        // Only the first piece may have another limit, as ReadGlyphData begins in the middle of a
        // line.
        limit = kLineBytes;
        const void* lf = memchr(p + at, '\n', most);
        const size_t take = lf ? size_t(static_cast<const char*>(lf) - (p + at)) + 1 : most;
        *s = p + at;
        *len = int32_t(take);
        at += take;
        return true;
    }
};

// Drops one LF and then one CR, so both line-end styles give the same length.
int32_t Stripped(const char* s, int32_t n) {
    if (n > 0 && s[n - 1] == '\n') --n;
    if (n > 0 && s[n - 1] == '\r') --n;
    return n;
}

// The points of pairs (c, r), pen-up pairs skipped: ascent and descent.
void MeasurePairs(const char* s, int32_t n, int32_t L, GlyphMeasure& m) {
    // A lone last byte has no partner and is ignored.
    for (int32_t i = 0; i + 1 < n; i += 2) {
        if (s[i] == ' ' && s[i + 1] == 'R') continue;
        // 94 is the baseline and y grows downwards: 'R' (82) gives -12, an ascent of 12, and 'e'
        // (101) gives 7, a descent of 7.
        const int32_t y = uint8_t(s[i + 1]) - 94;
        (void)L;
        m.ascent = int16_t(std::max<int32_t>(m.ascent, -y));
        m.descent = int16_t(std::max<int32_t>(m.descent, y));
    }
}

// Reads the whole file once: the data offset and the measures of every glyph line.
bool LoadOffsets(HersheyRecord* f) {
    // Repeated calls cost nothing once loaded. A file that fails to open leaves loaded false, so
    // the next call tries again.
    if (f->builtin || f->loaded) return true;
    FILE* file = fopen(f->path.c_str(), "rb");
    if (!file) return false;
    f->offsets.clear();
    f->measures.clear();
    std::vector<char> block(1 << 16);
    // Holds the bytes not yet split into lines, so a line crossing two blocks is seen whole.
    std::string carry;
    uint64_t base = 0;   // file position of carry's first byte
    bool measuring = false;
    int32_t L = 0;
    // Handles one piece of a line, at being its file position. A glyph line starts a new entry;
    // other pieces extend the measures of the last glyph while measuring is set.
    auto line = [&](const char* s, int32_t n, uint64_t at) {
        const int32_t m = Stripped(s, n);
        if (HersheyGlyphLine(s, m)) {
            measuring = false;
            // Measuring is already off here, so the continuation lines of a surplus glyph do not
            // widen the last glyph kept.
            if (int32_t(f->offsets.size()) >= kMaxGlyphs) return;
            // A line shorter than eight bytes points to its own end instead of into the next line.
            const int32_t col = std::min(kDataColumn, m);
            f->offsets.push_back(uint32_t(std::min<uint64_t>(at + uint64_t(col), UINT32_MAX)));
            GlyphMeasure g;
            // Both margins must be present, else the measures stay 0. Margins 'J' (74) and 'Z'
            // (90) give a width of 16.
            if (m >= kDataColumn + 2) {
                L = uint8_t(s[kDataColumn]);
                g.width = int16_t(uint8_t(s[kDataColumn + 1]) - L);
                MeasurePairs(s + kDataColumn + 2, m - kDataColumn - 2, L, g);
            }
            // Pushed even when the line is too short, to keep measures and offsets in step.
            f->measures.push_back(g);
            measuring = true;
            return;
        }
        if (!measuring) return;
        // A line starting with a space that is no glyph line ends the measuring of this glyph.
        if (m > 0 && s[0] == ' ') {
            measuring = false;
            return;
        }
        MeasurePairs(s, m, L, f->measures.back());
    };
    size_t got;
    while ((got = fread(block.data(), 1, block.size(), file)) > 0) {
        carry.append(block.data(), got);
        size_t at = 0;
        for (;;) {
            const size_t most = std::min(carry.size() - at, size_t(kLineBytes));
            const void* lf = memchr(carry.data() + at, '\n', most);
            // Fewer than 129 bytes without an LF may be the start of a line that the next block
            // completes. With 129 at hand the piece is cut anyway.
            if (!lf && most < size_t(kLineBytes)) break;   // wait for more bytes
            const size_t take = lf ? size_t(static_cast<const char*>(lf) - (carry.data() + at)) + 1 : most;
            line(carry.data() + at, int32_t(take), base + at);
            at += take;
        }
        // Base moves by the same amount as the text removed; otherwise the offsets stored from the
        // next block would be wrong.
        carry.erase(0, at);
        base += at;
    }
    // The last line may lack its LF, and the loop above leaves it here.
    if (!carry.empty()) line(carry.data(), int32_t(carry.size()), base);
    fclose(file);
    f->loaded = true;
    return true;
}

// The glyph data of a file glyph: the rest of its line and the lines up to the next glyph line.
std::string ReadGlyphData(const HersheyRecord* f, int32_t index) {
    std::string data;
    FILE* file = fopen(f->path.c_str(), "rb");
    if (!file) return data;
    std::vector<char> block(kGlyphReadBytes);
    size_t n = 0;
    if (fseek(file, long(f->offsets[size_t(index)]), SEEK_SET) == 0) n = fread(block.data(), 1, block.size(), file);
    fclose(file);
    // The read starts at column 8, so the first piece is limited to 121 bytes. Long lines are then
    // cut at the same places as in LoadOffsets.
    Pieces p{block.data(), n, 0, kLineBytes - kDataColumn};
    const char* s;
    int32_t len;
    bool firstPiece = true;
    while (p.Next(&s, &len)) {
        const int32_t m = Stripped(s, len);
        // The first piece is exempt: it starts after the number columns, and its data could happen
        // to look like a glyph line.
        if (!firstPiece && HersheyGlyphLine(s, m)) break;
        firstPiece = false;
        data.append(s, size_t(m));
    }
    return data;
}

// Glyph data into strokes of open contours; the outline's length.
int32_t ParseGlyph(const char* d, size_t n, uint8_t* out, int32_t capacity) {
    // The first two bytes are the margins; without them there is nothing to draw.
    if (n < 2) return 0;
    const int32_t L = uint8_t(d[0]);
    std::vector<int32_t> xy;
    int32_t at = 0;
    // Ends the current stroke. A pen-up with no points before it writes nothing.
    auto flush = [&] {
        if (!xy.empty()) at = ReaderPutStroke(out, capacity, at, xy.data(), int32_t(xy.size() / 2));
        xy.clear();
    };
    for (size_t i = 2; i + 1 < n; i += 2) {
        if (d[i] == ' ' && d[i + 1] == 'R') {
            flush();
            continue;
        }
        // Outline coordinates are 16.16 fixed point, with x counted from the left margin: margin
        // 'J' (74) and byte 'S' (83) give 9 * 65536 = 589824.
        xy.push_back((uint8_t(d[i]) - L) * 65536);
        xy.push_back((uint8_t(d[i + 1]) - 94) * 65536);
    }
    // The last stroke has no pen-up after it, so it is written here.
    flush();
    return at;
}

int32_t Outline(HersheyRecord* f, uint16_t code, uint8_t charset, const SizeRecord* S, uint8_t* out,
                int32_t capacity, uint8_t* component);

// The fi and fl ligatures: components narrowed by the matrix and moved by the offset.
int32_t Compose(HersheyRecord* f, const uint8_t* text, const SizeRecord* S, uint8_t* out, int32_t capacity,
                uint8_t* component) {
    // Without S there is no average width for offsets, and without component no place to build a
    // part. The null component also ends recursion, as the call to Outline below passes one.
    if (!S || !component) return 0;
    GlyphMatrix m;
    MatrixIdentity(&m, 65536);
    int32_t offset = 0, length = 0;
    // The text is a row of operator and value pairs ended by a NUL in either place; at most 32
    // pairs are used.
    for (int32_t i = 0; text[i] && text[i + 1] && i < 64; i += 2) {
        const uint8_t op = text[i], v = text[i + 1];
        if (op == ' ') {
            const int32_t n = Outline(f, v, 0, S, component, kComponentBytes, nullptr);
            if (n > 0) {
                TransformOutline(component, uint32_t(n), &m, offset, 0);
                const int32_t at = AppendOutline(out, length, capacity, component, n);
                // A part that does not fit is left out and the length so far kept.
                if (at >= 0) length = at;
            }
            // Scale and offset hold for one part only, so the next starts from the identity again.
            MatrixIdentity(&m, 65536);
            offset = 0;
        } else if (op == '!') {
            // The value is signed sixteenths: 12 turns 65536 into 49152, three quarters of the
            // width. Repeated scales multiply.
            m.a = int32_t(int64_t(m.a) * int8_t(v) / 16);
        } else if (op == '#' || op == '$') {
            // Sixteenths of the average width: 8 with an average of 20 moves the part by 10 units,
            // or 655360. A negative value moves it left, and a later offset replaces an earlier
            // one.
            offset = int32_t(int64_t(int8_t(v)) * S->averageWidth * 65536 / 16);
        }
    }
    return length;
}

// Returns the length written to out, 0 when there is no glyph. For a file font LoadOffsets must
// have run, because Last() depends on the offsets.
int32_t Outline(HersheyRecord* f, uint16_t code, uint8_t charset, const SizeRecord* S, uint8_t* out,
                int32_t capacity, uint8_t* component) {
    const uint8_t* composition = nullptr;
    // May change the code or hand back a composition, so it must run before the range test and the
    // cache lookup.
    if (FNT_MapSpecialChar(&code, charset, &composition) != 0) return 0;
    if (composition) return Compose(f, composition, S, out, capacity, component);
    if (f->builtin) {
        const char* t = HersheyBuiltinText(code);
        return t ? ParseGlyph(t, strlen(t), out, capacity) : 0;
    }
    if (code < 32 || int32_t(code) > f->Last()) return 0;
    const bool cacheable = code >= kCacheFirst && code <= kCacheLast;
    if (cacheable && !f->cache[code - kCacheFirst].empty()) {
        const std::vector<uint8_t>& c = f->cache[code - kCacheFirst];
        // The cached outline may have been made for a larger buffer; it is refused whole, never
        // cut.
        if (int32_t(c.size()) > capacity) return 0;
        memcpy(out, c.data(), c.size());
        return int32_t(c.size());
    }
    const std::string data = ReadGlyphData(f, code - 32);
    const int32_t n = ParseGlyph(data.data(), data.size(), out, capacity);
    // Failures are not cached, so a glyph that could not be read is tried again at the next
    // request.
    if (n > 0 && cacheable) f->cache[code - kCacheFirst].assign(out, out + n);
    return n;
}

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) HersheyReader;
    if (!r) return nullptr;
    r->pool = pool;
    r->builtin.builtin = true;
    // Keeps the built-in record from being taken for an unread file; its path is empty.
    r->builtin.loaded = true;
    snprintf(r->builtin.display, sizeof r->builtin.display, "%s", kHersheyBuiltinName);
    r->builtin.hash = FontNameHash(r->builtin.display);
    return r;
}

void Destroy(void* reader) { delete static_cast<HersheyReader*>(reader); }

int32_t Sniff(FILE*, const char* head, int32_t) { return head && strstr(head, "1JZ") ? 1 : 0; }

// Only notes the path and name, without opening the file here.
void AddFile(void* reader, const FLR_FileSpec* spec) {
    auto* r = static_cast<HersheyReader*>(reader);
    char full[FLR_FULLNAME_SIZE + 4];
    if (!r || !ReaderFilePath(spec, full)) return;
    auto rec = std::make_unique<HersheyRecord>();
    rec->path = full;
    snprintf(rec->display, sizeof rec->display, "%.83s", spec->name);
    // Hashed from display, after the cut to 83 characters, so that hash and stored name agree.
    rec->hash = FontNameHash(rec->display);
    r->records.push_back(std::move(rec));
}

int32_t EnumFamilies(void* reader, FamilyProc proc, void* context) {
    auto* r = static_cast<HersheyReader*>(reader);
    if (!r || !proc) return 0;
    // File fonts come first. A non-zero result means stop, and the built-in font is then not
    // offered.
    if (ReaderEnumFamilies(r->records, proc, context, 0x20002)) return 0;
    uint8_t lf[60];
    ReaderLogFont(lf, r->builtin.display, 0);
    proc(lf, 0x20002, context);
    return 0;
}

int32_t IsEmpty(void*) { return 0; }   // the built-in font is always there

void* Find(void* reader, const char* name, uint8_t) {
    auto* r = static_cast<HersheyReader*>(reader);
    if (!r || !name) return nullptr;
    // Compared before the records, so a file of the same name cannot take the place of the
    // built-in font.
    if (strcmp(name, kHersheyBuiltinName) == 0) return &r->builtin;
    return ReaderFindRecord(r->records, name);
}

const char* Face(void*, void* record) { return static_cast<HersheyRecord*>(record)->display; }

// Null for a code the file has no glyph line for: 'X' (88) needs at least 57 of them, 'j' (106) at
// least 75.
const GlyphMeasure* MeasureOf(const HersheyRecord* f, int32_t code) {
    const int32_t i = code - 32;
    return i >= 0 && i < int32_t(f->measures.size()) ? &f->measures[size_t(i)] : nullptr;
}

// Reports the metrics as a series of tags to proc. Returns -1, before any tag is sent, when the
// file cannot be opened.
int32_t Metrics(void* record, MetricsProc proc, void* c) {
    auto* f = static_cast<HersheyRecord*>(record);
    if (!f || !proc) return -1;
    if (!LoadOffsets(f)) return -1;
    std::vector<int16_t> widths;
    // These values serve the built-in font as they stand, with a height of 38 + 10 = 48. The
    // branch for files replaces all five.
    int32_t missing = 30, ascent = 38, descent = 10, external = 9, internal = 0;
    if (f->builtin) {
        widths.assign(95, 30);
    } else {
        // The file must still open: its glyphs are read from it.
        FILE* probe = fopen(f->path.c_str(), "rb");
        if (!probe) return -1;
        fclose(probe);
        ascent = 0;
        // The ascent is that of the tallest glyph, whereas the descent below is taken from 'j'
        // alone.
        for (const GlyphMeasure& m : f->measures) {
            widths.push_back(m.width);
            ascent = std::max<int32_t>(ascent, m.ascent);
        }
        // Stands in for an absent 'X' or 'j', making the values derived from it 0.
        const GlyphMeasure none;
        const GlyphMeasure* X = MeasureOf(f, 'X');
        const GlyphMeasure* j = MeasureOf(f, 'j');
        if (!X) X = &none;
        descent = (j ? j : &none)->descent;
        missing = X->width;
        // If 'X' rises 12 and the tallest glyph 16, external is 3 and internal 4.
        external = X->ascent / 4;
        internal = ascent - X->ascent;
    }
    // With no widths all_of is true without calling the lambda, so widths[0] is not touched and
    // the font counts as fixed.
    const bool fixed = std::all_of(widths.begin(), widths.end(), [&](int16_t w) { return w == widths[0]; });
    PutTag(proc, c, 10);
    PutTag8(proc, c, 59, kHershey);
    PutTag8(proc, c, 53, 0);
    PutTag(proc, c, 65);
    PutTag(proc, c, fixed ? FNT_GROUP_FIXED : FNT_GROUP_PROPORTIONAL);
    PutTagCode(proc, c, 78, 32);
    PutTagCode(proc, c, 79, uint32_t(f->Last()));
    // The length is in bytes: the built-in font's 95 widths give 190.
    proc(c, 80, widths.empty() ? nullptr : widths.data(), int32_t(widths.size() * sizeof(int16_t)));
    PutTag16(proc, c, 75, missing);
    PutTag16(proc, c, 67, ascent + descent);
    PutTag16(proc, c, 68, ascent);
    PutTag16(proc, c, 69, descent);
    PutTag16(proc, c, 70, external);
    PutTag16(proc, c, 71, internal);
    PutTag(proc, c, 66);
    PutMatchTag(proc, c);
    PutTag(proc, c, 11);
    return 0;
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) { return Metrics(record, proc, c); }

int32_t QueryRow(void* reader, void* record) { return ReaderRecordRow<HersheyReader, HersheyRecord>(reader, record, Metrics); }

int32_t GlyphOutline(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t charset, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t* missing, int32_t) {
    auto* r = static_cast<HersheyReader*>(reader);
    auto* f = static_cast<HersheyRecord*>(record);
    if (!r || !f) return -1;
    // Outline checks codes against the offsets, so they are loaded first. A failure is not tested:
    // no code is then in range and Outline returns 0.
    LoadOffsets(f);
    QueryRow(r, f);
    const SizeRecord* S = f->haveSize ? &f->size : nullptr;
    SizeRecord none{};
    // With no size known an all-zero record is passed, which makes the offsets of composed glyphs
    // 0 while their parts are still drawn.
    int32_t n = Outline(f, code, charset, S ? S : &none, r->outline.data(), kOutlineBytes, r->component.data());
    // The replacement glyph is used only if the caller's *missing is non-zero on entry and the
    // code is not one meant to show nothing.
    if (n == 0 && missing && *missing && !ReaderSilentCode(code)) n = MissingGlyphOutline(S, r->outline.data());
    if (n <= 0) return -1;
    return ReaderScaledOutlinePoints(r->outline.data(), n, matrix, height, f->size, dx, dy, points, pointCount, counts,
                                     contourCount);
}

void* BindDevice(void* reader, void* record, const FontSpec*, double height, const GlyphMatrix* matrix, void*,
                 void*) {
    return ReaderBindRecord<HersheyReader, HersheyRecord>(reader, record, height, matrix, QueryRow);
}

int32_t DrawGlyph(void* reader, void* device, const FontInfoRow*, void* gui, int32_t x, int32_t y, uint8_t charset,
                  uint16_t code, int32_t, void*) {
    auto* r = static_cast<HersheyReader*>(reader);
    auto* b = static_cast<ReaderBinding*>(device);
    if (!r || !b) return -1;
    auto* f = static_cast<HersheyRecord*>(b->record);
    LoadOffsets(f);
    int32_t n = Outline(f, code, charset, &b->size, r->outline.data(), kOutlineBytes, r->component.data());
    // Unlike GlyphOutline, drawing needs no request from the caller to show the replacement glyph.
    if (n == 0 && !ReaderSilentCode(code)) n = MissingGlyphOutline(&b->size, r->outline.data());
    // Nothing to draw is a success here; -1 is kept for a missing reader or binding.
    if (n <= 0) return 0;
    return ReaderDrawOutline(gui, r->outline.data(), n, b->matrix, x, y, false);
}

// Works on a file directly, with a temporary record that no reader knows, so the cache and offsets
// go when it returns.
int32_t EnumGlyphs(const FLR_FileSpec* spec, int32_t first, int32_t last, double height, FNT_GlyphProc proc,
                   void* context) {
    char full[FLR_FULLNAME_SIZE + 4];
    if (!ReaderFilePath(spec, full)) return -1;
    HersheyRecord f;
    f.path = full;
    if (!LoadOffsets(&f)) return -1;
    ReaderGlyphEnum e(height);
    // Clamped to the codes the file has; a range wholly outside gives no calls and still returns
    // 0.
    for (int32_t code = std::max(first, 32); code <= std::min(last, f.Last()); ++code) {
        // Null size and component make composed ligatures come out with length 0.
        const int32_t n = Outline(&f, uint16_t(code), 1, nullptr, e.outline.data(), kEnumOutlineBytes, nullptr);
        // A true result from Give ends the enumeration early.
        if (e.Give(n, code, 64, proc, context)) break;
    }
    return 0;
}

} // namespace

const FontReaderOps* HersheyReaderOps() {
    static const FontReaderOps ops{.create = Create, .destroy = Destroy, .sniff = Sniff, .addFile = AddFile,
                                   .enumFamilies = EnumFamilies, .isEmpty = IsEmpty, .findFont = Find,
                                   .faceName = Face, .queryRow = QueryRow, .enumMetrics = EnumMetrics,
                                   .glyphOutline = GlyphOutline, .bindDevice = BindDevice,
                                   .releaseDevice = ReaderReleaseBinding, .drawGlyph = DrawGlyph,
                                   .enumGlyphs = EnumGlyphs};
    return &ops;
}

} // namespace vx::fnt
