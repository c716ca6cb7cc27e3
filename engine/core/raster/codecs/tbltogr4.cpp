// Run-table lines to T.6 two-dimensional data: one strip, or tiles coded across each line
// and reset at every row of tiles.
#include "vx/msg.h"
#include "vx/trl.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "fax_decoder.h"
#include "fax_writer.h"

namespace vx::fax {

// Copies change positions, counted from 1, until one is outside 1..width or not greater than the
// one before, so the kept entries rise strictly. Width 10 with 3, 6, 6, 9 keeps 3 and 6. Null data
// or fewer than four bytes gives a white line.
int32_t ReadTable(const uint8_t* data, uint32_t length, int32_t width, int32_t* out, int32_t cap) {
    const int32_t term = width + 1;
    int32_t n = 0;
    uint32_t entries = data ? length / 4 : 0;
    for (uint32_t k = 0; k < entries && n < cap; ++k) {
        int32_t v;
        memcpy(&v, data + 4 * k, 4);
        if (v >= term || v < 1 || (n && v <= out[n - 1])) break;
        out[n++] = v;
    }
    return CloseLine(out, n, width);
}

// One line of a tile against its reference, both tile-relative and closed.
void Encode2D(BitWriter& w, const int32_t* cur, const int32_t* ref, int32_t width) {
    const int32_t term = width + 1;
    // a0 starts just before the first pixel. Even entries of both tables begin black and odd ones
    // white, so i and j keep the parity of colour. Reads can pass the last change, which is why
    // both lines must be closed with width + 1 entries.
    int32_t a0 = 0, i = 0, j = 0;
    int colour = 0;
    while (a0 < term) {
        while (ref[i] <= a0 && ref[i] < term) i += 2;
        const int32_t b1 = ref[i], b2 = ref[i + 1];
        const int32_t a1 = cur[j];
        // Pass mode: the reference run ends before the next change here, so a0 moves under b2
        // while colour and j stay.
        if (b2 < a1) {
            w.Put(1, 4);
            a0 = b2;
            continue;
        }
        const int32_t d = a1 - b1;
        if (d >= -3 && d <= 3) {
            // Indexed by d + 3. Width 10, current 3, 6 over reference 4, 6: a1 is one left of b1,
            // so index 2 gives 010; then the changes at 6 and at the closing 11 match exactly, one
            // bit each.
            static const uint8_t kCode[7] = {2, 2, 2, 1, 3, 3, 3};
            static const uint8_t kBits[7] = {7, 6, 3, 1, 3, 6, 7};
            w.Put(kCode[d + 3], kBits[d + 3]);
            a0 = a1;
            colour ^= 1;
            ++j;
            // The colour has flipped, so i must change parity. Stepping back instead of forward
            // keeps a reference change that lies before the old b1 but still right of the new a0.
            i = i ? i - 1 : 1;
            continue;
        }
        const int32_t a2 = cur[j + 1] < term ? cur[j + 1] : term;
        // At a0 = 0 the run counts from pixel 1: a1 at 6 means 5 white pixels. If a1 is already
        // width + 1, a2 is too and the second run is 0.
        const int32_t start = a0 ? a0 : 1;
        w.Put(1, 3);
        PutRun(w, a1 - start, colour);
        PutRun(w, a2 - a1, !colour);
        a0 = a2;
        j += 2;
    }
}

} // namespace vx::fax

