// Fonts of drawing text: a text style becomes the font name and character set the font
// library draws it with; sizes are corrected by the font's metrics; big-font text is split
// into runs of its two fonts; the drawing's escapes and old code pages become plain bytes.
#include "acd_fonts.h"
#include "acd_driver.h"

#include "vx/egf_shapes.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/sel_cp.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <vector>

namespace {

// Turns a style index into a parameter block whose font name reads "big;primary", builds one or
// two font objects from such a block, and measures text by cutting it into runs for those fonts.
// The order of the two names ties the steps together: size lookups cut at the semicolon and so
// measure the first name, while font creation takes both halves apart. Answers from the font
// library are held in three small caches shared by all calls until acd_ClearFontCache empties
// them. A font pair and its run lists belong to the caller, who gives them back through the
// matching free functions. The escape and code page functions work on bytes alone and need no font
// pair.
constexpr uint8_t kShapeCharset = 36, kBigShiftJis = 37, kBigBig5 = 31;
constexpr int32_t kAutoCadFontType = 6;
// Room for 80 characters and the terminator. Buffers that take a base name add 8 bytes, so that
// ".SHP" can be appended to a name of full length: 80 + 4 + 1 = 85 of 89 bytes.
constexpr size_t kNameRoom = 81;

EEL_TextParms makeDefault() {
    EEL_TextParms b{};
    b.colour = 0xFFFFFF;
    snprintf(b.fontName, sizeof b.fontName, "%s", "Arial");
    b.height.value = 20.0;
    b.width.value = 10.0;
    b.textFlags = 0x00200000;
    b.charset = 1;
    b.penNumber = 0xFFFF;
    return b;
}

// Handed out by address when a style cannot be resolved, so its content must stay valid for the
// whole run of the program.
EEL_TextParms g_default = makeDefault();

// The font library's answers for the fonts of the drawing being read, asked once each
// (texts ask for the same few fonts again and again). Kept beside the driver state, which
// nested reads save and restore by value; cleared when a drawing is released.
struct SizeAnswer {
    // The key: the font name already cut at the semicolon, compared with its case.
    char name[FNT_NAME_SIZE];
    FNT_FontSize size;
    // Preset to 1 before the library is asked; 0 afterwards is what lets acd_AdjustFontSize use
    // the measured values.
    int32_t substituted;
    int32_t result;
};
struct CellAnswer {
    // The whole request is the key, with its height set to the fixed probe height, so texts that
    // differ in height alone can share one answer.
    FontSpec spec;
    FNT_FontSize size;
    int32_t result;
};
struct StyleAnswer {
    // The key: both file names exactly as the style holds them, folders included. The fields below
    // are what styleNames made of them.
    char primary[sizeof(AcdTextStyle::primaryFont)], big[sizeof(AcdTextStyle::bigFont)];
    char p[kNameRoom + 8], b[kNameRoom + 8];
    uint8_t charset;
};
std::vector<SizeAnswer> g_sizes;
std::vector<StyleAnswer> g_styles;
std::vector<CellAnswer> g_cells;
// Where an answer goes when the cache cannot grow.
struct {
    SizeAnswer size;
    CellAnswer cell;
    StyleAnswer style;
} g_spare;

// At most this many answers of each kind; past it the oldest gives way, so a drawing of
// ever new fonts costs one search of the cache more per text, not a growing one.
constexpr size_t kCacheRoom = 64;
// Each counts the replacements made in its full cache; the count modulo kCacheRoom is the slot to
// overwrite next. With 64 entries held, the 65th answer goes to slot 0 and the 66th to slot 1.
size_t g_nextSize = 0, g_nextCell = 0, g_nextStyle = 0;

// Stores a copy and returns its address in the cache, or null when memory runs out. The address
// holds until the next call for the same cache, since growing the vector may move its entries and
// a full cache overwrites them; callers read the answer at once and do not keep the pointer.
template <typename T> T* remember(std::vector<T>& cache, size_t& next, const T& answer) {
    if (cache.size() >= kCacheRoom) {
        T& slot = cache[next++ % kCacheRoom];
        slot = answer;
        return &slot;
    }
    try {
        cache.push_back(answer);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return &cache.back();
}

// Compares field by field instead of as raw memory, so padding and the bytes behind the end of
// faceName cannot make equal requests look different. A field of the request that affects the
// measured cell has to be listed here, or one font would get the answer of another.
bool sameSpec(const FontSpec& a, const FontSpec& b) {
    return strcmp(a.faceName, b.faceName) == 0 && a.weight == b.weight && a.italic == b.italic &&
           a.flags == b.flags && a.vAlign == b.vAlign && a.hAlign == b.hAlign && a.height == b.height &&
           a.width == b.width && a.charSpacing == b.charSpacing && a.wordSpacing == b.wordSpacing &&
           a.widthFactor == b.widthFactor && a.slant == b.slant && a.escapement == b.escapement &&
           a.orientation == b.orientation && a.lineFactor == b.lineFactor && a.charset == b.charset &&
           a.textColour == b.textColour && a.secondColour == b.secondColour && a.backColour == b.backColour &&
           memcmp(a.callerWords, b.callerWords, sizeof a.callerWords) == 0;
}

bool farEast(uint32_t c) { return c == 128 || c == 134 || c == 136 || c == 129 || c == 130; }
// Covers the two big-font character sets of this driver as well as the ones farEast knows; bigStep
// and primaryStep spell out the same seven values.
bool doubleByte(uint32_t c) { return c == kBigShiftJis || c == kBigBig5 || farEast(c); }

// The file name without drive and folders, in either separator.
void baseName(const char* path, char* out, size_t size) {
    // p moves behind each separator found, so the last one wins: "C:\fonts\txt.shx" gives
    // "txt.shx", and so does "C:txt.shx". A path ending in a separator gives an empty name, and a
    // longer name is cut to size - 1 bytes.
    const char* p = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') p = c + 1;
    snprintf(out, size, "%s", p);
}

// Changes the letters a to z alone, whatever the locale; bytes from 0x80 up stay as they are.
void upperAZ(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}

bool isShiftJisLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF) || (b >= 0xFA && b <= 0xFC); }

