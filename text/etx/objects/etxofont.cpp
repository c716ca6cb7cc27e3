// Font descriptions: sharing by checksum and bytes, the font specification and the font on
// demand, widths and metrics, revision marks, run extents, the 8-bit break searches, the
// Far-East break classes and the complex-script binding.
#include "etxofont.h"

#include "etxofntt.h"

#include "os/folders.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/module.h"
#include "os/text.h"
#include "os/usp.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/sel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>
#include <cstdio>
#include <cstring>

namespace etx {

namespace {

// Bits of cacheFlags: the widths and metrics were read from the present font object, so they lapse
// when that font is dropped.
constexpr uint32_t kWidthsValid = 1, kMetricsValid = 2;

// bound records the attempt and not its success, so a missing module is looked for and logged
// once. enabled means that all eleven entries were found.
struct UniscribeState {
    int32_t bound = 0;  // the binding was tried
    int32_t enabled = 0;
    VXHANDLE library = 0;
    void* entries[11] = {};
} g_usp;

// The entries by the order of kUspEntries.
enum { kItemize, kShape, kPlace, kLogicalWidths, kBreak, kFreeCache, kStringAnalyse, kStringSize,
       kStringLogicalWidths, kStringOut, kStringFree };
template <int N, typename F>
F* Entry(F*) { return reinterpret_cast<F*>(g_usp.entries[N]); }
// Casts the entry at an index to the type of the named function. Nothing checks that index and
// name belong together, and the entry may be null unless the module is enabled.
#define USP(n, f) (Entry<n>(&os::usp::f))

// The GDI font cache of the 16-bit paths: filled within one call, emptied before it returns.
struct GdiFontEntry {
    // Compared as a pointer and held without a reference, which works because the cache is emptied
    // before the call that filled it ends.
    EtxObject* desc;
    os::font::HFONT font;
    os::usp::ScriptCache cache;
};
struct GdiFontCache {
    GdiFontEntry entries[8];
    int32_t count;
} g_gdiFonts;

// Must stay in the order of the enum above, since binding fills the entries by index.
const char* const kUspEntries[11] = {"ScriptItemize",        "ScriptShape",
                                     "ScriptPlace",          "ScriptGetLogicalWidths",
                                     "ScriptBreak",          "ScriptFreeCache",
                                     "ScriptStringAnalyse",  "ScriptString_pSize",
                                     "ScriptStringGetLogicalWidths", "ScriptStringOut",
                                     "ScriptStringFree"};

// The Far-East lists, sorted: characters that may not end a line, and that may not start one.
constexpr uint16_t kNoEnd[] = {0x0024, 0x0028, 0x005B, 0x005C, 0x007B, 0x00A3, 0x00A5, 0x00B7, 0x2018, 0x201C,
                               0x2035, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x3016, 0x301D, 0xFE35,
                               0xFE37, 0xFE39, 0xFE3B, 0xFE3D, 0xFE3F, 0xFE41, 0xFE43, 0xFE59, 0xFE5B, 0xFE5D,
                               0xFF04, 0xFF08, 0xFF0E, 0xFF3B, 0xFF5B, 0xFF62, 0xFFE1, 0xFFE5, 0xFFE6};
// Both lists are searched by halving, so a new value has to go in at its sorted place. 0x00B7 and
// 0xFF0E stand in both.
constexpr uint16_t kNoStart[] = {
    0x0021, 0x0025, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x00A2, 0x00A8, 0x00B0, 0x00B7,
    0x02C7, 0x02C9, 0x2013, 0x2014, 0x2015, 0x2016, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2030, 0x2032,
    0x2033, 0x2103, 0x2236, 0x2574, 0x3001, 0x3002, 0x3003, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015,
    0x3017, 0x301E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30FB, 0x30FD, 0x30FE, 0xFE30, 0xFE31, 0xFE33, 0xFE34, 0xFE36,
    0xFE38, 0xFE3A, 0xFE3C, 0xFE3E, 0xFE40, 0xFE42, 0xFE44, 0xFE4F, 0xFE50, 0xFE51, 0xFE52, 0xFE54, 0xFE55, 0xFE56,
    0xFE57, 0xFE5A, 0xFE5C, 0xFE5E, 0xFF01, 0xFF02, 0xFF05, 0xFF07, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F,
    0xFF3D, 0xFF40, 0xFF5C, 0xFF5D, 0xFF5E, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF9E, 0xFF9F, 0xFFE0};
// The counts catch a value lost or added by accident, not one out of order.
static_assert(sizeof kNoEnd / sizeof kNoEnd[0] == 39, "list 0");
static_assert(sizeof kNoStart / sizeof kNoStart[0] == 96, "list 1");

bool In(const uint16_t* b, const uint16_t* e, uint16_t c) { return std::binary_search(b, e, c); }

FontTable* TableOf(FontDesc* d) { return FontTableOf(d->fontTable); }

int32_t Release(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    if (d->font) FNT_FontDestroy(d->font);
    d->font = nullptr;
    // A description made by etxofont_Create borrows its table, because the table holds a reference
    // to the description and two references would keep each other alive. A copy owns one.
    if (d->ownsTable && d->fontTable) etxobj_Release(d->fontTable);
    d->fontTable = nullptr;
    return 0;
}

// The copy is not registered with the font table, so etxofont_Create never hands it out for an
// equal format and it can be altered without touching the shared description.
EtxObject* Copy(const EtxObject* o) {
    EtxObject* c = etxobj_Create(kCharFormat, int32_t(sizeof(FontDesc)));
    if (!c) return nullptr;
    FontDesc* d = FontDescOf(c);
    *d = *static_cast<const FontDesc*>(Body(o));
    // The font object stays with the source, as two owners would destroy it twice. The copy makes
    // its own on demand, and the cleared flags make it read widths and metrics again.
    d->font = nullptr;
    d->cacheFlags = 0;
    d->ownsTable = d->fontTable != nullptr;
    if (d->fontTable) etxobj_Clone(d->fontTable);
    return c;
}

FontObject* FontObjectOf(EtxObject* o, int32_t* charset) {
    FontDesc* d = FontDescOf(o);
    if (!d) return nullptr;
    // Set before the font is made, so the caller gets the character set even when no font comes
    // back.
    if (charset) *charset = d->format.charset;
    return etxofont_Font(o);
}

// The face a format names: its own, else its font's in the table.
void FaceOf(FontDesc* d, char* out, size_t size) {
    const char* face = d->format.faceName;
    // One byte longer than the field, so a name that fills it completely is still terminated.
    char own[sizeof d->format.faceName + 1];
    std::memcpy(own, face, sizeof d->format.faceName);
    own[sizeof d->format.faceName] = 0;
    // An empty name of its own sends the format to the table, whose lookup ends at the default
    // font for an unknown number.
    if (!own[0] && d->fontTable)
        if (EtxFontEntry* e = etxofntt_Entry(d->fontTable, d->format.fontNumber)) {
            std::snprintf(out, size, "%s", e->font.face);
            return;
        }
    std::snprintf(out, size, "%s", own);
}

bool Space(char c) { return c == ' '; }

}  // namespace

void FillFontRoutines(KindRoutines* table) {
    table[kCharFormat].release = Release;
    table[kCharFormat].copy = Copy;
    table[kCharFormat].fontObject = FontObjectOf;
}

uint8_t etxofont_Checksum(const EtxCharFormat* f) {
    // The XOR of every byte, eight at a time: a format is made for every run of a sheet.
    const auto* b = reinterpret_cast<const uint8_t*>(f);
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= sizeof *f; i += 8) {
        uint64_t w;
        std::memcpy(&w, b + i, 8);
        wide ^= w;
    }
    for (; i < sizeof *f; ++i) wide ^= b[i];
    // Folding the halves onto each other leaves the XOR of all the bytes: a word of 0x0102 ends as
    // 0x01 ^ 0x02 = 3. Byte order makes no difference to it.
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    return uint8_t(wide);
}

