// The engine's frame as clients drive it, over a headless frame with its MDI client: show
// modes, placement, drop targets, freezing, system-menu commands, the version and the end
// of the engine with and without automation locks.
#include "apitest.h"

#include <vector>

#include "os/module.h"
#include "os/window.h"
#include "platform/imh_internal.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/stubs.h"

namespace {

namespace win = os::window;

// Drives the engine's frame functions against real windows of the headless window system. The
// fixture creates a frame with an MDI client and names it to the engine through COM_SetFrameWnd.
// Effects are then checked in three places: the state of the windows, the messages left in the
// queue, which Posted drains, and the last engine message sent to the frame, which FrameProc keeps
// in g_engineMessage. For automation locks, functions defined here stand in for the OLE module,
// and g_locks sets the count they report.
struct Heard {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
} g_engineMessage;

intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    // Only this message is remembered, and it still goes on to the default procedure, so the frame
    // behaves as usual.
    if (m == 2224) g_engineMessage = Heard{m, wp, lp};
    return win::DefWindowProc(w, m, wp, lp);
}

// g_locks is set by the test and never changed by a lock call, while g_lockCalls records how often
// the engine tried.
int32_t g_locks = 0, g_lockCalls = 0;
int32_t LockVexilor(int32_t) {
    ++g_lockCalls;
    return g_locks;   // a lock that stays: the count never falls
}
int32_t GetLockCount() { return g_locks; }
// The test asserts this 1 through OLE_Initialize, which proves that calls reach the functions
// here.
int32_t OleInitialize(VXHANDLE, const char*, int32_t) { return 1; }

class CapiFrame : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Messages left by an earlier test would otherwise be counted by Posted.
        win::ClearQueue();
        win::RegisterClass("Vexilor:Frame", FrameProc);
        win::RegisterClass("Vexilor:ViewChild", win::DefWindowProc);
        frame_ = win::CreateWindowEx(0, "Vexilor:Frame", "frame", win::WS_OVERLAPPEDWINDOW | win::WS_VISIBLE, 10, 10,
                                     600, 400, 0, 0, 0, nullptr);
        client_ = win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 500, 300, frame_, 0, 0,
                                      nullptr);
        // From here on the engine acts on this window. Tests pass 0 instead to see the calls that
        // need a frame fail.
        COM_SetFrameWnd(frame_);
        g_engineMessage = Heard{};
    }
    void TearDown() override {
        // The engine lets go of the frame before it is destroyed, so it never holds a dead handle.
        COM_SetFrameWnd(0);
        win::DestroyWindow(frame_);
        win::ClearQueue();
        ApiTest::TearDown();
    }
    // Takes the messages off the queue in order, so a second call returns just what was posted
    // since the first. Called for its effect alone, it clears the queue.
    std::vector<win::Message> Posted() {
        std::vector<win::Message> out;
        win::Message m;
        while (win::PeekMessage(&m)) out.push_back(m);
        return out;
    }
    win::HWND frame_ = 0, client_ = 0;
};

