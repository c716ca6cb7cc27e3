// TEXT, ATTDEF and ATTRIB: each becomes a text element prepared once (style font, colour,
// justification and mirror) and placed by the emitter in every view context, its sizes and
// angles taken through the view's transform.
#include "acd_text.h"

#include "acd_annotations.h"
#include "acd_bodies.h"
#include "acd_dimensions.h"
#include "acd_simple.h"
#include "vx/cfg.h"
#include "vx/fnt.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

namespace {

// Capacity of the view list acd_EmitText asks acd_EntityContexts to fill.
enum { kMaxContexts = 64 };

// Radians to tenths of a degree: a quarter turn of 1.5708 becomes 900.
const double kTenths = 57.29577951654374 * 10;

// The bits choose which texts also get a tag element: 1 for TEXT, 4 for ATTRIB, 8 for ATTDEF, and
// 0x20 for the three together. Without file settings there are no tags.
uint8_t markerFlags() {
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    return f ? f->cadEntityIndexing : 0;
}

const AcdTextStyle* styleAt(int32_t index) {
    const AcdDriverState& s = acd::State();
    return s.textStyles && index >= 0 && index < s.textStyleCount ? &s.textStyles[index] : nullptr;
}

// Converting a double that does not fit an int32_t is undefined in C++, so infinities and NaN
// become 0 and large values stop at the limits first. 899.97 gives 899.
int32_t clampTenths(double v) {
    if (!isfinite(v)) return 0;
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483647.0) return -2147483647;
    return int32_t(v);   // truncated to whole tenths
}

// The fields of the three bodies the preparation reads.
struct TextInput {
    const double* insert;
    double height, rotation, widthFactor, oblique;
    const double* align;
    int16_t styleIndex;
    uint8_t generationFlags, hJustify, vJustify;
    const char* text;
};

// Steps 2, 3, 6 and 7 of the preparation: the element with its string and attribute block,
// the placement point, the fit point and the character width. NULL when nothing is drawn
// (no memory, a text that is not printable or blank).
struct Prepared {
    EEL_OBJECT* element = nullptr;
    double point[2] = {0, 0};
    double fit[2] = {0, 0};
    bool hasFit = false;
    double width = 0;
};

// Builds the view-independent part of a text. Colours are resolved here from the driver state, so
// the current insert and block colour must be set before the call.
bool prepare(const AcdEntityHeader* h, const TextInput& in, const AcdLayerSlot* layer, int32_t* colourWord,
             int32_t mode, Prepared& out) {
    AcdDriverState& s = acd::State();
    out = Prepared{};
    const char* text = in.text ? in.text : "";
    if (!acd_IsPrintableText(text) || acd_IsBlankText(text, 0)) return false;
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_TEXT);
    if (!e) return false;
    EEL_TextParms resolved;
    const EEL_TextParms* block = acd_ResolveStyleFont(in.styleIndex, &resolved);
    const EEL_TextParms kept = e->u.text.parms;
    e->u.text.parms = *block;
    // The template's own bits outside the justification and mirror fields stay.
    e->u.text.parms.textFlags = kept.textFlags & ~0x3FFu;
    // At most 256 bytes are taken, and the extra byte allocated holds the terminator.
    const size_t n = strnlen(text, 256);
    e->u.text.text = static_cast<char*>(RMM_Alloc(n + 1, 1));
    if (!e->u.text.text) {
        EEL_DestroyObject(e);
        return false;
    }
    memcpy(e->u.text.text, text, n);
    e->u.text.text[n] = 0;
    // A non-null result is a new string that replaces the element's own, so the old one is freed
    // here.
    if (char* escaped = acd_EscapeHighChars(e->u.text.text)) {
        RMM_Free(e->u.text.text);
        e->u.text.text = escaped;
    }
    const int32_t colour = colourWord ? colourWord[0] : h->colour;
    e->u.text.parms.penNumber = uint16_t(acd_ResolveColourNumber(colour, layer, s.blockColour) & 0xFF);
    e->u.text.parms.colour = acd_ResolveColour(colour, layer, s.currentInsert, s.blockColour, s.targetLayer);
    e->u.text.parms.dashScale = h->linetypeScale;
    const int32_t just = acd_MapTextJustification(in.hJustify, in.vJustify, mode);
    // The justification fills the low seven bits, its horizontal code in the lowest three, and the
    // mirror flags start at bit 7.
    e->u.text.parms.textFlags |= uint32_t(just & 0x7F) | (uint32_t(acd_TextMirrorFlags(in.generationFlags)) << 7);
    const int32_t hcode = just & 7;
    // Code 24 and horizontal codes 3 and 5 are placed at the insertion point, the rest at the
    // alignment point. Code 5 uses both, as the two ends the text must fill.
    const bool atInsert = just == 24 || hcode == 3 || hcode == 5;
    out.point[0] = atInsert ? in.insert[0] : in.align[0];
    out.point[1] = atInsert ? in.insert[1] : in.align[1];
    if (hcode == 5) {
        out.hasFit = true;
        out.fit[0] = in.align[0], out.fit[1] = in.align[1];
    }
    // The character width follows the font's own proportions. With a text height of 5, a block
    // height of 20, a natural width of 12 and a factor of 0.8, it is 5 / 20 * 12 * 0.8 = 2.4. A
    // block height of 0 is replaced by 20, which avoids the division by zero.
    const double blockHeight = block->height.value != 0 ? block->height.value : 20.0;
    double natural = block->width.value;
    acd_NaturalFontWidth(block, &natural);
    out.width = in.height / blockHeight * natural * in.widthFactor;
    out.element = e;
    return true;
}

