// The ME10 font reader: plain-text stroke fonts whose characters are polylines on an
// integer grid, indexed once and read on demand; a font whose "O" is drawn with closed
// strokes is an outline font and is filled when drawn.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_me10.h"
#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/type1/fnt_glyph_outline.h"

namespace vx::fnt {

namespace {

// Turns a font file into a record and its characters, on demand, into outlines. AddFile reads the
// head line, then scans the text once for the byte offset and width of each code; the text itself
// is dropped. QueryRow builds the record's row through Metrics and sets the size that scaling
// needs, so it runs before a glyph is scaled. A glyph goes from Lookup (code to offset) through
// Outline (file to strokes to contour bytes) to points or to drawing. Both paths share the
// reader's one outline buffer, so an outline must be used up before the next is built.
constexpr int32_t kLineBytes = 129;
// Both ends are included, so a record has 256 - 33 + 1 = 224 cache slots, indexed by code - 33.
constexpr uint32_t kCacheFirst = 33, kCacheLast = 256;
// The most bytes read for one character; strokes that lie further from its offset are not seen.
constexpr size_t kGlyphReadBytes = 16384;

// Covers 256 codes that share their upper bits: code 0x4142 is entry 0x42 of the page whose base
// is 0x4100.
struct CodePage {
    uint32_t base;
    // An offset points just past the code on the character's line, so it cannot be 0 for a real
    // entry.
    uint32_t offsets[256];   // 0: no data
    int16_t widths[256];
};

// One font file. It keeps the path and not the text, so the file must stay in place for glyphs to
// be read later.
struct Me10Record {
    uint8_t kind = kMe10;
    std::string path;
    char display[FNT_NAME_SIZE] = {};
    // Length of the display name before its first dot, or 0 when there is no dot or the name
    // begins with one.
    int32_t dot = 0;
    uint32_t hash = 0, hashBase = 0;
    // -1 until the row is built; ReaderQueryRow takes any value from 0 up as already done.
    int32_t row = -1;
    bool haveSize = false;
    // Zeros until haveSize is set, and ReaderScaledMatrix then falls back to a factor of one.
    SizeRecord size{};
    int32_t descent = 0, ascent = 0, width = 0;
    bool indexed = false, outlineFont = false;
    std::vector<CodePage> pages;   // newest first
    // Outlines in font units, before any matrix is applied; an empty slot means not built yet.
    std::vector<uint8_t> cache[kCacheLast - kCacheFirst + 1];
};

struct Me10Reader {
    FontPool* pool = nullptr;
    // Each record is held by pointer, so the addresses given out by Find stay good when the vector
    // grows.
    std::vector<std::unique_ptr<Me10Record>> records;   // oldest first; searched newest first
    LazyBytes<kOutlineBytes> outline;
};

// Pieces of lines as a text reader of 129 characters gives them, from a block in memory.
struct Lines {
    // The text is borrowed and need not end in a zero; the block must outlive the pieces handed
    // out.
    const char* p;
    size_t n, at = 0;
    bool Next(const char** s, int32_t* len, size_t* start = nullptr) {
        if (at >= n) return false;
        // A line longer than 129 characters comes out as several pieces, and every caller treats
        // each piece as a line of its own.
        const size_t most = std::min(n - at, size_t(kLineBytes));
        const void* lf = memchr(p + at, '\n', most);
        const size_t take = lf ? size_t(static_cast<const char*>(lf) - (p + at)) + 1 : most;
        *s = p + at;
        if (start) *start = at;
        int32_t m = int32_t(take);
        // The line feed, then a carriage return before it, are left out of the length but still
        // counted in at, so start remains a true byte offset in the block.
        if (m > 0 && (*s)[m - 1] == '\n') --m;
        if (m > 0 && (*s)[m - 1] == '\r') --m;
        *len = m;
        at += take;
        return true;
    }
};

// False only when the file cannot be opened. A failed seek or an offset past the end gives true
// with no bytes, which callers see as a character without strokes.
bool ReadFile(const std::string& path, std::vector<char>& out, long offset = 0, size_t most = SIZE_MAX) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    if (offset > 0 && fseek(f, offset, SEEK_SET) != 0) {
        fclose(f);
        return true;
    }
    char buf[65536];
    size_t got;
    // The request shrinks to what is left of most, so out never grows past it; a read error simply
    // ends the data.
    while (out.size() < most && (got = fread(buf, 1, std::min(sizeof buf, most - out.size()), f)) > 0)
        out.insert(out.end(), buf, buf + got);
    fclose(f);
    return true;
}

// Tabs count as text here. A blank line gives n, so callers test the result against n before they
// use it as an index.
int32_t FirstNonSpace(const char* s, int32_t n) {
    int32_t i = 0;
    while (i < n && s[i] == ' ') ++i;
    return i;
}

bool Quote(char c) { return c == '\'' || c == '"'; }

// The integer at the text, as a C reader takes it (0 when none).
int32_t IntegerAt(const char* s, int32_t n) {
    // The text is part of a line with no terminator, so up to 23 characters are copied to give
    // strtol one. A length of zero or less yields 0.
    char buf[24];
    const int32_t m = std::min<int32_t>(n, int32_t(sizeof buf) - 1);
    memcpy(buf, s, size_t(std::max(m, 0)));
    buf[std::max(m, 0)] = 0;
    const long v = strtol(buf, nullptr, 10);
    // Clamped to 16 bits so that the later casts of widths to int16_t cannot wrap: 40000 becomes
    // 32767.
    return int32_t(std::clamp<long>(v, -32768, 32767));
}

// Whether a line ends the lines of a character (glyph and outline test).
bool EndsGlyph(const char* s, int32_t n) {
    // Leading spaces are allowed for both marks here, while CharacterLine accepts a parenthesis in
    // the first column only.
    const int32_t i = FirstNonSpace(s, n);
    return i < n && (Quote(s[i]) || s[i] == '(');
}
// Whether a line ends the lines read for the width.
bool EndsWidth(const char* s, int32_t n) { return n == 0 || Quote(s[0]) || s[0] == '('; }

// A character line: its code and where its data begin; false for other lines.
bool CharacterLine(const char* s, int32_t n, uint32_t* code, int32_t* data) {
    const int32_t i = FirstNonSpace(s, n);
    if (i < n && Quote(s[i])) {
        // A lone quote at the end of the line names no character.
        if (i + 1 >= n) return false;
        const uint8_t c1 = uint8_t(s[i + 1]);
        int32_t d;
        // Two characters between the quotes make a double-byte code, high byte first. The test
        // looks at the second one, so a quote can itself be the character: three quotes in a row
        // give code 39.
        if (i + 2 < n && !Quote(s[i + 2])) {
            *code = uint32_t(c1) * 256 + uint8_t(s[i + 2]);
            d = i + 4;
        } else {
            *code = c1;
            // Past the opening quote, the character and the closing quote: in "'A' 12" the data
            // starts at index 4, after the space is skipped too.
            d = i + 3;
        }
        // A line cut short right after its code puts the data at the line end; the strokes then
        // come from the lines below.
        d = std::min(d, n);
        while (d < n && s[d] == ' ') ++d;
        *data = d;
        return true;
    }
    // The numeric form takes its code from the sixth character on: "(abc 65) 12" gives code 65 and
    // data at index 9. Negative or missing numbers give 0.
    if (n > 0 && s[0] == '(') {
        *code = uint32_t(n > 5 ? std::max(0, IntegerAt(s + 5, n - 5)) : 0) & 0xFFFF;
        const void* close = memchr(s, ')', size_t(n));
        int32_t d = close ? int32_t(static_cast<const char*>(close) - s) + 1 : n;
        while (d < n && s[d] == ' ') ++d;
        *data = d;
        return true;
    }
    return false;
}

// The width a line gives: the token before its first " {", else its last token.
bool LineWidth(const char* s, int32_t n, int32_t* width) {
    // In "12 {0,0" the brace is found at index 2 and the token before it gives 12; in "0,0 5,7 }
    // 12" there is no " {", and the last token gives 12.
    int32_t end = -1;
    for (int32_t i = 0; i + 1 < n; ++i)
        if (s[i] == ' ' && s[i + 1] == '{') {
            end = i;
            break;
        }
    if (end < 0) {
        end = n;
        while (end > 0 && s[end - 1] == ' ') --end;
    } else {
        while (end > 0 && s[end - 1] == ' ') --end;
    }
    // Nothing stands before the brace, or the line is blank: the caller keeps the width it had.
    if (end <= 0) return false;
    int32_t start = end;
    while (start > 0 && s[start - 1] != ' ') --start;
    *width = IntegerAt(s + start, end - start);
    return true;
}

// Finds the page of a code or adds one whose 256 widths all start at the given default. Adding
// goes to the front and moves the other pages, so a page reference held from before the call must
// not be used after it.
CodePage& PageFor(Me10Record* f, uint32_t code, int16_t width) {
    const uint32_t base = code & ~0xFFu;
    for (CodePage& p : f->pages)
        if (p.base == base) return p;
    CodePage p{};
    p.base = base;
    std::fill(std::begin(p.widths), std::end(p.widths), width);
    f->pages.insert(f->pages.begin(), p);
    return f->pages.front();
}

// Strokes of a character's data: points collected, BREAK ending a stroke.
struct Strokes {
    // Starts with one empty stroke so that list.back() is valid from the first point on.
    // Coordinates are stored as x, y pairs.
    std::vector<std::vector<int32_t>> list = std::vector<std::vector<int32_t>>(1);
    bool sawBreak = false;
    // Can be called for line after line: a stroke left open at the end of one line goes on in the
    // next.
    void Line(const char* s, int32_t n, int32_t from) {
        int32_t i = from;
        while (i < n) {
            while (i < n && (s[i] == ' ' || s[i] == '{' || s[i] == '}')) ++i;
            if (i >= n) break;
            int32_t e = i;
            while (e < n && s[e] != ' ' && s[e] != '{' && s[e] != '}') ++e;
            if (e - i == 5 && memcmp(s + i, "BREAK", 5) == 0) {
                sawBreak = true;
                // Repeated or leading breaks add no empty strokes, but a final one leaves an empty
                // stroke at the end, which users of the list skip.
                if (!list.back().empty()) list.emplace_back();
                i = e;
                continue;
            }
            // The comma is looked for in the rest of the line. In "0,0 5,7 } 12" the points (0,0)
            // and (5,7) are stored, then the trailing 12 finds no comma and ends the line.
            const void* comma = memchr(s + i, ',', size_t(n - i));
            if (!comma) break;   // no point, and none after it on this line
            const int32_t x = IntegerAt(s + i, n - i);
            const int32_t c = int32_t(static_cast<const char*>(comma) - s) + 1;
            const int32_t y = IntegerAt(s + c, n - c);
            list.back().push_back(x);
            list.back().push_back(y);
            const void* space = memchr(s + c, ' ', size_t(n - c));
            i = space ? int32_t(static_cast<const char*>(space) - s) + 1 : n;
        }
    }
};

// Reads a character afresh from the file; an unreadable file gives the same single empty stroke as
// a character with no points.
Strokes ReadStrokes(const Me10Record* f, uint32_t offset) {
    Strokes st;
    std::vector<char> block;
    if (!ReadFile(f->path, block, long(offset), kGlyphReadBytes)) return st;
    Lines lines{block.data(), block.size()};
    const char* s;
    int32_t n;
    bool first = true;
    while (lines.Next(&s, &n)) {
        // The first piece starts in the middle of the character's own line, so it is taken
        // whatever it begins with; later ones end the data when they open another character.
        if (!first && EndsGlyph(s, n)) break;
        first = false;
        st.Line(s, n, 0);
    }
    return st;
}

// The record's width must be known before this runs, as it is the default for codes whose lines
// give none.
void BuildIndex(Me10Record* f, const std::vector<char>& text, bool skipHead) {
    f->pages.clear();
    // The page of codes 0 to 255 exists even when the file defines none of them, so Metrics has at
    // least one group to report.
    PageFor(f, 0, int16_t(f->width));
    Lines lines{text.data(), text.size()};
    const char* s;
    int32_t n;
    size_t start;
    int32_t lineNo = 0;
    CodePage* widthPage = nullptr;
    uint32_t widthCode = 0;
    while (lines.Next(&s, &n, &start)) {
        ++lineNo;
        // The two head lines are skipped as pieces of at most 129 characters, the same measure
        // Sniff uses.
        if (skipHead && lineNo <= 2) continue;
        uint32_t code;
        int32_t data;
        if (CharacterLine(s, n, &code, &data)) {
            CodePage& p = PageFor(f, code, int16_t(f->width));
            // A code defined twice keeps its last data, and its width starts again from the
            // default.
            p.offsets[code & 0xFF] = uint32_t(std::min<size_t>(start + size_t(data), UINT32_MAX));
            p.widths[code & 0xFF] = int16_t(f->width);
            // This pointer lives until the next character line, the one place in the loop where a
            // page can be added and the vector moved.
            widthPage = &p;
            widthCode = code & 0xFF;
            int32_t w;
            if (LineWidth(s + data, n - data, &w)) p.widths[widthCode] = int16_t(w);
            continue;
        }
        if (!widthPage) continue;
        if (EndsWidth(s, n)) {
            widthPage = nullptr;
            continue;
        }
        int32_t w;
        // Each following line may replace the width, so the last one that has a token wins, until
        // an empty line or a new mark in the first column.
        if (LineWidth(s, n, &w)) widthPage->widths[widthCode] = int16_t(w);
    }
    f->indexed = true;
}

const CodePage* PageOf(const Me10Record* f, uint32_t code) {
    for (const CodePage& p : f->pages)
        if (p.base == (code & ~0xFFu)) return &p;
    return nullptr;
}

// 0 stands both for a page that does not exist and for a code without data.
uint32_t OffsetOf(const Me10Record* f, uint32_t code) {
    const CodePage* p = PageOf(f, code);
    return p ? p->offsets[code & 0xFF] : 0;
}

// Builds the outline in font units and returns its length, or 0 when there are no strokes or
// nothing fits. The code is just the cache key; the data comes from offset, which may belong to
// the mapped code.
int32_t Outline(Me10Record* f, uint32_t code, uint32_t offset, uint8_t* out, int32_t capacity) {
    const bool cacheable = code >= kCacheFirst && code <= kCacheLast;
    if (cacheable && !f->cache[code - kCacheFirst].empty()) {
        const std::vector<uint8_t>& c = f->cache[code - kCacheFirst];
        if (int32_t(c.size()) > capacity) return 0;
        memcpy(out, c.data(), c.size());
        return int32_t(c.size());
    }
    Strokes st = ReadStrokes(f, offset);
    int32_t at = 0;
    for (std::vector<int32_t>& xy : st.list) {
        if (xy.empty()) continue;
        auto fixed = [](int64_t v) { return int32_t(std::clamp<int64_t>(v * 65536, INT32_MIN, INT32_MAX)); };
        for (size_t k = 0; k < xy.size(); k += 2) {
            xy[k] = fixed(xy[k]);
            // The grid's y grows upward and the outline's downward, with grid row descent at 0:
            // with descent 5, y = 20 becomes -15, stored as -983040 in 16.16.
            xy[k + 1] = fixed(int64_t(f->descent) - xy[k + 1]);
        }
        // A stroke that does not fit leaves the length as it was, so it is dropped whole and a
        // shorter one after it may still go in.
        at = ReaderPutStroke(out, capacity, at, xy.data(), int32_t(xy.size() / 2));
    }
    // Copied now, because callers transform the buffer in place afterwards. An empty result is not
    // kept, so the file is read again next time.
    if (at > 0 && cacheable) f->cache[code - kCacheFirst].assign(out, out + at);
    return at;
}

// Line 1: the name between the first two quotes, then " D A W".
void ReadHead(Me10Record* f, const char* s, int32_t n) {
    const void* q1 = memchr(s, '\'', size_t(n));
    const void* q2 = q1 ? memchr(static_cast<const char*>(q1) + 1, '\'', size_t(s + n - static_cast<const char*>(q1) - 1))
                        : nullptr;
    // Without two quotes the name stays empty and the three sizes stay 0.
    if (!q2) return;
    const char* a = static_cast<const char*>(q1) + 1;
    const char* b = static_cast<const char*>(q2);
    snprintf(f->display, sizeof f->display, "%.*s", int(std::min<ptrdiff_t>(b - a, FNT_NAME_SIZE - 1)), a);
    int32_t values[3] = {0, 0, 0};
    const char* p = b + 1;
    // "'abc.def' 5 20 12" gives descent 5, ascent 20 and width 12; values missing at the end
    // remain 0.
    for (int32_t k = 0; k < 3; ++k) {
        if (p >= s + n || *p != ' ') break;
        ++p;
        values[k] = IntegerAt(p, int32_t(s + n - p));
        while (p < s + n && *p != ' ') ++p;
    }
    f->descent = values[0];
    f->ascent = values[1];
    f->width = values[2];
}

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) Me10Reader;
    if (r) r->pool = pool;
    return r;
}