// The checksum turns most unequal formats away cheaply; the byte comparison decides. Padding bytes
// count as well, if the structure has some.
int32_t etxofont_Matches(EtxObject* o, const EtxCharFormat* f) {
    FontDesc* d = FontDescOf(o);
    return d && f && d->checksum == etxofont_Checksum(f) && std::memcmp(&d->format, f, sizeof *f) == 0 ? 1 : 0;
}

// Returns a reference the caller must release, either to an existing description with the same
// bytes or to a new one. A shared description keeps the colours it was given when it was made.
EtxObject* etxofont_Create(const EtxCharFormat* f, EtxObject* table, ColourTable* colours) {
    if (!f) return nullptr;
    // The format's checksum once, not once for every description it is held against.
    const uint8_t sum = etxofont_Checksum(f);
    if (EtxFontEntry* e = FontTableOf(table) ? etxofntt_Entry(table, f->fontNumber) : nullptr)
        for (int32_t i = 0; i < e->descCount; ++i) {
            const FontDesc* held = FontDescOf(e->descs[i]);
            if (held && held->checksum == sum && std::memcmp(&held->format, f, sizeof *f) == 0) return etxobj_Clone(e->descs[i]);
        }
    EtxObject* o = etxobj_Create(kCharFormat, int32_t(sizeof(FontDesc)));
    if (!o) return nullptr;
    FontDesc* d = FontDescOf(o);
    d->format = *f;
    d->checksum = sum;
    // Borrowed, without a reference.
    d->fontTable = FontTableOf(table) ? table : nullptr;
    d->remapRevision = d->fontTable ? etxofntt_RemapRevision(table) : 0;
    // White text on black stands when there is no colour table, the index is negative or the
    // lookup fails.
    d->colour = 0xFFFFFF;
    d->background = 0;
    if (colours) {
        uint32_t c = 0;
        if (f->colourIndex >= 0 && etxoctbl_Get(colours, f->colourIndex, &c) == 0) d->colour = c;
        if (f->backIndex >= 0 && etxoctbl_Get(colours, f->backIndex, &c) == 0) d->background = c;
    }
    // Embossed and engraved text in black shows in light grey.
    if ((f->styleFlags & ((1u << 16) | (1u << 17))) && d->colour == 0) {
        d->colour = 0xE0E0E0;
        // This grey comes from no index of the format, so the colour table is told of it
        // separately.
        if (colours) etxoctbl_AddColour(colours, d->colour);
    }
    // Black on black would be invisible, so the background turns white. This comes after the grey
    // step: embossed black text is no longer black here and keeps its black background.
    if (d->colour == 0 && d->background == 0) d->background = 0xFFFFFF;
    // The table holds one reference and finds the description for the next equal format.
    if (d->fontTable) etxofntt_RegisterDescription(table, f->fontNumber, o);
    return o;
}

// Translates the format into the font library's terms. The specification is cleared first, so an
// object that is no description yields an all-zero one.
void etxofont_BuildSpec(EtxObject* o, FontSpec* s) {
    FontDesc* d = FontDescOf(o);
    if (!s) return;
    std::memset(s, 0, sizeof *s);
    if (!d) return;
    const EtxCharFormat& f = d->format;
    FaceOf(d, s->faceName, sizeof s->faceName);
    s->weight = (f.styleFlags & (1u << 8)) ? 700 : 400;
    s->italic = (f.styleFlags & (1u << 10)) ? -1 : 0;
    const uint32_t st = f.styleFlags;
    // The style bits move to other places in the specification. Style bits 8 and 12 with underline
    // 1 give weight 700 and flags 0x11: bit 0 from style bit 12, and the underline in bits 4 to 6.
    uint32_t b = 0;
    if (st & (1u << 12)) b |= 1u << 0;
    if (st & (1u << 11)) b |= (1u << 1) | (1u << 14);
    if (st & (1u << 9)) b |= 1u << 2;
    if (st & (1u << 2)) b |= 1u << 3;
    // Three bits hold the underline; higher bits are cut so that they cannot spill into the flags
    // above.
    b |= (uint32_t(f.underline) & 7u) << 4;
    if (st & (1u << 14)) b |= 1u << 10;
    if (st & (1u << 0)) b |= 1u << 12;
    if (st & (1u << 1)) b |= 1u << 13;
    if (st & (1u << 15)) b |= 1u << 15;
    if (st & (1u << 16)) b |= 1u << 16;
    s->flags = b;
    s->vAlign = 24;
    s->hAlign = 0;
    // Height and character spacing shrink or grow together. A size of 240 twips in superscript at
    // 650 per mille becomes 156. A factor that is not positive counts as 1.
    const int32_t factor = d->fontTable ? etxofntt_SizeFactor(d->fontTable, &f) : 1000;
    const double scale = factor > 0 ? factor * 0.001 : 1.0;
    s->height = float(f.sizeTwips * scale);
    s->charSpacing = float(f.spacingTwips * scale);
    s->widthFactor = f.scaleX;
    s->charset = uint8_t(f.charset);
    s->textColour = d->colour;
    s->secondColour = d->colour;
    s->backColour = d->background;
}

