// Internal side of the progress box.
#pragma once

namespace vx::update {

// The user presses Cancel on the box (a host's dialog, or a test).
void PressCancel();

} // namespace vx::update