// Frees the records too, so record pointers from Find and bindings that hold them must no longer
// be used.
void Destroy(void* reader) { delete static_cast<Me10Reader*>(reader); }

// The head text must end in a zero; it is tested first to spare reading the file, which is then
// read from its current position.
int32_t Sniff(FILE* file, const char* head, int32_t) {
    if (!file || !head || !strstr(head, "DEFINE_FONT")) return 0;
    char line1[kLineBytes + 1] = {}, line2[kLineBytes + 1] = {};
    if (!fgets(line1, sizeof line1, file) || !fgets(line2, sizeof line2, file)) return 0;
    return strstr(line1, "DEFINE_FONT") && strstr(line2, "CHAR_LAYOUT") ? 1 : 0;
}

void AddFile(void* reader, const FLR_FileSpec* spec) {
    auto* r = static_cast<Me10Reader*>(reader);
    char full[FLR_FULLNAME_SIZE + 4];
    if (!r || !ReaderFilePath(spec, full)) return;
    auto rec = std::make_unique<Me10Record>();
    rec->path = full;
    std::vector<char> text;
    if (!ReadFile(rec->path, text)) return;
    Lines lines{text.data(), text.size()};
    const char* s;
    int32_t n;
    // Must come before BuildIndex, which takes its default width from the head line.
    if (lines.Next(&s, &n)) ReadHead(rec.get(), s, n);
    BuildIndex(rec.get(), text, true);
    const char* dot = strchr(rec->display, '.');
    rec->dot = dot ? int32_t(dot - rec->display) : 0;
    rec->hash = FontNameHash(rec->display);
    if (dot) {
        const std::string base(rec->display, size_t(rec->dot));
        rec->hashBase = FontNameHash(base.c_str());
    }
    // Judged from raw grid points: every stroke must end where it began, and the data must hold at
    // least one BREAK. A font without an "O" stays a stroke font.
    if (const uint32_t o = OffsetOf(rec.get(), 'O')) {
        Strokes st = ReadStrokes(rec.get(), o);
        bool closed = true;
        for (const std::vector<int32_t>& xy : st.list)
            if (!xy.empty() && (xy[0] != xy[xy.size() - 2] || xy[1] != xy.back())) closed = false;
        rec->outlineFont = st.sawBreak && closed;
    }
    r->records.push_back(std::move(rec));
}

