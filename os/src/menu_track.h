// The popup menu tracked on a display (menu_track.cpp), for TrackPopupMenu.
#pragma once

#include <cstdint>
#include <functional>

#include "os/menu.h"

namespace os::menu::detail {

// The presenter's turn, as SetPopupPresenter gives it; empty: headless.
void SetTurn(std::function<bool(Handle popup)> turn);
// Whether a menu is to be shown (a presenter is set and no menu is being tracked).
bool Presenting();
// Shows the menu at the screen point and gives the command chosen, 0 when dismissed.
uint32_t Track(HMENU menu, int32_t x, int32_t y, Handle owner);

} // namespace os::menu::detail
