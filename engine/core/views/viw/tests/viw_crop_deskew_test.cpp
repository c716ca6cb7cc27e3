// Interactive crop and deskew driven as a person would: mouse messages posted to a document
// window over a real G4 page, "CropVerify" and "Deskew" answered through a dialog library
// 18 of the test tree, the cropped raster against ImageMagick's crop, and the window's
// pixels against the page renderer's.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <clocale>
#include <cmath>
#include <set>

#include "os/module.h"
#include "views/csl/csl_raster_util.h"
#include "views/viw/viw_internal.h"
#include "vx/viw_overlays.h"
#include "vx/dlg.h"

namespace viwtest {
namespace {

// The dialogs of library 18: the core's templates run by the os dialogs, the ones named
// in `broken` cannot be made, and the crop-size dialog's answer.
struct Script {
    std::set<std::string> broken;
    int32_t cropUnit = MPL_UNIT_INCH;
    double cropWidth = 1.0, cropHeight = 0.5;
    int cropSizeRuns = 0;
    int32_t cropAnswer = 0;   // the dialog's result: nonzero is Cancel
};
Script g_script;

extern "C" VXLPARAM TestDialogBox(VXHANDLE instance, const char* name, VXHANDLE owner, DLG_PROC proc, VXLPARAM param) {
    if (!name || g_script.broken.count(name)) return -1;
    return os::dialog::DialogBoxParam(instance, name, owner, reinterpret_cast<os::dialog::DlgProc>(proc), param);
}
extern "C" int32_t TestCropSize(COM_GUI*, DLG_CropToSizeInfo* info) {
    g_script.cropSizeRuns++;
    if (g_script.cropAnswer != 0) return g_script.cropAnswer;
    info->size = {g_script.cropUnit, g_script.cropWidth, g_script.cropHeight};
    return 0;
}

// The scripted dialogs, bound to row 18 for the life of the binder with their script afresh.
const std::vector<std::pair<const char*, void*>> kDialogs = {
    {"iDLG_DialogBoxParamUI", reinterpret_cast<void*>(&TestDialogBox)},
    {"iDLG_CropToSizeDialog", reinterpret_cast<void*>(&TestCropSize)}};
struct DialogLibrary : RowBinder {
    DialogLibrary() : RowBinder(18, "VX_dlgcrop.dll", kDialogs) { g_script = Script{}; }
};

intptr_t At(int32_t x, int32_t y) { return intptr_t((uint32_t(uint16_t(y)) << 16) | uint16_t(x)); }

class CropDeskewTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        sw_.Set(26, 0);
        vx::views::SetRasterUtilServices({});
        os::dialog::ClearDialogAnswers();
    }
    void TearDown() override {
        os::dialog::ClearDialogAnswers();
        vx::views::SetRasterUtilServices({});
        MSG_ChangeMode(MSG_MODE_QUIET);
        ViewWindowTest::TearDown();
    }
    std::string Make(const std::vector<std::string>& args) {
        std::vector<std::string> a = {"convert"};
        a.insert(a.end(), args.begin(), args.end());
        EXPECT_EQ(rastertest::Run(a), 0);
        return a.back();
    }
    std::string Shapes(int w, int h) {
        return Make({"-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill", "black", "-draw",
                     "rectangle 70,50 400,90", "-draw", "circle 300,260 300,330", "-draw", "rectangle 500,300 520,380",
                     "-monochrome", "-density", "200", "-compress", "Group4",
                     dir_ + "/shapes" + std::to_string(w) + ".tif"});
    }
    // One to one from the page's top-left corner, or `left` pixels right of it: a window
    // pixel is a raster pixel.
    void OneToOne(OBJ_Object* docwin, int32_t left = 0) {
        ASSERT_EQ(CSU_DoCommand(1126, 0, docwin, nullptr, 0, 0), 0);
        const double scale = *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_SCALE));
        win::Rect c{};
        win::GetClientRect(WindowOf(docwin), &c);
        const MPL_Point centre{int32_t((left + c.right / 2.0) / scale), int32_t(c.bottom / scale / 2)};
        VIW_MoveAndScaleWindow(docwin, 0, scale, &centre);
        win::PumpMessages();
    }
    // The page shown one to one in a window of its own; null when it cannot be shown.
    OBJ_Object* ShowOneToOne(const std::string& tif) {
        OBJ_Object* docwin = Show(tif);
        if (docwin) OneToOne(docwin);
        return docwin;
    }
    void Post(OBJ_Object* docwin, uint32_t m, uintptr_t keys, int32_t x, int32_t y) {
        win::PostMessage(WindowOf(docwin), m, keys, At(x, y));
        win::PumpMessages();
    }
    void Drag(OBJ_Object* docwin, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, x1, y1);
        Post(docwin, win::WM_MOUSEMOVE, win::MK_LBUTTON, (x1 + x2) / 2, (y1 + y2) / 2);
        Post(docwin, win::WM_MOUSEMOVE, win::MK_LBUTTON, x2, y2);
        Post(docwin, win::WM_LBUTTONUP, 0, x2, y2);
    }
    static uint32_t Mode(OBJ_Object* docwin) { return uint32_t(VIW_GetProperty(docwin, 120)); }
    static OBJ_Object* FirstRaster(OBJ_Object* page) {
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
            if (ISL_GetProperty(l, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER) return l;
        return nullptr;
    }
    static OBJ_Object* Layer(OBJ_Object* docwin) {
        return reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, PageOf(docwin), DOC_VIEW_ACTIVE_RASTER_LAYER));
    }
    // The pages the revisions made, each shown in a window of its own.
    std::vector<OBJ_Object*> Revisions(OBJ_Object* except) {
        std::vector<OBJ_Object*> pages;
        for (win::HWND w = win::GetFirstChild(client_); w; w = win::GetNextSibling(w)) {
            OBJ_Object* dw = vx::views::DocwinOfWindow(w);
            if (dw && dw != except) pages.push_back(PageOf(dw));
        }
        return pages;
    }
    // The count of differing pixels between our raster and ImageMagick's crop of the page.
    int64_t DiffersFromCrop(const Raster& got, const std::string& tif, int x, int y, int w, int h) {
        const std::string ours = dir_ + "/ours.pbm", theirs = dir_ + "/theirs.pbm";
        WritePbm(got, ours);
        const std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                                     std::to_string(y);
        EXPECT_EQ(rastertest::Run({"convert", tif, "-crop", geometry, "+repage", "-monochrome", theirs}), 0);
        const std::string out = dir_ + "/ae.txt";
        rastertest::Run({"/bin/sh", "-c", "compare -metric AE '" + ours + "' '" + theirs + "' null: 2>&1"}, out);
        return std::atoll(rastertest::ReadBytes(out).c_str());
    }
    // The repainted window is the renderer's picture of its page.
    void ExpectWindowIsRender(OBJ_Object* docwin) {
        win::InvalidateRect(WindowOf(docwin), nullptr, false);
        win::PumpMessages();
        win::Rect c{};
        win::GetClientRect(WindowOf(docwin), &c);
        EXPECT_TRUE(WindowPixels(WindowOf(docwin)) == Rendered(docwin, c.right, c.bottom));
    }

    Switches sw_;
};

