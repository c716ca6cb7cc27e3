// The view commands on a real fax page, run by name through the command list as a user's
// menu would run them: a zoom and its inverse give the same surface back, the turns and
// the mirror show what ImageMagick's rotate and flop make of the same page, and the area
// around a fitted page has one colour on every side.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include "os/controls.h"
#include "vx/mpl.h"

#include <map>

namespace viwtest {
namespace {

// A window's surface as 0x00RRGGBB words, row by row.
struct Surface {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const { return px[size_t(y) * w + x]; }
};
Surface SurfaceOfWindow(VXHANDLE window) {
    Surface s;
    bmp::HDC dc = bmp::GetDC(window);
    std::vector<uint8_t> rows;
    uint32_t bits = 0;
    if (os::gdi::GetSurfaceBits(dc, &rows, &s.w, &s.h, &bits) && bits == 32) {
        s.px.resize(size_t(s.w) * s.h);
        for (size_t i = 0; i < s.px.size(); i++) {
            memcpy(&s.px[i], rows.data() + i * 4, 4);
            s.px[i] &= 0xFFFFFF;
        }
    }
    bmp::ReleaseDC(window, dc);
    return s;
}
size_t Differ(const Surface& a, const Surface& b) {
    if (a.w != b.w || a.h != b.h) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < a.px.size(); i++) n += a.px[i] != b.px[i];
    return n;
}

class ViewPageTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
    }
    // A fax page (1728 pixels wide, G4) with marks that show any turn or flip: a bar along
    // the top, a block near the top left corner, a circle and a diagonal.
    std::string Fax(const std::string& name, int w, int h) {
        const std::string tif = dir_ + "/" + name + ".tif";
        EXPECT_EQ(rastertest::Run({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white",
                                   "-fill", "black", "-draw", "rectangle 60,40 " + std::to_string(w - 200) + ",70",
                                   "-draw", "rectangle 90,120 260,400", "-draw",
                                   "circle " + std::to_string(w / 2) + "," + std::to_string(h / 2) + " " +
                                       std::to_string(w / 2) + "," + std::to_string(h / 2 + h / 5),
                                   "-draw", "line 100,600 " + std::to_string(w - 300) + "," + std::to_string(h - 90),
                                   "-monochrome", "-density", "200", "-compress", "Group4", tif}),
                  0);
        return tif;
    }
    // The command of that name, through the command list and the dispatch.
    int32_t Command(OBJ_Object* docwin, const char* name) {
        const int32_t id = CSL_StrToCommandID(name);
        EXPECT_GT(id, 0) << name;
        const int32_t r = CSU_DoCommand(id, 0, docwin, nullptr, 0, 0);
        win::PumpMessages();
        return r;
    }
    static double Scale(OBJ_Object* docwin) {
        return *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_SCALE));
    }
    static MPL_Map* RasterMap(OBJ_Object* docwin) {
        return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, FirstRaster(PageOf(docwin)), DOC_VIEW_MAP));
    }
    // Where the raster's pixels lie in the window, ordered.
    static MPL_Rect RasterOnWindow(OBJ_Object* docwin, int32_t w, int32_t h) {
        MPL_Map* map = RasterMap(docwin);
        MPL_Rect comp{0, w - 1, 0, h - 1}, work{}, disp{};
        if (!map) return comp;
        MPL_COMPtoWORK(&comp, &work, map);
        MPL_WORKtoDISP(&work, &disp, map);
        return MPL_Rect{std::min(disp.x1, disp.x2), std::max(disp.x1, disp.x2), std::min(disp.y1, disp.y2),
                        std::max(disp.y1, disp.y2)};
    }
};

