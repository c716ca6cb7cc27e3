// A host's own windows made engine windows through the API: registered, given the engine's
// child window, and driven by synthesised input that the mode word routes.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "os/ipc.h"
#include "vx/later.h"
#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

namespace win = os::window;
using viwtest::ViewWindowTest;

// Notices the engine sent since the last reset: every click code in order, and a count of scrolls.
struct Heard {
    std::vector<int32_t> clicks;
    int scrolls = 0;
};
// Global because the callbacks that fill it are lambdas without captures.
Heard g_heard;
// The click notice of a left press the engine's input entries took.
constexpr int32_t kLeftPressNotice = 2025;

class ApiExternal : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // What the host program does: the engine child's class with its procedure.
        win::WndClass c;
        c.name = "Vexilor:ExternalWindow";
        // Forwards everything to the engine's procedure; the lambda only adapts the return type to
        // what the window class expects.
        c.proc = [](win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
            return intptr_t(API_ExternalWindowProc(w, m, wp, lp));
        };
        // Extra bytes kept with each window of the class; the test below reads a reference
        // window's mark from offset 0.
        c.windowExtra = 8;
        ASSERT_TRUE(win::RegisterClassEx(c));
        win::RegisterClass("VxHostPane", nullptr);
        g_heard = Heard{};
        // Value-initialised, so the callbacks not named here stay empty; the two that are set only
        // record.
        vx::later::EngineApi api{};
        api.notifyMouseClick = [](OBJ_Object*, int32_t code, int32_t, int32_t) { g_heard.clicks.push_back(code); };
        api.notifyScroll = [](OBJ_Object*) { g_heard.scrolls++; };
        vx::later::Set(api);
    }
    // Plays the host's own window: a 500 by 400 child of the frame, whose class has no procedure
    // of its own.
    win::HWND Pane() {
        return win::CreateWindowEx(0, "VxHostPane", "pane", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 500, 400, frame_, 0,
                                   0, nullptr);
    }
    // Counts direct children of the engine's class only, so a second child made by mistake would
    // show as 2.
    static int Children(win::HWND parent) {
        int n = 0;
        for (win::HWND c = win::GetFirstChild(parent); c; c = win::GetNextSibling(c))
            n += win::GetClassName(c) == "Vexilor:ExternalWindow";
        return n;
    }
};

