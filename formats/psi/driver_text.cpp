// Fonts and shown text as text elements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driver.h"
#include "pdfcmap.h"
#include "pdfrun.h"
#include "psfont.h"
#include "stdfonts.h"
#include "os/text.h"
#include "vx/egf_shapes.h"
#include "vx/fnt.h"
#include "vx/rmm.h"
#include "vx/sel_cp.h"

namespace {
constexpr int32_t kGrowSlots = 10;
constexpr double kPi = 3.14159265358979323846;

bool contains(const char* s, const char* part) { return std::strstr(s, part) != nullptr; }
bool endsWith(const char* s, const char* tail) {
    const size_t n = std::strlen(s), k = std::strlen(tail);
    return n >= k && std::strcmp(s + n - k, tail) == 0;
}

// Glyphs the code page folds onto another character (minus onto hyphen) keep their own
// widths, at the places the width tables hold them beyond the code page.
int32_t widthCode(const char* name, int32_t length) {
    static const struct {
        const char* name;
        int32_t length;
        int32_t code;
    } kOwn[] = {{"fi", 2, 1},        {"fl", 2, 2},           {"caron", 5, 3}, {"dotaccent", 9, 4},
                {"dotlessi", 8, 5},  {"fraction", 8, 6},     {"hungarumlaut", 12, 7}, {"lslash", 6, 8},
                {"ogonek", 6, 9},    {"breve", 5, 11},       {"minus", 5, 12}, {"Lslash", 6, 14}};
    // Asked for every glyph: most names are of none of the rows' lengths.
    constexpr uint32_t kLengths = 1u << 2 | 1u << 5 | 1u << 6 | 1u << 8 | 1u << 9 | 1u << 12;
    if (length <= 0 || length > 12 || !(kLengths >> length & 1)) return -1;
    for (const auto& row : kOwn)
        if (length == row.length && name[0] == row.name[0] && std::memcmp(name, row.name, size_t(length)) == 0)
            return row.code;
    return -1;
}

// The template every selection starts the text attributes from.
void attributeTemplate(EEL_TextParms* t) {
    std::memset(t, 0, sizeof *t);
    t->colour = 0xFFFFFF;
    std::snprintf(t->fontName, sizeof t->fontName, "%s", "Arial");
    t->height.value = 20.0;
    t->width.value = 10.0;
    t->charset = 1;
    t->textFlags = 1u << 21;
    t->penNumber = 0xFFFF;
}

bool growTable(PsDriver* d) {
    const int32_t n = d->fontCapacity + kGrowSlots;
    auto grow = [&](void* block, size_t item) -> void* {
        void* p = RMM_ReAllocName(block, size_t(n), item, "driver", __LINE__);
        if (p) std::memset(static_cast<char*>(p) + size_t(d->fontCapacity) * item, 0, size_t(kGrowSlots) * item);
        return p;
    };
    void* a = grow(d->fontNames, PSDRV_FONT_NAME);
    if (!a) return false;
    d->fontNames = static_cast<char(*)[PSDRV_FONT_NAME]>(a);
    void* b = grow(d->baseNames, PSDRV_FONT_NAME);
    if (!b) return false;
    d->baseNames = static_cast<char(*)[PSDRV_FONT_NAME]>(b);
    for (int i = 0; i < 2; ++i) {
        void* f = grow(d->fontFloats[i], sizeof(float));
        if (!f) return false;
        d->fontFloats[i] = static_cast<float*>(f);
    }
    void* h = grow(d->heightRatios, sizeof(double));
    if (!h) return false;
    d->heightRatios = static_cast<double*>(h);
    d->fontCapacity = n;
    return true;
}

// The standard font a requested name stands for (without the device suffix the interpreter
// adds); false for any other name.
bool standardBase(const char* name, char* out, size_t room) {
    if (!name) return false;
    // Asked for every string shown: the last name's answer is kept.
    thread_local std::string lastName;
    thread_local bool known = false, standard = false;
    thread_local char base[PSDRV_FONT_NAME];
    if (!known || lastName != name) {
        std::snprintf(base, sizeof base, "%s", name);
        for (const char* suffix : {" - PS", "-PS"})
            if (endsWith(base, suffix)) base[std::strlen(base) - std::strlen(suffix)] = 0;
        char file[64];
        standard = PS_MapFontName(base, file, sizeof file) == 0;
        lastName = name;
        known = true;
    }
    if (!standard) return false;
    if (out) std::snprintf(out, room, "%s", base);
    return true;
}

int32_t findSlot(const PsDriver* d, const char* name) {
    for (int32_t i = 0; i < d->fontCount; ++i)
        if (std::strcmp(d->fontNames[i], name) == 0) return i;
    return -1;
}

// A new or existing slot of the name; -1 when the table cannot grow.
int32_t defineSlot(PsDriver* d, const char* name, const char* base) {
    int32_t slot = findSlot(d, name ? name : "");
    if (slot >= 0) return slot;
    slot = d->fontCount;
    if (slot >= d->fontCapacity && !growTable(d)) return -1;
    d->fontFloats[0][slot] = d->fontFloats[1][slot] = 0.001f;
    d->heightRatios[slot] = 0;  // measured at the first selection
    std::snprintf(d->fontNames[slot], PSDRV_FONT_NAME, "%s", name ? name : "");
    std::snprintf(d->baseNames[slot], PSDRV_FONT_NAME, "%s", base && *base ? base : name ? name : "");
    ++d->fontCount;
    return slot;
}

// A name into room bytes, cut to fit as snprintf would: asked at every font selection.
void copyName(char* out, size_t room, const char* name) {
    if (!room) return;
    const size_t n = strnlen(name, room - 1);
    std::memcpy(out, name, n);
    out[n] = 0;
}

// The engine face of a standard font name: its family without the style suffix.
void faceOf(const char* name, char* out, size_t room) {
    static const char* const kFamilies[][2] = {{"Times", "Times New Roman"}, {"Helvetica", "Arial"},
                                              {"Courier", "Courier New"},    {"Symbol", "Symbol"},
                                              {"ZapfDingbats", "Zapfdingbats"}};
    for (const auto& f : kFamilies)
        if (std::strncmp(name, f[0], std::strlen(f[0])) == 0) {
            copyName(out, room, f[1]);
            return;
        }
    copyName(out, room, name);
}
// The engine face's average width per unit of height: text elements of that width keep the
// face's own proportions, as wide as the document's metrics that the face matches. A fixed
// half of the height squeezed the serif faces by a tenth.
// The font library opens the face to measure it: the answers are kept for the process, as
// every page of a document starts a fresh driver that asks again for the same few faces.
double naturalWidthRatio(const EEL_TextParms& attributes) {
    EEL_TextParms t;
    std::memcpy(&t, &attributes, sizeof t);
    t.height.value = 1000.0;
    t.width.value = 0.0;
    struct Measured {
        EEL_TextParms key;
        double ratio;
    };
    constexpr size_t kKept = 16;
    thread_local std::vector<Measured> kept;
    // The spacing of the text shown does not reach the face's metrics.
    EEL_TextParms key;
    std::memcpy(&key, &t, sizeof key);
    key.extra1 = key.extra2 = EEL_MEAS{};
    for (size_t k = 0; k < kept.size(); ++k)
        if (std::memcmp(&kept[k].key, &key, sizeof key) == 0) return kept[k].ratio;
    Measured m{};
    std::memcpy(&m.key, &key, sizeof key);
    double width = 0;
    m.ratio = 0.5;
    if (EGF_CalcNaturalFontWidth(&t, &width) == 0 && width > 0 && std::isfinite(width)) m.ratio = width / 1000.0;
    if (kept.size() == kKept) kept.erase(kept.begin());
    kept.push_back(m);
    return m.ratio;
}
// Size, rotation, slant and mirror flags of the attributes from a text matrix (font matrix
// with the current transformation, no translation).
void applyMatrix(PsDriver* d, EEL_TextParms* tp, PsMatrix m) {
    EEL_TextParms& t = *tp;
    std::memcpy(d->fontMatrix, m.m, sizeof d->fontMatrix);
    m.m[4] = m.m[5] = 0;
    t.textFlags &= ~((1u << 7) | (1u << 8));
    if (m.m[3] < 0 && m.m[0] >= 0 && std::fabs(m.m[1]) < 1e-6f) t.textFlags |= 1u << 8;
    if (m.m[0] < 0 && m.m[3] >= 0 && std::fabs(m.m[1]) < 1e-6f) {
        // A negative x scale is the mirror flag's: the size and angle come from it made
        // positive, or the text would be turned half round as well.
        t.textFlags |= 1u << 7;
        m.m[0] = -m.m[0];
        m.m[1] = -m.m[1];
    }
    float ys, xs, theta;
    PS_MatrixScale(&m, &ys, &xs, &theta);
    float phi;
    PS_MatrixAngle(&m, &phi);
    t.height.unit = 0;
    t.height.value = double(ys) * 1000.0;
    t.width.unit = 0;
    t.width.value = double(xs) * d->heightRatio * 1000.0;
    t.angle = int32_t(std::trunc(double(theta) * 1800.0 / kPi));
    t.slant = -900 - int32_t(std::trunc(double(phi) * 1800.0 / kPi * -1.0));
    if (std::fabs(double(phi)) > kPi / 2 - 1e-4 && std::fabs(double(phi)) < kPi / 2 + 1e-4) t.slant = 0;
}
// A PDF font's text in the bytes of the code page it shows in: a simple font's codes through
// its Windows map, a composite font's (or a simple font's in a double-byte script) through its
// ToUnicode CMap, the built-in CMap of its codes or as UTF-16; the character set and, for
// those fonts, the face.
}  // namespace