TEST_F(CropDeskewTest, DraggedCropsEitherWayEqualImageMagicksCrop) {
    DialogLibrary dialogs;
    const std::string tif = Shapes(640, 420);
    OBJ_Object* docwin = ShowOneToOne(tif);
    ASSERT_NE(docwin, nullptr);
    const std::string pbm = dir_ + "/page.pbm";
    ASSERT_EQ(rastertest::Run({"convert", tif, pbm}), 0);
    ASSERT_TRUE(WindowPixels(WindowOf(docwin)) == PbmCrop(pbm, 500, 400)) << "window pixels are raster pixels";

    // The start invalidates the window; it posts no paint of its own.
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, uint32_t(VIW_MODE_CROP));
    EXPECT_TRUE(win::IsInvalid(WindowOf(docwin)));
    win::UpdateWindow(WindowOf(docwin));
    win::Message m;
    EXPECT_FALSE(win::PeekMessage(&m, WindowOf(docwin), win::WM_PAINT, win::WM_PAINT, win::PM_NOREMOVE));

    // Cancel, then adjust (the drag ends, the mode stays), then crop.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(1031));
    Drag(docwin, 60, 40, 300, 200);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, uint32_t(VIW_MODE_CROP)) << "adjust keeps crop mode";
    EXPECT_FALSE(vx::views::CropState().dragging);
    EXPECT_TRUE(Revisions(docwin).empty());
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(1));
    Drag(docwin, 300, 200, 60, 40);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u);
    std::vector<OBJ_Object*> made = Revisions(docwin);
    ASSERT_EQ(made.size(), size_t(1));
    const Raster backwards = RasterOf(FirstRaster(made[0]));
    ASSERT_GT(backwards.w, 0);
    EXPECT_EQ(backwards.w, 241);
    EXPECT_EQ(backwards.h, 161);
    EXPECT_EQ(DiffersFromCrop(backwards, tif, 60, 40, 241, 161), 0);

    // The same rectangle dragged the usual way round crops the same area.
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(1));
    Drag(docwin, 60, 40, 300, 200);
    made = Revisions(docwin);
    ASSERT_EQ(made.size(), size_t(2));
    EXPECT_TRUE(RasterOf(FirstRaster(made[0])) == backwards);
    EXPECT_TRUE(RasterOf(FirstRaster(made[1])) == backwards);

    // Cancel leaves the mode and the page as they were.
    ASSERT_EQ(CSU_DoCommand(1330, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(VIW_CropCursorSlot(), 102);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(2));
    Drag(docwin, 10, 10, 100, 100);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u);
    EXPECT_EQ(VIW_CropCursorSlot(), 0);
    EXPECT_EQ(Revisions(docwin).size(), size_t(2));
}

