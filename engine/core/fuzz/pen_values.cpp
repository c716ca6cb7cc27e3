// Values of pen map files of any content: mapping digits, colours, patterns and weights.
#include <cstddef>
#include <cstdint>
#include <string>

#include "objects/ui/penmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* t = text.c_str();   // a value ends at its first NUL, as the ini reader gives it
    static const uint32_t a[3] = {1, 2, 4}, b[3] = {8, 16, 32};
    vx::penmap::ParseMapping(t, 2, a, b);
    vx::penmap::ParseMapping(t, 1, a, nullptr);
    uint32_t colour;
    vx::penmap::ParseColour(t, &colour);
    uint8_t rows[8];
    vx::penmap::ParsePattern(t, rows);
    double weight;
    vx::penmap::ParseWeight(t, &weight);
    return 0;
}
