// The legal notices box: the notices of the engine and of what it contains, and the
// installed language files, in a read-only edit.
#include <cstring>
#include <string>

#include "dlg_supp.h"
#include "info_boxes.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/msg.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;

enum : int32_t { kNoticesEdit = 6800, kMsgTitle = 2916 };

// The notices are assembled in a block of this size.
constexpr size_t kNoticesBlock = 4000;

void Append(std::string& text, const char* part) {
    const size_t room = kNoticesBlock - 1 - text.size();
    text.append(part, std::min(room, strlen(part)));
}

std::string Message(MSGID id, int32_t most) {
    char block[2000];
    MSG_LoadStringEx(0, id, block, most + 1);
    block[most] = 0;
    return block;
}

int32_t AddLanguage(const MSG_LanguageRecord* l, VXLPARAM user) {
    auto* text = reinterpret_cast<std::string*>(user);
    char line[sizeof l->further + 1];
    memcpy(line, l->further, sizeof l->further);
    line[sizeof l->further] = 0;
    if (!line[0]) return 0;
    Append(*text, line);
    Append(*text, "\r\n");
    return 0;
}

VXLPARAM NoticesProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    if (m == ow::WM_COMMAND && (wp & 0xFFFF) == vx::dlg::kIdCancel) {
        od::EndDialog(d, 1);
        return 1;
    }
    dlg_CommonDialogMessage(d, m, wp, lp, nullptr, 2);
    if (m != od::WM_INITDIALOG) return vx::dlg::State().common.handled ? 1 : 0;
    COM_SetDialogId(1247);
    dlg_SetWindowTextId(d, kMsgTitle);
    dlg_SetControlTextId(d, vx::dlg::kIdOk, vx::dlg::kMsgOk);
    dlg_SetDlgItemTextInCharset(0, d, kNoticesEdit, dlg_NoticesText().c_str());
    // Through the dialog, so it keeps OK as its focus when it is shown.
    ow::SendMessage(d, od::WM_NEXTDLGCTL, VXWPARAM(ow::GetDlgItem(d, vx::dlg::kIdOk)), 1);
    return 0;
}

} // namespace

std::string dlg_NoticesText() {
    std::string text;
    bool first = true;
    for (MSGID id : {33934, 33933, 33932, 33935, 33936, 33941}) {
        Append(text, Message(id, first ? 1999 : 999).c_str());
        first = false;
    }
    MSG_EnumerateLanguages(0, 0, AddLanguage, reinterpret_cast<VXLPARAM>(&text));
    return text;
}

int32_t iDLG_CopyrightInfoBox(COM_GUI* gui) {
    if (!gui) return -1;
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), "DLG_COPYRIGHTINFO_DLG", gui->hwnd, NoticesProc, 0);
    return r == -1 ? -1 : 0;
}
