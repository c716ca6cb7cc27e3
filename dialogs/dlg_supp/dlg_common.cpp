// What every dialog of the library shares: the running pattern of an entry, the start of a
// dialog (help id, font, centring, texts, configuration switches), the Help button, and the
// common message handler of the dialogs with size and resolution widgets.
#include "dlg_supp.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/msg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;
using vx::dlg::State;

// Starts modal dialogs by template name, dresses them on opening and handles the messages they
// have in common. dlg_RunDialog hands the caller's procedure to the template call; that procedure
// can use dlg_StartDialog for its set-up and offer messages to dlg_HelpMessage or
// dlg_CommonDialogMessage. The last two tell by their result whether the message was taken.
// dlg_CommonDialogMessage keeps its progress in the library-wide State(), and its stage argument
// separates reading the widgets (1) from acting on the dialog (2).
int32_t LowWord(VXWPARAM w) { return int32_t(w & 0xFFFF); }
int32_t HighWord(VXWPARAM w) { return int32_t((w >> 16) & 0xFFFF); }

} // namespace

// A null gui gives a dialog without an owner window. The result is whatever value the dialog was
// ended with, so -1 has to stay reserved for a template that could not be run.
VXLPARAM dlg_RunDialog(const void* gui, const char* name, DLG_PROC proc, VXLPARAM param, const char* file, int line) {
    VXHANDLE owner = gui ? static_cast<const COM_GUI*>(gui)->hwnd : 0;
    VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), name, owner, proc, param);
    if (r == -1) {
        MSG_DispError_Named(0, 0, vx::dlg::kMsgTemplateFailed, VXLPARAM(name), 0, file, line);
        return -1;
    }
    return r;
}

// Each field of start is optional: a zero id or null list skips its step. Both lists are pairs
// closed by a pair whose first number is 0, so a list without that closing pair would be read past
// its end.
void dlg_StartDialog(VXHANDLE dialog, const DLG_DialogStart& start) {
    using namespace vx::dlg;
    if (start.helpId) {
        COM_SetDialogId(start.helpId);
        if (!COM_HelpIDExists(start.helpId))
            if (ow::HWND help = ow::GetDlgItem(dialog, kIdHelp)) {
                ow::ShowWindow(help, ow::SW_HIDE);
                // Hiding alone is not enough, since a hidden button that is still enabled can
                // answer its keyboard shortcut.
                ow::EnableWindow(help, false);
            }
    }
    dlg_InitDialogFont(dialog, 0);
    COM_CenterWindow(dialog);
    if (start.titleMessage) dlg_SetWindowTextId(dialog, start.titleMessage);
    dlg_SetControlTextId(dialog, kIdOk, kMsgOk);
    dlg_SetControlTextId(dialog, kIdCancel, kMsgCancel);
    dlg_SetControlTextId(dialog, kIdHelp, kMsgHelp);
    if (start.labels)
        for (const int32_t(*l)[2] = start.labels; (*l)[0]; ++l) dlg_SetControlTextId(dialog, (*l)[0], (*l)[1]);
    // Pairs here run configuration option first, control second, the reverse of the labels list,
    // where the control comes first.
    if (start.options)
        for (const int32_t(*o)[2] = start.options; (*o)[0]; ++o)
            if (!CFG_UIconfigured((*o)[0])) dlg_DisableControl(dialog, (*o)[1]);
    // These two steps follow the options loop, so they find the controls already disabled by it.
    if (start.closeUp) dlg_CloseUpDisabled(dialog, start.closeUp);
    if (start.stack) dlg_StackEnabled(dialog, start.stack);
}

bool dlg_HelpMessage(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM) {
    using namespace vx::dlg;
    if (message == ow::WM_COMMAND && LowWord(wParam) == kIdHelp && HighWord(wParam) == oc::BN_CLICKED) {
        ow::PostMessage(COM_GetFrameWnd(), kHelpRequest, kHelpRequestDialog, 0);
        return true;
    }
    if (message == ow::WM_SETCURSOR && COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        // A dialog procedure's own return value only says that the message was handled; the answer
        // to WM_SETCURSOR travels in DWLP_MSGRESULT, and 1 there stops further cursor processing.
        ow::SetWindowLongPtr(dialog, od::DWLP_MSGRESULT, 1);
        return true;
    }
    return false;
}

int32_t dlg_CommonDialogMessage(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam,
                                const DLG_WidgetPair* widgets, int32_t stage) {
    vx::dlg::CommonState& s = State().common;
    const vx::dlg::WidgetOps& ops = State().widgets;
    // The state outlives the call, so the flag is cleared first; otherwise a message handled
    // earlier would make this one count as handled.
    s.handled = false;
    s.widgets = widgets;
    s.stage = stage;
    void* resolution = widgets ? widgets->resolution : nullptr;
    void* size = widgets ? widgets->size : nullptr;
    switch (message) {
    case ow::WM_SETCURSOR:
        if (COM_GetHelpMode() == 1) {
            COM_SetQueryCursor();
            s.handled = true;
        }
        break;
    case od::WM_INITDIALOG:
        if (stage != 2) break;
        COM_CenterWindow(dialog);
        dlg_InitDialogFont(dialog, 0);
        if (widgets) {
            if (resolution && ops.resolutionInit) ops.resolutionInit(dialog, resolution);
            if (size && ops.sizeInit) ops.sizeInit(dialog, size);
        }
        break;
    case ow::WM_COMMAND: {
        int32_t id = LowWord(wParam), code = HighWord(wParam);
        // Stage 1 only reads the widgets and leaves handled false, so the caller sees 0 and can
        // check the values before a stage 2 call closes the dialog.
        if (id == vx::dlg::kIdOk && stage == 1) {
            if (widgets) {
                if (size && ops.sizeRead) ops.sizeRead(dialog, size);
                if (resolution && ops.resolutionRead) ops.resolutionRead(dialog, resolution);
            }
        } else if (id == vx::dlg::kIdOk && stage == 2) {
            od::EndDialog(dialog, 1);
            s.handled = true;
        } else if (id == vx::dlg::kIdCancel && stage == 2) {
            od::EndDialog(dialog, 0);
            s.handled = true;
        } else if (stage == 2 && widgets) {
            // The resolution widget is asked first, and the size widget sees the command only if
            // the first one declines it.
            if (resolution && ops.resolutionCommand && ops.resolutionCommand(dialog, resolution, id, code, s.edited))
                s.handled = true;
            else if (size && ops.sizeCommand && ops.sizeCommand(dialog, size, id, code, s.edited))
                s.handled = true;
        }
        break;
    }
    case ow::WM_VSCROLL: {
        int32_t code = LowWord(wParam);
        // Codes 0 and 1 are the line-up and line-down requests. Others, such as the end-of-scroll
        // notice after a click, are dropped so that one click makes one step.
        if (stage != 2 || !widgets || (code != 0 && code != 1)) break;
        int32_t spin = ow::GetDlgCtrlID(ow::HWND(lParam));
        if (resolution && ops.resolutionSpin && ops.resolutionSpin(dialog, resolution, spin, code))
            s.handled = true;
        else if (size && ops.sizeSpin && ops.sizeSpin(dialog, size, spin, code))
            s.handled = true;
        break;
    }
    default: break;
    }
    return s.handled ? 1 : 0;
}
