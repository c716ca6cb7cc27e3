// Text decoration: underlines, strike-through and overline drawn along each glyph's advance.
#include "fnt_text_decoration.h"

#include <cmath>

#include "os/gdi.h"
#include "vx/later.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

namespace vx::fnt {

namespace {

// Turns a font's size and rotation into pixel offsets for its decoration lines, then strokes those
// lines beside each glyph's advance. Creation works out thickness and offsets once, and each draw
// call adds them to the two end points it is given and lets the flag bits choose the lines. The
// font spec, options and map are kept as borrowed pointers, so they must outlive the decoration,
// and freeing releases just its own block. A later change of spec flags or colour shows at the
// next draw, but a change of size or rotation needs a new decoration.
int32_t Round(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::round(v);
    return v > 2e9 ? 2000000000 : v < -2e9 ? -2000000000 : int32_t(v);
}

} // namespace

TextDecoration* TextDecorationCreate(const void* fontRecord, const FontSpec* spec, double hSize,
                                     double vSize, const DecorationOptions* options, const MPL_Map* map) {
    if (!spec) return nullptr;
    auto* d = static_cast<TextDecoration*>(RMM_CallocName(1, sizeof(TextDecoration), VX_HERE));
    if (!d) return nullptr;
    d->spec = spec;
    d->options = options;
    d->map = map;
    double factor = 1.0;
    if (map) MPL_GetResXFactor(1, 1, map, &factor);
    // The factor is rounded to a whole number before use and stays 1 without a map. The two
    // constants below multiply to about 1/1440: with r 600, hSize 240 and equal scale terms, e is
    // 409600 and h is 100.
    int32_t r = Round(factor);
    // A zero denominator falls back to 1/1, which keeps the divisions below defined.
    double n = map && map->scaleXDen ? map->scaleXNum : 1, den = map && map->scaleXDen ? map->scaleXDen : 1;
    int32_t e = Round(r * hSize * 2.8444444444);
    int32_t h = Round(e * 0.00024414 * n / den);
    int32_t g = Round(r * vSize * 2.8444444444);
    int32_t l = Round(g * 0.00024414 * n / den);
    // Thickness is an eighth of the height and at least 1 for a non-negative l: 7 gives 1, 8 gives
    // 2, 100 gives 13.
    d->m = (l + 8) / 8;
    // Escapement is in tenths of a degree. Rotations 1 to 3 add quarter turns and 4 to 7 also
    // reverse the angle, so an escapement of 300 under rotation 5 gives 90 - 30 = 60.
    double a = spec->escapement * 0.1;
    switch (map ? map->rotation : 0) {
    case 1: a += 90; break;
    case 2: a += 180; break;
    case 3: a += 270; break;
    case 4: a = -a; break;
    case 5: a = 90 - a; break;
    case 6: a = 180 - a; break;
    case 7: a = 270 - a; break;
    default: break;
    }
    if (a != 0) {
        double s = std::sin(a * 0.01745329251888889), c = std::cos(a * 0.01745329251888889);
        int32_t t = d->m / 2;
        // The half thickness points the same way as the underline offset, at right angles to the
        // baseline, so a thick line grows evenly to both sides.
        d->halfX = int32_t(s * t), d->halfY = int32_t(t * c);
        double u = s * l * 0.75, v = c * l * 0.75;
        d->underX = int32_t(u), d->underY = int32_t(v);
        d->strikeX = int32_t(-h * s * 0.3333333333333333), d->strikeY = int32_t(-h * c * 0.3333333333333333);
        d->overX = int32_t(-h * s - u), d->overY = int32_t(-h * c - v);
    } else {
        // The X offsets are not set here and rely on the block having been allocated zeroed. With
        // h and l both 100 and m 13, the Y values are 6, 75, -33 and -175; positive is below the
        // baseline.
        d->halfY = d->m / 2;
        d->underY = 3 * l / 4;
        d->strikeY = -h / 3;
        d->overY = -h - 3 * l / 4;
    }
    // At a thickness of 1 the half offsets are 0 and a quadrilateral would have no area, so thin
    // lines use the pen.
    d->polygon = d->m >= 2 && fontRecord && *static_cast<const uint8_t*>(fontRecord) == 1;
    return d;
}

void TextDecorationFree(TextDecoration* d) {
    if (d) RMM_Free(d);
}

namespace {

void OneLine(const TextDecoration* d, os::gdi::HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (d->polygon) {
        // The corners run along one edge and back along the other, so the outline does not cross
        // itself.
        os::gdi::Point q[4] = {{x1 + d->halfX, y1 + d->halfY}, {x2 + d->halfX, y2 + d->halfY},
                               {x2 - d->halfX, y2 - d->halfY}, {x1 - d->halfX, y1 - d->halfY}};
        os::gdi::Polygon(dc, q, 4);
        return;
    }
    os::gdi::Point p[2] = {{x1, y1}, {x2, y2}};
    os::gdi::Polyline(dc, p, 2);
    // GDI pen lines stop short of their end point; the extra one-pixel segment paints it, so lines
    // of adjoining glyphs meet.
    os::gdi::MoveToEx(dc, x2, y2, nullptr);
    os::gdi::LineTo(dc, x2 + 1, y2);
}

void Shifted(const TextDecoration* d, os::gdi::HDC dc, int32_t dx, int32_t dy, int32_t x1, int32_t y1,
             int32_t x2, int32_t y2) {
    OneLine(d, dc, x1 + dx, y1 + dy, x2 + dx, y2 + dy);
}

} // namespace

int32_t TextDecorationDraw(TextDecoration* d, VXHANDLE dc, int32_t wordGap, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2) {
    if (!d) return 0;
    const FontSpec* spec = d->spec;
    const DecorationOptions* o = d->options;
    int32_t width = spec->weight < 500 ? 1 : 2;
    // The option's line width, taken from page units to display pixels, can only widen the pen,
    // never thin it below the weight's 1 or 2.
    if (o && (o->deviceLineWidths || (o->mode & 0x4000)) && d->map) {
        int32_t w = MPL_SC_WORKtoDISP(MPL_ORD_PAGEtoWORK(o->lineWidth, d->map), d->map);
        if (w >= width) width = w;
    }
    // The string drawers fill the font record with the device's colours (the glyphs are drawn in them):
    // translating again would turn black lines white on the page.
    const uint32_t colour = spec->textColour;
    const auto& elements = vx::later::Get().elements;
    // The returned state goes back to resetMode after the last line, so no path in between may
    // leave the function.
    VXLPARAM saved = elements.setFillMode(dc, const_cast<DecorationOptions*>(o), width, colour, colour, 0, 1, 0, 1,
                                          o ? const_cast<SEL_DSP*>(o->display) : nullptr);
    uint32_t flags = spec->flags;
    if (flags & 1) Shifted(d, dc, d->strikeX, d->strikeY, x1, y1, x2, y2);
    if (flags & 0x8000) {
        // The double strike-through lies a fifth to either side of the single one: an offset of
        // -33 gives -39 and -26.
        Shifted(d, dc, int32_t(d->strikeX * 1.2), int32_t(d->strikeY * 1.2), x1, y1, x2, y2);
        Shifted(d, dc, int32_t(d->strikeX * 0.8), int32_t(d->strikeY * 0.8), x1, y1, x2, y2);
    }
    if (flags & 0x800) Shifted(d, dc, d->overX, d->overY, x1, y1, x2, y2);
    int32_t kind = int32_t((flags >> 4) & 7);
    // The sign is dropped again by the switch, so 7 becomes -1 and draws as kind 1, while 4
    // becomes -4 and draws as kind 4.
    if (kind & 4) kind -= 8;  // a signed 3-bit number
    switch (kind < 0 ? -kind : kind) {
    case 1:
        Shifted(d, dc, d->underX, d->underY, x1, y1, x2, y2);
        break;
    case 2:
        Shifted(d, dc, d->underX, d->underY, x1, y1, x2, y2);
        Shifted(d, dc, d->underX / 2, d->underY / 2, x1, y1, x2, y2);
        break;
    case 3: {
        // Dashes and gaps are each twice the thickness long. With m 13 and a length of 130 there
        // are 5 units, and i takes 0, 2 and 4: dashes at 0-26, 52-78 and 104-130. A zero length is
        // left out before it can divide.
        double dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
        if (len <= 0 || d->m <= 0) break;
        double sx = dx * 2 * d->m / len, sy = dy * 2 * d->m / len;
        int32_t bx = x1 + d->underX, by = y1 + d->underY;
        for (int32_t i = 0; i < len / (2.0 * d->m); i += 2)
            OneLine(d, dc, bx + int32_t(i * sx), by + int32_t(i * sy), bx + int32_t((i + 1) * sx),
                    by + int32_t((i + 1) * sy));
        break;
    }
    case 4:
        // Spaces get no line here, which underlines words one by one.
        if (!wordGap) Shifted(d, dc, d->underX, d->underY, x1, y1, x2, y2);
        break;
    default:
        break;
    }
    elements.resetMode(dc, const_cast<DecorationOptions*>(o), saved);
    return 0;
}

} // namespace vx::fnt
