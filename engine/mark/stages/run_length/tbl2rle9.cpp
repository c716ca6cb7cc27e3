// Run tables into 16-bit little-endian run lengths, alternately white and black, each line
// closed by a white run reaching the width + 1 (and a white run of 0 after a black run that
// does); optionally each line behind a header 0x5900, words + 2, line number, 0.
#include <algorithm>

#include "runlength.h"
#include "stage_util.h"

using namespace vx::mark;

namespace {

constexpr int32_t kMessage = 4108;
constexpr int32_t kFull = 4096;
constexpr int32_t kHeaderRoom = 4088;
constexpr int32_t kMaxWidth = 65535;

struct Rle9State {
    int32_t width;
    int32_t headers;
    int32_t line;
    int32_t length;
};

int32_t Rle9Proc(PipeLine* p, void* context, int32_t message) {
    auto* c = static_cast<Rle9State*>(context);
    return PackedLinesProc(p, c, message, [&](Msg* out, Msg* in, auto& send) -> int32_t {
        const int32_t entries = int32_t(Length(in) / 4);
        const auto* t = in ? reinterpret_cast<const int32_t*>(in->data) : nullptr;
        int32_t k = 0;
        while (k < entries && t[k] >= 1 && t[k] <= c->width) ++k;
        auto word = [&](int32_t v) {
            out->data[c->length++] = uint8_t(v);
            out->data[c->length++] = uint8_t(v >> 8);
        };
        const int32_t runs = k + 1 + (k & 1);
        int32_t r = 0;
        if (c->headers) {
            if (c->length > kHeaderRoom && (r = send())) return r;
            word(0x5900);
            word(runs + 2);
            word(c->line);
            word(0);
        }
        int32_t previous = 1;
        for (int32_t i = 0; i < runs; ++i) {
            const int32_t at = i < k ? std::max(t[i], previous) : c->width + 1;
            word((at - previous) & 0xFFFF);
            previous = at;
            if (c->length >= kFull && (r = send())) return r;
        }
        ++c->line;
        return 0;
    });
}

} // namespace

int32_t iTRL_OpenTBLtoRLE9(PipeLine* p, int32_t pixels, int32_t lines, int32_t lineHeaders) {
    (void)lines;
    // Positions and runs are 16-bit.
    if (pixels <= 0 || pixels > kMaxWidth) return -1;
    auto* c = NewContext<Rle9State>("tbl2rle9");
    if (!c) return -1;
    c->width = pixels;
    c->headers = lineHeaders != 0;
    c->line = 1;
    return AddNode(p, Rle9Proc, c, kMessage, ICL_KIND_FILTER, TRL_MSB);
}
