// The DSI layout: header, records, the two real forms, codes and the mapping.
#include "dsiformat.h"

#include "vx/com.h"
#include "vx/isl.h"
#include "vx/mpl.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Built from single bytes, low byte first, so alignment and host byte order do not matter. The
// bytes 38 FF give 0xFF38, read as -200.
int16_t I16(const uint8_t* p) { return int16_t(uint16_t(p[0] | (p[1] << 8))); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t I32(const uint8_t* p) { return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24); }

float Ieee(const uint8_t* p) {
    uint32_t v = uint32_t(I32(p));
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

}  // namespace

// Fills scale and offset together from the extents in `m`. Extents that are empty or not finite
// are replaced by the page itself at scale 1, so the default page gives offsets 0 and 52800.
void dsi_DefaultFactors(EflImportInfo* m) {
    // The active raster element's page gives the size; without one (no window, or a window
    // showing no raster) the default page.
    double w = kDsiDefaultWidth, h = kDsiDefaultHeight;
    OBJ_Object* raster = COM_GetActiveRasterElement();
    const auto* map = raster ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, raster, DOC_VIEW_MAP)) : nullptr;
    MPL_Rect page{}, work{};
    if (map && MPL_GetMER(&page, map) == 0 && MPL_PAGEtoWORK(&page, &work, map) == 0) {
        // Both edges are inside the rectangle.
        const double pw = std::fabs(double(work.x2) - work.x1) + 1, ph = std::fabs(double(work.y2) - work.y1) + 1;
        if (pw > 0 && ph > 0) w = pw, h = ph;
    }
    const double ex = m->xMax - m->xMin, ey = m->yMax - m->yMin;
    if (ex != 0 && ey != 0 && std::isfinite(ex) && std::isfinite(ey)) {
        m->xScale = w / ex;
        m->yScale = h / ey;
    } else {
        m->xMin = m->yMin = 0;
        m->xMax = w;
        m->yMax = h;
        m->xScale = m->yScale = 1.0;
    }
    m->xOffset = dsi_Saturate(-(m->xMin * m->xScale));
    // File y grows upwards and work y downwards. With yScale = h / (yMax - yMin), yMax lands on 0
    // and yMin on h, before the one unit that dsi_WorkY takes off.
    m->yOffset = dsi_Saturate(m->yMin * m->yScale + h);
}

// These five integers lie in the bytes of cells 5, 14 and 15, which is why the cell readers leave
// those cells at 0.
int16_t DsiRecord::code() const { return I16(bytes + 20); }
int16_t DsiRecord::colourCode() const { return I16(bytes + 56); }
int16_t DsiRecord::styleWord() const { return I16(bytes + 58); }
int16_t DsiRecord::sequence() const { return I16(bytes + 60); }
int16_t DsiRecord::outlineMark() const { return I16(bytes + 62); }

float dsi_RealFromMbf(const uint8_t* p) {
    // Bytes: three of mantissa (low first), the sign in the top bit of the third, then the
    // exponent biased by 129 with the mantissa's hidden bit at 0.5.
    const int32_t exponent = p[3];
    if (exponent == 0) return 0.0f;
    const uint32_t mantissa = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2] & 0x7F) << 16 | 0x800000u;
    // The bytes 00 00 20 84 give mantissa 0xA00000, or 0.625, and exponent 132, so 0.625 * 2^4 =
    // 10. The largest exponent, 255, stays below 2^127, so the float cannot overflow.
    const double v = std::ldexp(double(mantissa) / double(1 << 24), exponent - 128);
    return float((p[2] & 0x80) ? -v : v);
}

// `out` is written on success and left alone on every refusal.
bool dsi_ReadHeader(const uint8_t* p, int64_t size, DsiHeader* out) {
    if (size < kDsiHeaderBytes || p[0] != 'D' || p[1] != 'I') return false;
    if (U16(p + 100) != 0 || U16(p + 38) != 1) return false;
    const uint16_t kind = U16(p + 132);
    if (kind != 0 && kind != 2 && kind != 4) return false;
    DsiHeader h{};
    h.left = Ieee(p + 14), h.right = Ieee(p + 18), h.top = Ieee(p + 22), h.bottom = Ieee(p + 26);
    // An edge that is no number is taken as 0: the mapping then falls back to the page.
    for (float* v : {&h.left, &h.right, &h.top, &h.bottom})
        if (!std::isfinite(*v)) *v = 0;
    h.resolution = U16(p + 40);
    h.blocks[0] = I32(p + 48), h.blocks[1] = I32(p + 64), h.blocks[2] = I32(p + 80);
    h.records = I32(p + 102);
    h.kind = int16_t(kind);
    h.width = I32(p + 134), h.height = I32(p + 138);
    int64_t at = kDsiHeaderBytes;
    for (int32_t b : h.blocks) {
        // A negative size would move the vectors back into the header. Three 32-bit sizes cannot
        // overflow the 64-bit sum, but it may lie past the end of the file, which LoadRecords
        // checks.
        if (b < 0) return false;
        at += b;
    }
    h.vectorsAt = at;
    *out = h;
    return true;
}

