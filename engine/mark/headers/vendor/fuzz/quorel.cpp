// CIM and CMP id searches and the core's size scan behind them.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helcim_ReadHeader, data, size, 5000, false);
    fuzzvendor::Check(helcmp_ReadHeader, data, size, 5000, false);
    return 0;
}
