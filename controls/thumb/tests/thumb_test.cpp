// The thumbnail control over a real document window: the items, the frame on the current
// page's item on the window's surface, one rebuild for two quick resizes on the virtual
// clock, a click past page 1,024 going to that page, the settings read and written back,
// and the link with the view dropped at destruction.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ctl_test_engine.h"
#include "fake_view.h"
#include "os/bitmap.h"
#include "os/clock.h"
#include "os/folders.h"
#include "os/gdi.h"
#include "os/menu.h"
#include "os/window.h"
#include "thumb_control.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace {

using namespace os::com;
using namespace vx::thumb;
namespace win = os::window;

// GoogleTest takes ownership of the environment object, so nothing here deletes it, and the
// namespace-scope initializer registers it before any test runs.
const auto* const g_engine = ::testing::AddGlobalTestEnvironment(new vx::ctltest::EngineHeld("thumb"));

// Both the top-level frame and the child that holds the document window use this procedure. It
// hands every message to the default handling, so the host windows add no behaviour of their own.
intptr_t FrameProc(win::HWND w, uint32_t m, uintptr_t wp, intptr_t lp) { return win::DefWindowProc(w, m, wp, lp); }

class ThumbTest : public ::testing::Test {
protected:
    // Builds the whole scene in dependency order: host windows, document with its pages, document
    // window bound to page 1, then the control, activated and bound. An ASSERT here only leaves
    // this helper and not the test, which is why callers check HasFatalFailure straight after.
    void Open(int pages, const win::Rect& place) {
        win::RegisterClass("VxThumbFrame", FrameProc);
        frame_ = win::CreateWindow("VxThumbFrame", "frame", 0, 0, win::Rect{0, 0, 900, 700}, true);
        child_ = win::CreateWindowEx(0, "VxThumbFrame", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 400, 300, frame_,
                                     1, 0, nullptr);
        root_ = DOC_CreateNewDocument("thumbs");
        ASSERT_NE(root_, nullptr);
        for (int i = 0; i < pages; ++i) {
            OBJ_Object* page = DOC_CreateNewPage();
            ASSERT_NE(page, nullptr);
            ASSERT_EQ(OBJ_InsertObjectTrace(root_, nullptr, page, __FILE__, __LINE__), 0);
        }
        ASSERT_EQ(VIW_CreateDocwin(child_, &docwin_), 0);
        OBJ_AddReferenceTrace(root_, __FILE__, __LINE__);
        ASSERT_EQ(VIW_BindDocToDocwin(docwin_, PageAt(1)), 0);
        // The fake view hands the control an object id and not a pointer; the control turns that
        // id back into the document window each time it needs it.
        view_.docwinId = OBJ_GetObjectIDTrace(docwin_, __FILE__, __LINE__);
        ASSERT_EQ(CreateObject<Thumbnail>(nullptr, IID_IQuorelThumbnail, control_.put_void()), S_OK);
        // Activation goes through a second interface of the same object. It comes before the bind
        // so that BindToViewControl finds a window and links it, instead of opening its own of 150
        // by 150.
        Ptr<os::activex::IVxControl> site = control_.As<os::activex::IVxControl>(os::activex::IID_IVxControl);
        ASSERT_EQ(site->Activate(frame_, place), S_OK);
        window_ = site->Window();
        ASSERT_EQ(control_->BindToViewControl(&view_), S_OK);
    }
    // The control goes first, because its destructor still calls the view and the engine. The null
    // checks matter when Open stopped halfway, and the live count of 0 shows that no test left a
    // reference to a control behind. The wall clock comes back for tests that did not ask for the
    // virtual one.
    void TearDown() override {
        control_.reset();
        if (docwin_) OBJ_DestroyObjectTrace(docwin_, __FILE__, __LINE__);
        if (root_) OBJ_DestroyObjectTrace(root_, __FILE__, __LINE__);
        if (frame_) win::DestroyWindow(frame_);
        os::clock::UseWallClock();
        EXPECT_EQ(Thumbnail::live, 0);
    }
    // Page numbers count from 1. The lookup starts at the first object below the root, and a
    // document without pages gives null.
    OBJ_Object* PageAt(int number) const {
        OBJ_Object* first = reinterpret_cast<OBJ_Object*>(DOC_Get(root_, DOC_GET_FIRST_BELOW, 0, 0));
        return first ? reinterpret_cast<OBJ_Object*>(DOC_Get(first, DOC_GET_PAGE_AT, number, 0)) : nullptr;
    }
    // The cast back to the concrete class holds because CreateObject<Thumbnail> made the object.
    // After control_ is reset the result is null and must not be used.
    Thumbnail* Control() const { return static_cast<Thumbnail*>(static_cast<IQuorelThumbnail*>(control_.get())); }
    // Asks the document window itself which page it shows, so a check on it is independent of
    // Current(), the control's own zero-based notion.
    int16_t Shown() const {
        return int16_t(ISL_GetPageNumber(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docwin_, ISL_WINPROP_PAGE))));
    }
    // UpdateWindow paints at once instead of leaving it to the message loop, so the control's
    // Paint has run and updated its current item by the time this returns.
    void Repaint() {
        win::InvalidateRect(window_, nullptr, true);
        win::UpdateWindow(window_);
    }
    // The mask leaves the three colour bytes, so white compares equal to 0xFFFFFF whatever the top
    // byte holds.
    os::gdi::COLORREF Pixel(int32_t x, int32_t y) {
        os::Handle dc = os::bitmap::GetDC(window_);
        const os::gdi::COLORREF c = os::gdi::GetPixel(dc, x, y);
        os::bitmap::ReleaseDC(window_, dc);
        return c & 0xFFFFFF;
    }
    // Members are destroyed in reverse order, which would end view_ before control_. TearDown
    // therefore resets this pointer explicitly while the view is still alive.
    Ptr<IQuorelThumbnail> control_;
    vx::ctltest::FakeView view_;
    win::HWND frame_ = 0, child_ = 0, window_ = 0;
    OBJ_Object* root_ = nullptr;
    OBJ_Object* docwin_ = nullptr;
};

