// The same drawing on a display (Xvfb): the engine's windows shown by the presenter, the
// mouse driven by xdotool on the frame's display window, so the presses, moves and releases
// come through the display's input as a person's would. Lines and arcs must land where the
// pointer was, at 1:1, at 1:4 and after a scroll, and show in the window.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "draw_page_fixture.h"
#include "os/present.h"
#include "display_script.h"
#include "xvfb.h"

namespace edttest {
namespace {

namespace win = os::window;

// One step of the run: an action, then the condition that ends the step.
xvfb::Script g_run;

// One turn of the presenter's idle call.
bool Next(intptr_t) { return g_run.Turn(); }

class DrawOnDisplay : public DrawOnPage {
protected:
    void SetUp() override {
        if (!xvfb::Have("/usr/bin/xdotool")) GTEST_SKIP() << "xdotool missing";
        if (!server_.Start()) GTEST_SKIP() << "no X server could be started";
        runtime_ = xvfb::UseDisplay(server_, "vxdraw");
        DrawOnPage::SetUp();
    }
    void TearDown() override {
        DrawOnPage::TearDown();
        std::error_code ec;
        if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ec);
    }

    // xdotool on the frame's display window, at a point of the document window's client area.
    void Xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        xvfb::Exec(server_.Display(), args);
    }
    std::vector<std::string> At(int32_t x, int32_t y) const {
        win::Point p{x, y}, base{0, 0};
        win::ClientToScreen(window_, &p);
        win::ClientToScreen(frame_, &base);
        return {"mousemove", "--window", frameId_, std::to_string(p.x - base.x), std::to_string(p.y - base.y)};
    }
    void Pointer(int32_t x, int32_t y, const char* button = nullptr) {
        std::vector<std::string> a = At(x, y);
        if (button) a.insert(a.end(), {button, "1"});
        Xdo(a);
    }
    // The tool's current point is the window point (x, y).
    bool PointerAt(int32_t x, int32_t y) const {
        const MPL_Point w = vx::edt::ToWindow(EditMap(), {area_->currentPoint[0], area_->currentPoint[1]});
        return std::abs(w.x - x) <= 1 && std::abs(w.y - y) <= 1;
    }
    // A press, moves and a release, each step waiting for the window to have heard it.
    void AddDrag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, size_t elements) {
        auto& s = g_run.steps;
        s.push_back({[=, this] { Pointer(x1, y1, "mousedown"); }, [this] { return area_->gesture == 1; }});
        for (int i = 1; i <= 4; i++) {
            const int32_t x = x1 + (x2 - x1) * i / 4, y = y1 + (y2 - y1) * i / 4;
            s.push_back({[=, this] { Pointer(x, y); }, [=, this] { return PointerAt(x, y); }});
        }
        s.push_back({[this] { Xdo({"mouseup", "1"}); }, [=, this] { return Elements().size() == elements; }});
    }
    void AddClick(int32_t x, int32_t y, std::function<bool()> heard) {
        g_run.steps.push_back({[=, this] { Pointer(x, y, "click"); }, heard});
    }
    // The window repainted whole, then its surface taken.
    void AddShot(Pixels* into) {
        g_run.steps.push_back({[this] { win::InvalidateRect(window_, nullptr, false); }});
        g_run.steps.push_back({[this, into] { *into = viwtest::WindowPixels(window_); }});
    }

    xvfb::Server server_;
    std::string runtime_;
    std::string frameId_;
};

TEST_F(DrawOnDisplay, LinesAndArcsLandWherePressedOnTheDisplay) {
    g_run = xvfb::Script{};
    g_run.limit = 20000;
    auto& s = g_run.steps;
    s.push_back({[this] { frameId_ = xvfb::FindWindow(server_.Display(), "frame", 100); },
                 [this] { return !frameId_.empty(); }});
    s.push_back({[this] { Xdo({"windowfocus", "--sync", frameId_}); }});
    ASSERT_EQ(Command("VIEW_1TO1"), 0);
    const double oneToOne = PagePerPixel();
    struct Seen {
        Pixels blank, line, arc;
    };
    static Seen seen[std::size(kViews)];
    for (size_t v = 0; v < std::size(kViews); v++) {
        const ViewCase& view = kViews[v];
        s.push_back({[&view, this, oneToOne] {
            for (const char* c : view.commands) EXPECT_EQ(Command(c), 0) << view.name << " " << c;
            EXPECT_NEAR(PagePerPixel(), oneToOne / view.scale, oneToOne / view.scale * 0.02) << view.name;
            EXPECT_EQ(Command("NEW_EDIT"), 0);
            EXPECT_EQ(Command("TOOL_LINE"), 0);
        }});
        AddShot(&seen[v].blank);
        AddDrag(100, 100, 300, 250, 1);
        s.push_back({[&view, this] {
            SCOPED_TRACE(view.name);
            const auto e = Elements();
            ASSERT_EQ(e.size(), 1u);
            ASSERT_EQ(e[0]->type, 5u);
            ExpectAt(e[0]->u.line.start, 100, 100, "start");
            ExpectAt(e[0]->u.line.end, 300, 250, "end");
        }});
        AddShot(&seen[v].line);
        s.push_back({[&view, v] {
            EXPECT_GT(NewInkAlong(seen[v].blank, seen[v].line, 100, 100, 300, 250), 0.8) << view.name << ": no ink along the drag";
        }});
        // An arc through three clicks.
        s.push_back({[this] { EXPECT_EQ(Command("TOOL_ARC"), 0); }});
        AddClick(80, 200, [this] { return area_->gesture == 1 && area_->toolScratch[0] == 1; });
        AddClick(320, 200, [this] { return area_->toolScratch[0] == 2; });
        AddClick(200, 120, [this] { return Elements().size() == 2; });
        AddShot(&seen[v].arc);
        s.push_back({[&view, v, this] {
            SCOPED_TRACE(view.name);
            const auto e = Elements();
            ASSERT_EQ(e.size(), 2u);
            ASSERT_EQ(e[1]->type, 4u);
            const EEL_ARC& arc = e[1]->u.arc;
            const MPL_FPoint centre = OnPage(arc.centre);
            const MPL_FPoint rim = OnPage(EEL_POINT{arc.centre.x + arc.radius.x, arc.centre.y});
            const double radius = std::fabs(rim.x - centre.x);
            for (auto [x, y] : {std::pair{80, 200}, std::pair{320, 200}, std::pair{200, 120}}) {
                const MPL_FPoint at = PageAt(x, y);
                EXPECT_NEAR(std::hypot(at.x - centre.x, at.y - centre.y), radius, 2 * (PagePerPixel() + 1.0))
                    << "click " << x << "," << y;
                EXPECT_GT(NewInkNear(seen[v].blank, seen[v].arc, x, y, 2), 0) << "no ink at click " << x << "," << y;
            }
        }});
    }
    // The frame leaves the display before the run ends: a display window still shown would
    // refuse the presenter's quit.
    s.push_back({[this] { win::ShowWindow(frame_, win::SW_HIDE); }});
    ASSERT_TRUE(os::present::DisplayAvailable());
    ASSERT_EQ(os::present::Run(Next, 0), 0);
    EXPECT_EQ(g_run.at, g_run.steps.size()) << "the run stopped at step " << g_run.at;
}

} // namespace
} // namespace edttest
