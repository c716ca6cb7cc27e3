// The host's frame brings the class of the engine's children inside client windows, whose
// procedure the engine API supplies once it is loaded.
#include <gtest/gtest.h>

#include "host_program.h"
#include "host_test_support.h"
#include "os/folders.h"
#include "os/ipc.h"
#include "os/journal.h"
#include "os/window.h"

namespace {

namespace win = os::window;

TEST(HostFrame, RegistersTheExternalWindowClass) {
    const os::Handle frame = vxhost::CreateFrame();
    ASSERT_NE(frame, os::Handle(0));
    win::WndClass c;
    ASSERT_TRUE(win::GetClassInfo("Vexilor:ExternalWindow", &c));
    EXPECT_NE(c.proc, nullptr);
    EXPECT_GE(c.windowExtra, 4) << "room for the mode word";
    // Without the API loaded a child is plain: it is made and keeps the word it is given.
    const win::HWND child = win::CreateWindowEx(0, "Vexilor:ExternalWindow", "Vexilor", win::WS_CHILD, 0, 0, 10, 10,
                                                frame, 0, 0, nullptr);
    ASSERT_NE(child, win::HWND(0));
    win::SetWindowLong(child, 0, 0x05);
    EXPECT_EQ(win::GetWindowLong(child, 0), 0x05);
    win::DestroyWindow(frame);
    win::PumpMessages();
    // The frame was published in this process's runtime folder: later tests take their own.
    os::ipc::Stop();
}

} // namespace

namespace {

using namespace hosttest;

// The frame's answers to the engine's libraries: a window for a file, an empty one, one for
// a scan; the posted close ends it, and the engine stops with every block freed.
// The engine keeps the settings and log names it found first for the whole process: the
// test runs in a process of its own, so the others' engines find their own folders.
TEST(HostFrame, AnswersTheLibrariesMessagesAndClosesOnWmClose) {
    if (!HaveConvert() || !Have("/usr/bin/tiffcp")) GTEST_SKIP() << "ImageMagick or tiffcp missing";
    if (!getenv("VXHOST_FRAME_CHILD")) {
        Folder out;
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string text = out.Path("out.txt");
        EXPECT_EQ(Exec({self, "--gtest_filter=HostFrame.AnswersTheLibrariesMessagesAndClosesOnWmClose"},
                       {{"VXHOST_FRAME_CHILD", "1"}, {"GTEST_TOTAL_SHARDS", ""}, {"GTEST_SHARD_INDEX", ""}}, text, text),
                  0)
            << ReadAll(text);
        EXPECT_NE(ReadAll(text).find("[  PASSED  ] 1 test"), std::string::npos) << ReadAll(text);
        return;
    }
    Folder f;
    os::folders::SetAppData(f.appdata);
    os::folders::SetWindows(f.dir + "/windows");
    const std::string file = G4Drawing(f, "drawing", 1, 400, 300);
    ASSERT_EQ(vxhost::StartEngine(), 0);
    const os::Handle frame = vxhost::CreateFrame();
    ASSERT_NE(frame, os::Handle(0));
    os::journal::Clear();
    const auto opened = win::SendMessage(frame, 1037, 0, reinterpret_cast<intptr_t>(file.c_str()));
    ASSERT_NE(opened, 0);
    EXPECT_EQ(win::GetWindowText(os::Handle(opened)), "drawing.tif");
    const auto empty = win::SendMessage(frame, 1035, 0, 0);
    EXPECT_NE(empty, 0);
    EXPECT_NE(empty, opened);
    std::string scan = file;
    const auto scanned = win::SendMessage(frame, 2224, 110, reinterpret_cast<intptr_t>(scan.data()));
    EXPECT_NE(scanned, 0);
    EXPECT_EQ(vxhost::DocumentWindowCount(), 3);
    EXPECT_EQ(win::SendMessage(frame, 1037, 0, reinterpret_cast<intptr_t>("/no/such/file.tif")), 0);
    EXPECT_EQ(win::SendMessage(frame, 2224, 20, 0), 0) << "other refreshes are not the frame's to answer";
    const auto lines = os::journal::Of("frame");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text.rfind("1037 file=\"" + file + "\" window=0x", 0), 0u) << lines[0].text;
    EXPECT_EQ(lines[1].text.rfind("1035 window=0x", 0), 0u) << lines[1].text;
    EXPECT_EQ(lines[2].text.rfind("2224 110 file=", 0), 0u) << lines[2].text;
    // Automation's Quit: a posted close with wParam 1.
    win::PostMessage(frame, win::WM_CLOSE, 1, 0);
    win::PumpMessages();
    EXPECT_FALSE(vxhost::FrameAlive());
    EXPECT_FALSE(win::IsWindow(frame));
    EXPECT_EQ(os::journal::Of("frame").back().text, "close wParam=1");
    vxhost::StopEngine();
    EXPECT_NE(f.Log().find("Number of non-freed allocations 0."), std::string::npos) << f.Log();
    os::folders::SetAppData("");
    os::folders::SetWindows("");
}

} // namespace