// Matches the whole display name or the part before its first dot, letter case aside: "ABC" finds
// "abc.def". The hash rules out most records before any text is compared, and of equal names the
// one added last wins.
void* Find(void* reader, const char* name, uint8_t) {
    auto* r = static_cast<Me10Reader*>(reader);
    if (!r || !name) return nullptr;
    const uint32_t h = FontNameHash(name);
    for (size_t i = r->records.size(); i-- > 0;) {
        Me10Record* f = r->records[i].get();
        if (f->hash == h && strcasecmp(f->display, name) == 0) return f;
        if (f->dot > 0 && f->hashBase == h && strlen(name) == size_t(f->dot) &&
            strncasecmp(f->display, name, size_t(f->dot)) == 0)
            return f;
    }
    return nullptr;
}

const char* Face(void*, void* record) { return static_cast<Me10Record*>(record)->display; }

// Describes the font as a run of tags: a head, then a group for each code page, then the sizes.
int32_t Metrics(void* record, MetricsProc proc, void* c) {
    auto* f = static_cast<Me10Record*>(record);
    if (!f || !proc) return -1;
    // The index alone could answer, but a font whose file has gone could draw nothing, so it is
    // refused here.
    FILE* probe = fopen(f->path.c_str(), "rb");
    if (!probe) return -1;
    fclose(probe);
    PutTag(proc, c, 10);
    PutTag8(proc, c, 59, kMe10);
    PutTag(proc, c, 65);
    bool big = false;
    for (const CodePage& p : f->pages) {
        // One width unlike the first makes the page proportional, and codes without data count
        // with their default width.
        const bool fixed = std::all_of(std::begin(p.widths), std::end(p.widths), [&](int16_t w) { return w == p.widths[0]; });
        PutTag(proc, c, fixed ? FNT_GROUP_FIXED : FNT_GROUP_PROPORTIONAL);
        PutTagCode(proc, c, 78, p.base);
        PutTagCode(proc, c, 79, p.base + 255);
        proc(c, 80, p.widths, int32_t(sizeof p.widths));
        big = big || p.base >= 0x8000;
    }
    PutTag16(proc, c, 75, f->width);
    PutTag16(proc, c, 67, f->ascent + f->descent);
    PutTag16(proc, c, 68, f->ascent);
    PutTag16(proc, c, 69, f->descent);
    PutTag16(proc, c, 70, f->ascent / 4);
    PutTag16(proc, c, 71, 0);
    PutTag(proc, c, 66);
    PutMatchTag(proc, c);
    PutTag8(proc, c, 53, big ? 128 : 0);
    PutTag(proc, c, 11);
    return 0;
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) { return Metrics(record, proc, c); }

