// A font library file: the directory chain and font records of a few fonts, and every byte
// value stroked in each font found.
#include "dgnfont.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/fuzz_fontlib_" + std::to_string(getpid());
    }();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    dgn_SetFontLibrary(path);
    uint8_t all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    DgnTransform turned = dgn_IdentityTransform(false);
    turned.m[1] = 0.5;
    const int32_t numbers[] = {0, 1, 3, 23, 127, size ? data[size - 1] : 2};
    for (int32_t n : numbers) {
        if (dgn_MakeFontCurrent(n) != 0) continue;
        dgn_StrokeText(all, 256, 1000, 1000, turned, nullptr, nullptr);
        dgn_StrokeText(all, 256, 1e300, -1e300, dgn_IdentityTransform(true), nullptr, nullptr);
    }
    dgn_FreeFonts();
    dgn_SetFontLibrary("");
    unlink(path.c_str());
    return 0;
}
