// TG4: tiled G4 in 512 x 512 tiles behind a 128-byte little-endian header and a table of
// tile byte counts; an optional preview image follows with a header of its own.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "hel_small.h"
#include "tif_internal.h"

using namespace vx::hel;
using namespace vx::hel::small;

namespace {

// Reads and writes the fixed header of a tiled G4 image and turns its tile table into the strip
// offset and byte-count tables of a Header. A read starts at file position 0, runs ReadOne for the
// main image and, when previewType is 1, runs it again for the preview at the place the main
// header gives. ReadOne changes the Header only after the whole table has passed its checks. A
// write emits the header and then the table, which lists the tiles in index order.
constexpr const char* kModule = "heltg4";
constexpr int32_t kBad = -2404;
constexpr uint32_t kTile = 512;
constexpr size_t kSizeWordAt = 0;   // format area: the main image's size the save recorded

// Fields are split into low and high byte: 5120 lines become 0 and 20 (20 * 256), and 960 bytes
// per row stand for 7680 pixels.
struct Default {
    uint8_t b[128] = {};
    constexpr Default() {
        b[0] = 128;
        b[4] = uint8_t(5120 & 0xFF);
        b[5] = uint8_t(5120 >> 8);
        b[6] = uint8_t(960 & 0xFF);
        b[7] = uint8_t(960 >> 8);
        b[36] = 4;
        b[38] = uint8_t(400 & 0xFF);
        b[39] = uint8_t(400 >> 8);
        const char text[] = "FE 16191    001- B005008 081983021";
        for (int i = 48; i < 128; ++i) b[i] = ' ';
        for (int i = 0; text[i]; ++i) b[50 + i] = uint8_t(text[i]);
    }
};
constexpr Default kBytes;
constexpr HEL_DefaultHeader kDefault = {128, kBytes.b};

// Steps 2 to 6 of a read, for the main header or the preview's at `at`.
int32_t ReadOne(Header* h, OBJ_Object* f, uint8_t* raw, int64_t at, int64_t fileSize) {
    if (!vx::tif::SeekTo(f, at) || !ReadExact(f, raw, 128)) {
        Log(1494, 0, 0, kModule);
        return kBad;
    }
    const uint32_t lines = U16(raw + 4), width = 8u * U16(raw + 6);
    if (raw[36] != 4) {
        ShowError(kBad, 1509, VXLPARAM(raw[36]), 0, kModule);
        return kBad;
    }
    // 1000 lines of 1504 pixels give 3 tiles across and 2 down. The 16-bit fields cap this at 1024
    // * 128 tiles, so the product cannot wrap.
    const uint32_t across = (width + kTile - 1) / kTile, down = (lines + kTile - 1) / kTile;
    const uint32_t count = across * down;
    if (count == 0) return kBad;
    const int64_t tableAt = at + 128, dataAt = tableAt + 4 * int64_t(count);
    // Bounding the table by the file first keeps a bad size from causing a large allocation.
    if (dataAt > fileSize) return kBad;
    std::vector<uint8_t> table(size_t(count) * 4);
    if (!ReadExact(f, table.data(), uint32_t(table.size()))) return kBad;
    uint32_t* offsets = AllocTable(count);
    uint32_t* counts = AllocTable(count);
    if (!offsets || !counts) {
        RMM_Free(offsets);
        RMM_Free(counts);
        return -2405;
    }
    int64_t next = dataAt;
    int32_t result = 0;
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        // Tile data lies in table order, not tile order: if the first entry names tile 5, tile 5
        // starts at dataAt and the next entry's tile follows it.
        const uint32_t tile = U16(&table[4 * i]), bytes = U16(&table[4 * i + 2]);
        if (tile >= count) result = -1;
        else if (bytes == 0x8000) {
            ShowError(-1, 1329, 0, 0, kModule);
            result = -1;
        } else if (bytes == 0) {
            ShowError(kBad, 1509, 0, 0, kModule);
            result = kBad;
        } else if (next + bytes > fileSize || next > 0xFFFFFFFFll) {
            // Offsets are stored in 32 bits, so a tile may not start beyond that range even in a
            // larger file.
            result = kBad;
        } else {
            offsets[tile] = uint32_t(next);
            counts[tile] = bytes;
            next += bytes;
        }
    }
    if (result != 0) {
        RMM_Free(offsets);
        RMM_Free(counts);
        return result;
    }
    RMM_Free(h->stripOffsets);
    RMM_Free(h->stripByteCounts);
    h->stripOffsets = offsets;
    h->stripByteCounts = counts;
    h->stripCount = count;
    h->imageLength = lines;
    h->imageWidth = width;
    // length and width are padded to whole tiles (1000 lines become 1024); imageLength and
    // imageWidth keep the real size.
    h->length = int32_t(down * kTile);
    h->width = int32_t(across * kTile);
    h->tileWidth = h->tileLength = kTile;
    h->format = 12032 | 24;
    h->rotation = 0;
    h->mirror = 0;
    const uint32_t dpi = U16(raw + 38);
    h->xres = h->yres = dpi <= 9 ? 100 : dpi > 1200 ? 1200 : dpi;
    RMM_Free(h->text);
    h->text = nullptr;
    return 0;
}

} // namespace

