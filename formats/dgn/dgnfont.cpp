/*
 * Finds numbered stroke fonts in a font library file, keeps them in memory and turns text into
 * runs of points for a sink. The loaded fonts, the current font and the missing marks are one
 * state shared by all functions here. dgn_MakeFontCurrent settles which font is current, loading
 * it or falling back to font 0, and dgn_StrokeText then draws in that font, so the choice has to
 * come first. Pointers handed out point into the shared list and die with dgn_FreeFonts.
 */
#include "dgnfont.h"

#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/sel.h"

#include <algorithm>
#include <cstdint>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <list>
#include <memory>
#include <new>

namespace {

struct FontList {
    // A list, because `current` and the pointers returned to callers must stay valid while further
    // fonts are pushed in front.
    std::list<DgnFont> fonts;  // newest first
    const DgnFont* current = nullptr;
    uint8_t marks[128] = {};
    std::string library;
};

FontList& fonts() {
    static FontList f;
    return f;
}

int16_t word(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
uint16_t uword(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Assembled unsigned, so a top byte of 128 or more is not shifted into the sign bit of an int.
int32_t nlong(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

struct File {
    FILE* f = nullptr;
    ~File() {
        if (f) fclose(f);
    }
    // Leaves the file position just behind the bytes read; dgn_LoadFont relies on that to read the
    // data after the header.
    bool At(int64_t pos, uint8_t* out, size_t n) {
        if (pos < 0 || fseeko(f, pos, SEEK_SET) != 0) return false;
        return fread(out, 1, n, f) == n;
    }
};

// A font record's data can hold no more than this: keeps a hostile size from asking for all memory.
constexpr int32_t kMostFontBytes = 16 << 20;
// Bounds the walk, so a directory chain that leads back into itself still ends.
constexpr int32_t kMostDirectoryBlocks = 256;
constexpr int32_t kMostSegments = 512;

}  // namespace

void dgn_SetFontLibrary(const std::string& path) { fonts().library = path; }

// In order of preference: the library set explicitly, the configured name, then FONTLIB.
// dgn_LoadFont takes the first that opens, so a path that cannot be opened falls through to the
// next.
std::vector<std::string> dgn_FontLibraryCandidates() {
    std::vector<std::string> out;
    if (!fonts().library.empty()) out.push_back(fonts().library);
    const char* system = SEL_GetSystemPath();
    const std::string folder = std::string(system ? system : "") + "/fonts/";
    if (auto* rec = static_cast<const CFG_DgnFont*>(CFG_GetDefaults(CFG_DGN_FONTS, 0))) {
        const size_t n = strnlen(rec->name, sizeof rec->name);
        if (n) out.push_back(folder + std::string(rec->name, n));
    }
    out.push_back(folder + "FONTLIB");
    return out;
}

// Gives 0x8000 when no library opens, the font is not found or memory runs out, and -1 when its
// record has a bad size or ends early. The list and the current font change only on success.
int32_t dgn_LoadFont(int32_t number) {
    File file;
    for (const std::string& name : dgn_FontLibraryCandidates())
        if ((file.f = fopen(name.c_str(), "rb"))) break;
    if (!file.f) return 0x8000;
    uint8_t block[kDgnFontDirectoryBytes];
    int64_t pos = 512;
    int32_t offset = 0;
    for (int32_t walked = 0;; ++walked) {
        if (walked >= kMostDirectoryBlocks || !file.At(pos, block, sizeof block)) return 0x8000;
        const int32_t first = word(block), last = word(block + 2);
        if (number >= first && number <= last && number - first < 256) {
            // Entries are 4 bytes each behind an 8-byte head: with first = 1, font 5 has its
            // offset at byte 8 + 4 * 4 = 24. That offset, like the link to the next block, counts
            // from the start of this block.
            offset = nlong(block + 8 + 4 * (number - first));
            break;
        }
        const int32_t next = nlong(block + 4);
        if (next == 0) return 0x8000;
        pos += next;
    }
    if (offset == 0) return 0x8000;
    const int64_t at = pos + offset;
    uint8_t h[kDgnFontHeaderBytes];
    if (!file.At(at, h, sizeof h)) return 0x8000;
    std::unique_ptr<DgnFont> font(new (std::nothrow) DgnFont());
    if (!font) return 0x8000;
    font->number = number;
    font->name.assign(reinterpret_cast<const char*>(h + 16), strnlen(reinterpret_cast<const char*>(h + 16), 80));
    font->widthFlag96 = word(h + 96);
    font->coordinateSize = word(h + 100) == 1 ? 1 : 2;
    font->penX = nlong(h + 102);
    font->penY = nlong(h + 106);
    font->units = nlong(h + 126);
    font->glyphDirectory = nlong(h + 180);
    font->widthTable = nlong(h + 184);
    font->widthFlags = uword(h + 188);
    font->flags = static_cast<uint32_t>(nlong(h + 198));
    font->totalSize = nlong(h + 202);
    // The total size includes the header, while `data` holds what follows it. Offsets from the
    // record's start therefore need the header size taken off before they index `data`.
    const int64_t bytes = int64_t{font->totalSize} - kDgnFontHeaderBytes;
    if (bytes < 0 || bytes > kMostFontBytes) return -1;
    try {
        font->data.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return 0x8000;
    }
    if (bytes > 0 && fread(font->data.data(), 1, font->data.size(), file.f) != font->data.size()) return -1;
    FontList& l = fonts();
    try {
        l.fonts.push_front(std::move(*font));
    } catch (const std::bad_alloc&) {
        return 0x8000;
    }
    l.current = &l.fonts.front();
    return 0;
}

namespace {

const DgnFont* loaded(int32_t number) {
    for (const DgnFont& f : fonts().fonts)
        if (f.number == number) return &f;
    return nullptr;
}

}  // namespace

// A result of 0 does not mean the number asked for was found: font 0, or else the newest font, may
// have become current instead.
int32_t dgn_SelectFont(int32_t number) {
    FontList& l = fonts();
    if (l.fonts.empty()) return 0x8000;
    const DgnFont* f = loaded(number);
    if (!f) f = loaded(0);
    l.current = f ? f : &l.fonts.front();
    return 0;
}

int32_t dgn_MarkFontMissing(int32_t number) {
    if (number < 0 || number > 127) return 0x8000;
    fonts().marks[number] = kDgnFontMissingMark;
    return 0;
}

// More than a query: a hit makes the font current, a marked number is met with font 0 if that is
// loaded, and a miss leaves no font current.
int32_t dgn_IsFontAvailable(int32_t number) {
    FontList& l = fonts();
    if (l.fonts.empty() || !l.current) return 0;
    if (const DgnFont* f = loaded(number)) {
        l.current = f;
        return 1;
    }
    if (number >= 0 && number <= 127 && l.marks[number] == kDgnFontMissingMark) {
        if (const DgnFont* f = loaded(0)) {
            l.current = f;
            return 1;
        }
    }
    l.current = nullptr;
    return 0;
}

void dgn_FreeFonts() {
    FontList& l = fonts();
    l.fonts.clear();
    l.current = nullptr;
}

const DgnFont* dgn_CurrentFont() { return fonts().current; }

int32_t dgn_MakeFontCurrent(int32_t font) {
    if (dgn_IsFontAvailable(font)) return dgn_SelectFont(font);
    if (dgn_LoadFont(font) == 0) return 0;
    // Font 0 by the list, not by the current font: a failed search leaves none current, and
    // asking through it would load font 0 again for every text in a font the library lacks.
    if (loaded(0)) return dgn_SelectFont(0);
    const int32_t r = dgn_LoadFont(0);
    // With font 0 loaded, the mark lets the next request for this number succeed without another
    // search of the library.
    dgn_MarkFontMissing(font);
    return r;
}

namespace {

// Glyph and width segments inside a font's data; every read is checked against it.
struct Data {
    const std::vector<uint8_t>& d;
    // Offsets are 64-bit, so the sum cannot wrap for the values formed here. A read outside the
    // data yields 0, which callers meet as an empty count or the end of a chain.
    bool Has(int64_t at, int64_t n) const { return at >= 0 && n >= 0 && at + n <= static_cast<int64_t>(d.size()); }
    int32_t Word(int64_t at) const { return Has(at, 2) ? word(d.data() + at) : 0; }
    uint32_t UWord(int64_t at) const { return Has(at, 2) ? uword(d.data() + at) : 0; }
    int32_t Coord(int64_t at, int size) const {
        if (size == 1) return Has(at, 1) ? static_cast<int8_t>(d[static_cast<size_t>(at)]) : 0;
        return Word(at);
    }
};

struct Stroker {
    const DgnFont& font;
    Data data;
    DgnTransform t;
    bool scaleOnly = false;
    DgnPointSink sink;
    void* argument;
    std::vector<DgnPoint> run;
    // A run of fewer than two points makes no line and is dropped. The array passed to the sink
    // lives only for the call, so the sink must copy what it keeps.
    void Emit() {
        if (run.size() >= 2) {
            std::vector<DgnPoint> out(run.size());
            if (t.threeD) dgn_TransformPoints3D(out.data(), run.data(), static_cast<int32_t>(run.size()), t);
            else if (scaleOnly) dgn_ScalePoints2D(out.data(), run.data(), static_cast<int32_t>(run.size()), t);
            else dgn_TransformPoints2D(out.data(), run.data(), static_cast<int32_t>(run.size()), t);
            if (sink) sink(out.data(), static_cast<int32_t>(out.size()), argument);
        }
        run.clear();
    }
    // The stroke count is the glyph's second word. Each stroke has a 4-byte head, its point count
    // in the second word, then x and y pairs: 3 points of 1-byte coordinates take 4 + 6 = 10
    // bytes.
    void Glyph(int64_t at, int32_t penX, int32_t penY) {
        const int size = font.coordinateSize;
        // The lowest x value lifts the pen: it ends the run, and its pair adds no point.
        const int32_t up = size == 1 ? -128 : -32768;
        const int32_t strokes = data.Word(at + 2);
        int64_t p = at + 4;
        for (int32_t s = 0; s < strokes && data.Has(p, 4); ++s) {
            const int32_t n = data.Word(p + 2);
            p += 4;
            if (n < 0 || !data.Has(p, int64_t{n} * 2 * size)) return;  // a stroke longer than its font
            for (int32_t i = 0; i < n; ++i, p += 2 * size) {
                const int32_t x = data.Coord(p, size), y = data.Coord(p + size, size);
                if (x == up) {
                    Emit();
                    continue;
                }
                // A pen at the coordinates' end must not wrap the glyph's points over.
                auto off = [](int32_t a, int32_t b) {
                    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} - b, INT32_MIN, INT32_MAX));
                };
                run.push_back({off(x, penX), off(y, penY), 0});
                if (run.size() >= static_cast<size_t>(kDgnFontStrokePoints)) {
                    const DgnPoint last = run.back();
                    Emit();
                    // The last point also opens the next run, so a long stroke split here shows no
                    // gap. If nothing follows, Emit drops the single point.
                    run.push_back(last);
                }
            }
            Emit();
        }
    }
};

}  // namespace

