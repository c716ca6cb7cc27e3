// The page utilities on pages shown in a document window, with the build's mark library:
// the largest deskew angle and its refusal edge, the result shown in the old window with its
// undo or made the next revision, the measured skew of an ImageMagick page, the watermark
// word kept across a rasterize and a thumbnail, a region file read back by libtiff, the
// standard crop sizes, window placement and hostile values.
#include "raster/render/tests/render_fixture.h"

#include <cmath>
#include <limits>

#include "document/isl/isl_pageutil.h"
#include "os/sysinfo.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/msg.h"
#include "vx/sel_bmap.h"

namespace {

namespace rt = rendertest;

// One page operation's record, tied to a scope. o is the object the calls take and u the data
// inside it; o must stay declared first because u's initializer reads it.
struct Util {
    OBJ_Object* o = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = vx::pageutil::InfoOf(o);
    Util(rt::Page& p, OBJ_Object* raster) {
        u->window = p.docwin;
        u->page = p.page;
        u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(p.page, DOC_GET_DESCRIPTOR, VXLPARAM(p.docwin), 0));
        ISL_SetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(raster));
        // Makes visible the layers the page has at this moment. Layers a test wants shown must be
        // inserted before the Util is built.
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(p.page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            ISL_SetViewProperty(p.docwin, l, DOC_VIEW_VISIBLE, 1);
    }
    ~Util() { ISL_UtilInfoFree(o); }
};

// UI switches set for a test and put back after it.
struct Switches {
    std::vector<std::pair<int32_t, int32_t>> saved;
    void Set(int32_t id, int32_t v) {
        // The old value is read before the new one is written, once per call, even for an id
        // already saved.
        saved.push_back({id, CFG_UIconfigured(id)});
        CFG_UIsetConfigure(id, uint32_t(v));
    }
    ~Switches() {
        // Restored newest first, so an id set twice ends at its original value: with 5 changed to
        // 0 and then to 1, the list holds 5, 0 and the writes are 0, then 5.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) CFG_UIsetConfigure(it->first, uint32_t(it->second));
    }
};

// Starts the engine and opens the header library around each test. The library is opened before
// the skip because TearDown also runs for a skipped test and closes it.
class PageUtil : public ::testing::Test {
protected:
    void SetUp() override {
        rt::Engine();
        HEL_OpenHeaderLib();
        if (!rt::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    }
    void TearDown() override { HEL_CloseHeaderLib(); }
};

int32_t Children(OBJ_Object* o) { return OBJ_CountChildrenTrace(o, VX_HERE); }

// The page's diagonal is 500, well under 1800, so the clamp to 10 degrees decides. The starting
// value -1 shows that the call really wrote its answer.
TEST_F(PageUtil, LargestAngleAndTheRefusalEdge) {
    Switches sw;
    sw.Set(1036, 0);
    rt::Page p(400, 300);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_small", 400, 300, 3), "pu_small"));
    ASSERT_NE(raster, nullptr);
    Util u(p, raster);
    double angle = -1;
    ASSERT_EQ(ISL_PageDeskewMaxAngle(p.docwin, p.page, &angle), 0);
    EXPECT_EQ(angle, 10.0) << "a diagonal under 1800 allows 90, clamped to 10";
    EXPECT_EQ(ISL_PageDeskewMaxAngle(p.docwin, p.page, nullptr), -1);

    // The edge lies about a hundredth above the limit: 10.011 is refused and leaves no result
    // layer, while 10.0099 passes and is used as given, not cut back to 10.
    u.u->angle = 10.011f;
    EXPECT_EQ(ISL_PageDeskew(u.o), -1);
    EXPECT_EQ(u.u->resultLayer, nullptr);
    u.u->angle = 10.0099f;
    ASSERT_EQ(ISL_PageDeskew(u.o), 0);
    EXPECT_NEAR(u.u->angle, 10.0099f, 1e-4) << "the raster process turns in the deskew angle's own sense";
    ASSERT_NE(u.u->resultLayer, nullptr);
    EXPECT_NE(ISL_GetProperty(u.u->resultLayer, DOC_PROP_RASTER_DATA), 0);
    const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(u.u->resultLayer, DOC_PROP_RASTER_HEADER)));
    ASSERT_NE(h, nullptr);
    // Turned by 10.0099 degrees the page needs about 400 * cos + 300 * sin = 394 + 52 = 446
    // columns.
    EXPECT_GT(h->width, 400) << "a turned page is wider";
}

