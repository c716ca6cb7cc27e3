// The raster utility commands run on a window over a real G4 page as a person would
// (command door, scripted dialogs of a stand-in dialog library 18): automatic deskew
// measured again by a projection-profile search, despeckle and its undo, crops and turns
// against ImageMagick, the view following a turn, resize factors from the dialog, and
// damaged pages.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <cmath>
#include <deque>
#include <fstream>

#include "os/module.h"
#include "os/resource.h"
#include "raster/tests/stage_testutil.h"
#include "views/csl/csl_raster_util.h"
#include "vx/dlg.h"
#include "vx/icl.h"
#include "vx/rsl.h"
#include "vx/sdf.h"
#include "vx/trl.h"

namespace viwtest {
namespace {

// The dialogs' answers: despeckle values, or a resize record's fields.
struct Script {
    std::deque<std::array<int32_t, 5>> despeckle;  // an empty queue cancels
    // FakeInitResize hands this record to the command as it stands, so a test sets the sizes, the
    // resolution and the aspect flag here before it runs the dialog.
    DLG_ResizeInfo resize{};
    int despeckleRuns = 0;
};
// Global because the fake dialogs are plain C functions with no place for a context pointer.
// DialogBinder empties it, so a test's script has to be filled after its binder is built.
Script g_script;

extern "C" int32_t FakeInitDespeckle(DLG_DespeckleInfo* info, COM_GUI*) {
    info->result = 0;
    return 0;
}
// The answer travels in info->result, 1 for accepted and 2 for cancelled, while the return value
// stays 0 in both cases. A scripted entry serves one run and is then gone.
extern "C" int32_t FakeDespeckle(DLG_DespeckleInfo* info) {
    g_script.despeckleRuns++;
    if (g_script.despeckle.empty()) {
        info->result = 2;
        return 0;
    }
    // The byte count is that of the record's own value array, so the five int32 values of a script
    // entry must cover it.
    memcpy(info->values, g_script.despeckle.front().data(), sizeof info->values);
    g_script.despeckle.pop_front();
    info->result = 1;
    return 0;
}
extern "C" int32_t FakeInitResize(DLG_ResizeInfo* info, OBJ_Object*, OBJ_Object*) {
    *info = g_script.resize;
    return 0;
}
// Accepts at once and leaves the other fields as FakeInitResize filled them, as if the user had
// typed the scripted values and pressed OK.
extern "C" int32_t FakeResizeDialog(VXHANDLE, DLG_ResizeInfo* info) {
    info->result = 1;
    return 0;
}

// The scripted dialogs, bound to row 18 for the life of the binder with their script afresh.
const std::vector<std::pair<const char*, void*>> kDialogs = {
    {"iDLG_InitDespeckleInfo", reinterpret_cast<void*>(&FakeInitDespeckle)},
    {"iDLG_Despeckle", reinterpret_cast<void*>(&FakeDespeckle)},
    {"iDLG_InitResizeInfo", reinterpret_cast<void*>(&FakeInitResize)},
    {"iDLG_UtilityResizeDialog", reinterpret_cast<void*>(&FakeResizeDialog)}};
// The base binds the row first and the body then clears g_script, so anything scripted before this
// object is built is lost.
struct DialogBinder : RowBinder {
    DialogBinder() : RowBinder(18, "VX_dlgtest.dll", kDialogs) { g_script = Script{}; }
};

// Counts set bits in the packed rows, so the pad bits must be zero, as RasterOf leaves them. The
// unsigned loop variable keeps a byte such as 0xF0 from being sign-extended: it counts 4, not 28.
int64_t Black(const Raster& r) {
    int64_t n = 0;
    for (unsigned char c : r.rows) n += __builtin_popcount(c);
    return n;
}
// The leftmost pixel of a byte is its top bit. For a raster 600 wide a row takes 75 bytes, so
// pixel (40, 150) is the 0x80 bit of byte 150 * 75 + 5 = 11255. There is no bounds check: x and y
// must lie inside the raster.
bool BlackAt(const Raster& r, int x, int y) {
    const int rb = (r.w + 7) / 8;
    return (uint8_t(r.rows[size_t(y) * rb + x / 8]) & (0x80 >> (x % 8))) != 0;
}

// Text-like lines on a page, as a P1 file.
std::string Lines(const std::string& path, int w, int h) {
    std::string pbm = "P1\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    for (int y = 0; y < h; ++y) {
        // Draws bars 4 rows thick every 30 rows, within margins and with a gap 40 wide in each 200
        // columns. On a 900 by 700 page the first bar is at rows 60 to 63, since rows 30 to 33
        // fall in the margin. It runs from column 61 to 159, then starts again at 200.
        for (int x = 0; x < w; ++x) pbm += ((y % 30) < 4 && y > 40 && y < h - 40 && x > 60 && x < w - 60 && (x / 40) % 5 != 4) ? "1 " : "0 ";
        pbm += "\n";
    }
    rastertest::WriteBytes(path, pbm);
    return path;
}

// The skew of a page by a projection-profile search in numpy: the angle whose sheared row
// profile is sharpest.
double ProfileSkew(const std::string& pbm) {
    // The script shifts each black pixel up by x * tan(t) and counts pixels per row. When t
    // matches the skew, a text line falls into a few rows, so the sum of the squared counts peaks.
    // It tries -3 to 3 degrees in steps of 0.01. A positive result means lines that sink towards
    // the right. The header must be exactly two lines, as WritePbm writes it.
    const std::string script = rastertest::Path("ru_skew.py"), out = rastertest::Path("ru_skew.txt");
    rastertest::WriteBytes(script,
                           "import sys, numpy as np\n"
                           "d = open(sys.argv[1], 'rb').read().split(b'\\n', 2)\n"
                           "w, h = map(int, d[1].split())\n"
                           "a = np.unpackbits(np.frombuffer(d[2], np.uint8)).reshape(h, -1)[:, :w]\n"
                           "ys, xs = np.nonzero(a)\n"
                           "best, arg = -1, 0.0\n"
                           "for t in np.arange(-3, 3.0001, 0.01):\n"
                           "    r = np.round(ys - xs * np.tan(np.radians(t))).astype(int)\n"
                           "    r -= r.min()\n"
                           "    s = float((np.bincount(r).astype(float) ** 2).sum())\n"
                           "    if s > best: best, arg = s, t\n"
                           "print('%.4f' % arg)\n");
    // 99 lies far outside the searched range, so a script that could not run fails the caller's
    // tolerance check instead of passing as a straight page. An all-white page ends here too,
    // because the minimum of an empty array raises an error.
    if (rastertest::Run({"/usr/bin/python3", script, pbm}, out) != 0) return 99;
    return std::atof(rastertest::ReadBytes(out).c_str());
}
// Asks the same interpreter that ProfileSkew runs, so another Python on the path cannot give a
// false yes.
bool HaveNumpy() {
    return rastertest::Run({"/usr/bin/python3", "-c", "import numpy"}) == 0;
}

// Ties each test to clean hooks, known switches and a list of pages to destroy. Tests with switch
// 26 at 0 get their result as a new page and hand it to Keep; with it at 1 they read the changed
// layer through Layer.
class RasterUtilTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        // A skip here returns from SetUp and the test body does not run, but TearDown still does.
        // That is harmless, as made_ is then empty and clearing the hooks needs no setup.
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        sw_.Set(1036, 0), sw_.Set(1037, 0), sw_.Set(1038, 0), sw_.Set(1039, 0), sw_.Set(79, 0), sw_.Set(31, 0);
        // Empties both hooks, so a watcher set by another test cannot catch this test's deskew or
        // resize.
        vx::views::SetRasterUtilServices({});
    }
    void TearDown() override {
        vx::views::SetRasterUtilServices({});
        // The kept pages go before the base class takes down what it set up, so the order of these
        // two steps matters.
        for (OBJ_Object* p : made_) OBJ_DestroyObjectTrace(p, VX_HERE);
        ViewWindowTest::TearDown();
    }
    // Asks the view for its active raster layer on the window's current page. An operation done in
    // place replaces that layer, so call this again after one instead of holding on to the old
    // pointer.
    static OBJ_Object* Layer(OBJ_Object* docwin) {
        return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_ACTIVE_RASTER_LAYER));
    }
    // Finds the raster by walking the page's children, which works for a new revision that no
    // window shows. Inside the fixture it hides the namespace function of the same name, and the
    // page must not be null.
    static OBJ_Object* FirstRaster(OBJ_Object* page) {
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return l;
        return nullptr;
    }
    // The repainted window is the renderer's picture of the page.
    void ExpectWindowIsRender(OBJ_Object* docwin) {
        win::InvalidateRect(WindowOf(docwin), nullptr, false);
        // The paint has to be handled before the pixels are read, otherwise the comparison would
        // see the window as it was before the invalidation.
        win::PumpMessages();
        win::Rect c{};
        win::GetClientRect(WindowOf(docwin), &c);
        Pixels shown = WindowPixels(WindowOf(docwin));
        EXPECT_TRUE(shown == Rendered(docwin, c.right, c.bottom));
    }
    // Returns its argument so that it can sit inside an assertion. A null is passed through
    // without being stored, and a stored page is destroyed in TearDown, so a test must not destroy
    // it as well.
    OBJ_Object* Keep(OBJ_Object* p) {
        if (p) made_.push_back(p);
        return p;
    }
    // The last argument must be the output path, because that is what comes back. A failed convert
    // is recorded without stopping the test, and the path is returned all the same.
    std::string Make(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"convert"};
        a.insert(a.end(), args.begin(), args.end());
        EXPECT_EQ(rastertest::Run(a), 0);
        return a.back();
    }

    // Puts the switches back when the fixture object is destroyed, after TearDown. It restores in
    // reverse order, so a switch set twice ends at its first saved value: 26 set to 1 and then to
    // 0 goes back to 1 and then to what it was before the test.
    Switches sw_;
    std::vector<OBJ_Object*> made_;
};

