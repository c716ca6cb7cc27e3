// Intergraph raster: little-endian headers of 512-byte blocks, chained through the word at
// 528 when a file holds several images; run-length, Group 4 and tiled data.
#include <cstring>
#include <vector>

#include "g4_headers.h"
#include "hel_bytes.h"
#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

// Turns chained Intergraph headers into linked Header records and writes a single header back.
// heligf_ReadHeader has heligf_ReadOneHeader parse each header, completes the strip's open byte
// count once the next offset is known, and links the records with HEL_SetNext. CountChain follows
// the same links for heligf_QueryPages without parsing the images, sharing HeaderLength and
// NextValid with the reader. The writer patches the kept raw header, so h->rawHeader must be
// filled first.
constexpr const char kIntergraphModule[] = "heligf";
constexpr int32_t kIntergraphFamily = 4864;
constexpr uint32_t kIntergraphBlock = 512;
constexpr uint32_t kMaxHeader = 32000;
constexpr uint32_t kNextAt = 528;
constexpr uint32_t kIntergraphTile = 512;
constexpr size_t kTransformAt = HEL_INTERGRAPH_TRANSFORM_AT;

// The header length the words to follow give; 0 when refused.
uint32_t HeaderLength(uint32_t words) {
    if (words < 254) return 0;
    // The first block is covered by 254 words, and each further 256 add one: 510 gives 1 + 1 = 2
    // blocks, 1024 bytes. At most 62 blocks (31744 bytes) pass the limit, so the length fits the
    // 16-bit size.
    const uint32_t blocks = 1 + (((words - 254) >> 8) & 0xFF);
    return blocks * kIntergraphBlock > kMaxHeader ? 0 : blocks * kIntergraphBlock;
}

// The result becomes the low byte of h->format. heligf_WriteHeader holds the reverse mapping, so a
// new type has to go into both switches.
int32_t Compression(uint32_t type) {
    switch (type) {
    case 1: return 34;
    case 9: return 29;
    case 23: return 20;
    case 24: return 3;
    case 65: return 23;
    default: return -1;
    }
}

struct Turn {
    int32_t rotation, mirror;
};
// Indexed by the orientation byte at 194. The writer searches the same table for a matching pair,
// so the order is the file's and the pairs must stay distinct.
constexpr Turn kOrientations[8] = {{270, 1}, {270, 0}, {90, 0}, {90, 1}, {0, 0}, {0, 1}, {180, 1}, {180, 0}};

uint32_t NextOf(const uint8_t* b, uint32_t length) { return length >= kNextAt + 4 ? Le32(b + kNextAt) : 0; }

// The next header's position when it lies past the current one and inside the file.
bool NextValid(uint32_t next, int64_t position, uint32_t length, int64_t fileSize) {
    // Requiring the next header to start at or after the end of this one makes positions rise
    // strictly, which is what ends the loops over a chain that points back or at itself.
    return next != 0 && int64_t(next) >= position + length && int64_t(next) + 4 <= fileSize;
}

// The one strip's byte count when the header left it open: up to the next image or the
// end of the file.
void CompleteCount(Header* h, uint32_t next, int64_t fileSize) {
    if (!h->stripByteCounts || h->stripCount != 1 || h->stripByteCounts[0] != 0) return;
    const int64_t end = next ? int64_t(next) : fileSize;
    if (end > int64_t(h->stripOffsets[0])) h->stripByteCounts[0] = uint32_t(end - h->stripOffsets[0]);
}

// The number of images chained from the header at `at`.
int32_t CountChain(OBJ_Object* f, int64_t at) {
    const int64_t size = FileSize(f);
    int32_t n = 0;
    while (at >= 0 && at + 4 <= size) {
        uint8_t b[4];
        if (!SeekTo(f, at) || !ReadExact(f, b, 4)) break;
        const uint32_t length = HeaderLength(Le16(b + 2));
        if (!length) break;
        // Counted before its link is looked at, so an image with a broken or absent link still
        // counts.
        ++n;
        uint8_t next[4];
        if (length < kNextAt + 4 || !SeekTo(f, at + kNextAt) || !ReadExact(f, next, 4)) break;
        const uint32_t v = Le32(next);
        if (!NextValid(v, at, length, size)) break;
        at = v;
    }
    return n;
}

} // namespace

