// LaserView files: a 512-byte little-endian header whose coding type and flag bit name
// the compression.
#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

// Translates between LaserView headers and the engine's header record. The reader turns the type
// byte at 12 and the low bit at 13 into a compression, then describes the page as a single strip
// of 16-bit dimensions. The writer reverses that mapping and refuses compressions outside it
// before it touches the raw header.
constexpr const char kLaserviewModule[] = "hellaser";
constexpr int32_t kLaserviewFamily = 9728;
constexpr uint32_t kLaserviewHead = 512;

// Only bit 0 of the flags counts: type 2 with flags 1 or 3 gives 15, with flags 0 it gives 20. An
// unknown type gives 0, which the reader takes as unsupported.
int32_t Compression(uint8_t type, uint8_t flags) {
    const bool set = flags & 1;
    switch (type) {
    case 1: return set ? 11 : 13;
    case 2: return set ? 15 : 20;
    case 5: return set ? 4 : 3;
    default: return 0;
    }
}

} // namespace

extern "C" {

int32_t hellaser_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    if (!ReadExact(f, raw, kLaserviewHead)) return kShort;
    *size = kLaserviewHead;
    const int32_t word = raw[13];
    // The whole flag byte is kept as a 32-bit value, even when the coding is then refused.
    memcpy(h->formatArea, &word, 4);
    const int32_t compression = Compression(raw[12], raw[13]);
    if (!compression) {
        h->format = kLaserviewFamily;
        return kShort;
    }
    const uint32_t lines = Le16(raw + 6), width = Le16(raw + 8);
    if (!lines || !width) return kOutOfRange;
    // The strip tables stay as reset: the data follow the header.
    h->format = kLaserviewFamily | compression;
    h->length = int32_t(lines), h->imageLength = lines, h->tileLength = lines;
    h->width = int32_t(width), h->imageWidth = width, h->tileWidth = width;
    h->stripCount = 1;
    h->xres = Le16(raw + 18), h->yres = Le16(raw + 16);
    h->rotation = 0, h->mirror = 0, h->negative = 0;
    return 0;
}

int32_t hellaser_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    uint8_t type = 0, flags = 0;
    switch (h->format & 0xFF) {
    case 3: type = 5, flags = 0; break;
    case 4: type = 5, flags = 1; break;
    case 11: type = 1, flags = 1; break;
    case 13: type = 1, flags = 0; break;
    case 15: type = 2, flags = 1; break;
    case 20: type = 2, flags = 0; break;
    default: return kWriteFailed;
    }
    if ((!h->rawHeader || h->rawSize < kLaserviewHead) && !GrowRaw(h, kLaserviewHead)) return kNoMemory;
    uint8_t* b = h->rawHeader;
    b[12] = type, b[13] = flags;
    PutLe16(b + 6, Size(h->length));
    PutLe16(b + 8, Size(h->width));
    PutLe16(b + 18, Dots(h->xres));
    PutLe16(b + 16, Dots(h->yres));
    // The stored count includes the header: a strip of 1000 bytes is written as 1512.
    PutLe32(b + 28, (h->stripByteCounts ? h->stripByteCounts[0] : 0) + kLaserviewHead);
    return WriteAll(f, b, h->rawSize, kLaserviewModule, __LINE__);
}

} // extern "C"
