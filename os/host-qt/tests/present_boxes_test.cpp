// Message boxes and file dialogs on a display (Xvfb and xdotool): a box is a window of the
// layer's list, owned by its owner, which it disables until a button is pressed; Escape is
// Cancel only where there is one, Enter the default button, Tab moves between the buttons.
// The open dialog lists the folder's files of the chosen type and its folders, goes into a
// folder and gives the chosen name in the platform's record. Headless, the boxes' buttons
// and the filter names are checked as data.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QWindow>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "display_script.h"
#include "os/dialog.h"
#include "os/present.h"
#include "os/window.h"
#include "present_boxes.h"
#include "present_files.h"
#include "xvfb.h"

namespace {

namespace win = os::window;
namespace dlg = os::dialog;
using os::present::detail::BoxButtons;
using os::present::detail::BoxTemplate;
using os::present::detail::FilterPairs;
using os::present::detail::NameFilter;

TEST(PresentBoxes, EachKindOfBoxHasItsButtonsAndItsDefault) {
    struct Case {
        uint32_t flags;
        std::vector<int> buttons;
        int def;
    } cases[] = {
        {dlg::MB_OK, {dlg::IDOK}, dlg::IDOK},
        {dlg::MB_YESNO | dlg::MB_ICONQUESTION, {dlg::IDYES, dlg::IDNO}, dlg::IDYES},
        {dlg::MB_YESNOCANCEL | dlg::MB_DEFBUTTON3, {dlg::IDYES, dlg::IDNO, dlg::IDCANCEL}, dlg::IDCANCEL},
        {dlg::MB_OKCANCEL | dlg::MB_DEFBUTTON2, {dlg::IDOK, dlg::IDCANCEL}, dlg::IDCANCEL},
        {dlg::MB_ABORTRETRYIGNORE | dlg::MB_ICONHAND, {dlg::IDABORT, dlg::IDRETRY, dlg::IDIGNORE}, dlg::IDABORT},
        {dlg::MB_RETRYCANCEL | dlg::MB_ICONEXCLAMATION, {dlg::IDRETRY, dlg::IDCANCEL}, dlg::IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        ASSERT_EQ(BoxButtons(c.flags), c.buttons);
        dlg::Box box;
        box.caption = "Image Saver";
        box.text = "Raster changes have been made.\nSave Changes?";
        box.flags = c.flags;
        const std::vector<uint8_t> bytes = BoxTemplate(box, c.buttons, dlg::DefaultButton(c.flags));
        dlg::Template t;
        ASSERT_TRUE(dlg::ParseTemplate(bytes.data(), bytes.size(), &t));
        EXPECT_EQ(t.caption, "Image Saver");
        std::vector<int> ids;
        int defaults = 0, texts = 0, icons = 0;
        for (const dlg::Item& i : t.items) {
            // Every control inside the box.
            EXPECT_GE(i.x, 0);
            EXPECT_LE(i.x + i.cx, t.cx) << i.text;
            EXPECT_LE(i.y + i.cy, t.cy) << i.text;
            if (i.className == "BUTTON") {
                ids.push_back(int(i.id));
                if ((i.style & 0xF) == 1) {
                    ++defaults;
                    EXPECT_EQ(int(i.id), c.def);
                }
            } else if (i.text == box.text) {
                ++texts;
                // Both lines fit.
                EXPECT_GE(i.cy, 16);
            } else {
                ++icons;
            }
        }
        EXPECT_EQ(ids, c.buttons);
        EXPECT_EQ(defaults, 1);
        EXPECT_EQ(texts, 1);
        EXPECT_EQ(icons, (c.flags & dlg::MB_ICONMASK) ? 1 : 0);
    }
}

// A long text wraps within a box of a bounded width, with the room its lines take.
TEST(PresentBoxes, ALongTextWrapsInABoundedBox) {
    dlg::Box box;
    box.caption = "KWLoadFile";
    for (int i = 0; i < 40; ++i) box.text += "wordy text ";
    const std::vector<uint8_t> bytes = BoxTemplate(box, {dlg::IDOK}, dlg::IDOK);
    dlg::Template t;
    ASSERT_TRUE(dlg::ParseTemplate(bytes.data(), bytes.size(), &t));
    EXPECT_LE(t.cx, 320);
    for (const dlg::Item& i : t.items) {
        if (i.text != box.text) continue;
        // At four units a character on average, in lines of eight units.
        EXPECT_GE(i.cy * i.cx, int32_t(box.text.size()) * 4 * 8);
        EXPECT_LE(i.y + i.cy, t.cy);
    }
}

TEST(PresentFiles, TheCallersFiltersBecomeTheDialogsNamedFilters) {
    const char list[] = "TIFF Images (tif,tiff)\0*.tif;*.tiff\0Runlength (rle,rlc)\0*.rle; *.rlc\0All Files (*.*)\0*.*\0\0";
    const auto pairs = FilterPairs(list);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(NameFilter(pairs[0].first, pairs[0].second), "TIFF Images (tif,tiff) (*.tif *.tiff)");
    EXPECT_EQ(NameFilter(pairs[1].first, pairs[1].second), "Runlength (rle,rlc) (*.rle *.rlc)");
    // "*.*" is every name, also one without a dot.
    EXPECT_EQ(NameFilter(pairs[2].first, pairs[2].second), "All Files (*.*) (*)");
    EXPECT_EQ(NameFilter("Odd", "a(b);;  "), "Odd (*)");
    EXPECT_TRUE(FilterPairs(nullptr).empty());
}

// ---- on a display ----

enum : uint32_t { kAsk = win::WM_USER + 1 };

struct Shown {
    std::string display;
    win::HWND owner = 0;
    std::vector<dlg::Box> boxes;   // asked in turn by the owner
    std::vector<int> answers;
    std::vector<bool> ownerEnabledDuring;
    std::string shot;
} g_run;

intptr_t OwnerProc(win::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == kAsk) {
        const dlg::Box& b = g_run.boxes[size_t(wp)];
        g_run.answers.push_back(dlg::MessageBox(b));
        return 0;
    }
    if (m == win::WM_CLOSE) return 0;
    return win::DefWindowProc(h, m, wp, lp);
}

// The shown box of the layer's list with that caption.
win::HWND BoxNamed(const std::string& caption) {
    for (win::HWND h : win::TopLevelWindows())
        if (win::IsWindowVisible(h) && win::GetWindowText(h) == caption) return h;
    return 0;
}

int xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    return xvfb::Exec(g_run.display, args);
}