void marker(uint32_t kind, const std::string& text, double x, double y, double z, AcdEntityHeader* h, int32_t space,
            const AcdLayerSlot* layer) {
    acd_EmitTagElement(kind, text.c_str(), x, y, z, h->extrusion, space, layer);
}

// A style's generation flags, when it has any, replace the entity's.
uint8_t generationOf(int16_t styleIndex, uint8_t own) {
    const AcdTextStyle* st = styleAt(styleIndex);
    return st && st->generationFlags ? st->generationFlags : own;
}

// A tolerance or limit value: with DIMTDEC that many decimals, else "%lf" less its
// trailing zeros (one character at least).
std::string dimNumber(double v, const AcdDimStyleOverride* o) {
    char text[64];
    uint16_t decimals = 0;
    if (acd_GetDimVarByCode(272, &decimals, o)) {
        // The decimal count comes from the drawing, so it is capped at 20. Without one, 2.5 prints
        // as "2.500000" and is trimmed to "2.5".
        snprintf(text, sizeof text, "%.*lf", int(decimals > 20 ? 20 : decimals), v);
        return text;
    }
    snprintf(text, sizeof text, "%lf", v);
    size_t n = strlen(text);
    while (n > 1 && text[n - 1] == '0') --n;
    return std::string(text, n);
}

// Emits another string in the style of t. The work is done on a copy, so t keeps its text and can
// serve for the next string; acd_EmitText copies again per view, hence the copy is destroyed here.
void emitString(EEL_OBJECT* t, const std::string& value, double* normal, double x, double y, double z, double width,
                double height, double rotation, double oblique, int32_t escapement, int32_t space,
                const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer) {
    EEL_OBJECT* e = EEL_CopyObject(t);
    if (!e) return;
    char* copy = static_cast<char*>(RMM_Alloc(value.size() + 1, 1));
    if (!copy) {
        EEL_DestroyObject(e);
        return;
    }
    memcpy(copy, value.c_str(), value.size() + 1);
    if (e->u.text.text) RMM_Free(e->u.text.text);
    e->u.text.text = copy;
    acd_EmitText(e, normal, x, y, z, width, height, rotation, oblique, escapement, space, layer, insertLayer, nullptr,
                 nullptr);
    EEL_DestroyObject(e);
}

struct Piece {
    std::string text;
    bool primary = false;    // a mixed text's primary-font run
    bool special = false;    // a "%%d", "%%p" or "%%c" character
    bool underline = false;
};

// A double-byte text cut at its "%%" codes: underline toggles, special characters as pieces.
std::vector<Piece> controlPieces(const char* text) {
    std::vector<Piece> out;
    bool underline = false;
    std::string t = text;
    size_t i = 0;
    while (i < t.size()) {
        // At a code the search starts two characters on, so it finds the next code and not the
        // same one, and the loop moves forward.
        size_t next = t.find("%%", i + (t.compare(i, 2, "%%") == 0 ? 2 : 0));
        if (next == std::string::npos) next = t.size();
        std::string seg = t.substr(i, next - i);
        i = next;
        if (seg.size() > 2 && seg.compare(0, 2, "%%") == 0) {
            const char code = seg[2];
            std::string rest = seg.substr(3);
            if (code == 'u' || code == 'U') {
                underline = !underline;
            } else if (code == 'o' || code == 'O') {
                // an overline is not drawn
            } else if (strchr("dDpPcC", code)) {
                const char special = (code == 'd' || code == 'D') ? char(0xB0) : (code == 'p' || code == 'P') ? char(0xB1)
                                                                                                             : char(0xF8);
                out.push_back({std::string(1, special), false, true, underline});
            } else if (code == '%') {
                // The third percent sign is the character to draw, so "%%%" yields "%".
                rest = "%" + rest;
            } else {
                // An unknown code is kept as literal text, percent signs included.
                rest = seg;
            }
            if (!rest.empty()) out.push_back({rest, false, false, underline});
            continue;
        }
        if (!seg.empty()) out.push_back({seg, false, false, underline});
    }
    return out;
}

// The character sets whose texts pieceGroup cuts at control codes.
bool farEastSet(uint8_t c) { return c == 128 || c == 134 || c == 136 || c == 129 || c == 130; }

// A missing font or a width that is not finite measures 0, which keeps the running advance in
// pieceGroup finite.
float fontWidth(FontObject* f, const std::string& text, uint8_t charset) {
    float w = 0;
    if (f) FNT_FontGetStringWidth(f, text.c_str(), int32_t(text.size()), charset, &w);
    return isfinite(w) ? w : 0;
}

