// Text attributes to a font specification: the one mapping every text user shares; the
// widths and rectangles of runs of characters, replacing a run, and the drawers of texts,
// annotations and icons.
#include "eelint.h"

#include "os/gdi.h"
#include "os/icon.h"
#include "os/text.h"
#include "os/window.h"
#include "vx/egf_shapes.h"
#include "vx/fnt.h"
#include "vx/res.h"
#include "vx/rmm.h"
#include "vx/sel_clor.h"
#include "vx/stubs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>
#include "vx/alloc_guard.h"

namespace {

// Sizes read from files may exceed what a font record's floats hold.
float ToFloat(double v) {
    // NaN is the one value unequal to itself, and it becomes 0. Larger magnitudes are clamped
    // first, because converting a double outside the float range is undefined; infinities end at
    // plus or minus FLT_MAX.
    if (!(v == v)) return 0.0f;
    return v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : float(v);
}

// The result starts at 0.0, so a conversion that stores nothing yields zero twips.
float InTwips(const EEL_MEAS& m, const MPL_Map* map) {
    MPL_Meas src{int32_t(m.unit), m.value}, dst{MPL_UNIT_TWIPS, 0.0};
    MPL_XlatMEAStoMEAS(&src, &dst, map);
    return ToFloat(dst.value);
}

// Moves a single bit to another position and clears the rest: Bit(0x20, 5, 0) gives 1, Bit(0x20,
// 6, 4) gives 0.
inline uint32_t Bit(uint32_t word, int from, int to) { return ((word >> from) & 1u) << to; }

// The colour a CAD layer gives a text colour.
uint32_t LayerColour(uint32_t colour, const EEL_CADLAYER* cad) { return EGF_ResolveColour(colour, cad); }

// A measure whose conversion to twips depends on nothing but itself and the map's resolution
// (or the fixed one without a map): not a user unit, which the locale defines.
bool MemoUnit(const EEL_MEAS& m) {
    const uint32_t u = m.unit & MPL_UNIT_MASK;
    return u < MPL_UNIT_USER1 || u > MPL_UNIT_USER3;
}

// What of a map the font description depends on: its resolution and its aspect.
struct MapKey {
    // The pad fills the four bytes before the doubles' alignment, so that a memcmp of two keys
    // compares no unset bytes.
    int32_t mapped, resUnits, pageRes, pad;
    double workPerPageX, workPerPageY, totalX, totalY;
};

// No map leaves the key all zero, including mapped, so it cannot equal the key of a map whose own
// fields happen to be zero.
MapKey KeyOf(const MPL_Map* map) {
    MapKey k{};
    if (map) k = {1, map->resUnits, map->pageRes, 0, map->workPerPageX, map->workPerPageY, map->totalX, map->totalY};
    return k;
}

// The last attributes turned into a specification without a display: most texts of a layer
// share theirs, and every rectangle, layout and export of a text asks for its font again.
struct SpecMemo {
    bool valid = false;
    MapKey map{};
    EEL_TextParms parms{};
    FontSpec spec{};
};
// One entry per thread, so it needs no lock. A text with other attributes simply replaces it.
thread_local SpecMemo g_specMemo;

} // namespace

