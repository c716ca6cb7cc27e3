// Call blocks from outside bytes, through the COM transport (in place): any size word, any
// name, texts to the end; the command may only touch the block's own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vx/api_capi.h"

namespace {
// Commands whose handlers read texts, counts, lists and records of the block without a
// document or a file: the rest may write files, print or reach the network on a named path.
const char* const kNames[] = {"GetVXVersion", "GetFileTypeName", "GetPageIDs", "GetDocObjectData", "GetAPIData",
                              "EnableDragDrop", "MoveVXWindow", "GetLayerIDs", "GetLayerInfo", "GetUserAttribute",
                              "SetUserAttribute", "GetHotspotBLOB", "PlaceHotspotBLOB", "GetVectorObjectDescription",
                              "PlaceVectorObject", "SetButtonBarDefinition", "GetStampFont", "GetStampString",
                              "TextSearch", "TextReplace", "UnitConversion", "GetPrintOptions", "GetObjectAttribute",
                              "GetSystemToolAttribute", "SetHotspotData", "SetHotspotID", "GetDocumentWindows",
                              "GetLanguageString", "GetAvailableLanguages", "GetMaskTableLabel", "GetRasterTile",
                              "GetMenuDefinition", "GetPropertyString", "SetPropertyString", "SetLayerRGBColor",
                              "NewPage"};
constexpr size_t kCount = sizeof kNames / sizeof kNames[0];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 70000) return 0;
    std::vector<uint8_t> block(data + 1, data + size);
    if (block.size() < 8) block.resize(8, 0);
    // The first byte picks the command, the rest is the block; a name the input brings is kept only when it names
    // no command at all (the lookup and its traces), never one outside the list.
    const uint8_t pick = data[0];
    if (block.size() < 60) block.resize(60, 0);
    if (pick < 0xF0) {
        memset(&block[20], 0, 40);
        memcpy(&block[20], kNames[pick % kCount], strlen(kNames[pick % kCount]));
    } else {
        memcpy(&block[20], "Zz", 2);   // no command starts so
    }
    // The size word may claim more than the bytes: the copy is limited by the word, so keep
    // the buffer as large as any accepted claim within this input.
    uint32_t claimed = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    if (claimed > block.size() && claimed <= 70000) block.resize(claimed, 0);
    // A COM array holds what its size word says; claims past 16 MB are refused unread.
    if (claimed > block.size() && claimed <= (16u << 20)) {
        const uint32_t held = uint32_t(block.size());
        for (int i = 0; i < 4; ++i) block[4 + size_t(i)] = uint8_t(held >> (8 * i));
    }
    API_OleDispatch(block.data());
    return 0;
}