// A click on a control of a shown box, at the control's middle.
void ClickOn(win::HWND box, int32_t id, const std::string& xid) {
    const win::HWND b = win::GetDlgItem(box, id);
    win::Point at{0, 0}, base{0, 0};
    win::ClientToScreen(b, &at);
    win::ClientToScreen(box, &base);
    win::Rect r;
    win::GetClientRect(b, &r);
    xdo({"mousemove", "--window", xid, std::to_string(at.x - base.x + r.right / 2), std::to_string(at.y - base.y + r.bottom / 2),
         "click", "1"});
}

// A private X server, the display's runtime folder and a fresh record of the run.
class PresentedDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/xdotool", "/usr/bin/import"})
            if (!xvfb::Have(tool)) GTEST_SKIP() << tool << " missing";
        if (!x_.Start()) GTEST_SKIP() << "no X server could be started";
        runtime = xvfb::UseDisplay(x_, "vxboxes");
        g_run = Shown{};
        g_run.display = x_.Display();
    }
    void TearDown() override {
        if (g_run.owner && win::IsWindow(g_run.owner)) win::DestroyWindow(g_run.owner);
        if (!runtime.empty()) std::filesystem::remove_all(runtime);
    }
    xvfb::Server x_;
    std::string runtime;
};

TEST_F(PresentedDialogs, ABoxWaitsForItsButton) {
    g_run.shot = runtime + "/box.png";
    auto box = [](const char* caption, const char* text, uint32_t flags) {
        dlg::Box b;
        b.caption = caption, b.text = text, b.flags = flags;
        return b;
    };
    // The first two have no owner: the active window owns them.
    g_run.boxes = {box("Image Saver", "Raster changes have been made.\nSave Changes?", dlg::MB_YESNO | dlg::MB_ICONQUESTION),
                   box("Question", "Go on?", dlg::MB_YESNO),
                   box("Copy", "Copy the page?", dlg::MB_OKCANCEL | dlg::MB_ICONASTERISK),
                   box("Notice", "Done.", dlg::MB_OK | dlg::MB_ICONEXCLAMATION)};
    win::RegisterClass("BoxOwner", OwnerProc);
    g_run.owner = win::CreateWindowEx(0, "BoxOwner", "box owner", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 500, 400,
                                      0, 0, 0, nullptr);
    ASSERT_NE(g_run.owner, 0u);
    win::SetActiveWindow(g_run.owner);
    win::SetFocus(g_run.owner);
    g_run.boxes[2].owner = g_run.owner;
    g_run.boxes[3].owner = g_run.owner;

    xvfb::Script s;
    s.pause = 5000;
    std::string xid;
    int waited = 0;
    auto showBox = [&](size_t i) {
        s.steps.push_back({[i] { win::PostMessage(g_run.owner, kAsk, i, 0); },
                           [&, i] {
                               const win::HWND b = BoxNamed(g_run.boxes[i].caption);
                               if (!b) return false;
                               xid = xvfb::FindWindow(g_run.display, g_run.boxes[i].caption, 100);
                               if (xid.empty()) return false;
                               g_run.ownerEnabledDuring.push_back(win::IsWindowEnabled(g_run.owner));
                               EXPECT_EQ(win::GetOwner(b), g_run.owner) << g_run.boxes[i].caption;
                               return true;
                           }});
    };
    auto answered = [&](size_t n) {
        return [&, n] { return g_run.answers.size() == n; };
    };
    // 1. Escape on a Yes/No box answers nothing; the screenshot shows the box; No answers No.
    showBox(0);
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", xid});
                           xdo({"key", "Escape"});
                           waited = 0;
                       },
                       [&] { return ++waited > 40; }});
    s.steps.push_back({[&] {
                           EXPECT_TRUE(g_run.answers.empty()) << "Escape answered a box without Cancel";
                           xvfb::Exec(g_run.display, {"import", "-window", xid, g_run.shot});
                           ClickOn(BoxNamed("Image Saver"), dlg::IDNO, xid);
                       },
                       answered(1)});
    // 2. Tab moves from Yes to No and on round to Yes, Shift+Tab back to No; Enter presses it.
    showBox(1);
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", xid});
                           for (const char* k : {"Tab", "Tab", "shift+Tab", "Return"}) xdo({"key", k});
                       },
                       answered(2)});
    // 3. Enter is the default button; 4. Escape on an OK box is its OK.
    showBox(2);
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", xid});
                           xdo({"key", "Return"});
                       },
                       answered(3)});
    showBox(3);
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", xid});
                           xdo({"key", "Escape"});
                       },
                       answered(4)});
    s.steps.push_back({[&] { s.frame = g_run.owner; }, [] { return true; }});
    ASSERT_EQ(os::present::Run([](intptr_t p) { return reinterpret_cast<xvfb::Script*>(p)->Turn(); }, intptr_t(&s)), 0);
    EXPECT_EQ(s.at, s.steps.size()) << "the run stopped at step " << s.at;
    EXPECT_EQ(g_run.answers, (std::vector<int>{dlg::IDNO, dlg::IDNO, dlg::IDOK, dlg::IDOK}));
    EXPECT_EQ(g_run.ownerEnabledDuring, (std::vector<bool>{false, false, false, false})) << "a box is modal to its owner";
    EXPECT_TRUE(win::IsWindowEnabled(g_run.owner));
    EXPECT_EQ(BoxNamed("Image Saver"), 0u);
    // The box shows its text: the screenshot's middle is not the bare face.
    std::string colours;
    xvfb::Exec("", {"convert", g_run.shot, "-format", "%k", "info:"}, &colours);
    EXPECT_GT(atoi(colours.c_str()), 4) << "the box painted as a plain face";
    if (getenv("VX_KEEP_SHOTS")) std::filesystem::copy_file(g_run.shot, std::string(getenv("VX_KEEP_SHOTS")) + "/box.png",
                                                             std::filesystem::copy_options::overwrite_existing);
}

