// Outside text through the ANSI/wide conversions, the run splitter and the code-page choice.
#include "vx/sel_cp.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t kPages[] = {42, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1361};
    if (size < 2) return 0;
    uint32_t cp = kPages[data[0] % (sizeof kPages / sizeof kPages[0])];
    // Room is 0 to 39, and each output buffer holds one element more, so its data pointer is
    // usable even when room is 0.
    int32_t room = data[1] % 40;
    std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<VXWCHAR> wide(room + 1, 0xAAAA);
    SEL_ToWideString(cp, bytes.c_str(), static_cast<int32_t>(bytes.size()), wide.data(), room);
    std::vector<char> ansi(room + 1, 'X');
    // The same bytes are taken again as 16-bit units and an odd last byte is dropped: a 7-byte
    // input leaves 5 bytes, giving 2 units. The copy avoids a misaligned read.
    std::u16string units((size - 2) / 2, u'\0');
    if (!units.empty()) memcpy(units.data(), data + 2, units.size() * 2);
    SEL_ToAnsiString(cp, units.c_str(), static_cast<int32_t>(units.size()), ansi.data(), room);
    // Two NULs close the string table after its last entry. They are added only now, so the first
    // conversion's length does not count them.
    bytes.push_back('\0');
    bytes.push_back('\0');
    std::vector<VXWCHAR> list(room + 1);
    SEL_ToWideStringTable(cp, bytes.c_str(), list.data(), room);
    if (UNICODE_CodepageMultiString* runs = UNICODE_StringToCodepageMultiString(units.c_str(), 0))
        UNICODE_FreeCodepageMultiString(runs);
    (void)UNICODE_StringDetermineCodepage(units.data(), static_cast<int32_t>(units.size()), cp);
    return 0;
}