// A character that is no hex digit counts as 0, so a malformed escape still yields a code: "00G1"
// is read as 0x0001.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Tests for a backslash, the letter and a plus sign in three bytes inside the text. kind must be
// an upper-case ASCII letter, because adding 32 gives the lower-case form that is accepted too.
// The digits behind the plus are not looked at.
bool isEscape(const char* t, int32_t i, int32_t n, char kind) {
    return i + 2 < n && t[i] == '\\' && (t[i + 1] == kind || t[i + 1] == char(kind + 32)) && t[i + 2] == '+';
}
bool isDiameterEscape(const char* t, int32_t i, int32_t n) {
    // The extra bound makes sure that all seven bytes of "\U+2205" lie inside the text, so callers
    // may step over 7 without a further check.
    return isEscape(t, i, n, 'U') && i + 6 < n && strncasecmp(t + i + 3, "2205", 4) == 0;
}

// cp850 bytes 128-255 as cp1252 bytes; a byte whose character cp1252 lacks stays.
const uint8_t kCp850To1252[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xF8, 0xA3, 0xD8, 0xD7, 0x83,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0xAE, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xC1, 0xC2, 0xC0, 0xA9, 0xB9, 0xBA, 0xBB, 0xBC, 0xA2, 0xA5, 0xBF,
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xE3, 0xC3, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xA4,
    0xF0, 0xD0, 0xCA, 0xCB, 0xC8, 0xD5, 0xCD, 0xCE, 0xCF, 0xD9, 0xDA, 0xDB, 0xDC, 0xA6, 0xCC, 0xDF,
    0xD3, 0xDF, 0xD4, 0xD2, 0xF5, 0xD5, 0xB5, 0xFE, 0xDE, 0xDA, 0xDB, 0xD9, 0xFD, 0xDD, 0xAF, 0xB4,
    0xAD, 0xB1, 0xF2, 0xBE, 0xB6, 0xA7, 0xF7, 0xB8, 0xB0, 0xA8, 0xB7, 0xB9, 0xB3, 0xB2, 0xFE, 0xA0,
};

// cp1250 bytes 128-255 as their codes, with the bytes the drawing keeps as they are.
const uint16_t kCp1250Codes[128] = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x0160, 0x008B, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099,
    0x0161, 0x009B, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x00D0, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Without header variables the setting is 0, which matches neither value tested by acd_MapCodePage
// and acd_EscapeHighChars, so both leave the text alone.
uint32_t codePageSetting() {
    const AcdDriverState& s = acd::State();
    return s.headerVars ? s.headerVars->codePage : 0;
}

// Creates a font with the caller's corrected height, width and spacing while the rest of the
// request comes from the block. The block passed in is copied and stays unchanged; the caller owns
// the result.
FontObject* makeFont(const EEL_TextParms& block, const MPL_Map* map, const char* name, uint8_t charset, double h,
                     double w, double sp) {
    EEL_TextParms b = block;
    snprintf(b.fontName, sizeof b.fontName, "%s", name);
    b.charset = charset;
    FontSpec spec{};
    EGF_SetupSelAttr(&b, nullptr, map, nullptr, &spec);
    // Setup has already converted the block's height into the request's units, and k recovers that
    // factor. With a block height of 20 and a request height of 40, k is 2, so a corrected height
    // of 25 is requested as 50. Width and spacing need the same factor. A block height of zero
    // gives no factor, so 1 is used.
    const double k = block.height.value != 0 ? double(spec.height) / block.height.value : 1.0;
    spec.height = float(h * k);
    spec.width = float(w * k);
    spec.charSpacing = float(sp * k);
    spec.charset = charset;
    return FNT_FontCreate(&spec);
}

bool bigWidth(FontObject* big, const char* t, int32_t i, int32_t n) {
    // The two bytes form one code with the first as the high byte: 0x81 0x40 is looked up as
    // 0x8140. A lone last byte has no partner and counts as not available.
    return big && i + 1 < n && FNT_FontQueryCharWidAvailable(big, uint16_t((uint8_t(t[i]) << 8) | uint8_t(t[i + 1])));
}
bool primaryWidth(FontObject* p, const char* t, int32_t i) { return p && FNT_FontQueryCharWidAvailable(p, uint8_t(t[i])); }

