// The driver's scan window on a display (Xvfb) through the host's presenter: a click on its
// Scan button opens the page in a new document window, which shows what the headless host
// writes for the scanned file at the same size.
#include "isi_test_support.h"
#include "xvfb.h"

#include <dlfcn.h>


namespace {

using namespace isitest;
namespace win = os::window;

// The person at the display, one step per round of the loop: finds the scan window, clicks
// Scan, waits for the page's window and takes its picture once it has settled.
struct Person {
    std::string display, scanX, scanY, shot, page;
    int step = 0, rounds = 0, settle = 0, windows = 0;
};

bool Step(intptr_t param) {
    auto* p = reinterpret_cast<Person*>(param);
    if (++p->rounds > 2000) {
        ISI_ShowScanUI(0);
        for (os::Handle h : os::window::TopLevelWindows())
            if (os::window::IsWindowVisible(h)) os::window::DestroyWindow(h);
        return true;
    }
    switch (p->step) {
    case 0: {
        const std::string id = xvfb::FindWindow(p->display, "test:0", 100);
        if (id.empty()) return false;
        xvfb::Exec(p->display, {"xdotool", "windowfocus", "--sync", id});
        xvfb::Exec(p->display, {"xdotool", "mousemove", "--window", id, p->scanX, p->scanY, "click", "1"});
        p->step = 1;
        return false;
    }
    case 1:
        if (vxhost::DocumentWindowCount() != 1) return false;
        p->page = xvfb::FindWindow(p->display, std::filesystem::path(ScannedFile()).filename().string(), 100);
        if (p->page.empty()) return false;
        p->step = 2;
        return false;
    case 2:
        if (++p->settle < 20) return false;
        xvfb::Exec(p->display, {"import", "-window", p->page, p->shot});
        p->windows = vxhost::DocumentWindowCount();
        // The loop ends once no window is shown: the scan window and the page's go.
        ISI_ShowScanUI(0);
        for (os::Handle h : os::window::TopLevelWindows())
            if (os::window::IsWindowVisible(h)) os::window::DestroyWindow(h);
        return true;
    default:
        return true;
    }
}

TEST(ScanWindowOnDisplay, ScanButtonOpensThePageInANewWindow) {
    if (!HaveSane() || !HaveConvert() || !Have("/usr/bin/import") || !Have("/usr/bin/xdotool") || !Have("/usr/bin/Xvfb"))
        GTEST_SKIP() << "SANE, ImageMagick, xdotool or Xvfb missing";
    void* presenter = dlopen(VX_ENGINE_DIR "/vxhost_present.so", RTLD_NOW | RTLD_LOCAL);
    if (!presenter) GTEST_SKIP() << "no presenter in this build";
    auto available = reinterpret_cast<bool (*)()>(dlsym(presenter, "vxhost_DisplayAvailable"));
    auto present = reinterpret_cast<int (*)(bool (*)(intptr_t), intptr_t)>(dlsym(presenter, "vxhost_Present"));
    ASSERT_TRUE(available && present);
    xvfb::Server x;
    if (!x.Start()) GTEST_SKIP() << "no X server could be started";
    const std::string runtime = xvfb::UseDisplay(x, "isi-display");
    {
        Session s({"sane.isd"});
        ASSERT_TRUE(s.Started());
        ASSERT_TRUE(available());
        vxhost::SetFrameDocumentSize(320, 400);
        ASSERT_EQ(ISI_SetScanParameter(ISI_PARAM_SCANNER, "test:0"), 0);
        ASSERT_EQ(ISI_SetScanParameter(1001, "Gray"), 0);
        ASSERT_EQ(ISI_SetScanParameter(1002, "100"), 0);
        ASSERT_EQ(ISI_ShowScanUI(1), 0);
        const win::HWND dialog = win::FindWindow("", "test:0");
        ASSERT_NE(dialog, win::HWND(0));
        win::Rect d{}, b{};
        ASSERT_TRUE(win::GetWindowRect(dialog, &d));
        ASSERT_TRUE(win::GetWindowRect(win::GetDlgItem(dialog, 1010), &b));
        // The display's window is the dialog's client area.
        win::Point origin{};
        ASSERT_TRUE(win::ClientToScreen(dialog, &origin));
        const std::string bx = std::to_string((b.left + b.right) / 2 - origin.x);
        const std::string by = std::to_string((b.top + b.bottom) / 2 - origin.y);
        Person person{x.Display(), bx, by, s.Dir().Path("shot.png")};
        EXPECT_EQ(present(Step, reinterpret_cast<intptr_t>(&person)), 0);
        const std::string shot = person.shot;
        const std::string file = ScannedFile();
        std::string journal;
        for (const auto& e : os::journal::Entries()) journal += e.kind + " " + e.text + "\n";
        ASSERT_FALSE(file.empty()) << "no page was scanned " << person.rounds << " " << bx << "," << by << "\n" << journal;
        EXPECT_EQ(person.windows, 1);
        ASSERT_TRUE(std::filesystem::exists(shot));
        const std::string headless = s.Dir().Path("headless.png");
        ASSERT_EQ(Exec({HostProgram(), "--png", headless, "--size", "320x400", "--", file}, s.Dir().Env()), 0);
        const Picture want = ReadPng(s.Dir(), headless), shown = ReadPng(s.Dir(), shot);
        EXPECT_EQ(shown.width, 320);
        EXPECT_EQ(shown.height, 400);
        EXPECT_TRUE(shown.rgb == want.rgb) << "the window differs from the headless surface";
        vxhost::SetFrameDocumentSize(1280, 1024);
    }
    unsetenv("DISPLAY");
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
}

} // namespace
