// Stamps through the API: the eight positions and the diagonals that exclude each other,
// font rules, the switches, a page's stamp display, and the texts burnt into a new page.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "vx/api.h"
#include "vx/cfg_rec.h"
#include "vx/fmt.h"
#include "vx/impl.h"
#include "vx/isl_edit_data.h"
#include "vx/egf_shapes.h"
#include "vx/mpl.h"

extern "C" void EEL_InstallCoreHooksForTests(void);

namespace {

using namespace viwtest;

// The file fontconfig gives a family: the face the engine draws that family with, handed to
// ImageMagick by name so that both sides draw the same file. Empty when there is none.
std::string FontFileOf(const char* family) {
    FILE* p = popen(("fc-match -f '%{file}' '" + std::string(family) + "'").c_str(), "r");
    if (!p) return "";
    std::string out;
    char buf[512];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return std::filesystem::exists(out) ? out : "";
}

// How far below a line's top a font file puts the baseline, in pixels at a size: its ascent
// and line gap (the horizontal header's) in exact units, rounded once. -1 for a file without
// those tables.
int32_t BaselineBelowTop(const std::string& file, int points, int density) {
    std::ifstream in(file, std::ios::binary);
    const std::string f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return at + 2 <= f.size() ? uint16_t(uint8_t(f[at]) << 8 | uint8_t(f[at + 1])) : uint16_t(0); };
    auto table = [&](const char* tag) -> size_t {
        for (size_t i = 0, n = u16(4); i < n && 12 + 16 * i + 16 <= f.size(); i++)
            if (f.compare(12 + 16 * i, 4, tag) == 0)
                return size_t(uint32_t(u16(12 + 16 * i + 8)) << 16 | u16(12 + 16 * i + 10));
        return 0;
    };
    const size_t head = table("head"), hhea = table("hhea");
    if (!head || !hhea || u16(head + 18) == 0) return -1;
    const double em = double(points) * density / 72.0;
    return int32_t(std::lround((int16_t(u16(hhea + 4)) + int16_t(u16(hhea + 8))) * em / u16(head + 18)));
}

// ImageMagick's ascent of a face at a size, in pixels (its whole-pixel metric, where annotate
// with north gravity puts the baseline); -1 when it prints none.
int32_t AnnotateAscent(const std::string& font, int points, int density) {
    const std::string cmd = "convert -size 8x8 xc:white -density " + std::to_string(density) + " -font '" + font +
                            "' -pointsize " + std::to_string(points) + " -debug annotate -annotate +0+0 X null: 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    std::string out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    double a = 0;
    const size_t at = out.find("ascent: ");
    if (at == std::string::npos || std::sscanf(out.c_str() + at, "ascent: %lf", &a) != 1) return -1;
    return int32_t(std::lround(a));
}

// The format list, built for a test and destroyed after it.
struct FormatList {
    FormatList() { built = FMT_BuildFormatList() == 0; }
    ~FormatList() { FMT_DestroyFormatList(); }
    bool built = false;
};

class ApiStamps : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        for (int16_t id = 1; id <= 8; id++) IMPL_SetStampString(-1, id, "");
    }
    void TearDown() override {
        formats_.reset();
        ViewWindowTest::TearDown();
    }
    std::string Get(int16_t id) {
        char buf[64] = "x";
        return IMPL_GetStampString(-1, id, sizeof buf, buf) == 0 ? std::string(buf) : "error";
    }
    static const CFG_WatermarkSettings* Record() {
        return static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    }
    // A drawn stamp's start: the element hooks, the test folder and the format list for the
    // rest of the test, and the stamp face's file; the answer is how much lower than annotate
    // the stamp's baseline lies (the face's ascent and line gap below the top, against
    // annotate's whole-pixel ascent), -1 on failure.
    int32_t StartDrawn() {
        EEL_InstallCoreHooksForTests();
        std::filesystem::create_directories(dir_);
        formats_.emplace();
        face_ = FontFileOf("Liberation Sans");
        if (!formats_->built || face_.empty()) return -1;
        const int32_t below = BaselineBelowTop(face_, 48, 200), ascent = AnnotateAscent(face_, 48, 200);
        return below < 0 || ascent < 0 ? -1 : below - ascent;
    }
    std::optional<FormatList> formats_;
    std::string face_;
};

