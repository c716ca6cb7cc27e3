// The MI converters of texts ("TEX") and dimensions, with their lines, arcs, arrows and marks.
#include "texts.h"

#include "geometry.h"
#include "hatches.h"
#include "miread.h"
#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/mpl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Passed as the size for both writes of element text, so s.scratch and the template's own text
// buffer must each hold at least this many bytes.
constexpr int32_t kTextBytes = kMiScratchBytes;

// Case-sensitive substring test, so one font can meet several rules: "hp_i3098_c" matches its own
// name and the "_c" rule as well.
bool Has(const char* font, const char* part) { return std::strstr(font, part) != nullptr; }

// Sizes in drawing units into the element's width and height, by the text's angle.
void ScaleSize(const MiReadState& s, double degrees, double* w, double* h) {
    const EflImportInfo* m = s.drawing.mapping;
    const double fx = m ? m->xScale : 1.0, fy = m ? m->yScale : 1.0;
    // Whole degrees choose the case, so 89.6 counts as 90 and takes the exact axis formula.
    // Without a mapping both scales are 1.
    const int32_t a = mi_Saturate(std::round(degrees));
    if (a % 180 == 0) {
        *w *= fx, *h *= fy;
    } else if (a % 90 == 0) {
        // Only odd multiples of 90 get here, where the text's width runs along the drawing's y
        // axis. With scales 2 and 3, a 1 by 1 size becomes 3 wide and 2 high.
        const double nw = *w * fy, nh = *h * fx;
        *w = nw, *h = nh;
    } else {
        const double r = degrees * kMiDegree;
        const double nw = std::sqrt(std::pow(std::cos(r) * *w * fy, 2) + std::pow(*w * fx * std::sin(r), 2));
        const double nh = std::sqrt(std::pow(std::cos(r) * *h * fx, 2) + std::pow(*h * fy * std::sin(r), 2));
        *w = nw, *h = nh;
    }
}

// The width of a line in drawing units, as the element library measures it upright.
double MeasuredWidth(MiReadState& s, const EEL_OBJECT& e) {
    // A shallow copy: the text pointer is shared, while angle, anchor and rectangle change only in
    // the copy. Upright at the origin, the rectangle's x extent is the line's width.
    EEL_OBJECT m = e;
    m.u.text.parms.angle = 0;
    m.u.text.anchor = EEL_POINT{0, 0};
    EGF_CalcTextMer(&m, s.view);
    const double xf = s.drawing.mapping ? s.drawing.mapping->xScale : 1.0;
    const double w = double(m.u.text.mer.x2) - double(m.u.text.mer.x1);
    // Work units go back to drawing units: an extent of 8192 at x scale 2 gives 1. An empty
    // rectangle or a scale that is not positive gives 0.
    return xf > 0 && w > 0 ? w / (xf * 4096.0) : 0;
}

// The string's width through the font library (extended work units).
double FontWidth(MiReadState& s, EEL_OBJECT& e) {
    // The element's font, sizes and charset must be set before this call, because the font is
    // built from its text parameters. If no font can be made the width is 0, and the caller's
    // shift with it.
    FontSpec spec{};
    EGF_SetupSelAttr(&e.u.text.parms, nullptr, s.view, nullptr, &spec);
    FontObject* font = FNT_FontCreate(&spec);
    if (!font) return 0;
    float width = 0;
    const char* text = e.u.text.text;
    FNT_FontGetStringWidth(font, text, int32_t(std::strlen(text)), e.u.text.parms.charset, &width);
    FNT_FontDestroy(font);
    double factor = 1;
    if (s.view) MPL_GetResXFactor(1200, 0, s.view, &factor);
    // A mirrored text measures negative: the move is by its size.
    const double w = std::fabs(double(width)) * factor / 1440.0 * 512.0;
    return std::isfinite(w) ? w : 0;
}

