// NIF: the tagged directory and its relocated values. A TIFF input is re-marked first, so
// damaged TIFF files exercise the directory walk.
#include <cstring>

#include "g4_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (size > (1u << 20)) return 0;
    std::vector<uint8_t> b(data, data + size);
    if (size >= 4 && memcmp(data, "II*\0", 4) == 0) memcpy(b.data(), "IIN1", 4);
    fuzzhdr::RunG4(helnif_ReadHeader, b.data(), b.size(), 8192, false);
    return 0;
}
