// The clipboard read behind a paste and the clipboard layer it leaves.
#pragma once

#include <cstdint>
#include <vector>

#include "edt_tools.h"

VX_BEGIN_DECLS
// Non-zero when a clipboard layer was built for the window; 0 (error 817 shown) otherwise.
VX_EXPORT int32_t iEDT_GetClipboardData(OBJ_Object* docwin);
VX_END_DECLS

namespace vx::edt {
// A window's clipboard layer as its build area keeps it: what was read (as layer property
// 132 records it), the raster's size and resolution and the pasted rectangle in the layer's
// extended work coordinates.
struct ClipLayer {
    int32_t kind = 0;
    OBJ_Object* layer = nullptr;
    int32_t size[2] = {0, 0};
    int32_t res[2] = {200, 200};
    EEL_MER rect{};
};
bool FindClipLayer(OBJ_Object* docwin, ClipLayer* out);
// Whether a clipboard layer's kind is our element format's (its elements read as a layer).
bool IsElementKind(int32_t kind);
// The clipboard layer's own map (element map and component at the raster's); the caller
// frees it with MPL_FreeMap.
MPL_Map* ClipLayerMap(const ClipLayer& cl);
void DestroyClipLayer(OBJ_Object* docwin);
// Replaces the window's clipboard layer by one built from a block of the kind read; 0, or
// kBadBlock (no layer left) for a block that does not read.
int32_t BuildClipLayer(OBJ_Object* docwin, int32_t kind, const std::vector<uint8_t>& bytes);
int32_t GetClipboardData(OBJ_Object* docwin);
// Fills the paste tool's steps of the tool table.
void InstallPasteTool();
} // namespace vx::edt
