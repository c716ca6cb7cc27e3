/*
 * Drives the window layer through its public calls and checks what reaches a registered window
 * procedure. Recorder serves all the windows created here and appends the messages a test caused
 * to g_seen, which the tests read to judge delivery and order. SendMessage enters Recorder at
 * once, while posted messages and due timers wait for PumpMessages. The fixture resets the
 * windows, the clock, the journal and the recording globals before each test, so time moves only
 * when a test advances the virtual clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/clock.h"
#include "os/journal.h"
#include "os/window.h"

namespace w = os::window;

namespace {

struct Seen {
    w::HWND window;
    uint32_t message;
    uintptr_t wParam;
};
std::vector<Seen> g_seen;
// g_depth is the number of nested sends open in Recorder right now; g_maxDepth keeps the deepest
// point, since g_depth is back at 0 when the outer send returns.
int g_depth = 0, g_maxDepth = 0;

// Creation, sizing, showing and destruction messages go straight to the default procedure
// unrecorded, so the sizes of g_seen that tests compare count only sends, posts, timers and
// paints.
intptr_t Recorder(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    switch (m) {
    case w::WM_NCCREATE: case w::WM_CREATE: case w::WM_SIZE: case w::WM_MOVE: case w::WM_DESTROY:
    case w::WM_NCDESTROY: case w::WM_SHOWWINDOW: case w::WM_ENABLE:
        return w::DefWindowProc(h, m, wp, lp);
    default: break;
    }
    // Recorded before the nested send, so the outermost message comes first in g_seen and the
    // innermost, with wParam 0, last.
    g_seen.push_back({h, m, wp});
    if (m == w::WM_USER + 1 && wp > 0) {
        // Sending from inside a procedure re-enters it before the outer call returns.
        ++g_depth;
        g_maxDepth = std::max(g_maxDepth, g_depth);
        intptr_t inner = w::SendMessage(h, m, wp - 1, lp);
        --g_depth;
        return inner + 1;
    }
    return w::DefWindowProc(h, m, wp, lp);
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        w::ResetAll();
        os::clock::UseVirtualClock();
        os::journal::Clear();
        g_seen.clear();
        g_depth = g_maxDepth = 0;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // window class.
        ASSERT_TRUE(w::RegisterClass("Rec", Recorder));
    }
    void TearDown() override { w::ResetAll(); }
};

TEST_F(WindowTest, SendReentersPostQueuesInOrder) {
    w::HWND a = w::CreateWindow("Rec", "a", 0, 0, {});
    w::HWND b = w::CreateWindow("Rec", "b", 0, 0, {});
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);

    // wParam 3 enters Recorder with 3, 2, 1 and 0: four records but three nested sends, and each
    // of those adds 1 to the result, giving 3.
    EXPECT_EQ(w::SendMessage(a, w::WM_USER + 1, 3, 0), 3);
    EXPECT_EQ(g_maxDepth, 3);
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen.back().wParam, 0u);
    // 0x7FFFFFFF stands for a handle that no window has; a send to it must answer 0.
    EXPECT_EQ(w::SendMessage(0x7FFFFFFF, w::WM_USER, 0, 0), 0);

    g_seen.clear();
    EXPECT_TRUE(w::PostMessage(a, w::WM_USER + 2, 1, 0));
    EXPECT_TRUE(w::PostMessage(b, w::WM_USER + 2, 2, 0));
    EXPECT_TRUE(w::PostMessage(a, w::WM_USER + 2, 3, 0));
    EXPECT_TRUE(g_seen.empty()) << "posting must not call the procedure";
    // Four messages are queued by now, but the one for the destroyed window must be dropped, so
    // the pump delivers three. Posting to the dead handle afterwards fails.
    w::HWND gone = w::CreateWindow("Rec", "gone", 0, 0, {});
    EXPECT_TRUE(w::PostMessage(gone, w::WM_USER + 2, 9, 0));
    w::DestroyWindow(gone);
    EXPECT_EQ(w::PumpMessages(), 3);
    ASSERT_EQ(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].window, a);
    EXPECT_EQ(g_seen[1].window, b);
    EXPECT_EQ(g_seen[2].wParam, 3u);
    EXPECT_FALSE(w::PostMessage(gone, w::WM_USER, 0, 0));
}

TEST_F(WindowTest, TimersFireInClockOrder) {
    w::HWND a = w::CreateWindow("Rec", "a", 0, 0, {});
    // The timers are set in the order 7, 8, 9 but fall due in the order 8, 9, 7, so creation order
    // cannot pass for clock order.
    ASSERT_EQ(w::SetTimer(a, 7, 300), 7u);
    ASSERT_EQ(w::SetTimer(a, 8, 100), 8u);
    ASSERT_EQ(w::SetTimer(a, 9, 200), 9u);
    EXPECT_EQ(w::SetTimer(0x7FFFFFFF, 1, 10), 0u);

    EXPECT_EQ(w::PumpMessages(), 0) << "nothing is due before the clock moves";
    // At 250 timer 8 (period 100) has passed both 100 and 200 but gives one message. Its next due
    // time counts from this pump, 250 + 100 = 350, and that of 9 becomes 450, which the next step
    // does not reach.
    os::clock::Advance(250);
    EXPECT_EQ(w::PumpMessages(), 2);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, uint32_t(w::WM_TIMER));
    EXPECT_EQ(g_seen[0].wParam, 8u);
    EXPECT_EQ(g_seen[1].wParam, 9u);

    g_seen.clear();
    os::clock::Advance(100);   // 350: 7 (due 300) and 8 again (due 350)
    EXPECT_EQ(w::PumpMessages(), 2);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].wParam, 7u);
    EXPECT_EQ(g_seen[1].wParam, 8u);

    g_seen.clear();
    EXPECT_TRUE(w::KillTimer(a, 8));
    EXPECT_FALSE(w::KillTimer(a, 8));
    os::clock::Advance(10000);   // many periods passed: one message each
    EXPECT_EQ(w::PumpMessages(), 2);
    w::DestroyWindow(a);
    os::clock::Advance(10000);
    EXPECT_EQ(w::PumpMessages(), 0) << "a destroyed window's timers go with it";
}

TEST_F(WindowTest, TreeStateAndProperties) {
    w::HWND frame = w::CreateWindow("Rec", "frame", 0, 0, {0, 0, 800, 600}, true);
    w::HWND client = w::CreateWindow("Rec", "client", frame, 0, {10, 20, 700, 500}, true);
    w::HWND child = w::CreateWindow("Rec", "child", client, 0, {5, 5, 105, 55});
    w::HWND tool = w::CreateWindow("Rec", "tool", 0, frame, {});
    EXPECT_EQ(w::CreateWindow("Nope", "", 0, 0, {}), 0u);
    EXPECT_EQ(w::CreateWindow("Rec", "", 0x7FFFFFFF, 0, {}), 0u);

    EXPECT_EQ(w::GetFirstChild(frame), client);
    EXPECT_EQ(w::GetParent(child), client);
    EXPECT_EQ(w::GetOwner(tool), frame);
    // Rectangles are relative to the parent: the client at 10, 20 and the child at 5, 5 put the
    // child at 15, 25 on screen. The client rectangle starts at zero, so its right edge is 105 - 5
    // = 100.
    w::Rect r;
    ASSERT_TRUE(w::GetWindowRect(child, &r));
    EXPECT_EQ(r.left, 15);
    EXPECT_EQ(r.top, 25);
    ASSERT_TRUE(w::GetClientRect(child, &r));
    EXPECT_EQ(r.right, 100);

    EXPECT_FALSE(w::IsWindowVisible(child));
    w::ShowWindow(child, w::SW_MINIMIZE);
    EXPECT_TRUE(w::IsIconic(child));
    w::ShowWindow(child, w::SW_RESTORE);
    EXPECT_FALSE(w::IsIconic(child));
    // EnableWindow returns whether the window was disabled before the call, hence false first and
    // true when it is enabled again.
    EXPECT_FALSE(w::EnableWindow(tool, false));
    EXPECT_FALSE(w::IsWindowEnabled(tool));
    EXPECT_TRUE(w::EnableWindow(tool, true));

    EXPECT_TRUE(w::SetProp(child, "docwin", 42));
    EXPECT_EQ(w::GetProp(child, "docwin"), 42);
    EXPECT_EQ(w::RemoveProp(child, "docwin"), 42);
    // A missing property reads as 0, the same as a stored 0.
    EXPECT_EQ(w::GetProp(child, "docwin"), 0);

    int count = 0;
    // The enumeration descends below direct children: client and child are counted, while tool is
    // only owned by the frame and is not.
    w::EnumChildWindows(frame, [](w::HWND, intptr_t p) { ++*reinterpret_cast<int*>(p); return true; },
                        reinterpret_cast<intptr_t>(&count));
    EXPECT_EQ(count, 2);

    // Destroying the frame takes its children and owned windows with it.
    EXPECT_TRUE(w::DestroyWindow(frame));
    EXPECT_FALSE(w::IsWindow(client));
    EXPECT_FALSE(w::IsWindow(child));
    EXPECT_FALSE(w::IsWindow(tool));
    EXPECT_EQ(w::WindowCount(), 0u);
}

TEST_F(WindowTest, PaintAfterInvalidate) {
    w::HWND a = w::CreateWindow("Rec", "a", 0, 0, {}, true);
    EXPECT_TRUE(w::UpdateWindow(a));
    EXPECT_TRUE(g_seen.empty()) << "a valid window is not painted";
    // Invalidated before the post, yet painted after it: the order checked below is not the order
    // of the calls.
    w::InvalidateRect(a, nullptr, false);
    w::PostMessage(a, w::WM_USER, 0, 0);
    EXPECT_EQ(w::PumpMessages(), 2);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, uint32_t(w::WM_USER)) << "paint waits for posted messages";
    EXPECT_EQ(g_seen[1].message, uint32_t(w::WM_PAINT));
    EXPECT_FALSE(w::IsInvalid(a));
    EXPECT_EQ(os::journal::Of("window").back().text, "paint " + std::to_string(a));
}

// Atoms are counted by name: a page's caption added twice needs two deletes, and a freed
// slot is taken again.
TEST_F(WindowTest, GlobalAtomsAreCountedByName) {
    // Counts are compared with this starting value, so atoms that already exist do not disturb the
    // test.
    const size_t base = w::GlobalAtomCount();
    uint16_t a = w::GlobalAddAtom("Line");
    ASSERT_GE(a, 0xC000);
    // Names match without regard to case, and the second add raises the count of the same atom
    // while the first spelling stays.
    EXPECT_EQ(w::GlobalAddAtom("LINE"), a);
    EXPECT_EQ(w::GlobalFindAtom("line"), a);
    EXPECT_EQ(w::GlobalGetAtomName(a), "Line");
    uint16_t b = w::GlobalAddAtom("Arc");
    EXPECT_NE(b, a);
    EXPECT_EQ(w::GlobalAtomCount(), base + 2);
    // Two adds need two deletes: the first leaves the name findable, the second frees it. Delete
    // returns 0 on success and the atom itself when there is nothing to delete.
    EXPECT_EQ(w::GlobalDeleteAtom(a), 0);
    EXPECT_EQ(w::GlobalFindAtom("Line"), a);
    EXPECT_EQ(w::GlobalDeleteAtom(a), 0);
    EXPECT_EQ(w::GlobalFindAtom("Line"), 0);
    EXPECT_EQ(w::GlobalDeleteAtom(a), a);   // already gone
    EXPECT_EQ(w::GlobalAddAtom("Box"), a);
    // A name must have 1 to 255 characters; the empty one and the one of 256 are refused with 0.
    EXPECT_EQ(w::GlobalAddAtom(""), 0);
    EXPECT_EQ(w::GlobalAddAtom(std::string(256, 'x')), 0);
    EXPECT_EQ(w::GlobalGetAtomName(0x1234), "");
    w::GlobalDeleteAtom(a);
    w::GlobalDeleteAtom(b);
    EXPECT_EQ(w::GlobalAtomCount(), base);
}

} // namespace
