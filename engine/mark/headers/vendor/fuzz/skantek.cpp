// Skantek directories and image blocks, in both byte orders.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helsknl_ReadHeader, data, size, 740);
    fuzzvendor::Check(helsknm_ReadHeader, data, size, 740);
    return 0;
}