// A group of pieces starts here: a fit text's width scale (given back), or a centred,
// right or middle text moved back along its baseline to start left-aligned.
double startPieces(EEL_OBJECT* e, double measured, const double* fitPoint, double x, double y,
                   const AcdViewContext* c) {
    EEL_TextParms& q = e->u.text.parms;
    const double theta = q.angle / 572.9577951654374;
    const int32_t hcode = int32_t(q.textFlags & 7);
    if (measured == 0) return 1.0;
    if (fitPoint) {
        const double first[2] = {x, y};
        // Distance to fill over measured width: 40960 work units are 10, and with a measure of 8
        // the scale is 1.25. The caller applies it to the advances as well.
        const double scale = acd_ScaledLengthToWork(&c->transform, acd_Distance2D(first, fitPoint)) / 4096.0 / measured;
        q.width.value *= scale;
        return scale;
    }
    if (hcode == 1 || hcode == 2 || hcode == 4) {
        // Right-aligned text moves back by its whole width, centred and middle text by half: a
        // measure of 8 moves a centred text by 16384 units.
        const double back = 4096.0 * measured * (hcode == 2 ? 1.0 : 0.5);
        e->u.text.anchor.x = int32_t(e->u.text.anchor.x - back * cos(theta));
        // Work y runs against the sense of the angle, so moving back adds the sine where makePiece
        // subtracts it.
        e->u.text.anchor.y = int32_t(e->u.text.anchor.y + back * sin(theta));
        // The pieces start at the left from here on; the vertical part of the justification stays.
        q.textFlags &= ~7u;
    }
    return 1.0;
}

// A copy of the element with its own string at advance a along the baseline.
EEL_OBJECT* makePiece(const EEL_OBJECT* e, const std::string& text, double a) {
    EEL_OBJECT* piece = EEL_CopyObject(const_cast<EEL_OBJECT*>(e));
    if (!piece) return nullptr;
    char* copy = static_cast<char*>(RMM_Alloc(text.size() + 1, 1));
    if (!copy) {
        EEL_DestroyObject(piece);
        return nullptr;
    }
    memcpy(copy, text.c_str(), text.size() + 1);
    RMM_Free(piece->u.text.text);
    piece->u.text.text = copy;
    const double theta = e->u.text.parms.angle / 572.9577951654374;
    piece->u.text.anchor.x = int32_t(e->u.text.anchor.x + a * cos(theta));
    piece->u.text.anchor.y = int32_t(e->u.text.anchor.y - a * sin(theta));
    return piece;
}