TEST_F(ApiExternal, KindsRegisterAndTheChildIsMadeOnce) {
    uint32_t ids[3] = {};
    win::HWND panes[3];
    // Kinds 0, 1 and 2 become a document, a reference and a detail window in that order, and 3 is
    // the first value refused.
    for (int16_t kind = 0; kind < 3; kind++) {
        panes[kind] = Pane();
        ASSERT_EQ(IMPL_RegisterExternalWindow(panes[kind], kind, &ids[kind]), 0) << kind;
        EXPECT_NE(ids[kind], 0u);
    }
    EXPECT_EQ(OBJ_GetTypeTrace(OBJ_GetObjectFromIDTrace(ids[0], VX_HERE), VX_HERE), OBJ_TYPE_DOCWIN);
    EXPECT_EQ(OBJ_GetTypeTrace(OBJ_GetObjectFromIDTrace(ids[1], VX_HERE), VX_HERE), OBJ_TYPE_REFWIN);
    EXPECT_EQ(OBJ_GetTypeTrace(OBJ_GetObjectFromIDTrace(ids[2], VX_HERE), VX_HERE), OBJ_TYPE_DETAILWIN);
    uint32_t id = 0;
    EXPECT_EQ(IMPL_RegisterExternalWindow(Pane(), 3, &id), VN_ERR_INVALID_PARAMETERS);
    // A handle that names no window of this process, as another process's would.
    win::HWND gone = Pane();
    win::DestroyWindow(gone);
    EXPECT_EQ(IMPL_RegisterExternalWindow(gone, 0, &id), VN_ERR_INVALID_WINDOW);

    int32_t mode = -1;
    // Registering gives an object but no child window, and until the window is handled there is no
    // mode to read.
    EXPECT_EQ(IMPL_GetExtDocumentWindowMode(ids[0], &mode), VN_ERR_INVALID_DOCWIN) << "never handled";
    ASSERT_EQ(IMPL_HandleExternalWindow(ids[0], 0x05), 0);
    ASSERT_EQ(IMPL_HandleExternalWindow(ids[0], 0x05), 0);
    EXPECT_EQ(Children(panes[0]), 1) << "the second call finds the child";
    ASSERT_EQ(IMPL_GetExtDocumentWindowMode(ids[0], &mode), 0);
    EXPECT_EQ(mode, 0x05);
    ASSERT_EQ(IMPL_SetExtDocumentWindowMode(ids[0], 0x11), 0);
    ASSERT_EQ(IMPL_GetExtDocumentWindowMode(ids[0], &mode), 0);
    EXPECT_EQ(mode, 0x11);
    // The handle looked up is that of the engine's child, not of the host's pane. Its client area
    // must fill the pane.
    VXHANDLE child = 0;
    ASSERT_EQ(IMPL_GetHWndFromDocwinID(ids[0], &child), 0);
    win::Rect r{};
    win::GetClientRect(child, &r);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.bottom, 400);
    // The host's pane grows: a reset fits the child to it again.
    win::MoveWindow(panes[0], 0, 0, 640, 480, true);
    ASSERT_EQ(IMPL_ResetExternalWindowSize(ids[0]), 0);
    win::GetClientRect(child, &r);
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(IMPL_ResetExternalWindowSize(999999), VN_ERR_INVALID_DOCWIN);

    ASSERT_EQ(IMPL_HandleExternalWindow(ids[1], 0), 0);
    VXHANDLE refChild = VXHANDLE(win::GetFirstChild(panes[1]));
    EXPECT_EQ(uint16_t(win::GetWindowLong(refChild, 0)), 0xFFFF) << "a reference window's child";

    // A document window cannot be the one that is linked. In the next line a reference window can,
    // so there the unknown target is what fails.
    EXPECT_EQ(IMPL_LinkToDocumentWindow(ids[0], ids[0]), VN_ERR_INVALID_WINDOW);
    EXPECT_EQ(IMPL_LinkToDocumentWindow(ids[1], 999999), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_OpenExternalDocumentWindow(ids[0], 1, viwtest::FaxPage(dir_, "x").c_str(), nullptr, 0),
              VN_ERR_INVALID_PARAMETERS) << "location 1 even when the file exists";
    EXPECT_EQ(IMPL_OpenExternalDocumentWindow(0, 0, "x", nullptr, 0), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_UnregisterExternalWindow(999999), VN_ERR_INVALID_DOCWIN);
    // A page is a live object of the wrong type. It gets the window error, where an id that names
    // nothing gets the document window error.
    OBJ_Object* page = DOC_CreateNewPage();
    EXPECT_EQ(IMPL_UnregisterExternalWindow(OBJ_GetObjectIDTrace(page, VX_HERE)), VN_ERR_INVALID_WINDOW);
    EXPECT_EQ(IMPL_ResetExternalWindowSize(OBJ_GetObjectIDTrace(page, VX_HERE)), VN_ERR_INVALID_WINDOW);
    EXPECT_NE(OBJ_GetObjectFromIDTrace(OBJ_GetObjectIDTrace(page, VX_HERE), VX_HERE), nullptr) << "nothing released";
    // The refused calls must leave the page alive, so the test that created it also destroys it.
    OBJ_DestroyObjectTrace(page, VX_HERE);
    for (uint32_t i : ids) EXPECT_EQ(IMPL_UnregisterExternalWindow(i), 0);
    // Lets posted messages run before the children are counted, so a close that was only queued
    // has taken effect.
    win::PumpMessages();
    EXPECT_EQ(Children(panes[0]), 0) << "the child was closed";
}

