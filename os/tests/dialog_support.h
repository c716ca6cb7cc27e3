// Helpers of the dialog and control tests: a clean window layer per test with its window
// and object counts checked at the end, and small template builders.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "os/bitmap.h"
#include "os/clock.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/font.h"
#include "os/gdi.h"
#include "os/journal.h"
#include "os/resource.h"
#include "os/window.h"

namespace dlgtest {

using os::window::HWND;

struct DialogFixture : testing::Test {
    size_t windows = 0, objects = 0;
    void SetUp() override {
        os::clock::UseVirtualClock(1000);
        os::window::ResetAll();
        os::controls::ResetAll();
        os::journal::Clear();
        os::dialog::ClearDialogAnswers();
        os::dialog::ClearFileAnswers();
        windows = os::window::WindowCount();
        objects = os::bitmap::ObjectCount();
    }
    void TearDown() override {
        os::dialog::ClearDialogAnswers();
        os::dialog::ClearFileAnswers();
        // Every window and drawing object a dialog made goes with it.
        EXPECT_EQ(os::window::WindowCount(), windows);
        EXPECT_EQ(os::bitmap::ObjectCount(), objects);
        os::window::ResetAll();
    }
};

inline os::dialog::Item Control(const char* cls, uint32_t id, uint32_t style, int16_t x, int16_t y, int16_t cx,
                                int16_t cy, const std::string& text = {}) {
    os::dialog::Item i;
    i.className = cls;
    i.id = id;
    i.style = style | os::window::WS_VISIBLE;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    i.text = text;
    return i;
}

// The test dialog: a label, an edit, a check box, a radio pair, a combo box, OK and Cancel,
// in tab order, the font and style of a settings dialog.
inline os::dialog::Template SettingsTemplate() {
    using namespace os::window;
    using namespace os::controls;
    os::dialog::Template t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | os::dialog::DS_MODALFRAME | os::dialog::DS_SETFONT;
    t.x = 10, t.y = 10, t.cx = 200, t.cy = 120;
    t.items = {
        Control(kStatic, 100, SS_LEFT, 7, 9, 40, 8),
        Control(kEdit, 101, WS_TABSTOP | WS_BORDER | WS_GROUP | ES_AUTOHSCROLL, 50, 7, 60, 12),
        Control(kButton, 102, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 7, 26, 80, 10),
        Control(kButton, 103, WS_TABSTOP | WS_GROUP | BS_AUTORADIOBUTTON, 7, 42, 60, 10),
        Control(kButton, 104, BS_AUTORADIOBUTTON, 7, 54, 60, 10),
        Control(kComboBox, 105, WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, 90, 42, 80, 60),
        Control(kButton, os::dialog::IDOK, WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 90, 99, 50, 14, "OK"),
        Control(kButton, os::dialog::IDCANCEL, WS_TABSTOP, 143, 99, 50, 14, "Cancel"),
    };
    return t;
}

// The base units of a template font on the screen: the font's average Latin letter,
// rounded, by its height, as the font layer measures them.
struct Base {
    int32_t x = 0, y = 0;
};
inline Base BaseUnits(const char* face = "MS Shell Dlg", int points = 8) {
    os::gdi::HDC screen = os::gdi::GetDC(0);
    int dpi = os::gdi::GetDeviceCaps(screen, os::gdi::LOGPIXELSY);
    os::gdi::ReleaseDC(0, screen);
    os::font::LogFontA lf;
    lf.height = -(points * dpi + 36) / 72;
    strncpy(lf.faceName, face, sizeof lf.faceName - 1);
    os::font::HFONT f = os::font::CreateFontIndirectA(&lf);
    os::gdi::HDC dc = os::gdi::CreateCompatibleDC(0);
    os::gdi::HGDIOBJ old = os::gdi::SelectObject(dc, f);
    os::gdi::Size z{};
    os::font::GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &z);
    os::font::TextMetricA tm;
    os::font::GetTextMetricsA(dc, &tm);
    os::gdi::SelectObject(dc, old);
    os::gdi::DeleteDC(dc);
    os::gdi::DeleteObject(f);
    return Base{(z.cx / 26 + 1) / 2, tm.height};
}

constexpr os::Handle kModule = 0x0D1A0001u;

inline void RegisterTemplate(const std::string& name, const os::dialog::Template& t) {
    os::resource::Register(kModule, os::resource::RT_DIALOG, name, os::dialog::BuildTemplate(t));
}

// The loop of a modeless dialog's owner: every message passes the dialog first.
inline void Pump(HWND dialog) {
    os::window::Message m;
    for (int n = 0; n < 10000 && os::window::PeekMessage(&m); ++n) {
        if (!os::dialog::IsDialogMessage(dialog, m)) {
            os::window::TranslateMessage(m);
            os::window::DispatchMessage(m);
        }
    }
}

inline void Press(HWND dialog, uint8_t vk, bool shift = false) {
    // The key is handled while Shift is still down.
    if (shift) os::window::input::Key(os::window::VK_SHIFT, true);
    os::window::input::Key(vk, true);
    os::window::input::Key(vk, false);
    Pump(dialog);
    if (shift) os::window::input::Key(os::window::VK_SHIFT, false);
    Pump(dialog);
}

} // namespace dlgtest
