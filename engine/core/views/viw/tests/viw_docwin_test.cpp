// The document window object: resizing, its property table, links to the floating windows,
// window numbers on closing, and creation failures that leave nothing behind.
#include "viw_fixture.h"
#include "vx/viw_floating.h"

namespace {

using namespace viwtest;

// A G4 page open in an 800 x 600 engine window.
struct Showing {
    OBJ_Object* page = nullptr;
    // Stays null when the page or the window could not be made, which is why each test asserts on
    // it before going on.
    OBJ_Object* docwin = nullptr;
    VXHANDLE window = 0;
};

class DocwinTest : public ViewWindowTest {
protected:
    // Takes a bare name, not a path, and returns early with whatever was filled in when a step
    // fails.
    Showing Show(const std::string& name) {
        Showing s;
        std::filesystem::create_directories(dir_);
        s.page = Open(FaxPage(dir_, name));
        if (!s.page) return s;
        s.docwin = NewWindow(s.page);
        if (!s.docwin) return s;
        s.window = WindowOf(s.docwin);
        ClientSize(s.window, 800, 600);
        // Lets the messages of the new size finish, so a test starts from a settled 800 x 600
        // window.
        win::PumpMessages();
        return s;
    }
    // Looks at the bitmap currently selected into the window's memory context, property 153. The
    // size stays 0 x 0 if no bitmap can be read.
    static void BitmapSize(OBJ_Object* docwin, int32_t* w, int32_t* h) {
        auto dc = bmp::HDC(VIW_GetProperty(docwin, 153));
        bmp::BitmapObject o;
        *w = *h = 0;
        if (bmp::GetObject(os::gdi::GetCurrentObject(dc, os::gdi::OBJ_BITMAP), &o)) *w = o.width, *h = o.height;
    }
};

TEST_F(DocwinTest, SizeRecreatesTheBitmapAndRefitsAndMinimisedChangesNothing) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    Showing s = Show("size");
    ASSERT_NE(s.docwin, nullptr);
    int32_t w = 0, h = 0;
    BitmapSize(s.docwin, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    ISL_SetViewProperty(s.docwin, s.page, DOC_VIEW_SCALE_MODE, 1);
    VIW_UpdateWindow(s.docwin, 0);
    win::PumpMessages();
    // The property is a pointer to the scale, so the value is copied out before the resize changes
    // it.
    const double before = *reinterpret_cast<const double*>(ISL_GetViewProperty(s.docwin, s.page, DOC_VIEW_SCALE));
    // The size message packs the height into the high word and the width into the low one: 1024
    // wide, 700 high. It is sent, not posted, so its effects can be checked at once.
    win::SendMessage(s.window, win::WM_SIZE, win::SIZE_RESTORED, (700 << 16) | 1024);
    BitmapSize(s.docwin, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 700);
    EXPECT_EQ(ISL_GetViewProperty(s.docwin, s.page, DOC_VIEW_DISPLAY_WIDTH), 1024);
    EXPECT_EQ(ISL_GetViewProperty(s.docwin, s.page, DOC_VIEW_DISPLAY_HEIGHT), 700);
    auto* disp = reinterpret_cast<const int32_t*>(ISL_GetViewProperty(s.docwin, s.page, DOC_VIEW_DISPLAY_RECT));
    ASSERT_NE(disp, nullptr);
    MPL_WinRect wr{0, 0, 1024, 700};
    MPL_Rect expect{};
    MPL_WINtoDISP(&wr, &expect);
    EXPECT_EQ(memcmp(disp, &expect, sizeof expect), 0);
    const double after = *reinterpret_cast<const double*>(ISL_GetViewProperty(s.docwin, s.page, DOC_VIEW_SCALE));
    // Both sides grow, 800 to 1024 and 600 to 700, so the scale must rise whichever side limits
    // the fit.
    EXPECT_GT(after, before) << "the fitted page grows with the taller window";
    EXPECT_EQ(VIW_GetProperty(s.docwin, 108), 1);
    win::PumpMessages();
    // Minimised: the window keeps its rectangle and bitmap.
    win::SendMessage(s.window, win::WM_SIZE, win::SIZE_MINIMIZED, 0);
    // The rectangle is left, top, right, bottom with its origin at 0, so entries 2 and 3 are also
    // the width and height.
    auto* rect = reinterpret_cast<const int32_t*>(VIW_GetProperty(s.docwin, 124));
    EXPECT_EQ(rect[2], 1024);
    EXPECT_EQ(rect[3], 700);
    BitmapSize(s.docwin, &w, &h);
    EXPECT_EQ(w, 1024);
}

// A page stored in strips that overrun its last row is placed, and fitted, at its image size.
TEST_F(DocwinTest, StripPaddedPageIsPlacedAtItsImageSize) {
    if (!HaveConvert() || !rastertest::Have("/usr/bin/tiffcp")) GTEST_SKIP() << "convert or tiffcp missing";
    std::filesystem::create_directories(dir_);
    const std::string strips = dir_ + "/strips.tif";
    // Strips of 1000 rows: an image of 2200 rows needs three, which have room for 3000 rows, 800
    // more than the image.
    ASSERT_EQ(rastertest::Run({"tiffcp", "-c", "g4", "-r", "1000", FaxPage(dir_, "padded"), strips}), 0);
    OBJ_Object* page = Open(strips);
    ASSERT_NE(page, nullptr);
    OBJ_Object* docwin = NewWindow(page);
    ASSERT_NE(docwin, nullptr);
    win::PumpMessages();
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)));
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->imageLength, 2200u);
    // Without this overrun the test would pass without testing anything.
    ASSERT_GT(h->length, 2200) << "the file's strips overrun the image";
    auto* extent = reinterpret_cast<const int32_t*>(ISL_GetProperty(layer, DOC_PROP_EXTENT));
    ASSERT_NE(extent, nullptr);
    // The extent is left, right, top, bottom with both ends included, hence the added 1; 64 bits
    // keep the products below from overflowing.
    const int64_t wide = int64_t(extent[1]) - extent[0] + 1, tall = int64_t(extent[3]) - extent[2] + 1;
    // Compares the proportions by cross multiplication, without rounding. A page placed at 3000
    // rows would give 3000 to 1728 instead of 2200 to 1728 and fail.
    EXPECT_EQ(tall * 1728, wide * 2200);
}