// The owner's display window takes the focus while its box is up (a click on it, a late
// focus change): the box keeps the keys, and Enter answers its default button.
TEST_F(PresentedDialogs, AFocusOnTheOwnerLeavesTheKeysToItsBox) {
    win::RegisterClass("BoxOwner", OwnerProc);
    g_run.owner = win::CreateWindowEx(0, "BoxOwner", "focus owner", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 500,
                                      400, 0, 0, 0, nullptr);
    dlg::Box question;
    question.caption = "Question", question.text = "Go on?", question.flags = dlg::MB_YESNO, question.owner = g_run.owner;
    g_run.boxes = {question};
    win::SetActiveWindow(g_run.owner);
    win::SetFocus(g_run.owner);
    xvfb::Script s;
    s.pause = 5000;
    std::string owner;
    int waited = 0;
    s.steps.push_back({[] { win::PostMessage(g_run.owner, kAsk, 0, 0); },
                       [&] {
                           return BoxNamed("Question") && !xvfb::FindWindow(g_run.display, "Question", 100).empty() &&
                                  !(owner = xvfb::FindWindow(g_run.display, "focus owner", 100)).empty();
                       }});
    s.steps.push_back({[&] { xdo({"windowfocus", "--sync", owner}); }, [&] { return ++waited > 40; }});
    // A box the keys never reached is answered No, so the run ends.
    waited = 0;
    s.steps.push_back({[&] { xdo({"key", "Return"}); },
                       [&] {
                           if (g_run.answers.empty() && ++waited == 400)
                               win::PostMessage(BoxNamed("Question"), win::WM_COMMAND, dlg::IDNO, 0);
                           return !g_run.answers.empty();
                       }});
    s.steps.push_back({[&] { s.frame = g_run.owner; }, [] { return true; }});
    ASSERT_EQ(os::present::Run([](intptr_t p) { return reinterpret_cast<xvfb::Script*>(p)->Turn(); }, intptr_t(&s)), 0);
    EXPECT_EQ(s.at, s.steps.size()) << "the run stopped at step " << s.at;
    EXPECT_EQ(g_run.answers, std::vector<int>{dlg::IDYES}) << "Enter reached the owner, not its box";
}

