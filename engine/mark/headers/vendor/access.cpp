// ACCESS fax files: a 256-byte little-endian header; the type byte names the coding, and
// the Group 4 type keeps its data at 2048.
#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kAccessModule[] = "helacc";
// The low byte is clear, so the compression fits in by OR: 3584 | 4 gives 3588 for Group 4.
constexpr int32_t kAccessFamily = 3584;
constexpr uint32_t kAccessHead = 256;
constexpr uint32_t kG4Data = 2048;

} // namespace

extern "C" {

// Fills the header from the 256 bytes left in `raw` and leaves the file at the first coded byte.
// Size and type are checked before the strip is made, so a refused file gets none.
int32_t helacc_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kAccessHead)) return kShort;
    *size = kAccessHead;
    // Zero stands for a type byte without a known coding and is refused below.
    int32_t compression = 0;
    uint32_t data = kAccessHead;
    switch (raw[12]) {
    case 10: compression = 11; break;
    case 13: compression = 17; break;
    case 14: compression = 4, data = kG4Data; break;
    default: compression = 0; break;
    }
    if (!compression || Le16(raw + 18) != 1) {
        ShowError(kMsgUnknownCoding, VXLPARAM(raw[12]), 0, kAccessModule, __LINE__);
        return kShort;
    }
    const uint32_t width = Le16(raw + 20), lines = Le16(raw + 22);
    if (!width || !lines) return kOutOfRange;
    // The Group 4 type's data lie at 2048: its strip begins there too.
    if (!e.Holds(data)) return kShort;
    // The byte count at 148 is only the file's claim, so it passes through Bounded with the extent
    // and the data's start.
    if (!OneStrip(h, lines, width, data, Bounded(e, data, Le32(raw + 148)))) return kNoMemory;
    h->format = kAccessFamily | compression;
    h->xres = h->yres = Le16(raw + 14);
    h->rotation = 0, h->mirror = 0, h->negative = 1;
    // Strip offsets count from where the header began, which need not be the file's start, hence
    // `e.start`.
    if (!SeekTo(f, e.start + data)) return kShort;
    return 0;
}

// Starts from the header kept in memory, if there is one, so that fields not set here, such as the
// type byte at 12, go out as they were read.
int32_t helacc_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    uint8_t b[kAccessHead] = {};
    if (h->rawHeader) memcpy(b, h->rawHeader, std::min<uint32_t>(h->rawSize, kAccessHead));
    PutLe16(b + 20, Size(h->width));
    PutLe16(b + 22, Size(h->length));
    PutLe16(b + 14, Dots(h->yres));
    PutLe32(b + 148, h->stripByteCounts ? h->stripByteCounts[0] : 0);
    // The kept copy is brought in line with what is written, but only if it has room for all 256
    // bytes; a shorter one would be overrun.
    if (h->rawHeader && h->rawSize >= kAccessHead) memcpy(h->rawHeader, b, kAccessHead);
    return WriteAll(f, b, kAccessHead, kAccessModule, __LINE__);
}

} // extern "C"