// Steps 4 and 5 of the emitter: a text of two fonts, or of double-byte control codes, as a
// group of pieces; NULL when the element stays one element.
EEL_OBJECT* pieceGroup(EEL_OBJECT* e, const double* fitPoint, double x, double y, const AcdViewContext* c) {
    EEL_TextParms& q = e->u.text.parms;
    const char* semi = strchr(q.fontName, ';');
    const uint8_t set = q.charset;
    std::vector<Piece> pieces;
    AcdTextFontPair* pair = nullptr;
    if (semi && set == 36) {
        // A shape font pair: primary first.
        char rebuilt[EEL_FONTNAME_SIZE];
        // Swaps the halves, "a;b" becoming "b;a". The separate buffer is needed because the source
        // is the name being overwritten.
        snprintf(rebuilt, sizeof rebuilt, "%s;%.*s", semi + 1, int(semi - q.fontName), q.fontName);
        snprintf(q.fontName, sizeof q.fontName, "%s", rebuilt);
        return nullptr;
    }
    if (semi) {
        // The fonts are created while the name still holds both halves; afterwards it is cut at
        // the semicolon and the element is left with the first.
        pair = acd_CreateTextFonts(&q, acd::TargetMap());
        if (!pair) return nullptr;
        // A copy of its own, because primarySizes writes into the same name buffer.
        const std::string primaryName = semi + 1;
        q.fontName[semi - q.fontName] = 0;
        AcdFontRuns* runs = acd_SplitFontRuns(e->u.text.text, int32_t(strlen(e->u.text.text)), pair);
        const double r = pair->bigHeightRatio != 0 ? pair->primaryHeightRatio / pair->bigHeightRatio : 1.0;
        const double k = pair->widthRatio;
        // Turns second-font sizes into primary ones. With height ratios 0.9 and 0.6, r is 1.5;
        // with a width ratio k of 0.8, widths grow by 0.8 * 1.5 = 1.2.
        auto primarySizes = [&](EEL_TextParms& p) {
            snprintf(p.fontName, sizeof p.fontName, "%s", primaryName.c_str());
            p.charset = 36;
            p.height.value *= r;
            p.width.value *= k * r;
            p.extra1.value = p.extra1.value != 0 ? p.extra1.value * k * r : 0;
        };
        if (!runs || runs->count <= 1) {
            acd_FreeFontRuns(runs);
            acd_FreeTextFonts(pair);
            return nullptr;
        }
        // Runs alternate, starting with the second font. An empty first run of two means the whole
        // text is primary, so one element with primary sizes is enough.
        if (runs->count == 2 && runs->ends[0] == 0) {
            primarySizes(q);
            acd_FreeFontRuns(runs);
            acd_FreeTextFonts(pair);
            return nullptr;
        }
        int32_t start = 0;
        for (int32_t i = 0; i < runs->count; ++i) {
            const int32_t end = runs->ends[i];
            // The parity of i tells the font, so an empty run is skipped without disturbing the
            // alternation.
            if (end > start) pieces.push_back({std::string(e->u.text.text + start, size_t(end - start)), i % 2 == 1});
            start = end;
        }
        acd_FreeFontRuns(runs);
        // The measure and the pieces' advance use the pair; primary pieces take its sizes.
        EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
        // The group is allocated before startPieces moves and scales e; on failure e can still be
        // placed whole with its alignment intact.
        if (!g) {
            acd_FreeTextFonts(pair);
            return nullptr;
        }
        EEL_SetGroupFlags(g, 15);
        const std::string whole = e->u.text.text;
        const double scale =
            startPieces(e, acd_TextPairWidth(whole.c_str(), int32_t(whole.size()), pair, set, 1.0), fitPoint, x, y, c);
        double a = 0;
        for (const Piece& p : pieces) {
            if (EEL_OBJECT* piece = makePiece(e, p.text, a)) {
                if (p.primary) primarySizes(piece->u.text.parms);
                EGF_CalcTextMer(piece, acd::TargetMap());
                EEL_AppendObject(g, piece);
            }
            // Added even when a piece could not be made, so the following ones keep their places.
            a += fontWidth(p.primary ? pair->primary : (pair->big ? pair->big : pair->primary), p.text,
                           p.primary ? 36 : pair->bigCharset) * scale * 4096.0;
        }
        acd_FreeTextFonts(pair);
        return g;
    }
    // Here one font is split for its control codes. Other character sets, and texts without "%%",
    // stay one element.
    if (!farEastSet(set) || !strstr(e->u.text.text, "%%")) return nullptr;
    pieces = controlPieces(e->u.text.text);
    AcdTextFontPair* fonts = acd_CreateTextFonts(&q, acd::TargetMap());
    EEL_OBJECT* g = EEL_AllocObject(EEL_TYPE_GROUP);
    if (!g) {
        acd_FreeTextFonts(fonts);
        return nullptr;
    }
    EEL_SetGroupFlags(g, 15);
    std::string plain;
    // The codes themselves take no room, so the width is measured on the text without them.
    for (const Piece& p : pieces) plain += p.text;
    const double scale = startPieces(e, fonts ? fontWidth(fonts->primary, plain, set) : 0, fitPoint, x, y, c);
    const char* script = FNT_FontQueryScriptName(0, 0);
    double a = 0;
    for (const Piece& p : pieces) {
        if (EEL_OBJECT* piece = makePiece(e, p.text, a)) {
            EEL_TextParms& pq = piece->u.text.parms;
            if (p.special) {
                // A special character leaves the double-byte set: the script name is appended to
                // the font name, bounded by the room left, and the character set becomes 0.
                const size_t used = strlen(pq.fontName);
                if (script && script[0]) snprintf(pq.fontName + used, sizeof pq.fontName - used, " <%s>", script);
                pq.charset = 0;
            }
            if (p.underline) pq.faceFlags |= 0x40;
            EGF_CalcTextMer(piece, acd::TargetMap());
            EEL_AppendObject(g, piece);
        }
        a += (fonts ? fontWidth(fonts->primary, p.text, p.special ? 0 : set) : 0) * scale * 4096.0;
    }
    acd_FreeTextFonts(fonts);
    return g;
}

} // namespace