// Written by the two watchers below, which are plain functions put into the service hooks and so
// have nowhere else to leave what they saw.
double g_angle = 0;
int g_deskews = 0;
// Notes the angle and still runs the real deskew, for checks that need both the angle and the
// changed page.
int32_t WatchDeskew(OBJ_Object* page, OBJ_Object* window, double angle, OBJ_Object** out) {
    g_angle = angle;
    g_deskews++;
    return CSL_UtilDeskew(page, window, angle, out);
}
// Notes the angle and reports success without touching the page or the output pointer, so the page
// can be measured again from the same state.
int32_t OnlyWatchDeskew(OBJ_Object*, OBJ_Object*, double angle, OBJ_Object**) {
    g_angle = angle;
    g_deskews++;
    return 0;
}

TEST_F(RasterUtilTest, AutoDeskewStraightensThePageInPlaceOrAsTheNextRevision) {
    if (!HaveNumpy()) GTEST_SKIP() << "numpy missing";
    const std::string flat = Lines(dir_ + "/page.pbm", 900, 700);
    // A turn of -1.2 is counter-clockwise. The rotation adds grey edge pixels and a canvas offset;
    // +repage drops the offset, and the threshold brings the picture back to two levels before
    // Group4 packs it.
    const std::string skew = Make({flat, "-background", "white", "-rotate", "-1.2", "+repage", "-threshold", "50%", "-monochrome",
                                   "-density", "200", "-compress", "Group4", dir_ + "/skew.tif"});
    OBJ_Object* docwin = Show(skew);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* layer = Layer(docwin);
    ASSERT_NE(layer, nullptr);
    // Taken before any operation, so the last check of the test can show that the same cursor is
    // back.
    const os::Handle cursor = os::resource::GetCursor();
    double measured = 0;
    ASSERT_EQ(ISL_PageDeskewGuess(&measured, 10.0, layer, 1.0), 0);
    EXPECT_NEAR(measured, 1.2, 0.1) << "the counter-clockwise turn reads positive";
    // The command is expected to turn against the skew and to go 0.005 further from zero. A
    // measured 1.2 gives -(1.2 + 0.005) = -1.205, and a measured -1.2 gives 1.205.
    const double correction = -(measured + (measured > 0 ? 0.005 : -0.005));

    // A mirrored map measures the other way round.
    MPL_Map* map = vx::views::LayerMap(docwin, layer);
    ASSERT_NE(map, nullptr);
    // The deskew must not really run here: the map is altered for this one call, and the page has
    // to stay skewed for the in-place case that follows.
    vx::views::SetRasterUtilServices({OnlyWatchDeskew, nullptr});
    // Flips the mirror bit in the window's own map. The same XOR after the call flips it back, so
    // nothing that relies on the true map may come between the two. With the bit flipped the
    // expected angle changes sign, from -1.205 to 1.205.
    map->compRotation ^= 4;
    EXPECT_EQ(CSU_UtilDeskewAuto(docwin, page, nullptr), 0);
    map->compRotation ^= 4;
    EXPECT_DOUBLE_EQ(g_angle, -correction);
    EXPECT_NEAR(g_angle, 1.205, 0.1);

    // In place: the same window shows the straightened raster.
    sw_.Set(26, 1);
    vx::views::SetRasterUtilServices({WatchDeskew, nullptr});
    // Starts as a non-null marker, so finding null afterwards shows that the command wrote to it:
    // a change in place hands back no new page.
    OBJ_Object* out = reinterpret_cast<OBJ_Object*>(1);
    EXPECT_EQ(CSU_DoCommand(1361, 0, docwin, nullptr, VXLPARAM(&out), 0), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_DOUBLE_EQ(g_angle, correction);
    EXPECT_NEAR(g_angle, -1.205, 0.1);
    OBJ_Object* straight = Layer(docwin);
    // The straightened raster is a new layer object on the same page, so the earlier layer pointer
    // is of no further use from here on.
    ASSERT_NE(straight, layer);
    EXPECT_EQ(PageOf(docwin), page);
    const std::string after = dir_ + "/straight.pbm";
    WritePbm(RasterOf(straight), after);
    // Checks the result by a method that shares nothing with the guess under test. One step of the
    // search is 0.01 degrees, so 0.05 allows five steps.
    EXPECT_LE(std::fabs(ProfileSkew(after)), 0.05);
    ExpectWindowIsRender(docwin);

    // As the next revision: a new page in the workspace, its view moved with the extents.
    sw_.Set(26, 0);
    const MPL_Rect v = *reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_PAGE_RECT));
    // Starts inverted, with x1 above x2, which is the usual empty state for a box that is to take
    // in extents.
    MPL_Rect a{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&a));
    const int32_t before = OBJ_CountChildrenTrace(page, VX_HERE);
    out = nullptr;
    ASSERT_EQ(CSL_UtilDeskew(page, docwin, 1.0, &out), 0);
    ASSERT_NE(Keep(out), nullptr);
    EXPECT_NE(out, page);
    EXPECT_EQ(OBJ_CountChildrenTrace(page, VX_HERE), before) << "the old page is left alone";
    // No window shows the new revision, so its view rectangle is read with a null window.
    const auto* moved = reinterpret_cast<const MPL_Rect*>(ISL_GetViewProperty(nullptr, out, DOC_VIEW_PAGE_RECT));
    ASSERT_NE(moved, nullptr);
    // The view keeps its size and is shifted by the old page's lower corner. If the extents began
    // at x 10, a view from 100 to 300 would become 90 to 290.
    EXPECT_EQ(moved->x1, v.x1 - a.x1);
    EXPECT_EQ(moved->x2, v.x2 - a.x1);
    EXPECT_EQ(moved->y1, v.y1 - a.y1);
    EXPECT_EQ(moved->y2, v.y2 - a.y1);
    EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(out, 1), 0) << "it was in the workspace";

    // No angle: message 2806, nothing changes.
    const int shown = Shown();
    OBJ_Object* kept = Layer(docwin);
    out = reinterpret_cast<OBJ_Object*>(1);
    EXPECT_EQ(CSL_UtilDeskew(page, docwin, 0.0, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Shown(), shown + 1);
    EXPECT_EQ(Layer(docwin), kept);
    EXPECT_EQ(os::resource::GetCursor(), cursor) << "the busy cursor went";
}

