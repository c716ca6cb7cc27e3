// PackBits coding of lines: two equal bytes already make a run, no packet passes 128 bytes.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Lives from the open call until ICL_MSG_CLOSE. scratch is exactly lineBytes long, so only input
// shorter than a line may be copied into it.
struct EncodeState {
    int32_t lineBytes;
    uint8_t* scratch; // a short input line, padded with zeros
};

// One pass with one packet open: the c bytes from start to i, either a literal or, with inRun, a
// run of cur. A A B goes out as 0xFF A, then 0x00 B. The caller must give o enough room, since the
// code can be longer than the input.
int32_t Encode(const uint8_t* s, int32_t n, uint8_t* o) {
    if (n <= 0) return 0;
    int32_t w = 0;
    auto literal = [&](int32_t from, int32_t count) {
        o[w++] = uint8_t(count - 1);
        memcpy(o + w, s + from, size_t(count));
        w += count;
    };
    auto run = [&](int32_t count, uint8_t v) {
        // count is 2 to 128 here, so the header is 0xFF down to 0x81 and never 0x80, which
        // decoders take as a no-op.
        o[w++] = uint8_t(1 - count);
        o[w++] = v;
    };
    uint8_t cur = s[0];
    int32_t c = 1, start = 0;
    bool inRun = false;
    for (int32_t i = 1; i < n; ++i) {
        const uint8_t b = s[i];
        if (c == 0) { // a full packet was written: this byte starts the next
            cur = b;
            c = 1;
            start = i;
            inRun = false;
            continue;
        }
        ++c;
        if (b != cur) {
            if (inRun) {
                run(c - 1, cur);
                c = 1;
                start = i;
                inRun = false;
            } else if (c == 128) {
                literal(start, 128);
                c = 0;
            }
            cur = b;
        } else if (!inRun) {
            // c already counts both equal bytes, and they leave the literal to start the run: with
            // c at 5, three bytes go out as a literal.
            if (c > 2) literal(start, c - 2);
            c = 2;
            start = i - 1;
            inRun = true;
        } else if (c == 128) {
            run(128, cur);
            c = 0;
        }
    }
    // A full packet may have closed the line: nothing is left to write then.
    if (c == 0) return w;
    if (inRun)
        run(c, cur);
    else
        literal(start, c);
    return w;
}

int32_t EncodeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<EncodeState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->scratch);
        return Close(p, c);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint8_t* line = in ? in->data : nullptr;
    // Encode reads lineBytes bytes whatever the input holds, so a short line has to be padded
    // first; bytes beyond lineBytes are ignored.
    if (Length(in) < uint32_t(c->lineBytes)) {
        memset(c->scratch, 0, size_t(c->lineBytes));
        if (Length(in)) memcpy(c->scratch, in->data, Length(in));
        line = c->scratch;
    }
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    out->length = uint32_t(Encode(line, c->lineBytes, out->data));
    return Send(p, self);
}

} // namespace

int32_t iTRL_MSB_to_PBIT(const uint8_t* line, uint8_t* out, int32_t bits) {
    if (!line || !out || bits <= 0) return 0;
    return Encode(line, int32_t((int64_t(bits) + 7) / 8), out);
}

int32_t iTRL_OpenMSBtoPBIT(PipeLine* p, int32_t pixels, int32_t bits) {
    if (!p || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24) || pixels < 0) return -1;
    // 7 / bits is the number of pixels to add so that the division rounds up: 10 pixels of 2 bits
    // give (3 + 10) * 2 / 8 = 3 bytes. Zero pixels give 0 and are refused below.
    const int64_t lineBytes = (7 / bits + int64_t(pixels)) * bits / 8;
    if (lineBytes > 128000 || lineBytes < 1) return -1;
    auto* c = NewContext<EncodeState>("msb2pbit");
    if (!c) return -1;
    c->lineBytes = int32_t(lineBytes);
    c->scratch = static_cast<uint8_t*>(RMM_AllocName(size_t(lineBytes), 1, "msb2pbit", 0));
    if (!c->scratch) {
        RMM_Free(c);
        return -1;
    }
    // The costliest input is single bytes between equal pairs: A B B takes four bytes for three,
    // hence 4 / 3, with 10 to spare for rounding and the last packet.
    if (ICL_AddTransToPipe(p, EncodeProc, c, int32_t(lineBytes * 4 / 3 + 10), ICL_KIND_FILTER, TRL_PBIT) != 0) {
        RMM_Free(c->scratch);
        RMM_Free(c);
        return -1;
    }
    return 0;
}
