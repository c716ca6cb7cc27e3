// Cutting a byte stream into lines of a fixed length: pointers into the input where a
// whole line lies there, a copy only for lines that straddle input messages.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Cuts input messages into lines of lineBytes and sends them one at a time, pointing into the
// input where it can. The buffer and its fill count carry an incomplete line from one message, or
// one data call, to the next. Sent lines do not own their bytes, and the buffer is reused for the
// next straddling line, so a receiver that needs a line later must copy it.
struct CutState {
    int32_t lineBytes;
    int32_t collected;
    uint8_t* buffer;
};

int32_t CutProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<CutState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->buffer);
        return Close(p, c);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    const int32_t L = c->lineBytes;
    ICL_StartInList(p);
    // The input list is read to its end first: a send moves the pipeline's cursor.
    Msg* ins[8];
    int32_t count = 0;
    while (count < 8)
        if (Msg* m = ICL_GetNextInMsg(p)) ins[count++] = m; else break;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* s = ins[k]->data;
        const int64_t n = Length(ins[k]);
        int64_t i = 0;
        while (i < n) {
            const uint8_t* line = nullptr;
            // Pointing into the input is right only with nothing collected, or bytes would go out
            // of order. For L = 10, a 25-byte message gives two direct lines and leaves 5 bytes;
            // the next message's first 5 complete the third line in the buffer.
            if (c->collected == 0 && n - i >= L) {
                line = s + i;
                i += L;
            } else {
                const int32_t take = int32_t(std::min<int64_t>(L - c->collected, n - i));
                memcpy(c->buffer + c->collected, s + i, size_t(take));
                c->collected += take;
                i += take;
                // Still short of a line means the take used up this message, so the next one
                // continues it.
                if (c->collected < L) break;
                c->collected = 0;
                line = c->buffer;
            }
            ICL_StartOutList(p);
            Msg* out = ICL_GetNextOutMsg(p);
            if (!out) return -1;
            out->owns = 0;
            out->data = const_cast<uint8_t*>(line);
            out->length = uint32_t(L);
            if (int32_t r = Send(p, self)) return r;
        }
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenRAWtoMSB(PipeLine* p, int32_t pixels, int32_t bits) {
    if (!p || pixels < 1) return -1;
    int64_t lineBytes;
    switch (bits) {
    // Adding 7 / bits pixels before the division rounds up to whole bytes: 10 pixels of 2 bits
    // give (3 + 10) * 2 / 8 = 3.
    case 1: case 2: case 4: case 8: lineBytes = (7 / bits + int64_t(pixels)) * bits / 8; break;
    case 15: case 16: case 24: case 32: lineBytes = pixels; break;
    default: return -1;
    }
    if (lineBytes > 128000 || lineBytes < 1) return -1;
    auto* c = NewContext<CutState>("rawtomsb");
    if (!c) return -1;
    c->lineBytes = int32_t(lineBytes);
    c->buffer = static_cast<uint8_t*>(RMM_AllocName(size_t(lineBytes + 16), 1, "rawtomsb", 0));
    if (!c->buffer || ICL_AddTransToPipe(p, CutProc, c, 0, ICL_KIND_FILTER, TRL_MSB) != 0) {
        RMM_Free(c->buffer);
        RMM_Free(c);
        return -1;
    }
    return 0;
}
