// The locale dialog over a settings file: what it changes reaches the file and nothing else
// does; Cancel writes nothing; a name is held to 19 characters.
#include <gtest/gtest.h>

#include "dlg_supp.h"
#include "os/dialog.h"
#include "prefs_fixture.h"

namespace {

namespace od = os::dialog;

// The tests run the dialog with queued answers, compare the settings file's bytes before and
// after, and read the record back from the store. Both depend on edits outliving a run in memory.
class LocalePrefs : public dlgtest::Preferences {};

TEST_F(LocalePrefs, OkWritesOnlyTheChangedKeysAndCancelNothing) {
    Feature(1013, 1);
    Canonical({CFG_LOCALE});
    const std::string before = Bytes();
    od::QueueDialogAnswer(od::DialogAnswer("LOCALEPREFS").SelectIndex(3701, 1).Type(3704, "span").Type(3707, "2.5in").Click(2));
    EXPECT_EQ(iDLG_LocalePrefsDialog(&gui_), 0);
    EXPECT_EQ(Bytes(), before);

    od::QueueDialogAnswer(od::DialogAnswer("LOCALEPREFS").SelectIndex(3701, 0).Type(3713, "cubit").Type(3716, "18in").Click(1));
    EXPECT_EQ(iDLG_LocalePrefsDialog(&gui_), 0);
    const std::string after = Bytes();
    // Custom1 is among the changed keys although this run typed only into the second row: "span"
    // and 2.5in stayed in memory after Cancel and are written along with the rest.
    EXPECT_EQ(Changed(before, after), (std::set<std::string>{"Locale/Units", "Locale/Custom1", "Locale/Custom2"}));
    EXPECT_NE(after.find("; kept by every writer"), std::string::npos);
    EXPECT_NE(after.find("Unknown Key=stays"), std::string::npos);
    const auto* l = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 1));
    EXPECT_EQ(l->units, 0);
    EXPECT_STREQ(l->custom[1].name, "cubit");
    EXPECT_DOUBLE_EQ(l->custom[1].value, 18.0);
}

TEST_F(LocalePrefs, WithoutTheWriteSwitchOkStoresInMemoryAndSaveWrites) {
    Feature(1013, 0);
    Feature(49, 1);
    Canonical({CFG_LOCALE});
    const std::string before = Bytes();
    // With feature 1013 off, OK leaves the file alone. Of the typed name the first 19 characters
    // survive, up to the "t" of "than".
    od::QueueDialogAnswer(od::DialogAnswer("LOCALEPREFS").Type(3723, "a name far longer than nineteen").Click(1));
    EXPECT_EQ(iDLG_LocalePrefsDialog(&gui_), 0);
    EXPECT_EQ(Bytes(), before);
    const auto* l = static_cast<const CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    EXPECT_STREQ(l->custom[2].name, "a name far longer t");
    // Nothing is typed in this run: Save writes the name left in memory by the run before, and the
    // Cancel after it does not take the write back.
    od::QueueDialogAnswer(od::DialogAnswer("LOCALEPREFS").Click(3730).Click(2));
    EXPECT_EQ(iDLG_LocalePrefsDialog(&gui_), 0);
    EXPECT_EQ(Changed(before, Bytes()), (std::set<std::string>{"Locale/Custom3"}));
}

} // namespace
