// The forms runtime headless: units, menus with shortcuts and control arrays, the bars,
// boxes and the common dialog through the dialog service, unloading, drops and settings.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "os/bitmap.h"
#include "os/dialog.h"
#include "os/folders.h"
#include "os/font.h"
#include "os/forms.h"
#include "os/gdi.h"
#include "os/journal.h"
#include "os/sysinfo.h"
#include "os/window.h"
#include "temp_dir.h"

namespace {

namespace forms = os::forms;
namespace win = os::window;

class Forms : public ::testing::Test {
protected:
    void SetUp() override {
        win::ResetAll();
        win::SetScreenRect(win::Rect{0, 0, 2048, 2048});
        os::journal::Clear();
        os::dialog::ClearAnswers();
        os::dialog::ClearFileAnswers();
        os::dialog::ClearDialogAnswers();
        form = std::make_unique<forms::Form>("frmTest", "Test", 9000, 6000);
    }
    void TearDown() override {
        form.reset();
        win::ResetAll();
    }
    void Keys(std::initializer_list<std::pair<uint8_t, bool>> keys) {
        for (auto [vk, down] : keys) {
            win::input::Key(vk, down);
            win::PumpMessages();
        }
    }
    std::unique_ptr<forms::Form> form;
};

TEST_F(Forms, MeasuresInTwips) {
    EXPECT_EQ(forms::TwipsPerPixelX(), 15);
    EXPECT_EQ(form->Width(), 9000);
    EXPECT_EQ(form->Height(), 6000);
    form->Move(1500, 300, 6000, 4500);
    EXPECT_EQ(form->Left(), 1500);
    EXPECT_EQ(form->Width(), 6000);
    EXPECT_LT(form->ScaleHeight(), form->Height());   // frame and menu bar
    os::sysinfo::SetScreenDpi({192, 192});
    EXPECT_EQ(forms::TwipsPerPixelX(), 7);
    os::sysinfo::SetScreenDpi({96, 96});
}

TEST_F(Forms, MenusShortcutsAndControlArrays) {
    std::vector<std::string> clicks;
    forms::MenuItem& file = form->AddMenu("mnuFile", "&File");
    form->AddMenu("mnuOpen", "&Open...", "Ctrl+O", &file).click = [&](forms::MenuItem&) { clicks.push_back("open"); };
    forms::MenuItem& save = form->AddMenu("mnuSave", "&Save", "Ctrl+S", &file);
    save.click = [&](forms::MenuItem&) { clicks.push_back("save"); };
    save.enabled = false;
    for (int i = 0; i <= 2; ++i)
        form->AddMenu("mnuRecent", "r" + std::to_string(i), "", &file, i).click = [&, i](forms::MenuItem& m) {
            clicks.push_back(m.caption + "#" + std::to_string(i));
        };
    form->AddMenu("mnuExit", "E&xit", "", &file).click = [&](forms::MenuItem&) { clicks.push_back("exit"); };
    form->AddMenu("mnuF2", "Zoom", "F2", &file).click = [&](forms::MenuItem&) { clicks.push_back("f2"); };
    form->Show();
    win::SetFocus(form->hWnd());
    Keys({{win::VK_CONTROL, true}, {'O', true}, {'O', false}, {'S', true}, {'S', false}, {win::VK_CONTROL, false}});
    Keys({{win::VK_F1 + 1, true}, {win::VK_F1 + 1, false}});
    EXPECT_TRUE(form->ClickMenu("mnuRecent", 2));
    EXPECT_FALSE(form->ClickMenu("mnuSave"));
    EXPECT_FALSE(form->ClickMenu("mnuRecent", 7));
    file.enabled = false;
    EXPECT_FALSE(form->ClickMenu("mnuOpen"));   // a disabled menu's items cannot be chosen
    file.enabled = true;
    // Alt+F opens the menu, then the mnemonic chooses.
    Keys({{win::VK_MENU, true}, {'F', true}, {'F', false}, {win::VK_MENU, false}, {'X', true}, {'X', false}});
    EXPECT_EQ(clicks, (std::vector<std::string>{"open", "f2", "r2#2", "exit"}));
}

// A drop-down is as wide as its longest caption, shows no separator twice or at its end where
// hidden items stand between, and the arrows step over nothing hidden.
TEST_F(Forms, ADropDownFitsItsItemsAndHidesEmptyGroups) {
    std::vector<std::string> clicks;
    forms::MenuItem& view = form->AddMenu("mnuView", "&View");
    auto add = [&](const std::string& name, const std::string& caption, bool visible = true) {
        forms::MenuItem& m = form->AddMenu(name, caption, "", &view);
        m.visible = visible;
        m.click = [&clicks, name](forms::MenuItem&) { clicks.push_back(name); };
    };
    add("mnuFirst", "&First");
    add("mnuSep1", "-");
    add("mnuNext", "&Next Page", false);
    add("mnuPrev", "&Previous Page", false);
    add("mnuSep2", "-");
    const std::string longCaption = "Save Selection as Symbol, with a caption longer than any before it";
    add("mnuLong", longCaption);
    add("mnuSep3", "-");
    add("mnuLast", "&Last", false);
    form->Show();
    win::SetFocus(form->hWnd());
    Keys({{win::VK_MENU, true}, {'V', true}, {'V', false}, {win::VK_MENU, false}});
    win::HWND popup = 0;
    for (win::HWND h : win::TopLevelWindows())
        if (win::GetClassName(h) == "VX_FormMenu" && win::IsWindowVisible(h)) popup = h;
    ASSERT_NE(popup, 0u);
    win::Rect r{};
    win::GetClientRect(popup, &r);
    // Three rows: the first item, one separator and the long item; no empty group, no trailing line.
    EXPECT_EQ(r.bottom, 3 * 20 + 4);
    // Measured in the menus' own font.
    os::gdi::HDC dc = os::bitmap::GetDC(popup);
    const os::font::HFONT font = os::font::CreateFontA(-12, 0, 0, 0, os::font::FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    const os::Handle old = os::bitmap::SelectObject(dc, font);
    os::font::Size sz{};
    os::font::GetTextExtentPoint32A(dc, longCaption.c_str(), int(longCaption.size()), &sz);
    os::bitmap::SelectObject(dc, old);
    os::bitmap::ReleaseDC(popup, dc);
    ASSERT_GT(sz.cx, 220);
    EXPECT_GT(r.right, sz.cx) << "the long caption is cut";
    // Down from the first row passes the separator to the long item.
    Keys({{win::VK_DOWN, true}, {win::VK_DOWN, false}, {win::VK_DOWN, true}, {win::VK_DOWN, false},
          {win::VK_RETURN, true}, {win::VK_RETURN, false}});
    EXPECT_EQ(clicks, (std::vector<std::string>{"mnuLong"}));
    // Up from the menu just opened is its last row; Up again passes the separator.
    for (int ups : {1, 2}) {
        Keys({{win::VK_MENU, true}, {'V', true}, {'V', false}, {win::VK_MENU, false}});
        for (int i = 0; i < ups; ++i) Keys({{win::VK_UP, true}, {win::VK_UP, false}});
        Keys({{win::VK_RETURN, true}, {win::VK_RETURN, false}});
    }
    EXPECT_EQ(clicks, (std::vector<std::string>{"mnuLong", "mnuLong", "mnuFirst"}));
}

TEST_F(Forms, TypedCharactersArePreviewed) {
    std::string typed;
    form->KeyPreview = true;
    form->onKeyPress = [&](char ch, bool* handled) {
        typed += ch;
        *handled = ch != 'x';
    };
    form->Show();
    win::SetFocus(form->hWnd());
    Keys({{'A', true}, {'A', false}, {win::VK_SPACE, true}, {win::VK_SPACE, false}});
    EXPECT_EQ(typed, "a ");
    // Without key preview the form does not see them.
    form->KeyPreview = false;
    Keys({{'B', true}, {'B', false}});
    EXPECT_EQ(typed, "a ");
}

// A key that chooses an item of the open menu is the menu's: its character is not typed
// too, also when the item opens a dialog that runs while the character waits.
TEST_F(Forms, TheKeyThatChoosesAMenuItemIsNotTyped) {
    std::string typed;
    std::vector<std::string> clicks;
    form->KeyPreview = true;
    form->onKeyPress = [&](char ch, bool*) { typed += ch; };
    forms::MenuItem& tools = form->AddMenu("mnuTools", "&Tools");
    form->AddMenu("mnuDeskew", "Auto &Deskew", "", &tools).click = [&](forms::MenuItem&) { clicks.push_back("deskew"); };
    form->AddMenu("mnuSpeck", "De&speckle", "", &tools).click = [&](forms::MenuItem&) {
        clicks.push_back("speck");
        win::PumpMessages();   // as a modal dialog's loop would
    };
    form->Show();
    win::SetFocus(form->hWnd());
    Keys({{win::VK_MENU, true}, {'T', true}, {'T', false}, {win::VK_MENU, false}, {'D', true}, {'D', false}});
    Keys({{win::VK_MENU, true}, {'T', true}, {'T', false}, {win::VK_MENU, false}, {'S', true}, {'S', false}});
    EXPECT_EQ(clicks, (std::vector<std::string>{"deskew", "speck"}));
    EXPECT_EQ(typed, "");
    // The next key is typed again.
    Keys({{'L', true}, {'L', false}});
    EXPECT_EQ(typed, "l");
}

TEST_F(Forms, BarsButtonsAndPanels) {
    forms::Toolbar& t = form->AddToolbar("tb");
    forms::Button b;
    b.key = "zin";
    t.buttons.push_back(b);
    b.key = "grey";
    b.enabled = false;
    t.buttons.push_back(b);
    std::vector<std::string> pressed;
    t.click = [&](forms::Button& x) { pressed.push_back(x.key); };
    forms::Band band;
    band.child = &t;
    band.minHeight = 390;
    form->Cool().bands.push_back(band);
    form->Cool().width = 6000;
    EXPECT_EQ(form->Cool().Height(), 390);
    form->Cool().BandAt(1).visible = false;
    EXPECT_EQ(form->Cool().Height(), 0);
    form->Cool().BandAt(1).visible = true;
    EXPECT_TRUE(form->ClickButton("tb", "zin"));
    EXPECT_FALSE(form->ClickButton("tb", "grey"));
    int clicked = 0;
    form->Status().Add("one").width = 1500;
    form->Status().Add("two");
    form->Status().panelClick = [&](int i) { clicked = i; };
    form->Show();
    form->PaintNow();
    // A click in the toolbar's first button and in the second panel.
    win::Rect client{};
    win::GetClientRect(form->hWnd(), &client);
    win::SendMessage(form->hWnd(), win::WM_LBUTTONDOWN, 1, intptr_t(10 | (form->InnerTopPx() + 8) << 16));
    win::SendMessage(form->hWnd(), win::WM_LBUTTONDOWN, 1, intptr_t(120 | (client.bottom - 8) << 16));
    EXPECT_EQ(pressed, (std::vector<std::string>{"zin", "zin"}));
    EXPECT_EQ(clicked, 2);
}

TEST_F(Forms, BoxesAndTheCommonDialog) {
    forms::SetAppTitle("Tester");
    os::dialog::QueueAnswer(forms::vbNo);
    EXPECT_EQ(forms::MsgBox("Save?", forms::vbYesNo), forms::vbNo);
    ASSERT_EQ(os::journal::Of("messagebox").size(), 1u);
    EXPECT_NE(os::journal::Of("messagebox")[0].text.find("caption=\"Tester\""), std::string::npos);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("InputBox").Type(101, "0.5").Click(os::dialog::IDOK));
    EXPECT_EQ(forms::InputBox("Width:", "", "1"), "0.5");
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("InputBox").Click(os::dialog::IDCANCEL));
    EXPECT_EQ(forms::InputBox("Width:", "", "1"), "");
    const auto filters = forms::CommonDialog::ParseFilter("Edmics (C4)|*.c4|Runlength (rle,rlc)|*.rle, *.rlc|All|*.*|");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[1].second, "*.rle;*.rlc");
    forms::CommonDialog cd;
    cd.Filter = "TIFF|*.tif|";
    cd.CancelError = true;
    try {
        cd.ShowOpen();
        ADD_FAILURE() << "cancel did not raise";
    } catch (const forms::Error& e) {
        EXPECT_EQ(e.number, forms::kCancelError);
    }
    os::dialog::FileAnswer a;
    a.names = {"/data/x.tif"};
    os::dialog::QueueFileAnswer(a);
    cd.ShowOpen();
    EXPECT_EQ(cd.FileName, "/data/x.tif");
    // A host's file dialog answers through the platform's dialog: its name in the folder
    // comes back whole, and the filter list reaches it as pairs.
    std::string seenFilter;
    os::dialog::SetFilePresenter([&](const os::dialog::OpenFileName& q, bool, os::dialog::FileAnswer* out) {
        for (const char* p = q.filter; p && *p; p += strlen(p) + 1) seenFilter += std::string(p) + "|";
        out->folder = "/typed";
        out->names = {"y.tif"};
        return true;
    });
    cd.ShowOpen();
    os::dialog::SetFilePresenter({});
    EXPECT_EQ(cd.FileName, "/typed/y.tif");
    EXPECT_EQ(seenFilter, "TIFF|*.tif|");
}

