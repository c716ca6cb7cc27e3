// The texts of every window a user reaches from the menus, on a display: each dialog of the
// menus is opened by its item, each page of the options dialogs by its row of the page list,
// each page of the print sheet by its tab, and each dialog behind a "..." button (and the
// print sheet's font buttons) by a click, all in one run of the program. What each window
// says is read from the list of its shown windows that the program writes: no text is
// "[string not available]", every dialog has a title, and every label and button that has a
// text shows its ink where it lies in a picture of the screen. The display's own file
// dialogs hold no text of ours: they are opened, shot and closed. Everything is closed by
// Escape, and the exit afterwards asks nothing. The pictures stay in the test's folder
// ("shots").
#include <functional>
#include <iostream>

#include "display_session.h"

namespace rttest {
namespace {

constexpr char kMissing[] = "[string not available]";

// What a window shows wrongly, a line each: a missing text anywhere in it, a top-level
// window without a title, a label or button with a text but no ink where it lies.
std::vector<std::string> Faults(const std::vector<Shown>& block, const Picture& shot, bool titled) {
    std::vector<std::string> out;
    if (block.empty()) return {"no window"};
    if (titled && block[0].text.empty()) out.push_back("no title");
    const Shown& top = block[0];
    for (const Shown& s : block) {
        if (s.text.find(kMissing) != std::string::npos) out.push_back("missing text: " + s.Say());
        const bool labelled = (s.kind == "STATIC" || s.kind == "BUTTON") && s.text.find_first_not_of(' ') != std::string::npos;
        const bool inside = s.x >= top.x && s.y >= top.y && s.x + s.width <= top.x + top.width &&
                            s.y + s.height <= top.y + top.height && s.width > 4 && s.height > 4;
        if (labelled && inside && shot.Ink(s.x, s.y, s.width, s.height) < 3) out.push_back("no ink: " + s.Say());
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// A name usable as a file name.
std::string FileName(const std::string& s) {
    std::string out;
    for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

class DisplayTexts : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/xwininfo", "/usr/bin/import", "/usr/bin/convert"})
            if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
        if (!x_.Start(1400, 1000)) GTEST_SKIP() << "no X server could be started";
    }
    void TearDown() override {
        if (s_.pid > 0) {
            kill(s_.pid, SIGKILL);
            WaitFor(s_.pid, 2000);
        }
    }

    // Checks a window as it shows now; its picture is kept when asked, or when it shows a
    // fault.
    void Check(const std::string& name, const std::vector<Shown>& block, bool keep = true) {
        SCOPED_TRACE(name);
        ++checked_;
        ASSERT_FALSE(block.empty()) << "no window";
        const Shown& top = block[0];
        Picture shot;
        const std::string ppm = s_.dir + "/shot.ppm";
        ASSERT_TRUE(shot.Take(s_.display, ppm, top.x, top.y, top.width, top.height));
        const std::vector<std::string> faults = Faults(block, shot, top.depth == 0);
        for (const std::string& f : faults) ADD_FAILURE() << f;
        if (keep || !faults.empty()) Sh("convert '" + ppm + "' '" + s_.dir + "/shots/" + FileName(name) + ".png'");
    }

    // A click in the middle of a window of the list.
    void ClickOn(const Shown& s) const {
        s_.Xdo({"mousemove", std::to_string(s.x + s.width / 2), std::to_string(s.y + s.height / 2), "click", "1"});
    }

    // A window the click opens (checked, then closed by Escape, or by the display when it
    // has no Escape): a window of the program's, or a window of the display's own (a file
    // dialog), shot only. False when nothing opened.
    bool OpenAndCheck(const std::string& name, const std::function<void()>& click, bool escapes = true) {
        const auto before = s_.ShownNow();
        const auto beforeX = xvfb::MappedTopWindows(s_.display);
        click();
        xvfb::Geometry g;
        // A loaded machine may take long to show a dialog that draws a preview.
        const std::string x = s_.Opened(beforeX, &g, 30000, 0);
        if (x.empty()) return false;
        const std::vector<Shown> block = s_.NewTop(before, 2000, g.x + g.width / 2, g.y + g.height / 2);
        if (block.empty()) {
            SCOPED_TRACE(name);
            usleep(800 * 1000);
            g = xvfb::WindowGeometry(s_.display, x);
            EXPECT_FALSE(s_.Title(x).empty()) << "the display's dialog has no title";
            Sh("import -display " + s_.display + " -window root -crop " + std::to_string(g.width) + "x" +
               std::to_string(g.height) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y) + " +repage '" + s_.dir +
               "/shots/" + FileName(name) + ".png'");
            ++checked_;
        } else {
            Check(name, block);
            Walk(name, block);
        }
        const bool closed = s_.EscapeCloses(x, false);
        if (escapes) EXPECT_TRUE(closed) << name << ": Escape left it open";
        s_.Settled();
        return true;
    }

    // The pages and the dialogs behind the buttons of a window just checked; an options
    // dialog's pages once, whichever item opened it.
    void Walk(const std::string& name, const std::vector<Shown>& block) {
        for (const Shown& c : block) {
            if (c.kind == "LISTBOX" && c.id == 10107) {
                std::string rows;
                for (const Shown& s : block)
                    if (s.kind == "item" && s.depth == c.depth + 1) rows += s.text + "\n";
                if (std::find(walked_.begin(), walked_.end(), rows) != walked_.end()) return;
                walked_.push_back(rows);
                return Rows(name, block[0], c);
            }
            if (c.kind == "SysTabControl32") return Tabs(name, block[0]);
        }
        Buttons(name, block);
    }

    // Each row of an options dialog's page list, by a click on it, its page checked.
    void Rows(const std::string& name, const Shown& dialog, const Shown& list) {
        const std::vector<Shown> first = s_.TopAt(dialog.x, dialog.y);
        size_t count = 0;
        for (const Shown& s : first) count += s.kind == "item" && s.depth == list.depth + 1;
        ASSERT_GT(count, size_t(0)) << name << ": the page list is empty";
        for (size_t r = 0; r < count; ++r) {
            // The row as the list shows it now (an earlier choice may have scrolled it).
            Shown row;
            size_t k = 0;
            for (const Shown& s : s_.TopAt(dialog.x, dialog.y))
                if (s.kind == "item" && s.depth == list.depth + 1 && k++ == r) row = s;
            const std::string want = Trimmed(row.text), page = name + " - " + want;
            ClickOn(row);
            std::vector<Shown> block;
            std::string banner;
            for (int t = 0; t < 100 && banner != want; ++t) {
                usleep(100 * 1000);
                block = s_.TopAt(dialog.x, dialog.y);
                for (const Shown& s : block)
                    if (s.kind == "VxOptTitleBanner") banner = s.text;
            }
            EXPECT_EQ(banner, want) << page << ": the row's page did not show";
            // The page is made with its banner; its paint follows within a round or two.
            usleep(250 * 1000);
            block = s_.TopAt(dialog.x, dialog.y);
            ++pages_;
            Check(page, block, r == 0);
            Buttons(page, block);
        }
    }

    // Each tab of a property sheet, by a click, its page checked.
    void Tabs(const std::string& name, const Shown& sheet) {
        std::vector<Shown> tabs;
        for (const Shown& s : s_.TopAt(sheet.x, sheet.y))
            if (s.kind == "tab") tabs.push_back(s);
        ASSERT_FALSE(tabs.empty()) << name << ": a sheet without tabs";
        auto find = [&](int id) {
            for (const Shown& s : s_.TopAt(sheet.x, sheet.y))
                if (s.kind == "BUTTON" && s.id == id) return s;
            return Shown{};
        };
        for (const Shown& tab : tabs) {
            const std::string page = name + " - " + tab.text;
            ClickOn(tab);
            s_.Settled();
            const auto block = s_.TopAt(sheet.x, sheet.y);
            ++pages_;
            Check(page, block);
            Buttons(page, block);
            // The font buttons open the font dialog once their page's switch is on. The list
            // is waited on for the button's change: on a loaded machine the click may reach
            // the program after the list looked settled.
            auto once = [&](int id, bool disabled) {
                Shown b = find(id);
                for (int t = 0; t < 10000 && b.disabled != disabled; t += 100) {
                    usleep(100 * 1000);
                    b = find(id);
                }
                return b;
            };
            for (const auto& [on, font] : {std::pair{9100, 1075}, {9102, 1004}}) {
                const Shown box = find(on);
                if (box.kind.empty()) continue;
                ClickOn(box);
                const Shown button = once(font, false);
                EXPECT_FALSE(button.disabled) << page << ": the font button stays off";
                EXPECT_TRUE(OpenAndCheck(page + " - font", [&] { ClickOn(button); })) << page << ": the font button opened nothing";
                ClickOn(box);
                once(font, true);
            }
        }
    }

    // The dialogs behind the enabled "..." buttons of a window, each kind once.
    void Buttons(const std::string& name, const std::vector<Shown>& block) {
        for (const Shown& b : block) {
            const bool more = b.kind == "BUTTON" && b.text.size() > 3 && b.text.compare(b.text.size() - 3, 3, "...") == 0;
            const std::string kind = std::to_string(b.id) + b.text;
            if (!more || b.disabled || std::find(pressed_.begin(), pressed_.end(), kind) != pressed_.end()) continue;
            pressed_.push_back(kind);
            const std::string nested = name + " - " + b.text.substr(0, b.text.size() - 3);
            if (!OpenAndCheck(nested, [&] { ClickOn(b); })) opensNothing_.push_back(nested);
        }
    }

    xvfb::Server x_;
    Session s_;
    int checked_ = 0, pages_ = 0;
    std::vector<std::string> opensNothing_, walked_, pressed_;
};

TEST_F(DisplayTexts, EveryDialogAndPageTheMenusReachShowsItsTexts) {
    Session& s = s_;
    std::string err;
    ASSERT_TRUE(s.Start(x_.Display(), "texts", &err)) << err;
    fs::create_directories(s.dir + "/shots");
    const std::vector<int> lefts = s.MenuLefts();
    ASSERT_EQ(lefts.size(), size_t(7));
    const auto stamp = fs::last_write_time(s.sample);
    enum { File, Edit, View, Draw, Modify, Enhance, Help };
    struct Item {
        const char* name;
        int menu, row;
    } const items[] = {
        {"Batch Manager", File, 4}, {"Save As", File, 7},      {"Printer Setup", File, 10}, {"Print", File, 11},
        {"Properties", File, 12},   {"Load Symbol", Edit, 6},  {"Measure", Edit, 8},        {"Edit Options", Edit, 13},
        {"Layers", View, 7},        {"View Options", View, 9}, {"Tool Options", Draw, 12},  {"Despeckle", Enhance, 1},
        {"Crop to size", Enhance, 4}, {"About", Help, 1},      {"Command Summary", Help, 2},
    };
    // The Help menu's windows close by their buttons (the summary is a window, not a dialog).
    for (const Item& d : items)
        EXPECT_TRUE(OpenAndCheck(d.name, [&] { s.ClickItem(lefts[size_t(d.menu)], d.row); }, d.menu != Help))
            << d.name << " opened nothing";
    // The text dialog of Draw > Text, on a click of the page.
    ASSERT_TRUE(s.ClickItem(lefts[Draw], Session::kTextRow));
    usleep(500 * 1000);
    EXPECT_TRUE(OpenAndCheck("Text", [&] { s.Xdo({"mousemove", std::to_string(s.TextX()), std::to_string(s.TextY()), "click", "1"}); }));
    std::string none;
    for (const auto& n : opensNothing_) none += "\n  " + n;
    RecordProperty("checked", checked_);
    std::cout << checked_ << " windows and pages checked (" << pages_ << " pages); buttons that opened nothing:" << none
              << "\n";
    EXPECT_GT(pages_, 20) << "the option pages and the print sheet's were not walked";
    // Escape changed nothing: the exit asks nothing and leaves the file as it was.
    s.Xdo({"key", "Escape"});
    s.Exit();
    EXPECT_EQ(WaitFor(s.pid, 10000), 0) << "the exit did not end the program (a Save Changes box?)";
    s.pid = -1;
    EXPECT_EQ(fs::last_write_time(s.sample), stamp);
}

} // namespace
} // namespace rttest
