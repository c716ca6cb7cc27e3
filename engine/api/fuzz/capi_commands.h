// The commands the call block targets may name, shared by the transports' targets.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace capifuzz {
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

// The block's name field (at 20, 40 bytes) for the command the byte picks; from 0xF0 up a
// name that starts no command (the lookup and its traces), never one outside the list.
inline void NameBlock(std::vector<uint8_t>& block, uint8_t pick) {
    if (block.size() < 60) block.resize(60, 0);
    if (pick < 0xF0) {
        std::memset(&block[20], 0, 40);
        std::memcpy(&block[20], kNames[pick % kCount], std::strlen(kNames[pick % kCount]));
    } else {
        std::memcpy(&block[20], "Zz", 2);
    }
}
}  // namespace capifuzz
