// The host's frame brings the class of the engine's children inside client windows, whose
// procedure the engine API supplies once it is loaded.
#include <gtest/gtest.h>

#include "host.h"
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
}

} // namespace
