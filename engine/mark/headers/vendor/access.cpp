// ACCESS fax files: a 256-byte little-endian header; the type byte names the coding, and
// the Group 4 type keeps its data at 2048.
#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kModule[] = "helacc";
constexpr int32_t kFamily = 3584;
constexpr uint32_t kHead = 256;
constexpr uint32_t kG4Data = 2048;

} // namespace

extern "C" {

int32_t helacc_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kHead)) return kShort;
    *size = kHead;
    int32_t compression = 0;
    uint32_t data = kHead;
    switch (raw[12]) {
    case 10: compression = 11; break;
    case 13: compression = 17; break;
    case 14: compression = 4, data = kG4Data; break;
    default: compression = 0; break;
    }
    if (!compression || Le16(raw + 18) != 1) {
        ShowError(kMsgUnknownCoding, VXLPARAM(raw[12]), 0, kModule, __LINE__);
        return kShort;
    }
    const uint32_t width = Le16(raw + 20), lines = Le16(raw + 22);
    if (!width || !lines) return kOutOfRange;
    // The Group 4 type's data lie at 2048: its strip begins there too.
    if (!e.Holds(data)) return kShort;
    if (!OneStrip(h, lines, width, data, Bounded(e, data, Le32(raw + 148)))) return kNoMemory;
    h->format = kFamily | compression;
    h->xres = h->yres = Le16(raw + 14);
    h->rotation = 0, h->mirror = 0, h->negative = 1;
    if (!SeekTo(f, e.start + data)) return kShort;
    return 0;
}

int32_t helacc_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    uint8_t b[kHead] = {};
    if (h->rawHeader) memcpy(b, h->rawHeader, std::min<uint32_t>(h->rawSize, kHead));
    PutLe16(b + 20, Size(h->width));
    PutLe16(b + 22, Size(h->length));
    PutLe16(b + 14, Dots(h->yres));
    PutLe32(b + 148, h->stripByteCounts ? h->stripByteCounts[0] : 0);
    if (h->rawHeader && h->rawSize >= kHead) memcpy(h->rawHeader, b, kHead);
    return WriteAll(f, b, kHead, kModule, __LINE__);
}

} // extern "C"
