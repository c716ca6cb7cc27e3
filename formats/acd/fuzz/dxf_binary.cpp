// Bytes after the binary sentinel: the first byte picks 8-bit or 16-bit codes, the rest are
// codes and values read in turn until the end of the data.
#include "dxf/dxf_tokens_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    dxf_fuzz::Walk(data + 1, size - 1, (data[0] & 1) ? dxf_fuzz::Binary16 : dxf_fuzz::Binary8);
    return 0;
}
