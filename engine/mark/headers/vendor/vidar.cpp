// VIDAR files in their three layouts (ORI, EXT, V1): a 128-byte little-endian header and,
// for a file of several strips, a strip table after the image data at a 128-byte block.
#include <vector>

#include "vendor_kit.h"

using namespace vx::mark::hdr;

namespace {

constexpr uint32_t kHead = 128;
constexpr uint32_t kMostOriLines = 16000;
constexpr uint8_t kMark = 170;

enum Layout { kOri, kExt, kV1 };
constexpr int32_t kFamilies[] = {5632, 5888, 6144};
constexpr const char* kModules[] = {"helvidr0", "helvidr1", "helvidr2"};

// EXT and V1 keep 32-bit offsets high word first; ORI a block number and a byte in it.
uint32_t FromWords(const uint8_t* b) { return Le16(b) << 16 | Le16(b + 2); }
void ToWords(uint8_t* b, uint32_t v) { PutLe16(b, v >> 16), PutLe16(b + 2, v & 0xFFFF); }
uint32_t FromBlock(const uint8_t* b) { return Le16(b) * kHead + b[2]; }
void ToBlock(uint8_t* b, uint32_t v) { PutLe16(b, v / kHead), b[2] = uint8_t(v % kHead), b[3] = 0; }

// The table of `count` entries at block `block` (counted from the header start), read
// without moving the storage off the end of the header.
bool ReadTable(OBJ_Object* f, const Extent& e, uint32_t block, uint32_t count, std::vector<uint8_t>* t) {
    const uint64_t at = uint64_t(block) * kHead, bytes = uint64_t(count) * 4;
    if (at + bytes > uint64_t(e.size - e.start)) return false;
    t->resize(size_t(bytes));
    const bool ok = SeekTo(f, e.start + int64_t(at)) && ReadExact(f, t->data(), uint32_t(bytes));
    return SeekTo(f, e.start + kHead) && ok;
}

int32_t ReadOri(Header* h, OBJ_Object* f, const Extent& e, const uint8_t* b) {
    const uint32_t block = Le32(b), lines = Le16(b + 4), width = 8 * Le16(b + 6);
    if (!lines || !width) return kOutOfRange;
    // Several strips are one per line; the line limit is checked before the table is read.
    if (block && lines > kMostOriLines) return -1;
    std::vector<uint8_t> table;
    if (block && !ReadTable(f, e, block, lines + 1, &table)) return -1;
    const uint32_t strips = block ? lines : 1;
    if (!NewTables(h, strips + 1)) return kShort;
    h->stripCount = strips;
    h->length = int32_t(lines), h->imageLength = lines;
    h->width = int32_t(width), h->imageWidth = width, h->tileWidth = width;
    h->tileLength = block ? 1 : lines;
    if (strips >= 2) {
        for (uint32_t i = 0; i <= strips; ++i) {
            const uint32_t at = FromBlock(table.data() + 4 * i);
            if (!e.Holds(at)) return kShort;
            h->stripOffsets[i] = at;
        }
        for (uint32_t i = 0; i < strips; ++i)
            h->stripByteCounts[i] = h->stripOffsets[i + 1] >= h->stripOffsets[i] ? h->stripOffsets[i + 1] - h->stripOffsets[i] : 0;
    } else {
        h->stripOffsets[0] = kHead;
        h->stripByteCounts[0] = 0;
    }
    h->format = kFamilies[kOri] | 19;
    h->xres = h->yres = 200;
    return 0;
}

int32_t ReadExtV1(Layout l, Header* h, OBJ_Object* f, const Extent& e, const uint8_t* b, ShowBitGuard& guard) {
    const uint32_t block = Le32(b), count = Le16(b + 4), width = 8 * Le16(b + 6);
    const uint8_t type = b[36], flag = b[44];
    // V1 says whether a table follows; EXT has one whenever the block number is set.
    const bool table = block && (l == kExt || b[43] == kMark);
    int32_t compression = 0;
    if (l == kExt) {
        compression = type == 0 ? 11 : type == 1 ? 19 : 0;
        if (!compression) return kNotHandled;
    } else {
        switch (type) {
        case 0: compression = !table ? 11 : flag ? 28 : 13; break;
        case 1: compression = 19; break;
        case 2:
            if (!flag) {
                h->format = kFamilies[l] | 20;
                ShowError(kMsgUnknownCoding, VXLPARAM(type), 0, kModules[l], __LINE__);
                guard.Clear();
                return kShort;
            }
            compression = 15;
            break;
        case 4: compression = flag ? 4 : 3; break;
        case 3: case 5:
            ShowError(type == 3 ? kMsgUnsupportedCoding : kMsgUnknownCoding, VXLPARAM(type), 0, kModules[l], __LINE__);
            guard.Clear();
            return kShort;
        default: return kNotHandled;
        }
    }
    const uint32_t dpi = Le16(b + 38);
    if (l == kExt && dpi != 200 && dpi != 300 && dpi != 400 && dpi != 500) return kNotHandled;
    std::vector<uint8_t> offsets;
    if (table && !ReadTable(f, e, block, count, &offsets)) return -1;
    const uint32_t rows = b[37] == kMark ? 1 : b[37];
    const uint32_t strips = table && !(l == kExt && type == 0) ? count : 1;
    const uint64_t lines = count <= 1 ? count : uint64_t(rows) * (count - 1) + (b[41] ? b[41] : rows);
    if (!lines || !width || lines > INT32_MAX) return kOutOfRange;
    if (strips > 1 && !rows) return kOutOfRange;
    if (!NewTables(h, strips)) return kShort;
    h->length = int32_t(lines), h->imageLength = uint32_t(lines);
    h->width = int32_t(width), h->imageWidth = width, h->tileWidth = width;
    h->tileLength = strips > 1 ? rows : uint32_t(lines);
    if (strips >= 2) {
        for (uint32_t i = 0; i < strips; ++i) {
            const uint64_t at = uint64_t(FromWords(offsets.data() + 4 * i)) + kHead;
            if (!e.Holds(at)) return kShort;
            h->stripOffsets[i] = uint32_t(at);
        }
        // The last strip ends where the table begins.
        for (uint32_t i = 0; i < strips; ++i) {
            const uint64_t end = i + 1 < strips ? h->stripOffsets[i + 1] : uint64_t(block) * kHead;
            h->stripByteCounts[i] = end >= h->stripOffsets[i] ? uint32_t(std::min<uint64_t>(end - h->stripOffsets[i], UINT32_MAX)) : 0;
        }
    } else {
        h->stripOffsets[0] = kHead;
        h->stripByteCounts[0] = 0;
    }
    h->format = kFamilies[l] | compression;
    h->xres = h->yres = dpi;
    h->negative = b[40] == 0 ? 1 : 0;
    return 0;
}

int32_t Read(Layout l, OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return kShort;
    ShowBitGuard guard;
    Extent e;
    if (!e.Know(f) || !ReadExact(f, raw, kHead)) return kShort;
    // The table is read beside the header: the kept header is its 128 bytes.
    *size = kHead;
    const int32_t r = l == kOri ? ReadOri(h, f, e, raw) : ReadExtV1(l, h, f, e, raw, guard);
    if (r != 0) return r;
    h->rotation = 0, h->mirror = 0;
    return 0;
}

// The strip table of the record's offsets (relative to the end of the header), converted
// in a copy so that writing twice gives the same bytes.
std::vector<uint8_t> Table(Layout l, const Header* h) {
    std::vector<uint8_t> t;
    if (!h->stripOffsets || h->stripCount < 2) return t;
    if (l == kOri) {
        if (h->stripCount >= 65535) return t;
        const uint32_t n = h->stripCount;
        std::vector<uint32_t> v(h->stripOffsets, h->stripOffsets + n);
        v.push_back(v[n - 1] + (h->stripByteCounts ? h->stripByteCounts[n - 1] : 0));
        t.resize(4 * v.size());
        for (size_t i = 0; i < v.size(); ++i) ToBlock(t.data() + 4 * i, v[i] + kHead);
    } else {
        t.resize(4 * size_t(h->stripCount));
        for (uint32_t i = 0; i < h->stripCount; ++i) ToWords(t.data() + 4 * i, h->stripOffsets[i]);
    }
    return t;
}

int32_t Write(Layout l, Header* h, OBJ_Object* f) {
    if (!h) return kWriteFailed;
    const char* module = kModules[l];
    uint8_t b[kHead] = {};
    if (h->rawHeader) memcpy(b, h->rawHeader, std::min<uint32_t>(h->rawSize, kHead));
    const uint32_t lines = Size(h->length), strips = std::max<uint32_t>(h->stripCount, 1);
    const uint32_t rows = h->tileLength;
    PutLe16(b + 6, (Size(h->width) + 7) / 8);
    if (l == kOri) {
        PutLe16(b + 4, lines);
    } else {
        const int32_t c = h->format & 0xFF;
        if (l == kExt) {
            if (c == 11 || c == 28) b[36] = 0;
            else if (c == 19) b[36] = 1;
            else return kWriteFailed;
        } else {
            switch (c) {
            case 11: case 28: b[36] = 0, b[44] = kMark; break;
            case 13: b[36] = 0, b[44] = 0; break;
            case 19: b[36] = 1; break;
            case 15: b[36] = 2, b[44] = kMark; break;
            case 20: b[36] = 2, b[44] = 0; break;
            case 3: b[36] = 4, b[44] = 0; break;
            case 4: b[36] = 4, b[44] = kMark; break;
            default: return kWriteFailed;
            }
        }
        PutLe16(b + 4, strips == 1 ? lines : strips);
        b[41] = uint64_t(lines) < uint64_t(strips) * rows ? uint8_t(lines - rows * (strips - 1)) : 0;
        b[37] = rows == 1 || rows == lines ? kMark : uint8_t(rows);
        const double x = h->xres;
        PutLe16(b + 38, x <= 250 ? 200 : x <= 350 ? 300 : x <= 450 ? 400 : 500);
        b[40] = h->negative == 1 ? 0 : kMark;
    }
    if (h->rawHeader && h->rawSize >= kHead) memcpy(h->rawHeader, b, kHead);
    const int64_t start = Tell(f);
    if (int32_t r = WriteAll(f, b, kHead, module, __LINE__)) return r;
    // The table goes to its block once the data before it are in the file (the rewrite
    // after the image data) and the block lies behind them; the record's own tables stay
    // as they are.
    const std::vector<uint8_t> table = Table(l, h);
    const uint32_t block = Le32(b);
    const int64_t size = FileSize(f);
    if (table.empty() || !block || start < 0 || size < start + int64_t(block) * kHead) return 0;
    // A block inside the strips' data (a template's stale number) would overwrite them.
    uint64_t end = 0;
    for (uint32_t i = 0; i < h->stripCount; ++i)
        end = std::max<uint64_t>(end, uint64_t(h->stripOffsets[i]) + (h->stripByteCounts ? h->stripByteCounts[i] : 0));
    if (uint64_t(block) * kHead < kHead + end) return 0;
    const int64_t back = start + kHead;
    if (!SeekTo(f, start + int64_t(block) * kHead)) return kWriteFailed;
    const int32_t r = WriteAll(f, table.data(), uint32_t(table.size()), module, __LINE__);
    if (!SeekTo(f, back)) return kWriteFailed;
    return r;
}

} // namespace

extern "C" {

int32_t helvidr0_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) { return Read(kOri, header, f, raw, size); }
int32_t helvidr1_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) { return Read(kExt, header, f, raw, size); }
int32_t helvidr2_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) { return Read(kV1, header, f, raw, size); }
int32_t helvidr0_WriteHeader(Header* h, OBJ_Object* f) { return Write(kOri, h, f); }
int32_t helvidr1_WriteHeader(Header* h, OBJ_Object* f) { return Write(kExt, h, f); }
int32_t helvidr2_WriteHeader(Header* h, OBJ_Object* f) { return Write(kV1, h, f); }

} // extern "C"
