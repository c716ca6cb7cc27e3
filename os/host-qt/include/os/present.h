// A presenter for the os/ windows on a real display (Qt 6). Every visible top-level window
// becomes a window of the display that shows its surface in place; the display's input
// reaches the windows through os::window::input, so the layer keeps every state and the
// headless tests stay the authority. Optional: a build without Qt has no presenter.
#pragma once

#include <cstdint>

#include "os/os.h"

namespace os::present {

// Whether a display can be opened: an X display whose server answers, a Wayland socket,
// or a platform named in QT_QPA_PLATFORM.
bool DisplayAvailable();

// Opens the display before any window shows (false without one): from then on message
// boxes and dialogs are shown and wait for the user, those of a program's start-up too, and
// a termination signal answers them as closed. Run prepares when this was not called.
bool Prepare();
// Closes a prepared display that no Run closed (a program that ends without its loop);
// nothing when none is open. The display must close before the program's statics go.
void Close();

// Shows the windows and runs the message loop (os::clock on the wall clock) until `done`
// answers true after a round of messages. A termination signal closes every top-level
// window (WM_CLOSE) so the program still ends in order. 0, or 1 when no display opened.
// The display closes when the loop ends.
using DoneProc = bool (*)(intptr_t param);
int Run(DoneProc done, intptr_t param);

} // namespace os::present