TEST_F(RasterUtilTest, DespeckleAndItsUndoAndTheGates) {
    DialogBinder dialogs;
    // A bar and specks of one and two pixels.
    std::vector<std::string> args = {"-size", "600x400", "xc:white", "-fill", "black", "-draw", "rectangle 50,50 550,90"};
    // Gives 30 specks with 30 different x values, since 97 and 520 share no factor. All lie in
    // rows 150 to 369, clear of the bar that ends at row 90. The first, for i = 0, is at (40,
    // 150), the pixel checked below.
    for (int i = 0; i < 30; ++i) {
        const int x = 40 + (i * 97) % 520, y = 150 + (i * 53) % 220;
        args.push_back("-draw");
        args.push_back("point " + std::to_string(x) + "," + std::to_string(y));
    }
    for (auto s : {"-monochrome", "-density", "200", "-compress", "Group4"}) args.push_back(s);
    args.push_back(dir_ + "/specks.tif");
    OBJ_Object* docwin = Show(Make(args));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // In place, so that Layer(docwin) gives the despeckled raster and, after the undo, the
    // restored one.
    sw_.Set(26, 1);
    const Raster original = RasterOf(Layer(docwin));
    ASSERT_GT(original.w, 0);
    ASSERT_TRUE(BlackAt(original, 40, 150));
    VIW_UpdateWindow(docwin, 1034);
    win::PumpMessages();
    // Used twice: as the base for the small difference after the despeckle, and as the exact
    // picture that the undo must bring back.
    const Pixels before = WindowPixels(WindowOf(docwin));

    // The script is still empty here, so the fake dialog answers 2, which the command reports as
    // -2.
    EXPECT_EQ(CSU_DoCommand(1326, 0, docwin, nullptr, 0, 0), -2) << "a cancelled dialog";
    EXPECT_EQ(RasterOf(Layer(docwin)), original);

    g_script.despeckle.push_back({7, 7, 0, 0, 3});
    ASSERT_EQ(CSU_DoCommand(1326, 0, docwin, nullptr, 0, 0), 0);
    const Raster clean = RasterOf(Layer(docwin));
    EXPECT_FALSE(BlackAt(clean, 40, 150)) << "the speck went";
    EXPECT_TRUE(BlackAt(clean, 300, 70)) << "the bar stays";
    // The 30 specks are separate pixels, so a full clean-up takes away at least 30 black ones.
    EXPECT_LE(Black(clean), Black(original) - 30);
    ExpectWindowIsRender(docwin);
    // Only the specks changed on the window.
    {
        const Pixels now = WindowPixels(WindowOf(docwin));
        ASSERT_EQ(now.ink.size(), before.ink.size());
        size_t diff = 0;
        for (size_t i = 0; i < now.ink.size(); ++i) diff += now.ink[i] != before.ink[i];
        // More than zero shows that the window was repainted. The upper limit leaves under 7
        // window pixels for each of the 30 specks, so a change to the large bar would break it.
        EXPECT_GT(diff, 0u);
        EXPECT_LT(diff, 200u);
    }

    // A client's refusal of undo holds; one of despeckle does not touch undo.
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1332, CSL_CMD_DISABLED, 1), 0);
    // With command 1332 refused, undo returns -1 and the despeckled raster stays.
    EXPECT_EQ(CSU_UtilUndo(page), -1);
    EXPECT_EQ(RasterOf(Layer(docwin)), clean);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1332, CSL_CMD_DISABLED, 0), 0);
    // Refusing 1326 while undo runs shows that undo asks about its own command, 1332, and not
    // about the operation it takes back.
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1326, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_DoCommand(1332, 0, docwin, page, 0, 0), 0);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1326, CSL_CMD_DISABLED, 0), 0);
    EXPECT_EQ(RasterOf(Layer(docwin)), original);
    win::PumpMessages();
    ExpectWindowIsRender(docwin);
    {
        // The window shows what it showed before the despeckle, pixel for pixel.
        const Pixels now = WindowPixels(WindowOf(docwin));
        ASSERT_EQ(now.ink.size(), before.ink.size());
        size_t diff = 0;
        for (size_t i = 0; i < now.ink.size(); ++i) diff += now.ink[i] != before.ink[i];
        EXPECT_EQ(diff, 0u);
    }
    EXPECT_EQ(CSU_UtilUndo(page), -1) << "nothing left to undo";
}

