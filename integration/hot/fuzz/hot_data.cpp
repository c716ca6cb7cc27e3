// The hotspot library's data text from arbitrary bytes: option lists of any shape, "..."
// expansions past the block. Nothing may be read or written past either block.
#include <cstdint>
#include <string>

extern "C" int32_t iHOT_SendHotspotData(void*, const char* data);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    iHOT_SendHotspotData(nullptr, text.c_str());
    return 0;
}
