// Bytes of any code page, decoded and encoded back, with lengths chosen by the input.
#include "os/text.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t kPages[] = {932, 936, 949, 950, 1361, 1252, 1255, 1258, 874, 42, 65001};
    if (size < 2) return 0;
    uint32_t cp = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
    int room = data[1];
    const char* src = reinterpret_cast<const char*>(data + 2);
    int len = static_cast<int>(size - 2);
    std::vector<char16_t> wide(room + 1);
    int n = os::text::MultiByteToWideChar(cp, src, len, wide.data(), room);
    if (n < 0 || (room > 0 && n > room)) __builtin_trap();   // room 0 only counts
    int need = os::text::MultiByteToWideChar(cp, src, len, nullptr, 0);
    std::vector<char16_t> all(need + 1);
    os::text::MultiByteToWideChar(cp, src, len, all.data(), need);
    std::vector<char> back(room + 1);
    int m = os::text::WideCharToMultiByte(cp, all.data(), need, back.data(), room, nullptr, nullptr);
    if (m < 0 || (room > 0 && m > room)) __builtin_trap();
    // UTF-16 straight from the input, with lone surrogates and all.
    std::u16string units(len / 2, u'\0');
    if (!units.empty()) memcpy(units.data(), src, units.size() * 2);
    (void)os::text::FromUtf16(cp, units);
    (void)os::text::Utf16ToUtf8(units);
    return 0;
}
