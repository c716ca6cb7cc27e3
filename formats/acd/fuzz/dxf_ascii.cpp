// Bytes as ASCII DXF lines: group codes and every kind of value read in turn, as the
// section readers would, until the end of the data.
#include "dxf/dxf_tokens_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dxf_fuzz::Walk(data, size, dxf_fuzz::Ascii);
    return 0;
}
