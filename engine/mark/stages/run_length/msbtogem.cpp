// Packed lines into GEM IMG line codes with vertical replication: one line is held back and
// sent, behind a replication record 0 0 0xFF m, once the next different line shows how often
// it occurred.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr int32_t kWork = 4100;
constexpr int32_t kMessage = 5000;
constexpr int32_t kMaxLineBytes = (INT32_MAX - 8) / 2;

// A line's code is at most twice its bytes: a one-byte literal (three bytes) beside a
// one-byte run (one).
inline int32_t WorstCode(int32_t n) { return 2 * n + 4; }

int32_t EncodeLine(const uint8_t* s, int32_t n, uint8_t* o) {
    uint8_t* const start = o;
    int32_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        int32_t j = i + 1;
        if (b == 0x00 || b == 0xFF) {
            while (j < n && s[j] == b) ++j;
            for (int32_t left = j - i; left > 0; left -= 127) *o++ = uint8_t((b ? 0x80 : 0) | std::min(left, 127));
        } else {
            while (j < n && s[j] != 0x00 && s[j] != 0xFF) ++j;
            for (int32_t at = i; at < j; at += 255) {
                const int32_t k = std::min(255, j - at);
                *o++ = 0x80;
                *o++ = uint8_t(k);
                memcpy(o, s + at, size_t(k));
                o += k;
            }
        }
        i = j;
    }
    return int32_t(o - start);
}

struct GemState {
    int32_t lineBytes;
    uint8_t* work;
    int32_t held;     // a line's code waits in the own message
    int32_t heldLength;
    int32_t repeat;
};

// The held line, behind its replication records when it came more than once.
int32_t SendHeld(PipeLine* p, Trans* self, GemState* c, Msg* out) {
    if (!c->held) return 0;
    int32_t m = c->repeat + 1;
    if (m > 1) {
        uint8_t keep[4];
        memcpy(keep, out->data, 4);
        for (;;) {
            const int32_t k = std::min(m, 255);
            const uint8_t record[4] = {0, 0, 0xFF, uint8_t(k)};
            memcpy(out->data, record, 4);
            out->length = 4;
            int32_t r = Send(p, self);
            memcpy(out->data, keep, 4);
            out->length = uint32_t(c->heldLength);
            if (r) return r;
            m -= k;
            if (m == 0) break;
            if ((r = Send(p, self))) return r;
        }
    }
    out->length = uint32_t(c->heldLength);
    c->held = 0;
    c->repeat = 0;
    return Send(p, self);
}

int32_t GemProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<GemState*>(context);
    if (message == ICL_MSG_CLOSE) {
        RMM_Free(c->work);
        return Close(p, c);
    }
    if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (message == ICL_MSG_END) {
        if (int32_t r = SendHeld(p, self, c, out)) return r;
        return ICL_SendMsg(p, ICL_MSG_END);
    }
    Msg* in = FirstIn(p);
    const int32_t n = std::min(int32_t(std::min<uint32_t>(Length(in), INT32_MAX)), c->lineBytes);
    const int32_t length = EncodeLine(in ? in->data : nullptr, n, c->work);
    if (c->held && length == c->heldLength && memcmp(c->work, out->data, size_t(length)) == 0) {
        ++c->repeat;
        return 0;
    }
    if (int32_t r = SendHeld(p, self, c, out)) return r;
    memcpy(out->data, c->work, size_t(length));
    c->heldLength = length;
    c->held = 1;
    return 0;
}

} // namespace

int32_t iTRL_OpenMSBtoGEM(PipeLine* p, int32_t lineBytes) {
    if (lineBytes <= 0 || lineBytes > kMaxLineBytes) return -1;
    auto* c = NewContext<GemState>("msbtogem");
    if (!c) return -1;
    c->lineBytes = lineBytes;
    // Wide lines get buffers their code fits in.
    const int32_t worst = WorstCode(lineBytes);
    c->work = static_cast<uint8_t*>(RMM_CallocName(1, size_t(std::max(kWork, worst)), "msbtogem", 0));
    if (!c->work) {
        RMM_Free(c);
        return -1;
    }
    uint8_t* work = c->work;
    if (AddNode(p, GemProc, c, std::max(kMessage, worst), ICL_KIND_FILTER, TRL_MSB) != 0) {
        RMM_Free(work);
        return -1;
    }
    return 0;
}
