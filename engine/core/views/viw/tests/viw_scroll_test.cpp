// Scale and scroll of a document window on a G4 page and a colour page, checked against the
// page renderer's own render at the window's map after each step.
#include "viw_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "os/clock.h"
#include "os/resource.h"
#include "vx/pil_paint.h"
#include "vx/res.h"
#include "vx/sel_os.h"
#include "run_cache.h"

namespace viwtest {
namespace {

// Lives at file scope because CountScroll is handed just the object and has no way to reach the
// fixture. SetUp zeroes it before the document is opened, so a test sees its own scrolls and
// nothing left by an earlier one.
int notices = 0;
void CountScroll(OBJ_Object*) { notices++; }

// Opens the document named by Page() in a window with an 800 by 600 client area. A derived fixture
// changes the document by overriding Page(), which SetUp calls virtually. The tests change shared
// settings in place, so whatever they touch has to be put back in TearDown.
class ScrollTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // GTEST_SKIP returns from SetUp, but gtest still runs TearDown. The members below are then
        // still null, which is why TearDown tests its pointers first.
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is missing";
        notices = 0;
        vx::later::EngineApi api{};
        api.notifyScroll = CountScroll;
        vx::later::Set(api);
        // The const_cast lets a test write through the pointer CFG_GetDefaults returned. Since
        // this is not a private copy, a test that sets another field must also reset it in
        // TearDown.
        view_ = const_cast<CFG_ViewSettings*>(static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0)));
        ASSERT_NE(view_, nullptr);
        doc_ = Open(Page());
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        // 800 by 600 is the size passed to Rendered() throughout these tests. Changing one without
        // the other makes the pixel comparisons fail. The pump lets the resize be handled before
        // the page is fetched.
        ClientSize(window_, 800, 600);
        win::PumpMessages();
        page_ = PageOf(docwin_);
    }
    // The page the window shows.
    virtual std::string Page() { return FaxPage(dir_, "fax"); }
    void TearDown() override {
        // The comma operator puts both assignments under the one if. 14 is binary 1110, so bit 0
        // is clear and strip mode is off again for the next test.
        if (system_) system_->optMode = 0, system_->fastScrollMode = 14;
        if (view_) view_->allowScrollOutside = 0;
        ViewWindowTest::TearDown();
    }
    // Strip mode: "Opt Mode" 0x8 and "Fast Scroll Mode" bit 0.
    void StripMode() {
        // The bit is or-ed in, so other optMode bits stay, whereas fastScrollMode is replaced as a
        // whole. Call this before the first scroll whose update rectangle is checked.
        system_->optMode |= 0x8;
        system_->fastScrollMode = 1;
        system_->fastLoadSizeThr = 0;
    }
    // Mode 0 with a scale of 0 asks for one to one. The pump afterwards lets the window repaint,
    // so its pixels can be compared straight away.
    void OneToOne() {
        VIW_ChangeScale(docwin_, 0, 0, nullptr);
        win::PumpMessages();
    }
    // The property value is an address packed in an integer. It is asked for again on each call
    // instead of being kept across scrolls and scale changes.
    const SEL_DSP* Dsp() const { return reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS)); }
    // The rectangle rendered last, as left, top, right, bottom. Right and bottom are inclusive: a
    // full render of the 800 by 600 window reads {0, 0, 799, 599}.
    std::array<int32_t, 4> LastUpdate() const {
        const SEL_DSP* d = Dsp();
        return {d->more[PIL_DSP_UPDATE_LEFT], d->more[PIL_DSP_UPDATE_TOP], d->more[PIL_DSP_UPDATE_RIGHT],
                d->more[PIL_DSP_UPDATE_BOTTOM]};
    }
    // The property yields a pointer to the double, not the number itself, hence the dereference.
    double Scale() const { return *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_SCALE)); }
    // Builds the message as Windows does: position in the high word, code in the low word.
    // Position 5000 (0x1388) with SB_THUMBTRACK (5) gives 0x13880005. The position has 16 bits, so
    // values above 65535 would be cut off.
    void Scroll(uint32_t bar, uint32_t code, uint32_t pos = 0) {
        win::SendMessage(window_, bar, (pos << 16) | code, 0);
        win::PumpMessages();
    }

    // These stay null until SetUp reaches them, so null means that SetUp stopped early.
    CFG_ViewSettings* view_ = nullptr;
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    OBJ_Object* page_ = nullptr;
    VXHANDLE window_ = 0;
};

