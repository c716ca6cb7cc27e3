// NIF: a little-endian tagged directory behind the mark "IIN1" (at the start, or 1431 bytes
// in). The kept header is rebuilt: the mark, the directory at 10, and every value that
// does not fit in its entry copied behind it, the entry then pointing at the copy.
#include <algorithm>
#include <cstring>

#include "g4_headers.h"
#include "hel_bytes.h"
#include "mark_headers.h"

using namespace vx::mark::hdr;

namespace {

constexpr int32_t kNifFamily = 2816;
constexpr uint32_t kNifBuffer = 8192;
constexpr int64_t kSecondMark = 1431;
constexpr int32_t kNoTag = 63123;
constexpr uint32_t kDir = 10, kEntries = 12;
// Entries that fit in the buffer with their directory's trailing words.
constexpr uint32_t kNifMaxEntries = (kNifBuffer - kEntries - 12) / 12;

struct Kept {
    const uint8_t* b;
    uint32_t size;
};

const uint8_t* Find(const Kept& k, uint32_t tag) {
    if (k.size < kEntries) return nullptr;
    const uint32_t n = std::min<uint32_t>(Le16(k.b + kDir), (k.size - kEntries) / 12);
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* e = k.b + kEntries + 12 * i;
        if (Le16(e) == tag) return e;
    }
    return nullptr;
}

// 0 with the value in `holder` (left as it was for a missing tag or a count other than 1),
// 65535 for an unknown type, -1 for a rational with a zero denominator.
int32_t Value(const Kept& k, uint32_t tag, uint32_t* holder) {
    const uint8_t* e = Find(k, tag);
    if (!e || Le32(e + 4) != 1) return 0;
    const uint32_t type = Le16(e + 2), v = Le32(e + 8);
    switch (type) {
    case 1: *holder = v & 0xFF; return 0;
    case 2: case 4: *holder = v; return 0;
    case 3: *holder = v & 0xFFFF; return 0;
    case 5: {
        if (uint64_t(v) + 8 > k.size) return -1;
        const uint32_t num = Le32(k.b + v), den = Le32(k.b + v + 4);
        if (den == 0) return -1;
        *holder = num / den;
        return 0;
    }
    default: return 65535;
    }
}

uint32_t ValueBytes(uint32_t type, uint32_t count) {
    switch (type) {
    case 1: case 2: return count > 4 ? count : 0;
    case 3: return count > 2 ? 2 * count : 0;
    case 4: return count > 1 ? 4 * count : 0;
    case 5: return 8 * count;
    default: return 0;
    }
}

// Element i of an entry's array of 16- or 32-bit values, inline or relocated.
bool Element(const Kept& k, const uint8_t* e, uint32_t i, uint32_t* out) {
    const uint32_t type = Le16(e + 2), count = Le32(e + 4);
    if (i >= count || (type != 3 && type != 4)) return false;
    const uint32_t width = type == 3 ? 2 : 4;
    const uint8_t* at = ValueBytes(type, count) ? k.b + Le32(e + 8) : e + 8;
    if (ValueBytes(type, count) && uint64_t(Le32(e + 8)) + uint64_t(count) * width > k.size) return false;
    *out = width == 2 ? Le16(at + 2 * i) : Le32(at + 4 * i);
    return true;
}

} // namespace

