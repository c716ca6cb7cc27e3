// PCX: the 128-byte header read into a raster header and written for a new file.
#include <cmath>
#include <cstring>

#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

constexpr const char* kModule = "helpcx";
constexpr int32_t kBad = -2413;

struct Default {
    uint8_t b[128] = {};
    constexpr Default() {
        b[0] = 10;
        b[1] = 5;
        b[2] = 1;
        b[3] = 1;
        b[8] = 1;    // Xmax
        b[10] = 1;   // Ymax
        b[12] = 1;
        b[14] = 1;
        for (int i = 0; i < 16; ++i) b[16 + 3 * i] = b[17 + 3 * i] = b[18 + 3 * i] = uint8_t(i);
        b[65] = 1;
        b[66] = 1;
        b[68] = 1;
    }
};
constexpr Default kBytes;
constexpr HEL_DefaultHeader kDefault = {128, kBytes.b};

} // namespace

extern "C" {

int32_t pcx_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return kBad;
    const int64_t start = vx::tif::Tell(f);
    if (start < 0 || !ReadExact(f, raw, 128)) return kBad;
    if (size) *size = 128;
    const uint8_t bpp = raw[3], planes = raw[65];
    struct Depth { uint8_t bpp, planes; int32_t bits, colours, maxBits; };
    static const Depth kDepths[] = {{1, 1, 1, 2, 1}, {1, 3, 8, 8, 3}, {1, 4, 8, 16, 4},
                                    {2, 1, 8, 4, 2}, {8, 1, 8, 256, 8}, {8, 3, 24, 1 << 24, 24},
                                    {16, 1, 24, 1 << 24, 16}};
    const Depth* d = nullptr;
    for (const Depth& x : kDepths)
        if (x.bpp == bpp && x.planes == planes) d = &x;
    if (!d) {
        ShowError(kBad, 1498, VXLPARAM(bpp * planes), 0, kModule);
        return kBad;
    }
    const uint16_t xmin = U16(raw + 4), ymin = U16(raw + 6), xmax = U16(raw + 8), ymax = U16(raw + 10);
    // Reversed corners would give no image at all.
    if (xmax < xmin || ymax < ymin) return kBad;
    SEL_CLOR* m = NewColours(h, d->colours);
    if (!m) return -2405;
    m->bits = d->bits;
    m->allocBits = d->maxBits;
    m->reserved = planes;
    const uint16_t paletteType = U16(raw + 68);
    if (paletteType == 2 && d->colours <= 256) {
        SEL_CLOR_SetDefault(m, SEL_CLOR_DEFAULT_GREY);
        m->coloursUsed = d->colours;
        m->greyKind = 1;
    }
    if (!OneStrip(h, uint32_t(ymax - ymin) + 1, uint32_t(xmax - xmin) + 1, 128, 0)) return -2405;
    h->format = 3072 | 8;
    const uint16_t xd = U16(raw + 12), yd = U16(raw + 14);
    const bool kept = xd && yd && (xd == yd || xd == 2 * yd || yd == 2 * xd);
    h->xres = kept ? xd : 200;
    h->yres = kept ? yd : 200;
    h->rotation = 0;
    h->mirror = 0;
    // A bilevel file's palette says which bit is white; one that does not tell (the same or
    // an unset palette, or the default ramp) keeps the usual 1 for white.
    h->negative = 1;
    if (d->bits == 1) {
        auto light = [&](int i) { return int(raw[16 + 3 * i]) + raw[17 + 3 * i] + raw[18 + 3 * i]; };
        if (light(0) > light(1) + 3) h->negative = 0;
    }
    h->bytesPerLine = U16(raw + 66);
    if (d->maxBits >= 2 && d->maxBits <= 4 && paletteType == 1) {
        for (int32_t i = 0; i < d->colours; ++i) {
            const uint8_t* e = raw + 16 + 3 * i;
            m->entries[i] = SEL_CLOR_Entry{e[2], e[1], e[0], 0};
        }
        m->coloursUsed = d->colours;
    }
    return 0;
}

int32_t pcx_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    uint8_t b[128];
    memcpy(b, h->rawHeader && h->rawSize >= 128 ? h->rawHeader : kBytes.b, 128);
    const int32_t bits = h->colours ? h->colours->bits : 1;
    b[0] = 10;
    b[2] = 1;
    uint32_t bpl = h->bytesPerLine;
    if (bits == 8) {
        b[1] = 5;
        b[3] = 8;
        b[65] = 1;
        Put16(b + 68, h->colours->greyKind ? 2 : 1);
        if (!bpl) bpl = h->imageWidth;
    } else if (bits == 24) {
        b[1] = 5;
        b[3] = 8;
        b[65] = 3;
        // The save pads each plane's line to an even length, as the format wants.
        bpl = (h->imageWidth + 1) & ~1u;
    } else {
        b[1] = 3;
        b[3] = 1;
        b[65] = 1;
        if (!bpl) bpl = (h->imageWidth + 7) / 8;
        // Lines go out with 1 for black: the palette says so, for readers that follow it and
        // for those that take 1 as black whatever it says.
        memset(b + 16, 0, 6);
        memset(b + 16, 255, 3);
    }
    Put16(b + 4, 0);
    Put16(b + 6, 0);
    Put16(b + 8, h->imageWidth ? h->imageWidth - 1 : 0);
    Put16(b + 10, h->imageLength ? h->imageLength - 1 : 0);
    Put16(b + 12, uint32_t(h->xres > 0 ? std::trunc(h->xres) : 0));
    Put16(b + 14, uint32_t(h->yres > 0 ? std::trunc(h->yres) : 0));
    Put16(b + 66, bpl);
    // Sizes beyond the 16-bit fields cannot be written.
    if (h->imageWidth > 65536 || h->imageLength > 65536 || bpl > 65535) {
        Log(34055, 0, 0, kModule);
        return -2403;
    }
    if (h->rawHeader && h->rawSize >= 128) memcpy(h->rawHeader, b, 128);
    return WriteAll(f, b, 128, kModule);
}

int32_t hel_AddPCXHeader(void) {
    return Register(3072, 34550, 70, 128, pcx_ReadHeader, pcx_WriteHeader, nullptr, &kDefault, kModule);
}

} // extern "C"
