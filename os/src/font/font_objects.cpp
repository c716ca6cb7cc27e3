// Font objects: the logical-font record, creation and stock fonts, the size and metrics a
// font takes from its face's tables by the height rules, character maps and the glyph
// cache, and the metric queries.
#include "font_internal.h"

#include "os/sysinfo.h"
#include "os/text.h"

#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace os::font::internal {
namespace {

// Bounds both ppem and xppem. Cell heights are bounded at twice this value in Measure and Variant,
// because a cell can be taller than the em.
constexpr int32_t kMaxPpem = 4000;   // beyond any page; keeps a glyph's bitmap bounded
constexpr int32_t kDefaultCellHeight = 16;

// Writes little-endian whatever the host's byte order; the unsigned copy keeps the shifts well
// defined for negative values. For example -11 is stored as F5 FF FF FF.
void Put32(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}
int32_t Get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Unlisted character sets fall back to 1252. That includes the symbol one, whose bytes do not go
// through a code page once symbolMap is set.
uint32_t CodePageOf(uint8_t charSet) {
    switch (charSet) {
    case os::text::ANSI_CHARSET: return 1252;
    case os::text::DEFAULT_CHARSET: return os::text::GetACP();
    case os::text::OEM_CHARSET: return os::text::GetOEMCP();
    case os::text::SHIFTJIS_CHARSET: return 932;
    case os::text::HANGUL_CHARSET: return 949;
    case os::text::JOHAB_CHARSET: return 1361;
    case os::text::GB2312_CHARSET: return 936;
    case os::text::CHINESEBIG5_CHARSET: return 950;
    case os::text::GREEK_CHARSET: return 1253;
    case os::text::TURKISH_CHARSET: return 1254;
    case os::text::VIETNAMESE_CHARSET: return 1258;
    case os::text::HEBREW_CHARSET: return 1255;
    case os::text::ARABIC_CHARSET: return 1256;
    case os::text::BALTIC_CHARSET: return 1257;
    case os::text::RUSSIAN_CHARSET: return 1251;
    case os::text::THAI_CHARSET: return 874;
    case os::text::EASTEUROPE_CHARSET: return 1250;
    default: return 1252;
    }
}

// Lets Measure turn DEFAULT_CHARSET into a definite set that the metrics can report. A code page
// without a set of its own, such as 65001, becomes ANSI, and the font then decodes with 1252.
uint8_t CharsetOfCodePage(uint32_t cp) {
    switch (cp) {
    case 932: return os::text::SHIFTJIS_CHARSET;
    case 936: return os::text::GB2312_CHARSET;
    case 949: return os::text::HANGUL_CHARSET;
    case 950: return os::text::CHINESEBIG5_CHARSET;
    case 1250: return os::text::EASTEUROPE_CHARSET;
    case 1251: return os::text::RUSSIAN_CHARSET;
    case 1253: return os::text::GREEK_CHARSET;
    case 1254: return os::text::TURKISH_CHARSET;
    case 1255: return os::text::HEBREW_CHARSET;
    case 1256: return os::text::ARABIC_CHARSET;
    case 1257: return os::text::BALTIC_CHARSET;
    case 1258: return os::text::VIETNAMESE_CHARSET;
    case 874: return os::text::THAI_CHARSET;
    case 1361: return os::text::JOHAB_CHARSET;
    default: return os::text::ANSI_CHARSET;
    }
}

// Takes the first map of that encoding in the face's own order; null when it has none.
FT_CharMap FindCharmap(FT_Face face, FT_Encoding enc) {
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == enc) return face->charmaps[i];
    return nullptr;
}

// Turns packed 1-bit rows, highest bit leftmost, into runs that start at the first set pixel and
// end one past the last. Row r owns the spans from rowStart[r] up to rowStart[r + 1]. A row byte
// 0x3C at width 8 gives the single run 2 to 6. The glyph's bits, pitch, width and rows must be
// filled in first.
void MonoSpans(Glyph& g) {
    g.rowStart.assign(static_cast<size_t>(g.rows) + 1, 0);
    for (int32_t r = 0; r < g.rows; ++r) {
        g.rowStart[static_cast<size_t>(r)] = static_cast<uint32_t>(g.spans.size());
        const uint8_t* row = g.bits.data() + static_cast<size_t>(r) * g.pitch;
        int32_t x = 0;
        while (x < g.width) {
            while (x < g.width && !((row[x >> 3] >> (7 - (x & 7))) & 1)) {
                // A zero byte on a byte boundary is skipped whole. That can carry x past the width
                // when the row ends inside the byte, so the test below uses >= and not ==.
                if (!(x & 7) && !row[x >> 3]) x += 8;
                else ++x;
            }
            if (x >= g.width) break;
            int32_t x0 = x;
            while (x < g.width && ((row[x >> 3] >> (7 - (x & 7))) & 1)) ++x;
            g.spans.push_back(os::gdi::internal::Span{x0, x});
        }
    }
    // The extra entry closes the last row, so a reader needs no special case for it; a glyph
    // without rows gets just this one entry.
    g.rowStart[static_cast<size_t>(g.rows)] = static_cast<uint32_t>(g.spans.size());
}

} // namespace

// A resolution that is zero, negative or above 4800 counts as unset, so the sizes derived from it
// stay within reason.
int32_t ScreenDpiY() {
    int32_t d = os::sysinfo::GetScreenDpi().y;
    return d > 0 && d <= 4800 ? d : 96;
}

