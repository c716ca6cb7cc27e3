// GIF: the reader walks the screen descriptor, colour tables and extensions to the first
// image and records each data sub-block as a strip for the LZW stage; the writer lays out
// the screen descriptor, one global table and the image descriptor in front of the data.
#include <algorithm>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

constexpr const char kGifModule[] = "helgif";
constexpr int32_t kGifFamily = 15360;
constexpr uint16_t kKept = 1000;
constexpr uint32_t kMaxBlocks = 16000;

struct Reader {
    OBJ_Object* f;
    uint8_t* raw;
    uint32_t room, kept = 0;
    bool Read(void* to, uint32_t n) {
        if (!ReadExact(f, to, n)) return false;
        const uint32_t k = std::min(n, room - std::min(room, kept));
        if (k) memcpy(raw + kept, to, k);
        kept += k;
        return true;
    }
};

// A colour table of 2^bits entries into the header's map, stored R, G, B.
int32_t ReadTable(Reader& r, Header* h, uint32_t bits) {
    const uint32_t count = 1u << bits;
    uint8_t t[768];
    if (!r.Read(t, 3 * count)) return kShort;
    SEL_CLOR* m = SEL_CLOR_Alloc(256);
    if (!m) return kNoMemory;
    m->bits = 8;
    m->allocBits = int32_t(bits);
    m->coloursUsed = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) m->entries[i] = SEL_CLOR_Entry{t[3 * i + 2], t[3 * i + 1], t[3 * i], 0};
    SEL_CLOR_Free(h->colours);
    h->colours = m;
    return 0;
}

} // namespace

extern "C" {

int32_t helgif_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    Reader r{f, raw, std::min<uint32_t>(*size, kKept)};
    uint8_t screen[13];
    if (!r.Read(screen, 13)) return kShort;
    if (memcmp(screen, "GIF", 3) != 0) return kNotHandled;
    h->width = int32_t(Le16(screen + 6));
    h->length = int32_t(Le16(screen + 8));
    if (screen[10] & 0x80)
        if (int32_t e = ReadTable(r, h, (screen[10] & 7) + 1u)) return e;
    // Extensions up to the image descriptor.
    for (;;) {
        uint8_t b;
        if (!r.Read(&b, 1)) return kShort;
        if (b == ',') break;
        if (b == ';') return kShort;   // a file of no image
        uint8_t label;
        if (!r.Read(&label, 1)) return kShort;
        for (;;) {
            uint8_t n;
            if (!r.Read(&n, 1)) return kShort;
            if (n == 0) break;
            uint8_t skip[255];
            if (!r.Read(skip, n)) return kShort;
        }
    }
    uint8_t d[9];
    if (!r.Read(d, 9)) return kShort;
    const uint32_t width = Le16(d + 4), lines = Le16(d + 6);
    if (width == 0 || lines == 0) return kOutOfRange;
    if (d[8] & 0x80)
        if (int32_t e = ReadTable(r, h, (d[8] & 7) + 1u)) return e;
    if (!h->colours || h->colours->bits != 8) {
        // No table at all: a grey ramp for the codes.
        if (!SetColours(h, 8, true)) return kNoMemory;
    }
    uint8_t codeSize;
    if (!r.Read(&codeSize, 1)) return kShort;
    // The decoder's root codes are 2 to 8 bits; anything else is no GIF image.
    if (codeSize < 2 || codeSize > 8) return kOutOfRange;
    h->colours->allocBits = codeSize;
    h->xres = h->yres = 200;
    h->format = kGifFamily | ((d[8] & 0x40) ? 55 : 33);

    // The sub-blocks: counted first, so the tables are of their size.
    const int64_t first = Tell(f), fileSize = FileSize(f);
    if (first < 0 || fileSize < 0 || fileSize > int64_t(UINT32_MAX)) return kShort;
    uint32_t blocks = 0;
    for (int64_t at = first; at < fileSize;) {
        uint8_t n;
        if (!SeekTo(f, at) || !ReadExact(f, &n, 1)) return kShort;
        if (n == 0) break;
        // A GIF's data cut to fewer blocks would decode as a different picture.
        if (++blocks > kMaxBlocks) return kShort;
        at += 1 + n;
    }
    if (!NewTables(h, blocks)) return kShort;
    uint32_t i = 0;
    for (int64_t at = first; i < blocks;) {
        uint8_t n;
        if (!SeekTo(f, at) || !ReadExact(f, &n, 1)) return kShort;
        h->stripOffsets[i] = uint32_t(at + 1);
        h->stripByteCounts[i] = uint32_t(std::min<int64_t>(n, fileSize - at - 1));
        ++i;
        at += 1 + n;
    }
    h->imageWidth = width, h->imageLength = lines;
    h->width = int32_t(width), h->length = int32_t(lines);
    h->tileWidth = width, h->tileLength = lines;
    h->rotation = 0, h->mirror = 0;
    *size = kKept;
    return 0;
}

int32_t helgif_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    if (!GrowRaw(h, kKept)) return kNoMemory;
    uint8_t* b = h->rawHeader;
    memcpy(b, "GIF89a", 6);
    const uint32_t width = uint32_t(std::max(h->width, 0)), lines = uint32_t(std::max(h->length, 0));
    PutLe16(b + 6, width);
    PutLe16(b + 8, lines);
    const SEL_CLOR* m = h->colours;
    const bool eight = m && m->bits == 8;
    uint32_t at = 13;
    b[11] = 0, b[12] = 0;
    if (!eight) {
        // The same polarity as the PNG writer's: entry 0 black when a zero pixel is black.
        b[10] = 0x80;
        const uint8_t zero = h->negative ? 0 : 255;
        for (int k = 0; k < 3; ++k) b[at + k] = zero, b[at + 3 + k] = uint8_t(255 - zero);
        at += 6;
    } else {
        b[10] = 0xF7;
        for (int i = 0; i < 256; ++i, at += 3) {
            const SEL_CLOR_Entry e = m->entries && i < std::max(m->coloursUsed, 0) ? m->entries[i] : SEL_CLOR_Entry{};
            b[at] = e.red, b[at + 1] = e.green, b[at + 2] = e.blue;
        }
    }
    b[at++] = ',';
    PutLe16(b + at, 0), PutLe16(b + at + 2, 0);
    PutLe16(b + at + 4, width), PutLe16(b + at + 6, lines);
    b[at + 8] = 0;
    at += 9;
    b[at++] = eight ? 8 : 2;
    h->rawSize = at;
    return WriteAll(f, b, at, kGifModule, __LINE__);
}

} // extern "C"
