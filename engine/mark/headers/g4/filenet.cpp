// FileNet: a big-endian directory of typed entries naming a 40-byte image header for the
// main image (type 1) and one for its preview (type 0); tiled Group 4 data follow each.
#include <cstring>
#include <vector>

#include "g4_headers.h"
#include "hel_bytes.h"
#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kFilenetModule[] = "helfnt";
constexpr int32_t kFilenetFamily = 2304;
constexpr uint32_t kImageHeader = 40;
constexpr uint32_t kFilenetMagic = 0x12345678u;
// The largest directory that fits beside its image headers in the engine's 32-bit offsets.
constexpr uint32_t kMaxEntries = 4096;

struct Entry {
    uint32_t offset = 0, length = 0;
    bool found = false;
};

// Reads the 40-byte image header at `at` (from the header start) into `b` and the record.
int32_t ReadImage(Header* h, OBJ_Object* f, int64_t start, const Entry& e, uint8_t* b) {
    const int64_t size = FileSize(f), at = start + int64_t(e.offset);
    if (size < 0 || at + kImageHeader > size) return kNotHandled;
    if (!SeekTo(f, at) || !ReadExact(f, b, kImageHeader)) return kNotHandled;
    if (Be32(b) != kFilenetMagic) return kNotHandled;
    const uint32_t orientation = Be16(b + 12), width = Be32(b + 24), length = Be32(b + 28);
    const uint32_t tileWidth = Be32(b + 32), tileLength = Be32(b + 36);
    if (width == 0 || length == 0 || width > 0x7FFFFFFFu || length > 0x7FFFFFFFu) return kOutOfRange;
    static constexpr int32_t kTurn[4] = {0, 270, 180, 90};
    h->format = kFilenetFamily | 7;
    h->rotation = kTurn[orientation & 3];
    h->mirror = orientation & 4 ? 1 : 0;
    uint32_t dpi = Be32(b + 16);
    if (dpi < 50 || dpi > 2400) dpi = 200;
    h->xres = h->yres = dpi;
    const uint32_t data = uint32_t(at + kImageHeader);
    const uint32_t rest = uint32_t(size - (at + kImageHeader));
    if (tileWidth == 0 || tileLength == 0) {
        if (!OneStrip(h, length, width, data, rest)) return kShort;
    } else {
        const uint64_t across = (uint64_t(width) + tileWidth - 1) / tileWidth;
        const uint64_t down = (uint64_t(length) + tileLength - 1) / tileLength;
        if (across * down > kMaxTiles) return kOutOfRange;
        if (!NewTables(h, uint32_t(across * down))) return kShort;
        // The tiles are read in sequence from the first one on.
        h->stripOffsets[0] = data;
        h->stripByteCounts[0] = rest;
        h->length = h->imageLength = length;
        h->width = h->imageWidth = width;
        h->tileWidth = tileWidth;
        h->tileLength = tileLength;
    }
    const int32_t turn = h->rotation;
    memcpy(h->formatArea, &turn, 4);
    if (!SeekTo(f, at + kImageHeader)) return kShort;
    return 0;
}

} // namespace

extern "C" {

int32_t helfnt_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    uint8_t head[8];
    if (start < 0 || fileSize < 0 || !ReadExact(f, head, 8)) return kNotHandled;
    const uint32_t count = Be32(head + 4);
    if (count == 0 || count > kMaxEntries || start + 8 + int64_t(count) * 12 > fileSize) return kNotHandled;
    std::vector<uint8_t> dir(size_t(count) * 12);
    if (!ReadExact(f, dir.data(), count * 12)) return kNotHandled;
    Entry main, preview;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = dir.data() + 12 * i;
        Entry* to = Be32(e) == 1 ? &main : Be32(e) == 0 ? &preview : nullptr;
        if (to && !to->found) *to = Entry{Be32(e + 4), Be32(e + 8), true};
    }
    if (!main.found) {
        // A page written for printing names its one image by an entry of type 0 only, beside
        // an empty one: that image is the file's image, and there is no preview.
        int32_t r = kNotHandled;
        for (uint32_t i = 0; i < count && r != 0; ++i) {
            const uint8_t* e = dir.data() + 12 * i;
            if (Be32(e) != 0) continue;
            r = ReadImage(h, f, start, Entry{Be32(e + 4), Be32(e + 8), true}, raw);
        }
        if (r == 0) *size = kImageHeader;
        return r;
    }
    if (int32_t r = ReadImage(h, f, start, main, raw)) return r;
    *size = kImageHeader;
    if (h->previewType != 1 || !preview.found) return 0;

    OBJ_Object* p = HEL_AllocateHeader();
    Header* ph = HEL_Data(p);
    if (!ph || !GrowRaw(ph, kImageHeader)) {
        if (p) OBJ_DestroyObjectTrace(p, VX_HERE);
        return 0;
    }
    if (ReadImage(ph, f, start, preview, ph->rawHeader) != 0) {
        OBJ_DestroyObjectTrace(p, VX_HERE);
        SeekTo(f, start + int64_t(main.offset) + kImageHeader);
        return 0;
    }
    ph->previewType = 2;
    HEL_FreePreview(h);
    h->preview = p;
    h->previewType = 2;
    // The main image's data come first.
    SeekTo(f, start + int64_t(main.offset) + kImageHeader);
    return 0;
}

int32_t helfnt_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return kWriteFailed;
    uint8_t b[kImageHeader] = {};
    if (h->rawHeader && h->rawSize >= kImageHeader) memcpy(b, h->rawHeader, kImageHeader);
    PutBe32(b, kFilenetMagic);
    PutBe32(b + 28, h->imageLength);
    PutBe32(b + 24, h->imageWidth);
    const int32_t turn = ((h->rotation % 360) + 360) % 360;
    const uint32_t code = turn == 90 ? 3 : turn == 180 ? 2 : turn == 270 ? 1 : 0;
    PutBe16(b + 12, code + (h->mirror ? 4 : 0));
    PutBe16(b + 14, 0);
    PutBe32(b + 16, h->xres > 0 && h->xres < 65536 ? uint32_t(h->xres) : 200);
    PutBe32(b + 36, h->tileLength);
    PutBe32(b + 32, h->tileWidth);
    return WriteAll(f, b, kImageHeader, kFilenetModule, __LINE__);
}

} // extern "C"