// The first success keeps row and size on the record; after a failure the row is still -1 and the
// next call tries again.
int32_t QueryRow(void* reader, void* record) { return ReaderRecordRow<Me10Reader, Me10Record>(reader, record, Metrics); }

// Tries the code itself, then its special-character mapping. The caller's code changes only when
// the mapped one has data.
uint32_t Lookup(const Me10Record* f, uint16_t* code, uint8_t charset) {
    uint32_t o = OffsetOf(f, *code);
    if (o == 0) {
        uint16_t mapped = *code;
        if (FNT_MapSpecialChar(&mapped, charset, nullptr) == 0 && mapped != *code) {
            o = OffsetOf(f, mapped);
            if (o) *code = mapped;
        }
    }
    return o;
}

int32_t GlyphOutline(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t charset, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t* missing, int32_t) {
    auto* r = static_cast<Me10Reader*>(reader);
    auto* f = static_cast<Me10Record*>(record);
    if (!r || !f) return -1;
    // Called for its effect on the record: it fills in the size used for the scaling below.
    QueryRow(r, f);
    // Lookup may replace code, while the cache and the silent-code test go by the code the caller
    // asked for.
    const uint16_t asked = code;
    const uint32_t offset = Lookup(f, &code, charset);
    // A code without data fails here; the missing-glyph box below is for one that has data but
    // yields no strokes. DrawGlyph draws the box in both cases.
    if (offset == 0) return -1;
    int32_t n = Outline(f, asked, offset, r->outline.data(), kOutlineBytes);
    if (n == 0 && missing && *missing && !ReaderSilentCode(asked))
        n = MissingGlyphOutline(f->haveSize ? &f->size : nullptr, r->outline.data());
    if (n <= 0) return -1;
    return ReaderScaledOutlinePoints(r->outline.data(), n, matrix, height, f->size, dx, dy, points, pointCount, counts,
                                     contourCount);
}

