// What waits for the user on a display (Xvfb and xdotool): a message box raised before the
// loop runs (a program's start-up) shows and takes the button pressed; a termination signal
// while a box waits answers it as closed at once and asks the windows to close; a tracked
// popup menu opens at its point (kept on the screen) as a popup no window manager handles,
// and takes a click on an item, the keys (a submenu by Right), Escape or a click outside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QWindow>

#include <filesystem>
#include <string>
#include <vector>

#include "display_script.h"
#include "os/dialog.h"
#include "os/menu.h"
#include "os/present.h"
#include "os/window.h"
#include "xvfb.h"

namespace {

namespace win = os::window;
namespace dlg = os::dialog;
namespace om = os::menu;

enum : uint32_t { kAsk = win::WM_USER + 1, kTrack = win::WM_USER + 2 };

struct Record {
    std::string display;
    win::HWND owner = 0;
    std::vector<dlg::Box> boxes;
    std::vector<int> answers;
    om::HMENU menu = 0;
    std::vector<win::Point> at;     // where each tracked menu opens
    std::vector<uint32_t> chosen;
    int closes = 0, presses = 0;
} g_run;

intptr_t OwnerProc(win::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case kAsk: g_run.answers.push_back(dlg::MessageBox(g_run.boxes[size_t(wp)])); return 0;
    case kTrack: {
        const win::Point p = g_run.at[size_t(wp)];
        g_run.chosen.push_back(om::TrackPopupMenu(g_run.menu, om::TPM_RETURNCMD | om::TPM_RIGHTBUTTON, p.x, p.y, 0, h, nullptr));
        return 0;
    }
    case win::WM_LBUTTONDOWN: g_run.presses++; return 0;
    case win::WM_CLOSE: g_run.closes++; return 0;
    case win::WM_PAINT: xvfb::PaintWhite(h); return win::DefWindowProc(h, m, wp, lp);
    default: return win::DefWindowProc(h, m, wp, lp);
    }
}

dlg::Box MakeBox(const char* caption, const char* text, uint32_t flags) {
    dlg::Box b;
    b.caption = caption, b.text = text, b.flags = flags, b.owner = g_run.owner;
    return b;
}

win::HWND ShownNamed(const std::string& caption) {
    for (win::HWND h : win::TopLevelWindows())
        if (win::IsWindowVisible(h) && win::GetWindowText(h) == caption) return h;
    return 0;
}

// The shown tracked menu of the layer's list (the deepest when a submenu is open).
win::HWND ShownMenu() {
    win::HWND found = 0;
    for (win::HWND h : win::TopLevelWindows())
        if (win::IsWindowVisible(h) && win::GetClassName(h) == "VX_TrackedMenu") found = h;
    return found;
}

size_t MenusShown() {
    size_t n = 0;
    for (win::HWND h : win::TopLevelWindows()) n += win::IsWindowVisible(h) && win::GetClassName(h) == "VX_TrackedMenu";
    return n;
}

// The display window showing a popup: a tool tip window of its place and size.
QWindow* DisplayOf(win::HWND popup) {
    win::Rect r;
    win::GetWindowRect(popup, &r);
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && (w->flags() & Qt::WindowType_Mask) == Qt::ToolTip && w->x() == r.left && w->y() == r.top &&
            w->width() == r.right - r.left && w->height() == r.bottom - r.top)
            return w;
    return nullptr;
}

int xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return xvfb::Exec(g_run.display, args);
}

bool RunScript(xvfb::Script* s) {
    return os::present::Run([](intptr_t p) { return reinterpret_cast<xvfb::Script*>(p)->Turn(); }, intptr_t(s)) == 0;
}