extern "C" {

const uint8_t* helnif_FindTag(Header* h, uint32_t tag) {
    return h && h->rawHeader ? Find(Kept{h->rawHeader, std::min<uint32_t>(h->rawSize, RMM_Size(h->rawHeader))}, tag) : nullptr;
}

int32_t helnif_GetTagValue(Header* h, uint32_t tag, uint32_t* holder) {
    if (!h || !h->rawHeader || !holder) return -1;
    return Value(Kept{h->rawHeader, std::min<uint32_t>(h->rawSize, RMM_Size(h->rawHeader))}, tag, holder);
}

int32_t helnif_ReadHeader(OBJ_Object* header, OBJ_Object* f, uint8_t* raw, uint16_t* size) {
    Header* h = HEL_Data(header);
    if (!h || !f || !raw || !size) return -1;
    int64_t base = Tell(f);
    const int64_t fileSize = FileSize(f);
    if (base < 0 || fileSize < 0) return -1;
    uint8_t head[8] = {};
    if (!ReadExact(f, head, 8) || memcmp(head, "IIN1", 4) != 0) {
        base += kSecondMark;
        memset(head, 0, 8);
        if (!SeekTo(f, base) || !ReadExact(f, head, 8) || memcmp(head, "IIN1", 4) != 0) return -1;
    }
    memset(raw, 0, kNifBuffer);
    memcpy(raw, "IIN1", 4);
    PutLe32(raw + 4, kDir);
    const uint32_t dirAt = Le32(head + 4);
    if (!SeekTo(f, base + dirAt)) return -1;
    uint32_t end = kEntries;
    uint8_t countBytes[2];
    if (base + dirAt + 2 <= fileSize && ReadExact(f, countBytes, 2)) {
        const uint32_t n = Le16(countBytes);
        if (n > kNifMaxEntries) return kOutOfRange;
        // The entries, then the next directory's offset and what follows, as far as the file goes.
        const int64_t want = 12 * int64_t(n) + 12, have = std::min<int64_t>(want, fileSize - (base + dirAt + 2));
        if (have >= 12 * int64_t(n) && ReadExact(f, raw + kEntries, uint32_t(have))) {
            PutLe16(raw + kDir, n);
            end = uint32_t(kEntries + want);
        }
    }
    // Values that do not fit in their entries follow, in entry order.
    const uint32_t n = Le16(raw + kDir);
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* e = raw + kEntries + 12 * i;
        const uint32_t type = Le16(e + 2), count = Le32(e + 4);
        if (type > 5 || count > kNifBuffer) {
            if (type <= 5) return kOutOfRange;
            continue;
        }
        const uint32_t bytes = ValueBytes(type, count);
        if (!bytes) continue;
        if (type >= 3) end = (end + 3) / 4 * 4;
        if (uint64_t(end) + bytes > kNifBuffer) return kOutOfRange;
        const int64_t from = base + Le32(e + 8);
        if (from + bytes > fileSize || !SeekTo(f, from) || !ReadExact(f, raw + end, bytes)) return -1;
        PutLe32(e + 8, end);
        end += bytes;
    }
    const Kept k{raw, end};
    *size = uint16_t(end);

    uint32_t subfile = 10;
    if (Value(k, 254, &subfile) != 0) subfile = 0;
    h->format = kNifFamily | ((subfile & 2) ? 24 : 4);

    const uint8_t* counts = Find(k, 279);
    const uint8_t* offsets = Find(k, 273);
    const uint8_t* order = Find(k, 33467);
    if (!counts || !Find(k, 256) || !Find(k, 257)) return kNoTag;
    uint32_t strips = Le32(counts + 4);
    if (order) strips = Le32(order + 4);
    if (strips == 0 || strips > kMaxTiles) return kOutOfRange;
    if (!offsets) return kNoTag;
    if (!NewTables(h, strips)) return kNoMemory;
    for (uint32_t s = 0; s < strips; ++s) {
        uint32_t i = s;
        if (order && strips > 1 && !Element(k, order, s, &i)) return kOutOfRange;
        uint32_t at = 0, bytes = 0;
        if (!Element(k, offsets, i, &at) || !Element(k, counts, i, &bytes)) return kOutOfRange;
        if (base + int64_t(at) + bytes > fileSize) return kShort;
        h->stripOffsets[s] = uint32_t(base + at);
        h->stripByteCounts[s] = bytes;
    }

    // One holder per lookup, with the value a missing tag leaves.
    uint32_t length = 0, width = 0, xres = 200, yres = 200, turn = 1;
    if (Value(k, 257, &length) || Value(k, 256, &width) || Value(k, 282, &xres) || Value(k, 283, &yres) ||
        Value(k, 33465, &turn))
        return kNoTag;
    if (length == 0 || width == 0 || length > 0x7FFFFFFFu || width > 0x7FFFFFFFu) return kOutOfRange;
    uint32_t tileWidth = width, tileLength = length;
    if (Value(k, 322, &tileWidth) || Value(k, 323, &tileLength)) return kNoTag;
    if (tileWidth == 0 || tileLength == 0) return kOutOfRange;
    h->length = h->imageLength = length;
    h->width = h->imageWidth = width;
    h->tileWidth = tileWidth;
    h->tileLength = tileLength;
    xres &= 0xFFFF, yres &= 0xFFFF;
    h->xres = xres ? xres : 200;
    h->yres = yres ? yres : 200;
    static constexpr int32_t kTurn[4] = {90, 0, 270, 180};
    h->rotation = turn < 4 ? kTurn[turn] : int32_t(turn % 360);
    h->mirror = 0;
    if (offsets && Le32(offsets + 4) == 1) SeekTo(f, base + Le32(offsets + 8));
    return 0;
}

} // extern "C"