TEST_F(CropDeskewTest, CropModeTogglesAsksBeforeAWideDragAndLeavesWhenItsDialogFails) {
    DialogLibrary dialogs;
    const std::string tif = Shapes(640, 420);
    OBJ_Object* docwin = ShowOneToOne(tif);
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u) << "a second start ends crop mode";

    // A "CropVerify" that cannot be made cancels: the window leaves crop mode, nothing is cut.
    g_script.broken.insert("CropVerify");
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    Drag(docwin, 60, 40, 300, 200);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u);
    EXPECT_EQ(MSG_GetLastError(0, nullptr), 1245);
    EXPECT_TRUE(Revisions(docwin).empty());
    g_script.broken.clear();

    // Zoomed in far, a short drag is more than 500,000 work units wide: warning 2497 first,
    // and only its OK goes on to the dialog.
    ASSERT_EQ(CSU_DoCommand(1126, 0, docwin, nullptr, 0, 0), 0);
    OBJ_Object* page = PageOf(docwin);
    const MPL_Map* map = vx::views::LayerMap(docwin, Layer(docwin));
    ASSERT_NE(map, nullptr);
    MPL_Point a{0, 0}, b{0, 0}, wa{}, wb{}, da{}, db{};
    MPL_PT_WINtoDISP(&a, &da);
    b.x = 400;
    MPL_PT_WINtoDISP(&b, &db);
    MPL_PT_DISPtoWORK(&da, &wa, map);
    MPL_PT_DISPtoWORK(&db, &wb, map);
    const double perPixel = std::fabs(double(wb.x - wa.x)) / 400;
    ASSERT_GT(perPixel, 0);
    // Scale the view down until 400 pixels span more than 500,000 work units.
    double scale = *reinterpret_cast<const double*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_SCALE)) * perPixel * 400 / 600000;
    VIW_ChangeScale(docwin, 2, scale, nullptr);
    win::PumpMessages();
    MSG_ChangeMode(MSG_MODE_SHOW);
    const int boxes = Shown();
    os::dialog::QueueAnswer(os::dialog::IDCANCEL);
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    Drag(docwin, 20, 20, 420, 60);
    EXPECT_EQ(Shown(), boxes + 1) << "the warning";
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u) << "its cancel leaves crop mode";
    os::dialog::QueueAnswer(os::dialog::IDOK);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(2));
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    Drag(docwin, 20, 20, 420, 60);
    EXPECT_EQ(Shown(), boxes + 2);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u) << "the dialog was asked and cancelled";
    EXPECT_TRUE(Revisions(docwin).empty());
}

