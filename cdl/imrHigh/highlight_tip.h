// The entity highlight tip: a CAD entity's kind and text as a tool tip over its highlight
// element's area in a document window.
#pragma once

#include <string>

#include "os/window.h"
#include "vx/com.h"
#include "vx/eel.h"

namespace vx::cdl {

// The tip text of an entity kind and its text (8-bit, as the element holds it).
std::string HighlightTipText(uint32_t kind, const char* text);
// The process's one tip window, 0 before the first call (tests).
os::window::HWND HighlightTipWindow();
// Tests: forget the tip (its owner has gone).
void ForgetHighlightTip();

} // namespace vx::cdl

extern "C" int32_t iCDL_Highlight(COM_GUI* gui, EEL_OBJECT* element);