// Double-byte text gets a prefixed font name and its own charset; other text leaves the charset as
// the template had it. A name too long for the field is cut.
void SetFont(EEL_OBJECT& e, const char* font, const char* text) {
    EEL_TextParms& p = e.u.text.parms;
    if (mi_IsDoubleByte(text)) {
        std::snprintf(p.fontName, sizeof p.fontName, "ME10_DBCS;%s", font);
        p.charset = 128;
    } else {
        std::snprintf(p.fontName, sizeof p.fontName, "%s", font);
    }
}

// A single-line text element of the dimension at a drawing point (instance applied here).
int32_t DimensionText(MiReadState& s, const char* value, MiPoint at, double degrees, const MiDefinition* dta,
                      double heightFactor, uint32_t colour) {
    // An empty value, no text definition or a zero height adds nothing and still counts as
    // success, so the dimension goes on being read.
    if (!value[0] || !dta) return 0;
    double h = dta->numbers[1] * heightFactor;
    // The definition holds a height and a width ratio, with ratio 0 taken as 1. Height 3.5, factor
    // 2 and ratio 0.8 give h = 7 and w = 5.6.
    double w = h * (dta->numbers[2] != 0 ? dta->numbers[2] : 1.0);
    if (h == 0) return 0;
    mi_StartTemplate(s, EEL_TYPE_TEXT);
    EEL_OBJECT& e = s.templ;
    char* text = e.u.text.text;
    std::snprintf(text, kTextBytes, "%s", value);
    mi_ConvertText(text);
    const char* font = dta->font;
    // The second font needs converted text that is double-byte and longer than one byte, so this
    // test has to follow mi_ConvertText.
    if (mi_IsDoubleByte(text) && s.version >= 2.4 && std::strlen(text) > 1 && dta->font2[0]) font = dta->font2;
    SetFont(e, font, text);
    e.u.text.parms.colour = colour;
    const int32_t tenths = mi_SnappedTenths(s, degrees);
    e.u.text.parms.angle = tenths;
    w *= s.instanceScale, h *= s.instanceScale;
    // The size is scaled by the angle after the instance's rotation, since that is the direction
    // the text takes in the drawing.
    ScaleSize(s, tenths / 10.0, &w, &h);
    e.u.text.parms.width.value = w;
    e.u.text.parms.height.value = h;
    const MiPoint p = mi_InstanceTransform(s, at.x, at.y);
    e.u.text.anchor = mi_ToWork(s, p.x, p.y);
    return mi_AddElement(s, &e);
}

}  // namespace