std::string psdrv_PdfText(const PdfFontSlot& slot, const uint8_t* bytes, int32_t length, uint8_t* charset, char* face,
                          size_t faceRoom) {
    if (faceRoom) face[0] = 0;
    const PdfCIDInfo& cid = slot.cid;
    if (!(cid.flags & 0x1) && !cid.toUnicode) {
        std::string out(size_t(length), '\0');
        for (int32_t i = 0; i < length; ++i) out[size_t(i)] = char(slot.winMap[bytes[i]] & 0xFF);
        *charset = slot.symbol ? 2 : 0;
        return out;
    }
    std::vector<uint8_t> out(size_t(length) * 4 + 16);
    uint32_t cp = 0;
    char decodedFace[81] = {};
    int32_t n = 0;
    if (cid.toUnicode) {
        n = PS_CMapDecode(cid.toUnicode, bytes, length, out.data(), int32_t(out.size()), &cp, decodedFace);
    } else if (PsCMap* builtin = PS_FindBuiltinCMap(cid.cmapNumber)) {
        n = PS_CMapDecode(builtin, bytes, length, out.data(), int32_t(out.size()), &cp, nullptr);
    } else if (cid.flags & 0x8) {
        std::vector<char16_t> units;
        for (int32_t i = 0; i + 1 < length; i += 2) units.push_back(char16_t(bytes[i] << 8 | bytes[i + 1]));
        cp = SEL_XlatCharsetToCodepage(uint32_t(cid.charset));
        bool usedDefault = false;
        n = os::text::WideCharToMultiByte(cp, units.data(), int(units.size()), reinterpret_cast<char*>(out.data()),
                                          int(out.size()), nullptr, &usedDefault);
        if (n < 0) n = 0;
    }
    if (n <= 0) {
        n = length;
        std::memcpy(out.data(), bytes, size_t(length));
        cp = SEL_XlatCharsetToCodepage(uint32_t(cid.charset));
    }
    *charset = cp == 42 ? 2 : uint8_t(SEL_XlatCodepageToCharset(cp));
    if (cp == 42 && decodedFace[0]) {
        std::snprintf(face, faceRoom, "%s", decodedFace);
    } else if (*charset == 128 || *charset == 129 || *charset == 130 || *charset == 134 || *charset == 136) {
        // A face of the script: the font's own name without its subset tag.
        const char* base = slot.baseFont;
        if (std::strlen(base) > 7 && base[6] == '+') base += 7;
        std::snprintf(face, faceRoom, "%s", base);
    }
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(n));
}

