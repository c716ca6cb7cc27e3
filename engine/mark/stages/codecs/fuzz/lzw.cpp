// LZW decoding in random cuts: TIFF and GIF variants, strips with and without the predictor,
// and tiles (one message per tile column).
#include <algorithm>

#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

namespace {

// Drives the LZW decoder with an image layout read from the first four bytes and codes from the
// rest. Untiled runs take their messages from markfuzz::PiecesProc; tiled runs use TileRows, which
// hands out consecutive slices of Tiles::data, one per column, until the string is used up.
struct Tiles {
    std::string data;
    int32_t columns;
    size_t next;
    size_t piece;
};

int32_t TileRows(PipeLine* p, void* context, int32_t m) {
    auto* s = static_cast<Tiles*>(context);
    if (m != ICL_MSG_DATA) return ICL_SendMsg(p, m);
    if (s->next >= s->data.size()) return ICL_END;
    ICL_StartOutList(p);
    for (int32_t t = 0; t < s->columns; ++t) {
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) return -1;
        const size_t n = std::min(s->piece, s->data.size() - s->next);
        // The slice still belongs to the string in Tiles, which must outlive the pipe. Once the
        // data runs out within a row, the remaining columns get empty messages.
        out->owns = 0;
        out->data = reinterpret_cast<uint8_t*>(s->data.data() + s->next);
        out->length = uint32_t(n);
        s->next += n;
    }
    return ICL_SendMsg(p, ICL_MSG_DATA);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    static const int32_t kBits[] = {1, 2, 4, 7, 8, 24, 32, 8};
    const int32_t bits = kBits[data[0] & 7];
    const int32_t flags = (data[0] >> 3) & 7;
    const int32_t width = 1 + data[1] % 200, height = 1 + data[2] % 100;
    const bool tiled = (data[0] & 0x40) != 0;
    PipeLine* p = ICL_OpenPipeLine();
    if (!p) return 0;
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 4, data[3]);
    Tiles tiles{std::string(reinterpret_cast<const char*>(data + 4), size - 4), 0, 0, 0};
    int32_t r;
    if (tiled) {
        const int32_t tw = 16, tl = 8;
        // Width 200 gives 13 columns. An image within 16 x 8 is opened untiled by the decoder, but
        // it has one column, so one message per call still fits.
        tiles.columns = (width + tw - 1) / tw;
        tiles.piece = 1 + data[3] % 64;
        // Clearing bit 0 drops the GIF flag, so tiles use the TIFF variant.
        r = ICL_AddTransToPipe(p, TileRows, &tiles, 0, ICL_KIND_SOURCE, TRL_LZW) |
            iTRL_OpenLZWtoRAW(p, width, height, tw, tl, bits, flags & ~1, nullptr);
    } else {
        r = ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, TRL_LZW) |
            iTRL_OpenLZWtoRAW(p, width, height, 0, 0, bits, flags, nullptr);
    }
    if (r == 0) r = ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB);
    if (r == 0) {
        r = ICL_PoolCopy(p);
        // Damaged codes may end the copy with ICL_END; another nonzero result counts as a finding.
        if (r != 0 && r != ICL_END) __builtin_trap();
    }
    ICL_ClosePipeLine(p);
    return 0;
}
