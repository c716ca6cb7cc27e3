// The advise window's block decoder over arbitrary blocks: a callback registered for every
// code reads what it is given; none runs for a token and code that were not registered.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client.h"

namespace {

uint16_t g_ran = 0;
volatile size_t g_sink = 0;

int32_t Any(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f) {
    g_sink += a + b + c + d + e + f;
    ++g_ran;
    return 1;
}

uint32_t g_token[104];

void Register() {
    static bool done = false;
    if (done) return;
    done = true;
    for (uint16_t code = 1; code < 104; ++code)
        if (code <= 37 || code >= 100) g_token[code] = vn::TokenFor(code, reinterpret_cast<VN_ADVISEPROC>(Any));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Register();
    // The decoder's caller copies the section once: the fuzzer's bytes stand for that copy.
    uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(copy, data, size);
    char answer[vn::kAnswerSize] = {};
    g_ran = 0;
    vn::DispatchAdviseBlock(copy, size, answer);
    if (g_ran && size >= 68) {
        const uint16_t code = uint16_t(copy[60] | copy[61] << 8);
        const uint32_t token = uint32_t(copy[64]) | uint32_t(copy[65]) << 8 | uint32_t(copy[66]) << 16 | uint32_t(copy[67]) << 24;
        if (code >= 104 || g_token[code] == 0 || g_token[code] != token) abort();
    }
    if (g_ran && size < 80) abort();
    free(copy);
    return 0;
}