// Each scroll is checked twice: the update rectangle shows how little was rendered, and the
// comparison with a fresh full render shows that the shifted rows and the new strip meet without a
// seam.
TEST_F(ScrollTest, StripModeLineScrollsRenderOnlyTheUncoveredStrip) {
    StripMode();
    view_->allowScrollOutside = 1;  // ten lines run past the page's bottom
    OneToOne();
    ASSERT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    for (int i = 0; i < 10; i++) {
        Scroll(win::WM_VSCROLL, win::SB_LINEDOWN);
        const auto u = LastUpdate();
        EXPECT_EQ(u[0], 0);
        // A top edge below row 300 means that less than the lower half of the 600 rows was
        // rendered. The tenth step is exempt from this limit, but it must still start at column 0
        // and end at row 599.
        if (i < 9) EXPECT_GT(u[1], 300) << "only the strip at the bottom is rendered";
        EXPECT_EQ(u[3], 599);
        ASSERT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600)) << "line " << i;
    }
    // The counter was zeroed before the window was opened, so exactly ten also shows that neither
    // the opening nor the change to one to one reported a scroll.
    EXPECT_EQ(notices, 10);
    Scroll(win::WM_VSCROLL, win::SB_THUMBTRACK, 5000);
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    // SB_LINEDOWN and SB_LINERIGHT have the same value in Windows, so on the horizontal bar this
    // is a step to the right.
    Scroll(win::WM_HSCROLL, win::SB_LINEDOWN);
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    // More than the window re-renders it whole without shifting anything.
    viw_ScrollDisplay(docwin_, page_, 0, -2000);
    win::PumpMessages();
    // A shift of 2000 exceeds the window's 600 rows, so no row on the screen can be reused and the
    // update has to cover the full client area.
    EXPECT_EQ(LastUpdate(), (std::array<int32_t, 4>{0, 0, 799, 599}));
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
}

// A colour page: its strips go to the window straight from the render bitmap's rows,
// counted from its last row.
class ColourScrollTest : public ScrollTest {
protected:
    std::string Page() override {
        // The gradient runs from yellow at the top to navy at the bottom, so a strip copied from
        // the wrong rows shows a wrong colour. The red bar (rows 130 to 170) and the green circle
        // (centre 600,800 and radius 300, so rows 500 to 1100) add sharp edges that reveal small
        // offsets.
        const std::string tif = dir_ + "/colour.tif";
        rastertest::Run({"convert", "-size", "1200x1600", "gradient:yellow-navy", "-fill", "red", "-draw",
                         "rectangle 100,130 1100,170", "-fill", "green", "-draw", "circle 600,800 600,1100", "-alpha", "off",
                         "-type", "TrueColor", "-depth", "8", "-density", "150", "-compress", "none", tif});
        return tif;
    }
};

// Each strip-mode scroll leaves the window as a whole render of it.
TEST_F(ColourScrollTest, StripScrollsMatchTheWholeRender) {
    // Strip mode is switched on before the scale change, so the first comparison already covers a
    // full paint in that mode.
    StripMode();
    OneToOne();
    ASSERT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    for (int i = 0; i < 4; i++) {
        Scroll(win::WM_VSCROLL, win::SB_LINEDOWN);
        EXPECT_GT(LastUpdate()[1], 300) << "only the strip at the bottom is rendered";
        ASSERT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600)) << "line " << i;
    }
    Scroll(win::WM_HSCROLL, win::SB_LINEDOWN);
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    // Past the page's end the window shows the page's last (navy) rows above the space
    // beyond it: rows of the bitmap counted from its last, not its first.
    view_->allowScrollOutside = 1;
    // The thumb jumps well down the page first; the ten line steps then carry the view beyond its
    // end, which needs allowScrollOutside to be set already.
    Scroll(win::WM_VSCROLL, win::SB_THUMBTRACK, 5000);
    for (int i = 0; i < 10; i++) Scroll(win::WM_VSCROLL, win::SB_LINEDOWN);
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    bmp::HDC dc = bmp::GetDC(window_);
    // Stays -1 if no navy row is found, which the first check after the loop catches.
    int32_t navy = -1;
    uint32_t last = 0;
    // Walks down column 700 of the window itself and keeps the last row that is navy. GetPixel has
    // red in the low byte, so navy (0, 0, 128) reads as 0x800000: r and g are 0 and b is 128,
    // which passes the test b > 90.
    for (int32_t y = 0; y < 600; ++y) {
        const uint32_t c = os::gdi::GetPixel(dc, 700, y) & 0xFFFFFF;
        const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = c >> 16;
        if (b > 90 && r < 50 && g < 50) navy = y;
        last = c;
    }
    bmp::ReleaseDC(window_, dc);
    EXPECT_GE(navy, 0) << "the page's last rows";
    // If navy reached row 599, the page would fill the window to its bottom edge and the space
    // beyond it would not be on view. The message gives the colour of that bottom row.
    EXPECT_LT(navy, 599) << "the space beyond the page below them, colour " << std::hex << last;
}

