// Banded Group 4: an 8-byte big-endian header (band count, width, length and a flag byte
// of rotation and resolution), a table of 4-byte band records, then the bands of 64 rows
// back to back.
//   0  band count     2  width in pixels     4  length in lines
//   6  flags: bits 0-1 rotation (0, 90, 180, 270), bits 2-3 resolution (100 to 400 dpi)
//   band record: band type (8 bits), lines (8 bits), byte count (16 bits)
#include <cstring>
#include <vector>

#include "g4_headers.h"
#include "hel_bytes.h"
#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kBandedModule[] = "helband";
constexpr int32_t kBandedFamily = 3328;
constexpr uint32_t kHeader = 8;
constexpr uint32_t kBandRows = 64;

} // namespace

extern "C" {

int32_t helband_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0 || !ReadExact(f, raw, kHeader)) return kShort;
    const uint32_t bands = Be16(raw), width = Be16(raw + 2), length = Be16(raw + 4), flags = raw[6];
    if (bands == 0 || width == 0 || length == 0) return kOutOfRange;
    if (start + kHeader + 4 * int64_t(bands) > fileSize) return kShort;
    std::vector<uint8_t> table(size_t(bands) * 4);
    if (!ReadExact(f, table.data(), bands * 4)) return kShort;
    auto* list = static_cast<BandRecord*>(RMM_CallocName(bands, sizeof(BandRecord), kBandedModule, __LINE__));
    if (!list) return kNoMemory;
    if (!NewTables(h, bands)) {
        RMM_Free(list);
        return kNoMemory;
    }
    int64_t at = start + kHeader + 4 * int64_t(bands);
    for (uint32_t i = 0; i < bands; ++i) {
        const uint8_t* e = table.data() + 4 * i;
        list[i] = BandRecord{uint16_t(Be16(e + 2)), e[0], e[1], i + 1 < bands ? &list[i + 1] : nullptr};
        if (at + list[i].byteCount > fileSize) {
            RMM_Free(list);
            return kShort;
        }
        h->stripOffsets[i] = uint32_t(at);
        h->stripByteCounts[i] = list[i].byteCount;
        at += list[i].byteCount;
    }
    RMM_Free(h->extraData);
    h->extraData = list;
    h->extraSize = uint32_t(bands * sizeof(BandRecord));
    h->format = kBandedFamily | 10;
    h->length = h->imageLength = length;
    h->width = h->imageWidth = width;
    h->tileWidth = width;
    h->tileLength = kBandRows;
    static constexpr int32_t kTurn[4] = {0, 90, 180, 270};
    h->rotation = kTurn[flags & 3];
    h->mirror = 0;
    h->xres = h->yres = 100.0 * (((flags >> 2) & 3) + 1);
    *size = kHeader;
    return 0;
}

int32_t helband_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return kWriteFailed;
    if (h->stripCount > 0xFFFF || h->imageWidth > 0xFFFF || h->imageLength > 0xFFFF) return kOutOfRange;
    uint8_t b[kHeader] = {};
    PutBe16(b, h->stripCount);
    PutBe16(b + 2, h->imageWidth);
    PutBe16(b + 4, h->imageLength);
    const int32_t turn = ((h->rotation % 360) + 360) % 360;
    const int32_t dpi = int32_t(h->xres + 0.5);
    const uint32_t res = dpi <= 100 ? 0 : dpi <= 200 ? 1 : dpi <= 300 ? 2 : 3;
    b[6] = uint8_t((turn / 90) & 3) | uint8_t(res << 2);
    return WriteAll(f, b, kHeader, kBandedModule, __LINE__);
}

} // extern "C"
