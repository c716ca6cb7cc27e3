// The block data scans of user attributes over fuzz texts: the data and an attribute id from
// the input, results into small and large buffers; and the replacement of a text search.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vx/impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string id = cut == std::string::npos ? std::string() : input.substr(0, cut);
    const std::string body = cut == std::string::npos ? input : input.substr(cut + 1);
    for (size_t room : {size_t(1), size_t(7), size_t(1024), body.size() + 1}) {
        std::vector<char> out(room);
        if (API_BlockNamesFromData(body.c_str(), out.data(), room) >= room) __builtin_trap();
        char tag[64];
        API_BlockAttributeTag(id.c_str(), tag, sizeof tag);
        if (API_BlockAttributeFromData(body.c_str(), tag, out.data(), room) >= room) __builtin_trap();
        if (strlen(out.data()) >= room) __builtin_trap();
        API_ReplaceAll(body.c_str(), id.c_str(), "xy", out.data(), room);
        if (strlen(out.data()) >= room) __builtin_trap();
    }
    return 0;
}
