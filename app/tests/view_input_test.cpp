// The view under the mouse and the keys, headless through the window layer's input: the
// wheel and the arrows scroll a zoomed page by the view's line step, Page Down and Page Up
// change the page of a multi-page file.
#include "app_fixture.h"
#include "commands.h"

namespace rttest {
namespace {

namespace win = os::window;
using os::com::Variant;
using os::com::VT_I4;

class ViewInputTest : public AppTest {
protected:
    struct Area {
        int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    Area Visible() {
        Area a;
        int32_t type = 0;
        window->Feature(window->QuorelX, rt::iid::ScaleScroll, "IScaleScrollRotation", "GetVisiblePageArea",
                        {Variant::I4(0), Variant::Ref(VT_I4, &type), Variant::Ref(VT_I4, &a.x1), Variant::Ref(VT_I4, &a.y1),
                         Variant::Ref(VT_I4, &a.x2), Variant::Ref(VT_I4, &a.y2)});
        return a;
    }
    // The pointer over the middle of the view, as a person would hold it to scroll.
    void PointAtView() {
        win::Rect r{};
        win::GetClientRect(window->QuorelX.window, &r);
        win::Point p{r.right / 2, r.bottom / 2};
        win::ClientToScreen(window->QuorelX.window, &p);
        win::input::MouseMove(p.x, p.y);
        win::PumpMessages();
    }
    void Key(uint8_t vk) {
        win::input::Key(vk, true);
        win::input::Key(vk, false);
        win::PumpMessages();
    }
    void Zoom() {
        for (int i = 0; i < 3; ++i) window->KWDisplayTool("zin");
        win::PumpMessages();
    }
};

TEST_F(ViewInputTest, WheelAndArrowsScrollAZoomedPageByLineSteps) {
    const std::string file = Copy("one.tif", "wheel/one.tif");
    rt::MainWindow& w = Start(file);
    if (!w.QuorelX.window) GTEST_SKIP() << "no view control";
    Zoom();
    PointAtView();
    // One line step, as the view's own scroll bar takes it.
    const Area start = Visible();
    win::SendMessage(w.QuorelX.window, win::WM_VSCROLL, win::SB_LINEDOWN, 0);
    const Area one = Visible();
    const int32_t step = one.y1 - start.y1;
    ASSERT_NE(step, 0) << "the zoomed page does not scroll at all";
    win::SendMessage(w.QuorelX.window, win::WM_VSCROLL, win::SB_LINEUP, 0);
    ASSERT_EQ(Visible().y1, start.y1);

    for (int i = 0; i < 3; ++i) {
        win::input::Wheel(-120);
        win::PumpMessages();
    }
    // Each step is whole display pixels: the page units may differ by a pixel's rounding.
    const int32_t pixel = std::max<int32_t>(1, std::abs(step) / 50);
    const Area wheeled = Visible();
    EXPECT_NEAR(wheeled.y1 - start.y1, 3 * step, pixel) << "three notches down";
    EXPECT_EQ(wheeled.x1, start.x1);
    win::input::Wheel(120);
    win::PumpMessages();
    EXPECT_NEAR(Visible().y1 - start.y1, 2 * step, pixel) << "a notch up";

    const Area before = Visible();
    Key(win::VK_DOWN);
    EXPECT_NEAR(Visible().y1 - before.y1, step, pixel) << "Down";
    Key(win::VK_UP);
    EXPECT_NEAR(Visible().y1, before.y1, pixel) << "Up";
    Key(win::VK_RIGHT);
    const int32_t across = Visible().x1 - before.x1;
    EXPECT_GT(across, 0) << "Right";
    Key(win::VK_LEFT);
    EXPECT_NEAR(Visible().x1, before.x1, pixel) << "Left";
}

TEST_F(ViewInputTest, PageDownAndPageUpChangeThePage) {
    const std::string file = Copy("scan.tif", "paging/scan.tif");
    rt::MainWindow& w = Start(file);
    if (!w.QuorelX.window) GTEST_SKIP() << "no view control";
    const int32_t first = w.ActivePageID();
    ASSERT_NE(first, 0);
    Key(win::VK_NEXT);
    EXPECT_EQ(w.CurrentPage, 2);
    EXPECT_EQ(w.PanelText(1), "Page 2 of 3");
    const int32_t second = w.ActivePageID();
    EXPECT_NE(second, first);
    Key(win::VK_NEXT);
    Key(win::VK_NEXT);   // the last page: nothing more
    EXPECT_EQ(w.CurrentPage, 3);
    Key(win::VK_PRIOR);
    Key(win::VK_PRIOR);
    EXPECT_EQ(w.CurrentPage, 1);
    EXPECT_EQ(w.ActivePageID(), first);
    EXPECT_EQ(w.PanelText(1), "Page 1 of 3");
}

} // namespace
} // namespace rttest
