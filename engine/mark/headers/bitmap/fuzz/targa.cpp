// Targa: the header, identification text and colour map.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return 0;
    fuzzhdr::Run(heltarga_ReadHeader, storage, size, 18);
    FLR_Close(storage);
    return 0;
}