TEST_F(ThumbTest, FivePagesAndTheFrameOnTheCurrentOne) {
    Open(5, win::Rect{400, 0, 900, 300});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Control()->Items(),
              (std::vector<std::string>{"Page 1", "Page 2", "Page 3", "Page 4", "Page 5"}));
    ASSERT_EQ(view_.links.size(), 1u);
    EXPECT_EQ(view_.links[0], std::make_pair(uint32_t(window_), true));
    // The page is changed behind the control's back; the repaint that follows is what makes the
    // control notice. Page 3 then becomes item 2, as items count from 0.
    ASSERT_EQ(IMPL_GotoPage(view_.docwinId, 3), 0);
    Repaint();
    EXPECT_EQ(Control()->Current(), 2);
    // The 3-pixel frame lies just outside each side of the item's picture.
    const win::Rect on = Control()->ItemBounds(2), off = Control()->ItemBounds(0);
    const int32_t midY = (on.top + on.bottom) / 2;
    // Frame draws its rectangle from left - 2 to right + 2, and GDI leaves out the right-hand
    // coordinate itself. The 3-pixel pen is thus centred on left - 2 and right + 1, the two
    // columns sampled here.
    EXPECT_NE(Pixel(on.left - 2, midY), 0xFFFFFFu);
    EXPECT_NE(Pixel(on.right + 1, midY), 0xFFFFFFu);
    EXPECT_EQ(Pixel(off.left - 2, (off.top + off.bottom) / 2), 0xFFFFFFu);
    ASSERT_EQ(Shown(), 3) << "shown before the click";
    // A click between items keeps the page and draws its frame again.
    const int32_t gapX = Control()->ItemBounds(1).right + 2;
    // The y coordinate travels in the high word and x in the low one. No item contains this point,
    // so Click falls back to the current item, 2, and goes to page 3 again.
    win::SendMessage(window_, win::WM_LBUTTONDOWN, win::MK_LBUTTON, intptr_t(midY << 16 | gapX));
    EXPECT_EQ(Shown(), 3);
    // Released here and not in TearDown, so that the unlink call and the view's reference count
    // can still be checked. A count of 1 shows that the reference taken by the bind was given
    // back.
    control_.reset();
    EXPECT_EQ(view_.links.back(), std::make_pair(uint32_t(window_), false)) << "unlinked at destruction";
    EXPECT_EQ(view_.refs, 1);
}