TEST_F(DocwinTest, PropertyTableAndLinks) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    Showing s = Show("props");
    ASSERT_NE(s.docwin, nullptr);
    // Ids with no entry in the table read 0 and refuse to be set.
    for (int32_t id : {0, 101, 103, 117, 125, 149, 152, 154, 1000}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(VIW_GetProperty(s.docwin, id), 0);
        EXPECT_EQ(VIW_SetProperty(s.docwin, id, 5), -1);
    }
    // The page merely serves as a non-null object here.
    EXPECT_EQ(VIW_SetProperty(s.docwin, 148, VXLPARAM(s.page)), 0);
    EXPECT_EQ(VIW_GetProperty(s.docwin, 108), 1) << "an owning control asks for a redraw";
    EXPECT_EQ(VIW_SetProperty(s.docwin, 148, 0), 0);
    EXPECT_EQ(VIW_GetProperty(s.docwin, 108), 0);
    const int32_t r[4] = {0, 0, 640, 480};
    // Taken before the set and read after it, which shows that the new rectangle is copied into
    // the window's own storage.
    auto* live = reinterpret_cast<const int32_t*>(VIW_GetProperty(s.docwin, 124));
    EXPECT_EQ(VIW_SetProperty(s.docwin, 124, VXLPARAM(r)), 0);
    EXPECT_EQ(live[2], 640);
    EXPECT_EQ(ISL_GetProperty(s.docwin, ISL_WINPROP_ZOOM_BAND), 0);
    VIW_SetProperty(s.docwin, 120, VIW_MODE_ZOOM_BAND);
    EXPECT_EQ(ISL_GetProperty(s.docwin, ISL_WINPROP_ZOOM_BAND), 1) << "the document model reads window properties through the views";
    VIW_SetProperty(s.docwin, 120, 0);

    // Each link holds a reference on both sides; detaching both gives them back.
    OBJ_Object* ref = OBJ_CreateObjectTrace(OBJ_TYPE_REFWIN, OBJ_CREATE_COUNTED, 0, nullptr, VX_HERE);
    OBJ_Object* detail = OBJ_CreateObjectTrace(OBJ_TYPE_DETAILWIN, OBJ_CREATE_COUNTED, 0, nullptr, VX_HERE);
    // The window already has references of its own, so the counts below are measured from here.
    const int32_t docRefs = OBJ_GetReferenceTrace(s.docwin, VX_HERE);
    EXPECT_EQ(VIW_LinkToDocwin(s.docwin, ref), 0);
    EXPECT_EQ(VIW_LinkToDocwin(s.docwin, detail), 0);
    EXPECT_EQ(VIW_LinkToDocwin(s.docwin, ref), 0) << "linking again takes no second reference";
    EXPECT_EQ(VIW_LinkToDocwin(s.page, ref), -1);
    // Three links succeeded but only two count, one for each floating object.
    EXPECT_EQ(OBJ_GetReferenceTrace(s.docwin, VX_HERE), docRefs + 2);
    EXPECT_EQ(OBJ_GetReferenceTrace(ref, VX_HERE), 2);
    EXPECT_EQ(OBJ_GetReferenceTrace(detail, VX_HERE), 2);
    EXPECT_EQ(VIW_GetProperty(s.docwin, 123), VXLPARAM(ref));
    EXPECT_EQ(VIW_GetProperty(s.docwin, 151), VXLPARAM(detail));
    // A single call with 3 takes off both the reference and the detail window.
    EXPECT_EQ(VIW_DetachFromDocwin(s.docwin, 3), 0);
    EXPECT_EQ(OBJ_GetReferenceTrace(s.docwin, VX_HERE), docRefs);
    EXPECT_EQ(OBJ_GetReferenceTrace(ref, VX_HERE), 1);
    EXPECT_EQ(OBJ_GetReferenceTrace(detail, VX_HERE), 1);
    EXPECT_EQ(VIW_GetProperty(s.docwin, 123), 0);
    EXPECT_EQ(VIW_GetProperty(s.docwin, 151), 0);
    // From the floating side.
    EXPECT_EQ(VIW_LinkToDocwin(s.docwin, ref), 0);
    EXPECT_EQ(VIW_DetachFromDocwin(ref, 0), 0);
    EXPECT_EQ(OBJ_GetReferenceTrace(ref, VX_HERE), 1);
    EXPECT_EQ(OBJ_GetReferenceTrace(s.docwin, VX_HERE), docRefs);
    EXPECT_EQ(VIW_DetachFromDocwin(s.page, 3), -1);
    // Made without the windows' own records (no private block): their properties read NULL
    // and sets are refused, without reading past the objects.
    for (int32_t id : {102, 109, 124, 148}) {
        EXPECT_EQ(DTL_GetProperty(detail, id), 0) << id;
        EXPECT_EQ(VIW_RefGetProperty(ref, id), 0) << id;
    }
    EXPECT_EQ(DTL_SetProperty(detail, 148, VXLPARAM(s.docwin)), -1);
    // Linking copied the page's views into both; a real floating window drops them as it closes.
    DOC_DestroyViewDescriptors(ref, 0);
    DOC_DestroyViewDescriptors(detail, 0);
    // Both objects are back to the one reference from their creation, so this gives up the last
    // one.
    OBJ_DestroyObjectTrace(ref, VX_HERE);
    OBJ_DestroyObjectTrace(detail, VX_HERE);
}

