// Brooktrout fax files: a 128-byte header before T.4 one-dimensional data.
#include <cmath>
#include <cstring>

#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

// Registers a reader and a writer for a fixed 128-byte fax header, with a default header for when
// none is held. The reader takes width, line count and the two resolutions from the raw bytes and
// describes the data as one strip. The writer puts those four fields back over the held raw bytes,
// so both sides must agree on offsets 4, 6, 9 and 45.
constexpr int32_t kBad = -2413;

struct BrkDefault {
    uint8_t b[128] = {};
    constexpr BrkDefault() {
        b[0] = 0xBB;
        b[1] = 0x01;
        b[2] = 0x00;
        b[3] = 0x01;
        b[4] = 200;
        b[6] = 100;
        b[8] = 1;
        // Low byte first: 1728 is 0x06C0, so b[9] is 0xC0 and b[10] is 6.
        b[9] = 1728 & 0xFF;
        b[10] = 1728 >> 8;
        b[11] = 1;
        b[12] = 1;
        b[45] = 1080 & 0xFF;
        b[46] = 1080 >> 8;
    }
};
constexpr BrkDefault kBrk;
constexpr HEL_DefaultHeader kBrkDefault = {128, kBrk.b};
} // namespace

extern "C" {

int32_t brk_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return kBad;
    const int64_t start = vx::tif::Tell(f);
    if (start < 0 || !ReadExact(f, raw, 128)) return kBad;
    if (size) *size = 128;
    const uint32_t w = U16(raw + 9);
    uint32_t lines = U16(raw + 45);
    // A zero line count is estimated from the width: 1728 gives 2160. A zero width stays zero and
    // is refused next.
    if (lines == 0) lines = w * 5 / 4;
    if (w == 0 || lines == 0) return kBad;
    if (!OneStrip(h, lines, w, 128, 0)) return -2405;
    h->format = 4608 | 15;
    h->xres = U16(raw + 4);
    h->yres = U16(raw + 6);
    h->rotation = 0;
    h->mirror = 0;
    return 0;
}

int32_t brk_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    if (h->imageLength > 0xFFFF || h->imageWidth > 0xFFFF) {
        Log(34055, 0, 0, "helbrk");
        return -2403;
    }
    uint8_t b[128];
    memcpy(b, h->rawHeader && h->rawSize >= 128 ? h->rawHeader : kBrk.b, 128);
    Put16(b + 45, h->imageLength);
    Put16(b + 9, h->imageWidth);
    Put16(b + 4, uint32_t(h->xres > 0 ? std::trunc(h->xres) : 0));
    Put16(b + 6, uint32_t(h->yres > 0 ? std::trunc(h->yres) : 0));
    // The held raw header is brought level with the bytes about to be written.
    if (h->rawHeader && h->rawSize >= 128) memcpy(h->rawHeader, b, 128);
    return WriteAll(f, b, 128, "helbrk");
}

int32_t hel_AddBrooktroutHeader(void) {
    return Register(4608, 34522, 4, 128, brk_ReadHeader, brk_WriteHeader, nullptr, &kBrkDefault,
                    "helbrk");
}

} // extern "C"