TEST_F(ThumbTest, TwoResizesWithinTheTimerRebuildOnce) {
    // Switched before Open, so the control's timers are started and run out on virtual time from
    // the beginning.
    os::clock::UseVirtualClock();
    Open(3, win::Rect{400, 0, 900, 300});
    ASSERT_FALSE(HasFatalFailure());
    // Drains whatever creation and binding left in the queue, so the count taken next is a settled
    // baseline.
    win::PumpMessages();
    const int32_t before = Control()->Builds();
    // Size starts its timer only when the width or height changed by something other than a
    // multiple of the scroll arrow's size, so the sizes sent here are uneven ones.
    win::SendMessage(window_, win::WM_SIZE, 0, intptr_t(260 << 16 | 451));
    os::clock::Advance(50);
    win::PumpMessages();
    win::SendMessage(window_, win::WM_SIZE, 0, intptr_t(270 << 16 | 433));
    // Timeline: the first size at 0 would fire at 100, the second at 50 moves that to 150. This
    // step ends at 110, past the first deadline but before the second, so a rebuild now would mean
    // the first timer survived.
    os::clock::Advance(60);
    win::PumpMessages();
    EXPECT_EQ(Control()->Builds(), before) << "the first timer was cancelled by the second size";
    // Virtual time reaches 210, past the deadline at 150, and just one rebuild may have happened.
    os::clock::Advance(100);
    win::PumpMessages();
    EXPECT_EQ(Control()->Builds(), before + 1);
    // Too small a size leaves the pictures alone.
    win::SendMessage(window_, win::WM_SIZE, 0, intptr_t(20 << 16 | 20));
    // Twice the timer's 100 ms, so a timer wrongly started by the small size would have fired by
    // now.
    os::clock::Advance(200);
    win::PumpMessages();
    EXPECT_EQ(Control()->Builds(), before + 1);
}

TEST_F(ThumbTest, AClickOnPageTenFiftyOfElevenHundredShowsThatPage) {
    Open(1100, win::Rect{400, 0, 900, 90});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Control()->Items().size(), 1100u);
    ASSERT_EQ(IMPL_GotoPage(view_.docwinId, 1049), 0);
    Repaint();
    ASSERT_EQ(Control()->Current(), 1048);
    // Item 1,049 is page 1,050. Scrolling to item 1,048 leaves its right edge kGap short of the
    // client's edge, so the next item starts exactly at that edge. SendMessage delivers the click
    // there without asking whether the point lies inside the window.
    const win::Rect b = Control()->ItemBounds(1049);
    win::Rect c{};
    win::GetClientRect(window_, &c);
    // The item of page 1,050 lies just past the one scrolled to.
    ASSERT_GT(b.left, 0);
    // The control reads a click's x as a signed 16-bit number, so a position beyond 32,767 could
    // not be sent. Unscrolled, an item this far along the strip may lie beyond that.
    ASSERT_LT(b.left, 32767);
    win::SendMessage(window_, win::WM_LBUTTONDOWN, win::MK_LBUTTON, intptr_t((b.top + 3) << 16 | (b.left + 2)));
    EXPECT_EQ(Shown(), 1050);
    EXPECT_EQ(Control()->Current(), 1049);
}

TEST_F(ThumbTest, SettingsOutOfRangeAreReadAsOneAndWrittenBack) {
    auto* s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(s, nullptr);
    // A copy is changed and handed back through CFG_SetDefaults. It has to happen before Open,
    // since the control reads these settings only in its constructor.
    CFG_InitialWindowSettings copy = *s;
    copy.thumbnailsDisplayMode = 7;
    copy.thumbnailsPageLoadMode = 9;
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    Open(2, win::Rect{400, 0, 900, 300});
    ASSERT_FALSE(HasFatalFailure());
    // Mode 7 lies outside 1 to 3 and load mode 9 is not 2, so both fall back to 1.
    EXPECT_EQ(Control()->Layout(), 1);
    EXPECT_EQ(Control()->Pictures(), 1);
    // The pages command toggles the picture mode from 1 to 2 and the mosaic command sets layout 3.
    // The destructor run by the reset below stores exactly these two values.
    Control()->Command(kMenuPages);
    Control()->Command(kMenuMosaic);
    control_.reset();
    s = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    EXPECT_EQ(s->thumbnailsDisplayMode, 3);
    EXPECT_EQ(s->thumbnailsPageLoadMode, 2);
}

