// Where the program's popups and dialogs open on a display, with no window manager and under
// openbox: every menu of the main window drops right below its title (a click on the title
// opens the menu whose left edge is there, one menu bar's height below the client area's
// top, as a popup no window manager handles); dialogs of the File, View, Draw and Enhance
// menus open centred on the main window and none of their controls is a black block. Every
// item of the File, Edit, View, Draw, Modify and Enhance menus that opens a dialog or a tool
// window opens it centred and on the screen, and Escape closes it with the page's pixels and
// the document's state as they were (the exit asks nothing and the file is not written).
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "display_support.h"
#include "xvfb.h"

namespace rttest {
namespace {

constexpr int kMenuBar = 20, kItem = 20;

bool HasBlackBlock(const std::string& image);

struct Session {
    std::string display, main, dir, sample;
    xvfb::Geometry at;
    pid_t pid = -1;

    int Xdo(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return xvfb::Exec(display, args);
    }
    // The windows mapped since `before`, waited for up to ms.
    std::vector<std::string> NewWindows(const std::vector<std::string>& before, int ms) const {
        for (int t = 0; t < ms; t += 100) {
            std::vector<std::string> now = xvfb::MappedTopWindows(display), added;
            for (const auto& id : now)
                if (std::find(before.begin(), before.end(), id) == before.end()) added.push_back(id);
            if (!added.empty()) return added;
            usleep(100 * 1000);
        }
        return {};
    }
    // The program on the sample, with a printer for Printer Setup and Print; false when its
    // main window did not show.
    bool Start(const std::string& display_, const std::string& name, std::string* err) {
        display = display_;
        dir = AppEnvironment::dir + "/" + name;
        sample = Copy("one.tif", name + "/sample.tif");
        fs::create_directories(dir + "/cfg/windows");
        std::ofstream(dir + "/cfg/windows/printers.ini") << "[Page PDF]\nDriver=pdfdrv\nPort=FILE:\nDefault=1\n";
        pid = SpawnOn(display, {RT_PROGRAM, "--size", "1000x700", sample}, dir + "/cfg", dir + "/err.txt");
        main = xvfb::FindWindow(display, "Raster Tovane - sample.tif", 20000);
        *err = ShOut("cat '" + dir + "/err.txt'");
        if (main.empty()) return false;
        usleep(500 * 1000);
        at = xvfb::WindowGeometry(display, main);
        return at.ok;
    }
    // The left edges of the seven menus, from the first by Right (each one's left edge is its
    // title's, so a click there opens the same menu again); fewer when one did not open.
    std::vector<int> MenuLefts() const {
        const xvfb::Geometry first = OpenMenuAt(10);
        if (!first.ok) return {};
        std::vector<int> lefts{first.x};
        for (int k = 1; k < 7; ++k) {
            Xdo({"key", "Right"});
            xvfb::Geometry g;
            for (int t = 0; t < 80 && !g.ok; ++t) {
                for (const auto& id : xvfb::MappedTopWindows(display)) {
                    const xvfb::Geometry w = xvfb::WindowGeometry(display, id);
                    if (w.ok && w.overrideRedirect && w.x > lefts.back()) g = w;
                }
                if (!g.ok) usleep(100 * 1000);
            }
            if (!g.ok) break;
            lefts.push_back(g.x);
        }
        Xdo({"key", "Escape"});
        usleep(300 * 1000);
        return lefts;
    }
    // Clicks an item of the menu whose left edge is at `left`: the id of the window it opened
    // (empty for none) and its place once it settled.
    std::string OpenItem(int left, int row, xvfb::Geometry* g) const {
        const xvfb::Geometry menu = OpenMenuAt(left - at.x + 3);
        if (!menu.ok) return "";
        const auto before = xvfb::MappedTopWindows(display);
        Xdo({"mousemove", std::to_string(menu.x + 40), std::to_string(menu.y + 2 + row * kItem + kItem / 2), "click", "1"});
        for (const auto& w : NewWindows(before, 8000)) {
            *g = xvfb::WindowGeometry(display, w);
            if (g->ok && !g->overrideRedirect && g->width > 100) {
                usleep(800 * 1000);
                *g = xvfb::WindowGeometry(display, w);
                return w;
            }
        }
        return "";
    }
    // The program's window inside a window manager's frame (the frame's first named
    // descendant), else the window itself: the one the keys are given to.
    std::string ClientOf(const std::string& id) const {
        std::string out;
        if (xvfb::Exec(display, {"xwininfo", "-tree", "-id", id}, &out) != 0) return id;
        std::istringstream in(out);
        std::string line;
        bool children = false;
        while (std::getline(in, line)) {
            if (line.find("children") != std::string::npos) children = true;
            const size_t at = line.find("0x"), name = line.find('"');
            if (children && at != std::string::npos && name != std::string::npos && line.find("(has no name)") == std::string::npos)
                return line.substr(at, line.find(' ', at) - at);
        }
        return id;
    }
    // Whether a picture of the window shows no control painted as a black block.
    bool NoBlackBlock(const xvfb::Geometry& g) const {
        const std::string shot = dir + "/dialog.png";
        if (xvfb::Exec(display, {"import", "-window", "root", "-crop",
                                 std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
                                     "+" + std::to_string(g.y),
                                 shot}) != 0)
            return true;
        return !HasBlackBlock(shot);
    }
    // Clicks a menu title at the client's (x, 10); the popup that opened.
    xvfb::Geometry OpenMenuAt(int x) const {
        const auto before = xvfb::MappedTopWindows(display);
        Xdo({"mousemove", std::to_string(at.x + x), std::to_string(at.y + 10), "click", "1"});
        for (const auto& id : NewWindows(before, 6000)) {
            xvfb::Geometry g = xvfb::WindowGeometry(display, id);
            if (g.ok && g.overrideRedirect) return g;
        }
        return {};
    }
};

// A black block of at least 40 x 10 pixels in a picture (a control painted black), by
// ImageMagick: what is not black goes white, and a dilation removes every smaller black.
bool HasBlackBlock(const std::string& image) {
    return ShOut("convert '" + image + "' -fill white +opaque black -morphology Dilate Rectangle:40x10 -format "
                 "'%[fx:minima]' info: 2>/dev/null") == "0";
}

// The X server, the window manager when asked for, and the program on them.
class DisplayPlaces : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xwininfo", "/usr/bin/import", "/usr/bin/convert"})
            if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
        if (!x_.Start(1400, 1000)) GTEST_SKIP() << "no X server could be started";
        if (GetParam() && !wm_.Start(x_.Display())) GTEST_SKIP() << "openbox missing or not managing";
    }
    void TearDown() override {
        if (s_.pid > 0) {
            kill(s_.pid, SIGKILL);
            WaitFor(s_.pid, 2000);
        }
    }
    xvfb::Server x_;
    xvfb::WindowManager wm_;
    Session s_;
};