TEST_F(ScrollTest, EightPixelAlignmentMovesEightEitherWay) {
    StripMode();
    view_->allowScrollOutside = 1;
    OneToOne();
    // Starts away from the left end of the bar, so that steps in both directions can be tried from
    // the same view.
    Scroll(win::WM_HSCROLL, win::SB_THUMBPOSITION, 5000);
    const Pixels a = WindowPixels(window_);
    ASSERT_EQ(a, Rendered(docwin_, 800, 600));
    viw_ScrollDisplay(docwin_, page_, 8, 0);
    win::PumpMessages();
    const Pixels b = WindowPixels(window_);
    ASSERT_EQ(b, Rendered(docwin_, 800, 600));
    viw_ScrollDisplay(docwin_, page_, -8, 0);
    win::PumpMessages();
    const Pixels c = WindowPixels(window_);
    // One step of +8 and one of -8 must cancel out to the exact pixels, which also sets up the
    // starting view for the -3 step below.
    EXPECT_EQ(c, a);
    int moved = 0;
    // After +8 the content sits 8 columns further left: what was in column 108 of a is in column
    // 100 of b. The loop stops at 791 because x + 8 then reaches 799, the last column. Every
    // seventh row is sampled.
    for (int x = 0; x < 792; x++)
        for (int y = 0; y < 600; y += 7) moved += b.At(x, y) != a.At(x + 8, y);
    EXPECT_EQ(moved, 0) << "+8 moves the view by 8";
    // A 3-pixel step is aligned to 8 as well, and back by -3 to -8.
    viw_ScrollDisplay(docwin_, page_, -3, 0);
    win::PumpMessages();
    const Pixels e = WindowPixels(window_);
    // The comparison is mirrored here, since moving the view by -8 shifts the content right:
    // column 100 of a shows up in column 108 of e. A shift by 3 would fail. The counter carries on
    // from the first loop, where it had to be 0.
    for (int x = 0; x < 792; x++)
        for (int y = 0; y < 600; y += 7) moved += e.At(x + 8, y) != a.At(x, y);
    EXPECT_EQ(moved, 0) << "-3 moves the view by -8";
}

// There is no OneToOne() here: the test relies on the scale at which the document opens, where the
// page is narrower than the window.
TEST_F(ScrollTest, APageNarrowerThanTheWindowDoesNotScrollSideways) {
    view_->allowScrollOutside = 0;
    const Pixels before = WindowPixels(window_);
    // Copied by value, because the property gives a pointer. Two pointers into the same view could
    // compare equal whatever the scroll did.
    const MPL_Rect shown = *reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_PAGE_RECT));
    viw_ScrollDisplay(docwin_, page_, 50, 0);
    viw_ScrollDisplay(docwin_, page_, -50, 0);
    win::PumpMessages();
    const MPL_Rect after = *reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_PAGE_RECT));
    EXPECT_EQ(after.x1, shown.x1);
    EXPECT_EQ(after.x2, shown.x2);
    // A scroll that is refused must not send a notice either.
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(WindowPixels(window_), before);
}

// The wheel through the input queue, with the View settings as they come: a page that fits
// the window is not scrolled out of it, so five notches down and five up give the first view
// back; a page larger than the window scrolls by whole notches within its extent (10 pixels
// of margin) and back.
TEST_F(ScrollTest, WheelStaysOnThePageAndScrollsBack) {
    const win::Rect area = win::ClientAreaOf(window_);
    win::Rect frame{};
    win::GetWindowRect(window_, &frame);
    win::SetFocus(window_);
    // The pointer is placed in screen coordinates: the window's corner, plus the offset of its
    // client area, plus a point 300,200 inside. With a frame at 50 and a client offset of 4, x
    // would be 354. It is moved there before the first wheel event is sent.
    win::input::MouseMove(frame.left + area.left + 300, frame.top + area.top + 200);
    auto shown = [&] { return *reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_PAGE_RECT)); };
    auto same = [](const MPL_Rect& a, const MPL_Rect& b) {
        return a.x1 == b.x1 && a.x2 == b.x2 && a.y1 == b.y1 && a.y2 == b.y2;
    };
    // One notch is 120, and a negative value turns the wheel towards the user, which scrolls down.
    // The queue is pumped after each notch so that the notches are handled one by one.
    auto wheel = [&](int notches) {
        for (int i = 0; i < std::abs(notches); i++) {
            win::input::Wheel(notches < 0 ? -120 : 120);
            win::PumpMessages();
        }
    };
    // The page's extent, in the units that shown() uses. shown() gives the part covered by the
    // window, so the page fits when that part is at least as high as this extent.
    const MPL_Rect work = *reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_WORK_RECT));
    struct Case {
        const char* what;
        bool oneToOne;
    };
    // Both cases run on the same window in this order: the opening scale first, then one to one.
    // Swapping them would leave the window at one to one for the fitting case.
    for (const Case& c : {Case{"the page fits", false}, Case{"one to one", true}}) {
        SCOPED_TRACE(c.what);
        if (c.oneToOne) OneToOne();
        const MPL_Rect first = shown();
        const Pixels firstPixels = WindowPixels(window_);
        // Turns 10 screen pixels into page units: at a scale of 0.5 the margin is 20 units, at 0.1
        // it is 100.
        const int32_t margin = int32_t(std::lround(10 / Scale()));
        const bool fits = first.y2 - first.y1 >= work.y2 - work.y1;
        // Checks the set-up rather than the scrolling: if the test page's size changed, a case
        // could otherwise exercise the wrong branch unnoticed.
        ASSERT_EQ(fits, !c.oneToOne);
        for (int i = 0; i < 5; i++) {
            wheel(-1);
            const MPL_Rect now = shown();
            if (fits) EXPECT_TRUE(same(now, first)) << "notch " << i << " moved a page that fits";
            EXPECT_LE(now.y2, work.y2 + margin + 1) << "notch " << i << " went past the page's bottom";
            // A page that fits can leave the view starting above the page by more than the margin.
            // The lower of the two values is therefore the bound. The extra 1 allows for rounding.
            EXPECT_GE(now.y1, std::min(first.y1, work.y1 - margin - 1));
        }
        if (!fits) EXPECT_NEAR(shown().y2, work.y2 + margin, 1) << "the bottom stops the wheel";
        wheel(5);
        if (fits) {
            EXPECT_TRUE(same(shown(), first));
            EXPECT_EQ(WindowPixels(window_), firstPixels) << "five down and five up show the first view";
            continue;
        }
        // The bottom cut the way down short, so five notches up need not give back the first view.
        // Ten more make sure that the top is reached.
        wheel(10);
        EXPECT_NEAR(shown().y1, work.y1 - margin, 1) << "the top stops the wheel";
        // Notches that meet no edge go and come back exactly.
        const MPL_Rect top = shown();
        const Pixels topPixels = WindowPixels(window_);
        // Two notches from the top stay clear of the bottom, so nothing is cut off and the way
        // back must be exact, in the rectangle and in the pixels.
        wheel(-2);
        EXPECT_FALSE(same(shown(), top));
        wheel(2);
        EXPECT_TRUE(same(shown(), top));
        EXPECT_EQ(WindowPixels(window_), topPixels);
        EXPECT_EQ(topPixels, Rendered(docwin_, 800, 600));
    }
}