namespace {

// The positive heights here name the cell and the negative one the em, as Measure reads them. An
// index without a case of its own gets the fixed-pitch record.
LogFontA StockRecord(int index) {
    LogFontA lf;
    auto name = [&](const char* n) { strncpy(lf.faceName, n, sizeof lf.faceName - 1); };
    lf.weight = FW_NORMAL;
    switch (index) {
    case SYSTEM_FONT:
        lf.height = 16;
        lf.weight = FW_BOLD;
        lf.pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        name("System");
        break;
    case DEFAULT_GUI_FONT:   // 11 pixels at 96 dots per inch, as large on every screen
        // Adding 48 before dividing by 96 rounds to the nearest pixel: 96 dpi gives -11, 120 dpi
        // gives -14 and 144 dpi gives -17. The 64-bit product leaves room for a large resolution.
        lf.height = -static_cast<int32_t>((11 * static_cast<int64_t>(ScreenDpiY()) + 48) / 96);
        lf.pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        name("MS Shell Dlg");
        break;
    case ANSI_VAR_FONT:
        lf.height = 12;
        lf.pitchAndFamily = VARIABLE_PITCH | FF_SWISS;
        name("MS Sans Serif");
        break;
    case OEM_FIXED_FONT:
        // Differs from the default record only in its character set, hence the fall through.
        lf.charSet = os::text::OEM_CHARSET;
        [[fallthrough]];
    default:
        lf.height = 12;
        lf.pitchAndFamily = FIXED_PITCH | FF_MODERN;
        name("Courier New");
        break;
    }
    return lf;
}

} // namespace

// The body runs before the members are destroyed, so `face` still holds the FT_Face open here.
// FreeType frees a face's sizes along with the face, so the size has to go first.
FontObj::~FontObj() {
    if (size) ftlib::FT_Done_Size(size);
}

// Besides looking the handle up, this may reset the GUI font in place. The handle and the object
// stay the same, but Glyph and variant pointers taken from it earlier are gone after such a reset.
FontObj* FindFont(HFONT h) {
    FontObj* f = os::gdi::internal::FindAs<FontObj>(h, Type::Font);
    // The GUI font follows the screen's resolution: a change remakes it on its next use.
    if (f && f->stockIndex == DEFAULT_GUI_FONT && f->dpi != ScreenDpiY()) {
        f->dpi = ScreenDpiY();
        f->lf = StockRecord(DEFAULT_GUI_FONT);
        // The size is released before the face reference is dropped below, for the same reason as
        // in the destructor.
        if (f->size) ftlib::FT_Done_Size(f->size);
        f->size = nullptr;
        // Clearing `ready` makes the next Prepare resolve, measure and size the font again from
        // the new record.
        f->ready = f->usable = false;
        f->face.reset();
        f->tm = TextMetricA{};
        f->advances.clear();
        f->glyphs.clear();
        f->natives.clear();
        // The recent slots point into `glyphs`, so they must be emptied together with it.
        f->ForgetLookups();
        f->variants.clear();
    }
    return f;
}

// Fonts sharing a face each have their own FT_Size, but the face has one current size at a time.
// Whatever loads scaled glyphs must call this first, as another font may have been active since.
bool Activate(FontObj* f) { return f->size && ftlib::FT_Activate_Size(f->size) == 0; }

