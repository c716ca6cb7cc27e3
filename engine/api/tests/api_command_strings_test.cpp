// Command strings, bitmaps, client commands and button bars through the API over the core's
// command table and a UI configuration compiled by the real compiler; the command report
// against its golden file.
#include "apitest.h"

#include <filesystem>
#include <fstream>

#include "os/process.h"
#include "os/window.h"
#include "vx/api.h"
#include "vx/api_notify.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/impl.h"
#include "vx/rmm.h"

namespace {

// The menu bar: FILE (1024) with FILE_OPEN and FILE_NEW; button bar 1: FILE_NEW, FILE_OPEN and
// 1028 in one group. API ids: 100 FILE, 101 FILE_NEW, 102 FILE_OPEN.
constexpr char kConfig[] = R"(
section menubar
  90 "Open"
  92 1026
  90 "New"
  92 1025
  100 "File"
  103 1024
  101 1
  102 1026
  102 1025
end
section box
  10 1
  12 3
  22 24
  23 22
  28 1
  31 4
  34 2
  button
    50 1025
  end
  button
    50 1026
  end
  button
    50 1028
  end
end
)";
// The same command in both numberings: the IMPL calls take the first, and the CSL calls that check
// the result take the second.
constexpr int32_t kOpen = 102, kOpenEngine = 1026;

// A language file whose strings are the command's labels; new strings take its free slots.
void WriteLanguage(const std::string& path) {
    // The length is given explicitly, so exactly these seven bytes open the file, ahead of the
    // first string.
    std::string b("|>$$'Q\x01", 7);
    // Each entry is an id and a length, both two bytes with the low byte first, followed by the
    // text without a terminator. "Open" under id 10 is written as 10, 0, 4, 0 and its four
    // letters.
    auto add = [&b](uint16_t id, const std::string& text) {
        b += char(id & 0xFF), b += char(id >> 8), b += char(text.size() & 0xFF), b += char(text.size() >> 8);
        b += text;
    };
    add(0xFFFF, "ENU"), add(0xFFFE, "English"), add(0xFFFD, "English (US)"), add(0xFFF9, std::string(1, '\0'));
    // The number 1033 is stored as the two bytes 9 and 4. It must match the number with which the
    // fixture loads the language.
    add(0xFFF8, "ENU.hlp"), add(0xFFF6, std::string{char(1033 & 0xFF), char(1033 >> 8)});
    add(0, "Ready"), add(10, "Open"), add(11, "Open a document");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the fixture loads it.
    std::ofstream(path, std::ios::binary) << b;
}

// Prepares what the command calls rely on, in order: a language with the labels, the command
// table, and a UI configuration compiled from kConfig by cfgforge. The tests then change commands
// by API id and look at the result in the core's table by engine id.
class CommandStrings : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        WriteLanguage(dir_ + "/langenu.lng");
        // The language is read from the engine folder: this test's, while it loads.
        os::folders::SetEngine(dir_);
        MSG_InitStringSubsystem();
        ASSERT_EQ(MSG_AddStringFamily(0, dir_.c_str(), "lang*.lng"), 0);
        // This call reports success with 1, unlike the calls around it, which return 0.
        ASSERT_EQ(MSG_LoadLanguageInt(1033, MSG_LANG_NUMBER), 1);
        os::folders::SetEngine("");
        ASSERT_EQ(CSL_CreateCommandList(), 0);
        const std::string src = dir_ + "/ui.src", cfg = dir_ + "/ui.cfg";
        std::ofstream(src) << kConfig;
        os::process::StartInfo info;
        info.program = std::string(VX_ENGINE_DIR) + "/cfgforge";
        info.args = {"-s" + src, "-c" + cfg};
        info.stdoutFile = dir_ + "/cfgforge.out";
        // The compiler must finish before the settings name its output, because CFG_ReadUIConfig
        // reads that file below.
        ASSERT_EQ(os::process::Run(info, 10000), 0);
        // A copy of the settings is changed and handed back whole, so the other fields keep their
        // values. The path must be in place before the configuration is read.
        auto s = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        snprintf(s.interfaceProfileFile, sizeof s.interfaceProfileFile, "%s", cfg.c_str());
        ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &s, 1), 0);
        ASSERT_EQ(CFG_ReadUIConfig(), 0);
    }
    // Takes things down in the reverse order of the set-up, with the strings last. Commands that a
    // test disabled are enabled first, even if an assertion ended that test early.
    void TearDown() override {
        CSL_RemoveAPIDisabling();
        CFG_DestroyUIConfig();
        CSL_DestroyCommandList();
        MSG_TermStringSubsystem();
        ApiTest::TearDown();
    }
    // The buffer has room for the 80 characters that the API accepts, so a label of full length
    // compares without being cut.
    static std::string Text(MSGID id) {
        char b[128] = {};
        MSG_LoadStringEx(0, id, b, sizeof b);
        return b;
    }
    // The first number of the list is the count and the ids follow it: {3, 101, 102, 103} would
    // give three ids. The caller owns the list and frees it with RMM_Free, so the ids are copied
    // out first. A failed call is noted and gives an empty bar.
    static std::vector<int32_t> Bar(int32_t bar) {
        int32_t* list = nullptr;
        EXPECT_EQ(IMPL_GetButtonBarDefinition(&list, bar), 0);
        if (!list) return {};
        std::vector<int32_t> ids(list + 1, list + 1 + list[0]);
        RMM_Free(list);
        return ids;
    }
};

