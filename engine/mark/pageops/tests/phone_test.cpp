// The save with page operations: the region kept in sight and the second scale's lines as
// a table; pages of a document window saved as TIFF and BMP and read by libtiff's tiffinfo
// and PIL; colour balance on palettes and planes, sharpening, appended directories, and
// the watermark merge switch and message mode after success, failure and cancel.
#include "raster/render/tests/render_fixture.h"

#include "pageops_testutil.h"
#include "platform/sel_progress.h"
#include "pil_phone.h"
#include "vx/pil.h"
#include "vx/stubs.h"

namespace {

namespace rt = rendertest;
using vx::mark::pil_KeepRegionInSight;
using vx::mark::pil_SecondScaleHeight;

TEST(PhoneView, RegionZoomAndOffsetTable) {
    struct Case {
        const char* what;
        double zoom;
        int32_t roi[4];   // x1, y1, x2, y2
        int32_t offX, offY;
        double wantZoom;
        int32_t wantX, wantY;
    } cases[] = {
        {"no region", 50, {0, 0, 0, 0}, 7, 9, 50, 7, 9},
        {"zoom capped, near edges brought in", 50, {100, 100, 300, 300}, 0, 0, 30, -1100, -800},
        {"zoom at the cap, horizontal shift only", 10, {200, 200, 600, 600}, 0, 0, 10, -100, 0},
        {"region already in sight", 10, {450, 350, 550, 450}, 0, 0, 10, 0, 0},
        {"zero width", 50, {100, 100, 100, 300}, 3, 4, 50, 3, 4},
        {"zero height", 50, {100, 300, 400, 300}, 3, 4, 50, 3, 4},
        {"reversed", 50, {300, 100, 100, 300}, 3, 4, 50, 3, 4},
        {"outside the layer", 50, {0, 0, 2000, 10}, 3, 4, 50, 3, 4},
    };
    // The last five rows, counting the empty first one apart, must leave room for both outcomes: a
    // usable region may change zoom and offset, while an empty, reversed or overhanging one hands
    // back exactly what went in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PIL_PageOps ops{};
        // The reference size equals the layer size passed below, so an offset unit is one pixel
        // and the table can state offsets in pixels.
        ops.referenceWidth = 1000, ops.referenceHeight = 800;
        ops.zoom = c.zoom;
        ops.offsetX = c.offX, ops.offsetY = c.offY;
        ops.roiX1 = c.roi[0], ops.roiY1 = c.roi[1], ops.roiX2 = c.roi[2], ops.roiY2 = c.roi[3];
        const auto v = pil_KeepRegionInSight(ops, 1000, 800);
        EXPECT_DOUBLE_EQ(v.zoom, c.wantZoom);
        EXPECT_EQ(v.offsetX, c.wantX);
        EXPECT_EQ(v.offsetY, c.wantY);
    }
    // Reference sizes of 0 count one offset unit as a pixel.
    PIL_PageOps ops{};
    // The region and zoom of the table's third row again, with the reference sizes left at 0 by
    // the braces; the same -100 shows that 0 acts like a reference of the layer's own size.
    ops.zoom = 10, ops.roiX1 = 200, ops.roiY1 = 200, ops.roiX2 = 600, ops.roiY2 = 600;
    EXPECT_EQ(pil_KeepRegionInSight(ops, 1000, 800).offsetX, -100);

    // An enlarging scale counts by its whole part only, so 2.7 gives 400 lines just as 2.0 does. A
    // shrinking scale multiplies, 200 by 0.5 being 100, but the result stays at 1 or more: 3 lines
    // by 0.1 would be 0.3 and come out as 1.
    const struct {
        int32_t height;
        double second;
        int32_t want;
    } heights[] = {{200, 2.0, 400}, {200, 2.7, 400}, {200, 1.0, 200}, {200, 0.5, 100}, {3, 0.1, 1}, {1, 0.5, 1}};
    for (const auto& h : heights) EXPECT_EQ(pil_SecondScaleHeight(h.height, h.second), h.want) << h.height << " " << h.second;
}

// The colour patches below are 40 pixels square, so this size holds 6 by 4 whole patches. The
// Python checks repeat 240, row 80 and columns 20 and 120 as literals and must follow any change
// here.
constexpr int kPhoneW = 240, kPhoneH = 160;

