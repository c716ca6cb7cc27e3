// Menus from the configuration: the bar built with labels and accelerator texts, popups
// of hidden commands dropped, separators tidied, the about item added, the recent files
// numbered; definitions as paths, edited by path, and written only into the room given.
#include <cstdlib>

#include "objects/ui/tests/uicfgtest.h"

using namespace uitest;
namespace om = os::menu;

namespace {

// File (1000): New, Open, separator, separator, hidden Print, recent files, separator;
// Edit (1001): Cut (hidden but kept), Paste; Secret (1002): two hidden commands;
// Tools (1003): a named sub-menu with Undo.
constexpr char kMenus[] = R"(
section menubar
  90 "New"
  92 1025
  90 "Open"
  92 1026
  90 "Print"
  92 1032
  90 "Recent"
  92 -4
  90 "Cut"
  92 1077
  90 "Paste"
  92 1079
  90 "Hidden A"
  92 1500
  90 "Hidden B"
  92 1501
  90 "Undo"
  92 1075
  90 "Tools"
  94 "TOOLS_SUB"
  95 1075
  100 "File"
  103 1000
  101 1
  102 1025
  102 1026
  102 -2
  102 -2
  102 1032
  102 -4
  102 -2
  100 "Edit"
  103 1001
  101 1
  102 1077
  102 1079
  100 "Secret"
  103 1002
  101 1
  102 1500
  102 1501
  100 "Tools"
  103 1003
  101 1
  102 "TOOLS_SUB"
end
section 120
  100 "Context"
  102 1077
  102 -2
  102 1500
  102 -2
  102 1079
end
)";

// Checks the menu code end to end: a configuration text is compiled to a file, read back into
// definitions, and then built as live menus, written out as paths, or edited by path. This fixture
// compiles kMenus and supplies labels, states and accelerators through fake_, which the tests
// change in place before calling the code again. Two later fixtures start without kMenus: one
// compiles an item that contains itself, the other refreshes a popup assembled by hand. Order
// matters within a test, because later checks build on the menus and states left by earlier ones.
class Menus : public UiConfig {
protected:
    void SetUp() override {
        UiConfig::SetUp();
        fake_.Label(1000, "&File");
        fake_.Label(1001, "&Edit");
        fake_.Label(1002, "&Secret");
        fake_.Label(1003, "&Tools");
        fake_.Label(1025, "&New");
        fake_.Label(1026, "&Open...");
        // The third argument is the command's state; the value 4 makes it hidden, the same value a
        // later test writes straight into the state field.
        fake_.Label(1032, "&Print", 4);
        fake_.Label(1077, "Cu&t", 4);
        fake_.Label(1079, "&Paste");
        fake_.Label(1500, "Hidden &A", 4);
        fake_.Label(1501, "Hidden &B", 4);
        fake_.Label(1075, "&Undo");
        // TOOLS_SUB has no number in the source. It is read as id -11, as the path 1003.-11 shows,
        // so its label has to be stored under that id.
        fake_.Label(-11, "&More");
        fake_.Label(1509, "&About");
        // Ids 1055 to 1064 are the ten recent file commands. The numbered texts expected later
        // come from the file list, not from this label.
        for (int i = 0; i < 10; ++i) fake_.Label(1055 + i, "recent");
        // Modifier bit 1 gives Ctrl, 2 gives Alt and 4 gives Shift, so 1 | 4 with key 112 below is
        // shown as Ctrl+Shift+F1.
        FSetAccel(1025, 1, 'N');
        FSetAccel(1026, 1 | 4, 112);
        // The compiled file must exist at the configured path before it is read. A fatal failure
        // in SetUp also keeps the test body from running on half-made menus.
        ASSERT_EQ(Compile(kMenus, Path("conf/my.src"), fake_.configured), 0);
        ASSERT_EQ(CFG_ReadUIConfig(), 0);
    }
    // Flattens one menu level into strings so that order and content are compared at once. A
    // separator becomes "-", and a sub-menu shows as its label alone, so nested levels need a call
    // of their own.
    static std::vector<std::string> Texts(om::HMENU m) {
        std::vector<std::string> v;
        for (int i = 0; i < om::GetMenuItemCount(m); ++i) {
            // Looked up by position, because the separators appended here carry id 0 and could not
            // be told apart by command.
            uint32_t st = om::GetMenuState(m, uint32_t(i), om::MF_BYPOSITION);
            v.push_back(st & om::MF_SEPARATOR ? "-" : om::GetMenuString(m, uint32_t(i), om::MF_BYPOSITION));
        }
        return v;
    }
};

