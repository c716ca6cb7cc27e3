// A print with the control's print options through the print library onto a page-file
// printer of "printers.ini": the print file takes the options' name with ".prn" in its own
// folder, and qpdf accepts what was written.
#include "cfgpane_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "os/printer.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/isl_print.h"

// POSIX leaves this declaration to the program. The child is given the same environment as the
// test.
extern char** environ;

namespace {

using namespace cfgtest;
namespace win = os::window;

// A program's exit status, its output thrown away; -1 when it could not run.
int RunProgram(const std::vector<std::string>& args) {
    // The pointers refer to the strings in args, which outlive the spawn. The cast is needed
    // because posix_spawnp takes non-const pointers, and the closing null marks the end of the
    // list.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Searches PATH for the program and returns an error number directly, so anything but 0 means
    // that no child was started and there is nothing to wait for.
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A child ended by a signal has no exit status and counts as -1, like one that could not run.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "command -v" is built into the shell, so it needs "sh -c". The name is pasted into the command
// text and must be a plain word.
bool Have(const char* program) { return RunProgram({"sh", "-c", std::string("command -v ") + program}) == 0; }

class PrintToPdf : public ConfigurationTest {
protected:
    void SetUp() override {
        ConfigurationTest::SetUp();
        // A skip leaves SetUp here and the test body does not run, but TearDown still does. That
        // is why the handles start at 0 and are tested before they are released.
        if (!Have("convert") || !Have("qpdf")) GTEST_SKIP() << "ImageMagick or qpdf missing";
        // The control made by the base fixture goes first, so that the new one is created after
        // the printer list has been written and reset.
        control_.reset();
        // The stream is a temporary: it is closed, and the text written out, at the end of this
        // statement, before the reset.
        std::ofstream(dir_ + "/windows/printers.ini") << "[Office]\nDriver=PDF Writer\nPort=FILE:\nDefault=1\n"
                                                         "Papers=9,A4,2100,2970\nOrientation=1\nPaperSize=9\n";
        os::printer::Reset();
        control_ = MakeConfiguration();
        ASSERT_TRUE(control_);
        win::RegisterClass("CfgPrintFrame", nullptr);
        frame_ = win::CreateWindow("CfgPrintFrame", "frame", 0, 0, win::Rect{0, 0, 800, 600}, true);
        win::ClientCreateStruct ccs;
        win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 800, 600, frame_, 1, 0, &ccs);
        COM_SetFrameWnd(frame_);
    }
    // Goes backwards through the setup: the document window before the frame that hosts it, then
    // the messages left by destroying the frame, then the frame handle is withdrawn so that no
    // later test finds a destroyed window.
    void TearDown() override {
        if (docwin_) IMPL_CloseDocumentWindow(docwin_, 0);
        if (frame_) {
            win::DestroyWindow(frame_);
            win::PumpMessages();
            COM_SetFrameWnd(0);
        }
        control_.reset();
        os::printer::Reset();
        ConfigurationTest::TearDown();
    }
    win::HWND frame_ = 0;
    uint32_t docwin_ = 0;
};

TEST_F(PrintToPdf, PrintOptionsNameTheFileThatThePrintWrites) {
    // The dot in "j.doe" is deliberate. Cutting the path at its first dot would give "j.prn"
    // beside the folder, which the last check rules out.
    const std::string folder = dir_ + "/j.doe/scans";
    std::filesystem::create_directories(folder);
    const std::string tif = folder + "/page.tif";
    ASSERT_EQ(RunProgram({"convert", "-size", "400x300", "xc:white", "-fill", "black", "-draw", "rectangle 20,20 300,60",
                   "-monochrome", "-density", "200", "-compress", "Group4", tif}),
              0);
    int16_t count = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &docwin_), 0);
    ASSERT_NE(docwin_, 0u);
    ASSERT_EQ(ISL_SetPrinterName("Office", "PDF Writer", "FILE:"), 0);
    // Colour 0, threshold 128, brightness 0, fitted, print to file under the document's name.
    ASSERT_EQ(control_->SetPrintOptions(0, 128, 0, 1, 2, 1, 1, 1, Bstr(tif).get(), VARIANT_FALSE), S_OK);
    const auto* print = static_cast<const CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    ASSERT_NE(print, nullptr);
    const std::string out = folder + "/page.prn";
    // Checked before printing, because the print writes to the name in this record; a wrong name
    // stops the test here instead of leaving a file somewhere else.
    ASSERT_STREQ(print->printToFileName, out.c_str());
    ASSERT_EQ(IMPL_PrintDocumentWindow(docwin_, 0, 0, 3, 0, 0, 1, 1, 0, 1, 1, 0), 0);
    ASSERT_TRUE(std::filesystem::exists(out)) << "the print went to " << out;
    // The file ends in ".prn" but must hold a PDF. qpdf exits with 0 only when it finds neither
    // errors nor warnings.
    EXPECT_EQ(RunProgram({"qpdf", "--check", out}), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/j.prn")) << "nothing outside the document's folder";
}

} // namespace