extern "C" {

// Returns -1 without a template or an upper tolerance. A lower tolerance that is absent or 0
// repeats the upper one.
int32_t acd_DrawDimTolerance(EEL_OBJECT* t, double* normal, double x, double y, double z, double width, double height,
                             double rotation, double oblique, int32_t escapement, int32_t space,
                             const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer, const double* fit,
                             const AcdDimStyleOverride* o) {
    (void)fit;
    double plus = 0, minus = 0;
    if (!t || !acd_GetDimVarByCode(47, &plus, o)) return -1;
    acd_GetDimVarByCode(48, &minus, o);
    const std::string upper = dimNumber(plus, o);
    const std::string lower = minus != 0 ? dimNumber(minus, o) : upper;
    // The width of the measurement is estimated from its character count: 5 characters of width 2
    // put the tolerances 5 * 2 * 1.05 = 10.5 further along x.
    const double length = t->u.text.text ? double(strlen(t->u.text.text)) : 0;
    // Beside the measurement: one above the baseline, one below.
    emitString(t, "+" + upper, normal, x + length * width * 1.05, y + height * 0.5882352941176471, z, width, height,
               rotation, oblique, escapement, space, layer, insertLayer);
    emitString(t, "-" + lower, normal, x + length * width * 1.05, y - height * 0.5882352941176471, z, width, height,
               rotation, oblique, escapement, space, layer, insertLayer);
    return 0;
}

// Works from the string on the element, not from a stored measurement; atof reads a text that does
// not start with a number as 0. Returns -1 when there is no string or the value is not finite.
int32_t acd_DrawDimLimits(EEL_OBJECT* t, double* normal, double x, double y, double z, double width, double height,
                          double rotation, double oblique, int32_t escapement, int32_t space, const AcdLayerSlot* layer,
                          const AcdLayerSlot* insertLayer, const double* fit, const AcdDimStyleOverride* o) {
    (void)fit;
    if (!t || !t->u.text.text) return -1;
    double v = atof(t->u.text.text), plus = 0, minus = 0;
    if (acd_GetDimVarByCode(47, &plus, o)) v -= plus;
    if (acd_GetDimVarByCode(48, &minus, o)) v -= minus;
    if (!isfinite(v)) return -1;
    emitString(t, dimNumber(v, o), normal, x, y - height * 1.3, z, width, height, rotation, oblique, escapement, space,
               layer, insertLayer);
    return 0;
}

// Stretches a single element horizontally about its anchor until it spans the distance from a to
// b. Grouped texts take their scale from startPieces instead.
void acd_FitText(EEL_OBJECT* e, const double* a, const double* b, const AcdViewContext* view) {
    if (!e || !a || !b || !view) return;
    const int32_t rotation = e->u.text.parms.angle;
    // The extent is measured unrotated, because the bounding box of a turned text is not its
    // length along the baseline. The angle is put back at the end.
    e->u.text.parms.angle = 0;
    EGF_CalcTextMer(e, acd::TargetMap());
    const double w = double(e->u.text.mer.x2) - double(e->u.text.mer.x1);
    const double L = acd_ScaledLengthToWork(&view->transform, acd_Distance2D(a, b));
    const double k = w > 0 ? L / w : L;
    // Coinciding points give a factor of 0, and the text then keeps its own width.
    if (isfinite(k) && k > 0) {
        const EEL_POINT origin = e->u.text.anchor;
        EEL_ScaleObject(nullptr, e, &origin, k, 1.0);
    }
    e->u.text.parms.angle = rotation;
}

// Places a copy of t in each view where its layers show. The caller keeps t, but its string may be
// decoded here, which a later use of the same element will see. Sizes and angles come from the
// view's transform, so the same text can be mirrored or slanted differently from view to view.
void acd_EmitText(EEL_OBJECT* t, double* normal, double x, double y, double z, double width, double height,
                  double rotation, double oblique, int32_t escapement, int32_t space, const AcdLayerSlot* layer,
                  const AcdLayerSlot* insertLayer, const double* fitPoint, EedList* eed) {
    AcdDriverState& s = acd::State();
    if (!t || !t->u.text.text || !t->u.text.text[0]) return;
    double extra = t->u.text.parms.extra1.value;
    const char* font = t->u.text.parms.fontName;
    const uint8_t set = t->u.text.parms.charset;
    if (set == 37 || set == 31 || set == 128 || set == 134 || set == 136 || set == 129 || set == 130)
        acd_DecodeTextEscapes(t->u.text.text, 0, nullptr, 1, set, font);
    // A lone GDT font has fixed size factors in place of acd_AdjustFontSize. A width of 3 becomes
    // about 4, and about 14.8 when no dot follows the name.
    if (strncasecmp(font, "GDT", 3) == 0 && !strchr(font + 3, ';')) {
        width *= 1.3333, height *= 1.3333, extra *= 1.3333;
        if (font[3] != '.') extra *= 0.7501875468867217, width *= 3.7;
    } else {
        acd_AdjustFontSize(font, &height, &width, &extra, 1, t->u.text.parms.charset);
    }
    // Vertical text arrives with three quarters of a turn added to its rotation; taking that off
    // gives the direction in which x is shifted by 1.2 widths.
    if (escapement == 900) x += cos(rotation - 4.7123889801) * width * 1.2;
    double flat[3] = {0, 0, 1};
    double* n = normal ? normal : flat;
    AcdViewContext* contexts[kMaxContexts];
    const int32_t count = acd_EntityContexts(space, contexts, kMaxContexts);
    // An oblique angle that is not finite counts as upright.
    const double tg = isfinite(tan(oblique)) ? tan(oblique) : 0;
    const double sn = sin(rotation), cs = cos(rotation);
    for (int32_t i = 0; i < count; ++i) {
        AcdViewContext* c = contexts[i];
        // A layer hidden in the model context hides the text in the other views too. This test
        // comes before the extrusion is applied, so skipping needs no restore.
        if (acd_IsLayerHidden(s.modelContext, layer, insertLayer) || acd_IsLayerHidden(c, layer, insertLayer)) continue;
        EEL_OBJECT* e = EEL_CopyObject(t);
        if (!e) continue;
        AcdTransform scratch;
        // Changes the view's own transform. From here on each way out of the loop body has to call
        // acd_RestoreTransform, or later entities would be placed with this extrusion.
        acd_ApplyExtrusion(&c->transform, &scratch, n);
        MPL_Point p{};
        const bool placed = acd_PointToWorkChecked(c, x, y, z, &p) != 0;
        // The two local axes through the view: width, height, rotation and oblique as seen.
        const double local[3][3] = {{cs * width, (tg * cs - sn) * height, 0}, {sn * width, (tg * sn + cs) * height, 0},
                                    {0, 0, 1}};
        double view[3][3], seen[3][3];
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) view[r][k] = c->transform.m[r][k];
        acd_Multiply3x3(view, local, seen);
        AcdTransform m;
        acd_IdentityTransform(&m);
        // Only the part in the view plane goes on, over an identity, so depth does not affect the
        // sizes.
        for (int r = 0; r < 2; ++r)
            for (int k = 0; k < 2; ++k) m.m[r][k] = seen[r][k];
        double shear = 0, w = 1, hgt = 1, rot = 0;
        acd_DecomposeTransform(&m, &shear, &w, &hgt, &rot);
        const double ax = seen[0][0], ay = seen[1][0], bx = seen[0][1], by = seen[1][1];
        const double la = hypot(ax, ay), lb = hypot(bx, by);
        double slant = 0;
        if (la > 0 && lb > 0) {
            // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. The
            // slant is the angle between the axes less a right angle: with axes (2, 0) and (5, 5)
            // it is 45 - 90, stored as about -450 tenths.
            const double dot = fmax(-1.0, fmin(1.0, (ax * bx + ay * by) / (la * lb)));
            slant = (acos(dot) - 1.5707963267) * kTenths;
        }
        EEL_TextParms& q = e->u.text.parms;
        q.width.unit = q.height.unit = 0;
        q.width.value = isfinite(w) ? fabs(w) : 0;
        q.height.value = isfinite(hgt) ? fabs(hgt) : 0;
        // The extra spacing is scaled by the same factor as the width; a width of 0 has no factor
        // and gives 0.
        q.extra1.value = width != 0 && isfinite(w / width * extra) ? fabs(w / width * extra) : 0;
        q.width.pad = q.height.pad = 0;
        // The sizes are stored without sign, so a negative scale is carried by the mirror bits.
        // They are toggled, not set: a text already mirrored comes out the right way round.
        if (w < 0) q.textFlags ^= 1u << 7;
        if (hgt < 0) q.textFlags ^= 1u << 8;
        q.angle = clampTenths(rot * kTenths);
        q.slant = clampTenths(slant);
        q.charAngle = escapement;
        e->u.text.anchor = p;
        if (!placed) {
            acd_RestoreTransform(&c->transform, &scratch, n);
            EEL_DestroyObject(e);
            continue;
        }
        EEL_OBJECT* out = pieceGroup(e, fitPoint, x, y, c);
        if (out) {
            EEL_DestroyObject(e);
        } else {
            // Only for a single element, since a group was already scaled in startPieces.
            if (fitPoint) {
                const double first[2] = {x, y};
                acd_FitText(e, first, fitPoint, c);
            }
            EGF_CalcTextMer(e, acd::TargetMap());
            out = e;
        }
        acd_SetElementAttribute(out, layer, insertLayer);
        // The result replaces out and may be null, which the next line checks before appending.
        if (eed) out = acd_AttachEed(out, eed);
        // A non-zero result means the list did not take the element, so it is destroyed here.
        if (out && acd_AppendElement(c->targetList, out, acd::TargetMap()) != 0) EEL_DestroyObject(out);
        acd_RestoreTransform(&c->transform, &scratch, n);
    }
}

