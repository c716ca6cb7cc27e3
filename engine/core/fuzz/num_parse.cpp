// Number texts from outside: the plain and the user-convention parsers, and formatting
// of whatever value they give.
#include "vx/sel_num.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    double d = 0;
    SEL_OS_atof(s, &d);
    (void)SEL_OS_atol(s);
    (void)SEL_OS_atoi_intl(s);
    double e = 0;
    (void)SEL_OS_atof_intl(s, &e);
    char out[96];
    int32_t decimals = size ? static_cast<int8_t>(data[0]) : 2;
    SEL_OS_ftoa_intl(out, sizeof out, d, decimals);
    SEL_OS_ftoa(out, sizeof out, e, -decimals);
    SEL_OS_ftoa_floating(out, 12, d, decimals ? decimals : 1);
    (void)SEL_OS_memmem(data, static_cast<int32_t>(size), "\x00\x01", 2);
    return 0;
}