// Needs f->face to be set already, since weight, italic and pitch come from it. On an em of zero
// it returns before changing anything in f.
bool Measure(FontObj* f, const FaceTables& t) {
    if (t.unitsPerEm == 0) return false;
    const double upem = t.unitsPerEm;
    const bool os2 = t.os2;
    double winA, winD;
    // The vertical extent comes from the first source with a positive sum: the OS/2 win values,
    // then hhea, then the face's own, and at last a split of the em into 0.8 and 0.2. Win descent
    // counts downwards as positive while the other two are negative below the baseline, so those
    // are negated. The sum must be above zero because the cell branch divides by it.
    if (os2 && t.winAscent + t.winDescent > 0) {
        winA = t.winAscent;
        winD = t.winDescent;
    } else if (t.hhea && t.ascender - t.descender > 0) {
        winA = t.ascender;
        winD = -t.descender;
    } else {
        winA = t.faceAscender;
        winD = -t.faceDescender;
        if (winA + winD <= 0) {
            winA = upem * 0.8;
            winD = upem * 0.2;
        }
    }
    // Negative heights name the character (em) height, positive ones the cell height.
    int32_t h = f->lf.height == 0 ? kDefaultCellHeight : f->lf.height;
    int32_t ascent, descent;
    if (h < 0) {
        // Widened before negating, as INT32_MIN has no positive 32-bit counterpart. With an em of
        // 2048 and win values 1854 and 434, height -16 gives ppem 16, ascent 14 (14.48) and
        // descent 3 (3.39), so the cell is 17 high.
        int64_t em = -static_cast<int64_t>(h);
        f->ppem = static_cast<int32_t>(std::clamp<int64_t>(em, 1, kMaxPpem));
        double s = f->ppem / upem;
        ascent = Round(winA * s);
        descent = Round(winD * s);
    } else {
        // The same face at height 16 gives 2048 * 16 / 2288 = 14.3, so ppem 14, with ascent 13.
        // Descent takes what is left, 3, so that the two add up to the requested cell exactly
        // instead of drifting by a rounded pixel.
        int32_t cell = std::min(h, kMaxPpem * 2);
        double cs = cell / (winA + winD);
        f->ppem = std::clamp(Round(upem * cs), 1, kMaxPpem);
        ascent = Round(winA * cs);
        descent = cell - ascent;
    }
    const double s = f->ppem / upem;
    double naturalAve = os2 ? t.avgCharWidth * s : 0;
    // The average must end up above zero, since a requested width is divided by it below. A
    // missing or zero average falls back to the face's xAdvance and then to half the em.
    if (naturalAve <= 0) {
        naturalAve = static_cast<double>(t.xAdvance) * s;
        if (naturalAve <= 0) naturalAve = f->ppem / 2.0;
    }
    f->xppem = f->ppem;
    // A requested width is an average character width, and its ratio to the natural one stretches
    // the em sideways: ppem 16, natural average 8 and width 12 give xppem 24. The aspect of a
    // variant counts only without such a width.
    if (f->lf.width > 0) f->xppem = std::clamp(Round(f->ppem * (f->lf.width / naturalAve)), 1, kMaxPpem);
    else if (f->aspect != 1) f->xppem = std::clamp(Round(f->ppem * f->aspect), 1, kMaxPpem);
    // Horizontal measures use sx and vertical ones s. The two differ as soon as a width or an
    // aspect is in play, so they must not be swapped.
    f->sx = f->xppem / upem;
    const Face& face = *f->face;
    TextMetricA& tm = f->tm;
    tm.ascent = ascent;
    tm.descent = descent;
    tm.height = ascent + descent;
    tm.internalLeading = tm.height - f->ppem;
    // Without hhea the win values stand in and the gap is zero, which makes the external leading
    // zero. Otherwise the part of the line gap that the win cell already uses up is taken off, and
    // a negative rest becomes 0.
    double lineGap = t.hhea ? t.lineGap : 0, hAsc = t.hhea ? t.ascender : winA, hDesc = t.hhea ? t.descender : -winD;
    tm.externalLeading = std::max(0, Round((lineGap - ((winA + winD) - (hAsc - hDesc))) * s));
    // naturalAve is at the vertical scale, so a stretched font converts it by sx / s.
    tm.aveCharWidth = f->xppem != f->ppem ? Round(naturalAve * f->sx / s) : Round(naturalAve);
    double maxAdv = t.hhea ? t.maxAdvance : t.faceMaxAdvance;
    tm.maxCharWidth = Round(maxAdv * f->sx);
    // Bold and italic are simulated only when the record asks for them and the resolved face lacks
    // them. Render applies them to the outline, and Advance widens emboldened glyphs.
    f->embolden = f->lf.weight >= FW_SEMIBOLD && face.weight < FW_SEMIBOLD;
    f->oblique = f->lf.italic && !face.italic;
    // A simulated bold reports the weight asked for, otherwise the face's own weight is reported.
    tm.weight = f->embolden ? f->lf.weight : (os2 ? t.weightClass : face.weight);
    tm.overhang = 0;
    tm.digitizedAspectX = tm.digitizedAspectY = 96;
    tm.italic = face.italic || f->oblique ? 1 : 0;
    tm.underlined = f->lf.underline ? 1 : 0;
    tm.struckOut = f->lf.strikeOut ? 1 : 0;

    // Without a symbol map, a symbol request takes the bytes as they are.
    f->symbolMap = (t.symbolMap || t.unicodeMap) && (f->lf.charSet == os::text::SYMBOL_CHARSET || !t.unicodeMap);
    // Order matters: the default set is made definite first, the symbol set then overrides it, and
    // the code page is taken from the result.
    uint8_t charSet = f->lf.charSet;
    if (charSet == os::text::DEFAULT_CHARSET) charSet = CharsetOfCodePage(os::text::GetACP());
    if (f->symbolMap) charSet = os::text::SYMBOL_CHARSET;
    f->codePage = CodePageOf(charSet);
    tm.charSet = charSet;
    uint32_t first = os2 ? t.firstChar : 32, last = os2 ? t.lastChar : 255;
    // Symbol faces keep their characters from U+F000 up, so a first character of 0xF020 is
    // reported as 0x20, the byte that callers use.
    if (f->symbolMap) {
        first = first >= 0xF000 ? first - 0xF000 : first;
        last = last >= 0xF000 ? last - 0xF000 : last;
    }
    // The record has a byte for each of these, so a Unicode range reaching beyond 255 is cut there
    // instead of wrapping.
    tm.firstChar = static_cast<uint8_t>(std::min<uint32_t>(first, 255));
    tm.lastChar = static_cast<uint8_t>(std::min<uint32_t>(last, 255));
    tm.breakChar = 32;
    // One below the first character, though not under 31: a first character of 33 gives 32, and
    // one of 32 gives 31.
    tm.defaultChar = tm.firstChar > 31 ? static_cast<uint8_t>(tm.firstChar - 1) : 31;
    uint8_t family = FF_SWISS;
    // The high byte of the OS/2 family class is the class and the low byte the subclass. Fixed
    // pitch wins over the class, a class of 0 falls back to the family in the record, and classes
    // not tested for below stay FF_SWISS.
    int familyClass = os2 ? (t.familyClass >> 8) & 0xFF : 0;
    if (face.mono) family = FF_MODERN;
    else if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7) family = FF_ROMAN;
    else if (familyClass == 10) family = FF_SCRIPT;
    else if (familyClass == 12 || f->symbolMap) family = FF_DECORATIVE;
    else if (!familyClass) family = f->lf.pitchAndFamily & 0xF0 ? f->lf.pitchAndFamily & 0xF0 : FF_SWISS;
    // TMPF_FIXED_PITCH is set for fonts that are not fixed pitch: on Windows this bit means
    // variable pitch, despite its name.
    tm.pitchAndFamily = static_cast<uint8_t>((face.mono ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR |
                                             (face.sfnt ? TMPF_TRUETYPE : 0) | family);
    // Positions are y up, so an underline below the baseline is negative. Without usable post
    // values it lies half the descent down and is a fourteenth of the em thick: descent 3 and ppem
    // 14 give position -2 and size 1. Sizes are at least 1 so that the line does not vanish in
    // small fonts.
    if (t.post && t.underlineThickness > 0) {
        f->underlinePos = Round(t.underlinePosition * s);
        f->underlineSize = std::max(1, Round(t.underlineThickness * s));
    } else {
        f->underlinePos = -std::max(1, Round(descent / 2.0));
        f->underlineSize = std::max(1, Round(f->ppem / 14.0));
    }
    // Falls back to a line a third of the ascent above the baseline, as thick as the underline
    // worked out just before.
    if (os2 && t.strikeoutSize > 0) {
        f->strikePos = Round(t.strikeoutPosition * s);
        f->strikeSize = std::max(1, Round(t.strikeoutSize * s));
    } else {
        f->strikePos = Round(ascent / 3.0);
        f->strikeSize = f->underlineSize;
    }
    f->antialias = f->lf.quality == ANTIALIASED_QUALITY || f->lf.quality == CLEARTYPE_QUALITY;
    return true;
}

