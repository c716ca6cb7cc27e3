// Edit fields whose context menu inserts the tokens of variables (the banner's form adds
// the two tile variables).
#pragma once

#include "cdl_base.h"
#include "os/menu.h"

namespace vx::cdl {

class SVarEdit : public SEdit {
public:
    ~SVarEdit() override;
    // Takes the edit's messages before the edit does.
    void Subclass(HWND edit);
    // The context menu as it would show now (the caller destroys it).
    os::menu::HMENU BuildMenu() const;
    virtual bool IsBanner() const { return false; }

private:
    static intptr_t Proc(HWND h, uint32_t m, uintptr_t wp, intptr_t lp);
    bool Command(uint32_t id) const;
    os::window::WndProc base_ = nullptr;
};

class SBannerVarEdit : public SVarEdit {
public:
    bool IsBanner() const override { return true; }
};

} // namespace vx::cdl
