// The text entry dialog: the text of an element typed or edited in the record's character
// set, a Paste button that follows the clipboard, and a window that keeps its place.
#include <cstdio>
#include <cstring>

#include "dlg_supp.h"
#include "os/clipboard.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"


namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

enum : int32_t { kEdit = 5100, kPaste = 5105, kMsgPaste = 121, kMsgLogMaxText = 813, kMsgWarnMaxText = 814 };

struct TextEntryState {
    DLG_TextEntryInfo* info = nullptr;
    bool initialised = false;
    bool selectedOnce = false;
    bool changed = false;
    int32_t bidi = -1;   // WIN_InBidi's answer, asked once
} g_text;

int32_t* StoredRect() {
    auto* w = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    return w ? w->singleLineEditRect : nullptr;
}

void FollowClipboard(VXHANDLE d) {
    if (ow::HWND paste = ow::GetDlgItem(d, kPaste))
        ow::EnableWindow(paste, os::clipboard::IsClipboardFormatAvailable(os::clipboard::CF_TEXT));
}

// Constraints of the rectangle fitting: the window's present size, fixed; centred.
void Fixed(VXHANDLE d, int32_t c[5]) {
    ow::Rect r;
    ow::GetWindowRect(d, &r);
    c[0] = c[1] = r.right - r.left;
    c[2] = c[3] = r.bottom - r.top;
    c[4] = 9;
}

void Place(VXHANDLE d) {
    int32_t rect[4] = {};
    if (const int32_t* s = StoredRect()) memcpy(rect, s, sizeof rect);
    int32_t c[5];
    Fixed(d, c);
    const int32_t width = c[0], height = c[2];
    ISL_CheckWinCoords(rect, c);
    // Only the place is taken: the size stays the template's.
    ow::MoveWindow(d, rect[0], rect[2], width, height, false);
}

void KeepPlace(VXHANDLE d) {
    ow::Rect r;
    ow::GetWindowRect(d, &r);
    int32_t rect[4] = {r.left, r.right, r.top, r.bottom};
    int32_t c[5];
    Fixed(d, c);
    ISL_CheckWinCoords(rect, c);
    auto* w = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    if (!w) return;
    if (memcmp(rect, w->singleLineEditRect, sizeof rect) == 0) return;
    CFG_InitialWindowSettings copy = *w;
    memcpy(copy.singleLineEditRect, rect, sizeof rect);
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
}

uint32_t Charset() { return g_text.info ? uint32_t(g_text.info->charset) & 0xFF : 0; }

void Init(VXHANDLE d, DLG_TextEntryInfo* info) {
    g_text.initialised = g_text.selectedOnce = g_text.changed = false;
    g_text.info = info;
    ow::HWND edit = ow::GetDlgItem(d, kEdit);
    const bool showOnly = info->mode == 5;
    if (!(info->flags & 1) && !showOnly && edit)
        ow::SetWindowLongPtr(edit, ow::GWL_STYLE, ow::GetWindowLongPtr(edit, ow::GWL_STYLE) | oc::ES_WANTRETURN);
    dlg_InitDialogFont(d, 0);
    dlg_SetWindowTextId(d, info->title);
    dlg_SetControlTextId(d, vx::dlg::kIdOk, vx::dlg::kMsgOk);
    dlg_SetControlTextId(d, vx::dlg::kIdCancel, vx::dlg::kMsgCancel);
    dlg_SetControlTextId(d, vx::dlg::kIdHelp, vx::dlg::kMsgHelp);
    dlg_SetControlTextId(d, kPaste, kMsgPaste);
    iDLG_InitEditFont(0, Charset(), edit, 0, 0);
    dlg_SetDlgItemTextInCharset(Charset(), d, kEdit, info->text ? info->text : "");
    dlg_SendDlgItemMessageUI(d, kEdit, oc::EM_LIMITTEXT, VXWPARAM(info->limit > 0 ? info->limit : 0), 0);
    if (showOnly) {
        for (int32_t id : {int32_t(vx::dlg::kIdCancel), int32_t(kPaste)})
            if (ow::HWND h = ow::GetDlgItem(d, id)) ow::ShowWindow(h, ow::SW_HIDE);
        dlg_SendDlgItemMessageUI(d, kEdit, oc::EM_SETREADONLY, 1, 0);
    } else {
        FollowClipboard(d);
    }
    g_text.initialised = true;
    const int32_t help = info->mode == 1 ? 1142 : info->mode == 4 ? 1147 : 1141;
    COM_SetDialogId(help);
    if (!COM_HelpIDExists(help))
        if (ow::HWND h = ow::GetDlgItem(d, vx::dlg::kIdHelp)) {
            ow::ShowWindow(h, ow::SW_HIDE);
            ow::EnableWindow(h, false);
        }
    Place(d);
}

} // namespace

