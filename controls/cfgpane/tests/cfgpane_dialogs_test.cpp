// The dialog and document switches over the engine's UI configuration items and print
// settings, ConfigurationSetting and the batch message mode through the engine's entries.
#include "cfgpane_fixture.h"

#include <fstream>
#include <vector>

#include "os/profile.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"

namespace {

using namespace cfgtest;

TEST_F(ConfigurationTest, ToolPageSwitchesItsEngineItemAndRefusesOtherValues) {
    Ptr<ICFGDialogs> dialogs = As<ICFGDialogs>(IID_ICFGDialogs);
    ASSERT_TRUE(dialogs);
    ASSERT_EQ(dialogs->put_ToolPreferencesDlgCfg(vx::cfgpane::VN_TOOLDLG_FILL, VARIANT_FALSE), S_OK);
    EXPECT_EQ(CFG_UIconfigured(1018), 0);
    ASSERT_EQ(dialogs->put_ToolPreferencesDlgCfg(vx::cfgpane::VN_TOOLDLG_FILL, VARIANT_TRUE), S_OK);
    EXPECT_EQ(CFG_UIconfigured(1018), 1);
    VARIANT_BOOL on = 7;
    EXPECT_EQ(dialogs->get_ToolPreferencesDlgCfg(vx::cfgpane::VN_TOOLDLG_FILL, &on), S_OK);
    EXPECT_EQ(on, 1); // true reads 1, not -1
    on = 7;
    EXPECT_EQ(dialogs->get_ToolPreferencesDlgCfg(36, &on), S_FALSE);
    EXPECT_EQ(on, 7);
    EXPECT_EQ(dialogs->put_ToolPreferencesDlgCfg(36, VARIANT_TRUE), S_FALSE);
    // The shader page and the highlight-area setting are one item.
    ASSERT_EQ(dialogs->put_ToolPreferencesDlgCfg(vx::cfgpane::VN_TOOLDLG_SHADER, VARIANT_FALSE), S_OK);
    EXPECT_EQ(CFG_UIconfigured(1025), 0);
}

TEST_F(ConfigurationTest, EachSwitchAcceptsItsOwnValuesOnly) {
    Ptr<ICFGDialogs> dialogs = As<ICFGDialogs>(IID_ICFGDialogs);
    Ptr<ICFGDocument> document = As<ICFGDocument>(IID_ICFGDocument);
    VARIANT_BOOL v = 0;
    EXPECT_EQ(dialogs->get_DocumentPropertiesDlgCfg(14, &v), S_FALSE);
    EXPECT_EQ(dialogs->get_DocumentPropertiesDlgCfg(30, &v), S_OK);
    EXPECT_EQ(dialogs->get_FilePreferencesDlgCfg(14, &v), S_OK);
    EXPECT_EQ(dialogs->get_PrintDlgCfg(1, &v), S_FALSE); // print to file: in the enumeration, not accepted
    EXPECT_EQ(dialogs->get_ViewPreferencesDlgCfg(59, &v), S_FALSE);
    EXPECT_EQ(document->get_RasterOperations(125, &v), S_FALSE);
    EXPECT_EQ(document->put_RasterOperations(vx::cfgpane::VN_RASTERIZE_REMOVE, VARIANT_TRUE), S_OK);
    EXPECT_EQ(CFG_UIconfigured(31), 1);
    EXPECT_EQ(document->put_LayerDefinition(vx::cfgpane::VN_LAYER_SPECIAL_IMPORTED, VARIANT_FALSE), S_OK);
    EXPECT_EQ(CFG_UIconfigured(159), 0);
    EXPECT_EQ(dialogs->put_SaveAsUsingStandardDlg(VARIANT_FALSE), S_OK);
    EXPECT_EQ(CFG_UIconfigured(21), 0);
    // The default interface reaches the feature interfaces' members.
    EXPECT_EQ(control_->put_MeasurementInPixels(VARIANT_TRUE), S_OK);
    EXPECT_EQ(CFG_UIconfigured(25), 1);
    EXPECT_EQ(control_->get_MeasurementInPixels(&v), S_OK);
    EXPECT_EQ(v, 1);
}

TEST_F(ConfigurationTest, PrintChoicesGoIntoThePrintRecordAndTheSettingsFile) {
    Ptr<ICFGDialogs> dialogs = As<ICFGDialogs>(IID_ICFGDialogs);
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    ASSERT_TRUE(print);
    print->mode = 1;
    ASSERT_EQ(dialogs->put_PrintDlgCfg(vx::cfgpane::VN_PRINTDLG_ORIENT_LANDSCAPE, VARIANT_FALSE), S_OK);
    EXPECT_EQ(print->mode, 1);
    ASSERT_EQ(dialogs->put_PrintDlgCfg(vx::cfgpane::VN_PRINTDLG_ORIENT_LANDSCAPE, VARIANT_TRUE), S_OK);
    EXPECT_EQ(print->mode, 2);
    EXPECT_EQ(os::profile::GetInt(SettingsFile(), "Print", "Mode", 0), 2);
    VARIANT_BOOL v = 0;
    EXPECT_EQ(dialogs->get_PrintDlgCfg(vx::cfgpane::VN_PRINTDLG_ORIENT_LANDSCAPE, &v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(dialogs->get_PrintDlgCfg(vx::cfgpane::VN_PRINTDLG_ORIENT_PORTRAIT, &v), S_OK);
    EXPECT_EQ(v, 0);
    // A flag stores the square of the value: true, -1, stores 1.
    ASSERT_EQ(dialogs->put_PrintDlgCfg(vx::cfgpane::VN_PRINT_FLAGS_BANNER, VARIANT_TRUE), S_OK);
    EXPECT_EQ(print->banner, 1);
    ASSERT_EQ(dialogs->put_PrintDlgCfg(vx::cfgpane::VN_SCALE_MODE_ACTUAL_SIZE_OR_FIT, VARIANT_TRUE), S_OK);
    EXPECT_EQ(print->scaleType, 8);
    ASSERT_EQ(dialogs->put_PrintDlgCfg(vx::cfgpane::VN_PRINT_COLORTYPE_BILEVEL_ENHANCED, VARIANT_TRUE), S_OK);
    EXPECT_EQ(print->bilevel, 2);
}

TEST_F(ConfigurationTest, SaveAsViewedCheckedStoresTheSquareInMemoryOnly) {
    Ptr<ICFGDialogs> dialogs = As<ICFGDialogs>(IID_ICFGDialogs);
    auto* system = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_TRUE(system);
    std::string before = ReadSettings();
    ASSERT_EQ(dialogs->put_FilePreferencesDlgCfg(vx::cfgpane::VN_FILEDLG_SAVEASVIEWED_CHECKED, VARIANT_TRUE), S_OK);
    EXPECT_EQ(system->saveDocPrefs, 1);
    VARIANT_BOOL v = 0;
    EXPECT_EQ(dialogs->get_FilePreferencesDlgCfg(vx::cfgpane::VN_FILEDLG_SAVEASVIEWED_CHECKED, &v), S_OK);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(dialogs->put_FilePreferencesDlgCfg(vx::cfgpane::VN_FILEDLG_SAVEASVIEWED_CHECKED, VARIANT_FALSE), S_OK);
    EXPECT_EQ(system->saveDocPrefs, 0);
    EXPECT_EQ(ReadSettings(), before);
}

// Recording seams behind the engine API's entries.
struct Calls {
    std::vector<std::pair<int32_t, int32_t>> set;
    std::vector<int32_t> got, modes;
    int16_t state = 0;
    int32_t answer = 0;
} g_calls;

TEST_F(ConfigurationTest, ConfigurationSettingPassesThePublicValueAndMapsTheAnswer) {
    g_calls = {};
    Engine().getUIConfiguration = [](int16_t s, int16_t* state) {
        g_calls.got.push_back(s);
        *state = g_calls.state;
        return g_calls.answer;
    };
    Engine().setUIConfiguration = [](int16_t s, int32_t v) {
        g_calls.set.push_back({s, v});
        return g_calls.answer;
    };
    g_calls.state = -2;
    int32_t value = 0;
    EXPECT_EQ(control_->get_ConfigurationSetting(124, &value), S_OK);
    EXPECT_EQ(value, -2); // sign-extended
    EXPECT_EQ(control_->put_ConfigurationSetting(67, vx::cfgpane::VN_CFGUI_OFF), S_OK);
    g_calls.answer = -4;
    EXPECT_EQ(control_->put_ConfigurationSetting(5000, 1), -4);
    g_calls.answer = -1;
    EXPECT_EQ(control_->get_ConfigurationSetting(11, &value), S_FALSE);
    ASSERT_EQ(g_calls.set.size(), 2u);
    EXPECT_EQ(g_calls.set[0], std::make_pair(67, 0));
    EXPECT_EQ(g_calls.got, (std::vector<int32_t>{124, 11}));
}

TEST_F(ConfigurationTest, BatchMessageModeQuietsBoxesButNotTheLog) {
    g_calls = {};
    Engine().setBatchMessageMode = [](int32_t mode) {
        g_calls.modes.push_back(mode);
        int32_t cur = MSG_GetCurMode();
        MSG_ChangeMode(mode ? cur | 0x01 : cur & ~0x01);
        return 0;
    };
    Engine().getBatchMessageMode = [](int32_t* mode) {
        *mode = MSG_GetCurMode() & 0x01;
        return 0;
    };
    std::string log = dir_ + "/engine.log";
    ASSERT_EQ(MSG_Login(log.c_str(), MSG_MODE_SHOW | MSG_MODE_LOG), 0);
    Ptr<ICFGDocument> document = As<ICFGDocument>(IID_ICFGDocument);
    ASSERT_EQ(document->put_BatchMessageMode(VARIANT_BOOL(-1)), S_OK);
    VARIANT_BOOL quiet = 0;
    EXPECT_EQ(control_->get_BatchMessageMode(&quiet), S_OK);
    EXPECT_EQ(quiet, 1);
    os::journal::Clear();
    MSG_DispError(1, -1, 33944, "probe.tif", 0);
    EXPECT_TRUE(os::journal::Of("messagebox").empty());
    EXPECT_EQ(MSG_LogUsed(), 1);
    std::ifstream in(log);
    std::string logged((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(logged.find("probe.tif"), std::string::npos) << logged;
    ASSERT_EQ(control_->put_BatchMessageMode(VARIANT_FALSE), S_OK);
    MSG_DispError(1, -1, 33944, "probe.tif", 0);
    EXPECT_EQ(os::journal::Of("messagebox").size(), 1u);
    EXPECT_EQ(g_calls.modes, (std::vector<int32_t>{1, 0}));
}

} // namespace