TEST_F(ApiExternal, TheModeWordRoutesInput) {
    win::HWND pane = Pane();
    uint32_t id = 0;
    ASSERT_EQ(IMPL_RegisterExternalWindow(pane, 0, &id), 0);
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(id, VX_HERE);
    // Several pages are needed so that the page-down check at the end has somewhere it could
    // wrongly go.
    OBJ_Object* doc = Open(viwtest::ThreePages(dir_, "three"));
    ASSERT_NE(doc, nullptr);
    OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(doc, DOC_GET_PAGE_AT, 1, 0));
    ASSERT_EQ(VIW_BindDocToDocwin(docwin, first), 0);
    OBJ_AddReferenceTrace(doc, VX_HERE);
    // Makes the engine's child, with all routing bits off; each case below sets its own mode.
    ASSERT_EQ(IMPL_HandleExternalWindow(id, 0), 0);
    VXHANDLE child = 0;
    ASSERT_EQ(IMPL_GetHWndFromDocwinID(id, &child), 0);
    VIW_DisplayComponent(docwin);
    // One to one: the page is larger than the window and can scroll.
    VIW_ChangeScale(docwin, 0, 0, nullptr);
    win::PumpMessages();
    ASSERT_EQ(PageOf(docwin), first);
    // Packed as mouse messages expect: y is 50 in the high word and x is 60 in the low word.
    const intptr_t at = (50 << 16) | 60;

    struct Case {
        int32_t mode;
        uint32_t message;
        uintptr_t wParam;
        int clicks, scrolls;
        const char* what;
    };
    // What the engine does with a message shows in its notices: scrolls and right presses.
    const Case cases[] = {
        {0x00, win::WM_VSCROLL, 1, 0, 0, "mode 0 ignores scrolls"},
        {0x00, win::WM_RBUTTONDOWN, win::MK_RBUTTON, 0, 0, "mode 0 ignores right clicks"},
        {0x04, win::WM_VSCROLL, 1, 0, 1, "0x04 scrolls"},
        {0x04, win::WM_HSCROLL, 1, 0, 1, "0x04 scrolls across"},
        {0x01, win::WM_RBUTTONDOWN, win::MK_RBUTTON | win::MK_SHIFT, 1, 0, "0x01 gives the right click to the engine"},
        {0x09, win::WM_RBUTTONDOWN, win::MK_RBUTTON, 0, 0, "0x01 with 0x08 and no 0x10 leaves right clicks"},
        {0x18, win::WM_RBUTTONDOWN, win::MK_RBUTTON, 1, 0, "0x10 takes right clicks"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(IMPL_SetExtDocumentWindowMode(id, c.mode), 0);
        // Emptied for each case, so a notice from the one before cannot count.
        g_heard = Heard{};
        win::SendMessage(child, c.message, c.wParam, at);
        win::PumpMessages();
        EXPECT_EQ(int(g_heard.clicks.size()), c.clicks) << c.what;
        // Clicks are compared exactly, but scrolls only as some or none, since one message may
        // give more than one notice.
        EXPECT_EQ(g_heard.scrolls > 0 ? 1 : 0, c.scrolls) << c.what;
    }
    // Arrow keys and left presses: the engine keeps the last key it was given, and its input
    // entries give notice of the presses they take.
    struct Routed {
        int32_t mode;
        uint32_t message;
        uintptr_t wParam;
        bool engine;
        const char* what;
        VXLPARAM windowMode = 0; // the document window's own mode (a tool active)
    } const routed[] = {
        {0x00, win::WM_KEYDOWN, win::VK_DOWN, false, "mode 0 leaves arrow keys"},
        {0x04, win::WM_KEYDOWN, win::VK_DOWN, true, "0x04 gives arrow keys to the engine"},
        {0x04, win::WM_KEYDOWN, win::VK_LEFT, true, "0x04 gives every arrow key"},
        {0x04, win::WM_KEYDOWN, win::VK_HOME, false, "0x04 is for arrow keys only"},
        {0x00, win::WM_LBUTTONDOWN, win::MK_LBUTTON, false, "mode 0 ignores left presses"},
        {0x01, win::WM_LBUTTONDOWN, win::MK_LBUTTON, false, "0x01 without 0x08 leaves left presses"},
        {0x09, win::WM_LBUTTONDOWN, win::MK_LBUTTON, true, "0x01 with 0x08 gives left presses to the engine"},
        {0x08, win::WM_LBUTTONDOWN, win::MK_LBUTTON, false, "0x08 alone leaves left presses"},
        {0x09, win::WM_LBUTTONDOWN, win::MK_LBUTTON, false, "with a window mode 0x02 decides, not 0x09", 1},
        {0x02, win::WM_LBUTTONDOWN, win::MK_LBUTTON, true, "with a window mode 0x02 gives left presses", 1},
    };
    // The record is used directly to read and clear the last key, which is how the test sees
    // whether an arrow key reached the engine.
    vx::views::DocwinRecord* record = vx::views::Docwin(docwin);
    ASSERT_NE(record, nullptr);
    for (const Routed& c : routed) {
        ASSERT_EQ(IMPL_SetExtDocumentWindowMode(id, c.mode), 0);
        g_heard = Heard{};
        // Without this, the key from the case before could pass for one delivered now: two cases
        // in a row send the same arrow key.
        record->lastKey = 0;
        // Set on every pass, so the window mode 1 of the last two cases does not depend on what
        // ran before.
        VIW_SetProperty(docwin, 120, c.windowMode);
        win::SendMessage(child, c.message, c.wParam, at);
        win::PumpMessages();
        // A key counts as delivered when the record holds exactly that key. For presses only the
        // left-press code is counted, so other click notices do not disturb the result.
        if (c.message == win::WM_KEYDOWN) EXPECT_EQ(record->lastKey == int32_t(c.wParam), c.engine) << c.what;
        else EXPECT_EQ(std::count(g_heard.clicks.begin(), g_heard.clicks.end(), kLeftPressNotice), c.engine ? 1 : 0) << c.what;
    }

    ASSERT_EQ(IMPL_SetExtDocumentWindowMode(id, 0x01), 0);
    win::SendMessage(child, win::WM_RBUTTONDOWN, win::MK_RBUTTON, at);
    EXPECT_NE(VIW_GetProperty(docwin, 120) & 0x100, VXLPARAM(0)) << "the right click is marked taken";
    // Page down is the host's whatever the mode.
    ASSERT_EQ(IMPL_SetExtDocumentWindowMode(id, 0xFF), 0);
    win::SendMessage(child, win::WM_KEYDOWN, win::VK_NEXT, 0);
    win::PumpMessages();
    EXPECT_EQ(PageOf(docwin), first);
    EXPECT_EQ(IMPL_UnregisterExternalWindow(id), 0);
}

} // namespace