TEST_F(PageUtil, CropDespeckleAndAutoCropRange) {
    Switches sw;
    sw.Set(1037, 0);
    sw.Set(1038, 0);
    rt::Page p(400, 300);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_crop", 400, 300, 10), "pu_crop"));
    ASSERT_NE(raster, nullptr);
    {
        Util u(p, raster);
        // The crop order is x1, x2, y1, y2, so this asks for 250 - 50 = 200 columns and 200 - 40 =
        // 160 rows. The checks allow two pixels for rounding.
        u.u->crop[0] = 50, u.u->crop[1] = 250, u.u->crop[2] = 40, u.u->crop[3] = 200;
        u.u->operation = 5;
        ASSERT_EQ(ISL_PageCrop(u.o), 0);
        const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(u.u->resultLayer, DOC_PROP_RASTER_HEADER)));
        ASSERT_NE(h, nullptr);
        EXPECT_NEAR(h->width, 200, 2);
        EXPECT_NEAR(h->length, 160, 2);
    }
    {
        // A new record for the second operation, so neither the crop values nor the first result
        // layer carry over; the source raster is the same.
        Util u(p, raster);
        u.u->blkSpeckleSize = 4;
        u.u->blkBoundBox = 3;
        u.u->operation = 4;
        ASSERT_EQ(ISL_PageDespeckle(u.o), 0);
        EXPECT_NE(u.u->resultLayer, nullptr);
    }
    int32_t range[4] = {};
    EXPECT_EQ(ISL_PageAutoCropRange(range, raster), 0);
    EXPECT_LT(range[0], range[1]);
    EXPECT_EQ(ISL_PageAutoCropRange(range, nullptr), -1);
}

// The hook is a plain function pointer and can carry no state, so the layer it should report as
// drawn on is kept here.
OBJ_Object* g_drawn = nullptr;
int32_t Drawn(OBJ_Object* layer) { return layer == g_drawn ? 1 : 0; }

// With switch 1036 on and a layer reporting elements, deskew works from a rasterized copy of the
// page. The hook stands in for real elements.
TEST_F(PageUtil, VectorContentIsRasterizedFirst) {
    Switches sw;
    sw.Set(1036, 1);
    rt::Page p(400, 300);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_first", 400, 300, 15), "pu_first"));
    ASSERT_NE(raster, nullptr);
    OBJ_Object* notes = DOC_CreateLayer("notes", nullptr, DOC_LOADED, 0, 2, 0);
    // The new layer takes the raster's extent, so the two cover the same area of the page.
    ISL_SetProperty(notes, DOC_PROP_EXTENT, ISL_GetProperty(raster, DOC_PROP_EXTENT));
    ASSERT_EQ(OBJ_InsertObjectTrace(p.page, p.page, notes, VX_HERE), 0);
    g_drawn = notes;
    vx::later::Elements e{};
    e.objectsPresent = Drawn;
    vx::later::Set(e);
    EXPECT_EQ(ISL_PageHasVectorContent(p.page, nullptr), 1);
    Util u(p, raster);
    u.u->angle = 1.0f;
    ASSERT_EQ(ISL_PageDeskew(u.o), 0);
    ASSERT_NE(u.u->resultLayer, nullptr);
    EXPECT_EQ(u.u->rasterizeMode, 0) << "the mode is reset after the rasterized copy";
    // The two are the raster and the notes layer; both the rasterized copy and the deskewed result
    // stay outside the page.
    EXPECT_EQ(Children(p.page), 2) << "the temporary layer never joins the page";
    // From here the hook answers 0 for every real layer, so a later test does not see elements on
    // a reused address.
    g_drawn = nullptr;
}

TEST_F(PageUtil, LargePagesAllowLessThanTenDegrees) {
    Switches sw;
    sw.Set(1036, 0);
    rt::Page p(11000, 800);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_large", 11000, 800, 4), "pu_large"));
    ASSERT_NE(raster, nullptr);
    // Needed for its constructor, which makes the raster the window's active raster layer before
    // the angle is asked for.
    Util u(p, raster);
    double angle = -1;
    ASSERT_EQ(ISL_PageDeskewMaxAngle(p.docwin, p.page, &angle), 0);
    // sin(a) * 11000 + (1 - cos(a)) * 800 reaches 1800 a little above 9.4 degrees.
    EXPECT_GT(angle, 9.3);
    // The sum is about 1788 at 9.3 degrees and about 1827 at 9.5, so the 1800 limit falls between
    // the two bounds.
    EXPECT_LT(angle, 9.5);
}

