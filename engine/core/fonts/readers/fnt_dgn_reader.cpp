// The DGN font reader: the stroke fonts of DGN resource files, one face "DGN <name>" per
// named font, reached from drawings through "Dgn Font <number>" in the default remap table.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "fonts/readers/fnt_dgn_resources.h"
#include "fonts/readers/fnt_outline_reader.h"
#include "fonts/type1/fnt_glyph_outline.h"
#include "vx/cfg.h"

namespace vx::fnt {

namespace {

// The first three types are each read once per file, at resource number 1. The other four hold one
// resource per font, and the number passed to DgnSeekResource is the font's position in
// DgnFontSet::fonts, so that vector must never be reordered or compacted.
constexpr uint32_t kNames = DgnResourceType("ftNM"), kLabels = DgnResourceType("ftLB"),
                   kDefault = DgnResourceType("ftDF"), kHeader = DgnResourceType("ftHD"),
                   kChars = DgnResourceType("ftCH"), kOffsets = DgnResourceType("ftVO"),
                   kGlyphs = DgnResourceType("ftVC");
constexpr size_t kLabelMax = 255;

// Both width and offset are digested values: width is already divided by the font's divisor, and
// offset counts bytes from the start of the font's glyph item. An offset of INT32_MAX marks a
// character without glyph data, which BuildGlyph answers with an empty result.
struct DgnCharEntry {
    uint16_t code, width;
    int32_t offset;   // -1: drawn by the reader
};

// A font is usable only when both flags are set: ReadSet sets named once it has a name entry, and
// LoadFont sets loaded on its last step, so a failed load may leave some fields filled but loaded
// false. The metric fields are already divided by divisor, while xOffset and yOffset stay in file
// units because BuildGlyph adds them before dividing.
struct DgnFontEntry {
    std::string name;
    bool named = false, loaded = false;
    int32_t number = 0;
    int16_t size = 0, baseline = 0, missingWidth = 0, charWidth = 0, height = 0;
    int32_t divisor = 1, xOffset = 0, yOffset = 0;
    uint16_t defaultCode = 0;
    int32_t defaultIndex = -1;
    int16_t defaultWidth = 0;
    std::vector<DgnCharEntry> chars;
};

// defaultNumber stays -1 only when the file has no default item; a default name that matches no
// font gives 0.
struct DgnFontSet {
    int32_t defaultNumber = -1;
    std::vector<DgnFontEntry> fonts;
};

// One face of one file. Records from the same file share file and set, so the file closes when its
// last owner goes, and its read position is shared too: a read must start with its own seek, never
// from where an earlier call stopped.
struct DgnRecord {
    uint8_t kind = kDgn;
    std::string path;
    char display[84] = {};
    uint32_t hash = 0;
    int32_t index = 0;
    std::shared_ptr<DgnResourceFile> file;
    std::shared_ptr<DgnFontSet> set;
    int32_t row = -1;
    bool haveSize = false;
    SizeRecord size{};
    // Finished outlines by character code, exactly as BuildGlyph wrote them. Outline is the one
    // place that fills and reads it.
    std::map<uint16_t, std::vector<uint8_t>> cache;
    const DgnFontEntry& font() const { return set->fonts[size_t(index)]; }
};

struct DgnReader {
    FontPool* pool = nullptr;
    std::vector<std::unique_ptr<DgnRecord>> records;   // searched newest first
    // Points into records without owning. It survives growth of the vector because the elements
    // are unique_ptrs, but removing a record would leave it dangling.
    DgnRecord* defaultFont = nullptr;
    // One scratch buffer for all fonts of the reader. Outline overwrites it on each successful
    // call, so a caller must finish with the bytes before asking for another glyph.
    LazyBytes<kOutlineBytes> outline;
};

void* Create(FontPool* pool) {
    auto* r = new (std::nothrow) DgnReader;
    if (r) r->pool = pool;
    return r;
}

void Destroy(void* reader) { delete static_cast<DgnReader*>(reader); }

int32_t Sniff(FILE* file, const char*, int32_t) {
    if (!file) return 0;
    uint8_t head[kDgnResourceHeader];
    // A short read counts as no match, so a file smaller than the header gives 0 rather than an
    // error.
    return fread(head, 1, sizeof head, file) == sizeof head && memcmp(head + 72, "5lFr", 4) == 0 ? 1 : 0;
}

// Scans byte by byte for the four marker bytes; false at the item's end.
bool ScanFor(DgnResourceFile* f, const char* marker) {
    uint8_t window[4] = {};
    int32_t have = 0;
    uint8_t b;
    while (DgnResourceRead(f, &b, 1) == 1) {
        // The window slides one byte at a time, so a marker is found at any alignment: for the
        // bytes xMNtf the first full window is xMNt, and the next step drops x and matches MNtf.
        // On success the position is just past the marker, where the callers read their fields.
        if (have < 4) window[have++] = b;
        else memmove(window, window + 1, 3), window[3] = b;
        if (have == 4 && memcmp(window, marker, 4) == 0) return true;
    }
    return false;
}

// L bytes, kept up to their first 0 and at most 255.
std::string ReadText(DgnResourceFile* f, uint32_t length) {
    std::string s;
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t b;
        if (DgnResourceRead(f, &b, 1) != 1) break;
        if (b == 0) {
            // The rest of the declared length is skipped so that the next field is read from the
            // right place: with length 10 and the 0 at i = 3, six more bytes go. The bound keeps
            // the skip inside the item when the length is too large.
            DgnResourceSkip(f, std::min<uint64_t>(length - i - 1, f->end - f->position));
            break;
        }
        // Bytes past the limit are still read and dropped, which keeps the position in step with
        // the declared length.
        if (s.size() < kLabelMax) s.push_back(char(b));
    }
    return s;
}

// Both helpers read little-endian bytes whatever the host order: 0x34 0x12 gives 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Fills the metrics and the character table of font i. It depends on e.name and e.number, so
// ReadSet calls it only after the names and labels are in place. Missing header, character or
// offset items make it return false with loaded still unset.
bool LoadFont(DgnResourceFile* f, int32_t i, DgnFontEntry& e) {
    uint8_t h[64] = {};
    // At least 56 bytes are needed because the last field used is the 16-bit value at offset 54.
    if (DgnSeekResource(f, kHeader, uint32_t(i)) == 0 || DgnResourceRead(f, h, sizeof h) < 56) return false;
    int32_t H = U16(h + 54);
    if (strcasecmp(e.name.c_str(), "Ming") == 0) H = 10727;
    else if (H < 255) H = U16(h + 50);
    // For example 40000 becomes 10000, while 32768 itself is kept.
    if (H > 32768) H >>= 2;
    e.yOffset = int32_t(H * 0.5);
    e.xOffset = 0;
    e.baseline = 0;
    // The divisor scales all later sizes, widths and coordinates down. With H = 10727 it is 10,
    // which gives a size of 1072 and a yOffset of 5363, the latter still undivided.
    e.divisor = H < 256 ? 1 : H < 12000 ? 10 : 16;
    // This font number takes a quarter of H as its offset and a size that depends on H only
    // through the divisor, for example 600 with divisor 10.
    if (e.number == 101) {
        e.yOffset = int32_t(H * 0.25);
        e.size = int16_t(6000 / e.divisor);
    } else {
        e.size = int16_t(H / e.divisor);
    }
    e.charWidth = int16_t(U16(h + 52) / e.divisor);
    e.height = int16_t(U16(h + 54) / e.divisor);
    e.missingWidth = e.number == 41 ? e.height : e.charWidth;
    e.defaultCode = U16(h + 38);
    const uint32_t count = U16(h + 32);
    const uint32_t charBytes = DgnSeekResource(f, kChars, uint32_t(i));
    if (charBytes == 0) return false;
    // A count larger than the item holds reads what is there.
    for (uint32_t k = 0; k < count; ++k) {
        uint8_t c[20];
        if (DgnResourceRead(f, c, sizeof c) != sizeof c) break;
        DgnCharEntry ch{U16(c), uint16_t(U16(c + 2) / e.divisor), 0};
        // The first entry with the default code becomes the fallback glyph, and later duplicates
        // are ignored. A code above 256 is renumbered to 256; a request for the old code then
        // finds no entry of its own and reaches this glyph through defaultIndex, unless a
        // duplicate still carries that code.
        if (ch.code == e.defaultCode && e.defaultIndex < 0) {
            e.defaultIndex = int32_t(e.chars.size());
            e.defaultWidth = int16_t(ch.width);
            if (ch.code > 256) ch.code = 256, e.defaultCode = 256;
        }
        e.chars.push_back(ch);
    }
    if (DgnSeekResource(f, kOffsets, uint32_t(i)) == 0) return false;
    // Offsets are stored in the same order as the characters, eight bytes each with the first four
    // used. This pass must therefore run before the extra entries for 32 and 95 are appended, or
    // those would consume offsets too.
    for (DgnCharEntry& ch : e.chars) {
        uint8_t o[8];
        if (DgnResourceRead(f, o, sizeof o) != sizeof o) {
            ch.offset = INT32_MAX;   // no glyph data
            continue;
        }
        const uint32_t v = U32(o);
        // The clamp keeps file values away from -1, which is reserved for characters the reader
        // draws: 0xFFFFFFFF becomes INT32_MAX, meaning no data.
        ch.offset = v > uint32_t(INT32_MAX - 1) ? INT32_MAX : int32_t(v);
    }
    auto has = [&](uint16_t code) {
        return std::any_of(e.chars.begin(), e.chars.end(), [&](const DgnCharEntry& c) { return c.code == code; });
    };
    // A font without a space still needs its advance width; BuildGlyph returns nothing to draw for
    // it.
    if (!has(32)) e.chars.push_back({32, uint16_t(e.charWidth), -1});
    // The underscore gets 0.7 of the character width, cut to a whole number: 55 gives 38.
    // BuildGlyph draws its line from missingWidth, not from this width.
    if (!has(95)) e.chars.push_back({95, uint16_t(int32_t(e.charWidth * 0.7)), -1});
    e.loaded = true;
    return true;
}

// The fonts of a resource file; none when the file names no fonts.
std::shared_ptr<DgnFontSet> ReadSet(DgnResourceFile* f) {
    const uint32_t namesSize = DgnSeekResource(f, kNames, 1);
    if (namesSize == 0) return nullptr;
    int32_t unused, n;
    if (!DgnResourceI32(f, &unused) || !DgnResourceI32(f, &n) || n <= 0) return nullptr;
    // Each name entry takes 16 bytes at least: the count is bounded by the item.
    const int64_t most = int64_t(namesSize) / 16 + 1;
    // With 160 bytes of names the bound is 11 entries, however large the stored count is. This
    // limits the resize below and the later loops over N.
    const int32_t N = int32_t(std::min<int64_t>(n, std::min<int64_t>(most, 65535)));
    auto set = std::make_shared<DgnFontSet>();
    set->fonts.resize(size_t(N));
    for (int32_t k = 0; k < N; ++k) {
        // When the markers run out early, the remaining slots keep named false and are passed over
        // from then on.
        if (!ScanFor(f, "MNtf")) break;
        int32_t index, length;
        if (!DgnResourceI32(f, &index) || !DgnResourceI32(f, &unused) || !DgnResourceI32(f, &length)) break;
        // An index outside the table goes to the last slot, where it counts only if that slot has
        // no name yet.
        if (index < 0 || index >= N) index = N - 1;
        DgnFontEntry& e = set->fonts[size_t(index)];
        // The first name for a slot wins. The unread name bytes need no skip, since the next
        // ScanFor runs over them to the following marker.
        if (e.named) continue;
        e.name = ReadText(f, uint32_t(length < 0 ? 0 : length));
        e.named = true;
        DgnResourceI32(f, &unused);
    }
    // Labels tie a number to a font by its name, case included. Where names repeat, the first font
    // gets the number; a font without a label keeps 0.
    if (DgnSeekResource(f, kLabels, 1) != 0) {
        int32_t a, b;
        if (DgnResourceI32(f, &a) && DgnResourceI32(f, &b)) {
            for (int32_t k = 0; k < N && ScanFor(f, "BLtf"); ++k) {
                int32_t number, length;
                if (!DgnResourceI32(f, &number) || !DgnResourceI32(f, &unused) || !DgnResourceI32(f, &length)) break;
                const std::string label = ReadText(f, uint32_t(length < 0 ? 0 : length));
                for (DgnFontEntry& e : set->fonts)
                    if (e.named && e.name == label) {
                        e.number = number;
                        break;
                    }
            }
        }
    }
    if (const uint32_t size = DgnSeekResource(f, kDefault, 1)) {
        // One byte more than the text limit leaves room for a closing 0 after a name of full
        // length.
        const std::string name = ReadText(f, std::min<uint32_t>(size, kLabelMax + 1));
        set->defaultNumber = 0;
        for (DgnFontEntry& e : set->fonts)
            if (e.named && e.name == name) {
                set->defaultNumber = e.number;
                break;
            }
    }
    // Loading comes last because LoadFont chooses its scaling by name and number. Its result is
    // not needed here: the loaded flag carries it to AddFile and EnumGlyphs.
    for (int32_t i = 0; i < N; ++i)
        if (set->fonts[size_t(i)].named) LoadFont(f, i, set->fonts[size_t(i)]);
    return set;
}

// Returns null when the remap hooks are not bound or there are no default settings; AddFile then
// still adds the fonts but defines no remaps and picks no default font.
RemapTbl* DefaultTable() {
    if (!RemapHooksBound()) return nullptr;
    auto* s = static_cast<const CFG_FormattedTextSettings*>(CFG_GetDefaults(CFG_FORMATTED_TEXT, 0));
    return s ? static_cast<RemapTbl*>(s->remapTable) : nullptr;
}

// The cut at 80 bytes, prefix included, leaves 76 for the name and fits the display array of
// DgnRecord with its closing 0.
std::string DisplayName(const std::string& name) { return ("DGN " + name).substr(0, 80); }

// Adds one record for each usable font of the file. A file that cannot be opened, fails the check
// or names no fonts leaves the reader unchanged, without an error to the caller.
void AddFile(void* reader, const FLR_FileSpec* spec) {
    auto* r = static_cast<DgnReader*>(reader);
    if (!r || !spec) return;
    char full[FLR_FULLNAME_SIZE + 4] = {};
    if (FLR_FullFileName(full, spec->folder, spec->name) != 0) return;
    std::shared_ptr<DgnResourceFile> file(DgnResourceOpen(full), DgnResourceClose);
    if (!file || !DgnResourceCheck(file.get())) return;
    std::shared_ptr<DgnFontSet> set = ReadSet(file.get());
    if (!set) return;
    RemapTbl* defaults = DefaultTable();
    for (int32_t i = 0; i < int32_t(set->fonts.size()); ++i) {
        const DgnFontEntry& e = set->fonts[size_t(i)];
        if (!e.named || !e.loaded) continue;
        const std::string display = DisplayName(e.name);
        if (defaults) {
            RemapRecord m{};
            snprintf(m.source, sizeof m.source, "Dgn Font %d", e.number);
            snprintf(m.target, sizeof m.target, "%s", display.c_str());
            m.widthFactor = m.heightFactor = 1.0f;
            FNT_RemapTblDefineRemap(defaults, &m);
        }
        auto rec = std::make_unique<DgnRecord>();
        rec->path = full;
        snprintf(rec->display, sizeof rec->display, "%s", display.c_str());
        rec->hash = FontNameHash(rec->display);
        rec->index = i;
        rec->file = file;
        rec->set = set;
        r->records.push_back(std::move(rec));
    }
    // The default is found by going through the remap table from number to display name and then
    // to a record, so it has to wait until this file's remaps and records exist. A later file that
    // reaches this lookup replaces the default set by an earlier one.
    if (set->defaultNumber != -1 && defaults) {
        char source[40];
        snprintf(source, sizeof source, "Dgn Font %d", set->defaultNumber);
        if (RemapRecord* m = FNT_RemapTblRemap(defaults, source))
            r->defaultFont = static_cast<DgnRecord*>(ReaderFindFont<DgnReader>(r, m->target, 0));
    }
}

void* DefaultFont(void* reader, uint8_t) {
    auto* r = static_cast<DgnReader*>(reader);
    return r ? r->defaultFont : nullptr;
}

const char* Face(void*, void* record) { return static_cast<DgnRecord*>(record)->display; }

// Reports the font as a sequence of tags through proc, so the order of the calls is part of the
// output. QueryRow hands this function to the shared row helper, and EnumMetrics forwards to it
// directly.
int32_t Metrics(void* record, MetricsProc proc, void* c) {
    auto* f = static_cast<DgnRecord*>(record);
    if (!f || !proc) return -1;
    const DgnFontEntry& e = f->font();
    PutTag(proc, c, 10);
    PutTag8(proc, c, 59, kDgn);
    PutTag(proc, c, 65);
    PutTag(proc, c, FNT_GROUP_PROPORTIONAL);
    PutTag16(proc, c, 78, 0);
    PutTag16(proc, c, 79, 255);
    int16_t widths[256];
    for (int32_t code = 0; code < 256; ++code) {
        // Codes without an entry report the default character's width, matching the glyph
        // BuildGlyph falls back to; it is 0 when the font has no default character.
        widths[code] = e.defaultWidth;
        for (const DgnCharEntry& ch : e.chars)
            if (ch.code == code) {
                widths[code] = int16_t(ch.width);
                break;
            }
    }
    proc(c, 80, widths, int32_t(sizeof widths));
    PutTag16(proc, c, 75, e.missingWidth);
    PutTag16(proc, c, 67, e.size + e.baseline);
    PutTag16(proc, c, 68, e.size);
    PutTag16(proc, c, 69, e.baseline);
    PutTag16(proc, c, 70, e.size / 4);
    PutTag16(proc, c, 71, 0);
    PutTag(proc, c, 66);
    PutMatchTag(proc, c);
    PutTag8(proc, c, 53, 0);
    PutTag(proc, c, 11);
    return 0;
}

int32_t EnumMetrics(void*, void* record, MetricsProc proc, void* c) { return Metrics(record, proc, c); }

int32_t QueryRow(void* reader, void* record) { return ReaderRecordRow<DgnReader, DgnRecord>(reader, record, Metrics); }

// A bounded little-endian writer. Put32 and Put16 do not check the capacity themselves, so a
// caller must ask Room for the whole block first, as Stroke does.
struct Out {
    uint8_t* p;
    int32_t capacity, at = 0;
    bool Room(int32_t n) const { return at + n <= capacity; }
    void Put32(int32_t o, uint32_t v) {
        p[o] = uint8_t(v), p[o + 1] = uint8_t(v >> 8), p[o + 2] = uint8_t(v >> 16), p[o + 3] = uint8_t(v >> 24);
    }
    void Put16(int32_t o, uint16_t v) { p[o] = uint8_t(v), p[o + 1] = uint8_t(v >> 8); }
};

// One stroke as an open contour: its first point starts it, a line record holds the rest.
void Stroke(Out& o, const std::vector<int32_t>& xy) {
    const int32_t n = int32_t(xy.size() / 2);
    if (n == 0) return;
    const int32_t lineCount = n > 1 ? n - 1 : 1;   // a single point is drawn as a dot
    // Three points, for example, make two line points: the header, 4 bytes for the record's type
    // and count, and 16 bytes of coordinates. The first point lives in the header and is not
    // counted.
    const int32_t bytes = kContourHeader + 4 + 8 * lineCount;
    // A contour that does not fit is left out whole, so the buffer never ends in a partial one;
    // the strokes before it remain.
    if (!o.Room(bytes)) return;
    o.Put32(o.at, uint32_t(bytes));
    o.Put32(o.at + 4, kContourOpen);
    o.Put32(o.at + 8, uint32_t(xy[0]));
    o.Put32(o.at + 12, uint32_t(xy[1]));
    o.Put16(o.at + 16, kCurveLine);
    o.Put16(o.at + 18, uint16_t(lineCount));
    int32_t w = o.at + 20;
    // A single point is repeated as the end of its own line, giving a line of zero length.
    for (int32_t k = n > 1 ? 1 : 0; k < n; ++k, w += 8) {
        o.Put32(w, uint32_t(xy[size_t(2 * k)]));
        o.Put32(w + 4, uint32_t(xy[size_t(2 * k + 1)]));
    }
    o.at += bytes;
}

// Writes the outline of one character as contours in 16.16 units and returns the bytes used, 0
// when there is nothing to draw. It seeks afresh for each glyph and keeps no state, so both
// Outline and EnumGlyphs can use it with their own buffers.
int32_t BuildGlyph(DgnResourceFile* file, int32_t index, const DgnFontEntry& e, uint16_t code, uint8_t* out,
                   int32_t capacity) {
    const DgnCharEntry* ch = nullptr;
    for (const DgnCharEntry& c : e.chars)
        if (c.code == code) {
            ch = &c;
            break;
        }
    // An unknown code takes the default character, so 0 for an unknown code means that the font
    // has no default or that the default itself draws nothing.
    if (!ch && e.defaultIndex >= 0 && e.defaultIndex < int32_t(e.chars.size())) ch = &e.chars[size_t(e.defaultIndex)];
    if (!ch) return 0;
    Out o{out, capacity};
    if (ch->offset == -1) {
        if (ch->code == 32) return 0;
        // A line along the baseline, from 0 to 0.7 of missingWidth: 55 gives 38 units, stored as
        // 38 * 65536.
        Stroke(o, {0, 0, int32_t(int32_t(0.7 * e.missingWidth) * 65536), 0});
        return o.at;
    }
    if (!file || ch->offset == INT32_MAX || DgnSeekResource(file, kGlyphs, uint32_t(index)) == 0) return 0;
    int32_t strokes;
    // The stroke count follows eight bytes after the character's offset. A failed skip or read
    // means an empty glyph.
    if (!DgnResourceSkip(file, uint64_t(ch->offset)) || !DgnResourceSkip(file, 8) || !DgnResourceI32(file, &strokes))
        return 0;
    for (int32_t s = 0; s < strokes; ++s) {
        int16_t unused, n;
        if (!DgnResourceI16(file, &unused) || !DgnResourceI16(file, &n)) break;
        std::vector<int32_t> xy;
        bool ok = true;
        // A zero or negative point count runs no iterations, and Stroke ignores the empty list.
        for (int32_t k = 0; k < n; ++k) {
            int16_t x, y;
            if (!DgnResourceI16(file, &x) || !DgnResourceI16(file, &y)) {
                ok = false;
                break;
            }
            // The offset is added in file units, then the sum is cut to 16 bits and divided. With
            // y = 1000, yOffset = 5363 and divisor 10, py is 636, and the line below stores it
            // negated.
            const int32_t px = int16_t(x + e.xOffset) / e.divisor, py = int16_t(y + e.yOffset) / e.divisor;
            xy.push_back(px * 65536);
            // The lowest y turned upwards is one unit past what 16.16 holds.
            xy.push_back(int32_t(std::min<int64_t>(-int64_t(py) * 65536, INT32_MAX)));
        }
        // When the data ends inside a stroke, the points read so far are still drawn before the
        // loop stops.
        Stroke(o, xy);
        if (!ok) break;
    }
    return o.at;
}

// Leaves the glyph in the reader's shared buffer and returns its size, from the cache or freshly
// built.
int32_t Outline(DgnReader* r, DgnRecord* f, uint16_t code) {
    uint8_t* out = r->outline.data();
    auto it = f->cache.find(code);
    if (code < 0xFFFF && it != f->cache.end()) {
        memcpy(out, it->second.data(), it->second.size());
        return int32_t(it->second.size());
    }
    const int32_t n = BuildGlyph(f->file.get(), f->index, f->font(), code, out, kOutlineBytes);
    // The cache holds at most as many glyphs as the font has characters, which bounds it even when
    // many unknown codes each store the default glyph. Empty results and code 0xFFFF are not
    // stored and are worked out again on each request.
    if (n > 0 && code < 0xFFFF && f->cache.size() < f->font().chars.size()) f->cache[code].assign(out, out + n);
    return n;
}

// Codes that may rightly draw nothing, so GlyphOutline does not put the missing-glyph shape in
// their place.
bool Silent(uint32_t code) { return code <= 13 || code == 32 || code == 0x8140; }

int32_t GlyphOutline(void* reader, void* record, const GlyphMatrix* matrix, int32_t dx, int32_t dy, double height,
                     uint16_t code, uint8_t, int32_t* points, int32_t* pointCount, int32_t* counts,
                     int32_t* contourCount, int32_t* missing, int32_t) {
    auto* r = static_cast<DgnReader*>(reader);
    auto* f = static_cast<DgnRecord*>(record);
    if (!r || !f) return -1;
    // The returned row is not needed here; the call comes before haveSize and size are read below.
    QueryRow(r, f);
    int32_t n = Outline(r, f, code);
    // The substitute shape is used only when the caller asks for it through missing, and it goes
    // into the same buffer, so the scaling below treats both cases alike.
    if (n == 0 && missing && *missing && !Silent(code))
        n = MissingGlyphOutline(f->haveSize ? &f->size : nullptr, r->outline.data());
    if (n <= 0) return -1;
    // The point total is given too: the callers read it.
    return ReaderScaledOutlinePoints(r->outline.data(), n, matrix, height, f->size, dx, dy, points, pointCount, counts,
                                     contourCount);
}

void* BindDevice(void* reader, void* record, const FontSpec* spec, double height, const GlyphMatrix* matrix, void*,
                 void*) {
    auto* r = static_cast<DgnReader*>(reader);
    auto* f = static_cast<DgnRecord*>(record);
    if (!r || !f) return nullptr;
    ReaderBinding* b = ReaderNewBinding(f, f->size, ReaderScaledMatrix(matrix, height, f->size, matrix != nullptr));
    if (!b) return nullptr;
    b->row = QueryRow(r, f);
    ReaderResolveRow(r->pool, f->display, spec, b);
    return b;
}

int32_t DrawGlyph(void* reader, void* device, const FontInfoRow*, void* gui, int32_t x, int32_t y, uint8_t,
                  uint16_t code, int32_t, void*) {
    auto* r = static_cast<DgnReader*>(reader);
    // The binding made by BindDevice carries both the record and the matrix, so drawing needs no
    // font lookup.
    auto* b = static_cast<ReaderBinding*>(device);
    if (!r || !b) return -1;
    const int32_t n = Outline(r, static_cast<DgnRecord*>(b->record), code);
    // An empty glyph counts as success here, whereas GlyphOutline reports it as -1.
    if (n <= 0) return 0;
    return ReaderDrawOutline(gui, r->outline.data(), n, b->matrix, x, y, false);
}

// The glyphs of the file's first named font.
int32_t EnumGlyphs(const FLR_FileSpec* spec, int32_t first, int32_t last, double height, FNT_GlyphProc proc,
                   void* context) {
    if (!spec) return -1;
    char full[FLR_FULLNAME_SIZE + 4] = {};
    if (FLR_FullFileName(full, spec->folder, spec->name) != 0) return -1;
    std::unique_ptr<DgnResourceFile, void (*)(DgnResourceFile*)> file(DgnResourceOpen(full), DgnResourceClose);
    if (!file) return -1;
    if (!DgnResourceCheck(file.get())) return 0;
    std::shared_ptr<DgnFontSet> set = ReadSet(file.get());
    if (!set) return 0;
    int32_t index = -1;
    for (size_t i = 0; i < set->fonts.size() && index < 0; ++i)
        if (set->fonts[i].named && set->fonts[i].loaded) index = int32_t(i);
    if (index < 0) return 0;
    const DgnFontEntry& e = set->fonts[size_t(index)];
    // The scale comes straight from the font's own size and baseline, as there is no record to
    // take it from.
    SizeRecord size{};
    size.ascent = e.size;
    size.descent = e.baseline;
    ReaderGlyphEnum glyphs(ReaderScaledMatrix(nullptr, height, size, false));
    // The range is clamped to 16-bit codes, so -5 to 70000 runs from 0 to 65535. Codes the font
    // lacks yield its default character, if it has one, and a true result from Give ends the run
    // early.
    for (int32_t code = std::max(first, 0); code <= std::min(last, 0xFFFF); ++code) {
        const int32_t n = BuildGlyph(file.get(), index, e, uint16_t(code), glyphs.outline.data(), kEnumOutlineBytes);
        if (glyphs.Give(n, code, kEnumGlyphWords, proc, context)) break;
    }
    return 0;
}

} // namespace

const FontReaderOps* DgnReaderOps() {
    // A single constant table serves all callers. The reader state lives in the object from
    // Create, which is passed back to the operations as a void pointer.
    static const FontReaderOps ops{.create = Create, .destroy = Destroy, .sniff = Sniff, .addFile = AddFile,
                                   .enumFamilies = ReaderEnumRecordFamilies<DgnReader, 0x50002>,
                                   .isEmpty = ReaderIsEmpty<DgnReader>, .findFont = ReaderFindFont<DgnReader>,
                                   .defaultFont = DefaultFont, .faceName = Face, .queryRow = QueryRow,
                                   .enumMetrics = EnumMetrics, .glyphOutline = GlyphOutline, .bindDevice = BindDevice,
                                   .releaseDevice = ReaderReleaseBinding, .drawGlyph = DrawGlyph,
                                   .enumGlyphs = EnumGlyphs};
    return &ops;
}

} // namespace vx::fnt