TEST_F(RasterUtilTest, CropsAndTurnsMatchImageMagick) {
    const std::string tif = Make({"-size", "640x420", "xc:white", "-fill", "black", "-draw", "rectangle 70,50 400,90",
                                  "-draw", "circle 300,260 300,330", "-draw", "rectangle 500,300 520,380", "-monochrome",
                                  "-density", "200", "-compress", "Group4", dir_ + "/shapes.tif"});
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    sw_.Set(26, 0);
    const Raster original = RasterOf(Layer(docwin));
    ASSERT_GT(original.w, 0);

    // The minimal crop keeps the rectangle ImageMagick's trim reports.
    std::string info;
    rastertest::Run({"convert", tif, "-trim", "-format", "%w %h %X %Y", "info:"}, dir_ + "/trim.txt");
    info = rastertest::ReadBytes(dir_ + "/trim.txt");
    int tw = 0, th = 0, tx = 0, ty = 0;
    // The shapes span columns 70 to 520 and rows 50 to 380, since the circle has radius 70 and
    // stays inside them, so the trim should be close to 451 by 331 at +70+50. %d also reads the
    // plus sign in front of an offset.
    ASSERT_EQ(sscanf(info.c_str(), "%d %d %d %d", &tw, &th, &tx, &ty), 4) << info;
    OBJ_Object* out = nullptr;
    // The address of the output pointer travels as the command's parameter. With switch 26 at 0
    // the crop comes back there as a new page, and the window's own page is left for the cases
    // that follow.
    ASSERT_EQ(CSU_DoCommand(1360, 0, docwin, nullptr, VXLPARAM(&out), 0), 0);
    ASSERT_NE(Keep(out), nullptr);
    const Raster cropped = RasterOf(FirstRaster(out));
    EXPECT_EQ(cropped.w, tw);
    EXPECT_EQ(cropped.h, th);
    const Raster want = RasterOfFile(tif + "[" + std::to_string(tw) + "x" + std::to_string(th) + "+" +
                                         std::to_string(tx) + "+" + std::to_string(ty) + "]",
                                     dir_ + "/trim.pbm");
    EXPECT_TRUE(cropped == want);
    EXPECT_EQ(ISL_GetViewProperty(nullptr, out, DOC_VIEW_SCALE_MODE), 1) << "a crop fits its new page";

    // Turns, mirror and negate of the raster against ImageMagick's.
    const struct {
        int32_t id;
        const char* op;
        // Null for an operation that takes no argument, in which case nothing is added to the
        // convert command line.
        const char* arg;
    } kCases[] = {{1368, "-rotate", "90"}, {1367, "-rotate", "180"}, {1366, "-flop", nullptr}, {1365, "-negate", nullptr}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        out = nullptr;
        ASSERT_EQ(CSU_DoCommand(c.id, 0, docwin, page, VXLPARAM(&out), 0), 0);
        ASSERT_NE(Keep(out), nullptr);
        const std::string ours = dir_ + "/ours" + std::to_string(c.id) + ".pbm";
        const std::string theirs = dir_ + "/theirs" + std::to_string(c.id) + ".pbm";
        WritePbm(RasterOf(FirstRaster(out)), ours);
        std::vector<std::string> a = {"convert", tif, c.op};
        if (c.arg) a.push_back(c.arg);
        a.push_back(theirs);
        ASSERT_EQ(rastertest::Run(a), 0);
        // The count of differing pixels over the part both hold, as ImageMagick's
        // difference composite gives it; the merge may leave the last column and row out.
        const Raster got = RasterOf(FirstRaster(out)), expected = RasterOfFile(theirs, theirs + ".pbm");
        EXPECT_EQ(got.w, expected.w);
        EXPECT_EQ(got.h, expected.h);
        // Both pictures are cut to their common size, so the composite compares pixel with pixel
        // from the top left corner.
        const std::string geometry = std::to_string(std::min(got.w, expected.w)) + "x" +
                                     std::to_string(std::min(got.h, expected.h)) + "+0+0";
        const std::string diff = dir_ + "/ae.txt";
        // The difference is 1 where two pixels disagree and 0 elsewhere, so its mean times the
        // area is a count. Three wrong pixels in 640 by 420 give a mean of 3 / 268800, which
        // multiplies back to 3.
        rastertest::Run({"convert", "(", ours, "-crop", geometry, ")", "(", theirs, "-crop", geometry, ")", "-compose",
                         "difference", "-composite", "-format", "%[fx:round(mean*w*h)]", "info:"},
                        diff);
        EXPECT_EQ(rastertest::ReadBytes(diff), "0");
    }
    EXPECT_EQ(RasterOf(Layer(docwin)), original) << "the revisions leave the old page";
}

