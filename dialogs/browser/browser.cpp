// The folder browser: the desktop's folder dialog, whose choice must be a folder or one
// the user agrees to create; the dialog stays until it is or the user cancels.
#include "browser.h"

#include <cstring>
#include <string>

#include "opendlg.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/path.h"
#include "os/window.h"
#include "vx/flr.h"
#include "vx/msg.h"

namespace {

namespace od = os::dialog;

enum : int32_t { kHelpId = 1248, kTitle = 3003, kAskCreate = 3407, kCannotCreate = 3408, kCreateRoutine = 34051 };
constexpr uint32_t kYesNo = 128;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

} // namespace

int32_t dlg_CreateFolder(const char* path) {
    if (!path || !path[0]) return 0;
    // Each folder from the left, errors left to the final test; no shell ever sees the path.
    const std::string p = path;
    for (size_t i = 1; i < p.size(); ++i)
        if (IsSeparator(p[i])) os::path::MakeDirectories(p.substr(0, i));
    os::path::MakeDirectories(p);
    if (FLR_IsDir(path)) return 1;
    MSG_DispError_Named(kCreateRoutine, 0, MSGID(kCannotCreate), VXLPARAM(path), 0, __FILE__, __LINE__);
    return 0;
}

int32_t dlg_CheckFolder(VXHANDLE dialog, int32_t edit, char* path) {
    if (!path) return 0;
    size_t cut = 0;
    bool afterCut = false;
    for (size_t i = 0; path[i]; ++i)
        if (IsSeparator(path[i])) cut = i, afterCut = true;
    const char* last = afterCut ? path + cut + 1 : path;
    if (strpbrk(last, "*?")) {
        if (afterCut) path[cut == 0 ? 1 : cut] = 0;
        else path[0] = 0;
    }
    if (path[0] && FLR_IsDir(path)) return 1;
    if (path[0] && MSG_DispInfo(MSGID(kAskCreate), kYesNo, VXLPARAM(path), 0) == MSG_RESULT_YES) return dlg_CreateFolder(path);
    if (dialog && edit) {
        const os::window::HWND control = os::window::GetDlgItem(os::window::HWND(dialog), edit);
        if (control) {
            os::window::SetFocus(control);
            os::window::SendMessage(control, os::controls::EM_SETSEL, 0, -1);
        }
    }
    return 0;
}

int32_t iDLG_PathBrowserDialog(const COM_GUI* gui, char* path) {
    if (!path) return -2;
    const std::string start(path, strnlen(path, kBrowserPath - 1));
    const std::string title = dlg_MessageText(kTitle, 49);
    const int32_t previous = COM_GetDialogId();
    COM_SetDialogId(kHelpId);
    int32_t result = -2;
    // A choice that is refused keeps the browser open: it is shown again.
    for (int shown = 0; shown < 64; ++shown) {
        std::string chosen = od::BrowseForFolder(gui ? os::window::HWND(gui->hwnd) : 0, title, start);
        if (chosen.empty()) break;
        char folder[FLR_FULLNAME_SIZE];
        if (chosen.size() >= sizeof folder) continue;
        memcpy(folder, chosen.c_str(), chosen.size() + 1);
        if (!dlg_CheckFolder(0, 0, folder)) continue;
        const size_t n = strlen(folder);
        if (n == 0 || n >= kBrowserPath) continue;   // refused, never cut into another path
        memcpy(path, folder, n + 1);
        result = 0;
        break;
    }
    COM_SetDialogId(previous);
    return result;
}