// Works in two passes. The first reads, converts and measures every kept line, because the anchor
// shift needs the size of the whole block; the second adds one text element per line. A record
// that cannot be opened returns 0 so the section goes on; -1 comes only from a failed add.
int32_t mi_TextRecord(MiReadState& s) {
    int32_t id = 0;
    if (mi_OpenRecord(s, EEL_TYPE_TEXT, &id, false) < 0) return 0;
    // Keeps the attributes the record's opening gave. Both passes restart from this copy, so
    // nothing set for one line reaches the next.
    const EEL_OBJECT base = s.templ;
    const int32_t anchor = readInt(s);
    // The matrix comes row by row: a, b, x0 and then c, d, y0. The column (a, c) is the direction
    // of the text's baseline.
    const double a = readNumber(s), b = readNumber(s), x0 = readNumber(s);
    const double c = readNumber(s), d = readNumber(s), y0 = readNumber(s);
    skipLines(s, 5);
    char font[EEL_FONTNAME_SIZE] = {};
    readString(s, font, sizeof font);
    if (s.version >= 2.4) readLine(s);
    readLine(s);
    // The record gives its own count of lines to pass over here.
    skipLines(s, readInt(s));
    const double widthLine = readNumber(s), heightLine = readNumber(s);
    const double slantLine = readNumber(s);
    const double spacing = readNumber(s);
    readLine(s);
    const bool markOne = s.line[0] == '1';
    const int32_t n = readInt(s);
    // Matrix.
    double angle = 0, sx = a, sy = d, ratio = 0;
    bool valid = true;
    // The matrix is split into a rotation, two scales and a shear ratio. This case has no
    // rotation: a = 1, b = 0.2, d = 1 gives angle 0, scales 1 and 1, and ratio 0.2.
    if (c == 0) {
        angle = 0, sx = a, sy = d;
        valid = d != 0;
        ratio = valid ? b / d : 0;
    } else if (a == 0) {
        // A quarter turn: a = 0, b = -1, c = 1, d = 0 gives scales 1 and 1 and no shear.
        angle = M_PI / 2, sx = c, sy = -b;
        valid = b != 0;
        ratio = valid ? -d / b : 0;
    } else {
        angle = std::atan2(c, a);
        // In the general case sx is the length of (a, c), so it is positive, and a mirroring
        // matrix shows as a negative sy.
        sx = std::cos(angle) * a + std::sin(angle) * c;
        sy = std::cos(angle) * d - std::sin(angle) * b;
        const double div = a * d - c * b;
        valid = div != 0;
        ratio = valid ? (a * b + d * c) / div : 0;
    }
    // A half turn with both signs flipped is the same matrix, so mirroring ends up in sx alone.
    // With a = 1 and d = -1 the angle becomes 180 degrees, sx = -1 and sy = 1.
    if (valid && sy < 0) angle += M_PI, sx = -sx, sy = -sy;
    // A singular matrix gives upright text at unit scale; the text is still placed at x0, y0.
    if (!valid) angle = 0, sx = sy = 1;
    uint32_t flags = 0;
    double width, height;
    // This font takes its sizes from the matrix diagonal when a and d differ by more than 0.1, not
    // from the split scales.
    if (Has(font, "hp_i3098_c") && std::fabs(a - d) > 0.1) {
        width = widthLine * a, height = heightLine * d;
    } else {
        width = widthLine * sx, height = heightLine * sy;
    }
    // The sign moves into a flag and the size stays positive for measuring. The comma keeps both
    // steps under the one condition. Placement tests the same flags again below.
    if (width < 0) width = -width, flags |= 0x80;
    if (height < 0) height = -height, flags |= 0x100;
    double x = x0, y = y0;
    // Anchors 1 to 3 shift in part coordinates, so this has to come before the instance transform.
    if (anchor >= 1 && anchor <= 3 && spacing == 0) y += height;
    if (anchor >= 1 && anchor <= 3 && spacing == 1) y += height / 2;
    if (Has(font, "_c") && (anchor == 1 || anchor == 4 || anchor == 7)) {
        width *= 1.05;
        if (height < 0.1 && n >= 2) height *= 1.03;
    }
    if (Has(font, "hp_d17")) width *= 1.03, height *= 0.97;
    const double degrees = angle / kMiDegree;
    const int32_t tenths = mi_SnappedTenths(s, degrees);
    double w = width * s.instanceScale, h = height * s.instanceScale;
    ScaleSize(s, tenths / 10.0, &w, &h);
    // The lines, measured before the block is placed.
    const int32_t lines = n < 0 ? 0 : n;
    static char texts[64][kMiLineSize];
    // Lines past the 64th are still read, which keeps the reader in step with the record, but they
    // are not stored. The block height and line offsets go on using the full count.
    const int32_t kept = lines < 64 ? lines : 64;
    if (lines > 64) mi_CutFault(s);
    bool underline[64] = {};
    bool padded = false;
    for (int32_t j = 0; j < lines && !s.eof; j++) {
        readLine(s);
        if (mi_LineBegins(s.line, "|~")) break;
        if (j < kept) std::snprintf(texts[j], sizeof texts[j], "%s", s.line);
        const int32_t flag = readInt(s);
        if (j < kept) underline[j] = flag == 1;
        // Two leading spaces on any kept line mark the whole block as padded, which changes how
        // its width is worked out.
        if (j < kept && texts[j][0] == ' ' && texts[j][1] == ' ') padded = true;
    }
    // The loop may have stopped on the end mark already; looking for it again would run into the
    // next record.
    if (!mi_LineBegins(s.line, "|~")) expectRecordEnd(s);
    const bool symbolsFont = std::strcmp(font, "hp_symbols2") == 0;
    double longest = 0, widest = 0, lastHeight = 0;
    EEL_OBJECT elements[1];
    (void)elements;
    for (int32_t j = 0; j < kept; j++) {
        // Converted in place and once only: the second pass uses the same buffers and must not
        // convert them again.
        mi_ConvertText(texts[j]);
        longest = std::fmax(longest, double(std::strlen(texts[j])));
        s.templ = base;
        s.templ.u.text.text = texts[j];
        SetFont(s.templ, font, texts[j]);
        s.templ.u.text.parms.width.value = w;
        s.templ.u.text.parms.height.value = h;
        widest = std::fmax(widest, MeasuredWidth(s, s.templ));
        lastHeight = height;
    }
    // Counts the line steps less half a step: height 2, spacing 1.5 and 3 lines give 7.5. The
    // symbol font counts whole steps and gives 9.
    const double H = Has(font, "hp_i3098_sym") ? height * spacing * lines : height * spacing * (lines - 0.5);
    double W;
    const bool italic = slantLine > 0;
    if (Has(font, "_v")) {
        // Padded blocks anchored at the centre or right column take their width from the longest
        // line's byte count instead of the measured width.
        W = padded && (anchor % 3 == 2 || anchor % 3 == 0) ? longest * width * 0.835 : widest;
        if (italic) W *= 0.96;
    } else {
        W = widest * (padded ? 0.98 : 0.96);
    }
    double Hb = H;
    if (Has(font, "troman")) W *= 0.95, Hb *= 0.95;
    if (Has(font, "hp_Y14.5") && anchor >= 4 && anchor <= 6) Hb = lastHeight;
    // Comes last on purpose: it replaces W together with every font factor applied above.
    if (Has(font, "hp_i3098_sym")) W = widest;
    const double th = tenths / 10.0 * kMiDegree;
    if (a == -1 && b == 0 && c == 0 && d == 1 && anchor == 1) {
        x += a * W, y += c * W;
    } else if (anchor >= 1 && anchor <= 9) {
        // The anchors form a 3 by 3 grid, and the row relies on integer division. Anchor 6 gives u
        // = 1 and v = 0.5, so an unrotated block of 10 by 4 moves its point by -10 in x and -2 in
        // y. Anchors outside 1 to 9 leave the point where it is.
        const double u = ((anchor - 1) % 3) / 2.0, v = ((anchor - 1) / 3) / 2.0;
        x -= u * W * std::cos(th) - v * Hb * std::sin(th);
        y -= u * W * std::sin(th) + v * Hb * std::cos(th);
    }
    // From here x and y are drawing coordinates, so the line offsets below have to apply the
    // instance scale themselves.
    const MiPoint placed = mi_InstanceTransform(s, x, y);
    x = placed.x, y = placed.y;
    if (Has(font, "_block_v") && y > -2 && y < 0) {
        y = 1.5 * y - height * 0.001221045 + 0.68;
        x *= 1 - 0.0045;
    }
    for (int32_t j = 0; j < kept; j++) {
        char* text = texts[j];
        // A line is a symbol line by its font or by a leading character 30. Characters 30 and 31
        // are then dropped in place; the write pointer never passes the read pointer.
        const bool symbols = symbolsFont || static_cast<unsigned char>(text[0]) == 30;
        if (symbols) {
            char* o = text;
            for (const char* i = text; *i; i++)
                if (*i != 30 && *i != 31) *o++ = *i;
            *o = '\0';
        }
        // A skipped line still keeps its slot, because the offset below is worked out from j.
        if (!text[0] || height == 0) continue;
        mi_StartTemplate(s, EEL_TYPE_TEXT);
        // The flags below are added with |=, so each line needs a fresh copy of base; otherwise
        // one line's underline would carry over to the next.
        s.templ = base;
        EEL_OBJECT& e = s.templ;
        char* into = reinterpret_cast<char*>(s.scratch);
        std::snprintf(into, kTextBytes, "%s", text);
        e.u.text.text = into;
        SetFont(e, symbols ? "hp_symbols2" : font, text);
        EEL_TextParms& p = e.u.text.parms;
        p.angle = tenths;
        // The shear becomes a slant in tenths of a degree with the opposite sign: ratio 0.2 gives
        // -113.
        p.slant = valid ? mi_Saturate(std::round(-std::atan(ratio) / kMiDegree * 10)) : 0;
        p.textFlags |= flags | (markOne ? 0x200000u : 0x400000u);
        if (markOne) p.colour2 = p.colour;
        // These are faceFlags bits, unrelated to the mirror flags of the same size that went into
        // textFlags.
        if (italic) p.faceFlags |= 0x80;
        if (underline[j]) p.faceFlags |= 0x40;
        p.width.value = symbols ? w * 0.945 : w;
        p.height.value = symbols ? h * 0.9 : h;
        // Lines stack upwards from the block's base with the first on top. For 3 lines, spacing 1,
        // height 2 and scale 1 the offsets are 5, 3 and 1, measured at right angles to the
        // baseline.
        const double off = (lines - j - 0.5) * spacing * height * s.instanceScale;
        EEL_POINT at = mi_ToWork(s, x - std::sin(th) * off, y + std::cos(th) * off);
        if (flags & 0x80) {
            // Measured only now because the font and sizes of this line have to be in place. Only
            // the centre and right columns move.
            const double fw = FontWidth(s, e);
            const int32_t col = (anchor - 1) % 3;
            if (col == 1) at.x = mi_Saturate(at.x + fw * 2 / 3);
            if (col == 2) at.x = mi_Saturate(at.x + fw * 1.5);
        }
        if (flags & 0x100) {
            const double fh = p.height.value * 4096.0;
            if (anchor >= 1 && anchor <= 3) at.y = mi_Saturate(at.y + fh * 1.5);
            else if (anchor >= 4 && anchor <= 6) at.y = mi_Saturate(at.y + fh * 2 / 3);
        }
        e.u.text.anchor = at;
        if (mi_AddElement(s, &e) != 0) return -1;
        // The frame comes from the copy's rectangle, which the layer's map has worked out.
        const EEL_OBJECT* copy = s.root ? s.root->u.group.last : nullptr;
        // Called for each line added, under the record's id. The type test guards against the
        // group's last element not being a text.
        if (s.boundaryListsKept && copy && copy->type == EEL_TYPE_TEXT) mi_KeepTextFrame(s, id, copy->u.text.mer);
    }
    return 0;
}

