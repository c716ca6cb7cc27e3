// Micro Dynamics MARS files: a 512-byte big-endian header, Group 4 image data in strips or
// tiles named by a table of big-endian offsets, one per strip or tile in row order; a
// strip or tile runs to the next one's offset, the last to the end of the file. Without a
// table the data are one strip behind the header.
#include <vector>

#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr int32_t kMarsFamily = 9984;
constexpr uint32_t kMarsHead = 512;
// Tables beyond this many entries are not a page the engine could hold.
constexpr uint64_t kMostTiles = 1u << 20;

} // namespace

extern "C" {

int32_t helpbit_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kMarsHead)) return kShort;
    *size = kMarsHead;
    const uint32_t dpi = Be32(raw + 8), lines = Be32(raw + 12);
    const uint64_t width = (uint64_t(Be32(raw + 16)) + 15) / 16 * 16;
    const uint32_t table = Be32(raw + 40);
    uint32_t tileWidth = Be16(raw + 48), tileLength = Be16(raw + 50);
    if (!lines || !width || lines > INT32_MAX || width > INT32_MAX) return kOutOfRange;
    if (!table) {
        if (!OneStrip(h, lines, uint32_t(width), kMarsHead, Bounded(e, kMarsHead, UINT32_MAX))) return kShort;
        h->format = kMarsFamily | 22;
    } else {
        if (!tileWidth || tileWidth > width) tileWidth = uint32_t(width);
        if (!tileLength || tileLength > lines) tileLength = lines;
        const uint64_t across = (width + tileWidth - 1) / tileWidth, down = (uint64_t(lines) + tileLength - 1) / tileLength;
        const uint64_t n = across * down;
        if (n > kMostTiles || uint64_t(table) + 4 * n > uint64_t(e.size - e.start)) return kShort;
        std::vector<uint8_t> t(size_t(4 * n));
        if (!SeekTo(f, e.start + table) || !ReadExact(f, t.data(), uint32_t(t.size())) || !NewTables(h, uint32_t(n))) return kShort;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t at = Be32(t.data() + 4 * i);
            if (!e.Holds(at)) return kShort;
            h->stripOffsets[i] = at;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const uint64_t end = i + 1 < n ? h->stripOffsets[i + 1] : uint64_t(e.size - e.start);
            h->stripByteCounts[i] = end > h->stripOffsets[i] ? uint32_t(end - h->stripOffsets[i]) : 0;
        }
        h->length = int32_t(lines), h->imageLength = lines;
        h->width = int32_t(width), h->imageWidth = uint32_t(width);
        h->tileWidth = tileWidth, h->tileLength = tileLength;
        h->format = kMarsFamily | (tileWidth < width ? 24 : 22);
        if (!SeekTo(f, e.start + kMarsHead)) return kShort;
    }
    h->xres = h->yres = dpi ? dpi : 200;
    h->rotation = 0, h->mirror = 0;
    return 0;
}

} // extern "C"
