// Undo, redo and the status line of the edit tools.
#pragma once

#include <cstdint>

#include "vx/com.h"
#include "vx/obj.h"
#include "vx/types.h"

VX_BEGIN_DECLS
VX_EXPORT int32_t iEDT_Undo(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer);
VX_EXPORT int32_t iEDT_Redo(OBJ_Object* docwin, OBJ_Object* layer);
VX_EXPORT int32_t iEDT_SetStatusMsg(const COM_GUI* gui);
VX_END_DECLS

namespace vx::edt {
// Empties the layer's undo and redo lists (for an action that cannot be undone).
void FlushUndoRedo(OBJ_Object* layer);
// The status line's message id for the window's current tool; 61440 carries the symbol's
// file name after 853.
int32_t StatusMessage(OBJ_Object* docwin, bool* withSymbolName);
} // namespace vx::edt
