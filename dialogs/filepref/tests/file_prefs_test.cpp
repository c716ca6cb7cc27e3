// The file preferences and open file types dialogs over a settings file: folders with and
// without their trailing separator, the extension checks with their messages, storing only
// on a change, writing only with the write switch or by Save, Cancel of the pen table.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dlg_supp.h"
#include "filepref.h"
#include "os/dialog.h"
#include "os/journal.h"
#include "prefs_fixture.h"
#include "vx/cfg_rec.h"

namespace {

namespace od = os::dialog;

// Fixture for the tests of the two dialogs. SetUp prepares a language file, an existing folder and
// the feature rows the tests need; each test then puts values into the File settings, queues
// clicks and typing, runs the dialog and compares the returned value, the record, the message box
// journal and the settings bytes.
class FilePrefs : public dlgtest::Preferences {
protected:
    void SetUp() override {
        Preferences::SetUp();
        dlgtest::LangFile f = dlgtest::PrefsLanguage("ENG", "English", 1033);
        // Each text carries its own number and two placeholders, so the journal shows which
        // message came up and with which arguments: number 49 with a folder reads "M49
        // /no/such/other".
        for (int id : {49, 50, 51, 52}) f.Add(uint16_t(id), "M" + std::to_string(id) + " %s %s");
        UseLanguage(f, "English");
        docs_ = dir_ + "/docs";
        std::filesystem::create_directories(docs_);
        Feature(41, 1);
        Feature(42, 1);
        Feature(39, 1);
        Feature(49, 1);
        for (int32_t row = 33; row <= 38; ++row) Feature(row, 1);   // the six extension rows
    }
    CFG_FileSettings* File() { return static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)); }
    // Works on a copy and stores it in one call. The symbol folder gets an existing directory, so
    // a refusal in a test can only stem from the document folder.
    void SetDocumentDir(const std::string& dir) {
        CFG_FileSettings f = *File();
        std::snprintf(f.documentDir, sizeof f.documentDir, "%s", dir.c_str());
        std::snprintf(f.symbolDir, sizeof f.symbolDir, "%s", docs_.c_str());
        CFG_SetDefaults(CFG_FILE, &f, 1);
    }
    int32_t Run(const od::DialogAnswer& a) {
        od::QueueDialogAnswer(a);
        return iDLG_FilePrefs(&gui_);
    }
    std::string docs_;
};

TEST_F(FilePrefs, ADriveRootKeepsItsSeparatorAndAFolderLosesIt) {
    // The separator stays where it is the root itself: "C:" without it would mean the current
    // folder of that drive, and "/" would become empty.
    struct Case {
        std::string stored, shown;
    } cases[] = {{"C:\\", "C:\\"}, {"docs\\", "docs"}, {"/", "/"}, {docs_ + "/", docs_}};
    for (const Case& c : cases) {
        SetDocumentDir(c.stored);
        std::string shown;
        od::SetDialogPresenter([&](os::window::HWND d) {
            shown = os::window::GetWindowText(os::window::GetDlgItem(d, 3105));
            return false;
        });
        iDLG_FilePrefs(&gui_);
        // The presenter captures a variable of this loop pass by reference, so it must be removed
        // before the pass ends.
        od::SetDialogPresenter({});
        EXPECT_EQ(shown, c.shown) << c.stored;
        // The trimmed form is expected in the record too, although nothing was typed or clicked.
        EXPECT_EQ(std::string(File()->documentDir), c.shown);
    }
}