// The bytes of one character a big run takes at i, 0 when the run ends there.
int32_t bigStep(const char* t, int32_t i, int32_t n, const AcdTextFontPair* pair) {
    const uint8_t b = uint8_t(t[i]), c = pair->bigCharset;
    // For these character sets the byte values alone decide the font. For the others, further
    // down, the fonts are asked which of them has the character.
    if (c == kBigShiftJis || c == 128 || c == kBigBig5 || c == 134 || c == 136 || c == 129 || c == 130) {
        if (b >= 0x80) {
            // In the Shift-JIS sets a high byte outside the lead ranges, such as 0xB1, is a
            // character of its own and takes 1 byte. In the other sets each high byte starts a
            // pair. A lead byte at the end of the text takes 1, so the step cannot leave the text.
            const bool lead = (c == kBigShiftJis || c == 128) ? isShiftJisLead(b) : true;
            return lead && i + 1 < n ? 2 : 1;
        }
        // A space does not end a big run, so words set in the big font are not broken up by it. In
        // a primary run a space likewise stays where it is.
        if (b == ' ') return 1;
        // The codes %%u and %%o switch a line on or off and draw no character, so they stay in the
        // current run. The test for a zero byte is needed because strchr would also find the
        // terminator of its own list.
        if (b == '%' && i + 2 < n && t[i + 1] == '%' && t[i + 2] && strchr("uUoO", t[i + 2])) return 3;
        // An escape is taken as a whole so that its digits do not fall to the primary font. If the
        // text ends early, the step is cut to the bytes that are left.
        if (isEscape(t, i, n, 'M')) return n - i < 8 ? n - i : 8;
        if (isEscape(t, i, n, 'U') && !isDiameterEscape(t, i, n) && n - i >= 7) return 7;
        return 0;
    }
    // The diameter sign belongs to the primary font, whatever the big font offers.
    if (isDiameterEscape(t, i, n)) return 0;
    if (isEscape(t, i, n, 'U')) return n - i < 7 ? n - i : 7;
    if (bigWidth(pair->big, t, i, n)) return 2;
    // A byte that neither font can draw stays with the big font. Together with primaryStep this
    // assigns each position to one side.
    if (!primaryWidth(pair->primary, t, i)) return 1;
    return 0;
}

// The bytes a primary run takes at i after its first, 0 when the run ends there.
int32_t primaryStep(const char* t, int32_t i, int32_t n, const AcdTextFontPair* pair) {
    if (isDiameterEscape(t, i, n)) return 7;
    if (isEscape(t, i, n, 'U')) return 0;
    const uint8_t c = pair->bigCharset;
    if (c == kBigShiftJis || c == 128 || c == kBigBig5 || c == 134 || c == 136 || c == 129 || c == 130) {
        if (uint8_t(t[i]) >= 0x80 || isEscape(t, i, n, 'M')) return 0;
        return 1;
    }
    return !bigWidth(pair->big, t, i, n) && primaryWidth(pair->primary, t, i) ? 1 : 0;
}

// A style's primary and big font file names as the font library knows them, and the
// character set of its texts (the style names a primary font).
uint8_t styleNames(const AcdTextStyle& st, bool hasBig, char* p, char* b) {
    uint8_t charset = 1;
    {
        baseName(st.primaryFont, p, kNameRoom);
        charset = 1;
        bool hasExtension;
        char* dot = strchr(p, '.');
        if (!dot) {
            // A name without extension is tried as a shape file. If the library has no character
            // set for it, the added ".SHP" is taken off again, so "arial" goes on as "arial"; with
            // a big font, or for the name "gdt", it stays.
            strcat(p, ".SHP");
            const int32_t c = FNT_FontDetermineCharsetByFontName(p, kAutoCadFontType);
            charset = uint8_t(c);
            if (c == 1) {
                hasExtension = hasBig || strncasecmp(p, "gdt.", 4) == 0;
                if (!hasExtension) p[strlen(p) - 4] = 0;
            } else {
                hasExtension = false;
            }
        } else if (dot[1] == 't' || dot[1] == 'T') {
            *dot = 0;
            // An extension starting with t, as in "arial.ttf", is cut off, leaving the bare name
            // "arial".
            hasExtension = false;
        } else {
            hasExtension = true;
        }
        if (!hasBig) {
            RemapRecord answer{};
            // A remap entry may send the name to another font, and then the target's character set
            // counts. Answers of 0 and 1 carry no decision and leave the earlier value in place.
            if (FNT_QueryRemap(p, hasExtension ? kShapeCharset : 0, nullptr, &answer) == 1 && answer.target[0]) {
                const int32_t c = FNT_FontDetermineCharsetByFontName(answer.target, kAutoCadFontType);
                if (c != 0 && c != 1) charset = uint8_t(c);
            }
        }
        if (charset == 1) charset = hasExtension ? kShapeCharset : acd_ShxCharset(p, 1, 0);
    }
    if (hasBig) {
        baseName(st.bigFont, b, kNameRoom);
        if (!strchr(b, '.')) strcat(b, ".SHP");
        // The big font determines the character set of the whole text, because its double-byte
        // characters must be recognised; acd_CreateTextFonts gives the primary half of such a pair
        // the shape character set.
        charset = acd_ShxCharset(b, 0, 1);
    }
    return charset;
}

} // namespace

