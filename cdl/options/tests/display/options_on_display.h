// The options dialog on a display: the fixture its display tests share (the options library
// beside the test and a language of the test's texts) and the dialog's page list and shown
// page as the tests find them.
#pragma once

#include <cstdint>
#include <string>

#include "dlg_display_fixture.h"
#include "os/window.h"

namespace optdisplay {

inline constexpr int32_t kPageList = 10107;

// The page list's row of a label (the indent of the tree not counted); -1 when none shows it.
inline intptr_t PageRow(os::window::HWND dialog, const std::string& label, os::window::Rect* row) {
    namespace ow = os::window;
    ow::HWND list = ow::GetDlgItem(dialog, kPageList);
    for (intptr_t i = 0, n = ow::SendMessage(list, ow::LB_GETCOUNT, 0, 0); i < n; ++i) {
        char text[128] = {};
        ow::SendMessage(list, ow::LB_GETTEXT, uintptr_t(i), intptr_t(text));
        std::string t(text);
        if (t.find_first_not_of(' ') != std::string::npos) t = t.substr(t.find_first_not_of(' '));
        if (t != label) continue;
        ow::SendMessage(list, ow::LB_GETITEMRECT, uintptr_t(i), intptr_t(row));
        return i;
    }
    return -1;
}

// A control of the page on show; 0 when no shown control has the id.
inline os::window::HWND ShownItem(os::window::HWND dialog, int32_t id) {
    namespace ow = os::window;
    struct Found {
        int32_t id;
        ow::HWND h;
    } f{id, 0};
    ow::EnumChildWindows(
        dialog,
        [](ow::HWND w, intptr_t p) {
            auto* f = reinterpret_cast<Found*>(p);
            if (ow::GetDlgCtrlID(w) != f->id || !ow::IsWindowVisible(w)) return true;
            f->h = w;
            return false;
        },
        intptr_t(&f));
    return f.h;
}

class OptionsOnDisplayBase : public dlgtest::LibraryOnDisplay {
protected:
    // First thing in SetUp, followed by `if (IsSkipped() || HasFatalFailure()) return;`.
    void StartOptions(const char* tag, const dlgtest::LangFile& texts) {
        StartDisplay(tag);
        if (IsSkipped()) return;
        CopyEngineLibraries({"VX2_cdlu.so"});
        if (HasFatalFailure()) return;
        UseLanguage(texts, "English");
    }
};

} // namespace optdisplay
