// The file dialogs on the display while presenting.
#pragma once

#include "os/dialog.h"

namespace os::present::detail {

// Shows an open or save dialog on the display and gives its answer; false when none could
// be made (the headless answers are taken then).
bool PresentFileDialog(const os::dialog::OpenFileName& request, bool save, os::dialog::FileAnswer* out);

} // namespace os::present::detail
