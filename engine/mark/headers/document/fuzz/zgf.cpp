// ZGF: the page records, each a chained header; the page query walks them too.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    OBJ_Object* storage = fuzzhdr::Storage(data, size);
    if (!storage) return 0;
    fuzzhdr::Run(helzgf_ReadHeader, storage, size, 40);
    // The query's walk over the same bytes.
    OBJ_Object* h = nullptr;
    if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &h) == 0) {
        if (helzgf_QueryPages(h, nullptr, -1) < 0) __builtin_trap();
        FLR_Close(h);
    }
    FLR_Close(storage);
    return 0;
}