TEST_F(DocwinTest, ClosingTheSecondWindowRenumbersTheFirst) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* page = Open(FaxPage(dir_, "two"));
    ASSERT_NE(page, nullptr);
    OBJ_Object* first = NewWindow(page);
    OBJ_Object* second = NewWindow(page);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The windows hold the document from here on.
    held_.clear();
    // Gives up the test's own reference; the page pointer stays usable because each of the two
    // windows holds one.
    OBJ_DestroyObjectTrace(page, VX_HERE);
    EXPECT_EQ(OBJ_GetReferenceTrace(page, VX_HERE), 2);
    // Set by hand so that the result depends on the closing alone.
    vx::views::Docwin(first)->windowNumber = 1;
    vx::views::Docwin(second)->windowNumber = 2;
    std::vector<OBJ_Object*> captions;
    vx::views::ViewServices svc{};
    // The hook below captures nothing, so it reaches the local list through this static pointer,
    // which is aimed at the list anew on each run.
    static std::vector<OBJ_Object*>* seen;
    seen = &captions;
    svc.refresh = [](int32_t what, OBJ_Object* w) {
        if (what == vx::views::REFRESH_CAPTION && w) seen->push_back(w);
    };
    vx::views::SetViewServices(svc);
    win::SendMessage(client_, win::WM_MDIDESTROY, WindowOf(second), 0);
    // A window left alone on its document goes from 1 to 0, unnumbered, and its caption is
    // refreshed exactly once.
    EXPECT_EQ(vx::views::Docwin(first)->windowNumber, 0);
    EXPECT_EQ(captions, std::vector<OBJ_Object*>{first});
    EXPECT_EQ(OBJ_GetReferenceTrace(page, VX_HERE), 1);
    EXPECT_EQ(VIW_GetProperty(first, 107), VXLPARAM(page));
}

