// Property sheets: a dialog holding a tab strip, one page per tab and the OK, Cancel, Apply
// and Help buttons (and an extra button of the caller's). Pages are child dialogs made from
// their numbered or named templates when they are first shown; they hear the platform's
// PSN_ notifications as WM_NOTIFY (lParam a PshNotify) and answer through DWLP_MSGRESULT.
// A modal sheet answers as a class library's DoModal does: IDOK, IDCANCEL or the extra
// button's id. Headless, the answer script of the sheet's name drives it: Page() picks a tab
// as a click would, and the steps after it find their controls on the shown page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "os/dialog.h"
#include "os/export.h"
#include "os/os.h"
#include "os/window.h"

OS_API_BEGIN
namespace os::propsheet {

using os::window::HWND;

// The platform's numbers.
inline constexpr uint32_t PSP_DEFAULT = 0x0, PSP_USETITLE = 0x8, PSP_HASHELP = 0x20,
    PSH_DEFAULT = 0x0, PSH_NOAPPLYNOW = 0x80, PSH_HASHELP = 0x200;
enum : int32_t {
    PSN_SETACTIVE = -200, PSN_KILLACTIVE = -201, PSN_APPLY = -202, PSN_RESET = -203, PSN_HELP = -205,
    PSN_QUERYCANCEL = -209,
};
enum : intptr_t { PSNRET_NOERROR = 0, PSNRET_INVALID = 1, PSNRET_INVALID_NOCHANGEPAGE = 2 };
inline constexpr uint32_t PSM_SETCURSEL = 0x0465, PSM_CHANGED = 0x0468, PSM_CANCELTOCLOSE = 0x046B,
    PSM_UNCHANGED = 0x046D, PSM_APPLY = 0x046E, PSM_SETTITLE = 0x046F, PSM_PRESSBUTTON = 0x0471,
    PSM_GETTABCONTROL = 0x0474, PSM_GETCURRENTPAGEHWND = 0x0476;
enum : uint32_t { PSBTN_OK = 3, PSBTN_APPLYNOW = 4, PSBTN_CANCEL = 5, PSBTN_HELP = 6 };
// The sheet's own controls.
enum : int32_t { IDC_TABCONTROL = 0x3020, IDC_APPLYNOW = 0x3021 };

// PSN_ notifications carry this; lParam is 1 for PSN_APPLY of OK, 0 for Apply.
struct PshNotify {
    os::window::NmHdr hdr;
    intptr_t lParam = 0;
};

// A page; WM_INITDIALOG of its procedure gets a pointer to the sheet's copy of it.
struct Page {
    uint32_t flags = PSP_DEFAULT;
    Handle instance = 0;
    std::string templateName;   // a module's RT_DIALOG resource ("#309" by number)
    os::dialog::DlgProc proc = nullptr;
    intptr_t param = 0;
    std::string title;          // the tab's label with PSP_USETITLE, else the template's caption
};

struct Header {
    uint32_t flags = PSH_DEFAULT;
    HWND owner = 0;
    std::string caption;
    std::string name;           // the sheet's name in the answer script and journal; empty: caption
    std::vector<Page> pages;
    uint32_t startPage = 0;
    // An extra push button left of OK (id 0: none): it applies the pages as OK does and
    // ends the sheet with its id.
    int32_t extraId = 0;
    std::string extraText;
    // More push buttons on the row, left of OK (after the extra one): their commands reach
    // the hook only.
    std::vector<std::pair<int32_t, std::string>> commandButtons;
    // Sees every message of the sheet before the sheet does (true: handled).
    os::dialog::DlgProc hook = nullptr;
};

// Modal: IDOK, IDCANCEL, the extra button's id, or -1 when a page template is missing.
intptr_t PropertySheet(const Header& header);

// What the sheet window knows: its pages' windows (0 until made) and the current page.
HWND PageWindow(HWND sheet, uint32_t index);
int32_t CurrentPage(HWND sheet);

} // namespace os::propsheet
OS_API_END
