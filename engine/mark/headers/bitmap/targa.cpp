// Targa: an 18-byte little-endian header, the identification text and the colour map, then
// raw or run-length pixels; the descriptor's origin bits turn and mirror the page.
#include <algorithm>

#include "hel_bytes.h"
#include "mark_headers.h"
#include "vx/sel_clor.h"

using namespace vx::mark::hdr;

namespace {

// Turns a Targa header into a Header with colours, one strip and an orientation. The file is read
// strictly forward: fixed header, identification text, then the colour map, which is either loaded
// or stepped over. The pixel offset is simply the file position after that, so each part must be
// consumed in full even when its content is not used. The checks on depth and map come before the
// colour table is filled, because they bound the indices and the entry size used there.
constexpr const char kTargaModule[] = "heltarga";
constexpr int32_t kTargaFamily = 13568;
constexpr int32_t kTargaMsgDepth = 1498;

} // namespace

extern "C" {

int32_t heltarga_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size || *size < 18) return kShort;
    ShowBitGuard guard;
    uint8_t* b = raw;
    if (!ReadExact(f, b, 18)) return kShort;
    const uint32_t idLength = b[0], mapKind = b[1], type = b[2];
    const uint32_t mapFirst = Le16(b + 3), mapCount = Le16(b + 5), mapBits = b[7];
    const uint32_t width = Le16(b + 12), lines = Le16(b + 14), depth = b[16], descriptor = b[17];
    // This is the only test that answers "not handled"; later failures count as a damaged or
    // unsupported Targa. Types 9 to 11 are the run-length forms of 1 to 3.
    if (!((type >= 1 && type <= 3) || (type >= 9 && type <= 11))) return kNotHandled;
    int32_t colours;
    switch (depth) {
    case 4: colours = 16; break;
    case 8: colours = 256; break;
    case 15: case 16: colours = 32768; break;
    case 24: colours = 16777216; break;
    default:
        // A depth the decoders do not read is no page at all.
        ShowError(kTargaMsgDepth, VXLPARAM(depth), 0, kTargaModule, __LINE__);
        guard.Clear();
        return kShort;
    }
    if (width == 0 || lines == 0) return kOutOfRange;
    uint8_t skip[255];
    // The length comes from one byte, so it cannot exceed the 255 bytes of the buffer.
    if (!ReadExact(f, skip, idLength)) return kShort;
    const bool mapped = type == 1 || type == 9;
    // 15 and 16 bits take two bytes, 24 three and 32 four; the check below keeps an entry within
    // the four-byte buffer it is read into.
    const uint32_t entryBytes = (mapBits + 7) / 8;
    if (mapKind == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return kOutOfRange;
    if (mapKind == 1 && (mapFirst + mapCount > 65536u)) return kOutOfRange;
    if (mapped && depth > 8) return kOutOfRange;
    // The map must fit the indices a pixel can hold: at depth 4, first 8 with 10 entries makes 18,
    // over 16, and is refused.
    if (mapped && mapFirst + mapCount > uint32_t(colours)) return kOutOfRange;
    if (depth > 8) {
        if (!SetColours(h, 24, false)) return kNoMemory;
        h->colours->coloursUsed = colours;
        // 15- and 16-bit pixels are both two-byte words, which the load sizes its rows by.
        if (depth < 24) h->colours->bits = 16;
        // Direct-colour pixels do not use the map, but it lies before them and has to be passed:
        // 256 entries of 24 bits are 768 bytes.
        if (mapKind == 1 && !SeekTo(f, Tell(f) + int64_t(mapCount) * entryBytes)) return kShort;
    } else {
        if (!SetColours(h, 8, !mapped)) return kNoMemory;
        h->colours->coloursUsed = colours;
        if (mapKind == 1) {
            for (uint32_t i = 0; i < mapCount; ++i) {
                uint8_t e[4];
                if (!ReadExact(f, e, entryBytes)) return kShort;
                // A colour-mapped file stays below 256 by the check above. In other files a longer
                // map puts its surplus into the last slot, while the reading still advances to the
                // pixels.
                SEL_CLOR_Entry& c = h->colours->entries[mapFirst + i < 256 ? mapFirst + i : 255];
                if (entryBytes == 2) {
                    // Five bits a colour, blue lowest, stretched to 0..255: 31 gives 255 and 16
                    // gives 131.
                    const uint32_t v = Le16(e);
                    c = SEL_CLOR_Entry{uint8_t((v & 31) * 255 / 31), uint8_t((v >> 5 & 31) * 255 / 31),
                                       uint8_t((v >> 10 & 31) * 255 / 31), 0};
                } else {
                    c = SEL_CLOR_Entry{e[0], e[1], e[2], 0};
                }
            }
        }
    }
    h->colours->allocBits = int32_t(depth);
    const int64_t data = Tell(f), fileSize = FileSize(f);
    if (data < 0 || fileSize < 0 || data > fileSize || data > int64_t(UINT32_MAX)) return kShort;
    const uint32_t across = depth == 4 ? (width + 1) & ~1u : width;
    if (!OneStrip(h, lines, across, uint32_t(data), uint32_t(std::min<int64_t>(fileSize - data, UINT32_MAX))))
        return kNoMemory;
    h->imageWidth = width;
    // 15-bit pixels count as 16, so a width of 10 gives 20 bytes and not 19.
    h->bytesPerLine = uint32_t((uint64_t(width) * (depth == 15 ? 16 : depth) + 7) / 8);
    h->format = kTargaFamily | (type >= 9 ? 48 : 11);
    h->xres = h->yres = 200;
    // Bit 5 clear: rows from the bottom up; bit 4: pixels from the right.
    const bool bottomUp = !(descriptor & 0x20), rightToLeft = (descriptor & 0x10) != 0;
    // A half turn reverses rows and pixels alike, so a bottom-up page read from the left also
    // needs the mirror. Descriptor 0 gives 180 and 1, 0x10 gives 180 and 0, 0x20 gives 0 and 0,
    // 0x30 gives 0 and 1.
    h->rotation = bottomUp ? 180 : 0;
    h->mirror = bottomUp != rightToLeft ? 1 : 0;
    *size = 18;
    return 0;
}

} // extern "C"