// The prepared element serves up to three times, for the text, its tolerances and its limits, and
// is destroyed at the end. Returns 0 whether or not something was drawn.
int32_t acd_ConvertText(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space) {
    if (!h || !body) return 0;
    if (colourWord) colourWord[0] = h->colour;
    auto* b = static_cast<AcdTextBody*>(body);
    if (h->invisible) return 0;
    if (b->isMText) return acd_ConvertMText(h, b, colourWord, space);
    const AcdTextStyle* style = styleAt(b->styleIndex);
    double rotation = b->rotation;
    int32_t escapement = 0;
    // Vertical text runs along a baseline turned by 270 degrees, with its characters turned by 90
    // degrees through the escapement of 900.
    const bool vertical = (style && style->flags == 4) || b->direction == 3 || b->direction == 4;
    if (vertical) rotation += 4.7123889801, escapement = 900;
    // Room for the 256 bytes prepare accepts and the terminator.
    char text[257];
    snprintf(text, sizeof text, "%s", b->text);
    const TextInput in{b->insert, b->height, rotation, b->widthFactor, b->oblique, b->align, b->styleIndex,
                       generationOf(b->styleIndex, b->generationFlags), b->hJustify, b->vJustify, text};
    const AcdLayerSlot* layer = acd::LayerOf(h);
    Prepared p;
    if (!prepare(h, in, layer, colourWord, 0, p)) return 0;
    // Vertical text keeps the horizontal code in the low three bits but drops the vertical
    // justification in the four above.
    if (vertical) p.element->u.text.parms.textFlags &= ~(0xFu << 3);
    AcdDriverState& s = acd::State();
    // Far-east code pages: a shape font's double-byte text takes the page's character set.
    EEL_TextParms& q = p.element->u.text.parms;
    const uint32_t page = s.headerVars ? s.headerVars->codePage : 0;
    // A font pair is left to pieceGroup. A high byte counts only with another byte after it, so a
    // single one at the end of the text changes nothing.
    if (!strchr(q.fontName, ';') && (page == 39 || page == 41) && q.charset == 36) {
        bool pair = false;
        for (const unsigned char* c = reinterpret_cast<const unsigned char*>(p.element->u.text.text); c[0]; ++c)
            if (c[0] >= 0x80 && c[1]) pair = true;
        if (pair) {
            q.charset = page == 39 ? 134 : 136;
            // The extension goes first, so the script name follows the bare font name.
            if (char* dot = strchr(q.fontName, '.')) *dot = 0;
            if (const char* script = FNT_FontQueryScriptName(0, q.charset))
                if (script[0]) {
                    const size_t used = strlen(q.fontName);
                    snprintf(q.fontName + used, sizeof q.fontName - used, " <%s>", script);
                }
        }
    }
    const double z = b->insert[2] + h->elevation;
    acd_EmitText(p.element, h->extrusion, p.point[0], p.point[1], z, p.width, b->height, rotation, b->oblique,
                 escapement, space, layer, s.currentInsert, p.hasFit ? p.fit : nullptr, h->eedList);
    // A dimension's text with tolerances or limits on.
    if (const AcdDimStyleOverride* o = s.dimOverrides) {
        uint16_t on = 0;
        if (acd_GetDimVarByCode(71, &on, o) && on == 1)
            acd_DrawDimTolerance(p.element, h->extrusion, p.point[0], p.point[1], z, p.width, b->height, rotation,
                                 b->oblique, escapement, space, layer, s.currentInsert, p.hasFit ? p.fit : nullptr, o);
        // Cleared because the lookup may fail and leave the value of the previous one.
        on = 0;
        if (acd_GetDimVarByCode(72, &on, o) && on == 1)
            acd_DrawDimLimits(p.element, h->extrusion, p.point[0], p.point[1], z, p.width, b->height, rotation,
                              b->oblique, escapement, space, layer, s.currentInsert, p.hasFit ? p.fit : nullptr, o);
    }
    const uint8_t marks = markerFlags();
    // The tag carries the entity's string, not the element's, which may have been escaped or
    // decoded by now.
    if (marks & 0x21) marker(1, text, p.point[0], p.point[1], z, h, space, layer);
    EEL_DestroyObject(p.element);
    return 0;
}