// A page of whole pixels at a resolution that does not divide the page unit has extents just
// short of its pixels: every turn, mirror, negate and same-size resize keeps each pixel, and
// a doubled resize doubles the size, against ImageMagick on the same page.
TEST_F(RasterUtilTest, TurnsMirrorsAndResizesKeepEveryPixelAtEachResolution) {
    // With the switch at 0 the operations make new pages, so the cases at one resolution all start
    // from the page as it was opened.
    sw_.Set(26, 0);
    const struct {
        const char* density;
        int32_t xres, yres;
    } kResolutions[] = {{"196", 196, 196}, {"204x196", 204, 196}, {"72", 72, 72}, {"200", 200, 200}, {"300", 300, 300}};
    const struct {
        int32_t id;  // 0: resize by the factor
        double factor;
        // The matching ImageMagick operation. An empty list makes convert just copy the page,
        // which is what a resize by 1 must equal.
        std::vector<std::string> op;
    } kCases[] = {{1368, 1, {"-rotate", "90"}}, {1367, 1, {"-rotate", "180"}}, {1369, 1, {"-rotate", "270"}},
                  {1366, 1, {"-flop"}},         {1365, 1, {"-negate"}},        {0, 1, {}},
                  {0, 2, {"-sample", "200%"}}};
    for (const auto& res : kResolutions) {
        SCOPED_TRACE(res.density);
        // A frame on the outermost pixels and a dot by one corner show a lost row, a lost
        // column or a moved picture.
        const std::string tif = Make({"-size", "347x230", "xc:white", "-fill", "none", "-stroke", "black", "-draw",
                                      "rectangle 0,0 346,229", "-stroke", "none", "-fill", "black", "-draw",
                                      "rectangle 2,2 4,3", "-draw", "rectangle 300,150 340,160", "-monochrome",
                                      "-units", "PixelsPerInch", "-density", res.density, "-compress", "Group4",
                                      dir_ + "/page" + res.density + ".tif"});
        OBJ_Object* docwin = Show(tif);
        ASSERT_NE(docwin, nullptr);
        OBJ_Object* page = PageOf(docwin);
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::to_string(c.id) + " x" + std::to_string(c.factor));
            OBJ_Object* out = nullptr;
            // A resize is called directly with the file's own resolution, so the factor alone
            // decides the size in pixels: 347 by 230 stays so at 1 and becomes 694 by 460 at 2.
            if (c.id)
                ASSERT_EQ(CSU_DoCommand(c.id, 0, docwin, page, VXLPARAM(&out), 0), 0);
            else
                ASSERT_EQ(CSL_UtilResize(page, docwin, res.xres, res.yres, c.factor, 1.0, nullptr, &out), 0);
            ASSERT_NE(Keep(out), nullptr);
            std::vector<std::string> a = {"convert", tif};
            a.insert(a.end(), c.op.begin(), c.op.end());
            const std::string theirs = dir_ + "/theirs.tif";
            a.push_back(theirs);
            ASSERT_EQ(rastertest::Run(a), 0);
            const Raster got = RasterOf(FirstRaster(out)), want = RasterOfFile(theirs, theirs + ".pbm");
            // Compared as text so that a failure prints both sizes whole, such as 347x229 against
            // 347x230.
            EXPECT_EQ(std::to_string(got.w) + "x" + std::to_string(got.h),
                      std::to_string(want.w) + "x" + std::to_string(want.h));
            // The sizes have already been reported as different, and Differing would just answer
            // -2 for them.
            if (got.w != want.w || got.h != want.h) continue;
            const std::string ours = dir_ + "/ours.pbm";
            WritePbm(got, ours);
            EXPECT_EQ(Differing(ours, theirs + ".pbm", dir_ + "/ae.txt"), 0);
        }
    }
}