// Makes the font at first use and keeps it. The pointer belongs to the description and ends with
// etxofont_DropFont, which this function calls itself once the remap table has changed, so callers
// should ask again instead of storing it.
FontObject* etxofont_Font(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    if (!d) return nullptr;
    FontTable* t = TableOf(d);
    const int32_t revision = d->fontTable ? etxofntt_RemapRevision(d->fontTable) : 0;
    if (revision != d->remapRevision) {
        d->remapRevision = revision;
        // Cleared here too, because etxofont_DropFont returns early when there is no font.
        d->cacheFlags = 0;
        etxofont_DropFont(o);
    }
    if (!d->font) {
        FontSpec spec;
        etxofont_BuildSpec(o, &spec);
        d->font = t && t->remap ? FNT_FontCreateWithRemapTbl(&spec, t->remap) : FNT_FontCreate(&spec);
    }
    return d->font;
}

void etxofont_DropFont(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    if (!d || !d->font) return;
    FNT_FontDestroy(d->font);
    d->font = nullptr;
    d->cacheFlags = 0;
}

// Gives 256 widths indexed by byte value. They are read once per font object; a failed read leaves
// the flag unset, so the next call tries again.
const float* etxofont_Widths(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    // Asked for first, since this call may drop an outdated font and with it the valid flags. It
    // also returns null for an object that is no description, which covers the use of d below.
    FontObject* font = etxofont_Font(o);
    if (!font) return nullptr;
    if (!(d->cacheFlags & kWidthsValid)) {
        if (FNT_FontGetCharWids(font, 0, 255, d->widths) != 0) return nullptr;
        d->cacheFlags |= kWidthsValid;
    }
    return d->widths;
}

// Works like etxofont_Widths, with its own flag, so either can be read without the other.
const FNT_FontSize* etxofont_Metrics(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    FontObject* font = etxofont_Font(o);
    if (!font) return nullptr;
    if (!(d->cacheFlags & kMetricsValid)) {
        if (FNT_FontGetFontSize(font, &d->metrics) != 0) return nullptr;
        d->cacheFlags |= kMetricsValid;
    }
    return &d->metrics;
}

const EtxCharFormat* etxofont_Format(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    return d ? &d->format : nullptr;
}

uint32_t etxofont_Colour(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    return d ? d->colour : 0xFFFFFF;
}

int32_t etxofont_NoLead(EtxObject* o) {
    FontDesc* d = FontDescOf(o);
    FontTable* t = d ? TableOf(d) : nullptr;
    return t ? t->noLead : 0;
}

// tracked[0] switches the marks on; then come pairs of mark and colour for style bits 4, 5 and 6,
// of which the first one set wins. The format is changed in place, so all holders of this
// description see the result.
void etxofont_MarkRevision(EtxObject* o, const int32_t* tracked) {
    FontDesc* d = FontDescOf(o);
    if (!d || !tracked || !tracked[0]) return;
    EtxCharFormat& f = d->format;
    int32_t mark = -1;
    if (f.styleFlags & (1u << 4)) {
        d->colour = uint32_t(tracked[2]);
        mark = tracked[1];
    } else if (f.styleFlags & (1u << 5)) {
        d->colour = uint32_t(tracked[4]);
        // The middle pair has its own meanings: 5 sets style bit 12, while 0, 6 and 7 change the
        // face and character set. It leaves mark at -1, so the bold, italic and underline steps
        // below do not apply to it.
        if (tracked[3] == 5) f.styleFlags |= 1u << 12;
        if (tracked[3] == 6 || tracked[3] == 7 || tracked[3] == 0) {
            f.charset = 0;
            std::snprintf(f.faceName, sizeof f.faceName, "%s", "Times New Roman");
        }
    } else if (f.styleFlags & (1u << 6)) {
        d->colour = uint32_t(tracked[6]);
        mark = tracked[5];
    }
    if (mark == 1) f.styleFlags |= 1u << 8;
    if (mark == 2) f.styleFlags |= 1u << 10;
    if (mark == 3) f.underline = 1;
    // After the last change to the format, or etxofont_Matches would compare against an old sum.
    // The font was built from the old format and colour, so it goes as well.
    d->checksum = etxofont_Checksum(&f);
    etxofont_DropFont(o);
}

// The heights of a run above and below the baseline: the face's, the character border's
// room below, superscript and subscript at the normal size, lowering or raising.
static void Heights(EtxObject* o, const FNT_FontSize* m, int32_t* aboveOut, int32_t* belowOut) {
    const EtxCharFormat& f = FontDescOf(o)->format;
    // v[3] is added above the baseline unless the font table's noLead is set.
    int32_t above = etxofont_NoLead(o) ? m->v[1] : m->v[1] + m->v[3];
    int32_t below = m->v[2];
    // The border adds its width once, or three times with flag bit 1: a width of 20 then gives 60
    // more below. A width of 31681 adds nothing.
    if (!(f.border.flags & 1) && f.border.width != 31681) {
        below += f.border.width;
        if (f.border.flags & 2) below += 2 * f.border.width;
    }
    if (f.styleFlags & 3u) {
        // The factor is 1 / 0.65, the inverse of the 650 per mille a new font table has for both:
        // a height of 100 becomes 153.
        above = int32_t(above * 1.5384615384615383);
        below = int32_t(below * 1.5384615384615383);
    } else if (f.lowering != 60) {
        // Lowering moves room from above the baseline to below it and raising does the opposite,
        // so the sum stays the same. The value 60 means no shift, and lowering is looked at first.
        above -= f.lowering;
        below += f.lowering;
    } else if (f.raising != 60) {
        above += f.raising;
        below -= f.raising;
    }
    *aboveOut = above;
    *belowOut = below;
}

// Measures one 8-bit run in twips. width leaves out trailing spaces and width2 includes them: "ab"
// and two spaces, at 100 a letter and 50 a space, give 200 and 300. An empty run has no width but
// keeps the heights of its font.
int32_t etxofont_RunExtent(EtxObject* o, const char* text, int32_t count, EtxBox* x) {
    FontDesc* d = FontDescOf(o);
    if (!d || !x || count < 0 || (count > 0 && !text)) return -1;
    const FNT_FontSize* m = etxofont_Metrics(o);
    const float* w = etxofont_Widths(o);
    if (!m || !w) return -1;
    int32_t above, below;
    Heights(o, m, &above, &below);
    const EtxCharFormat& f = d->format;
    int32_t end = count;
    while (end > 0 && Space(text[end - 1])) --end;
    double inner = 0, trailing = 0;
    // The cast matters: a plain char may be signed, and bytes from 0x80 up would index before the
    // table. The sums stay fractional and are cut to whole twips once, at the end.
    for (int32_t i = 0; i < count; ++i) (i < end ? inner : trailing) += w[uint8_t(text[i])];
    x->left = 0;
    x->width = std::max(0, int32_t(inner));
    x->width2 = std::max(0, int32_t(inner + trailing));
    x->ascent = above;
    x->descent = below;
    uint32_t flags = 1u;
    // Bit 0 stays set when the run ends in neither a space nor a hyphen.
    if (count > 0 && (Space(text[count - 1]) || text[count - 1] == '-')) flags &= ~1u;
    if (f.charset == 177) flags |= 8u;
    x->flags = int32_t(flags);
    return 0;
}

