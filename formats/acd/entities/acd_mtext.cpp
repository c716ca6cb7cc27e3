// The MTEXT layout: a formatted text walked token by token with a stack of formatting
// states, laid out in lines inside its reference width; each run of uniform formatting is a
// text element of the emitter, underlines, overlines and fraction bars are lines. Positions
// are kept along the text's baseline (u) and up (v) from the insertion point.
#include "acd_annotations.h"
#include "acd_simple.h"
#include "acd_text.h"
#include "driver/acd_fonts.h"
#include "vx/cfg.h"
#include "vx/fnt.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>
#include <string>
#include <vector>

namespace {

const double kPi = 3.1415926534;
// The current state sits at stack[depth + 1], so the deepest level kMaxDepth uses index 11, the
// last of kLevels entries. Raising one constant without the other would let f() reach past the
// array.
enum { kLevels = 12, kMaxDepth = 10 };

uint16_t versionCode() {
    const AcdDriverState& s = acd::State();
    return s.fileInfo ? s.fileInfo->versionCode : 0;
}

uint32_t codePage() {
    const AcdDriverState& s = acd::State();
    return s.headerVars ? s.headerVars->codePage : 0;
}

// These are the same charsets for which tokenLength pairs a high byte with the byte after it. The
// two lists have to stay in step, because prepareText decodes only when this returns true and
// relies on tokenLength for the token edges.
bool doubleByte(uint8_t c) { return c == 37 || c == 31 || c == 128 || c == 134 || c == 136 || c == 129 || c == 130; }

// Holds plain values and fixed arrays only, so an assignment copies the whole state. Braces, the
// measuring probes and the save and restore around single characters all depend on that.
struct Format {
    uint8_t bold = 0, italic = 0, underline = 0, overline = 0, isTrueType = 1;
    int32_t colourIndex = 7;
    int32_t valign = 0;
    uint8_t heightIsRelative = 0;
    double heightValue = 1, widthFactor = 1, tracking = 1, oblique = 0;
    char fontName[81] = {}, elementFont[81] = {}, bigFont[81] = {};
    double charWidth = 0, height = 0;
    uint8_t charset = 0;
};

// The whole state of one walk. Probes copy it, change a few mode fields and walk on without
// touching the original, so a new field must stay meaningful after a plain copy. The map and layer
// pointers are borrowed; nothing here frees them.
struct Layout {
    EEL_TextParms block{};
    const MPL_Map* map = nullptr;
    double rectWidth = 0;
    double x0 = 0, y0 = 0, rotation = 0, escapement = 0, styleWidth = 1, heightScale = 1, spacing = 1;
    int32_t space = 0;
    const AcdLayerSlot* layer = nullptr;
    const AcdLayerSlot* insertLayer = nullptr;
    uint16_t version = 0;
    Format stack[kLevels];
    int32_t depth = 0;
    // Pen and line, in text coordinates (v is the top of the current line).
    double u = 0, v = 0, usedWidth = 0, lineHeight = 0, baseHeight = 0;
    // These flags describe the current line only and newLine clears them: whether the look-ahead
    // has run, whether a two-row stack alone sets the height, and whether the pen has already been
    // moved back for alignment.
    bool lineMeasured = false, stackedLine = false, aligned = false;
    int32_t lineRuns = 0;
    // 0 leaves the line at the left, 1 centres it, 2 sets it to the right; acd_EmitMText turns
    // larger values into 0.
    int32_t hcode = 0;
    double firstIndent = 0, leftIndent = 0;
    double tabs[16] = {};
    int32_t tabCount = 0;
    // Modes: draw emits; a dry walk only lays out. stopAtLine ends the walk at the first line end.
    bool draw = false, stopAtLine = false, lookAhead = true;
    // Set by newLine when stopAtLine is on. The loops of walk and drawRun test it, and drawStack
    // tests it after its own wrap, so a probe places nothing beyond its first line.
    bool stopped = false;
    bool trim = true;         // trailing spaces before a line end do not count in lineWidth
    bool keepWord = false;    // after \~: the next run keeps its first word on the line
    double lineWidth = 0;     // what the first line used (the measure's answer)
    int32_t lines = 0;
    double tallest = 0;       // the look-ahead's answer
    bool failed = false;
    // stack[0] keeps the element's starting format and is never the current level. A reference
    // taken here stays with its level, so it has to be fetched again after a brace changes depth.
    Format& f() { return stack[depth + 1]; }
};

// ---- Tokens ----

int32_t spanOf(const char* t, int32_t n, int32_t from, const char* set) {
    // The test of t[i] before strchr matters: strchr also finds the terminating zero of the set,
    // so a zero byte in the text would otherwise count as a member.
    int32_t i = from;
    while (i < n && t[i] && strchr(set, t[i])) ++i;
    return i;
}

// Splits off the next token: a brace, a line end, a backslash code with its argument, or a run of
// plain text. Gives at least 1 while n is positive, so the loops built on it move forward.
// *outCharset is written only for a pair that needs its own charset, so callers set it to 0 first.
int32_t tokenLength(const char* t, int32_t n, uint8_t charset, uint8_t* outCharset, uint16_t version) {
    // A lone backslash at the end of the text comes back as a token of length 1. Callers test for
    // k < 2 before they read t[1], and treat it as plain text.
    if (n <= 1) return n < 1 ? 0 : 1;
    const char c = t[0];
    if (c == '\t') return 1;
    if (c == '\n' || c == '\r' || c == '{' || c == '}') return 1;
    if (c == '\\') {
        const char k = t[1];
        // When the end character is missing, the code takes the rest of the text as its argument.
        auto upTo = [&](char end) {
            for (int32_t i = 2; i < n; ++i)
                if (t[i] == end) return i + 1;
            return n;
        };
        switch (k) {
        case 'U': return n < 7 ? n : 7;
        case 'M': return n < 8 ? n : 8;
        case 'A': case 'F': case 'Q': case 'S': case 'T': case 'f': return upTo(';');
        // The semicolon is optional here and swallowed when present: "\C1;abc" gives 4 and
        // "\C1abc" gives 3, both leaving "abc" as the next token.
        case 'C': {
            int32_t i = spanOf(t, n, 2, "0123456789.");
            return i < n && t[i] == ';' ? i + 1 : i;
        }
        case 'H': case 'W': {
            int32_t i = spanOf(t, n, 2, "0123456789.x");
            return i < n && t[i] == ';' ? i + 1 : i;
        }
        case 'p':
            // Only version 8 gives \p an argument. For other versions the token is the two
            // characters alone, and walk draws the letter p, with what follows as ordinary text.
            if (version == 8) {
                int32_t i = spanOf(t, n, 2, "-0123456789.,iltz");
                return i < n && t[i] == ';' ? i + 1 : i;
            }
            return 2;
        default: return 2;
        }
    }
    const uint32_t page = codePage();
    int32_t i = 0;
    while (i < n) {
        const uint8_t b = uint8_t(t[i]);
        if (b == '{' || b == '}' || b == '\\' || b == '\r' || b == '\n' || (b == '\t' && version == 8)) break;
        // Lead bytes are paired so that a second byte that happens to equal a backslash or a brace
        // is not read as a code. A lead byte that is the last byte of the text counts as a single
        // character.
        if (page == 38 || charset == 37 || charset == 128) {
            if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < n) {
                i += 2;
                continue;
            }
        } else if (charset == 31 || charset == 136 || charset == 134 || charset == 129 || charset == 130) {
            if (b > 0x80 && i + 1 < n) {
                i += 2;
                continue;
            }
        } else if ((page == 39 || page == 41) && b >= 0x81 && i + 1 < n && t[i + 1]) {
            // On these code pages a pair becomes a token of its own, so that walk can switch font
            // for it alone. Text before the pair ends its token first: "ab" plus a pair gives a
            // token of 2, and the next call returns the pair with its charset.
            if (i == 0) {
                if (outCharset) *outCharset = page == 39 ? 134 : 31;
                return 2;
            }
            break;
        }
        ++i;
    }
    return i > 0 ? i : 1;
}

// ---- Run attributes and measuring ----


