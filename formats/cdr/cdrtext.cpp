// Texts: the character size, the walk over the control codes, runs of plain characters put
// as text elements in the Cadra fonts, the pen moved by the font library's width of each run,
// Kanji runs in Shift-JIS, framed runs and the small line drawings inside texts.
#include "cdr.h"

#include "vx/fnt.h"
#include "vx/mpl.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace cdrtext_ {

// The buffer in Text holds one byte more than this, so cdr_FlushTextRun can still put a
// terminating zero after a full run of 254 bytes.
constexpr int kRunRoom = 254;

// Working state of one text, zeroed by cdr_DrawText. The pen and the start and saved positions are
// in the primitive's coordinates with y growing downwards, and cdr_Work converts them on output.
// h, c and aspect come from the primitive. Size derives from them H and W, the character height
// and width, L, the line pitch, and P, which feeds the character spacing. line counts lines from
// the start position, and step is the current size factor, 1.0 for normal text.
struct Text {
    CdrPrimitive* p;
    double penX, penY, startX, startY, savedX, savedY, saved2X, saved2Y;
    double angle, aspect, h, c;
    double H, W, L, P;
    double line, step;
    char run[kRunRoom + 1];
    int length;
    int kanji, frame, framePending;
    int font;
    double runStart;
};

double Dbl(const CdrPrimitive* p, const float* f, const double* d, int k) { return p->h.precision ? d[k] : double(f[k]); }

// The view rotation is added under the same flag test that cdr_TransformPoint uses for positions,
// so a text whose points skip the view transform skips its rotation too.
double TurnOf(CdrReader* r, const Text& t) {
    double a = t.angle;
    if (!(r->s.entity.flagsA & kFlagA4)) a += cdr_ViewRotation(r);
    return a;
}

