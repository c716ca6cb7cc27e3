// Y, Cb and Cr lines to tagged 8 x 8 sample blocks in MCU order. Chroma is subsampled
// horizontally by taking every H-th sample; every MCU is one block row high. A line or a
// band that ends early repeats its last pixel or row.
#include <algorithm>

#include "jpeg_encode.h"
#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;
using namespace vx::mark::jpeg;

namespace {

constexpr const char* kModule = "yuv2smpl";
// Blocks go out in lists of up to kBatch messages, one block each.
constexpr int32_t kBatch = 16;

struct State {
    int32_t width, h, v;
    int32_t grey;
    int32_t chromaBlocks, lumaBlocks; // per block row
    int32_t row;                      // lines held of the current band
    uint8_t* band[3];                 // 8 lines of each plane, padded to whole blocks
    uint8_t block[kBatch][kSampleBlockBytes];
    int32_t queued; // blocks in the out list not sent yet
};

void Free(State* s) {
    for (auto* b : s->band) RMM_Free(b);
    RMM_Free(s);
}

size_t Stride(const State& s, int32_t plane) { return size_t(plane ? s.chromaBlocks : s.lumaBlocks) * 8; }

// Sends the blocks queued as one list; the list's messages past them, left from a longer
// list, are emptied.
int32_t Flush(PipeLine* p, Trans* self, State* s) {
    if (!s->queued) return 0;
    s->queued = 0;
    for (Msg* m = self->outCursor ? self->outCursor->next : nullptr; m; m = m->next) m->length = 0;
    return Send(p, self);
}

int32_t SendBlock(PipeLine* p, Trans* self, State* s, int32_t plane, int32_t column) {
    static constexpr uint8_t kTags[3] = {'Y', 'U', 'V'};
    const size_t stride = Stride(*s, plane);
    uint8_t* block = s->block[s->queued];
    block[0] = kTags[plane];
    for (int32_t y = 0; y < 8; ++y) memcpy(block + 1 + 8 * y, s->band[plane] + y * stride + size_t(column) * 8, 8);
    if (!s->queued) ICL_StartOutList(p);
    Msg* o = ICL_GetNextOutMsg(p);
    if (!o) return -1;
    o->owns = 0;
    o->data = block;
    o->length = kSampleBlockBytes;
    if (++s->queued < kBatch) return 0;
    return Flush(p, self, s);
}

int32_t SendBand(PipeLine* p, Trans* self, State* s) {
    // Rows below the last line repeat it.
    for (int32_t plane = 0; plane < (s->grey ? 1 : 3); ++plane) {
        const size_t stride = Stride(*s, plane);
        for (int32_t y = std::max(s->row, 1); y < 8; ++y)
            memcpy(s->band[plane] + y * stride, s->band[plane] + (y - 1) * stride, stride);
    }
    s->row = 0;
    if (s->grey) {
        for (int32_t c = 0; c < s->lumaBlocks; ++c)
            if (int32_t r = SendBlock(p, self, s, 0, c)) return r;
        return Flush(p, self, s);
    }
    for (int32_t c = 0; c < s->chromaBlocks; ++c) {
        for (int32_t j = 0; j < s->h; ++j)
            if (int32_t r = SendBlock(p, self, s, 0, c * s->h + j)) return r;
        if (int32_t r = SendBlock(p, self, s, 1, c)) return r;
        if (int32_t r = SendBlock(p, self, s, 2, c)) return r;
    }
    return Flush(p, self, s);
}

void TakeLine(State* s, Msg* const* in) {
    const int32_t planes = s->grey ? 1 : 3;
    for (int32_t plane = 0; plane < planes; ++plane) {
        const size_t have = std::min(size_t(Length(in[plane])), size_t(s->width));
        const size_t stride = Stride(*s, plane);
        uint8_t* to = s->band[plane] + size_t(s->row) * stride;
        const uint8_t* from = in[plane]->data;
        if (plane == 0) {
            memcpy(to, from, have);
            memset(to + have, from[have - 1], stride - have);
            continue;
        }
        // Every h-th sample; past the line's end the last one.
        const size_t h = size_t(s->h), inside = std::min(stride, (have + h - 1) / h);
        if (h == 1) {
            memcpy(to, from, inside);
        } else if (h == 2) {
            for (size_t x = 0; x < inside; ++x) to[x] = from[2 * x];
        } else {
            for (size_t x = 0; x < inside; ++x) to[x] = from[x * h];
        }
        memset(to + inside, from[have - 1], stride - inside);
    }
    ++s->row;
}

int32_t SampleProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<State*>(context);
    if (message == ICL_MSG_CLOSE) {
        for (auto*& b : s->band) RMM_Free(b), b = nullptr;
        return Close(p, s);
    }
    Trans* self = ICL_GetCurTrans(p);
    if (message == ICL_MSG_END) {
        if (s->row > 0)
            if (int32_t r = SendBand(p, self, s)) return r;
        return ICL_SendMsg(p, message);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    const int32_t planes = s->grey ? 1 : 3;
    ICL_StartInList(p);
    for (;;) {
        Msg* in[3] = {};
        int32_t n = 0;
        while (n < planes && (in[n] = ICL_GetNextInMsg(p))) ++n;
        if (n < planes) break;
        bool empty = false;
        for (int32_t k = 0; k < planes; ++k) empty |= Length(in[k]) == 0;
        if (empty) continue;
        TakeLine(s, in);
        if (s->row == 8)
            if (int32_t r = SendBand(p, self, s)) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenYUVtoSample(PipeLine* p, int32_t width, int32_t grey, int32_t h, int32_t v) {
    if (!p || width <= 0 || width > kMaxEncodeWidth) return -1;
    if (!grey && (h < 1 || h > 4)) return -1;
    auto* s = NewContext<State>(kModule);
    if (!s) return -1;
    s->width = width;
    s->grey = grey ? 1 : 0;
    s->h = grey ? 1 : h;
    s->v = v; // every MCU is one block row; the header declares V = 1
    // Whole MCUs of 8 x H pixels cover the line, as the decoder counts them.
    s->chromaBlocks = grey ? 0 : (width + 8 * s->h - 1) / (8 * s->h);
    s->lumaBlocks = grey ? (width + 7) / 8 : s->chromaBlocks * s->h;
    for (int32_t plane = 0; plane < (grey ? 1 : 3); ++plane)
        if (!(s->band[plane] = static_cast<uint8_t*>(RMM_CallocName(8 * Stride(*s, plane), 1, kModule, 0))))
            return Free(s), -1;
    if (ICL_AddTransToPipe(p, SampleProc, s, 0, ICL_KIND_FILTER, TRL_MSB) != 0) return Free(s), -1;
    return 0;
}