// Switch 26 on selects the road that replaces the raster in the same window;
// NextRevisionCopiesOnlyTheAskedMarkupKinds turns it off for the other road.
TEST_F(PageUtil, OldWindowShowsTheResultAndUndoRestoresTheLayers) {
    Switches sw;
    sw.Set(1036, 0);
    sw.Set(26, 1);
    sw.Set(31, 0);
    sw.Set(79, 0);
    rt::Page p(400, 300);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_old", 400, 300, 5), "pu_old"));
    ASSERT_NE(raster, nullptr);
    // The fixture's layer is destroyed by the page from here on.
    p.layers.clear();
    ISL_SetProperty(raster, DOC_PROP_FORMAT, 0x304);
    Util u(p, raster);
    u.u->angle = 2.5f;
    u.u->operation = 3;
    ASSERT_EQ(ISL_PageDeskew(u.o), 0);
    // Kept apart from the record, so the pointer can be compared with the page's layers after the
    // display and again after the undo.
    OBJ_Object* made = u.u->resultLayer;
    ASSERT_EQ(ISL_DisplayNewRaster(u.o), 0);
    EXPECT_EQ(u.u->resultPage, nullptr) << "never both roads";
    EXPECT_EQ(OBJ_GetFirstChildTrace(p.page, VX_HERE), made);
    EXPECT_EQ(Children(p.page), 1) << "the old raster went";
    EXPECT_EQ(reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_RASTER_LAYER)), made);
    ASSERT_NE(ISL_GetProperty(p.page, DOC_PROP_UNDO_OBJECT), 0);
    ASSERT_EQ(ISL_PageUtilUndo(p.page), 0);
    EXPECT_EQ(Children(p.page), 1);
    OBJ_Object* back = OBJ_GetFirstChildTrace(p.page, VX_HERE);
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, made);
    const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(back, DOC_PROP_RASTER_HEADER)));
    ASSERT_NE(h, nullptr);
    // The width tells the original from the result: turned by 2.5 degrees the page would be about
    // 400 + 13 columns wide.
    EXPECT_EQ(h->width, 400);
    // The undo object is used up by the undo, which is why the second call must fail.
    EXPECT_EQ(ISL_GetProperty(p.page, DOC_PROP_UNDO_OBJECT), 0);
    EXPECT_EQ(ISL_PageUtilUndo(p.page), -1) << "no second undo";
}

// A merge shown in the old window takes the page's markup away with the old raster: the
// window's current layer is never left naming a released layer, and the repaint that follows
// reads only the page's own layers.
TEST_F(PageUtil, AMergeInTheOldWindowLeavesNoReleasedCurrentLayer) {
    Switches sw;
    sw.Set(1036, 0);
    sw.Set(26, 1);
    sw.Set(31, 1);
    sw.Set(79, 1);
    rt::Page p(400, 300);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_merge", 400, 300, 5), "pu_merge"));
    ASSERT_NE(raster, nullptr);
    p.layers.clear();
    ISL_SetProperty(raster, DOC_PROP_FORMAT, 0x304);
    OBJ_Object* edit = DOC_CreateLayer("markup", nullptr, DOC_LOADED, 0, 8, 0);
    ASSERT_NE(edit, nullptr);
    ISL_SetProperty(edit, DOC_PROP_PERMISSIONS, ISL_GetProperty(edit, DOC_PROP_PERMISSIONS) | 0x08);
    ASSERT_EQ(OBJ_InsertObjectTrace(p.page, p.page, edit, VX_HERE), 0);
    Util u(p, raster);
    // Makes the markup layer the window's current edit layer. The merge then removes exactly that
    // layer, the case in which the window could be left holding its pointer.
    ISL_SetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(edit));
    u.u->angle = 2.0f;
    ASSERT_EQ(ISL_PageDeskew(u.o), 0);
    // Set after the deskew, so it affects the display step and not the way the result was made.
    u.u->operation = 1;
    ASSERT_EQ(ISL_DisplayNewRasterInOldWindow(u.o), 0);
    auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_EDIT_LAYER));
    // The pointer is only compared with the page's children and never followed, because a released
    // layer must not be touched even to test it.
    bool onPage = false;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(p.page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        onPage = onPage || l == current;
    EXPECT_TRUE(current == nullptr || onPage) << "no current layer, or one of the page's";
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(p.page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        EXPECT_TRUE(l == u.u->resultLayer || ISL_GetProperty(l, DOC_PROP_AUTO_CREATED) == 1) << "the markup went";
    // The result is the active raster layer and must not become the edit layer as well, or markup
    // would be aimed at the raster.
    EXPECT_NE(current, u.u->resultLayer);
    EXPECT_EQ(reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_RASTER_LAYER)), u.u->resultLayer);
}

// Four markup kinds lie on the page, and switches 119 and 120 ask for two of them. The revision
// must hold the new raster, kind 1, followed by kinds 4 and 6 in that order.
TEST_F(PageUtil, NextRevisionCopiesOnlyTheAskedMarkupKinds) {
    Switches sw;
    sw.Set(1036, 0);
    sw.Set(26, 0);
    sw.Set(119, 1);
    sw.Set(120, 1);
    rt::Page p(400, 300);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_rev", 400, 300, 6), "pu_rev"));
    ASSERT_NE(raster, nullptr);
    for (int32_t kind : {2, 4, 6, 8}) {
        OBJ_Object* l = DOC_CreateLayer("markup", nullptr, DOC_LOADED, 0, kind, 0);
        ASSERT_EQ(OBJ_InsertObjectTrace(p.page, p.page, l, VX_HERE), 0);
    }
    Util u(p, raster);
    u.u->angle = 1.0f;
    ASSERT_EQ(ISL_PageDeskew(u.o), 0);
    // With switch 26 off this call reports success without acting, so a caller may try both roads
    // and exactly one takes effect.
    EXPECT_EQ(ISL_DisplayNewRasterInOldWindow(u.o), 0) << "the other road does nothing";
    ASSERT_EQ(ISL_DocCreateNextRev(u.u), 0);
    OBJ_Object* rev = u.u->resultPage;
    ASSERT_NE(rev, nullptr);
    std::vector<int32_t> kinds;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(rev, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        kinds.push_back(int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)));
    EXPECT_EQ(kinds, (std::vector<int32_t>{1, 4, 6}));
    // The five are the raster and the four markup layers: a revision copies and does not move
    // them.
    EXPECT_EQ(Children(p.page), 5) << "the old page keeps its layers";
    // The revision is a page of its own and not a child of the fixture's page, so the test
    // destroys it.
    OBJ_DestroyObjectTrace(rev, VX_HERE);
}

