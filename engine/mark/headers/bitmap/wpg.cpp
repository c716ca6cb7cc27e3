// WPG: a 16-byte file header and a walk of the graphics records up to the first bitmap,
// taking the colour map records on the way.
#include <algorithm>
#include <vector>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

// Reads the head of a WPG file into the header record and describes the picture as one strip,
// leaving the pixels in the file. Control runs forward through the records, each made of a type, a
// length and a body. A colour map is only remembered at first, because the palette cannot be set
// up until a bitmap record has given the depth. That bitmap record ends the walk, so a map behind
// it has no effect.
constexpr const char kWpgModule[] = "helwpg";
constexpr int32_t kWpgFamily = 14080;
constexpr int32_t kMsgNoBitmap = 1505;

// A record's type and body length at the file position; false on a short read.
bool RecordHead(OBJ_Object* f, uint32_t* type, uint32_t* length) {
    uint8_t t[2];
    if (!ReadExact(f, t, 2)) return false;
    *type = t[0];
    if (t[1] != 0xFF) {
        *length = t[1];
        return true;
    }
    uint8_t w[2];
    if (!ReadExact(f, w, 2)) return false;
    // A length byte of 0xFF announces a 16-bit length, and a set top bit there makes it the high
    // half of a 31-bit one. The bytes 01 80 00 20 give 0x8001 and 0x2000, so the length is 1 << 16
    // | 0x2000 = 73728.
    const uint32_t first = Le16(w);
    if (!(first & 0x8000)) {
        *length = first;
        return true;
    }
    if (!ReadExact(f, w, 2)) return false;
    *length = (first & 0x7FFF) << 16 | Le16(w);
    return true;
}

} // namespace

extern "C" {

int32_t helwpg_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size || *size < 18) return kShort;
    ShowBitGuard guard;
    const int64_t fileSize = FileSize(f);
    if (fileSize < 0 || !ReadExact(f, raw, 18)) return kShort;
    if (raw[16] != 15) return kShort;
    h->format = kWpgFamily | 50;
    if (!SeekTo(f, Tell(f) + raw[17])) return kShort;
    if (!SetColours(h, 1, false)) return kNoMemory;
    std::vector<uint8_t> triples;
    uint32_t mapStart = 0;
    bool haveMap = false, bitmap = false;
    uint32_t depth = 1;
    for (;;) {
        const int64_t at = Tell(f);
        if (at < 0 || at >= fileSize) break;
        uint32_t type = 0, length = 0;
        if (!RecordHead(f, &type, &length)) return kShort;
        const int64_t body = Tell(f);
        if (body < 0 || body + int64_t(length) > fileSize) return kShort;
        if (type == 14) {
            uint8_t m[4];
            if (length < 4 || !ReadExact(f, m, 4)) return kShort;
            mapStart = Le16(m);
            const uint32_t count = Le16(m + 2);
            // A map past the 256 entries of a page's palette is refused, not clipped.
            if (mapStart + count > 256 || 4 + 3 * count > length) return kOutOfRange;
            triples.resize(3 * count);
            if (!ReadExact(f, triples.data(), 3 * count)) return kShort;
            haveMap = true;
        } else if (type == 11 || type == 20) {
            // Type 20 has ten more bytes in front of the same five 16-bit fields, so the pixels
            // begin 10 or 20 bytes into the body.
            const uint32_t skip = type == 11 ? 0 : 10, own = skip + 10;
            uint8_t d[20];
            if (length < own || !ReadExact(f, d, own)) return kShort;
            const uint32_t width = Le16(d + skip), lines = Le16(d + skip + 2);
            depth = Le16(d + skip + 4);
            const uint32_t xres = Le16(d + skip + 6), yres = Le16(d + skip + 8);
            if (width == 0 || lines == 0) return kOutOfRange;
            if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return kOutOfRange;
            if (body + own > int64_t(UINT32_MAX)) return kShort;
            if (!OneStrip(h, lines, width, uint32_t(body + own), length - own)) return kNoMemory;
            h->xres = xres ? xres : 200;
            h->yres = yres ? yres : 200;
            bitmap = true;
            break;
        } else if (type == 16) {
            break;
        }
        if (!SeekTo(f, body + int64_t(length))) return kShort;
    }
    if (!bitmap) {
        ShowError(kMsgNoBitmap, 0, 0, kWpgModule, __LINE__);
        guard.Clear();
        return kShort;
    }
    if (depth > 1) {
        if (!SetColours(h, 8, !haveMap)) return kNoMemory;
        h->colours->coloursUsed = 1 << depth;
        if (haveMap) {
            const uint32_t count = uint32_t(triples.size() / 3);
            // Colours beyond what the depth can address are dropped: at depth 4, a map of 20
            // colours from index 8 fills entries 8 to 15. The first and third bytes of each triple
            // change places on the way.
            for (uint32_t i = 0; i < count && mapStart + i < (1u << depth); ++i)
                h->colours->entries[mapStart + i] = SEL_CLOR_Entry{triples[3 * i + 2], triples[3 * i + 1], triples[3 * i], 0};
        }
    }
    h->colours->allocBits = int32_t(depth);
    h->rotation = 0, h->mirror = 0, h->negative = 0;
    *size = 18;
    return 0;
}

} // extern "C"
