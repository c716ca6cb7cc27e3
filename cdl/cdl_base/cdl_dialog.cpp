// The dialog bases: a modal or modeless run of a numbered template of the library, the
// engine's dialog font after the start, and the engine's refresh message.
#include <map>

#include "cdl_base.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace od = os::dialog;
namespace ow = os::window;

namespace {
// Keeps a map from window handle to dialog object, so that one static procedure can serve both
// modal and modeless dialogs. DoModal and Create pass the object as the creation parameter, and
// WM_INITDIALOG records it. Later messages look it up, and WM_NCDESTROY or the destructor removes
// it.
struct DialogState {
    std::map<HWND, SDialog*> dialogs;
} g_dialogs;
} // namespace

SDialog::~SDialog() {
    if (hwnd_) {
        // The entry goes first, so messages sent by DestroyWindow find no object and cannot reach
        // virtual methods during destruction.
        g_dialogs.dialogs.erase(hwnd_);
        if (ow::IsWindow(hwnd_)) ow::DestroyWindow(hwnd_);
    }
}

intptr_t SDialog::DoModal() {
    return od::DialogBoxParam(Instance(), templateId_, parent_, &SDialog::Proc, intptr_t(this));
}

bool SDialog::EndDialog(intptr_t result) const { return od::EndDialog(hwnd_, result); }

bool SDialog::OnInitDialog() {
    DLG_InitDialogFont(hwnd_, 0);
    return true;
}

bool SDialog::OnCommand(int32_t id, int32_t code) {
    if (code != 0) return false;
    if (id == od::IDOK) OnOK();
    else if (id == od::IDCANCEL) OnCancel();
    else return false;
    return true;
}

void SDialog::SetTitleId(int32_t id) const { SetText(MessageText(id, 80)); }

intptr_t SDialog::Proc(HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    SDialog* self = nullptr;
    if (m == od::WM_INITDIALOG) {
        self = reinterpret_cast<SDialog*>(lp);
        self->hwnd_ = d;
        g_dialogs.dialogs[d] = self;
        return self->OnInitDialog() ? 1 : 0;
    }
    // Messages that come before WM_INITDIALOG, such as WM_SETFONT, have no entry yet and get the
    // default handling.
    auto it = g_dialogs.dialogs.find(d);
    if (it == g_dialogs.dialogs.end()) return 0;
    self = it->second;
    if (m == ow::WM_COMMAND) return self->OnCommand(int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF)) ? 1 : 0;
    if (m == ow::WM_NCDESTROY) {
        g_dialogs.dialogs.erase(d);
        self->hwnd_ = 0;
        // Called last, with entry and handle already cleared; self is not used afterwards, so an
        // override could delete the object.
        self->PostNcDestroy();
        return 0;
    }
    intptr_t result = 0;
    if (self->OnMessage(m, wp, lp, &result)) {
        // The return value of a dialog procedure only says "handled"; the real result travels
        // through DWLP_MSGRESULT.
        ow::SetWindowLongPtr(d, od::DWLP_MSGRESULT, result);
        return 1;
    }
    return 0;
}

bool SModelessDialog::Create() {
    return od::CreateDialogParam(Instance(), templateId_, parent_, &SDialog::Proc, intptr_t(this)) != 0;
}

bool SModelessDialog::OnMessage(uint32_t m, uintptr_t wp, intptr_t, intptr_t* result) {
    if (m != kRefreshMessage) return false;
    switch (wp) {
    case 20: OnUpdate(); break;
    case 21:
        DLG_InitDialogFont(hwnd_, 0);
        OnTextsChanged();
        break;
    case 22: OnItemRefresh(); break;
    default: break;
    }
    *result = 0;
    return true;
}

} // namespace vx::cdl
