// Sun raster: eight big-endian words and a colour map of three planes; rows padded to 16
// bits, raw or in the byte-encoded run-length form.
#include <algorithm>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kSunModule[] = "helsun";
constexpr int32_t kSunFamily = 11264;
constexpr uint32_t kMagic = 0x59A66A95u;
constexpr int32_t kSunMsgDepth = 1498;
constexpr int32_t kSunMsgKind = 1502;

} // namespace

extern "C" {

int32_t helsun_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size || *size < 32) return kShort;
    ShowBitGuard guard;
    uint8_t* b = raw;
    if (!ReadExact(f, b, 32)) return kShort;
    if (Be32(b) != kMagic) return kNotHandled;
    const uint32_t width = Be32(b + 4), lines = Be32(b + 8), depth = Be32(b + 12);
    const uint32_t type = Be32(b + 20), mapType = Be32(b + 24), mapLength = Be32(b + 28);
    if (depth != 1 && depth != 8 && depth != 24) {
        ShowError(kSunMsgDepth, VXLPARAM(depth), 0, kSunModule, __LINE__);
        guard.Clear();
        return kShort;
    }
    // Types 0 and 1 are raw, 2 the byte-encoded form; the RGB-ordered type 3 is not read.
    if (type > 2) {
        ShowError(kSunMsgKind, VXLPARAM(type), 0, kSunModule, __LINE__);
        guard.Clear();
        return kShort;
    }
    if (width == 0 || lines == 0 || width > 0x7FFFFFFFu / 24 || lines > 0x7FFFFFFFu) return kOutOfRange;
    const int64_t start = Tell(f) - 32, fileSize = FileSize(f);
    if (start < 0 || fileSize < 0 || mapLength > uint64_t(fileSize - start - 32)) return kShort;

    if (depth == 24) {
        if (!SetColours(h, 24, false)) return kNoMemory;
    } else if (depth == 1) {
        if (!SetColours(h, 1, false)) return kNoMemory;
        // Without a map a set bit is black; a two-entry map says which is.
        if (mapType == 1 && mapLength == 6) {
            uint8_t map[6];
            if (!ReadExact(f, map, 6)) return kShort;
            h->negative = map[0] + map[2] + map[4] < map[1] + map[3] + map[5] ? 1 : 0;
        }
    } else if (mapType == 1 && mapLength) {
        const uint32_t count = mapLength / 3;
        if (mapLength % 3 || count > 256) return kOutOfRange;
        uint8_t map[768];
        if (!ReadExact(f, map, mapLength)) return kShort;
        if (!SetColours(h, 8, false)) return kNoMemory;
        for (uint32_t i = 0; i < count; ++i)
            h->colours->entries[i] = SEL_CLOR_Entry{map[2 * count + i], map[count + i], map[i], 0};
        h->colours->coloursUsed = int32_t(count);
    } else {
        if (!SetColours(h, 8, true)) return kNoMemory;
    }
    h->colours->allocBits = int32_t(depth);
    // Rows are padded to 16 bits; a bilevel or 8-bit row is read as its padded width.
    const uint32_t rowBytes = uint32_t((uint64_t(width) * depth + 15) / 16 * 2);
    const uint32_t across = depth == 24 ? width : rowBytes * 8 / depth;
    const int64_t data = start + 32 + int64_t(mapLength);
    if (data > int64_t(UINT32_MAX)) return kShort;
    // A run of the encoded form gives at most 256 bytes for 3: an image the data could not
    // hold even so is not this file's (and would be decoded as endless white).
    if (uint64_t(rowBytes) * lines > uint64_t(std::max<int64_t>(fileSize - data, 0)) * 86 + 256) return kShort;
    const uint32_t count = uint32_t(std::min<int64_t>(fileSize - data, type == 2 ? INT64_MAX : int64_t(rowBytes) * lines));
    if (!OneStrip(h, lines, across, uint32_t(data), count)) return kNoMemory;
    h->imageWidth = width;
    h->bytesPerLine = rowBytes;
    h->format = kSunFamily | (type == 2 ? 41 : 11);
    h->xres = h->yres = 200;
    h->rotation = 0, h->mirror = 0;
    *size = 32;
    return 0;
}

int32_t helsun_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    const SEL_CLOR* m = h->colours;
    const uint32_t depth = m && m->bits == 24 ? 24 : m && m->bits == 8 ? 8 : 1;
    // The page's own width: the reader pads each line to 16 bits from it, as the writer did.
    const uint32_t width = h->imageWidth ? h->imageWidth : uint32_t(std::max(h->width, 0));
    const uint32_t lines = uint32_t(std::max(h->length, 0));
    // A bilevel page whose zero pixels are black carries the two-entry map that says so.
    const uint32_t count = depth == 8 ? uint32_t(std::clamp(m->coloursUsed, 0, 256)) : depth == 1 && h->negative ? 2 : 0;
    uint8_t b[32 + 768] = {};
    PutBe32(b, kMagic);
    PutBe32(b + 4, width);
    PutBe32(b + 8, lines);
    PutBe32(b + 12, depth);
    PutBe32(b + 16, uint32_t(std::min<uint64_t>((uint64_t(width) * depth + 15) / 16 * 2 * lines, UINT32_MAX)));
    PutBe32(b + 20, (h->format & 0xFF) == 41 ? 2 : 1);
    PutBe32(b + 24, count ? 1 : 0);
    PutBe32(b + 28, 3 * count);
    for (uint32_t i = 0; i < count; ++i) {
        SEL_CLOR_Entry e = m->entries && depth == 8 ? m->entries[i] : SEL_CLOR_Entry{};
        if (depth == 1) e = i == 0 ? SEL_CLOR_Entry{0, 0, 0, 0} : SEL_CLOR_Entry{255, 255, 255, 0};
        b[32 + i] = e.red, b[32 + count + i] = e.green, b[32 + 2 * count + i] = e.blue;
    }
    return WriteAll(f, b, 32 + 3 * count, kSunModule, __LINE__);
}

} // extern "C"