// Returns how many characters go on the line, or count when all fit, no break is found or the
// widths are missing. With 100 per character and a limit of 350, "ab cd" stops after "c" at 400
// and breaks at 3, behind the space.
int32_t etxofont_BreakSearch(EtxObject* o, const char* text, int32_t count, double limit, EtxBreakState* state) {
    const float* w = etxofont_Widths(o);
    if (count <= 0 || !text || !w) return count;
    double width = 0;
    int32_t pos = 0, brk = -1;
    while (pos < count && width <= limit) {
        const char c = text[pos];
        // A space counts even when it passes the limit itself, as it may hang over the end of the
        // line; a hyphen has to fit.
        if (Space(c)) brk = pos;
        width += w[uint8_t(c)];
        ++pos;
        if (c == '-' && width <= limit) brk = pos - 1;
    }
    // A text that fits whole needs no break.
    if (brk < 0 || brk >= count || (pos == count && width <= limit)) return count;
    if (state && state->wrapTrailingSpaces) {
        // When the character that passed the limit is a space following another space, or is the
        // first character, the line ends before it. "a", three spaces and "b" at 100 each with a
        // limit of 250 break at 2. In this mode the spaces after a break are not pulled onto the
        // line.
        if (width > limit && Space(text[pos - 1]) && (pos - 1 == 0 || Space(text[pos - 2]))) return pos - 1;
        return brk + 1;
    }
    // The spaces after the break stay on this line, so the next one begins with a word.
    int32_t at = brk + 1;
    while (at < count && Space(text[at])) ++at;
    return at;
}

// Returns the number of characters before the decimal position: a full stop, or the first
// character after a digit that is no digit itself. "12.5" and "12a" both give 2. Without one, a
// text that passes the limit is cut behind its last fitting hyphen, and otherwise count comes
// back.
int32_t etxofont_DecimalSearch(EtxObject* o, const char* text, int32_t count, double limit, EtxBreakState* state) {
    const float* w = etxofont_Widths(o);
    if (count <= 0 || !text || !w) return count;
    double width = 0;
    int32_t pos = 0, hyphen = -1;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (pos < count && width <= limit) {
        const char c = text[pos];
        if (c == '.' || (pos > 0 && digit(text[pos - 1]) && !digit(c))) {
            // Tells the caller that the decimal position was found: bit 2 on, bit 1 off.
            if (state) state->decimalFlags = (state->decimalFlags & ~2u) | 4u;
            // A full stop at the very start is taken along, so the result is not 0 and the caller
            // moves on.
            return pos == 0 ? 1 : pos;
        }
        width += w[uint8_t(c)];
        ++pos;
        if (c == '-' && width <= limit) hyphen = pos;
    }
    return hyphen > 0 && pos < count ? hyphen : count;
}

// Returns the length of the first word with the spaces after it, or 0 when the word is too wide;
// the spaces are not measured. "to be" at 100 per character gives 3 for a limit of 250 and 0 for
// 150. A text that starts with spaces gives just those.
int32_t etxofont_FirstWord(EtxObject* o, const char* text, int32_t count, double limit) {
    const float* w = etxofont_Widths(o);
    if (count <= 0 || !text || !w) return 0;
    double width = 0;
    int32_t pos = 0;
    while (pos < count && !Space(text[pos])) {
        width += w[uint8_t(text[pos])];
        if (width > limit) return 0;
        ++pos;
    }
    if (pos >= count) return count;
    while (pos < count && Space(text[pos])) ++pos;
    return pos;
}

// Bit 0: may not end a line. Bit 1: may not start one. A character in both lists has both bits.
uint32_t etxofont_BreakClass(uint16_t c) {
    uint32_t bits = 0;
    if (In(std::begin(kNoEnd), std::end(kNoEnd), c)) bits |= 1;
    if (In(std::begin(kNoStart), std::end(kNoStart), c)) bits |= 2;
    return bits;
}

// Tells whether a line may end between p and the following c. A space after or a hyphen before
// always allows it.
int32_t etxofont_BreakAllowed(uint16_t p, uint16_t c) {
    if (c == ' ' || p == '-') return 1;
    if (etxofont_BreakClass(p) & 1) return 0;
    const uint32_t cc = etxofont_BreakClass(c);
    // An opening character may begin a line, and so may other characters from 0x2000 up that are
    // not in the no-start list. After 0x4E00 a break is allowed before 0x3008 but not before
    // 0x3002; between two Latin letters it is not.
    return (cc & 1) || (!(cc & 2) && c >= 0x2000) ? 1 : 0;
}

namespace {

bool FarEastSet(int32_t charset) { return charset == 128 || charset == 129 || charset == 134 || charset == 136; }

// The product is formed in 64 bits and rounded to nearest for positive values: 96 * 700 / 1440 is
// 46.67 and gives 47. A zero divisor gives -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
    return c == 0 ? -1 : int32_t((int64_t(a) * b + (c > 0 ? c / 2 : -c / 2)) / c);
}

// Twips in pixels at a resolution that need not be whole, rounded as MulDiv rounds.
int32_t TwipsToPx(double twips, double ppi) { return int32_t((twips * ppi + 720.0) / 1440.0); }

// The display's pixels per inch of the view, as the font library sizes 8-bit text by the map:
// its resolution times its display pixels per work pixel. Without a map, the device's.
double DisplayPixelsPerInch(const MPL_Map* map, os::gdi::HDC dc) {
    const double device = std::max(1, os::gdi::GetDeviceCaps(dc, os::gdi::LOGPIXELSY));
    if (!map || !map->totalXDen) return device;
    double res = 1.0;
    MPL_GetResXFactor(1, 1, map, &res);
    // The resolution is cut to a whole number before the map's ratio applies: 96 at 3/2 gives 144.
    // The absolute value keeps a negative ratio from turning the size round, and a result that is
    // zero or not finite falls back to the device's.
    const double ppi = std::fabs(int16_t(res) * double(map->totalXNum) / map->totalXDen);
    return ppi > 0 && std::isfinite(ppi) ? ppi : device;
}

