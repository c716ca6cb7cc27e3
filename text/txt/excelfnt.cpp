// The Excel font table with its tokens and a font's character formatting, the colour tables
// with the built-in palettes, and the character width that turns column widths into points.
#include "excel.h"
#include "wrd97ids.h"

#include "vx/rmm.h"
#include "vx/stubs.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace txt::xls;
using txt::w97::ids::Id;

namespace {

// These are the Windows charset numbers for Japanese, Korean, Simplified Chinese and Traditional
// Chinese. Fonts with them keep 16-bit names and can switch the token buffer to Unicode text.
bool Cjk(uint8_t charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

// The index is checked against the table's capacity and not against its count, so the built-in
// font in slot 4 can be reached even while fewer fonts have been added. A slot without a body
// counts as no font.
const ExcelFontEntry* FontAt(const ExcelFontTable* t, uint32_t index) {
    return t && index < uint32_t(kFonts) && t->entries[index].body ? &t->entries[index] : nullptr;
}

// The next entry: BIFF has no font index 4.
ExcelFontEntry* NextFont(ExcelFontTable* t) {
    // With fonts 0 to 3 stored, the next one goes to slot 5. Slot 4 keeps the Arial body that
    // XLS_FontTableCreate put there; storing over it would lose the only pointer to that memory.
    // Pocket tables have no such body and fill slot 4 like the others.
    if (t->count == 4 && !t->pocket) t->count = 5;
    // Fonts beyond the table are dropped, never stored past it.
    return t->count < uint32_t(kFonts) ? &t->entries[t->count++] : nullptr;
}

// Without a table or a free slot the record is still skipped, so that the stream stands behind it
// for the next reader.
void AddFont(ExcelFontTable* t, OBJ_Object* h, uint16_t length) {
    if (!t) {
        Skip(h, length);
        return;
    }
    ExcelFontEntry* e = NextFont(t);
    if (!e) {
        Skip(h, length);
        return;
    }
    uint8_t* body = ReadBody(h, length);
    // The slot is already counted here. A failed read leaves it empty, so the fonts that follow
    // keep their indexes; FontAt and Emit pass over it.
    if (!body) return;
    e->body = body;
    e->length = length;
}

// The name's characters: the count, where they start and whether they are 16-bit.
struct Name {
    int32_t count;
    const uint8_t* at;
    bool wide;
};

// The result points into the entry's body and owns nothing, so it is valid only as long as the
// body. An entry too short to hold a name gives a count of zero and a null pointer.
Name NameOf(const ExcelFontEntry* e, bool pocketWide) {
    if (e->length < 15) return {0, nullptr, false};
    Name n{e->body[14], e->body + 15, pocketWide};
    // A flagged entry has one more byte between the name's length and its characters. The low bit
    // of that byte decides the width, whatever the caller passed in.
    if (e->flagged) {
        if (e->length < 16) return {0, nullptr, false};
        n.wide = e->body[15] & 1;
        n.at = e->body + 16;
    }
    // Emit narrows names in place but leaves the flag byte as it was, so this mark has to win over
    // it.
    if (e->narrowed) n.wide = false;
    // The stored count is cut to what the body holds. A flagged 16-bit name in a body of 26 bytes
    // starts at 16 and has room for (26 - 16) / 2 = 5 characters, even if its count says 9.
    const int32_t room = int32_t(e->body + e->length - n.at) / (n.wide ? 2 : 1);
    if (n.count > room) n.count = room < 0 ? 0 : room;
    return n;
}

constexpr uint8_t kFirst8[8][3] = {{0, 0, 0}, {0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {255, 255, 255}, {255, 255, 0}};
// Entry k is colour index k + 8 of the workbook; the first eight indexes come from another table.
// The BIFF5 table below is laid out the same way.
constexpr uint32_t kBiff8[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000,
    0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99,
    0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};
constexpr uint32_t kBiff5[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000, 0x000080, 0x808000,
    0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x8080FF, 0x802060, 0xFFFFC0, 0xA0E0E0, 0x600080, 0xFF8080, 0x0080C0, 0xC0C0FF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CFFF, 0x69FFFF, 0xE0FFE0, 0xFFFF80,
    0xA6CAF0, 0xDD9CB3, 0xB38FEE, 0xE3E3E3, 0x2A6FF9, 0x3FB8CD, 0x488436, 0x958C41, 0x8E5E42, 0xA0627A, 0x624FAC, 0x969696,
    0x1D2FBE, 0x286676, 0x004500, 0x453E01, 0x6A2813, 0x85396A, 0x4A3285, 0x424242};

// Colours as 0xRRGGBB: the 64 of a built-in table.
void BuiltIn(int variant, uint32_t out[64]) {
    if (variant == 2) {
        constexpr uint32_t first[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
        for (int i = 0; i < 8; ++i) out[i] = first[i];
        for (int i = 8; i < 56; ++i) out[i] = kBiff8[i];  // the BIFF8 palette's indexes 16-63
        for (int i = 56; i < 63; ++i) out[i] = 0xFFFFFF;
        out[63] = 0x0CB346;
        return;
    }
    // The triples are red, green, blue: {0, 255, 255} becomes 0x00FFFF.
    for (int i = 0; i < 8; ++i) out[i] = uint32_t(kFirst8[i][0]) << 16 | uint32_t(kFirst8[i][1]) << 8 | kFirst8[i][2];
    for (int i = 8; i < 64; ++i) out[i] = (variant == 0 ? kBiff5 : kBiff8)[i - 8];
}

// Writes the RTF colour table and returns the same colours as an array that the caller must free.
// If the array can't be allocated, the tokens are still written, the result is null and the count
// is 0.
uint32_t* ColourTable(int variant, const uint8_t* palette, ExcelTokenBuffer* tokens, uint32_t* count) {
    uint32_t rgb[64];
    BuiltIn(variant, rgb);
    // A palette replaces the colours from index 8 on, so one with 56 colours gives 8 + 56 = 64
    // entries. The built-in array is then read only below index 8, so a larger palette can't run
    // past its 64 values.
    const uint32_t n = palette ? 8u + U16(palette) : 64u;
    auto* values = static_cast<uint32_t*>(RMM_Calloc(n + 1, sizeof(uint32_t)));
    XLS_TokAppend(tokens, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
    XLS_TokAppend(tokens, Id("colortbl"), nullptr, 0, -1);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t r, g, b;
        if (palette && i >= 8) {
            // The palette starts with its 16-bit count, then has four bytes for each colour, of
            // which the first three are used.
            const uint8_t* e = palette + 2 + 4 * (i - 8);
            r = e[0], g = e[1], b = e[2];
        } else {
            r = rgb[i] >> 16 & 0xFF, g = rgb[i] >> 8 & 0xFF, b = rgb[i] & 0xFF;
        }
        XLS_TokAppendValue(tokens, Id("red"), int16_t(r));
        XLS_TokAppendValue(tokens, Id("green"), int16_t(g));
        XLS_TokAppendValue(tokens, Id("blue"), int16_t(b));
        XLS_TokAppend(tokens, ETX_TOKEN_TEXT, ";", 1, 0);
        // The array has red in the lowest byte, the reverse of the built-in tables: pure red is
        // 0x0000FF here and 0xFF0000 there.
        if (values) values[i] = b << 16 | g << 8 | r;
    }
    XLS_TokAppend(tokens, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
    if (count) *count = values ? n : 0;
    return values;
}

// The two arrays run in parallel: suffix k names the font variant with charset k. The longest
// suffix has seven characters, which the name buffer in Emit relies on.
constexpr const char* kSuffix[6] = {"", " CE", " Cyr", " Greek", " Tur", " Baltic"};
constexpr int16_t kVariantCharset[6] = {0, 238, 204, 161, 162, 186};

void Emit(ExcelFontTable* t, ExcelTokenBuffer* tokens, bool pocketWide) {
    if (!t || !tokens) return;
    // A second globals substream writes the table again: the tokens of the first point at the
    // variant names about to be replaced.
    if (tokens->fontCharsets) XLS_TokFlush(tokens);
    tokens->fontCount = uint16_t(t->count);
    RMM_Free(tokens->fontCharsets);
    // Charsets are stored by font index, with zero for fonts that are left out below. A non-null
    // array also marks that a font table has been written before.
    tokens->fontCharsets = static_cast<uint8_t*>(RMM_Calloc(t->count + 1, 1));
    XLS_TokAppendValue(tokens, Id("deff"), 4);
    XLS_TokAppend(tokens, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
    XLS_TokAppend(tokens, Id("fonttbl"), nullptr, 0, -1);
    for (uint32_t i = 0; i < t->count; ++i) {
        ExcelFontEntry* e = &t->entries[i];
        // A font left out here doesn't shift the others, because their numbers come from the index
        // and not from a running count.
        if (!e->body || e->length < 13) continue;
        const uint8_t charset = e->body[12], family = e->body[11];
        if (tokens->fontCharsets) tokens->fontCharsets[i] = charset;
        Name n = NameOf(e, pocketWide);
        if (n.wide && !Cjk(charset)) {
            // Narrowed in place: the low bytes from the name's first byte on.
            auto* to = const_cast<uint8_t*>(n.at);
            // Going upwards is safe in place: byte k is written when everything up to 2k has been
            // read or is being read now.
            for (int32_t k = 0; k < n.count; ++k) to[k] = n.at[2 * k];
            n.wide = false;
            e->narrowed = true;
        }
        const int32_t familyId = family == 0x10 ? Id("froman") : family == 0x20 ? Id("fswiss") : family == 0x30 ? Id("fmodern")
                               : family == 0x40 ? Id("fscript") : family == 0x50 ? Id("fdecor") : Id("fnil");
        // A font with charset 0 is written six times, once as itself and once for each suffix; any
        // other charset gets the first entry only. A name that is still 16-bit has a CJK charset,
        // so it never reaches the suffixes.
        for (int k = 0; k < 6; ++k) {
            if (k > 0 && charset != 0) break;
            // Variants are numbered after the real fonts, five to a font. With 10 fonts, variant 3
            // of font 2 is 10 + 5 * 2 + 3 = 23; font 2 takes 21 to 25 and font 3 starts at 26.
            const int32_t number = k == 0 ? int32_t(i) : int32_t(t->count) + 5 * int32_t(i) + k;
            XLS_TokAppend(tokens, ETX_TOKEN_GROUP_START, nullptr, 0, 0);
            XLS_TokAppendValue(tokens, Id("f"), int16_t(number));
            XLS_TokAppend(tokens, familyId, nullptr, 0, -1);
            XLS_TokAppendValue(tokens, Id("fcharset"), k == 0 ? int16_t(charset) : kVariantCharset[k]);
            if (n.wide) {
                XLS_TokAppend(tokens, ETX_TOKEN_UNICODE, n.at, n.count, 0);
            } else {
                // Eight extra bytes hold the longest suffix and the terminator. The zeroed memory
                // also ends the copied name, which strcat needs.
                char* name = static_cast<char*>(RMM_Calloc(size_t(n.count) + 8, 1));
                if (!name) break;
                if (n.count > 0) std::memcpy(name, n.at, size_t(n.count));
                std::strcat(name, kSuffix[k]);
                RMM_Free(e->variants[k]);
                // The entry owns the string, since the token refers to it until the buffer is
                // flushed.
                e->variants[k] = name;
                XLS_TokAppend(tokens, ETX_TOKEN_TEXT, name, int32_t(std::strlen(name)), 0);
            }
            XLS_TokAppend(tokens, ETX_TOKEN_TEXT, ";", 1, 0);
            XLS_TokAppend(tokens, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
        }
    }
    XLS_TokAppend(tokens, ETX_TOKEN_GROUP_END, nullptr, 0, 0);
}

}  // namespace

ExcelFontTable* XLS_FontTableCreate(bool isPocket) {
    auto* t = static_cast<ExcelFontTable*>(RMM_Calloc(1, sizeof(ExcelFontTable)));
    if (!t) return nullptr;
    // The flag decides whether slot 4 is passed over and whether a name may be 16-bit without a
    // flag byte of its own.
    t->pocket = isPocket;
    if (!isPocket) {
        // The built-in 10-point Arial: height, options, colour, weight, escapement, underline,
        // family, charset, a reserved byte, the name length and the name.
        static const uint8_t arial[] = {200, 0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0, 1, 0, 0, 5, 'A', 'r', 'i', 'a', 'l'};
        // The bytes are copied to allocated memory because XLS_FontTableFree releases the body of
        // every slot. The count stays 0, so added fonts still begin at index 0.
        auto* body = static_cast<uint8_t*>(RMM_Calloc(sizeof arial + 2, 1));
        if (body) {
            std::memcpy(body, arial, sizeof arial);
            t->entries[4].body = body;
            t->entries[4].length = sizeof arial;
        }
    }
    return t;
}

void XLS_FontTableFree(ExcelFontTable* t, bool) {
    if (!t) return;
    // All slots are visited and not just the counted ones; otherwise the built-in font would be
    // missed in a table with four fonts or fewer.
    for (ExcelFontEntry& e : t->entries) {
        RMM_Free(e.body);
        for (char* v : e.variants) RMM_Free(v);
    }
    RMM_Free(t);
}

void XLS_FontAddBiff5(ExcelFontTable* t, OBJ_Object* h, uint16_t length) { AddFont(t, h, length); }

void XLS_FontAddBiff8(ExcelFontTable* t, OBJ_Object* h, uint16_t length, ExcelTokenBuffer* tokens) {
    // Comparing counts tells whether a slot was taken. When the table is full the count stays the
    // same, and the last stored font must not be handled again.
    const uint32_t before = t ? t->count : 0;
    AddFont(t, h, length);
    ExcelFontEntry* e = t && t->count > before ? &t->entries[t->count - 1] : nullptr;
    if (e && e->body) e->flagged = true;
    // One CJK font is enough to switch the whole buffer to Unicode text, provided the Uniscribe
    // query answers 1.
    if (e && e->body && e->length > 12 && tokens && tokens->unicodeText != 1 && Cjk(e->body[12]) &&
        ETX_FontQueryUniscribeEnabled() == 1)
        tokens->unicodeText = 1;
}

void XLS_FontAddPocket(ExcelFontTable* t, OBJ_Object* h, uint16_t length) { AddFont(t, h, length); }


void XLS_FontTableEmit(ExcelFontTable* t, ExcelTokenBuffer* tokens) { Emit(t, tokens, false); }

void XLS_FontTableEmitPocket(ExcelFontTable* t, ExcelTokenBuffer* tokens, uint16_t biffVersion) {
    // Kept in the table so that XLS_FontName, which isn't given the version, reads names with the
    // same width as Emit.
    if (t) t->pocketWide = biffVersion >= 0x0100;
    if (t && tokens)
        for (uint32_t i = 0; i < t->count; ++i)
            if (const ExcelFontEntry* e = FontAt(t, i); e && e->length > 12 && tokens->unicodeText != 1 && Cjk(e->body[12]) &&
                                                        ETX_FontQueryUniscribeEnabled() == 1)
                tokens->unicodeText = 1;
    Emit(t, tokens, biffVersion >= 0x0100);
}

namespace {

// Words that leave the character formatting as it is: what a cell writes between its font
// words and the next cell's (texts, the cell's end and edge, alignment, orientation, merges),
// and a row's end and the next row's definition (its height and gap).
const std::array<bool, ETX_TOKEN_COUNT>& KeepsCharacterFormat() {
    // The table is built on the first call and then shared. A word added to the list must not
    // touch character formatting, or XLS_FontSelect would leave out font words that are needed.
    static const auto table = [] {
        std::array<bool, ETX_TOKEN_COUNT> t{};
        static constexpr int32_t kWords[] = {
            ETX_TOKEN_TEXT, ETX_TOKEN_UNICODE, Id("cell"), Id("quorelcellxp"), Id("quorelcellclipl"),
            Id("quorelcellclipr"), Id("ql"), Id("qr"), Id("qc"), Id("qj"), Id("quorelqa"), Id("quorelcellwrap"),
            Id("quorelcellshrinktofit"), Id("quorelclorient"), Id("li"), Id("ri"), Id("clvertalt"), Id("clvertalc"),
            Id("clvertalb"), Id("quorelclvertalb"), Id("quorelclvertalj"), Id("clmrg"), Id("clmgf"), Id("clvmgf"),
            Id("clvmrg"), Id("_"), Id("row"), Id("trowd"), Id("trgaph"), Id("trrh")};
        for (int32_t w : kWords) t[size_t(w)] = true;
        return t;
    }();
    return table;
}

// The font words of `index` were the last ones written and nothing since changed the format.
bool FontInForce(const ExcelTokenBuffer* tokens, uint32_t index) {
    // The selected font is stored as index + 1, which keeps font 0 apart from a zero field. After
    // a flush, or when tokens have been taken back, the remembered position no longer fits the
    // buffer and the words are written again.
    if (tokens->selectedFont != int32_t(index) + 1 || tokens->selectedFlushes != tokens->flushes ||
        tokens->selectedEnd > tokens->count)
        return false;
    const auto& keeps = KeepsCharacterFormat();
    for (int32_t i = tokens->selectedEnd; i < tokens->count; ++i) {
        const int32_t id = tokens->tokens[i].id;
        if (id < 0 || id >= ETX_TOKEN_COUNT || !keeps[size_t(id)]) return false;
    }
    return true;
}

}  // namespace

void XLS_FontSelect(ExcelFontTable* t, uint32_t index, ExcelTokenBuffer* tokens) {
    const ExcelFontEntry* e = FontAt(t, index);
    // Eleven bytes are needed because the underline style at offset 10 is the last one read below.
    if (!e || e->length < 11 || !tokens) return;
    // Cells of one font side by side: the words of the first stand for the others.
    if (FontInForce(tokens, index)) {
        // Moving the mark forward means the next call checks only the tokens added after this one.
        tokens->selectedEnd = tokens->count;
        return;
    }
    const uint8_t* b = e->body;
    // This word resets the character formatting, so below only the properties that are switched on
    // need a word.
    XLS_TokAppend(tokens, Id("plain"), nullptr, 0, -1);
    XLS_TokAppendValue(tokens, Id("f"), int16_t(index));
    tokens->currentFont = uint16_t(index);
    // The height is in twentieths of a point and RTF wants half points: 200 becomes 20, which is
    // 10 points.
    XLS_TokAppendValue(tokens, Id("fs"), int16_t(U16(b) / 10));
    if (U16(b + 2) & 2) XLS_TokAppendValue(tokens, Id("i"), 1);
    if (U16(b + 2) & 8) XLS_TokAppendValue(tokens, Id("strike"), 1);
    if (U16(b + 6) > 400) XLS_TokAppendValue(tokens, Id("b"), 1);
    const uint16_t colour = U16(b + 4);
    // Colours 0x7FFF and 8 write no word and leave the text in the default colour. Index 255 is
    // mapped to 63, the last entry of the built-in tables.
    if (colour != 0x7FFF && colour != 8) XLS_TokAppendValue(tokens, Id("cf"), int16_t(colour == 255 ? 63 : colour));
    // The accounting underlines 0x21 and 0x22 are written as plain single and double ones.
    if (b[10] == 1 || b[10] == 0x21) XLS_TokAppendValue(tokens, Id("ul"), 1);
    else if (b[10] == 2 || b[10] == 0x22) XLS_TokAppend(tokens, Id("uldb"), nullptr, 0, -1);
    tokens->selectedFont = int32_t(index) + 1;
    tokens->selectedFlushes = tokens->flushes;
    // The mark is set after the words just written; were they included, the reset word would make
    // the next comparison fail.
    tokens->selectedEnd = tokens->count;
}

// Returns the first font whose name matches without regard to case, or 0xFFFF. Names are compared
// after being cut to 63 characters, so a longer search name finds nothing.
uint16_t XLS_FontFind(const ExcelFontTable* t, const char* name) {
    char own[64];
    for (uint32_t i = 0; t && name && i < t->count; ++i) {
        XLS_FontName(t, i, own, sizeof own);
        // An empty slot yields an empty name, so the check keeps it from matching an empty search
        // name.
        if (FontAt(t, i) && strcasecmp(own, name) == 0) return uint16_t(i);
    }
    return 0xFFFF;
}

// The height is in twentieths of a point, with 0 for a missing font; XLS_CharWidth takes the same
// unit.
uint16_t XLS_FontHeight(const ExcelFontTable* t, uint32_t index) {
    const ExcelFontEntry* e = FontAt(t, index);
    return e && e->length >= 2 ? U16(e->body) : 0;
}

uint16_t XLS_FontWeight(const ExcelFontTable* t, uint32_t index) {
    const ExcelFontEntry* e = FontAt(t, index);
    return e && e->length >= 8 ? U16(e->body + 6) : 0;
}

int32_t XLS_FontItalic(const ExcelFontTable* t, uint32_t index) {
    const ExcelFontEntry* e = FontAt(t, index);
    return e && e->length >= 4 && (U16(e->body + 2) & 2) ? 1 : 0;
}

// The size includes the terminator, and a missing font gives an empty string. Each character fills
// one byte, so a 16-bit name contributes only its low bytes.
void XLS_FontName(const ExcelFontTable* t, uint32_t index, char* out, int32_t size) {
    if (!out || size < 1) return;
    out[0] = 0;
    const ExcelFontEntry* e = FontAt(t, index);
    if (!e) return;
    const Name n = NameOf(e, t->pocket && t->pocketWide);
    int32_t k = 0;
    for (; k < n.count && k < size - 1; ++k) out[k] = char(n.wide ? n.at[2 * k] : n.at[k]);
    out[k] = 0;
}

uint32_t* XLS_ColourTableBiff5(const uint8_t* palette, ExcelTokenBuffer* tokens, uint32_t* count) {
    return ColourTable(0, palette, tokens, count);
}
uint32_t* XLS_ColourTableBiff8(const uint8_t* palette, ExcelTokenBuffer* tokens, uint32_t* count) {
    return ColourTable(1, palette, tokens, count);
}
uint32_t* XLS_ColourTablePocket(const uint8_t* palette, ExcelTokenBuffer* tokens, uint32_t* count) {
    return ColourTable(2, palette, tokens, count);
}

// Each factor is a character width in points at a 10-point size. Arial at height 200 gives 200 *
// 5.56 * 0.005 = 5.56 points, and at height 400 twice that.
float XLS_CharWidth(const char* fontName, uint16_t height, float* extra) {
    static const struct {
        const char* name;
        float factor;
    } kFactors[] = {{"Arial", 5.56f}, {"Times New Roman", 5.0f}, {"Arial Black", 5.4f}, {"Arial Narrow", 4.5f},
                    {"Bookman Old Style", 6.25f}, {"Century Schoolbook", 5.75f}, {"Symbol", 5.0f}, {"Courier", 6.0f},
                    {"Courier New", 6.0f}, {"Modern", 7.142857f}, {"Monotype Sorts", 9.35f}, {"Roman", 7.142857f},
                    {"Script", 6.0606f}};
    const char* name = fontName ? fontName : "";
    // A null or unlisted name gets the same factor as Arial.
    float factor = 5.56f, more = 1.141f;
    if (strcasecmp(name, "Helv") == 0) {
        factor = 5.7f, more = 1.55f;
    } else {
        // Whole names are compared, so the order of the list doesn't matter and "Arial Black"
        // isn't taken for "Arial".
        for (const auto& f : kFactors)
            if (strcasecmp(name, f.name) == 0) {
                factor = f.factor;
                break;
            }
    }
    if (extra) *extra = more;
    return float(height) * factor * 0.005f;
}