uint32_t psdrv_StyleFromName(const char* name) {
    if (!name) return 0;
    uint32_t s = 0;
    if (contains(name, "Bold") || contains(name, "Bd") || contains(name, "-Demi") || contains(name, "-Semi")) s |= 1;
    if (contains(name, "Italic") || contains(name, "-It_")) s |= 2;
    if (!(s & 2)) {
        const size_t n = std::strlen(name);
        if (n >= 4 && endsWith(name, "It") && std::strncmp(name + n - 4, "Sb", 2) == 0) s |= 3;
        else if (endsWith(name, "Sb")) s |= 1;
        else if (endsWith(name, "It")) s |= 2;
    }
    return s;
}

namespace {
// An encoding entry as the choice sees it: at most a name's length, up to its first NUL.
int32_t encodingName(const char* const* names, const int16_t* lengths, int i, const char** text) {
    *text = names[i];
    if (!names[i]) return -1;
    const int n = lengths ? std::min<int>(lengths[i], PS_NAME_MAX) : PS_NAME_MAX;
    return n <= 0 ? 0 : int32_t(strnlen(names[i], size_t(n)));
}

// Whether n bytes of a and b are equal, reading neither past its n bytes: glyph names are
// short, and a call per name cost more than the comparison.
inline bool sameBytes(const char* a, const char* b, size_t n) {
    auto load8 = [](const char* p) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    auto load4 = [](const char* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    };
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) return ((load8(a) ^ load8(b)) | (load8(a + n - 8) ^ load8(b + n - 8))) == 0;
    if (n >= 4) return ((load4(a) ^ load4(b)) | (load4(a + n - 4) ^ load4(b + n - 4))) == 0;
    if (n == 0) return true;
    return a[0] == b[0] && a[n >> 1] == b[n >> 1] && a[n - 1] == b[n - 1];
}

// A choice made before, with its encoding's names as the choice saw them.
struct CharsetChoice {
    int16_t length[256];  // -1: no name
    std::string text;     // the names' bytes one after another, none a NUL
    uint8_t charset;
    uint8_t map[256];
};

