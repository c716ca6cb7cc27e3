// Passes tiles on and ends after the last one of the image.
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Forwards incoming messages as tiles, pointing at the input bytes instead of copying them, and
// answers ICL_END at the first message past the tile count. The open call works out that count
// from the image and tile sizes, and the proc counts messages against it for as long as the node
// lives.
struct GetTileState {
    int32_t width, length, tileWidth, tileLength;
    int32_t across;
    int64_t total, passed;
};

int32_t GetTileProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<GetTileState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* ins[64];
    const int32_t n = Inputs(p, ins, 64);
    for (int32_t i = 0; i < n; ++i) {
        if (++c->passed > c->total) return ICL_END;
        ICL_StartOutList(p);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        out->owns = 0;
        out->data = ins[i]->data;
        out->length = Length(ins[i]);
        if (int32_t r = Send(p, self)) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenGetaTile(PipeLine* p, int32_t width, int32_t length, int32_t tileWidth, int32_t tileLength) {
    if (!p || width < 1 || length < 1 || tileWidth < 1 || tileLength < 1) return -1;
    auto* c = NewContext<GetTileState>("getatile");
    if (!c) return -1;
    c->width = width;
    c->length = length;
    c->tileWidth = tileWidth;
    c->tileLength = tileLength;
    c->across = (width + tileWidth - 1) / tileWidth;
    // Both divisions round up so that partly filled edge tiles count: 100 x 50 in tiles of 32 x 32
    // gives 4 across and 2 down, total 8.
    c->total = int64_t(c->across) * ((length + int64_t(tileLength) - 1) / tileLength);
    return AddNode(p, GetTileProc, c, 0, ICL_KIND_FILTER, TRL_MSB);
}