// The zoom window armed for its next press, then a crop or a deskew line started: the mode
// is theirs alone, so the band takes none of their moves, clicks or releases.
TEST_F(CropDeskewTest, AnArmedZoomBandGivesWayToTheCropAndTheDeskewLine) {
    DialogLibrary dialogs;
    const std::string tif = Shapes(640, 420);
    OBJ_Object* docwin = ShowOneToOne(tif);
    ASSERT_NE(docwin, nullptr);
    ASSERT_EQ(CSU_DoCommand(1159, 0, docwin, nullptr, 0, 0), 0);
    ASSERT_EQ(Mode(docwin), uint32_t(VIW_MODE_ZOOM_BAND)) << "the band waits for its press";
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(Mode(docwin), uint32_t(VIW_MODE_CROP));
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(1));
    Drag(docwin, 60, 40, 300, 200);
    EXPECT_EQ(Mode(docwin), 0u);
    const std::vector<OBJ_Object*> made = Revisions(docwin);
    ASSERT_EQ(made.size(), size_t(1));
    const Raster cropped = RasterOf(FirstRaster(made[0]));
    EXPECT_EQ(cropped.w, 241);
    EXPECT_EQ(cropped.h, 161);
    EXPECT_EQ(DiffersFromCrop(cropped, tif, 60, 40, 241, 161), 0);

    ASSERT_EQ(CSU_DoCommand(1159, 0, docwin, nullptr, 0, 0), 0);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(132));
    ASSERT_EQ(CSU_DoCommand(1362, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(Mode(docwin), uint32_t(VIW_MODE_DESKEW));
    Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 100, 50);
    Post(docwin, win::WM_LBUTTONUP, 0, 100, 50);
    Post(docwin, win::WM_MOUSEMOVE, 0, 104, 200);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").End(0));
    Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 106, 350);
    EXPECT_EQ(Mode(docwin), 0u);
    double reported = 0;
    EXPECT_NEAR(*VIW_DeskewAngle(&reported), -std::atan(6.0 / 300) * 180 / 3.14159265358979323846, 0.05);
}

TEST_F(CropDeskewTest, FixedFramesTakeTheRasterOrTheChosenSizeAndFitTheDisplaySquare) {
    // Proportions kept; a frame that fits stays.
    const struct {
        int32_t w, h, widest, fw, fh;
    } kCases[] = {{3000, 2000, 2000, 2000, 1333}, {1000, 700, 2000, 1000, 700}, {4096, 10, 4096, 4096, 10}};
    for (const auto& c : kCases) {
        int32_t w = c.w, h = c.h;
        vx::views::FitCropFrame(&w, &h, c.widest);
        EXPECT_EQ(w, c.fw);
        EXPECT_EQ(h, c.fh);
    }

    DialogLibrary dialogs;
    const std::string tif = Make({"-size", "6000x400", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 5000,300",
                                  "-monochrome", "-density", "200", "-compress", "Group4", dir_ + "/wide.tif"});
    OBJ_Object* docwin = Show(tif);
    ASSERT_NE(docwin, nullptr);
    OneToOne(docwin, 2000);
    // The raster's own size, cut to the 4,096 pixels of the display square at one to one.
    ASSERT_EQ(CSU_DoCommand(1331, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_TRUE(vx::views::CropState().fixed);
    EXPECT_EQ(vx::views::CropState().frameW, 4096);
    EXPECT_EQ(vx::views::CropState().frameH, 273);
    EXPECT_EQ(VIW_CropCursorSlot(), 103);
    // The frame placed with its centre at the click and cropped.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("CropVerify").Click(1));
    Post(docwin, win::WM_MOUSEMOVE, 0, 200, 150);
    Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 250, 200);
    Post(docwin, win::WM_LBUTTONUP, 0, 250, 200);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u);
    std::vector<OBJ_Object*> made = Revisions(docwin);
    ASSERT_EQ(made.size(), size_t(1));
    const Raster got = RasterOf(FirstRaster(made[0]));
    // The frame runs from the centre less half its size; the page keeps what lies on it.
    const int x0 = 2000 + 250 - 4096 / 2, y0 = 200 - 273 / 2;
    const int left = std::max(x0, 0), top = std::max(y0, 0);
    const int right = std::min(x0 + 4096, 6000), bottom = std::min(y0 + 273, 400);
    EXPECT_EQ(got.w, right - left);
    EXPECT_EQ(got.h, bottom - top);
    EXPECT_EQ(DiffersFromCrop(got, tif, left, top, right - left, bottom - top), 0);

    // A cancelled size dialog starts nothing, and says so.
    g_script.cropAnswer = 1;
    EXPECT_EQ(CSU_DoCommand(1335, 0, docwin, nullptr, 0, 0), -2);
    EXPECT_EQ(g_script.cropSizeRuns, 1);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u);
    g_script.cropAnswer = 0;
    // A chosen paper size: one inch by half an inch at 200 dpi, kept in the Session settings.
    ASSERT_EQ(CSU_DoCommand(1335, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(g_script.cropSizeRuns, 2);
    EXPECT_EQ(vx::views::CropState().frameW, 200);
    EXPECT_EQ(vx::views::CropState().frameH, 100);
    const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->cropPageSize.id, 64);
    EXPECT_DOUBLE_EQ(s->cropPageSize.width, 1.0);
    EXPECT_DOUBLE_EQ(s->cropPageSize.height, 0.5);
    // Escape leaves the mode.
    win::SendMessage(WindowOf(docwin), win::WM_KEYDOWN, 0x1B, 0);
    CSU_EscapeKey(docwin);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_CROP, 0u);
}