namespace {

// A published window of a client process: the engine cannot nest a child in it.
TEST_F(ApiExternal, AWindowOfAnotherProcessIsRefused) {
    // Set before the fork, so that this process and the client look for published windows in the
    // same directory.
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // Has the kernel kill the client if this test process dies before it can clean up.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The client's standard output becomes the pipe, through which it reports its window
        // number.
        dup2(out[1], 1);
        close(out[0]);
        const std::string exe = std::string(VX_BINARY_DIR) + "/tests/vx_ipc_client";
        execl(exe.c_str(), exe.c_str(), (dir_ + "/report.txt").c_str(), "quiet", static_cast<char*>(nullptr));
        // Reached only when execl fails. Using _exit leaves without running the exit handlers and
        // buffered output inherited from the test process.
        _exit(127);
    }
    // Ends and collects the client on every way out, including an ASSERT that returns early. The
    // check for a positive pid matters: after a failed fork pid is -1, and kill with -1 would
    // signal every process it may reach.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
        }
    } reaper{pid};
    // While this end stays open here, the read below would never see end of file if the client
    // died without writing.
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    ASSERT_NE(f, nullptr);
    unsigned window = 0;
    // Waits for the client to print its window number, so the window is published before it is
    // used. The result is asserted only after fclose, which keeps a failure from leaving the file
    // open.
    const bool read = fscanf(f, "%u", &window) == 1;
    fclose(f);
    ASSERT_TRUE(read);
    // Shows that the handle is good in itself, so the refusal below is due to the window belonging
    // to another process.
    ASSERT_TRUE(os::ipc::IsWindow(window)) << "a live window of the directory";
    uint32_t id = 7;
    EXPECT_EQ(IMPL_RegisterExternalWindow(VXHANDLE(window), 0, &id), VN_ERR_INVALID_WINDOW);
    // A refused registration leaves the caller's id as it was.
    EXPECT_EQ(id, 7u);
    os::ipc::Stop();
}

} // namespace