TEST(RasterUtilView, TheViewFollowsTurnsMirrorsAndSizes) {
    using vx::views::FollowRect;
    // A view centred 100 right of the centre of a page 1000 wide and 2000 high.
    const MPL_Rect a{0, 999, 0, 1999}, v{499, 699, 899, 1099};
    // A quarter turn clockwise: the new page is 2000 wide and 1000 high.
    const MPL_Rect b{0, 1999, 0, 999};
    // Rectangles are given as x1, x2, y1, y2, so the view's centre is (599, 999) on a page centred
    // at (499, 999). Under a clockwise quarter turn, 100 to the right becomes 100 down, which puts
    // the centre at (999, 599).
    MPL_Rect r = FollowRect(1, v, a, b, 3, 0);
    EXPECT_EQ((r.x1 + r.x2) / 2, 999) << "centred on the new page's centre across";
    EXPECT_EQ((r.y1 + r.y2) / 2, 499 + 100) << "and 100 below it";
    r = FollowRect(1, v, a, a, 0, 4);
    EXPECT_EQ((r.x1 + r.x2) / 2, 499 - 100) << "a mirror centres it 100 left";
    EXPECT_EQ(r.x2 - r.x1, v.x2 - v.x1);
    // A half turn also takes the centre from 599 to 399 across, while the height stays, because
    // the view was centred from top to bottom.
    r = FollowRect(1, v, a, a, 2, 0);
    EXPECT_EQ((r.x1 + r.x2) / 2, 499 - 100);
    EXPECT_EQ((r.y1 + r.y2) / 2, 999);
    // Twice the size: the centre's offset from the corner doubles.
    r = FollowRect(2, v, a, MPL_Rect{0, 1998, 0, 3998}, 0, 0);
    // The old centre (599, 999) is scaled by 1998 / 999 = 2 across and 3998 / 1999 = 2 down, which
    // gives (1198, 1998).
    EXPECT_EQ((r.x1 + r.x2) / 2, 1198);
    EXPECT_EQ((r.y1 + r.y2) / 2, 1998);
    // Mode 0 just moves the view by the old page's corner at (10, 20): x1 goes from 499 to 489 and
    // y2 from 1099 to 1079.
    r = FollowRect(0, v, MPL_Rect{10, 1009, 20, 2019}, a, 0, 0);
    EXPECT_EQ(r.x1, v.x1 - 10);
    EXPECT_EQ(r.y2, v.y2 - 20);
}

double g_scale = 0, g_aspect = 0;
// Records the two factors and returns success without making a page, so the test sees how the
// dialog's sizes were turned into factors.
int32_t WatchResize(OBJ_Object*, OBJ_Object*, int32_t, int32_t, double scale, double aspect, const MPL_Meas2*,
                    OBJ_Object**) {
    g_scale = scale, g_aspect = aspect;
    return 0;
}

TEST_F(RasterUtilTest, ResizeFactorsFromTheDialog) {
    DialogBinder dialogs;
    OBJ_Object* docwin = Show(FaxPage(dir_, "fax"));
    ASSERT_NE(docwin, nullptr);
    vx::views::SetRasterUtilServices({nullptr, WatchResize});
    // The width halves, 8 to 4 inches, and the height stays at 10. With the aspect left free this
    // is expected as scale 1.0 and aspect 0.5; with the aspect kept, as scale 0.5 and aspect 1.0.
    g_script.resize.currentSize = {CFG_UNIT_INCH, 8, 10};
    g_script.resize.newSize = {CFG_UNIT_INCH, 4, 10};
    g_script.resize.newResolution = {1, 200, 200};
    const struct {
        int32_t keep;
        double scale, aspect;
    } kCases[] = {{0, 1.0, 0.5}, {1, 0.5, 1.0}};
    for (const auto& c : kCases) {
        g_script.resize.preserveAspect = c.keep;
        ASSERT_EQ(CSU_UtilResizeDialog(docwin, nullptr, WindowOf(docwin), nullptr), 0);
        EXPECT_DOUBLE_EQ(g_scale, c.scale);
        EXPECT_DOUBLE_EQ(g_aspect, c.aspect);
    }
    EXPECT_EQ(CSU_UtilResizeDialog(docwin, nullptr, 0, nullptr), -1) << "no parent window";
}

TEST_F(RasterUtilTest, ResizeByFactorsMakesTheAskedSize) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "fax2"));
    ASSERT_NE(docwin, nullptr);
    sw_.Set(26, 1);
    ASSERT_EQ(CSU_UtilResize(docwin, nullptr, 0.5, 1.0), 0);
    const Raster half = RasterOf(Layer(docwin));
    // Half of 1728 by 2200, with one pixel allowed for rounding.
    EXPECT_NEAR(half.w, 864, 1);
    EXPECT_NEAR(half.h, 1100, 1);
    ExpectWindowIsRender(docwin);
}

