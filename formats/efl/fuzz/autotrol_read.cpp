// Auto-trol vector files read into a layer: every count, length, offset and chain stays
// inside the bytes, both answers are the reader's own codes, and nothing is left once the
// layer is gone.
#include "plot_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return plotfuzz::Read(iEFL_ReadAutotrolFile, data, size);
}
