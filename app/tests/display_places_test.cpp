// Where the program's popups and dialogs open on a display, with no window manager and under
// openbox: every menu of the main window drops right below its title (a click on the title
// opens the menu whose left edge is there, one menu bar's height below the client area's
// top, as a popup no window manager handles); dialogs of the File, View, Draw and Enhance
// menus open centred on the main window and none of their controls is a black block.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "display_support.h"
#include "xvfb.h"

namespace rttest {
namespace {

constexpr int kMenuBar = 20, kItem = 20;

struct Session {
    std::string display, main, dir;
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

class DisplayPlaces : public ::testing::TestWithParam<bool> {};

TEST_P(DisplayPlaces, MenusDropBelowTheirTitlesAndDialogsOpenCentred) {
    const bool managed = GetParam();
    for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xwininfo", "/usr/bin/import", "/usr/bin/convert"})
        if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
    xvfb::Server x;
    if (!x.Start(1400, 1000)) GTEST_SKIP() << "no X server could be started";
    xvfb::WindowManager wm;
    if (managed && !wm.Start(x.Display())) GTEST_SKIP() << "openbox missing or not managing";
    Session s;
    s.display = x.Display();
    s.dir = AppEnvironment::dir + (managed ? "/places-wm" : "/places");
    const std::string sample = Copy("one.tif", std::string(managed ? "places-wm" : "places") + "/sample.tif");
    // Printer Setup opens over the printer list: give it a printer.
    fs::create_directories(s.dir + "/cfg/windows");
    std::ofstream(s.dir + "/cfg/windows/printers.ini") << "[Page PDF]\nDriver=pdfdrv\nPort=FILE:\nDefault=1\n";
    s.pid = SpawnOn(s.display, {RT_PROGRAM, "--size", "1000x700", sample}, s.dir + "/cfg", s.dir + "/err.txt");
    s.main = xvfb::FindWindow(s.display, "Raster Tovane - sample.tif", 20000);
    ASSERT_FALSE(s.main.empty()) << ShOut("cat '" + s.dir + "/err.txt'");
    usleep(500 * 1000);
    s.at = xvfb::WindowGeometry(s.display, s.main);
    ASSERT_TRUE(s.at.ok);
    EXPECT_FALSE(s.at.x == 0 && s.at.y == 0) << "the main window lies at the screen's corner";

    // The menus from the first by Right: each one's left edge is its title's, so a click
    // there opens the same menu again.
    xvfb::Geometry first = s.OpenMenuAt(10);
    ASSERT_TRUE(first.ok) << "File did not open";
    std::vector<int> lefts{first.x};
    for (int k = 1; k < 7; ++k) {
        s.Xdo({"key", "Right"});
        xvfb::Geometry g;
        for (int t = 0; t < 80 && !g.ok; ++t) {
            for (const auto& id : xvfb::MappedTopWindows(s.display)) {
                const xvfb::Geometry w = xvfb::WindowGeometry(s.display, id);
                if (w.ok && w.overrideRedirect && w.x > lefts.back()) g = w;
            }
            if (!g.ok) usleep(100 * 1000);
        }
        ASSERT_TRUE(g.ok) << "menu " << k << " did not open";
        EXPECT_GT(g.x, lefts.back()) << "menu " << k;
        lefts.push_back(g.x);
    }
    s.Xdo({"key", "Escape"});
    usleep(300 * 1000);
    for (size_t k = 0; k < lefts.size(); ++k) {
        SCOPED_TRACE("menu " + std::to_string(k));
        const xvfb::Geometry g = s.OpenMenuAt(lefts[k] - s.at.x + 3);
        ASSERT_TRUE(g.ok);
        EXPECT_EQ(g.x, lefts[k]) << "the menu is not below the title clicked";
        EXPECT_EQ(g.y, s.at.y + kMenuBar) << "the menu does not drop from the menu bar";
        s.Xdo({"key", "Escape"});
        usleep(300 * 1000);
    }

    // Dialogs, each from its menu's row, closed by Cancel's key.
    struct Dialog {
        const char* name;
        int menu, row;
    } const dialogs[] = {
        {"Despeckle", 5, 1}, {"Crop to size", 5, 4}, {"View Options", 2, 9},
        {"Properties", 0, 12}, {"Tool Options", 3, 12}, {"Printer Setup", 0, 10},
    };
    const int cx = s.at.x + s.at.width / 2, cy = s.at.y + s.at.height / 2;
    for (const Dialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        const xvfb::Geometry menu = s.OpenMenuAt(lefts[size_t(d.menu)] - s.at.x + 3);
        ASSERT_TRUE(menu.ok);
        const auto before = xvfb::MappedTopWindows(s.display);
        s.Xdo({"mousemove", std::to_string(menu.x + 40), std::to_string(menu.y + 2 + d.row * kItem + kItem / 2), "click",
               "1"});
        std::string id;
        xvfb::Geometry g;
        for (const auto& w : s.NewWindows(before, 8000)) {
            g = xvfb::WindowGeometry(s.display, w);
            if (g.ok && !g.overrideRedirect && g.width > 100) {
                id = w;
                break;
            }
        }
        ASSERT_FALSE(id.empty()) << "no dialog opened";
        usleep(800 * 1000);
        g = xvfb::WindowGeometry(s.display, id);
        EXPECT_FALSE(g.x <= 8 && g.y <= 30) << "the dialog lies at the screen's corner";
        // Centred on the main window (the engine centres on the view inside it).
        EXPECT_NEAR(g.x + g.width / 2, cx, 24);
        EXPECT_NEAR(g.y + g.height / 2, cy, 40);
        const std::string shot = s.dir + "/dialog.png";
        if (xvfb::Exec(s.display, {"import", "-window", "root", "-crop",
                                   std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
                                       "+" + std::to_string(g.y),
                                   shot}) == 0)
            EXPECT_FALSE(HasBlackBlock(shot)) << "a control is a black block";
        s.Xdo({"key", "Escape"});
        for (int t = 0; t < 30 && xvfb::WindowGeometry(s.display, id).ok; ++t) usleep(100 * 1000);
    }
    kill(s.pid, SIGKILL);
    WaitFor(s.pid, 2000);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DisplayPlaces, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Openbox" : "Bare"; });

} // namespace
} // namespace rttest
