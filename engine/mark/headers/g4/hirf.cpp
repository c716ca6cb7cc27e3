// HIRF: a 2520-byte little-endian header with an image parameter block (normally its last
// 152 bytes), the world extent as doubles, and a tile directory naming one record per tile.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "g4_headers.h"
#include "hel_bytes.h"
#include "mark_headers.h"
#include "os/clock.h"

using namespace vx::mark::hdr;

namespace {

// Fills the common Header record from a HIRF file and writes the kept header bytes back from that
// record. The reader loads the fixed header into raw, checks the tile grid, shifts the extent by
// the image's offset in the grid, then follows the directory to one record per tile. SetHirfExtent
// stores the extent in the format area and in h->world; the writer takes it back from h->world
// through HirfExtent. The writer patches h->rawHeader in place, so that buffer must hold the
// header bytes before it runs.
constexpr const char kHirfModule[] = "helhirf";
constexpr int32_t kHirfFamily = 7424;
constexpr uint32_t kHirfHeader = 2520;
constexpr uint32_t kBlockAt = 2368;
constexpr uint32_t kBlock = 152;
constexpr uint32_t kExtentAt = 2116;
constexpr int32_t kMsgShort = 1494;
// Where the world extent goes in the format area, after the format word.
constexpr size_t kExtentArea = 16;

int32_t ShortHeader(int line) {
    Log(kMsgShort, 0, 0, kHirfModule, line);
    return kNotHandled;
}

} // namespace

namespace vx::mark::hdr {

void HirfExtent(const Header* h, double extent[4]) { memcpy(extent, h->world, sizeof h->world); }
void SetHirfExtent(Header* h, const double extent[4]) {
    memcpy(h->formatArea + kExtentArea, extent, 4 * sizeof(double));
    // The document model places the image by the common field.
    memcpy(h->world, extent, sizeof h->world);
}

} // namespace vx::mark::hdr

extern "C" {

int32_t helhirf_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0 || !ReadExact(f, raw, kHirfHeader)) return ShortHeader(__LINE__);
    *size = kHirfHeader;
    const uint32_t blockAt = Le32(raw + 280);
    const uint8_t* p = raw + kBlockAt;
    if (blockAt != kBlockAt) {
        // A block elsewhere is read over the first 152 bytes of raw. The extent at 2116 lies
        // beyond them, so the LeDouble calls below still find it.
        if (!SeekTo(f, start + blockAt) || !ReadExact(f, raw, kBlock)) return ShortHeader(__LINE__);
        p = raw;
    }
    const uint32_t across = Le16(p + 108), down = Le16(p + 110);
    const uint32_t tileWidth = Le32(p + 112), tileLength = Le32(p + 116);
    const uint32_t lines = Le32(p + 76), width = Le32(p + 80);
    if (!across || !down || !tileWidth || !tileLength || !lines || !width) return kOutOfRange;
    const uint64_t fullWidth = uint64_t(across) * tileWidth, fullLength = uint64_t(down) * tileLength;
    // Two 16-bit counts multiply to at most 65535 * 65535 = 4294836225, which fits 32 bits, so the
    // limit test sees the true product.
    const uint32_t n = across * down;
    if (n > kMaxTiles || fullWidth > 0x7FFFFFFFu || fullLength > 0x7FFFFFFFu || width > fullWidth || lines > fullLength)
        return kOutOfRange;
    h->format = kHirfFamily | (Le16(p + 74) ? 31 : 27);
    h->tileLength = tileLength;
    h->tileWidth = tileWidth;
    h->imageLength = lines;
    h->imageWidth = width;
    h->length = int32_t(fullLength);
    h->width = int32_t(fullWidth);
    uint32_t dx = Le16(p + 124), dy = Le16(p + 126);
    // An offset that would push the image past the grid counts as none: with 3 tiles of 400 and a
    // width of 1000, 250 is dropped because 1250 > 1200.
    if (dx + width > fullWidth) dx = 0;
    if (dy + lines > fullLength) dy = 0;
    double e[4];
    for (int i = 0; i < 4; ++i) e[i] = LeDouble(raw + kExtentAt + 8 * i);
    if (dx) {
        // Equal ends would leave a zero span. Otherwise dx turns into world units: 40 pixels of
        // 1000 across a span of 100 are 4 units, so 0..100 becomes -4..96.
        if (!(e[2] != e[0])) return kOutOfRange;
        const double d = dx / (width / (e[2] - e[0]));
        e[0] -= d, e[2] -= d;
    }
    if (dy) {
        if (!(e[3] != e[1])) return kOutOfRange;
        const double d = dy / (lines / (e[3] - e[1]));
        e[1] += d, e[3] += d;
    }
    SetHirfExtent(h, e);
    const uint32_t xres = Le16(p + 84), yres = Le16(p + 86);
    h->xres = xres ? xres : 200;
    h->yres = yres ? yres : 200;
    h->negative = Le16(p + 72) ? 1 : 0;
    h->rotation = 0, h->mirror = 0;

    const int64_t dir = start + Le32(p + 120);
    const uint32_t dirBytes = 4 + 6 * n;
    if (dir + dirBytes > fileSize) return -1;
    std::vector<uint8_t> d(dirBytes);
    if (!SeekTo(f, dir) || !ReadExact(f, d.data(), dirBytes)) return -1;
    if (!NewTables(h, n)) return -1;
    for (uint32_t i = 0; i < n; ++i) {
        const int64_t rec = start + Le32(d.data() + 4 + 6 * i);
        uint8_t len[2];
        if (rec + 2 > fileSize || !SeekTo(f, rec) || !ReadExact(f, len, 2)) return -1;
        const uint32_t recLength = Le16(len);
        // The length counts its own 4-byte prefix, so 6 leaves 2 data bytes and 4 an empty tile;
        // anything less would wrap the subtraction below.
        if (recLength < 4) return kOutOfRange;
        if (rec + recLength > fileSize) return kShort;
        h->stripOffsets[i] = uint32_t(rec + 4);
        h->stripByteCounts[i] = recLength - 4;
    }
    return 0;
}

