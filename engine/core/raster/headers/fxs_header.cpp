// FXS fax files: the 128-byte header, the first page's end and the page count.
#include <cstring>

#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

// Reads, writes and counts pages for a 128-byte fax header whose byte 7 selects between two modes.
// The reader describes one strip and picks format, line count and resolution by mode. The writer
// sends out the held raw header as it is, so changes to the other Header fields do not reach the
// file.
constexpr int32_t kBad = -2413;
constexpr uint8_t kFxsBytes[128] = {};
constexpr HEL_DefaultHeader kFxsDefault = {128, kFxsBytes};

} // namespace

extern "C" {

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
        // An end of 1129 gives 1000 bytes; 129 gives 0. An end beyond the file is ignored and the
        // count stays 0.
        if (end >= 129 && int64_t(end) <= fileSize) count = end - 129;
    }
    if (!OneStrip(h, lines, w, 128, count)) return -2405;
    h->stripCount = 0;
    h->xres = 200;
    if (mode1) {
        h->format = 11008 | 3;
        // Replaces the full count given to OneStrip: 2200 lines become 1100.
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
    // A query for the kind is answered without touching the file, so f may be null here.
    if (kind) {
        *kind = 82;
        return 1;
    }
    if (index != -1 || !f) return 1;
    const int64_t at = vx::tif::Tell(f);
    uint8_t b[128];
    int32_t pages = 0;
    // The count comes from the header at offset 0, wherever the caller stood; a file shorter than
    // 128 bytes has 0 pages.
    if (at >= 0 && vx::tif::SeekTo(f, 0) && ReadExact(f, b, 128)) pages = U16(b + 101);
    vx::tif::SeekTo(f, at);
    return pages;
}

int32_t fxs_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    const uint8_t* b = h->rawHeader && h->rawSize >= 128 ? h->rawHeader : kFxsBytes;
    return WriteAll(f, b, 128, "helcfx", true);
}

int32_t hel_AddFXSHeader(void) {
    return Register(11008, 34539, 128, 128, fxs_ReadHeader, fxs_WriteHeader, fxs_CountPages,
                    &kFxsDefault, "helcfx");
}

} // extern "C"