TEST_F(PageUtil, MeasuredSkewOfATurnedPageAndItsDeskew) {
    if (!rastertest::Have("/usr/bin/convert")) GTEST_SKIP() << "convert missing";
    Switches sw;
    sw.Set(1036, 0);
    // Text-like lines, turned 2.5 degrees by ImageMagick.
    std::string pbm = "P1\n800 600\n";
    for (int y = 0; y < 600; ++y) {
        // Draws bars 4 rows high every 30 rows, 20 in all, with every fifth 40-column block blank,
        // such as columns 160 to 199. The gaps make them look like words.
        for (int x = 0; x < 800; ++x) pbm += ((y % 30) < 4 && x > 60 && x < 740 && (x / 40) % 5 != 4) ? "1 " : "0 ";
        pbm += "\n";
    }
    const std::string page1 = rastertest::Path("pu_page1.pbm"), skew = rastertest::Path("pu_skew.tif");
    rastertest::WriteBytes(page1, pbm);
    ASSERT_EQ(rastertest::Run({"convert", page1, "-background", "white", "-rotate", "2.5", "-monochrome", "-compress",
                               "Group4", skew}),
              0);
    // The turned image is about 825 by 634 pixels, so the page leaves room around it.
    rt::Page p(860, 660);
    OBJ_Object* raster = p.Add(skew);
    ASSERT_NE(raster, nullptr);
    Util u(p, raster);
    double angle = 0;
    ASSERT_EQ(ISL_PageDeskewGuess(&angle, 10.0, raster, 1.0), 0);
    // Only the size of the skew is checked here; its sign is settled by
    // GreyColourAndBilevelPagesMeasureAndStraighten.
    EXPECT_NEAR(std::fabs(angle), 2.5, 0.1);
    // As the command does: the opposite angle pushed a little further.
    u.u->angle = float(-(angle + (angle > 0 ? 0.005 : -0.005)));
    ASSERT_EQ(ISL_PageDeskew(u.o), 0);
    double after = 99;
    // The result is measured again, which catches a turn in the wrong direction: that would double
    // the skew to about 5 degrees.
    ASSERT_EQ(ISL_PageDeskewGuess(&after, 10.0, u.u->resultLayer, 1.0), 0);
    EXPECT_LT(std::fabs(after), 0.1);
    // The 7 must be overwritten: a refused measurement sets the angle to 0, so a caller who
    // ignores the status turns nothing.
    double refused = 7;
    EXPECT_EQ(ISL_PageDeskewGuess(&refused, 1.0, raster, 1.0), -1) << "beyond the largest angle";
    EXPECT_EQ(refused, 0.0);
    EXPECT_EQ(ISL_PageDeskewGuess(&refused, std::numeric_limits<double>::quiet_NaN(), raster, 1.0), -1);
    EXPECT_EQ(ISL_PageDeskewGuess(&refused, 10.0, raster, std::numeric_limits<double>::infinity()), -1);
}