// The text element of a run with its attributes; *charWidth the run's character width.
EEL_OBJECT* runElement(const Layout& L, const Format& f, const char* text, int32_t n, double* charWidth) {
    // The caller owns the element and has to destroy it. The width factors come from the format
    // alone and not from the text, which is why drawStack can ask for the character width with a
    // dummy "x". Returns null when the element or its text cannot be allocated.
    EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_TEXT);
    if (!e) return nullptr;
    EEL_TextParms& q = e->u.text.parms;
    // Read before the block overwrites the parameters. The result keeps the new element's own bits
    // from 10 up, takes bits 7 to 9 from the block and leaves the low seven, the justification, at
    // zero.
    const uint32_t templateFlags = q.textFlags;
    q = L.block;
    q.textFlags = (templateFlags & ~0x3FFu) | (L.block.textFlags & (0x7u << 7));
    q.colour = acd_PenColour(f.colourIndex);
    q.penNumber = uint16_t(f.colourIndex & 0xFF);
    q.faceFlags = (q.faceFlags & ~0xC1u) | (f.bold ? 1u : 0) | (f.italic ? 0x80u : 0) | (f.underline ? 0x40u : 0);
    snprintf(q.fontName, sizeof q.fontName, "%s", f.fontName);
    q.charset = f.charset;
    if (f.isTrueType && f.charset != 36) {
        // For these two charsets the named font is kept only if the font library reports the same
        // charset for it; otherwise a fixed substitute takes its place. The script name is added
        // after that, and only if the name does not already carry one in angle brackets.
        if ((f.charset == 128 || f.charset == 136) && FNT_FontDetermineCharsetByFontName(q.fontName, 0) != f.charset)
            snprintf(q.fontName, sizeof q.fontName, "%s", f.charset == 128 ? "MS Mincho" : "Mingliu");
        if (const char* script = FNT_FontQueryScriptName(0, f.charset))
            if (script[0] && !strchr(q.fontName, '<')) {
                const size_t used = strlen(q.fontName);
                snprintf(q.fontName + used, sizeof q.fontName - used, " <%s>", script);
            }
    }
    // The oblique angle is kept in radians and the element wants tenths of a degree, so 0.2618
    // becomes about 150. The cast cuts off the fraction.
    q.slant = int32_t(f.oblique * 57.29577951654374 * 10);
    double natural = 1;
    // Small heights are not measured directly: the natural width is taken at height 100 and scaled
    // down. For a height of 2.5 the divisor is 40, so a natural width of 80 becomes 2. The real
    // height goes back into the element afterwards.
    if (f.height >= 5.0) {
        q.height.value = f.height;
        acd_NaturalFontWidth(&q, &natural);
        if (!isfinite(natural)) natural = 1.0;
        if (strcasecmp(f.fontName, "gdt.shx") == 0) natural *= 0.6;
    } else {
        q.height.value = 100.0;
        acd_NaturalFontWidth(&q, &natural);
        if (!isfinite(natural)) natural = 1.0;
        double divisor = f.height > 0 ? 100.0 / f.height : 1.0;
        if (strcasecmp(f.fontName, "gdt.shx") == 0) natural *= 0.285;
        natural /= divisor;
        q.height.value = f.height;
    }
    const double cw = f.widthFactor * natural;
    q.width.value = cw;
    // Tracking is a factor of the character advance, while the element stores only the surplus: a
    // factor of 1.2 with a character width of 2 gives 0.4, and a factor of 1 gives 0.
    q.extra1.value = (f.tracking - 1.0) * cw;
    if (charWidth) *charWidth = cw;
    e->u.text.text = static_cast<char*>(RMM_Alloc(size_t(n) + 1, 1));
    if (!e->u.text.text) {
        EEL_DestroyObject(e);
        return nullptr;
    }
    memcpy(e->u.text.text, text, size_t(n));
    e->u.text.text[n] = 0;
    // A run of a shape font in a Cyrillic drawing: the high bytes as escapes.
    if (f.charset == 204 && !f.isTrueType) {
        std::string out;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t b = uint8_t(text[i]);
            if (b >= 0xC0) {
                char esc[12];
                snprintf(esc, sizeof esc, "\\U+%04x", b + 0x350);
                out += esc;
            } else {
                out += char(b);
            }
        }
        char* copy = static_cast<char*>(RMM_Alloc(out.size() + 1, 1));
        if (copy) {
            memcpy(copy, out.c_str(), out.size() + 1);
            RMM_Free(e->u.text.text);
            e->u.text.text = copy;
        }
    }
    // A big font with the current font: the emitted name pairs them.
    if (f.bigFont[0]) {
        // Takes the main font out of a combined name and upper-cases it for the comparison: both
        // "txt,big" and "big;txt" give "TXT". A comma is looked at before a semicolon.
        auto part = [](const char* name, char* out, size_t size) {
            const char* comma = strchr(name, ',');
            const char* semi = strchr(name, ';');
            if (comma) snprintf(out, size, "%.*s", int(comma - name), name);
            else if (semi) snprintf(out, size, "%s", semi + 1);
            else snprintf(out, size, "%s", name);
            for (char* p = out; *p; ++p) *p = char(toupper(uint8_t(*p)));
        };
        char a[81], b[81];
        part(f.elementFont, a, sizeof a);
        part(f.fontName, b, sizeof b);
        // Pairs the big font only while the current font still belongs to the element's own font,
        // so a run switched to another font stays without it. The test of b[0] is needed because
        // strstr finds an empty string in anything. The name is rebuilt from f.fontName, replacing
        // the one put together above.
        if (b[0] && strstr(a, b)) snprintf(q.fontName, sizeof q.fontName, "%s;%s", f.bigFont, b);
    }
    return e;
}

double unitScale() {
    // The length of the first column of the model transform, which is its scale even when it also
    // rotates. A missing context, or a scale that is zero or not finite, counts as 1, so measure
    // can divide by the result.
    const AcdDriverState& s = acd::State();
    if (!s.modelContext) return 1.0;
    const double k = hypot(s.modelContext->transform.m[0][0], s.modelContext->transform.m[1][0]);
    return k > 0 && isfinite(k) ? k : 1.0;
}

// The width of a run in drawing units, as the emitter would draw it unturned.
double measure(const Layout& L, const Format& f, const char* text, int32_t n) {
    // Builds a throwaway element, applies the size adjustments, lets EGF_CalcTextMer find its box
    // and converts the box back to drawing units. An empty run and a failed allocation both count
    // as width 0.
    if (n <= 0) return 0;
    double cw = 0;
    EEL_OBJECT* e = runElement(L, f, text, n, &cw);
    if (!e) return 0;
    EEL_TextParms& q = e->u.text.parms;
    double width = L.styleWidth * cw, height = L.heightScale * f.height, extra = q.extra1.value;
    const char* font = q.fontName;
    if (strncasecmp(font, "GDT", 3) == 0 && !strchr(font + 3, ';')) {
        width *= 1.3333, height *= 1.3333, extra *= 1.3333;
        if (font[3] != '.') extra *= 0.7501875468867217, width *= 3.7;
    } else {
        acd_AdjustFontSize(font, &height, &width, &extra, 1, q.charset);
    }
    const double k = unitScale();
    // The sizes are multiplied by the model scale before the box is computed, and the box is
    // divided by the same scale below, so the answer returns to drawing units whatever the scale
    // is.
    q.width.value = fabs(width * k);
    q.height.value = fabs(height * k);
    q.extra1.value = fabs(extra * k * (cw != 0 ? L.styleWidth : 0));
    q.width.unit = q.height.unit = 0;
    // With angle, slant and justification cleared, the horizontal extent of the box is the run's
    // advance. A turned or slanted box would come out with a different width.
    q.angle = 0;
    q.slant = 0;
    q.charAngle = 0;
    q.textFlags &= ~0x7Fu;
    e->u.text.anchor = EEL_POINT{0, 0};
    EGF_CalcTextMer(e, L.map);
    const double w = (double(e->u.text.mer.x2) - double(e->u.text.mer.x1)) / (k * 4096.0);
    EEL_DestroyObject(e);
    return isfinite(w) && w > 0 ? w : 0;
}

// ---- Placement ----

void toDrawing(const Layout& L, double u, double v, double* x, double* y) {
    // Turns a point on the text's own axes about the insertion point. At a rotation of 90 degrees,
    // u = 3 and v = 0 land 3 above the insertion point.
    const double c = cos(L.rotation), s = sin(L.rotation);
    *x = L.x0 + u * c - v * s;
    *y = L.y0 + u * s + v * c;
}