// Resolves, opens, measures and sizes a font once. Other functions that read `tm`, `face` or the
// glyph caches rely on this having returned true.
bool Prepare(FontObj* f) {
    if (!f) return false;
    if (f->ready) return f->usable;
    // Set before the work starts, so a failure is remembered too: later calls return `usable`,
    // still false, without trying the face again.
    f->ready = true;
    f->face = Resolve(f->lf);
    if (!f->face) return false;
    FT_Face ft = Open(*f->face);
    if (!ft || !FT_IS_SCALABLE(ft) || ft->units_per_EM == 0) return false;
    // The face is shared by every font made from it, so this font gets a size object of its own.
    if (ftlib::FT_New_Size(ft, &f->size)) {
        f->size = nullptr;
        return false;
    }
    FaceTables t;
    TablesOfFreeType(ft, &t);
    // Comes before sizing because it computes the xppem and ppem passed below, and before the
    // character map is picked because it sets symbolMap.
    Measure(f, t);
    // FreeType takes the width first, then the height. A size that cannot be set is released at
    // once, so an unusable font does not hold one.
    if (!Activate(f) || ftlib::FT_Set_Pixel_Sizes(ft, static_cast<FT_UInt>(f->xppem), static_cast<FT_UInt>(f->ppem))) {
        ftlib::FT_Done_Size(f->size);
        f->size = nullptr;
        return false;
    }
    // Character map: a symbol font's bytes go through its symbol cmap.
    FT_CharMap uni = FindCharmap(ft, FT_ENCODING_UNICODE), sym = FindCharmap(ft, FT_ENCODING_MS_SYMBOL);
    // symbolMap may also be set for a face with only a Unicode map. That map is then used, and
    // GlyphIndex still tries the U+F000 range in it.
    if (f->symbolMap && sym) ftlib::FT_Set_Charmap(ft, sym);
    else if (uni) ftlib::FT_Set_Charmap(ft, uni);
    f->usable = true;
    return true;
}

// Null covers a context without state as well as a font that cannot be prepared, so callers need
// just one test.
FontObj* DcFont(HDC dc) {
    os::gdi::internal::DcState* st = os::gdi::internal::State(dc);
    if (!st) return nullptr;
    FontObj* f = FindFont(st->v.font);
    return Prepare(f) ? f : nullptr;
}

// The result belongs to f. Calls for other scales may evict it, and a reset of the GUI font drops
// it, so it should be fetched anew rather than kept.
FontObj* Variant(FontObj* f, double heightScale, double widthScale, int32_t escapement) {
    if (std::fabs(heightScale - 1) < 1e-9 && std::fabs(widthScale - 1) < 1e-9 && escapement == f->lf.escapement % 3600)
        return f;
    // Written as !(x > 0) so that a NaN scale is turned away along with zero and negative ones.
    if (!(heightScale > 0) || !(widthScale > 0) || heightScale > 1e6 || widthScale > 1e6) return f;
    LogFontA lf = f->lf;
    // Height 0 stands for the default cell, so that cell is what gets scaled.
    int32_t h = lf.height == 0 ? kDefaultCellHeight : lf.height;
    double scaled = std::clamp(h * heightScale, -2.0 * kMaxPpem, 2.0 * kMaxPpem);
    lf.height = Round(scaled);
    // A height rounded to 0 would mean the default 16 pixel cell, so tiny text would suddenly
    // grow. It stays at one pixel with its sign kept: -3 scaled by 0.1 becomes -1.
    if (lf.height == 0) lf.height = h < 0 ? -1 : 1;
    lf.width = lf.width > 0 ? std::max(1, Round(std::min(lf.width * widthScale, 2.0 * kMaxPpem))) : 0;
    lf.escapement = escapement;
    // An explicit width was scaled itself just above. Without one, the ratio of the scales carries
    // the stretch: height -10 scaled by 2 down and 3 across gives height -20 and aspect 1.5, so
    // Measure makes ppem 20 and xppem 30.
    double aspect = lf.width > 0 ? 1 : widthScale / heightScale;
    // Snapping near-equal scales to 1 keeps rounding noise from making a separate variant for each
    // slightly different mapping.
    if (std::fabs(aspect - 1) < 1e-3) aspect = 1;
    // Small scale changes may round away entirely, and then the font itself serves.
    if (aspect == 1 && lf.height == f->lf.height && lf.width == f->lf.width && lf.escapement == f->lf.escapement % 3600)
        return f;
    // A variant that failed is found here as well and answered with f, without another attempt.
    for (auto& v : f->variants)
        if (v->lf.height == lf.height && v->lf.width == lf.width && v->lf.escapement == lf.escapement &&
            v->aspect == aspect)
            return v->usable ? v.get() : f;
    // The oldest variant goes first, and its glyph caches go with it.
    if (f->variants.size() >= 8) f->variants.erase(f->variants.begin());
    auto v = std::make_unique<FontObj>();
    v->lf = lf;
    v->aspect = aspect;
    Prepare(v.get());
    // Kept even when unusable, so that the failure is remembered.
    f->variants.push_back(std::move(v));
    return f->variants.back()->usable ? f->variants.back().get() : f;
}

// Needs a prepared font. Glyph 0 means that the face has no such character.
uint32_t GlyphIndex(FontObj* f, uint32_t ch) {
    FT_Face ft = f->face->ft;
    if (f->symbolMap) {
        // Byte-sized codes are tried in the symbol range first and then as they stand: 0x41 looks
        // for U+F041, then U+0041.
        if (ch < 0x100) {
            if (FT_UInt g = ftlib::FT_Get_Char_Index(ft, 0xF000 + ch)) return g;
        }
        return ftlib::FT_Get_Char_Index(ft, ch);
    }
    return ftlib::FT_Get_Char_Index(ft, ch);
}