TEST_F(Menus, BarIsBuiltFromTheDefinitions) {
    RES_BuildMenus();
    om::HMENU bar = om::GetFrameMenu();
    ASSERT_NE(bar, 0u);
    // Secret has only hidden commands; the about item was in no popup.
    EXPECT_EQ(Texts(bar), (std::vector<std::string>{"&File", "&Edit", "&Tools", "&About"}));
    // Accelerator texts, the doubled separator collapsed, hidden Print left out and the
    // trailing separator dropped.
    EXPECT_EQ(Texts(om::GetSubMenu(bar, 0)), (std::vector<std::string>{"&New\tCtrl+N", "&Open...\tCtrl+Shift+F1"}));
    // Cut is hidden but built, then greyed by its state.
    om::HMENU edit = om::GetSubMenu(bar, 1);
    EXPECT_EQ(Texts(edit), (std::vector<std::string>{"Cu&t", "&Paste"}));
    EXPECT_TRUE(om::GetMenuState(edit, 1077, om::MF_BYCOMMAND) & om::MF_GRAYED);
    EXPECT_FALSE(om::GetMenuState(edit, 1079, om::MF_BYCOMMAND) & om::MF_GRAYED);
    // Tools is fourth in the source but sits at index 2, since Secret was dropped from the bar.
    om::HMENU tools = om::GetSubMenu(bar, 2);
    ASSERT_EQ(Texts(tools), (std::vector<std::string>{"&More"}));
    EXPECT_EQ(Texts(om::GetSubMenu(tools, 0)), (std::vector<std::string>{"&Undo"}));
    const auto frame = os::journal::Of("frame");
    // Fatal on purpose: calling back() on an empty vector is undefined.
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(frame.back().text, "command 1630");
}

TEST_F(Menus, RecentFilesAreNumberedWithTheirAmpersandsDoubled) {
    RES_BuildMenus();
    om::HMENU file = om::GetSubMenu(om::GetFrameMenu(), 0);
    for (int i = 0; i < 10; ++i) fake_.mru.push_back("/d/file" + std::to_string(i + 1) + ".tif");
    // Covers three cases in one name: the lone ampersand in R&D is doubled, the pair that is
    // already doubled stays a pair, and the one at the very end stays single.
    fake_.mru[0] = "/d/R&D && more&";
    RES_BuildFileMenuMRU(file);
    std::vector<std::string> expected = {"&New\tCtrl+N", "&Open...\tCtrl+Shift+F1", "-", "&1 /d/R&&D && more&"};
    for (int i = 2; i <= 9; ++i) expected.push_back("&" + std::to_string(i) + " /d/file" + std::to_string(i) + ".tif");
    // The tenth entry takes 0 as its mnemonic, because 1 already belongs to the first.
    expected.push_back("1&0 /d/file10.tif");
    EXPECT_EQ(Texts(file), expected);
    // Positions 0 to 2 hold New, Open and the separator, so the ten files fill 3 to 12 with ids
    // 1055 to 1064.
    EXPECT_EQ(om::GetMenuItemID(file, 3), 1055u);
    EXPECT_EQ(om::GetMenuItemID(file, 12), 1064u);
    // Built again when the popup opens: the old entries go first.
    fake_.mru.resize(1);
    RES_BuildFileMenuMRU(file);
    // New, Open, the separator and the one file left.
    EXPECT_EQ(Texts(file).size(), 4u);
    // Greyed while the list command is not enabled; none while it is hidden.
    fake_.Get(1055).state = 0;
    RES_BuildFileMenuMRU(file);
    EXPECT_TRUE(om::GetMenuState(file, 1055, om::MF_BYCOMMAND) & om::MF_GRAYED);
    fake_.Get(1055).state = 4;
    RES_BuildFileMenuMRU(file);
    // With the list hidden, the separator in front of it goes too, leaving New and Open.
    EXPECT_EQ(Texts(file).size(), 2u);
}

TEST_F(Menus, DefinitionsAsPaths) {
    char buf[512];
    // The result is the number of entries written, not the length of the text: the string below
    // holds eleven comma-separated paths.
    EXPECT_EQ(CFG_GetMenuDefinition(buf, sizeof buf, CFG_MENU_BAR), 11);
    // Secret is taken out again; the hidden Cut stays.
    EXPECT_STREQ(buf, "1000,1000.1025,1000.1026,1000.-2,1000.-4,1001,1001.1077,1001.1079,1003,1003.-11,1003.-11.1075");
    // Key 1 is the context menu compiled from section 120. Its entries have no popup in front of
    // them, so the paths are bare ids. Leaving out hidden 1500 brings two separators together, and
    // one is written.
    EXPECT_EQ(CFG_GetMenuDefinition(buf, sizeof buf, 1), 3);
    EXPECT_STREQ(buf, "1077,-2,1079") << "a separator only after a written entry, never twice";
}