// An integer quotient of two font sizes, used to derive gaps below a line and the height of a
// fraction bar. 0 stands for unknown, and every user tests for it before dividing.
int32_t fontRatio(const Format& f) {
    FNT_FontSize size{};
    int32_t lookup = 0;
    if (acd_GetFontSize(f.fontName, &size, &lookup) != 0) return 0;
    if (size.v[1] == 0 || size.v[2] == 0) return 0;
    return size.v[1] / size.v[2];
}

// Adds the line once to each view of the space in which its layer is visible; a layer hidden in
// the model context hides it in all of them. Dry walks return at once, so callers need not check
// the mode.
void placeLine(Layout& L, const Format& f, double u1, double v1, double u2, double v2) {
    if (!L.draw) return;
    AcdDriverState& s = acd::State();
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(L.space, contexts, 64);
    double a[2], b[2];
    toDrawing(L, u1, v1, &a[0], &a[1]);
    toDrawing(L, u2, v2, &b[0], &b[1]);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd_IsLayerHidden(s.modelContext, L.layer, L.insertLayer) || acd_IsLayerHidden(c, L.layer, L.insertLayer))
            continue;
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_LINE);
        if (!e) continue;
        e->u.line.line.width.unit = 0;
        e->u.line.line.width.value = 0;
        e->u.line.line.colour = acd_PenColour(f.colourIndex);
        e->u.line.line.lineFlags = (e->u.line.line.lineFlags & ~0x7FFu) | 8u;
        e->u.line.penNumber = uint16_t(f.colourIndex & 0xFF);
        e->u.line.dashScale = 1.0;
        e->u.line.start = acd_PointToWork2D(c, a[0], a[1]);
        e->u.line.end = acd_PointToWork2D(c, b[0], b[1]);
        e->u.line.line.lineStyle = acd_ResolveLineStyle(32767, L.layer, L.insertLayer, c, s.blockLinetype, s.nested,
                                                        s.linetypeBase);
        acd_SetElementAttribute(e, L.layer, L.insertLayer);
        // A result other than 0 means that the list did not take the element, so it is still ours
        // to destroy.
        if (acd_AppendElement(c->targetList, e, acd::TargetMap()) != 0) EEL_DestroyObject(e);
    }
}

// Draws one part of a run at the pen, moved down by dv; gives its width.
double emitPart(Layout& L, const Format& f, const char* text, int32_t n, double dv) {
    // Measured in dry walks as well, so probes and the draw pass advance by the same widths and
    // break lines at the same places. The pen is not moved here; that is left to the caller.
    const double w = measure(L, f, text, n);
    if (!L.draw || n <= 0) return w;
    double cw = 0;
    EEL_OBJECT* e = runElement(L, f, text, n, &cw);
    // The flag ends walk at its next token, and acd_EmitMText then returns -1. The width is still
    // returned so that the current run finishes its bookkeeping.
    if (!e) {
        L.failed = true;
        return w;
    }
    double x, y;
    toDrawing(L, L.u, L.v - dv, &x, &y);
    // Every run hangs from the top of its line, left-aligned at the pen.
    e->u.text.parms.textFlags &= ~0x7Fu;
    double normal[3] = {0, 0, 1};
    acd_EmitText(e, normal, x, y, 0, L.styleWidth * cw, L.heightScale * f.height, L.rotation, f.oblique,
                 int32_t(L.escapement), L.space, L.layer, L.insertLayer, nullptr, nullptr);
    EEL_DestroyObject(e);
    const double h = L.heightScale * f.height;
    // Measured from the top of the run: with a height of 10 the underline lies 12 below the top,
    // that is 2 under the letters, and the overline lies 2 above the top.
    if (f.underline) placeLine(L, f, L.u, L.v - dv - 1.2 * h, L.u + w, L.v - dv - 1.2 * h);
    if (f.overline) placeLine(L, f, L.u, L.v - dv + 0.2 * h, L.u + w, L.v - dv + 0.2 * h);
    return w;
}

double valignShift(const Layout& L, Format& f) {
    // Gives how far a run smaller than its line hangs below the line's top. With a line height of
    // 10, a run height of 4 and a font ratio of 4, code 0 gives 6 (resting on the bottom), 1 gives
    // 3 (centred), 3 gives 0.6668 and 4 gives 5.5. The value -1, set by heightChange, holds for
    // one run and then falls back to 0.
    const double Lh = L.lineHeight, h = f.height;
    if (h >= Lh) {
        if (f.valign == -1) f.valign = 0;
        return 0;
    }
    const int32_t q = fontRatio(f);
    switch (f.valign) {
    case 0: return Lh - h;
    case 1: return (Lh - h) / 2;
    case 3: return Lh - 2.3333 * h;
    case 4: return (Lh - h) - (q ? h / q : 0) * 0.5;
    case -1: f.valign = 0; return 0;
    default: return 0;
    }
}

void newLine(Layout& L, double s) {
    // The advance depends on the finished line, so it is computed before the line's fields are
    // reset. With a line height of 10, a base height of 8 and a font ratio of 4 it is 2.5 + 2 + 10
    // = 14.5; after a line set by a stack it is 12, and with an unknown ratio 10.
    Format& f = L.f();
    const int32_t q = fontRatio(f);
    double d;
    if (q == 0) d = L.lineHeight;
    else if (L.stackedLine) d = L.baseHeight / q + L.lineHeight;
    else d = L.lineHeight / q + L.baseHeight / q + L.lineHeight;
    // Skipped only for probes that stop at the line end. The dry walk for vertical attachment
    // passes through here, since it reads the total height from v.
    if (L.draw || !L.stopAtLine) L.v -= d * s;
    L.u = L.firstIndent + L.leftIndent;
    L.usedWidth = 0;
    L.lineHeight = f.height;
    L.lineMeasured = false;
    L.stackedLine = false;
    L.aligned = false;
    L.lineRuns = 0;
    ++L.lines;
    if (L.stopAtLine) L.stopped = true;
}

// Declared ahead because the two probes below run a walk from inside drawRun, which walk itself
// calls. The nesting ends after one step: probes have draw and lookAhead off, so neither function
// starts another.
void walk(Layout& L, const char* text, int32_t n);

// The tallest height of the line from here (the look-ahead of the draw pass).
void lookAheadLine(Layout& L, const char* rest, int32_t n) {
    // Runs once per line, before its first run is placed, since each run is shifted by the full
    // line height. If a run of height 2.5 is followed by one of height 5 on the same line, the
    // line height is already 5 when the first is drawn, and it drops by 2.5 to share the bottom.
    if (L.lineMeasured || !L.lookAhead) return;
    L.lineMeasured = true;
    Layout probe = L;
    probe.draw = false;
    probe.stopAtLine = true;
    probe.lookAhead = false;
    probe.tallest = fmax(L.lineHeight, L.f().height);
    walk(probe, rest, n);
    L.lineHeight = fmax(L.lineHeight, probe.tallest);
}

// The width from the pen to the end of its line (a line end or a wrap), as drawn.
double lineWidth(const Layout& L, const char* text, int32_t n, bool trim) {
    // Walks a copy as a left-aligned layout up to its first line end. The result is only what is
    // added from the pen on: a probe starting at 40 that reaches 65 gives 25, and one that places
    // nothing gives 0.
    Layout probe = L;
    probe.draw = false;
    probe.stopAtLine = true;
    probe.lookAhead = false;
    probe.hcode = 0;
    probe.trim = trim;
    probe.lineWidth = probe.usedWidth;
    const double start = probe.usedWidth;
    walk(probe, text, n);
    return fmax(0.0, probe.lineWidth - start);
}

// Centred and right-aligned lines: the pen goes back by the line's width at its first run.
void alignLine(Layout& L, const char* rest, int32_t n) {
    if (L.hcode == 0 || L.aligned || L.lineRuns != 0 || !L.draw) return;
    L.aligned = true;
    const double w = lineWidth(L, rest, n, true);
    L.u -= L.hcode == 1 ? w / 2 : w;
}

int32_t trimmedLength(const char* t, int32_t n) {
    while (n > 0 && t[n - 1] == ' ') --n;
    return n;
}

