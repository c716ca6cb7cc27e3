// The options library's module state.
#pragma once

#include <map>
#include <string>

#include "opt_page.h"

namespace vx::cdl {

struct LibraryState {
    std::map<std::string, PageFactory> pageClasses;
    std::map<os::window::HWND, COptionsDlg*> dialogs;   // the run-time class check of a parent
    bool snapTooltip = false;   // the snap dialog's tooltip flag, which no settings key holds
};
LibraryState& State();

} // namespace vx::cdl