TEST_F(ScrollTest, ChangeScaleClampsAndTheSameScaleDoesNothing) {
    EXPECT_EQ(viw_CheckPageRect(docwin_), 1);
    EXPECT_EQ(viw_CheckPageRect(nullptr), 0);
    // Mode 2 takes the scale as given, within limits: 1e-9 is raised to 2.5e-6. For the upper end
    // the test just requires that the result does not exceed 1e4.
    VIW_ChangeScale(docwin_, 2, 1e-9, nullptr);
    EXPECT_DOUBLE_EQ(Scale(), 2.5e-6);
    VIW_ChangeScale(docwin_, 2, 1e9, nullptr);
    EXPECT_LE(Scale(), 1e4);
    VIW_ChangeScale(docwin_, 2, 0.1, nullptr);
    win::PumpMessages();
    ASSERT_DOUBLE_EQ(Scale(), 0.1);
    // Cleared after the pump, so the journal holds nothing but what the repeated call does. An
    // empty journal means that the window was left alone.
    os::journal::Clear();
    VIW_ChangeScale(docwin_, 2, 0.1, nullptr);
    EXPECT_TRUE(os::journal::Of("window").empty());
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    // Scroll-bar amounts at the ends of the range, which lie outside the page.
    view_->allowScrollOutside = 1;
    int32_t amount = 0;
    VIW_ChangeScale(docwin_, 0, 0, nullptr);
    win::PumpMessages();
    Scroll(win::WM_VSCROLL, win::SB_THUMBPOSITION, 0);
    // The amounts below depend on standing exactly at the top. From there codes 0 and 2 have
    // nowhere to go and return 0, while code 1 returns 1 and writes a positive amount.
    EXPECT_EQ(MPL_GetYscrollPos(Dsp()), 0);
    EXPECT_EQ(VIW_ScrollBarAdjust(1, 0, 0, docwin_, &amount), 0) << "nothing above the top";
    EXPECT_EQ(VIW_ScrollBarAdjust(1, 2, 0, docwin_, &amount), 0);
    EXPECT_EQ(VIW_ScrollBarAdjust(1, 1, 0, docwin_, &amount), 1);
    EXPECT_GT(amount, 0);
    EXPECT_EQ(VIW_ScrollBarAdjust(1, 7, 0, docwin_, &amount), 0);
}