namespace {

// An arrow held until its colour is known. The tip is already through the instance chain, while
// the angle is still the record's own, in degrees.
struct Arrow {
    int32_t kind, mark;
    bool filled;
    MiPoint tip;
    double angle, length;
};

}  // namespace

// Fields are read strictly in file order, so values that are not drawn must still be read. The
// result is nonzero only when adding an element failed, and reading then stops inside the record.
int32_t mi_DimensionRecord(MiReadState& s, int32_t skipped) {
    const int32_t id = readInt(s);
    if (acceptId(s, id) != 0) return 0;
    mi_ReadLayerLines(s);
    skipLines(s, skipped);
    // The origin is narrowed to single precision, and the record's later points are offsets from
    // it.
    const double ox = double(float(readNumber(s))), oy = double(float(readNumber(s)));
    const double u = readNumber(s), v = readNumber(s), pv = readNumber(s), qv = readNumber(s);
    double textAngle = std::atan2(v, u) / kMiDegree;
    if (textAngle < 0) textAngle += 360;
    skipLines(s, 2);
    readLine(s);
    skipLines(s, s.hasDimensionDefinitions ? 3 : 2);
    const MiDefinition* def = mi_Definition(s, readInt(s));
    readLine(s);
    const MiDefinition* dta = def && def->kind == kMiDefText ? def : nullptr;
    if (def && def->kind == kMiDefDimension) {
        // A dimension definition names its layer and, by id, its text definition. A layer out of
        // range becomes 0.
        const int32_t layer = def->ints[1];
        s.currentLayer = layer >= 0 && layer < s.layerCount ? layer : 0;
        const MiDefinition* t = mi_Definition(s, def->ints[0]);
        if (t && t->kind == kMiDefText) dta = t;
    }
    // A missing definition is logged but does not stop the record: its own texts are left out,
    // while the lines and arcs are still drawn.
    if (!def) mi_RecordFault(s);
    // With the height flag set, the length of (pv, qv) scales the text height: (3, 4) gives 5.
    const double heightFactor = dta && dta->heightFlag ? std::hypot(pv, qv) : 1.0;
    const uint32_t textColour = dta ? mi_Colour(dta->colour) : 0;
    const double h = dta ? dta->numbers[1] * heightFactor : 0;
    // Main text.
    char value[kMiLineSize];
    readString(s, value, sizeof value);
    double tx = readNumber(s) + ox, ty = readNumber(s) + oy;
    const double th = textAngle * kMiDegree;
    // The text point moves by one text height along the baseline, with the direction on each axis
    // taken from the signs of pv and qv. At angle 0 with h = 3 and pv = -1, x falls by 3.
    tx += std::copysign(std::fabs(std::cos(th)) * h, pv);
    ty += std::copysign(std::fabs(std::sin(th)) * h, qv);
    readLine(s);
    const int32_t kind = readInt(s);
    int32_t status = 0;
    // Kind 3 hides the text, but its tolerances are still read and drawn; kind 0 has no tolerance
    // fields.
    if (kind != 3) status = DimensionText(s, value, {tx, ty}, textAngle, dta, heightFactor, textColour);
    auto tolerances = [&](int32_t k) {
        if (k == 0 || status != 0) return;
        // Ids become indexes in 64 bits, so the subtraction cannot overflow. With a first id of
        // 100, id 103 is index 3.
        const int64_t index = int64_t(readInt(s)) - s.firstDefinitionId;
        const MiTextStyle* style =
            s.drawing.styles && index >= 0 && index < s.drawing.styleCapacity ? &s.drawing.styles[index] : nullptr;
        for (int32_t i = 0; i < 2; i++) {
            // Both points are read before the style is tested, so an unknown style does not put
            // the reader out of step.
            const double x = readNumber(s) + ox, y = readNumber(s) + oy;
            if (!style || status != 0) continue;
            const MiDefinition* t = mi_Definition(s, style->definition);
            if (t && t->kind == kMiDefText)
                status = DimensionText(s, i == 0 ? style->text1 : style->text2, {x, y}, textAngle, t, 1.0, mi_Colour(t->colour));
        }
    };
    tolerances(kind);
    // Second text.
    if (status == 0 && readInt(s) != 0) {
        readLine(s);
        const MiDefinition* d2 = mi_Definition(s, readInt(s));
        readLine(s);
        char second[kMiLineSize];
        readString(s, second, sizeof second);
        const double x = readNumber(s) + ox, y = readNumber(s) + oy;
        readLine(s);
        const int32_t k2 = readInt(s);
        // A second text without a usable definition of its own falls back to the main one.
        const MiDefinition* t2 = d2 && d2->kind == kMiDefText ? d2 : dta;
        if (k2 != 3 && t2) status = DimensionText(s, second, {x, y}, textAngle, t2, heightFactor, mi_Colour(t2->colour));
        tolerances(k2);
    }
    // Arrows.
    Arrow arrows[16];
    int32_t arrowCount = 0;
    const int32_t n = status == 0 ? readInt(s) : 0;
    if (n != 0) readLine(s);
    for (int32_t i = 0; i < n && !s.eof && status == 0; i++) {
        Arrow a{};
        a.kind = readInt(s);
        if (mi_LineBegins(s.line, "|~")) break;
        const MiDefinition* daf = mi_Definition(s, readInt(s));
        const double x = readNumber(s) + ox, y = readNumber(s) + oy;
        a.tip = mi_InstanceTransform(s, x, y);
        a.angle = readNumber(s);
        double size = 0;
        if (daf && daf->kind == kMiDefArrow) {
            a.mark = daf->ints[1];
            a.filled = daf->ints[2] == 0;
            size = daf->numbers[0] * s.instanceScale;
            // Here the definition gives the size as a multiple of the text height: 2 with h = 3.5
            // gives 7, and a length of 5.6.
            if (daf->ints[3] != 0) size *= h;
        }
        a.length = 0.8 * size;
        // Arrows are collected first because the definition with their colour follows them in the
        // record. Those past 16 are read but not kept.
        if (arrowCount < 16) arrows[arrowCount++] = a;
        else mi_CutFault(s);
    }
    // Marks and lines.
    const MiDefinition* dla = status == 0 ? mi_Definition(s, readInt(s)) : nullptr;
    const uint32_t lineColour = dla && dla->kind == kMiDefDimLine ? mi_Colour(dla->colour) : textColour;
    for (int32_t i = 0; i < arrowCount && status == 0; i++) {
        const Arrow& a = arrows[i];
        if (a.kind == 0 || a.length <= 0) continue;
        // Turns the record's angle into the direction from the tip to the back. With no instance
        // rotation, angle 90 gives 180 degrees, so the back lies to the left of the tip.
        const double phi = (180.0 - (mi_SnappedTenths(s, 90.0 - a.angle) / 10.0)) * kMiDegree;
        const MiPoint back{a.tip.x + std::cos(phi) * a.length, a.tip.y + std::sin(phi) * a.length};
        switch (a.mark) {
        case 1: status = mi_AddArrow(s, back, a.tip, a.length, lineColour, a.filled); break;
        case 2: status = mi_AddCircle(s, a.tip, a.length / 2, lineColour, a.filled); break;
        case 3: {
            // The back mirrored through the tip, which draws the arrow from the other side.
            const MiPoint ahead{2 * a.tip.x - back.x, 2 * a.tip.y - back.y};
            status = mi_AddArrow(s, ahead, a.tip, a.length, lineColour, a.filled);
            break;
        }
        case 4: status = mi_AddArrow(s, back, a.tip, a.length, lineColour, true); break;
        case 5: status = mi_AddArrow(s, back, a.tip, a.length, lineColour, false); break;
        default: break;
        }
    }
    for (int32_t group = 0; group < 3 && status == 0 && !s.eof; group++) {
        const int32_t c = readInt(s);
        // The end mark has already been read here, so the function returns without expecting
        // another.
        if (mi_LineBegins(s.line, "|~")) return 0;
        if (c == 0) continue;
        // Only the second group has an extra line after its count, and only when the count is not
        // zero.
        if (group == 1) readLine(s);
        for (int32_t i = 0; i < c && !s.eof && status == 0; i++) {
            const double x1 = readNumber(s) + ox, y1 = readNumber(s) + oy;
            const double x2 = readNumber(s) + ox, y2 = readNumber(s) + oy;
            // Tested after all four numbers, so a line cut short by the record's end is not drawn.
            if (mi_LineBegins(s.line, "|~")) return 0;
            status = mi_AddLine(s, mi_InstanceTransform(s, x1, y1), mi_InstanceTransform(s, x2, y2), lineColour, false);
        }
    }
    const int32_t arcs = status == 0 ? readInt(s) : 0;
    for (int32_t i = 0; i < arcs && !s.eof && status == 0; i++) {
        MiPoint p[3];
        for (MiPoint& q : p) {
            const double x = readNumber(s) + ox, y = readNumber(s) + oy;
            q = mi_InstanceTransform(s, x, y);
        }
        if (mi_LineBegins(s.line, "|~")) return 0;
        const MiPoint centre = p[2];
        // The points are start, end and centre, and the radius is taken from the end point. It is
        // stored per axis because the mapping may scale x and y differently.
        const double r = std::hypot(p[1].x - centre.x, p[1].y - centre.y);
        EEL_OBJECT e = mi_FreshElement(s, EEL_TYPE_ARC);
        e.u.arc.line.colour = lineColour;
        e.u.arc.centre = mi_ToWork(s, centre.x, centre.y);
        e.u.arc.radius = EEL_POINT{mi_Saturate(mi_LengthX(s, r)), mi_Saturate(mi_LengthY(s, r))};
        e.u.arc.startAngle = mi_Saturate(std::round(mi_AngleAround(centre, p[0]) * 1e6));
        e.u.arc.endAngle = mi_Saturate(std::round(mi_AngleAround(centre, p[1]) * 1e6));
        status = mi_AddElement(s, &e);
    }
    const int32_t blocks = s.shortForm ? 3 : 5;
    for (int32_t b = 0; b < blocks && status == 0 && !s.eof; b++) {
        const int32_t c = readInt(s);
        if (mi_LineBegins(s.line, "|~")) return 0;
        if (c <= 0) continue;
        char joined[kMiLineSize * 4] = {};
        for (int32_t i = 0; i < c && !s.eof; i++) {
            readLine(s);
            const size_t used = std::strlen(joined);
            // Text that does not fit is cut. The used length stays below the buffer size, so the
            // space passed is at least 1.
            std::snprintf(joined + used, sizeof joined - used, "%s\r\n", s.line);
        }
        double x = readNumber(s) + ox, y = readNumber(s) + oy;
        const MiDefinition* t = mi_Definition(s, readInt(s));
        const MiDefinition* tt = t && t->kind == kMiDefText ? t : dta;
        if (c >= 2 && tt) {
            // Raises the point at right angles to the baseline so that the block stands on it: 3
            // lines of height 2 move it up by 5.
            const double up = (c - 0.5) * tt->numbers[1];
            x -= std::sin(th) * up, y += std::cos(th) * up;
        }
        if (tt) status = DimensionText(s, joined, {x, y}, textAngle, tt, 1.0, mi_Colour(tt->colour));
    }
    // After a failed add the reader stays inside the record, which is fine only because the
    // section ends on a nonzero status.
    if (status == 0) expectRecordEnd(s);
    return status;
}