TEST_F(ThumbTest, TheRightClickMenuSwitchesLayoutAndPictures) {
    Open(3, win::Rect{400, 0, 900, 300});
    ASSERT_FALSE(HasFatalFailure());
    // The UI configuration's thumbnail popup (7): the four commands from the menu bar's pool.
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    // Copied into a string because the field itself is overwritten below; the end of the test puts
    // this value back and reads the configuration again.
    const std::string keptProfile = sys->interfaceProfileFile;
    const std::string dir = vx::ctltest::EngineHeld::dir;
    {
        // The enclosing braces close and flush the stream before CFG_ReadUIConfig runs.
        std::ofstream src(dir + "/ui.src");
        src << "section menubar\n  90 \"Strip\"\n  92 1446\n  90 \"Column\"\n  92 1447\n  90 \"Mosaic\"\n  92 1448\n"
               "  90 \"Pages\"\n  92 1449\n  100 \"View\"\n  103 1001\n  101 1\n  102 1446\nend\n"
               "section 126\n  100 \"Thumbnails\"\n  102 1446\n  102 1447\n  102 1448\n  102 -2\n  102 1449\nend\n";
    }
    std::snprintf(sys->interfaceProfileFile, sizeof sys->interfaceProfileFile, "%s", (dir + "/ui.cfg").c_str());
    ASSERT_EQ(CFG_ReadUIConfig(), 0);
    ASSERT_NE(CFG_GetPopupMenu(7), nullptr);
    // Counted after the configuration is loaded, so a difference at the end can only come from the
    // popups opened by the clicks.
    const size_t menus = os::menu::MenuCount();
    // The answer is queued first, because the menu is tracked inside SendMessage and there is no
    // later chance to choose.
    auto choose = [&](uint32_t answer) {
        os::menu::QueuePopupAnswer(answer);
        win::SendMessage(window_, win::WM_RBUTTONDOWN, win::MK_RBUTTON, intptr_t(20 << 16 | 20));
    };
    // Read and not assumed, since the stored settings may carry over from another test. The checks
    // below hold from either mode: one toggle gives the other value and a second one brings this
    // value back.
    const int32_t pictures = Control()->Pictures();
    choose(kMenuMosaic);
    EXPECT_EQ(Control()->Layout(), 3);
    choose(0);
    EXPECT_EQ(Control()->Layout(), 3) << "a cancelled menu keeps the layout";
    choose(kMenuVertical);
    EXPECT_EQ(Control()->Layout(), 2);
    choose(kMenuHorizontal);
    EXPECT_EQ(Control()->Layout(), 1);
    choose(kMenuPages);
    EXPECT_EQ(Control()->Pictures(), pictures == 2 ? 1 : 2);
    EXPECT_EQ(Control()->Layout(), 1);
    choose(kMenuPages);
    EXPECT_EQ(Control()->Pictures(), pictures);
    EXPECT_EQ(os::menu::MenuCount(), menus) << "each menu destroyed after it was tracked";
    os::menu::ClearPopupAnswers();
    std::snprintf(sys->interfaceProfileFile, sizeof sys->interfaceProfileFile, "%s", keptProfile.c_str());
    CFG_ReadUIConfig();
}

TEST(ThumbCells, CellSizeRules) {
    struct Row {
        int32_t w, h;
        double aspect;
        int32_t layout, sx, sy;
        Cell want;
    };
    // Rows 1 and 2 fit a page half as wide as high into a column: 300 wide wants 600 high, so a
    // height of 200 narrows it to 100 while 1000 leaves it whole. Rows 3 and 4 do the same for a
    // strip, where a height of 200 wants a width of 400. The mosaic rows halve both sides, then
    // take off 34 for the arrows: 150 by 100 becomes 116 by 66. In the last row 34 exceeds both 15
    // and 10, so nothing is taken.
    for (const Row& r : std::vector<Row>{{300, 200, 0.5, 2, 0, 0, {100, 200}},
                                         {300, 1000, 0.5, 2, 0, 0, {300, 600}},
                                         {300, 200, 2.0, 1, 0, 0, {300, 150}},
                                         {500, 200, 2.0, 1, 0, 0, {400, 200}},
                                         {300, 200, 1.0, 3, 0, 0, {150, 100}},
                                         {300, 200, 1.0, 3, 17, 17, {116, 66}},
                                         {30, 20, 1.0, 3, 17, 17, {15, 10}}}) {
        const Cell c = CellSize(r.w, r.h, r.aspect, r.layout, r.sx, r.sy);
        EXPECT_EQ(c.width, r.want.width) << r.w << "x" << r.h << " layout " << r.layout;
        EXPECT_EQ(c.height, r.want.height) << r.w << "x" << r.h << " layout " << r.layout;
    }
}

} // namespace