double g_angle = 0;
int g_deskews = 0;
int32_t WatchDeskew(OBJ_Object* page, OBJ_Object* window, double angle, OBJ_Object** out) {
    g_angle = angle;
    g_deskews++;
    return CSL_UtilDeskew(page, window, angle, out);
}
int32_t OnlyWatchDeskew(OBJ_Object*, OBJ_Object*, double angle, OBJ_Object**) {
    g_angle = angle;
    g_deskews++;
    return 0;
}

// A German number locale made with localedef in a private folder; false when none can be.
bool CommaLocale(const std::string& dir) {
    const std::string locales = dir + "/locales";
    std::filesystem::create_directories(locales);
    if (rastertest::Run({"localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"}) > 1) return false;
    setenv("LOCPATH", locales.c_str(), 1);
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        unsetenv("LOCPATH");
        return false;
    }
    return std::string(localeconv()->decimal_point) == ",";
}

TEST_F(CropDeskewTest, TypedAnglesDeskewWhateverTheLocaleAndBadOnesKeepTheDialog) {
    DialogLibrary dialogs;
    OBJ_Object* docwin = Show(Shapes(640, 420));
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    vx::views::SetRasterUtilServices({OnlyWatchDeskew, nullptr});
    double largest = 0;
    ASSERT_EQ(ISL_PageDeskewMaxAngle(docwin, page, &largest), 0);
    ASSERT_GT(largest, 0.5);

    g_deskews = 0;
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Type(131, " 1.5 ").Click(1));
    EXPECT_EQ(CSU_DoCommand(1362, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(g_deskews, 1);
    EXPECT_DOUBLE_EQ(g_angle, 1.5);
    double reported = 0;
    EXPECT_DOUBLE_EQ(*VIW_DeskewAngle(&reported), 1.5);

    if (CommaLocale(dir_)) {
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Type(131, " 1.5 ").Click(1));
        EXPECT_EQ(VIW_DeskewUI(docwin, page), 0);
        setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        EXPECT_EQ(g_deskews, 2);
        EXPECT_DOUBLE_EQ(g_angle, 1.5) << "a decimal-comma locale reads the same angle";
    } else {
        ADD_FAILURE() << "no decimal-comma locale could be made (localedef from locales)";
    }

    // Zero and one beyond the largest angle show their errors; the dialog stays for a cancel.
    char beyond[32];
    snprintf(beyond, sizeof beyond, "%.3f", largest + 0.002);
    const struct {
        const char* text;
        int32_t error;
    } kBad[] = {{"0", 2609}, {beyond, 2484}};
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.text);
        MSG_SetLastError(0);
        os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Type(131, c.text).Click(1).Click(2));
        EXPECT_EQ(VIW_DeskewUI(docwin, page), 0);
        EXPECT_EQ(MSG_GetLastError(0, nullptr), c.error);
        EXPECT_EQ(g_deskews, 2);
        EXPECT_DOUBLE_EQ(*VIW_DeskewAngle(&reported), 360.0) << "cancelled";
    }
    // A dialog that cannot be made.
    g_script.broken.insert("Deskew");
    EXPECT_EQ(VIW_DeskewUI(docwin, page), 1245);
}