extern "C" {

int32_t acd_ContainsNoCase(const char* text, const char* part) {
    if (!text || !part) return 0;
    // Upper-casing is done on copies, so the arguments stay untouched. The first 255 bytes of text
    // and 127 of part take part in the search; an empty part is found in any text.
    char a[256], b[128];
    snprintf(a, sizeof a, "%s", text);
    snprintf(b, sizeof b, "%s", part);
    for (char* p = a; *p; ++p) *p = char(toupper(uint8_t(*p)));
    for (char* p = b; *p; ++p) *p = char(toupper(uint8_t(*p)));
    return strstr(a, b) ? 1 : 0;
}

void acd_AddFontDependency(const char* name) {
    if (!name) return;
    AcdReport& r = acd::State().reports[ACD_REPORT_FONTS];
    const int32_t n = int32_t(strnlen(name, 1024));
    // Names already in the report are not added again, so callers may report a font for each text
    // that uses it.
    if (r.text && strstr(r.text, name)) return;
    // Two quotes and the terminator make up the 3. Without a text yet, the stored capacity is not
    // counted.
    const int32_t size = (r.text ? r.capacity : 0) + n + 3;
    char* grown = static_cast<char*>(acd_ReAlloc(r.text, size_t(size), 1));
    if (!grown) return;
    // A first allocation holds no string yet, and the strlen below needs one.
    if (!r.text) grown[0] = 0;
    r.text = grown;
    r.capacity = size;
    const size_t used = strlen(grown);
    // The length counts the terminator as well: behind an empty text, a name of 7 bytes gives 0 +
    // 7 + 3 = 10.
    r.length = int32_t(used) + n + 3;
    grown[used] = '"';
    memcpy(grown + used + 1, name, size_t(n));
    grown[used + 1 + n] = '"';
    grown[used + 2 + n] = 0;
}

// The library's own answer comes first. Where it is 1, the user interface's character set decides,
// provided it is a Far East one. With 128 there, a primary font gets 128 and a big font 37; with
// 136, 136 and 31.
uint8_t acd_ShxCharset(const char* name, int32_t isPrimary, int32_t isBig) {
    if (!isPrimary && !isBig) return kShapeCharset;
    const int32_t c = FNT_FontDetermineCharsetByFontName(name, kAutoCadFontType);
    if (c == 0) return kShapeCharset;
    if (c != 1) return uint8_t(c);
    const uint32_t u = SEL_QueryUICharset();
    if (!farEast(u)) return kShapeCharset;
    if (isPrimary) return uint8_t(u);
    return u == 128 ? kBigShiftJis : u == 136 ? kBigBig5 : uint8_t(u);
}

// Fills out and returns it for a valid index, otherwise returns the shared default. A style
// without a primary font leaves out as the default block, even if it names a big font.
const EEL_TextParms* acd_ResolveStyleFont(int32_t index, EEL_TextParms* out) {
    const AcdDriverState& s = acd::State();
    if (out) *out = g_default;
    if (!out || !s.textStyles || index < 0 || index >= s.textStyleCount) return &g_default;
    // From the first valid index on, the shared default carries the shape character set. out was
    // copied before this line, so this call still hands on the earlier value unless the style
    // supplies its own.
    g_default.charset = kShapeCharset;
    const AcdTextStyle& st = s.textStyles[index];
    char p[kNameRoom + 8] = {}, b[kNameRoom + 8] = {};
    const bool hasPrimary = st.primaryFont[0] != 0, hasBig = st.bigFont[0] != 0;
    if (!hasPrimary) return out;
    StyleAnswer* known = nullptr;
    for (StyleAnswer& a : g_styles)
        if (strcmp(a.primary, st.primaryFont) == 0 && strcmp(a.big, st.bigFont) == 0) known = &a;
    if (!known) {
        StyleAnswer a{};
        snprintf(a.primary, sizeof a.primary, "%s", st.primaryFont);
        snprintf(a.big, sizeof a.big, "%s", st.bigFont);
        a.charset = styleNames(st, hasBig, a.p, a.b);
        known = remember(g_styles, g_nextStyle, a);
        // The local answer ends with this block, so known has to point at a copy that outlives it.
        if (!known) known = &(g_spare.style = a);
    }
    out->charset = known->charset;
    memcpy(p, known->p, sizeof p);
    memcpy(b, known->b, sizeof b);
    char name[2 * kNameRoom + 2];
    // The big font goes first. Splitting and measuring elsewhere rely on this order, and with a
    // big font alone the trailing semicolon keeps it recognisable as one.
    if (p[0] && b[0]) snprintf(name, sizeof name, "%s;%s", b, p);
    else if (p[0]) snprintf(name, sizeof name, "%s", p);
    else if (b[0]) snprintf(name, sizeof name, "%s;", b);
    else return out;
    // Done on cache hits too, since the report belongs to the driver state and not to the cache.
    if (b[0]) acd_AddFontDependency(b);
    if (p[0]) acd_AddFontDependency(p);
    snprintf(out->fontName, sizeof out->fontName, "%s", name);
    upperAZ(out->fontName);
    return out;
}

int32_t acd_GetFontSize(const char* fontName, FNT_FontSize* size, int32_t* lookup) {
    char name[FNT_NAME_SIZE] = {};
    snprintf(name, sizeof name, "%s", fontName ? fontName : "");
    // For a pair the big font is measured, as it stands first.
    if (char* semi = strchr(name, ';')) *semi = 0;
    SizeAnswer* known = nullptr;
    for (SizeAnswer& a : g_sizes)
        if (strcmp(a.name, name) == 0) known = &a;
    if (!known) {
        SizeAnswer a{};
        memcpy(a.name, name, sizeof name);
        a.substituted = 1;
        // A failure is remembered like a success, so a font that cannot be measured is not asked
        // for again with each text.
        a.result = FNT_GetFontSize(name, &a.size, &a.substituted);
        known = remember(g_sizes, g_nextSize, a);
        if (!known) known = &(g_spare.size = a);
    }
    if (size) *size = known->size;
    // Three outcomes: -1 when the library failed, otherwise its substitution flag, where 0 lets
    // the measured values be trusted for this name.
    if (lookup) *lookup = known->result == 0 ? known->substituted : -1;
    return known->result;
}

// Scales the three values by one ratio taken from the font's metrics, or divides by it when
// multiply is 0, which undoes an earlier call with the same name and character set. Null pointers
// are skipped.
void acd_AdjustFontSize(const char* fontName, double* height, double* width, double* spacing, int32_t multiply,
                        uint8_t charset) {
    FNT_FontSize v{};
    int32_t lookup = -1;
    double ratio;
    if (acd_GetFontSize(fontName, &v, &lookup) == 0 && lookup == 0) {
        const double a = v.v[0], b = v.v[1], e = v.v[4];
        const bool shape = acd_ContainsNoCase(fontName, ".SH") != 0;
        // Shape fonts take v[4] off both sides, others off the numerator alone. With v[0] = 1200,
        // v[1] = 900 and v[4] = 200, a shape font gets 1000 / 700, about 1.43, and another font
        // 1000 / 900, about 1.11.
        const double d = shape ? b - e : b;
        ratio = d != 0 ? (a - e) / d : 1.0;
        // Zero or negative ratios would collapse or flip the text, and a zero would break the
        // division in the undo direction.
        if (!(ratio > 0)) ratio = 1.0;
    } else {
        // Without metrics of the font itself a fixed ratio is used: a height of 12 becomes 16, or
        // stays 12 for a double-byte character set.
        ratio = doubleByte(charset) ? 1.0 : 1.3333333333333333;
    }
    for (double* x : {height, width, spacing})
        if (x) *x = multiply ? *x * ratio : *x / ratio;
}

// Gives the width the font has by itself at the block's height. On failure it returns -1 and
// leaves width as it was, so callers set a starting value first.
int32_t acd_NaturalFontWidth(const EEL_TextParms* block, double* width) {
    if (!block || !width) return -1;
    EEL_TextParms b = *block;
    if (char* semi = strchr(b.fontName, ';')) *semi = 0;
    // The font's cell, as the element library measures it, at its fixed probe height: the
    // same for every height of one font.
    FontSpec spec;
    // Cleared first, so that fields the setup does not write compare equal between two requests
    // for one font.
    memset(&spec, 0, sizeof spec);
    EGF_SetupSelAttr(&b, nullptr, nullptr, nullptr, &spec);
    spec.height = 1000.0f;
    CellAnswer* known = nullptr;
    for (CellAnswer& a : g_cells)
        if (sameSpec(a.spec, spec)) known = &a;
    if (!known) {
        CellAnswer a{};
        a.spec = spec;
        a.result = -1;
        // The font exists just long enough to be measured; the answer is kept, not the object.
        if (FontObject* f = FNT_FontCreate(&spec)) {
            a.result = FNT_FontGetFontSize(f, &a.size) < 0 ? -1 : 0;
            FNT_FontDestroy(f);
        }
        known = remember(g_cells, g_nextCell, a);
        if (!known) known = &(g_spare.cell = a);
    }
    const FNT_FontSize& size = known->size;
    // A cell no taller than its internal leading has no width to give either.
    if (known->result < 0 || size.v[0] <= 2 || size.v[0] == size.v[4]) return -1;
    *width = (double(size.v[6]) * b.height.value) / double(size.v[0] - size.v[4]);
    return 0;
}

void acd_ClearFontCache(void) {
    g_sizes.clear();
    g_sizes.shrink_to_fit();
    g_cells.clear();
    g_cells.shrink_to_fit();
    g_styles.clear();
    g_styles.shrink_to_fit();
    // The counters go back with the caches. A leftover count would make a refilled cache overwrite
    // some other entry than its oldest.
    g_nextSize = g_nextCell = g_nextStyle = 0;
}

// Three cases: a GDT font alone, a block in the shape character set drawn with one font, and the
// general case with an optional big font. In the first two big stays null, which tells the
// measuring functions to treat the text as one run. The caller frees the pair with
// acd_FreeTextFonts.
AcdTextFontPair* acd_CreateTextFonts(const EEL_TextParms* block, const MPL_Map* map) {
    if (!block) return nullptr;
    auto* pair = static_cast<AcdTextFontPair*>(acd_Calloc(1, sizeof(AcdTextFontPair)));
    if (!pair) return nullptr;
    pair->primaryHeightRatio = pair->bigHeightRatio = pair->widthRatio = 1.0;
    // Stands in for a zero height, since it divides the height ratios below.
    const double bh = block->height.value != 0 ? block->height.value : 1.0;
    double h = block->height.value, w = block->width.value, sp = block->extra1.value;
    const char* name = block->fontName;
    const char* semi = strchr(name, ';');
    if (strncasecmp(name, "GDT", 3) == 0 && !strchr(name + 3, ';')) {
        FNT_FontSize v{};
        int32_t lookup = 0;
        acd_GetFontSize(name, &v, &lookup);
        // The height grows by one q-th: with v[1] = 900 and v[2] = 300, q is 3 and a height of 12
        // becomes 16. q is a whole number, and a result of 0 is raised to 1 so that it can be a
        // divisor.
        int32_t q = v.v[1] / (v.v[2] != 0 ? v.v[2] : 1);
        if (q == 0) q = 1;
        pair->primary = makeFont(*block, map, name, block->charset, h / q + h, 0, sp);
        return pair;
    }
    if (block->charset == kShapeCharset) {
        acd_AdjustFontSize(name, &h, &w, &sp, 1, block->charset);
        char swapped[2 * EEL_FONTNAME_SIZE];
        // Here one font object serves both names and is asked for with the primary first:
        // "BIG.SHX;TXT.SHX" becomes "TXT.SHX;BIG.SHX". The size correction above still used the
        // unswapped name.
        if (semi) snprintf(swapped, sizeof swapped, "%s;%.*s", semi + 1, int(semi - name), name);
        else snprintf(swapped, sizeof swapped, "%s", name);
        pair->primary = makeFont(*block, map, swapped, block->charset, h, w, sp);
        pair->primaryHeightRatio = h / bh;
        return pair;
    }
    char primaryName[EEL_FONTNAME_SIZE];
    uint8_t primaryCharset = block->charset;
    snprintf(primaryName, sizeof primaryName, "%s", name);
    if (semi) {
        char big[EEL_FONTNAME_SIZE];
        snprintf(big, sizeof big, "%.*s", int(semi - name), name);
        // The big font is corrected on copies, because h, w and sp are needed uncorrected for the
        // primary's own correction at the end.
        double bh2 = h, bw = w, bs = sp;
        acd_AdjustFontSize(big, &bh2, &bw, &bs, 1, block->charset);
        pair->bigHeightRatio = bh2 / bh;
        pair->big = makeFont(*block, map, big, block->charset, bh2, bw, bs);
        pair->bigCharset = block->charset;
        EEL_TextParms probe = *block;
        double bigNatural = 0, primaryNatural = 0;
        snprintf(probe.fontName, sizeof probe.fontName, "%s", big);
        acd_NaturalFontWidth(&probe, &bigNatural);
        snprintf(probe.fontName, sizeof probe.fontName, "%s", semi + 1);
        probe.charset = kShapeCharset;
        acd_NaturalFontWidth(&probe, &primaryNatural);
        // Fits the primary's characters to the proportions of the big font. With natural widths of
        // 8 and 10 the ratio is 0.8, so a width of 10 becomes 8 before the primary's own
        // correction. If the big font's width is unknown, no adjustment is made.
        pair->widthRatio = bigNatural != 0 ? primaryNatural / bigNatural : 1.0;
        snprintf(primaryName, sizeof primaryName, "%s", semi + 1);
        primaryCharset = kShapeCharset;
        w *= pair->widthRatio, sp *= pair->widthRatio;
    }
    acd_AdjustFontSize(primaryName, &h, &w, &sp, 1, primaryCharset);
    pair->primaryHeightRatio = h / bh;
    pair->primary = makeFont(*block, map, primaryName, primaryCharset, h, w, sp);
    return pair;
}

void acd_FreeTextFonts(AcdTextFontPair* pair) {
    if (!pair) return;
    if (pair->primary) FNT_FontDestroy(pair->primary);
    if (pair->big) FNT_FontDestroy(pair->big);
    acd_Free(pair);
}

AcdFontRuns* acd_SplitFontRuns(const char* text, int32_t length, const AcdTextFontPair* pair) {
    if (!text || !pair) return nullptr;
    // Run ends are stored as 16-bit values, so text behind byte 32767 is left out.
    const int32_t n = length < 0 ? 0 : length > 32767 ? 32767 : length;
    auto* runs = static_cast<AcdFontRuns*>(acd_Calloc(1, sizeof(AcdFontRuns)));
    if (!runs) return nullptr;
    // At most one run per byte plus the leading big run.
    runs->ends = static_cast<int16_t*>(acd_Alloc(size_t(n) + 2, sizeof(int16_t)));
    if (!runs->ends) {
        acd_Free(runs);
        return nullptr;
    }
    int32_t i = 0;
    // Runs alternate, beginning with a big one that may be empty, so an even index means big and
    // an odd one primary; the measuring functions rely on this. With a Shift-JIS big font, "AB",
    // the pair 0x88 0x9F and "C" give the ends 0, 2, 4, 5.
    for (;;) {
        for (int32_t k; i < n && (k = bigStep(text, i, n, pair)) > 0;) i += k;
        runs->ends[runs->count++] = int16_t(i < n ? i : n);
        if (i >= n) break;
        // The primary run takes its first character unconditionally. Without that, a position both
        // sides refuse would keep the loop from moving on.
        i += isDiameterEscape(text, i, n) ? 7 : 1;
        for (int32_t k; i < n && (k = primaryStep(text, i, n, pair)) > 0;) i += k;
        runs->ends[runs->count++] = int16_t(i < n ? i : n);
        if (i >= n) break;
    }
    return runs;
}

void acd_FreeFontRuns(AcdFontRuns* runs) {
    if (!runs) return;
    acd_Free(runs->ends);
    acd_Free(runs);
}

// The charset argument applies to a pair without a big font; otherwise each run is measured with
// the character set of its own font. The scale is applied once, to the sum.
double acd_TextPairWidth(const char* text, int32_t length, const AcdTextFontPair* pair, uint8_t charset, double scale) {
    if (!text || !pair || !pair->primary) return 0;
    float w = 0;
    if (!pair->big) {
        FNT_FontGetStringWidth(pair->primary, text, length, charset, &w);
        return double(w) * scale;
    }
    AcdFontRuns* runs = acd_SplitFontRuns(text, length, pair);
    if (!runs) return 0;
    double sum = 0;
    int32_t start = 0;
    for (int32_t r = 0; r < runs->count; ++r) {
        const int32_t end = runs->ends[r];
        // Skips empty runs, such as the leading big one of a text that starts with primary
        // characters.
        if (end > start) {
            const bool big = r % 2 == 0;
            float part = 0;
            FNT_FontGetStringWidth(big ? pair->big : pair->primary, text + start, end - start,
                                   big ? pair->bigCharset : kShapeCharset, &part);
            sum += part;
        }
        start = end;
    }
    acd_FreeFontRuns(runs);
    return sum * scale;
}

// Fills one width and one end for each word and returns the number of words. Both arrays need an
// entry for each byte of text, up to 32767. Runs are measured separately, so a change of font also
// ends a word.
int32_t acd_TextPairWordWidths(const char* text, int32_t length, const AcdTextFontPair* pair, int32_t flags,
                               double scale, float* widths, int16_t* ends) {
    (void)flags;
    if (!text || !pair || !pair->primary || !widths || !ends || length <= 0) return 0;
    const int32_t n = length > 32767 ? 32767 : length;
    int32_t words = 0;
    auto measure = [&](FontObject* f, int32_t start, int32_t end, uint8_t charset) {
        const int16_t room = int16_t(end - start + 1);
        float* w = static_cast<float*>(acd_Alloc(size_t(room), sizeof(float)));
        int16_t* st = static_cast<int16_t*>(acd_Alloc(size_t(room), sizeof(int16_t)));
        float total = 0;
        int16_t count = 0;
        if (w && st && FNT_FontGetStringWordWids(f, text + start, end - start, charset, &total, w, st, &count, room) == 0) {
            for (int16_t k = 0; k < count && words < n; ++k) {
                widths[words] = w[k];
                // Word starts come relative to the run, while ends are offsets in the whole text.
                // For a run from 10 to 20 with words starting at 0 and 4, the ends are 14 and 20.
                ends[words] = int16_t(start + (k + 1 < count ? st[k + 1] : end - start));
                ++words;
            }
        }
        acd_Free(w);
        acd_Free(st);
    };
    if (!pair->big) {
        measure(pair->primary, 0, n, pair->bigCharset ? pair->bigCharset : kShapeCharset);
        if (words == 0) words = n;
    } else if (AcdFontRuns* runs = acd_SplitFontRuns(text, n, pair)) {
        int32_t start = 0;
        for (int32_t r = 0; r < runs->count; ++r) {
            const int32_t end = runs->ends[r];
            if (end > start)
                measure(r % 2 == 0 ? pair->big : pair->primary, start, end, r % 2 == 0 ? pair->bigCharset : kShapeCharset);
            start = end;
        }
        acd_FreeFontRuns(runs);
    }
    if (scale != 1.0)
        for (int32_t k = 0; k < words && k < n; ++k) widths[k] = float(widths[k] * scale);
    return words;
}

// Returns the number of bytes written. No replacement is longer than what it replaces, so text may
// be decoded in place, and a destination needs room for the input length, plus one byte if
// terminate is set. A length of 0 or less means up to the terminator.
int32_t acd_DecodeTextEscapes(char* text, int32_t length, char* destination, int32_t terminate, uint8_t charset,
                              const char* fontName) {
    if (!text) return 0;
    const int32_t n = length > 0 ? length : int32_t(strlen(text));
    char* out = destination ? destination : text;
    // The symbol codes are replaced just for a single font with a Far East character set; with a
    // pair, or any other character set, they pass through unchanged.
    const bool symbols = fontName && !strchr(fontName, ';') && farEast(charset);
    uint32_t codePage = 0;
    int32_t o = 0;
    for (int32_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '\\' && i + 2 < n && (text[i + 1] == 'U' || text[i + 1] == 'u') && text[i + 2] == '+') {
            // An escape cut off by the end of the text, or with a zero byte among its digits, is
            // not decoded: the backslash is copied and the rest follows as ordinary characters.
            if (i + 7 > n || memchr(text + i + 3, 0, 4)) {
                out[o++] = text[i++];
                continue;
            }
            uint32_t code = 0;
            for (int k = 3; k < 7; ++k) code = code * 16 + uint32_t(hexValue(text[i + k]));
            i += 7;
            // The diameter sign is left as the code "%%c" instead of being converted. It lands
            // behind the reader, so the symbol step below does not pick it up again.
            if (code == 0x2205) {
                memcpy(out + o, "%%c", 3);
                o += 3;
                continue;
            }
            // Looked up at the first escape that needs it, then reused for the rest of the text.
            if (!codePage)
                codePage = charset == kBigShiftJis ? 932 : charset == kBigBig5 ? 950 : SEL_XlatCharsetToCodepage(charset);
            const VXWCHAR wide[2] = {VXWCHAR(code), 0};
            char bytes[8] = {};
            int32_t k = SEL_ToAnsiString(codePage, wide, 1, bytes, 8);
            // A character the code page cannot express becomes a question mark.
            if (k <= 0) bytes[0] = '?', k = 1;
            // Never more bytes than the escape took, so decoding in place stays behind the reader.
            if (k > 7) k = 7;
            memcpy(out + o, bytes, size_t(k));
            o += k;
            continue;
        }
        if (c == '\\' && i + 2 < n && (text[i + 1] == 'M' || text[i + 1] == 'm') && text[i + 2] == '+') {
            if (i + 8 > n || memchr(text + i + 3, 0, 5)) {
                out[o++] = text[i++];
                continue;
            }
            uint32_t v = 0;
            // The digit right after the plus is skipped and the next four give the bytes:
            // "\M+18140" becomes 0x81 0x40. A value below 0x100, as in "\M+10041", yields the
            // single byte 0x41.
            for (int k = 4; k < 8; ++k) v = v * 16 + uint32_t(hexValue(text[i + k]));
            i += 8;
            if (v >> 8) out[o++] = char(v >> 8);
            out[o++] = char(v & 0xFF);
            continue;
        }
        if (symbols && c == '%' && i + 2 < n && text[i + 1] == '%') {
            const char k = char(tolower(uint8_t(text[i + 2])));
            const char* sym = nullptr;
            static const char kDegree[4][3] = {"\x81\x8B", "\xA1\xC6", "\xA1\xE3", "\xA2\x58"};
            static const char kPlus[4][3] = {"\x81\x7D", "\xA1\xBE", "\xA1\xC0", "\xA1\xD3"};
            // Picks the column of both tables; 130 and 136 share the last one. With character set
            // 128, "45%%d" becomes "45" followed by 0x81 0x8B.
            const int col = charset == 128 ? 0 : charset == 129 ? 1 : charset == 134 ? 2 : 3;
            if (k == 'd') sym = kDegree[col];
            else if (k == 'p') sym = kPlus[col];
            else if (k == 'c' && charset == 129) sym = "\xA8\xAA";
            else if (k == '%') sym = "%";
            // Codes without a replacement, such as %%u, fall through and are copied byte by byte.
            if (sym) {
                const size_t len = strlen(sym);
                memcpy(out + o, sym, len);
                o += int32_t(len);
                i += 3;
                continue;
            }
        }
        out[o++] = text[i++];
    }
    if (terminate) out[o] = 0;
    return o;
}