// Auto deskew's road on pages ImageMagick turned counter-clockwise by 1.3 degrees, loaded from
// grey, colour and bilevel files: the skew measures +1.3 (content counter-clockwise), and
// the deskew by the opposite angle leaves a page that measures flat.
TEST_F(PageUtil, GreyColourAndBilevelPagesMeasureAndStraighten) {
    Switches sw;
    sw.Set(1036, 0);
    std::string pbm = "P1\n800 600\n";
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) pbm += ((y % 30) < 4 && x > 60 && x < 740 && (x / 40) % 5 != 4) ? "1 " : "0 ";
        pbm += "\n";
    }
    const std::string flat = rastertest::Path("pu_sense.pbm");
    rastertest::WriteBytes(flat, pbm);
    // The name's extension picks the file format ImageMagick writes, and the options set depth and
    // compression. Each entry thus reaches the measurement through a different kind of raster.
    struct Case {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"pu_sense_grey.png", {"-colorspace", "Gray", "-depth", "8", "-define", "png:color-type=0"}},
        {"pu_sense_grey.tif", {"-colorspace", "Gray", "-depth", "8", "-compress", "LZW"}},
        {"pu_sense_rgb.png", {"-fill", "navy", "-opaque", "black", "-type", "TrueColor", "-depth", "8"}},
        {"pu_sense_rgb.tif", {"-fill", "navy", "-opaque", "black", "-type", "TrueColor", "-depth", "8"}},
        {"pu_sense_g4.tif", {"-monochrome", "-compress", "Group4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = rastertest::Path(c.name);
        // ImageMagick turns clockwise for positive angles, so -1.3 gives the counter-clockwise
        // page that must measure +1.3.
        std::vector<std::string> args{"convert", flat, "-background", "white", "-rotate", "-1.3"};
        // The options follow the rotation because convert works through its arguments in order:
        // the colour conversion has to act on the turned image with its smoothed edges.
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(file);
        ASSERT_EQ(rastertest::Run(args), 0);
        rt::Page p(820, 620);
        OBJ_Object* raster = p.Add(file);
        ASSERT_NE(raster, nullptr);
        Util u(p, raster);
        double angle = 0;
        const VXSTATUS measured = ISL_PageDeskewGuess(&angle, 10.0, raster, 1.0);
        EXPECT_EQ(measured, 0);
        EXPECT_NEAR(angle, 1.3, 0.1);
        // An unmeasured page has no angle to correct. Leaving just this round lets the remaining
        // file kinds still be tested, which a fatal assertion would prevent.
        if (measured != 0) continue;
        // For a measured 1.3 this gives -1.305: the sign is reversed, and the small extra is added
        // away from zero in either direction.
        u.u->angle = float(-(angle + (angle > 0 ? 0.005 : -0.005)));
        ASSERT_EQ(ISL_PageDeskew(u.o), 0);
        double after = 99;
        ASSERT_EQ(ISL_PageDeskewGuess(&after, 10.0, u.u->resultLayer, 1.0), 0);
        EXPECT_LT(std::fabs(after), 0.1);
    }
}

// A two-level page shown scaled to grey stays two-level when straightened: its ink stays
// black and the page can go back into its G4 file.
TEST_F(PageUtil, ABilevelPageShownInGreyStaysBilevelWhenStraightened) {
    Switches sw;
    sw.Set(1036, 0);
    const std::string file = rastertest::Path("pu_grey_view.tif");
    ASSERT_EQ(rastertest::Run({"convert", "-size", "600x400", "xc:white", "-fill", "black", "-draw", "rectangle 50,180 550,200",
                               "-rotate", "2", "-monochrome", "-compress", "Group4", file}),
              0);
    rt::Page p(620, 440);
    OBJ_Object* raster = p.Add(file);
    ASSERT_NE(raster, nullptr);
    Util u(p, raster);
    // Set before the deskew, so the window shows grey while the raster itself has one bit. The
    // result must follow the raster and not the view.
    ISL_SetViewProperty(p.docwin, p.page, DOC_VIEW_SCALE_TO_GREY, 1);
    u.u->angle = -2.0f;
    ASSERT_EQ(ISL_PageDeskew(u.o), 0);
    ASSERT_NE(u.u->resultLayer, nullptr);
    const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(u.u->resultLayer, DOC_PROP_RASTER_HEADER)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(SEL_CLOR_GetNumBits(h->colours), 1);
    // The depth is kept in the header and in the layer's palette, and both must say one bit. The
    // palette is read without a window, so the grey view has no part in it.
    EXPECT_EQ(SEL_CLOR_GetNumBits(reinterpret_cast<const SEL_CLOR*>(ISL_GetViewProperty(nullptr, u.u->resultLayer, DOC_VIEW_PALETTE))), 1);
    const uint32_t props = FMT_GetObjectProperties(u.u->resultLayer);
    EXPECT_TRUE(props & FMT_PROP_BILEVEL);
    EXPECT_FALSE(props & (FMT_PROP_8BIT | FMT_PROP_24BIT)) << "no format for grey pages is asked of it";
}