// Read again, the named sub-menu keeps its id, under which the command list holds its label.
TEST_F(Menus, MenusReadAgainKeepTheirSubMenuIds) {
    char buf[512];
    // Two passes, so that a sub-menu id drawn afresh on each read would show up as something other
    // than -11.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(CFG_ReadCFGSection(5), 0);
        EXPECT_EQ(CFG_GetMenuDefinition(buf, sizeof buf, CFG_MENU_BAR), 11);
        EXPECT_STREQ(buf, "1000,1000.1025,1000.1026,1000.-2,1000.-4,1001,1001.1077,1001.1079,1003,1003.-11,1003.-11.1075");
    }
    RES_BuildMenus();
    om::HMENU tools = om::GetSubMenu(om::GetFrameMenu(), 2);
    EXPECT_EQ(Texts(tools), (std::vector<std::string>{"&More"}));
}

TEST_F(Menus, DefinitionNeverWritesPastTheBuffer) {
    char probe[512];
    int32_t n = CFG_GetMenuDefinition(probe, sizeof probe, CFG_MENU_BAR);
    ASSERT_GT(n, 0);
    // The room needed includes the terminating zero, so need - 1 is the largest size that must
    // still be refused.
    size_t need = strlen(probe) + 1;
    // Heap blocks of the exact size: AddressSanitizer sees any byte written past them.
    for (size_t size : {need - 1, need / 2, size_t(1)}) {
        char* exact = static_cast<char*>(malloc(size));
        memset(exact, 'q', size);
        EXPECT_EQ(CFG_GetMenuDefinition(exact, int32_t(size), CFG_MENU_BAR), -1) << size;
        free(exact);
    }
    char* exact = static_cast<char*>(malloc(need));
    // The exact size must succeed with the same count, which pins the limit from the other side.
    EXPECT_EQ(CFG_GetMenuDefinition(exact, int32_t(need), CFG_MENU_BAR), n);
    free(exact);
    EXPECT_EQ(CFG_GetMenuDefinition(nullptr, 10, CFG_MENU_BAR), -1);
    EXPECT_EQ(CFG_GetMenuDefinition(probe, 0, CFG_MENU_BAR), -1);
}

