// Source of the coded tiles of a tiled raster file, one row of tiles per data message,
// with a prepared blank tile standing in for empty and white tiles.
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/rmm.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>

namespace {

struct CalsContext {
    OBJ_Object* handle;
    int32_t tiles;
    int32_t across;
    int32_t rowsSent;
    int32_t subFormat;
    uint8_t* blank;
    int32_t blankLength;
    int64_t threshold, lastThreshold;
    int32_t lastRowFirst; // index of the first tile of the last tile row
    int32_t msgSize;
    uint32_t* offsets;
    uint32_t* byteCounts;
};

bool IsG4(int32_t f) { return f == 4 || f == 15 || f == 22 || f == 24; }
bool IsG4Lsb(int32_t f) { return f == 3 || f == 20 || f == 21 || f == 23; }

// Bytes of the blank tile of a sub-format; 0 when it has none.
int64_t BlankBytes(int32_t f, int32_t tileWidth, int32_t tileLength) {
    if (IsG4(f) || IsG4Lsb(f)) return int64_t(tileLength) / 8 + 20;
    if (f == 12) return int64_t(tileWidth) * tileLength / 128 * 2;
    if (f == 65) return 32 * 9;
    return 0;
}

void SetBit(uint8_t* b, int64_t at) { b[at >> 3] |= uint8_t(0x80 >> (at & 7)); }

// The blank tile; false when memory is short.
bool MakeBlank(CalsContext* c, int32_t tileWidth, int32_t tileLength) {
    const int32_t f = c->subFormat;
    int64_t n = BlankBytes(f, tileWidth, tileLength);
    if (n == 0) return true;
    c->blank = static_cast<uint8_t*>(RMM_CallocName(size_t(n), 1, VX_HERE));
    if (!c->blank) return false;
    c->blankLength = int32_t(n);
    uint8_t* b = c->blank;
    if (IsG4(f) || IsG4Lsb(f)) {
        // Every row the same as the white line above it: one vertical-0 code (a 1 bit) a
        // row, then twelve 0 bits and a 1, eleven 0 bits and a 1.
        memset(b, 0xFF, size_t(tileLength / 8));
        for (int64_t r = int64_t(tileLength / 8) * 8; r < tileLength; ++r) SetBit(b, r);
        SetBit(b, int64_t(tileLength) + 12);
        SetBit(b, int64_t(tileLength) + 24);
        if (IsG4Lsb(f)) icl_FlipBits(b, c->blankLength);
    } else if (f == 12) {
        for (int64_t i = 0; i < n; i += 2) b[i] = 129; // a run of 128 zero bytes
    } else {
        for (int g = 0; g < 32; ++g) {
            b[g * 9] = 255;
            memset(b + g * 9 + 1, 0x7F, 8);
        }
    }
    return true;
}

void FreeCals(CalsContext* c) {
    RMM_Free(c->blank);
    RMM_Free(c->offsets);
    RMM_Free(c->byteCounts);
    RMM_Free(c);
}

int32_t CalsProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CalsContext*>(context);
    switch (message) {
    case ICL_MSG_CLOSE:
        FreeCals(c);
        return ICL_SendMsg(p, message);
    case ICL_MSG_START:
        ICL_StartOutList(p);
        for (int32_t i = 0; i < c->across; ++i)
            if (!ICL_GetNextOutMsg(p)) return -1;
        return ICL_SendMsg(p, message);
    case ICL_MSG_DATA:
        break;
    default:
        return ICL_SendMsg(p, message);
    }
    int64_t first = int64_t(c->rowsSent) * c->across;
    if (first >= c->tiles) return ICL_END;
    ICL_StartOutList(p);
    for (int32_t col = 0; col < c->across; ++col) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data) return -1;
        int64_t tile = first + col;
        int64_t count = tile < c->tiles ? c->byteCounts[tile] : 0;
        int64_t threshold = tile >= c->lastRowFirst ? c->lastThreshold : c->threshold;
        if (count > threshold && count < c->msgSize) {
            int64_t at = c->offsets[tile];
            int32_t high = int32_t(at >> 32);
            int32_t low = FLR_Seek(c->handle, int32_t(uint32_t(at)), &high, FLR_SEEK_SET);
            if ((low == -1 && high == -1) ||
                FLR_HugeRead(c->handle, out->data, int32_t(count)) != int32_t(count)) {
                // A tile the file does not hold: the data ends, and the mark says why.
                p->dataError = 1;
                return ICL_END;
            }
            out->length = uint32_t(count);
        } else {
            if (!c->blank) return ICL_END;
            memcpy(out->data, c->blank, size_t(c->blankLength));
            out->length = uint32_t(c->blankLength);
        }
    }
    ++c->rowsSent;
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

