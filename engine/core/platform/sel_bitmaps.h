// Bitmaps inside the core: how a window record names its device context and window. The
// user-interface layer that owns the record installs the reader.
#pragma once

#include "vx/types.h"

namespace vx::bmap {

// False when the record names no window; a context of 0 means "take one from the window".
using GuiReader = bool (*)(const void* gui, VXHANDLE* deviceContext, VXHANDLE* window);
// Without a reader a record stands for the screen.
void SetGuiReader(GuiReader reader);

} // namespace vx::bmap
