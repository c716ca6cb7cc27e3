// X window dumps: the big-endian header of the size its first word gives, then 12-byte
// colour entries, then the pixmap rows padded to the bitmap pad.
#include <algorithm>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kXwdModule[] = "helxwd";
constexpr int32_t kXwdFamily = 11776;
constexpr uint32_t kBuffer = 300;
constexpr int32_t kXwdMsgDepth = 1498;
constexpr int32_t kMsgFormat = 1500;

} // namespace

extern "C" {

int32_t helxwd_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    ShowBitGuard guard;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0) return kShort;
    uint8_t first[4];
    if (!ReadExact(f, first, 4)) return kShort;
    const uint32_t headerSize = Be32(first);
    // The fields used end at 80; a header larger than the buffer is not held.
    if (headerSize < 80 || headerSize > std::min<uint32_t>(kBuffer, *size)) return kShort;
    if (!SeekTo(f, start) || !ReadExact(f, raw, headerSize)) return kShort;
    const uint8_t* b = raw;
    const uint32_t format = Be32(b + 8), depth = Be32(b + 12), width = Be32(b + 16), lines = Be32(b + 20);
    // The entries in the file are counted at 76; the map size at 72 may be larger than that.
    const uint32_t pad = Be32(b + 40), entries = Be32(b + 76);
    if (format != 2) {
        ShowError(kMsgFormat, VXLPARAM(depth), 0, kXwdModule, __LINE__);
        guard.Clear();
        return kShort;
    }
    if (depth != 1 && depth != 4 && depth != 8) {
        ShowError(kXwdMsgDepth, VXLPARAM(depth), 0, kXwdModule, __LINE__);
        guard.Clear();
        return kShort;
    }
    // Scan lines are padded to 8, 16 or 32 bits.
    if (pad != 8 && pad != 16 && pad != 32) return kOutOfRange;
    const uint32_t padPixels = depth == 8 ? pad / 8 : depth == 4 ? pad / 4 : pad;
    if (padPixels == 0 || width == 0 || lines == 0 || width > 0x7FFFFFFFu - padPixels || lines > 0x7FFFFFFFu)
        return kOutOfRange;
    const uint32_t across = (width + padPixels - 1) / padPixels * padPixels;
    const uint32_t most = 1u << depth;
    if (entries > most) return kOutOfRange;
    if (entries == 0) {
        if (!SetColours(h, 8, true)) return kNoMemory;
        h->colours->coloursUsed = int32_t(most);
    } else {
        SEL_CLOR* m = SEL_CLOR_Alloc(int32_t(entries <= 2 && depth == 1 ? 2 : 256));
        if (!m) return kShort;
        for (uint32_t i = 0; i < entries; ++i) {
            uint8_t e[12];
            if (!ReadExact(f, e, 12)) {
                SEL_CLOR_Free(m);
                return kShort;
            }
            m->entries[i] = SEL_CLOR_Entry{e[8], e[6], e[4], 0};
        }
        m->coloursUsed = int32_t(most);
        m->greyKind = 0;
        SEL_CLOR_Free(h->colours);
        h->colours = m;
        // A bilevel dump whose first entry is the darker has zero pixels black.
        if (depth == 1 && entries == 2) {
            auto luma = [](const SEL_CLOR_Entry& c) { return c.red * 3 + c.green * 6 + c.blue; };
            h->negative = luma(m->entries[0]) < luma(m->entries[1]) ? 1 : 0;
        }
    }
    h->colours->allocBits = int32_t(depth);
    const int64_t data = int64_t(start) + headerSize + int64_t(entries) * 12;
    if (data > fileSize || data > int64_t(UINT32_MAX)) return kShort;
    // One strip where the pixmap begins, so the load does not take the header for pixels.
    if (!OneStrip(h, lines, across, uint32_t(data), uint32_t(std::clamp<int64_t>(fileSize - data, 0, UINT32_MAX))))
        return kNoMemory;
    h->imageWidth = width;
    h->tileWidth = width;
    h->format = kXwdFamily | 11;
    h->xres = h->yres = 200;
    h->rotation = 0, h->mirror = 0;
    *size = uint16_t(headerSize);
    return 0;
}

} // extern "C"
