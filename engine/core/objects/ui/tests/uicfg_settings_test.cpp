// The UI configuration through the real settings store: the configured file and its
// source name come from the System settings' "Interface Profile File".
#include "objects/ui/uicfg_internal.h"
#include "testsupport/cfgtest.h"
#include "os/process.h"
#include "vx/cfg_rec.h"
#include "vx/res.h"
#include "os/menu.h"

using namespace cfgtest;

namespace {

// Runs the base fixture first on the way up and last on the way down, so the UI state is dropped
// while the settings store below it is still in place. The UI services are left alone here; paths
// and preferences reach the UI code from the store.
class UiSettings : public Settings {
protected:
    void SetUp() override {
        Settings::SetUp();
        vx::ui::ResetNames();
    }
    void TearDown() override {
        // The configuration, the remembered names and the switches outlive a test, so they are
        // cleared here or the next test would read this one's values.
        CFG_DestroyUIConfig();
        vx::ui::ResetNames();
        vx::ui::ResetSwitches();
        Settings::TearDown();
    }
    // Copies the present system settings, changes the path alone and stores the whole record back,
    // so the other fields keep their values. A path longer than the field is cut by snprintf and
    // still terminated.
    void UseProfile(const std::string& path) {
        CFG_SystemSettings s = *static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
        snprintf(s.interfaceProfileFile, sizeof s.interfaceProfileFile, "%s", path.c_str());
        ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &s, 0), 0);
    }
    // Expects the source to be on disk already and returns the compiler's exit status, 0 for
    // success.
    int Compile(const std::string& src, const std::string& cfg) {
        os::process::StartInfo info;
        info.program = std::string(VX_ENGINE_DIR) + "/cfgforge";
        info.args = {"-s" + src, "-c" + cfg};
        return os::process::Run(info, 10000);
    }
};

TEST_F(UiSettings, ProfileFileAndItsSourceName) {
    // The default is the engine folder's file.
    EXPECT_EQ(static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))->interfaceProfileFile,
              dir_ + "/engine/image.cfg");
    const std::string src = dir_ + "/docs/ui.src", cfg = dir_ + "/docs/ui.cfg";
    WriteAll(src, "section switches\n  56 1\nend\n");
    ASSERT_EQ(Compile(src, cfg), 0);
    // The compiled file must exist by now: the source name asked for next is read out of it.
    UseProfile(cfg);
    EXPECT_STREQ(CFG_GetSrcFileName(), src.c_str());
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    EXPECT_EQ(CFG_GetUIOverride(56), 1);

    // A file that names no source gives an empty name, and the next call looks again.
    vx::ui::ResetNames();
    // Seven bytes of header and no record after them, so there is no source name to find. The
    // length is passed because the text is counted in bytes, not ended by a null.
    WriteAll(cfg, std::string("\x7C\x3E\x24\x24\x27" "C\x01", 7));
    EXPECT_STREQ(CFG_GetSrcFileName(), "");
    ASSERT_EQ(Compile(src, cfg), 0);
    // No ResetNames comes before this call; it shows that an empty result is not remembered, while
    // a found name would be.
    EXPECT_STREQ(CFG_GetSrcFileName(), src.c_str());
}

} // namespace

namespace {

TEST_F(UiSettings, BoxesTakeButtonSizeAndSavedDockFromTheSettings) {
    CFG_UIPreferences u = *static_cast<CFG_UIPreferences*>(CFG_GetDefaults(CFG_UI_PREFERENCES, 0));
    u.buttonSize = 2;
    ASSERT_EQ(CFG_SetDefaults(CFG_UI_PREFERENCES, &u, 0), 0);
    CFG_InitialWindowSettings w = *static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    w.ribbonWindowType = 4;
    w.ribbonWindowLocation[0] = 70;
    w.ribbonWindowLocation[1] = 80;
    ASSERT_EQ(CFG_SetDefaults(CFG_INITIAL_WINDOW, &w, 0), 0);
    const std::string src = dir_ + "/docs/ui.src", cfg = dir_ + "/docs/ui.cfg";
    // Sizes for button size 1 and 2; the box docks where the settings saved it.
    WriteAll(src, "section box\n 10 1\n 13 1\n 12 5\n 22 16\n 24 32\n 34 1\n 35 3\nend\n");
    ASSERT_EQ(Compile(src, cfg), 0);
    UseProfile(cfg);
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    OBJ_Object* box = OBJ_ListGetObjectTrace(CFG_GetButtonBoxes(), 0, VX_HERE);
    int32_t dock, x, y, width, height;
    ASSERT_EQ(CFG_GetButtonBoxLoc(box, &dock, &x, &y, &width, &height), 0);
    // The values 4, 70 and 80 stand nowhere in the source text, so they can have come from the
    // initial window settings alone.
    EXPECT_EQ(dock, 4);
    EXPECT_EQ(x, 70);
    EXPECT_EQ(y, 80);
    // The sum is 40: the size 32 for button size 2, and 8 around it. Had the size 16 for button
    // size 1 been taken, the same sum would give 24.
    EXPECT_EQ(width, 32 + 2 * 3 + 2);
}

} // namespace

