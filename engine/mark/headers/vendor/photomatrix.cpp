// Photomatrix files: a little-endian header of 42 bytes and one 14-byte record per strip,
// every strip in the first one's coding.
#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

// Translates between Photomatrix headers, whose length varies with the strip count, and the
// engine's header record. The reader takes the length from the first two bytes, loads the rest,
// and checks that the records fit and share one coding before it builds the strip tables from
// them. The writer sizes the header from the strip count and fills one record per strip. Both
// shift the rotation by 90 degrees, in opposite directions.
constexpr const char kPhotomatrixModule[] = "helfmx";
constexpr int32_t kPhotomatrixFamily = 10496;
constexpr uint32_t kFixed = 42;
constexpr uint32_t kPhotomatrixRecord = 14;
constexpr uint32_t kPhotomatrixBuffer = 5000;
// The most strip records the header buffer holds.
constexpr uint32_t kMostStrips = (kPhotomatrixBuffer - kFixed) / kPhotomatrixRecord;

// Types 2 and 5 depend on the strip count: type 2 is 3 for one strip and 23 for several.
// CodingType folds each pair back into one type.
int32_t Compression(uint32_t type, uint32_t strips) {
    switch (type) {
    case 2: return strips == 1 ? 3 : 23;
    case 3: return 20;
    case 4: return 37;
    case 5: return strips == 1 ? 13 : 27;
    default: return 0;
    }
}

uint32_t CodingType(int32_t compression) {
    switch (compression) {
    case 3: case 23: return 2;
    case 20: return 3;
    case 37: return 4;
    case 13: case 27: return 5;
    default: return 0;
    }
}

// Division rounded up, in 64 bits so the sum cannot wrap: 2200 lines in strips of 512 give 5. A
// zero divisor gives 0.
uint32_t Up(uint32_t a, uint32_t b) { return b ? uint32_t((uint64_t(a) + b - 1) / b) : 0; }

} // namespace

extern "C" {

int32_t helfmx_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, 2)) return kShort;
    const uint32_t length = Le16(raw);
    if (length < kFixed || length > kPhotomatrixBuffer || !ReadExact(f, raw + 2, length - 2)) return kShort;
    *size = uint16_t(length);
    const uint32_t strips = Le16(raw + 28);
    // At least one record must fit before the type at 42 is read. A length of 70 holds two
    // records, since 42 + 28 = 70; three would need 84.
    if (!strips || kFixed + uint64_t(kPhotomatrixRecord) * strips > length) return kShort;
    const uint32_t type = Le16(raw + 42);
    for (uint32_t i = 1; i < strips; ++i)
        if (Le16(raw + kFixed + kPhotomatrixRecord * i) != type) return kShort;
    const int32_t compression = Compression(type, strips);
    if (!compression) {
        h->format = kPhotomatrixFamily;
        return kShort;
    }
    const uint32_t lines = Le16(raw + 8), width = Le16(raw + 6);
    const uint32_t across = Le16(raw + 30), rows = Le16(raw + 32);
    // Zero strip dimensions pass only for a single strip, which then takes the page's own width or
    // lines.
    if (!lines || !width || (strips > 1 && (!across || !rows))) return kOutOfRange;

    uint32_t rotation = Le16(raw + 16);
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
        // Unless the warning is cancelled, the read goes on with the odd angle as stored.
        if (Warn(kMsgRotation, VXLPARAM(rotation), 0, kPhotomatrixModule, __LINE__) == MSG_RESULT_CANCEL) return kOutOfRange;
    }
    const uint32_t progression = Le16(raw + 18);
    if (progression != 90 && progression != 270) {
        if (Warn(kMsgRotation, VXLPARAM(progression), 0, kPhotomatrixModule, __LINE__) == MSG_RESULT_CANCEL) return kOutOfRange;
    }
    if (!NewTables(h, strips)) return kShort;
    // One strip's offset is taken as stored; several count from the end of the header.
    const uint32_t base = strips == 1 ? 0 : length;
    for (uint32_t i = 0; i < strips; ++i) {
        const uint8_t* r = raw + kFixed + kPhotomatrixRecord * i;
        // Added in 64 bits, so a large stored offset cannot wrap past the Holds check. With two
        // strips and a length of 70, a stored 0 becomes 70.
        const uint64_t at = uint64_t(Le32(r + 6)) + base;
        if (!e.Holds(at)) return kShort;
        h->stripOffsets[i] = uint32_t(at);
        h->stripByteCounts[i] = Bounded(e, at, Le32(r + 2));
    }
    h->format = kPhotomatrixFamily | compression;
    h->length = int32_t(lines), h->imageLength = lines;
    h->width = int32_t(width), h->imageWidth = width;
    h->tileWidth = strips == 1 && !across ? width : across;
    h->tileLength = strips == 1 && !rows ? lines : rows;
    h->xres = h->yres = Le16(raw + 14);
    // A stored 0 becomes -90 and 270 becomes 180; the writer adds the 90 back.
    h->rotation = int32_t(rotation) - 90;
    h->mirror = progression == 90 ? 1 : 0;
    return 0;
}

int32_t helfmx_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    // A strip count of 0 still writes one record, with zero byte count and offset, because the
    // loop below checks i against the real count.
    const uint32_t strips = std::max<uint32_t>(h->stripCount, 1);
    // More strip records than the header buffer holds could not be read back.
    if (strips > kMostStrips) return kWriteFailed;
    // At the limit of 354 strips this is 4998, within the 5000 bytes the reader accepts.
    const uint32_t length = kFixed + kPhotomatrixRecord * strips;
    if (!GrowRaw(h, length)) return kNoMemory;
    uint8_t* b = h->rawHeader;
    const uint32_t width = Size(h->width), lines = Size(h->length);
    PutLe16(b + 28, strips);
    PutLe16(b, length);
    PutLe16(b + 6, width);
    PutLe32(b + 8, lines);
    PutLe16(b + 30, h->tileWidth);
    PutLe32(b + 32, h->tileLength);
    PutLe16(b + 14, Dots(h->xres));
    // The remainder keeps the sign in C++, so 360 is added before the second one: -180 gives -90,
    // then 270.
    PutLe16(b + 16, uint32_t(((h->rotation + 90) % 360 + 360) % 360));
    PutLe16(b + 18, h->mirror ? 90 : 270);
    PutLe16(b + 26, strips != 1 ? 1 : 0);
    PutLe16(b + 36, Up(lines, h->tileLength));
    PutLe16(b + 38, Up(width, h->tileWidth));
    const uint32_t type = CodingType(h->format & 0xFF);
    for (uint32_t i = 0; i < strips; ++i) {
        uint8_t* r = b + kFixed + kPhotomatrixRecord * i;
        PutLe16(r, type);
        PutLe32(r + 2, h->stripByteCounts && i < h->stripCount ? h->stripByteCounts[i] : 0);
        PutLe32(r + 6, h->stripOffsets && i < h->stripCount ? h->stripOffsets[i] : 0);
        PutLe32(r + 10, 0);
    }
    return WriteAll(f, b, length, kPhotomatrixModule, __LINE__, true);
}

} // extern "C"