// The steps share one frame and build on each other: mode 10 is tried on a normal frame and again
// after mode 2 has minimised it, so changing their order changes what they prove.
TEST_F(CapiFrame, ShowModes) {
    EXPECT_EQ(IMPL_ShowVexilor(13), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ShowVexilor(10), 0);
    EXPECT_TRUE(win::IsWindowVisible(frame_));
    EXPECT_FALSE(win::IsZoomed(frame_) || win::IsIconic(frame_)) << "10 leaves a normal frame alone";
    EXPECT_EQ(IMPL_ShowVexilor(3), 0);
    EXPECT_TRUE(win::IsZoomed(frame_));
    EXPECT_EQ(IMPL_ShowVexilor(2), 0);
    EXPECT_TRUE(win::IsIconic(frame_));
    EXPECT_EQ(IMPL_ShowVexilor(10), 0);
    EXPECT_FALSE(win::IsIconic(frame_)) << "10 restores a minimised frame";
    EXPECT_EQ(IMPL_ShowVexilor(11), 0);
    EXPECT_NE(win::GetWindowLong(frame_, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST, 0);
    win::HWND other = win::CreateWindowEx(0, "Vexilor:ViewChild", "other", win::WS_VISIBLE, 10, 10, 100, 100, 0, 0, 0,
                                          nullptr);
    // The point (50, 50) lies in both windows, as each starts at (10, 10). The hit may be the MDI
    // client that covers the frame, so a child of the frame counts as the frame.
    const win::HWND under = win::WindowFromPoint(win::Point{50, 50});
    EXPECT_TRUE(under == frame_ || win::GetParent(under) == frame_) << "a topmost frame stays above a newer window";
    EXPECT_EQ(IMPL_ShowVexilor(12), 0);
    EXPECT_EQ(win::GetWindowLong(frame_, win::GWL_EXSTYLE) & win::WS_EX_TOPMOST, 0);
    win::DestroyWindow(other);
    EXPECT_EQ(IMPL_ShowVexilor(0), 0);
    EXPECT_FALSE(win::IsWindowVisible(frame_));
    // With no frame known, even a valid mode fails.
    COM_SetFrameWnd(0);
    EXPECT_EQ(IMPL_ShowVexilor(1), VN_ERR_FAILURE);
}

TEST_F(CapiFrame, MovingRestoresFirstAndRefusesSmallSizes) {
    // 99 is refused in either direction, while the 300 by 200 further down is accepted.
    EXPECT_EQ(IMPL_MoveVXWindow(0, 0, 99, 300), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_MoveVXWindow(0, 0, 300, 99), VN_ERR_INVALID_PARAMETERS);
    // Starting from a maximised frame shows that the move restores it first; the exact rectangle
    // is then checked.
    IMPL_ShowVexilor(3);
    ASSERT_TRUE(win::IsZoomed(frame_));
    EXPECT_EQ(IMPL_MoveVXWindow(20, 30, 300, 200), 0);
    EXPECT_FALSE(win::IsZoomed(frame_));
    win::Rect r;
    ASSERT_TRUE(win::GetWindowRect(frame_, &r));
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
}

TEST_F(CapiFrame, DropTargetsFreezingAndSystemMenuCommands) {
    // The view is a child of the MDI client, and the second argument of IMPL_EnableDragDrop
    // reaches it there.
    win::HWND view = win::CreateWindowEx(0, "Vexilor:ViewChild", "", win::WS_CHILD, 0, 0, 50, 50, client_, 0, 0, nullptr);
    const auto accepts = [](win::HWND h) { return (win::GetWindowLong(h, win::GWL_EXSTYLE) & win::WS_EX_ACCEPTFILES) != 0; };
    const bool frameBefore = accepts(frame_), viewBefore = accepts(view);
    // The arguments act separately on the frame and on the views: -1 leaves the flag as it is, 1
    // sets it and 0 clears it. The states noted beforehand show that -1 changes nothing.
    EXPECT_EQ(IMPL_EnableDragDrop(-1, -1), 0);
    EXPECT_EQ(accepts(frame_), frameBefore);
    EXPECT_EQ(accepts(view), viewBefore);
    EXPECT_EQ(IMPL_EnableDragDrop(1, -1), 0);
    EXPECT_TRUE(accepts(frame_));
    EXPECT_EQ(accepts(view), viewBefore);
    EXPECT_EQ(IMPL_EnableDragDrop(-1, 1), 0);
    EXPECT_TRUE(accepts(view));
    EXPECT_EQ(IMPL_EnableDragDrop(0, 0), 0);
    EXPECT_FALSE(accepts(frame_));
    EXPECT_FALSE(accepts(view));

    EXPECT_EQ(IMPL_FreezeUI(2), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_FreezeUI(1), 0);
    EXPECT_FALSE(win::IsWindowEnabled(frame_));
    EXPECT_EQ(IMPL_FreezeUI(0), 0);
    EXPECT_TRUE(win::IsWindowEnabled(frame_));

    // The frame has heard the message by the time the call returns, with no message loop run in
    // between. The flags arrive unchanged as its lParam.
    EXPECT_EQ(IMPL_EnableSystemMenuCommands(0xFFFFFFFFu, 0x30), 0);
    EXPECT_EQ(g_engineMessage.message, 2224u);
    EXPECT_EQ(g_engineMessage.wParam, 88u);
    EXPECT_EQ(g_engineMessage.lParam, 0x30);
    // A number that belongs to no window is refused.
    EXPECT_EQ(IMPL_EnableSystemMenuCommands(424242, 1), VN_ERR_INVALID_DOCWIN);

    EXPECT_EQ(IMPL_ArrangeDocumentWindows(3), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_ProcessCmdLine(nullptr), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetCursorResourceID(1, 7), 0);
}

TEST_F(CapiFrame, VersionAndActivation) {
    int16_t major = 0, minor = 0, build = 0, nOS = 0;
    // Filled with x so that a missing terminator would show in the comparison.
    char text[16] = "xxxxxxxxxxxxxxx";
    // Size 4 leaves three characters and the terminator, so "7.60GC" is cut to "7.6" and the
    // warning is returned.
    EXPECT_EQ(IMPL_GetVXVersion(&major, &minor, &build, &nOS, 4, text), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(text, "7.6");
    EXPECT_EQ(IMPL_GetVXVersion(&major, &minor, &build, &nOS, 16, text), 0);
    EXPECT_STREQ(text, "7.60GC");
    EXPECT_EQ(major, 7);
    EXPECT_EQ(minor, 60);
    EXPECT_EQ(build, 158);
    EXPECT_EQ(nOS, 1);
    // Nothing is active beforehand, so the frame in the foreground below is the doing of the call.
    win::SetActiveWindow(0);
    EXPECT_EQ(IMPL_ActivateVexilor(), 0);
    EXPECT_EQ(win::GetForegroundWindow(), frame_);
    COM_SetFrameWnd(0);
    EXPECT_EQ(IMPL_ActivateVexilor(), VN_ERR_FAILURE);
}

TEST_F(CapiFrame, EndingCancelsAnOpenDialogThenClosesTheFrame) {
    win::HWND dialog = win::CreateWindowEx(0, "Vexilor:ViewChild", "dialog", win::WS_VISIBLE, 0, 0, 50, 50, frame_, 0, 0,
                                           nullptr);
    // The dialog is owned by the frame and made active, which is what makes it the frame's last
    // active popup.
    win::SetActiveWindow(dialog);
    ASSERT_EQ(win::GetLastActivePopup(frame_), dialog);
    EXPECT_EQ(IMPL_EndVexilor(), 0);
    auto posted = Posted();
    // The order counts: the dialog gets its cancel command, id 2, before the frame is asked to
    // close.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].window, dialog);
    EXPECT_EQ(posted[0].message, uint32_t(win::WM_COMMAND));
    EXPECT_EQ(posted[0].wParam, 2u);
    EXPECT_EQ(posted[1].window, frame_);
    EXPECT_EQ(posted[1].message, uint32_t(win::WM_CLOSE));
    EXPECT_EQ(posted[1].wParam, 1u);
    win::DestroyWindow(dialog);
    // With the dialog gone the frame is its own last popup, so just the close message follows.
    EXPECT_EQ(win::GetLastActivePopup(frame_), frame_);
    EXPECT_EQ(IMPL_Terminate(), 0);
    posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    // Terminate differs from EndVexilor in the wParam of the close message: 0x10001 against 1.
    EXPECT_EQ(posted[0].wParam, 0x10001u);
}

TEST_F(CapiFrame, TerminateInstanceLeavesALockedEngineRunning) {
    const char* kModule = "VX_ole_probe.dll";
    // The three functions are registered as entries of a made-up system module before it is
    // loaded, and row 19 of the module table is then pointed at it.
    os::module::SetSystemEntry(kModule, "iOLE_LockVexilor", reinterpret_cast<void*>(&LockVexilor));
    os::module::SetSystemEntry(kModule, "iOLE_GetLockCount", reinterpret_cast<void*>(&GetLockCount));
    os::module::SetSystemEntry(kModule, "iOLE_Initialize", reinterpret_cast<void*>(&OleInitialize));
    os::module::SetSystemModule(kModule, true);
    const os::Handle module = os::module::LoadLibrary(kModule);
    ASSERT_NE(module, 0u);
    vx::imh::ResetStubModules();
    vx::imh::SetRowModule(19, module);
    ASSERT_EQ(OLE_Initialize(0, "", 0), 1);
    // One lock is held: TerminateInstance must post nothing and must not try to release it.
    g_locks = 1;
    g_lockCalls = 0;
    EXPECT_EQ(IMPL_TerminateInstance(), 0);
    EXPECT_TRUE(Posted().empty()) << "the engine runs on";
    EXPECT_EQ(g_lockCalls, 0);
    // Terminate releases locks only while the count falls: a lock that stays ends the loop.
    EXPECT_EQ(IMPL_Terminate(), 0);
    // Two calls and no more, although the count stays at 1 throughout.
    EXPECT_EQ(g_lockCalls, 2);
    // Drops what Terminate posted, so the last count covers TerminateInstance alone.
    Posted();
    g_locks = 0;
    EXPECT_EQ(IMPL_TerminateInstance(), 0);
    EXPECT_EQ(Posted().size(), 1u);
    // The table is cleared before the module is freed, so no row refers to an unloaded module.
    vx::imh::ClearTable();
    os::module::FreeLibrary(module);
    os::module::SetSystemModule(kModule, false);
}

} // namespace
