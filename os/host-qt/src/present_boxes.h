// Message boxes on the display while presenting.
#pragma once

#include <cstdint>
#include <vector>

#include "os/dialog.h"

namespace os::present::detail {

// Whether a termination signal came: boxes then answer as closed without showing.
bool Ending();

// The answer of a box closed without a button: Escape's, else No, Abort or the first button
// (never a Yes nobody gave).
int ClosedAnswer(const std::vector<int>& buttons);

// Shows the box as a modal dialog of its owner (else of the active window) and gives the
// button pressed; the default button when no dialog could be made.
int PresentMessageBox(const os::dialog::Box& box);

// The buttons of a box's flags, in their order, and the dialog template that shows the box
// with them (for the tests).
std::vector<int> BoxButtons(uint32_t flags);
std::vector<uint8_t> BoxTemplate(const os::dialog::Box& box, const std::vector<int>& buttons, int defButton);

} // namespace os::present::detail
