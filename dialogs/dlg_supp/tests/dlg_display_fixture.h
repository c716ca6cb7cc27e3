// The dialog library on an X server of its own (Xvfb), driven by xdotool; the test is
// skipped without xdotool (and ImageMagick's import, for tests taking screenshots) or a
// server.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "dlg_testutil.h"
#include "xvfb.h"

namespace dlgtest {

// The texts of a test's language file start from the English entry.
inline LangFile English() { return LangFile::Language("ENU", "English", 0, 1033); }

inline void Xdo(const std::string& display, std::vector<std::string> args) { xvfb::Xdo(display, std::move(args)); }

// The active window when it has the title and the display shows it (its X window id in
// *id); 0 until then.
inline os::window::HWND ShownDialog(const std::string& display, const std::string& title, std::string* id) {
    os::window::HWND d = os::window::GetActiveWindow();
    if (!d || os::window::GetWindowText(d) != title) return 0;
    *id = xvfb::FindWindow(display, title, 100);
    return id->empty() ? 0 : d;
}

// A key pressed in a display window, after the window takes the focus.
inline void Key(const std::string& display, const std::string& id, const std::string& key) {
    Xdo(display, {"windowfocus", "--sync", id});
    Xdo(display, {"key", "--window", id, key});
}

// The window a dialog is owned by, as a document window; kept hidden: a shown plain
// top-level window takes the presenter's X connection down.
inline os::window::HWND HiddenOwner() {
    os::window::RegisterClass("VxDocumentWindow", os::window::DefWindowProc);
    return os::window::CreateWindow("VxDocumentWindow", "Document", 0, 0, os::window::Rect{0, 0, 800, 600}, false);
}

// Where a window's client area starts on the layer's screen.
inline os::window::Point Offset(os::window::HWND top) {
    os::window::Point base{0, 0};
    os::window::ClientToScreen(top, &base);
    return base;
}

// The middle of a control in its top-level display window, for xdotool.
inline std::vector<std::string> At(os::window::HWND top, os::window::HWND control) {
    os::window::Rect r;
    os::window::GetWindowRect(control, &r);
    const os::window::Point base = Offset(top);
    return {std::to_string((r.left + r.right) / 2 - base.x), std::to_string((r.top + r.bottom) / 2 - base.y)};
}

// A display window's origin on the X screen, from xdotool.
inline void WindowOrigin(const std::string& display, const std::string& id, int* x, int* y) {
    std::string geometry;
    xvfb::Exec(display, {"xdotool", "getwindowgeometry", "--shell", id}, &geometry);
    *x = *y = 0;
    if (size_t at = geometry.find("X="); at != std::string::npos) *x = atoi(geometry.c_str() + at + 2);
    if (size_t at = geometry.find("Y="); at != std::string::npos) *y = atoi(geometry.c_str() + at + 2);
}

// Distinct colours of an area of a screenshot.
inline int Colours(const std::string& png, const os::window::Rect& r) {
    char cmd[512];
    snprintf(cmd, sizeof cmd, "convert '%s' -crop %dx%d+%d+%d +repage -format %%k info: 2>/dev/null", png.c_str(),
             r.right - r.left, r.bottom - r.top, r.left, r.top);
    FILE* p = popen(cmd, "r");
    int n = 0;
    if (p && fscanf(p, "%d", &n) != 1) n = 0;
    if (p) pclose(p);
    return n;
}

// Differing pixels of one area between two screenshots.
inline long Differ(const std::string& a, const std::string& b, const os::window::Rect& r) {
    char crop[128];
    snprintf(crop, sizeof crop, "%dx%d+%d+%d", r.right - r.left, r.bottom - r.top, r.left, r.top);
    const std::string cmd = "compare -metric AE '" + a + "[" + crop + "]' '" + b + "[" + crop + "]' null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    long n = -1;
    if (p && fscanf(p, "%ld", &n) != 1) n = -1;
    if (p) pclose(p);
    return n;
}

class LibraryOnDisplay : public Library {
protected:
    // First thing in a fixture's SetUp, followed by `if (IsSkipped()) return;`.
    void StartDisplay(const char* tag, bool screenshots = true) {
        if (!xvfb::Have("/usr/bin/xdotool") || (screenshots && !xvfb::Have("/usr/bin/import")))
            GTEST_SKIP() << (screenshots ? "xdotool or import missing" : "xdotool missing");
        if (!server_.Start()) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(server_, tag);
        Library::SetUp();
    }
#ifdef VX_ENGINE_DIR
    // The engine folder's libraries copied into the test's own folder, which the library under
    // test loads its neighbours from; one that is not built is passed over when `optional`.
    void CopyEngineLibraries(std::initializer_list<const char*> libs, bool optional = false) {
        for (const char* lib : libs) {
            const std::string from = std::string(VX_ENGINE_DIR) + "/" + lib;
            if (optional && !std::filesystem::exists(from)) continue;
            std::error_code e;
            std::filesystem::copy_file(from, dir_ + "/" + lib, e);
            ASSERT_FALSE(e) << lib << ": " << e.message();
        }
    }
#endif
    // Ends what StartDisplay began; a skipped test began nothing.
    void TearDown() override {
        if (runtime_.empty()) return;
        Library::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(runtime_, ec);
    }
    xvfb::Server server_;
    std::string runtime_;
};

} // namespace dlgtest
