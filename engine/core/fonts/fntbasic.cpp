// Font objects in least form: a font is its specification, measured with fixed metrics.
// Stand-in: fixed-metric text measurement until the font library supplies real glyph metrics.
#include "vx/fnt.h"

#include "vx/rmm.h"

#include <cmath>
#include <cstring>

// Measures text without glyph data: a font is a copy of its specification, and fixed fractions of
// the cell height give the advance, ascent and descent. Both string functions work out their units
// per twip and pass on to StringBox, which counts lines and the longest one, lays out a box, turns
// it by the font's angle and sets it about the anchor. FNT_FontCreate allocates the object and
// FNT_FontDestroy frees it; measuring only reads it.
struct FNT_Font {
    FNT_FontSpec spec;
};

namespace {

// Fractions of the cell height.
constexpr double kAdvance = 0.5, kAscent = 0.8, kDescent = 0.2;

int32_t Sat(double v) {
    // Converting NaN or an out-of-range double to an integer is undefined, so NaN becomes 0 and
    // the rest stops at the limits.
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return INT32_MIN;
    return int32_t(v);
}

double CellHeight(const FNT_Font* f) {
    double h = std::fabs(double(f->spec.height));
    return std::isfinite(h) ? h : 0.0;
}

// The box of a string about its anchor; extended units per twip given.
int32_t StringBox(FNT_Font* font, double perTwip, const MPL_Point* anchor, const char* text,
                  int16_t length, MPL_Rect* mer) {
    if (!font || !anchor || !mer) return -1;
    size_t n = text && length > 0 ? strnlen(text, size_t(length)) : 0;
    size_t longest = 0, run = 0, lines = 1;
    for (size_t i = 0; i < n; i++) {
        if (text[i] == '\r' || text[i] == '\n') {
            // "\r\n" is one line end, "\n\r" is two.
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') i++;
            lines++;
            run = 0;
            continue;
        }
        if (++run > longest) longest = run;
    }
    double h = CellHeight(font) * perTwip;
    double w = double(longest) * kAdvance * CellHeight(font) * perTwip;
    double x0 = 0.0;
    // The anchor is the middle of the width for 6, the right end for 2 and the left end otherwise.
    if (font->spec.hAlign == 6) x0 = -w / 2;
    else if (font->spec.hAlign == 2) x0 = -w;
    // y grows downwards from the first baseline. With h at 100, three lines reach from -80 to 220.
    double y0 = -kAscent * h, y1 = kDescent * h + double(lines - 1) * h;
    // The angle is in tenths of a degree, so 900 is a quarter turn.
    double a = double(font->spec.angle) * 0.1 * 0.017453292519943295;
    double c = std::cos(a), s = std::sin(a);
    double xs[2] = {x0, x0 + w}, ys[2] = {y0, y1};
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (double x : xs)
        for (double y : ys) {
            double rx = x * c + y * s, ry = y * c - x * s;
            lo[0] = std::fmin(lo[0], rx), hi[0] = std::fmax(hi[0], rx);
            lo[1] = std::fmin(lo[1], ry), hi[1] = std::fmax(hi[1], ry);
        }
    // Rounds outwards, so the whole-number box still covers the turned one.
    mer->x1 = Sat(double(anchor->x) + std::floor(lo[0]));
    mer->x2 = Sat(double(anchor->x) + std::ceil(hi[0]));
    mer->y1 = Sat(double(anchor->y) + std::floor(lo[1]));
    mer->y2 = Sat(double(anchor->y) + std::ceil(hi[1]));
    return 0;
}

} // namespace

FNT_Font* FNT_FontCreate(const FNT_FontSpec* spec) {
    if (!spec) return nullptr;
    auto* f = static_cast<FNT_Font*>(RMM_CallocName(1, sizeof(FNT_Font), __FILE__, __LINE__));
    if (!f) return nullptr;
    f->spec = *spec;
    // Ends the copied name even if the caller's fills its array.
    f->spec.faceName[FNT_FACE_SIZE - 1] = 0;
    return f;
}

int32_t FNT_FontDestroy(FNT_Font* font) {
    if (!font) return -1;
    RMM_Free(font);
    return 0;
}

int32_t FNT_FontCalcStringMer(FNT_Font* font, double xres, const MPL_Point* anchor,
                              const char* text, int16_t length, uint8_t, MPL_Rect* mer) {
    // An infinite or NaN resolution gives 0, which shrinks the box to the anchor.
    double perTwip = std::isfinite(xres) ? std::fabs(xres) / 1440.0 * 4096.0 : 0.0;
    return StringBox(font, perTwip, anchor, text, length, mer);
}

int32_t FNT_FontCalcUnscaledStringMer(FNT_Font* font, const MPL_Map* map, const MPL_Point* anchor,
                                      const char* text, int16_t length, uint8_t, MPL_Rect* mer) {
    double xres = map ? double(MPL_GetXres(map)) : 1200.0;
    return StringBox(font, xres / 1440.0 * 4096.0, anchor, text, length, mer);
}

int32_t FNT_FontGetFontSize(FNT_Font* font, FNT_FontSize* out) {
    if (!font || !out) return -1;
    double h = CellHeight(font);
    // Only the top is limited, since CellHeight is not negative.
    auto s16 = [](double v) { return int16_t(v > 32767.0 ? 32767 : int32_t(v)); };
    *out = {{s16(h), s16(h * kAscent), s16(h * kDescent), 0, 0, s16(h * kAdvance), s16(h)}};
    return 0;
}
