// WPG bitmap run-length code into lines: b > 128 a value written b & 127 times, 128 n
// bytes of 0xFF, 0 < b < 128 literals, 0 n the last line n times.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

enum { kOpcode = 0, kOperand = 1, kLiteral = 2 };
constexpr int32_t kMaxPixels = 128000;

// Decoder state kept between messages, so a code pair, a literal group or a line may be cut at any
// input boundary.
struct WpgState {
    int32_t lineBytes;
    // Runs from 0 to lineBytes; at lineBytes a complete line is in the output buffer but not yet
    // sent.
    int32_t write;
    int32_t state;
    uint8_t opcode;
    int32_t count;
    int32_t lines;
    int32_t sent;
};

int32_t WpgProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<WpgState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    const int32_t L = c->lineBytes;
    // Returns ICL_END with the send that reaches the line count, so callers stop on any non-zero
    // result, whether a failure or the normal end.
    auto send = [&]() -> int32_t {
        if (c->sent >= c->lines) return ICL_END;
        out->length = uint32_t(L);
        if (int32_t r = Send(p, self)) return r;
        return ++c->sent >= c->lines ? ICL_END : 0;
    };
    // A full line waits for the next byte or for a repeat, which counts it among its lines.
    auto put = [&](uint8_t v, int32_t n) -> int32_t {
        while (n > 0) {
            if (c->write >= L) {
                c->write = 0;
                if (int32_t r = send()) return r;
            }
            // Runs cross line ends: with L = 4, write = 3 and n = 6, one byte completes the line,
            // four fill the next and one starts a third, with a send before each new line.
            const int32_t k = std::min(n, L - c->write);
            memset(out->data + c->write, v, size_t(k));
            c->write += k;
            n -= k;
        }
        return 0;
    };
    if (message == ICL_MSG_END) {
        // The last full line has no following byte to push it out, so it leaves here; a partly
        // filled one is not sent. ICL_END counts as success, so the end message still goes on.
        if (c->write >= L && c->sent < c->lines) {
            c->write = 0;
            if (int32_t r = send(); r && r != ICL_END) return r;
        }
        return ICL_SendMsg(p, ICL_MSG_END);
    }
    if (c->sent >= c->lines) return ICL_END;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    int32_t i = 0;
    while (i < n) {
        const uint8_t b = s[i++];
        int32_t r = 0;
        if (c->state == kLiteral) {
            r = put(b, 1);
            if (--c->count == 0) c->state = kOpcode;
        } else if (c->state == kOperand) {
            c->state = kOpcode;
            if (c->opcode > 128) {
                r = put(b, c->opcode & 127);
            } else if (c->opcode == 128) {
                r = put(0xFF, b);
            } else {
                // Rewinding without clearing leaves the line's bytes in the buffer for every send.
                // With a full line waiting, 0 3 gives three lines in all, not four.
                c->write = 0;
                for (int32_t k = 0; k < b && !r; ++k) r = send();
            }
        } else if (b == 0 || b >= 128) {
            c->opcode = b;
            c->state = kOperand;
        } else {
            c->count = b;
            c->state = kLiteral;
        }
        if (r) return r;
    }
    return 0;
}

} // namespace

int32_t iTRL_OpenWPGtoRAW(PipeLine* p, int16_t bits, int32_t pixels, int32_t lines) {
    if (pixels <= 0 || pixels > kMaxPixels || bits <= 0) return -1;
    auto* c = NewContext<WpgState>("wpg2raw");
    if (!c) return -1;
    int32_t bytes = bits == 1 ? (pixels + 7) / 8 : bits == 2 ? (pixels + 3) / 4 : bits == 4 ? (pixels + 1) / 2
                  : bits == 24 ? pixels * 3 : pixels;
    // Lines are padded to a multiple of 4 bytes: 10 pixels at 1 bit need 2 bytes and take 4.
    c->lineBytes = (bytes + 3) & ~3;
    c->lines = lines;
    return AddNode(p, WpgProc, c, c->lineBytes + 10, ICL_KIND_FILTER, TRL_MSB);
}
