// The fax file headers: Brooktrout (T.4 one-dimensional data) and the WinFax-style FXS
// file with its page count.
#include <cmath>
#include <cstring>

#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

// Two 128-byte fax headers share this code: both readers check the raw bytes, describe one strip
// that starts right after the header, then set format and resolution. The writers differ:
// brk_WriteHeader patches size and resolution into the raw bytes, while fxs_WriteHeader sends them
// out unchanged. Each hel_Add function hands its reader, writer and default header to Register,
// and FXS adds a page counter.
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
        b[9] = 1728 & 0xFF;
        b[10] = 1728 >> 8;
        b[11] = 1;
        b[12] = 1;
        b[45] = 1080 & 0xFF;
        b[46] = 1080 >> 8;
    }
};
// Must keep static storage, since kBrkDefault holds only a pointer to these bytes.
constexpr BrkDefault kBrk;
constexpr HEL_DefaultHeader kBrkDefault = {128, kBrk.b};
constexpr uint8_t kFxsBytes[128] = {};
constexpr HEL_DefaultHeader kFxsDefault = {128, kFxsBytes};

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
    // 1728 pixels give 2160 lines; the product cannot overflow, as the width is at most 65535.
    if (lines == 0) lines = w * 5 / 4;
    if (w == 0 || lines == 0) return kBad;
    // The offset counts from the start of the file: a header at 1000 has its data at 1128. The
    // byte count is passed as 0, since none is read from this header.
    if (!OneStrip(h, lines, w, start + 128, 0)) return -2405;
    h->format = 4608 | 15;
    h->xres = U16(raw + 4);
    h->yres = U16(raw + 6);
    h->rotation = 0;
    h->mirror = 0;
    return 0;
}

int32_t brk_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    // Both sizes go into 16-bit fields, so 65536 is refused before a byte is written.
    if (h->imageLength > 0xFFFF || h->imageWidth > 0xFFFF) {
        Log(34055, 0, 0, "helbrk");
        return -2403;
    }
    uint8_t b[128];
    // Starting from the held header preserves the bytes that are not patched below.
    memcpy(b, h->rawHeader && h->rawSize >= 128 ? h->rawHeader : kBrk.b, 128);
    Put16(b + 45, h->imageLength);
    Put16(b + 9, h->imageWidth);
    // Fractions are dropped, 203.9 becoming 203; zero, negative and NaN values are stored as 0.
    Put16(b + 4, uint32_t(h->xres > 0 ? std::trunc(h->xres) : 0));
    Put16(b + 6, uint32_t(h->yres > 0 ? std::trunc(h->yres) : 0));
    if (h->rawHeader && h->rawSize >= 128) memcpy(h->rawHeader, b, 128);
    return WriteAll(f, b, 128, "helbrk");
}

int32_t fxs_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return kBad;
    const int64_t start = vx::tif::Tell(f);
    const int64_t fileSize = vx::tif::FileSize(f);
    if (start < 0 || !ReadExact(f, raw, 128)) return kBad;
    if (size) *size = 128;
    const uint32_t w = U16(raw + 3), lines = U16(raw + 5);
    if (w == 0 || lines == 0) return kBad;
    uint32_t count = 0;
    const bool mode1 = raw[7] == 1;
    if (!mode1) {
        // The end of the first page plus 129; anything smaller is no end at all.
        const uint32_t end = U32(raw + 97);
        // An end of 1129 gives 1000 bytes. An end below 129 or past the file leaves the count at
        // 0, which also avoids unsigned wraparound.
        if (end >= 129 && int64_t(end) <= fileSize) count = end - 129;
    }
    if (!OneStrip(h, lines, w, start + 128, count)) return -2405;
    // Follows OneStrip so that 0 stands whatever that call stored.
    h->stripCount = 0;
    h->xres = 200;
    if (mode1) {
        h->format = 11008 | 3;
        // Half the lines go with half the vertical resolution: 2200 lines become 1100 at 100.
        h->imageLength = lines / 2;
        h->yres = 100;
    } else {
        h->format = 11008 | 20;
        h->yres = 200;
    }
    h->rotation = 0;
    h->mirror = 0;
    return 0;
}

int32_t fxs_CountPages(OBJ_Object* f, int32_t* kind, int32_t index) {
    if (kind) {
        *kind = 82;
        return 1;
    }
    if (index != -1 || !f) return 1;
    const int64_t at = vx::tif::Tell(f);
    uint8_t b[128];
    int32_t pages = 0;
    if (at >= 0 && vx::tif::SeekTo(f, 0) && ReadExact(f, b, 128)) pages = U16(b + 101);
    // The caller's position is put back after the read at offset 0, even when that read failed.
    vx::tif::SeekTo(f, at);
    return pages;
}

int32_t fxs_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    const uint8_t* b = h->rawHeader && h->rawSize >= 128 ? h->rawHeader : kFxsBytes;
    return WriteAll(f, b, 128, "helcfx", true);
}

int32_t hel_AddBrooktroutHeader(void) {
    return Register(4608, 34522, 4, 128, brk_ReadHeader, brk_WriteHeader, nullptr, &kBrkDefault,
                    "helbrk");
}

int32_t hel_AddFXSHeader(void) {
    return Register(11008, 34539, 128, 128, fxs_ReadHeader, fxs_WriteHeader, fxs_CountPages,
                    &kFxsDefault, "helcfx");
}

} // extern "C"
