// PNG: the reader takes IHDR, PLTE, bKGD and pHYs up to the first IDAT, where the chunk
// stage begins; the writer lays out the signature, IHDR, PLTE and pHYs that the deflate
// encoder's IDAT chunks follow.
#include <algorithm>
#include <array>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "png_crc.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

// Parses the start of a PNG into a Header, and builds the same front part from a Header for
// writing. The reader works by absolute offset: it checks the fixed 33 bytes, walks chunk by chunk
// while copying the wanted ones into the caller's buffer, and turns what it gathered into colours,
// one strip and a resolution only after an IDAT is found. The writer fills a zeroed buffer in
// order, each chunk's data going in before Close seals it. Both sides share the CRC table and
// big-endian words.
constexpr const char kPngModule[] = "helpng";
constexpr int32_t kPngFamily = 13312;
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

constexpr const std::array<uint32_t, 256>& kCrc = vx::mark::kPngCrc;

// Starts from all ones and inverts at the end, as PNG defines its CRC. Callers pass the chunk from
// its type field on, since the length field is not covered.
uint32_t Crc(const uint8_t* b, uint32_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < n; ++i) c = kCrc[(c ^ b[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Packs four letters in file order so that a type read with Be32 compares as one number: "IHDR"
// gives 0x49484452.
constexpr uint32_t Tag(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// A chunk at b: length, type, the data already there, and its CRC; the bytes it took.
uint32_t Close(uint8_t* b, const char (&type)[5], uint32_t length) {
    // The data must already stand at b + 8, because the CRC is taken over it here. For IHDR the
    // length 13 gives 25 bytes, so the next chunk starts at 8 + 25 = 33.
    PutBe32(b, length);
    memcpy(b + 4, type, 4);
    PutBe32(b + 8 + length, Crc(b + 4, 4 + length));
    return 12 + length;
}

} // namespace

namespace vx::mark::hdr {
const uint32_t* PngCrcTable() { return kCrc.data(); }
} // namespace vx::mark::hdr

extern "C" {

// On entry *size is the room in raw; on success it becomes the bytes kept, which never exceed that
// room and so fit 16 bits. The failure returns leave it as it was.
int32_t helpng_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size || *size < 33) return kShort;
    const uint32_t room = *size;
    uint8_t* b = raw;
    if (!ReadExact(f, b, 33)) return kShort;
    if (memcmp(b, kSignature, 8) != 0 || Be32(b + 12) != Tag("IHDR")) return kNotHandled;
    // A damaged IHDR would size the image from garbage.
    if (Be32(b + 8) != 13 || Be32(b + 29) != Crc(b + 12, 17)) return kShort;
    // Offsets count from where the PNG began, which need not be the start of the file.
    const int64_t start = Tell(f) - 33, fileSize = FileSize(f);
    if (start < 0 || fileSize < 0) return kShort;
    const uint32_t width = Be32(b + 16), lines = Be32(b + 20);
    const uint32_t depth = b[24], type = b[25], filter = b[27], interlace = b[28];
    uint32_t kept = 33;
    uint8_t palette[768];
    uint32_t colours = 0;
    bool havePhys = false;
    uint32_t physX = 0, physY = 0, physUnit = 0;
    int64_t at = start + 33, idat = -1;
    // The chunks up to the first IDAT; only those the header keeps are held in its buffer.
    while (at + 8 <= fileSize) {
        uint8_t c[8];
        if (!SeekTo(f, at) || !ReadExact(f, c, 8)) return kShort;
        const uint32_t length = Be32(c), t = Be32(c + 4);
        if (length > 0x7FFFFFFFu) return kShort;
        // This test comes before the check that a chunk fits the file, so an IDAT cut short by the
        // end of the file still yields a header.
        if (t == Tag("IDAT")) {
            idat = at;
            break;
        }
        if (at + 12 + int64_t(length) > fileSize) return kShort;
        const bool keep = t == Tag("PLTE") || t == Tag("bKGD") || t == Tag("pHYs");
        if (keep) {
            // The limit of 768 bytes, 256 entries of three, is what keeps the copy into palette
            // within bounds.
            if (t == Tag("PLTE") && (length % 3 || length > 768)) return kOutOfRange;
            // Testing length first keeps the sum small enough not to wrap. The 12 are length, type
            // and CRC, which are kept along with the data.
            if (length > 768 || kept + 12 + length > room) return kShort;
            memcpy(b + kept, c, 8);
            if (!ReadExact(f, b + kept + 8, length + 4)) return kShort;
            const uint8_t* d = b + kept + 8;
            if (t == Tag("PLTE")) {
                memcpy(palette, d, length);
                colours = length / 3;
            } else if (t == Tag("pHYs") && length >= 9) {
                havePhys = true;
                physX = Be32(d), physY = Be32(d + 4), physUnit = d[8];
            }
            kept += 12 + length;
        }
        at += 12 + int64_t(length);
    }
    // The strip offset is a 32-bit value, so an IDAT beyond that range cannot be described.
    if (idat < 0 || idat > int64_t(UINT32_MAX)) return kShort;
    if (filter != 0 || interlace > 1) {
        // The family is recorded even though the read fails, without the low byte that tells plain
        // from interlaced.
        h->format = kPngFamily;
        return kShort;
    }
    h->format = kPngFamily | (interlace ? 47 : 46);
    if (width == 0 || lines == 0 || width > 0x7FFFFFFFu || lines > 0x7FFFFFFFu) return kOutOfRange;

    // Colours by type; a bit depth the type does not have is no PNG.
    auto valid = [&](std::initializer_list<uint32_t> ds) { return std::find(ds.begin(), ds.end(), depth) != ds.end(); };
    uint32_t samples = 1;
    // Types 2, 4 and 6 fall through to one depth check; the inner tests keep a type 2 image at
    // three samples on its way down.
    switch (type) {
    case 0: if (!valid({1, 2, 4, 8, 16})) return kOutOfRange; break;
    case 3: if (!valid({1, 2, 4, 8})) return kOutOfRange; break;
    case 2: samples = 3; [[fallthrough]];
    case 4: if (type == 4) samples = 2; [[fallthrough]];
    case 6:
        if (type == 6) samples = 4;
        if (!valid({8, 16})) return kOutOfRange;
        break;
    default: return kShort;
    }
    // An index of depth bits reaches 2^depth entries: at depth 4 a palette of 17 is refused. The
    // depth was checked above, so the shift is at most 8.
    if (type == 3 && colours > (1u << depth)) return kOutOfRange;
    if (type == 2 || type == 6) {
        if (!SetColours(h, 24, false)) return kNoMemory;
    } else {
        if (!SetColours(h, 8, type != 3)) return kNoMemory;
        if (type == 3) {
            // PLTE stores red, green, blue while the entry takes blue first, hence the reversed
            // indices.
            for (uint32_t i = 0; i < colours; ++i)
                h->colours->entries[i] = SEL_CLOR_Entry{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
            h->colours->coloursUsed = int32_t(colours);
        }
    }
    // The sample width stays as the file has it (16 bits too): the load reduces it.
    h->colours->allocBits = int32_t(depth * samples);
    h->colours->reserved = int32_t(depth * samples);
    h->colours->word7 = 0;
    // Rows of 2- and 4-bit samples end on a whole byte, so the strip is as wide as the samples
    // those bytes hold: a width of 5 becomes 8 at depth 2 and 6 at depth 4.
    uint32_t across = width;
    if (type == 0 || type == 3) {
        if (depth == 2) across = (width + 3) & ~3u;
        if (depth == 4) across = (width + 1) & ~1u;
    }
    if (!OneStrip(h, lines, across, uint32_t(idat), 0)) return kNoMemory;
    // The file's own width is stored here, after the strip was laid out with the padded one.
    h->imageWidth = width;
    h->tileWidth = width;

    h->xres = h->yres = 200;
    // Unit 1 is pixels per metre: 2835 * 0.0254 + 0.5 is 72.5, cut to 72. If either axis comes to
    // 0, both return to 200. With unit 0 only the ratio counts, so 1 by 2 gives 200 by 400.
    if (havePhys && physUnit == 1 && physX && physY) {
        h->xres = uint32_t(physX * 0.0254 + 0.5);
        h->yres = uint32_t(physY * 0.0254 + 0.5);
        if (h->xres < 1 || h->yres < 1) h->xres = h->yres = 200;
    } else if (havePhys && physUnit == 0 && physX && physY) {
        // An aspect ratio only.
        h->yres = 200.0 * physY / physX;
    }
    h->rotation = 0, h->mirror = 0;
    *size = uint16_t(kept);
    return 0;
}

int32_t helpng_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    const SEL_CLOR* m = h->colours;
    const int32_t bits = m ? m->bits : 1;
    const bool grey = bits == 8 && m->greyKind != 0;
    const uint32_t count = bits == 8 ? uint32_t(std::clamp(m->coloursUsed, 1, 256)) : 0;
    // An upper bound: 33 for signature and IHDR, 12 plus three bytes an entry for PLTE, 21 for
    // pHYs. With 256 colours that is 3 * 271 + 21 = 834. Grey pages, and pages without a
    // resolution, fill less.
    const uint32_t room = (bits == 24 ? 33 : bits == 8 ? 3 * (count + 15) : 51) + 21;
    if (!GrowRaw(h, room)) return -1;
    uint8_t* b = h->rawHeader;
    // The zeros also serve as IHDR's compression, filter and interlace bytes, which are not set
    // below.
    memset(b, 0, room);
    memcpy(b, kSignature, 8);
    PutBe32(b + 16, uint32_t(std::max(h->width, 0)));
    PutBe32(b + 20, uint32_t(std::max(h->length, 0)));
    if (bits == 8) {
        // PNG palette and grey samples here may have 1, 2, 4 or 8 bits; other values become 8, so
        // 3 and 16 both do.
        b[24] = uint8_t(std::clamp(m->allocBits, 1, 8));
        if (b[24] != 1 && b[24] != 2 && b[24] != 4) b[24] = 8;
        b[25] = grey ? 0 : 3;
    } else if (bits == 24) {
        b[24] = 8, b[25] = 2;
    } else {
        b[24] = 1, b[25] = 3;
    }
    uint32_t at = 8 + Close(b + 8, "IHDR", 13);
    if (bits == 1 || (bits == 8 && !grey)) {
        // Grey files need no palette: their samples are the greys.
        uint8_t* d = b + at + 8;
        uint32_t n = 0;
        if (bits == 1) {
            // Bilevel pages go out as a two-entry palette, so the bits need no inverting: entry 0
            // is black when negative is set and white otherwise, and entry 1 is the opposite.
            const uint8_t zero = h->negative ? 0 : 255;
            for (int k = 0; k < 3; ++k) d[k] = zero, d[3 + k] = uint8_t(255 - zero);
            n = 6;
        } else {
            for (uint32_t i = 0; i < count; ++i, n += 3) {
                const SEL_CLOR_Entry e = m->entries ? m->entries[i] : SEL_CLOR_Entry{};
                d[n] = e.red, d[n + 1] = e.green, d[n + 2] = e.blue;
            }
        }
        at += Close(b + at, "PLTE", n);
    }
    if (h->xres >= 1 && h->yres >= 1) {
        uint8_t* d = b + at + 8;
        // The product is cut, not rounded: 72 dpi gives 2834 per metre, which the reader's
        // rounding brings back to 72.
        PutBe32(d, uint32_t(h->xres * 39.37));
        PutBe32(d + 4, uint32_t(h->yres * 39.37));
        d[8] = 1;
        at += Close(b + at, "pHYs", 9);
    }
    h->rawSize = room;
    return WriteAll(f, b, at, kPngModule, __LINE__);
}

} // extern "C"
