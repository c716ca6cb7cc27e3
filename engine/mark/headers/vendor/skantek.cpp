// Skantek files, in either byte order: a 132-byte directory of twenty tags and offsets,
// and the image block it names with tag 0xFFFD, the last part of the header.
#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr uint32_t kFirst = 132;
constexpr uint32_t kBlock = 132;
constexpr uint32_t kBuffer = 740;
constexpr uint32_t kImageTag = 0xFFFD;
constexpr uint32_t kTags = 20;

struct Order {
    bool big;
    int32_t family;
    const char* module;
    uint32_t U16(const uint8_t* b) const { return big ? Be16(b) : Le16(b); }
    uint32_t U32(const uint8_t* b) const { return big ? Be32(b) : Le32(b); }
    void P16(uint8_t* b, uint32_t v) const { big ? PutBe16(b, v) : PutLe16(b, v); }
    void P32(uint8_t* b, uint32_t v) const { big ? PutBe32(b, v) : PutLe32(b, v); }
};

constexpr Order kLsb{false, 7680, "helsknl"};
constexpr Order kMsb{true, 1536, "helsknm"};

// The offset of the first entry with the tag, or -1 when the directory lacks it.
int64_t Lookup(const Order& o, const uint8_t* b, uint32_t tag) {
    for (uint32_t i = 0; i < kTags; ++i)
        if (o.U16(b + 4 + 2 * i) == tag) return o.U32(b + 52 + 4 * i);
    return -1;
}

int32_t Read(const Order& o, OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    ShowBitGuard guard;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kFirst)) return kShort;
    const int64_t at = Lookup(o, raw, kImageTag);
    // The image block must lie in the header buffer.
    if (at < 0 || at + kBlock > kBuffer) return kShort;
    const uint32_t end = std::max<uint32_t>(uint32_t(at) + kBlock, kFirst);
    if (!ReadExact(f, raw + kFirst, end - kFirst)) return kShort;
    *size = uint16_t(end);
    const uint8_t* b = raw + at;
    const int32_t variant = int32_t(o.U16(b + 10));
    memcpy(h->formatArea, &variant, 4);
    int32_t compression = 0;
    if (variant < 2) {
        compression = 14;
    } else if (variant == 2) {
        if (MSG_DispInfo(MSGID(kMsgAskCoding), MSG_BOX_YESNO, 0, 0) == MSG_RESULT_NO) {
            guard.Clear();
            return kShort;
        }
        compression = 3;
    } else if (variant == 6 || variant == 7) {
        compression = 3;
    } else {
        h->format = o.family | 1;
        ShowError(kMsgVariant, VXLPARAM(variant), 0, o.module, __LINE__);
        guard.Clear();
        return kShort;
    }
    const uint32_t lines = o.U32(b + 124), width = o.U32(b + 128);
    if (!lines || !width || lines > INT32_MAX || width > INT32_MAX) return kOutOfRange;
    // The first strip's offset stays as reset: the data follow the header.
    h->format = o.family | compression;
    h->length = int32_t(lines), h->imageLength = lines, h->tileLength = lines;
    h->width = int32_t(width), h->imageWidth = width, h->tileWidth = width;
    h->stripCount = 1;
    if (h->stripByteCounts) h->stripByteCounts[0] = Bounded(e, end, o.U32(b + 112));
    const uint32_t dpi = o.U16(b + 6);
    h->xres = h->yres = dpi ? dpi : 200;
    h->rotation = b[12] == 1 ? 270 : b[12] == 2 ? 180 : b[12] == 3 ? 90 : 0;
    h->mirror = b[13] == 1 ? 1 : 0;
    h->negative = 0;
    return 0;
}

int32_t Write(const Order& o, Header* h, OBJ_Object* f) {
    if (!h || !h->rawHeader || h->rawSize < kFirst || RMM_Size(h->rawHeader) < h->rawSize) return kWriteFailed;
    const int64_t at = Lookup(o, h->rawHeader, kImageTag);
    if (at < 0 || uint64_t(at) + kBlock > h->rawSize) return kWriteFailed;
    uint8_t* b = h->rawHeader + at;
    o.P16(b + 10, 6);
    o.P32(b + 124, Size(h->length));
    o.P32(b + 128, Size(h->width));
    o.P16(b + 6, Dots(h->xres));
    b[12] = h->rotation == 90 ? 3 : h->rotation == 180 ? 2 : h->rotation == 270 ? 1 : 0;
    b[13] = h->mirror ? 1 : 2;
    // The data's byte count as the record holds it, not the source file's.
    o.P32(b + 112, h->stripByteCounts ? h->stripByteCounts[0] : 0);
    return WriteAll(f, h->rawHeader, h->rawSize, o.module, __LINE__);
}

} // namespace

extern "C" {

int32_t helsknl_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) { return Read(kLsb, header, f, raw, size); }
int32_t helsknm_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) { return Read(kMsb, header, f, raw, size); }
int32_t helsknl_WriteHeader(Header* h, OBJ_Object* f) { return Write(kLsb, h, f); }
int32_t helsknm_WriteHeader(Header* h, OBJ_Object* f) { return Write(kMsb, h, f); }

} // extern "C"
