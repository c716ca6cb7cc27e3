// Document children inside a frame's MDI client, and the frame around windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/clock.h"
#include "os/journal.h"
#include "os/window.h"

namespace w = os::window;

namespace {

// One WM_MDIACTIVATE as ViewProc saw it. The message goes to both the loser and the gainer with
// the same pair of handles, so `to` is what tells the two deliveries apart.
struct Activation {
    w::HWND to, deactivated, activated;
};
std::vector<Activation> g_acts;
std::vector<intptr_t> g_params;
// A window procedure is a plain function and can't reach the fixture, so SetUp stores the client's
// handle here as well as in its member. DefFrameProc needs it to act on the client.
w::HWND g_client = 0;

intptr_t FrameProc(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) { return w::DefFrameProc(h, g_client, m, wp, lp); }

intptr_t ViewProc(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    // The value given to Make sits two levels down: lParam points to the CreateStruct, and its
    // createParams to the MdiCreateStruct sent with WM_MDICREATE. The cast holds only for windows
    // created through the client, so don't create this class directly with other parameters.
    if (m == w::WM_CREATE) {
        auto* cs = reinterpret_cast<const w::CreateStruct*>(lp);
        g_params.push_back(static_cast<const w::MdiCreateStruct*>(cs->createParams)->lParam);
    }
    // Recorded before the default procedure runs, so g_acts keeps the order in which the windows
    // were told.
    if (m == w::WM_MDIACTIVATE) g_acts.push_back({h, w::HWND(wp), w::HWND(lp)});
    return w::DefMDIChildProc(h, m, wp, lp);
}

// Right and bottom edges are exclusive, so tiles that merely touch don't overlap: with spans 0-100
// and 100-200, b.left < a.right is 100 < 100, which is false.
bool Overlap(const w::Rect& a, const w::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

class MdiTest : public ::testing::Test {
protected:
    void SetUp() override {
        w::ResetAll();
        g_acts.clear();
        g_params.clear();
        ASSERT_TRUE(w::RegisterClass("Frame", FrameProc));
        ASSERT_TRUE(w::RegisterClass("Vexilor:ViewChild", ViewProc));
        frame = w::CreateWindowEx(0, "Frame", "frame", w::WS_OVERLAPPEDWINDOW | w::WS_VISIBLE, 0, 0, 800, 600, 0, 0, 0,
                                  nullptr);
        // 5000 is the id of the first child; later ones count up from it, which is why the third
        // child is expected to have 5002.
        w::ClientCreateStruct ccs{0, 5000};
        w::Rect fc;
        w::GetClientRect(frame, &fc);
        g_client = client = w::CreateWindowEx(w::WS_EX_CLIENTEDGE, "MDICLIENT", "", w::WS_CHILD | w::WS_VISIBLE |
                                              w::WS_CLIPCHILDREN, 0, 0, fc.right, fc.bottom, frame, 0xCAC, 0, &ccs);
        ASSERT_NE(client, 0u);
    }
    void TearDown() override { w::ResetAll(); }
    // Creates a child through the client, as an application would, and returns 0 on failure.
    // SendMessage returns only after the creation is done, so the local struct outlives its use.
    // The default style gives the child both scroll bars, which the maximised size checks count
    // on.
    w::HWND Make(intptr_t param, uint32_t style = w::WS_VSCROLL | w::WS_HSCROLL) {
        w::MdiCreateStruct m;
        m.className = "Vexilor:ViewChild";
        m.style = style;
        m.lParam = param;
        return w::HWND(w::SendMessage(client, w::WM_MDICREATE, 0, reinterpret_cast<intptr_t>(&m)));
    }
    // Returns the active child, or 0 when there is none. A null pointer goes out as lParam 0, for
    // callers that don't ask about the maximised state.
    w::HWND Active(int32_t* maximised = nullptr) {
        return w::HWND(w::SendMessage(client, w::WM_MDIGETACTIVE, 0, reinterpret_cast<intptr_t>(maximised)));
    }
    w::HWND frame = 0, client = 0;
};

TEST_F(MdiTest, ChildrenActivateTileAndHandOnActivation) {
    EXPECT_EQ(w::GetFirstChild(frame), client);
    // Taken while only the frame and its client exist, so that the count after the last child is
    // destroyed shows whether one was left in the table.
    const size_t baseline = w::WindowCount();
    w::HWND c[3];
    for (int i = 0; i < 3; ++i) {
        g_acts.clear();
        c[i] = Make(100 + i);
        ASSERT_NE(c[i], 0u);
        EXPECT_EQ(g_params.back(), 100 + i) << "the creation parameter reaches WM_CREATE";
        EXPECT_EQ(w::GetDlgCtrlID(c[i]), 5000 + i);
        EXPECT_TRUE(w::GetWindowLong(c[i], w::GWL_EXSTYLE) & w::WS_EX_MDICHILD);
        EXPECT_EQ(Active(), c[i]);
        // The first child has no predecessor to deactivate, so it alone gets a message, with 0 as
        // the loser. For each later child the previous one is told as well, making two.
        ASSERT_EQ(g_acts.size(), i ? 2u : 1u);
        EXPECT_EQ(g_acts.back().to, c[i]);
        EXPECT_EQ(g_acts.back().activated, c[i]);
        EXPECT_EQ(g_acts.back().deactivated, i ? c[i - 1] : 0u);
    }

    // Each activation tells the window losing it first, then the one gaining it: same pair.
    struct Step {
        // Each `from` must be the `to` of the step before. The creation loop leaves c[2] active,
        // so the chain runs 2 to 0, 0 to 1, 1 to 2.
        int to, from;
    } steps[] = {{0, 2}, {1, 0}, {2, 1}};
    for (const Step& s : steps) {
        g_acts.clear();
        w::SendMessage(client, w::WM_MDIACTIVATE, c[s.to], 0);
        ASSERT_EQ(g_acts.size(), 2u);
        EXPECT_EQ(g_acts[0].to, c[s.from]);
        EXPECT_EQ(g_acts[1].to, c[s.to]);
        for (const Activation& a : g_acts) {
            EXPECT_EQ(a.deactivated, c[s.from]);
            EXPECT_EQ(a.activated, c[s.to]);
        }
        // Starts at a value the client wouldn't answer, so reading 0 proves that it was written.
        int32_t maximised = -1;
        EXPECT_EQ(Active(&maximised), c[s.to]);
        EXPECT_EQ(maximised, 0);
        EXPECT_EQ(w::GetFocus(), c[s.to]);
    }

    // Maximised: the child's client area is the MDI client's; the state moves with activation.
    w::SendMessage(client, w::WM_MDIMAXIMIZE, c[0], 0);
    int32_t maximised = 0;
    EXPECT_EQ(Active(&maximised), c[0]);
    EXPECT_EQ(maximised, 1);
    w::Rect cc, mc;
    w::GetClientRect(client, &mc);
    w::GetClientRect(c[0], &cc);
    // A maximised child's frame and caption take nothing from the client's area; only its two
    // 16-pixel scroll bars do, one on each axis.
    EXPECT_EQ(cc.right, mc.right - 16) << "less the child's own vertical bar";
    EXPECT_EQ(cc.bottom, mc.bottom - 16);
    w::SendMessage(client, w::WM_MDIACTIVATE, c[1], 0);
    EXPECT_TRUE(w::IsZoomed(c[1]));
    EXPECT_FALSE(w::IsZoomed(c[0]));
    // c[1] stays active from here through tiling and cascading, and the WM_MDINEXT checks start
    // from it.
    w::SendMessage(client, w::WM_MDIRESTORE, c[1], 0);
    Active(&maximised);
    EXPECT_EQ(maximised, 0);

    for (uint32_t how : {w::MDITILE_VERTICAL, w::MDITILE_HORIZONTAL}) {
        EXPECT_EQ(w::SendMessage(client, w::WM_MDITILE, how, 0), 1);
        w::Rect r[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(w::GetWindowRect(c[i], &r[i]));
            // Window rectangles are in screen coordinates while mc starts at 0,0, so the client's
            // origin is added to mc before comparing.
            w::Rect inClient = r[i];
            w::Point o;
            w::ClientToScreen(client, &o);
            EXPECT_GE(inClient.left, o.x);
            EXPECT_GE(inClient.top, o.y);
            EXPECT_LE(inClient.right, o.x + mc.right);
            EXPECT_LE(inClient.bottom, o.y + mc.bottom);
            // Needed beside the overlap check: three empty rectangles at one point would pass as
            // not overlapping.
            EXPECT_GT(r[i].right - r[i].left, 0);
        }
        EXPECT_FALSE(Overlap(r[0], r[1]) || Overlap(r[0], r[2]) || Overlap(r[1], r[2])) << how;
    }
    w::SendMessage(client, w::WM_MDICASCADE, 0, 0);
    w::Rect a, b;
    w::GetWindowRect(c[0], &a);
    w::GetWindowRect(c[1], &b);
    EXPECT_NE(a.left, b.left);

    EXPECT_EQ(Active(), c[1]);
    // wParam 0 means starting from the active child. lParam 0 steps forward, from c[1] to c[2],
    // and a nonzero one steps back.
    w::SendMessage(client, w::WM_MDINEXT, 0, 0);
    EXPECT_EQ(Active(), c[2]);
    w::SendMessage(client, w::WM_MDINEXT, 0, 1);
    EXPECT_EQ(Active(), c[1]);

    // Destroying the active child activates the next one (the one nearest the top).
    w::SendMessage(client, w::WM_MDIACTIVATE, c[0], 0);
    // The two activations put c[2] on top, c[0] under it and c[1] last. Destroying c[2] must then
    // pick c[0], and closing c[0] leaves c[1].
    w::SendMessage(client, w::WM_MDIACTIVATE, c[2], 0);
    g_acts.clear();
    w::SendMessage(client, w::WM_MDIDESTROY, c[2], 0);
    EXPECT_FALSE(w::IsWindow(c[2]));
    EXPECT_EQ(Active(), c[0]);
    ASSERT_EQ(g_acts.size(), 2u);
    EXPECT_EQ(g_acts[1].activated, c[0]);
    EXPECT_EQ(g_acts[1].deactivated, c[2]);
    w::SendMessage(c[0], w::WM_CLOSE, 0, 0);   // DefMDIChildProc asks the client
    EXPECT_FALSE(w::IsWindow(c[0]));
    EXPECT_EQ(Active(), c[1]);
    g_acts.clear();
    w::SendMessage(client, w::WM_MDIDESTROY, c[1], 0);
    EXPECT_EQ(Active(), 0u);
    ASSERT_EQ(g_acts.size(), 1u) << "the last child hears it is deactivated for nobody";
    EXPECT_EQ(g_acts[0].activated, 0u);
    EXPECT_EQ(w::WindowCount(), baseline);

    // A child destroyed directly still hands on the activation.
    w::HWND d = Make(1), e = Make(2);
    // e, made last, is the active one. This bypasses WM_MDIDESTROY, so the client has to learn of
    // the loss from the destruction itself.
    w::DestroyWindow(e);
    EXPECT_EQ(Active(), d);
    // The frame's default procedure keeps the client filling it.
    w::SetWindowPos(frame, 0, 0, 0, 640, 480, w::SWP_NOMOVE | w::SWP_NOZORDER);
    w::Rect fc, cr;
    w::GetClientRect(frame, &fc);
    w::GetWindowRect(client, &cr);
    // The client's outer width is compared, its edge included, with the inner width of the frame;
    // fc.left is 0, so fc.right is that width.
    EXPECT_EQ(cr.right - cr.left, fc.right);
    // Takes the client and the remaining child d along, hence the count of zero.
    w::DestroyWindow(frame);
    EXPECT_EQ(w::WindowCount(), 0u);
}

TEST_F(MdiTest, NewChildOfAMaximisedOneIsMaximised) {
    w::HWND a = Make(1, w::WS_MAXIMIZE);
    int32_t maximised = 0;
    EXPECT_EQ(Active(&maximised), a);
    EXPECT_EQ(maximised, 1);
    // Style 0 doesn't ask for maximising: b gets that state from a, which was active and
    // maximised, and a gives it up.
    w::HWND b = Make(2, 0);
    EXPECT_TRUE(w::IsZoomed(b));
    EXPECT_FALSE(w::IsZoomed(a));
    w::SendMessage(client, w::WM_MDIRESTORE, b, 0);
    w::Rect r;
    w::GetWindowRect(b, &r);
    EXPECT_LT(r.right - r.left, 800) << "restoring gives back the size from before";
}

// ---- the frame around windows -------------------------------------------------------------

std::vector<std::string> g_order;
// Logs both destruction messages by window title, so the title must still be readable during
// WM_NCDESTROY. It also answers a minimum tracking size of 50 by 50, which later turns a request
// for 10 by 10 into 50 by 50.
intptr_t Named(w::HWND h, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == w::WM_DESTROY) g_order.push_back("destroy " + w::GetWindowText(h));
    if (m == w::WM_NCDESTROY) g_order.push_back("ncdestroy " + w::GetWindowText(h));
    if (m == w::WM_GETMINMAXINFO) reinterpret_cast<w::MinMaxInfo*>(lp)->minTrackSize = {50, 50};
    return w::DefWindowProc(h, m, wp, lp);
}

TEST(WindowFrame, ClientAreaHitCodesDataAndDestroyOrder) {
    w::ResetAll();
    w::WndClass cls;
    cls.name = "Named";
    cls.proc = Named;
    // Gives each window bytes 0 to 15. The checks below put a 32-bit value at 4 and a
    // pointer-sized one at 8, while a 32-bit read at 14 would end at 18 and must fail.
    cls.windowExtra = 16;
    ASSERT_TRUE(w::RegisterClassEx(cls));
    uint32_t style = w::WS_OVERLAPPEDWINDOW | w::WS_VSCROLL | w::WS_HSCROLL | w::WS_VISIBLE;
    w::HWND top = w::CreateWindowEx(0, "Named", "top", style, 100, 50, 300, 200, 0, 0, 0, nullptr);
    ASSERT_NE(top, 0u);
    const int f = w::GetSystemMetrics(w::SM_CXFRAME), cap = w::GetSystemMetrics(w::SM_CYCAPTION),
              sb = w::GetSystemMetrics(w::SM_CXVSCROLL);
    w::Rect c;
    w::GetClientRect(top, &c);
    // The frame is taken off on both sides, the vertical bar once. The height also loses the
    // caption, and uses the same bar metric for the horizontal bar.
    EXPECT_EQ(c.right, 300 - 2 * f - sb);
    EXPECT_EQ(c.bottom, 200 - 2 * f - cap - sb);
    w::Point origin;
    w::ClientToScreen(top, &origin);
    EXPECT_EQ(origin.x, 100 + f);
    EXPECT_EQ(origin.y, 50 + f + cap);

    // Points are in screen coordinates. The window covers x 100 to 399 and y 50 to 249, so 399,249
    // is its last pixel and x 99 is already outside.
    struct Hit {
        int32_t x, y, code;
    } hits[] = {
        {origin.x + 5, origin.y + 5, w::HTCLIENT},
        {150, 50 + f + 2, w::HTCAPTION},
        {100 + f + 2, 50 + f + 2, w::HTSYSMENU},
        {400 - f - 2, 50 + f + 2, w::HTCLOSE},
        {origin.x + c.right + 3, origin.y + 20, w::HTVSCROLL},
        {origin.x + 20, origin.y + c.bottom + 3, w::HTHSCROLL},
        {origin.x + c.right + 3, origin.y + c.bottom + 3, w::HTSIZE},
        {100, 150, w::HTLEFT},
        {399, 249, w::HTBOTTOMRIGHT},
        {250, 50, w::HTTOP},
        {99, 150, w::HTNOWHERE},
    };
    // WM_NCHITTEST carries x in the low 16 bits and y in the high 16: 399,249 becomes 0x00F9018F.
    for (const Hit& h : hits)
        EXPECT_EQ(w::SendMessage(top, w::WM_NCHITTEST, 0, (h.x & 0xFFFF) | ((h.y & 0xFFFF) << 16)), h.code)
            << h.x << "," << h.y;

    // Window bytes, user data and style.
    EXPECT_EQ(w::SetWindowLong(top, 4, 77), 0);
    EXPECT_EQ(w::GetWindowLong(top, 4), 77);
    EXPECT_EQ(w::SetWindowLongPtr(top, 8, intptr_t(-5)), 0);
    EXPECT_EQ(w::GetWindowLongPtr(top, 8), intptr_t(-5));
    // 0 is also a valid stored value, so only the last error tells a failed read apart. It is
    // cleared first so that an older error can't pass for this one.
    os::SetLastError(0);
    EXPECT_EQ(w::GetWindowLong(top, 14), 0) << "past the window bytes";
    EXPECT_EQ(os::GetLastError(), uint32_t(w::ERROR_INVALID_INDEX));
    w::SetWindowLongPtr(top, w::GWLP_USERDATA, 1234);
    EXPECT_EQ(w::GetWindowLongPtr(top, w::GWLP_USERDATA), 1234);
    EXPECT_TRUE(w::GetWindowLong(top, w::GWL_STYLE) & w::WS_VISIBLE);
    w::ShowWindow(top, w::SW_HIDE);
    EXPECT_FALSE(w::GetWindowLong(top, w::GWL_STYLE) & w::WS_VISIBLE);

    // Sizing keeps to the tracking size the procedure answers.
    w::SetWindowPos(top, 0, 0, 0, 10, 10, w::SWP_NOMOVE | w::SWP_NOZORDER);
    w::Rect r;
    w::GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_EQ(r.bottom - r.top, 50);

    EXPECT_EQ(w::GetSystemMetrics(w::SM_CXSCREEN), 1024);
    EXPECT_EQ(w::GetSystemMetrics(w::SM_CXMINSPACING), 160);
    uint32_t lines = 0;
    EXPECT_TRUE(w::SystemParametersInfo(w::SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
    EXPECT_EQ(lines, 3u);
    // Class names match without regard to case: the class was registered as "Named".
    EXPECT_EQ(w::FindWindow("named", "top"), top);
    EXPECT_EQ(w::FindWindow("MouseZ", "Magellan MSWHEEL"), 0u);
    // Registered messages get ids from 0xC000 up, and a name differing only in case gives the same
    // id.
    uint32_t msg = w::RegisterWindowMessage("MSH_SCROLL_LINES_MSG");
    EXPECT_GE(msg, 0xC000u);
    EXPECT_EQ(w::RegisterWindowMessage("msh_scroll_lines_msg"), msg);
    // Emptied first, so the last entry read is this beep's; 0x30 is logged in decimal as 48.
    os::journal::Clear();
    w::MessageBeep(0x30);
    EXPECT_EQ(os::journal::Of("window").back().text, "beep 48");

    // Owned windows go first; then each window's WM_DESTROY before its children's, and its
    // WM_NCDESTROY after theirs.
    w::HWND kid = w::CreateWindowEx(0, "Named", "kid", w::WS_CHILD, 0, 0, 10, 10, top, 1, 0, nullptr);
    w::CreateWindowEx(0, "Named", "grandkid", w::WS_CHILD, 0, 0, 5, 5, kid, 1, 0, nullptr);
    // For a WS_POPUP window the parent argument names an owner, not a parent. That is why this one
    // is destroyed completely before top hears WM_DESTROY, unlike kid and grandkid, whose messages
    // nest inside top's.
    w::CreateWindowEx(0, "Named", "owned", w::WS_POPUP, 0, 0, 5, 5, top, 0, 0, nullptr);
    g_order.clear();
    w::DestroyWindow(top);
    std::vector<std::string> want = {"destroy owned", "ncdestroy owned", "destroy top", "destroy kid",
                                     "destroy grandkid", "ncdestroy grandkid", "ncdestroy kid", "ncdestroy top"};
    EXPECT_EQ(g_order, want);
    EXPECT_EQ(w::WindowCount(), 0u);
    w::ResetAll();
}

} // namespace
