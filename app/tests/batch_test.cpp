// The Batch Manager with real files: the unattended run, its option rules and the folders it
// refuses, and the move that never leaves half a file.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app_fixture.h"
#include "batch.h"
#include "commands.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/forms.h"

namespace rttest {
namespace {

namespace forms = os::forms;
using os::com::Variant;

// Drives the Batch Manager form and the main window's batch runs over folders of real images, and
// judges them by the files left in the input and output folders, the message-box journal and the
// settings. The recipe lives in the window's settings, which the form and the runs share; tests
// either write it there with Recipe or change it through the form. Opening the form with mnuBatch
// also enables mnuSaveBatch, which the attended step needs. Rotation is stored one higher than the
// form's option index, so index 3, No Rotation, is stored as 4.
class BatchTest : public AppTest {
protected:
    // Empties the folder as well as making it, so the file counts and existence checks never see
    // leftovers of an earlier use of the same name.
    std::string Folder(const std::string& name) {
        const std::string d = AppEnvironment::dir + "/" + name;
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }
    // Sets the recipe behind the form's back, without its folder checks. ContinueBatch is not
    // touched and keeps the value it had.
    void Recipe(rt::MainWindow& w, const std::string& in, const std::string& out) {
        w.settings.SourceDir = in;
        w.settings.DestDir = out;
        w.settings.DespeckleImage = w.settings.DeskewImage = true;
        w.settings.CropImage = w.settings.ManualCrop = w.settings.ManualDespeckle = false;
        w.settings.Rotation = 4;
    }
};

// The form as a person uses it: its options, folders and buttons are windows of their own,
// a click on one changes the recipe at once, and the form opens again after Cancel.
TEST_F(BatchTest, TheFormShowsItsOptionsAndOpensAgain) {
    namespace win = os::window;
    namespace ctl = os::controls;
    rt::MainWindow& w = Start();
    w.settings.SourceDir = "/nowhere/in";
    w.settings.DeskewImage = false;
    w.settings.ManualCrop = false;
    // The second round proves that the form opens again, so every option whose starting state is
    // asserted must be back in that state when a round ends.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(w.Form().ClickMenu("mnuBatch"));
        ASSERT_NE(w.Batch(), nullptr);
        forms::Form& f = *w.Batch()->form;
        ASSERT_TRUE(f.Loaded() && f.Visible());
        EXPECT_EQ(f.Caption(), "Batch Manager");
        // Looks only at the form's direct children and needs the exact text, which is why the two
        // options titles below carry a trailing space. Hidden windows are passed over, and 0 means
        // not found.
        auto find = [&](const std::string& text) -> win::HWND {
            for (win::HWND c = win::GetFirstChild(f.hWnd()); c; c = win::GetNextSibling(c))
                if (win::GetWindowText(c) == text && win::IsWindowVisible(c)) return c;
            return 0;
        };
        for (const char* t : {"Unattended Options ", "Attended Options ", "File Locations", "Auto Crop", "Auto Deskew",
                              "Auto Despeckle", "Rotation", "90 CW", "180", "270 CW", "No Rotation", "Manual Crop",
                              "Manual Despeckle", "Run Continuous", "Apply to forward page navigation", "Input Directory",
                              "Output Directory", "/nowhere/in", "Start", "Cancel", "Apply"})
            EXPECT_NE(find(t), 0u) << t;
        auto click = [](win::HWND h) { ClickMiddle(h); };
        auto checked = [&](const char* t) { return win::SendMessage(find(t), ctl::BM_GETCHECK, 0, 0) == 1; };
        EXPECT_TRUE(checked("No Rotation"));
        // Read anew in each round, because the click below flips it and nothing here flips it
        // back: the first round starts from false.
        const bool deskew = w.settings.DeskewImage;
        click(find("Auto Deskew"));
        EXPECT_EQ(w.settings.DeskewImage, !deskew);
        EXPECT_EQ(checked("Auto Deskew"), !deskew);
        click(find("180"));
        EXPECT_EQ(w.settings.Rotation, 2);
        EXPECT_TRUE(checked("180"));
        EXPECT_FALSE(checked("No Rotation"));
        // Puts the rotation back, since the next round expects No Rotation to be checked when the
        // form opens.
        click(find("No Rotation"));
        // A manual step stops the continuous run and greys its box.
        click(find("Manual Crop"));
        EXPECT_TRUE(w.settings.ManualCrop);
        EXPECT_FALSE(win::IsWindowEnabled(find("Run Continuous")));
        // The second click clears Manual Crop again; left on, the next round's first click would
        // turn it off and fail the check.
        click(find("Manual Crop"));
        EXPECT_TRUE(win::IsWindowEnabled(find("Run Continuous")));
        click(find("Cancel"));
        EXPECT_FALSE(f.Loaded());
    }
}

TEST_F(BatchTest, TheUnattendedRunMovesEachImageCleaned) {
    const std::string in = Folder("batch/in"), out = Folder("batch/out"), ref = Folder("batch/ref");
    for (const char* n : {"a.tif", "b.tif", "c.tif"}) fs::copy_file(AppEnvironment::dir + "/files/one.tif", in + "/" + n);
    // From here on come inputs that the run must leave alone: a read-only TIFF, a PNG, and a TIFF
    // whose name has no extension.
    fs::copy_file(AppEnvironment::dir + "/files/one.tif", in + "/locked.tif");
    chmod((in + "/locked.tif").c_str(), 0444);
    fs::copy_file(AppEnvironment::dir + "/files/pic.png", in + "/pic.png");
    fs::copy_file(AppEnvironment::dir + "/files/one.tif", in + "/scan");
    // The reference: the same recipe through the edit control directly.
    fs::copy_file(AppEnvironment::dir + "/files/one.tif", ref + "/a.tif");
    rt::MainWindow& w = Start();
    if (!w.QuorelEdit1.Present()) GTEST_SKIP() << "no edit control";
    ASSERT_TRUE(w.KWLoadFile(ref + "/a.tif", true));
    const int32_t layer = rt::VariantI4(w.Feature(w.QuorelDoc1, rt::iid::DocContents, "IDocContents", "layerID",
                                                   {Variant::I4(w.ActivePageID()), Variant::I2(1)}, os::com::DISPATCH_PROPERTYGET));
    // The steps and their order have to match what the run does for this recipe, despeckle first
    // and then deskew, or the comparison with tiffcmp below fails.
    w.Call(w.QuorelEdit1, "Despeckle", {Variant::I4(layer), Variant::I2(20), Variant::I2(25), Variant::I2(10), Variant::I2(15), Variant::I4(2)});
    w.Call(w.QuorelEdit1, "DeskewAuto");
    w.ApproveChanges();
    // Writes the cleaned reference to disk and leaves no document open, so the batch run starts
    // from an empty window.
    w.SaveAndClose();
    ASSERT_TRUE(w.CurrentDocument.Path.empty());

    Recipe(w, in, out);
    w.KWStartBatch();
    for (const char* n : {"a.tif", "b.tif", "c.tif"}) {
        EXPECT_FALSE(fs::exists(in + "/" + n)) << n;
        ASSERT_TRUE(fs::exists(out + "/" + n)) << n;
        EXPECT_EQ(Sh("tiffinfo '" + out + "/" + n + "' >/dev/null 2>&1"), 0) << n;
        // One reference serves all three outputs, since each input is a copy of the same one.tif.
        EXPECT_EQ(Sh("tiffcmp '" + out + "/" + n + "' '" + ref + "/a.tif' >/dev/null 2>&1"), 0) << n;
    }
    for (const char* n : {"locked.tif", "pic.png", "scan"}) EXPECT_TRUE(fs::exists(in + "/" + n)) << n;
    // Counts every entry in the output folder, so a temporary file left beside the three images
    // would fail here too.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 3);
    EXPECT_FALSE(w.Form().Menu("mnuSaveBatch")->enabled);
    chmod((in + "/locked.tif").c_str(), 0644);
}

TEST_F(BatchTest, OneFolderForBothIsRefusedAndDeletesNothing) {
    const std::string in = Folder("same/in");
    fs::copy_file(AppEnvironment::dir + "/files/one.tif", in + "/a.tif");
    rt::MainWindow& w = Start();
    ASSERT_TRUE(w.Form().ClickMenu("mnuBatch"));
    rt::BatchForm* b = w.Batch();
    ASSERT_NE(b, nullptr);
    b->txtImageDir[0] = in;
    // The same folder spelt differently: comparing the two strings would miss it, so the refusal
    // has to recognise the folder itself.
    b->txtImageDir[1] = in + "/./";
    b->ClickContinue();
    b->Start();
    EXPECT_FALSE(b->closed);
    EXPECT_TRUE(b->red[1]);
    EXPECT_TRUE(fs::exists(in + "/a.tif"));
    const auto boxes = Journal("messagebox");
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("output folder is the input folder"), std::string::npos);
    // Called directly the runs refuse as well.
    Recipe(w, in, in);
    // Both entry points are tried with the form's own check out of the way; neither may load an
    // image or remove the input.
    w.KWStartBatch();
    w.KWLoadNextBatch();
    EXPECT_TRUE(fs::exists(in + "/a.tif"));
    EXPECT_TRUE(w.CurrentDocument.Path.empty());
}

