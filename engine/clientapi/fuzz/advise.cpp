// The advise window's block decoder over arbitrary blocks: a callback registered for every
// code reads what it is given; none runs for a token and code that were not registered.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "client.h"

namespace {

uint16_t g_ran = 0;
size_t g_sink = 0;

template <class T> void Touch(T v) {
    if constexpr (std::is_same_v<T, const char*>) g_sink += strlen(v);
    else if constexpr (std::is_same_v<T, int16_t*> || std::is_same_v<T, char*>) *v = 0;
    else if constexpr (std::is_floating_point_v<T>) g_sink += v == v;
    else if constexpr (!std::is_same_v<T, const void*>) g_sink += size_t(uint32_t(v));
}

// A callback of exactly the type its code is called with.
template <class... A> int32_t Callback(A... a) {
    (Touch(a), ...);
    ++g_ran;
    return 1;
}

using I = int32_t;
using S = int16_t;
using T = const char*;
using D = const void*;
using F = double;

template <class... A> VN_ADVISEPROC Of() { return reinterpret_cast<VN_ADVISEPROC>(&Callback<A...>); }

VN_ADVISEPROC ProcFor(uint16_t code) {
    switch (code) {
    case 1: case 8: case 13: case 14: case 34: case 35: case 36: return Of<I>();
    case 2: case 12: case 30: return Of<>();
    case 3: case 21: return Of<I, T, S, S>();
    case 4: case 6: case 20: return Of<I, I, T, S, D>();
    case 18: return Of<I, I, T, S, S, D>();
    case 5: return Of<S, T>();
    case 7: case 19: case 23: return Of<I, S>();
    case 9: case 10: case 26: return Of<I, S, I>();
    case 11: return Of<I, S, S, I, I>();
    case 15: return Of<I, T>();
    case 25: return Of<T>();
    case 16: return Of<I, F, F, F, S, F, F>();
    case 17: return Of<S, D>();
    case 24: return Of<T, T, S>();
    case 27: return Of<I, I>();
    case 29: case 31: case 32: case 33: case 37: return Of<I, I, I>();
    case 100: return Of<I, S*>();
    case 101: return Of<S*>();
    case 102: return Of<S, I, T, char*>();
    case 103: return Of<S, I, T, T, char*>();
    default: return Of<I>();
    }
}

uint32_t g_token[104];

void Register() {
    static bool done = false;
    if (done) return;
    done = true;
    for (uint16_t code = 1; code < 104; ++code)
        if (code <= 37 || code >= 100) g_token[code] = vn::TokenFor(code, ProcFor(code));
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