TEST_F(ScrollTest, ExtremeInputsRunClean) {
    // Uses the upper scale limit, where products of coordinates and scale are largest; the thumb
    // is then sent to both ends of the bar.
    VIW_ChangeScale(docwin_, 2, 1e4, nullptr);
    win::PumpMessages();
    Scroll(win::WM_VSCROLL, win::SB_THUMBTRACK, 0);
    Scroll(win::WM_VSCROLL, win::SB_THUMBTRACK, 10000);
    Scroll(win::WM_HSCROLL, win::SB_THUMBTRACK, 10000);
    // INT32_MIN has no positive counterpart in 32 bits, so a plain negation of it, or a sum with
    // the current position, would overflow in the scroll arithmetic. Both axes get both extremes.
    viw_ScrollDisplay(docwin_, page_, INT32_MAX, INT32_MIN);
    viw_ScrollDisplay(docwin_, page_, INT32_MIN, INT32_MAX);
    VIW_ChangeScale(docwin_, 2, 2.5e-6, nullptr);
    win::PumpMessages();
    // After the extreme scrolls and the jump to the smallest scale, the window must still agree
    // with the renderer.
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600));
    MPL_Point centre{INT32_MAX, INT32_MIN};
    VIW_MoveAndScaleWindow(docwin_, 2, 1.0, &centre);
    win::PumpMessages();
    // Mouse positions travel as two 16-bit words. 32767 is sent as 0x7FFF, -32768 as 0x8000 and
    // 65535 as 0xFFFF, which reads as -1 when taken as signed. Both buttons are released again, so
    // no drag is left open for the next position.
    for (int32_t x : {32767, -32768, 65535})
        for (uint32_t m : {win::WM_LBUTTONDOWN, win::WM_MOUSEMOVE, win::WM_LBUTTONUP, win::WM_RBUTTONDOWN,
                           win::WM_RBUTTONUP})
            win::SendMessage(window_, m, 0, VXLPARAM((uint32_t(x) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF)));
    win::PumpMessages();
    SUCCEED();
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

// Five G4 pages of different drawings.
// Made once a run (vxtest::FromRunCache): six starts of ImageMagick in every case.
std::string FivePages(const std::string& dir) {
    // The commands are collected before one is run, because the same list serves first as the text
    // of the cache key and then as the work to do.
    std::vector<std::vector<std::string>> runs;
    std::vector<std::string> args = {"convert"};
    for (int i = 1; i <= 5; i++) {
        const std::string pbm = dir + "/p" + std::to_string(i) + ".pbm";
        // Page i has a bar from x = 100i to 100i + 80, so page 3 has it at 300 to 380. No two bars
        // overlap, which makes the pages easy to tell apart by their pixels.
        runs.push_back({"convert", "-size", "1000x800", "xc:white", "-fill", "black", "-draw",
                        "rectangle " + std::to_string(100 * i) + ",100 " + std::to_string(100 * i + 80) + ",700",
                        "-monochrome", pbm});
        args.push_back(pbm);
    }
    const std::string tif = dir + "/five.tif";
    for (const char* a : {"-density", "200", "-compress", "Group4"}) args.push_back(a);
    args.push_back(tif);
    // Added last because it reads the five bitmaps that the earlier commands write.
    runs.push_back(args);
    // The directory is cut from the front of each path, so "<dir>/p1.pbm" enters the recipe as
    // "/p1.pbm". The key then depends on what is drawn and not on the directory a test happens to
    // use. A change to the drawing changes the key.
    std::string recipe;
    for (const auto& r : runs)
        for (const std::string& a : r) recipe += (a.rfind(dir, 0) == 0 ? a.substr(dir.size()) : a) + " ";
    vxtest::FromRunCache(vxtest::RunCacheKey("viw-five-pages", recipe), dir, [&] {
        for (const auto& r : runs) rastertest::Run(r);
        // Success is judged by the finished TIFF being there, not by the result of the single
        // commands.
        return std::filesystem::exists(tif);
    });
    return tif;
}

// Opens the five-page document in a 400 by 300 window. The first page is on view when a test
// starts, and the page codes tried below depend on that.
class PageGotoTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick is missing";
        std::filesystem::create_directories(dir_);
        doc_ = Open(FivePages(dir_));
        ASSERT_NE(doc_, nullptr);
        docwin_ = NewWindow(doc_);
        ASSERT_NE(docwin_, nullptr);
        window_ = WindowOf(docwin_);
        ClientSize(window_, 400, 300);
        win::PumpMessages();
    }
    void TearDown() override {
        // Returns the setting that the unloading test raises to 2; the pointer may be null if the
        // set-up was skipped.
        if (system_) system_->unloadMax = 0;
        ViewWindowTest::TearDown();
    }
    int32_t Number(OBJ_Object* page) const { return int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)); }
    // Counts the journal entries that start with "beep"; rfind with position 0 looks at the start
    // of the text alone. The total runs from the last Clear(), so later checks in a test expect a
    // growing number.
    size_t Beeps() const {
        size_t n = 0;
        for (const auto& e : os::journal::Of("window")) n += e.text.rfind("beep", 0) == 0;
        return n;
    }
    OBJ_Object* doc_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
    VXHANDLE window_ = 0;
};