extern "C" {

int32_t tg4_ReadHeader(OBJ_Object* hobj, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(hobj);
    if (!h || !f || !raw) return kBad;
    if (vx::tif::Tell(f) != 0) return kBad;
    const int64_t fileSize = vx::tif::FileSize(f);
    if (fileSize < 0) return kBad;
    if (int32_t r = ReadOne(h, f, raw, 0, fileSize)) return r;
    if (size) *size = 128;
    const uint32_t previewAt = U32(raw + 20);
    // previewType 1 is the request; it ends as 2 when a preview is attached and 0 when it cannot
    // be read.
    if (previewAt && h->previewType == 1) {
        OBJ_Object* pobj = HEL_AllocateHeader();
        Header* p = HEL_Data(pobj);
        if (!p) return -2405;
        // A separate buffer keeps the main header's bytes in raw for the caller.
        uint8_t praw[128];
        // A preview that cannot be read leaves the page as it is.
        if (previewAt + 128ll > fileSize || ReadOne(p, f, praw, previewAt, fileSize) != 0) {
            OBJ_DestroyObjectTrace(pobj, VX_HERE);
            h->previewType = 0;
        } else {
            p->previewType = 2;
            h->preview = pobj;
            h->previewType = 2;
        }
    }
    return 0;
}

int32_t tg4_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return -2403;
    uint8_t b[128];
    // Starting from the header that was read preserves the bytes not set below.
    memcpy(b, h->rawHeader && h->rawSize >= 128 ? h->rawHeader : kBytes.b, 128);
    int32_t sizeWord = 0;
    memcpy(&sizeWord, h->formatArea + kSizeWordAt, 4);
    const uint32_t lines = h->imageLength ? h->imageLength : uint32_t(std::max(h->length, 0));
    const uint32_t width = h->imageWidth ? h->imageWidth : uint32_t(std::max(h->width, 0));
    const uint32_t across = (width + kTile - 1) / kTile, down = (lines + kTile - 1) / kTile;
    const uint32_t count = across * down;
    // The 16-bit fields cannot hold more: refuse rather than cut.
    if (lines > 0xFFFF || (width + 7) / 8 > 0xFFFF || count == 0 || count > 0xFFFF || count > h->stripCount ||
        !h->stripByteCounts)
        return -1;
    std::vector<uint8_t> table(size_t(count) * 4);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t bytes = h->stripByteCounts[i];
        // ReadOne rejects a tile of 0x8000 bytes, so it is not written either.
        if (bytes > 0xFFFF || bytes == 0x8000) return -1;
        Put16(&table[4 * i], i);
        Put16(&table[4 * i + 2], bytes);
    }
    if (h->previewType == 2) {
        // ReadOne's caller takes the word at byte 20 as the preview's file position, so a
        // preview's own header stores zero there.
        Put32(b, 128u + uint32_t(sizeWord));
        sizeWord = 0;
        memcpy(h->formatArea + kSizeWordAt, &sizeWord, 4);
    } else {
        Put32(b, 128);
    }
    Put16(b + 4, lines);
    // Width is kept in whole bytes: 1001 pixels are stored as 126 and read back as 1008.
    Put16(b + 6, (width + 7) / 8);
    Put32(b + 20, uint32_t(sizeWord));
    b[36] = 4;
    Put16(b + 38, uint32_t(std::clamp(std::trunc(h->xres), 0.0, 65535.0)));
    h->tileWidth = h->tileLength = kTile;
    if (h->rawHeader && h->rawSize >= 128) memcpy(h->rawHeader, b, 128);
    if (int32_t r = WriteAll(f, b, 128, kModule)) return r;
    return WriteAll(f, table.data(), uint32_t(table.size()), kModule);
}

int32_t hel_AddTG4Header(void) {
    return Register(12032, 34560, 48, 128, tg4_ReadHeader, tg4_WriteHeader, nullptr, &kDefault, kModule);
}

} // extern "C"
