// What the font module's files share: faces, font objects with their sizes and glyph
// caches, and the text drawing on a context's target.
#pragma once

#include "os/font.h"
#include "../gdi/gdi_state.h"

#include "../freetype_entries.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

namespace os::font::internal {

using os::gdi::internal::Object;
using os::gdi::internal::Type;

// One face of a font file, opened on first use and shared by every font made from it.
struct Face {
    std::string path;               // empty for a face from memory
    int index = 0;
    std::shared_ptr<std::vector<uint8_t>> bytes;   // a face from memory keeps its bytes
    std::vector<std::string> families;
    std::string style;
    int weight = 400;               // 100 to 900
    bool italic = false;
    int width = 100;                // fontconfig's width: 100 normal
    bool mono = false;
    bool sfnt = true;               // TrueType or OpenType; false for Type 1 and others
    bool type1 = false;             // a Type 1 program
    uint32_t coverage = 0;          // scripts it covers, kCover* bits
    int version = 0;                // the font's own revision: of two alike, the newer serves
    int resource = 0;               // 0 for a configured face, else the run-time resource id
    FT_Face ft = nullptr;
    bool failed = false;
    FaceTables tables;              // read from the file by the listing, without FreeType
    bool tablesTried = false;
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face();
};
enum : uint32_t {
    kCoverLatin = 1, kCoverCyrillic = 2, kCoverGreek = 4, kCoverHebrew = 8, kCoverArabic = 16, kCoverThai = 32,
    kCoverJapanese = 64, kCoverChinese = 128, kCoverKorean = 256, kCoverSymbol = 512, kCoverLatin2 = 1024,
};
uint32_t CoverageOf(FT_Face face);
uint32_t CoverNeeded(uint8_t charSet);   // the script a character set asks a face to cover, or 0

FT_Library Library();
// The face a logical font resolves to, by name, alias, weight, italic, pitch and charset.
std::shared_ptr<Face> Resolve(const LogFontA& lf);
FT_Face Open(Face& f);   // null when the file is not a font
// What the listing and the metrics take of a face: its file's own tables when they are plain
// (read once, the face left closed), else FreeType's answers put in *scratch; null when the
// face cannot be opened. Without `complete` the em and the OS/2 table are enough.
const FaceTables* TablesOf(Face& f, bool complete, FaceTables* scratch);
void TablesOfFreeType(FT_Face ft, FaceTables* out);
void CountFileRead();   // a font file read without FreeType
// The faces of a file or of bytes, with their names and styles read; empty when none.
std::vector<std::shared_ptr<Face>> QueryFaces(const std::string& path, std::shared_ptr<std::vector<uint8_t>> bytes);
void AddFaces(const std::vector<std::shared_ptr<Face>>& faces);
void RemoveFaces(int resource);
int NextResourceId();
// Every face, configured and added, in the order they are listed.
const std::vector<std::shared_ptr<Face>>& AllFaces();
// The faces whose first family is one of `names` (case aside), in that order.
std::vector<std::shared_ptr<Face>> FacesFirstNamed(const std::vector<std::string>& names);
// The alias names that lead onto a family, and the families an alias name leads onto.
std::vector<std::string> AliasesOf(const std::string& family);
std::vector<std::string> AliasTargetsOf(const std::string& name);
void BroadcastFontChange();

struct Glyph {
    int32_t left = 0, top = 0;      // bitmap origin from the pen: right, up
    int32_t width = 0, rows = 0, pitch = 0;
    bool grey = false;              // 8-bit coverage instead of 1-bit
    std::vector<uint8_t> bits;
    std::vector<os::gdi::internal::Span> spans;   // mono rows as runs, row-major
    std::vector<uint32_t> rowStart; // rows + 1 offsets into spans
};

// A font object: its record, and once used, its face and size.
struct FontObj : Object {
    FontObj() : Object(Type::Font) { ForgetLookups(); }
    void ForgetLookups() {
        bytesOneToOne = -1;
        for (int32_t& g : byteGlyphs) g = -1;
        for (Recent& r : recent) r = Recent{};
    }
    ~FontObj() override;
    LogFontA lf;
    bool ready = false, usable = false;
    std::shared_ptr<Face> face;
    FT_Size size = nullptr;
    int32_t ppem = 0, xppem = 0;    // pixels per em, vertically and horizontally
    double sx = 0;                  // horizontal pixels per font unit
    TextMetricA tm;
    int32_t underlinePos = 0, underlineSize = 1, strikePos = 0, strikeSize = 1;   // pixels, y up
    bool symbolMap = false;         // bytes index the face's symbol cmap
    bool antialias = false;
    bool embolden = false, oblique = false;
    uint32_t codePage = 1252;
    std::map<uint32_t, int32_t> advances;   // glyph index -> pixels
    std::map<uint32_t, Glyph> glyphs;
    // Glyph outlines asked for in the native form without a turn, by glyph and load flags: a
    // text drawn as polygons asks for the same glyphs again and again.
    struct NativeOutline {
        GlyphMetrics metrics;
        std::vector<uint8_t> data;
    };
    std::unordered_map<uint64_t, NativeOutline> natives;
    // Text is drawn a glyph at a time: what a byte of a single-byte code page stands for is
    // looked up once (its glyph, -1 until known), and recent glyphs are found without the map.
    int8_t bytesOneToOne = -1;      // each byte one UTF-16 unit; -1 until known
    int32_t byteGlyphs[256];
    struct Recent {
        uint32_t glyph = 0;
        const Glyph* g = nullptr;
        bool advanced = false;
        int32_t advance = 0;   // pixels, once `advanced`
    } recent[64];
    double aspect = 1;              // a device variant's width scale over its height scale
    int stockIndex = -1;            // a stock font's index
    int dpi = 0;                    // the screen resolution a stock font was sized for
    // Variants made for contexts whose mapping scales or turns text, a few kept.
    std::vector<std::unique_ptr<FontObj>> variants;
};
FontObj* FindFont(HFONT h);
LogFontA StockRecordOf(int index);
int32_t ScreenDpiY();   // the screen's vertical resolution, 96 when unset
// The font selected into a context, ready to use; null for none.
FontObj* DcFont(HDC dc);
bool Prepare(FontObj* f);
// A font's size and metrics from its record, its face and the face's tables (false when the
// face has no em): what Prepare sets before it sizes the face.
bool Measure(FontObj* f, const FaceTables& t);
// The font drawn where a context's mapping scales text by heightScale (across the baseline)
// and widthScale (along it) and turns it to `escapement` tenths of a degree on the device;
// f itself where nothing changes or the variant cannot be made.
FontObj* Variant(FontObj* f, double heightScale, double widthScale, int32_t escapement);
bool Activate(FontObj* f);           // its size becomes the face's current one
uint32_t GlyphIndex(FontObj* f, uint32_t unicode);
// Glyph indices of bytes decoded by the font's code page (or its symbol map).
std::vector<uint32_t> GlyphsOfBytes(FontObj* f, const char* text, size_t count);
void GlyphsOfBytes(FontObj* f, const char* text, size_t count, std::vector<uint32_t>* out);
// Whether each byte is a character of its own whatever stands beside it (a symbol font's, or
// a single-byte code page's).
bool BytesStandAlone(FontObj* f);
std::vector<uint32_t> GlyphsOfWide(FontObj* f, const char16_t* text, size_t count);
int32_t Advance(FontObj* f, uint32_t glyph);
const Glyph* Render(FontObj* f, uint32_t glyph);

// What a recording context writes of a text call: its UTF-16 units (or glyph indices
// under ETO_GLYPH_INDEX) and an advance for each unit.
struct TextRecord {
    std::u16string units;
    std::vector<int32_t> advances;
};
// Draws glyphs with their advances (device pixels) at a logical reference point; a
// recording context is told `rec` first.
// `font` is the context's selected font when the caller has it at hand.
bool DrawGlyphs(HDC dc, int32_t x, int32_t y, uint32_t options, const Rect* rect, const std::vector<uint32_t>& glyphs,
                const std::vector<int32_t>& advances, const std::vector<bool>* underline = nullptr,
                const TextRecord* rec = nullptr, FontObj* font = nullptr);

// Floor of v + 0.5, the rounding every metric uses (inline: every glyph drawn takes two).
inline int32_t Round(double v) {
    double r = std::floor(v + 0.5);
    if (!(r == r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

} // namespace os::font::internal
