// Bytes as Office drawing records: a Word drawing (mode 0), then a workbook's drawing group
// (mode 1) with a sheet's drawing read into it (mode 2), the first byte choosing where the
// sheet's data starts.
#include "escher.h"

#include "vx/flr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1 << 20) return 0;
    OBJ_Object* h = nullptr;
    const int32_t n = int32_t(size - 1);
    if (FLR_OpenMemory(data + 1, FLR_READ, n, &h) != 0 || !h) return 0;
    txt::Escher_Free(txt::Escher_Read(h, nullptr, 0, n, 0));
    const int32_t split = int32_t(uint64_t(data[0]) * uint64_t(n) / 256);
    txt::EscherDocument* d = txt::Escher_Read(h, nullptr, 0, split, 1);
    if (d) txt::Escher_Read(h, d, split, n - split, 2);
    txt::Escher_Free(d);
    FLR_Close(h);
    return 0;
}