namespace {

using namespace vx::fax;

constexpr int32_t kStripMessage = 16384;

struct Tile {
    int32_t left = 1;   // first pixel
    int32_t width = 0;
    BitWriter out;
    std::vector<int32_t> ref; // the tile's reference line, tile-relative
};

// A strip is held as a single tile as wide as the page, so both layouts share CodeLine and
// EndTile.
struct Gr4Context {
    int32_t lines = 0, width = 0, tileLength = 0, tileWidth = 0;
    bool tiled = false, reverse = false;
    int32_t coded = 0;     // lines coded in all
    int32_t rowLines = 0;  // lines coded in the current row of tiles
    std::vector<Tile> tiles;
    std::vector<int32_t> line, part;
    Trans* self = nullptr;
    bool failed = false;
};

void EndTile(Gr4Context* c, Tile& t) {
    // Two EOLs in a row are the T.6 end-of-block code. Padding follows so that the flip sees whole
    // bytes. Strip bytes sent earlier were flipped before they went, so this flips just the
    // remainder.
    t.out.Put(kEol);
    t.out.Put(kEol);
    t.out.Align();
    if (c->reverse) icl_FlipBits(t.out.bytes.data(), int32_t(t.out.bytes.size()));
}

int32_t Send(PipeLine* p, Gr4Context* c, uint8_t* data, size_t n) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = data;
    out->length = uint32_t(n);
    int32_t r = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    return r;
}

// Ends every tile of the row and sends them left to right; fresh white references.
// The row goes in one data call, a message per tile, as a store keeps a strip per tile across.
int32_t EndRow(PipeLine* p, Gr4Context* c) {
    ICL_SetCurTrans(p, c->self);
    ICL_StartOutList(p);
    int32_t result = 0;
    for (Tile& t : c->tiles) {
        EndTile(c, t);
        Msg* out = ICL_GetNextOutMsg(p);
        if (!out) {
            // The loop goes on so that every tile is still ended and then reset, but nothing of
            // this row is sent.
            result = -1;
            continue;
        }
        out->owns = 0;
        out->data = t.out.bytes.data();
        out->length = uint32_t(t.out.bytes.size());
    }
    if (result == 0) result = ICL_SendMsg(p, ICL_MSG_DATA);
    ICL_SetCurTrans(p, c->self);
    for (Tile& t : c->tiles) {
        // The messages borrowed these buffers, so they are replaced only after the send. A
        // reference filled with width + 1 has no changes, which means white.
        t.out = BitWriter();
        std::fill(t.ref.begin(), t.ref.end(), t.width + 1);
    }
    c->rowLines = 0;
    return result;
}

int32_t CodeLine(PipeLine* p, Gr4Context* c, const int32_t* line) {
    for (Tile& t : c->tiles) {
        // The tile's part of the line, tile-relative: a run crossing an edge restarts.
        const int32_t right = t.left + t.width; // first pixel after the tile
        int32_t n = 0;
        int32_t k = 0;
        while (line[k] <= t.left && line[k] < c->width + 1) ++k;
        if (k & 1) c->part[size_t(n++)] = 1; // black at the left edge
        // right is at most the page width + 1, so the line's terminator ends this loop.
        for (; line[k] < right; ++k) c->part[size_t(n++)] = line[k] - t.left + 1;
        CloseLine(c->part.data(), n, t.width);
        Encode2D(t.out, c->part.data(), t.ref.data(), t.width);
        std::copy(c->part.begin(), c->part.begin() + std::min<size_t>(c->part.size(), t.ref.size()),
                  t.ref.begin());
        if (!c->tiled && t.out.bytes.size() >= size_t(kStripMessage)) {
            if (c->reverse) icl_FlipBits(t.out.bytes.data(), int32_t(t.out.bytes.size()));
            int32_t r = Send(p, c, t.out.bytes.data(), t.out.bytes.size());
            // Cleared before r is tested, so bytes from a failed send are not sent again with the
            // end of the strip.
            t.out.bytes.clear();
            if (r) return r;
        }
    }
    ++c->coded;
    ++c->rowLines;
    if (c->tiled && c->rowLines == c->tileLength) return EndRow(p, c);
    return 0;
}

