// A scanned frame as the device describes it (kind, depth, width, height, row length) over the
// rows that arrived, made into a DIB: refused or written whole, never read past its rows.
#include "os/gmem.h"
#include "os/twain.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 14) return 0;
    os::twain::Frame f;
    f.colour = data[0] & 1;
    f.depth = data[1];
    int32_t v[3];
    memcpy(v, data + 2, sizeof v);
    f.width = v[0];
    f.height = v[1];
    f.bytesPerLine = v[2];
    // Frames past a few megabytes prove nothing more and only slow the run.
    if (int64_t(f.width) * (f.height > 0 ? f.height : 1) > (int64_t(1) << 22)) return 0;
    f.data.assign(data + 14, data + size);
    if (const auto h = os::twain::FrameToDib(f, 300)) {
        if (!os::gmem::GlobalLock(h)) __builtin_trap();
        os::gmem::GlobalUnlock(h);
        os::gmem::GlobalFree(h);
    }
    return 0;
}