TEST_F(PageUtil, RasterizeKeepsTheWatermarkWordAndTurnsWideDeepOutputs) {
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(wm, nullptr);
    // The watermark settings are shared by the whole process. The old value is put back at the
    // end, and 1 is used meanwhile so that a call that clears the word without restoring it is
    // noticed.
    const int32_t before = wm->merge;
    wm->merge = 1;
    rt::Page p(300, 200);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_raster", 300, 200, 7), "pu_raster"));
    ASSERT_NE(raster, nullptr);
    {
        Util u(p, raster);
        ASSERT_EQ(ISL_PageRaster(u.o), 0);
        ASSERT_NE(u.u->resultLayer, nullptr);
        EXPECT_EQ(static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->merge, 1);
        // No size was asked for, so the call chooses one and stores it in the record; the result's
        // header must agree with it.
        EXPECT_GT(u.u->outWidth, 0);
        const Header* h = HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(u.u->resultLayer, DOC_PROP_RASTER_HEADER)));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->width, u.u->outWidth);
        EXPECT_EQ(h->length, u.u->outHeight);
        EXPECT_EQ(u.u->resultRotation, -1);
    }
    // The same 70000 by 10000 size is tried at two depths: with 256 colours a quarter turn is
    // recorded, with 2 colours the rotation stays -1.
    for (int32_t colours : {256, 2}) {
        Util u(p, raster);
        u.u->colours = colours;
        u.u->outWidth = 70000;
        u.u->outHeight = 10000;
        // The status is not looked at. What counts is the recorded rotation and that the watermark
        // word is intact whichever way the call ends.
        ISL_PageRaster(u.o);
        EXPECT_EQ(u.u->resultRotation, colours == 256 ? 1 : -1) << colours;
        EXPECT_EQ(static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->merge, 1);
    }
    SEL_BMAP* a = ISL_GetPageThumbnail(p.docwin, p.page, 60, 40, 0);
    EXPECT_EQ(static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0))->merge, 1)
        << "a thumbnail leaves the watermark word as it was";
    // A second call with the same arguments must give a separate bitmap with equal pixels. The
    // caller owns both, so a shared one would be freed twice below.
    SEL_BMAP* b = ISL_GetPageThumbnail(p.docwin, p.page, 60, 40, 0);
    if (a && b) {
        EXPECT_NE(a, b);
        EXPECT_NE(a->pixels, b->pixels);
        ASSERT_EQ(a->rowBytes, b->rowBytes);
        EXPECT_EQ(memcmp(a->pixels, b->pixels, size_t(a->rowBytes) * size_t(a->height)), 0);
    }
    if (a) SEL_BMAP_Free(a);
    if (b) SEL_BMAP_Free(b);
    wm->merge = before;
}

