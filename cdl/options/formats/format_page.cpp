// The settings pages' shared helpers.
#include "format_page.h"

#include "os/controls.h"
#include "os/dialog.h"

namespace vx::cdl {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

int32_t SSettingsPage::Int(int32_t id, int32_t def) const {
    bool ok = false;
    const int32_t v = int32_t(od::GetDlgItemInt(hwnd_, id, &ok, true));
    return ok ? v : def;
}
void SSettingsPage::SetInt(int32_t id, int32_t v) const { od::SetDlgItemInt(hwnd_, id, uint32_t(v), true); }
std::string SSettingsPage::Text(int32_t id) const { return od::GetDlgItemText(hwnd_, id); }
void SSettingsPage::SetText(int32_t id, const std::string& t) const {
    if (ow::HWND c = ow::GetDlgItem(hwnd_, id)) ow::SetWindowText(c, t);
}
void SSettingsPage::Limit(int32_t id, int32_t chars) const {
    if (ow::HWND c = ow::GetDlgItem(hwnd_, id)) ow::SendMessage(c, oc::EM_LIMITTEXT, uintptr_t(chars), 0);
}
void SSettingsPage::Spin(int32_t id, int32_t lo, int32_t hi) const {
    if (ow::HWND c = ow::GetDlgItem(hwnd_, id)) ow::SendMessage(c, oc::UDM_SETRANGE32, uintptr_t(lo), hi);
}

void SSettingsPage::ShowInvert(int32_t box, int32_t first, int32_t second, int32_t value) {
    const bool on = value != int32_t(kNoInvert);
    Check(box, on);
    Check(first, on && value == 0);
    Check(second, on && value == 1);
    Enable(first, on);
    Enable(second, on);
}
int32_t SSettingsPage::ReadInvert(int32_t box, int32_t first, int32_t second) const {
    if (!Checked(box)) return int32_t(kNoInvert);
    if (Checked(first)) return 0;
    if (Checked(second)) return 1;
    return int32_t(kNoInvert);
}
void SSettingsPage::InvertClicked(int32_t box, int32_t first, int32_t second) {
    const bool on = Checked(box);
    Enable(first, on);
    Enable(second, on);
    if (on && !Checked(first) && !Checked(second)) Check(second, true);
    if (!on) {
        Check(first, false);
        Check(second, false);
    }
}

void SSettingsPage::FillOverride(int32_t combo) const {
    SColorCombo c;
    c.Attach(ow::GetDlgItem(hwnd_, combo));
    c.SetColourMode(GetColourMode());
    if (c.Handle()) c.Fill(1);
    c.Detach();
}
void SSettingsPage::ShowOverride(int32_t box, int32_t combo, uint32_t value) {
    const bool on = value != kNoOverride;
    Check(box, on);
    SelectData(combo, intptr_t(on ? value : 0xFFFFFFu));
    Enable(combo, on);
}
uint32_t SSettingsPage::ReadOverride(int32_t box, int32_t combo) const {
    if (!Checked(box)) return kNoOverride;
    const intptr_t c = SelectedData(combo, -1);
    return c < 0 ? kNoOverride : uint32_t(c);
}

} // namespace vx::cdl