extern "C" {

// Reads from the current file position, which the caller must have set to `position`; that
// argument serves only to compute data offsets. A null buffer puts the bytes in h->rawHeader,
// otherwise the buffer must have room for the longest accepted header.
int32_t heligf_ReadOneHeader(Header* h, OBJ_Object* f, uint8_t* buffer, uint16_t* size, int64_t position) {
    if (!h || !f || !size) return kShort;
    uint8_t first[4];
    if (!ReadExact(f, first, 4)) return kShort;
    const uint32_t length = HeaderLength(Le16(first + 2));
    if (!length) return kShort;
    uint8_t* b = buffer;
    if (!b) {
        RMM_Free(h->rawHeader);
        h->rawHeader = nullptr;
        h->rawSize = 0;
        if (!GrowRaw(h, length)) return kShort;
        b = h->rawHeader;
    }
    memcpy(b, first, 4);
    if (!ReadExact(f, b + 4, length - 4)) return kShort;
    *size = uint16_t(length);
    const uint32_t type = Le16(b + 4);
    const int32_t comp = Compression(type);
    if (comp < 0) {
        h->format = kIntergraphFamily;
        return kShort;
    }
    h->format = kIntergraphFamily | comp;
    double transform[6];
    static constexpr uint32_t kAt[6] = {56, 64, 80, 88, 96, 112};
    for (int i = 0; i < 6; ++i) transform[i] = LeDouble(b + kAt[i]);
    memcpy(h->formatArea + kTransformAt, transform, sizeof transform);
    const uint32_t width = Le32(b + 184), lines = Le32(b + 188);
    if (width == 0 || lines == 0 || width > 0x7FFFFFFFu || lines > 0x7FFFFFFFu) return kOutOfRange;
    const int64_t data = position + length;
    if (data > int64_t(UINT32_MAX)) return kShort;
    // The count of 0 marks the strip as open for CompleteCount, since the end of the data depends
    // on the next header.
    if (!OneStrip(h, lines, width, uint32_t(data), 0)) return kShort;
    const int16_t res = int16_t(Le16(b + 192));
    // Negative values are the resolution itself, -300 being 300. Others divide 25200: 84 gives
    // 300, 0 stands for 200 and gives 126, and 2 gives 12600, which the range test turns into 200.
    int32_t dpi = res < 0 ? -int32_t(res) : 25200 / (res == 0 ? 200 : res);
    if (dpi < 15 || dpi > 4000) dpi = 200;
    h->xres = h->yres = dpi;
    const uint32_t code = b[194];
    h->rotation = code < 8 ? kOrientations[code].rotation : 0;
    h->mirror = code < 8 ? kOrientations[code].mirror : 0;
    int32_t word = 0;
    if (type == 9) word = Le16(b + 195) == 1 ? 1 : 0;
    memcpy(h->formatArea, &word, 4);
    if (type == 65) {
        // Rounded up in 64 bits, since the product can pass 32 bits: 1700 by 2200 gives 4 * 5 = 20
        // tiles.
        const uint64_t across = (uint64_t(width) + kIntergraphTile - 1) / kIntergraphTile, down = (uint64_t(lines) + kIntergraphTile - 1) / kIntergraphTile;
        if (across * down > kMaxTiles) return kOutOfRange;
        const uint32_t n = uint32_t(across * down);
        const int64_t fileSize = FileSize(f), table = data + 128;
        if (fileSize < 0 || table + 12 * int64_t(n) > fileSize) return kShort;
        std::vector<uint8_t> t(size_t(n) * 12);
        if (!SeekTo(f, table) || !ReadExact(f, t.data(), n * 12)) return kShort;
        // These tables take the place of the single strip set up above. Each 12-byte entry starts
        // with an offset counted from the data and a byte count.
        if (!NewTables(h, n)) return kShort;
        h->tileWidth = h->tileLength = kIntergraphTile;
        for (uint32_t i = 0; i < n; ++i) {
            const int64_t at = data + Le32(t.data() + 12 * i);
            const uint32_t count = Le32(t.data() + 12 * i + 4);
            if (at + count > fileSize) return kShort;
            h->stripOffsets[i] = uint32_t(at);
            h->stripByteCounts[i] = count;
        }
    }
    return 0;
}

int32_t heligf_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    const int64_t start = Tell(f), fileSize = FileSize(f);
    if (start < 0 || fileSize < 0) return kShort;
    uint16_t firstLength = 0;
    if (int32_t r = heligf_ReadOneHeader(h, f, raw, &firstLength, start)) return r;
    uint32_t next = NextOf(raw, firstLength);
    // A refused link becomes 0, so CompleteCount runs the strip to the end of the file and not to
    // a bad offset.
    if (!NextValid(next, start, firstLength, fileSize)) next = 0;
    CompleteCount(h, next, fileSize);
    // Each chained header must lie past the one before it, so the chain ends.
    OBJ_Object* last = header;
    int64_t position = start;
    uint32_t lastLength = firstLength;
    while (next) {
        OBJ_Object* o = HEL_AllocateHeader();
        Header* nh = HEL_Data(o);
        if (!nh) {
            if (o) OBJ_DestroyObjectTrace(o, VX_HERE);
            break;
        }
        uint16_t length = 0;
        // The null buffer makes each later record keep its own header bytes, as raw holds the
        // first image's. A failure here only ends the chain: the images already linked stay and
        // the read succeeds.
        if (!SeekTo(f, next) || heligf_ReadOneHeader(nh, f, nullptr, &length, next) != 0) {
            OBJ_DestroyObjectTrace(o, VX_HERE);
            break;
        }
        HEL_SetNext(last, o);
        last = o;
        position = next;
        lastLength = length;
        next = NextOf(nh->rawHeader, length);
        if (!NextValid(next, position, lastLength, fileSize)) next = 0;
        CompleteCount(nh, next, fileSize);
    }
    *size = firstLength;
    return 0;
}