// The run's width comes back in unit 7, is converted to the file's unit and then multiplied by
// baseScale / scale, which undoes the factor R that Size put into W. A converted width of 2.0 with
// baseScale 1 and scale 2 moves the pen by 1.0. If the font can't be created or measured, the pen
// stays where it is.
void cdr_AdvancePen(CdrReader* r, Text& t, EEL_TextParms& parms) {
    FontSpec spec{};
    EGF_SetupSelAttr(&parms, nullptr, r->map, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return;
    float width = 0;
    if (FNT_FontGetStringWidth(font, t.run, t.length, t.kanji ? 128 : 1, &width) == 0) {
        MPL_Meas src{7, double(width)}, dst{r->s.hdr.unitCode ? r->s.hdr.unitCode : 1, 0};
        MPL_XlatMEAStoMEAS(&src, &dst, r->map);
        double w = dst.value;
        if (r->s.hdr.unitCode == 0) w /= r->s.hdr.unitFactor;
        if (r->s.scale != 0) w *= double(r->s.baseScale) / double(r->s.scale);
        const double a = TurnOf(r, t);
        t.penX += w * std::cos(a);
        // Subtracted because y grows downwards: a text turned by a quarter turn climbs, so its
        // penY gets smaller.
        t.penY -= w * std::sin(a);
    }
    FNT_FontDestroy(font);
}

// Builds the scratch text element from the run, puts it on the layer and moves the pen past it.
// The caller must have set the terminating zero, since the frame code searches the run as a
// string. When an allocation fails, the run is dropped and the pen doesn't move.
void PutRun(CdrReader* r, Text& t) {
    if (t.length == 0) return;
    EEL_OBJECT* e = cdr_Scratch(r, EEL_TYPE_TEXT);
    if (!e) return;
    EEL_TEXT& x = e->u.text;
    x.text = static_cast<char*>(cdr_Alloc(size_t(t.length) + 1, 1, "cdrtext", __LINE__));
    if (!x.text) return;
    memcpy(x.text, t.run, size_t(t.length));
    // Type 6 is the text with its own direction block. Other texts get font 0 and no angle, slant
    // or spacing.
    const bool placed = t.p->h.type == 6;
    if (t.font > 19) t.font = 0;
    snprintf(x.parms.fontName, sizeof x.parms.fontName, "Cadra Font %d%s", placed ? t.font : 0, t.kanji ? " - Kanji" : "");
    if (t.kanji) x.parms.charset = 128;
    x.parms.colour = cdr_CurrentColour(r);
    // Clears bits 0 to 2 and 4 to 6, then sets bit 3; the higher flags stay as they were.
    x.parms.textFlags = (x.parms.textFlags & ~0x77u) | 8u;
    x.anchor = {cdr_Work(r, t.penX), cdr_Work(r, t.penY)};
    double H = t.H, W = t.W;
    uint32_t unit = uint32_t(r->s.hdr.unitCode);
    // With unit code 0 the sizes are divided by the header's factor and given in unit 1, as
    // cdr_AdvancePen does for the width.
    if (unit == 0) unit = 1, H /= r->s.hdr.unitFactor, W /= r->s.hdr.unitFactor;
    x.parms.height = EEL_MEAS{unit, 0, H};
    x.parms.width = EEL_MEAS{unit, 0, W};
    if (placed) {
        // Radians become tenths of a degree, so a quarter turn gives about 900.
        x.parms.angle = cdr_Saturate(TurnOf(r, t) * 57.29577951654374 * 10.0);
        if (r->s.overrideFlag[0]) x.parms.slant = cdr_Saturate(-10.0 * r->s.overrideValue[0]);
        if (r->s.spacingSet) x.parms.extra1 = EEL_MEAS{unit, 0, r->s.overrideValue[3]};
    }
    // Must come before the frame, which starts from the mer box computed here.
    EGF_CalcTextMer(e, r->map);
    EEL_SetObjectFlags(e, EEL_SETF_VIS);
    if (t.frame) {
        // The run's box widened by a quarter of the default text width (and height unless the
        // run holds "|").
        const int32_t dx = cdr_Work(r, r->s.hdr.settingsSize[1] / 4), dy = strchr(t.run, '|') ? 0 : cdr_Work(r, r->s.hdr.settingsSize[0] / 4);
        // A face without outlines (or an empty one) frames the element's own box.
        int32_t box[4] = {x.mer.x1, x.mer.x2, x.mer.y1, x.mer.y2};
        // The result isn't checked: on failure cdr_TextOutlineBox leaves box alone, and the mer
        // values loaded above remain in use.
        cdr_TextOutlineBox(r, e, box);
        box[0] = cdr_Saturate(double(box[0]) - dx), box[1] = cdr_Saturate(double(box[1]) + dx);
        box[2] = cdr_Saturate(double(box[2]) - dy), box[3] = cdr_Saturate(double(box[3]) + dy);
        cdr_PutOutlineBox(r, box);
        // Cleared so that the next run isn't framed as well.
        t.frame = 0;
    }
    // Taken before the pen advances, so a later line break at a reduced size is measured from the
    // start of this run, not from its end.
    if (!placed) t.savedX = t.penX, t.savedY = t.penY;
    cdr_AdvancePen(r, t, x.parms);
    // A null element makes cdr_PutElement take the scratch object filled above.
    cdr_PutElement(r, nullptr, 0);
}

// Both entries share PutRun, which tells the two kinds of text apart by the primitive's type.
void cdr_PutTextRun(CdrReader* r, Text& t) { PutRun(r, t); }
void cdr_PutRotatedTextRun(CdrReader* r, Text& t) { PutRun(r, t); }

// Control codes call this before they change size, position or font, so the characters gathered so
// far go out with the values they were read under. An empty run puts nothing.
void cdr_FlushTextRun(CdrReader* r, Text& t) {
    if (t.length > 0) {
        // Kept for the single-byte case in cdr_DrawText, which needs the width of the run just
        // put.
        t.runStart = t.penX;
        t.run[t.length] = 0;
        if (t.p->h.type == 6) cdr_PutRotatedTextRun(r, t);
        else cdr_PutTextRun(r, t);
    }
    t.length = 0;
}

// The pen must be set before this call, because the start and saved positions are copied from it.
void cdr_BeginText(Text& t) {
    t.line = 0, t.step = 1.0;
    t.length = 0, t.frame = t.framePending = 0, t.runStart = 0;
    t.saved2X = t.saved2Y = 0;
    t.startX = t.savedX = t.penX, t.startY = t.savedY = t.penY;
}

// Code 0x88: the pen moves by (dx, dy) along the text's direction block, y taken upwards.
void cdr_MovePen(CdrReader* r, Text& t, double dx, double dy) {
    const CdrPrimitive* p = t.p;
    const CdrViewTransform& v = r->s.view;
    const double place = v.isDouble ? v.placeScale : double(v.placeScalef);
    // Offsets in the code are unscaled, so a nested or scaled view has to scale them here, while
    // the pen itself was already placed by the view.
    if (r->s.nestingFlag == 1 || place != 1.0) {
        const double k = v.isDouble ? v.scaled : double(v.scalef);
        dx *= k, dy *= k;
    }
    const double a = Dbl(p, p->mf, p->md, 0), bb = Dbl(p, p->mf, p->md, 1), c = Dbl(p, p->mf, p->md, 3);
    const double d = p->h.precision ? std::fabs(p->md[4]) : std::fabs(t.aspect);
    // The pen is turned to y upwards for the sum and back afterwards. With an unturned block of
    // unit size, step 0.5 and an offset of (2, 1), penX grows by 1 and penY falls by 0.5.
    t.penY = -t.penY;
    t.penX += (std::fabs(a) * dx + bb * dy) * t.step;
    t.penY += (c * dx + d * dy) * t.step;
    t.penY = -t.penY;
}

void Append(CdrReader* r, Text& t, char ch) {
    // A run of plain characters longer than the buffer goes out in pieces.
    if (t.length >= kRunRoom) cdr_FlushTextRun(r, t);
    t.run[t.length++] = ch;
}

// At normal size the position is computed from the text's start and the line count, so run widths
// don't build up an error. With L = 3, line = 2 and no rotation, penY becomes startY + 6. At
// another step it is a fraction of L below the saved position.
void cdr_NewLine(CdrReader* r, Text& t) {
    const double a = TurnOf(r, t);
    double L = t.L;
    if (r->s.nestingFlag == 1) L *= r->s.view.isDouble ? r->s.view.scaled : double(r->s.view.scalef);
    if (t.step == 1.0) {
        t.penX = t.startX + std::sin(a) * t.line * L;
        t.penY = t.startY + std::cos(a) * t.line * L;
    } else {
        // Brings the step into the range above 0 up to 1: 0.75 stays, 1.5 gives 0.5 and 2 gives 1.
        double f = t.step;
        while (f > 1.0) f -= 1.0;
        t.penX = t.savedX + std::sin(a) * f * L;
        t.penY = t.savedY + std::cos(a) * f * L;
    }
}

// Picks one of three size rules: attribute bit 8, an overridden width, or sizes from the primitive
// alone. H and W come out multiplied by R for output, while L stays in pen units. overrideValue[3]
// is read as a factor and then overwritten with the finished spacing, so this must run once per
// loaded value.
void Size(CdrReader* r, Text& t) {
    CdrState& s = r->s;
    const double R = s.baseScale != 0 ? double(s.scale) / double(s.baseScale) : 1.0;
    const CdrFileHeader& hd = s.hdr;
    const int lf = t.p->h.attr[0];
    if (lf & 8) {
        if (lf & 4) {
            t.H = hd.textSize[1] * 1.5, t.W = hd.textSizeScaled[1] * 1.5;
        } else {
            if (s.overrideFlag[1]) t.H = s.overrideValue[1] * 1.5;
            else if (std::fabs(t.h - 0.234) < 0.01) t.H = R * t.aspect * t.h;
            else t.H = hd.textSize[0] * 1.5;
            t.W = s.overrideFlag[2] ? s.overrideValue[2] * 1.5 : t.H * 0.7326;
        }
        t.L = R * t.h * t.aspect;
        t.P = R * t.c * t.aspect;
        // Characters taller than the line pitch shrink to it with their proportions kept: H 3, W
        // 2.1 and L 2 give H 2 and W 1.4.
        if (t.L < t.H && t.H != 0) t.W = t.W * t.L / t.H, t.H = t.L;
        // Back to pen units, since cdr_NewLine adds L to the pen; the comparison above needed it
        // scaled.
        t.L /= R;
        s.spacingSet = 1;
        s.overrideValue[3] = float(s.overrideFlag[3] ? R * s.overrideValue[3] * t.aspect * 1.1 - t.W : t.P * 1.1 - t.W);
    } else if (s.overrideFlag[2]) {
        double width = s.overrideValue[2];
        const CdrViewTransform& v = s.view;
        const double place = v.isDouble ? v.placeScale : double(v.placeScalef);
        if (place != 1.0) width *= v.isDouble ? v.scaled : place;
        const double H0 = s.overrideFlag[1] ? s.overrideValue[1] : t.aspect * 0.156;
        t.W = R * width * 1.5, t.H = R * H0 * 1.5, t.P = t.c * t.aspect, t.L = t.h * t.aspect;
        if (s.overrideFlag[3]) {
            s.spacingSet = 1;
            const double Z = R * s.overrideValue[3] * t.aspect;
            if (Z > 10 * t.W && Z < t.H) t.W = Z;
            s.overrideValue[3] = float(Z * 1.1 - t.W);
        } else if (s.kind24) {
            s.spacingSet = 1;
            s.overrideValue[3] = float(t.P * 1.1 - t.W);
        }
    } else {
        t.H = t.h * t.aspect, t.W = t.H * 0.7326, t.P = t.c * t.aspect, t.L = t.H;
        // Limits the height to 1.5 times P. For H 3 and P 1 this gives H 1.5 and W 1.0989, while L
        // keeps the unlimited 3.
        if (1.5 * t.P < t.H) t.H = 1.5 * t.P, t.W = t.H * 0.7326;
        t.H *= R, t.W *= R, t.P *= R;
        s.spacingSet = 1;
        s.overrideValue[3] = float(t.P * 1.1 - t.W);
    }
}

float Real32(CdrReader* r, const uint8_t* b) {
    float v = 0;
    cdr_ReadReal32(r, b, &v);
    return v;
}

// Reads n lines of 16 bytes, four 32-bit reals x1, y1, x2, y2 relative to the pen. The caller must
// have checked that 16 * n bytes are there. The y values are negated to match the pen's downward
// y.
void cdr_DrawTextLines(CdrReader* r, Text& t, const uint8_t* b, int n) {
    const CdrPrimitive* p = t.p;
    const double a = Dbl(p, p->mf, p->md, 0), bb = Dbl(p, p->mf, p->md, 1), c = Dbl(p, p->mf, p->md, 3), d = Dbl(p, p->mf, p->md, 4);
    for (int i = 0; i < n; ++i, b += 16) {
        double x[2] = {Real32(r, b), Real32(r, b + 8)}, y[2] = {-Real32(r, b + 4), -Real32(r, b + 12)};
        EEL_POINT q[2];
        for (int k = 0; k < 2; ++k) {
            double X, Y;
            if (p->h.precision || t.angle != 0) {
                if (t.angle != 0) X = (a * x[k] + c * y[k]) * t.step + t.penX, Y = (bb * x[k] + d * y[k]) * t.step + t.penY;
                else X = (a * x[k] + bb * y[k]) * t.step + t.penX, Y = (c * x[k] + d * y[k]) * t.step + t.penY;
            } else {
                X = a * x[k] + bb * t.step * y[k] + t.penX, Y = c * t.step * x[k] + d * y[k] + t.penY;
                // With a position remembered by sub-code 5 or 11, the line runs from that x to
                // just before the pen, whatever x values were read.
                if (t.saved2X != 0) X = k == 0 ? t.saved2X : t.penX - 0.025 * a;
            }
            q[k] = {cdr_Work(r, X), cdr_Work(r, Y)};
        }
        EEL_OBJECT* e = EEL_AllocObject(EEL_TYPE_LINE);
        if (!e) return;
        e->u.line.start = q[0];
        e->u.line.end = q[1];
        e->u.line.line.colour = cdr_CurrentColour(r);
        EEL_SetObjectFlags(e, EEL_SETF_VIS);
        // The 1 makes cdr_PutElement use this element instead of the scratch object; it stays ours
        // and is destroyed below.
        cdr_PutElement(r, e, 1);
        EEL_DestroyObject(e);
    }
}

}  // namespace cdrtext_