TEST_F(BatchTest, TheFormsOptionRulesAndMissingFolders) {
    rt::MainWindow& w = Start();
    w.settings.Rotation = 2;
    ASSERT_TRUE(w.Form().ClickMenu("mnuBatch"));
    rt::BatchForm& b = *w.Batch();
    // The setting 2 is 180 degrees, shown by option index 1. ClickRotation(3) below goes the other
    // way and stores 4.
    EXPECT_EQ(b.optRotation, 1);
    EXPECT_TRUE(w.Form().Menu("mnuSaveBatch")->enabled);
    b.ClickContinue();
    EXPECT_TRUE(b.chkCOntinue);
    b.ClickOption(3);   // Manual Crop clears and disables Run Continuous
    EXPECT_FALSE(b.chkCOntinue);
    EXPECT_FALSE(b.continueEnabled);
    EXPECT_TRUE(w.settings.ManualCrop);
    // Turns Manual Crop off again, so that the next click tests Manual Despeckle by itself.
    b.ClickOption(3);
    b.ClickOption(4);   // Manual Despeckle alone: enabled but cleared
    EXPECT_TRUE(b.continueEnabled);
    EXPECT_FALSE(b.chkCOntinue);
    b.ClickRotation(3);
    EXPECT_EQ(w.settings.Rotation, 4);
    b.txtImageDir[0] = AppEnvironment::dir;
    b.txtImageDir[1] = AppEnvironment::dir + "/nowhere";
    b.Apply();
    EXPECT_TRUE(b.red[1]);
    EXPECT_FALSE(b.closed);
    ASSERT_FALSE(Journal("messagebox").empty());
    EXPECT_NE(Journal("messagebox").back().find("Warning, the output folder does not exist on this machine."), std::string::npos);
    // The recipe was written before the check.
    rt::Settings s;
    // Reads the recipe back from the settings file rather than from the window's settings, which
    // would hold it even if nothing had been written.
    rt::ReadSettingsFile(&s);
    EXPECT_EQ(s.Rotation, 4);
    EXPECT_TRUE(s.ManualDespeckle);
}