TEST_F(ApiStamps, PositionsAndDiagonals) {
    for (int16_t id = 1; id <= 8; id++) ASSERT_EQ(IMPL_SetStampString(-1, id, ("text " + std::to_string(id)).c_str()), 0);
    // Only one diagonal: 5 was set after 4.
    EXPECT_EQ(Get(4), "");
    EXPECT_EQ(Get(5), "text 5");
    // The record's slots: top left, centre, right, bottom left, centre, right, the diagonals.
    const char* const kSlots[] = {"text 1", "text 2", "text 3", "text 6", "text 7", "text 8", nullptr, "text 5"};
    for (int i = 0; i < 8; i++)
        EXPECT_STREQ(Record()->messages[i] ? Record()->messages[i] : nullptr, kSlots[i]) << i;
    ASSERT_EQ(IMPL_SetStampString(-1, 4, "down"), 0);
    EXPECT_EQ(Get(5), "");
    EXPECT_EQ(Get(4), "down");
    ASSERT_EQ(IMPL_SetStampString(-1, 2, nullptr), 0);
    EXPECT_EQ(Get(2), "");
    char small[4];
    EXPECT_EQ(IMPL_GetStampString(-1, 1, sizeof small, small), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "tex");

    EXPECT_EQ(IMPL_SetStampString(0, 1, "x"), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_SetStampString(-1, 0, "x"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetStampString(-1, 9, "x"), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetStampString(5, 1, sizeof small, small), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(Get(1), "text 1") << "refusals change nothing";
}

TEST_F(ApiStamps, FontRules) {
    const int32_t percent = IMPL_ConvertUnitsToAPI(CFG_UNIT_PERCENT, 4351), points = IMPL_ConvertUnitsToAPI(CFG_UNIT_POINTS, 4351);
    ASSERT_NE(percent, -1);
    ASSERT_NE(points, -1);
    ASSERT_EQ(IMPL_SetStampFont(-1, 0, "Arial", 24, points, 0xFF0000), 0);
    EXPECT_EQ(IMPL_SetStampFont(-1, 0, "Arial", 25, percent, -1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetStampFont(-1, 0, "Arial", -3, points, -1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetStampFont(-1, 0, "Arial <Nowhere>", 0, 0, -1), VN_ERR_INVALID_LANGUAGE_GROUP_NAME);
    EXPECT_EQ(IMPL_SetStampFont(-1, 1, "Arial", 0, 0, -1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetStampFont(0, 0, "Arial", 0, 0, -1), VN_ERR_INVALID_OBJECT);
    ASSERT_EQ(IMPL_SetStampFont(-1, 0, "Arial", 20, percent, -1), 0);
    // Size 0 keeps the size and its unit.
    ASSERT_EQ(IMPL_SetStampFont(-1, 0, "Courier New <Greek>", 0, points, 0x00FF00), 0);
    char name[64] = "";
    double size = 0;
    int32_t unit = 0, colour = 0;
    ASSERT_EQ(IMPL_GetStampFont(-1, 0, sizeof name, name, &size, &unit, &colour), 0);
    EXPECT_STREQ(name, "Courier New <Greek>");
    EXPECT_EQ(size, 20.0);
    EXPECT_EQ(unit, percent);
    EXPECT_EQ(colour, 0x00FF00);
    // A Western suffix goes back without it.
    ASSERT_EQ(IMPL_SetStampFont(-1, 0, "Times New Roman <Western>", 0, 0, -1), 0);
    ASSERT_EQ(IMPL_GetStampFont(-1, 0, sizeof name, name, &size, &unit, &colour), 0);
    EXPECT_STREQ(name, "Times New Roman");
    char small[6];
    EXPECT_EQ(IMPL_GetStampFont(-1, 0, sizeof small, small, &size, &unit, &colour), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "Times");
}

TEST_F(ApiStamps, Switches) {
    for (int16_t p = 1; p <= 3; p++) {
        int32_t v = -1;
        ASSERT_EQ(IMPL_SetStampParameter(0, 0, p, 5), 0);
        ASSERT_EQ(IMPL_GetStampParameter(0, 0, p, &v), 0);
        EXPECT_EQ(v, 1) << p;
        ASSERT_EQ(IMPL_SetStampParameter(0, 0, p, 0), 0);
        ASSERT_EQ(IMPL_GetStampParameter(0, 0, p, &v), 0);
        EXPECT_EQ(v, 0) << p;
    }
    int32_t v = 0;
    EXPECT_EQ(IMPL_SetStampParameter(0, 0, 4, 1), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_GetStampParameter(0, 0, 0, &v), VN_ERR_INVALID_PARAMETERS);
}

TEST_F(ApiStamps, PageViewAndBurningIn) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    std::filesystem::create_directories(dir_);
    const std::string tif = dir_ + "/blank.tif";
    ASSERT_EQ(rastertest::Run({"convert", "-size", "1700x2200", "xc:white", "-monochrome", "-density", "200",
                               "-compress", "Group4", tif}),
              0);
    int16_t count = 0;
    uint32_t id = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id), 0);
    ASSERT_EQ(DOC_LoadAllData(PageOf(OBJ_GetObjectFromIDTrace(id, VX_HERE))), 0);

    const int32_t points = IMPL_ConvertUnitsToAPI(CFG_UNIT_POINTS, 4351);
    ASSERT_EQ(IMPL_SetStampFont(-1, 0, "Arial", 48, points, 0), 0);
    ASSERT_EQ(IMPL_SetStampString(-1, 2, "CONFIDENTIAL"), 0);
    ASSERT_EQ(IMPL_SetStampString(-1, 7, "COPY"), 0);
    // The display switch is offered once there is a stamp to show.
    EXPECT_EQ(IMPL_SetWatermarkPageView(id, 0, 2), VN_ERR_INVALID_PARAMETERS);
    EXPECT_EQ(IMPL_SetStampPageView(999999, 0, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_SetStampPageView(id, 999999, 1), VN_ERR_INVALID_PAGE);
    int16_t shown = -5;
    ASSERT_EQ(IMPL_SetWatermarkPageView(id, 0, 1), 0);
    ASSERT_EQ(IMPL_GetWatermarkPageView(id, 0, &shown), 0);
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(IMPL_SetStampPageView(id, 0, -1), 0);
    ASSERT_EQ(IMPL_GetStampPageView(id, 0, &shown), 0);
    EXPECT_EQ(shown, 0) << "-1 toggles";

    OBJ_Object* page = nullptr;
    ASSERT_EQ(IMPL_Stamp(id, 0, &page), 0);
    ASSERT_NE(page, nullptr);
    // A new revision of the page's size. The texts' cells are laid out by the formatted-text
    // library, which is not built: the blank page stays blank (where the cells' ink goes is
    // checked below, with the element drawing standing in for that library).
    const Raster stamped = RasterOf(FirstRaster(page));
    ASSERT_EQ(stamped.w, 1700);
    ASSERT_EQ(stamped.h, 2200);
    int64_t ink = 0;
    for (unsigned char c : stamped.rows) ink += __builtin_popcount(c);
    EXPECT_EQ(ink, 0) << "a blank page comes out blank, not black";
    EXPECT_NE(page, PageOf(OBJ_GetObjectFromIDTrace(id, VX_HERE)));
    OBJ_DestroyObjectTrace(page, VX_HERE);
    EXPECT_EQ(IMPL_Stamp(999999, 0, &page), VN_ERR_INVALID_DOCWIN);
}

// The ink of a bilevel raster: its count and bounding box.
struct Ink {
    int64_t count = 0;
    int32_t x1 = INT32_MAX, x2 = -1, y1 = INT32_MAX, y2 = -1;
};
Ink InkOf(const Raster& r) {
    Ink k;
    const int32_t rb = (r.w + 7) / 8;
    for (int32_t y = 0; y < r.h; y++)
        for (int32_t x = 0; x < r.w; x++)
            if (uint8_t(r.rows[size_t(y) * rb + x / 8]) & (0x80 >> (x % 8))) {
                k.count++;
                k.x1 = std::min(k.x1, x), k.x2 = std::max(k.x2, x);
                k.y1 = std::min(k.y1, y), k.y2 = std::max(k.y2, y);
            }
    return k;
}

// The formatted-text library that lays the stamp's cells out is not built: the element
// drawing stands in for it, inverting the stamp's cell (top or bottom centre, a fifth of the
// page wide, a thirtieth high) through the watermark layer's map in the view it draws for.
struct StampCell {
    static OBJ_Object*& Page() {
        static OBJ_Object* p = nullptr;
        return p;
    }
    static void Draw(COM_GUI* gui, OBJ_Object* view, OBJ_Object* layer, SEL_DSP*) {
        OBJ_Object* page = Page();
        const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
        if (!page || !wm || layer != reinterpret_cast<OBJ_Object*>(ISL_GetProperty(page, DOC_PROP_WATERMARK))) return;
        auto* map = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, layer, DOC_VIEW_MAP));
        MPL_Rect ext{};
        DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&ext));
        if (!map || ext.x2 <= ext.x1 || ext.y2 <= ext.y1) return;
        // Laid out, the cells span the page: the later bands of the merge draw the layer too.
        if (OBJ_Object* first = OBJ_GetFirstChildTrace(page, VX_HERE))
            ISL_SetProperty(layer, DOC_PROP_EXTENT, ISL_GetProperty(first, DOC_PROP_EXTENT));
        const bool top = wm->messages[1] != nullptr;
        const int32_t w = ext.x2 - ext.x1, h = ext.y2 - ext.y1;
        const MPL_Rect cell{ext.x1 + w * 2 / 5, ext.x1 + w * 3 / 5, ext.y1 + (top ? h / 100 : h * 96 / 100),
                            ext.y1 + (top ? h * 13 / 300 : h * 299 / 300)};
        MPL_Rect work{}, disp{};
        MPL_PAGEtoWORK(&cell, &work, map);
        MPL_WORKtoDISP(&work, &disp, map);
        const int32_t x1 = std::min(disp.x1, disp.x2), y1 = std::min(disp.y1, disp.y2);
        os::gdi::PatBlt(gui->dc, x1, y1, std::max(disp.x1, disp.x2) - x1, std::max(disp.y1, disp.y2) - y1,
                        0x00550009 /* DSTINVERT */);
    }
};