int32_t heligf_QueryPages(OBJ_Object* f, int32_t* kind, int32_t index) {
    if (!f) return 1;
    SeekTo(f, 0);
    // Only a null kind with index -1 gets the chain counted; with kind set the answer is 82 and a
    // single page.
    if (kind) {
        *kind = 82;
        return 1;
    }
    if (index != -1) return 1;
    const int32_t n = CountChain(f, 0);
    SeekTo(f, 0);
    return n > 0 ? n : 1;
}

int32_t heligf_WriteHeader(Header* h, OBJ_Object* f) {
    if (!h || !f) return kWriteFailed;
    if (!h->rawHeader || h->rawSize < kIntergraphBlock || RMM_Size(h->rawHeader) < h->rawSize) return kOutOfRange;
    uint32_t type;
    switch (h->format & 0xFF) {
    case 34: type = 1; break;
    case 29: case 40: type = 9; break;
    case 3: type = 24; break;
    case 20: type = 23; break;
    case 23: type = 65; break;
    default: return kOutOfRange;
    }
    uint8_t* b = h->rawHeader;
    PutLe32(b + 188, uint32_t(h->length));
    PutLe32(b + 184, uint32_t(h->width));
    const double x = h->xres > 0 && h->xres < 32768 ? h->xres : 200;
    // Written in the negative form, so 200 is stored as -200 and reads back directly; the bound
    // above keeps it within 16 signed bits.
    PutLe16(b + 192, uint32_t(-int32_t(x)));
    PutLe16(b + 4, type);
    int32_t word = 0;
    memcpy(&word, h->formatArea, 4);
    if (word == 1) PutLe16(b + 195, 1);
    // Brings negative turns into the table's range: -90 becomes 270. A turn with no table entry,
    // such as 45, leaves code 4, no turn and no mirror.
    const int32_t turn = ((h->rotation % 360) + 360) % 360;
    uint8_t code = 4;
    for (uint8_t c = 0; c < 8; ++c)
        if (kOrientations[c].rotation == turn && kOrientations[c].mirror == (h->mirror ? 1 : 0)) code = c;
    b[194] = code;
    return WriteAll(f, b, h->rawSize, kIntergraphModule, __LINE__);
}

} // extern "C"