// The first real is the record count. In MBF the top byte is the exponent, at least 129 for a
// count of 1 or more, so the sign bit is set; a positive IEEE real has it clear. A count of 200
// starts with 0x88 in MBF and 0x43 in IEEE.
bool dsi_StreamIsMbf(const uint8_t* first) { return I32(first) < 0; }

namespace {

float Cell(const uint8_t* p, bool mbf, int32_t i) {
    const float v = mbf ? dsi_RealFromMbf(p + 4 * i) : Ieee(p + 4 * i);
    return std::isfinite(v) ? v : 0.0f;
}

}  // namespace

void dsi_ReadRecord(const uint8_t* p, bool mbf, DsiRecord* out) {
    std::memcpy(out->bytes, p, kDsiRecordBytes);
    for (int32_t i = 0; i < 16; i++) {
        const bool real = (i <= 4) || (i >= 6 && i <= 13);
        out->cell[i] = real ? (mbf ? dsi_RealFromMbf(p + 4 * i) : Ieee(p + 4 * i)) : 0.0f;
        if (!std::isfinite(out->cell[i])) out->cell[i] = 0.0f;
    }
}

void dsi_ReadCells(const uint8_t* p, bool mbf, uint32_t cells, DsiRecord* out) {
    std::memcpy(out->bytes, p, kDsiRecordBytes);
    std::memset(out->cell, 0, sizeof out->cell);
    // Cells 0-4 and 6-13 are reals.
    for (uint32_t m = cells & 0x3FDFu; m != 0; m &= m - 1) {
        const int32_t i = __builtin_ctz(m);
        out->cell[i] = Cell(p, mbf, i);
    }
}

uint32_t dsi_Colour(int32_t code) {
    static const uint32_t kBasic[16] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFFFF00, 0xFF00FF,
                                        0xC0C0C0, 0x808080, 0x800000, 0x008000, 0x000080, 0x008080, 0x808000, 0x800080};
    // Widened before the sign is dropped, as the lowest 32-bit value has no positive counterpart.
    const int64_t c = code < 0 ? -int64_t(code) : int64_t(code);
    if (c < 16) return kBasic[c];
    // Codes from 16 to 64 have no colour of their own: black.
    if (c <= 64) return 0x000000;
    // From 65 up the colour goes by bands of sixteen codes: 100 / 16 is 6, yellow, and 400 to 415
    // are band 25, light grey. Above that it is black.
    const int64_t band = c / 16;
    if (band <= 0) return 0xFFFFFF;
    if (band <= 3) return 0xFF0000;
    if (band <= 7) return 0xFFFF00;
    if (band <= 10) return 0x00FF00;
    if (band <= 15) return 0x00FFFF;
    if (band <= 19) return 0x0000FF;
    if (band <= 24) return 0xFF00FF;
    if (band == 25) return 0xC0C0C0;
    return 0x000000;
}

int32_t dsi_EngineStyle(int32_t digit) { return digit == 1 ? 0 : digit == 3 ? 2 : 1; }

// fmod keeps the sign, so a negative angle is brought up by a full turn: -90 gives 270000000. A
// full 360 gives 0, and an angle that is not finite gives 0 through the NaN test.
int32_t dsi_Millionths(double degrees) {
    double v = std::fmod(degrees * 1e6 + 0.5, 360e6);
    if (!(v == v)) return 0;
    if (v < 0) v += 360e6;
    return int32_t(v);
}

int32_t dsi_Tenths(double degrees) {
    double v = std::fmod(degrees * 10 + 0.5, 3600.0);
    if (!(v == v)) return 0;
    if (v < 0) v += 3600;
    return int32_t(v);
}
