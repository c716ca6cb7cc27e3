// The program on a private display as the display tests drive it: its menus clicked, the
// windows it opens found, shot and closed, and what its windows say read from the list of
// its shown windows that it writes on request.
#pragma once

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

// A line of the list of shown windows the program writes: a window, or an item of one.
struct Shown {
    int depth = 0;
    std::string kind;   // the window's class, or "item", "tab", "node", "column", "row"
    int id = 0;         // a window's control id
    int x = 0, y = 0, width = 0, height = 0;   // on the screen; 0 for items but tabs
    std::string text;
    bool disabled = false, focus = false;
    bool IsWindow() const {
        return kind != "item" && kind != "tab" && kind != "node" && kind != "column" && kind != "row";
    }
    std::string Say() const { return kind + " " + std::to_string(id) + " \"" + text + "\""; }
};

inline std::vector<Shown> ParseShown(const std::string& text) {
    std::vector<Shown> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.find('"'), close = line.rfind('"');
        if (open == std::string::npos || close == open) continue;
        Shown s;
        s.depth = int(line.find_first_not_of(' ') / 2);
        std::istringstream head(line.substr(0, open));
        head >> s.kind;
        if (s.IsWindow()) head >> s.id;
        head >> s.x >> s.y >> s.width >> s.height;
        s.text = line.substr(open + 1, close - open - 1);
        const std::string tail = line.substr(close + 1);
        s.disabled = tail.find("disabled") != std::string::npos;
        s.focus = tail.find("focus") != std::string::npos;
        out.push_back(s);
    }
    return out;
}

// A top-level window's lines in a list: its own and every deeper one after it.
inline std::vector<Shown> BlockAt(const std::vector<Shown>& all, size_t at) {
    std::vector<Shown> block;
    if (at >= all.size()) return block;
    block.push_back(all[at]);
    for (size_t k = at + 1; k < all.size() && all[k].depth > all[at].depth; ++k) block.push_back(all[k]);
    return block;
}

// A picture of a part of the screen, its pixels read back.
struct Picture {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> rgb;
    bool Take(const std::string& display, const std::string& ppm, int x, int y, int w, int h) {
        left = x, top = y;
        return xvfb::Exec(display, {"import", "-window", "root", "-crop",
                                    std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                        std::to_string(y),
                                    "+repage", "-depth", "8", ppm}) == 0 &&
               xvfb::ReadPpm(ppm, &width, &height, &rgb);
    }
    // Pixels of a rectangle of the screen darker than a dialog's face (192 grey): the ink of
    // a text, enabled (black) or not (dark grey).
    int Ink(int x, int y, int w, int h) const {
        int n = 0;
        x -= left, y -= top;
        for (int yy = std::max(y, 0); yy < std::min(y + h, height); ++yy)
            for (int xx = std::max(x, 0); xx < std::min(x + w, width); ++xx) {
                const uint8_t* p = &rgb[(size_t(yy) * size_t(width) + size_t(xx)) * 3];
                n += p[0] < 150 && p[1] < 150 && p[2] < 150;
            }
        return n;
    }
};