int32_t Gr4Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Gr4Context*>(context);
    switch (message) {
    case ICL_MSG_DATA: {
        if (c->coded >= c->lines) return ICL_END;
        ICL_StartInList(p);
        Msg* in = ICL_GetNextInMsg(p);
        ReadTable(in ? in->data : nullptr, in ? in->length : 0, c->width, c->line.data(),
                  LineCap(c->width));
        int32_t r = CodeLine(p, c, c->line.data());
        if (r) return r;
        return c->coded >= c->lines ? ICL_END : 0;
    }
    case ICL_MSG_END: {
        int32_t r = 0;
        if (!c->failed) {
            // A short last row of tiles is completed with white lines.
            std::vector<int32_t> white(kTerminators + 2, c->width + 1);
            // With 100 lines and a tile length of 64, the second row holds 36 lines and gets 28
            // white ones. The CodeLine call that fills the row also sends it and sets rowLines to
            // 0, which ends the loop and skips the EndRow below.
            if (c->tiled && c->rowLines > 0)
                while (r == 0 && c->rowLines > 0 && c->rowLines < c->tileLength && c->coded < c->lines + 10000)
                    r = CodeLine(p, c, white.data());
            // A strip gets its end code even when no line arrived; tiles need a row in progress.
            if (r == 0 && (!c->tiled || c->rowLines > 0)) {
                if (c->tiled) {
                    r = EndRow(p, c);
                } else {
                    Tile& t = c->tiles[0];
                    EndTile(c, t);
                    r = Send(p, c, t.out.bytes.data(), t.out.bytes.size());
                }
            }
        }
        ICL_SetCurTrans(p, c->self);
        int32_t e = ICL_SendMsg(p, message);
        return r < 0 ? r : e;
    }
    case ICL_MSG_CLOSE: {
        int32_t r = ICL_SendMsg(p, message);
        delete c;
        return r;
    }
    default:
        return ICL_SendMsg(p, message);
    }
}

int32_t OpenGr4(PipeLine* pipeline, int32_t lines, int32_t width, int32_t tileLength,
                int32_t tileWidth, int32_t layout, bool reverse) {
    if (!pipeline || width <= 0 || width > kMaxWidth || lines < 0) return -1;
    if (layout != 16 && layout != 32) return -1;
    if (ICL_GetCurTrans(pipeline) && ICL_GetCurTrans(pipeline)->outputForm != TRL_TBL) return -1;
    auto* c = new (std::nothrow) Gr4Context;
    if (!c) return -1;
    c->lines = lines;
    c->width = width;
    c->reverse = reverse;
    // Layout 32 alone is not enough: a tile must also be smaller than the page in one direction,
    // otherwise everything is coded as one strip.
    c->tiled = layout == 32 && tileWidth > 0 && tileLength > 0 &&
               (tileWidth < width || tileLength < lines);
    c->tileWidth = c->tiled ? tileWidth : width;
    c->tileLength = c->tiled ? tileLength : lines;
    try {
        c->line.assign(size_t(LineCap(width) + kTerminators + 2), width + 1);
        c->part.assign(size_t(LineCap(width) + kTerminators + 2), width + 1);
        // Width 20 with tiles of 8 gives tiles at 1, 9 and 17; the last is 4 wide and coded at
        // that width.
        for (int32_t left = 1; left <= width; left += c->tileWidth) {
            Tile t;
            t.left = left;
            t.width = std::min(c->tileWidth, width - left + 1);
            t.ref.assign(size_t(LineCap(t.width) + kTerminators + 2), t.width + 1);
            c->tiles.push_back(std::move(t));
        }
    } catch (...) {
        delete c;
        return -1;
    }
    int32_t form = c->tiled ? TRL_G4STRIP : TRL_G4;
    if (ICL_AddTransToPipe(pipeline, Gr4Proc, c, 0, ICL_KIND_FILTER, form) != 0) {
        delete c;
        return -1;
    }
    c->self = ICL_GetCurTrans(pipeline);
    return 0;
}

} // namespace

extern "C" {

VX_EXPORT int32_t TRL_OpenTBLtoGR4(PipeLine* pipeline, int32_t lines, int32_t width,
                                   int32_t tileLength, int32_t tileWidth, int32_t layout) {
    return OpenGr4(pipeline, lines, width, tileLength, tileWidth, layout, true);
}

// One strip whose bytes skip icl_FlipBits and go out as the writer made them.
VX_EXPORT int32_t TRL_OpenTBLtoGR4MSB(PipeLine* pipeline, int32_t lines, int32_t width) {
    return OpenGr4(pipeline, lines, width, lines, width, 16, false);
}

} // extern "C"
