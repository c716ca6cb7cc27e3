// PNG: the chunk walk up to IDAT and the colour types.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return 0;
    fuzzhdr::Run(helpng_ReadHeader, storage, size, 32000);
    FLR_Close(storage);
    return 0;
}
