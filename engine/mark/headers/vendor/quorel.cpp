// CIM and CMP files: tagged files of the core whose six-byte id may come anywhere in the
// first bytes; the coded image data follow it and give the size.
#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr uint32_t kBuffer = 5000;
constexpr uint8_t kCimId[6] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 0x23};
constexpr uint8_t kCmpId[6] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 0x21};

struct Kind {
    const uint8_t* id;
    int32_t format;
    int32_t scan;
    const char* module;
};
constexpr Kind kCim{kCimId, 1792 | 5, 0, "helcim"};
constexpr Kind kCmp{kCmpId, 2048 | 6, 1, "helcmp"};

int32_t Read(const Kind& k, OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const int64_t start = Tell(f);
    const uint32_t limit = std::min<uint32_t>(*size, kBuffer);
    if (start < 0 || limit == 0) {
        Log(kMsgNoId, 0, 0, k.module, __LINE__);
        return kNotHandled;
    }
    // A byte that breaks a partial match may itself begin the id (7C 7C 3E ...).
    uint32_t read = 0, matched = 0;
    while (matched < 6) {
        if (read == limit || !ReadExact(f, raw + read, 1)) {
            Log(kMsgNoId, 0, 0, k.module, __LINE__);
            return kNotHandled;
        }
        const uint8_t c = raw[read++];
        matched = c == k.id[matched] ? matched + 1 : c == k.id[0] ? 1 : 0;
    }
    *size = uint16_t(read);
    h->format = k.format;
    h->xres = h->yres = 200;
    int32_t lines = 0, width = 0;
    if (int32_t r = hel_GetSize(f, &lines, &width, k.scan)) return r;
    if (k.scan && width == 0) width = 1;
    h->length = lines, h->width = width;
    h->imageLength = uint32_t(std::max(lines, 0)), h->imageWidth = uint32_t(std::max(width, 0));
    if (k.scan) h->tileWidth = h->imageWidth, h->tileLength = h->imageLength;
    // The decoder reads from the end of the id: a storage that cannot go back there fails.
    if (!SeekTo(f, start + read)) {
        Log(kMsgNoId, 0, 0, k.module, __LINE__);
        return kShort;
    }
    return 0;
}

} // namespace

extern "C" {

int32_t helcim_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) { return Read(kCim, header, f, raw, size); }
int32_t helcmp_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) { return Read(kCmp, header, f, raw, size); }

int32_t helcmp_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || (h->rawSize && (!h->rawHeader || RMM_Size(h->rawHeader) < h->rawSize))) return kWriteFailed;
    return WriteAll(f, h->rawHeader, h->rawSize, "helcmp", __LINE__);
}

} // extern "C"