// The code page of a description's character set, for the font library's fallback.
uint32_t CodePageOfDesc(FontDesc* d) {
    switch (d->format.charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 238: return 1250;
    default: return 1252;
    }
}

// The fonts must no longer be selected in a device context when this runs, as GDI does not delete
// a selected font; both users put the old font back first.
void EmptyFontCache() {
    for (int32_t i = 0; i < g_gdiFonts.count; ++i) {
        GdiFontEntry& e = g_gdiFonts.entries[i];
        if (e.font) os::gdi::DeleteObject(e.font);
        // The script cache is the module's memory, so its own routine frees it, and only while the
        // entries are bound.
        if (e.cache && g_usp.enabled) USP(kFreeCache, ScriptFreeCache)(&e.cache);
        e = GdiFontEntry{};
    }
    g_gdiFonts.count = 0;
}

// The logical font at a resolution that need not be whole.
void LogicalFontAt(EtxObject* o, double ppi, EtxLogicalFont* out) {
    std::memset(out, 0, sizeof *out);
    FontDesc* d = FontDescOf(o);
    if (!d) return;
    FontSpec spec;
    etxofont_BuildSpec(o, &spec);
    // A negative height asks GDI for the character height and not the cell height. 240 twips at 96
    // per inch come to 16 pixels, so -16.
    out->height = -TwipsToPx(int32_t(spec.height + 0.5f), ppi);
    out->weight = spec.weight;
    out->italic = spec.italic ? 1 : 0;
    out->charSet = uint8_t(d->format.charset);
    out->outPrecision = 3;
    out->clipPrecision = 2;
    out->quality = 1;
    out->pitchAndFamily = 2;
    // The face the font library would draw: the remap table's target when it maps the face.
    const char* face = spec.faceName;
    FontTable* t = TableOf(d);
    if (t && t->remap)
        if (RemapRecord* r = FNT_RemapTblRemap(t->remap, spec.faceName)) face = r->target;
    std::snprintf(out->faceName, sizeof out->faceName, "%s", face);
}

// The cache entry of a description: its GDI font made once per call.
GdiFontEntry* GdiFont(EtxObject* o, double ppi) {
    // The resolution is not compared, so the cache has to be empty before a call at another
    // resolution begins.
    for (int32_t i = 0; i < g_gdiFonts.count; ++i)
        if (g_gdiFonts.entries[i].desc == o) return &g_gdiFonts.entries[i];
    // A full cache yields null, which callers treat like a font that could not be made.
    if (g_gdiFonts.count == int32_t(sizeof g_gdiFonts.entries / sizeof g_gdiFonts.entries[0])) return nullptr;
    EtxLogicalFont lf;
    LogicalFontAt(o, ppi, &lf);
    os::font::LogFontA rec;
    rec.height = lf.height;
    rec.weight = lf.weight;
    rec.italic = lf.italic;
    rec.charSet = lf.charSet;
    rec.outPrecision = lf.outPrecision;
    rec.clipPrecision = lf.clipPrecision;
    rec.quality = lf.quality;
    rec.pitchAndFamily = lf.pitchAndFamily;
    std::memcpy(rec.faceName, lf.faceName, sizeof rec.faceName);
    os::font::HFONT font = os::font::CreateFontIndirectA(&rec);
    if (!font) return nullptr;
    // Counted after the font exists, so a failure leaves no half-filled entry behind.
    GdiFontEntry& e = g_gdiFonts.entries[g_gdiFonts.count++];
    e = GdiFontEntry{o, font, 0};
    return &e;
}

// A screen context with the description's GDI font selected, for one 16-bit call.
struct WideCall {
    os::gdi::HDC dc = 0;
    os::gdi::HGDIOBJ old = 0;
    GdiFontEntry* font = nullptr;
    int32_t ppi = 96;
    // Each step may fail and leave the rest at zero; Ready has to be asked before the context or
    // font is used.
    explicit WideCall(EtxObject* o) {
        if (!etxofont_UniscribeEnabled()) return;
        dc = os::gdi::CreateCompatibleDC(0);
        if (!dc) return;
        ppi = os::gdi::GetDeviceCaps(dc, os::gdi::LOGPIXELSX);
        if (ppi <= 0) ppi = 96;
        font = GdiFont(o, ppi);
        if (font) old = os::gdi::SelectObject(dc, font->font);
    }
    // The order matters: the old font goes back, then the context is deleted, and then the cache
    // deletes the font. The whole cache is emptied, so two of these must not be alive at once.
    ~WideCall() {
        if (dc) {
            if (old) os::gdi::SelectObject(dc, old);
            os::gdi::DeleteDC(dc);
        }
        EmptyFontCache();
    }
    bool Ready() const { return dc && font; }
};

// The width factor of a scaled format on the 16-bit paths.
double WideScale(const EtxCharFormat& f) { return f.scaleX != 1.0f ? double(f.scaleX) * 0.9 : 1.0; }

// The logical widths of a string in pixels; false when the module cannot analyse it.
bool LogicalWidths(WideCall& call, const uint16_t* text, int32_t count, std::vector<int32_t>* out, int32_t* total) {
    // total gets the width of the whole string and out, when given, one width per character, both
    // in device pixels and without the format's width factor.
    os::usp::ScriptStringAnalysis ssa = 0;
    if (USP(kStringAnalyse, ScriptStringAnalyse)(call.dc, text, count, 0, -1, 0xA0, 0, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, &ssa) != os::usp::S_OK)
        return false;
    const os::gdi::Size* size = USP(kStringSize, ScriptString_pSize)(ssa);
    if (total) *total = size ? size->cx : 0;
    bool ok = true;
    if (out) {
        // Sized before the call, since the module writes count values into it.
        out->assign(size_t(count), 0);
        ok = USP(kStringLogicalWidths, ScriptStringGetLogicalWidths)(ssa, out->data()) == os::usp::S_OK;
    }
    // A successful analysis is freed even when reading the widths fails.
    USP(kStringFree, ScriptStringFree)(&ssa);
    return ok;
}

