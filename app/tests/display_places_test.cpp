// Where the program's popups and dialogs open on a display, with no window manager and under
// openbox: every menu of the main window drops right below its title (a click on the title
// opens the menu whose left edge is there, one menu bar's height below the client area's
// top, as a popup no window manager handles); dialogs of the File, View, Draw and Enhance
// menus open centred on the main window and none of their controls is a black block. Every
// item of the File, Edit, View, Draw, Modify and Enhance menus that opens a dialog or a tool
// window opens it centred and on the screen, and Escape closes it with the page's pixels and
// the document's state as they were (the exit asks nothing and the file is not written); the
// Modify menu's Edit Text likewise once a text drawn on the page is selected.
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
    // Clicks an item of the menu whose left edge is at `left`; false when the menu did not open.
    bool ClickItem(int left, int row) const {
        const xvfb::Geometry menu = OpenMenuAt(left - at.x + 3);
        if (!menu.ok) return false;
        Xdo({"mousemove", std::to_string(menu.x + 40), std::to_string(menu.y + 2 + row * kItem + kItem / 2), "click", "1"});
        return true;
    }
    // The first window mapped since `before` that is not a popup, once it settled, or "".
    std::string Opened(const std::vector<std::string>& before, xvfb::Geometry* g, int ms = 8000) const {
        for (const auto& w : NewWindows(before, ms)) {
            *g = xvfb::WindowGeometry(display, w);
            if (g->ok && !g->overrideRedirect && g->width > 100) {
                usleep(800 * 1000);
                *g = xvfb::WindowGeometry(display, w);
                return w;
            }
        }
        return "";
    }
    // Clicks an item of the menu whose left edge is at `left`: the id of the window it opened
    // (empty for none) and its place once it settled.
    std::string OpenItem(int left, int row, xvfb::Geometry* g) const {
        const auto before = xvfb::MappedTopWindows(display);
        return ClickItem(left, row) ? Opened(before, g) : "";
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
    // A dialog's place: centred on the main window and on the screen, no control a black block.
    void ExpectCentred(const xvfb::Geometry& g) const {
        const int cx = at.x + at.width / 2, cy = at.y + at.height / 2;
        EXPECT_NEAR(g.x + g.width / 2, cx, 24) << "not centred on the main window";
        EXPECT_NEAR(g.y + g.height / 2, cy, 40) << "not centred on the main window";
        EXPECT_TRUE(g.x >= 0 && g.y >= 0 && g.x + g.width <= 1400 && g.y + g.height <= 1000) << "off the screen";
        EXPECT_TRUE(NoBlackBlock(g)) << "a control is a black block";
    }
    // Whether the window went within 4 s.
    bool Gone(const std::string& id) const {
        for (int t = 0; t < 40; ++t) {
            if (!xvfb::WindowGeometry(display, id).ok) return true;
            usleep(100 * 1000);
        }
        return false;
    }
    // Escape given to the window, as a user would after clicking it: whether it closed.
    bool EscapeCloses(const std::string& id) const {
        Xdo({"windowfocus", "--sync", ClientOf(id)});
        Xdo({"key", "Escape"});
        const bool closed = Gone(id);
        if (!closed) Xdo({"windowclose", id});
        usleep(300 * 1000);
        return closed;
    }
    // File > Exit by its keys.
    void Exit() const {
        Xdo({"windowfocus", "--sync", main});
        Xdo({"key", "alt+f"});
        usleep(300 * 1000);
        Xdo({"key", "x"});
    }
    // The title the window shows (its client's, inside a window manager's frame).
    std::string Title(const std::string& id) const {
        std::string out;
        xvfb::Exec(display, {"xdotool", "getwindowname", ClientOf(id)}, &out);
        while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
        return out;
    }
    // The view between the tool bar and the status bar, as a picture.
    bool ShootPage(const std::string& path) const {
        return xvfb::Exec(display, {"import", "-window", main, "-crop", "1000x560+0+70", "+repage", path}) == 0;
    }
    // Pixels that differ between two pictures, once what shows settles ("" when none could be
    // taken).
    std::string Changed(const std::string& before) const {
        std::string ae;
        for (int t = 0; t < 20 && ae != "0"; ++t) {
            if (ShootPage(dir + "/after.png"))
                ae = ShOut("compare -metric AE '" + before + "' '" + dir + "/after.png' null: 2>&1");
            if (ae != "0") usleep(200 * 1000);
        }
        return ae;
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
// Modify menu has no such item while nothing is selected (its walk follows), and the open
// dialog is the display's own file dialog, tried by the scenario tests.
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
    // The page as it shows before.
    ASSERT_TRUE(s.ShootPage(s.dir + "/before.png"));
    const auto stamp = fs::last_write_time(s.sample);
    const std::string sum = ShOut("md5sum < '" + s.sample + "'");
    for (const Item& d : items) {
        SCOPED_TRACE(d.name);
        xvfb::Geometry g;
        const std::string id = s.OpenItem(lefts[size_t(d.menu)], d.row, &g);
        ASSERT_FALSE(id.empty()) << "no window opened";
        s.ExpectCentred(g);
        const std::string title = s.Title(id);
        EXPECT_FALSE(title.empty() || title == "[string not available]") << "titled \"" << title << "\"";
        EXPECT_TRUE(s.EscapeCloses(id)) << "Escape left it open";
    }
    // The page's pixels as they were; the exit asks nothing and leaves the file as it was.
    EXPECT_EQ(s.Changed(s.dir + "/before.png"), "0") << "the page changed";
    s.Exit();
    EXPECT_EQ(WaitFor(s.pid, 10000), 0) << "the exit did not end the program (a Save Changes box?)";
    s.pid = -1;
    EXPECT_TRUE(xvfb::FindWindow(s.display, "Image Saver", 100).empty());
    EXPECT_EQ(fs::last_write_time(s.sample), stamp);
    EXPECT_EQ(ShOut("md5sum < '" + s.sample + "'"), sum);
}

// The Modify menu's dialog, reached as a user would: Draw > Text and a click on the page put
// a text there through the text dialog (centred too), Modify > Select Changes and a click on
// the text select it, and Modify > Edit Text opens the dialog on it: centred, on the screen,
// titled, and Escape closes it with the page's pixels as they were. The exit then asks about
// the text drawn; No leaves the file's bytes and time stamp as they were.
TEST_P(DisplayPlaces, TheModifyMenusDialogOpensCentredOnASelectionAndEscapeChangesNothing) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), GetParam() ? "modify-wm" : "modify", &err)) << err;
    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7));
    enum { Draw = 3, Modify = 4 };
    enum { kText = 10, kSelectChanges = 6, kEditText = 2 };   // rows, a separator one too
    const auto stamp = fs::last_write_time(s.sample);
    const std::string sum = ShOut("md5sum < '" + s.sample + "'");
    // A blank place of the page, right of its black box.
    const int px = s.at.x + 630, py = s.at.y + 470;
    ASSERT_TRUE(s.ClickItem(lefts[Draw], kText));
    usleep(500 * 1000);
    auto before = xvfb::MappedTopWindows(s.display);
    s.Xdo({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
    xvfb::Geometry g;
    std::string id = s.Opened(before, &g);
    {
        SCOPED_TRACE("the text dialog of Draw > Text");
        ASSERT_FALSE(id.empty()) << "a click of the text tool opened nothing";
        s.ExpectCentred(g);
        EXPECT_EQ(s.Title(id), "Text");
        s.Xdo({"windowfocus", "--sync", s.ClientOf(id)});
        s.Xdo({"type", "--delay", "40", "HELLO"});
        // OK, the first button of the bottom row.
        s.Xdo({"mousemove", std::to_string(g.x + 60), std::to_string(g.y + g.height - 24), "click", "1"});
        ASSERT_TRUE(s.Gone(id)) << "OK left the text dialog open";
    }
    // Select Changes, then a click on the text's letters (the text lies right of and below
    // the point it was placed at).
    usleep(500 * 1000);
    ASSERT_TRUE(s.ClickItem(lefts[Modify], kSelectChanges));
    usleep(500 * 1000);
    s.Xdo({"mousemove", std::to_string(px + 40), std::to_string(py + 22), "click", "1"});
    usleep(800 * 1000);
    ASSERT_TRUE(s.ShootPage(s.dir + "/selected.png"));
    id = s.OpenItem(lefts[Modify], kEditText, &g);
    {
        SCOPED_TRACE("Modify > Edit Text");
        ASSERT_FALSE(id.empty()) << "Edit Text opened nothing: the text is not selected, or the item is off";
        s.ExpectCentred(g);
        EXPECT_EQ(s.Title(id), "Text");
        EXPECT_TRUE(s.EscapeCloses(id)) << "Escape left it open";
    }
    EXPECT_EQ(s.Changed(s.dir + "/selected.png"), "0") << "Escape changed the page";
    // The exit asks about the text drawn; No (Tab, Enter) leaves the file as it was.
    s.Exit();
    const std::string box = xvfb::FindWindow(s.display, "Image Saver", 10000);
    ASSERT_FALSE(box.empty()) << "the exit did not ask about the text drawn";
    s.Xdo({"windowfocus", "--sync", s.ClientOf(box)});
    s.Xdo({"key", "Tab"});
    usleep(300 * 1000);
    s.Xdo({"key", "Return"});
    EXPECT_EQ(WaitFor(s.pid, 10000), 0) << "No did not end the program";
    s.pid = -1;
    EXPECT_EQ(fs::last_write_time(s.sample), stamp);
    EXPECT_EQ(ShOut("md5sum < '" + s.sample + "'"), sum);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DisplayPlaces, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Openbox" : "Bare"; });

} // namespace
} // namespace rttest
