// BLT: a bitmap information header and its colour table without the file header; rows
// bottom up, padded to 32 bits, the bit counts and compressions as the bitmap reader takes.
#include <algorithm>
#include <cmath>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

// Turns a 40-byte bitmap information header and its colour table into the engine's Header, and a
// Header back into those bytes. Reading checks the fields first, then replaces the colour map,
// then places one strip from the end of the table to the end of the file. Writing emits an
// uncompressed header of 1, 8 or 24 bits with a positive height. The two sides agree on polarity,
// so a black first entry written for a negative header reads back as negative.
constexpr const char kModule[] = "helblt";
constexpr int32_t kFamily = 11520;
constexpr int32_t kMsgDepth = 1499;
constexpr int32_t kMsgKind = 1502;

// The sum is taken in 64 bits so a width near the 32-bit limit cannot wrap; 33 rounded to 32 gives
// 64.
uint32_t RoundUp(uint32_t v, uint32_t m) { return uint32_t((uint64_t(v) + m - 1) / m * m); }

double Dpi(uint32_t perMetre) {
    const double dpi = double(int32_t(perMetre)) * 0.0254;
    return dpi < 10 || dpi > 1200 ? 200 : std::trunc(dpi + 0.49);
}

} // namespace

extern "C" {

// On entry *size is the room in raw, at least 40; it is set to 40 only on success. Failures up to
// the map allocation leave the header untouched, later ones can leave it with the new colour map.
int32_t helblt_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size || *size < 40) return kShort;
    ShowBitGuard guard;
    uint8_t* b = raw;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0 || !ReadExact(f, b, 40)) return kShort;
    if (Le32(b) != 40) return kNotHandled;
    const int32_t w = int32_t(Le32(b + 4)), rawHeight = int32_t(Le32(b + 8));
    const uint32_t bpp = Le16(b + 14), comp = Le32(b + 16), used = Le32(b + 32);
    int32_t sub;
    switch (comp) {
    case 0: case 3: sub = 9; break;
    case 1: sub = 42; break;
    case 2: sub = 43; break;
    default: sub = -1; break;
    }
    if (sub < 0 || (comp == 1 && bpp != 8) || (comp == 2 && bpp != 4)) {
        ShowError(kMsgKind, VXLPARAM(comp), 0, kModule, __LINE__);
        guard.Clear();
        return kNotHandled;
    }
    int32_t bits;
    uint32_t count, ppl, bytesPerLine = 0;
    switch (bpp) {
    case 1: bits = 1; count = 2; ppl = RoundUp(uint32_t(std::max(w, 0)), 32); break;
    // Run-length 4-bit data is described as 8 bits, so its map carries 8 in bits and 4 in
    // allocBits.
    case 4: bits = comp == 2 ? 8 : 4; count = 16; ppl = RoundUp(uint32_t(std::max(w, 0)), 8); break;
    case 8: bits = 8; count = 256; ppl = RoundUp(uint32_t(std::max(w, 0)), 4); break;
    case 24:
        bits = 24;
        count = 0;
        ppl = uint32_t(std::max(w, 0));
        // Rows fill whole 32-bit words: 5 pixels take 15 bytes, stored as 16.
        bytesPerLine = uint32_t((uint64_t(3) * ppl + 3) & ~uint64_t(3));
        break;
    default:
        ShowError(kMsgDepth, VXLPARAM(bpp), 0, kModule, __LINE__);
        guard.Clear();
        return kNotHandled;
    }
    // The smallest 32-bit height is refused because its negation below would overflow.
    if (w <= 0 || rawHeight == 0 || rawHeight == INT32_MIN || Le16(b + 12) != 1) return kOutOfRange;
    // A width near the largest rounds up (or its 24-bit row length grows) past what a header holds.
    if (ppl > uint32_t(INT32_MAX) || (bpp == 24 && uint64_t(3) * ppl + 3 > UINT32_MAX)) return kOutOfRange;
    const bool topDown = rawHeight < 0;
    const uint32_t lines = uint32_t(topDown ? -rawHeight : rawHeight);
    // Zero used colours means a full table; a smaller count shortens the table in the file and so
    // moves the data forward.
    if (count && used > 0 && used < count) count = used;
    if (used > 256) return kOutOfRange;
    SEL_CLOR* m = SEL_CLOR_Alloc(bits == 24 ? 16777216 : bits == 1 ? 2 : 256);
    if (!m) return kNoMemory;
    SEL_CLOR_Free(h->colours);
    h->colours = m;
    m->bits = bits;
    m->allocBits = int32_t(bpp);
    if (count) {
        uint8_t t[256 * 4];
        if (!ReadExact(f, t, 4 * count)) return kShort;
        for (uint32_t i = 0; i < count; ++i) m->entries[i] = SEL_CLOR_Entry{t[4 * i], t[4 * i + 1], t[4 * i + 2], 0};
        m->coloursUsed = int32_t(count);
    } else {
        m->coloursUsed = 16777216;
    }
    // A two-entry table at offset 0 puts the data at 48.
    const int64_t data = start + 40 + 4 * int64_t(count);
    if (data > fileSize || data > int64_t(UINT32_MAX)) return kShort;
    if (!OneStrip(h, lines, uint32_t(w), uint32_t(data), uint32_t(std::min<int64_t>(fileSize - data, UINT32_MAX))))
        return kNoMemory;
    // The strip was given the real width; this one is padded to the stored row, so 10 pixels at 8
    // bits become 12.
    h->width = int32_t(ppl);
    h->bytesPerLine = bytesPerLine;
    h->format = kFamily | sub;
    h->xres = Dpi(Le32(b + 24));
    h->yres = Dpi(Le32(b + 28));
    // A positive height means rows stored bottom up, hence the half turn with a mirror; a negative
    // height is already top down.
    h->rotation = topDown ? 0 : 180;
    h->mirror = topDown ? 0 : 1;
    // A zero pixel is black unless the table's first entry is the light one.
    h->negative = count == 2 && m->entries[0].blue > 128 ? 0 : 1;
    *size = 40;
    return 0;
}

