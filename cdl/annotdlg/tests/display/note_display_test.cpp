// A note window on a display (Xvfb) through the presenter: it appears over the document
// window at the record's place; xdotool drags its caption and presses Escape, and the
// element's stored corner is where the drag left the window, taken back through the view's
// map.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "note_wnd.h"
#include "os/present.h"
#include "viw_fixture.h"
#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/rmm.h"
#include "display_script.h"
#include "xvfb.h"

namespace {

namespace ow = os::window;

// It sits at namespace scope because Next is a plain function with no access to the fixture. Its
// steps capture the test's locals by reference, so they may run only while the test body is still
// active.
xvfb::Script g_run;

// One turn of the presenter's idle call.
bool Next(intptr_t) { return g_run.Turn(); }

// The size is one more than the string's length so that the terminating zero is copied too. The
// record takes a raw pointer to this block, not the std::string.
char* Block(const std::string& s) {
    auto* b = static_cast<char*>(RMM_AllocName(s.size() + 1, 1, __FILE__, __LINE__));
    std::memcpy(b, s.c_str(), s.size() + 1);
    return b;
}

class NoteOnDisplay : public viwtest::ViewWindowTest {
protected:
    // The display has to be up before the base fixture creates windows, so the server and runtime
    // directory come first.
    void SetUp() override {
        if (!xvfb::Have("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
        if (!server_.Start()) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(server_, "vxnote");
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick is not installed";
        ASSERT_TRUE(viwtest::InstallElements());
        vx::cdl::SetInstanceForTests(0x0CD1D488u);
        std::filesystem::create_directories(dir_);
        OBJ_Object* doc = Open(viwtest::FaxPage(dir_, "fax"));
        ASSERT_NE(doc, nullptr);
        docwin_ = NewWindow(doc);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        // At 640 by 480 the note's 220 by 150 pixels fit both before the drag, from (100, 80), and
        // after it, from (160, 120).
        ClientSize(window_, 640, 480);
        ow::PumpMessages();
        gui_ = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin_, 102));
        OBJ_Object* page = PageOf(docwin_);
        OBJ_Object* layer = page ? OBJ_GetFirstChildTrace(page, VX_HERE) : nullptr;
        map_ = layer ? reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, layer, DOC_VIEW_MAP)) : nullptr;
        ASSERT_NE(map_, nullptr);
        static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0))->pdfPopupAnnotation = 1;
    }
    // GoogleTest runs this even after a skip in SetUp, so note_ may still be null and runtime_
    // empty. The error_code overload keeps a failed directory removal from throwing.
    void TearDown() override {
        if (note_) EEL_DestroyObject(note_);
        vx::cdl::SetInstanceForTests(0);
        ViewWindowTest::TearDown();
        std::error_code ec;
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
    }
    MPL_Point Work(ow::Point p) const {
        MPL_Point d{p.x, p.y}, w{};
        MPL_PT_DISPtoXWORK(&d, &w, map_);
        return w;
    }
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        xvfb::Exec(server_.Display(), args);
    }
    // A point of the view's client area, relative to the frame's display window.
    std::vector<std::string> At(ow::Point p) const {
        // Both points go through screen coordinates, and their difference is the offset xdotool
        // expects. If the view's client area began at (4, 50) in the frame, (100, 80) would become
        // (104, 130).
        ow::Point base{0, 0};
        ow::ClientToScreen(window_, &p);
        ow::ClientToScreen(frame_, &base);
        return {"mousemove", "--window", frameId_, std::to_string(p.x - base.x), std::to_string(p.y - base.y)};
    }
    // Converting both corners to the view's client coordinates makes the result independent of
    // where the frame stands on the screen.
    ow::Rect InView(ow::HWND h) const {
        ow::Rect r;
        ow::GetWindowRect(h, &r);
        ow::Point a{r.left, r.top}, b{r.right, r.bottom};
        ow::ScreenToClient(window_, &a), ow::ScreenToClient(window_, &b);
        return ow::Rect{a.x, a.y, b.x, b.y};
    }

    xvfb::Server server_;
    std::string runtime_, frameId_;
    OBJ_Object* docwin_ = nullptr;
    VXHANDLE window_ = 0;
    COM_GUI* gui_ = nullptr;
    const MPL_Map* map_ = nullptr;
    EEL_OBJECT* note_ = nullptr;
};

