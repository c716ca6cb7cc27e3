// CC1 decoding of hostile lines, one line per cut, 8-bit and planes.
#include "fuzz_cuts.h"
#include "mark_stages.h"
#include "vx/trl.h"

namespace {

// Runs the CC1 decoder over cut-up input, with the line length, the coded form and the cutting
// taken from the first four bytes; Relabel forwards each message untouched and only gives the pipe
// another form.
int32_t Relabel(PipeLine* p, void*, int32_t m) { return ICL_SendMsg(p, m); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // 1 to 5000 bytes: FF FF is 65535, which leaves 535 and so gives 536.
    const int32_t lineBytes = 1 + ((data[0] | data[1] << 8) % 5000);
    const int32_t form = data[2] & 1 ? TRL_CC1PLANES : TRL_CC1;
    markfuzz::Pieces pieces = markfuzz::Cut(data, size, 4, data[3]);
    if (PipeLine* p = ICL_OpenPipeLine()) {
        if ((ICL_AddTransToPipe(p, markfuzz::PiecesProc, &pieces, 0, ICL_KIND_SOURCE, form) |
             iTRL_OpenCC1ToRAW(p, lineBytes) | ICL_AddTransToPipe(p, Relabel, nullptr, 0, ICL_KIND_INPLACE, TRL_8BIT) |
             ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0)
            ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
    }
    return 0;
}