TEST_F(Menus, EditingByPath) {
    char buf[512];
    // The rows run in order on the same menus, so each starts from what the earlier ones left.
    // Kind 1 adds a popup and kind 0 a command. Place -1 puts the entry first in the list named by
    // path and -2 last; -3 puts it before the entry named by path and -4 after it. An empty path
    // means the top level.
    struct Edit {
        int32_t key, id, kind;
        const char* path;
        int32_t place, result;
        // A piece of the definition expected after the step; for rows that fail, it shows that the
        // menus are still there.
        const char* after;
    } edits[] = {
        {5, 2000, 1, "", -1, 0, "1000,1000.1025"},   // an empty popup is left out
        {5, 1079, 0, "2000", -2, 0, "2000,2000.1079,1000,1000.1025"},
        {5, 1026, 0, "2000.1079", -3, 0, "2000,2000.1026,2000.1079,1000"},
        {5, 1501, 0, "1003.-11", -2, 0, "1003,1003.-11,1003.-11.1075,1003.-11.1501"},
        {5, 1, 0, "1003.99", -2, -1, "1003,1003.-11,1003.-11.1075,1003.-11.1501"},
        {5, 3000, 1, "1001", -4, 0, "1001,1001.1077,1001.1079,1002"},
        {5, 1025, 0, "3000", -1, 0, "1001,1001.1077,1001.1079,3000,3000.1025,1002"},
        {1, 1025, 0, "", -1, 0, "1025,1077,-2"},
        {1, 1026, 0, "1079", -3, 0, "-2,1026,1079"},
        {1, 1, 0, "", -3, -1, "1025,1077"},
        {5, 1, 2, "", -1, -1, "2000"},
        {6, 1, 0, "", -1, -1, "2000"},
    };
    fake_.Label(2000, "&Extra");
    fake_.Label(3000, "&Last");
    // Showing 1501 brings the Secret popup into the definition, which is why 1002 turns up in rows
    // that do not touch it.
    fake_.Get(1501).state = 1;
    for (const Edit& e : edits) {
        SCOPED_TRACE(std::to_string(e.id) + " at \"" + e.path + "\"");
        EXPECT_EQ(CFG_AddMenuItem(e.key, e.id, e.kind, e.path, e.place), e.result);
        // Key 6 is refused by the edit, so the bar's definition is read for that row instead.
        ASSERT_GE(CFG_GetMenuDefinition(buf, sizeof buf, e.key == 6 ? 5 : e.key), 0);
        EXPECT_NE(std::string(buf).find(e.after), std::string::npos) << buf;
    }
    EXPECT_EQ(CFG_DeleteMenuItem(5, "2000.1026"), 0);
    EXPECT_EQ(CFG_DeleteMenuItem(5, "3000"), 0);
    // The popup went in the call before, so its path no longer leads anywhere.
    EXPECT_EQ(CFG_DeleteMenuItem(5, "3000"), -1);
    // A path part that is not a number is refused.
    EXPECT_EQ(CFG_DeleteMenuItem(5, "1.2.x"), -1);
    CFG_GetMenuDefinition(buf, sizeof buf, 5);
    EXPECT_EQ(std::string(buf).find("3000"), std::string::npos);
    EXPECT_EQ(std::string(buf).find("2000.1026"), std::string::npos);

    int32_t key = 0;
    // 1075 lies two levels down, inside the named sub-menu, so the search has to go into nested
    // lists; it also reports the key of the menu where it found the item.
    OBJ_Object* undo = CFG_GetMenuObject(&key, 1075);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(key, 5);
    EXPECT_EQ(CFG_GetMenuProperty(undo, 7), 1075);
    EXPECT_EQ(CFG_GetMenuProperty(undo, 99), 0);
    OBJ_Object* tools = CFG_GetMenuObject(&key, 1003);
    // Property 6 is the item's sub-list, passed as an integer. Tools still counts one entry,
    // because 1501 was added inside -11 and not beside it.
    EXPECT_EQ(OBJ_ListGetCountTrace(reinterpret_cast<OBJ_Object*>(CFG_GetMenuProperty(tools, 6)), VX_HERE), 1);
    EXPECT_EQ(CFG_GetMenuObject(&key, 4242), nullptr);
    EXPECT_NE(CFG_GetPopupMenu(1), nullptr);
    // Key 5 is the bar, which is not given out as a popup.
    EXPECT_EQ(CFG_GetPopupMenu(5), nullptr);
}

TEST_F(Menus, SeparatorsAndMnemonicsOfSingleMenus) {
    om::HMENU m = om::CreatePopupMenu();
    om::AppendMenu(m, om::MF_SEPARATOR, 0, "");
    om::AppendMenu(m, om::MF_STRING, 1, "a");
    om::AppendMenu(m, om::MF_SEPARATOR, 0, "");
    om::AppendMenu(m, om::MF_SEPARATOR, 0, "");
    om::AppendMenu(m, om::MF_STRING, 2, "b");
    om::AppendMenu(m, om::MF_SEPARATOR, 0, "");
    // The three removed are the leading one, one of the middle pair and the trailing one.
    EXPECT_EQ(RES_RemoveExtraSeparators(m), 3);
    EXPECT_EQ(Texts(m), (std::vector<std::string>{"a", "-", "b"}));
    fake_.Label(77, "&Save (&S)");
    // A last argument of 0 strips the mnemonics: the bracketed "(&S)" goes as a whole and the
    // space before it stays, giving "Save ". With 1 the label is kept as it is.
    RES_AppendMenuItem(m, 77, uint32_t(fake_.Get(77).props[2]), 0);
    RES_AppendMenuItem(m, 77, uint32_t(fake_.Get(77).props[2]), 1);
    EXPECT_EQ(Texts(m)[3], "Save ");
    EXPECT_EQ(Texts(m)[4], "&Save (&S)");
    // The 1 is a command id, not a position: position 1 is the separator, and the text that
    // changes is at position 0.
    EXPECT_EQ(RES_SetMenuText(m, 1, uint32_t(fake_.Get(1077).props[2])), 0);
    EXPECT_EQ(RES_SetMenuText(m, 404, 1), -1);
    EXPECT_EQ(Texts(m)[0], "Cu&t");
    // The accelerator text is appended in place and no size is passed, so the array must have room
    // to spare.
    char label[200] = "&New";
    FSetAccel(9, 1 | 2 | 4, 46);
    RES_AddAccKey(label, 9);
    EXPECT_STREQ(label, "&New\tCtrl+Shift+Alt+Del");
    om::DestroyMenu(m);

    RES_AdjustSystemMenu(42);
    EXPECT_EQ(Texts(om::GetSystemMenu(42)), (std::vector<std::string>{"&Move", "&Size", "-", "&Close"}));
}

} // namespace

