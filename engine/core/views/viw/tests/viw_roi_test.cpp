// The region-of-interest state: the region file beside a thumbnail page, the captions and
// the thumbnail's click throttle on the virtual clock.
#include "viw_fixture.h"

#include "os/clock.h"
#include "views/viw/viw_roi.h"
#include "views/viw/viw_internal.h"

#include <algorithm>

namespace viwtest {
namespace {

using namespace vx::views;

// Each row feeds one folder to RoiRegionFolder and checks both the returned flag and, for a match,
// the rewritten path. Matches keep everything around the replaced word: "/d/SCAN/thumbnail/sub"
// becomes "/d/SCAN/complete_bitmap/sub". The "scan" part matches in upper, mixed or lower case,
// after a slash, a backslash or a drive colon, or at the very start.
TEST(RoiRegionFolder, FindsTheCompleteBitmapBesideAThumbnailDirectory) {
    struct Case {
        const char* folder;
        const char* region;  // nullptr: nothing found
    };
    const Case cases[] = {
        {"/d/SCAN/thumbnail", "/d/SCAN/complete_bitmap"},
        {"/d/SCAN/thumbnail/sub", "/d/SCAN/complete_bitmap/sub"},
        {"C:\\jobs\\Scan\\thumbnail\\a", "C:\\jobs\\Scan\\complete_bitmap\\a"},
        {"C:scan/thumbnail", "C:scan/complete_bitmap"},
        {"scan/thumbnail", "scan/complete_bitmap"},
        {"scan\\thumbnails", "scan\\complete_bitmaps"},
        {"/d/scan/Thumbnail", nullptr},        // the case of "thumbnail" counts
        {"/d/scan/scan/thumbnail", nullptr},   // the first "scan" spends the separator
        {"/d/myscan/thumbnail", nullptr},      // "scan" must start a directory
        {"/d/scans/thumbnail", nullptr},
        {"/d/scan:thumbnail", nullptr},
        {"/d/scan/thumbnai", nullptr},
        {"/d/scan", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        // The preset text makes a call that reports a match without writing its output fail the
        // comparison below.
        std::string out = "unchanged";
        EXPECT_EQ(RoiRegionFolder(c.folder, &out), c.region != nullptr) << c.folder;
        if (c.region) EXPECT_EQ(out, c.region) << c.folder;
    }
}

TEST(RoiCaption, IsThePrefixAndTheBaseNameCutToTheBuffer) {
    // The last extension is cut and nothing before it, so "a.b.tif" keeps "a.b", and a dot that
    // starts the name doesn't count as an extension.
    EXPECT_EQ(RoiCaption("Detail", "x.tif"), "Detail x");
    EXPECT_EQ(RoiCaption("Detail", "a.b.tif"), "Detail a.b");
    EXPECT_EQ(RoiCaption("Detail", ".profile"), "Detail .profile");
    EXPECT_EQ(RoiCaption("Detail", "noext"), "Detail noext");
    // The result stops one short of kRoiCaptionSize, which leaves room for the terminating zero.
    EXPECT_EQ(RoiCaption("", std::string(2000, 'n') + ".tif").size(), kRoiCaptionSize - 1);

    const std::string longText(2000, 'c');
    roi_SetThumbnailCaption(longText.c_str());
    EXPECT_EQ(strlen(roi_GetThumbnailCaption()), kRoiCaptionSize - 1);
    roi_SetDetailCaption(longText.c_str());
    EXPECT_EQ(strlen(roi_GetDetailCaption()), kRoiCaptionSize - 1);
    // A null text clears the caption to an empty string, and the getters still return a readable
    // pointer afterwards.
    roi_SetThumbnailCaption(nullptr);
    roi_SetDetailCaption(nullptr);
    EXPECT_STREQ(roi_GetThumbnailCaption(), "");
    EXPECT_STREQ(roi_GetDetailCaption(), "");
}

// The region-of-interest state lives outside the fixture and would carry over into the next test,
// so it is reset here, before the base fixture takes its own things down.
class RoiTest : public ViewWindowTest {
protected:
    void TearDown() override {
        roi_Reset();
        ViewWindowTest::TearDown();
    }
};

TEST_F(RoiTest, FindsTheRegionFileOfAThumbnailPageWhenItExists) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    namespace fs = std::filesystem;
    const fs::path thumbs = fs::path(dir_) / "SCAN" / "thumbnail";
    const fs::path full = fs::path(dir_) / "SCAN" / "complete_bitmap";
    // Both directories exist from the start, so the first lookup fails for want of the file and
    // not of its folder.
    fs::create_directories(thumbs);
    fs::create_directories(full);
    const std::string tif = FaxPage(thumbs.string(), "x");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);

