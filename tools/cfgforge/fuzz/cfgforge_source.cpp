// The compiler's source parser and its report reader take outside text and bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cfgsource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> out;
    cfgforge::Diagnostic error;
    if (cfgforge::Compile(text, "fuzz.src", &out, &error)) {
        std::string back, why;
        cfgforge::Decompile(out.data(), out.size(), &back, &why);
    }
    std::string report, why;
    cfgforge::Decompile(data, size, &report, &why);
    return 0;
}