TEST_F(PageGotoTest, GoToCodesReachTheirPagesAndTheirPixels) {
    ASSERT_EQ(Number(PageOf(docwin_)), 1);
    struct Case {
        int32_t code, page;
    } cases[] = {{-3, 2}, {-4, 5}, {-2, 4}, {-1, 1}, {3, 3}, {3, 3}};
    // The steps build on one another: -3 goes on from page 1 to 2, -4 to the last page 5, -2 back
    // to 4, -1 to the first, and 3 to page 3. The repeated 3 shows that going to the current page
    // still returns it.
    for (const Case& c : cases) {
        OBJ_Object* p = CSL_PageGoto(docwin_, c.code);
        ASSERT_NE(p, nullptr) << c.code;
        win::PumpMessages();
        EXPECT_EQ(Number(p), c.page) << c.code;
        EXPECT_EQ(PageOf(docwin_), p);
        EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 400, 300)) << c.code;
    }
    os::journal::Clear();
    // Codes 0 and -5 are refused silently, but page 6 of five is refused with a beep. Going on
    // from the last page beeps as well, which makes two, and leaves page 5 on view.
    EXPECT_EQ(CSL_PageGoto(docwin_, 0), nullptr);
    EXPECT_EQ(CSL_PageGoto(docwin_, -5), nullptr);
    EXPECT_EQ(Beeps(), 0u);
    EXPECT_EQ(CSL_PageGoto(docwin_, 6), nullptr);
    EXPECT_EQ(Beeps(), 1u);
    ASSERT_NE(CSL_PageGoto(docwin_, -4), nullptr);
    EXPECT_EQ(CSL_PageGoto(docwin_, -3), nullptr) << "past the last page";
    EXPECT_EQ(Beeps(), 2u);
    EXPECT_EQ(Number(PageOf(docwin_)), 5);
    EXPECT_EQ(CSL_PageGoto(nullptr, 1), nullptr);

    // The way to the last page, which loads every page, shows the wait cursor and gives the
    // cursor back.
    ASSERT_NE(CSL_PageGotoNoRefresh(docwin_, -1), nullptr);
    // Taken after returning to page 1, so that the jump to the end has pages to pass, and before
    // the journal is cleared, so that the two entries expected are the wait cursor and its
    // undoing.
    const os::Handle before = os::resource::GetCursor();
    os::journal::Clear();
    ASSERT_NE(CSL_PageGotoNoRefresh(docwin_, -4), nullptr);
    const auto cursors = os::journal::Of("cursor");
    ASSERT_EQ(cursors.size(), 2u);
    os::resource::Info wait;
    // The journal entry's text is the cursor handle as a decimal number. It is resolved to its
    // resource id to recognise the wait cursor.
    ASSERT_TRUE(os::resource::Describe(os::Handle(std::stoull(cursors[0].text)), &wait));
    EXPECT_EQ(wait.id, os::resource::IDC_WAIT);
    EXPECT_EQ(os::resource::GetCursor(), before);
}