VXLPARAM DLG_TextEntryProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (g_text.initialised && g_text.info && g_text.info->mode != 5) FollowClipboard(d);
    switch (m) {
    case od::WM_INITDIALOG:
        if (!lp) return 1;
        Init(d, reinterpret_cast<DLG_TextEntryInfo*>(lp));
        return 1;
    case ow::WM_COMMAND: {
        const int32_t id = int32_t(wp & 0xFFFF), code = int32_t((wp >> 16) & 0xFFFF);
        DLG_TextEntryInfo* info = g_text.info;
        if (!info) return 1;
        switch (id) {
        case vx::dlg::kIdOk: {
            g_text.initialised = false;
            int32_t r = 0;
            if (info->text) {
                dlg_GetDlgItemTextInCharset(Charset(), d, kEdit, info->text, DLG_TEXT_ENTRY_SIZE);
                info->text[DLG_TEXT_ENTRY_SIZE - 1] = 0;
                r = info->text[0] ? 2 : 0;
            }
            od::EndDialog(d, r | (g_text.changed ? 1 : 0));
            break;
        }
        case vx::dlg::kIdCancel:
            g_text.initialised = false;
            if (info->mode != 5 && info->text) info->text[0] = 0;
            od::EndDialog(d, 4);
            break;
        case vx::dlg::kIdHelp:
            ow::PostMessage(COM_GetFrameWnd(), vx::dlg::kHelpRequest, vx::dlg::kHelpRequestDialog, 0);
            break;
        case kEdit:
            if (code == oc::EN_SETFOCUS && !g_text.selectedOnce) {
                dlg_SendMessageUI(VXHANDLE(ow::GetDlgItem(d, kEdit)), oc::EM_SETSEL, 0, -1);
                g_text.selectedOnce = true;
            } else if (code == oc::EN_CHANGE) {
                g_text.changed = true;
            } else if (code == oc::EN_MAXTEXT) {
                MSG_LogMsg_Named(-1, kMsgLogMaxText, 0, 0, __FILE__, __LINE__);
                MSG_DispWarning_Named(-1, kMsgWarnMaxText, kMsgWarnMaxText, 0, 0, __FILE__, __LINE__);
            }
            break;
        case kPaste:
            if (os::clipboard::IsClipboardFormatAvailable(os::clipboard::CF_TEXT))
                dlg_SendMessageUI(VXHANDLE(ow::GetDlgItem(d, kEdit)), ow::WM_PASTE, 0, 0);
            break;
        default: break;
        }
        return 1;
    }
    case ow::WM_DESTROY:
        KeepPlace(d);
        return 0;
    default: return 0;
    }
}

int32_t iDLG_AcquireText(COM_GUI* gui, DLG_TextEntryInfo* info) {
    if (!info) return -1;
    char name[32];
    snprintf(name, sizeof name, "%s", (info->flags & 1) ? "DLG_TEXTENTRY_SINGLELINE" : "DLG_TEXTENTRY");
    VXHANDLE owner = gui ? gui->hwnd : 0;
    if (g_text.bidi < 0) g_text.bidi = WIN_InBidi() ? 1 : 0;
    if (g_text.bidi && (info->flags & 4)) {
        int32_t r = WIN_BidiDialogBoxParam(name, owner, DLG_TextEntryProc, VXLPARAM(info));
        return int32_t(int16_t(r & 0xFFFF));
    }
    return int32_t(dlg_DialogBoxParamUI(dlg_GetInstance(), name, owner, DLG_TextEntryProc, VXLPARAM(info)));
}