TEST_F(CommandStrings, StringsOfAtMostEightyCharactersReuseTheirIds) {
    const std::string eighty(80, 'e'), more(81, 'e');
    EXPECT_EQ(IMPL_SetCommandString(kOpen, 1, more.c_str(), 0), VN_ERR_INVALID_PARAMETERS);
    // Kept to show that setting a label gives the command another string id instead of overwriting
    // the text under the old one.
    const VXLPARAM before = CSL_GetCommandProperty(kOpenEngine, 2);
    ASSERT_EQ(IMPL_SetCommandString(kOpen, 1, eighty.c_str(), 1), 0);
    // The API's string numbers differ from the core's properties: 1 is stored as property 2, 2 as
    // property 8 and 3 as property 6.
    const auto label = MSGID(CSL_GetCommandProperty(kOpenEngine, 2));
    EXPECT_EQ(Text(label), eighty);
    EXPECT_NE(label, 0);
    EXPECT_NE(VXLPARAM(label), before);

    ASSERT_EQ(IMPL_SetCommandString(kOpen, 2, "Open a file", 0), 0);
    const auto tip = MSGID(CSL_GetCommandProperty(kOpenEngine, 8));
    ASSERT_NE(tip, 0);
    // Setting the same text again must find the string already stored, or every repeat would use
    // up another free id.
    ASSERT_EQ(IMPL_SetCommandString(kOpen, 2, "Open a file", -1), 0);
    EXPECT_EQ(MSGID(CSL_GetCommandProperty(kOpenEngine, 8)), tip);
    ASSERT_EQ(IMPL_SetCommandString(kOpen, 3, "Opens", 0), 0);
    EXPECT_EQ(Text(MSGID(CSL_GetCommandProperty(kOpenEngine, 6))), "Opens");
    EXPECT_EQ(MSGID(CSL_GetCommandProperty(kOpenEngine, 8)), tip);

    // The last argument accepts -1, 0 and 1, as the calls above show, and refuses 2. Commands 4999
    // and 3 have no engine command behind them.
    struct Case {
        int32_t command, property;
        const char* text;
        int32_t reset, code;
    } cases[] = {
        {4999, 1, "x", 0, VN_ERR_UNKNOWN_COMMAND}, {3, 1, "x", 0, VN_ERR_UNKNOWN_COMMAND},
        {kOpen, 4, "x", 0, VN_ERR_INVALID_PARAMETERS}, {kOpen, 0, "x", 0, VN_ERR_INVALID_PARAMETERS},
        {kOpen, 1, "", 0, VN_ERR_INVALID_PARAMETERS},  {kOpen, 1, nullptr, 0, VN_ERR_INVALID_PARAMETERS},
        {kOpen, 1, "x", 2, VN_ERR_INVALID_PARAMETERS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IMPL_SetCommandString(c.command, c.property, c.text, c.reset), c.code) << c.command << c.property;
    // After all the refusals the label is still the one set at the start, so a refused call
    // changes nothing.
    EXPECT_EQ(Text(MSGID(CSL_GetCommandProperty(kOpenEngine, 2))), eighty);
}

TEST_F(CommandStrings, HelpAndBitmapIdsAreCheckedOneByOne) {
    EXPECT_EQ(IMPL_SetCommandHelpID(kOpen, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetCommandHelpID(4999, 5), VN_ERR_UNKNOWN_COMMAND);
    ASSERT_EQ(IMPL_SetCommandHelpID(kOpen, 77), 0);
    EXPECT_EQ(CSL_GetCommandProperty(kOpenEngine, 1), 77);

    EXPECT_EQ(IMPL_SetCommandBitmapID(kOpen, 7, 6000), VN_ERR_INVALID_PARAMETERS);
    // 4000 is just below the accepted range and 4001 just inside it.
    EXPECT_EQ(IMPL_SetCommandBitmapID(kOpen, 4, 4000), VN_ERR_INVALID_RESOURCE);
    ASSERT_EQ(IMPL_SetCommandBitmapID(kOpen, 4, 4001), 0);
    EXPECT_EQ(CSL_GetCommandProperty(kOpenEngine, 11), 4001);

    // Read beforehand, as this property has not been set in the test and its value comes from the
    // command table.
    const VXLPARAM small = CSL_GetCommandProperty(kOpenEngine, 13);
    // An id of -1 leaves that bitmap alone, so only the 100 is examined here, and it is refused.
    EXPECT_EQ(IMPL_SetCommandBitmapIDs(kOpen, 100, -1, -1, -1, -1, -1), VN_ERR_INVALID_RESOURCE);
    EXPECT_EQ(CSL_GetCommandProperty(kOpenEngine, 13), small);
    EXPECT_EQ(CSL_GetCommandProperty(kOpenEngine, 11), 4001);
    // A refused id keeps the ones before and after it.
    EXPECT_EQ(IMPL_SetCommandBitmapIDs(kOpen, 4100, 100, 4300, -1, -1, -1), VN_ERR_INVALID_RESOURCE);
    // The error does not undo the rest: 4100 and 4300 are stored although the 100 between them was
    // refused. The first three arguments go to properties 13, 12 and 11.
    EXPECT_EQ(CSL_GetCommandProperty(kOpenEngine, 13), 4100);
    EXPECT_EQ(CSL_GetCommandProperty(kOpenEngine, 11), 4300);
    EXPECT_EQ(IMPL_SetCommandBitmapIDs(kOpen, -1, 4200, -1, 4400, 4500, 4600), 0);
    EXPECT_EQ(CSL_GetCommandProperty(kOpenEngine, 12), 4200);
    // The command is checked even when every id is -1 and there is nothing to change.
    EXPECT_EQ(IMPL_SetCommandBitmapIDs(4999, -1, -1, -1, -1, -1, -1), VN_ERR_UNKNOWN_COMMAND);
}

TEST_F(CommandStrings, ClientCommandsAreTheirOwnIds) {
    // A client command has no separate engine number, so the core finds it under the same 6000.
    EXPECT_EQ(IMPL_AddExternalCommand(6000), 0);
    EXPECT_NE(CSL_GetCommandData(6000), nullptr);
    // Neither a number already added nor one that the API uses for a built-in command, such as 100
    // for FILE, can be added.
    EXPECT_NE(IMPL_AddExternalCommand(6000), 0);
    EXPECT_NE(IMPL_AddExternalCommand(100), 0);
    EXPECT_EQ(IMPL_SetCommandString(6000, 2, "Mine", 0), 0);
    EXPECT_EQ(Text(MSGID(CSL_GetCommandProperty(6000, 8))), "Mine");
}

TEST_F(CommandStrings, ButtonBarsTranslateSeparatorsAndCommands) {
    EXPECT_EQ(Bar(1), (std::vector<int32_t>{101, 102, API_TranslateCommandToAPI(1028)}));
    // The core refuses a separator without a relative command.
    EXPECT_EQ(IMPL_AddButton(1, 1, 0, 1), VN_ERR_FAILURE);
    // Command 1 is a separator. Place 3 puts it before the relative command, so it lands between
    // 101 and 102; place 4 means after it.
    ASSERT_EQ(IMPL_AddButton(1, 1, kOpen, 3), 0);
    EXPECT_EQ(Bar(1), (std::vector<int32_t>{101, 1, 102, API_TranslateCommandToAPI(1028)}));
    EXPECT_EQ(IMPL_DeleteButton(1, 1, kOpen, 4), VN_ERR_FAILURE);   // none after it
    ASSERT_EQ(IMPL_DeleteButton(1, 1, kOpen, 3), 0);
    EXPECT_EQ(Bar(1), (std::vector<int32_t>{101, 102, API_TranslateCommandToAPI(1028)}));
    // Deleting a command needs neither relative nor place. Added again with place 1, it becomes
    // the first button.
    ASSERT_EQ(IMPL_DeleteButton(1, kOpen, 0, 0), 0);
    ASSERT_EQ(IMPL_AddButton(1, kOpen, 0, 1), 0);
    EXPECT_EQ(Bar(1).at(0), kOpen);

    // Each row spoils one argument: the bar in the first two, then the command, the relative
    // command and the place, which is tried above and below its range.
    struct Case {
        int32_t bar, command, relative, place, code;
    } refused[] = {
        {0, kOpen, 0, 1, VN_ERR_INVALID_PARAMETERS}, {4, kOpen, 0, 1, VN_ERR_INVALID_PARAMETERS},
        {1, 3, 0, 1, VN_ERR_INVALID_PARAMETERS},     {1, 101, 3, 3, VN_ERR_INVALID_PARAMETERS},
        {1, 101, 0, 5, VN_ERR_INVALID_PARAMETERS},   {1, 101, 0, 0, VN_ERR_INVALID_PARAMETERS},
    };
    for (const Case& c : refused)
        EXPECT_EQ(IMPL_AddButton(c.bar, c.command, c.relative, c.place), c.code) << c.bar << " " << c.place;
    // Place 1 is valid for adding but not for deleting a separator, which is found by its position
    // next to the relative command.
    EXPECT_EQ(IMPL_DeleteButton(1, 1, kOpen, 1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_DeleteButton(1, 3, 0, 0), VN_ERR_INVALID_PARAMETERS);

    // A whole definition: 1 for a separator, ids translated in the caller's list.
    int32_t list[] = {101, 1, kOpen};
    ASSERT_EQ(IMPL_SetButtonBarDefinition(1, list, 3), 0);
    // The caller's array now holds engine numbers, 1025 for 101 and -2 for the separator, so it
    // must not be passed a second time as API ids.
    EXPECT_EQ(list[0], 1025);
    EXPECT_EQ(list[1], -2);
    EXPECT_EQ(Bar(1), (std::vector<int32_t>{101, 1, kOpen}));
    int32_t bad[] = {101, 3};
    EXPECT_EQ(IMPL_SetButtonBarDefinition(1, bad, 2), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetButtonBarDefinition(nullptr, 1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_RebuildButtonBar(1), 0);
    EXPECT_EQ(IMPL_RebuildButtonBar(9), VN_ERR_INVALID_PARAMETERS);

    // A command the core keeps off the bars.
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1028, CSL_CMD_NO_BUTTON, 1), 0);
    // Translated at run time, because the test fixes no API number for 1028.
    const int32_t gone = API_TranslateCommandToAPI(1028);
    EXPECT_EQ(IMPL_AddButton(1, gone, 0, 2), VN_ERR_CMD_ID_NOT_PERMITTED);
    int32_t withGone[] = {101, gone};
    EXPECT_EQ(IMPL_SetButtonBarDefinition(1, withGone, 2), VN_ERR_CMD_ID_NOT_PERMITTED);
    // A definition with a refused command is dropped as a whole, and the bar keeps the one set
    // before.
    EXPECT_EQ(Bar(1), (std::vector<int32_t>{101, 1, kOpen}));
    CSL_RemoveAPIDisabling();
}

TEST_F(CommandStrings, MenuInterceptsGoThroughTheRegistry) {
    // Nobody has asked for the notice: the registry's -250 comes first, even for an id
    // without an engine command.
    EXPECT_EQ(IMPL_InterceptMenuAction(kOpen, 1, 0), VN_ERR_INVALID_NOTIFY);
    EXPECT_EQ(IMPL_InterceptMenuAction(3, 1, 0), VN_ERR_INVALID_NOTIFY);
    // Approving is accepted although no intercept is set for the command.
    EXPECT_EQ(IMPL_ApproveMenuAction(kOpen), 0);
    EXPECT_EQ(IMPL_ApproveMenuAction(5121), VN_ERR_INVALID_PARAMETERS);

    const VXHANDLE client = os::window::CreateWindowEx(0, "STATIC", "client", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(client, 0u);
    // Once this window has registered for the notice, the calls get past the registry and reach
    // their own checks: id 3 now fails as a menu id, and the flag 2 as a parameter.
    ASSERT_EQ(API_RegisterSpecialAdvise(19, 0, client, 0, 0, 7), 0);
    EXPECT_EQ(IMPL_InterceptMenuAction(3, 1, client), VN_ERR_INVALID_MENU_ID);
    EXPECT_EQ(IMPL_InterceptMenuAction(kOpen, 2, client), VN_ERR_INVALID_PARAMETERS);
    ASSERT_EQ(IMPL_InterceptMenuAction(kOpen, 1, client), 0);
    // The intercept was set with the API id but is looked up by the engine id, under which menu
    // commands arrive.
    EXPECT_EQ(API_MenuNotifyRequired(kOpenEngine), 1);
    // Approved once: the next arrival runs instead of being intercepted.
    ASSERT_EQ(IMPL_ApproveMenuAction(kOpen), 0);
    COM_GUI gui{};
    gui.hwnd = client;
    // The approval lets this one arrival through, and 0 says that the command was not intercepted.
    EXPECT_EQ(API_HandleMenuIntercept(&gui, kOpenEngine), 0);
    ASSERT_EQ(IMPL_InterceptMenuAction(kOpen, 0, client), 0);
    EXPECT_EQ(API_MenuNotifyRequired(kOpenEngine), 0);
    // The registration names the window, so it is removed, and the queued messages with it, before
    // the window is destroyed.
    API_ResetAdviseRegistry();
    os::window::ClearQueue();
    os::window::DestroyWindow(client);
}

TEST_F(CommandStrings, TheCommandReportMatchesItsGoldenFile) {
    // Gives the report a label set through the API, so the golden file covers changed strings too.
    ASSERT_EQ(IMPL_SetCommandString(kOpen, 1, "Open a drawing", 0), 0);
    EXPECT_EQ(IMPL_GenerateCommandReport(""), VN_ERR_INVALID_FILENAME);
    EXPECT_EQ(IMPL_GenerateCommandReport(nullptr), VN_ERR_INVALID_FILENAME);
    // A path that ends in a separator names a folder only and is refused like an empty name.
    EXPECT_EQ(IMPL_GenerateCommandReport((dir_ + "\\").c_str()), VN_ERR_INVALID_FILENAME);
    ASSERT_EQ(IMPL_GenerateCommandReport((dir_ + "\\cmdrpt.txt").c_str()), 0);
    // Both files are read as binary, so line ends and every other byte count in the comparison.
    std::ifstream in(dir_ + "/cmdrpt.txt", std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(in)), {});
    std::ifstream g(std::string(VX_TEST_SOURCE_DIR) + "/golden/cmdrpt.txt", std::ios::binary);
    const std::string golden((std::istreambuf_iterator<char>(g)), {});
    EXPECT_EQ(report, golden);
    // With the variable set, a differing report replaces the golden file. The check above has
    // already failed by then, so only the next run passes.
    if (report != golden && getenv("VX_WRITE_GOLDEN"))
        std::ofstream(std::string(VX_TEST_SOURCE_DIR) + "/golden/cmdrpt.txt", std::ios::binary) << report;
}

} // namespace