// A folder chosen with Browse... shows in its label at once: the label's text changed but
// it was not painted again, so it stayed empty until the form was opened again.
TEST_F(BatchTest, AFolderChosenWithBrowseShowsInItsLabel) {
    rt::MainWindow& w = Start();
    ASSERT_TRUE(w.Form().ClickMenu("mnuBatch"));
    rt::BatchForm& b = *w.Batch();
    for (int i = 0; i < 2; ++i) {
        const std::string chosen = Folder(i == 0 ? "browse/in" : "browse/out");
        // Lets the pending painting finish first. The label must be valid before the click, or
        // finding it invalid afterwards would prove nothing.
        os::window::PumpMessages();
        ASSERT_FALSE(os::window::IsInvalid(b.windows.txtImageDir[i]));
        os::dialog::FileAnswer a;
        a.folder = chosen;
        // Queued before the click, because SendMessage returns only after the button's handler has
        // run and the folder dialog has taken its answer.
        os::dialog::QueueFileAnswer(a);
        os::window::SendMessage(b.windows.cmdImageDir[i], os::controls::BM_CLICK, 0, 0);
        os::dialog::ClearFileAnswers();
        EXPECT_EQ(b.txtImageDir[i], chosen);
        EXPECT_EQ(os::window::GetWindowText(b.windows.txtImageDir[i]), chosen);
        // No messages are pumped between the click and this check: pumping would paint the label
        // and clear the very state that is looked for.
        EXPECT_TRUE(os::window::IsInvalid(b.windows.txtImageDir[i])) << "label " << i << " is not painted again";
    }
    b.Cancel();
}

