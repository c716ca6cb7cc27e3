// CCRF, a byte run-length code of bilevel lines: literals, short and long runs, and
// control records that the decoder skips. Codes may be cut anywhere by message ends.
#include <algorithm>

#include "mark_stages.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

// Turns CCRF byte codes into packed bilevel lines of a fixed byte length, and such lines back into
// codes. The decoder is a state machine that keeps its position between messages in DecodeState,
// so one message may yield no line or several. A line goes out from inside the loop when the code
// that fills it ends, and a code never carries over into the next line. The encoder holds nothing
// between messages: it codes one line per data message through Writer and sends a closing marker
// before it passes the end on.
enum { kIdle = 0, kControl = 1, kCode = 2, kAfterZero = 3 };

struct DecodeState {
    int32_t lineBytes;
    int32_t lines;
    // The opener sets only lineBytes, so decoding starts at a code boundary because 0 is kIdle and
    // the context begins zeroed.
    int32_t state;
    int32_t count;
    int32_t runPending;      // the value byte of a run is awaited
    int32_t longCountPending; // the low count byte of a long run is awaited
    int32_t controlLength;   // bytes of the control record still to skip
    uint8_t control[7];
    // Bytes of the current line already in the output buffer; below lineBytes whenever a new code
    // starts.
    int32_t writePos;
};

// Total length of a control record, its 0x00 and type byte included.
int32_t ControlLength(int32_t type) {
    switch (type) {
    case 1: return 5;
    case 4: case 5: return 4;
    case 6: case 7: case 8: case 9: case 10: case 12: return 3;
    case 11: return 7;
    default: return 2;
    }
}

int32_t DecodeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<DecodeState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    Msg* in = FirstIn(p);
    const uint8_t* s = in ? in->data : nullptr;
    const int64_t n = Length(in);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    uint8_t* o = out->data;
    const int32_t L = c->lineBytes;
    int32_t w = c->writePos;
    int64_t i = 0;
    // Sending waits for the end of the code, so the surplus of a literal that overshoots the line
    // is consumed first and cannot open the next line.
    auto codeDone = [&]() -> int32_t {
        c->state = kIdle;
        if (w < L) return 0;
        out->length = uint32_t(L);
        if (int32_t r = Send(p, self)) return r;
        ++c->lines;
        w = 0;
        return 0;
    };
    while (i < n) {
        const uint8_t b = s[i];
        switch (c->state) {
        case kIdle:
            ++i;
            if (b >= 0x80) {
                c->count = b & 127;
                c->runPending = 0;
                c->state = kCode;
                if (c->count == 0)
                    if (int32_t r = codeDone()) return r;
            } else if (b > 0) {
                c->count = b;
                c->runPending = 1;
                c->state = kCode;
            } else {
                c->state = kAfterZero;
            }
            break;
        case kAfterZero:
            ++i;
            if (b >= 0x80) {
                // The high seven bits of the count; the low byte is ORed in later. 00 81 2C v
                // gives 256 + 44 = 300 copies of v.
                c->count = (b & 127) << 8;
                c->longCountPending = 1;
                c->runPending = 1;
                c->state = kCode;
            } else {
                c->control[0] = 0;
                c->control[1] = b;
                // Two bytes are already read: type 4 has 4 in all, so 2 remain, while a record of
                // 2 ends here.
                c->controlLength = ControlLength(b) - 2;
                c->state = kControl;
                if (c->controlLength == 0)
                    if (int32_t r = codeDone()) return r;
            }
            break;
        case kControl: {
            const int64_t take = std::min<int64_t>(c->controlLength, n - i);
            i += take;
            c->controlLength -= int32_t(take);
            if (c->controlLength == 0)
                if (int32_t r = codeDone()) return r;
            break;
        }
        case kCode:
            // A long run sets both flags, and its low count byte precedes the value, so this test
            // must come first.
            if (c->longCountPending) {
                ++i;
                c->count |= b;
                c->longCountPending = 0;
            } else if (c->runPending) {
                ++i;
                // A run of 10 with 4 bytes left in the line writes 4; the other 6 are dropped.
                const int32_t k = std::min(c->count, L - w);
                memset(o + w, b, size_t(k));
                w += k;
                if (int32_t r = codeDone()) return r;
            } else {
                // A literal: what passes the end of the line is read and dropped.
                const int64_t take = std::min<int64_t>(c->count, n - i);
                const int64_t keep = std::min<int64_t>(take, L - w);
                if (keep > 0) memcpy(o + w, s + i, size_t(keep));
                w += int32_t(std::max<int64_t>(keep, 0));
                i += take;
                c->count -= int32_t(take);
                if (c->count == 0)
                    if (int32_t r = codeDone()) return r;
            }
            break;
        }
    }
    // The unfinished line is not sent. The next message goes on writing at writePos, which relies
    // on getting the same output buffer with its bytes intact.
    c->writePos = w;
    out->length = uint32_t(w);
    return 0;
}

