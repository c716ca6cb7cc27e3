// Rows of whole tiles to lines: line r of a tile row is row r of every tile across, in
// turn. Tiles shorter than they should be read as zero bytes; a partial last tile across is
// cut at the image width.
#include "vx/hel.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Adds a pipeline stage that takes one row of tiles per data message and sends it on as separate
// lines. The open call works out the byte sizes once from the header and keeps them in a context
// that the stage deletes on close. The context also counts the lines sent, which is how the stage
// cuts the last tile row and knows when to end the run.
constexpr int32_t kLineBuffer = 36000;

struct TileContext {
    int64_t lineBytes = 0, tileRowBytes = 0;
    int32_t tileLength = 0, across = 0, length = 0, done = 0;
    std::vector<const Msg*> tiles;
    Trans* self = nullptr;
};

int32_t TileProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<TileContext*>(context);
    if (message == ICL_MSG_CLOSE) {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->done >= c->length) return ICL_END;
    ICL_StartInList(p);
    c->tiles.clear();
    // The list is read to its end, but messages beyond the tiles across are dropped.
    while (const Msg* in = ICL_GetNextInMsg(p))
        if (int32_t(c->tiles.size()) < c->across) c->tiles.push_back(in);
    // With 100 lines and tiles of 64, the second tile row gives 36.
    const int32_t rows = std::min(c->tileLength, c->length - c->done);
    for (int32_t r = 0; r < rows; ++r) {
        ICL_SetCurTrans(p, c->self);
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out || !out->data || out->capacity < c->lineBytes) return -1;
        int64_t at = 0;
        for (int32_t t = 0; t < c->across && at < c->lineBytes; ++t) {
            // At 1 bit, width 100 and tile width 64, a line is 13 bytes: 8 from the first tile, 5
            // from the second.
            const int64_t n = std::min(c->tileRowBytes, c->lineBytes - at);
            const Msg* in = t < int32_t(c->tiles.size()) ? c->tiles[size_t(t)] : nullptr;
            const int64_t from = int64_t(r) * c->tileRowBytes;
            // A 20-byte tile with 8-byte rows has 4 bytes left for row 2; for row 3 the difference
            // is -4, clamped to 0, and the row is all zeros.
            const int64_t have = in && in->data ? std::clamp<int64_t>(int64_t(in->length) - from, 0, n) : 0;
            if (have > 0) memcpy(out->data + at, in->data + from, size_t(have));
            if (have < n) memset(out->data + at + have, 0, size_t(n - have));
            at += n;
        }
        out->length = uint32_t(c->lineBytes);
        ++c->done;
        int32_t res = ICL_SendMsg(p, ICL_MSG_DATA);
        ICL_SetCurTrans(p, c->self);
        if (res != 0) return res;
    }
    // The end is reported together with the last line, without waiting for another message.
    return c->done >= c->length ? ICL_END : 0;
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenTiletoMSB(PipeLine* pipeline, const Header* header) {
    if (!pipeline || !header || !ICL_GetCurTrans(pipeline)) return -1;
    const int64_t bits = header->colours && header->colours->bits > 0 ? header->colours->bits : 1;
    if (header->width <= 0 || header->length <= 0 || header->tileWidth == 0 || header->tileLength == 0)
        return -1;
    auto* c = new (std::nothrow) TileContext;
    if (!c) return -1;
    c->lineBytes = (int64_t(header->width) * bits + 7) / 8;
    c->tileRowBytes = (int64_t(header->tileWidth) * bits + 7) / 8;
    // Compared as unsigned before the cast, so a huge tile length becomes the image length and not
    // a negative number.
    c->tileLength = int32_t(std::min<uint32_t>(header->tileLength, uint32_t(header->length)));
    c->across = int32_t((int64_t(header->width) + header->tileWidth - 1) / header->tileWidth);
    c->length = header->length;
    // Lines wider than the usual buffer get buffers of their own width.
    const int64_t size = std::max<int64_t>(kLineBuffer, c->lineBytes);
    if (size > INT32_MAX || ICL_AddTransToPipe(pipeline, TileProc, c, int32_t(size), ICL_KIND_FILTER, TRL_MSB) != 0) {
        // The stage was not added, so no close message will free the context.
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

} // extern "C"