void* BindDevice(void* reader, void* record, const FontSpec* spec, double height, const GlyphMatrix* matrix, void*,
                 void*) {
    ReaderBinding* b = ReaderBindRecord<Me10Reader, Me10Record>(reader, record, height, matrix, QueryRow);
    // The row may move to another font's for the charset, while the size and matrix stay those of
    // this record.
    if (b) ReaderResolveRow(static_cast<Me10Reader*>(reader)->pool, static_cast<Me10Record*>(record)->display, spec, b);
    return b;
}

int32_t DrawGlyph(void* reader, void* device, const FontInfoRow*, void* gui, int32_t x, int32_t y, uint8_t charset,
                  uint16_t code, int32_t fill, void*) {
    auto* r = static_cast<Me10Reader*>(reader);
    auto* b = static_cast<ReaderBinding*>(device);
    if (!r || !b) return -1;
    auto* f = static_cast<Me10Record*>(b->record);
    const uint16_t asked = code;
    const uint32_t offset = Lookup(f, &code, charset);
    int32_t n = offset ? Outline(f, asked, offset, r->outline.data(), kOutlineBytes) : 0;
    if (n == 0 && !ReaderSilentCode(asked)) n = MissingGlyphOutline(&b->size, r->outline.data());
    // A silent code without strokes draws nothing and still counts as success.
    if (n <= 0) return 0;
    // Filled only when the fill argument is zero and the font is an outline font; otherwise the
    // strokes are drawn as lines.
    return ReaderDrawOutline(gui, r->outline.data(), n, b->matrix, x, y, !(fill || !f->outlineFont));
}