    EXPECT_EQ(roi_FindRegionFile(docwin), -1) << "no complete_bitmap/x.tif yet";
    EXPECT_EQ(roi_GetRegionFile(), nullptr);
    // The failed lookup has still set the detail caption. Its prefix is left open and the tail
    // alone is compared; the size check comes first because size() - 2 would wrap on a shorter
    // string and make substr throw.
    const std::string caption = roi_GetDetailCaption();
    ASSERT_GE(caption.size(), 2u);
    EXPECT_EQ(caption.substr(caption.size() - 2), " x");

    // The same docwin is looked up again once the file is there, so a lookup must test the disk on
    // each call and not remember the earlier miss.
    fs::copy_file(tif, full / "x.tif");
    ASSERT_EQ(roi_FindRegionFile(docwin), 0);
    OBJ_Object* region = roi_GetRegionFile();
    ASSERT_NE(region, nullptr);
    char folder[FLR_FOLDER_SIZE] = {}, name[FLR_NAME_SIZE] = {};
    EXPECT_EQ(std::string(FLR_GetPath(region, folder)), full.string());
    EXPECT_STREQ(FLR_GetBaseFilename(region, name), "x.tif");
    EXPECT_EQ(FLR_GetVRefNum(region), 0);

    EXPECT_EQ(roi_FindRegionFile(nullptr), -1);
    EXPECT_EQ(roi_GetRegionFile(), nullptr) << "a failed lookup forgets the earlier file";
}

// Stands in for the thumbnail window: a press is handled unless the throttle runs.
std::vector<std::pair<uint32_t, intptr_t>> g_handled;
// A press that finds the timer idle is logged with its time and position and starts the timer. A
// press during the timer is armed with its two parameters, and the tick sends it back through this
// procedure. The timer has to count as stopped by then, or the resent press would be armed again
// instead of logged.
intptr_t ThrottledProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) {
    if (m == win::WM_LBUTTONDOWN) {
        if (roi_ClickTimerRunning()) {
            roi_ArmClick(wp, lp);
        } else {
            g_handled.emplace_back(os::clock::GetTickCount(), lp);
            roi_StartClickTimer(VXHANDLE(w));
        }
        return 0;
    }
    if (m == win::WM_TIMER && wp == kRoiClickTimer) {
        roi_ClickTimerTick(VXHANDLE(w));
        return 0;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

TEST_F(RoiTest, ASecondPressWithinTheThrottleWaitsForTheTick) {
    // The log is a global that the window procedure appends to, so it starts empty here for the
    // counts below to hold.
    g_handled.clear();
    win::RegisterClass("VxRoiThrottle", ThrottledProc);
    const win::HWND w = win::CreateWindow("VxRoiThrottle", "t", 0, 0, win::Rect{0, 0, 100, 100}, true);
    const uint32_t start = os::clock::GetTickCount();
    // SendMessage runs the procedure before it returns, so this press is logged at the start time
    // and the timer runs from there.
    win::SendMessage(w, win::WM_LBUTTONDOWN, 1, 0x00050005);
    os::clock::Advance(40);
    win::SendMessage(w, win::WM_LBUTTONDOWN, 1, 0x00070007);
    win::PumpMessages();
    ASSERT_EQ(g_handled.size(), 1u) << "the second press waits";
    EXPECT_EQ(g_handled[0].second, 0x00050005);
    EXPECT_EQ(roi_ClickTimerRunning(), 1);

    // 40 + 60 ms brings the virtual clock to 100 ms after the first press, when the timer is due;
    // pumping then delivers the WM_TIMER that releases the armed press.
    os::clock::Advance(60);
    win::PumpMessages();
    ASSERT_EQ(g_handled.size(), 2u);
    EXPECT_EQ(g_handled[1].first - start, 100u) << "handled at the tick";
    EXPECT_EQ(g_handled[1].second, 0x00070007);

    // The resent press restarted the throttle; a tick with nothing armed only stops it.
    EXPECT_EQ(roi_ClickTimerRunning(), 1);
    os::clock::Advance(100);
    win::PumpMessages();
    EXPECT_EQ(g_handled.size(), 2u);
    EXPECT_EQ(roi_ClickTimerRunning(), 0);
    win::DestroyWindow(w);
}

// The black pixels' bounding box, or an empty one.
win::Rect InkBox(const Pixels& p) {
    // The box starts inside out, so a picture without black pixels returns left = p.w and right =
    // -1, and callers test left <= right. The edges are inclusive: ink from x = 10 to 73 is 73 -
    // 10 + 1 = 64 wide.
    win::Rect b{p.w, p.h, -1, -1};
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++)
            if (p.At(x, y) == 0) {
                b.left = std::min(b.left, x), b.top = std::min(b.top, y);
                b.right = std::max(b.right, x), b.bottom = std::max(b.bottom, y);
            }
    return b;
}

class RoiWindowTest : public RoiTest {
protected:
    // A full page with a 64 x 64 square at (1200, 700) in SCAN/complete_bitmap and its
    // eighth-size thumbnail in SCAN/thumbnail, shown in a thumbnail window.
    void SetUp() override {
        RoiTest::SetUp();
        // A fatal assertion in the base SetUp leaves that function alone, so it has to be checked
        // for here. Without the converter the set-up also stops early with thumb_ at 0, and each
        // test skips itself before using it.
        if (HasFatalFailure() || !HaveConvert()) return;
        namespace fs = std::filesystem;
        const fs::path thumbs = fs::path(dir_) / "scan" / "thumbnail", full = fs::path(dir_) / "scan" / "complete_bitmap";
        fs::create_directories(thumbs);
        fs::create_directories(full);
        const std::string big = (full / "x.tif").string();
        // The rectangle's corners are inclusive, so 1200 to 1263 and 700 to 763 make 64 pixels
        // each way.
        rastertest::Run({"convert", "-size", "1728x2200", "xc:white", "-fill", "black", "-draw", "rectangle 1200,700 1263,763",
                         "-monochrome", "-density", "200", "-compress", "Group4", big});
        // An eighth of 1728 x 2200 is 216 x 275, with the square 8 pixels wide from x = 150. Its
        // top falls at 700 / 8 = 87.5, between two rows, so a click on the thumbnail can't hit the
        // centre to the exact full-size pixel. The density drops from 200 to 25 in step, which
        // keeps the page's physical size.
        rastertest::Run({"convert", big, "-scale", "12.5%", "-monochrome", "-density", "25", "-compress", "Group4",
                         (thumbs / "x.tif").string()});
        OBJ_Object* doc = Open((thumbs / "x.tif").string());
        ASSERT_NE(doc, nullptr);
        // Both window classes must be registered before use: the thumbnail's for the creation
        // below, the detail's for the window that a click opens.
        ASSERT_EQ(VIW_RoiRegisterTbnlWnd(0), 1);
        ASSERT_EQ(VIW_RoiRegisterDtlWnd(0), 1);
        OBJ_AddReferenceTrace(doc, VX_HERE);
        win::MdiCreateStruct mcs;
        mcs.className = VIW_ROI_THUMBNAIL_CLASS;
        mcs.style = win::WS_HSCROLL | win::WS_VSCROLL;
        mcs.lParam = intptr_t(doc);
        thumb_ = VXHANDLE(win::SendMessage(client_, win::WM_MDICREATE, 0, intptr_t(&mcs)));
        ASSERT_NE(thumb_, 0u);
        ClientSize(thumb_, 500, 400);
        win::PumpMessages();
    }
    VXHANDLE thumb_ = 0;
};

TEST_F(RoiWindowTest, AThumbnailClickOpensTheDetailCentredThereOneToOne) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    ASSERT_EQ(roi_GetThumbnailWindow(), thumb_);
    // The region file is already known before any click, so opening the thumbnail window has done
    // the lookup.
    ASSERT_NE(roi_GetRegionFile(), nullptr);
    const std::string tc = win::GetWindowText(win::HWND(thumb_));
    EXPECT_EQ(tc, roi_GetThumbnailCaption());
    EXPECT_EQ(tc.substr(tc.size() - 2), " x");

    // Click the square's centre where the thumbnail shows it: the detail shows the square
    // one to one (64 pixels) at its centre, within a thumbnail pixel (8 full ones).
    const win::Rect t = InkBox(WindowPixels(thumb_));
    ASSERT_LE(t.left, t.right) << "the thumbnail shows the square";
    const int32_t cx = (t.left + t.right) / 2, cy = (t.top + t.bottom) / 2;
    // The position is packed with y in the high word and x in the low one. The message is posted,
    // so it runs in the pump that follows.
    win::PostMessage(win::HWND(thumb_), win::WM_LBUTTONDOWN, win::MK_LBUTTON, (cy << 16) | cx);
    win::PumpMessages();
    const VXHANDLE detail = roi_GetDetailWindow();
    ASSERT_NE(detail, 0u);
    OBJ_Object* docwin = DocwinOfWindow(detail);
    ASSERT_NE(docwin, nullptr);
    EXPECT_EQ(win::GetWindowText(win::HWND(detail)), roi_GetDetailCaption());
    EXPECT_EQ(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_SCALE_MODE), 0) << "one to one";

    // Invalidating the whole client area forces a full repaint, so the pixels read next can be
    // compared with a fresh rendering of the same size.
    win::InvalidateRect(win::HWND(detail), nullptr, false);
    win::PumpMessages();
    const Pixels shown = WindowPixels(detail);
    EXPECT_TRUE(shown == Rendered(docwin, shown.w, shown.h)) << "the renderer's picture of that area";
    const win::Rect d = InkBox(shown);
    EXPECT_EQ(d.right - d.left + 1, 64);
    EXPECT_EQ(d.bottom - d.top + 1, 64);
    EXPECT_NEAR((d.left + d.right) / 2.0, shown.w / 2.0, 8.0);
    EXPECT_NEAR((d.top + d.bottom) / 2.0, shown.h / 2.0, 8.0);

    // Once the throttle lets it through, a click 20 pixels right of the square (where the
    // tiled thumbnail now shows it) re-centres the same window on that point.
    os::clock::Advance(kRoiClickPeriodMs);
    win::InvalidateRect(win::HWND(thumb_), nullptr, false);
    win::PumpMessages();
    const win::Rect t2 = InkBox(WindowPixels(thumb_));
    ASSERT_LE(t2.left, t2.right);
    // The square is 64 full-size pixels wide, so its shown width gives the scale: shown 16 wide,
    // one thumbnail pixel stands for 64 / 16 = 4 full ones.
    const double fullPerShown = 64.0 / (t2.right - t2.left + 1);
    win::PostMessage(win::HWND(thumb_), win::WM_LBUTTONDOWN, win::MK_LBUTTON,
                     (((t2.top + t2.bottom) / 2) << 16) | ((t2.left + t2.right) / 2 + 20));
    win::PumpMessages();
    EXPECT_EQ(roi_GetDetailWindow(), detail);
    EXPECT_EQ(DocwinOfWindow(detail), docwin);
    win::InvalidateRect(win::HWND(detail), nullptr, false);
    win::PumpMessages();
    const Pixels moved = WindowPixels(detail);
    EXPECT_TRUE(moved == Rendered(docwin, moved.w, moved.h));
    const win::Rect m = InkBox(moved);
    // Centring on a point to the right of the square moves the square left by that distance. At 4
    // full pixels per shown one, 20 pixels become 80, with 8 allowed for rounding. The width check
    // that follows makes sure that the square isn't clipped at the window's edge, which would
    // shift its measured centre.
    EXPECT_NEAR((m.left + m.right) / 2.0, (d.left + d.right) / 2.0 - 20 * fullPerShown, 2 * fullPerShown);
    EXPECT_EQ(m.right - m.left + 1, 64);

    // The detail window swallows clicks; closing the thumbnail closes it and clears the state.
    win::SendMessage(win::HWND(thumb_), win::WM_CLOSE, 0, 0);
    win::PumpMessages();
    EXPECT_EQ(roi_GetThumbnailWindow(), 0u);
    EXPECT_EQ(roi_GetDetailWindow(), 0u);
    EXPECT_EQ(roi_GetRegionFile(), nullptr);
    EXPECT_STREQ(roi_GetDetailCaption(), "");
}

TEST_F(RoiWindowTest, AClickWithoutARegionFileShowsTheErrorAndOpensNothing) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    // The file goes after SetUp has opened the thumbnail, so the click has to look for it again
    // and can't rely on what was found at opening.
    std::filesystem::remove(std::filesystem::path(dir_) / "scan" / "complete_bitmap" / "x.tif");
    // The count is taken just before the click, so whatever set-up has shown doesn't matter and
    // the click must add exactly one.
    const int before = Shown();
    win::PostMessage(win::HWND(thumb_), win::WM_LBUTTONDOWN, win::MK_LBUTTON, (50 << 16) | 50);
    win::PumpMessages();
    EXPECT_EQ(roi_GetDetailWindow(), 0u);
    EXPECT_EQ(roi_GetRegionFile(), nullptr);
    EXPECT_EQ(Shown(), before + 1);
}

} // namespace
} // namespace viwtest