void noteWidth(Layout& L, const Format& f, const char* t, int32_t n, double drawn) {
    // What the line used, its trailing spaces not counted when the layout trims.
    const int32_t k = L.trim ? trimmedLength(t, n) : n;
    const double trimmed = k == n ? drawn : measure(L, f, t, k);
    L.lineWidth = fmax(L.lineWidth, L.usedWidth - drawn + trimmed);
}

void heightChange(Layout& L, const char* t, int32_t n, const char* next, int32_t nextLength);
double number(const char* t, int32_t n);

// "{" copies the state one level up (at most kMaxDepth), "}" returns to the level below.
bool brace(Layout& L, char c) {
    if (c == '{') {
        // The copy goes into the slot above the current one before depth rises, so f() never sees
        // an unset level.
        if (L.depth < kMaxDepth && L.depth + 2 < kLevels) {
            L.stack[L.depth + 2] = L.stack[L.depth + 1];
            ++L.depth;
        }
        return true;
    }
    if (c == '}') {
        // A closing brace without an opening one is ignored, so the index never falls to stack[0].
        if (L.depth > 0) --L.depth;
        return true;
    }
    return false;
}

// \W v; and \T v;
void widthCode(Format& f, const char* arg, int32_t n) {
    // Runs are drawn with widthFactor. charWidth, which only the default tab stops read, is scaled
    // along with it and keeps its value when the argument is zero or unreadable.
    const double v = number(arg, n);
    f.widthFactor = v;
    if (v != 0) f.charWidth *= v;
}

void trackingCode(Format& f, const char* arg, int32_t n) {
    const double v = number(arg, n);
    // A factor outside 0.75 to 4 is dropped and not clamped: 5 gives 1, not 4.
    f.tracking = v < 0.75 || v > 4.0 ? 1.0 : v;
}

// Whether the item after a drawn run no longer fits the line: walks the following tokens
// with a copy of the state (braces, heights, tracking, widths) to the first text, escaped
// character or stack; a line end or non-breaking space first, or an item that begins with a
// space, asks for no break.
bool needsBreak(const Layout& L, const char* text, int32_t n) {
    // Without a reference width nothing wraps. The walk otherwise works on a copy, so the heights
    // and braces it passes leave the real layout as it was.
    if (L.rectWidth <= 0) return false;
    Layout probe = L;
    probe.draw = false;
    probe.lookAhead = false;
    int32_t i = 0;
    while (i < n) {
        // Fetched again for each token, since a brace in the one before may have changed the
        // level.
        Format& f = probe.f();
        const int32_t k = tokenLength(text + i, n - i, f.charset, nullptr, probe.version);
        if (k <= 0) return false;
        const char* t = text + i;
        i += k;
        const char c = t[0];
        if (brace(probe, c)) continue;
        if (c == '\n' || c == '\r') return false;
        if (c == '\t' && probe.version == 8) return false;
        double w = 0;
        if (c != '\\' || k < 2) {
            if (c == ' ') return false;
            // Only the first word counts, because drawRun can break at the spaces after it by
            // itself.
            int32_t j = 0;
            while (j < k && t[j] != ' ') ++j;
            w = measure(probe, f, t, j);
        } else {
            const char code = t[1];
            const char* arg = t + 2;
            const int32_t m = k - 2;
            switch (code) {
            case 'P':
            case '~': return false;
            case 'H': heightChange(probe, arg, m, t + k, n - i); continue;
            case 'W': widthCode(f, arg, m); continue;
            case 'T': trackingCode(f, arg, m); continue;
            case '\\': w = measure(probe, f, t + 1, 1); break;
            case 'U':
            case 'M': w = measure(probe, f, t, k); break;
            case 'S': {
                int32_t e = m;
                if (e > 0 && arg[e - 1] == ';') --e;
                int32_t sep = 0;
                while (sep < e && arg[sep] != '/' && arg[sep] != '^') ++sep;
                if (sep >= e) {
                    if (e > 0 && arg[0] == ' ') return false;
                    w = measure(probe, f, arg, e);
                } else {
                    // A stack is as wide as its wider part and cannot be split, so the whole of it
                    // has to fit.
                    w = fmax(measure(probe, f, arg, sep), measure(probe, f, arg + sep + 1, e - sep - 1));
                }
                break;
            }
            default: continue;
            }
        }
        // The first item that takes up room settles the question: with 80 used of 100, an item of
        // 25 asks for a break and one of 20 does not. The 6 % allowance of drawRun does not apply
        // here.
        return L.usedWidth + w > L.rectWidth;
    }
    return false;
}

// A run of n characters; `after` is the rest of the text. A run of its own buffer (an
// escape's character) looks ahead from `after` alone.
void drawRun(Layout& L, const char* text, int32_t n, const char* after, int32_t afterLength, bool own = false) {
    // Places a run in one or more pieces. For each piece the line height is settled first, then
    // the alignment, then the words that fit, and only then is the piece emitted, since its
    // position depends on all three.
    Format& f = L.f();
    while (n > 0 && !L.stopped) {
        L.lineHeight = fmax(L.lineHeight, f.height);
        L.tallest = fmax(L.tallest, f.height);
        // The text to look ahead over starts at the run itself when the run lies in the same
        // buffer as `after`. For a run in its own buffer the pointer difference would be
        // meaningless, so the look-ahead starts at `after`.
        const char* ahead = own ? after : text;
        const int32_t aheadLength = own ? afterLength : int32_t(after - text) + afterLength;
        if (L.draw) lookAheadLine(L, ahead, aheadLength);
        alignLine(L, ahead, aheadLength);
        int32_t take = n;
        // Wrapping: words while they fit, each with 6 % of its own width to spare; the walk
        // stops at the first that does not, so a long paragraph costs its length once.
        const bool keep = L.keepWord;
        L.keepWord = false;
        if (L.rectWidth > 0) {
            const double free = L.rectWidth - L.usedWidth;
            double sum = 0;
            int32_t end = 0, i = 0;
            while (i < n) {
                // Spaces are counted with the word behind them, so a break falls before the spaces
                // and the next line can drop them.
                int32_t j = i;
                while (j < n && text[j] == ' ') ++j;
                while (j < n && text[j] != ' ') ++j;
                // With 10 free, a word of 10.5 is accepted, since the limit for it is 10.63; a
                // word of 11 breaks, its limit being 10.66.
                const double ww = measure(L, f, text + i, j - i);
                // After a non-breaking space the first word stays on the line.
                if (sum + ww > free + 0.06 * ww && !(keep && i == 0)) break;
                sum += ww;
                end = j;
                i = j;
            }
            take = end;
            // Nothing fits. On a line already in use the run moves to the next line and tries
            // again. On an empty line the first word is placed even though it is too wide; without
            // that the loop would never advance.
            if (take == 0) {
                if (L.usedWidth > 0) {
                    newLine(L, L.spacing);
                    while (n > 0 && *text == ' ') ++text, --n;
                    continue;
                }
                int32_t j = 0;
                while (j < n && text[j] == ' ') ++j;
                while (j < n && text[j] != ' ') ++j;
                take = j;
            }
        }
        const int32_t shown = take < n ? trimmedLength(text, take) : take;
        const double dv = valignShift(L, f);
        const double drawn = emitPart(L, f, text, shown, dv);
        const double advance = shown == take ? drawn : measure(L, f, text, take);
        L.u += advance;
        L.usedWidth += advance;
        noteWidth(L, f, text, take, advance);
        ++L.lineRuns;
        if (take >= n) {
            // Breaks early when the next item, perhaps in another format, would not fit behind
            // this run. This is checked only once the whole run is placed, and newLine then closes
            // the line before the next token is read.
            if (L.rectWidth > 0 && !L.stopped && needsBreak(L, after, afterLength)) {
                newLine(L, L.spacing);
                L.u = L.leftIndent;
            }
            break;
        }
        text += take, n -= take;
        newLine(L, L.spacing);
        while (n > 0 && *text == ' ') ++text, --n;
    }
}