namespace {

// Starts inside out, so a box that met no point still has x1 > x2, which cdr_TextOutlineBox takes
// as an empty outline.
struct OutlineBox {
    int64_t x1 = INT64_MAX, x2 = INT64_MIN, y1 = INT64_MAX, y2 = INT64_MIN;
};

// May be called several times for one string; the box in context grows over the calls. The points
// are x, y pairs.
int32_t WidenByOutline(void* context, const int32_t* points, int32_t pointCount, const int32_t*, int32_t) {
    auto& b = *static_cast<OutlineBox*>(context);
    for (int32_t i = 0; points && i < pointCount; ++i) {
        b.x1 = std::min<int64_t>(b.x1, points[2 * i]), b.x2 = std::max<int64_t>(b.x2, points[2 * i]);
        b.y1 = std::min<int64_t>(b.y1, points[2 * i + 1]), b.y2 = std::max<int64_t>(b.y2, points[2 * i + 1]);
    }
    return 0;
}

}  // namespace

// Box order is x1, x2, y1, y2. It is written only on success, so callers can preload it with a
// fallback.
int32_t cdr_TextOutlineBox(CdrReader* r, const EEL_OBJECT* e, int32_t box[4]) {
    if (!e || e->type != EEL_TYPE_TEXT || !e->u.text.text || !r->map || MPL_GetXres(r->map) <= 0) return -1;
    const EEL_TEXT& x = e->u.text;
    EEL_TextParms parms = x.parms;
    FontSpec spec{};
    EGF_SetupSelAttr(&parms, nullptr, r->map, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return -1;
    OutlineBox b;
    const double res = double(MPL_GetXres(r->map));
    FNT_GetStringOutline(font, res, x.anchor.x, x.anchor.y, x.text, int32_t(strlen(x.text)), x.parms.charset, WidenByOutline, &b);
    FNT_FontDestroy(font);
    if (b.x1 > b.x2 || b.y1 > b.y2) return -1;
    box[0] = int32_t(b.x1), box[1] = int32_t(b.x2), box[2] = int32_t(b.y1), box[3] = int32_t(b.y2);
    return 0;
}

// Turns a pair of JIS bytes into Shift-JIS, or returns 0 for a pair outside the ranges. A first
// byte of 0x20 means that the second is a plain ASCII character, returned as one byte. 0x30 0x21
// gives 136 and 33 + 125 + 1 = 159, that is 0x889F.
int32_t cdr_ShiftJis(int32_t b1, int32_t b2) {
    if (b1 == 0x20) return b2 >= 0x20 && b2 < 127 ? b2 : 0;
    if (b1 < 0x21 || b1 > 0x7F || b2 < 0x21 || b2 > 0x7F) return 0;
    int32_t s1 = (b1 - 33) / 2 + 129;
    // Skips 0xA0 to 0xDF, which Shift-JIS uses for single-byte katakana: first byte 0x5F gives
    // 160, moved to 0xE0.
    if (s1 >= 160) s1 += 64;
    int32_t s2 = ((b1 & 1) ? b2 + 31 : b2 + 125) % 256;
    // 0x7F isn't a valid second byte, so values from there on move up by one.
    if (s2 >= 127) s2 += 1;
    return (s1 << 8) | (s2 & 0xFF);
}

int32_t cdr_DrawText(CdrReader* r, CdrPrimitive* p) {
    using namespace cdrtext_;
    if (!p || !p->block) return -1;
    Text t{};
    t.p = p;
    t.penX = cdr_X(p, 0), t.penY = cdr_Y(p, 0);
    t.aspect = Dbl(p, p->tf, p->td, 1);
    t.c = Dbl(p, p->tf, p->td, 2);
    t.h = Dbl(p, p->tf, p->td, 3);
    t.angle = p->h.type == 6 ? std::atan2(Dbl(p, p->mf, p->md, 3), Dbl(p, p->mf, p->md, 0)) : 0.0;
    t.font = p->h.type == 6 ? p->bytes[0] : 0;
    cdr_BeginText(t);
    Size(r, t);
    const double R = r->s.baseScale != 0 ? double(r->s.scale) / double(r->s.baseScale) : 1.0;
    // Half a character height in pen units: H carries the factor scale / baseScale, and this takes
    // it out again.
    const double half = r->s.scale != 0 ? 0.5 * r->s.baseScale / double(r->s.scale) : 0.5;
    const uint8_t* b = static_cast<const uint8_t*>(p->block);
    const uint32_t n = p->count;
    uint32_t i = 0;
    // True if k bytes, counted from the code byte itself, lie within the block. Codes with
    // operands test it before reading them.
    auto need = [&](uint32_t k) { return i + k <= n; };
    bool single = false;
    while (i < n && b[i] != 0) {
        const uint8_t ch = b[i];
        // In Kanji mode several control codes occupy two bytes, and this skips the second.
        const uint32_t more = t.kanji ? 1 : 0;
        switch (ch) {
        case 0x0A:
            cdr_FlushTextRun(r, t);
            t.line += t.step;
            cdr_NewLine(r, t);
            // Reduced-size breaks are measured from the saved position, so they must not count as
            // lines from the start.
            if (t.step < 1.0) t.line -= t.step;
            i += t.kanji ? 2 : 1;
            continue;
        // Opens a framed run; 0x19 closes it and puts the run with its box. Without an open frame,
        // 0x19 counts as a space.
        case 0x14: cdr_FlushTextRun(r, t), t.framePending = 1, ++i; continue;
        case 0x19:
            if (!t.framePending) Append(r, t, ' ');
            else t.framePending = 0, t.frame = 1, cdr_FlushTextRun(r, t);
            ++i;
            continue;
        case 0x81: case 0x82:
            t.framePending = 0;
            cdr_FlushTextRun(r, t);
            // 0x81 lowers the pen by half a character height and 0x82 raises it.
            t.penY += (ch == 0x81 ? 1 : -1) * t.H * half;
            i += 1 + more;
            continue;
        case 0x83: cdr_FlushTextRun(r, t), i += 1 + more; continue;
        case 0x84: case 0x85: case 0x86: case 0x87:
            cdr_FlushTextRun(r, t);
            if (!need(5)) return 0;
            if (ch == 0x84) r->s.overrideValue[3] = float(R * Real32(r, b + i + 1) * t.aspect * 1.1 - t.W), r->s.spacingSet = 1;
            if (ch == 0x85) t.h = Real32(r, b + i + 1);
            i += 5;
            continue;
        case 0x88: {
            t.framePending = 0;
            cdr_FlushTextRun(r, t);
            if (!need(9)) return 0;
            cdr_MovePen(r, t, Real32(r, b + i + 1), Real32(r, b + i + 5));
            i += 9;
            continue;
        }
        case 0x8A: cdr_FlushTextRun(r, t), t.line += 0.5, cdr_NewLine(r, t), i += 1 + more; continue;
        case 0x8B: case 0x8C: {
            cdr_FlushTextRun(r, t);
            const double f = ch == 0x8B ? 0.5 : 2.0;
            // Halving and doubling are exact in binary, so 0x8B followed by 0x8C brings step back
            // to exactly 1.0, the value cdr_NewLine compares with.
            t.step *= f, t.H *= f, t.W *= f;
            if (ch == 0x8B) t.savedX = t.penX, t.savedY = t.penY;
            i += 1 + more;
            continue;
        }
        // Kanji are put a little smaller; 0x8E multiplies by the reciprocals, so W 3 becomes 2.3
        // and then 3 again.
        case 0x8D: cdr_FlushTextRun(r, t), t.kanji = 1, t.W *= 0.76666665, t.H *= 0.8333333, ++i; continue;
        case 0x8E: cdr_FlushTextRun(r, t), t.kanji = 0, t.W *= 1.3043479, t.H *= 1.2, ++i; continue;
        case 0x8F: {
            cdr_FlushTextRun(r, t);
            if (!need(2)) return 0;
            const uint8_t sub = b[i + 1];
            uint32_t used = 2;
            switch (sub) {
            case 1: case 9: t.step *= 0.75, t.H *= 0.75, t.W *= 0.75, t.savedX = t.penX, t.savedY = t.penY; break;
            case 2: case 10: t.step *= 1.3333334, t.H *= 1.3333334, t.W *= 1.3333334; break;
            case 3: case 7: case 8: used = 18; if (need(18)) cdr_DrawTextLines(r, t, b + i + 2, 1); break;
            case 6: used = 50; if (need(50)) cdr_DrawTextLines(r, t, b + i + 2, 3); break;
            case 4: used = 6; if (need(6)) t.line += Real32(r, b + i + 2), cdr_NewLine(r, t); break;
            case 5: case 11:
                // A toggle: the first code remembers the pen, the next one forgets it. Zero stands
                // for nothing remembered.
                if (t.saved2X == 0) t.saved2X = t.penX, t.saved2Y = t.penY;
                else t.saved2X = t.saved2Y = 0;
                break;
            case 12:
                used = 6;
                if (need(6)) {
                    const uint32_t f = cdr_ReadI32(r, b + i + 2);
                    if (f >= 1 && f <= 18) t.font = int(f);
                }
                break;
            default: break;
            }
            // Also advances when operands were cut off; i is then past n and the loop ends.
            i += used;
            continue;
        }
        default: break;
        }
        if (!t.kanji) {
            Append(r, t, char(ch));
            ++i;
            continue;
        }
        // Within Kanji, a space announces one single-byte character. The run is flushed first, as
        // that character goes out in another font and size.
        if (ch == ' ' && !single) {
            cdr_FlushTextRun(r, t);
            single = true;
            ++i;
            continue;
        }
        if (single) {
            // One byte alone, out of Kanji, then back into it.
            single = false;
            Append(r, t, char(ch));
            t.kanji = 0, t.W *= 1.3157895, t.H *= 1.1111112;
            cdr_FlushTextRun(r, t);
            t.kanji = 1, t.W *= 0.76, t.H *= 0.9;
            // Adds a quarter of the width just put: a character 0.8 wide moves the pen by 1.0 in
            // all.
            t.penX += (t.penX - t.runStart) / 4;
            ++i;
            continue;
        }
        // Leaves the loop, not a switch: a lone first byte at the end is dropped and the text
        // before it is still flushed.
        if (!need(2)) break;
        const int32_t sj = cdr_ShiftJis(ch, b[i + 1]);
        if (sj > 0xFF) Append(r, t, char(sj >> 8)), Append(r, t, char(sj & 0xFF));
        else if (sj) Append(r, t, char(sj));
        i += 2;
    }
    cdr_FlushTextRun(r, t);
    return 0;
}