namespace {
// Whether each byte of the font's code page is one UTF-16 unit of its own, whatever bytes
// stand beside it: then a text's glyphs are its bytes' glyphs, each looked up once.
bool BytesOneToOne(FontObj* f) {
    // Answered once per font, because the loop converts up to 256 bytes; -1 marks the answer as
    // not yet known.
    if (f->bytesOneToOne < 0) {
        // UTF-7 and UTF-8 are ruled out at once, as the meaning of their bytes depends on the
        // neighbouring ones.
        bool one = f->codePage != 65000 && f->codePage != 65001;
        for (int b = 0; b < 256 && one; ++b) {
            const char c = static_cast<char>(b);
            char16_t u;
            // One lead byte, one byte that does not convert to exactly one unit, or one that gives
            // a surrogate is enough to send the whole code page down the slower path that decodes
            // the text as a whole.
            one = !os::text::IsDBCSLeadByteEx(f->codePage, static_cast<uint8_t>(b)) &&
                  os::text::MultiByteToWideChar(f->codePage, &c, 1, &u, 1) == 1 && (u < 0xD800 || u >= 0xE000);
        }
        f->bytesOneToOne = one ? 1 : 0;
    }
    return f->bytesOneToOne == 1;
}

// Only for fonts where bytes stand alone. A symbol font's byte is itself the code to look up,
// others go through the code page.
uint32_t ByteGlyph(FontObj* f, uint8_t b) {
    int32_t& g = f->byteGlyphs[b];
    if (g < 0) {
        uint32_t ch = b;
        if (!f->symbolMap) {
            const char c = static_cast<char>(b);
            char16_t u = 0;
            os::text::MultiByteToWideChar(f->codePage, &c, 1, &u, 1);
            ch = u;
        }
        // A missing glyph is stored as 0, which counts as known; only negative entries are looked
        // up again.
        g = static_cast<int32_t>(GlyphIndex(f, ch));
    }
    return static_cast<uint32_t>(g);
}
} // namespace

bool BytesStandAlone(FontObj* f) { return f->symbolMap || BytesOneToOne(f); }

// Fills the caller's vector so that a loop can reuse its storage. The two overloads hand work to
// each other: this one does the byte-by-byte case and the other the decoded one. Their conditions
// must stay the same, or the calls would go back and forth without end.
void GlyphsOfBytes(FontObj* f, const char* text, size_t count, std::vector<uint32_t>* out) {
    if (!text || !count) {
        out->clear();
        return;
    }
    if (f->symbolMap || BytesOneToOne(f)) {
        out->resize(count);
        for (size_t i = 0; i < count; ++i) (*out)[i] = ByteGlyph(f, static_cast<uint8_t>(text[i]));
        return;
    }
    *out = GlyphsOfBytes(f, text, count);
}

std::vector<uint32_t> GlyphsOfBytes(FontObj* f, const char* text, size_t count) {
    std::vector<uint32_t> out;
    if (!text || !count) return out;
    if (f->symbolMap || BytesOneToOne(f)) {
        GlyphsOfBytes(f, text, count, &out);
        return out;
    }
    if (f->symbolMap) {
        for (size_t i = 0; i < count; ++i) out.push_back(GlyphIndex(f, static_cast<uint8_t>(text[i])));
        return out;
    }
    // Capped at 16777216 bytes, so the count fits the int that the conversion takes.
    int n = static_cast<int>(std::min<size_t>(count, 1u << 24));
    // The first call only asks for the length and the second fills a buffer of exactly that size.
    int units = os::text::MultiByteToWideChar(f->codePage, text, n, nullptr, 0);
    if (units <= 0) return out;
    std::u16string wide(static_cast<size_t>(units), u'\0');
    os::text::MultiByteToWideChar(f->codePage, text, n, wide.data(), units);
    return GlyphsOfWide(f, wide.data(), wide.size());
}

// Gives one glyph per character, so the result is shorter than `count` when the text has surrogate
// pairs.
std::vector<uint32_t> GlyphsOfWide(FontObj* f, const char16_t* text, size_t count) {
    std::vector<uint32_t> out;
    if (!text) return out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = text[i];
        // A high unit followed by a low one makes a single character: D83D DE00 becomes 0x10000 +
        // 0xF400 + 0x200 = U+1F600. A surrogate without its partner is looked up as it is.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        }
        out.push_back(GlyphIndex(f, c));
    }
    return out;
}

int32_t Advance(FontObj* f, uint32_t glyph) {
    // Slots are picked by glyph modulo 64, so glyphs 6 and 70 push each other out. An evicted
    // advance is still found in the map.
    FontObj::Recent& seen = f->recent[glyph % std::size(f->recent)];
    // The flag is needed besides the number, since an empty slot also reads as glyph 0.
    if (seen.advanced && seen.glyph == glyph) return seen.advance;
    auto it = f->advances.find(glyph);
    int32_t px = 0;
    if (it != f->advances.end()) {
        px = it->second;
    } else {
        FT_Fixed adv = 0;
        // Taken in font units and scaled by sx, so the face's current size does not matter and
        // Activate is not needed: 1139 units at 16 / 2048 give 8.9, so 9 pixels. When FreeType
        // fails, the advance stays 0 and is cached as such.
        if (!ftlib::FT_Get_Advance(f->face->ft, glyph, FT_LOAD_NO_SCALE, &adv))
            px = Round(static_cast<double>(adv) * f->sx);
        // Makes room for the thickened strokes; glyphs of no width, such as combining marks, stay
        // at zero.
        if (f->embolden && px) ++px;
        f->advances[glyph] = px;
    }
    // The slot is cleared only when it holds another glyph, so a bitmap pointer that Render put
    // there for this one survives.
    if (seen.glyph != glyph) seen = FontObj::Recent{glyph, nullptr, false, 0};
    seen.advanced = true;
    seen.advance = px;
    return px;
}