// Works from the file alone with a temporary record, so no reader or row is needed and the cache
// ends with the call.
int32_t EnumGlyphs(const FLR_FileSpec* spec, int32_t first, int32_t last, double height, FNT_GlyphProc proc,
                   void* context) {
    char full[FLR_FULLNAME_SIZE + 4];
    if (!ReaderFilePath(spec, full)) return -1;
    Me10Record f;
    f.path = full;
    std::vector<char> text;
    if (!ReadFile(f.path, text)) return -1;
    BuildIndex(&f, text, true);   // line 1 is not read: the grid's y = 0 is the top
    ReaderGlyphEnum e(height);
    ReaderEnumPages(f.pages, first, last, e, proc, context, [&](uint32_t code, uint32_t offset) {
        return Outline(&f, code, offset, e.outline.data(), kEnumOutlineBytes);
    });
    return 0;
}

} // namespace

// The kind is tested before outlineFont is read, so a record that carries another kind answers
// false.
bool Me10IsOutlineFont(const void* record) {
    return record && static_cast<const Me10Record*>(record)->kind == kMe10 &&
           static_cast<const Me10Record*>(record)->outlineFont;
}

// One constant table for the whole run of the program; the caller does not free it.
const FontReaderOps* Me10ReaderOps() {
    static const FontReaderOps ops{.create = Create, .destroy = Destroy, .sniff = Sniff, .addFile = AddFile,
                                   .enumFamilies = ReaderEnumRecordFamilies<Me10Reader, 0x30002>,
                                   .isEmpty = ReaderIsEmpty<Me10Reader>, .findFont = Find,
                                   .faceName = Face, .queryRow = QueryRow, .enumMetrics = EnumMetrics,
                                   .glyphOutline = GlyphOutline, .bindDevice = BindDevice,
                                   .releaseDevice = ReaderReleaseBinding, .drawGlyph = DrawGlyph,
                                   .enumGlyphs = EnumGlyphs};
    return &ops;
}

} // namespace vx::fnt
