// VAD lines, tiled fax data (tile decoder, re-coder, combiner, also fed directly) and the
// painters, over messages of any size. Input: selector, width (2 bytes), lines, tile
// size byte, piece-size count, piece sizes, data.
#include "fuzz_stages.h"

#include "vx/msg.h"
#include "vx/sel_bmap.h"

namespace {

// Pieces handed out `across` to a data call, as a row of tiles.
struct Rows {
    fuzzstages::Pieces* pieces;
    int32_t across;
};

int32_t RowsProc(PipeLine* pl, void* context, int32_t m) {
    auto* c = static_cast<Rows*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(pl, m);
    if (c->pieces->next >= c->pieces->parts.size()) return ICL_END;
    ICL_StartOutList(pl);
    for (int32_t k = 0; k < c->across && c->pieces->next < c->pieces->parts.size(); ++k) {
        Msg* out = ICL_GetNextOutMsg(pl);
        if (!out) return -1;
        auto& part = c->pieces->parts[c->pieces->next++];
        out->owns = 0;
        out->data = part.empty() ? nullptr : part.data();
        out->length = uint32_t(part.size());
    }
    return ICL_SendMsg(pl, ICL_MSG_DATA);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    if (size < 7) return 0;
    const int32_t what = data[0] % 6;
    const int32_t width = 1 + ((data[1] | data[2] << 8) % 3000);
    const int32_t lines = data[3];
    const int32_t tileWidth = 1 + width / (1 + (data[4] & 3));
    const int32_t tileLength = 1 + (data[4] >> 2);
    size_t nSizes = data[5] % 8;
    data += 6;
    size -= 6;
    if (nSizes > size) nSizes = size;
    fuzzstages::Pieces pieces = fuzzstages::Cut(data, nSizes, data + nSizes, size - nSizes);
    const int32_t across = (width + tileWidth - 1) / tileWidth;
    Rows rows{&pieces, across};
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    ICL_SetMode(p, ICL_MODE_TOLERANT);
    int32_t r = 0;
    SEL_BMAP* bmp = nullptr;
    switch (what) {
    case 0: // VAD lines
        r = fuzzstages::AddPieces(p, &pieces) | TRL_OpenG4G3toTBL(p, width, lines, 0, 0, TRL_G4SS, nullptr);
        break;
    case 1: // tiles of T.6 or T.4 lines
    case 2:
        r = ICL_AddTransToPipe(p, RowsProc, &rows, 0, ICL_KIND_SOURCE, TRL_MSB) |
            TRL_OpenG4G3toTBL(p, width, lines, tileWidth, tileLength, what == 1 ? TRL_G4STRIP : TRL_G3TILE,
                              nullptr) |
            TRL_OpenG4G3Combine(p);
        break;
    case 3: // tiles re-coded from modified Huffman
        r = ICL_AddTransToPipe(p, RowsProc, &rows, 0, ICL_KIND_SOURCE, TRL_MH) |
            TRL_OpenRetileCCITT(p, lines, width, tileLength, tileWidth, TRL_MH, TRL_G4STRIP) |
            TRL_OpenG4G3toTBL(p, width, lines, tileWidth, tileLength, TRL_G4STRIP, nullptr) |
            TRL_OpenG4G3Combine(p);
        break;
    case 4: // line records that no decoder made
        r = ICL_AddTransToPipe(p, RowsProc, &rows, 0, ICL_KIND_SOURCE, TRL_G4STRIP) | TRL_OpenG4G3Combine(p);
        break;
    default: // run tables that no decoder made, painted in any orientation
        bmp = SEL_BMAP_Alloc(1 + width % 97, 1 + lines % 61, 16, lines & 1, 0, 2);
        if (bmp) bmp->rowOrder = 1 + (data[0] >> 7);
        {
            MPL_Rect rect{0, width % 200, 0, lines};
            r = ICL_AddTransToPipe(p, fuzzstages::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_TBL) |
                TRL_OpenPaintTT(p, &rect, tileLength, bmp);
        }
        break;
    }
    if (what != 5) r |= TRL_OpenTBLtoMSB(p, width) | fuzzstages::AddDrain(p);
    if (r == 0) ICL_PoolCopy(p);
    ICL_ClosePipeLine(p);
    if (bmp) SEL_BMAP_Free(bmp);
    return 0;
}