// The open and save dialogs on the display: the display's own file dialog over the owner,
// while the rounds (and this script) go on.
struct FileRun {
    std::set<std::string> listed;
    bool chosen = false, ok = false, ownerDisabled = false;
    std::string folder, xid;
    char file[1024] = "";
    // Each N the owner got: with Alt, and whether Ctrl and O were held then.
    struct Key {
        bool alt, ctrl, o;
        bool operator==(const Key&) const = default;
    };
    std::vector<Key> keys;
} g_files;

intptr_t FileOwnerProc(win::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if ((m == win::WM_KEYDOWN || m == win::WM_SYSKEYDOWN) && wp == 'N')
        g_files.keys.push_back({m == win::WM_SYSKEYDOWN, win::GetKeyState(win::VK_CONTROL) < 0, win::GetKeyState('O') < 0});
    // Ctrl+O asks for a file, as the program's accelerator does.
    if (m == win::WM_KEYDOWN && wp == 'O' && win::GetKeyState(win::VK_CONTROL) < 0) m = kAsk, wp = 0;
    if (m == kAsk) {
        static const char filter[] = "TIFF Images (tif,tiff)\0*.tif;*.tiff\0All Files (*.*)\0*.*\0\0";
        dlg::OpenFileName q;
        q.owner = h;
        q.filter = filter;
        q.filterIndex = 1;
        q.file = g_files.file;
        q.fileSize = sizeof g_files.file;
        q.initialDir = g_files.folder.c_str();
        q.title = wp ? "Save Copy" : "Open Document";
        q.flags = dlg::OFN_EXPLORER | (wp ? 0 : dlg::OFN_FILEMUSTEXIST);
        q.defExt = "tif";
        g_files.ok = wp ? dlg::GetSaveFileName(&q) : dlg::GetOpenFileName(&q);
        g_files.chosen = true;
        return 0;
    }
    if (m == win::WM_CLOSE) return 0;
    return win::DefWindowProc(h, m, wp, lp);
}