// A white page of one and of eight bits burnt with a top and a bottom stamp: the new page, as
// ImageMagick reads it back, is white but for the stamp's ink, centred across, in the top or
// the bottom strip.
TEST_F(ApiStamps, BurntIntoAWhitePageOnlyTheStampIsInk) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(FMT_BuildFormatList(), 0);
    struct Restore {
        vx::later::Elements saved = vx::later::Get().elements;
        ~Restore() {
            vx::later::Set(saved);
            StampCell::Page() = nullptr;
            FMT_DestroyFormatList();
        }
    } restore;
    vx::later::Elements elements = restore.saved;
    elements.drawLayer = StampCell::Draw;
    vx::later::Set(elements);
    // A grey page is opaque: the stamp shows only drawn on top of it.
    struct Case {
        const char* name;
        std::vector<std::string> depth;
        int32_t topmost;
    } cases[] = {{"bilevel", {"-monochrome", "-compress", "Group4"}, 0},
                 {"grey", {"-type", "Grayscale", "-depth", "8", "-compress", "none"}, 1}};
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    ASSERT_NE(wm, nullptr);
    const int32_t topmost = wm->topmost;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wm->topmost = c.topmost;
        const std::string tif = dir_ + "/" + c.name + ".tif";
        std::vector<std::string> args{"convert", "-size", "850x1100", "xc:white"};
        args.insert(args.end(), c.depth.begin(), c.depth.end());
        args.insert(args.end(), {"-density", "200", tif});
        ASSERT_EQ(rastertest::Run(args), 0);
        int16_t count = 0;
        uint32_t id = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id), 0);
        StampCell::Page() = PageOf(OBJ_GetObjectFromIDTrace(id, VX_HERE));
        ASSERT_EQ(DOC_LoadAllData(StampCell::Page()), 0);
        for (int top : {1, 0}) {
            SCOPED_TRACE(top ? "top centre" : "bottom centre");
            for (int16_t s = 1; s <= 8; s++) IMPL_SetStampString(-1, s, "");
            ASSERT_EQ(IMPL_SetStampString(-1, top ? 2 : 7, "STAMP"), 0);
            OBJ_Object* page = nullptr;
            ASSERT_EQ(IMPL_Stamp(id, 0, &page), 0);
            ASSERT_NE(page, nullptr);
            // The new page as ImageMagick reads it back from a TIFF of it.
            const std::string out = dir_ + "/" + c.name + (top ? "_top" : "_bottom");
            const int32_t saved = IMPL_SaveObject(0, OBJ_GetObjectIDTrace(page, VX_HERE), 2, 32, (out + ".tif").c_str(), nullptr);
            OBJ_DestroyObjectTrace(page, VX_HERE);
            ASSERT_EQ(saved, 0);
            ASSERT_EQ(rastertest::Run({"convert", out + ".tif", "-threshold", "50%", out + ".pbm"}), 0);
            const rastertest::Pnm pnm = rastertest::ReadPnm(out + ".pbm");
            Raster r;
            r.w = pnm.width, r.h = pnm.height;
            r.rows.assign(reinterpret_cast<const char*>(pnm.raster.data()), pnm.raster.size());
            ASSERT_EQ(r.w, 850);
            ASSERT_EQ(r.h, 1100);
            // The cell, from 2/5 to 3/5 across, 1/100 to 13/300 or 96/100 to 299/300 down;
            // nothing else is ink.
            const Ink k = InkOf(r);
            EXPECT_NEAR(k.x1, 340, 2);
            EXPECT_NEAR(k.x2, 509, 2);
            EXPECT_NEAR(k.y1, top ? 11 : 1056, 2);
            EXPECT_NEAR(k.y2, top ? 46 : 1095, 2);
            EXPECT_NEAR(double(k.count), double(k.x2 - k.x1 + 1) * (k.y2 - k.y1 + 1), 10) << "the cell alone, all ink";
        }
        StampCell::Page() = nullptr;
        IMPL_CloseDocumentWindow(id, 0);
    }
    wm->topmost = topmost;
}

