// VDS: eight bytes, a header record whose 0x82 0x00 sub-field gives the resolution and
// the bytes per line, then the line records the tag stage takes apart.
#include <algorithm>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

constexpr int32_t kVdsFamily = 16384;
constexpr uint32_t kVdsBuffer = 1024;

// The image bytes the data records hold, walked the way the tag stage reads them.
int64_t DataBytes(OBJ_Object* f, int64_t at, int64_t fileSize) {
    int64_t total = 0;
    while (at + 6 <= fileSize) {
        uint8_t r[8];
        if (!SeekTo(f, at) || !ReadExact(f, r, 6)) break;
        if (r[0] != 0x18 || r[1] != 0x02) break;
        if (r[2] == 0x00 && r[3] == 0x02 && r[4] == 0xFF && r[5] == 0xFF) break;
        uint32_t head = 6, length = Be16(r + 4);
        if (r[4] == 0xC0) {
            head = 8 + r[5];
            uint8_t l[2];
            if (!SeekTo(f, at + 6 + r[5]) || !ReadExact(f, l, 2)) break;
            length = Be16(l);
        }
        const int64_t n = std::min<int64_t>(length, fileSize - at - head);
        if (n < 0) break;
        total += n;
        at += head + int64_t(length);
    }
    return total;
}

} // namespace

extern "C" {

int32_t helvds_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const uint32_t room = std::min<uint32_t>(*size, kVdsBuffer);
    const int64_t fileSize = FileSize(f);
    uint8_t lead[8], head[4];
    if (fileSize < 0 || !ReadExact(f, lead, 8) || !ReadExact(f, head, 4)) return kShort;
    if (head[0] != 0x18 || head[1] != 0x02) return -1;
    const uint32_t length = Be16(head + 2);
    // The record is held whole in the buffer or not at all.
    if (length > room || !ReadExact(f, raw, length)) return kShort;
    const int64_t data = Tell(f);
    if (data < 0 || data > int64_t(UINT32_MAX)) return kShort;
    uint32_t dpi = 0, lineBytes = 0;
    for (uint32_t i = 0; i + 6 <= length; ++i)
        if (raw[i] == 0x82 && raw[i + 1] == 0x00) dpi = Be16(raw + i + 2), lineBytes = Be16(raw + i + 4);
    const uint32_t width = 8 * lineBytes;
    // The line count is what the data records hold, not a guess.
    const int64_t bytes = lineBytes ? DataBytes(f, data, fileSize) : 0;
    const uint32_t lines = lineBytes ? uint32_t(std::min<int64_t>(bytes / lineBytes, 0x7FFFFFFF)) : 0;
    if (!SetColours(h, 1, false)) return kNoMemory;
    if (!OneStrip(h, lines, width, uint32_t(data), 0)) return kNoMemory;
    h->xres = h->yres = dpi ? dpi : 200;
    h->format = kVdsFamily | 64;
    h->rotation = 0, h->mirror = 0, h->negative = 0;
    if (!SeekTo(f, data)) return kShort;
    *size = uint16_t(std::min(kVdsBuffer, room));
    return 0;
}

} // extern "C"
