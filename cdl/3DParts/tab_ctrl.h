// The tab control with control groups: each tab owns a list of its dialog's controls, which
// show only while that tab is current and follow the tab control's enabled state.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "cdl_base.h"

namespace vx::cdl {

class STabCtrl : public SWnd {
public:
    // 0 when the tab does not exist; the control is hidden until its tab is selected.
    virtual int32_t AddControl(HWND control, int32_t tab);
    virtual void SelectTab(int32_t tab);
    // The tab control's own TCN_SELCHANGE: the previous tab's controls hide, the current's show.
    void OnSelChange();
    void EnableAll(bool on) const;
    void SetTabTextId(int32_t tab, int32_t message) const;
    int32_t InsertTabId(int32_t tab, int32_t message) const;
    int32_t Shown() const { return shown_; }
    const std::vector<HWND>* ControlsOf(int32_t tab) const;

private:
    std::map<int32_t, std::vector<HWND>> tabs_;
    int32_t shown_ = -1;
};

} // namespace vx::cdl