TEST_F(PageUtil, RegionFileReadBackByLibtiff) {
    if (!rastertest::Have("/usr/bin/tiffinfo")) GTEST_SKIP() << "tiffinfo missing";
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    const int32_t dpi = sys->mergeDpi, toRaster = sys->mergeToRasterDpi;
    sys->mergeDpi = 200;
    sys->mergeToRasterDpi = 0;
    rt::Page p(1400, 1400);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_region", 1400, 1400, 8), "pu_region"));
    ASSERT_NE(raster, nullptr);
    ISL_SetViewProperty(p.docwin, p.page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(raster));
    const std::string out = rastertest::Path("pu_region_out.tif");
    // The region is given as x1, x2, y1, y2 in 1200ths of an inch: 1200 units at 200 dpi make the
    // 200 by 200 pixels that tiffinfo reports.
    const int32_t inch[4] = {0, 1200, 0, 1200};
    EXPECT_EQ(ISL_PrepareRegionForOCR(p.docwin, p.page, inch, 0x304, out.c_str()), 0);
    std::string info;
    rastertest::Run({"tiffinfo", out}, rastertest::Path("pu_region_info.txt"));
    info = rastertest::ReadBytes(rastertest::Path("pu_region_info.txt"));
    EXPECT_NE(info.find("Image Width: 200 Image Length: 200"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 200, 200"), std::string::npos) << info;
    // The same region and file with another format code must be refused, so the failure can come
    // only from the format.
    EXPECT_EQ(ISL_PrepareRegionForOCR(p.docwin, p.page, inch, 0x101, out.c_str()), -1);
    sys->mergeDpi = dpi;
    sys->mergeToRasterDpi = toRaster;
}

TEST_F(PageUtil, PreviewFileHasExactlyTheAskedSize) {
    if (!rastertest::Have("/usr/bin/identify")) GTEST_SKIP() << "identify missing";
    rt::Page p(400, 300);
    OBJ_Object* raster = p.Add(rt::ToTiff(rt::Blobs("pu_preview", 400, 300, 9), "pu_preview"));
    ASSERT_NE(raster, nullptr);
    const std::string out = rastertest::Path("pu_preview_out.tif");
    // Neither size has the page's 4 to 3 shape. A preview that kept the proportions would miss at
    // least one side, for example 160 by 120 for the square.
    for (auto size : {std::pair<int, int>{160, 160}, std::pair<int, int>{200, 100}}) {
        Util u(p, raster);
        u.u->outWidth = size.first;
        u.u->outHeight = size.second;
        ASSERT_EQ(ISL_CreatePreviewFile(u.o, 0, 0x304, out.c_str()), 0);
        rastertest::Run({"identify", "-format", "%w %h", out}, rastertest::Path("pu_preview.txt"));
        EXPECT_EQ(rastertest::ReadBytes(rastertest::Path("pu_preview.txt")),
                  std::to_string(size.first) + " " + std::to_string(size.second));
    }
    // A fresh record still has no output size, and the call refuses it instead of choosing one as
    // ISL_PageRaster does.
    Util u(p, raster);
    EXPECT_EQ(ISL_CreatePreviewFile(u.o, 0, 0x304, out.c_str()), -1) << "no size asked";
}

TEST_F(PageUtil, StandardCropSizesFollowTheUnitSystem) {
    auto* locale = static_cast<CFG_LocaleSettings*>(CFG_GetDefaults(CFG_LOCALE, 0));
    ASSERT_NE(locale, nullptr);
    const int32_t units = locale->units;
    // Units 1 give 8.5 by 11 inches, at 200 dpi 1700 by 2200. Units 0 give A4: 210 / 25.4 * 200 is
    // about 1654 and 297 / 25.4 * 200 about 2339.
    struct Case {
        int32_t units, w, h;
    } cases[] = {{1, 1700, 2200}, {0, 1654, 2339}};
    for (const Case& c : cases) {
        locale->units = c.units;
        int32_t r[4] = {100, 100 + 1600, 50, 50 + 2100};  // 8 x 10.5 inches at 200 dpi
        ASSERT_EQ(ISL_PageStandardCropSize(r, 200, 200), 0) << c.units;
        EXPECT_NEAR(r[1] - r[0], c.w, 1) << c.units;
        EXPECT_NEAR(r[3] - r[2], c.h, 1) << c.units;
        // The range is widened in place around the content, so the old left edge 100 and right
        // edge 1700 must still lie inside.
        EXPECT_LE(r[0], 100);
        EXPECT_GE(r[1], 1700);
    }
    locale->units = units;
}

TEST(PageUtilValues, HostileValuesAreRefusedBeforeAnyDivision) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    int32_t r[4] = {0, 100, 0, 100};
    // Each bad resolution is tried on one axis while the other is good, so a check of a single
    // axis would not pass. NaN fails every ordered comparison and needs a test that allows for it.
    for (double res : {0.0, -1.0, nan, inf}) {
        EXPECT_EQ(ISL_PageStandardCropSize(r, res, 200), -1) << res;
        EXPECT_EQ(ISL_PageStandardCropSize(r, 200, res), -1) << res;
    }
    // x1 equals x2, so the range has no width and there is no size to fit.
    int32_t flat[4] = {5, 5, 0, 100};
    EXPECT_EQ(ISL_PageStandardCropSize(flat, 200, 200), -1);
    OBJ_Object* o = ISL_UtilInfoAlloc();
    ISL_UtilInfo* u = vx::pageutil::InfoOf(o);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->release, 1);
    EXPECT_EQ(u->render3, 128);
    OBJ_Object* page = DOC_CreateNewPage();
    OBJ_Object* layer = DOC_CreateLayer("l", nullptr, DOC_LOADED, 0, 1, 0);
    OBJ_InsertObjectTrace(page, page, layer, VX_HERE);
    u->page = page;
    u->pageView = page;
    // The crop is empty in x while its y range is valid, so the refusal must come from the x pair
    // alone.
    u->crop[0] = u->crop[1] = 10;
    u->crop[2] = 0, u->crop[3] = 20;
    EXPECT_EQ(ISL_PageCrop(o), -1) << "x1 = x2";
    for (double a : {nan, inf, -inf}) {
        u->angle = float(a);
        EXPECT_EQ(ISL_PageDeskew(o), -1);
    }
    double angle = 3;
    EXPECT_EQ(ISL_PageDeskewGuess(&angle, 10, nullptr, 1.0), -1);
    EXPECT_EQ(angle, 0.0);
    // Converting a double outside the int range is undefined in C++, so the helper decides such
    // values first: NaN gives 0 and large values stop at the limits. Others are cut toward zero,
    // -2.7 to -2.
    EXPECT_EQ(vx::pageutil::ToInt(nan), 0);
    EXPECT_EQ(vx::pageutil::ToInt(1e300), INT32_MAX);
    EXPECT_EQ(vx::pageutil::ToInt(-1e300), INT32_MIN);
    EXPECT_EQ(vx::pageutil::ToInt(-2.7), -2);
    // The record goes before the page it points to.
    ISL_UtilInfoFree(o);
    OBJ_DestroyObjectTrace(page, VX_HERE);
    EXPECT_EQ(ISL_UtilInfoFree(nullptr), 0);
}

