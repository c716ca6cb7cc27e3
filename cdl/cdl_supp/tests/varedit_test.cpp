// Edit fields with insertable variables: the menu's entries by class and edit state, and a
// chosen variable replacing the selection with its token.
#include <gtest/gtest.h>

#include "cdl_varedit.h"
#include "os/controls.h"
#include "os/menu.h"
#include "os/window.h"
#include "vx/com.h"
// after the records it names
#include "prefs_fixture.h"

namespace {

using namespace vx::cdl;
namespace ow = os::window;
namespace oc = os::controls;
namespace om = os::menu;

// The fixture supplies a language file with the texts of the menu, and each test attaches edit
// fields to a hidden popup. One test builds the menu directly and inspects its entries; the other
// queues an answer, sends the message that opens the menu and reads the field afterwards. The
// language has to be in use before a menu is built.
class VarEdits : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        dlgtest::LangFile f = dlgtest::PrefsLanguage("ENG", "English", 1033);
        f.Add(1544, "Undo").Add(1532, "Cut").Add(1529, "Copy").Add(1539, "Paste").Add(1622, "Delete")
            .Add(1631, "Select All").Add(404, "Insert").Add(414, "Date").Add(421, "Time").Add(416, "Page")
            .Add(417, "Pages").Add(415, "File Name").Add(403, "Full File Name").Add(400, "Document Name")
            .Add(422, "User").Add(420, "Tile Row").Add(419, "Tile Column");
        UseLanguage(f, "English");
        parent_ = ow::CreateWindowEx(0, oc::kStatic, "", ow::WS_POPUP, 0, 0, 300, 100, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        ow::DestroyWindow(parent_);
        Preferences::TearDown();
    }
    ow::HWND NewEdit(int32_t id) {
        return ow::CreateWindowEx(0, oc::kEdit, "", ow::WS_CHILD | oc::ES_AUTOHSCROLL, 0, 0, 200, 20, parent_, id, 0, nullptr);
    }
    ow::HWND parent_ = 0;
};

// Relies on the variables being in the last entry of the menu; an entry appended after them would
// break it.
int SubmenuCount(om::HMENU menu) {
    const int n = om::GetMenuItemCount(menu);
    return om::GetMenuItemCount(om::GetSubMenu(menu, n - 1));
}

TEST_F(VarEdits, TheMenuOffersTheVariablesOfItsClassAndGreysByState) {
    SVarEdit plain;
    SBannerVarEdit banner;
    plain.Subclass(NewEdit(1));
    banner.Subclass(NewEdit(2));
    om::HMENU a = plain.BuildMenu(), b = banner.BuildMenu();
    EXPECT_EQ(SubmenuCount(a), 8);
    EXPECT_EQ(SubmenuCount(b), 10);
    om::HMENU vars = om::GetSubMenu(b, om::GetMenuItemCount(b) - 1);
    // The eight variables both classes share take positions 0 to 7, so the two extra ones are at 8
    // and 9.
    EXPECT_EQ(om::GetMenuItemID(vars, 8), 420u);   // the tile variables come last
    EXPECT_EQ(om::GetMenuItemID(vars, 9), 419u);
    // an empty field: Select All, Cut, Copy and Delete greyed
    EXPECT_TRUE(om::GetMenuState(a, 1288, om::MF_BYCOMMAND) & om::MF_GRAYED);
    EXPECT_TRUE(om::GetMenuState(a, 1077, om::MF_BYCOMMAND) & om::MF_GRAYED);
    // BuildMenu leaves the menu to its caller; destroying it also destroys its submenu.
    om::DestroyMenu(a);
    om::DestroyMenu(b);
    plain.SetTextA("Hello");
    plain.Send(oc::EM_SETSEL, 0, 2);
    om::HMENU c = plain.BuildMenu();
    EXPECT_FALSE(om::GetMenuState(c, 1288, om::MF_BYCOMMAND) & om::MF_GRAYED);
    EXPECT_FALSE(om::GetMenuState(c, 1077, om::MF_BYCOMMAND) & om::MF_GRAYED);
    om::DestroyMenu(c);
}

TEST_F(VarEdits, AChosenVariableReplacesTheSelection) {
    SVarEdit e;
    e.Subclass(NewEdit(3));
    e.SetTextA("Printed on DATE here");
    // "Printed on " is 11 characters long and DATE takes four, so 11 to 15, with the end excluded,
    // selects just that word.
    e.Send(oc::EM_SETSEL, 11, 15);
    // Taken before the menu opens, so that a menu or submenu left behind shows as a difference.
    const size_t menus = om::MenuCount();
    om::QueuePopupAnswer(414);
    ow::SendMessage(e.Handle(), 0x007B, uintptr_t(e.Handle()), 0);
    ow::Message m;
    while (ow::PeekMessage(&m)) ow::DispatchMessage(m);
    EXPECT_EQ(e.GetText(), "Printed on &[Date] here");
    EXPECT_EQ(om::MenuCount(), menus);   // both menus went
    // a tile variable is no command of a plain field
    om::QueuePopupAnswer(420);
    ow::SendMessage(e.Handle(), 0x007B, uintptr_t(e.Handle()), 0);
    while (ow::PeekMessage(&m)) ow::DispatchMessage(m);
    EXPECT_EQ(e.GetText(), "Printed on &[Date] here");
}

} // namespace