// \S: a fraction with a bar ("/") or one part above the other ("^").
void drawStack(Layout& L, const char* body, int32_t n, const char* after, int32_t afterLength) {
    // Only the first separator splits the body; later ones stay in the lower part. Without any
    // separator the body is drawn as an ordinary run.
    int32_t sep = -1;
    for (int32_t i = 0; i < n; ++i)
        if (body[i] == '/' || body[i] == '^') {
            sep = i;
            break;
        }
    if (sep < 0) {
        drawRun(L, body, n, after, afterLength);
        return;
    }
    Format& f = L.f();
    const bool fraction = body[sep] == '/';
    const char* upper = body;
    const int32_t nu = sep;
    const char* lower = body + sep + 1;
    const int32_t nl = n - sep - 1;
    const double h = f.height;
    L.lineHeight = fmax(L.lineHeight, h);
    if (!L.lookAhead) {
        // Inside a look-ahead: a stack asks for two rows.
        L.tallest = fmax(L.tallest, 2 * (h + 0.16665 * h));
    }
    if (L.draw) lookAheadLine(L, body, int32_t(after - body) + afterLength);
    const double wu = measure(L, f, upper, nu), wl = measure(L, f, lower, nl), wide = fmax(wu, wl);
    // A stack moves to the next line as a whole. On an unused line it stays even when too wide, as
    // a further break would not help.
    if (L.rectWidth > 0 && wide + L.usedWidth > L.rectWidth && L.usedWidth != 0) newLine(L, 1.0);
    if (L.stopped) return;
    // Comes after the possible wrap, because newLine clears the aligned flag and the pen to be
    // moved back is then the new line's.
    alignLine(L, body, int32_t(after - body) + afterLength);
    const double Lh = L.lineHeight;
    const double startU = L.u;
    double cw = 0;
    if (EEL_OBJECT* probe = runElement(L, f, "x", 1, &cw)) EEL_DestroyObject(probe);
    // Upper part: hangs from the top of the two rows.
    L.u = startU + (fraction && wl > wu ? (wl - wu) / 2 : 0);
    emitPart(L, f, upper, nu, fmax(0.0, Lh - 2.3333 * h));
    if (fraction) {
        const int32_t q = fontRatio(f);
        // For a height of 3 on a line of 7 and a font ratio of 3, the upper part fills 0 to 3
        // below the line's top, the bar lies at 3.5 and the lower part runs from 4 to 7.
        const double bar = (Lh - h) - (q ? h / q : 0) * 0.5;
        placeLine(L, f, startU, L.v - bar, startU + wide - 0.25 * cw, L.v - bar);
    }
    L.u = startU + (wu > wl ? (wu - wl) / 2 : 0);
    emitPart(L, f, lower, nl, Lh - h);
    // Both parts were placed by moving the pen without advancing it, so the pen is set past the
    // wider one here.
    L.u = startU + wide;
    L.usedWidth += wide;
    L.lineWidth = fmax(L.lineWidth, L.usedWidth);
    ++L.lineRuns;
    // True when the line is as high as this stack alone needs: 0.42857 is 1 / 2.3333, so a height
    // of 3 on a line of 7 matches. newLine then leaves out one of its gaps.
    L.stackedLine = !(fabs(f.height - Lh * 0.428577551107873) > 0.0001);
    if (L.rectWidth > 0 && L.usedWidth >= L.rectWidth) newLine(L, L.spacing);
}

double number(const char* t, int32_t n) {
    // The argument is a slice of a longer text without its own end, so up to 63 characters are
    // copied and closed before atof reads them. What follows the number is ignored, so "0.5x;"
    // gives 0.5; unreadable and non-finite values give 0. n must not be negative.
    char buf[64];
    const int32_t k = n < 63 ? n : 63;
    memcpy(buf, t, size_t(k));
    buf[k] = 0;
    const double v = atof(buf);
    return isfinite(v) ? v : 0;
}

// \F name; and \f name|b1|i0|c0|p0;
void fontChange(Layout& L, const char* t, int32_t n, bool newStyle) {
    Format& f = L.f();
    std::string code(t, size_t(n));
    if (!code.empty() && code.back() == ';') code.pop_back();
    const size_t bar = code.find('|');
    std::string name = bar == std::string::npos ? code : code.substr(0, bar);
    // The bare name becomes a shape font name, so the test below sees its extension and treats it
    // as one.
    if (strcasecmp(name.c_str(), "gdt") == 0) name = "gdt.SHX";
    const size_t dot = name.find('.');
    // An extension that starts with s marks a shape font and stays in the name. Any other
    // extension is cut off: "txt.shx" is kept whole, while "arial.ttf" becomes "arial" and counts
    // as TrueType.
    const bool shape = dot != std::string::npos && dot + 1 < name.size() && (name[dot + 1] == 's' || name[dot + 1] == 'S');
    if (!shape && dot != std::string::npos) name = name.substr(0, dot);
    snprintf(f.fontName, sizeof f.fontName, "%s", name.c_str());
    f.isTrueType = shape ? 0 : 1;
    auto flag = [&](const char* key, long* out) {
        const size_t at = code.find(key, bar == std::string::npos ? 0 : bar);
        if (at == std::string::npos || bar == std::string::npos) return false;
        *out = strtol(code.c_str() + at + 2, nullptr, 10);
        return true;
    };
    long value = 0;
    // Without attributes to go by, bold and italic are switched off and the charset is worked out:
    // 36 for a shape font, otherwise the one found for the font name. If that lookup gives 1, the
    // code's own |c value is used, and failing that 36.
    if (!newStyle || bar == std::string::npos) {
        f.bold = f.italic = 0;
        if (shape) {
            f.charset = 36;
        } else {
            const int32_t c = FNT_FontDetermineCharsetByFontName(f.fontName, 6);
            if (c != 1) f.charset = uint8_t(c);
            else if (flag("|c", &value)) {
                if (value != 1) f.charset = uint8_t(value);
            } else {
                f.charset = 36;
            }
        }
        return;
    }
    // Attributes that are absent from the code leave the current setting as it is.
    if (flag("|b", &value)) f.bold = value != 0;
    if (flag("|i", &value)) f.italic = value != 0;
    if (flag("|c", &value)) f.charset = uint8_t(value);
}

void heightChange(Layout& L, const char* t, int32_t n, const char* next, int32_t nextLength) {
    Format& f = L.f();
    const bool relative = n > 0 && memchr(t, 'x', size_t(n)) != nullptr;
    const double v = number(t, n);
    const Format& initial = L.stack[0];
    // A zero or unreadable height leaves the current height in force; a run of height 0 would have
    // no extent to lay out.
    if (v == 0) {
        f.heightValue = initial.heightValue;
        return;
    }
    // A value with x multiplies the current height, so "0.7x" turns 2.5 into 1.75; a plain value
    // replaces it. charWidth follows in proportion: going from 2.5 to 5 turns a width of 2 into 4.
    if (relative) {
        f.charWidth *= v;
        f.height *= v;
        f.heightValue = initial.heightValue * v;
    } else {
        if (f.height != 0) f.charWidth = f.charWidth * v / f.height;
        f.height = v;
        L.stack[0].heightValue = v;
    }
    f.heightIsRelative = relative;
    L.tallest = fmax(L.tallest, f.height);
    // A smaller height directly before \P marks the format so that the next run hangs from the top
    // of its line if the line is higher. nextLength is tested first, so nothing past the text is
    // read.
    if (nextLength >= 2 && next[0] == '\\' && next[1] == 'P' && f.height < L.lineHeight) f.valign = -1;
}

// \p (R2004 drawings): indents and tab stops.
void paragraph(Layout& L, const char* t, int32_t n) {
    // Reads a comma-separated list. "i-2,l4,t8,16,z;" sets a first indent of -2, a left indent of
    // 4 and stops at 8 and 16. Each code drops the earlier stops, while an indent that is not
    // mentioned keeps its value. Stops beyond 16 are ignored.
    std::string code(t, size_t(n));
    if (!code.empty() && code.back() == ';') code.pop_back();
    size_t i = 0;
    bool tabs = false;
    L.tabCount = 0;
    while (i <= code.size()) {
        size_t j = code.find_first_of(",;", i);
        if (j == std::string::npos) j = code.size();
        const std::string item = code.substr(i, j - i);
        if (!item.empty()) {
            if (tabs) {
                if (item[0] == 'z') tabs = false;
                else if (L.tabCount < 16) L.tabs[L.tabCount++] = atof(item.c_str());
            } else if (item[0] == 'i') {
                L.firstIndent = atof(item.c_str() + 1);
            } else if (item[0] == 'l') {
                L.leftIndent = atof(item.c_str() + 1);
            } else if (item[0] == 't') {
                tabs = true;
                if (item.size() > 1 && L.tabCount < 16) L.tabs[L.tabCount++] = atof(item.c_str() + 1);
            }
        }
        i = j + 1;
    }
    // The pen moves only while the line is still empty; otherwise the indents take effect from the
    // next line on.
    if (L.lineRuns == 0) L.u = L.leftIndent + L.firstIndent;
}

