// Broken TIFF files opened into document windows: each gives an error or a window, never a
// crash, and closing everything leaves the drawing objects as they were. The files come from
// Debian's checkit-tiff package, fetched at test time when it is not installed.
#include "viw_fixture.h"

namespace {

using namespace viwtest;

TEST_F(ViewWindowTest, BrokenTiffsOpenIntoWindowsOrErrorsAndLeaveNothing) {
    const std::vector<std::string> files = BrokenTiffs(folders_.dir() + "/checkit");
    if (files.empty()) GTEST_SKIP() << "checkit-tiff's files are not available";
    const size_t windows = win::WindowCount();
    int shown = 0;
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        OBJ_Object* root = Open(f);
        if (!root) continue;
        OBJ_Object* docwin = NewWindow(root);
        win::PumpMessages();
        if (docwin) {
            ++shown;
            const VXHANDLE window = WindowOf(docwin);
            ClientSize(window, 300, 200);
            win::PumpMessages();
            win::SendMessage(client_, win::WM_MDIDESTROY, window, 0);
            win::PumpMessages();
        }
        held_.erase(std::remove(held_.begin(), held_.end(), root), held_.end());
        OBJ_DestroyObjectTrace(root, VX_HERE);
        EXPECT_EQ(win::WindowCount(), windows);
        EXPECT_EQ(HeldObjects(), baseline_);
    }
    EXPECT_GT(shown, 0) << "the files that should pass open into windows";
}

} // namespace
