// Bytes as a drawing's text through the font routines: escapes decoded for every character
// set family, the old code pages mapped and escaped, and the result of each within its
// bounds.
#include "driver/acd_driver.h"
#include "driver/acd_fonts.h"
#include "vx/rmm.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    AcdDriverState& s = acd::State();
    AcdHeaderVars header{};
    s.headerVars = &header;
    const uint8_t sets[] = {0, 1, 31, 36, 37, 128, 129, 130, 134, 136, 238};
    const uint8_t charset = sets[data[0] % sizeof sets];
    const char* font = (data[0] & 0x80) ? "TXT" : (data[0] & 0x40) ? "BIG;TXT" : nullptr;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string copy = text;
    // The result never outgrows its source, so decoding in place is safe.
    const int32_t n = acd_DecodeTextEscapes(copy.data(), int32_t(copy.size()), nullptr, 0, charset, font);
    if (n < 0 || size_t(n) > copy.size()) abort();
    std::string terminated = text.c_str();
    std::string out(terminated.size() + 1, '\0');
    const int32_t m = acd_DecodeTextEscapes(terminated.data(), 0, out.data(), 1, charset, font);
    if (m < 0 || size_t(m) > terminated.size()) abort();
    header.codePage = 12;
    acd_MapCodePage(terminated.data());
    header.codePage = 3;
    if (char* escaped = acd_EscapeHighChars(terminated.c_str())) {
        if (strlen(escaped) > terminated.size() * 7) abort();
        RMM_Free(escaped);
    }
    s.headerVars = nullptr;
    return 0;
}