void tab(Layout& L) {
    // Goes to the first stop beyond the pen, which relies on the stops being listed in rising
    // order. A left indent lying between the pen and that stop comes first: from 1, with an indent
    // of 4 and a stop at 8, the pen goes to 4.
    const double p = L.u;
    double to = -1;
    for (int32_t i = 0; i < L.tabCount; ++i)
        if (L.tabs[i] > p) {
            to = L.tabs[i];
            if (p < L.leftIndent && L.leftIndent < to) to = L.leftIndent;
            break;
        }
    const double cw = L.f().charWidth > 0 ? L.f().charWidth : L.f().height;
    // Without a stop ahead, columns are four characters wide: with a width of 2 a pen at 10 goes
    // to 16. The 1 is added after truncation, so a pen already on a column moves to the next.
    if (to < 0) to = (trunc(p / (4 * cw)) + 1) * 4 * cw;
    L.u = to;
    L.usedWidth = to;
}

// \M+nXXXX: one multibyte character.
void multibyte(Layout& L, const char* t, int32_t n, const char* after, int32_t afterLength) {
    if (n < 8) return;
    static const uint8_t kSets[6] = {36, 128, 136, 129, 130, 134};
    // The digit after the plus sign selects the charset, so "\M+1" means 128 here. A digit outside
    // 0 to 5 draws nothing.
    const int32_t sel = t[3] - '0';
    if (sel < 0 || sel > 5) return;
    uint8_t set = kSets[sel];
    Format saved = L.f();
    // The buffer is zeroed and longer than the eight bytes copied in, so it stays terminated while
    // it is decoded in place.
    char bytes[16] = {};
    memcpy(bytes, t, 8);
    const int32_t got = acd_DecodeTextEscapes(bytes, 8, nullptr, 1, set, saved.fontName);
    const int32_t len = got > 0 ? got : int32_t(strnlen(bytes, sizeof bytes));
    // An escape that comes back still eight bytes long and starting with a backslash was not
    // decoded, and is left out of the drawing.
    if (len <= 0 || (len == 8 && bytes[0] == '\\')) return;
    Format& f = L.f();
    // A shape font cannot draw the character alone, so a big font for the charset is put in front
    // of the current main font, as in "gbcbig.shp;txt.shx". The whole format is restored after the
    // run.
    if (set != L.stack[0].charset && set != 36 && !f.isTrueType) {
        const char* semi = strchr(f.fontName, ';');
        std::string primary = semi ? semi + 1 : f.fontName;
        const char* big = set == 136 ? "chineset.shp" : set == 134 ? "gbcbig.shp" : set == 128 ? "bigfont.shp"
                                                                                             : "whgtxt.shp";
        snprintf(f.fontName, sizeof f.fontName, "%s;%s", big, primary.c_str());
        if (set == 136) set = 31;
        if (set == 128) set = 37;
    }
    f.charset = set;
    drawRun(L, bytes, len, after, afterLength, true);
    L.f() = saved;
}

void walk(Layout& L, const char* text, int32_t n) {
    // The one interpreter of the codes, shared by the draw pass and the dry walks; what differs is
    // only the mode fields in L. It reads tokens until the text ends, a probe reaches its line end
    // or an element cannot be allocated.
    int32_t i = 0;
    while (i < n && !L.stopped && !L.failed) {
        Format& f = L.f();
        uint8_t own = 0;
        const int32_t k = tokenLength(text + i, n - i, f.charset, &own, L.version);
        if (k <= 0) break;
        const char* t = text + i;
        const char* after = t + k;
        const int32_t afterLength = n - i - k;
        i += k;
        const char c = t[0];
        if (brace(L, c)) continue;
        if (c == '\n' || c == '\r') {
            newLine(L, L.spacing);
            continue;
        }
        if (c == '\t' && L.version == 8) {
            tab(L);
            continue;
        }
        if (c != '\\' || k < 2) {
            // A pair that tokenLength gave its own charset is drawn with a matching big font, and
            // the format is put back afterwards for the text that follows.
            if (own && own != f.charset) {
                Format saved = f;
                f.charset = own;
                snprintf(f.fontName, sizeof f.fontName, "%s", own == 134 ? "gbcbig.shp" : "chineset.shp");
                drawRun(L, t, k, after, afterLength);
                L.f() = saved;
            } else {
                drawRun(L, t, k, after, afterLength);
            }
            continue;
        }
        const char code = t[1];
        const char* arg = t + 2;
        const int32_t argLength = k - 2;
        switch (code) {
        case 'P': newLine(L, L.spacing); break;
        case 'L': f.underline = 1; break;
        case 'l': f.underline = 0; break;
        case 'O': f.overline = 1; break;
        case 'o': f.overline = 0; break;
        case 'C': {
            const int32_t v = int32_t(number(arg, argLength));
            f.colourIndex = v == 0 ? 7 : v;
            break;
        }
        case 'A': f.valign = int32_t(number(arg, argLength)); break;
        case 'H': heightChange(L, arg, argLength, after, afterLength); break;
        case 'W': widthCode(f, arg, argLength); break;
        case 'T': trackingCode(f, arg, argLength); break;
        // Only whole degrees count: 15.7 is read as 15.
        case 'Q': f.oblique = double(int32_t(number(arg, argLength))) * kPi / 180.0; break;
        case 'F': fontChange(L, arg, argLength, false); break;
        case 'f': fontChange(L, arg, argLength, true); break;
        case 'S': {
            int32_t m = argLength;
            if (m > 0 && arg[m - 1] == ';') --m;
            drawStack(L, arg, m, after, afterLength);
            break;
        }
        case 'U': {
            char run[8];
            memcpy(run, t, size_t(k));
            int32_t m = k;
            // With charset 2 the last two hex digits are taken as the character's byte, so
            // "\U+F041" draws byte 0x41. Otherwise the escape goes to the element as written. Its
            // length is at most 7, so it fits the buffer.
            if (f.charset == 2 && k == 7 && isxdigit(uint8_t(t[5])) && isxdigit(uint8_t(t[6]))) {
                run[0] = char(strtol(std::string(t + 5, 2).c_str(), nullptr, 16));
                m = 1;
            }
            drawRun(L, run, m, after, afterLength, true);
            break;
        }
        case 'M': multibyte(L, t, k, after, afterLength); break;
        case 'p':
            if (L.version == 8) {
                paragraph(L, arg, argLength);
            } else {
                drawRun(L, t + 1, 1, after, afterLength);
            }
            break;
        case '~': {
            // The space is drawn with wrapping switched off, so no break falls before it or right
            // after it. keepWord has to be set after drawRun, which clears it on entry, and it
            // then holds the next word on the line.
            const double saved = L.rectWidth;
            L.rectWidth = 0;
            drawRun(L, " ", 1, after, afterLength, true);
            L.rectWidth = saved;
            L.keepWord = true;
            break;
        }
        // Any other code draws its second character, which is how an escaped brace, backslash or
        // percent sign reaches the drawing.
        default: drawRun(L, t + 1, 1, after, afterLength); break;
        }
    }
}

void initialFormat(Layout& L, const EEL_TextParms* block, uint8_t charset, double charWidth, double height) {
    Format& f = L.stack[0];
    f = Format{};
    f.bold = (block->faceFlags & 1) ? 1 : 0;
    f.italic = (block->faceFlags & 0x80) ? 1 : 0;
    f.underline = (block->faceFlags & 0x40) ? 1 : 0;
    // A dot in the font name is taken as the mark of a shape font, such as "txt.shx".
    f.isTrueType = strchr(block->fontName, '.') ? 0 : 1;
    f.colourIndex = acd_NearestColourIndex(block->colour);
    // The block holds the slant with the opposite sign: -150 tenths of a degree become about
    // +0.2618 radians.
    f.oblique = -double(block->slant) / 572.9577951654374;
    snprintf(f.fontName, sizeof f.fontName, "%s", block->fontName);
    snprintf(f.elementFont, sizeof f.elementFont, "%s", block->fontName);
    if (const char* semi = strchr(block->fontName, ';'))
        snprintf(f.bigFont, sizeof f.bigFont, "%.*s", int(semi - block->fontName), block->fontName);
    else if (const char* comma = strchr(block->fontName, ','))
        snprintf(f.bigFont, sizeof f.bigFont, "%s", comma + 1);
    f.charWidth = charWidth;
    f.height = height;
    f.charset = charset;
    // The text starts to work at level 1, while level 0 keeps the starting format that multibyte
    // and heightChange refer to.
    L.stack[1] = f;
    L.depth = 0;
}