TEST_F(PageGotoTest, UnloadMaxUnloadsThePageShownLongestAgo) {
    system_->unloadMax = 2;
    OBJ_Object* first = PageOf(docwin_);
    for (int32_t n : {2, 3}) {
        // Moves the clock on before each change of page, so the pages get different display times
        // and the oldest is well defined. With a limit of 2, showing page 3 after 1 and 2 pushes
        // out page 1.
        os::clock::Advance(2000);
        ASSERT_NE(CSL_PageGoto(docwin_, n), nullptr);
        win::PumpMessages();
    }
    EXPECT_EQ(ISL_GetProperty(first, DOC_PROP_FIRST_DISPLAY), 0) << "page 1 was unloaded";
    // The unloaded page is still a valid object in the document: page 2 is reached through it.
    OBJ_Object* second = reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_NEXT_PAGE, 0, 0));
    EXPECT_NE(ISL_GetProperty(second, DOC_PROP_FIRST_DISPLAY), 0);
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 400, 300));
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(PageGotoTest, ImportingMissingAndBrokenFilesInsertsNothing) {
    OBJ_Object* first = PageOf(docwin_);
    const int32_t pages = int32_t(DOC_Get(first, DOC_GET_PAGE_COUNT, 0, 0));
    const std::string broken = dir_ + "/broken.tif";
    {
        // The five-page file cut inside its first directory.
        std::ifstream in(dir_ + "/five.tif", std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::ofstream f(broken, std::ios::binary);
        // Twelve bytes are the 8-byte TIFF header and 4 more. The enclosing block closes both
        // streams, so the file is written out before it is imported.
        f << bytes.substr(0, 12);
    }
    const std::string missing = dir_ + "/missing.tif";
    for (const std::string& name : {missing, broken}) {
        const char* names[] = {name.c_str(), nullptr};
        // Starts as a non-null dummy, so finding nullptr afterwards proves that the failed call
        // wrote to it.
        OBJ_Object* out = reinterpret_cast<OBJ_Object*>(1);
        EXPECT_EQ(CSL_PageImport(first, nullptr, first, names, 0, &out), -7201) << name;
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(CSL_PageImports(first, nullptr, first, names, 0, &out), -7201) << name;
    }
    const char* none[] = {nullptr};
    OBJ_Object* out = nullptr;
    EXPECT_EQ(CSL_PageImport(first, nullptr, first, none, 0, &out), -7201);
    EXPECT_EQ(CSL_PageImport(first, nullptr, first, nullptr, 0, &out), -7201);
    EXPECT_EQ(CSL_PageImports(first, nullptr, first, none, 0, nullptr), -1);
    // One count covers all the refused calls above: none may leave a page behind.
    EXPECT_EQ(DOC_Get(first, DOC_GET_PAGE_COUNT, 0, 0), pages);
    // A good file goes in after the position.
    const std::string good = FaxPage(dir_, "good");
    const char* names[] = {good.c_str(), nullptr};
    EXPECT_EQ(CSL_PageImport(first, nullptr, first, names, 0, &out), 0);
    EXPECT_NE(out, nullptr);
    EXPECT_GT(DOC_Get(first, DOC_GET_PAGE_COUNT, 0, 0), pages);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(PageGotoTest, NewPageGetsAUniqueFileBesideItsReference) {
    OBJ_Object* first = PageOf(docwin_);
    const int32_t pages = int32_t(DOC_Get(first, DOC_GET_PAGE_COUNT, 0, 0));
    OBJ_Object* a = CSL_PageNew(first, nullptr, first);
    OBJ_Object* b = CSL_PageNew(first, nullptr, first);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both calls name the same position, and still two separate pages must be added.
    EXPECT_EQ(DOC_Get(first, DOC_GET_PAGE_COUNT, 0, 0), pages + 2);
    char na[1100] = {}, nb[1100] = {};
    FLR_GetFullFilename(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(a, DOC_PROP_SOURCE)), na);
    FLR_GetFullFilename(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(b, DOC_PROP_SOURCE)), nb);
    EXPECT_STRNE(na, nb);
    EXPECT_TRUE(std::filesystem::exists(na)) << na;
    const std::string base = std::filesystem::path(na).filename().string();
    EXPECT_GE(base.size(), 8u);
    // The name has to begin with eight lower-case hexadecimal digits: "0a1b2c3d.tif" would pass,
    // "page0001.tif" would not.
    EXPECT_EQ(base.substr(0, 8).find_first_not_of("0123456789abcdef"), std::string::npos) << base;
    EXPECT_EQ(std::filesystem::path(na).parent_path(), std::filesystem::path(dir_));
    EXPECT_EQ(CSL_PageNew(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CSL_PageNew(first, first, nullptr), nullptr) << "a page is no parent";
}

TEST_F(PageGotoTest, NewSectionIsADocumentWhoseNewFileIsItsSourceAndTarget) {
    OBJ_Object* first = PageOf(docwin_);
    OBJ_Object* parent = OBJ_GetParentTrace(first, VX_HERE);
    ASSERT_NE(parent, nullptr);
    const int32_t children = DOC_CountUndeletedChildren(parent);
    // With no parent given, the section goes under the parent of the reference page, as the parent
    // check below confirms.
    OBJ_Object* section = CSL_SectionNew(first, nullptr, first);
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(section, VX_HERE), OBJ_TYPE_DOCUMENT);
    EXPECT_EQ(OBJ_GetParentTrace(section, VX_HERE), parent);
    EXPECT_EQ(DOC_CountUndeletedChildren(parent), children + 1);
    auto* source = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(section, DOC_PROP_SOURCE));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(ISL_GetProperty(section, DOC_PROP_TARGET), VXLPARAM(source));
    EXPECT_GE(OBJ_GetReferenceTrace(source, VX_HERE), 2) << "one reference for each property";
    char name[1100] = {}, pageName[1100] = {};
    FLR_GetFullFilename(source, name);
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_EQ(std::filesystem::path(name).parent_path(), std::filesystem::path(dir_));
    // A second one gets a file of its own, and so does a page beside them.
    OBJ_Object* other = CSL_SectionNew(first, parent, section);
    ASSERT_NE(other, nullptr);
    OBJ_Object* page = CSL_PageNew(first, nullptr, first);
    ASSERT_NE(page, nullptr);
    char otherName[1100] = {};
    FLR_GetFullFilename(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(other, DOC_PROP_SOURCE)), otherName);
    FLR_GetFullFilename(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_SOURCE)), pageName);
    EXPECT_STRNE(name, otherName);
    EXPECT_STRNE(name, pageName);
    // Refused: no reference, a reference that is not a page, a page as parent.
    EXPECT_EQ(CSL_SectionNew(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(CSL_SectionNew(parent, nullptr, nullptr), nullptr);
    EXPECT_EQ(CSL_SectionNew(first, first, nullptr), nullptr);
    // Three children were added: two sections and one page. The refused calls must not have added
    // another.
    EXPECT_EQ(DOC_CountUndeletedChildren(parent), children + 3);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

intptr_t NoteProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

// GetWindowRect answers in screen coordinates, so the corner is converted to the parent's client
// coordinates, the ones in which the children were created.
win::Point ChildAt(VXHANDLE parent, VXHANDLE child) {
    win::Rect r{};
    win::GetWindowRect(child, &r);
    win::Point p{r.left, r.top};
    win::ScreenToClient(parent, &p);
    return p;
}

TEST_F(ScrollTest, ChildrenOnAPointOfThePageFollowItWhenTheScaleChanges) {
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page_, VX_HERE);
    // Asked for again at each use, so that the expected position is worked out with the map as it
    // stands after the scale change.
    auto map = [&] { return reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin_, layer, DOC_VIEW_MAP)); };
    ASSERT_NE(map(), nullptr);
    win::RegisterClass("VxTestNote", NoteProc);
    const VXHANDLE note = win::CreateWindowEx(0, "VxTestNote", "", win::WS_CHILD | win::WS_VISIBLE, 100, 50, 20, 20,
                                              window_, 7, 0, nullptr);
    const VXHANDLE plain = win::CreateWindowEx(0, "VxTestNote", "", win::WS_CHILD | win::WS_VISIBLE, 10, 10, 20, 20,
                                               window_, 8, 0, nullptr);
    ASSERT_NE(note, 0u);
    // The child's own corner, 100,50, is turned into a point of the page. Converting that point
    // back with the later map gives the place where the child should be.
    MPL_Point disp{100, 50}, xwork{};
    MPL_PT_DISPtoXWORK(&disp, &xwork, map());
    vx::views::SetCarriedPoint(note, xwork);
    VIW_ChangeScale(docwin_, 0, Scale() * 2, nullptr);
    win::PumpMessages();
    MPL_Point want{};
    MPL_PT_XWORKtoDISP(&xwork, &want, map());
    // If the point did not move, a child that was simply left alone would pass the checks below.
    ASSERT_FALSE(want.x == 100 && want.y == 50) << "the point moves on the screen";
    const win::Point at = ChildAt(window_, note);
    EXPECT_NEAR(at.x, want.x, 1);
    EXPECT_NEAR(at.y, want.y, 1);
    EXPECT_EQ(ChildAt(window_, plain).x, 10) << "a child without a point stays";
    EXPECT_EQ(ChildAt(window_, plain).y, 10);

    // The far ends of extended work units at the highest scale land on the ends of the window's
    // coordinates; a window that is gone leaves the table.
    vx::views::SetCarriedPoint(note, MPL_Point{INT32_MAX, INT32_MIN});
    VIW_ChangeScale(docwin_, 0, 1e4, nullptr);
    win::DestroyWindow(note);
    VIW_ChangeScale(docwin_, 0, 1, nullptr);
    // The note was the one child with a carried point, so once it is destroyed and the scale has
    // changed again the table must be empty.
    EXPECT_TRUE(vx::views::WindowState().carried.empty());
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(ScrollTest, PanDragScrollsWithTheHandCursorsAndGivesTheCursorBack) {
    // At one to one the page is larger than the window, so the drag has somewhere to go.
    OneToOne();
    auto* d = vx::views::Docwin(docwin_);
    ASSERT_NE(d, nullptr);
    // A cursor as the resource it was made from.
    auto id = [](os::Handle c) {
        os::resource::Info i;
        return c && os::resource::Describe(c, &i) ? i.id : 0u;
    };
    const uint32_t hold = id(RES_LoadCursor(128)), open = id(RES_LoadCursor(129));
    ASSERT_NE(hold, 0u);
    ASSERT_NE(open, 0u);
    // The id helper gives 0 for a cursor that cannot be described. Two distinct non-zero ids are
    // needed for the later checks to tell the closed state from the open one.
    ASSERT_NE(hold, open);
    viw_DynamicPanStart(&d->gui, docwin_, 300, 300);
    EXPECT_EQ(d->modeBits, 0x1000u);
    EXPECT_EQ(d->cursorId, 128);
    EXPECT_EQ(id(os::resource::GetCursor()), hold);
    win::Rect clip{};
    bool clipped = false;
    win::GetClipCursor(&clip, &clipped);
    EXPECT_TRUE(clipped) << "the cursor stays in the window while panning";
    // Drags 40 pixels up from the starting point at 300,300.
    viw_DynamicPanMove(docwin_, 300, 260);
    win::PumpMessages();
    EXPECT_EQ(WindowPixels(window_), Rendered(docwin_, 800, 600)) << "the drag scrolled the page";
    viw_DynamicPanEnd(docwin_);
    win::PumpMessages();
    EXPECT_EQ(d->modeBits, 0u);
    EXPECT_EQ(d->cursorId, 129);
    EXPECT_EQ(id(os::resource::GetCursor()), open);
    // Ending the pan must release the clip as well as clear the mode bits; otherwise the cursor
    // would stay confined to the window.
    win::GetClipCursor(&clip, &clipped);
    EXPECT_FALSE(clipped);
    EXPECT_EQ(d->cursorTracking, 1);
}

} // namespace
} // namespace viwtest
