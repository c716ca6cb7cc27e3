// DSI headers and their blocks.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(heldsi_ReadHeader, data, size, 164, true);
    return 0;
}
