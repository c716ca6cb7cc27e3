// The shown windows' texts for tests on a display.
#pragma once

namespace os::present::detail {

// When VX_WINDOW_LIST names a file (a full path), the texts of every shown top-level os/
// window and of its shown children, with the items of lists, combo boxes, tabs, trees and
// list views, replace that file whenever they changed (at most a few times a second). A
// line is a window ("<class> <control id> <left> <top> <width> <height> \"<text>\"", its
// place on the screen, " disabled" after one that is, " focus" after the one that has the
// focus) or an item ("item", "tab", "node", "column" or "row", a place, 0 but for tabs and
// a list box's items, and its text), indented two blanks a level.
void WriteWindowList();

} // namespace os::present::detail