// Removes line feeds, turns "%%" codes other than c, d and p into literal text, and decodes
// the plain tokens of double-byte character sets.
std::string prepareText(const char* text, int32_t length, uint8_t charset, uint16_t version, const char* font) {
    std::string t;
    t.reserve(size_t(length));
    for (int32_t i = 0; i < length && text[i]; ++i)
        if (text[i] != '\n') t += text[i];
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        // Each percent sign gets a backslash, so "%%u" becomes "\%\%u" and walk draws both signs
        // literally. A "%%" at the very end stays unchanged, having no third character.
        if (t[i] == '%' && i + 2 < t.size() && t[i + 1] == '%' && !strchr("cCdDpP", t[i + 2])) {
            out += "\\%\\%";
            ++i;
            continue;
        }
        out += t[i];
    }
    if (!doubleByte(charset)) return out;
    std::string decoded;
    int32_t i = 0;
    const int32_t n = int32_t(out.size());
    while (i < n) {
        uint8_t own = 0;
        const int32_t k = tokenLength(out.c_str() + i, n - i, charset, &own, version);
        if (k <= 0) break;
        std::string token = out.substr(size_t(i), size_t(k));
        // Codes and braces are copied unchanged, since decoding them here would hide them from
        // walk. Plain tokens are decoded in place, and a result that is not positive means that
        // the buffer's own length is used.
        if (token[0] != '\\' && token[0] != '{' && token[0] != '}') {
            std::vector<char> buf(token.begin(), token.end());
            buf.push_back(0);
            const int32_t m = acd_DecodeTextEscapes(buf.data(), k, nullptr, 1, charset, font);
            token.assign(buf.data(), size_t(m > 0 ? m : int32_t(strlen(buf.data()))));
        }
        decoded += token;
        i += k;
    }
    return decoded;
}

// A layout at its insertion point with the element's formatting.
void setUp(Layout& L, const EEL_TextParms* block, const MPL_Map* map, double rectWidth, uint8_t charset,
           double charWidth, double height, double styleWidth, double heightScale, uint16_t version) {
    L.block = *block;
    L.map = map;
    // 0 stands for no wrapping throughout the layout, so a negative or non-finite width becomes 0.
    L.rectWidth = rectWidth > 0 && isfinite(rectWidth) ? rectWidth : 0;
    L.styleWidth = styleWidth != 0 ? styleWidth : 1.0;
    L.heightScale = heightScale;
    L.version = version;
    L.baseHeight = height;
    L.lineHeight = height;
    initialFormat(L, block, charset, charWidth, height);
}

} // namespace