// Whether the names given are the kept ones: each present where it was, and of the same bytes
// up to its end (a NUL or the name's room).
template <bool kWithLengths>
bool sameEncoding(const CharsetChoice& c, const char* const* names, const int16_t* lengths) {
    const char* kept = c.text.data();
    for (int i = 0; i < 256; ++i) {
        const int32_t n = c.length[i];
        const char* name = names[i];
        if ((name == nullptr) != (n < 0)) return false;
        if (!name) continue;
        const int32_t room = kWithLengths ? std::clamp<int32_t>(lengths[i], 0, PS_NAME_MAX) : PS_NAME_MAX;
        // The kept bytes hold no NUL: equal bytes hold none either.
        if (n > room || !sameBytes(name, kept, size_t(n)) || (n < room && name[n] != 0)) return false;
        kept += n;
    }
    return true;
}
}  // namespace

uint8_t psdrv_ChooseCharset(const char* const* names, const int16_t* lengths, uint8_t map[256]) {
    // Most recent first, as text switches between a few fonts of one encoding.
    constexpr size_t kKept = 8;
    thread_local std::vector<std::unique_ptr<CharsetChoice>> kept;
    for (size_t k = 0; k < kept.size(); ++k) {
        if (lengths ? !sameEncoding<true>(*kept[k], names, lengths) : !sameEncoding<false>(*kept[k], names, nullptr))
            continue;
        std::rotate(kept.begin(), kept.begin() + ptrdiff_t(k), kept.begin() + ptrdiff_t(k) + 1);
        std::memcpy(map, kept[0]->map, 256);
        return kept[0]->charset;
    }
    auto choice = std::make_unique<CharsetChoice>();
    choice->text.reserve(2048);
    char cells[256][PS_NAME_MAX + 1];
    const char* plain[256];
    for (int i = 0; i < 256; ++i) {
        const char* text;
        const int32_t len = encodingName(names, lengths, i, &text);
        const size_t n = size_t(len < 0 ? 0 : len);
        if (n > 0) std::memcpy(cells[i], text, n);
        cells[i][n] = 0;
        plain[i] = names[i] ? cells[i] : nullptr;
        choice->length[i] = int16_t(names[i] ? int32_t(n) : -1);
        choice->text.append(cells[i], n);
    }
    int32_t ansi[256], symbol[256];
    const int32_t ansiMisses = PS_EncodingToWinAnsi(plain, ansi, 256);
    const int32_t symbolMisses = PS_EncodingToSymbol(plain, symbol, 256);
    const bool useSymbol = symbolMisses < ansiMisses;
    for (int i = 0; i < 256; ++i) map[i] = uint8_t((useSymbol ? symbol : ansi)[i]);
    choice->charset = useSymbol ? 2 : 0;
    std::memcpy(choice->map, map, 256);
    if (kept.size() == kKept) kept.pop_back();
    kept.insert(kept.begin(), std::move(choice));
    return kept[0]->charset;
}

void psdrv_FontFromAbbreviation(const char* abbreviation, EEL_TextParms* parms) {
    if (!abbreviation || !parms) return;
    static const struct {
        const char* abbreviation;
        const char* face;
        bool bold, slant;
    } kTable[] = {{"TiRo", "Times-Roman", false, false}, {"TiBo", "Times-Roman", true, false},
                  {"TiBI", "Times-Roman", true, true},   {"TiIt", "Times-Roman", false, true},
                  {"Helv", "Helvetica", false, false},   {"HeBo", "Helvetica", true, false},
                  {"HeBO", "Helvetica", true, true},     {"HeOb", "Helvetica", false, true},
                  {"Cour", "Courier", false, false},     {"CoBo", "Courier", true, false},
                  {"CoBO", "Courier", true, true},       {"CoOb", "Courier", false, true},
                  {"Symb", "Symbol", false, false},      {"ZaDb", "Zapfdingbats", false, false}};
    const char* face = "Times-Roman";
    bool bold = false, slant = false;
    for (const auto& row : kTable)
        if (std::strcmp(row.abbreviation, abbreviation) == 0) {
            face = row.face;
            bold = row.bold;
            slant = row.slant;
        }
    std::snprintf(parms->fontName, sizeof parms->fontName, "%s", face);
    if (bold) parms->faceFlags |= 1;
    if (slant) parms->slant = 3400;
}

int psdrv_IsBlank(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (bytes[i] != ' ') return 0;
    return 1;
}