// Fixture for saves made with the watermark merge switch on. The settings come by pointer from the
// configuration defaults and outlive the test, so SetUp turns the switch on and TearDown turns it
// off for the tests that follow. With the switch at 1 beforehand, Save can tell whether the call
// left it changed.
class Phone : public ::testing::Test {
protected:
    marktest::EngineWithMark engine;
    CFG_WatermarkSettings* wm = nullptr;
    void SetUp() override {
        rt::Engine();
        // Other suites of the binary close the header library after them.
        HEL_OpenHeaderLib();
        // Set before the tool check, because TearDown also runs for a skipped test and must then
        // close what was opened here.
        opened = true;
        if (!rt::HaveConvert() || !marktest::Have("tiffinfo") ||
            system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") != 0)
            GTEST_SKIP() << "ImageMagick, tiffinfo or PIL missing";
        // Fetched only after the skip, so wm is still null for a skipped test and TearDown leaves
        // the settings alone.
        wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        ASSERT_NE(wm, nullptr);
        wm->merge = 1;
    }
    void TearDown() override {
        if (wm) wm->merge = 0;
        if (opened) HEL_CloseHeaderLib();
    }
    bool opened = false;
    // Saves the page; the switch and the mode are checked after every outcome.
    int32_t Save(rt::Page& page, const std::string& path, int32_t format, const PIL_PageOps& ops,
                 int32_t* chain = nullptr, bool append = false, int32_t progress = 0) {
        // An append needs the earlier contents, so the file is opened for reading and writing
        // instead of created, and the position goes to its end before the save writes there.
        rt::File f(path, append ? (FLR_OPENREADWRITE | FLR_RANDOM) : FLR_CREATE);
        if (append) {
            int32_t high = 0;
            FLR_Seek(f.h, 0, &high, FLR_SEEK_END);
        }
        // Read on each call, so the check after the save compares with whatever mode the test has
        // just set, not with a fixed one.
        const int32_t mode = MSG_GetCurMode();
        // Takes the header of the first layer, so page.Add must have succeeded before any call.
        const int32_t r = PIL_SaveRastWithOperations(page.docwin, page.page, f.h, page.layers[0].header, format,
                                                     progress, nullptr, nullptr, nullptr, chain, &ops);
        // Both checks are non-fatal, so the result still reaches the caller, which compares it
        // with 0 or -1.
        EXPECT_EQ(wm->merge, 1) << "the watermark merge switch is back";
        EXPECT_EQ(MSG_GetCurMode(), mode);
        return r;
    }
};

// Runs a short numpy and PIL script and returns what it prints. Errors are joined to the output,
// so a traceback shows up in the failed comparison. The script file is overwritten by each call,
// and arg goes through the shell unquoted: two paths parted by a space become sys.argv[1] and
// sys.argv[2], so a path may hold no space itself.
std::string Py(const std::string& code, const std::string& arg, int* status = nullptr) {
    const std::string script = rt::Path("phone.py");
    rt::WriteBytes(script, "import sys, numpy\nfrom PIL import Image\n" + code);
    return marktest::Shell("/usr/bin/python3 " + script + " " + arg + " 2>&1", status);
}

TEST_F(Phone, BilevelPageAsTiffAndUprightBmpAndAppended) {
    const std::string pbm = rt::Blobs("phone_bw", kPhoneW, kPhoneH, 41);
    rt::Page page(kPhoneW, kPhoneH);
    ASSERT_NE(page.Add(rt::ToTiff(pbm, "phone_bw")), nullptr);
    const PIL_PageOps ops{};
    const std::string tif = rt::Path("phone_out.tif");
    ASSERT_EQ(Save(page, tif, 768 | 4, ops), 0);
    int status = -1;
    std::string info = marktest::Shell("tiffinfo -D " + tif + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    // Prints False when the sizes differ and the number of differing pixels otherwise, so only
    // equal size and equal pixels give "0".
    const std::string same = "a = numpy.array(Image.open(sys.argv[1]).convert('1'))\n"
                             "b = numpy.array(Image.open(sys.argv[2]).convert('1'))\n"
                             "print(a.shape == b.shape and int((a != b).sum()))\n";
    EXPECT_EQ(Py(same, tif + " " + pbm), "0\n");
    // A bottom-up target is written through a turned view: upright in PIL, row for row, also
    // when the page's lines do not fill the merge's last band.
    const std::string upright = "c = Image.open(sys.argv[1]); a = numpy.array(c.convert('1'))[:, :240]\n"
                                "b = numpy.array(Image.open(sys.argv[2]).convert('1'))\n"
                                "print(c.size[1], int((a != b).sum()), int((a[::-1] != b).sum()) > 0)\n";
    // 160 lines and then 151. The comparison is cut to 240 columns because a one-bit BMP row of 30
    // bytes is padded to 32.
    for (int32_t lines : {kPhoneH, kPhoneH - 9}) {
        SCOPED_TRACE(lines);
        const std::string source = lines == kPhoneH ? pbm : rt::Blobs("phone_bw_odd", kPhoneW, lines, 42);
        rt::Page bottomUp(kPhoneW, lines);
        ASSERT_NE(bottomUp.Add(rt::ToTiff(source, "phone_bw_" + std::to_string(lines))), nullptr);
        const std::string bmp = rt::Path("phone_out.bmp");
        ASSERT_EQ(Save(bottomUp, bmp, 8448 | 9, ops), 0);
        // The last value must be True: turned over, the saved picture differs from the source.
        // Without that, a picture symmetric from top to bottom would pass whichever way up it was
        // written.
        EXPECT_EQ(Py(upright, bmp + " " + source), std::to_string(lines) + " 0 True\n");
    }

    // Two pages in one file: the first's next-pointer links the second.
    const std::string two = rt::Path("phone_two.tif");
    // The first save leaves in chain what the second needs to link its directory, so the same
    // variable goes to both, and the second save must append to the file of the first.
    int32_t chain = 0;
    ASSERT_EQ(Save(page, two, 768 | 4, ops, &chain), 0);
    EXPECT_GT(chain, 0);
    ASSERT_EQ(Save(page, two, 768 | 4, ops, &chain, true), 0);
    info = marktest::Shell("tiffinfo " + two + " 2>&1", &status);
    size_t dirs = 0;
    // tiffinfo follows the next-pointers from the file header, so a second directory that was
    // written but not linked would leave the count at 1.
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos; at = info.find("TIFF Directory", at + 1)) ++dirs;
    EXPECT_EQ(dirs, 2u) << info;

    // A coding the save cannot make fails; the switch and the mode are back all the same.
    EXPECT_EQ(Save(page, rt::Path("phone_bad.tif"), 5120 | 13, ops), -1);

    // So they are after a cancel in the progress box, which keeps its message boxes.
    rastertest::LogCapture log;
    const int32_t mode = MSG_GetCurMode();
    // Message boxes are switched on before the save, so that their flag is there to be lost; Save
    // reads the mode after this line and compares with it.
    MSG_ChangeMode(mode | MSG_MODE_SHOW);
    SEL_UPDATE_Box* outer = SEL_UPDATE_Start(301, "outer", 1, 0, 0);
    ASSERT_NE(outer, nullptr);
    // The cancel is pressed while the outer box is open and before the save starts, so the save,
    // called with progress 1, meets it and returns -1. The outer box is ended only afterwards.
    vx::update::PressCancel();
    EXPECT_EQ(Save(page, rt::Path("phone_cancel.tif"), 768 | 4, ops, nullptr, false, 1), -1);
    SEL_UPDATE_End(outer);
    EXPECT_TRUE(log.Has("Saving cancelled by user.")) << log.Text();
    EXPECT_TRUE(MSG_GetCurMode() & MSG_MODE_SHOW);
    MSG_ChangeMode(mode);
}

// A palette page must keep its pixel indices and move only its colours, while a page of planes has
// every sample moved. Both are clamped to 0 and 255, and the colours are chosen to reach both
// ends.
TEST_F(Phone, DeltasChangeAPaletteOnlyAndClampPlanes) {
    const std::string ppm = rt::Path("phone_colour.ppm");
    std::string data = "P6\n" + std::to_string(kPhoneW) + " " + std::to_string(kPhoneH) + "\n255\n";
    for (int y = 0; y < kPhoneH; ++y)
        for (int x = 0; x < kPhoneW; ++x) {
            // Numbers the patches 0 to 23 row by row and takes them modulo 8, so each of the eight
            // colours fills three patches. At x = 200, y = 120 it is 5 + 18 = 23, which gives 7.
            const int k = (x / 40 + y / 40 * 6) % 8;
            data += char(k * 31 + 10), data += char(250 - k * 20), data += char(k * 5);
        }
    rt::WriteBytes(ppm, data);
    // Eight colours: ImageMagick writes the palette file with 4 bits a pixel.
    const std::string pal = rt::Path("phone_pal.tif"), rgb = rt::Path("phone_rgb.tif");
    ASSERT_EQ(rastertest::Run({"convert", ppm, "-compress", "none", "-type", "Palette", "-depth", "8", pal}), 0);
    ASSERT_EQ(rastertest::Run({"convert", ppm, "-compress", "none", "-type", "TrueColor", "-depth", "8", rgb}), 0);
    PIL_PageOps ops{};
    // For k = 7 red is 227 + 40, clamped to 255, and blue 35 - 30 = 5; for k = 0 green is 250 +
    // 20, clamped to 255, and blue 0 - 30, clamped to 0.
    ops.deltaRed = 40, ops.deltaGreen = 20, ops.deltaBlue = -30;
    {
        rt::Page page(kPhoneW, kPhoneH);
        ASSERT_NE(page.Add(pal), nullptr);
        const std::string out = rt::Path("phone_pal_out.tif");
        const std::string plain = rt::Path("phone_pal_plain.tif");
        // Saved with all operations zero as the baseline, so the comparison below shows the effect
        // of the deltas alone.
        ASSERT_EQ(Save(page, plain, 768 | 11, PIL_PageOps{}), 0);
        ASSERT_EQ(Save(page, out, 768 | 11, ops), 0);
        // The page as it is, every pixel in its own colour, as ImageMagick reads the file.
        const std::string back = rt::Path("phone_pal_plain.ppm");
        ASSERT_EQ(rastertest::Run({"convert", plain, "-depth", "8", "ppm:" + back}), 0);
        const rastertest::Pnm got = rastertest::ReadPnm(back);
        EXPECT_EQ(got.width, kPhoneW);
        EXPECT_EQ(got.height, kPhoneH);
        // The raster is the tail of the PPM data, three bytes a pixel; counting from the end skips
        // the text header whatever its length.
        EXPECT_TRUE(got.raster == data.substr(data.size() - size_t(kPhoneW) * kPhoneH * 3)) << "the saved palette page differs";
        // The same indices as without the deltas; the palette moved by them, clamped.
        const std::string check =
            "a = Image.open(sys.argv[1]); b = Image.open(sys.argv[2])\n"
            "same = bool((numpy.array(a) == numpy.array(b)).all())\n"
            "pa = numpy.array(a.getpalette()[:768]).reshape(-1, 3); pb = numpy.array(b.getpalette()[:768]).reshape(-1, 3)\n"
            "used = numpy.unique(numpy.array(a))\n"
            "w = numpy.clip(pa[used] + numpy.array([40, 20, -30]), 0, 255)\n"
            "print(a.mode, b.mode, same, int(numpy.abs(w - pb[used]).max()))\n";
        // Only palette entries that pixels use are compared, so the rest of the palette may hold
        // anything. A largest difference of 0 means the clamped sums match exactly.
        EXPECT_EQ(Py(check, plain + " " + out), "P P True 0\n");
    }
    rt::Page page(kPhoneW, kPhoneH);
    ASSERT_NE(page.Add(rgb), nullptr);
    const std::string out = rt::Path("phone_rgb_out.tif");
    ASSERT_EQ(Save(page, out, 768 | 11, ops), 0);
    const std::string check =
        "a = numpy.array(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
        "b = numpy.array(Image.open(sys.argv[2]).convert('RGB')).astype(int)\n"
        "w = numpy.clip(a + numpy.array([40, 20, -30]), 0, 255)\n"
        "print(Image.open(sys.argv[2]).mode, int(numpy.abs(w - b).max()))\n";
    EXPECT_EQ(Py(check, ppm + " " + out), "RGB 0\n");
}

TEST_F(Phone, SharpeningKeepsRedRed) {
    const std::string ppm = rt::Path("phone_red.ppm");
    std::string data = "P6\n" + std::to_string(kPhoneW) + " " + std::to_string(kPhoneH) + "\n255\n";
    for (int y = 0; y < kPhoneH; ++y)
        for (int x = 0; x < kPhoneW; ++x) {
            // Red fills columns 60 to 179 with white on both sides, so the sharpening has hard
            // edges to work on.
            const bool red = x >= 60 && x < 180;
            data += char(255), data += char(red ? 0 : 255), data += char(red ? 0 : 255);
        }
    rt::WriteBytes(ppm, data);
    const std::string rgb = rt::Path("phone_red.tif");
    ASSERT_EQ(rastertest::Run({"convert", ppm, "-compress", "none", "-type", "TrueColor", "-depth", "8", rgb}), 0);
    rt::Page page(kPhoneW, kPhoneH);
    ASSERT_NE(page.Add(rgb), nullptr);
    PIL_PageOps ops{};
    ops.sharpen = 50;
    const std::string out = rt::Path("phone_red_out.tif");
    ASSERT_EQ(Save(page, out, 768 | 11, ops), 0);
    // numpy indexes by row and then column. Column 120 lies 60 pixels inside the red and column 20
    // lies 40 pixels from it, both in flat colour that sharpening should leave as it is. Red and
    // blue exchanged would print [0, 0, 255].
    const std::string check = "b = numpy.array(Image.open(sys.argv[1]).convert('RGB')).astype(int)\n"
                              "print(b[80, 120].tolist(), b[80, 20].tolist())\n";
    EXPECT_EQ(Py(check, out), "[255, 0, 0] [255, 255, 255]\n");
}

} // namespace