TEST_F(FilePrefs, NothingChangedStoresNothingAndOkWritesOnlyWithTheSwitch) {
    SetDocumentDir("/no/such/folder");
    Canonical({CFG_FILE, CFG_HPGL, CFG_FORMATTED_TEXT});
    const std::string before = Bytes();
    os::journal::Clear();
    EXPECT_EQ(Run(od::DialogAnswer("FILEPREFS").Click(1)), 0);
    EXPECT_EQ(dlgtest::Journal("messagebox"), "");   // no validation without a change
    EXPECT_EQ(Bytes(), before);

    // A missing folder is refused with 49, and nothing is created.
    EXPECT_EQ(Run(od::DialogAnswer("FILEPREFS").Type(3105, "/no/such/other").Click(1).Click(2)), 0);
    EXPECT_NE(dlgtest::Journal("messagebox").find("M49 /no/such/other"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("/no/such/other"));

    Feature(1013, 0);
    EXPECT_EQ(Run(od::DialogAnswer("FILEPREFS").Type(3105, docs_ + "/").Click(1)), 0);
    EXPECT_EQ(std::string(File()->documentDir), docs_);
    EXPECT_EQ(Bytes(), before);
    // The OK before changed the record but not the file. Button 3100 now writes it, and the Cancel
    // after it takes nothing back, so that earlier folder is the one difference from the snapshot.
    EXPECT_EQ(Run(od::DialogAnswer("FILEPREFS").Type(3107, docs_).Click(3100).Click(2)), 0);
    EXPECT_EQ(Changed(before, Bytes()), (std::set<std::string>{"File/Document Dir"}));
}

TEST_F(FilePrefs, ExtensionListsAndOutputExtensionsAreChecked) {
    struct Case {
        const char* typed;
        int32_t single;
        const char* message;   // the message shown, "" none
        const char* stored;
    } cases[] = {
        {"tif .pcx", 0, "", "tif pcx"}, {"tiff", 0, "M50 Set tiff", nullptr},  {"a.tiff", 0, "M50 Set a.tiff", nullptr},
        {"", 0, "M51 Set", nullptr},    {"g4", 1, "", "g4"},                     {".abc", 1, "M50 Set .abc", nullptr},
        {"a?c", 1, "M50 Set a?c", nullptr}, {"tif pcx", 1, "M52 Set", nullptr},
    };
    for (const Case& c : cases) {
        os::journal::Clear();
        char field[32] = "kept";
        // Neither of the function's two results, so a presenter that never ran fails the case
        // whichever way it is expected to go.
        int32_t result = -1;
        // The check needs a live dialog to read control 3051 from; the file types dialog serves
        // only as its host.
        od::SetDialogPresenter([&](os::window::HWND d) {
            os::window::SetWindowText(os::window::GetDlgItem(d, 3051), c.typed);
            result = dlg_ParseExtensionList(d, 3051, field, c.single, "Set");
            return false;
        });
        [[maybe_unused]] COM_GUI gui{};
        dlg_FileExtsDialog(0, File());
        od::SetDialogPresenter({});
        const std::string shown = dlgtest::Journal("messagebox");
        if (c.stored) {
            EXPECT_EQ(result, 1) << c.typed;
            EXPECT_STREQ(field, c.stored) << c.typed;
            EXPECT_EQ(shown, "") << c.typed;
        } else {
            EXPECT_EQ(result, 0) << c.typed;
            // A refused text must leave the destination untouched.
            EXPECT_STREQ(field, "kept") << c.typed;
            EXPECT_NE(shown.find(c.message), std::string::npos) << c.typed << ": " << shown;
        }
    }
}

TEST_F(FilePrefs, TheOpenFileTypesStayStoredAfterCancelAndThePenTableComesBack) {
    Feature(40, 1);
    auto* hpgl = static_cast<CFG_HpglSettings*>(CFG_GetDefaults(CFG_HPGL, 0));
    const CFG_HpglSettings pens = *hpgl;
    // Both inner answers must be waiting before Run starts, since these dialogs open while
    // FILEPREFS is still up.
    od::QueueDialogAnswer(od::DialogAnswer("FILEEXTS").Type(3053, "tif pcx").Click(1));
    od::QueueDialogAnswer(od::DialogAnswer("VECTPENPREFS").SelectText(3204, "Red").Click(1));
    EXPECT_EQ(Run(od::DialogAnswer("FILEPREFS").Click(3102).Click(3103).Click(2)), 0);
    // The inner OK of the file types dialog outlives the outer Cancel, whereas the pen record must
    // equal the copy taken beforehand, byte for byte.
    EXPECT_STREQ(File()->docExts, "tif pcx");
    EXPECT_EQ(std::memcmp(hpgl, &pens, sizeof pens), 0);
}

} // namespace