// Fills the whole specification and also writes to the caller's attributes: the angle is reduced
// to -3599..3599 tenths of a degree. Without a display the colours and caller words stay zero.
// Callers that must keep their angle pass a copy, as DrawString does.
void EGF_SetupSelAttr(EEL_TextParms* p, const void* cadLayer, const MPL_Map* map, const void* display,
                      FontSpec* spec) {
    if (!p || !spec) return;
    SpecMemo& memo = g_specMemo;
    // A layer or a display brings in colours and modes that the key does not hold, so such calls
    // neither read nor replace the memo.
    const bool memoable = !cadLayer && !display && eel::SpecDependsOnlyOnParmsAndMap(*p);
    MapKey key{};
    if (memoable) {
        key = KeyOf(map);
        // The compare is bytewise and uses the attributes as they came in. An angle of 3700 is
        // remembered as 3700, so the same text asked again with 100 misses; a miss only costs the
        // work of computing it anew.
        if (memo.valid && memcmp(&memo.map, &key, sizeof key) == 0 && memcmp(&memo.parms, p, sizeof *p) == 0) {
            *spec = memo.spec;
            // A hit has to leave the same side effect on the caller's angle as the full
            // computation.
            p->angle %= 3600;
            return;
        }
        // The attributes are stored now, before the angle is reduced, while the specification
        // follows much later. The entry stays invalid in between so that new attributes are never
        // paired with the old specification.
        memo.valid = false;
        memcpy(&memo.parms, p, sizeof *p);
    }
    // Clearing everything first matters beyond the unset fields: TextFont compares specifications
    // with memcmp.
    memset(spec, 0, sizeof *spec);
    static_assert(sizeof spec->faceName >= sizeof p->fontName);
    memcpy(spec->faceName, p->fontName, sizeof p->fontName);
    // A name that fills its field has no terminator, so its last byte is given up for one.
    spec->faceName[sizeof p->fontName - 1] = 0;
    spec->weight = (p->faceFlags & 1) ? 700 : 400;
    spec->italic = p->faceFlags & 0x80;
    float height = InTwips(p->height, map);
    if (height == 0.0f) height = 1.0f;
    spec->width = InTwips(p->width, map);
    spec->charSpacing = InTwips(p->extra1, map);
    spec->wordSpacing = InTwips(p->extra2, map);

    // The map's aspect divides the height; a zero or NaN aspect is passed over. An aspect of 2.0
    // halves the height and leaves the widths alone.
    double scale = 1.0, aspect = 1.0;
    if (map && MPL_GetAspect(map, &aspect) == 0 && aspect != 0.0 && aspect == aspect)
        scale = 1.0 / aspect;
    uint32_t a = p->charAttributes, s = 0;
    // Gathers bits from three words into the specification's own layout, which the tests below and
    // DrawString read. With charAttributes 5, bit 0 lands in bit 3 and bit 2 in bit 12, so the
    // height is scaled by 0.85 * 0.65 = 0.5525.
    s |= Bit(p->faceFlags, 5, 0) | Bit(p->faceFlags, 6, 4);
    s |= Bit(a, 1, 2) | Bit(a, 0, 3) | Bit(a, 2, 12) | Bit(a, 3, 13) | Bit(a, 4, 14) |
         Bit(a, 5, 15) | Bit(a, 6, 16);
    if (display) s |= Bit(p->textFlags, 14, 7) | Bit(p->textFlags, 15, 8);
    uint32_t kind = (p->textFlags >> 21) & 7;
    // Bit 1 is set unless the text is of kind 1 and lacks flag 14.
    if (!(kind == 1 && !(s & (1u << 14)))) s |= 2u;
    spec->flags = s;
    if (s & ((1u << 12) | (1u << 13))) scale *= 0.65;
    if (s & (1u << 3)) scale *= 0.85;
    spec->height = ToFloat(height * scale);

    // Indexed by the two-bit vertical alignment in bits 3-4 of the text flags, so the index stays
    // within 0..3.
    static constexpr int16_t kV[4] = {0, 8, 6, 24};
    spec->vAlign = kV[(p->textFlags >> 3) & 3];
    uint32_t h = p->textFlags & 7;
    spec->hAlign = (h == 1 || h == 4) ? 6 : h == 2 ? 2 : 0;
    // A vertical flip is expressed as a mirroring plus half a turn, the 1800 added to the angles
    // below. With 0x80 and 0x100 both set the two mirrorings cancel, and only the half turn
    // remains.
    float xs = (p->textFlags & 0x80) ? -1.0f : 1.0f;
    if (p->textFlags & 0x100) xs = -xs;
    spec->widthFactor = xs;
    spec->lineFactor = 1.0f;
    spec->slant = float(p->slant);
    p->angle %= 3600;
    int32_t flip = (p->textFlags & 0x100) ? 1800 : 0;
    spec->escapement = float(p->angle + flip);
    // Added in 64 bits because the character angle is not reduced beforehand and the sum could
    // overflow 32 bits.
    spec->orientation = ToFloat(double(int64_t(p->angle) + p->charAngle + flip));
    spec->charset = p->charset;
    // Stored only now that the specification is final: a memoable call has no display and returns
    // at the next test.
    if (memoable) {
        memo.spec = *spec;
        memo.map = key;
        memo.valid = true;
    }

    if (!display) return;
    const auto* d = static_cast<const SEL_DSP*>(display);
    const auto* cad = static_cast<const EEL_CADLAYER*>(cadLayer);
    uint32_t text = LayerColour(p->colour, cad);
    uint32_t mode = uint32_t(EGF_DspWord(d, EGF_DSP_MODE));
    uint32_t tc = SEL_CLOR_XlatCOLOURtoGUI(text, d), oc = tc;
    // The background contrasts with the text: white behind black, black behind other colours. A
    // layer colour replaces it further down.
    uint32_t back = text == 0 ? 0xFFFFFF : 0;
    // For kind 1 in these modes black and white text bypass the colour translation, and the
    // background is set to the text's own colour instead of its contrast.
    if ((((mode & 0x4009) == 0x4009) || ((mode & 0x4005) == 0x4005)) && kind == 1) {
        if (text == 0) {
            tc = oc = 0x01000000;
            back = 0;
        } else if (text == 0xFFFFFF) {
            tc = oc = 0;
            back = 0xFFFFFF;
        }
    }
    // 0x8000000 marks a layer without a colour of its own; black is 0 and therefore counts as a
    // real colour.
    if (cad && cad->colour != 0x8000000) back = cad->colour;
    spec->textColour = tc;
    spec->secondColour = oc;
    spec->backColour = SEL_CLOR_XlatCOLOURtoGUI(back, d);
    // DrawString fills the first three caller words after this returns; set earlier, they would be
    // lost to the memset.
    spec->callerWords[3] = mode;
}

// ---- widths and rectangles of runs ----------------------------------------------------------