int32_t acd_ConvertAttdef(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space) {
    if (!h || !body) return 0;
    if (colourWord) colourWord[0] = h->colour;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdAttdefBody*>(body);
    const char* shown;
    // Inside a block, only the default value of a definition with bit 2 set and bit 1 clear is
    // drawn: flags 2 show it, flags 3 do not. Outside, the tag itself is drawn unless the
    // conversion is nested.
    if (s.blockFlag) shown = (b->attributeFlags & 2) && !(b->attributeFlags & 1) ? b->defaultValue : nullptr;
    else shown = s.nested ? nullptr : b->tag;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    const double z = b->insert[2] + h->elevation;
    if (shown) {
        const TextInput in{b->insert, b->height, b->rotation, b->widthFactor, b->oblique, b->align, b->styleIndex,
                           generationOf(b->styleIndex, b->generationFlags), b->hJustify, b->vJustify, shown};
        Prepared p;
        if (prepare(h, in, layer, colourWord, 0, p)) {
            EEL_TextParms& q = p.element->u.text.parms;
            q.charset = 36;
            if (acd_RadiansToTenths(b->oblique) > 50) q.faceFlags |= 0x80;
            // The fit point is not passed on, so a definition's text is not stretched between its
            // two points.
            acd_EmitText(p.element, h->extrusion, p.point[0], p.point[1], z, p.width, b->height, b->rotation,
                         b->oblique, 0, space, layer, s.currentInsert, nullptr, h->eedList);
            EEL_DestroyObject(p.element);
        }
    }
    // Independent of shown: a definition that draws no text still leaves its tag element.
    if (markerFlags() & 0x28) {
        // Both fields are read up to their size at most, so a missing terminator does not run past
        // them.
        const std::string mark = std::string(b->tag, strnlen(b->tag, sizeof b->tag)) + " = " +
                                 std::string(b->defaultValue, strnlen(b->defaultValue, sizeof b->defaultValue));
        const bool atInsert = acd_MapTextJustification(b->hJustify, b->vJustify, 0) == 24;
        marker(8, mark, atInsert ? b->insert[0] : b->align[0], atInsert ? b->insert[1] : b->align[1], z, h, space,
               layer);
    }
    return 0;
}

