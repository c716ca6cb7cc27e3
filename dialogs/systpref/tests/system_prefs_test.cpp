// The system dialog: the language row only with several languages, the preview size
// checked, the sample option carried to the View settings, a new language loaded before
// the settings are written.
#include <gtest/gtest.h>

#include <filesystem>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"
#include "vx/msg.h"

namespace {

namespace od = os::dialog;
namespace ow = os::window;

class SystemPrefs : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        std::filesystem::remove(dir_ + "/langNeutral.lng");   // English is the one language
    }
    int32_t Run(const od::DialogAnswer& a) {
        od::QueueDialogAnswer(a);
        return iDLG_SystemPrefs(&gui_);
    }
    // Opens the dialog, notes its window height and whether the language row shows, and
    // cancels it.
    void Look() {
        od::SetDialogPresenter([this](ow::HWND d) {
            ow::Rect r{};
            ow::GetWindowRect(d, &r);
            height_ = r.bottom - r.top;
            languageShown_ = ow::IsWindowVisible(ow::GetDlgItem(d, 3733));
            return false;
        });
        iDLG_SystemPrefs(&gui_);
        od::SetDialogPresenter({});
    }
    int32_t height_ = 0;
    bool languageShown_ = true;
};

TEST_F(SystemPrefs, OneLanguageHidesTheRowAndTheWindowIsTwentyFivePixelsLower) {
    Look();
    const int32_t one = height_;
    EXPECT_FALSE(languageShown_);
    dlgtest::PrefsLanguage("GER", "Deutsch", 1031).Write(dir_ + "/langDeutsch.lng");
    Look();
    EXPECT_TRUE(languageShown_);
    EXPECT_EQ(height_ - one, 25);
}

TEST_F(SystemPrefs, APreviewSizeThatIsNoNumberIsRefusedAndEmptyStoresZero) {
    Feature(1013, 1);
    // The language as the dialog's list names it, so that confirming leaves it as it is.
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    std::snprintf(locale->language, sizeof locale->language, "%s", "English");
    Canonical({CFG_SYSTEM, CFG_LOCALE, CFG_VIEW});
    const std::string before = Bytes();
    os::journal::Clear();
    Run(od::DialogAnswer("SYSTEMPREFS").Type(3006, "12a").Click(1).Click(2));
    EXPECT_NE(dlgtest::Journal("messagebox"), "");
    EXPECT_EQ(Bytes(), before);
    Run(od::DialogAnswer("SYSTEMPREFS").Type(3006, "5").SetText(3006, "").Click(1));
    EXPECT_EQ(static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 1))->previewImageSize, 0);
    const std::set<std::string> changed = Changed(before, Bytes());
    EXPECT_TRUE(changed.count("System/Preview Image Size")) << changed.size();
    for (const std::string& k : changed) EXPECT_EQ(k.rfind("System/", 0), 0u) << k;
}

TEST_F(SystemPrefs, TheSampleOptionReachesTheViewSettingsAndOtherBitsAreCleared) {
    auto* view = static_cast<CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    CFG_ViewSettings v = *view;
    v.sample = 0;
    CFG_SetDefaults(CFG_VIEW, &v, 0);
    CFG_SystemSettings s = *static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    s.optMode = 0x1 | 0x40;   // bits the dialog has no check for
    CFG_SetDefaults(CFG_SYSTEM, &s, 0);
    Run(od::DialogAnswer("SYSTEMPREFS").Check(3013).Click(1));
    EXPECT_EQ(static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0))->sample, 1);
    EXPECT_EQ(static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0))->optMode, 0x20);
    Run(od::DialogAnswer("SYSTEMPREFS").Uncheck(3013).Click(1));
    EXPECT_EQ(static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0))->sample, 0);
}

TEST_F(SystemPrefs, AnotherLanguageIsLoadedBeforeTheSettingsAreWritten) {
    Feature(1013, 1);
    dlgtest::PrefsLanguage("GER", "Deutsch", 1031).Write(dir_ + "/langDeutsch.lng");
    Run(od::DialogAnswer("SYSTEMPREFS").SelectData(3733, 1031).Click(1));
    EXPECT_EQ(MSG_QueryCurrentLanguageInt(16), 1031);
    EXPECT_STREQ(static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0))->language, "GER");
    EXPECT_NE(Bytes().find("GER"), std::string::npos);
    // The next dialog's texts come from the new language.
    std::string title;
    od::SetDialogPresenter([&](ow::HWND d) {
        title = ow::GetWindowText(d);
        return false;
    });
    iDLG_SystemPrefs(&gui_);
    od::SetDialogPresenter({});
    EXPECT_EQ(title, "Deutsch system");
}

} // namespace