TEST_F(RasterUtilTest, DamagedPagesFailAndStayAsTheyWere) {
    DialogBinder dialogs;
    const std::string good = FaxPage(dir_, "good");
    const std::string bytes = rastertest::ReadBytes(good);
    // Makes sure there are enough bytes for the cut to a third and for the flips below to do real
    // damage.
    ASSERT_GT(bytes.size(), 400u);
    std::string flipped = bytes;
    // Inverts one byte in seven across the first half. Starting at 16 leaves the 8-byte TIFF
    // header whole, so the file still starts like a TIFF.
    for (size_t i = 16; i < flipped.size() / 2; i += 7) flipped[i] = char(~uint8_t(flipped[i]));
    // Damaged before the page is opened, or under the open page (its data read from the
    // file when an operation runs).
    const struct {
        const char* name;
        std::string data;
        // False writes the damaged bytes before opening. True writes the good ones, opens the
        // page, and then changes the file underneath it.
        bool afterOpen;
    } kFiles[] = {{"cut.tif", bytes.substr(0, bytes.size() / 3), false},
                  {"flipped.tif", flipped, false},
                  {"cut_open.tif", bytes.substr(0, bytes.size() / 3), true},
                  {"flipped_open.tif", flipped, true}};
    sw_.Set(26, 1);
    int opened = 0;
    for (const auto& f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = dir_ + "/" + f.name;
        rastertest::WriteBytes(path, f.afterOpen ? bytes : f.data);
        OBJ_Object* doc = Open(path);
        // Refusing a damaged file at the door is an accepted outcome; the count at the end makes
        // sure that enough files got past it.
        if (!doc) continue;
        OBJ_Object* docwin = NewWindow(doc);
        ASSERT_NE(docwin, nullptr);
        OBJ_Object* page = PageOf(docwin);
        if (f.afterOpen) {
            // The same file changed in place, as another program would.
            std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
            // The stream was opened for both reading and writing, which does not empty the file,
            // so the bytes are replaced in place. It is closed before the resize so that buffered
            // data cannot land after the file has been shortened.
            out.write(f.data.data(), std::streamsize(f.data.size()));
            out.close();
            std::filesystem::resize_file(path, f.data.size());
        }
        opened++;
        for (int32_t id : {1361, 1326, 1360, 1334, 1365, 1366, 1367, 1368, 1369}) {
            SCOPED_TRACE(id);
            // Read again for each command, because an earlier one may have succeeded and replaced
            // the layer or changed the number of children.
            OBJ_Object* layer = Layer(docwin);
            const int32_t children = OBJ_CountChildrenTrace(page, VX_HERE);
            // Queued for all the commands, though the despeckle dialog alone takes an entry. With
            // an empty queue, 1326 would be cancelled and never reach the damaged data.
            g_script.despeckle.push_back({7, 7, 0, 0, 3});
            // A command may succeed on a damaged page. What is checked is that one reporting
            // failure has left the layer and the child count as they were.
            if (CSU_DoCommand(id, 0, docwin, page, 0, 0) == 0) continue;
            EXPECT_EQ(Layer(docwin), layer) << "a failure leaves the page";
            EXPECT_EQ(OBJ_CountChildrenTrace(page, VX_HERE), children);
        }
        win::DestroyWindow(WindowOf(docwin));
        win::PumpMessages();
    }
    // The two files damaged after opening are still whole when they are opened, so at least these
    // two must reach the commands.
    EXPECT_GE(opened, 2);
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(RasterUtilTest, InvertShowsTheInverseAndBarsOutsideTheThreeAreRefused) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "invert"));
    ASSERT_NE(docwin, nullptr);
    win::InvalidateRect(WindowOf(docwin), nullptr, false);
    win::PumpMessages();
    const Pixels before = WindowPixels(WindowOf(docwin));
    ASSERT_EQ(CSU_ViewInvert(docwin, nullptr), 0);
    win::PumpMessages();
    const Pixels after = WindowPixels(WindowOf(docwin));
    ASSERT_EQ(after.w, before.w);
    ASSERT_EQ(after.h, before.h);
    // Every pixel of the page turned; the window's ground around it stays.
    size_t inverse = 0, page = 0, black = 0, ground = 0;
    for (size_t i = 0; i < before.ink.size(); ++i) {
        // Ink values 0 and 1 are the page's black and white, and 2 is the ground around it. The
        // XOR is 1 for a swap of 0 and 1, but also for 2 and 3, hence the extra test for a value
        // below 2.
        inverse += (before.ink[i] ^ after.ink[i]) == 1 && before.ink[i] < 2;
        page += before.ink[i] < 2;
        black += before.ink[i] == 0;
        ground += before.ink[i] == 2 && after.ink[i] == 2;
    }
    EXPECT_EQ(inverse, page) << "every pixel turned";
    // Without black on the page and some ground around it, the check above would pass without
    // showing much.
    EXPECT_GT(black, 0u);
    EXPECT_GT(ground, 0u);
    EXPECT_EQ(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_CHANGED), 1) << "the view changed";
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1131, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_ViewInvert(docwin, nullptr), -1);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1131, CSL_CMD_DISABLED, 0), 0);

    // The valid bars are 1 to 3, so 0 and 4 are the nearest numbers on either side. Adding to,
    // asking about and rebuilding such a bar all return -1.
    for (int32_t bar : {0, 4}) {
        EXPECT_EQ(CSU_AddButtonBarCommand(bar, 1131, 0, 0), -1);
        EXPECT_EQ(CSU_IsCommandInButtonBar(bar, 1131), -1);
        EXPECT_EQ(CSU_RebuildButtonBar(bar), -1);
    }
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(RasterUtilTest, SaveEntryPassesTheSaveOnAndKeepsTheViewMarksOfAFailedOne) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "saved"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // Put back on the last line. The checks in between do not end the test when they fail, so that
    // line is still reached.
    const int32_t keep = system_->saveDocPrefs;
    system_->saveDocPrefs = 1;
    // Set by hand so that a save which cleared the mark in spite of failing would be noticed.
    ISL_SetViewProperty(docwin, page, DOC_VIEW_CHANGED, 1);
    // No format the page can be written in: the save's own refusal comes back.
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, 0x7FFF0000);
    const int32_t r = CSL_SaveDocument(docwin, page, 1, 0);
    EXPECT_EQ(r, int32_t(DOC_SAVE_NO_FORMAT));
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 1) << "a failed save keeps the view's change mark";
    // The thumbnail save meets the same missing format and must give the same refusal.
    EXPECT_EQ(CSL_SaveThumbnail(docwin, page, 1, 0), r);
    // A window in the page's place, or no page at all, gives 0 and not an error.
    EXPECT_EQ(CSL_SaveDocument(docwin, docwin, 1, 0), 0) << "a window is not saved";
    EXPECT_EQ(CSL_SaveDocument(docwin, nullptr, 1, 0), 0);
    system_->saveDocPrefs = keep;
}

} // namespace
} // namespace viwtest