// A P4 file as a raster.
Raster ReadPbm(const std::string& path) {
    const rastertest::Pnm pnm = rastertest::ReadPnm(path);
    Raster r;
    r.w = pnm.width, r.h = pnm.height;
    r.rows.assign(reinterpret_cast<const char*>(pnm.raster.data()), pnm.raster.size());
    return r;
}

// A white 200 dpi letter page for the engine to stamp and ImageMagick's annotate of "DRAFT"
// in the font file `face` at its top centre, `down` pixels lower than annotate puts it.
bool MakeStampPeers(const std::string& tif, const std::string& theirs, const std::string& face, int32_t down) {
    return rastertest::Run({"convert", "-size", "1700x2200", "xc:white", "-monochrome", "-compress", "Group4",
                            "-density", "200", tif}) == 0 &&
           rastertest::Run({"convert", "-size", "1700x2200", "xc:white", "-density", "200", "-font", face, "-pointsize", "48", "-gravity", "North", "-annotate",
                            "+0+" + std::to_string(down), "DRAFT", "-threshold", "50%", theirs}) == 0;
}

// The stamp drawn by the element library and the formatted-text library it lays out with:
// burnt into a white 200 dpi page, "DRAFT" in 48 point Arial at the top centre is ink where
// ImageMagick's annotate puts it in the same face (Liberation Sans stands for Arial): as
// large, centred across the page, on the same baseline, both drawing the same font file. The
// layout puts the face's line gap above the first line, annotate does not: the peer is moved
// down to the face's exact ascent and gap (annotate's own metrics round each part apart,
// which put it a pixel high). The word
// has no kerning pair, which annotate applies and the layout does not know.
// Before, the laid-out page held no header, then the merge measured the stamp in the page's
// units (nothing was drawn), then the header's row of cells came out as stacked lines (the
// centre cell a line down), then the line was centred by the face's own advances but drawn
// with the font library's narrower widths (the ink a pixel left, 0.853 of annotate's).
TEST_F(ApiStamps, ADrawnStampIsImageMagicksTextCentredAcrossTheTop) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    const int32_t leading = StartDrawn();
    ASSERT_GE(leading, 0);
    const std::string tif = dir_ + "/white.tif", theirs = dir_ + "/annotate.pbm", ours = dir_ + "/stamped";
    ASSERT_TRUE(MakeStampPeers(tif, theirs, face_, leading));
    int16_t count = 0;
    uint32_t id = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id), 0);
    ASSERT_EQ(DOC_LoadAllData(PageOf(OBJ_GetObjectFromIDTrace(id, VX_HERE))), 0);
    ASSERT_EQ(IMPL_SetStampFont(-1, 0, "Arial", 48, IMPL_ConvertUnitsToAPI(CFG_UNIT_POINTS, 4351), 0), 0);
    ASSERT_EQ(IMPL_SetStampString(-1, 2, "DRAFT"), 0);
    OBJ_Object* page = nullptr;
    ASSERT_EQ(IMPL_Stamp(id, 0, &page), 0);
    ASSERT_NE(page, nullptr);
    const int32_t saved = IMPL_SaveObject(0, OBJ_GetObjectIDTrace(page, VX_HERE), 2, 32, (ours + ".tif").c_str(), nullptr);
    OBJ_DestroyObjectTrace(page, VX_HERE);
    IMPL_CloseDocumentWindow(id, 0);
    ASSERT_EQ(saved, 0);
    ASSERT_EQ(rastertest::Run({"convert", ours + ".tif", "-threshold", "50%", ours + ".pbm"}), 0);
    const Raster a = ReadPbm(ours + ".pbm"), b = ReadPbm(theirs);
    ASSERT_EQ(a.w, 1700);
    ASSERT_EQ(a.h, 2200);
    const Ink k = InkOf(a), m = InkOf(b);
    ASSERT_GT(m.count, 1000);
    ASSERT_GT(k.count, 0) << "the stamp is drawn";
    EXPECT_NEAR(k.x2 - k.x1, m.x2 - m.x1, 2) << "as wide";
    EXPECT_NEAR(k.y2 - k.y1, m.y2 - m.y1, 2) << "as tall";
    EXPECT_NEAR(double(k.count), double(m.count), m.count * 0.02) << "as much ink";
    EXPECT_NEAR(k.x1 + k.x2, m.x1 + m.x2, 1) << "centred across: the line is placed by what is drawn of it";
    EXPECT_NEAR(k.y2, m.y2, 1) << "on the same baseline";
    // Where ImageMagick's ink is ours too (the whole-page overlap of the two, kept in the
    // result file; the glyphs' edges differ by a pixel here and there).
    int64_t both = 0, either = 0;
    const int32_t rb = (a.w + 7) / 8;
    for (size_t i = 0; i < size_t(rb) * size_t(a.h); i++) {
        const uint8_t x = uint8_t(a.rows[i]), y = uint8_t(b.rows[i]);
        both += __builtin_popcount(x & y), either += __builtin_popcount(x | y);
    }
    RecordProperty("overlap_with_annotate", std::to_string(double(both) / double(either)));
    EXPECT_GE(double(both) / double(either), 0.9) << "ink where annotate's is";
}

} // namespace