QFileDialog* ShownFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<QFileDialog*>(w); f && f->isVisible()) return f;
    return nullptr;
}

TEST_F(PresentedDialogs, TheOpenAndSaveDialogsListTheFolderAndGiveTheChosenName) {
    g_files = FileRun{};
    g_files.folder = runtime + "/pages";
    std::filesystem::create_directories(g_files.folder + "/inner");
    for (const char* f : {"plan.tif", "notes.txt", "inner/deep.tif"}) std::ofstream(g_files.folder + "/" + f) << "x";
    win::RegisterClass("FileOwner", FileOwnerProc);
    g_run.owner = win::CreateWindowEx(0, "FileOwner", "file owner", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 400,
                                      300, 0, 0, 0, nullptr);
    xvfb::Script s;
    s.pause = 5000;
    // 1. Shown over its disabled owner, listing the folder.
    s.steps.push_back({[] { win::PostMessage(g_run.owner, kAsk, 0, 0); },
                       [&] {
                           QFileDialog* d = ShownFileDialog();
                           if (!d) return false;
                           g_files.xid = xvfb::FindWindow(g_run.display, "Open Document", 100);
                           if (g_files.xid.empty()) return false;
                           std::set<std::string> names;
                           for (QAbstractItemView* v : d->findChildren<QAbstractItemView*>("listView")) {
                               const QModelIndex root = v->rootIndex();
                               for (int r = 0; v->model() && r < v->model()->rowCount(root); ++r)
                                   names.insert(v->model()->index(r, 0, root).data().toString().toStdString());
                           }
                           if (!names.count("plan.tif")) return false;
                           g_files.listed = names;
                           g_files.ownerDisabled = !win::IsWindowEnabled(g_run.owner);
                           return true;
                       }});
    // 2. Into the folder by its name; 3. the file by its name.
    s.steps.push_back({[&] {
                           xvfb::Exec(g_run.display, {"import", "-window", g_files.xid, runtime + "/files.png"});
                           if (const char* keep = getenv("VX_KEEP_SHOTS"))
                               std::filesystem::copy_file(runtime + "/files.png", std::string(keep) + "/files.png",
                                                          std::filesystem::copy_options::overwrite_existing);
                           xdo({"windowfocus", "--sync", g_files.xid});
                           xdo({"type", "--delay", "20", "inner/"});
                           xdo({"key", "Return"});
                       },
                       [] { return ShownFileDialog() && ShownFileDialog()->directory().dirName() == "inner"; }});
    s.steps.push_back({[&] {
                           xdo({"type", "--delay", "20", "deep.tif"});
                           xdo({"key", "Return"});
                       },
                       [] { return g_files.chosen; }});
    // 4. The save twin: a new name without its extension gets the caller's.
    std::string opened;
    s.steps.push_back({[&] {
                           opened = g_files.file;
                           g_files.chosen = false;
                           g_files.file[0] = 0;
                           win::PostMessage(g_run.owner, kAsk, 1, 0);
                       },
                       [&] { return ShownFileDialog() && !(g_files.xid = xvfb::FindWindow(g_run.display, "Save Copy", 100)).empty(); }});
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", g_files.xid});
                           xdo({"type", "--delay", "20", "copy"});
                           xdo({"key", "Return"});
                       },
                       [] { return g_files.chosen; }});
    s.steps.push_back({[&] { s.frame = g_run.owner; }, [] { return true; }});
    ASSERT_EQ(os::present::Run([](intptr_t p) { return reinterpret_cast<xvfb::Script*>(p)->Turn(); }, intptr_t(&s)), 0);
    EXPECT_EQ(s.at, s.steps.size()) << "the run stopped at step " << s.at;
    EXPECT_EQ(opened, g_files.folder + "/inner/deep.tif");
    EXPECT_TRUE(g_files.ok);
    EXPECT_EQ(std::string(g_files.file), g_files.folder + "/copy.tif");
    EXPECT_TRUE(g_files.ownerDisabled) << "the dialog is modal to its owner";
    EXPECT_TRUE(win::IsWindowEnabled(g_run.owner));
    // The folder's files of the chosen type and its folders; not the other types.
    EXPECT_TRUE(g_files.listed.count("plan.tif"));
    EXPECT_TRUE(g_files.listed.count("inner"));
    EXPECT_FALSE(g_files.listed.count("notes.txt"));
}