int32_t helhirf_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return kWriteFailed;
    if (!h->rawHeader || h->rawSize < kHirfHeader || RMM_Size(h->rawHeader) < h->rawSize) return kOutOfRange;
    if (!h->tileLength || !h->tileWidth) return kOutOfRange;
    uint8_t* b = h->rawHeader;
    const std::tm t = os::clock::LocalTime();
    char date[9];
    // Each remainder keeps a part to two digits, so 8 characters and the terminator fill date
    // exactly. tm_year counts from 1900: 125 prints as 25.
    snprintf(date, sizeof date, "%02d/%02d/%02d", (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_year % 100);
    memcpy(b + 20, date, 8);
    uint8_t* p = b + kBlockAt;
    PutLe16(p + 74, (h->format & 0xFF) == 31 ? 1 : 0);
    PutLe32(p + 76, h->imageLength);
    PutLe32(p + 80, h->imageWidth);
    PutLe32(p + 116, h->tileLength);
    PutLe32(p + 112, h->tileWidth);
    // Tile counts are derived again by rounding up: 1000 pixels in tiles of 400 give (1000 + 399)
    // / 400 = 3.
    PutLe16(p + 110, (h->imageLength + h->tileLength - 1) / h->tileLength);
    PutLe16(p + 108, (h->imageWidth + h->tileWidth - 1) / h->tileWidth);
    PutLe16(p + 84, h->xres > 0 && h->xres < 65536 ? uint32_t(h->xres) : 200);
    PutLe16(p + 86, h->yres > 0 && h->yres < 65536 ? uint32_t(h->yres) : 200);
    PutLe16(p + 72, h->negative == 1 ? 1 : 0);
    double e[4];
    HirfExtent(h, e);
    for (int i = 0; i < 4; ++i) PutLeDouble(b + kExtentAt + 8 * i, e[i]);
    return WriteAll(f, b, h->rawSize, kHirfModule, __LINE__);
}

} // extern "C"