int32_t helblt_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    const SEL_CLOR* m = h->colours;
    const uint32_t bits = m && m->bits == 24 ? 24 : m && m->bits == 8 ? 8 : 1;
    const uint32_t count = bits == 24 ? 0 : bits == 8 ? 256 : 2;
    const uint32_t width = uint32_t(std::max(h->width, 0)), lines = uint32_t(std::max(h->length, 0));
    // Room for the largest table, 256 entries of 4 bytes. Zero filling leaves the compression
    // field and each entry's fourth byte at 0.
    uint8_t b[40 + 1024] = {};
    PutLe32(b, 40);
    PutLe32(b + 4, width);
    PutLe32(b + 8, lines);
    PutLe16(b + 12, 1);
    PutLe16(b + 14, bits);
    // Row bytes are rounded to 32 bits, then multiplied by the lines: 33 pixels at 1 bit take 8
    // bytes a row. The product is capped to fit the field.
    PutLe32(b + 20, uint32_t(std::min<uint64_t>((uint64_t(width) * bits + 31) / 32 * 4 * lines, UINT32_MAX)));
    PutLe32(b + 24, uint32_t(std::max(h->xres, 0.0) / 0.0254 + 0.5));
    PutLe32(b + 28, uint32_t(std::max(h->yres, 0.0) / 0.0254 + 0.5));
    PutLe32(b + 32, count);
    for (uint32_t i = 0; i < count; ++i) {
        SEL_CLOR_Entry e{};
        if (bits == 1) {
            // With negative set, entry 0 is black and entry 1 white; otherwise they swap.
            const uint8_t v = (i == 0) == (h->negative != 0) ? 0 : 255;
            e = SEL_CLOR_Entry{v, v, v, 0};
        } else if (m->entries && int32_t(i) < m->coloursUsed) {
            e = m->entries[i];
        }
        b[40 + 4 * i] = e.blue, b[41 + 4 * i] = e.green, b[42 + 4 * i] = e.red;
    }
    return WriteAll(f, b, 40 + 4 * count, kModule, __LINE__);
}

} // extern "C"