namespace {

// Maps a command id to the message that holds its label. It is global because the service
// functions are free functions with no object to look in.
std::map<int32_t, MSGID> g_labels;
VXLPARAM LabelOf(int32_t id, int32_t property) {
    auto it = g_labels.find(id);
    return property == 2 && it != g_labels.end() ? it->second : 0;
}
// Reports state 1, enabled, for whatever is asked, so no item drops out of the menu for its state.
int32_t Shown(OBJ_Object*, int32_t, int32_t) { return 1; }

TEST_F(UiSettings, MenuCheckLogsMnemonicFaultsAtLogLevelFive) {
    // Id 1000 labels the popup and the rest are its items. 1025 and 1026 both claim N, 1027 has no
    // mnemonic, 1028 has two, 1029 marks a character that cannot serve, and 1030 is the correct
    // one.
    const char* texts[][2] = {{"1000", "&File"}, {"1025", "&New"}, {"1026", "&Next"}, {"1027", "Save"},
                              {"1028", "&A&B"},  {"1029", "&-"},   {"1030", "Fish && &Chips"}};
    g_labels.clear();
    // Messages are numbered upwards from here, one for each text: 0xF020 to 0xF026.
    MSGID m = 0xF020;
    for (auto& t : texts) {
        MSG_ReplaceString(m, t[1]);
        g_labels[atoi(t[0])] = m++;
    }
    vx::ui::UiConfigServices s{}, saved{};
    s.getCommandProperty = LabelOf;
    s.testCommand = Shown;
    vx::ui::SetUiConfigServices(s, &saved);
    const std::string src = dir_ + "/docs/ui.src", cfg = dir_ + "/docs/ui.cfg";
    std::string menu = "section menubar\n";
    // Six item records are followed by one popup that lists them by id. The text "x" is a filler:
    // the expected log lines carry the labels from the messages.
    for (int id = 1025; id <= 1030; ++id) menu += " 90 \"x\"\n 92 " + std::to_string(id) + "\n";
    menu += " 100 \"File\"\n 103 1000\n 101 1\n";
    for (int id = 1025; id <= 1030; ++id) menu += " 102 " + std::to_string(id) + "\n";
    menu += "end\n";
    WriteAll(src, menu);
    ASSERT_EQ(Compile(src, cfg), 0);
    UseProfile(cfg);
    CFG_SystemSettings sys = *static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    // The level has to be stored before the menus are built, since the check runs during the
    // build.
    sys.logErrors = 5;
    ASSERT_EQ(CFG_SetDefaults(CFG_SYSTEM, &sys, 0), 0);
    const std::string log = dir_ + "/docs/image.log";
    MSG_Login(log.c_str(), MSG_MODE_LOG);
    RES_BuildMenus();
    MSG_Logout();
    // The fixture's TearDown does not touch the services, so the test puts the old table back
    // itself.
    vx::ui::SetUiConfigServices(saved);
    // Setting no menu hands back the one that was on the frame, and the caller then has to destroy
    // it.
    os::menu::HMENU bar = os::menu::SetFrameMenu(0);
    if (bar) os::menu::DestroyMenu(bar);
    std::string text = ReadAll(log);
    for (const char* line : {"*************MenuCheck: begins*************",
                             "MenuCheck: accelerator conflict between [&New] and [&Next]",
                             "MenuCheck: no accelerator in item [Save]",
                             "MenuCheck: multiple accelerators in item [&A&B]",
                             "MenuCheck: illegal accelerator in item [&-]",
                             "*************MenuCheck: ends***************"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("[Fish && &Chips]"), std::string::npos) << "one mnemonic, \"&&\" is an ampersand";
}

} // namespace
