// Autotrol raster files: a chain of big-endian records (lead, block, locator, image record,
// entries, text, tile record, tile directory) kept as one contiguous header, and the line
// table of the one tile whose line lengths the run-length decoder takes.
#include <vector>

#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kAutotrolModule[] = "heladx";
constexpr int32_t kAutotrolFamily = 10240;
constexpr uint32_t kAutotrolBuffer = 4096;
constexpr uint32_t kMostLines = 16767;

// Reads `n` bytes into the buffer at `*at`, refusing a chain longer than the buffer.
bool Take(OBJ_Object* f, uint8_t* raw, uint32_t* at, uint64_t n) {
    if (uint64_t(*at) + n > kAutotrolBuffer || !ReadExact(f, raw + *at, uint32_t(n))) return false;
    *at += uint32_t(n);
    return true;
}

int32_t Refuse(int32_t id, uint32_t value, ShowBitGuard& guard) {
    ShowError(id, VXLPARAM(value), 0, kAutotrolModule, __LINE__, 0);
    guard.Clear();
    return -1;
}

} // namespace

namespace vx::mark::hdr {

AutotrolExtents GetAutotrolExtents(const Header* h) {
    AutotrolExtents x;
    memcpy(&x, h->formatArea, sizeof x);
    return x;
}

} // namespace vx::mark::hdr

extern "C" {

int32_t heladx_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    ShowBitGuard guard;
    Extent e;
    if (!e.Know(f)) return kShort;
    h->format = kAutotrolFamily | 39;
    uint32_t at = 0;
    if (!Take(f, raw, &at, 12) || !Take(f, raw, &at, Be32(raw + 8))) return kShort;
    const uint32_t locator = at;
    if (!Take(f, raw, &at, 18)) return kShort;
    // The image record is read from its place and kept behind the locator: the chain
    // becomes contiguous and the locator says so.
    const uint32_t image = Be32(raw + locator + 10);
    PutBe32(raw + locator + 10, at);
    if (!SeekTo(f, e.start + int64_t(image)) || !Take(f, raw, &at, 30)) return kShort;
    const uint8_t* r = raw + at - 30;
    if (Be32(r) != 1) return Refuse(kMsgUnknownCoding, Be32(r), guard);
    const uint32_t width = Be32(r + 6), lines = Be32(r + 10);
    if (lines > kMostLines) return Refuse(kMsgLines, lines, guard);
    const int32_t x0 = int32_t(Be32(r + 14)), y0 = int32_t(Be32(r + 18));
    const uint32_t xres = Be16(r + 22), yres = Be16(r + 24), entries = Be32(r + 26);
    if (!width || !lines || width > INT32_MAX || !xres || !yres) return kOutOfRange;
    if (!Take(f, raw, &at, uint64_t(entries) * 8) || !Take(f, raw, &at, 2) || !Take(f, raw, &at, Be16(raw + at - 2)))
        return kShort;
    if (!Take(f, raw, &at, 12)) return kShort;
    const uint32_t tileWidth = Be32(raw + at - 8), tileLength = Be32(raw + at - 4);
    // A tile of no size cannot be counted.
    if (!tileWidth || !tileLength) return kShort;
    const uint64_t tiles = (uint64_t(width) + tileWidth - 1) / tileWidth * ((uint64_t(lines) + tileLength - 1) / tileLength);
    if (tiles > 1) return Refuse(kMsgTiles, uint32_t(std::min<uint64_t>(tiles, UINT32_MAX)), guard);
    if (!NewTables(h, 1)) return kShort;
    const uint32_t directory = at;
    if (!Take(f, raw, &at, 4)) return kShort;
    *size = uint16_t(at);

    // The one tile's lines: its length is the image's.
    const uint32_t rows = lines;
    const uint32_t table = Be32(raw + directory);
    std::vector<uint8_t> offsets(4 * size_t(rows + 1));
    if (!SeekTo(f, e.start + int64_t(table) + 4) || !ReadExact(f, offsets.data(), uint32_t(offsets.size()))) return kShort;
    auto* words = static_cast<uint16_t*>(RMM_CallocName(rows, 2, kAutotrolModule, __LINE__));
    if (!words) return kShort;
    RMM_Free(h->extraData);
    h->extraData = words;
    h->extraSize = 2 * rows;
    const uint32_t first = Be32(offsets.data()), last = Be32(offsets.data() + 4 * rows);
    if (last < first || !e.Holds(last)) return kShort;
    for (uint32_t i = 0; i < rows; ++i) {
        const uint32_t a = Be32(offsets.data() + 4 * i), b = Be32(offsets.data() + 4 * (i + 1));
        if (b < a || b - a > 0xFFFF) return kShort;
        words[i] = uint16_t(b - a);
    }
    h->stripOffsets[0] = first;
    h->stripByteCounts[0] = last - first;
    h->length = int32_t(lines), h->imageLength = lines;
    h->width = int32_t(width), h->imageWidth = width;
    h->tileWidth = tileWidth, h->tileLength = tileLength;
    h->xres = xres, h->yres = yres;
    h->rotation = 0;
    const AutotrolExtents x{-double(x0) / xres, -double(y0) / yres, (double(width) - x0) / xres, (double(lines) - y0) / yres};
    memcpy(h->formatArea, &x, sizeof x);
    return SeekTo(f, e.start + first) ? 0 : kShort;
}

} // extern "C"