// While an insert is pending, the attribute is repeated over the insert's rows and columns. The
// insert's layer, colour and linetype are put into the driver state for that time and taken back
// at the end, so nothing between may return early.
int32_t acd_ConvertAttrib(AcdEntityHeader* h, AcdEntityBody* body, int32_t* colourWord, int32_t space) {
    if (!h || !body) return 0;
    if (colourWord) colourWord[0] = h->colour;
    AcdDriverState& s = acd::State();
    auto* b = static_cast<AcdAttribBody*>(body);
    // Mode 2 draws hidden attributes too, mode 1 those without bit 1, other values none. Without
    // header variables mode 1 applies.
    const int16_t mode = s.headerVars ? s.headerVars->attMode : 1;
    const bool drawn = mode == 2 || (mode == 1 && !(b->attributeFlags & 1));
    AcdPendingInsert& pending = s.pendingInsert;
    const bool ofInsert = s.insertPending != 0;
    // An insert's attributes take its layer (for layer "0"), colour and linetype.
    const AcdLayerSlot* layer = acd::LayerOf(h);
    const int32_t colourBefore = s.blockColour, linetypeBefore = s.blockLinetype;
    AcdLayerSlot* insertBefore = s.currentInsert;
    if (ofInsert) {
        if (layer && strcmp(layer->record.name, "0") == 0 && pending.layer) layer = pending.layer;
        s.currentInsert = pending.layer;
        s.blockColour = pending.parentColour;
        s.blockLinetype = pending.parentLinetype;
    }
    // A count of 0 or less still gives one cell, and an attribute without a pending insert is a
    // grid of one by one.
    const int32_t rows = ofInsert && pending.rows > 0 ? pending.rows : 1;
    const int32_t columns = ofInsert && pending.columns > 0 ? pending.columns : 1;
    const double rowSpacing = ofInsert ? pending.rowSpacing : 0, columnSpacing = ofInsert ? pending.columnSpacing : 0;
    const double z = b->insert[2] + h->elevation;
    const uint8_t marks = markerFlags();
    // The cells' groups: the targets the attribute's texts join while the insert waits.
    AcdElementSet* cells = ofInsert && s.pendingElements ? pending.cells : nullptr;
    // The order is model, paper, then layouts. cellGroup turns an index back into a layout number
    // by it: with a paper context, index 4 is layouts[2].
    AcdViewContext* views[2 + 256];
    int32_t viewCount = 0;
    if (s.modelContext) views[viewCount++] = s.modelContext;
    if (s.contextCount != 0 && s.paperContext) views[viewCount++] = s.paperContext;
    const int32_t layouts = s.contextCount > 1 ? s.contextCount - 1 : 0;
    int32_t k = 0;
    for (AcdViewContext* c = s.viewportContexts; c && k < layouts && viewCount < 258; c = c->next, ++k)
        views[viewCount++] = c;
    auto cellGroup = [&](int32_t i) -> EEL_OBJECT* {
        if (!cells) return nullptr;
        if (views[i] == s.modelContext) return cells->model;
        if (views[i] == s.paperContext) return cells->paper;
        const int32_t at = i - (s.contextCount != 0 && s.paperContext ? 2 : 1);
        return cells->layouts && at >= 0 && at < layouts ? cells->layouts[at] : nullptr;
    };
    // A grid past what the load may still convert draws no texts (its cells were refused too).
    const uint64_t total = uint64_t(rows) * uint64_t(columns);
    // Charged only for an attribute that is drawn, with the product taken in 64 bits so that large
    // counts cannot wrap.
    const bool within = drawn && acd::ChargeExpansion(total);
    const TextInput in{b->insert, b->height, b->rotation, b->widthFactor, b->oblique, b->align, b->styleIndex,
                       generationOf(b->styleIndex, b->generationFlags), b->hJustify, b->vJustify, b->value};
    bool printable = drawn && within;
    for (int32_t r = 0; r < rows && printable; ++r)
        for (int32_t c = 0; c < columns && printable; ++c) {
            // A fresh element per cell, since acd_EmitText may decode the string of the one it is
            // given.
            Prepared p;
            if (!prepare(h, in, layer, colourWord, 0, p)) {
                // The input is the same for each cell, so the first refusal ends both loops.
                printable = false;
                break;
            }
            double base[3] = {p.point[0], p.point[1], 0};
            // The offset is laid out along the axes first and then turned about the first cell's
            // point, so the grid follows the attribute's rotation.
            double cell[3] = {base[0] + c * columnSpacing, base[1] + r * rowSpacing, 0};
            acd_RotatePoint2D(cell, base, b->rotation);
            // The fit point moves by the same amount as the start, which keeps the length and
            // direction of the baseline.
            double fit[2] = {p.fit[0] + cell[0] - base[0], p.fit[1] + cell[1] - base[1]};
            EEL_OBJECT* saved[2 + 256];
            for (int32_t i = 0; i < viewCount; ++i) {
                // For this cell, the text and its tag element are appended to the cell's group
                // where there is one. The lists are put back after each cell, so the next entity
                // does not land in the group.
                saved[i] = views[i]->targetList;
                if (EEL_OBJECT* g = cellGroup(i)) views[i]->targetList = g;
            }
            acd_EmitText(p.element, h->extrusion, cell[0], cell[1], z, p.width, b->height, b->rotation, b->oblique, 0,
                         space, layer, s.currentInsert, p.hasFit ? fit : nullptr, h->eedList);
            if (marks & 0x24) {
                const std::string mark = std::string(b->tag, strnlen(b->tag, sizeof b->tag)) + " = " +
                                         std::string(b->value, strnlen(b->value, sizeof b->value));
                marker(4, mark, cell[0], cell[1], z, h, space, layer);
            }
            for (int32_t i = 0; i < viewCount; ++i) views[i]->targetList = saved[i];
            EEL_DestroyObject(p.element);
        }
    s.currentInsert = insertBefore;
    s.blockColour = colourBefore;
    s.blockLinetype = linetypeBefore;
    return 0;
}

} // extern "C"

namespace acd {

// Fills three slots and leaves the others as they are; the table must be long enough for these
// indices.
void InstallTextConverters(AcdConverter* table) {
    table[ACD_CV_TEXT] = acd_ConvertText;
    table[ACD_CV_ATTDEF] = acd_ConvertAttdef;
    table[ACD_CV_ATTRIB] = acd_ConvertAttrib;
}

} // namespace acd