TEST(PageUtilValues, WindowPlacementAndQuarterTurns) {
    os::window::SetScreenRect({0, 0, 1024, 768});
    int32_t zero[4] = {0, 0, 0, 0};
    // The -1 entries are filled in by the call with the screen size less 12; the width 200 and
    // height 100 are then centred in the empty rectangle.
    int32_t c[5] = {200, -1, 100, -1, 9};
    ISL_CheckWinCoords(zero, c);
    EXPECT_EQ(c[1], 1024 - 12);
    EXPECT_EQ(c[3], 768 - 12);
    // Without a frame the desktop inset by 3 holds it: centre (3 + 1018 / 2, 3 + 762 / 2).
    EXPECT_EQ(zero[0], 512 - 100);
    EXPECT_EQ(zero[1], 512 + 100);
    EXPECT_EQ(zero[2], 384 - 50);
    EXPECT_EQ(zero[3], 384 + 50);
    // In the frame's first child: its client area (110, 70)-(510, 370) on the screen, inset by 3.
    ASSERT_TRUE(os::window::RegisterClass("pu-frame", nullptr));
    os::window::HWND frame = os::window::CreateWindow("pu-frame", "frame", 0, 0, {100, 50, 700, 550}, true);
    os::window::HWND client = os::window::CreateWindow("pu-frame", "client", frame, 0, {10, 20, 410, 320}, true);
    ASSERT_NE(client, 0u);
    const VXHANDLE before = MSG_GetFrameWnd();
    MSG_SetFrameWnd(VXHANDLE(frame));
    int32_t framed[4] = {0, 0, 0, 0};
    int32_t c3[5] = {200, -1, 100, -1, 9};
    ISL_CheckWinCoords(framed, c3);
    // The inset is the same on both sides and leaves the centre alone: (110 + 510) / 2 = 310
    // across and (70 + 370) / 2 = 220 down.
    EXPECT_EQ(framed[0], 310 - 100);
    EXPECT_EQ(framed[1], 310 + 100);
    EXPECT_EQ(framed[2], 220 - 50);
    EXPECT_EQ(framed[3], 220 + 50);
    // A frame with no child (the view control's document window) holds it in its own client
    // area: (100, 50)-(700, 550), inset by 3, centre (400, 300).
    os::window::DestroyWindow(client);
    int32_t alone[4] = {0, 0, 0, 0};
    int32_t c4[5] = {200, -1, 100, -1, 9};
    ISL_CheckWinCoords(alone, c4);
    EXPECT_EQ(alone[0], 400 - 100);
    EXPECT_EQ(alone[2], 300 - 50);
    // The earlier frame is put back before this one is destroyed, so the message layer does not
    // keep a handle to a dead window.
    MSG_SetFrameWnd(before);
    os::window::DestroyWindow(frame);
    // A rectangle partly off the screen is moved, not shrunk: 300 by 200 stays 300 by 200, pushed
    // right to the inset 3 and up until its bottom is at 768 - 3 = 765.
    int32_t off[4] = {-50, 250, 700, 900};
    int32_t c2[5] = {10, -1, 10, -1, 0};
    ISL_CheckWinCoords(off, c2);
    EXPECT_EQ(off[0], 3);
    EXPECT_EQ(off[1], 303);
    EXPECT_EQ(off[3], 765);
    EXPECT_EQ(off[2], 565);

    OBJ_Object* view = OBJ_CreateObjectTrace(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID, 0, nullptr, VX_HERE);
    OBJ_Object* page = DOC_CreateNewPage();
    // The rotation is kept per page and window, so the page needs a view in this window before it
    // can be turned.
    DOC_NewView(view, page);
    // The count goes counter-clockwise as the map's code does: left adds, right takes away.
    ASSERT_EQ(ISL_ObjectRotate(view, page, 1), 0);
    EXPECT_EQ(ISL_GetViewProperty(view, page, DOC_VIEW_ROTATION), 1);
    ASSERT_EQ(ISL_ObjectRotate(view, page, 1), 0);
    EXPECT_EQ(ISL_GetViewProperty(view, page, DOC_VIEW_ROTATION), 2);
    // Three right turns from 2 pass through 1 and 0 and wrap to 3. The half turn that follows
    // gives 3 + 2 = 5, which wraps to 1.
    ASSERT_EQ(ISL_ObjectRotate(view, page, 2), 0);
    ASSERT_EQ(ISL_ObjectRotate(view, page, 2), 0);
    ASSERT_EQ(ISL_ObjectRotate(view, page, 2), 0);
    EXPECT_EQ(ISL_GetViewProperty(view, page, DOC_VIEW_ROTATION), 3);
    ASSERT_EQ(ISL_ObjectRotate(view, page, 3), 0);
    EXPECT_EQ(ISL_GetViewProperty(view, page, DOC_VIEW_ROTATION), 1);
    ASSERT_EQ(ISL_ObjectRotate(view, page, 2), 0);
    EXPECT_EQ(ISL_GetViewProperty(view, page, DOC_VIEW_ROTATION), 0);
    EXPECT_EQ(ISL_ObjectRotate(view, page, 7), -1);
    EXPECT_EQ(ISL_SetDocumentPerm(page, 1, 2), 0);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PERMISSIONS) & 1, ISL_GetProperty(page, DOC_PROP_PERMISSIONS) & 1);
    const VXLPARAM perm = ISL_GetProperty(page, DOC_PROP_PERMISSIONS);
    EXPECT_EQ(ISL_SetDocumentPerm(page, 1, 2), 0);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PERMISSIONS), perm) << "value 2 changes nothing";
    // Value 1 switches the permission on and the call answers 1, whereas value 2 answered 0 and
    // left the word alone.
    EXPECT_EQ(ISL_SetDocumentPerm(page, 1, 1), 1);
    EXPECT_EQ(ISL_GetProperty(page, DOC_PROP_PERMISSIONS) & 1, 1);
    // The descriptors tie the page to the window, so they go while both still exist.
    DOC_DestroyViewDescriptors(view, 0);
    OBJ_DestroyObjectTrace(page, VX_HERE);
    OBJ_DestroyObjectTrace(view, VX_HERE);
}

} // namespace