// Ctrl+O opens the dialog; Ctrl and O go up while it holds the input, so their releases
// never reach the owner. Once it closed, Alt+N reaches the owner as Alt+N alone.
TEST_F(PresentedDialogs, KeysLetGoInTheFileDialogAreUpWhenItCloses) {
    g_files = FileRun{};
    g_files.folder = runtime;
    win::RegisterClass("FileOwner", FileOwnerProc);
    g_run.owner = win::CreateWindowEx(0, "FileOwner", "key owner", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 0, 0, 400, 300,
                                      0, 0, 0, nullptr);
    win::SetActiveWindow(g_run.owner);
    win::SetFocus(g_run.owner);
    xvfb::Script s;
    s.pause = 5000;
    std::string owner;
    s.steps.push_back({[] {}, [&] { return !(owner = xvfb::FindWindow(g_run.display, "key owner", 100)).empty(); }});
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", owner});
                           xdo({"keydown", "ctrl"});
                           xdo({"keydown", "o"});
                       },
                       [] { return ShownFileDialog() && !(g_files.xid = xvfb::FindWindow(g_run.display, "Open Document", 100)).empty(); }});
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", g_files.xid});
                           xdo({"keyup", "o"});
                           xdo({"keyup", "ctrl"});
                           xdo({"key", "Escape"});
                       },
                       [] { return g_files.chosen; }});
    s.steps.push_back({[&] {
                           xdo({"windowfocus", "--sync", owner});
                           xdo({"key", "alt+n"});
                       },
                       [] { return !g_files.keys.empty(); }});
    s.steps.push_back({[&] { s.frame = g_run.owner; }, [] { return true; }});
    ASSERT_EQ(os::present::Run([](intptr_t p) { return reinterpret_cast<xvfb::Script*>(p)->Turn(); }, intptr_t(&s)), 0);
    EXPECT_EQ(s.at, s.steps.size()) << "the run stopped at step " << s.at;
    EXPECT_FALSE(g_files.ok) << "Escape chose a file";
    EXPECT_EQ(g_files.keys, (std::vector<FileRun::Key>{{true, false, false}})) << "Alt+N came with Ctrl or O still held";
    EXPECT_GE(win::GetKeyState(win::VK_CONTROL), 0);
}

} // namespace
