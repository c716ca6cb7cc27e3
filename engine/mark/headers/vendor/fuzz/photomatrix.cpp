// Photomatrix headers and their strip records.
#include "vendor_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzvendor::Check(helfmx_ReadHeader, data, size, 5000, true);
    return 0;
}