// Works in place, one byte for one, so the length stays the same. It must run once per text: 0x81
// becomes 0xFC, and a second pass would turn that into 0xB3.
void acd_MapCodePage(char* text) {
    if (!text || codePageSetting() != 12) return;
    for (char* p = text; *p; ++p)
        if (uint8_t(*p) >= 0x80) *p = char(kCp850To1252[uint8_t(*p) - 0x80]);
}

// Returns a new string that the caller owns, or null when there is nothing to replace or no
// memory, so null does not mean an empty text. The escapes it writes have the form
// acd_DecodeTextEscapes reads.
char* acd_EscapeHighChars(const char* text) {
    if (!text || !*text || codePageSetting() != 3) return nullptr;
    const size_t n = strlen(text);
    bool high = false;
    for (size_t i = 0; i < n && !high; ++i) high = uint8_t(text[i]) >= 0x80;
    if (!high) return nullptr;
    // The worst case is a text of high bytes alone, each growing to 7 characters.
    char* out = static_cast<char*>(RMM_Alloc(n * 7 + 1, 1));
    if (!out) return nullptr;
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = uint8_t(text[i]);
        if (b < 0x80) {
            out[o++] = char(b);
        } else {
            // Byte 0x8A is entry 10 of the table and becomes "\U+0160". The size of 8 includes a
            // terminator, which the next character overwrites; behind the last one it falls on the
            // extra byte allocated.
            snprintf(out + o, 8, "\\U+%04X", kCp1250Codes[b - 0x80]);
            o += 7;
        }
    }
    out[o] = 0;
    return out;
}

} // extern "C"
