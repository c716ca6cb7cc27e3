// The region-of-interest state: the region file beside a thumbnail page, the captions and
// the thumbnail's click throttle on the virtual clock.
#include "viw_fixture.h"

#include "os/clock.h"
#include "views/viw_roi.h"

namespace viwtest {
namespace {

using namespace vx::views;

// The folder needs a directory named "scan", in any case, directly followed by one that begins
// with "thumbnail". Only that word is replaced: what comes before and after is kept, down to the
// separators and the "s" of "thumbnails".
TEST(RoiRegionFolder, FindsTheCompleteBitmapBesideAThumbnailDirectory) {
    struct Case {
        const char* folder;
        const char* region;  // nullptr: nothing found
    };
    // A directory may start at the beginning of the text, after a slash or backslash, or after a
    // drive's colon; but a colon does not separate "scan" from "thumbnail".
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
        std::string out = "unchanged";
        EXPECT_EQ(RoiRegionFolder(c.folder, &out), c.region != nullptr) << c.folder;
        // Guarded because region is null in the cases that find nothing, and a string must not be
        // compared with a null pointer.
        if (c.region) EXPECT_EQ(out, c.region) << c.folder;
    }
}

// Only the last extension is dropped, so "a.b.tif" leaves "a.b", and a dot at the very start does
// not begin an extension. Long text is cut to kRoiCaptionSize - 1 characters, which leaves room
// for the terminating zero.
TEST(RoiCaption, IsThePrefixAndTheBaseNameCutToTheBuffer) {
    EXPECT_EQ(RoiCaption("Detail", "x.tif"), "Detail x");
    EXPECT_EQ(RoiCaption("Detail", "a.b.tif"), "Detail a.b");
    EXPECT_EQ(RoiCaption("Detail", ".profile"), "Detail .profile");
    EXPECT_EQ(RoiCaption("Detail", "noext"), "Detail noext");
    EXPECT_EQ(RoiCaption("", std::string(2000, 'n') + ".tif").size(), kRoiCaptionSize - 1);

    const std::string longText(2000, 'c');
    roi_SetThumbnailCaption(longText.c_str());
    EXPECT_EQ(strlen(roi_GetThumbnailCaption()), kRoiCaptionSize - 1);
    roi_SetDetailCaption(longText.c_str());
    EXPECT_EQ(strlen(roi_GetDetailCaption()), kRoiCaptionSize - 1);
    // Null empties the caption; the long text set above must not survive it.
    roi_SetThumbnailCaption(nullptr);
    roi_SetDetailCaption(nullptr);
    EXPECT_STREQ(roi_GetThumbnailCaption(), "");
    EXPECT_STREQ(roi_GetDetailCaption(), "");
}

class RoiTest : public ViewWindowTest {
protected:
    // The region state is global and would carry over into the next test, so it is reset, and
    // before the base fixture takes its own things down.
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
    fs::create_directories(thumbs);
    fs::create_directories(full);
    const std::string tif = FaxPage(thumbs.string(), "x");
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);

    // The folder maps to complete_bitmap, but the lookup also wants a file with the page's own
    // name there.
    EXPECT_EQ(roi_FindRegionFile(docwin), -1) << "no complete_bitmap/x.tif yet";
    EXPECT_EQ(roi_GetRegionFile(), nullptr);
    const std::string caption = roi_GetDetailCaption();
    ASSERT_GE(caption.size(), 2u);
    // The detail caption is set even though the lookup failed. Only its end is compared, the space
    // and the base name of x.tif, so the prefix is left open.
    EXPECT_EQ(caption.substr(caption.size() - 2), " x");

    fs::copy_file(tif, full / "x.tif");
    ASSERT_EQ(roi_FindRegionFile(docwin), 0);
    OBJ_Object* region = roi_GetRegionFile();
    ASSERT_NE(region, nullptr);
    char folder[FLR_FOLDER_SIZE] = {}, name[FLR_NAME_SIZE] = {};
    EXPECT_EQ(std::string(FLR_GetPath(region, folder)), full.string());
    EXPECT_STREQ(FLR_GetBaseFilename(region, name), "x.tif");
    EXPECT_EQ(FLR_GetVRefNum(region), 0);

    // Run while a region file is still held from the lookup above, so the null result below shows
    // that it was dropped.
    EXPECT_EQ(roi_FindRegionFile(nullptr), -1);
    EXPECT_EQ(roi_GetRegionFile(), nullptr) << "a failed lookup forgets the earlier file";
}

// Stands in for the thumbnail window: a press is handled unless the throttle runs.
std::vector<std::pair<uint32_t, intptr_t>> g_handled;
// A press while the timer is idle is noted with its time and starts the timer; a press while it
// runs is only armed. The tick resends an armed press to this same procedure, so the timer must
// count as stopped by then, or the press would be armed again and never handled.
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
    // Other timers fall through to the default procedure, so only the throttle's own timer can
    // release a press.
    if (m == win::WM_TIMER && wp == kRoiClickTimer) {
        roi_ClickTimerTick(VXHANDLE(w));
        return 0;
    }
    return win::DefWindowProc(w, m, wp, lp);
}

TEST_F(RoiTest, ASecondPressWithinTheThrottleWaitsForTheTick) {
    g_handled.clear();
    win::RegisterClass("VxRoiThrottle", ThrottledProc);
    const win::HWND w = win::CreateWindow("VxRoiThrottle", "t", 0, 0, win::Rect{0, 0, 100, 100}, true);
    const uint32_t start = os::clock::GetTickCount();
    // The two presses carry different points, (5, 5) and (7, 7), so the records show which one was
    // handled.
    win::SendMessage(w, win::WM_LBUTTONDOWN, 1, 0x00050005);
    os::clock::Advance(40);
    win::SendMessage(w, win::WM_LBUTTONDOWN, 1, 0x00070007);
    // The clock stands at 40, short of the period of 100, so pumping here delivers no tick.
    win::PumpMessages();
    ASSERT_EQ(g_handled.size(), 1u) << "the second press waits";
    EXPECT_EQ(g_handled[0].second, 0x00050005);
    EXPECT_EQ(roi_ClickTimerRunning(), 1);

    // 40 + 60 = 100 brings the clock exactly to the tick, which resends the armed press.
    os::clock::Advance(60);
    win::PumpMessages();
    ASSERT_EQ(g_handled.size(), 2u);
    EXPECT_EQ(g_handled[1].first - start, 100u) << "handled at the tick";
    EXPECT_EQ(g_handled[1].second, 0x00070007);

    // The resent press restarted the throttle; a tick with nothing armed only stops it.
    EXPECT_EQ(roi_ClickTimerRunning(), 1);
    // The second period runs from 100 to 200. No press was armed in it, so the count stays at 2
    // and the timer ends.
    os::clock::Advance(100);
    win::PumpMessages();
    EXPECT_EQ(g_handled.size(), 2u);
    EXPECT_EQ(roi_ClickTimerRunning(), 0);
    win::DestroyWindow(w);
}

} // namespace
} // namespace viwtest