// The width of a string in twips through the module.
bool WideWidth(EtxObject* o, WideCall& call, const uint16_t* text, int32_t count, double* twips) {
    // An empty string has width 0 and is not handed to the module.
    if (count <= 0) {
        *twips = 0;
        return true;
    }
    // Pixels become twips at the context's resolution: 48 pixels at 96 per inch are 720, or 324
    // with scaleX 0.5, whose factor is 0.45.
    int32_t px = 0;
    if (!LogicalWidths(call, text, count, nullptr, &px)) return false;
    *twips = px * WideScale(FontDescOf(o)->format) * 1440.0 / call.ppi;
    return true;
}

// The width through the font library of the text in the description's code page.
double FallbackWidth(EtxObject* o, const uint16_t* text, int32_t count) {
    FontObject* font = etxofont_Font(o);
    // A missing font or a failed measurement counts as no width, so the run extent can still be
    // filled in.
    if (!font || count <= 0) return 0;
    const std::string bytes =
        os::text::FromUtf16(CodePageOfDesc(FontDescOf(o)), std::u16string_view(reinterpret_cast<const char16_t*>(text), size_t(count)));
    float w = 0;
    if (FNT_FontGetStringWidth(font, bytes.data(), int32_t(bytes.size()), 0, &w) != 0) return 0;
    return w;
}

bool InList0(uint16_t c) { return (etxofont_BreakClass(c) & 1) != 0; }
bool InList1(uint16_t c) { return (etxofont_BreakClass(c) & 2) != 0; }

}  // namespace

void etxofont_LogicalFont(EtxObject* o, int32_t ppi, EtxLogicalFont* out) {
    if (out) LogicalFontAt(o, ppi, out);
}

int32_t etxofont_FontCacheEntries() { return g_gdiFonts.count; }

// The 16-bit counterpart of etxofont_RunExtent: the same two widths and heights, measured by the
// module when it can and by the font library otherwise.
int32_t etxofont_RunExtentWide(EtxObject* o, const uint16_t* text, int32_t count, EtxBox* x) {
    FontDesc* d = FontDescOf(o);
    if (!d || !x || count < 0 || (count > 0 && !text)) return -1;
    const FNT_FontSize* m = etxofont_Metrics(o);
    if (!m) return -1;
    int32_t above, below;
    Heights(o, m, &above, &below);
    int32_t end = count;
    while (end > 0 && text[end - 1] == ' ') --end;
    double inner = 0, full = 0;
    bool measured = false;
    if (etxofont_UniscribeEnabled()) {
        WideCall call(o);
        // Both widths have to succeed. Without trailing spaces they are equal, and the second
        // measurement is saved.
        measured = call.Ready() && WideWidth(o, call, text, end, &inner) &&
                   (end == count ? (full = inner, true) : WideWidth(o, call, text, count, &full));
    }
    // If either width failed, both are taken from the font library, so that width and width2 come
    // from one source.
    if (!measured) {
        inner = FallbackWidth(o, text, end);
        full = end == count ? inner : FallbackWidth(o, text, count);
    }
    x->left = 0;
    x->width = std::max(0, int32_t(inner));
    x->width2 = std::max(0, int32_t(full));
    x->ascent = above;
    x->descent = below;
    uint32_t flags = 1u;
    if (count > 0) {
        const uint16_t last = text[count - 1];
        // Bit 0 goes when a break may follow the last character: 0x3002 clears it, while 0x3008,
        // which may not end a line, keeps it. Bit 1 is set when the first character may not start
        // a line.
        if (last == ' ' || last == '-' || (!InList0(last) && (InList1(last) || last >= 0x2000))) flags &= ~1u;
        if (InList1(text[0])) flags |= 2u;
    }
    if (d->format.charset == 177) flags |= 8u;
    x->flags = int32_t(flags);
    return 0;
}

namespace {

// A break before position i of a run in which the module's attributes allow none.
bool ClassForbids(const uint16_t* t, int32_t i) { return i <= 0 || !etxofont_BreakAllowed(t[i - 1], t[i]); }

// The Far-East search: the first character past the limit, walked back to a break the
// classes allow, then past the spaces that follow.
int32_t BreakFarEast(EtxObject* o, WideCall& call, const uint16_t* text, int32_t count, double limit) {
    std::vector<int32_t> widths;
    int32_t total = 0;
    // Without widths the run is left whole.
    if (!LogicalWidths(call, text, count, &widths, &total)) return count;
    const double factor = WideScale(FontDescOf(o)->format);
    // Compared in pixels, the unit of the widths: 1500 twips at 96 per inch are 100.
    const double limitPx = limit * call.ppi / 1440.0;
    if (total * factor <= limitPx) return count;
    double run = 0;
    int32_t i = 0;
    while (i < count && (run += widths[size_t(i)] * factor) <= limitPx) ++i;
    if (i >= count) return count;
    while (i > 0 && ClassForbids(text, i)) --i;
    while (i < count && text[i] == ' ') ++i;
    // Can be 0 when no break is allowed before the limit.
    return i;
}

// The other scripts: item by item, shaped and placed, until an item passes the limit; that
// item is cut where the module's break attributes or the classes allow.
int32_t BreakItems(WideCall& call, const uint16_t* text, int32_t count, double limit) {
    const auto* u = reinterpret_cast<const char16_t*>(text);
    std::vector<os::usp::ScriptItem> items(201);
    int n = 0;
    if (USP(kItemize, ScriptItemize)(u, count, 201, nullptr, nullptr, items.data(), &n) != os::usp::S_OK) return count;
    // The limit is cut to whole twips and then rounded to pixels, since the widths of the items
    // are whole pixels.
    const int32_t limitPx = MulDiv(call.ppi, int32_t(limit), 1440);
    int64_t used = 0;
    for (int k = 0; k < n; ++k) {
        // The module closes its list with an extra item at the end of the text, so the next item
        // exists for the last one too.
        const int at = items[size_t(k)].charPos, len = items[size_t(k) + 1].charPos - at;
        os::usp::ScriptAnalysis a = items[size_t(k)].a;
        uint16_t glyphs[200], clusters[200];
        os::usp::ScriptVisAttr vis[200];
        int g = 0;
        // An item longer than the glyph buffer holds is measured no further: it breaks whole.
        if (len > 200) return at > 0 ? at : count;
        int32_t hr = USP(kShape, ScriptShape)(call.dc, &call.font->cache, u + at, len, 200, &a, glyphs, clusters, vis, &g);
        if (hr == os::usp::USP_E_SCRIPT_NOT_IN_FONT) {
            // The font lacks glyphs for this script. Script 0 turns the script's shaping off, so
            // the item is measured with what the font does have.
            a.script = 0;
            hr = USP(kShape, ScriptShape)(call.dc, &call.font->cache, u + at, len, 200, &a, glyphs, clusters, vis, &g);
        }
        if (hr != os::usp::S_OK) return count;
        int32_t adv[200];
        os::usp::GOffset off[200];
        os::usp::Abc abc;
        if (USP(kPlace, ScriptPlace)(call.dc, &call.font->cache, glyphs, g, vis, &a, adv, off, &abc) != os::usp::S_OK)
            return count;
        // The three parts together are the advance of the item; the outer two may be negative
        // where glyphs overhang.
        const int64_t width = int64_t(abc.a) + abc.b + abc.c;
        if (used + width <= limitPx) {
            used += width;
            continue;
        }
        // Cut this item with the width that remains.
        int32_t dx[200];
        os::usp::ScriptLogAttr attrs[200];
        if (USP(kLogicalWidths, ScriptGetLogicalWidths)(&a, len, g, adv, clusters, vis, dx) != os::usp::S_OK ||
            USP(kBreak, ScriptBreak)(u + at, len, &a, attrs) != os::usp::S_OK)
            return count;
        // The first loop stops at the character that passes the remaining width, and the second
        // walks back to a place where a break may come before that character.
        const int64_t remaining = limitPx - used;
        int64_t run = 0;
        int i = 0;
        while (i < len && (run += dx[i]) <= remaining) ++i;
        while (i > 0 && !attrs[i].softBreak && !attrs[i].whiteSpace && ClassForbids(text + at, i)) --i;
        // In a later item 0 is a good answer: the line ends where that item starts. If the item at
        // 5 has no break that fits, 5 comes back. In the first item it would mean an empty line.
        if (i == 0 && k == 0) {
            // Nothing fits on the line: the first cluster goes on it all the same.
            i = 1;
            while (i < len && clusters[i] == clusters[0]) ++i;
        }
        while (i < len && attrs[i].whiteSpace) ++i;
        return at + i;
    }
    return count;
}

}  // namespace