TEST_P(DisplayPlaces, MenusDropBelowTheirTitlesAndDialogsOpenCentred) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), GetParam() ? "places-wm" : "places", &err)) << err;
    EXPECT_FALSE(s.at.x == 0 && s.at.y == 0) << "the main window lies at the screen's corner";

    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7)) << "menu " << lefts.size() << " did not open";
    for (size_t k = 1; k < lefts.size(); ++k) EXPECT_GT(lefts[k], lefts[k - 1]) << "menu " << k;
    for (size_t k = 0; k < lefts.size(); ++k) {
        SCOPED_TRACE("menu " + std::to_string(k));
        const xvfb::Geometry g = s.OpenMenuAt(lefts[k] - s.at.x + 3);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.x, lefts[k]) << "the menu is not below the title clicked";
        EXPECT_EQ(g.y, s.at.y + kMenuBar) << "the menu does not drop from the menu bar";
        s.Xdo({"key", "Escape"});
        usleep(300 * 1000);
    }
    // Where each menu's dialogs open is the walk's below.
}

// Every item of the six menus that opens a window: where it opens, and that Escape (given
// to the window, as a user would after clicking it) closes it and changes nothing. The
// Modify menu has no such item while nothing is selected (Edit Text needs a selected text),
// and the open dialog is the display's own file dialog, tried by the scenario tests.
TEST_P(DisplayPlaces, EveryDialogOfTheMenusOpensCentredAndEscapeChangesNothing) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), GetParam() ? "walk-wm" : "walk", &err)) << err;
    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7));
    enum { File, Edit, View, Draw, Modify, Enhance };
    struct Item {
        const char* name;
        int menu, row;
    } const items[] = {
        {"Batch Manager", File, 4},  {"Save As", File, 7},        {"Printer Setup", File, 10},
        {"Print", File, 11},         {"Properties", File, 12},    {"Load Symbol", Edit, 6},
        {"Measure", Edit, 8},        {"Edit Options", Edit, 13},  {"Layers", View, 7},
        {"View Options", View, 9},   {"Tool Options", Draw, 12},  {"Despeckle", Enhance, 1},
        {"Crop to size", Enhance, 4},
    };
    // The page as it shows before: the view between the tool bar and the status bar.
    const std::string page = "1000x560+0+70";
    auto shoot = [&](const std::string& path) {
        return xvfb::Exec(s.display, {"import", "-window", s.main, "-crop", page, "+repage", path}) == 0;
    };
    ASSERT_TRUE(shoot(s.dir + "/before.png"));
    const auto stamp = fs::last_write_time(s.sample);
    const std::string sum = ShOut("md5sum < '" + s.sample + "'");
    const int cx = s.at.x + s.at.width / 2, cy = s.at.y + s.at.height / 2;
    for (const Item& d : items) {
        SCOPED_TRACE(d.name);
        xvfb::Geometry g;
        const std::string id = s.OpenItem(lefts[size_t(d.menu)], d.row, &g);
        ASSERT_FALSE(id.empty()) << "no window opened";
        EXPECT_NEAR(g.x + g.width / 2, cx, 24) << "not centred on the main window";
        EXPECT_NEAR(g.y + g.height / 2, cy, 40) << "not centred on the main window";
        EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.width <= 1400 && g.y + g.height <= 1000) << "off the screen";
        EXPECT_TRUE(s.NoBlackBlock(g)) << "a control is a black block";
        s.Xdo({"windowfocus", "--sync", s.ClientOf(id)});
        s.Xdo({"key", "Escape"});
        bool closed = false;
        for (int t = 0; t < 40 && !closed; ++t) {
            closed = !xvfb::WindowGeometry(s.display, id).ok;
            if (!closed) usleep(100 * 1000);
        }
        EXPECT_TRUE(closed) << "Escape left it open";
        if (!closed) s.Xdo({"windowclose", id});
        usleep(300 * 1000);
    }
    // The page's pixels as they were; the exit asks nothing and leaves the file as it was.
    std::string ae;
    for (int t = 0; t < 20 && ae != "0"; ++t) {
        if (shoot(s.dir + "/after.png"))
            ae = ShOut("compare -metric AE '" + s.dir + "/before.png' '" + s.dir + "/after.png' null: 2>&1");
        if (ae != "0") usleep(200 * 1000);
    }
    EXPECT_EQ(ae, "0") << "the page changed";
    s.Xdo({"windowfocus", "--sync", s.main});
    s.Xdo({"key", "alt+f"});
    usleep(300 * 1000);
    s.Xdo({"key", "x"});
    EXPECT_EQ(WaitFor(s.pid, 10000), 0) << "the exit did not end the program (a Save Changes box?)";
    s.pid = -1;
    EXPECT_TRUE(xvfb::FindWindow(s.display, "Image Saver", 100).empty());
    EXPECT_EQ(fs::last_write_time(s.sample), stamp);
    EXPECT_EQ(ShOut("md5sum < '" + s.sample + "'"), sum);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DisplayPlaces, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Openbox" : "Bare"; });

} // namespace
} // namespace rttest