int psdrv_Font(PsDriver* d, PsFontRequest* r) {
    if (!r) return 1;
    switch (r->kind) {
    case 0:
        // Availability: the standard fonts only; the interpreter substitutes for the rest.
        return standardBase(r->name, nullptr, 0) ? 0 : 1;
    case 1: {
        // The standard fonts are the device's: text elements with their standard widths.
        char base[PSDRV_FONT_NAME];
        if (!standardBase(r->name, base, sizeof base)) return 1;
        const int32_t slot = defineSlot(d, r->name, base);
        if (slot < 0) return 1;
        const float m[6] = {0.001f, 0, 0, 0.001f, 0, 0};
        std::memcpy(r->matrix, m, sizeof m);
        r->slot = slot;
        r->symbol = std::strcmp(base, "Symbol") == 0 ? 1 : 0;
        return 0;
    }
    case 3:
        // Fonts with programs of their own are drawn as their glyph outlines.
        return 0;
    case 2: {
        // By name first (the device's own name carries its suffix), then by the slot given.
        const std::string name = r->name ? r->name : "";
        int32_t slot = findSlot(d, name.c_str());
        if (slot < 0) slot = findSlot(d, (name + " - PS").c_str());
        if (slot < 0) slot = findSlot(d, (name + "-PS").c_str());
        if (slot < 0 && r->slot > 0 && r->slot < d->fontCount) slot = r->slot;
        if (slot < 0) slot = defineSlot(d, name.c_str(), r->baseName);
        if (slot < 0) return 1;
        d->currentFont = slot;
        std::memcpy(d->fontMatrix, r->matrix, sizeof d->fontMatrix);
        EEL_TextParms& t = d->page.text;
        attributeTemplate(&t);
        faceOf(d->baseNames[slot], t.fontName, sizeof t.fontName);
        const PsGState* g = g_psGState;
        if (g) d->charset = psdrv_ChooseCharset(g->font.glyphNames, g->font.glyphNameLengths, d->codeMap);
        else for (int i = 0; i < 256; ++i) d->codeMap[i] = uint8_t(i);
        t.charset = d->charset;
        const uint32_t style = psdrv_StyleFromName(d->fontNames[slot]);
        if (style & 1) t.faceFlags |= 1u;
        if (style & 2) t.faceFlags |= 1u << 7;
        // Measured at the slot's first shown string: a page that shows none never asks the
        // font library.
        d->heightRatio = d->heightRatios[slot] > 0 ? d->heightRatios[slot] : 0.5;
        PsMatrix m;
        std::memcpy(m.m, r->matrix, sizeof r->matrix);
        applyMatrix(d, &t, m);
        return 0;
    }
    default:
        return 0;
    }
}