namespace {

struct TextState {
    const float* testWidths = nullptr;
} g_text;

// The fonts of the last texts drawn inside a keeping scope (a page alternates a few faces):
// a text of the same description (spacing aside) draws with one instead of a new one, while
// the font's own description is still the one it was made with (a glyph walk may change it)
// and it was never bound as a device font.
struct KeptFont {
    // Owned by the list: it is destroyed when pushed out by a newer font or by ReleaseKeptFonts.
    FontObject* font = nullptr;
    FontSpec asked{};   // what it was made from
    FontSpec made{};    // its own description once made
};
constexpr size_t kKeptFonts = 8;
// Each thread has its own list, so ReleaseKeptFonts frees just the fonts of the thread that calls
// it.
thread_local std::vector<KeptFont> g_keptFonts;   // the latest used first

// The code page whose lead bytes start double-byte characters of a character set; 0: none.
uint32_t DoubleByteCodePage(uint8_t charset) {
    // These are the Windows character sets for Japanese, Korean (Hangul and Johab), Simplified
    // Chinese and Traditional Chinese.
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    default: return 0;
    }
}

inline bool Lead(uint32_t cp, uint8_t b) { return cp && os::text::IsDBCSLeadByteEx(cp, b); }

double Convert(double v, int32_t from, int32_t to, const MPL_Map* map) {
    MPL_Meas src{from, v}, dst{to, 0.0};
    MPL_XlatMEAStoMEAS(&src, &dst, map);
    return dst.value;
}

// The cap keeps a length within the int16_t that run positions use, and stops the scan of a string
// without a terminator.
int32_t Length(const char* s) {
    size_t n = strnlen(s, 32767);
    return int32_t(n);
}

// Returns a reference so that EGF_TextReplace can store a new string through it. Other classes get
// a shared null pointer, reset on each call so that nothing written to it earlier shows up.
char*& TextOf(EEL_OBJECT* e) {
    static char* none = nullptr;
    if (EGF_GetObjectClass(e) == EEL_CLASS_ANNOTATION) return e->u.annotation.text;
    if (EGF_GetObjectClass(e) == EEL_CLASS_TEXT) return e->u.text.text;
    none = nullptr;
    return none;
}

constexpr double kRadiansPerTenth = 3.14159265358979323846 / 1800.0;

} // namespace

namespace eel {

void ReleaseKeptFonts() {
    for (const KeptFont& k : g_keptFonts) FNT_FontDestroy(k.font);
    g_keptFonts.clear();
}

// Only the pointer is kept: the table needs 256 floats and must outlive its use. Null goes back to
// real fonts.
void SetTextWidthsForTests(const float* widths) { g_text.testWidths = widths; }

// These are the four measures EGF_SetupSelAttr converts; one more converted there must be tested
// here too, or the memo could return a stale specification.
bool SpecDependsOnlyOnParmsAndMap(const EEL_TextParms& p) {
    return MemoUnit(p.height) && MemoUnit(p.width) && MemoUnit(p.extra1) && MemoUnit(p.extra2);
}

} // namespace eel

