// GIF-interlaced lines (rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...) back in row order:
// the even rows after row 0 wait in a buffer and follow the odd row above them.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"
#include "vx/stubs.h"

using namespace vx::mark;

namespace {

// Puts GIF-interlaced lines back in row order while holding only the even rows after row 0. Row 0
// passes straight through, the next T lines are copied into one buffer in arrival order, and from
// then on each odd row is sent and followed by the even row below it. The three read offsets in
// the state follow the three passes inside that buffer, so the lines must arrive in pass order.
constexpr const char* kModule = "interlac";

struct DeInterlaceState {
    int32_t lines, lineBytes;
    int32_t received;
    int32_t sentBuffered;
    int32_t buffered;    // T = (N - 1) div 2
    int64_t area[3];     // read offsets of passes 1, 2 and 3
    int64_t fill;
    uint8_t* buffer;
};

int32_t SendLine(PipeLine* p, Trans* self, const uint8_t* d, uint32_t n) {
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out) return -1;
    out->owns = 0;
    out->data = const_cast<uint8_t*>(d);
    out->length = n;
    return Send(p, self);
}

int32_t DeInterlaceProc(PipeLine* p, void* context, int32_t message) {
    auto* s = static_cast<DeInterlaceState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(s->buffer);
        return Close(p, s);
    }
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint32_t L = uint32_t(s->lineBytes);
    const int32_t index = s->received++;
    // Lines beyond the announced count also pass straight through.
    if (index == 0 || index > s->lines - 1 + 1) return SendLine(p, self, in ? in->data : nullptr, Length(in));
    if (index <= s->buffered) {
        // A short line is kept padded with zeros.
        const uint32_t n = std::min(Length(in), L);
        uint8_t* at = s->buffer + s->fill;
        if (n) memcpy(at, in->data, n);
        memset(at + n, 0, L - n);
        s->fill += L;
        return 0;
    }
    if (int32_t r = SendLine(p, self, in ? in->data : nullptr, Length(in))) return r;
    if (s->sentBuffered < s->buffered) {
        const int32_t k = ++s->sentBuffered;
        // The row due is 2k: k divisible by 4 means a multiple of 8 (pass 1), k % 4 == 2 means 4,
        // 12, ... (pass 2), and odd k means 2, 6, ... (pass 3).
        int64_t& at = s->area[k % 4 == 0 ? 0 : k % 4 == 2 ? 1 : 2];
        const uint8_t* line = s->buffer + at;
        at += L;
        return SendLine(p, self, line, L);
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenDeInterlace(PipeLine* p, int32_t lines, int32_t lineBytes) {
    if (lines < 0 || lineBytes < 0) return -1;
    auto* s = NewContext<DeInterlaceState>(kModule);
    if (!s) return -1;
    s->lines = lines;
    s->lineBytes = lineBytes;
    s->buffered = lines > 0 ? (lines - 1) / 2 : 0;
    const int64_t size = int64_t(s->buffered) * lineBytes;
    s->area[0] = 0;
    // Row 0 is not stored, hence the - 1. For 10 lines the buffer holds rows 8, 4, 2, 6, so the
    // passes start at slots 0, 1 and 2.
    s->area[1] = int64_t((lines + 7) / 8 - 1) * lineBytes;
    s->area[2] = s->area[1] + int64_t((lines + 3) / 8) * lineBytes;
    // At least one byte is requested, so a null result means failure even when no row has to wait.
    s->buffer = static_cast<uint8_t*>(RMM_AllocName(size_t(std::max<int64_t>(size, 1)), 1, kModule, 0));
    if (!s->buffer || size > (int64_t(1) << 31)) {
        RMM_Free(s->buffer);
        RMM_Free(s);
        return -1;
    }
    if (!p || ICL_AddTransToPipe(p, DeInterlaceProc, s, 0, ICL_KIND_FILTER, CurrentForm(p)) != 0) {
        RMM_Free(s->buffer);
        RMM_Free(s);
        return -1;
    }
    return 0;
}
