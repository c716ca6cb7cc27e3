// R2004's REGION, 3DSOLID and BODY: up to two ACIS data blocks, text or binary, the wireframe
// and silhouettes after the first read past, and the owner block and layer found by searching
// the handle data rather than read as a tail. Every size and count is held to the bits the
// object has left, and a binary block never grows past its buffer.
#include "dwg13prs_entities.h"
#include "dwg13prs_registry.h"
#include "driver/acd_driver.h"
#include "entities/acd_bodies.h"

#include <string.h>
#include <strings.h>

namespace {

using dwg13::Bits;

constexpr int32_t kAcisNoMemory = -6403;
constexpr uint32_t kAcisWindow = 72;

// Whether the reader has gone past the object: a loop over a count read from the data ends
// there, the count being damaged.
bool acisPastEnd(const Bits& x) {
    const DwgBitReader& r = x.reader();
    return r.bitPosition > r.bitLimit;
}

// Text chunks to a size of 0, decoded into *data (grown with each chunk); 0, -1 for a chunk
// the object cannot hold, kAcisNoMemory.
int32_t readAcisText(const Bits& x, uint8_t** data, uint32_t* total) {
    for (;;) {
        const uint32_t size = x.bl();
        if (size == 0) return 0;
        if (acisPastEnd(x) || !x.fits(size, 8) || uint64_t(*total) + size + 1 > 0x7FFFFFFF) return -1;
        const uint32_t at = *total;
        *total += size;
        // The first block holds exactly the total, later ones one byte more.
        auto* grown = static_cast<uint8_t*>(acd_ReAlloc(*data, size_t(*total) + (at ? 1 : 0), 1));
        if (!grown) return kAcisNoMemory;
        *data = grown;
        x.bytes(grown + at, size);
        for (uint32_t i = at; i < *total; ++i) grown[i] = dwg13::SatByte(grown[i]);
    }
}

bool endsWithEnd(const uint8_t* p, uint32_t n) { return n >= 3 && p[n - 3] == 'E' && p[n - 2] == 'n' && p[n - 1] == 'd'; }

int32_t readAcisBinary(const Bits& x, AcdChunk* record) {
    const DwgBitReader& r = x.reader();
    // As many bytes as the object has bits: more than the data can hold.
    const uint32_t capacity = r.objectDataSize <= r.bitLimit ? r.objectDataSize : r.bitLimit;
    if (capacity < 17) return -1;
    auto* buffer = static_cast<uint8_t*>(acd_Calloc(capacity, 1));
    if (!buffer) return -1;
    x.bytes(buffer, 15);
    if (strncasecmp(reinterpret_cast<const char*>(buffer), "ACIS BinaryFile", 15) != 0) {
        acd_Free(buffer);
        return -1;
    }
    record->kind = 3;
    x.rc(), x.rc();
    buffer[15] = 188, buffer[16] = 2;
    uint32_t n = 17;
    int32_t trailing = -1;   // bytes still to come after "End"
    while (trailing != 0) {
        // A marker that does not come before the buffer is full, or before the object ends,
        // is damaged data.
        if (n == capacity || x.left() < 8) {
            acd_Free(buffer);
            return -1;
        }
        buffer[n++] = x.rc();
        if (trailing > 0) --trailing;
        else if (endsWithEnd(buffer, n)) trailing = 16;
    }
    auto* fitted = static_cast<uint8_t*>(acd_ReAlloc(buffer, n, 1));
    record->byteCount = n;
    record->bytes = fitted ? fitted : buffer;
    return 0;
}

void skipAcisWires(const Bits& x, uint32_t n) {
    for (uint32_t w = 0; w < n && !acisPastEnd(x); ++w) {
        x.rc(), x.bl(), x.bs(), x.bl();
        const uint32_t points = x.bl();
        for (uint32_t p = 0; p < points && !acisPastEnd(x); ++p) x.bds(nullptr, 3);
        if (x.b(1)) {
            x.bds(nullptr, 13);
            x.b(3);
        }
    }
}

// The wireframe and silhouettes that follow the first block.
void readWireframe(const Bits& x, AcdChunk& record) {
    if (!x.b(1)) return;
    record.anchorSet = int32_t(x.b(1));
    if (record.anchorSet) x.bds(record.anchor, 3);
    x.bl();
    const uint32_t isolines = x.b(1);
    skipAcisWires(x, x.bl());
    if (!isolines) return;
    const uint32_t silhouettes = x.bl();
    for (uint32_t i = 0; i < silhouettes && !acisPastEnd(x); ++i) {
        x.bl();
        x.bds(nullptr, 9);
        if (x.b(1)) {
            const uint32_t wires = x.bl();
            if (wires != 0xFFFFFFFFu) skipAcisWires(x, wires);
        }
    }
}

// The handle window: 72 bits of the stream, the first read the most significant.
struct AcisWindow {
    const Bits& x;
    uint8_t bit[kAcisWindow];
    explicit AcisWindow(const Bits& from) : x(from) {
        for (uint8_t& b : bit) b = uint8_t(x.b(1));
    }
    uint64_t field(uint32_t at, uint32_t n) const {
        uint64_t v = 0;
        for (uint32_t i = 0; i < n; ++i) v = v << 1 | bit[at + i];
        return v;
    }
    void drop(uint32_t n) {
        memmove(bit, bit + n, kAcisWindow - n);
        for (uint32_t i = kAcisWindow - n; i < kAcisWindow; ++i) bit[i] = uint8_t(x.b(1));
    }
};

int32_t scanAcisHandles(Dwg13State& s, const Bits& x, const uint32_t* codes, uint32_t count, int32_t target,
                        uint32_t limit) {
    AcdEntityHeader& e = s.entity;
    uint32_t owner[1] = {5};
    AcisWindow w(x);
    for (uint32_t steps = kAcisWindow;;) {
        const uint32_t code = uint32_t(w.field(0, 4));
        const uint32_t bytes = uint32_t(w.field(4, 4));
        bool accepted = count > 0 && codes[0] == 0xFFFFFFFFu;
        for (uint32_t i = 0; !accepted && i < count; ++i) accepted = codes[i] == code;
        if (accepted && bytes <= 8) {
            const uint64_t v = bytes ? w.field(8, bytes * 8) : 0;
            const Handle h{uint32_t(v >> 32), uint32_t(v)};
            int32_t kind = 0;
            if (target == dwg13::kBlockHeader) {
                const Handle own = s.context.objectHandle;
                switch (code) {
                case 6: acd_AddHandles(own, Handle{0, 1}, &e.ownerHandle); break;
                case 8: acd_SubtractHandles(own, Handle{0, 1}, &e.ownerHandle); break;
                case 10: acd_AddHandles(own, h, &e.ownerHandle); break;
                case 12: acd_SubtractHandles(own, h, &e.ownerHandle); break;
                default: e.ownerHandle = h; break;
                }
                dwg15_LookupObject(e.ownerHandle, &kind);
                if (kind == dwg13::kBlockHeader) {
                    // The owner found: the layer is searched for from the reference's end.
                    w.drop(8 + bytes * 8);
                    codes = owner, count = 1, target = dwg13::kLayer;
                    continue;
                }
                e.ownerHandle = Handle{0, 0};
            } else {
                const int32_t index = dwg15_LookupObject(h, &kind);
                if (kind == dwg13::kLayer) {
                    e.layerIndex = int16_t(index);
                    return 0;
                }
            }
        }
        w.drop(1);
        if (++steps > limit) return -1;
    }
}

int32_t decodeAcis2004(Dwg13State& s) {
    const Bits x{true};
    auto* list = reinterpret_cast<AcdChunkList*>(s.body);
    acd_InitList(list);
    dwg2004_ReadEntityCommon();
    if (x.b(1)) return 0;
    for (int block = 0; block < 2; ++block) {
        AcdChunk record{};
        uint8_t* data = nullptr;
        x.b(1);
        const uint16_t version = x.bs();
        record.kind = version;
        if (version == 1) {
            uint32_t total = 0;
            const int32_t r = readAcisText(x, &data, &total);
            if (r != 0) {
                acd_Free(data);
                return r;
            }
            record.byteCount = total;
            record.bytes = data;
        } else if (version == 2) {
            if (readAcisBinary(x, &record) != 0) return -1;
            data = record.bytes;
        } else {
            return -1;
        }
        if (block == 0) readWireframe(x, record);
        const uint32_t last = x.b(1);
        const int32_t appended = acd_AppendList48(list, &record);
        acd_Free(data);
        if (appended != 0) return kAcisNoMemory;
        if (last) break;
    }
    // To the handle data, forward only.
    const DwgBitReader& r = x.reader();
    if (r.objectDataSize > r.bitPosition && r.objectDataSize <= r.bitLimit) x.seek(r.objectDataSize);
    static const uint32_t kOwnerCodes[] = {6, 8, 10, 12};
    static const uint32_t kLayerCode[] = {5};
    if (s.entity.entityMode == 1) dwg2004_ScanAcisHandles(kOwnerCodes, 4, dwg13::kBlockHeader, 1024);
    else dwg2004_ScanAcisHandles(kLayerCode, 1, dwg13::kLayer, 1024);
    return 0;
}

} // namespace

extern "C" {

int32_t dwg2004_DecodeAcis(void) { return decodeAcis2004(Dwg15()); }
int32_t dwg2004_ReadAcisBinary(AcdChunk* record) { return readAcisBinary(Bits{true}, record); }
void dwg2004_SkipAcisWires(uint32_t n) { skipAcisWires(Bits{true}, n); }
int32_t dwg2004_ScanAcisHandles(const uint32_t* codes, uint32_t count, int32_t target, uint32_t limit) {
    return scanAcisHandles(Dwg15(), Bits{true}, codes, count, target, limit);
}

} // extern "C"