// Returns the font used, or null when none is current. Empty text, or a font whose units are 0 and
// cannot divide the size, returns the font with nothing drawn.
const DgnFont* dgn_StrokeText(const uint8_t* chars, int32_t count, double sizeX, double sizeY, const DgnTransform& text,
                              DgnPointSink sink, void* argument) {
    const DgnFont* f = fonts().current;
    if (!f) return nullptr;
    if (!chars || count <= 0 || f->units == 0) return f;
    Stroker s{*f, Data{f->data}, dgn_ScaleTransform(text, sizeX / f->units, sizeY / f->units, 1), false, sink, argument, {}};
    s.scaleOnly = !text.threeD && fabs(s.t.m[1]) < 1e-6 && fabs(s.t.m[3]) < 1e-6;
    const bool doubled = f->widthFlag96 == 0 && (f->flags & 1);
    int values = 0;
    // Each set bit among the low six stands for one value stored per character, which gives the
    // stride of the width table.
    for (int b = 0; b < 6; ++b) values += (f->widthFlags >> b) & 1;
    const int size = f->coordinateSize;
    int64_t penX = f->penX;
    const int32_t penY = f->penY;
    for (int32_t i = 0; i < count; ++i) {
        // Codes are compared signed: byte 0xE9 is looked up as -23.
        const int32_t c = static_cast<int8_t>(chars[i]);
        int64_t glyphs = int64_t{f->glyphDirectory} - kDgnFontHeaderBytes;
        int64_t widths = int64_t{f->widthTable} - kDgnFontHeaderBytes;
        // Stays the advance when no segment supplies a glyph, so such a character leaves a gap of
        // one full unit width.
        int64_t advance = f->units;
        // Width and glyph segments are walked in step, and a character needs both ranges to cover
        // it. A glyph offset of 0 means none here, and the search goes on.
        for (int32_t k = 0; k < kMostSegments && s.data.Has(widths, 6) && s.data.Has(glyphs, 6); ++k) {
            const int32_t wf = s.data.Word(widths), wl = s.data.Word(widths + 2);
            const int32_t gf = s.data.Word(glyphs), gl = s.data.Word(glyphs + 2);
            if (c >= wf && c <= wl && c >= gf && c <= gl && values > 0) {
                const uint32_t g = s.data.UWord(glyphs + 6 + 2 * int64_t{c - gf});
                if (g != 0) {
                    s.Glyph(glyphs + g, static_cast<int32_t>(penX), penY);
                    // The first of the character's values is the advance. With 2 values of 1 byte,
                    // the fourth character of a segment is read at 6 + 3 * 2 = 12.
                    advance = s.data.Coord(widths + 6 + int64_t{c - wf} * values * size, size);
                    if (doubled) advance *= 2;
                    break;
                }
            }
            const uint32_t wn = s.data.UWord(widths + 4), gn = s.data.UWord(glyphs + 4);
            if (wn == 0 || gn == 0) break;
            widths += wn;
            glyphs += gn;
        }
        // Glyph subtracts the pen from each coordinate, so lowering it moves the text forward:
        // from pen 0 and an advance of 60, x = 10 in the next glyph lands at 70.
        penX -= advance;
        if (penX < INT32_MIN || penX > INT32_MAX) break;  // a pen beyond the work range
    }
    return f;
}
