// The page base: window creation, the dialog services reached through the parent, and the
// registry of page classes.
#include "opt_page.h"

#include <cstring>
#include <map>

#include "opt_dialog.h"
#include "opt_state.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;

void RegisterPageClass(const char* name, PageFactory make) { State().pageClasses[name] = make; }

CInsertedDlg* CreatePage(const char* name) {
    auto& classes = State().pageClasses;
    auto it = classes.find(name);
    return it == classes.end() ? nullptr : it->second();
}

std::string cdl_LoadString(int32_t message) {
    char text[161] = {};
    MSG_LoadStringEx(0, MSGID(message), text, int32_t(sizeof text));
    return text;
}

ow::HWND CInsertedDlg::Create(ow::HWND parent) {
    if (hwnd_) return hwnd_;
    od::CreateDialogParam(Instance(), uint32_t(templateId_), parent, &CInsertedDlg::PageProc, intptr_t(this));
    return hwnd_;
}

intptr_t CInsertedDlg::PageProc(ow::HWND d, uint32_t m, uintptr_t wp, intptr_t lp) {
    auto* page = reinterpret_cast<CInsertedDlg*>(ow::GetWindowLongPtr(d, od::DWLP_USER));
    if (m == od::WM_INITDIALOG) {
        page = reinterpret_cast<CInsertedDlg*>(lp);
        ow::SetWindowLongPtr(d, od::DWLP_USER, lp);
        page->hwnd_ = d;
        DLG_InitDialogFont(d, 0);
        page->initialised_ = 1;
        page->filling_ = true;
        page->OnInit();
        page->ShowValues();
        page->filling_ = false;
        return 1;
    }
    if (!page) return 0;
    if (m == ow::WM_DESTROY) {
        page->hwnd_ = 0;
        page->initialised_ = 0;
        return 0;
    }
    if (m == ow::WM_COMMAND) return page->OnCommand(int32_t(wp & 0xFFFF), int32_t((wp >> 16) & 0xFFFF)) ? 1 : 0;
    return page->OnMessage(m, wp, lp) ? 1 : 0;
}

COptionsDlg* CInsertedDlg::Options() const {
    return hwnd_ ? COptionsDlg::FromWindow(ow::GetParent(hwnd_)) : nullptr;
}

void CInsertedDlg::MarkChanged(int32_t bits) {
    COptionsDlg* o = Options();
    if (!o || filling_) return;
    if (bits >= 0) {
        o->changeMask |= uint32_t(bits);
    } else {
        const uint32_t x = uint32_t(-int64_t(bits));
        if (o->changeMask & x) o->changeMask &= ~x;
    }
}

uint32_t CInsertedDlg::GetChangeMask() const { return Options() ? Options()->changeMask : 0; }
int32_t CInsertedDlg::GetMode() const { return Options() ? Options()->mode : 0; }
VXLPARAM CInsertedDlg::GetMap() const { return Options() ? Options()->map : 0; }
int32_t CInsertedDlg::GetColourMode() const { return Options() ? Options()->colourMode : 0; }
const void* CInsertedDlg::GetDisplay() const {
    return Options() ? reinterpret_cast<const void*>(Options()->display) : nullptr;
}
VXLPARAM CInsertedDlg::GetDocWin() const { return Options() ? VXLPARAM(Options()->docWin) : 0; }
int32_t CInsertedDlg::GetLayerFlag() const { return Options() ? Options()->layerFlag : 0; }

bool CInsertedDlg::Checked(int32_t id) const {
    return od::IsDlgButtonChecked(hwnd_, id) == os::controls::BST_CHECKED;
}
void CInsertedDlg::Check(int32_t id, bool on) const {
    od::CheckDlgButton(hwnd_, id, on ? os::controls::BST_CHECKED : os::controls::BST_UNCHECKED);
}
void CInsertedDlg::SetItemTextId(int32_t item, int32_t message) const { cdl_SetDlgItemTextId(hwnd_, item, message); }
void CInsertedDlg::Remove(int32_t item) const {
    ow::HWND c = ow::GetDlgItem(hwnd_, item);
    if (!c) return;
    if (CFG_UIconfigured(32)) ow::ShowWindow(c, ow::SW_HIDE);
    else ow::EnableWindow(c, false);
}

} // namespace vx::cdl