TEST(DeskewLine, AnglesOfLinesAgainstTheLargestAngle) {
    MSG_ChangeMode(MSG_MODE_QUIET);
    const double a = std::atan(0.01) * 180 / 3.14159265358979323846;
    const struct {
        int32_t x1, y1, x2, y2;
        double largest;
        int32_t result;
        double angle;
    } kCases[] = {
        {0, 0, 10, 1000, 10, 0, -a},         // nearly upright
        {0, 0, 1000, 10, 10, 0, a},          // nearly level: 89.43 becomes -0.57, then +0.57
        {0, 0, -10, 1000, 10, 0, a},         // leaning the other way
        {0, 0, 0, 500, 10, 0, 0.0},          // upright
        {0, 0, 500, 0, 10, 0, 0.0},          // level
        {0, 0, 0, 0, 10, -4578, 0.0},        // no line
        {0, 0, 1000, 1000, 10, -4577, 0.0},  // 45 degrees is neither
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x2 << "," << c.y2);
        double angle = 99;
        EXPECT_EQ(vx::views::DeskewLineAngle(c.x1, c.y1, c.x2, c.y2, c.largest, &angle), c.result);
        EXPECT_NEAR(angle, c.angle, 1e-9);
    }
}

TEST_F(CropDeskewTest, ALineOfTwoClicksReopensTheDialogAndItsDeskewIsShown) {
    DialogLibrary dialogs;
    OBJ_Object* docwin = ShowOneToOne(Shapes(640, 420));
    ASSERT_NE(docwin, nullptr);
    sw_.Set(26, 1);
    vx::views::SetRasterUtilServices({WatchDeskew, nullptr});
    g_deskews = 0;
    // Draw a line: the dialog ends and the window is in line mode.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(132));
    ASSERT_EQ(CSU_DoCommand(1362, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_DESKEW, uint32_t(VIW_MODE_DESKEW));
    // A move before the first click is not the line's.
    EXPECT_EQ(VIW_DeskewMouseMove(docwin, 5, 5), -7301);
    Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 100, 50);
    Post(docwin, win::WM_LBUTTONUP, 0, 100, 50);
    Post(docwin, win::WM_MOUSEMOVE, 0, 104, 200);
    // The reopened dialog first shows the line's angle: ended by the host, it is kept.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").End(0));
    Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 106, 350);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_DESKEW, 0u);
    const MPL_Map* map = vx::views::LayerMap(docwin, Layer(docwin));
    ASSERT_NE(map, nullptr);
    MPL_Point w1{100, 50}, w2{106, 350}, d1{}, d2{}, p1{}, p2{};
    MPL_PT_WINtoDISP(&w1, &d1);
    MPL_PT_WINtoDISP(&w2, &d2);
    MPL_PT_DISPtoWORK(&d1, &p1, map);
    MPL_PT_DISPtoWORK(&d2, &p2, map);
    const double expected = -std::atan(double(p2.x - p1.x) / double(p2.y - p1.y)) * 180 / 3.14159265358979323846;
    double reported = 0;
    EXPECT_NEAR(*VIW_DeskewAngle(&reported), expected, 1e-5);
    EXPECT_NEAR(expected, -std::atan(6.0 / 300) * 180 / 3.14159265358979323846, 0.05);
    EXPECT_EQ(g_deskews, 0);

    // Again, and this time OK deskews by the shown angle in place.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(132));
    ASSERT_EQ(VIW_DeskewUI(docwin, nullptr), 0);
    Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 100, 50);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(1));
    OBJ_Object* before = Layer(docwin);
    Post(docwin, win::WM_LBUTTONDOWN, win::MK_LBUTTON, 106, 350);
    EXPECT_EQ(g_deskews, 1);
    EXPECT_NEAR(g_angle, expected, 0.006) << "the two decimals shown";
    EXPECT_NE(Layer(docwin), before) << "the deskewed raster is the window's";
    ExpectWindowIsRender(docwin);

    // Escape in line mode cancels it and reopens the dialog; cancelling that reports 360.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(132));
    ASSERT_EQ(VIW_DeskewUI(docwin, nullptr), 0);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(2));
    CSU_EscapeKey(docwin);
    EXPECT_EQ(Mode(docwin) & VIW_MODE_DESKEW, 0u);
    EXPECT_DOUBLE_EQ(*VIW_DeskewAngle(&reported), 360.0);
    // A crop started in line mode ends it first, with the dialog shown again.
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(132));
    ASSERT_EQ(VIW_DeskewUI(docwin, nullptr), 0);
    os::dialog::QueueDialogAnswer(os::dialog::DialogAnswer("Deskew").Click(2));
    ASSERT_EQ(CSU_DoCommand(1329, 0, docwin, nullptr, 0, 0), 0);
    EXPECT_EQ(Mode(docwin), uint32_t(VIW_MODE_CROP));
    VIW_CropCancel(docwin);
}

} // namespace
} // namespace viwtest