// Three steps in and three out, by the commands (about the view's centre) and about a point
// the user picked: the view comes back to the very pixels it started from.
TEST_F(ViewPageTest, ZoomInAndOutAgainGivesTheSameSurface) {
    // A landscape page first: its fit leaves bands above and below.
    {
        OBJ_Object* wide = Show(Fax("zoomwide", 2200, 1100));
        ASSERT_NE(wide, nullptr);
        ASSERT_EQ(Command(wide, "VIEW_FIT"), 0);
        const Surface first = SurfaceOfWindow(WindowOf(wide));
        for (int i = 0; i < 3; i++) ASSERT_EQ(Command(wide, "VIEW_MAGNIFY"), 0);
        for (int i = 0; i < 3; i++) ASSERT_EQ(Command(wide, "VIEW_REDUCE"), 0);
        EXPECT_EQ(Differ(SurfaceOfWindow(WindowOf(wide)), first), 0u) << "landscape, about the centre";
        win::SendMessage(client_, win::WM_MDIDESTROY, WindowOf(wide), 0);
        win::PumpMessages();
    }
    const std::string tif = Fax("zoom", 1728, 2200);
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(Command(docwin, "VIEW_FIT"), 0);
    const double fitted = Scale(docwin);
    const Surface first = SurfaceOfWindow(WindowOf(docwin));
    ASSERT_EQ(first.w, 500);
    for (int i = 0; i < 3; i++) ASSERT_EQ(Command(docwin, "VIEW_MAGNIFY"), 0);
    EXPECT_GT(Scale(docwin), fitted * 7.9);
    for (int i = 0; i < 3; i++) ASSERT_EQ(Command(docwin, "VIEW_REDUCE"), 0);
    EXPECT_EQ(Scale(docwin), fitted);
    EXPECT_EQ(Differ(SurfaceOfWindow(WindowOf(docwin)), first), 0u) << "about the centre";
    // Turned a quarter, the same.
    ASSERT_EQ(Command(docwin, "VIEW_ROT_CW"), 0);
    ASSERT_EQ(Command(docwin, "VIEW_FIT"), 0);
    const Surface turned = SurfaceOfWindow(WindowOf(docwin));
    for (int i = 0; i < 3; i++) ASSERT_EQ(Command(docwin, "VIEW_MAGNIFY"), 0);
    for (int i = 0; i < 3; i++) ASSERT_EQ(Command(docwin, "VIEW_REDUCE"), 0);
    EXPECT_EQ(Differ(SurfaceOfWindow(WindowOf(docwin)), turned), 0u) << "turned, about the centre";
    ASSERT_EQ(Command(docwin, "VIEW_ROT_CCW"), 0);

    // About the page point under a click at (130, 95) of the window.
    struct Case {
        int32_t x, y;
    } clicks[] = {{130, 95}, {377, 261}, {251, 199}};
    for (const Case& c : clicks) {
        SCOPED_TRACE(testing::Message() << "click " << c.x << "," << c.y);
        ASSERT_EQ(Command(docwin, "VIEW_FIT"), 0);
        auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_DISPLAY_PARAMS));
        ASSERT_NE(dsp, nullptr);
        MPL_Rect click{c.x, c.x, c.y, c.y}, at{};
        ASSERT_EQ(MPL_DISPtoPAGE_Info(&click, &at, dsp), 0);
        const MPL_Point point{at.x1, at.y1};
        const double s = Scale(docwin);
        VIW_MoveAndScaleWindow(docwin, 2, s, &point);
        win::PumpMessages();
        const Surface there = SurfaceOfWindow(WindowOf(docwin));
        double now = s;
        for (int i = 0; i < 3; i++) {
            now *= 2;
            VIW_MoveAndScaleWindow(docwin, 2, now, &point);
            win::PumpMessages();
        }
        for (int i = 0; i < 3; i++) {
            now /= 2;
            VIW_MoveAndScaleWindow(docwin, 2, now, &point);
            win::PumpMessages();
        }
        EXPECT_EQ(Scale(docwin), s);
        EXPECT_EQ(Differ(SurfaceOfWindow(WindowOf(docwin)), there), 0u);
    }
}

