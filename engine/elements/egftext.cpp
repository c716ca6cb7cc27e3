// Text attributes to a font specification: the one mapping every text user shares.
#include "eelint.h"

#include "vx/fnt.h"

#include <cfloat>
#include <cstring>

namespace {

// Sizes read from files may exceed what a font record's floats hold.
float ToFloat(double v) {
    // Only NaN differs from itself; it becomes 0.
    if (!(v == v)) return 0.0f;
    // Converting a double beyond float's range is undefined in C++, so the value is clamped first.
    // Infinities end up at plus or minus FLT_MAX.
    return v > FLT_MAX ? FLT_MAX : v < -FLT_MAX ? -FLT_MAX : float(v);
}

float InTwips(const EEL_MEAS& m, const MPL_Map* map) {
    MPL_Meas src{int32_t(m.unit), m.value}, dst{MPL_UNIT_TWIPS, 0.0};
    MPL_XlatMEAStoMEAS(&src, &dst, map);
    return ToFloat(dst.value);
}

// Moves a single bit to a new position: Bit(0x20, 5, 0) is 1.
inline uint32_t Bit(uint32_t word, int from, int to) { return ((word >> from) & 1u) << to; }

} // namespace

void EGF_SetupSelAttr(EEL_TextParms* p, const void*, const MPL_Map* map, const void* display,
                      FontSpec* spec) {
    if (!p || !spec) return;
    memset(spec, 0, sizeof *spec);
    static_assert(sizeof spec->faceName >= sizeof p->fontName);
    memcpy(spec->faceName, p->fontName, sizeof p->fontName);
    // A name that fills the whole source array may have no terminator, so its last byte is given
    // up for one.
    spec->faceName[sizeof p->fontName - 1] = 0;
    spec->weight = (p->faceFlags & 1) ? 700 : 400;
    spec->italic = p->faceFlags & 0x80;
    float height = InTwips(p->height, map);
    // A zero height, which is also what NaN turns into, becomes one twip.
    if (height == 0.0f) height = 1.0f;
    spec->width = InTwips(p->width, map);
    spec->charSpacing = InTwips(p->extra1, map);
    spec->wordSpacing = InTwips(p->extra2, map);

    double scale = 1.0, aspect = 1.0;
    // The height is divided by the aspect, so 2 halves it. A failed query, zero or NaN leaves the
    // scale at 1.
    if (map && MPL_GetAspect(map, &aspect) == 0 && aspect != 0.0 && aspect == aspect)
        scale = 1.0 / aspect;
    uint32_t a = p->charAttributes, s = 0;
    s |= Bit(p->faceFlags, 5, 0) | Bit(p->faceFlags, 6, 4);
    s |= Bit(a, 1, 2) | Bit(a, 0, 3) | Bit(a, 2, 12) | Bit(a, 3, 13) | Bit(a, 4, 14) |
         Bit(a, 5, 15) | Bit(a, 6, 16);
    if (display) s |= Bit(p->textFlags, 14, 7) | Bit(p->textFlags, 15, 8);
    uint32_t kind = (p->textFlags >> 21) & 7;
    // Bit 1 is left out only when kind is 1 and bit 14, taken from charAttributes bit 4, is clear.
    if (!(kind == 1 && !(s & (1u << 14)))) s |= 2u;
    spec->flags = s;
    // The reductions multiply: with bits 12 and 3 both set, a height of 200 becomes 200 * 0.65 *
    // 0.85 = 110.5 at aspect 1.
    if (s & ((1u << 12) | (1u << 13))) scale *= 0.65;
    if (s & (1u << 3)) scale *= 0.85;
    spec->height = ToFloat(height * scale);

    static constexpr int16_t kV[4] = {0, 8, 6, 24};
    spec->vAlign = kV[(p->textFlags >> 3) & 3];
    uint32_t h = p->textFlags & 7;
    spec->hAlign = (h == 1 || h == 4) ? 6 : h == 2 ? 2 : 0;
    // Flag 0x80 mirrors the width. Flag 0x100 mirrors it too and also adds 1800 to both angles
    // below, so the two flags together give a factor of +1 with the turn kept.
    float xs = (p->textFlags & 0x80) ? -1.0f : 1.0f;
    if (p->textFlags & 0x100) xs = -xs;
    spec->widthFactor = xs;
    spec->lineFactor = 1.0f;
    spec->slant = float(p->slant);
    // Writes the reduced angle back into the caller's parameters. 3700 becomes 100, while a
    // negative angle keeps its sign.
    p->angle %= 3600;
    int32_t flip = (p->textFlags & 0x100) ? 1800 : 0;
    spec->escapement = float(p->angle + flip);
    spec->orientation = ToFloat(double(int64_t(p->angle) + p->charAngle + flip));
    spec->charset = p->charset;
}
