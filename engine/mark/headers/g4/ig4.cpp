// IG4: an index in the last 296 bytes of the file names the 40-byte image record and the
// strip directory; strips of 512 rows lie between them, in file order.
#include <cmath>
#include <cstring>

#include "g4_headers.h"
#include "hel_bytes.h"
#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

constexpr int32_t kIg4Family = 14848;
constexpr uint32_t kIndex = 296;
constexpr uint32_t kRecord = 40;
constexpr uint32_t kMaxStrips = 72;
constexpr uint8_t kDirectoryTag[12] = {0x08, 0x04};

} // namespace

extern "C" {

int32_t helig4_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return -1;
    const int64_t fileSize = FileSize(f);
    uint8_t index[128];
    if (fileSize < kIndex || !SeekTo(f, fileSize - kIndex) || !ReadExact(f, index, 128)) return -1;
    int matched = -1;
    for (int i = 0; i < 8 && matched < 0; ++i)
        if (memcmp(index + 16 * i + 4, kDirectoryTag, 12) == 0) matched = i;
    if (matched < 0) return -1;
    const uint32_t record = Le32(index), directory = Le32(index + 16 * matched);
    if (int64_t(record) + kRecord > fileSize || !SeekTo(f, record) || !ReadExact(f, raw, kRecord)) return -1;
    *size = kRecord;
    const uint32_t lines = Le16(raw + 4), width = Le16(raw + 6);
    double dpi = LeDouble(raw + 32);
    if (lines == 0 || width == 0) return kOutOfRange;
    if (!std::isfinite(dpi) || dpi < 1 || dpi > 100000) dpi = 200;
    if (int64_t(directory) + kIndex > fileSize || !SeekTo(f, directory) || !ReadExact(f, raw, kIndex)) return -1;
    const uint32_t n = Le16(raw);
    if (n == 0 || n > kMaxStrips) return -1;
    if (!NewTables(h, n)) return -1;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t at = Le32(raw + 8 + 4 * k);
        if (at > fileSize) return -1;
        h->stripOffsets[k] = at;
    }
    if (n > 1) {
        // Each strip ends where the next begins, the last at the image record.
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t end = k + 1 < n ? h->stripOffsets[k + 1] : record;
            if (end < h->stripOffsets[k]) return -1;
            h->stripByteCounts[k] = end - h->stripOffsets[k];
        }
    }
    h->format = kIg4Family | 21;
    h->length = h->imageLength = lines;
    h->width = h->imageWidth = width;
    h->tileWidth = width;
    h->tileLength = 512;
    h->xres = h->yres = dpi;
    h->rotation = 0, h->mirror = 0;
    return 0;
}

} // extern "C"
