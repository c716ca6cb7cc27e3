// GEM IMG codes into packed lines: 0x80 n literals, 0 n a pattern n times, 0 0 0xFF n the
// next line n times, 0 0 and anything else the end, any other b a solid run of b & 127
// bytes (0xFF with bit 7). Solid runs go on across line ends; literal and pattern bytes past
// it are dropped.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

enum { kCode, kLiteralCount, kLiteral, kZero, kPattern, kZeroZero, kRepeat, kSolid };
constexpr int32_t kMessage = 256000;
constexpr int32_t kMaxPattern = 8;

struct GemState {
    int32_t lineBytes;
    int32_t write;
    int32_t state;
    int32_t count;
    uint8_t solid;
    int32_t repeat;
    int32_t patternLength;
    int32_t patternGot;
    uint8_t pattern[kMaxPattern];
};

int32_t GemProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<GemState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message == ICL_MSG_START) c->write = 0;
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int32_t n = int32_t(std::min<uint32_t>(Length(in), INT32_MAX));
    const int32_t L = c->lineBytes;
    uint8_t* o = out->data;
    auto put = [&](const uint8_t* src, int32_t k) {
        const int32_t m = std::min(k, L - c->write);
        if (m > 0) memcpy(o + c->write, src, size_t(m));
        c->write += k;
    };
    int32_t i = 0;
    for (;;) {
        // A literal finishes before its line goes, however the input is cut.
        if (c->write >= L && c->state != kLiteral) {
            out->length = uint32_t(L);
            do {
                if (int32_t r = Send(p, self)) return r;
            } while (--c->repeat > 0);
            c->repeat = 0;
            c->write = 0;
        }
        if (c->state == kSolid) {
            const int32_t k = std::min(c->count, L - c->write);
            memset(o + c->write, c->solid, size_t(k));
            c->write += k;
            if ((c->count -= k) == 0) c->state = kCode;
            continue;
        }
        if (i >= n) return 0;
        const uint8_t b = s[i++];
        switch (c->state) {
        case kCode:
            if (b == 0x80) {
                c->state = kLiteralCount;
            } else if (b == 0) {
                c->state = kZero;
            } else {
                c->solid = b & 0x80 ? 0xFF : 0x00;
                c->count = b & 127;
                c->state = kSolid;
            }
            break;
        case kLiteralCount:
            c->count = b;
            c->state = b ? kLiteral : kCode;
            break;
        case kLiteral: {
            const int32_t k = std::min(c->count, n - i + 1);
            put(s + i - 1, k);
            i += k - 1;
            if ((c->count -= k) == 0) c->state = kCode;
            break;
        }
        case kZero:
            if (b) {
                c->count = b;
                c->patternGot = 0;
                c->state = kPattern;
            } else {
                c->state = kZeroZero;
            }
            break;
        case kPattern:
            c->pattern[c->patternGot++] = b;
            if (c->patternGot == c->patternLength) {
                for (int32_t k = 0; k < c->count && c->write < L; ++k) put(c->pattern, c->patternLength);
                c->state = kCode;
            }
            break;
        case kZeroZero:
            if (b != 0xFF) return ICL_END;
            c->state = kRepeat;
            break;
        default:
            c->repeat = b;
            c->state = kCode;
            break;
        }
    }
}

} // namespace

int32_t iTRL_OpenGEMtoMSB(PipeLine* p, int32_t pixels, int32_t patternLength) {
    // A pattern is at most 8 bytes; a line must fit the message.
    if (pixels <= 0 || pixels > (kMessage - 8) * 8 || patternLength <= 0 || patternLength > kMaxPattern)
        return -1;
    auto* c = NewContext<GemState>("gemtomsb");
    if (!c) return -1;
    // Whole bytes per line: a width that is not a multiple of 8 keeps its last pixels.
    c->lineBytes = (pixels + 7) / 8;
    c->patternLength = patternLength;
    return AddNode(p, GemProc, c, kMessage, ICL_KIND_FILTER, TRL_MSB);
}
