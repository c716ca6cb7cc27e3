// Run tables into RLC records: big-endian 16-bit words, (k + 1) / 2, the k transitions
// 0-based, and the width when k is odd. Records fill 4,096-byte messages across lines.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr int32_t kMessage = 4096;

struct RlcState {
    int32_t width;
    int32_t linesLeft;
    int32_t length;
};

int32_t RlcProc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<RlcState*>(context);
    return PackedLinesProc(p, c, message, [&](Msg* out, Msg* in, auto& send) -> int32_t {
        const int32_t entries = int32_t(Length(in) / 4);
        const auto* t = in ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
        // k counts the transitions inside the line. With width 100, entries 11, 21, 101 give the
        // words 1, 10, 20, while 91, 101 give 1, 90, 100, the width closing the last black run. An
        // all-white line is the single word 0.
        int32_t k = 0;
        while (k < entries && t[k] <= c->width) ++k;
        // Words are two bytes and kMessage is even, so a message fills exactly at the end of a
        // word.
        auto word = [&](int32_t v) -> int32_t {
            out->data[c->length++] = uint8_t(v >> 8);
            out->data[c->length++] = uint8_t(v);
            return c->length >= kMessage ? send() : 0;
        };
        int32_t r = word((k + 1) / 2);
        for (int32_t i = 0; i < k && !r; ++i) r = word(t[i] - 1);
        if (!r && (k & 1)) r = word(c->width);
        if (r) return r;
        // The last line sends what the message holds, full or not, before ICL_END.
        if (--c->linesLeft <= 0) {
            if (c->length > 0 && (r = send())) return r;
            return ICL_END;
        }
        return 0;
    });
}

} // namespace

int32_t iTRL_OpenTBLtoRLC(PipeLine* p, int32_t pixels, int32_t lines) {
    // The width itself can be written as a 16-bit word.
    if (pixels <= 0 || pixels > 65535) return -1;
    auto* c = NewContext<RlcState>("tbltorlc");
    if (!c) return -1;
    c->width = pixels;
    c->linesLeft = lines;
    return AddNode(p, RlcProc, c, kMessage, ICL_KIND_FILTER, TRL_MSB);
}