int32_t OpenTiles(PipeLine* p, OBJ_Object* handle, const TRL_TileLayout* h) {
    if (!handle || !h || h->width <= 0 || h->length <= 0 || h->tileWidth <= 0 || h->tileLength <= 0 ||
        h->tiles <= 0 || !h->offsets || !h->byteCounts)
        return -1;
    FLR_StatusRecord st{};
    if (FLR_Stat(handle, &st) != 0) return -1;
    // Byte counts come from the file's header: none may exceed the file itself.
    for (int32_t i = 0; i < h->tiles; ++i)
        if (h->byteCounts[i] > st.size) return -1;
    auto* c = static_cast<CalsContext*>(RMM_CallocName(1, sizeof(CalsContext), VX_HERE));
    if (!c) return -1;
    c->handle = handle;
    c->tiles = h->tiles;
    c->across = int32_t((int64_t(h->width) + h->tileWidth - 1) / h->tileWidth);
    c->subFormat = h->subFormat;
    int64_t down = (int64_t(h->length) + h->tileLength - 1) / h->tileLength;
    c->lastRowFirst = int32_t(std::min<int64_t>((down - 1) * c->across, INT32_MAX));
    c->offsets = static_cast<uint32_t*>(RMM_AllocName(size_t(h->tiles), 4, VX_HERE));
    c->byteCounts = static_cast<uint32_t*>(RMM_AllocName(size_t(h->tiles), 4, VX_HERE));
    // One message per tile across, each as large as the largest tile or the blank one:
    // the header's sizes must be ones the file can stand behind.
    int64_t largest = BlankBytes(h->subFormat, h->tileWidth, h->tileLength);
    for (int32_t i = 0; i < h->tiles; ++i) largest = std::max<int64_t>(largest, h->byteCounts[i]);
    int64_t size = int64_t(st.size);
    bool ok = c->offsets && c->byteCounts && largest + 32 <= INT32_MAX &&
              (largest + 32) * c->across <= 64 * size + (int64_t(1) << 20) && MakeBlank(c, h->tileWidth, h->tileLength);
    if (ok) {
        memcpy(c->offsets, h->offsets, size_t(h->tiles) * 4);
        memcpy(c->byteCounts, h->byteCounts, size_t(h->tiles) * 4);
        if (c->blank) {
            c->threshold = h->tileLength / 8 + 3;
            c->lastThreshold = (h->length % h->tileLength) / 8 + 3;
        }
        c->msgSize = int32_t(largest + 32);
    }
    if (!ok || ICL_AddTransToPipe(p, CalsProc, c, c->msgSize, ICL_KIND_SOURCE, TRL_MSB) != 0) {
        FreeCals(c);
        return -1;
    }
    return 0;
}

} // namespace

int32_t TRL_OpenCals2Read(PipeLine* p, OBJ_Object* handle, const Header* h) {
    if (!h || h->stripCount > uint32_t(INT32_MAX) || h->tileWidth > uint32_t(INT32_MAX) ||
        h->tileLength > uint32_t(INT32_MAX))
        return -1;
    TRL_TileLayout l{h->width, h->length, int32_t(h->tileWidth), int32_t(h->tileLength),
                     int32_t(h->stripCount), h->stripOffsets, h->stripByteCounts, h->format & 0xFF};
    return OpenTiles(p, handle, &l);
}