// Writes one advance in twips per byte, so out needs room for the string's length. An empty string
// leaves it untouched. The string itself may be shortened, so callers have to take its length
// again afterwards.
int32_t EGF_CalcTextWids(char* text, EEL_TextParms* p, const MPL_Map* map, float* out) try {
    if (!text || !p || !out) return 0;
    int32_t len = Length(text);
    if (int16_t(len) < 1) return 0;
    float w[256] = {};
    if (g_text.testWidths) {
        memcpy(w, g_text.testWidths, sizeof w);
    } else {
        FontSpec spec{};
        memcpy(spec.faceName, p->fontName, sizeof p->fontName);
        spec.faceName[sizeof p->fontName - 1] = 0;
        spec.weight = (p->faceFlags & 1) ? 700 : 400;
        spec.italic = int32_t(p->faceFlags & 0x80);
        spec.height = InTwips(p->height, map);
        spec.width = InTwips(p->width, map);
        spec.widthFactor = 1.0f;
        spec.lineFactor = 1.0f;
        // If no font can be made the widths stay zero; the tab distance is then zero too, and the
        // tab branch below avoids dividing by it.
        if (FontObject* f = FNT_FontCreate(&spec)) {
            FNT_FontGetCharWids(f, 0, 255, w);
            FNT_FontDestroy(f);
        }
    }
    const float wide = InTwips(p->width, map);
    const double tab = 5.0 * w[uint8_t(' ')];
    const uint32_t cp = DoubleByteCodePage(p->charset);
    double x = 0.0;
    for (int32_t i = 0; i < len; ++i) {
        uint8_t b = uint8_t(text[i]);
        if (Lead(cp, b)) {
            // The cut is made in the caller's string, and no width is written for that byte.
            if (i + 1 >= len) {
                text[i] = 0;   // a lone lead byte ends the string
                break;
            }
            // Both bytes carry the full width attribute, so summing over a run counts a
            // double-byte character as two widths.
            out[i] = out[i + 1] = wide;
            x += 2.0 * wide;
            ++i;
        } else if (b == '\r' || b == '\n') {
            // A break has no width and restarts the position, so tab stops count from the start of
            // each line.
            out[i] = 0.0f;
            x = 0.0;
        } else if (b == '\t') {
            // Advances to the next stop, one every five spaces. With a space of 100 the stops are
            // 500 apart: at x = 730.6 the remainder of 730 is 230 and the step is 270. Exactly on
            // a stop the step is a whole 500.
            double step = tab > 0 ? tab - std::fmod(std::trunc(x), tab) : 0.0;
            out[i] = ToFloat(step);
            x += step;
        } else {
            out[i] = w[b];
            x += w[b];
        }
    }
    return 0;
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_CalcTextRect(EEL_OBJECT* e, int16_t first, int16_t count, EEL_POINT corners[4], const MPL_Map* map) try {
    // The corners come out as top left, top right, bottom right and bottom left of the unturned
    // run, in 1/4096 pixel. The work is done in pixels: find the run's offset, align, mirror,
    // slant, then turn about the anchor. On an early return the corners are left as they were.
    if (!e || !corners || EGF_GetObjectClass(e) != EEL_CLASS_TEXT || !e->u.text.text) return 0;
    EEL_TEXT& t = e->u.text;
    int32_t len = Length(t.text);
    if (len < 1) return 0;
    std::vector<float> wid(size_t(len) + 1, 0.0f);
    EGF_CalcTextWids(t.text, &t.parms, map, wid.data());
    len = Length(t.text);   // a lone lead byte may have gone
    const double perTwip = Convert(1.0, MPL_UNIT_TWIPS, MPL_UNIT_PIXELS, map);
    const double H0 = Convert(t.parms.height.value, int32_t(t.parms.height.unit), MPL_UNIT_PIXELS, map);
    const uint32_t cp = DoubleByteCodePage(t.parms.charset);
    const double slantTan = std::tan(t.parms.slant * kRadiansPerTenth);
    // A run beyond the text shrinks instead of failing: with 10 bytes, first 50 gives from = 10
    // and n = 0, and a negative count gives 0.
    int32_t from = std::clamp<int32_t>(first, 0, len), n = std::clamp<int32_t>(count, 0, len - from);
    double x = 0, y = 0, H = H0;
    int32_t i = 0;
    // Walks the text before the run to find its start. Only '\r' begins a new line, since '\n' has
    // zero width; each new line starts shifted by the slant over the height already passed.
    while (i < from) {
        int32_t step = Lead(cp, uint8_t(t.text[i])) && i + 1 < len ? 2 : 1;
        if (t.text[i] == '\r') {
            y += H;
            x = y * slantTan;
        } else {
            for (int32_t k = 0; k < step; ++k) x += wid[size_t(i + k)] * perTwip;
        }
        i += step;
    }
    double w = 0;
    for (int32_t k = from; k < from + n; ++k) w += wid[size_t(k)] * perTwip;
    uint32_t just = t.parms.textFlags & 7;
    // Alignment uses the longest line of the whole text, not the run's own line. The pass at k ==
    // len closes the last line, which has no '\r'. Lines of 40.7 and 25.2 pixels give 40, so x
    // moves by -40 for right and -20 for centred text.
    if (just == 1 || just == 4 || just == 2) {
        double longest = 0, line = 0;
        for (int32_t k = 0; k <= len; ++k) {
            if (k == len || t.text[k] == '\r') {
                longest = std::max(longest, std::trunc(line));
                line = 0;
            } else {
                line += wid[size_t(k)] * perTwip;
            }
        }
        x += just == 2 ? -longest : -longest / 2.0;
    }
    switch ((t.parms.textFlags >> 3) & 3) {
    case 1: y -= H; break;
    case 2: y -= H / 2.0; break;
    case 3: y -= 0.75 * H; break;
    default: break;
    }
    // Negating both offset and extent reflects the rectangle about the anchor, so left may end up
    // greater than right, or top below bottom.
    if (t.parms.textFlags & 0x80) x = -x, w = -w;
    if (t.parms.textFlags & 0x100) y = -y, H = -H;
    double refX = t.anchor.x / 4096.0, refY = t.anchor.y / 4096.0;
    double left = refX + x, right = left + w, top = refY + y, bottom = top + H;
    // An italic face leans a further 15 degrees. With no slant and H = 20 the shift is tan(-15
    // degrees) * 20, about -5.4, which moves the bottom edge left.
    double slant = t.parms.slant - ((t.parms.faceFlags & 0x80) ? 150.0 : 0.0);
    double shift = std::tan(slant * kRadiansPerTenth) * H;
    double c[4][2] = {{left, top}, {right, top}, {right + shift, bottom}, {left + shift, bottom}};
    int64_t turn = int64_t(t.parms.angle) + t.parms.charAngle;
    double co = std::cos(double(turn) * kRadiansPerTenth), si = std::sin(double(turn) * kRadiansPerTenth);
    for (int k = 0; k < 4; ++k) {
        double px = c[k][0], py = c[k][1];
        // Turns each corner about the anchor, counter-clockwise when y grows downwards: at 900
        // tenths a corner 10 to the right of the anchor goes to 10 above it.
        if (turn != 0) {
            double dx = px - refX, dy = py - refY;
            px = refX + dx * co + dy * si;
            py = refY + dy * co - dx * si;
        }
        corners[k] = {eel::Trunc(px * 4096.0), eel::Trunc(py * 4096.0)};
    }
    return 0;
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_TextReplace(EEL_OBJECT* e, int16_t first, int16_t oldLength, const char* bytes, int16_t newLength) try {
    // Returns 0 whether or not anything was replaced. The new string is complete before the old
    // one is freed, so a failed allocation leaves the element's text intact.
    if (!e) return 0;
    eel::Touch(e);
    char*& text = TextOf(e);
    if (!text) return 0;
    int32_t len = Length(text);
    // A run outside the string, or new bytes that are not there, leave the string as it is.
    if (first < 0 || oldLength < 0 || newLength < 0 || int32_t(first) + oldLength > len) return 0;
    if (newLength > 0 && !bytes) return 0;
    if (oldLength == newLength) {
        memcpy(text + first, bytes, size_t(newLength));
        return 0;
    }
    // Head, new bytes, tail and terminator: replacing 3 bytes at 1 in "Hello" with "x" needs 5 - 3
    // + 1 + 1 = 4 bytes and gives "Hxo".
    size_t size = size_t(len - oldLength + newLength) + 1;
    auto* s = static_cast<char*>(RMM_AllocName(size, 1, VX_HERE));
    if (!s) return 0;
    memcpy(s, text, size_t(first));
    if (newLength) memcpy(s + first, bytes, size_t(newLength));
    memcpy(s + first + newLength, text + first + oldLength, size_t(len - first - oldLength));
    s[size - 1] = 0;
    // The tail was copied out of the old string just above, so it can be freed only here.
    RMM_Free(text);
    text = s;
    return 0;
} VX_ON_ALLOC_FAILURE(0)

EEL_OBJECT* EGF_GetRootObject(EEL_OBJECT* e) {
    // Climbs to the parent where there is one and otherwise steps back to the previous element,
    // until neither exists. The count ends the walk if the links form a loop.
    for (size_t guard = 0; e && guard < (size_t(1) << 32); ++guard) {
        if (e->parent) e = e->parent;
        else if (e->prev) e = e->prev;
        else break;
    }
    return e;
}

// Measures the font at a fixed height and scales by proportion, so the width comes out in the unit
// of p->height and needs no map. With v[0] = 1150, v[4] = 150, v[6] = 500 and a height of 12 it is
// 500 * 12 / 1000 = 6. On -1 the width is not written.
int32_t EGF_CalcNaturalFontWidth(EEL_TextParms* p, double* width) {
    if (!p || !width) return -1;
    FontSpec spec;
    EGF_SetupSelAttr(p, nullptr, nullptr, nullptr, &spec);
    spec.height = 1000.0f;
    FontObject* f = FNT_FontCreate(&spec);
    if (!f) return -1;
    FNT_FontSize size{};
    int32_t rc = FNT_FontGetFontSize(f, &size);
    FNT_FontDestroy(f);
    // A cell no taller than its internal leading has no width to give either.
    if (rc < 0 || size.v[0] <= 2 || size.v[0] == size.v[4]) return -1;
    *width = (double(size.v[6]) * p->height.value) / double(size.v[0] - size.v[4]);
    return 0;
}

// ---- drawing --------------------------------------------------------------------------------

namespace {

// The font for a text; *kept when the scope keeps it (the caller must not destroy it).
FontObject* TextFont(const FontSpec& spec, COM_GUI* gui, int32_t device, bool* kept) {
    *kept = false;
    // Only texts for the default device inside a keeping scope share fonts; others get a font of
    // their own, which the caller destroys.
    if (device != 0 || !gui || !eel::KeepingFor(gui->dc)) return FNT_FontCreate(&spec);
    auto& fonts = g_keptFonts;
    for (size_t i = 0; i < fonts.size(); ++i) {
        KeptFont& k = fonts[i];
        if (k.font->unscaled != 0 || k.font->deviceFont || memcmp(&k.font->spec, &k.made, sizeof k.made) != 0) continue;
        // Justified words differ only in their spacing, which the font library takes over
        // from the description as it is: the kept font takes the new one.
        FontSpec same = k.asked;
        same.charSpacing = spec.charSpacing;
        same.wordSpacing = spec.wordSpacing;
        if (memcmp(&same, &spec, sizeof spec) != 0) continue;
        // All three descriptions take the new spacing together. If the font's own and the
        // remembered one differed, the check at the top of the loop would reject this font from
        // then on.
        k.asked = spec;
        k.font->spec.charSpacing = k.made.charSpacing = spec.charSpacing;
        k.font->spec.wordSpacing = k.made.wordSpacing = spec.wordSpacing;
        // Moves the font to the front and keeps the order of the others, so the back of the list
        // is the one unused for longest.
        std::rotate(fonts.begin(), fonts.begin() + ptrdiff_t(i), fonts.begin() + ptrdiff_t(i) + 1);
        *kept = true;
        return fonts.front().font;
    }
    FontObject* f = FNT_FontCreate(&spec);
    if (!f) return nullptr;
    try {
        // The oldest font goes before the new one enters, which holds the list to eight.
        if (fonts.size() >= kKeptFonts) {
            FNT_FontDestroy(fonts.back().font);
            fonts.pop_back();
        }
        fonts.insert(fonts.begin(), KeptFont{f, spec, f->spec});
    } catch (const std::bad_alloc&) {
        return f;   // not kept: the caller destroys it
    }
    *kept = true;
    return f;
}

// A colour override by the display or the layer, or the mask switch, is enough for mode 3.
uint32_t FontMode(const EEL_CADLAYER* cad, const SEL_DSP* d) {
    if (d && d->overrideSwitch && d->overrideColour != 0x8000000) return 3;
    if (cad && cad->colour != 0x8000000) return 3;
    if (EGF_DspWord(d, EGF_DSP_MASK_SWITCH)) return 3;
    return 2;
}

// The angle is passed separately because callers have already turned it to the device's rotation.
// Attributes are copied, so neither that angle nor its reduction in EGF_SetupSelAttr reaches the
// element.
void DrawString(COM_GUI* gui, const EEL_TextParms& block, const EEL_POINT& at, const char* text, int32_t angle,
                const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d) {
    int32_t len = Length(text);
    if (len < 1) return;
    // A right-to-left text is drawn from a copy the bidirectional library puts in display
    // order; the element keeps its stored order.
    struct Copy {
        char* text = nullptr;
        ~Copy() { RMM_Free(text); }
    } reordered;
    if (((block.textFlags >> 12) & 3) != 0 && eel::InBidi()) {
        reordered.text = static_cast<char*>(RMM_AllocName(size_t(len) + 1, 1, VX_HERE));
        if (!reordered.text) return;
        memcpy(reordered.text, text, size_t(len));
        reordered.text[len] = 0;
        ETX_TextReOrderRtoL(reordered.text, len, int32_t(block.charset));
        text = reordered.text;
    }
    EEL_TextParms p = block;
    p.angle = angle;
    FontSpec spec;
    EGF_SetupSelAttr(&p, cad, map, d, &spec);
    // Flag 14 overrides the kind stored in the text flags and makes it 0, which also selects
    // colour2 as the fill below.
    uint32_t kind = (spec.flags & (1u << 14)) ? 0 : (p.textFlags >> 21) & 7;
    // Set after EGF_SetupSelAttr, which clears them, and before TextFont, which compares them:
    // texts differing in these words do not share a font.
    spec.callerWords[0] = kind;
    spec.callerWords[1] = p.open1;
    spec.callerWords[2] = p.open2;
    // Shifts the two bits to the top and back down with their sign: 1 stays 1, 2 becomes -2 and 3
    // becomes -1.
    int32_t device = int32_t(p.textFlags << 20) >> 30;   // signed bits 10-11
    bool kept = false;
    FontObject* font = TextFont(spec, gui, device, &kept);
    if (!font) return;
    int32_t pen;
    // In unit 14 the value is the pen width itself and is not converted; it is at least 1, or 2
    // for weights from 500.
    if (p.outlineWidth.unit == 14) {
        pen = std::max(eel::Trunc(p.outlineWidth.value), spec.weight >= 500 ? 2 : 1);
    } else {
        double v = Convert(p.outlineWidth.value, int32_t(p.outlineWidth.unit), MPL_UNIT_PIXELS, map);
        int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
        int32_t minX = minimum > 0 && map ? MPL_ORD_WORKtoXWORK(MPL_ORD_PAGEtoWORK(minimum, map)) : 0;
        // The width is also carried in 1/4096 pixel so that the map can scale it, and the larger
        // result wins. Without a map 1.3 pixels give x = 5325, so 1 from the division, but 2 from
        // rounding up: the pen is 2.
        int32_t x = std::max(eel::Trunc(std::ceil(v * 4096.0)), minX);
        pen = std::max(eel::Trunc(std::ceil(v)), map ? MPL_SC_XWORKtoDISP(x, map) : x / 4096);
    }
    // Applies the minimum line width to pens in unit 14 as well, which the branch above leaves
    // without it.
    if (EGF_DspWord(d, EGF_DSP_PRINTING) || (EGF_DspWord(d, EGF_DSP_MODE) & 0x4000)) {
        int32_t minimum = EGF_DspWord(d, EGF_DSP_MIN_LINE_WIDTH);
        if (minimum > 0 && map) pen = std::max(pen, MPL_SC_WORKtoDISP(MPL_ORD_PAGEtoWORK(minimum, map), map));
    }
    // If the font cannot be bound nothing is drawn, but the draw mode is still set and reset and
    // the font still released.
    bool bound = FNT_FontSetDC(font, map, gui, nullptr, device) == 0;
    double x = at.x, y = at.y;
    if (spec.flags & (1u << 12)) {   // a superscript rises by the font's ascent
        FNT_FontSize size{};
        FNT_FontGetFontSize(font, &size);
        double f = 1.0;
        MPL_GetResXFactor(1, 1, map, &f);
        y -= eel::Trunc(double(int16_t(eel::Trunc(f))) * size.v[1] * -2.8444444444);
    }
    uint32_t fill = kind == 0 ? p.colour2 : p.colour;
    EGF_MODE* m = EGF_SetDrawMode(gui, pen, p.colour, fill, p.open1, kind == 0 ? 0 : kind, int32_t(p.open2), 1, d,
                                  map, p.penNumber == 0xFFFF ? -1 : int32_t(int16_t(p.penNumber)), FontMode(cad, d));
    if (bound) {
        FNT_FontDrawString(font, x, y, text, len, p.charset);
        FNT_FontResetDC(font);
    }
    EGF_ResetMode(gui, m);
    // A kept font belongs to the list; destroying it here would leave a dangling pointer there.
    if (!kept) FNT_FontDestroy(font);
}

// Where an icon goes on the device: at the anchor, or centred on it.
MPL_Point IconPoint(const EEL_POINT& anchor, const MPL_Map* map, bool centred) {
    MPL_Point in{anchor.x, anchor.y}, at = in;
    if (map) MPL_PT_XWORKtoDISP(&in, &at, map);
    // Centring follows the conversion because the icon size is in device pixels: a 32 pixel icon
    // moves by 16 whatever the map's scale.
    if (centred) {
        at.x -= os::window::GetSystemMetrics(os::window::SM_CXICON) / 2;
        at.y -= os::window::GetSystemMetrics(os::window::SM_CYICON) / 2;
    }
    return at;
}

void DrawIconAt(COM_GUI* gui, VXHANDLE icon, const EEL_POINT& anchor, const MPL_Map* map, bool centred) {
    if (!icon || !gui) return;
    MPL_Point at = IconPoint(anchor, map, centred);
    os::icon::DrawIcon(os::gdi::HDC(gui->dc), at.x, at.y, icon);
}

// A printed note icon: its colours as the output takes them (red and blue exchanged, then
// the display's translation), at the printer's resolution over the screen's.
void DrawPrintedIcon(COM_GUI* gui, VXHANDLE icon, const EEL_POINT& anchor, const MPL_Map* map, bool centred,
                     const SEL_DSP* d) {
    namespace gdi = os::gdi;
    if (!icon || !gui) return;
    gdi::HDC dc = gdi::HDC(gui->dc);
    double scale = 1.0;
    if (!(EGF_DspWord(d, EGF_DSP_PRINTING) & 0x8000)) {   // the word after the display mode
        gdi::HDC screen = gdi::GetDC(0);
        int32_t here = gdi::GetDeviceCaps(dc, gdi::LOGPIXELSY), there = screen ? gdi::GetDeviceCaps(screen, gdi::LOGPIXELSY) : 0;
        if (screen) gdi::ReleaseDC(0, screen);
        // A 600 dpi printer against a 96 dpi screen gives 6.25, so a 32 pixel icon is drawn 200
        // pixels wide. If either resolution is unavailable the scale stays 1.
        if (here > 0 && there > 0) scale = double(here) / double(there);
    }
    os::icon::IconInfo info;
    // GetIconInfo hands over copies of the colour and mask bitmaps, which is why both are deleted
    // at the end.
    if (!os::icon::GetIconInfo(icon, &info)) return;
    os::bitmap::BitmapObject colour{};
    os::bitmap::GetObject(info.colour, &colour);
    // An icon's hotspot lies at its centre, so doubling it gives the size: 16 makes 32.
    const int32_t w = int32_t(info.xHotspot) * 2, h = int32_t(info.yHotspot) * 2;
    os::bitmap::HBITMAP recoloured =
        w > 0 && h > 0 ? os::bitmap::CreateBitmap(w, h, colour.planes, colour.bitsPixel, nullptr) : 0;
    gdi::HDC from = gdi::CreateCompatibleDC(dc), to = gdi::CreateCompatibleDC(dc);
    if (recoloured && from && to) {
        gdi::HGDIOBJ oldFrom = gdi::SelectObject(from, info.colour), oldTo = gdi::SelectObject(to, recoloured);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint32_t c = gdi::GetPixel(from, x, y);
                // Black pixels and those that cannot be read are not written to the new bitmap.
                if (c == 0 || c == os::bitmap::CLR_INVALID) continue;
                // Exchanges the outer bytes and keeps green: 0x0000FF becomes 0xFF0000.
                c = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
                gdi::SetPixel(to, x, y, SEL_CLOR_XlatCOLOURtoGUI(c, d));
            }
        // The bitmaps have to leave their device contexts before an icon is made from one and
        // before they are deleted.
        gdi::SelectObject(from, oldFrom);
        gdi::SelectObject(to, oldTo);
        // The new icon shares the original's mask and hotspot. The system copies the bitmaps into
        // it, so the originals can be deleted afterwards.
        os::icon::IconInfo made = info;
        made.colour = recoloured;
        if (os::icon::HICON printed = os::icon::CreateIconIndirect(&made)) {
            MPL_Point at = IconPoint(anchor, map, centred);
            os::icon::DrawIconEx(dc, at.x, at.y, printed,
                                 int32_t(os::window::GetSystemMetrics(os::window::SM_CXICON) * scale),
                                 int32_t(os::window::GetSystemMetrics(os::window::SM_CYICON) * scale), 0, 0,
                                 os::icon::DI_NORMAL);
            os::icon::DestroyIcon(printed);
        }
    }
    // Each handle is tested by itself, since any of the creations above may have failed while
    // others succeeded.
    if (from) gdi::DeleteDC(from);
    if (to) gdi::DeleteDC(to);
    if (recoloured) gdi::DeleteObject(recoloured);
    gdi::DeleteObject(info.colour);
    gdi::DeleteObject(info.mask);
}

} // namespace

int32_t EGF_DrwText(COM_GUI* gui, EEL_OBJECT* e, const EEL_CADLAYER* cad, const MPL_Map* map, const SEL_DSP* d,
                    int32_t) try {
    // -1 means that the element is not a drawable text; an absent string counts as success.
    if (!e || e->type == EEL_TYPE_BOOKMARK || EGF_GetObjectClass(e) != EEL_CLASS_TEXT) return -1;
    EEL_TEXT& t = e->u.text;
    if (!t.text) return 0;
    // Clears the device bits in the element itself, not in a copy, so DrawString sees device 0 and
    // may use a kept font.
    t.parms.textFlags &= ~(3u << 10);
    int32_t angle = map ? MPL_ANG_WORKtoDISP(t.parms.angle, &map->rotation) : t.parms.angle;
    DrawString(gui, t.parms, t.anchor, t.text, angle, cad, map, d);
    if ((EGF_DspWord(d, EGF_DSP_MODE) & 0x2000) && gui)
        os::gdi::SelectClipRgn(os::gdi::HDC(gui->dc), os::gdi::HRGN(EEL_TopClip(gui)));
    return 0;
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_DrwAnnotation(COM_GUI* gui, EEL_OBJECT* e, const EEL_CADLAYER* cad, const MPL_Map* map,
                          const SEL_DSP* d, int32_t) try {
    if (!gui || !e || EGF_GetObjectClass(e) != EEL_CLASS_ANNOTATION) return 0;
    EEL_ANNOTATION& a = e->u.annotation;
    bool centred = (a.parms.textFlags & 0x180000) != 0;
    // A custom icon depends on the hotspot switch alone; the annotation switch below is not
    // consulted for it.
    if (a.customIcon) {
        if (EGF_DspWord(d, EGF_DSP_HOTSPOTS))
            DrawIconAt(gui, RES_LoadOldHotspotIcon(int32_t(a.iconSlot), int32_t(a.iconSize)), a.anchor, map, centred);
        return 0;
    }
    if (!EGF_DspWord(d, EGF_DSP_ANNOTATIONS)) return 0;
    // Forces the two-bit display field to 1, an icon, and the change stays in the element after
    // drawing.
    if (EGF_DspWord(d, EGF_DSP_ICON_VIEW)) a.parms.textFlags = (a.parms.textFlags & ~(3u << 17)) | (1u << 17);
    // Field value 0 shows the annotation as text; the other values show the icon.
    if (((a.parms.textFlags >> 17) & 3) == 0) {
        if (a.text) {
            int32_t angle = map ? MPL_ANG_WORKtoDISP(a.parms.angle, &map->rotation) : a.parms.angle;
            DrawString(gui, a.parms, a.anchor, a.text, angle, cad, map, d);
        }
        return 0;
    }
    if (EGF_DspWord(d, EGF_DSP_MODE) & 0x2000)
        DrawPrintedIcon(gui, RES_LoadIcon(500), a.anchor, map, centred, d);
    else
        DrawIconAt(gui, RES_LoadIcon(500), a.anchor, map, centred);
    return 0;
} VX_ON_ALLOC_FAILURE(0)

int32_t EGF_DrwIcon(COM_GUI* gui, EEL_OBJECT* e, const MPL_Map* map, const SEL_DSP*, int32_t) try {
    if (!gui || !e || EGF_GetObjectClass(e) != EEL_CLASS_ICON) return 0;
    os::gdi::HDC dc = os::gdi::HDC(gui->dc);
    bool invert = false;
    int32_t w = 0, h = 0;
    // On a one-bit device the whole surface is inverted, the icon drawn, and the surface inverted
    // again. The second inversion restores the surroundings and leaves the icon itself in reversed
    // colours.
    if (e->type == 101 && os::gdi::GetDeviceCaps(dc, os::gdi::BITSPIXEL) == 1) {
        w = os::gdi::GetDeviceCaps(dc, os::gdi::HORZRES);
        h = os::gdi::GetDeviceCaps(dc, os::gdi::VERTRES);
        invert = w > 0 && h > 0;
    }
    if (invert) os::gdi::BitBlt(dc, 0, 0, w, h, 0, 0, 0, os::gdi::DSTINVERT);
    DrawIconAt(gui, RES_LoadHotspotIcon(int32_t(e->u.icon.iconValue)), e->u.icon.anchor, map, true);
    // Must use the same rectangle as the first inversion, or part of the surface would stay
    // reversed.
    if (invert) os::gdi::BitBlt(dc, 0, 0, w, h, 0, 0, 0, os::gdi::DSTINVERT);
    return 0;
} VX_ON_ALLOC_FAILURE(0)
