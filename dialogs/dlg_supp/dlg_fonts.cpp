// Dialog fonts: on the NT family the script font of the UI language's character set,
// before it the given font or the settings' dialog font; each applied to a window and
// all its children without redrawing.
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/window.h"
#include "vx/fnt.h"
#include "vx/msg.h"

namespace {

namespace oc = os::controls;

bool ApplyToChild(os::window::HWND child, intptr_t font) {
    os::window::SendMessage(child, oc::WM_SETFONT, uintptr_t(font), 0);
    return true;
}

VXHANDLE CurrentFont(VXHANDLE window) { return VXHANDLE(os::window::SendMessage(window, oc::WM_GETFONT, 0, 0)); }

} // namespace

void dlg_ApplyFont(VXHANDLE window, VXHANDLE font) {
    if (!font) return;
    os::window::SendMessage(window, oc::WM_SETFONT, font, 0);
    os::window::EnumChildWindows(window, ApplyToChild, intptr_t(font));
}

void dlg_InitScriptDialogFont(uint32_t charset, VXHANDLE dialog, VXHANDLE font) {
    if (!font) {
        font = FNT_GetScriptDialogFont(charset);
        if (!font) font = FNT_CreateScriptDialogFont(charset, CurrentFont(dialog));
    }
    dlg_ApplyFont(dialog, font);
}

void dlg_InitDialogFont(VXHANDLE dialog, VXHANDLE font) {
    if (dlg_WidePlatform()) {
        dlg_InitScriptDialogFont(uint32_t(MSG_QueryCurrentLanguageInt(12)), dialog, 0);
        return;
    }
    if (!font) font = FNT_GetDialogFont();
    if (!font) font = FNT_CreateDialogFont(CurrentFont(dialog));
    dlg_ApplyFont(dialog, font);
}

DLG_ENTRY int32_t iDLG_InitDialogFont(VXHANDLE dialog, VXHANDLE font) {
    dlg_InitDialogFont(dialog, font);
    return 1;
}

DLG_ENTRY int32_t iDLG_InitScriptDialogFont(uint32_t charset, VXHANDLE dialog, VXHANDLE font) {
    dlg_InitScriptDialogFont(charset, dialog, font);
    return 1;
}

DLG_ENTRY int32_t iDLG_InitEditFont(int32_t slot, uint32_t charset, VXHANDLE window, VXHANDLE font, int32_t rebuild) {
    if (!font) {
        font = FNT_GetEditFont(slot, charset);
        if (!font) font = FNT_CreateEditFont(slot, charset, CurrentFont(window), rebuild);
    }
    dlg_ApplyFont(window, font);
    return 1;
}
