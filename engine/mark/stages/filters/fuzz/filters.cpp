// Sharpening, convolution and the shear on hostile parameters and lines: the first bytes
// pick the filter, its width, level, kernel (as floats) or angle; the rest is cut into lines.
#include <cstring>

#include "filters.h"
#include "fuzz_cuts.h"
#include "vx/trl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    const int32_t width = 1 + ((data[1] | data[2] << 8) % 3000);
    const int32_t which = data[0] % 4;
    markfuzz::Pieces lines = markfuzz::Cut(data, size, 8, data[3]);
    float kernel[kConvolveMaxKernel * kConvolveMaxKernel] = {};
    const int32_t kw = 1 + data[4] % 9, kh = 1 + data[5] % 9;
    for (int32_t i = 0; i < kw * kh && size_t(8 + 4 * i + 4) <= size; ++i) memcpy(&kernel[i], data + 8 + 4 * i, 4);
    float angle;
    memcpy(&angle, data + 4, 4);
    const int32_t forms[] = {TRL_RGB, TRL_8BIT, TRL_PLANES, TRL_8BIT};
    if (PipeLine* p = ICL_OpenPipeLine()) {
        int32_t r = ICL_AddTransToPipe(p, markfuzz::PiecesProc, &lines, 0, ICL_KIND_SOURCE, forms[which]);
        int32_t count = int32_t(lines.parts.size());
        SEL_CLOR* map = which == 2 ? SEL_CLOR_Alloc(16777216) : nullptr;
        switch (which) {
        case 0: r |= sharpen_Open(p, width, count, int8_t(data[6])); break;
        case 1:
        case 2: r |= convolve_Open(p, width, map, 1 + (data[6] & 1), kw, kh, int8_t(data[7]), kernel); break;
        default: r |= shear_Open(p, width, &count, angle); break;
        }
        if ((r | ICL_AddTransToPipe(p, markfuzz::Drain, nullptr, 0, ICL_KIND_SINK, TRL_MSB)) == 0) ICL_PoolCopy(p);
        ICL_ClosePipeLine(p);
        SEL_CLOR_Free(map);
    }
    return 0;
}