// Each turn and the mirror, shown one to one after the fit in a window that holds the
// whole page: the page's pixels in the window are ImageMagick's turn or flop of the file.
TEST_F(ViewPageTest, TurnsAndMirrorShowWhatImageMagickMakes) {
    const int32_t W = 1728, H = 1100;
    const std::string tif = Fax("turns", W, H);
    struct Case {
        const char* command;
        std::vector<std::string> op;
    } cases[] = {
        {"VIEW_ROT_CW", {"-rotate", "90"}},
        {"VIEW_ROT_CCW", {"-rotate", "-90"}},
        {"VIEW_ROT_180", {"-rotate", "180"}},
        {"VIEW_MIRROR", {"-flop"}},
    };
    // A screen on which a window can hold the whole page one to one.
    win::SetScreenRect(win::Rect{0, 0, 4000, 4000});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        OBJ_Object* docwin = Show(tif);
        ASSERT_NE(docwin, nullptr);
        ClientSize(WindowOf(docwin), 1900, 1900);
        win::PumpMessages();
        ASSERT_EQ(Command(docwin, "VIEW_FIT"), 0);
        ASSERT_EQ(Command(docwin, c.command), 0);
        ASSERT_EQ(Command(docwin, "VIEW_1TO1"), 0);
        const MPL_Rect r = RasterOnWindow(docwin, W, H);
        const bool quarter = c.op.size() == 2 && c.op[1] != "180";
        ASSERT_EQ(r.x2 - r.x1 + 1, quarter ? H : W);
        ASSERT_EQ(r.y2 - r.y1 + 1, quarter ? W : H);
        ASSERT_GE(r.x1, 0);
        ASSERT_GE(r.y1, 0);
        const Pixels shown = WindowPixels(WindowOf(docwin));
        ASSERT_LE(r.x2, shown.w - 1);
        ASSERT_LE(r.y2, shown.h - 1);
        // Ours as a P4 file, the page area only.
        Raster ours;
        ours.w = r.x2 - r.x1 + 1, ours.h = r.y2 - r.y1 + 1;
        const int rb = (ours.w + 7) / 8;
        ours.rows.assign(size_t(rb) * ours.h, '\0');
        for (int y = 0; y < ours.h; y++)
            for (int x = 0; x < ours.w; x++)
                if (shown.At(r.x1 + x, r.y1 + y) != 1)
                    ours.rows[size_t(y) * rb + x / 8] = char(uint8_t(ours.rows[size_t(y) * rb + x / 8]) | (0x80 >> (x % 8)));
        const std::string mine = dir_ + "/ours.pbm", theirs = dir_ + "/theirs.pbm";
        WritePbm(ours, mine);
        std::vector<std::string> args{"convert", tif};
        args.insert(args.end(), c.op.begin(), c.op.end());
        args.insert(args.end(), {"-monochrome", theirs});
        ASSERT_EQ(rastertest::Run(args), 0);
        EXPECT_EQ(Differing(mine, theirs, dir_ + "/ae.txt"), 0);
        win::SendMessage(client_, win::WM_MDIDESTROY, WindowOf(docwin), 0);
        win::PumpMessages();
    }
}

// A fitted portrait and a fitted landscape page leave a band beside the page on two sides:
// the whole band, on all four sides, has one colour, the one the window shows outside the
// page everywhere.
TEST_F(ViewPageTest, TheAreaAroundAFittedPageHasOneColour) {
    struct Case {
        const char* name;
        int32_t w, h;
    } cases[] = {{"portrait", 1728, 2200}, {"landscape", 2200, 1100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tif = Fax(c.name, c.w, c.h);
        OBJ_Object* docwin = Show(tif);
        ASSERT_NE(docwin, nullptr);
        ASSERT_EQ(Command(docwin, "VIEW_FIT"), 0);
        const MPL_Rect r = RasterOnWindow(docwin, c.w, c.h);
        const Surface s = SurfaceOfWindow(WindowOf(docwin));
        ASSERT_EQ(s.w, 500);
        ASSERT_EQ(s.h, 400);
        ASSERT_TRUE(r.x1 > 0 || r.y1 > 0) << "a band is left on some side";
        // Everything more than a frame's width (a few pixels) away from the page.
        constexpr int kFrame = 4;
        std::map<uint32_t, size_t> colours;
        for (int y = 0; y < s.h; y++)
            for (int x = 0; x < s.w; x++) {
                const bool outside = x < r.x1 - kFrame || x > r.x2 + kFrame || y < r.y1 - kFrame || y > r.y2 + kFrame;
                if (outside) colours[s.At(x, y)]++;
            }
        ASSERT_FALSE(colours.empty());
        EXPECT_EQ(colours.size(), 1u) << "first colour " << std::hex << colours.begin()->first << " of "
                                      << colours.size();
        // The band on both sides of the page that has one, in the system's workspace colour.
        const uint32_t band = colours.begin()->first;
        EXPECT_EQ(band, os::controls::GetSysColor(12 /* COLOR_APPWORKSPACE */) & 0xFFFFFF);
        if (r.x1 > kFrame) {
            EXPECT_EQ(s.At(0, s.h / 2), band);
            EXPECT_EQ(s.At(s.w - 1, s.h / 2), band);
        }
        if (r.y1 > kFrame) {
            EXPECT_EQ(s.At(s.w / 2, 0), band);
            EXPECT_EQ(s.At(s.w / 2, s.h - 1), band);
        }
        win::SendMessage(client_, win::WM_MDIDESTROY, WindowOf(docwin), 0);
        win::PumpMessages();
    }
}

} // namespace
} // namespace viwtest