namespace viwtest {
namespace {

TEST_F(RasterUtilTest, DetailLevelsStopAtTheirEndsAndPerspectiveHasItsOwnGate) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "levels"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(layer, nullptr);
    DOC_DetailLevel record{};
    record.currentLevel = 0;
    record.savedBase = -1;
    ASSERT_EQ(ISL_SetProperty(layer, DOC_PROP_DETAIL_REGION, VXLPARAM(&record)), 0);
    // The level is watched through the pointer that the property gives back, not through the local
    // record, so the checks see what the layer holds.
    auto* kept = reinterpret_cast<DOC_DetailLevel*>(ISL_GetProperty(layer, DOC_PROP_DETAIL_REGION));
    ASSERT_NE(kept, nullptr);
    // One level only: neither coarser nor finer, and the level stays.
    const struct {
        int32_t how, result;
    } kCases[] = {{3, -1}, {4, -1}, {1, -1}, {2, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.how);
        // All four ways of changing the level must be refused with -1 when there is one level, and
        // the stored level must still be 0 after each.
        EXPECT_EQ(CSL_ChangeDetailLevel(docwin, page, c.how), c.result);
        EXPECT_EQ(kept->currentLevel, 0);
    }
    EXPECT_EQ(CSU_ChangeDetailLevel(docwin, page, 3), -1);

    // Perspective answers to its own command: a client's refusal of it holds.
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1528, CSL_CMD_DISABLED, 1), 0);
    // The same gate is tried by a direct call and through the command door, and both must answer
    // -1.
    EXPECT_EQ(CSU_ViewSetPerspective(docwin, page, 0xF0F), -1);
    EXPECT_EQ(CSU_DoCommand(1528, 0, docwin, page, 0, 0), -1);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1528, CSL_CMD_DISABLED, 0), 0);

    // The bar entries outside the three bars.
    EXPECT_EQ(CSU_ViewRibbon(), CSU_ViewRibbon());
    EXPECT_EQ(CSU_GetButtonBarDefinition(nullptr, 4), -1);
}

TEST_F(RasterUtilTest, ViewTurnsMirrorsAndZoomStepsRepaintTheWindow) {
    OBJ_Object* docwin = Show(FaxPage(dir_, "turns"));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    // Kept as the reference for both steps: command 1133 must move the rotation away from it and
    // 1132 must bring it back.
    const VXLPARAM rotation = ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION);
    ASSERT_EQ(CSU_DoCommand(1133, 0, docwin, page, 0, 0), 0);
    EXPECT_NE(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), rotation) << "the view turned";
    ExpectWindowIsRender(docwin);
    ASSERT_EQ(CSU_DoCommand(1132, 0, docwin, page, 0, 0), 0);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_ROTATION), rotation) << "and back";
    const VXLPARAM mirror = ISL_GetViewProperty(docwin, page, DOC_VIEW_MIRROR);
    ASSERT_EQ(CSU_DoCommand(1151, 0, docwin, page, 0, 0), 0);
    // The mirror is one bit, 4, of the view property, so the command toggles it and a second run
    // restores the old value.
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_MIRROR), mirror ^ 4);
    EXPECT_EQ(ISL_GetViewProperty(docwin, page, DOC_VIEW_CHANGED), 1);
    ExpectWindowIsRender(docwin);
    ASSERT_EQ(CSU_DoCommand(1151, 0, docwin, page, 0, 0), 0);
    // A zoom step multiplies the scale by the step and the reduce divides it again.
    const double before = *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE));
    ASSERT_EQ(CSU_DoCommand(1134, 0, docwin, page, 0, 0), 0);
    // Copied out as a number, because the reduce step that follows changes the scale in the view.
    const double after = *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE));
    EXPECT_GT(after, before);
    ASSERT_EQ(CSU_DoCommand(1135, 0, docwin, page, 0, 0), 0);
    // Multiplying and then dividing can leave a small rounding error, so the tolerance is one
    // millionth of the scale itself and holds at any zoom.
    EXPECT_NEAR(*reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE)), before, before * 1e-6);
    ExpectWindowIsRender(docwin);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1134, CSL_CMD_DISABLED, 1), 0);
    EXPECT_EQ(CSU_ViewMagnify(docwin, page), -1);
    ASSERT_EQ(CSL_APIOverrideCommandEnabling(1134, CSL_CMD_DISABLED, 0), 0);
}

} // namespace
} // namespace viwtest
