// The option pages' tests drive the dialog's controls as a user would: the visible control
// of an id (pages share ids), clicks, checks, texts, choices, spins and the page list.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"

namespace optpagetest {

namespace od = os::dialog;
namespace ow = os::window;
namespace oc = os::controls;

using Step = std::function<void(ow::HWND)>;

// Carries the wanted id into the enumeration and the window found back out. h starts at 0 and
// stays 0 when no control has the id.
struct Found {
    int32_t id;
    ow::HWND h;
};
// Keeps the first control with the id as a fallback. A later one replaces it only if its parent is
// visible, so the enumeration must go on after a match.
inline bool FindVisible(ow::HWND w, intptr_t p) {
    auto* f = reinterpret_cast<Found*>(p);
    if (ow::GetDlgCtrlID(w) != f->id) return true;
    // Pages share ids: the control of the page on show wins.
    if (!f->h || ow::IsWindowVisible(ow::GetParent(w))) f->h = w;
    return true;
}
inline ow::HWND Item(ow::HWND d, int32_t id) {
    Found f{id, 0};
    ow::EnumChildWindows(d, &FindVisible, intptr_t(&f));
    return f.h;
}
// Tells the parent what a user's action would, since setting a control by message does not. The id
// sits in the low word and the code above it: id 2409 with code 1 gives 0x10969.
inline void Notify(ow::HWND c, int32_t code) {
    ow::SendMessage(ow::GetParent(c), ow::WM_COMMAND, uintptr_t(ow::GetDlgCtrlID(c) | (code << 16)), intptr_t(c));
}
inline void Click(ow::HWND d, int32_t id) {
    ow::HWND c = Item(d, id);
    // A failed assertion leaves only this helper; the calling step goes on.
    ASSERT_NE(c, 0u) << id;
    ow::SendMessage(c, oc::BM_CLICK, 0, 0);
}
inline void SetCheck(ow::HWND d, int32_t id, bool on) {
    ow::HWND c = Item(d, id);
    ASSERT_NE(c, 0u) << id;
    ow::SendMessage(c, oc::BM_SETCHECK, on ? oc::BST_CHECKED : oc::BST_UNCHECKED, 0);
    // BM_SETCHECK sends no click notification, so the page would otherwise miss the new state.
    Notify(c, oc::BN_CLICKED);
}
inline bool IsChecked(ow::HWND d, int32_t id) { return ow::SendMessage(Item(d, id), oc::BM_GETCHECK, 0, 0) == oc::BST_CHECKED; }
inline void SetText(ow::HWND d, int32_t id, const std::string& text) {
    ow::HWND c = Item(d, id);
    ASSERT_NE(c, 0u) << id;
    ow::SendMessage(c, ow::WM_SETTEXT, 0, intptr_t(text.c_str()));
    // Must follow WM_SETTEXT, which clears the modified flag; the page then finds the field edited
    // when EN_CHANGE arrives.
    ow::SendMessage(c, oc::EM_SETMODIFY, 1, 0);
    Notify(c, oc::EN_CHANGE);
}
inline void LeaveEdit(ow::HWND d, int32_t id) { Notify(Item(d, id), oc::EN_KILLFOCUS); }
inline std::string Text(ow::HWND d, int32_t id) { return ow::GetWindowText(Item(d, id)); }
// Selects the item with this data, as a user's choice would.
inline void Choose(ow::HWND d, int32_t id, intptr_t data) {
    ow::HWND c = Item(d, id);
    ASSERT_NE(c, 0u) << id;
    intptr_t at = -1;
    for (intptr_t i = 0, n = ow::SendMessage(c, oc::CB_GETCOUNT, 0, 0); i < n; ++i)
        if (ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(i), 0) == data) at = i;
    // If several items hold the data the last one is taken; none leaves at at -1 and fails here.
    ASSERT_GE(at, 0) << id << " has no " << data;
    ow::SendMessage(c, oc::CB_SETCURSEL, uintptr_t(at), 0);
    Notify(c, oc::CBN_SELCHANGE);
}
inline intptr_t Chosen(ow::HWND d, int32_t id) {
    ow::HWND c = Item(d, id);
    const intptr_t at = ow::SendMessage(c, oc::CB_GETCURSEL, 0, 0);
    // -1 stands for no selection, so an item whose data is -1 could not be told from it.
    return at < 0 ? -1 : ow::SendMessage(c, oc::CB_GETITEMDATA, uintptr_t(at), 0);
}
inline void Spin(ow::HWND d, int32_t id, int32_t delta) {
    ow::HWND s = Item(d, id);
    ASSERT_NE(s, 0u) << id;
    oc::NmUpDown nm;
    nm.hdr.from = s;
    nm.hdr.id = uintptr_t(id);
    nm.hdr.code = uint32_t(oc::UDN_DELTAPOS);
    nm.delta = delta;
    // SendMessage returns only after the page has handled the notification, so the record may live
    // on the stack.
    ow::SendMessage(ow::GetParent(s), ow::WM_NOTIFY, uintptr_t(id), intptr_t(&nm));
}
inline bool Enabled(ow::HWND d, int32_t id) { return ow::IsWindowEnabled(Item(d, id)); }
inline bool Visible(ow::HWND d, int32_t id) {
    ow::HWND c = Item(d, id);
    // Reads the control's own style bit, so a control on a hidden page can still count as visible.
    return c && (ow::GetWindowLongPtr(c, ow::GWL_STYLE) & ow::WS_VISIBLE) != 0;
}
// Sends the command straight to the dialog, without looking for a button or its state.
inline void Press(ow::HWND d, int32_t id) { ow::SendMessage(d, ow::WM_COMMAND, uintptr_t(id), 0); }
inline void Pick(ow::HWND d, const std::string& label) {
    ow::HWND list = ow::GetDlgItem(d, 10107);
    for (intptr_t i = 0, n = ow::SendMessage(list, ow::LB_GETCOUNT, 0, 0); i < n; ++i) {
        char text[128] = {};
        ow::SendMessage(list, ow::LB_GETTEXT, uintptr_t(i), intptr_t(text));
        std::string t(text);
        // Page rows are indented below their group, so leading spaces are dropped before
        // comparing: "    Grid" matches "Grid".
        if (t.find_first_not_of(' ') != std::string::npos) t = t.substr(t.find_first_not_of(' '));
        if (t == label) {
            ow::SendMessage(list, ow::LB_SETCURSEL, uintptr_t(i), 0);
            Notify(list, ow::LBN_SELCHANGE);
            return;
        }
    }
    ADD_FAILURE() << "no row " << label;
}

} // namespace optpagetest
