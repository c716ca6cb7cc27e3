// Paths of any content through the region file lookup's directory scan and the caption
// builder: results stay within the input and the caption within its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "views/viw/viw_roi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4000) return 0;
    const std::string path(reinterpret_cast<const char*>(data), size);
    std::string region;
    if (vx::views::RoiRegionFolder(path, &region)) {
        // The result is the input with "thumbnail" replaced once: six bytes longer.
        if (region.size() != path.size() + 6 || region.find("complete_bitmap") == std::string::npos) __builtin_trap();
    }
    const size_t cut = size / 2;
    const std::string caption = vx::views::RoiCaption(path.substr(0, cut), path.substr(cut));
    if (caption.size() >= vx::views::kRoiCaptionSize) __builtin_trap();
    vx::views::roi_SetDetailCaption(path.c_str());
    if (strlen(vx::views::roi_GetDetailCaption()) >= vx::views::kRoiCaptionSize) __builtin_trap();
    vx::views::roi_SetDetailCaption(nullptr);
    return 0;
}
