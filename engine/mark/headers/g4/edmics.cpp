// EDMICS C4: a 128-byte header of mixed byte order, a tile table of 512-pixel Group 4 tiles
// and, behind the main image, an optional preview with its own table.
#include <algorithm>
#include <cstring>
#include <vector>

#include "hel_bytes.h"
#include "g4_headers.h"
#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kEdmicsModule[] = "helc4";
constexpr int32_t kEdmicsFamily = 13056;
constexpr uint32_t kEdmicsHeader = 128;
constexpr uint32_t kTile = 512;
constexpr uint32_t kLongForm = 253;

struct Image {
    uint32_t length, widthBytes, count;
};

Image MainOf(const uint8_t* b) { return {Le16(b + 4), Le16(b + 6), Le16(b + 12)}; }
Image PreviewOf(const uint8_t* b) { return {Le16(b + 18), Le16(b + 20), Le16(b + 26)}; }

// What the main image's table leaves for the preview's: where its data end and the index
// words seen so far, which decide whether a short table's indexes are trusted.
struct Walk {
    uint64_t dataEnd = 0;
    uint64_t indexSum = 0;
};

// Sizes, tile count, resolution and the strip tables of one image whose table lies at
// `table` (from the header start).
int32_t Fill(Header* h, OBJ_Object* f, const uint8_t* b, const Image& im, bool main, int64_t start, uint64_t table,
             Walk& walk) {
    if (im.length == 0 || im.widthBytes == 0) return kOutOfRange;
    const uint32_t width = im.widthBytes * 8;
    const uint32_t down = (im.length + kTile - 1) / kTile, across = (width + kTile - 1) / kTile;
    const uint32_t count = im.count ? im.count : down * across;
    if (count == 0 || count > kMaxTiles) return kOutOfRange;
    h->format = kEdmicsFamily | 24;
    h->imageLength = im.length;
    h->imageWidth = width;
    h->length = int32_t(down * kTile);
    h->width = int32_t(across * kTile);
    h->tileWidth = h->tileLength = kTile;
    uint32_t dpi = Be16(b + 38);
    if (dpi < 50 || dpi > 2400) dpi = 200;
    h->xres = h->yres = dpi;
    h->rotation = 0, h->mirror = 0;

    const int64_t size = FileSize(f);
    if (size < 0 || start + int64_t(table) + 4 * int64_t(count) > size) return kShort;
    std::vector<uint8_t> entries(size_t(count) * 4);
    if (!SeekTo(f, start + int64_t(table)) || !ReadExact(f, entries.data(), count * 4)) return kShort;
    if (!NewTables(h, count)) return kShort;
    // Tiles follow their table back to back in entry order.
    uint64_t at = table + 4 * uint64_t(count);
    // A long table's first words are flags, not indexes; the preview's likewise.
    const bool ordered = count >= kLongForm;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t* e = entries.data() + 4 * k;
        const uint32_t index = Le16(e), bytes = Le16(e + 2);
        uint32_t slot = k;
        if (!ordered) {
            walk.indexSum += index;
            slot = walk.indexSum == 0 ? k : index;
            if (slot >= count) return kOutOfRange;
        }
        if (start + int64_t(at) + bytes > size) return kShort;
        h->stripOffsets[slot] = uint32_t(start + int64_t(at));
        h->stripByteCounts[slot] = bytes;
        at += bytes;
    }
    if (main) walk.dataEnd = at;
    return 0;
}

} // namespace

extern "C" {

int32_t helc4_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const int64_t start = Tell(f);
    if (start < 0 || !ReadExact(f, raw, kEdmicsHeader)) return kShort;
    *size = kEdmicsHeader;
    Walk walk;
    if (int32_t r = Fill(h, f, raw, MainOf(raw), true, start, Le32(raw), walk)) return r;

    const Image preview = PreviewOf(raw);
    if (h->previewType != 1 || preview.length == 0 || preview.widthBytes == 0) return 0;
    // A preview that cannot be set up is left out; the main image stands.
    OBJ_Object* p = HEL_AllocateHeader();
    Header* ph = HEL_Data(p);
    if (!ph || !GrowRaw(ph, kEdmicsHeader)) {
        if (p) OBJ_DestroyObjectTrace(p, VX_HERE);
        return 0;
    }
    memcpy(ph->rawHeader, raw, kEdmicsHeader);
    ph->previewType = 2;
    if (Fill(ph, f, raw, preview, false, start, walk.dataEnd, walk) != 0) {
        OBJ_DestroyObjectTrace(p, VX_HERE);
        return 0;
    }
    HEL_FreePreview(h);
    h->preview = p;
    h->previewType = 2;
    return 0;
}

int32_t helc4_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return kWriteFailed;
    const uint32_t n = h->stripCount;
    const uint32_t widthBytes = (h->imageWidth + 7) / 8;
    // Counts and sizes the layout holds in 16 bits are refused rather than cut.
    if (n == 0 || n > kMaxTiles || !h->stripOffsets || !h->stripByteCounts || h->imageLength > 0xFFFF ||
        widthBytes > 0xFFFF || h->imageLength == 0 || widthBytes == 0)
        return kOutOfRange;
    for (uint32_t k = 0; k < n; ++k)
        if (h->stripByteCounts[k] > 0xFFFF) return kOutOfRange;
    uint8_t b[kEdmicsHeader] = {};
    PutLe32(b, kEdmicsHeader);
    PutLe16(b + 4, h->imageLength);
    PutLe16(b + 6, widthBytes);
    PutBe32(b + 8, h->stripOffsets[0]);
    b[12] = n < kLongForm ? uint8_t(n) : 0;
    PutBe16(b + 28, 1);
    b[36] = n < kLongForm ? 4 : 6;
    const uint32_t dpi = h->xres > 0 && h->xres < 65536 ? uint32_t(h->xres) : 0;
    PutBe16(b + 38, h->xres == 200 ? 0 : dpi);

    if (h->previewType != 2) {
        if (int32_t r = WriteAll(f, b, kEdmicsHeader, kEdmicsModule, __LINE__)) return r;
    } else {
        // The preview's fields land in the main header; its table goes where the save put
        // it (the format word), or where this call began.
        const int64_t here = Tell(f);
        int32_t place = 0;
        memcpy(&place, h->formatArea, 4);
        const int64_t table = place > 0 ? place : here;
        if (here < 0 || here > int64_t(UINT32_MAX)) return kWriteFailed;
        PutLe32(b, uint32_t(table));
        if (!SeekTo(f, 14)) return kWriteFailed;
        if (int32_t r = WriteAll(f, b, 14, kEdmicsModule, __LINE__)) return r;
        if (!SeekTo(f, table)) return kWriteFailed;
    }
    std::vector<uint8_t> t(size_t(n) * 4);
    for (uint32_t k = 0; k < n; ++k) {
        uint8_t* e = t.data() + 4 * k;
        if (n >= kLongForm) {
            e[1] = h->negative ? 128 : 0;
        } else {
            PutLe16(e, k);
        }
        PutLe16(e + 2, h->stripByteCounts[k]);
    }
    if (int32_t r = WriteAll(f, t.data(), uint32_t(t.size()), kEdmicsModule, __LINE__)) return r;
    const int64_t end = Tell(f);
    const int32_t endWord = end >= 0 && end <= INT32_MAX ? int32_t(end) : 0;
    memcpy(h->formatArea + 4, &endWord, 4);
    return 0;
}

} // extern "C"