extern "C" {

int32_t acd_MTextTokenLength(const char* text, int32_t remaining, uint8_t charset, uint8_t* outCharset) {
    if (!text) return 0;
    return tokenLength(text, remaining, charset, outCharset, versionCode());
}

double acd_EmitMText(const EEL_TextParms* block, const MPL_Map* map, double rectWidth, uint8_t charset,
                     const char* text, int32_t length, double x, double y, double charWidth, double height,
                     double rotation, double escapement, double styleWidth, double heightScale,
                     double spacingFactor, int32_t space, const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer) {
    // Returns the width of the first line with its trailing spaces, 0 when there is nothing to
    // draw and -1 when memory runs out.
    if (!block || !text || length <= 0) return 0;
    // A reference width of at most a tenth of the text height is taken as none: 0.2 at a height of
    // 2.5 gives 0.08. Otherwise nearly every word would get its own line.
    if (rectWidth != 0 && height != 0 && rectWidth / height <= 0.1) rectWidth = 0;
    const uint16_t version = versionCode();
    const std::string prepared = prepareText(text, length, charset, version, block->fontName);
    if (prepared.empty()) return 0;
    auto* L = new (std::nothrow) Layout;
    if (!L) return -1;
    setUp(*L, block, map, rectWidth, charset, charWidth, height, styleWidth, heightScale, version);
    L->x0 = x, L->y0 = y;
    L->rotation = rotation;
    L->escapement = escapement;
    L->spacing = spacingFactor > 0 ? spacingFactor : 1.0;
    L->space = space;
    L->layer = layer;
    L->insertLayer = insertLayer;
    const int32_t just = int32_t(block->textFlags & 0x7F);
    L->hcode = just & 7;
    if (L->hcode > 2) L->hcode = 0;
    const char* p = prepared.c_str();
    const int32_t n = int32_t(prepared.size());
    // Vertical attachment: a bottom or middle text moves up by its height (or half of it).
    const int32_t vcode = just & 0x18;
    if (vcode == 8 || vcode == 16) {
        // A full dry walk finds the total height: with v at -29 after the last line break and a
        // last line of 10 it is 39, and the insertion point moves up by 39 or 19.5. The move
        // follows the text's own up direction, so it also holds for rotated text.
        Layout dry = *L;
        dry.hcode = 0;
        walk(dry, p, n);
        const double total = -dry.v + dry.lineHeight;
        const double d = vcode == 8 ? total : total / 2;
        L->y0 += cos(rotation) * d;
        L->x0 -= sin(rotation) * d;
    }
    // The measure pass from the start, trailing spaces counted, is the answer.
    const double width = lineWidth(*L, p, n, false);
    L->draw = true;
    walk(*L, p, n);
    const bool failed = L->failed;
    delete L;
    return failed ? -1 : width;
}

double acd_MTextMeasure(const AcdMTextState* state, const EEL_TextParms* block, const MPL_Map* map, uint8_t charset,
                        const char* text, int32_t length, int32_t fromStart, int32_t trimTrailing) {
    if (!block || !text || length <= 0) return 0;
    auto* L = new (std::nothrow) Layout;
    if (!L) return -1;
    // Positive sizes in the state take precedence over the block's, so a caller can measure in the
    // middle of a formatted text. The text is walked as given, without the preparation that
    // acd_EmitMText applies.
    const double height = state && state->height > 0 ? state->height : block->height.value;
    const double charWidth = state && state->charWidth > 0 ? state->charWidth : block->width.value;
    double rectWidth = state ? state->rectWidth : 0;
    if (rectWidth != 0 && height != 0 && rectWidth / height <= 0.1) rectWidth = 0;
    setUp(*L, block, map, rectWidth, charset, charWidth, height, state && state->styleWidth != 0 ? state->styleWidth : 1.0,
          state && state->heightScale != 0 ? state->heightScale : 1.0, versionCode());
    // Resumes on a partly filled line, so wrapping sees the width already used. The result is
    // still only the width added from there.
    if (state && !fromStart && state->usedWidth > 0 && isfinite(state->usedWidth)) {
        L->usedWidth = state->usedWidth;
        L->u = state->usedWidth;
    }
    const double width = lineWidth(*L, text, length, trimTrailing != 0);
    delete L;
    return width;
}

int32_t acd_MTextIsBlank(const char* text) {
    if (!text) return 1;
    const int32_t n = int32_t(strlen(text));
    const uint16_t version = versionCode();
    int32_t i = 0;
    bool pendingMark = false;   // \f, \L or \O: blank only when nothing drawable follows
    while (i < n) {
        const int32_t k = tokenLength(text + i, n - i, 36, nullptr, version);
        if (k <= 0) break;
        const char* t = text + i;
        i += k;
        const char c = t[0];
        if (c == '\n' || c == '\r' || c == '{' || c == '}') continue;
        if (c == '\t') {
            if (version == 8) continue;
            continue;   // white space either way
        }
        if (c != '\\' || k < 2) {
            // Runs of white space do not make a text visible; the first other character does.
            for (int32_t j = 0; j < k; ++j)
                if (!isspace(uint8_t(t[j]))) return 0;
            continue;
        }
        switch (t[1]) {
        case 'A': case 'C': case 'F': case 'H': case 'P': case 'Q': case 'T': case 'W': case 'l': case 'o': case '~':
            continue;
        // Matches walk: outside version 8 this code draws the letter p, so the text is not blank.
        case 'p':
            if (version == 8) continue;
            return 0;
        case 'f': case 'L': case 'O': pendingMark = true; continue;
        case 'S':
            // A stack with only spaces and separators in it shows no characters and counts as
            // blank.
            for (int32_t j = 2; j < k; ++j)
                if (!isspace(uint8_t(t[j])) && t[j] != '/' && t[j] != '^' && t[j] != ';') return 0;
            continue;
        default: return 0;
        }
    }
    (void)pendingMark;
    return 1;
}

int32_t acd_DrawMTextBackground(AcdEntityHeader* h, AcdTextBody* b, const MPL_Map* map, int32_t space,
                                const AcdLayerSlot* layer, const AcdLayerSlot* insertLayer) {
    (void)map;
    AcdDriverState& s = acd::State();
    // The margin grows with the text height: a scale of 1.5 at height 2 gives 1. For a box 10 wide
    // and 4 high inserted at (0, 0), the corners run from (-1, 1) to (11, -5), the insertion point
    // being the top left of the text.
    const double d = b->backgroundScale * b->height - b->height, W = b->rectWidth, H = b->rectHeight;
    const double z = b->insert[2] + h->elevation;
    const double corners[4][2] = {{b->insert[0] - d, b->insert[1] + d},
                                  {b->insert[0] - d, b->insert[1] - d - H},
                                  {b->insert[0] + d + W, b->insert[1] - d - H},
                                  {b->insert[0] + d + W, b->insert[1] + d}};
    AcdViewContext* contexts[64];
    const int32_t n = acd_EntityContexts(space, contexts, 64);
    for (int32_t i = 0; i < n; ++i) {
        AcdViewContext* c = contexts[i];
        if (acd_IsLayerHidden(s.modelContext, layer, insertLayer) || acd_IsLayerHidden(c, layer, insertLayer)) continue;
        EEL_OBJECT* e = EEL_AllocObject(EEL_CLASS_POLYGON);
        if (!e) return -1;
        auto* pts = static_cast<EEL_POINT*>(RMM_Alloc(4 * sizeof(EEL_POINT), 1));
        if (!pts) {
            EEL_DestroyObject(e);
            return -1;
        }
        for (int k = 0; k < 4; ++k) pts[k] = acd_PointToWork(c, corners[k][0], corners[k][1], z);
        EEL_POLYGON& g = e->u.polygon;
        // From here the points belong to the element and go with it when it is destroyed; before
        // this line they have no owner.
        g.points = pts;
        g.pointCount = 4;
        g.area.width.unit = 0;
        g.area.width.value = 0;
        g.area.lineStyle = 0;
        const uint32_t colour = acd_ResolveColour(h->colour, layer, s.currentInsert, s.blockColour, s.targetLayer);
        g.area.lineColour = g.area.fillColour = colour;
        g.area.areaFlags = (g.area.areaFlags & ~0xFFFu) | 1u;
        g.curveFlags = (g.curveFlags & ~0xEu) | 1u;
        g.penNumber = uint16_t(acd_ResolveColourNumber(h->colour, layer, s.blockColour));
        g.dashScale = 1.0;
        // The box has to exist before it is clipped to the view below.
        EGF_CalcPolygonMer(e, acd::TargetMap());
        acd_SetElementAttribute(e, layer, insertLayer);
        if (c->clipRect) EEL_ClipMer(e, VXLPARAM(c->clipRect));
        if (acd_AppendElement(c->targetList, e, acd::TargetMap()) != 0) EEL_DestroyObject(e);
    }
    return 0;
}

int32_t acd_ConvertMText(AcdEntityHeader* h, AcdTextBody* b, int32_t* colourWord, int32_t space) {
    AcdDriverState& s = acd::State();
    // Empty and blank texts leave before the element set is opened, so they produce neither a set
    // nor a background.
    if (!b->mtext || b->mtextLength == 0) return 0;
    if (acd_MTextIsBlank(b->mtext)) return 0;
    const AcdLayerSlot* layer = acd::LayerOf(h);
    EEL_TextParms resolved;
    const EEL_TextParms* style = acd_ResolveStyleFont(b->styleIndex, &resolved);
    // A copy, so that the entity's own settings do not alter the style, which is still read below
    // for the natural width.
    EEL_TextParms block = *style;
    const int32_t colour = colourWord ? colourWord[0] : h->colour;
    block.penNumber = uint16_t(acd_ResolveColourNumber(colour, layer, s.blockColour) & 0xFF);
    block.colour = acd_ResolveColour(colour, layer, s.currentInsert, s.blockColour, s.targetLayer);
    block.dashScale = h->linetypeScale;
    const int32_t just = acd_MapTextJustification(b->hJustify, b->vJustify, 1);
    // Bits 0 to 6 carry the justification that acd_EmitMText splits up, bits 7 to 9 the mirroring
    // that runElement passes on to every run.
    block.textFlags = (block.textFlags & ~0x3FFu) | uint32_t(just & 0x7F) |
                      (uint32_t(acd_TextMirrorFlags(b->generationFlags)) << 7);
    block.slant = -int32_t(acd_RadiansToTenths(b->oblique));
    const double blockHeight = style->height.value != 0 ? style->height.value : 20.0;
    double natural = style->width.value;
    acd_NaturalFontWidth(style, &natural);
    // Scales the style's natural width to the entity's height: height 5 against a style height of
    // 20 with a natural width of 12 and a factor of 1 gives 3.
    const double charWidth = b->height / blockHeight * natural * b->widthFactor;
    double styleWidth = 1.0;
    if (b->styleIndex >= 0 && b->styleIndex < s.textStyleCount && s.textStyles)
        styleWidth = s.textStyles[b->styleIndex].widthFactor != 0 ? s.textStyles[b->styleIndex].widthFactor : 1.0;
    acd::EntitySet set;
    if (!acd::OpenEntitySet(h, set)) return ACD_ERR_NO_MEMORY;
    // The background goes in before the text so that the text is added after it and is not
    // covered.
    if (b->backgroundFill) acd_DrawMTextBackground(h, b, acd::TargetMap(), space, layer, s.currentInsert);
    double rotation = b->rotation, escapement = 0;
    const AcdTextStyle* st = b->styleIndex >= 0 && b->styleIndex < s.textStyleCount && s.textStyles
                                 ? &s.textStyles[b->styleIndex]
                                 : nullptr;
    // Vertical text is laid out along a line turned by 270 degrees, 4.712 in radians, while the
    // escapement of 900 is passed on with each run.
    if ((st && st->flags == 4) || b->direction == 3 || b->direction == 4) rotation += 4.7123889801, escapement = 900;
    acd_EmitMText(&block, acd::TargetMap(), b->rectWidth, block.charset, b->mtext, int32_t(b->mtextLength),
                  b->insert[0], b->insert[1], charWidth, b->height, rotation, escapement, styleWidth, 1.0,
                  b->spacingFactor, space, layer, s.currentInsert);
    acd::CloseEntitySet(h, set);
    const auto* f = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (f && (f->cadEntityIndexing & 0x22))
        acd_EmitTagElement(2, b->mtext, b->insert[0], b->insert[1], b->insert[2], h->extrusion, space, layer);
    return 0;
}

} // extern "C"

namespace acd {

bool OpenEntitySet(AcdEntityHeader* h, EntitySet& out) {
    AcdDriverState& s = acd::State();
    // The list moves from the header to the set for as long as the set is open, and returns to the
    // header at once if the set cannot be started. Each successful call needs one CloseEntitySet,
    // or the header stays without its list.
    out.eed = h->eedList;
    h->eedList = nullptr;
    out.set = acd_BeginElementSet(&s);
    if (!out.set) h->eedList = out.eed;
    return out.set != nullptr;
}

void CloseEntitySet(AcdEntityHeader* h, EntitySet& set) {
    AcdDriverState& s = acd::State();
    // The set is ended before its buffer is freed, and the header gets its list back last, as it
    // was before OpenEntitySet. Clearing the pointer leaves no reference to the freed buffer.
    acd_EndElementSet(set.set, set.eed, &s);
    acd_FreeRecordBuffer(set.set);
    set.set = nullptr;
    h->eedList = set.eed;
}

} // namespace acd