struct Session {
    std::string display, main, dir, sample, windowList;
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
        windowList = dir + "/windows.txt";
        pid = SpawnOn(display, {RT_PROGRAM, "--size", "1000x700", sample}, dir + "/cfg", dir + "/err.txt", windowList);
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
    // `settle` 0: at once, for a caller that waits for what the window shows itself.
    // A popup seen first (the menu whose item was clicked, still mapped on a loaded machine)
    // is waited past, not taken for "nothing opened"; so is a window gone before its geometry
    // could be read (that menu unmapping under load).
    std::string Opened(const std::vector<std::string>& before, xvfb::Geometry* g, int ms = 8000, int settle = 800) const {
        for (int t = 0; t < ms; t += 100) {
            bool added = false, popup = false;
            for (const auto& w : xvfb::MappedTopWindows(display)) {
                if (std::find(before.begin(), before.end(), w) != before.end()) continue;
                added = true;
                *g = xvfb::WindowGeometry(display, w);
                if (g->ok && !g->overrideRedirect && g->width > 100) {
                    usleep(useconds_t(settle) * 1000);
                    *g = xvfb::WindowGeometry(display, w);
                    return w;
                }
                popup = popup || !g->ok || g->overrideRedirect;
            }
            if (added && !popup) return "";
            usleep(100 * 1000);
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
    // The rows of the menus a text is drawn and selected through (separators count).
    static constexpr int kDrawMenu = 3, kModifyMenu = 4, kTextRow = 10, kSelectChangesRow = 6;
    // A blank place of the page, right of its black box, where the text goes.
    int TextX() const { return at.x + 630; }
    int TextY() const { return at.y + 470; }
    // Draw > Text and a click on the page: the text dialog's window (and its place), "" when
    // none opened.
    std::string OpenTextDialog(const std::vector<int>& lefts, xvfb::Geometry* g) const {
        if (!ClickItem(lefts[kDrawMenu], kTextRow)) return "";
        usleep(500 * 1000);
        const auto before = xvfb::MappedTopWindows(display);
        Xdo({"mousemove", std::to_string(TextX()), std::to_string(TextY()), "click", "1"});
        return Opened(before, g);
    }
    // The words typed into the text dialog and OK (the first button of its bottom row)
    // clicked: whether the dialog went.
    bool EnterText(const std::string& id, const xvfb::Geometry& g, const std::string& words) const {
        Xdo({"windowfocus", "--sync", ClientOf(id)});
        Xdo({"type", "--delay", "40", words});
        Xdo({"mousemove", std::to_string(g.x + 60), std::to_string(g.y + g.height - 24), "click", "1"});
        return Gone(id);
    }
    // Modify > Select Changes and a click on the text's letters (they lie right of and below
    // the point the text was placed at).
    bool SelectText(const std::vector<int>& lefts) const {
        usleep(500 * 1000);
        if (!ClickItem(lefts[kModifyMenu], kSelectChangesRow)) return false;
        usleep(500 * 1000);
        Xdo({"mousemove", std::to_string(TextX() + 40), std::to_string(TextY() + 22), "click", "1"});
        usleep(800 * 1000);
        return true;
    }
    // File > Exit with a change made: "Save Changes?" answered No (Tab, Enter). The exit
    // status, or -2 when the box did not ask.
    int ExitAnsweringNo() {
        Exit();
        const std::string box = xvfb::FindWindow(display, "Image Saver", 10000);
        if (box.empty()) return -2;
        Xdo({"windowfocus", "--sync", ClientOf(box)});
        Xdo({"key", "Tab"});
        usleep(300 * 1000);
        Xdo({"key", "Return"});
        const int status = WaitFor(pid, 10000);
        pid = -1;
        return status;
    }
    // How far a window's frame (a window manager's, or none) reaches below its client area.
    int FrameBelow(const std::string& id) const {
        const xvfb::Geometry f = xvfb::WindowGeometry(display, id), c = xvfb::WindowGeometry(display, ClientOf(id));
        return f.ok && c.ok ? (f.y + f.height) - (c.y + c.height) : -1;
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
    // Escape given to the window, as a user would after clicking it: whether it closed. A
    // caller that waits for the list to settle afterwards needs no pause (`pause` false).
    bool EscapeCloses(const std::string& id, bool pause = true) const {
        Xdo({"windowfocus", "--sync", ClientOf(id)});
        Xdo({"key", "Escape"});
        const bool closed = Gone(id);
        if (!closed) Xdo({"windowclose", id});
        if (pause) usleep(300 * 1000);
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
    // The program's shown windows now.
    std::vector<Shown> ShownNow() const {
        std::ifstream in(windowList);
        return ParseShown(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    // The list once it stayed the same for a third of a second (a window's pages and lists
    // filled), within ms.
    std::vector<Shown> Settled(int ms = 6000) const {
        std::string last, now;
        for (int t = 0, same = 0; t < ms && same < 2; t += 170) {
            usleep(170 * 1000);
            std::ifstream in(windowList);
            now.assign(std::istreambuf_iterator<char>(in), {});
            same = now == last ? same + 1 : 0;
            last = now;
        }
        return ParseShown(now);
    }
    // The block of the first top-level window of the list that `before` did not have (by its
    // class, place and title) and that covers the point (x, y) when one is given (where the
    // display window of it lies: not a tip that came meanwhile), once the list settled; empty
    // when none came within ms.
    std::vector<Shown> NewTop(const std::vector<Shown>& before, int ms = 8000, int x = -1, int y = -1) const {
        auto key = [](const Shown& s) { return s.Say() + std::to_string(s.x) + "," + std::to_string(s.y); };
        auto covers = [&](const Shown& s) {
            return x < 0 || (x >= s.x && x < s.x + s.width && y >= s.y && y < s.y + s.height);
        };
        std::vector<std::string> had;
        for (const auto& s : before)
            if (s.depth == 0) had.push_back(key(s));
        for (int t = 0; t < ms; t += 200) {
            const std::vector<Shown> now = ShownNow();
            for (size_t k = 0; k < now.size(); ++k)
                if (now[k].depth == 0 && covers(now[k]) && std::find(had.begin(), had.end(), key(now[k])) == had.end()) {
                    const std::vector<Shown> settled = Settled();
                    for (size_t j = 0; j < settled.size(); ++j)
                        if (settled[j].depth == 0 && key(settled[j]) == key(now[k])) return BlockAt(settled, j);
                    return BlockAt(now, k);
                }
            usleep(200 * 1000);
        }
        return {};
    }
    // The block of the top-level window at a place, as the list shows it now.
    std::vector<Shown> TopAt(int x, int y) const {
        const std::vector<Shown> now = ShownNow();
        for (size_t k = 0; k < now.size(); ++k)
            if (now[k].depth == 0 && now[k].x == x && now[k].y == y) return BlockAt(now, k);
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

} // namespace
} // namespace rttest