// Returns the characters that go on the line. count, meaning no break, is also the answer when the
// module is off, the context or font cannot be made, or a call into the module fails.
int32_t etxofont_BreakSearchWide(EtxObject* o, const uint16_t* text, int32_t count, double limit) {
    FontDesc* d = FontDescOf(o);
    if (!d || count <= 0 || !text || !etxofont_UniscribeEnabled()) return count;
    WideCall call(o);
    if (!call.Ready()) return count;
    return FarEastSet(d->format.charset) ? BreakFarEast(o, call, text, count, limit) : BreakItems(call, text, count, limit);
}

// Follows the rules of etxofont_DecimalSearch, with widths and limit in pixels.
int32_t etxofont_DecimalSearchWide(EtxObject* o, const uint16_t* text, int32_t count, double limit,
                                   EtxBreakState* state) {
    if (!FontDescOf(o) || count <= 0 || !text || !etxofont_UniscribeEnabled()) return count;
    WideCall call(o);
    std::vector<int32_t> widths;
    // The widths are needed here before the search, so a failure returns count and leaves the
    // state as it was.
    if (!call.Ready() || !LogicalWidths(call, text, count, &widths, nullptr)) return count;
    const int32_t limitPx = MulDiv(call.ppi, int32_t(limit), 1440);
    auto digit = [](uint16_t c) { return c >= '0' && c <= '9'; };
    int64_t width = 0;
    int32_t pos = 0, hyphen = -1;
    while (pos < count && width <= limitPx) {
        const uint16_t c = text[pos];
        if (c == '.' || (pos > 0 && digit(text[pos - 1]) && !digit(c))) {
            if (state) state->decimalFlags = (state->decimalFlags & ~2u) | 4u;
            return pos == 0 ? 1 : pos;
        }
        width += widths[size_t(pos)];
        ++pos;
        if (c == '-' && width <= limitPx) hyphen = pos;
    }
    return hyphen > 0 && pos < count ? hyphen : count;
}

