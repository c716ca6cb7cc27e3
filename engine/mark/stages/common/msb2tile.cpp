// Lines into a row of tiles: each line is cut into slices of the tile width, slice i going
// to tile i; a row of tiles goes on when it holds the tile length (or at the end).
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Collects lines into a row of output messages, one per tile, and sends the whole row once
// tileLength lines are in. The message pointers and write offsets stay in the context between data
// calls, and rows == 0 is the sign that a new set must be taken before anything is written. The
// end message sends a row that is still filling, then passes on.
struct TileCutState {
    int32_t lineBytes, tileLength, tileWidth;
    int32_t rows;
    int32_t across;
    int32_t* offsets;
    Msg** tiles;
};

int32_t TakeTiles(PipeLine* p, TileCutState* c) {
    ICL_StartOutList(p);
    for (int32_t t = 0; t < c->across; ++t) {
        Msg* m = ICL_GetNextOutMsg(p);
        if (!m || !m->data) return -1;
        m->length = 0;
        c->tiles[t] = m;
        c->offsets[t] = 0;
    }
    return 0;
}

int32_t TileCutProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TileCutState*>(context);
    if (message == ICL_MSG_CLOSE) {
        int32_t r = ICL_SendMsg(p, message);
        RMM_Free(c->offsets);
        RMM_Free(c->tiles);
        RMM_Free(c);
        return r;
    }
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        if (c->rows == 0 && TakeTiles(p, c) != 0) return -1;
        // An unfinished row goes out unpadded: with 3 lines in and a tile width of 16, each tile's
        // length is 48.
        if (int32_t r = Send(p, self)) return r;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->rows == 0 && TakeTiles(p, c) != 0) return -1;
    Msg* in = FirstIn(p);
    const int64_t n = std::min<int64_t>(Length(in), c->lineBytes);
    for (int32_t t = 0; t < c->across; ++t) {
        const int64_t from = int64_t(t) * c->tileWidth;
        // Clamping covers both short lines and the last tile. A 10-byte line in tiles of 4 gives
        // takes of 4, 4 and 2, and the last slice gets 2 zero bytes. A missing input message has
        // length 0, so every take is 0 and its data is not touched.
        const int64_t take = std::clamp<int64_t>(n - from, 0, c->tileWidth);
        uint8_t* o = c->tiles[t]->data + c->offsets[t];
        if (take) memcpy(o, in->data + from, size_t(take));
        if (take < c->tileWidth) memset(o + take, 0, size_t(c->tileWidth - take));
        c->offsets[t] += c->tileWidth;
        c->tiles[t]->length += uint32_t(c->tileWidth);
    }
    if (++c->rows < c->tileLength) return 0;
    c->rows = 0;
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenRAWtoTILE(PipeLine* p, int32_t lineBytes, int32_t tileWidthBytes, int32_t tileLength) {
    if (!p || lineBytes < 1 || tileWidthBytes < 1 || tileLength < 1) return -1;
    // The message size rounds the tile width up to a multiple of 32, though rows are packed at the
    // plain width: width 50 and length 8 reserve 512 bytes, of which 400 are filled.
    const int64_t size = (int64_t(tileWidthBytes) + 31) / 32 * 32 * tileLength;
    const int64_t across = (int64_t(lineBytes) + tileWidthBytes - 1) / tileWidthBytes;
    if (size > 64 * 1024 * 1024 || across > 65536) return -1;
    auto* c = NewContext<TileCutState>("msb2tile");
    if (!c) return -1;
    c->lineBytes = lineBytes;
    c->tileWidth = tileWidthBytes;
    c->tileLength = tileLength;
    c->across = int32_t(across);
    c->offsets = static_cast<int32_t*>(RMM_CallocName(size_t(across), sizeof(int32_t), "msb2tile", 0));
    c->tiles = static_cast<Msg**>(RMM_CallocName(size_t(across), sizeof(Msg*), "msb2tile", 0));
    // Until the node is added, the context and both arrays belong to this function; afterwards the
    // proc frees them on close.
    if (!c->offsets || !c->tiles || ICL_AddTransToPipe(p, TileCutProc, c, int32_t(size), ICL_KIND_FILTER, TRL_MSB) != 0) {
        RMM_Free(c->offsets);
        RMM_Free(c->tiles);
        RMM_Free(c);
        return -1;
    }
    return 0;
}
