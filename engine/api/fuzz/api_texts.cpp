// Client texts: number checks and conversions, and menu paths both ways into buffers of the
// input's own length, as the menu operations once sized them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vx/api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();   // stops at the first NUL, as a caller's text would
    API_CheckNumberText(s, 0);
    API_CheckNumberText(s, 1);
    int32_t i = 0;
    double d = 0;
    API_TextToInt(&i, s);
    API_TextToLong(&i, s);
    API_TextToReal(&d, s);
    API_TextToRealLoose(s);
    API_TextToLongOrZero(s);
    for (size_t room : {text.size() + 1, text.size() + 10, size_t(1)}) {
        std::vector<char> out(room);
        API_TranslateMenuPathFromAPI(s, out.data(), int32_t(out.size()));
        API_TranslateMenuPathToAPI(s, out.data(), int32_t(out.size()));
        std::vector<char> copy(room);
        API_CopyText(copy.data(), int32_t(copy.size()), s);
    }
    return 0;
}
