// The folder browser through the core's stub, answered headless: a chosen folder, a cancel,
// a new folder created after the question (with the user's mode, no wider), a refused one
// shown again, a wildcard cut, and a choice too long for the caller's path.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "browser.h"
#include "dlg_testutil.h"
#include "os/path.h"
#include "vx/com.h"
#include "vx/flr.h"

namespace {

using namespace dlgtest;
namespace od = os::dialog;

class Browser : public Library {
protected:
    void SetUp() override {
        Library::SetUp();
        UseLanguage(LangFile::Language("ENU", "English", 0, 1033)
                        .Add(3003, "Choose a Folder")
                        .Add(3407, "%s does not exist. Create it?")
                        .Add(3408, "%s could not be created."),
                    "English");
        COM_InitGUI(&gui_);
        mode_ = MSG_GetCurMode();
        MSG_ChangeMode((mode_ & ~MSG_MODE_QUIET) | MSG_MODE_SHOW);   // the questions are shown, answered headless
        snprintf(path_, sizeof path_, "%s", dir_.c_str());
    }
    void TearDown() override {
        MSG_ChangeMode(mode_);
        Library::TearDown();
    }
    int32_t Browse() { return DLG_PathBrowserDialog(&gui_, path_); }
    static void Answer(const std::string& folder, bool ok = true) {
        od::FileAnswer a;
        a.ok = ok;
        a.folder = folder;
        od::QueueFileAnswer(a);
    }
    int32_t mode_ = 0;
    COM_GUI gui_{};
    char path_[kBrowserPath] = {};
};

TEST_F(Browser, GivesTheChosenFolderAndKeepsThePathOnCancel) {
    const std::string chosen = dir_ + "/chosen";
    ASSERT_EQ(mkdir(chosen.c_str(), 0700), 0);
    COM_SetDialogId(77);
    Answer(chosen);
    EXPECT_EQ(Browse(), 0);
    EXPECT_EQ(std::string(path_), chosen);
    EXPECT_EQ(COM_GetDialogId(), 77);   // the caller's help id comes back
    EXPECT_NE(Journal("filedialog").find("Choose a Folder"), std::string::npos);

    EXPECT_EQ(Browse(), -2);   // no answer: cancelled
    EXPECT_EQ(std::string(path_), chosen);
}

TEST_F(Browser, AMissingFolderIsCreatedOnYesAndAskedAgainOnNo) {
    const std::string fresh = dir_ + "/a b/c;d/e";   // the typed path as given, no shell
    od::QueueAnswer(od::IDNO);
    Answer(fresh);
    od::QueueAnswer(od::IDYES);
    Answer(fresh);
    EXPECT_EQ(Browse(), 0);
    EXPECT_EQ(std::string(path_), fresh);
    struct stat st {};
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask);
    EXPECT_EQ(Journal("messagebox").find("Create it?") != std::string::npos, true);
}

TEST_F(Browser, AChoiceTooLongForThePathIsRefusedNotCut) {
    std::string deep = dir_;
    while (deep.size() < kBrowserPath + 10) deep += "/abcdefghij";
    ASSERT_TRUE(os::path::MakeDirectories(deep));
    Answer(deep);
    EXPECT_EQ(Browse(), -2);
    EXPECT_EQ(std::string(path_), dir_);
}

TEST_F(Browser, CheckFolderCutsAWildcardComponent) {
    struct Case {
        std::string given, kept;
        int32_t passes;
    } cases[] = {
        {dir_ + "/*.tif", dir_, 1},
        {dir_ + "/scan??", dir_, 1},
        {dir_, dir_, 1},
    };
    for (const Case& c : cases) {
        char path[FLR_FULLNAME_SIZE];
        snprintf(path, sizeof path, "%s", c.given.c_str());
        EXPECT_EQ(dlg_CheckFolder(0, 0, path), c.passes) << c.given;
        EXPECT_EQ(std::string(path), c.kept);
    }
    // A file is no folder: asked, No fails without creating anything.
    const std::string file = dir_ + "/plain";
    ASSERT_EQ(system(("touch '" + file + "'").c_str()), 0);
    char path[FLR_FULLNAME_SIZE];
    snprintf(path, sizeof path, "%s", file.c_str());
    od::QueueAnswer(od::IDNO);
    EXPECT_EQ(dlg_CheckFolder(0, 0, path), 0);
    // Yes, but it cannot be made there: 3408 and a failure.
    snprintf(path, sizeof path, "%s/under", file.c_str());
    od::QueueAnswer(od::IDYES);
    EXPECT_EQ(dlg_CheckFolder(0, 0, path), 0);
    EXPECT_NE(Journal("messagebox").find("could not be created"), std::string::npos);
}

} // namespace