// Draws one 16-bit run with its baseline at the given point, spread to the requested width.
// Returns 0 when the drawing was done or there were only spaces, and -1 when the text was not
// drawn, even if a box now stands in its place.
int32_t etxofont_DrawWide(EtxObject* o, FontObject* font, const MPL_Map* map, COM_GUI* gui, int32_t x, int32_t y,
                          int32_t width, int32_t fullWidth, const uint16_t* text, int32_t count, double stretch) {
    FontDesc* d = FontDescOf(o);
    if (!d || !font || !gui || !text || count <= 0) return -1;
    auto dc = os::gdi::HDC(gui->dc);
    width = int32_t(width * stretch);
    fullWidth = int32_t(fullWidth * stretch);
    MPL_Point at{x, y}, px{x, y};
    // Without a map the coordinates are already pixels.
    if (map) MPL_PT_XWORKtoDISP(&at, &px, map);
    // Sized by the view's map, as the 8-bit text beside it: at the device's resolution it kept
    // its size whatever the zoom.
    const double ppi = DisplayPixelsPerInch(map, dc);
    const int32_t widthPx = TwipsToPx(width, ppi), fullPx = TwipsToPx(fullWidth, ppi);
    if (!FNT_FontQuerySystemFont(font) || FNT_FontQueryPolyRender(font) || !etxofont_UniscribeEnabled()) {
        // A box where the text goes, inset by a pixel on each side longer than two.
        const int32_t h = TwipsToPx(int32_t(0.8 * d->format.sizeTwips), ppi);
        int32_t l = px.x, t = px.y - h, r = px.x + widthPx, b = px.y;
        if (r - l > 2) ++l, --r;
        if (b - t > 2) ++t, --b;
        os::gdi::Rectangle(dc, l, t, r, b);
        return -1;
    }
    int32_t n = count;
    while (n > 0 && text[n - 1] == ' ') --n;
    // A run of spaces draws nothing at all, neither shading nor underline.
    if (n == 0) return 0;
    GdiFontEntry* entry = GdiFont(o, ppi);
    if (!entry) return -1;
    const os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, entry->font);
    // With this alignment px.y is the baseline, which the shading and underline below are also
    // measured from.
    const uint32_t align = os::font::SetTextAlign(dc, os::font::TA_BASELINE);
    const auto* u = reinterpret_cast<const char16_t*>(text);
    std::vector<int32_t> dx;
    os::usp::ScriptStringAnalysis ssa = 0;
    // The first analysis finds the natural widths; the second, below, draws with adjusted ones.
    // One character has nothing to spread and keeps the first.
    int32_t hr = USP(kStringAnalyse, ScriptStringAnalyse)(dc, u, n, 0, -1, 0xE0, widthPx, nullptr, nullptr, nullptr,
                                                           nullptr, nullptr, &ssa);
    if (hr == os::usp::S_OK && n >= 2) {
        // The difference to the requested width spread over the characters after the first.
        dx.assign(size_t(n), 0);
        USP(kStringLogicalWidths, ScriptStringGetLogicalWidths)(ssa, dx.data());
        int64_t sum = 0;
        for (int32_t w : dx) sum += w;
        const int64_t diff = widthPx - sum;
        // The remainder goes out one pixel at a time from the second character on. With four
        // characters and 7 pixels to add, the last three get 3, 2 and 2; with 7 too many they get
        // -3, -2 and -2.
        const int64_t each = diff / (n - 1), rest = diff % (n - 1);
        for (int32_t i = 1; i < n; ++i) dx[size_t(i)] += int32_t(each + (i - 1 < std::llabs(rest) ? (rest < 0 ? -1 : 1) : 0));
        // Freed before the second analysis overwrites the handle.
        USP(kStringFree, ScriptStringFree)(&ssa);
        hr = USP(kStringAnalyse, ScriptStringAnalyse)(dc, u, n, 0, -1, 0xE0, widthPx, nullptr, nullptr, dx.data(),
                                                       nullptr, nullptr, &ssa);
    }
    const FNT_FontSize* m = etxofont_Metrics(o);
    const int32_t ascentPx = m ? TwipsToPx(m->v[1], ppi) : 0, cellPx = m ? TwipsToPx(m->v[0], ppi) : 0;
    const EtxCharFormat& f = d->format;
    const bool bordered = !(f.border.flags & 1) && f.border.width != 31681;
    // Painted before the text, which would otherwise be covered. The box spans the full width,
    // trailing spaces included, and one cell height from the ascent down.
    if ((f.shading >= 0 && f.shading <= 10000 && f.shading != 31681) || bordered) {
        const os::gdi::Point box[4] = {{px.x, px.y - ascentPx},
                                       {px.x + fullPx, px.y - ascentPx},
                                       {px.x + fullPx, px.y - ascentPx + cellPx},
                                       {px.x, px.y - ascentPx + cellPx}};
        const bool shaded = f.shading >= 0 && f.shading <= 10000 && f.shading != 31681;
        // From 255 for no shading to 0 at 10000; 2500 gives 255 - 63 = 192. A shading of 0 still
        // fills the box, in white.
        const int32_t level = shaded ? 255 - f.shading * 255 / 10000 : 0;
        os::gdi::HGDIOBJ brush = shaded ? os::gdi::CreateSolidBrush(os::bitmap::RGB(uint8_t(level), uint8_t(level), uint8_t(level)))
                                        : os::gdi::GetStockObject(os::gdi::HOLLOW_BRUSH);
        const os::gdi::HGDIOBJ oldBrush = os::gdi::SelectObject(dc, brush);
        // A border is drawn with the pen already in the context; without one the null pen keeps
        // the shading free of an outline.
        const os::gdi::HGDIOBJ oldPen = bordered ? 0 : os::gdi::SelectObject(dc, os::gdi::GetStockObject(os::gdi::NULL_PEN));
        os::gdi::Polygon(dc, box, 4);
        if (oldPen) os::gdi::SelectObject(dc, oldPen);
        // The brush leaves the context before it is deleted. The hollow brush is a stock object
        // and is not deleted.
        os::gdi::SelectObject(dc, oldBrush);
        if (shaded) os::gdi::DeleteObject(brush);
    }
    // A failed analysis leaves out the text but not the shading and underline.
    if (hr == os::usp::S_OK) {
        USP(kStringOut, ScriptStringOut)(ssa, px.x, px.y, 0, nullptr, 0, 0, false);
        USP(kStringFree, ScriptStringFree)(&ssa);
    }
    if (f.underline && m) {
        // One thirty-second of the cell height, at least a pixel: a cell of 64 gives 2. Each
        // nonzero underline value draws this one bar. With a descent of 8 it begins 6 below the
        // baseline, or 8 for a Far-East set.
        const int32_t thick = std::max(1, cellPx / 32);
        const int32_t descentPx = TwipsToPx(m->v[2], ppi);
        const int32_t below = FarEastSet(f.charset) ? descentPx : descentPx * 3 / 4;
        const os::gdi::Point bar[4] = {{px.x, px.y + below},
                                       {px.x + fullPx, px.y + below},
                                       {px.x + fullPx, px.y + below + thick},
                                       {px.x, px.y + below + thick}};
        os::gdi::Polygon(dc, bar, 4);
    }
    os::font::SetTextAlign(dc, align);
    // The old font must be back in the context before the cache deletes this one.
    os::gdi::SelectObject(dc, old);
    EmptyFontCache();
    return 0;
}

// Loads the module and looks up its entries, once until etxofont_UnbindUniscribe is called,
// whatever the outcome.
void etxofont_BindUniscribe() {
    if (g_usp.bound) return;
    g_usp.bound = 1;
    // The platform's system folder holds the module, as it holds the other system modules.
    const std::string path = os::folders::Windows() + "/system32/usp10.dll";
    g_usp.library = SEL_LoadLibrary(path.c_str());
    if (!g_usp.library) {
        const int32_t mode = MSG_GetCurMode();
        // The log bit is added for this one message, and the caller's mode is put back afterwards.
        MSG_ChangeMode(mode | MSG_MODE_LOG);
        MSG_LogMsgLine(34051,
                       VXLPARAM("\nUniscribe could not be found. Internet Explorer 5.0 may not have been installed.\n"), 0);
        MSG_ChangeMode(mode);
        g_usp.enabled = 0;
        return;
    }
    for (int i = 0; i < 11; ++i) g_usp.entries[i] = os::module::GetProcAddress(g_usp.library, kUspEntries[i]);
    // One missing entry switches all of them off, so the code that calls through USP need not test
    // each pointer.
    g_usp.enabled = 1;
    for (void* e : g_usp.entries)
        if (!e) g_usp.enabled = 0;
}

void etxofont_UnbindUniscribe() {
    if (g_usp.library) os::module::FreeLibrary(g_usp.library);
    // Clears bound as well, so a later etxofont_BindUniscribe tries again.
    g_usp = UniscribeState{};
}

// A module switched off since the binding is gone: its entries are not called.
int32_t etxofont_UniscribeEnabled() { return g_usp.enabled && os::usp::Available() ? 1 : 0; }

}  // namespace etx
