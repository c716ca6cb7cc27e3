// The layers window's list lines and label, and its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vx/obj.h"
#include "vx/types.h"

namespace vx::views {

// One line of the list: a layer (kind 0) or a sub-layer (kind 1) of its owner layer.
struct LayerLine {
    OBJ_Object* object;
    OBJ_Object* owner;
    int32_t kind;
    bool expanded;
};

constexpr size_t kLabelLimit = 89;
// The label of a line: "-" or "+" before a layer with sub-layers (expanded or not), " " before
// any other layer, four spaces before a sub-layer; each '&' doubled; at most 89 characters.
std::string LayerLabel(const char* name, int32_t kind, bool hasSubLayers, bool expanded);
// Takes out of a layers popup menu what the selected lines do not allow (the first line is
// selected when none is); a popup first in the menu stays, without a label, only while it
// holds a command the document window allows, and popups left empty go.
void TrimLayersPopup(VXHANDLE menu);

} // namespace vx::views

VX_BEGIN_DECLS
VX_EXPORT uint32_t VIW_RegisterLayersWnd(void);
VX_EXPORT int32_t VIW_LayersWin(void);
// The core library's module handle, for hosts that load its dialogs.
VX_EXPORT VXHANDLE VIW_GetInstance(void);
VX_EXPORT void VIW_UpdateLayersWin(OBJ_Object* docwin, OBJ_Object* page);
VX_EXPORT int32_t VIW_InvalidateLayersWin(OBJ_Object* document, OBJ_Object* page, int32_t flag);
VX_END_DECLS
