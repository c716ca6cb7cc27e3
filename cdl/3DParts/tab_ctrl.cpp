/*
 * Ties groups of controls to the tabs of a tab control, so that a change of selection hides the
 * old group and shows the new one. The tab last shown is remembered, because the control already
 * reports the new tab when its notification arrives. A selection set by message sends no
 * notification, so SelectTab runs the handler itself.
 */
#include "tab_ctrl.h"

#include "os/controls.h"

namespace vx::cdl {

namespace ow = os::window;
namespace oc = os::controls;

int32_t STabCtrl::AddControl(HWND control, int32_t tab) {
    // Tabs must be inserted before controls are added: with two tabs only 0 and 1 pass.
    if (tab < 0 || tab >= int32_t(Send(oc::TCM_GETITEMCOUNT))) return 0;
    tabs_[tab].push_back(control);
    ow::ShowWindow(control, ow::SW_HIDE);
    return 1;
}

void STabCtrl::SelectTab(int32_t tab) {
    Send(oc::TCM_SETCURSEL, uintptr_t(tab));
    OnSelChange();
}

void STabCtrl::OnSelChange() {
    if (const auto* old = ControlsOf(shown_))
        for (HWND c : *old) ow::ShowWindow(c, ow::SW_HIDE);
    shown_ = int32_t(Send(oc::TCM_GETCURSEL));
    if (const auto* now = ControlsOf(shown_))
        for (HWND c : *now) ow::ShowWindow(c, ow::SW_SHOW);
}

void STabCtrl::EnableAll(bool on) const {
    Enable(on);
    for (const auto& [tab, list] : tabs_)
        for (HWND c : list) ow::EnableWindow(c, on);
}

void STabCtrl::SetTabTextId(int32_t tab, int32_t message) const {
    oc::TcItem item;
    Send(oc::TCM_GETITEMW, uintptr_t(tab), intptr_t(&item));
    item.text = MessageText(message, 80);
    Send(oc::TCM_SETITEMW, uintptr_t(tab), intptr_t(&item));
}

int32_t STabCtrl::InsertTabId(int32_t tab, int32_t message) const {
    oc::TcItem item;
    item.text = MessageText(message, 80);
    return int32_t(Send(oc::TCM_INSERTITEMW, uintptr_t(tab), intptr_t(&item)));
}

const std::vector<HWND>* STabCtrl::ControlsOf(int32_t tab) const {
    auto it = tabs_.find(tab);
    return it == tabs_.end() ? nullptr : &it->second;
}

} // namespace vx::cdl
