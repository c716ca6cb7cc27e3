// The raster reader straight over the input, under plot sizes and a rotation the input's
// first bytes choose; every record it returns is freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/hpgl_memory.h"
#include "rtlread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 256 * 1024) return 0;
    HpglModule& m = HpglState();
    HpglMemoryFile f{std::string(reinterpret_cast<const char*>(data) + 2, size - 2), 0};
    m.Input = &HpglMemoryOps();
    m.S = HpglPageState{};
    m.R = HpglReadRecord{};
    HpglReadRecord& r = m.R;
    const int k = data[0];
    r.PlotWidth = (k & 1 ? 10900.0 : 7650.0) * 4096;
    r.PlotHeight = (k & 1 ? 7650.0 : 10900.0) * 4096;
    r.Rotation = int16_t(90 * ((k >> 1) & 3));
    r.P2x = (k & 8 ? -1.0 : 1.0) * 10000 * 4096;
    r.P2y = (k & 16 ? -1.0 : 1.0) * 7000 * 4096;
    r.UserXMax = k & 32 ? 100 : 0;
    r.UserYMax = k & 64 ? -100 : 100;
    r.MergeRop = 252;
    r.EscapeValue = data[1] & 1 ? -99999 : 1;
    r.RasterScaleY = 1.0;
    // Two calls in one read: the context carries over.
    for (int call = 0; call < 2; call++) {
        double pen[2] = {1000.0 * 4096, 2000.0 * 4096};
        RtlPieces pieces;
        const int32_t got = RtlRead(r, &f, pen, &pieces);
        RtlFreePieces(&pieces);
        const int64_t skip = got < 0 ? -int64_t(got) : got;
        if (skip == 0) break;
        r.EscapeStart += skip + 5;
        r.EscapeValue = 1;
    }
    RtlReleaseRead(r);
    m.Input = nullptr;
    return 0;
}
