// Right-to-left static texts and frames: a static with WS_EX_RIGHT and WS_EX_RTLREADING
// draws its logical text as a right-aligned static draws the visual order, and a frame's
// label moves to its right end.
#include "dialog_support.h"

#include "os/bitmap.h"
#include "os/gdi.h"
#include "os/rtl.h"

using namespace os::window;
using namespace os::controls;
using dlgtest::DialogFixture;

namespace {

// Mixed text on purpose: multi-byte UTF-8 letters, then digits and Latin letters, so that its
// visual order differs from its logical order.
const std::string kLogical = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 123 abc";
constexpr uint32_t kRtl = os::rtl::WS_EX_RIGHT | os::rtl::WS_EX_RTLREADING;

// Has the control paint itself through WM_PRINTCLIENT into a memory bitmap of its client size.
// Pixels come back row by row, so (x, y) is at y * width + x.
std::vector<uint32_t> Drawn(HWND w, Rect* size = nullptr) {
    Rect r{};
    GetClientRect(w, &r);
    if (size) *size = r;
    os::bitmap::HDC dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::HBITMAP bm = os::bitmap::CreateCompatibleBitmap(dc, r.right, r.bottom);
    const os::Handle old = os::bitmap::SelectObject(dc, bm);
    SendMessage(w, WM_PRINTCLIENT, uintptr_t(dc), 0);
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < r.bottom; ++y)
        for (int32_t x = 0; x < r.right; ++x) px.push_back(os::gdi::GetPixel(dc, x, y));
    // The bitmap must be out of the DC before it is deleted.
    os::bitmap::SelectObject(dc, old);
    os::bitmap::DeleteObject(bm);
    os::bitmap::DeleteDC(dc);
    return px;
}

struct RtlControls : DialogFixture {
    HWND parent = 0;
    void SetUp() override {
        DialogFixture::SetUp();
        parent = CreateWindowEx(0, "STATIC", "", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, 0, 0, 0, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent);
        DialogFixture::TearDown();
    }
    // Every control gets the same place and size, so two Drawn results can be compared pixel for
    // pixel. The parent's destruction in TearDown takes them along.
    HWND Make(const char* cls, uint32_t ex, uint32_t style, const std::string& text) {
        return CreateWindowEx(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 240, 40, parent, 10, 0, nullptr);
    }
};

TEST_F(RtlControls, StaticTextIsDrawnRightAlignedInVisualOrder) {
    const std::string visual = os::rtl::VisualOrder(kLogical, true);
    // Were both orders equal, the comparison with plainLogical below could not tell whether
    // reordering took place.
    ASSERT_NE(visual, kLogical);
    // SS_LEFT is given here, so the right alignment can come only from the extended styles.
    const auto rtl = Drawn(Make("STATIC", kRtl, SS_LEFT | SS_NOPREFIX, kLogical));
    const auto plainVisual = Drawn(Make("STATIC", 0, SS_RIGHT | SS_NOPREFIX, visual));
    const auto plainLogical = Drawn(Make("STATIC", 0, SS_RIGHT | SS_NOPREFIX, kLogical));
    const auto left = Drawn(Make("STATIC", 0, SS_LEFT | SS_NOPREFIX, visual));
    EXPECT_TRUE(rtl == plainVisual);
    EXPECT_FALSE(rtl == plainLogical);
    EXPECT_FALSE(rtl == left);
}

TEST_F(RtlControls, AFramesLabelStandsAtItsRightEnd) {
    // The columns of the label's row that carry ink.
    auto inked = [](const std::vector<uint32_t>& px, const Rect& r) {
        // Without ink, last stays -1, which the ASSERT_GE checks below catch.
        int32_t first = r.right, last = -1;
        for (int32_t y = 2; y < 12; ++y)
            for (int32_t x = 0; x < r.right; ++x)
                if (px[size_t(y * r.right + x)] == 0) first = std::min(first, x), last = std::max(last, x);
        return std::pair{first, last};
    };
    Rect r;
    const auto rtl = Drawn(Make("BUTTON", kRtl, BS_GROUPBOX, "Abc"), &r);
    const auto ltr = Drawn(Make("BUTTON", 0, BS_GROUPBOX, "Abc"), &r);
    const auto [rtlFirst, rtlLast] = inked(rtl, r);
    const auto [ltrFirst, ltrLast] = inked(ltr, r);
    ASSERT_GE(ltrLast, 0);
    ASSERT_GE(rtlLast, 0);
    EXPECT_LT(ltrLast, r.right / 2);
    EXPECT_GT(rtlFirst, r.right / 2);
    // Equal spans rule out a label that was clipped or stretched: ink in columns 10 to 30 may move
    // to 200 to 220, but not to 200 to 215.
    EXPECT_EQ(rtlLast - rtlFirst, ltrLast - ltrFirst) << "the same label, moved";
}

} // namespace
