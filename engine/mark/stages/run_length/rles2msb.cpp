// The 0x80 escape code into lines: any other byte is itself, 0x80 0 is one 0x80, 0x80 n v
// is n + 1 bytes v. Runs go on across line ends.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Expands the escape code into lines of fixed length and sends each one when it is full, until the
// requested number has gone out. RlesProc alternates between writing the bytes owed by the current
// run and reading one more code byte. The escape state, the owed count and the fill of the line
// stay in RlesState, so codes, runs and lines may all span messages.
enum { kByte = 0, kEscape = 1, kValue = 2 };
constexpr int32_t kMaxLineBytes = 128000;

struct RlesState {
    int32_t lineBytes;
    int32_t lines;
    int32_t sent;
    int32_t state;
    int32_t count;  // bytes of the run still owed
    uint8_t value;
    int32_t held;   // bytes of the current line
};

int32_t RlesProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RlesState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    if (c->sent >= c->lines) return ICL_END;
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    const int32_t L = c->lineBytes;
    uint8_t* o = out->data;
    int32_t i = 0;
    auto full = [&]() -> int32_t {
        out->length = uint32_t(L);
        // Cleared before Send, and count is already reduced by then, so an early return leaves the
        // rest of the run to start the next line.
        c->held = 0;
        if (int32_t r = Send(p, self)) return r;
        return ++c->sent >= c->lines ? ICL_END : 0;
    };
    for (;;) {
        while (c->count > 0) {
            // With 100-byte lines, 90 bytes held and 20 owed, 10 complete this line and the other
            // 10 open the next.
            const int32_t k = std::min(c->count, L - c->held);
            memset(o + c->held, c->value, size_t(k));
            c->held += k;
            c->count -= k;
            if (c->held == L)
                if (int32_t r = full()) return r;
        }
        if (i >= n) return 0;
        const uint8_t b = s[i++];
        switch (c->state) {
        case kByte:
            if (b == 0x80) {
                c->state = kEscape;
                continue;
            }
            c->value = b;
            c->count = 1;
            break;
        case kEscape:
            if (b == 0) {
                c->value = 0x80;
                c->count = 1;
                c->state = kByte;
            } else {
                // Being negative, it keeps the fill loop idle until the value arrives, even in a
                // later message: n = 5 is held as -5 and becomes 1 + 5 = 6 bytes.
                c->count = -b;  // the repeat waits for its value
                c->state = kValue;
            }
            break;
        default:
            c->value = b;
            c->count = 1 - c->count;
            c->state = kByte;
            break;
        }
    }
}

} // namespace

int32_t iTRL_OpenRLEStoMSB(PipeLine* p, int32_t lineBytes, int32_t lines) {
    if (lineBytes <= 0 || lineBytes > kMaxLineBytes) return -1;
    auto* c = NewContext<RlesState>("rles2msb");
    if (!c) return -1;
    // The fields not set here have to start at zero, which for state means kByte.
    c->lineBytes = lineBytes;
    c->lines = lines;
    return AddNode(p, RlesProc, c, lineBytes + 256, ICL_KIND_FILTER, TRL_MSB);
}