// Does not return null: a glyph that fails to load or render is an empty one with zero width and
// rows. The glyph belongs to the font's cache.
const Glyph* Render(FontObj* f, uint32_t glyph) {
    FontObj::Recent& seen = f->recent[glyph % std::size(f->recent)];
    if (seen.g && seen.glyph == glyph) return seen.g;
    if (seen.glyph != glyph) seen = FontObj::Recent{glyph, nullptr, false, 0};
    auto it = f->glyphs.find(glyph);
    if (it != f->glyphs.end()) {
        seen.g = &it->second;
        return &it->second;
    }
    // The entry is made before any rendering, so a failed glyph is cached empty and not tried
    // again.
    Glyph& g = f->glyphs[glyph];
    // The map keeps its elements in place: the entry stays good once the glyph is made.
    seen.g = &g;
    FT_Face ft = f->face->ft;
    // Another font on the same face may have been drawn last, so this font's size is made current
    // before loading.
    if (!Activate(f)) return &g;
    bool turned = f->lf.escapement % 3600 != 0 || f->oblique;
    if (turned) {
        // Escapement is in tenths of a degree, so 900 becomes pi / 2.
        double a = (f->lf.escapement % 3600) * M_PI / 1800.0, c = std::cos(a), s = std::sin(a);
        double shear = f->oblique ? 0.2 : 0.0;   // about 11 degrees, as simulated italics lean
        // Rotation after shear: x' = c x - s (y + ... ) in the glyph's y-up space.
        FT_Matrix m;
        // FreeType's matrix is 16.16 fixed point, with 65536 for 1. A quarter turn without shear
        // gives xx 0, xy -65536, yx 65536 and yy 0.
        m.xx = static_cast<FT_Fixed>(std::lround(c * 65536));
        m.xy = static_cast<FT_Fixed>(std::lround((c * shear - s) * 65536));
        m.yx = static_cast<FT_Fixed>(std::lround(s * 65536));
        m.yy = static_cast<FT_Fixed>(std::lround((s * shear + c) * 65536));
        ftlib::FT_Set_Transform(ft, &m, nullptr);
    }
    FT_Int32 flags = f->antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
    FT_Error e = ftlib::FT_Load_Glyph(ft, glyph, flags);
    // The strength is in 1/64 pixel: a twenty-fourth of the em but at least half a pixel, so ppem
    // 24 gives 64, one full pixel. It has to happen between loading and rendering, while the glyph
    // is still an outline.
    if (!e && f->embolden && ft->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
        ftlib::FT_Outline_Embolden(&ft->glyph->outline, std::max<FT_Pos>(32, f->ppem * 64 / 24));
    if (!e) e = ftlib::FT_Render_Glyph(ft->glyph, f->antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO);
    // The transform stays on the shared face until it is replaced, so it is cleared before the
    // error check; otherwise a failed glyph would leave other fonts turned.
    if (turned) ftlib::FT_Set_Transform(ft, nullptr, nullptr);
    if (e) return &g;
    const FT_Bitmap& bm = ft->glyph->bitmap;
    g.left = ft->glyph->bitmap_left;
    g.top = ft->glyph->bitmap_top;
    g.width = static_cast<int32_t>(bm.width);
    g.rows = static_cast<int32_t>(bm.rows);
    g.grey = bm.pixel_mode == FT_PIXEL_MODE_GRAY;
    // Other bitmap kinds are not drawn; with width and rows at zero the glyph counts as blank.
    if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
        g.width = g.rows = 0;
        return &g;
    }
    // Rows are stored without FreeType's padding: a 1-bit glyph 10 pixels wide takes 2 bytes a
    // row, a grey one 10.
    int32_t stride = g.grey ? g.width : (g.width + 7) / 8;
    g.pitch = stride;
    g.bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(g.rows), 0);
    int32_t apitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
    for (int32_t r = 0; r < g.rows && bm.buffer; ++r) {
        // A negative pitch means that the rows lie bottom up in memory, so they are read from the
        // end. The stored glyph is top down either way.
        const uint8_t* src = bm.pitch >= 0 ? bm.buffer + static_cast<size_t>(r) * apitch
                                           : bm.buffer + static_cast<size_t>(g.rows - 1 - r) * apitch;
        // Copies no more than the shorter of the two row lengths; the rest of the row keeps the
        // zeros from assign.
        memcpy(g.bits.data() + static_cast<size_t>(r) * stride, src, static_cast<size_t>(std::min(stride, apitch)));
    }
    if (!g.grey) MonoSpans(g);
    return &g;
}

} // namespace os::font::internal

namespace os::gdi::internal {
// Null for an index outside the font range and for 15. The record is filled here but the face is
// resolved on first use.
std::unique_ptr<Object> MakeStockFont(int index) {
    if (index < os::font::OEM_FIXED_FONT || index > os::font::DEFAULT_GUI_FONT || index == 15) return nullptr;
    auto f = std::make_unique<os::font::internal::FontObj>();
    f->lf = os::font::internal::StockRecordOf(index);
    f->stockIndex = index;
    // Recorded along with the index, so FindFont can tell later that the screen's resolution has
    // changed.
    f->dpi = os::font::internal::ScreenDpiY();
    return f;
}
} // namespace os::gdi::internal

