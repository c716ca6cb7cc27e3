// The messages the layer answers itself for a published window, before its procedure sees
// anything: its client size, and a picture another process mirrors into it.
#pragma once

#include <cstdint>
#include <string>

#include "os/window.h"

namespace os::ipc::detail {

// True when `name` is one of them; `answer` is what a sent one returns.
bool ServeBuiltIn(const std::string& name, window::HWND local, uint64_t wParam, int64_t lParam, intptr_t* answer);

} // namespace os::ipc::detail