namespace {

using namespace os::com;
using namespace vx::thumb;
namespace win = os::window;

using vx::ctltest::Shell;
std::string TempDir() { return vx::ctltest::MakeTempDir("thumbcells"); }

// The grey levels of a bitmap, row by row.
std::vector<int> Greys(os::Handle bitmap, int32_t w, int32_t h) {
    std::vector<int> out;
    os::Handle screen = os::bitmap::GetDC(0);
    os::Handle mem = os::gdi::CreateCompatibleDC(screen);
    // The bitmap is read through a memory context. The previous one is selected back before the
    // context is deleted, which leaves the caller's bitmap free for further use.
    const os::Handle old = os::gdi::SelectObject(mem, bitmap);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const os::gdi::COLORREF c = os::gdi::GetPixel(mem, x, y);
            out.push_back(int((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3);
        }
    os::gdi::SelectObject(mem, old);
    os::gdi::DeleteDC(mem);
    os::bitmap::ReleaseDC(0, screen);
    return out;
}

// The mean absolute difference per pixel: {10, 20} against {13, 20} gives 1.5. Lists of unequal
// length, or empty ones, give a huge value, so a picture of the wrong size fails the closeness
// check.
double MeanDifference(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
    return sum / double(a.size());
}

TEST(ThumbCells, EachCellIsItsPageAsImageMagickThumbnailsIt) {
    if (Shell("command -v convert") != 0 || Shell("command -v tiffcp") != 0) GTEST_SKIP() << "ImageMagick or tiffcp missing";
    const std::string dir = TempDir();
    ASSERT_FALSE(dir.empty());
    // Three square pages, each with its own shapes.
    const char* draws[3] = {"rectangle 60,60 540,200", "circle 300,300 300,520", "rectangle 80,80 200,520"};
    std::string cat = "tiffcp";
    for (int i = 0; i < 3; ++i) {
        const std::string page = dir + "/p" + std::to_string(i) + ".tif";
        // Group 4 compression stores only black and white, hence the conversion to monochrome
        // before it.
        ASSERT_EQ(Shell("convert -size 600x600 xc:white -fill black -draw '" + std::string(draws[i]) +
                      "' -monochrome -density 200 -compress Group4 '" + page + "'"),
                  0);
        cat += " '" + page + "'";
    }
    const std::string file = dir + "/three.tif";
    ASSERT_EQ(Shell(cat + " '" + file + "'"), 0);
    OBJ_Object* storage = nullptr;
    {
        FLR_FileSpec spec{};
        std::snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
        std::snprintf(spec.name, sizeof spec.name, "three.tif");
        storage = FLR_CreateFileStorage(&spec, 0, 0);
    }
    ASSERT_NE(storage, nullptr);
    OBJ_Object* root = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
    OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    ASSERT_NE(root, nullptr);
    win::RegisterClass("VxThumbFrame", FrameProc);
    win::HWND frame = win::CreateWindow("VxThumbFrame", "frame", 0, 0, win::Rect{0, 0, 900, 700}, true);
    win::HWND child =
        win::CreateWindowEx(0, "VxThumbFrame", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 400, 300, frame, 1, 0, nullptr);
    OBJ_Object* docwin = nullptr;
    ASSERT_EQ(VIW_CreateDocwin(child, &docwin), 0);
    OBJ_AddReferenceTrace(root, __FILE__, __LINE__);
    ASSERT_EQ(VIW_BindDocToDocwin(docwin, reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_FIRST_BELOW, 0, 0))), 0);
    vx::ctltest::FakeView view;
    view.docwinId = OBJ_GetObjectIDTrace(docwin, __FILE__, __LINE__);
    // Pictures that load their pages, in a horizontal strip.
    auto* settings = static_cast<CFG_InitialWindowSettings*>(CFG_GetDefaults(CFG_INITIAL_WINDOW, 0));
    ASSERT_NE(settings, nullptr);
    // The complete settings are kept by value, since the test replaces them and must put them
    // back.
    const CFG_InitialWindowSettings kept = *settings;
    CFG_InitialWindowSettings copy = kept;
    copy.thumbnailsPageLoadMode = 1;
    copy.thumbnailsDisplayMode = 1;
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &copy, 0);
    {
        // The inner scope ends the control before the settings are restored. Its destructor writes
        // its own layout and picture mode, which would otherwise overwrite the restored ones.
        Ptr<IQuorelThumbnail> control;
        ASSERT_EQ(CreateObject<Thumbnail>(nullptr, IID_IQuorelThumbnail, control.put_void()), S_OK);
        Ptr<os::activex::IVxControl> site = control.As<os::activex::IVxControl>(os::activex::IID_IVxControl);
        const int32_t sx = win::GetSystemMetrics(win::SM_CXHSCROLL), sy = win::GetSystemMetrics(win::SM_CYVSCROLL);
        ASSERT_EQ(site->Activate(frame, win::Rect{0, 0, 500, 150 + 2 * sy}), S_OK);
        (void)sx;
        ASSERT_EQ(control->BindToViewControl(&view), S_OK);
        auto* t = static_cast<Thumbnail*>(static_cast<IQuorelThumbnail*>(control.get()));
        ASSERT_EQ(t->Items().size(), 3u);
        // Read back and not taken to be 150: the bind sends the control a size 4 pixels taller
        // than its client area and may build the pictures again for it.
        const Cell cell = t->CellNow();
        ASSERT_GT(cell.width, 100);
        ASSERT_EQ(cell.width, cell.height) << "square pages, square cells";
        std::vector<std::vector<int>> theirs(3), ours(3);
        for (int i = 0; i < 3; ++i) {
            const std::string raw = dir + "/t" + std::to_string(i) + ".gray";
            const std::string size = std::to_string(cell.width) + "x" + std::to_string(cell.height);
            // The output is headerless, one byte per pixel and row by row, which is the order
            // Greys uses, so the two lists can be compared index by index.
            ASSERT_EQ(Shell("convert '" + dir + "/p" + std::to_string(i) + ".tif' -thumbnail " + size +
                          " -colorspace gray -depth 8 'gray:" + raw + "'"),
                      0);
            std::ifstream in(raw, std::ios::binary);
            // The byte is held in an int so that a white pixel, 255, stays distinct from EOF.
            for (int c; (c = in.get()) != EOF;) theirs[size_t(i)].push_back(c);
            ASSERT_NE(t->Image(i), os::Handle{});
            ours[size_t(i)] = Greys(t->Image(i), cell.width, cell.height);
        }
        for (size_t i = 0; i < 3; ++i) {
            const double own = MeanDifference(ours[i], theirs[i]);
            EXPECT_LT(own, 8.0) << "cell " << i + 1 << " against its page";
            for (size_t j = 0; j < 3; ++j) {
                if (j == i) continue;
                // Closeness alone would not catch swapped pages, so each other page must differ
                // more than twice as much: with an own difference of 3, the others must exceed 6.
                EXPECT_GT(MeanDifference(ours[i], theirs[j]), 2 * own) << "cell " << i + 1 << ", page " << j + 1;
            }
        }
        // Unbinding by hand makes the control drop its link and its reference while view and
        // document window still exist.
        control->BindToViewControl(nullptr);
    }
    CFG_SetDefaults(CFG_INITIAL_WINDOW, &kept, 0);
    OBJ_DestroyObjectTrace(docwin, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(root, __FILE__, __LINE__);
    win::DestroyWindow(frame);
    std::error_code ec;
    // The error_code overload does not throw on a file system error, so a failed cleanup does not
    // fail the test.
    std::filesystem::remove_all(dir, ec);
}

} // namespace
