// The file dialogs on the display while presenting.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "os/dialog.h"

class QWindow;

namespace os::present::detail {

// Shows an open, save or folder dialog (a request without a name buffer) on the display,
// modal over its owner's window, and gives its answer.
bool PresentFileDialog(const os::dialog::OpenFileName& request, bool save, os::dialog::FileAnswer* out);

// The caller's filter list as pairs of name and patterns, and one pair as the display's
// dialog names a filter ("TIFF (*.tif *.tiff)").
std::vector<std::pair<std::string, std::string>> FilterPairs(const char* list);
std::string NameFilter(const std::string& name, const std::string& patterns);

// The display window that shows an os/ window's top-level window; none when not shown.
QWindow* DisplayWindowOf(os::window::HWND window);
// The display windows follow the os/ windows now (a box that just ended goes), as at the
// end of every round.
void SyncDisplay();
// After a dialog of the display's own: the layer lets go of the keys whose releases the
// dialog took, and holds the modifiers the keyboard holds.
void ReleaseWithheldKeys();
// One turn while a dialog of the display's own runs: the layer's messages, the display's
// events and the caller's call after each round, as a modal dialog of the layer has them.
void ForeignDialogTurn();

} // namespace os::present::detail