namespace {

// A page shown in a window with its stamp switched on shows the stamp: "DRAFT" at the top
// centre of the window, which its sheet is fitted into, as large as ImageMagick's annotate
// of it on the 200 dpi page at that fit.
// Before, the window's map of the stamp was made before the stamp's own map was set up: it
// read the text at the page's resolution, six times too large, and showed nothing of it.
TEST_F(ApiStamps, AWindowShowsTheStampAtItsTopCentre) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
    const int32_t leading = StartDrawn();
    ASSERT_GE(leading, 0);
    const std::string tif = dir_ + "/white.tif", theirs = dir_ + "/annotate.pbm";
    ASSERT_TRUE(MakeStampPeers(tif, theirs, face_, 0));
    const Raster peer = ReadPbm(theirs);
    const Ink m = InkOf(peer);
    ASSERT_GT(m.count, 1000);
    int16_t count = 0;
    uint32_t id = 0;
    ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id), 0);
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(id, VX_HERE);
    ASSERT_EQ(DOC_LoadAllData(PageOf(docwin)), 0);
    ASSERT_EQ(IMPL_SetStampFont(-1, 0, "Arial", 48, IMPL_ConvertUnitsToAPI(CFG_UNIT_POINTS, 4351), 0), 0);
    ASSERT_EQ(IMPL_SetStampString(-1, 2, "DRAFT"), 0);
    constexpr int32_t kW = 425, kH = 550;
    ClientSize(WindowOf(docwin), kW, kH);
    win::PumpMessages();
    const Pixels plain = Rendered(docwin, kW, kH);
    ASSERT_EQ(IMPL_SetStampPageView(id, 0, 1), 0);
    win::PumpMessages();
    const Pixels shown = Rendered(docwin, kW, kH);
    IMPL_CloseDocumentWindow(id, 0);
    ASSERT_EQ(shown.w, kW);
    Ink ink;
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 0; x < kW; x++)
            if (shown.At(x, y) == 0 && plain.At(x, y) != 0) {
                ink.count++;
                ink.x1 = std::min(ink.x1, x), ink.x2 = std::max(ink.x2, x);
                ink.y1 = std::min(ink.y1, y), ink.y2 = std::max(ink.y2, y);
            }
    ASSERT_GT(ink.count, 100) << "the stamp is shown";
    // The stamp's sheet is fitted into the window's drawing area (a few pixels less than the
    // client, from its corner); the face's line gap stands above its line.
    const double f = std::min(double(kW) / peer.w, double(kH) / peer.h);
    EXPECT_NEAR(ink.x2 - ink.x1, (m.x2 - m.x1) * f, 3) << "as wide as on the page";
    EXPECT_NEAR(ink.y2 - ink.y1, (m.y2 - m.y1) * f, 3) << "as tall";
    EXPECT_NEAR(ink.x1 + ink.x2, (m.x1 + m.x2) * f, 10) << "centred across";
    EXPECT_NEAR(ink.y2, (m.y2 + leading) * f, 3) << "on the top line";
}

}  // namespace