TEST_F(Forms, UnloadDropsAndSettings) {
    bool ask = true;
    std::vector<std::string> dropped;
    form->onQueryUnload = [&](bool* cancel) { *cancel = ask; };
    form->onDrop = [&](const std::vector<std::string>& f) { dropped = f; };
    form->Show();
    EXPECT_FALSE(form->Unload());
    EXPECT_TRUE(form->Loaded());
    win::Rect r{};
    win::GetWindowRect(form->hWnd(), &r);
    EXPECT_TRUE(win::input::DropFiles(r.left + 40, r.top + 80, {"/a/b.tif", "/c.tif"}));
    win::PumpMessages();
    EXPECT_EQ(dropped, (std::vector<std::string>{"/a/b.tif", "/c.tif"}));
    ask = false;
    EXPECT_TRUE(form->Unload());
    EXPECT_FALSE(form->Loaded());
    EXPECT_TRUE(forms::Forms().empty());
    const std::string dir = ::testing::TempDir() + "/forms-settings";
    std::filesystem::remove_all(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EQ(forms::GetSetting("App", "Recent Files", "RecentFile1", "none"), "none");
    forms::SaveSetting("App", "Recent Files", "RecentFile1", "/x/y.tif");
    EXPECT_EQ(forms::GetSetting("App", "Recent Files", "RecentFile1"), "/x/y.tif");
    EXPECT_EQ(forms::SettingsFile(), dir + "/rastertovane/settings.ini");
    EXPECT_THROW(forms::SaveSetting("App", "S", "k", "two\nlines"), forms::Error);
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

// Without HOME or XDG_CONFIG_HOME the settings go to the application data folder, never to a
// fixed name in the shared temporary folder, where anyone could have made it first.
TEST(FormsSettings, WithoutAHomeTheSettingsNeverGoToTheSharedTemporaryFolder) {
    const std::string dir = vxtest::MakeTempDir("forms-nohome-");
    ASSERT_FALSE(dir.empty());
    const pid_t child = fork();
    if (child == 0) {
        unsetenv("HOME");
        unsetenv("XDG_CONFIG_HOME");
        setenv("VX_APPDATA_DIR", dir.c_str(), 1);
        os::folders::Reload();
        const std::string file = forms::SettingsFile();
        bool ok = file == dir + "/rastertovane/settings.ini";
        try {
            forms::SaveSetting("App", "S", "k", "v");
        } catch (const forms::Error&) {
            ok = false;
        }
        ok = ok && forms::GetSetting("App", "S", "k") == "v" && std::filesystem::exists(file);
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the settings went elsewhere";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