TEST_F(DocwinTest, CreationFailuresGiveTheirCodesAndLeaveNoObjects) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    win::RegisterClass("VxPlain", nullptr);
    const VXHANDLE plain = win::CreateWindow("VxPlain", "", 0, 0, win::Rect{0, 0, 300, 200});
    // Taken after the plain window exists, so that its own objects are not mistaken for leftovers
    // of a failed creation.
    baseline_ = bmp::ObjectCount();
    OBJ_Object* docwin = nullptr;
    // The first argument picks what fails, 1 for contexts and 2 for bitmaps, the second how many,
    // and the optional third how many succeed first.
    os::gdi::FailCreations(1, 1);
    EXPECT_EQ(VIW_CreateDocwin(plain, &docwin), VIW_ERR_NO_WINDOW_DC);
    os::gdi::FailCreations(0, 0);
    // A failed creation may still have filled in the pointer, so the object is destroyed before
    // the count is compared.
    if (docwin) OBJ_DestroyObjectTrace(docwin, VX_HERE);
    EXPECT_EQ(HeldObjects(), baseline_);
    // Both contexts fail: the window's goes first.
    os::gdi::FailCreations(1, 2);
    EXPECT_EQ(VIW_CreateDocwin(plain, &docwin), VIW_ERR_NO_WINDOW_DC);
    os::gdi::FailCreations(0, 0);
    if (docwin) OBJ_DestroyObjectTrace(docwin, VX_HERE);
    EXPECT_EQ(HeldObjects(), baseline_);
    // The window's context comes but the memory context does not: the window's is let go.
    os::gdi::FailCreations(1, 1, 1);
    EXPECT_EQ(VIW_CreateDocwin(plain, &docwin), VIW_ERR_NO_MEMORY_DC);
    os::gdi::FailCreations(0, 0);
    if (docwin) OBJ_DestroyObjectTrace(docwin, VX_HERE);
    EXPECT_EQ(HeldObjects(), baseline_);
    // The same window is used again, so this also shows that the three failures did not spoil it
    // for a later creation.
    EXPECT_EQ(VIW_CreateDocwin(plain, &docwin), 0);
    ASSERT_NE(docwin, nullptr);
    EXPECT_NE(VIW_GetProperty(docwin, 153), 0);
    EXPECT_NE(VIW_GetProperty(docwin, 116), 0);
    OBJ_DestroyObjectTrace(docwin, VX_HERE);
    EXPECT_EQ(HeldObjects(), baseline_);
    win::DestroyWindow(plain);

    // A bitmap that cannot be made: error 85, and the window goes on its resize.
    Showing s = Show("nobitmap");
    ASSERT_NE(s.docwin, nullptr);
    MSG_ChangeMode(MSG_MODE_SHOW);
    // Emptied so that the count below covers only the messages of this resize.
    os::journal::Clear();
    os::gdi::FailCreations(2, 1);
    // 700 x 500 differs from the current 800 x 600, so a new bitmap is needed and its creation
    // fails.
    win::SendMessage(s.window, win::WM_SIZE, win::SIZE_RESTORED, (500 << 16) | 700);
    os::gdi::FailCreations(0, 0);
    EXPECT_EQ(Shown(), 2) << "85, then 2517";
    // Pumped before looking for the window, so that a close still waiting in the queue has taken
    // effect.
    win::PumpMessages();
    EXPECT_FALSE(win::IsWindow(s.window));
    MSG_ChangeMode(MSG_MODE_QUIET);
    EXPECT_EQ(HeldObjects(), baseline_);
}

} // namespace