namespace {

class MenuLoops : public UiConfig {};

// Item 1600 lists itself three times, so a walk without a limit would branch threefold at every
// level and never return. The test is mainly that these calls come back.
TEST_F(MenuLoops, AnItemInsideItsOwnSubListEndsEveryWalk) {
    ASSERT_EQ(Compile("section menubar\n 90 \"Loop\"\n 92 1600\n 95 1600\n 95 1600\n 95 1600\n"
                      " 100 \"P\"\n 103 1000\n 101 1\n 102 1600\nend\n",
                      Path("conf/my.src"), fake_.configured),
              0);
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    fake_.Label(1000, "&P");
    fake_.Label(1600, "&Loop");
    // A megabyte of room, so that the repeated entries written before the walk stops still fit.
    std::vector<char> buf(1 << 20);
    EXPECT_GT(CFG_GetMenuDefinition(buf.data(), int32_t(buf.size()), CFG_MENU_BAR), 0);
    int32_t key = 0;
    // An id that is not there forces the search through every branch it is willing to enter.
    EXPECT_EQ(CFG_GetMenuObject(&key, 4242), nullptr);
    // Emptied so that the entry checked below can only come from this build.
    os::journal::Clear();
    EXPECT_EQ(RES_BuildMenus(), 0);
    ASSERT_FALSE(os::journal::Of("frame").empty());
    EXPECT_EQ(os::journal::Of("frame").back().text, "command 1630");
}

} // namespace

namespace {

class MenuRefresh : public UiConfig {};

TEST_F(MenuRefresh, StatesDeleteGreyAndCheck) {
    om::HMENU popup = om::CreatePopupMenu();
    om::HMENU sub = om::CreatePopupMenu();
    om::AppendMenu(sub, om::MF_STRING, 1100, "off");
    om::AppendMenu(popup, om::MF_STRING, 1525, "one");
    om::AppendMenu(popup, om::MF_STRING, 1526, "two");
    om::AppendMenu(popup, om::MF_SEPARATOR, 0, "");
    om::AppendMenu(popup, om::MF_STRING, 1090, "hidden");
    om::AppendMenu(popup, om::MF_STRING, 3000, "user range");
    om::AppendMenu(popup, om::MF_POPUP, sub, "empty after the test");
    om::AppendMenu(popup, om::MF_STRING, 1091, "checked");
    fake_.Get(1525).state = 1;
    fake_.Get(1526).state = 3;
    // 5 is the enabled bit together with the hidden bit 4; hidden has to win.
    fake_.Get(1090).state = 5;
    fake_.Get(1100).state = 0;
    fake_.Get(3000).state = 0;
    fake_.Get(1091).state = 3;
    EXPECT_EQ(RES_TestPopupCommands(nullptr, popup), 4);
    // Seven entries become five: 1090 goes because it is hidden, and the sub-menu goes because its
    // one command, 1100, has state 0.
    EXPECT_EQ(om::GetMenuItemCount(popup), 5) << "hidden command and emptied popup deleted";
    // 1526 and 1091 both have state 3, yet one gets a radio mark and the other a plain check, so
    // the kind of mark depends on the command id.
    EXPECT_EQ(om::GetMenuState(popup, 1526, om::MF_BYCOMMAND) & (om::MF_CHECKED | om::MFT_RADIOCHECK),
              om::MF_CHECKED | om::MFT_RADIOCHECK);
    EXPECT_EQ(om::GetMenuState(popup, 1525, om::MF_BYCOMMAND) & om::MF_CHECKED, 0u);
    EXPECT_EQ(om::GetMenuState(popup, 1091, om::MF_BYCOMMAND) & (om::MF_CHECKED | om::MFT_RADIOCHECK), om::MF_CHECKED);
    // State 0 removed 1100 from the sub-menu, but 3000 has the same state and must still be found.
    EXPECT_NE(om::GetMenuState(popup, 3000, om::MF_BYCOMMAND), om::kNoItem) << "ids 2024 to 4096 are left alone";
    om::DestroyMenu(popup);
}

} // namespace
