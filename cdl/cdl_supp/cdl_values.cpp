// Radio groups and check-box flag sets from stored values and back, controls disabled or
// hidden by the UI configuration, rows of controls closed up, and a control fitted to its text.
#include <vector>

#include "cdl_supp.h"
#include "os/controls.h"
#include "os/font.h"
#include "os/gdi.h"
#include "vx/cfg.h"

namespace vx::cdl {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

namespace {
// Ends a value list, so a list can't carry 0xFFFFFFFF as one of its values.
constexpr uint32_t kEnd = 0xFFFFFFFFu;

// GetWindowRect answers in screen coordinates, while a child is placed in its parent's client
// coordinates. Both corners are converted so the result can go straight to Move.
ow::Rect InParent(HWND dialog, HWND c) {
    ow::Rect r;
    ow::GetWindowRect(c, &r);
    ow::Point a{r.left, r.top}, b{r.right, r.bottom};
    ow::ScreenToClient(dialog, &a);
    ow::ScreenToClient(dialog, &b);
    return ow::Rect{a.x, a.y, b.x, b.y};
}

// SWP_NOREDRAW leaves the old picture on the screen until something else repaints the dialog.
void Move(HWND c, int32_t x, int32_t y, int32_t w, int32_t h) {
    ow::SetWindowPos(c, 0, x, y, w, h, ow::SWP_NOZORDER | ow::SWP_NOACTIVATE | ow::SWP_NOREDRAW);
}
} // namespace

// Entry k of the list belongs to the button with id first + k, so the ids must be consecutive.
// With the list {1, 0, kEnd} and first 100, the value 0 checks button 101. A value missing from
// the list leaves the group as it was.
void cdl_CheckRadioByValue(HWND dialog, uint32_t value, int32_t first, int32_t last, const uint32_t* list) {
    if (!list) return;
    for (int32_t k = 0; list[k] != kEnd && first + k <= last; ++k)
        if (list[k] == value) {
            od::CheckRadioButton(dialog, first, last, first + k);
            return;
        }
}

void cdl_CheckRadioOrNone(HWND dialog, uint32_t value, int32_t first, int32_t last) {
    if (value == 6 || value == 7) {
        // No button of the group has the id -1, so this clears them all.
        od::CheckRadioButton(dialog, first, last, -1);
        return;
    }
    // The first button stands for 1 and the second for 0, the reverse of cdl_CheckRadioOrNone2.
    static const uint32_t list[] = {1, 0, kEnd};
    cdl_CheckRadioByValue(dialog, value, first, last, list);
}

void cdl_CheckRadioOrNone2(HWND dialog, uint32_t value, int32_t first, int32_t last) {
    if (value == 2 || value == 3) {
        od::CheckRadioButton(dialog, first, last, -1);
        return;
    }
    static const uint32_t list[] = {0, 1, kEnd};
    cdl_CheckRadioByValue(dialog, value, first, last, list);
}

// The reverse of cdl_CheckRadioByValue with the same list. When no listed button is checked, *out
// keeps what the caller put there.
void cdl_GetRadioValue(HWND dialog, uint32_t* out, int32_t first, int32_t last, const uint32_t* list) {
    if (!out || !list) return;
    for (int32_t k = 0; list[k] != kEnd && first + k <= last; ++k)
        if (od::IsDlgButtonChecked(dialog, first + k) == oc::BST_CHECKED) {
            *out = list[k];
            return;
        }
}

namespace {
// Position k is the bit of the control ids[k], so the caller's id arrays must follow this order.
const uint32_t kBits4[] = {0x01, 0x80, 0x40, 0x20};
const uint32_t kBits5[] = {0x10, 0x08, 0x04, 0x01, 0x02};
} // namespace

void cdl_CheckFlags4(HWND dialog, const int32_t ids[4], uint32_t flags) {
    // These two values leave the boxes untouched. Others are taken bit by bit: 0xA1 checks boxes
    // 0, 1 and 3 and clears box 2.
    if (flags == 255 || flags == 254) return;
    for (int k = 0; k < 4; ++k) od::CheckDlgButton(dialog, ids[k], (flags & kBits4[k]) ? 1 : 0);
}
// Builds the value from the boxes alone, so bits outside kBits4 are lost on a round trip. All four
// checked give 0xE1.
void cdl_GetFlags4(HWND dialog, const int32_t ids[4], uint32_t* out) {
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        if (od::IsDlgButtonChecked(dialog, ids[k]) == oc::BST_CHECKED) v |= kBits4[k];
    if (out) *out = v;
}
void cdl_CheckFlags5(HWND dialog, const int32_t ids[5], uint32_t flags) {
    // Zero doesn't clear the boxes; they stay as they were.
    if (flags == 0) return;
    for (int k = 0; k < 5; ++k) od::CheckDlgButton(dialog, ids[k], (flags & kBits5[k]) ? 1 : 0);
}
void cdl_GetFlags5(HWND dialog, const int32_t ids[5], uint32_t* out) {
    uint32_t v = 0;
    for (int k = 0; k < 5; ++k)
        if (od::IsDlgButtonChecked(dialog, ids[k]) == oc::BST_CHECKED) v |= kBits5[k];
    if (out) *out = v;
}

void cdl_SetSpinRange100(HWND upDown) { ow::SendMessage(upDown, oc::UDM_SETRANGE32, 0, 100); }

// The item is disabled in either case and hidden only under the configuration flag.
// cdl_PackEnabledItems goes by the enabled state, so call this first.
void cdl_DisableItem(HWND dialog, int32_t id) {
    HWND c = ow::GetDlgItem(dialog, id);
    if (!c) return;
    ow::EnableWindow(c, false);
    if (CFG_UIconfigured(32)) ow::ShowWindow(c, ow::SW_HIDE);
}

// Takes ids from top to bottom, ended by 0. With tops 10, 30 and 50 and the middle control
// disabled, the offset becomes 20 and the last one moves up to 30.
void cdl_PackEnabledItems(HWND dialog, const uint16_t* ids) {
    if (!ids) return;
    int32_t offset = 0;
    for (size_t k = 0; ids[k]; ++k) {
        HWND c = ow::GetDlgItem(dialog, ids[k]);
        if (!c) continue;
        const ow::Rect r = InParent(dialog, c);
        if (!ow::IsWindowEnabled(c)) {
            // The next control hasn't been moved yet, so this is the original row distance. It is
            // 0 for two controls on one row, and the last id adds nothing.
            if (ids[k + 1])
                if (HWND next = ow::GetDlgItem(dialog, ids[k + 1])) offset += InParent(dialog, next).top - r.top;
            continue;
        }
        if (offset) Move(c, r.left, r.top - offset, r.right - r.left, r.bottom - r.top);
    }
}

// Takes ids from right to left, ended by 0. If the first button spans 200 to 250 and the second
// 140 to 190, the gap is 10. With the first disabled, the second moves to 200 to 250 and the next
// one ends at 190.
void cdl_PackButtonsRight(HWND dialog, const uint16_t* ids) {
    if (!ids || !ids[0]) return;
    HWND first = ow::GetDlgItem(dialog, ids[0]);
    if (!first) return;
    // The edge and the gap are measured before the loop, since moving the buttons would change
    // both.
    const ow::Rect a = InParent(dialog, first);
    int32_t edge = a.right, gap = 0;
    if (ids[1])
        if (HWND second = ow::GetDlgItem(dialog, ids[1])) gap = a.left - InParent(dialog, second).right;
    for (size_t k = 0; ids[k]; ++k) {
        HWND c = ow::GetDlgItem(dialog, ids[k]);
        if (!c || !ow::IsWindowEnabled(c)) continue;
        const ow::Rect r = InParent(dialog, c);
        const int32_t w = r.right - r.left;
        Move(c, edge - w, r.top, w, r.bottom - r.top);
        edge = edge - w - gap;
    }
}

void cdl_SetTextAndFit(HWND control, int32_t message) {
    if (!control) return;
    const std::string text = MessageText(message, 80);
    const os::Handle font = os::Handle(ow::SendMessage(control, oc::WM_GETFONT, 0, 0));
    const int32_t tw = oc::TextWidth(font, text), th = oc::CellOf(font).height;
    ow::Rect r;
    ow::GetWindowRect(control, &r);
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // The text width is added to the present width, so a control 16 wide with a text of 50 becomes
    // 68, and another call would widen it again.
    ow::SetWindowPos(control, 0, 0, 0, w + tw + 2, std::max(h + 1, th + 1),
                     ow::SWP_NOMOVE | ow::SWP_NOZORDER | ow::SWP_NOACTIVATE);
    ow::SetWindowText(control, text);
}

void cdl_SetGroupCheckCaption(HWND group, HWND check, int32_t message) {
    // A group box breaks its frame line where its caption stands, so the blanks keep an opening
    // there while the check box carries the text.
    if (group) ow::SetWindowText(group, "    ");
    cdl_SetTextAndFit(check, message);
}

} // namespace vx::cdl
