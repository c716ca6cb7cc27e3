// Popup menus tracked headless: the queued answer picks an enabled item and its command is
// posted to the owner; anything else dismisses the menu.
#include <gtest/gtest.h>

#include <vector>

#include "os/journal.h"
#include "os/menu.h"
#include "os/window.h"

namespace {

namespace win = os::window;
namespace menu = os::menu;

std::vector<uintptr_t> g_commands;
intptr_t Owner(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_COMMAND) g_commands.push_back(wp);
    return win::DefWindowProc(w, m, wp, lp);
}

TEST(PopupMenus, TheAnswerPicksAnEnabledItem) {
    win::ResetAll();
    os::journal::Clear();
    g_commands.clear();
    win::RegisterClass("VxPopupOwner", Owner);
    win::HWND owner = win::CreateWindow("VxPopupOwner", "owner", 0, 0, win::Rect{0, 0, 200, 200}, true);
    menu::HMENU m = menu::CreatePopupMenu();
    menu::HMENU sub = menu::CreatePopupMenu();
    menu::AppendMenu(m, menu::MF_STRING, 1085, "&Zoom");
    menu::AppendMenu(m, menu::MF_STRING | menu::MF_GRAYED, 1086, "&Greyed");
    menu::AppendMenu(sub, menu::MF_STRING, 1090, "&Inner");
    menu::AppendMenu(m, menu::MF_POPUP, sub, "&More");
    struct Case {
        uint32_t answer, flags, result;
        std::vector<uintptr_t> posted;
    } cases[] = {
        {1085, menu::TPM_RIGHTBUTTON, 1, {1085}},
        {1090, menu::TPM_RIGHTBUTTON, 1, {1090}},  // an item of a sub-popup
        {1086, menu::TPM_RIGHTBUTTON, 0, {}},      // greyed
        {4242, menu::TPM_RIGHTBUTTON, 0, {}},      // not in the menu
        {1085, menu::TPM_RETURNCMD, 1085, {}},     // returned, not posted
    };
    for (const Case& c : cases) {
        g_commands.clear();
        menu::QueuePopupAnswer(c.answer);
        EXPECT_EQ(menu::TrackPopupMenu(m, c.flags, 10, 20, 0, owner, nullptr), c.result) << c.answer;
        win::PumpMessages();
        EXPECT_EQ(g_commands, c.posted) << c.answer;
    }
    // No answer queued dismisses the menu; a bad menu handle too.
    EXPECT_EQ(menu::TrackPopupMenu(m, 0, 10, 20, 0, owner, nullptr), 0u);
    EXPECT_EQ(menu::TrackPopupMenu(0, 0, 10, 20, 0, owner, nullptr), 0u);
    const auto j = os::journal::Of("popup");
    ASSERT_EQ(j.size(), 6u);
    EXPECT_NE(j[0].text.find("at 10,20 -> 1085"), std::string::npos) << j[0].text;
    menu::DestroyMenu(m);
    win::DestroyWindow(owner);
    win::ResetAll();
}

} // namespace