namespace {
// The standard width of a code of the current font (thousandths of the em), in the order of
// the extended Windows codes the code map gives.
int32_t standardWidth(const PsDriver* d, int32_t code, const char* name) {
    // Every glyph of a string asks for its font's table, and text switches between a few
    // fonts: the last few fonts' tables are kept, the last one's first. The whole name cells
    // are compared (bytes past the name that differ only cost a look-up).
    struct Kept {
        char font[PSDRV_FONT_NAME];
        const int32_t* widths;
    };
    constexpr int kKept = 4;
    thread_local Kept kept[kKept] = {};
    const char* font = d->baseNames[d->currentFont];
    int k = 0;
    while (k < kKept && (!kept[k].widths || std::memcmp(font, kept[k].font, PSDRV_FONT_NAME) != 0)) ++k;
    if (k == kKept) {
        k = kKept - 1;
        std::memcpy(kept[k].font, font, PSDRV_FONT_NAME);
        kept[k].widths = PS_StdFontFamily(font);
    }
    if (k > 0) std::rotate(kept, kept + k, kept + k + 1);
    const int32_t* widths = kept[0].widths;
    if (code < 0 || code > 255) code = 0;
    int32_t length = name ? int32_t(std::strlen(name)) : 0;
    if (!name && g_psGState && g_psGState->font.glyphNames[code]) {
        name = g_psGState->font.glyphNames[code];
        length = g_psGState->font.glyphNameLengths[code];
    }
    const int32_t own = name ? widthCode(name, length) : -1;
    return widths[own >= 0 ? own : d->codeMap[code]];
}

// The element's width fitted so that its string is as long as the document's metrics make it:
// the engine face's widths come close to them, but rounded per glyph they drift by a few
// points over a line.
void fitToStandardWidths(const PsDriver* d, EEL_OBJECT* e, const uint8_t* bytes, int32_t n) {
    if (d->currentFont < 0 || d->currentFont >= d->fontCount) return;
    // PostScript's standard fonts only: PDF fonts bring widths of their own.
    if (!g_ps || (g_ps->mode != 0 && g_ps->mode != 1) || !standardBase(d->baseNames[d->currentFont], nullptr, 0))
        return;
    EEL_TEXT& t = e->u.text;
    if (t.parms.charset != 0 || !(t.parms.width.value > 0)) return;
    double units = 0;
    for (int32_t i = 0; i < n; ++i) units += standardWidth(d, bytes[i], nullptr);
    const double xs = std::hypot(double(d->fontMatrix[0]), double(d->fontMatrix[1]));
    const double wanted = units * xs * 4096.0;
    const EEL_MEAS extra1 = t.parms.extra1, extra2 = t.parms.extra2;
    t.parms.extra1.value = t.parms.extra2.value = 0;
    EEL_POINT c[4] = {};
    EGF_CalcTextRect(e, 0, int16_t(std::min<int32_t>(n, 32767)), c, d->page.map);
    t.parms.extra1 = extra1;
    t.parms.extra2 = extra2;
    const double drawn = std::hypot(double(c[1].x - c[0].x), double(c[1].y - c[0].y));
    if (!(wanted > 0) || !(drawn > 0)) return;
    const double ratio = wanted / drawn;
    // Only the rounding is mended: a face far from the metrics keeps its own widths.
    if (ratio > 0.9 && ratio < 1.1) t.parms.width.value *= ratio;
}

bool doubleByteSet(int32_t charset) {
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}
// A composite font's width of a two-byte native code from its ranges, 0 when none holds it.
int32_t wideWidth(const PdfCIDInfo& cid, uint32_t code) {
    for (const PdfWideWidth* w = cid.wideWidths; w; w = w->next)
        if (code >= w->first && code <= w->last) return w->single || !w->widths ? w->width : w->widths[code - w->first];
    return 0;
}
// Whether a lead and trail byte pair is one the script's CID width ranges cover.
bool rangedPair(int32_t charset, uint8_t lead, uint8_t trail) {
    switch (charset) {
    case 136: return lead < 0xA4;
    case 129: return lead < 0xB0;
    case 134: return lead >= 0xA1 && lead <= 0xAF && trail > 0xA0;
    case 128: return lead >= 0x80 && lead <= 0x87;
    default: return false;
    }
}

// A composite font's element made as long as the font's W widths make its text, when it shows
// in a face that only stands in for the font's: the width (and character spacing) scaled, or,
// for text of two-byte characters with blanks, the blanks widened.
void fitToCompositeWidths(const PsDriver* d, EEL_OBJECT* e, const PdfFontSlot& slot, const uint8_t* bytes, int32_t n) {
    const PdfCIDInfo& cid = slot.cid;
    EEL_TEXT& t = e->u.text;
    if ((cid.flags & 0x41) != 0x41 || n < 1 || !bytes) return;
    const int32_t charset = t.parms.charset;
    if (FNT_QueryRemap(t.parms.fontName, uint8_t(charset), nullptr, nullptr) != 1) return;
    const bool dbcs = doubleByteSet(charset);
    if (dbcs && !cid.wideWidths && std::none_of(bytes, bytes + n, [](uint8_t b) { return b < 0x80; })) return;
    const double space = cid.widths[32];
    double units = 0;
    int32_t blanks = 0;
    bool twoByte = false, sinceLatin = false;
    for (int32_t i = 0; i < n;) {
        const uint8_t b = bytes[i];
        if (dbcs && b >= 0x80) {
            if (charset == 128 && b >= 0xA0 && b <= 0xDF) {
                units += 500;
                ++i;
                continue;
            }
            if (i + 1 >= n) break;
            const uint8_t trail = bytes[i + 1];
            const int32_t w = rangedPair(charset, b, trail) ? wideWidth(cid, uint32_t(b) << 8 | trail) : 0;
            units += w > 0 ? w : 1000;
            twoByte = sinceLatin = true;
            i += 2;
            continue;
        }
        if (b == ' ') {
            ++blanks;
            units += charset == 136 && sinceLatin ? 1000 : space;
        } else {
            units += cid.widths[b];
            if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) sinceLatin = false;
        }
        ++i;
    }
    const bool vertical = d->fontMatrix[1] != 0;
    const double wanted =
        std::fabs(units * double(vertical ? d->fontMatrix[1] : d->fontMatrix[0])) + blanks * t.parms.extra1.value;
    const double extent = double(vertical ? t.mer.y2 - t.mer.y1 : t.mer.x2 - t.mer.x1) / 4096.0;
    if (!(extent > 0) || !std::isfinite(wanted)) return;
    const double diff = wanted - extent;
    if (diff <= 5 && diff >= -1) return;
    if (blanks == 0 || diff <= 0 || !twoByte) {
        t.parms.width.value *= wanted / extent;
        t.parms.extra1.value *= wanted / extent;
    } else {
        t.parms.extra2.value += diff / blanks;
    }
    EGF_CalcTextMer(e, d->page.map);
}
}  // namespace

