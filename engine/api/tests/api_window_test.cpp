// Moving between the pages of a real three-page document window, zoom levels and the
// repaint switch.
#include "views/viw/tests/viw_fixture.h"

#include "vx/api.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;

// Drives one document window through the engine API by object id and reads the effect back with
// other calls or from the window's display parameters. The first test runs as a sequence on a
// single window, so each step starts from the page, zoom and view the previous one left. The
// second opens ranges of pages from a file and looks at the windows that result. Refusals are
// checked beside the successes, with ids such as 4242 standing for a window that does not exist.
class ApiWindow : public ViewWindowTest {
protected:
    static uint32_t Id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
    // Page numbers count from 1, so the 0 returned when the call writes nothing cannot be taken
    // for a page.
    static int16_t Shown(OBJ_Object* docwin) {
        int16_t number = 0;
        EXPECT_EQ(IMPL_GetPageNumber(Id(docwin), &number), 0);
        return number;
    }
};

TEST_F(ApiWindow, PagesOfAThreePageWindow) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* doc = Open(ThreePages(dir_, "three"));
    ASSERT_NE(doc, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    const uint32_t w = Id(docwin);
    int16_t count = 0;
    ASSERT_EQ(IMPL_GetNumberPages(w, &count), 0);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(Shown(docwin), 1);

    // There is no page before the first, and the refused move must leave page 1 shown. A distance
    // of 0 is a different error, a bad parameter.
    EXPECT_EQ(IMPL_GotoPageRelative(w, -1), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(Shown(docwin), 1);
    EXPECT_EQ(IMPL_GotoPageRelative(w, 0), VN_ERR_INVALID_PARAMETERS);
    uint32_t current = 0;
    // Page 0 asks for the page now shown, which the comparison with PageOf confirms.
    ASSERT_EQ(IMPL_GetPageID(w, 0, &current), 0);
    EXPECT_EQ(current, Id(PageOf(docwin)));
    // Going to the page already shown counts as success and not as an error.
    EXPECT_EQ(IMPL_GotoPageID(w, current), 0);
    EXPECT_EQ(Shown(docwin), 1);
    EXPECT_EQ(IMPL_GotoPage(w, 2), 0);
    EXPECT_EQ(Shown(docwin), 2);
    EXPECT_EQ(IMPL_GotoPageRelative(w, 1), 0);
    EXPECT_EQ(Shown(docwin), 3);
    // Page 3 of 3 is shown at this point, so one step further has no target.
    EXPECT_EQ(IMPL_GotoPageRelative(w, 1), VN_ERR_INVALID_OBJECT);
    // Two kinds of refusal: 0 is not a page number at all, while 9 is a possible number without a
    // page in this document.
    EXPECT_EQ(IMPL_GotoPage(w, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GotoPage(w, 9), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_GotoPageID(w, 0), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GotoPageID(4242, current), VN_ERR_INVALID_DOCWIN);

    // Zoom levels 1 to 6 and 8; 7 and 9 are refused.
    for (int32_t level : {3, 1, 2, 4, 5, 6, 8}) EXPECT_EQ(IMPL_SetZoom(w, 0, level), 0) << level;
    EXPECT_EQ(IMPL_SetZoom(w, 0, 7), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetZoom(w, 0, 9), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetZoom(4242, 0, 3), VN_ERR_INVALID_DOCWIN);

    // Fitted whole, the page is all in view; magnified, a part of it within the page.
    ASSERT_EQ(IMPL_SetZoom(w, 0, 3), 0);
    // The starting values are ones the call must not return, so an output it leaves unwritten
    // makes a comparison fail.
    int16_t units = 9;
    int32_t x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    ASSERT_EQ(IMPL_GetVisiblePageArea(w, 0, &units, &x1, &y1, &x2, &y2), 0);
    EXPECT_EQ(units, 0);
    // In units 0 a page runs from 0 to 100000 on both axes, whatever its size in pixels.
    EXPECT_EQ(std::vector<int32_t>({x1, y1, x2, y2}), std::vector<int32_t>({0, 0, 100000, 100000}));
    ASSERT_EQ(IMPL_SetZoomFactor(w, 0, 10, 4.0, 50000, 50000), 0);
    ASSERT_EQ(IMPL_GetVisiblePageArea(w, 0, &units, &x1, &y1, &x2, &y2), 0);
    EXPECT_GT(x1, 0);
    EXPECT_LT(x2, 100000);
    EXPECT_NEAR((x1 + x2) / 2, 50000, 1000) << "scaled around the page's centre";
    EXPECT_NEAR((y1 + y2) / 2, 50000, 1000);
    EXPECT_EQ(IMPL_SetZoomFactor(w, 0, 3, 2.0, 0, 0), VN_ERR_INVALID_PARAMETERS);

    // A rectangle within one unit of the shown one changes nothing; another one is shown.
    auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(dsp, nullptr);
    // dsp points at the live record, which the calls below change in place, so the comparison
    // needs a copy taken now.
    const SEL_DSP shown = *dsp;
    int32_t px1 = 0, py1 = 0, px2 = 0, py2 = 0;
    ASSERT_EQ(IMPL_GetVisiblePageArea(w, 0, &units, &px1, &py1, &px2, &py2), 0);
    // Hands back the rectangle just read. Converting it again could shift the view slightly, which
    // is why the stored rectangle and scale are compared exactly.
    EXPECT_EQ(IMPL_SetViewWindow(w, 0, 0, px1, py1, px2, py2), 0);
    EXPECT_EQ(memcmp(dsp->pageRect, shown.pageRect, sizeof shown.pageRect), 0) << "within one unit: nothing changes";
    EXPECT_EQ(dsp->scale, shown.scale);
    EXPECT_EQ(IMPL_SetViewWindow(w, 0, 0, 0, 0, 50000, 50000), 0);
    ASSERT_EQ(IMPL_GetVisiblePageArea(w, 0, &units, &px1, &py1, &px2, &py2), 0);
    // Only the centre is checked, (0 + 50000) / 2 = 25000, not the edges of the area shown.
    EXPECT_NEAR((px1 + px2) / 2, 25000, 3000) << "the top left quarter is centred";
    EXPECT_NEAR((py1 + py2) / 2, 25000, 3000);
    EXPECT_NE(dsp->scale, shown.scale);
    double scale = 0;
    int32_t cx = 0, cy = 0;
    ASSERT_EQ(IMPL_GetZoomFactor(w, 0, &scale, &cx, &cy), 0);
    EXPECT_DOUBLE_EQ(scale, dsp->scale);
    EXPECT_NEAR(cx, 25000, 1000) << "the centre of the quarter shown";
    EXPECT_NEAR(cy, 25000, 1000);
    EXPECT_EQ(IMPL_SetViewWindow(w, 0, 99, 0, 0, 1, 1), VN_ERR_INVALID_UNITS);
    EXPECT_EQ(IMPL_SetViewWindow(4242, 0, 0, 0, 0, 1, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_GetVisiblePageArea(4242, 0, &units, &x1, &y1, &x2, &y2), VN_ERR_INVALID_DOCWIN);

    // The extents of the shown page in inches: 1,200 pixels at 200 dpi across.
    double mx1 = 0, my1 = 0, mx2 = 0, my2 = 0;
    // Object 0 stands for the shown page: 1200 / 200 gives 6 inches across, and 4.5 inches down is
    // 900 pixels at the same resolution.
    ASSERT_EQ(IMPL_GetVisibleObjectMER(&mx1, &my1, &mx2, &my2, w, 0, VN_UNITS_INCH), 0);
    EXPECT_NEAR(mx2 - mx1, 6.0, 0.01);
    EXPECT_NEAR(my2 - my1, 4.5, 0.01);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(PageOf(docwin), VX_HERE);
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(IMPL_GetVisibleObjectMER(&mx1, &my1, &mx2, &my2, w, Id(layer), VN_UNITS_INCH), 0);
    EXPECT_NEAR(mx2 - mx1, 6.0, 0.01);
    // The window's own id belongs to an existing object, but not to one that can be measured on
    // the page.
    EXPECT_EQ(IMPL_GetVisibleObjectMER(&mx1, &my1, &mx2, &my2, w, w, VN_UNITS_INCH), VN_ERR_INVALID_OBJECT);

    // The repaint switch is the window's property 127.
    int16_t ignore = 5;
    // The 7 comes back as 1, so the switch is stored as on or off and not as the number passed.
    EXPECT_EQ(IMPL_SetDocumentWindowRefresh(w, 7), 0);
    EXPECT_EQ(IMPL_GetDocumentWindowRefresh(w, &ignore), 0);
    EXPECT_EQ(ignore, 1);
    EXPECT_EQ(IMPL_SetDocumentWindowRefresh(w, 0), 0);
    EXPECT_EQ(IMPL_GetDocumentWindowRefresh(w, &ignore), 0);
    EXPECT_EQ(ignore, 0);
    EXPECT_EQ(IMPL_Refresh(4242), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_GetDocumentWindowRefresh(4242, &ignore), VN_ERR_INVALID_DOCWIN);
    // Half the size: a new revision of the page, not shown yet.
    OBJ_Object* resized = nullptr;
    ASSERT_EQ(IMPL_ResizePage(w, 0.5, 1.0, &resized), 0);
    ASSERT_NE(resized, nullptr);
    // The window goes on showing the old page, so the new width has to be read from the returned
    // object: 1200 * 0.5 = 600.
    EXPECT_NE(resized, PageOf(docwin));
    OBJ_Object* half = OBJ_GetFirstChildTrace(resized, VX_HERE);
    ASSERT_NE(half, nullptr);
    const Header* hh = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(half, DOC_PROP_RASTER_HEADER)));
    ASSERT_NE(hh, nullptr);
    EXPECT_NEAR(hh->width, 600, 1);
    EXPECT_EQ(IMPL_ResizePage(4242, 0.5, 1.0, &resized), VN_ERR_INVALID_DOCWIN);

    // A shown page keeps its data.
    EXPECT_EQ(IMPL_UnloadPages(w), VN_ERR_FAILURE);
    EXPECT_EQ(IMPL_UnloadPages(4242), VN_ERR_INVALID_DOCWIN);
}

TEST_F(ApiWindow, PageRangesOpenIntoAWindow) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    const std::string tif = ThreePages(dir_, "range");
    // Starts at 9, so the 0 expected after the refusal must have been written by the call.
    int16_t count = 9;
    uint32_t ids[2] = {};
    // A range that names no page: nothing is made.
    EXPECT_EQ(IMPL_OpenPages(0, tif.c_str(), 5, 2, 1, &count, ids), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(IMPL_OpenPages(0, tif.c_str(), 0, 2, 1, &count, ids), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_OpenPages(5, tif.c_str(), 1, 2, 1, &count, ids), VN_ERR_INVALID_LOCATION);
    EXPECT_EQ(IMPL_OpenPages(0, (dir_ + "/missing.tif").c_str(), 1, 2, 1, &count, ids), VN_ERR_FILE_NO_EXIST);

    // 3..3 opens the third page alone, without a document above it.
    ASSERT_EQ(IMPL_OpenPages(0, tif.c_str(), 3, 3, 5, &count, ids), 0);
    ASSERT_EQ(count, 1);
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(ids[0], VX_HERE);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(OBJ_GetParentTrace(page, VX_HERE), nullptr);
    // The index counts from 0, so page 3 of the file has index 2, although it is the only page of
    // its window.
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PAGE_INDEX), 2) << "the file's third image";
    int16_t pages = 0;
    EXPECT_EQ(IMPL_GetNumberPages(ids[0], &pages), 0);
    EXPECT_EQ(pages, 1);

    // A range past the last page stops there; a window count of 0 reports none.
    ASSERT_EQ(IMPL_OpenPages(0, tif.c_str(), 2, 9, 0, &count, ids), 0);
    EXPECT_EQ(count, 0);
    // No window id was reported, so the new window is reached as the active one.
    uint32_t active = API_ActiveDocwinID();
    ASSERT_NE(active, 0u);
    EXPECT_EQ(IMPL_GetNumberPages(active, &pages), 0);
    EXPECT_EQ(pages, 2);
}

} // namespace