namespace os::font {
using namespace internal;

LogFontA internal::StockRecordOf(int index) { return StockRecord(index); }

// Layout: five 32-bit values in bytes 0 to 19, eight single bytes in 20 to 27 and the 32-byte name
// from 28, 60 bytes in all. ReadLogFont has to follow the same offsets.
void WriteLogFont(const LogFontA& f, uint8_t out[kLogFontBytes]) {
    Put32(out, f.height);
    Put32(out + 4, f.width);
    Put32(out + 8, f.escapement);
    Put32(out + 12, f.orientation);
    Put32(out + 16, f.weight);
    out[20] = f.italic;
    out[21] = f.underline;
    out[22] = f.strikeOut;
    out[23] = f.charSet;
    out[24] = f.outPrecision;
    out[25] = f.clipPrecision;
    out[26] = f.quality;
    out[27] = f.pitchAndFamily;
    memcpy(out + 28, f.faceName, 32);
}

LogFontA ReadLogFont(const uint8_t in[kLogFontBytes]) {
    LogFontA f;
    f.height = Get32(in);
    f.width = Get32(in + 4);
    f.escapement = Get32(in + 8);
    f.orientation = Get32(in + 12);
    f.weight = Get32(in + 16);
    f.italic = in[20];
    f.underline = in[21];
    f.strikeOut = in[22];
    f.charSet = in[23];
    f.outPrecision = in[24];
    f.clipPrecision = in[25];
    f.quality = in[26];
    f.pitchAndFamily = in[27];
    memcpy(f.faceName, in + 28, 32);
    // The stored name may fill all 32 bytes, so the end is forced.
    f.faceName[31] = 0;
    return f;
}

// Only keeps the record: no face is looked for until Prepare, so an unknown name does not make the
// creation fail.
HFONT CreateFontIndirectA(const LogFontA* font) {
    if (!font) return 0;
    if (os::bitmap::detail::InjectedFailure(os::bitmap::detail::kFailObject)) return 0;
    auto f = std::make_unique<FontObj>();
    f->lf = *font;
    f->lf.faceName[sizeof f->lf.faceName - 1] = 0;
    // Brings the turn within one circle, keeping its sign: 4500 becomes 900. Variant compares
    // against escapements reduced in the same way.
    f->lf.escapement %= 3600;
    return os::bitmap::detail::AddExt(std::move(f));
}

HFONT CreateFontA(int32_t height, int32_t width, int32_t escapement, int32_t orientation, int32_t weight,
                  uint32_t italic, uint32_t underline, uint32_t strikeOut, uint32_t charSet, uint32_t outPrecision,
                  uint32_t clipPrecision, uint32_t quality, uint32_t pitchAndFamily, const char* faceName) {
    LogFontA f;
    f.height = height;
    f.width = width;
    f.escapement = escapement;
    f.orientation = orientation;
    f.weight = weight;
    f.italic = static_cast<uint8_t>(italic);
    f.underline = static_cast<uint8_t>(underline);
    f.strikeOut = static_cast<uint8_t>(strikeOut);
    f.charSet = static_cast<uint8_t>(charSet);
    f.outPrecision = static_cast<uint8_t>(outPrecision);
    f.clipPrecision = static_cast<uint8_t>(clipPrecision);
    f.quality = static_cast<uint8_t>(quality);
    f.pitchAndFamily = static_cast<uint8_t>(pitchAndFamily);
    if (faceName) strncpy(f.faceName, faceName, sizeof f.faceName - 1);
    return CreateFontIndirectA(&f);
}

// Gives the record as requested, not what the resolved face turned out to be, and so works for a
// font without a usable face.
bool GetFontLogFont(HFONT font, LogFontA* out) {
    FontObj* f = FindFont(font);
    if (!f || !out) return false;
    *out = f->lf;
    return true;
}

// Each output may be null. A face opened from memory has an empty path and reports -1 as its
// index.
bool GetFontFile(HFONT font, std::string* path, int* faceIndex, std::string* family) {
    FontObj* f = FindFont(font);
    if (!Prepare(f)) return false;
    if (path) *path = f->face->path;
    if (faceIndex) *faceIndex = f->face->bytes ? -1 : f->face->index;
    if (family) *family = f->face->families.empty() ? std::string() : f->face->families[0];
    return true;
}

// Without a buffer it returns the size needed, terminator included; with one, the number of bytes
// written, also with the terminator. "Arial" into 4 bytes writes "Ari" and returns 4.
int GetTextFaceA(HDC dc, int count, char* out) {
    FontObj* f = DcFont(dc);
    if (!f) return 0;
    const std::string& name = f->face->families.empty() ? std::string() : f->face->families[0];
    int need = static_cast<int>(name.size()) + 1;
    if (!out) return need;
    if (count <= 0) return 0;
    int n = std::min(need - 1, count - 1);
    memcpy(out, name.data(), static_cast<size_t>(n));
    out[n] = 0;
    return n + 1;
}

bool GetTextMetricsA(HDC dc, TextMetricA* out) {
    FontObj* f = DcFont(dc);
    if (!f || !out) return false;
    *out = f->tm;
    return true;
}

// Meant to be called twice: first without a buffer for the size, then with at least that much. The
// four names follow the structure in the same buffer, and a smaller buffer gets nothing.
uint32_t GetOutlineTextMetricsA(HDC dc, uint32_t size, OutlineTextMetricA* out) {
    FontObj* f = DcFont(dc);
    if (!f) return 0;
    FT_Face ft = f->face->ft;
    std::string family = f->face->families.empty() ? std::string() : f->face->families[0];
    std::string style = f->face->style.empty() ? std::string("Regular") : f->face->style;
    // Regular and Book are left out of the full name: Arial with Bold gives "Arial Bold", with
    // Regular just "Arial".
    std::string full = style == "Regular" || style == "Book" ? family : family + " " + style;
    std::string names[4] = {family, full, style, full};
    uint32_t need = sizeof(OutlineTextMetricA);
    for (const std::string& n : names) need += static_cast<uint32_t>(n.size() + 1);
    if (!out || size == 0) return need;
    if (size < need) return 0;
    OutlineTextMetricA m;
    m.size = need;
    m.tm = f->tm;
    const double s = f->ppem / static_cast<double>(ft->units_per_EM);
    auto* os2 = static_cast<TT_OS2*>(ftlib::FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(ftlib::FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    auto* post = static_cast<TT_Postscript*>(ftlib::FT_Get_Sfnt_Table(ft, FT_SFNT_POST));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version == 0xFFFF) os2 = nullptr;
    if (os2) {
        memcpy(m.panose.bytes, os2->panose, 10);
        m.fsSelection = os2->fsSelection;
        m.fsType = os2->fsType;
        // These are the typographic values and may differ from the ascent and descent in `tm`,
        // which Measure prefers to take from the win ones.
        m.ascent = Round(os2->sTypoAscender * s);
        m.descent = Round(os2->sTypoDescender * s);
        m.lineGap = static_cast<uint32_t>(std::max(0, Round(os2->sTypoLineGap * s)));
        m.capEmHeight = static_cast<uint32_t>(std::max(0, Round(os2->sCapHeight * s)));
        m.xHeight = static_cast<uint32_t>(std::max(0, Round(os2->sxHeight * s)));
        m.subscriptSize = Point{Round(os2->ySubscriptXSize * s), Round(os2->ySubscriptYSize * s)};
        m.subscriptOffset = Point{Round(os2->ySubscriptXOffset * s), Round(os2->ySubscriptYOffset * s)};
        m.superscriptSize = Point{Round(os2->ySuperscriptXSize * s), Round(os2->ySuperscriptYSize * s)};
        m.superscriptOffset = Point{Round(os2->ySuperscriptXOffset * s), Round(os2->ySuperscriptYOffset * s)};
    } else {
        m.ascent = f->tm.ascent;
        // Negative below the baseline here, while tm.descent counts downwards as positive.
        m.descent = -f->tm.descent;
    }
    if (hhea) {
        m.charSlopeRise = hhea->caret_Slope_Rise;
        m.charSlopeRun = hhea->caret_Slope_Run;
        m.macAscent = Round(hhea->Ascender * s);
        m.macDescent = Round(hhea->Descender * s);
        m.macLineGap = static_cast<uint32_t>(std::max(0, Round(hhea->Line_Gap * s)));
    } else {
        m.charSlopeRise = 1;
    }
    // From 16.16 degrees to tenths of a degree: a slant of -12 degrees gives -120.
    m.italicAngle = post ? static_cast<int32_t>(std::lround(post->italicAngle / 65536.0 * 10)) : 0;
    m.emSquare = ft->units_per_EM;
    // The y axis points up, so yMax is the top of the box and yMin the bottom.
    m.fontBox = Rect{Round(ft->bbox.xMin * s), Round(ft->bbox.yMax * s), Round(ft->bbox.xMax * s),
                     Round(ft->bbox.yMin * s)};
    m.minimumPPEM = 9;
    m.strikeoutSize = static_cast<uint32_t>(f->strikeSize);
    m.strikeoutPosition = f->strikePos;
    m.underscoreSize = f->underlineSize;
    m.underscorePosition = f->underlinePos;
    uint8_t* base = reinterpret_cast<uint8_t*>(out);
    uintptr_t at = sizeof(OutlineTextMetricA);
    // These fields hold offsets from the start of the buffer, not addresses, so the block can be
    // copied elsewhere.
    uintptr_t* fields[4] = {&m.familyName, &m.faceName, &m.styleName, &m.fullName};
    for (int i = 0; i < 4; ++i) {
        *fields[i] = at;
        memcpy(base + at, names[i].c_str(), names[i].size() + 1);
        at += names[i].size() + 1;
    }
    // Copied last, once the loop has put the name offsets into m.
    memcpy(out, &m, sizeof m);
    return need;
}

bool GetCharWidth32A(HDC dc, uint32_t first, uint32_t last, int32_t* widths) {
    FontObj* f = DcFont(dc);
    // At most 65536 codes per call. Subtracting only after last >= first is established keeps the
    // unsigned difference from wrapping.
    if (!f || !widths || last < first || last - first >= 0x10000) return false;
    std::vector<uint32_t> g;   // one for every code: a row of widths asks for hundreds
    for (uint32_t c = first; c <= last; ++c) {
        char bytes[2];
        size_t n = 0;
        // A code above 0xFF is a double-byte character, passed with its lead byte first.
        if (c > 0xFF) bytes[n++] = static_cast<char>((c >> 8) & 0xFF);
        bytes[n++] = static_cast<char>(c & 0xFF);
        GlyphsOfBytes(f, bytes, n, &g);
        widths[c - first] = g.empty() ? 0 : Advance(f, g[0]);
        // Leaves before the increment: with `last` at the largest 32-bit value, c would wrap to 0
        // and the loop would not end.
        if (c == last) break;
    }
    return true;
}

// Without a buffer, or with a count of 0, it only counts the pairs.
uint32_t GetKerningPairsA(HDC dc, uint32_t count, KerningPair* pairs) {
    FontObj* f = DcFont(dc);
    FT_Face ft = f && f->face ? Open(*f->face) : nullptr;
    if (!ft || !FT_HAS_KERNING(ft)) return 0;
    // The glyph of every code from the blank up, once.
    uint32_t glyphs[256] = {};
    for (uint32_t c = 32; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const std::vector<uint32_t> g = GlyphsOfBytes(f, &byte, 1);
        glyphs[c] = g.empty() ? 0 : g[0];
    }
    uint32_t n = 0;
    for (uint32_t a = 32; a < 256; ++a) {
        // Codes without a glyph are skipped, so the missing-glyph box takes no part in kerning.
        if (!glyphs[a]) continue;
        for (uint32_t b = 32; b < 256; ++b) {
            if (!glyphs[b]) continue;
            FT_Vector v{};
            if (ftlib::FT_Get_Kerning(ft, glyphs[a], glyphs[b], FT_KERNING_UNSCALED, &v) || v.x == 0) continue;
            // Font units scaled by sx as in Advance, so the two can be added. At 16 / 2048, -152
            // units give -1 pixel, while -50 round to 0 and the pair is left out.
            const int32_t amount = Round(static_cast<double>(v.x) * f->sx);
            if (amount == 0) continue;
            if (pairs && count) {
                // A full buffer ends the search, and the number stored is returned.
                if (n == count) return n;
                pairs[n] = KerningPair{static_cast<uint16_t>(a), static_cast<uint16_t>(b), amount};
            }
            ++n;
        }
    }
    return n;
}

namespace {
bool Extent(HDC dc, FontObj* f, const std::vector<uint32_t>& glyphs, Size* out) {
    if (!out) return false;
    os::gdi::internal::DcState* st = os::gdi::internal::State(dc);
    int64_t w = 0;
    // The context's extra spacing is added after every glyph, the last one included. The sum is
    // 64-bit and clamped afterwards, so a very long text cannot overflow it.
    for (uint32_t g : glyphs) w += Advance(f, g) + (st ? st->v.charExtra : 0);
    out->cx = static_cast<int32_t>(std::clamp<int64_t>(w, INT32_MIN, INT32_MAX));
    // The font's height, whatever the text is, so an empty string measures 0 wide but a full line
    // high.
    out->cy = f->tm.height;
    return true;
}
} // namespace

bool GetTextExtentPoint32A(HDC dc, const char* text, int count, Size* out) {
    FontObj* f = DcFont(dc);
    // Null text is accepted with a count of 0 and measures as an empty string.
    if (!f || count < 0 || (count && !text)) return false;
    return Extent(dc, f, GlyphsOfBytes(f, text, static_cast<size_t>(count)), out);
}

bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, Size* out) {
    FontObj* f = DcFont(dc);
    if (!f || count < 0 || (count && !text)) return false;
    return Extent(dc, f, GlyphsOfWide(f, text, static_cast<size_t>(count)), out);
}

} // namespace os::font