int psdrv_ShowText(PsDriver* d, PsTextRequest* r) {
    if (!r || r->length < 1 || !r->bytes) return 0;
    // Text of a PDF font: its codes through the font's slot.
    std::string mapped;
    uint8_t charset = d->charset;
    char face[EEL_FONTNAME_SIZE] = {};
    const bool pdf = g_pdfCurrentSlot != nullptr;
    if (pdf) {
        mapped = psdrv_PdfText(*g_pdfCurrentSlot, r->bytes, r->length, &charset, face, sizeof face);
    } else {
        mapped.resize(size_t(r->length));
        for (int32_t i = 0; i < r->length; ++i) mapped[size_t(i)] = char(d->codeMap[r->bytes[i]]);
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(mapped.data());
    const int32_t length = int32_t(mapped.size());
    if (length < 1 || psdrv_IsBlank(pdf ? bytes : r->bytes, pdf ? length : r->length)) return 0;
    EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_TEXT);
    if (!e) return 0;
    int32_t skip = 0;
    if (bytes[0] == 0)
        while (skip < length && bytes[skip] == 0) ++skip;
    const int32_t n = length - skip;
    auto* text = static_cast<char*>(RMM_CallocName(size_t(n) + 1, 1, "driver", __LINE__));
    if (!text) {
        EEL_DestroyObject(e);
        return 0;
    }
    std::memcpy(text, bytes + skip, size_t(n));
    EEL_TEXT& t = e->u.text;
    // An embedded font shown in a system font: under the face its description defined.
    const bool described = pdf && g_pdfCurrentSlot->embedded;
    if (described) pdf_EmbeddedFaceName(g_pdfCurrentSlot->baseFont, g_pdfCurrentSlot->name, face, sizeof face);
    if (d->currentFont >= 0 && d->currentFont < d->fontCount && d->heightRatios[d->currentFont] == 0) {
        // Measured in the face the element shows in: a description's average width is its own.
        EEL_TextParms measured = d->page.text;
        if (described && face[0]) {
            std::snprintf(measured.fontName, sizeof measured.fontName, "%s", face);
            measured.charset = charset;
        }
        const double ratio = naturalWidthRatio(measured);
        d->heightRatios[d->currentFont] = ratio;
        d->page.text.width.value *= ratio / d->heightRatio;
        d->heightRatio = ratio;
    }
    // The transformation may have changed since the font was selected.
    if (g_psGState) {
        PsMatrix m;
        PS_TextMatrix(&m);
        applyMatrix(d, &d->page.text, m);
    }
    t.parms = d->page.text;
    t.parms.charset = charset;
    if (face[0]) std::snprintf(t.parms.fontName, sizeof t.parms.fontName, "%s", face);
    if (pdf && g_pdfCurrentSlot->kind == PDF_SLOT_DEVICE) t.parms.width.value = 0.0;
    t.parms.textFlags = (t.parms.textFlags | 0x18u) & ~0x67u;
    const uint32_t colour = psdrv_ColourWord(r->color);
    t.parms.colour = t.parms.colour2 = colour;
    psdrv_AddViewColour(d, colour);
    if (r->spacing) {
        PsMatrix fm;
        std::memcpy(fm.m, d->fontMatrix, sizeof fm.m);
        float ax, ay, cx, cy;
        PS_Transform(&fm, &ax, r->ax, r->ay, &ay, 1);
        PS_Transform(&fm, &cx, r->cx, r->cy, &cy, 1);
        if (fm.m[0] == 0) {
            const float sign = fm.m[1] < 0 ? -1.0f : 1.0f;
            t.parms.extra1.value = double(ay * sign);
            t.parms.extra2.value = double(cy * sign);
        } else {
            const bool flipped = fm.m[0] < 0 && fm.m[3] < 0;
            t.parms.extra1.value = double(flipped ? -ax : ax);
            t.parms.extra2.value = double(flipped ? -cx : cx);
        }
    }
    if (d->textWidthFactor != 0) t.parms.width.value *= double(d->textWidthFactor);
    t.anchor = {int32_t(uint32_t(r->x) << 12), int32_t(int64_t(r->y) * -4096)};
    t.text = static_cast<char*>(RMM_ChownName(text, "driver", __LINE__));
    if (d->textWidthFactor == 0) fitToStandardWidths(d, e, r->bytes + skip, n);
    EGF_CalcTextMer(e, d->page.map);
    if (pdf) fitToCompositeWidths(d, e, *g_pdfCurrentSlot, bytes + skip, n);
    EEL_OBJECT* target = d->page.target ? d->page.target : d->page.root;
    if (!target) {
        EEL_DestroyObject(e);
        return 0;
    }
    EEL_AppendObject(target, e);
    EEL_ExpandMer(&target->u.group.mer, &t.mer);
    psdrv_WidenPage(d, target, t.mer);
    return 0;
}