struct EncodeState {
    int32_t pixels;
};

struct Writer {
    uint8_t* o;
    int32_t w = 0;
    void Run(int32_t n, uint8_t v) {
        // FF FF holds the largest count, 127 x 256 + 255 = 32767. For n of at least 1 the rest is
        // never 0, which as a short count would read as the escape byte.
        for (; n > 32767; n -= 32767) Put4(0x00, 0xFF, 0xFF, v);
        if (n > 127)
            Put4(0x00, uint8_t(0x80 + (n >> 8)), uint8_t(n & 0xFF), v);
        else {
            o[w++] = uint8_t(n);
            o[w++] = v;
        }
    }
    // n must be 1 to 127, or 0x80 + n no longer fits its byte.
    void Literal(const uint8_t* s, int32_t n) {
        o[w++] = uint8_t(0x80 + n);
        memcpy(o + w, s, size_t(n));
        w += n;
    }
    void Put4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        o[w++] = a;
        o[w++] = b;
        o[w++] = c;
        o[w++] = d;
    }
};

// c counts the bytes from start up to the current one, in either mode. A B C C C D becomes 82 A B,
// 03 C, 81 D: the second C closes the literal before the pair, and D closes the run.
int32_t EncodeLine(const uint8_t* s, int32_t n, uint8_t* o) {
    if (n <= 0) return 0;
    Writer out{o};
    uint8_t cur = s[0];
    int32_t c = 1, start = 0;
    bool run = false;
    for (int32_t i = 1; i < n; ++i) {
        const uint8_t b = s[i];
        ++c;
        if (b != cur) {
            if (run) {
                out.Run(c - 1, cur);
                c = 1;
                start = i;
                run = false;
            }
            cur = b;
        } else if (!run) {
            // The last two bytes counted are the pair that opens the run, so only c - 2 belong to
            // the literal. Stopping at 129 leaves at most 127 for the final piece.
            for (; c > 129; c -= 127, start += 127) out.Literal(s + start, 127);
            if (c > 2) out.Literal(s + start, c - 2);
            c = 2;
            start = i - 1;
            run = true;
        }
    }
    if (run) {
        out.Run(c, cur);
    } else {
        for (; c > 127; c -= 127, start += 127) out.Literal(s + start, 127);
        out.Literal(s + start, c);
    }
    return out.w;
}

int32_t EncodeProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<EncodeState*>(context);
    if (message == ICL_MSG_CLOSE) return Close(p, c);
    if (message != ICL_MSG_DATA && message != ICL_MSG_END) return ICL_SendMsg(p, message);
    Trans* self = ICL_GetCurTrans(p);
    ICL_StartOutList(p);
    Msg* out = ICL_GetNextOutMsg(p);
    if (!out || !out->data) return -1;
    if (message == ICL_MSG_END) {
        // The decoder reads this as two control records of two bytes each, types 3 and 0, and
        // skips both.
        static const uint8_t kEnd[4] = {0x00, 0x03, 0x00, 0x00};
        memcpy(out->data, kEnd, 4);
        out->length = 4;
        if (int32_t r = Send(p, self)) return r;
        return ICL_SendMsg(p, message);
    }
    Msg* in = FirstIn(p);
    const int32_t n = int32_t(std::min<int64_t>(Length(in), (int64_t(c->pixels) + 7) / 8));
    out->length = uint32_t(EncodeLine(in ? in->data : nullptr, n, out->data));
    return Send(p, self);
}

} // namespace

int32_t iTRL_OpenCCRFtoMSB(PipeLine* p, int32_t pixels) {
    if (!p || pixels < 1) return -1;
    auto* c = NewContext<DecodeState>("ccrftomsb");
    if (!c) return -1;
    c->lineBytes = int32_t((int64_t(pixels) + 7) / 8);
    return AddNode(p, DecodeProc, c, c->lineBytes + 10, ICL_KIND_FILTER, TRL_MSB);
}

int32_t iTRL_OpenMSBtoCCRF(PipeLine* p, int32_t pixels) {
    if (!p || pixels < 1) return -1;
    auto* c = NewContext<EncodeState>("msbtoccrf");
    if (!c) return -1;
    c->pixels = pixels;
    // Worst case: a two-byte run and a one-byte literal for every three bytes.
    const int64_t worst = (int64_t(pixels) + 7) / 8 * 4 / 3 + 16;
    if (worst > INT32_MAX / 2) {
        RMM_Free(c);
        return -1;
    }
    return AddNode(p, EncodeProc, c, int32_t(std::max<int64_t>(256000, worst)), ICL_KIND_FILTER, TRL_MSB);
}