int32_t mi_TextSection(MiReadState& s) {
    struct Row {
        const char* keyword;
        int32_t skipped;
    };
    // Each dimension keyword with the number of lines to pass over between its layer lines and its
    // origin; the rest of the layout is shared.
    static const Row kDimensions[] = {{"DDIA", 2}, {"DRAD", 2}, {"DARC", 4}, {"DANG", 5}, {"DSGL", 7},
                                      {"DCHM", 7}, {"DSGS", 7}, {"DDAL", 8}, {"DCHN", 8}, {"DCOR", 8},
                                      {"DDAS", 8}, {"DDLS", 8}, {"DTAN", 11}};
    mi_StartSection(s, s.parts && s.drawing.part >= 0 && s.drawing.part < s.partCount ? s.parts[s.drawing.part].counts[4] : 0);
    while (mi_NextRecord(s)) {
        int32_t r = 0;
        bool known = false;
        if (mi_Keyword4(s.line, "TEX")) {
            known = true;
            r = mi_TextRecord(s);
        } else {
            for (const Row& row : kDimensions)
                if (mi_Keyword4(s.line, row.keyword)) {
                    known = true;
                    r = mi_DimensionRecord(s, row.skipped);
                    break;
                }
        }
        if (!known) skipRecord(s);
        // Faulty or unknown records give 0 and the loop goes on; only a failed element add ends
        // the section early.
        if (r != 0) return r;
    }
    return 0;
}
