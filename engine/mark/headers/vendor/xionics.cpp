// Xionics files: a 70-byte little-endian header with its fields at odd offsets.
#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

// Module name passed to WriteAll along with the source line.
constexpr const char kXionicsModule[] = "helxion";
constexpr int32_t kXionicsFamily = 9472;
constexpr uint32_t kXionicsHead = 70;

} // namespace

extern "C" {

// Fills the record from exactly 70 bytes, which `raw` must have room for. A short read, zero lines
// or zero width return before the format is set.
int32_t helxion_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    if (!ReadExact(f, raw, kXionicsHead)) return kShort;
    *size = kXionicsHead;
    // Code 0 and codes not listed below keep 11, and only they clear `negative`.
    int32_t compression = 11;
    switch (Le16(raw + 28)) {
    case 1: compression = 20; break;
    case 2: compression = 37; break;
    case 3: compression = 3; break;
    case 5: compression = 38; break;
    default: h->negative = 0; break;
    }
    // The width field counts bytes, so widths come back as multiples of 8: 126 gives 1008 pixels.
    const uint32_t lines = Le16(raw + 33), width = 8 * Le16(raw + 31);
    if (!lines || !width) return kOutOfRange;
    // The strip tables stay as reset: the data follow the header.
    if (!OneStrip(h, lines, width, 0, 0)) return kShort;
    h->format = kXionicsFamily | compression;
    h->xres = Le16(raw + 48), h->yres = Le16(raw + 53);
    h->rotation = 0, h->mirror = 0;
    return 0;
}

int32_t helxion_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    uint32_t type = 0;
    switch (h->format & 0xFF) {
    case 3: type = 3; break;
    case 11: type = 0; break;
    case 12: type = 5; break;
    case 20: type = 1; break;
    case 37: type = 2; break;
    default: return kWriteFailed;
    }
    // A raw header of 70 bytes or more is edited in place, so bytes not set below go out
    // unchanged.
    if ((!h->rawHeader || h->rawSize < kXionicsHead) && !GrowRaw(h, kXionicsHead)) return kNoMemory;
    uint8_t* b = h->rawHeader;
    // Rounds up to whole bytes: width 1001 gives (1001 + 7) / 8 = 126, which reads back as 1008.
    const uint32_t row = (Size(h->width) + 7) / 8, lines = Size(h->length);
    PutLe16(b + 28, type);
    PutLe16(b + 33, lines);
    PutLe16(b + 31, row);
    PutLe16(b + 39, uint32_t(uint64_t(row) * lines));
    PutLe16(b + 48, Dots(h->xres));
    PutLe16(b + 53, Dots(h->yres));
    return WriteAll(f, b, h->rawSize, kXionicsModule, __LINE__);
}

} // extern "C"
