// DSI raster files: a 164-byte little-endian header, five blocks (A to E) and the image
// data behind them; the blocks but C are kept as the header's extra data.
#include <vector>

#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

// Translates between DSI headers and the engine's header record. The reader maps the coding word
// at 132 to a compression, checks the five block sizes against the file, keeps four blocks as
// extra data and describes the image as one strip. It sets the full format only once that strip is
// accepted, and leaves the stream at the image data. The writer fills a raw header, then appends
// the kept blocks only while their total matches the sizes that header names.
constexpr const char kDsiModule[] = "heldsi";
constexpr int32_t kDsiFamily = 6400;
constexpr uint32_t kDsiHead = 164;
// Offsets in the header of the 32-bit block sizes, A to E, not the sizes themselves; index 2 is
// block C.
constexpr uint32_t kBlockSizes[5] = {48, 64, 80, 96, 112};

void PutFloatLe(uint8_t* b, float x) {
    uint32_t v;
    memcpy(&v, &x, 4);
    PutLe32(b, v);
}

} // namespace

extern "C" {

int32_t heldsi_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    ShowBitGuard guard;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kDsiHead)) return kShort;
    *size = kDsiHead;
    int32_t compression = 0;
    switch (Le16(raw + 132)) {
    case 0: compression = 11, h->negative = 1; break;
    case 2: compression = 15; break;
    case 4: compression = 4; break;
    case 3:
        h->format = kDsiFamily;
        ShowError(kMsgUnsupportedCoding, 3, 0, kDsiModule, __LINE__);
        guard.Clear();
        return kShort;
    default: h->format = kDsiFamily; return kShort;
    }
    uint64_t sizes[5], all = 0;
    // Five 32-bit sizes cannot overflow the 64-bit sum, and the limit on data below makes the
    // later casts to 32 bits lossless.
    for (int i = 0; i < 5; ++i) all += sizes[i] = Le32(raw + kBlockSizes[i]);
    // The blocks and the data behind them must lie in the file.
    const uint64_t data = kDsiHead + all;
    if (!e.Holds(data) || data > UINT32_MAX) return kShort;
    const uint64_t kept = all - sizes[2];
    if (kept) {
        // Sizes 10, 20, 30, 40 and 50 keep 120 bytes: A and B fill 0 to 29, the seek to 224 skips
        // C, and D and E fill 30 to 119. If the allocation fails, the read goes on without extra
        // data.
        auto* block = static_cast<uint8_t*>(RMM_CallocName(1, size_t(kept), kDsiModule, __LINE__));
        if (block) {
            const bool ok = ReadExact(f, block, uint32_t(sizes[0] + sizes[1])) && SeekTo(f, e.start + int64_t(kDsiHead + sizes[0] + sizes[1] + sizes[2])) &&
                            ReadExact(f, block + sizes[0] + sizes[1], uint32_t(sizes[3] + sizes[4]));
            if (!ok) {
                RMM_Free(block);
                return kShort;
            }
            // The old extra data goes only after both reads succeed, so a short file leaves it in
            // place.
            RMM_Free(h->extraData);
            h->extraData = block;
            h->extraSize = uint32_t(kept);
        }
    }
    if (!SeekTo(f, e.start + int64_t(data))) return kShort;
    const uint32_t width = Le32(raw + 134), lines = Le32(raw + 138);
    if (!width || !lines || width > INT32_MAX || lines > INT32_MAX) return kOutOfRange;
    if (!OneStrip(h, lines, width, uint32_t(data), Bounded(e, data, Le32(raw + 128)))) return kShort;
    h->format = kDsiFamily | compression;
    const uint32_t dpi = Le16(raw + 40);
    h->xres = h->yres = dpi ? dpi : 200;
    h->rotation = 0, h->mirror = 0;
    return 0;
}

int32_t heldsi_QueryPages(OBJ_Object* f, int32_t* letters, int32_t room) {
    if (!f) return 0;
    const int64_t back = Tell(f);
    int32_t count = 0;
    uint8_t b[4];
    // A nonzero byte count at 128 adds an 'R' page before the 'E' page that is counted regardless.
    // The count returned may exceed room; only letters that fit are stored.
    if (SeekTo(f, 128) && ReadExact(f, b, 4) && Le32(b) != 0) {
        count = 1;
        if (letters && room >= 1) letters[0] = 'R';
    }
    ++count;
    if (letters && count <= room) letters[count - 1] = 'E';
    if (back >= 0) SeekTo(f, back);
    return count;
}

int32_t heldsi_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    uint8_t coding = 0;
    switch (h->format & 0xFF) {
    case 11: coding = 0; break;
    case 15: coding = 2; break;
    case 4: coding = 4; break;
    default: return kWriteFailed;
    }
    if ((!h->rawHeader || h->rawSize < kDsiHead) && !GrowRaw(h, kDsiHead)) return kNoMemory;
    uint8_t* b = h->rawHeader;
    // Block C was not kept: its size goes.
    memset(b + 80, 0, 16);
    const uint32_t width = Size(h->width), lines = Size(h->length);
    PutFloatLe(b + 148, 0.0f);
    PutFloatLe(b + 152, float(width));
    PutFloatLe(b + 156, float(lines));
    PutFloatLe(b + 160, 0.0f);
    PutLe32(b + 138, lines);
    PutLe32(b + 134, width);
    PutLe16(b + 40, Dots(h->xres) & 0xFFFF);
    PutLe16(b + 132, coding);
    PutLe32(b + 128, h->stripByteCounts ? h->stripByteCounts[0] : 0);
    if (int32_t r = WriteAll(f, b, h->rawSize, kDsiModule, __LINE__)) return r;
    // The kept blocks follow, when they are the ones the sizes name (not another format's).
    const uint64_t named = uint64_t(Le32(b + 48)) + Le32(b + 64) + Le32(b + 96) + Le32(b + 112);
    // With C's size zeroed, a reader finds D right behind B, which is how the kept bytes are
    // packed.
    if (h->extraSize > 0 && h->extraSize == named && h->extraData && RMM_Size(h->extraData) >= h->extraSize)
        return WriteAll(f, h->extraData, h->extraSize, kDsiModule, __LINE__);
    return 0;
}

} // extern "C"