int psdrv_DefinePdfFont(PsDriver*, PdfFontSpec* spec) {
    if (!spec) return 0;
    FontDescription def;
    std::memset(&def, 0, sizeof def);
    std::snprintf(def.faceName, sizeof def.faceName, "%.80s", spec->fontName);
    // A name the library has for a font of its own (an installed face, a database row) is never
    // described over: its metrics would become the document's for every later user.
    // (Rows of descriptions say so by a value of 0, as imported rows do.)
    FontData known;
    if (FNT_GetFontData(def.faceName, &known) == 0 && known.value != 0) return 0;
    def.kind = spec->kind;
    def.charset = spec->charset;
    def.value = 0;
    def.height = 1000;
    def.ascent = spec->ascent;
    def.descent = spec->descent;
    def.averageWidth = int16_t(spec->averageWidth == 0 ? 200 : std::min(32767, std::abs(int32_t(spec->averageWidth))));
    def.missingWidth = int16_t(spec->missingWidth == 0 ? 500 : spec->missingWidth);
    // GDI pitch and family: fixed or variable; roman, swiss or script.
    def.pitchFamily = uint16_t((spec->fixedPitch ? 1 : 2) | (spec->script ? 0x40 : spec->serif ? 0x10 : 0x20));
    uint32_t flags = (spec->serif ? 1u : 0u) | (spec->substitute ? 1u << 2 : 0u) | (spec->italic ? 1u << 4 : 0u) |
                     (spec->symbol ? 1u << 8 : 0u);
    const char* enc = spec->encodingName;
    const uint32_t encoding = !std::strcmp(enc, "WinAnsiEncoding")     ? 3
                              : !std::strcmp(enc, "MacRomanEncoding")  ? 1
                              : !std::strcmp(enc, "MacExpertEncoding") ? 2
                              : !std::strcmp(enc, "Identity-H")        ? 4
                              : !std::strcmp(enc, "Identity-V")        ? 5
                                                                       : 0;
    flags |= encoding << 14;
    // The program goes with the definition where the font's own codes reach it: the text of a
    // font decoded into a code page is no longer in them.
    const PdfFontSlot* slot = g_pdfCurrentSlot;
    const bool decoded = slot && ((slot->cid.flags & 0x1) || slot->cid.toUnicode);
    if (spec->embedded && spec->program && spec->programSize > 0 && !decoded) {
        def.embedded = const_cast<uint8_t*>(spec->program);
        def.embeddedLength = uint32_t(spec->programSize);
        if (spec->kind == PDF_SLOT_TRUETYPE) flags |= (1u << 10) | (1u << 6);
        else flags |= spec->cff ? (3u << 10) | (1u << 12) : 2u << 10;
    }
    def.flags = flags;
    // Nor is such a font described as an embedded TrueType one, whose two-byte texts the font
    // library reads as the program's own codes: its text elements hold code-page bytes.
    if (decoded && def.kind == PDF_SLOT_TRUETYPE) def.kind = PDF_SLOT_SIMPLE;
    // Widths by the code shown in the font, the default width where the slot has none.
    def.first = 0;
    def.last = 255;
    for (int32_t c = 0; c < 256; ++c) def.widths[c] = def.missingWidth;
    if (slot)
        for (int32_t c = 0; c < 256; ++c) {
            const int32_t w = slot->widths[c] != 0 ? slot->widths[c] : def.missingWidth;
            def.widths[slot->fontMap[c] & 255] = int16_t(std::max(-32768, std::min(32767, w)));
        }
    // A simple font's differences: a count, then a code byte and a 30-byte name each.
    std::vector<uint8_t> names;
    const bool composite = slot && (slot->cid.flags & 0x1);
    if (spec->differenceCount > 0 && spec->differences && !composite) {
        names.assign(FNT_ENCODING_BLOCK, 0);
        int32_t n = 0;
        for (int32_t i = 0; i < spec->differenceCount && n < 255; ++i) {
            const PdfDifference& e = spec->differences[i];
            if (e.code < 0 || e.code > 255) continue;
            uint8_t* at = names.data() + 1 + 31 * n++;
            at[0] = uint8_t(e.code);
            std::snprintf(reinterpret_cast<char*>(at + 1), 30, "%.29s", e.name);
        }
        names[0] = uint8_t(n);
        def.encoding = names.data();
    }
    // Every page load describes its fonts again: a definition the library holds already is
    // not made again (that would try to install the program each time).
    FontDescription held;
    const bool same = FNT_GetFontDescription(def.faceName, &held) == 0 && held.first == def.first &&
                      held.last == def.last && held.embeddedLength == def.embeddedLength &&
                      (held.flags & 0x3FC00u) == (def.flags & 0x3FC00u) &&
                      std::memcmp(held.widths, def.widths, sizeof def.widths) == 0 &&
                      (!def.embeddedLength || (held.embedded && std::memcmp(held.embedded, def.embedded, def.embeddedLength) == 0));
    if (same) def.kind = held.kind;
    // Nor is a name a reader finds a face by: the document's font shows in that face. An
    // embedded font's own face name (with "_Emb_") is no reader's, and asking would list every
    // installed face at the first font of a process.
    else if (!std::strstr(def.faceName, "_Emb_") && FNT_QueryRemap(def.faceName, def.charset, nullptr, nullptr) == 0) return 0;
    else FNT_DefineFont(&def);
    if (spec->kind == PDF_SLOT_TRUETYPE && def.kind == PDF_SLOT_DEVICE) spec->kind = PDF_SLOT_DEVICE;
    return 0;
}

int psdrv_GlyphInfo(PsDriver* d, PsGlyphRequest* r) {
    if (!r) return 0;
    r->advance[0] = r->advance[1] = 0;
    r->count = 0;
    if (d->currentFont < 0 || d->currentFont >= d->fontCount) return 0;
    r->advance[0] = float(standardWidth(d, r->code, r->glyphName));
    return 0;
}