TEST_F(BatchTest, TheMoveLeavesTheInputUntilTheOutputIsWhole) {
    const std::string in = Folder("move/in"), out = Folder("move/out");
    const std::string src = in + "/a.tif";
    fs::copy_file(AppEnvironment::dir + "/files/one.tif", src);
    std::string error;
    // An output there already is kept unless replacing is asked.
    fs::copy_file(AppEnvironment::dir + "/files/scan.tif", out + "/a.tif");
    EXPECT_EQ(rt::MoveIntoFolder(src, out + "/a.tif", false, &error), rt::MoveResult::Exists);
    EXPECT_TRUE(fs::exists(src));
    EXPECT_EQ(rt::MoveIntoFolder(src, out + "/a.tif", true, &error), rt::MoveResult::Moved) << error;
    EXPECT_FALSE(fs::exists(src));
    // The output began as a copy of scan.tif, so equality with one.tif shows that the content was
    // really replaced.
    EXPECT_EQ(Sh("cmp -s '" + out + "/a.tif' '" + AppEnvironment::dir + "/files/one.tif'"), 0);
    // Onto itself is refused.
    EXPECT_EQ(rt::MoveIntoFolder(out + "/a.tif", out + "/./a.tif", true, &error), rt::MoveResult::Failed);
    EXPECT_TRUE(fs::exists(out + "/a.tif"));
    // Across file systems, when the machine has a second one: a process killed while it copies
    // leaves the input and no output; a finished copy is whole.
    const std::string shm = "/dev/shm";
    struct stat a {}, c {};
    // With no second file system the test ends here as passed, and the interrupted copy is not
    // tried.
    if (stat(shm.c_str(), &c) != 0 || stat(in.c_str(), &a) != 0 || a.st_dev == c.st_dev) return;
    // A writable array, because mkdtemp puts the final name in place of the X's.
    char tmpl[] = "/dev/shm/rt-batch-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string other = tmpl;
    const std::string big = other + "/big.tif";
    // 128,000,000 bytes, so that the copy takes long enough to be interrupted after the 10 ms wait
    // below.
    ASSERT_EQ(Sh("head -c 128000000 /dev/zero > '" + big + "'"), 0);
    const pid_t child = fork();
    if (child == 0) {
        std::string e;
        rt::MoveIntoFolder(big, out + "/big.tif", false, &e);
        // Leaves without the exit handlers and static destructors that the child shares with the
        // test program by way of fork.
        _exit(0);
    }
    usleep(10000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(fs::exists(big));
    // Only a child ended by the signal must leave no output; one that finished first has rightly
    // made the whole file.
    if (WIFSIGNALED(status)) EXPECT_FALSE(fs::exists(out + "/big.tif"));
    fs::remove_all(other);
    // A killed copy can leave its partial file in the output folder. rfind with position 0 matches
    // only at the start of the name, so a.tif stays.
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().filename().string().rfind(".big.tif.part", 0) == 0) fs::remove(e.path());
}

} // namespace
} // namespace rttest

namespace rttest {
namespace {

TEST_F(BatchTest, TheAttendedStepMovesOnlyImagesOfTheInputFolder) {
    const std::string in = Folder("attended/in"), out = Folder("attended/out"), other = Folder("attended/other");
    fs::copy_file(AppEnvironment::dir + "/files/one.tif", in + "/a.tif");
    fs::copy_file(AppEnvironment::dir + "/files/one.tif", other + "/mine.tif");
    rt::MainWindow& w = Start(other + "/mine.tif");
    ASSERT_EQ(w.CurrentDocument.Path, other + "/mine.tif");
    Recipe(w, in, out);
    // Recipe switches both cleaning steps on; without them only the loading, saving and moving are
    // under test.
    w.settings.DespeckleImage = w.settings.DeskewImage = false;
    ASSERT_TRUE(w.Form().ClickMenu("mnuBatch"));
    // Opening the form was enough to enable mnuSaveBatch, and Cancel leaves it enabled, so the
    // attended step can be chosen without a run from the form.
    w.Batch()->Cancel();
    ASSERT_TRUE(w.Form().ClickMenu("mnuSaveBatch"));
    // The document opened from elsewhere stays where it was; the first input is shown.
    EXPECT_TRUE(fs::exists(other + "/mine.tif"));
    EXPECT_FALSE(fs::exists(out + "/mine.tif"));
    EXPECT_EQ(w.CurrentDocument.Path, in + "/a.tif");
    EXPECT_EQ(w.Form().Menu("mnuSaveBatch")->caption, "Save and Load Next In Batch");
    // The next step saves and moves it, and with the folder empty closes and resets the menu.
    ASSERT_TRUE(w.Form().ClickMenu("mnuSaveBatch"));
    EXPECT_FALSE(fs::exists(in + "/a.tif"));
    EXPECT_TRUE(fs::exists(out + "/a.tif"));
    EXPECT_EQ(Sh("tiffinfo '" + out + "/a.tif' >/dev/null 2>&1"), 0);
    EXPECT_TRUE(w.CurrentDocument.Path.empty());
    EXPECT_EQ(w.Form().Menu("mnuSaveBatch")->caption, "Load First In Batch");
    EXPECT_FALSE(w.Form().Menu("mnuSaveBatch")->enabled);
}

} // namespace
} // namespace rttest
