// The slider over the trackbar: placement in dialog units and the scroll-style calls.
#include <gtest/gtest.h>

#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "sld.h"

namespace {

namespace ow = os::window;

class Slider : public ::testing::Test {
protected:
    void SetUp() override { parent_ = ow::CreateWindow("STATIC", "", 0, 0, ow::Rect{0, 0, 400, 300}); }
    void TearDown() override { ow::DestroyWindow(parent_); }
    VXHANDLE Make(uint32_t flags, int32_t x, int32_t y, int32_t w, int32_t h) {
        SliderDesc d{parent_, 77, 0, x, y, w, h, flags};
        return SLD_CreateSlider(&d);
    }
    ow::HWND parent_ = 0;
};

TEST_F(Slider, PlacedInDialogUnitsOrPixels) {
    const int32_t units = os::dialog::GetDialogBaseUnits();
    const int32_t bx = units & 0xFFFF, by = (units >> 16) & 0xFFFF;
    struct Case {
        uint32_t flags;
        ow::Rect expect;
    } cases[] = {
        {1, ow::Rect{bx * 10 / 4, by * 20 / 8, bx * 10 / 4 + bx * 100 / 4, by * 20 / 8 + by * 15 / 8}},
        {0, ow::Rect{10, 20, 110, 35}},
    };
    for (const Case& c : cases) {
        const VXHANDLE s = Make(c.flags, 10, 20, 100, 15);
        ASSERT_NE(s, 0u);
        EXPECT_EQ(ow::GetDlgCtrlID(s), 77);
        EXPECT_EQ(uint32_t(ow::GetWindowLongPtr(s, ow::GWL_STYLE)) & 0x50000001u, 0x50000001u);
        ow::Rect r{};
        ASSERT_TRUE(ow::GetWindowRect(s, &r));
        ow::Point tl{r.left, r.top};
        ow::ScreenToClient(parent_, &tl);
        EXPECT_EQ(tl.x, c.expect.left) << c.flags;
        EXPECT_EQ(tl.y, c.expect.top) << c.flags;
        EXPECT_EQ(r.right - r.left, c.expect.right - c.expect.left) << c.flags;
        EXPECT_EQ(r.bottom - r.top, c.expect.bottom - c.expect.top) << c.flags;
        ow::DestroyWindow(s);
    }
}

TEST_F(Slider, ScrollCallsKeepToTheRange) {
    const VXHANDLE s = Make(0, 0, 0, 100, 20);
    ASSERT_NE(s, 0u);
    SLD_SetScrollRange(s, 0, 5, 50, 0);
    int32_t lo = 0, hi = 0;
    EXPECT_EQ(SLD_GetScrollRange(s, 0, &lo, &hi), 50);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 50);
    struct Step {
        int32_t to, old, now;
    } steps[] = {{20, 5, 20}, {80, 20, 50}, {-3, 50, 5}, {30, 5, 30}};
    for (const Step& st : steps) {
        EXPECT_EQ(SLD_SetScrollPos(s, 0, st.to, 1), st.old) << st.to;
        EXPECT_EQ(SLD_GetScrollPos(s, 0), st.now) << st.to;
    }
    // Ranges are 16-bit halves of one word.
    SLD_SetScrollRange(s, 0, -100, 40000, 0);
    SLD_GetScrollRange(s, 0, &lo, &hi);
    EXPECT_EQ(lo, -100);
    EXPECT_EQ(hi, int16_t(40000));
    SLD_SetPageSize(s, 0, 7);
    EXPECT_EQ(ow::SendMessage(s, os::controls::TBM_GETPAGESIZE, 0, 0), 7);
    EXPECT_EQ(SLD_AbortScroll(s), 0);
    ow::DestroyWindow(s);
}

} // namespace
