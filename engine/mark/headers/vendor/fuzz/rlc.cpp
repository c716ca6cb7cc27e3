// RLC, RLC2 and RLCX size headers.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helrlc_ReadHeader, data, size, 556);
    fuzzvendor::Check(helrlcx_ReadHeader, data, size, 524);
    return 0;
}