class PresentedWaits : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xwininfo"})
            if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
        if (!x_.Start(1280, 1024)) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(x_, "vxwaits");
        g_run = Record{};
        g_run.display = x_.Display();
        win::RegisterClass("WaitsOwner", OwnerProc);
        g_run.owner = win::CreateWindowEx(0, "WaitsOwner", "waits owner", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 100,
                                          100, 600, 400, 0, 0, 0, nullptr);
        ASSERT_NE(g_run.owner, 0u);
        win::SetActiveWindow(g_run.owner);
        win::SetFocus(g_run.owner);
    }
    void TearDown() override {
        if (g_run.menu) om::DestroyMenu(g_run.menu);
        if (g_run.owner && win::IsWindow(g_run.owner)) win::DestroyWindow(g_run.owner);
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
    }
    xvfb::Server x_;
    std::string runtime_;
};

TEST_F(PresentedWaits, ABoxOfTheStartUpShowsAndTakesTheButtonPressed) {
    ASSERT_TRUE(os::present::Prepare());
    // Pressed from outside while the box waits: Tab from Yes to No, then Enter.
    const std::string script = "for i in $(seq 150); do id=$(xdotool search --onlyvisible --name '^Start-up$' | head -1); "
                               "[ -n \"$id\" ] && break; sleep 0.1; done; sleep 0.5; xdotool windowfocus --sync \"$id\"; "
                               "xdotool key Tab; xdotool key Return";
    const pid_t presser = fork();
    if (presser == 0) {
        setenv("DISPLAY", g_run.display.c_str(), 1);
        alarm(30);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(presser, 0);
    const int answer = dlg::MessageBox(MakeBox("Start-up", "The file cannot be opened.\nGo on?", dlg::MB_YESNO));
    int status = 0;
    waitpid(presser, &status, 0);
    EXPECT_EQ(answer, dlg::IDNO) << "the box did not wait for its button";
    // The loop that follows takes over the display and ends it.
    xvfb::Script s;
    s.steps.push_back({[&] { s.frame = g_run.owner; }, [] { return true; }});
    ASSERT_TRUE(RunScript(&s));
}

TEST_F(PresentedWaits, ASignalWhileABoxWaitsAnswersItAsClosedAndAsksTheWindowsToClose) {
    g_run.boxes = {MakeBox("Image Saver", "Raster changes have been made.\nSave Changes?", dlg::MB_YESNO | dlg::MB_ICONQUESTION),
                   MakeBox("Keep", "Keep the page?", dlg::MB_YESNOCANCEL)};
    xvfb::Script s;
    s.pause = 5000;
    s.steps.push_back({[] { win::PostMessage(g_run.owner, kAsk, 0, 0); },
                       [] { return ShownNamed("Image Saver") && !xvfb::FindWindow(g_run.display, "Image Saver", 100).empty(); }});
    s.steps.push_back({[] { raise(SIGTERM); }, [] { return g_run.answers.size() == 1 && g_run.closes > 0; }});
    // A box asked on the way out answers at once, unseen.
    s.steps.push_back({[] { win::PostMessage(g_run.owner, kAsk, 1, 0); }, [] { return g_run.answers.size() == 2; }});
    s.steps.push_back({[&] { s.frame = g_run.owner; }, [] { return true; }});
    s.limit = 600;
    ASSERT_TRUE(RunScript(&s));
    EXPECT_EQ(s.at, s.steps.size()) << "the run stopped at step " << s.at;
    // Closed: a Yes/No box's No (never a Yes nobody gave), Cancel where there is one.
    EXPECT_EQ(g_run.answers, (std::vector<int>{dlg::IDNO, dlg::IDCANCEL}));
    EXPECT_EQ(g_run.closes, 1) << "the windows are asked to close once";
    EXPECT_EQ(ShownNamed("Image Saver"), 0u);
    EXPECT_TRUE(win::IsWindowEnabled(g_run.owner));
}

TEST_F(PresentedWaits, ATrackedMenuShowsAtItsPointAndTakesTheUsersChoice) {
    g_run.menu = om::CreatePopupMenu();
    const om::HMENU more = om::CreatePopupMenu();
    om::AppendMenu(more, om::MF_STRING, 21, "&Deep");
    om::AppendMenu(g_run.menu, om::MF_STRING, 11, "&Show");
    om::AppendMenu(g_run.menu, om::MF_STRING, 12, "&Hide");
    om::AppendMenu(g_run.menu, om::MF_SEPARATOR, 0, "");
    om::AppendMenu(g_run.menu, om::MF_STRING | om::MF_GRAYED, 13, "Greyed");
    om::AppendMenu(g_run.menu, om::MF_POPUP, uintptr_t(more), "&More");
    const win::Rect screen{0, 0, 1280, 1024};
    g_run.at = {{300, 250}, {1275, 1020}, {400, 300}, {350, 280}};
    std::string owner;
    std::vector<win::Rect> opened;
    std::vector<xvfb::Geometry> shown;
    xvfb::Script s;
    s.pause = 5000;
    // Each menu opens, shows as a popup of its place, and is looked at once.
    auto open = [&](size_t i) {
        s.steps.push_back({[i] { win::PostMessage(g_run.owner, kTrack, i, 0); },
                           [&] {
                               const win::HWND m = ShownMenu();
                               QWindow* d = m ? DisplayOf(m) : nullptr;
                               if (!d) return false;
                               const xvfb::Geometry g = xvfb::WindowGeometry(g_run.display, std::to_string(d->winId()));
                               win::Rect r;
                               win::GetWindowRect(m, &r);
                               if (!g.ok || g.x != r.left || g.y != r.top) return false;
                               opened.push_back(r);
                               shown.push_back(g);
                               if (owner.empty()) owner = xvfb::FindWindow(g_run.display, "waits owner", 100);
                               return true;
                           }});
    };
    auto answered = [](size_t n) { return [n] { return g_run.chosen.size() == n; }; };
    // 1. A click on its second item.
    open(0);
    s.steps.push_back({[&] {
                           xdo({"mousemove", std::to_string(opened[0].left + 40), std::to_string(opened[0].top + 2 + 20 + 10)});
                           xdo({"click", "1"});
                       },
                       answered(1)});
    // 2. At the screen's corner it is kept on the screen; Escape dismisses it.
    open(1);
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", owner});
                           xdo({"key", "Escape"});
                       },
                       answered(2)});
    // 3. A click outside dismisses it and reaches no window.
    open(2);
    s.steps.push_back({[&] {
                           const win::Point o = [] {
                               win::Point p{0, 0};
                               win::ClientToScreen(g_run.owner, &p);
                               return p;
                           }();
                           xdo({"mousemove", std::to_string(o.x + 20), std::to_string(o.y + 20)});
                           xdo({"click", "1"});
                       },
                       answered(3)});
    // 4. The keys: down past the separator to the submenu, Right opens it, Enter takes its item.
    open(3);
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", owner});
                           for (const char* k : {"Down", "Down", "Down", "Down", "Right"}) xdo({"key", k});
                       },
                       [] { return MenusShown() == 2; }});
    s.steps.push_back({[&] { xdo({"key", "Return"}); }, answered(4)});
    s.steps.push_back({[&] { s.frame = g_run.owner; }, [] { return true; }});
    ASSERT_TRUE(RunScript(&s));
    EXPECT_EQ(s.at, s.steps.size()) << "the run stopped at step " << s.at;
    EXPECT_EQ(g_run.chosen, (std::vector<uint32_t>{12, 0, 0, 21}));
    EXPECT_EQ(g_run.presses, 0) << "the click that dismissed the menu reached the window";
    ASSERT_EQ(opened.size(), size_t(4));
    for (size_t i = 0; i < opened.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(shown[i].overrideRedirect) << "a menu is a popup no window manager handles";
        EXPECT_GE(opened[i].left, screen.left);
        EXPECT_GE(opened[i].top, screen.top);
        EXPECT_LE(opened[i].right, screen.right);
        EXPECT_LE(opened[i].bottom, screen.bottom);
    }
    EXPECT_EQ(opened[0].left, 300);
    EXPECT_EQ(opened[0].top, 250);
    EXPECT_EQ(opened[1].bottom, 1020) << "at the bottom it opens above its point";
    EXPECT_EQ(ShownMenu(), 0u);
}

} // namespace