TEST_F(NoteOnDisplay, ADraggedNoteStoresWhereItWasLeft) {
    note_ = EEL_AllocObject(28);
    ASSERT_NE(note_, nullptr);
    EEL_EXTENDED& r = note_->u.extended;
    const MPL_Point corner = Work(ow::Point{100, 80});
    r.x = corner.x, r.y = corner.y;
    // The record holds its size in work units, so a 220 by 150 pixel rectangle is mapped and the
    // differences of its edges are used.
    MPL_Rect d{0, 220, 0, 150}, w{};
    MPL_DISPtoXWORK(&d, &w, map_);
    r.width = EEL_MEAS{6, 0, double(w.x2 - w.x1)};
    r.height = EEL_MEAS{6, 0, double(w.y2 - w.y1)};
    r.flags = 3, r.captionColour = 0xFFFFB4;
    r.string1 = Block("Check the door width"), r.string2 = Block("Reviewer");
    const int32_t date[9] = {0, 0, 12, 1, 0, 105, 0, 0, 0};
    std::memcpy(r.date, date, sizeof date);

    ow::Rect opened{}, dragged{};
    ow::Point grab{};
    g_run = xvfb::Script{};
    g_run.limit = 4000;
    g_run.pause = 500;
    g_run.frame = frame_;
    auto& s = g_run.steps;
    // Every later pointer or focus command needs frameId_, so the script waits here until the
    // window is found.
    s.push_back({[this] { frameId_ = xvfb::FindWindow(server_.Display(), "frame", 100); },
                 [this] { return !frameId_.empty(); }});
    s.push_back({[this] { Xdo({"windowfocus", "--sync", frameId_}); }});
    s.push_back({[this] { iCDL_Extended(gui_, note_); }, [] { return vx::cdl::NoteWindowCount() == 1; }});
    s.push_back({[&] {
        vx::cdl::SNoteWnd* n = vx::cdl::NoteWindow(0);
        opened = InView(n->Handle());
        const ow::Rect band = n->CaptionRect();
        // The caption rectangle is relative to the note, so the note's corner is added. The grab
        // point is 30 pixels in from the caption's left edge and halfway down it.
        grab = ow::Point{opened.left + band.left + 30, opened.top + (band.top + band.bottom) / 2};
        auto a = At(grab);
        a.insert(a.end(), {"mousedown", "1"});
        Xdo(a);
    }});
    // Targets are measured from the original grab point, so moves don't accumulate: the left edge
    // should pass 115, 130, 145 and 160. k is captured by value because each step runs after the
    // loop has ended.
    for (int k = 1; k <= 4; ++k)
        s.push_back({[&, k] { Xdo(At(ow::Point{grab.x + 15 * k, grab.y + 10 * k})); },
                     [&, k] {
                         // The count is tested first so that NoteWindow(0) is used only while a
                         // note is open.
                         return vx::cdl::NoteWindowCount() == 1 &&
                                InView(vx::cdl::NoteWindow(0)->Handle()).left == opened.left + 15 * k;
                     }});
    s.push_back({[this] { Xdo({"mouseup", "1"}); }});
    s.push_back({[&] {
                     // The rectangle must be read before Escape, which closes the window.
                     dragged = InView(vx::cdl::NoteWindow(0)->Handle());
                     Xdo({"key", "Escape"});
                 },
                 [] { return vx::cdl::NoteWindowCount() == 0; }});
    ASSERT_EQ(os::present::Run(Next, 0), 0);
    // A script that stalls leaves at short of the step count, and the message then gives the index
    // where it stopped.
    EXPECT_EQ(g_run.at, g_run.steps.size()) << "the script stopped at step " << g_run.at;
    EXPECT_EQ(opened.left, 100);
    EXPECT_EQ(opened.top, 80);
    // Four moves of 15 and 10 pixels give 100 + 60 = 160 and 80 + 40 = 120.
    EXPECT_EQ(dragged.left, 160);
    EXPECT_EQ(dragged.top, 120);
    // The expected corner goes through the same map as the initial one, so the stored values can
    // be compared exactly. r still refers to the live record, which is destroyed only in TearDown.
    const MPL_Point stored = Work(ow::Point{160, 120});
    EXPECT_EQ(r.x, stored.x);
    EXPECT_EQ(r.y, stored.y);
    EXPECT_EQ(r.state & 3u, 0u);
}

} // namespace
