// The language's version format and arbitrary texts through the support routines: the line
// never grows past 399 characters and takes only plain string conversions; conversions of
// any bytes into the fixed fields never write past them.
#include <cstdint>
#include <cstring>
#include <string>

#include "ctl_about.h"
#include "ctl_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t cut = text.find('\0');
    std::string format = text.substr(0, cut), name = cut == std::string::npos ? "" : text.substr(cut + 1, 9);
    std::string line = vx::ctl::FormatAboutVersion(format, name);
    if (line.size() > 399) __builtin_trap();
    std::u16string wide = vx::ctl::ToWide(format.c_str());
    char field[16];
    std::memset(field, 0x55, sizeof field);
    int32_t r = vx::ctl::ToNarrowField(wide.c_str(), field, 8);
    if (field[8] != 0x55 || (r == 0 && std::strlen(field) > 7)) __builtin_trap();
    vx::ctl::ToNarrowFileNameField(wide.c_str(), field, 8);
    if (field[8] != 0x55) __builtin_trap();
    return 0;
}
