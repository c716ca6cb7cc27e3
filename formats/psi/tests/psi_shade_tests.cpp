// Smooth shadings as colour stops against Ghostscript's pixels, the PDF fills with tiling and
// shading patterns, tiled pattern pictures against Ghostscript, and the image operators
// reading past the image data.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cspace.h"
#include "psi_ops_util.h"
#include "recording_device.h"

namespace {
std::string dataPath(const char* name) { return std::string(VX_TEST_SOURCE_DIR) + "/data/" + name; }

// `sh` of the PDF operators: the shading over the whole area.
int opShade(int) {
    PsObject* d;
    if (PS_GetOperand(&d, 0) != 0) return 1;
    const PsObject dict = *d;
    PS_Pop(1);
    return PS_ShadingFill(&dict, 1, nullptr, 0);
}
// `f` of the PDF operators on the current path.
int opPdfFill(int) { return PS_FillWithPattern(0, PS_GS()->path); }

// A driver that keeps the named tiles it was given: a polygon painted after a named cell
// registers the tile under the context's pattern name.
std::set<std::string>& tiles() {
    static std::set<std::string> t;
    return t;
}
std::vector<std::string>& pending() {
    static std::vector<std::string> p;
    return p;
}
int findTile(const char* name) { return tiles().count(name) ? 1 : 0; }
void setPending(const char* name) { pending().push_back(name); }
int tileKeepingDevice(int32_t code, void* data) {
    if (code == 6 && !g_ps->patternCell && g_ps->patternName[0]) tiles().insert(g_ps->patternName);
    return psi_rec::device(code, data);
}

const psi_rec::Request* lastShading() {
    const auto s = psi_rec::byCode(22);
    return s.empty() ? nullptr : s.back();
}
}  // namespace

class PsiShadeTest : public PsiOpsTest {
protected:
    void SetUp() override {
        PsiOpsTest::SetUp();
        PS_RegisterOperator(691, "@sh", opShade);
        PS_RegisterOperator(692, "@f", opPdfFill);
        useDevice("dvrdef_all.dat");
    }
    void TearDown() override {
        psdrv_FindPattern = nullptr;
        psdrv_SetPendingPattern = nullptr;
        tiles().clear();
        pending().clear();
        PsiOpsTest::TearDown();
    }
    void useDevice(const char* file) {
        ctx->deviceCall = psi_rec::device;
        g_psDevice = &ctx->device;
        ctx->device = PsDevice{};
        ASSERT_EQ(PS_LoadDeviceDefaults(dataPath(file).c_str()), 0);
        ctx->polyResolution = 1;
        ctx->polyPointLimit = 0;
        PS_InitGState(PS_GS());
        psi_rec::requests().clear();
        psi_rec::answer() = 0;
    }
};

// ---- shadings ----
namespace {
const char* const kRgbLinear = "<< /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
const char* const kStitched =
    "<< /FunctionType 3 /Domain [0 1] /Bounds [0.4] /Encode [0 1 0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [1 1 0] /C1 [0 1 0.5] /N 1 >> "
    "<< /FunctionType 2 /Domain [0 1] /C0 [0 1 0.5] /C1 [0.2 0 1] /N 1 >> ] >>";
std::string axial(const char* coords, const char* function) {
    return std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [") + coords + "] /Function " + function +
           " /Extend [false false] >>";
}
}  // namespace

TEST_F(PsiShadeTest, AxialAndRadialStopsMatchGhostscriptAlongTheAxis) {
    struct Row {
        std::string dict;
        int32_t angle;
        int32_t stops;
        double x0, y0, x1, y1;  // the axis in points (radial: centre to a point past the end circle)
    };
    const std::vector<Row> rows = {
        {axial("20 100 180 100", kRgbLinear), 0, 3, 20, 100, 180, 100},
        {axial("180 100 20 100", kRgbLinear), 180, 3, 180, 100, 20, 100},
        {axial("100 20 100 180", kRgbLinear), 90, 3, 100, 20, 100, 180},
        {axial("100 180 100 20", kStitched), -90, 5, 100, 180, 100, 20},
        {axial("20 100 180 100", kStitched), 0, 5, 20, 100, 180, 100},
        // r0 0 gives two stops although Extend[0] is true; past the end circle the end colour.
        {std::string("<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [100 100 0 100 100 60] /Function ") + kRgbLinear +
             " /Extend [true true] >>",
         90, 2, 100, 100, 170, 100},
    };
    std::vector<std::string> pages;
    for (const Row& r : rows) pages.push_back(r.dict + " shfill");
    const auto gs = psi_rec::ghostscriptColourPages(pages, 200, 72);
    ASSERT_EQ(gs.size(), pages.size()) << "gs did not answer";
    for (size_t k = 0; k < rows.size(); ++k) {
        const Row& r = rows[k];
        psi_rec::requests().clear();
        ASSERT_EQ(exec(r.dict + " @sh"), "") << r.dict;
        const psi_rec::Request* q = lastShading();
        ASSERT_NE(q, nullptr) << r.dict;
        const PsShading& s = q->shading;
        EXPECT_EQ(s.flags & 1, 1);
        EXPECT_EQ(s.axisAngle, r.angle) << r.dict;
        ASSERT_EQ(s.stopCount, r.stops) << r.dict;
        const bool radial = s.shadingType == 3;
        for (int32_t i = 0; i < s.stopCount; ++i) {
            // The stop's position on the axis, kept a pixel inside the shaded length.
            double t = s.stopPositions[i];
            if (!radial) t = std::fmin(std::fmax(t, 0.01), 0.99);
            const double x = radial ? (i == 0 ? r.x0 : r.x1) : r.x0 + t * (r.x1 - r.x0);
            const double y = radial ? (i == 0 ? r.y0 : r.y1) : r.y0 + t * (r.y1 - r.y0);
            const int32_t px = int32_t(x), py = int32_t(gs[k].height - y);
            const uint8_t* p = &gs[k].grey[3 * (size_t(py) * size_t(gs[k].width) + size_t(px))];
            // The pixel's centre lies a little off the stop's position: the slack is 2 levels and
            // the functions' steepest slope (255 over the 0.4 of the first piece) times that offset.
            const double cx = px + 0.5, cy = gs[k].height - py - 0.5;
            double at;
            if (radial)
                at = i == 0 ? std::hypot(cx - r.x0, cy - r.y0) / 60 : s.stopPositions[i];
            else
                at = ((cx - r.x0) * (r.x1 - r.x0) + (cy - r.y0) * (r.y1 - r.y0)) /
                     ((r.x1 - r.x0) * (r.x1 - r.x0) + (r.y1 - r.y0) * (r.y1 - r.y0));
            const double slack = 2 + 255 / 0.4 * std::fabs(at - s.stopPositions[i]);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(double(s.stopColors[i][c]), double(p[c]), slack)
                    << r.dict << " stop " << i << " at " << s.stopPositions[i] << " component " << c;
        }
    }
}

TEST_F(PsiShadeTest, ShadingRecordsAndTheirEdgeCases) {
    // Device coordinates x 4096 with y negated; the radial third point is (x1 + r1, y1 + r1).
    ASSERT_EQ(exec("[1 0 0 1 0 0] setmatrix << /ShadingType 3 /ColorSpace /DeviceGray /Coords [10 20 0 30 40 5] "
                   "/Function << /FunctionType 2 /Domain [0 1] /N 1 >> >> @sh"),
              "");
    const psi_rec::Request* q = lastShading();
    ASSERT_NE(q, nullptr);
    const int32_t want[6] = {10 * 4096, -20 * 4096, 30 * 4096, -40 * 4096, 35 * 4096, -45 * 4096};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(q->shading.coords[i], want[i]) << i;
    EXPECT_EQ(q->shading.rotation, 0);
    // A start circle of radius 10 in an end circle of 40, extended: the end colour first, the
    // start colour twice from the start circle in, at a quarter of the end circle's radius.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [50 50 10 50 50 40] /Function "
                   "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >> @sh"),
              "");
    q = lastShading();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->shading.stopCount, 3);
    EXPECT_EQ(q->shading.extendFlags & 1, 1);
    EXPECT_FLOAT_EQ(q->shading.stopPositions[1], 0.25f);
    EXPECT_EQ(q->shading.stopColors[0][0], 255);
    EXPECT_EQ(q->shading.stopColors[1][0], 0);
    EXPECT_EQ(q->shading.stopColors[2][0], 0);
    // Types other than 2 and 3, and shadings without Coords or with a broken function, send
    // nothing and are no error.
    for (const char* d : {
             "<< /ShadingType 1 /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
             "<< /ShadingType 4 /ColorSpace /DeviceGray >>",
             "<< /ShadingType 2 /ColorSpace /DeviceGray /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
             "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] /Function 5 >>",
             "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 1] /Function << /FunctionType 2 >> >>",
             "<< /ShadingType 2 /Coords [0 0 1 1] /Function << /FunctionType 2 /Domain [0 1] /N 1 >> >>",
         }) {
        psi_rec::requests().clear();
        EXPECT_EQ(exec(std::string(d) + " @sh"), "") << d;
        EXPECT_EQ(lastShading(), nullptr) << d;
        clearStacks();
    }
    // A device that refuses the shading.
    psi_rec::answer() = 1;
    EXPECT_EQ(exec(axial("0 0 100 0", kRgbLinear) + " @sh"), "unregistered");
    psi_rec::answer() = 0;
    clearStacks();
    // Forty bounds: at most 20 stops, the domain's ends kept; a sampled function of Size
    // 4294967295 over a few bytes evaluates within its data.
    std::string functions, bounds, encode;
    for (int i = 0; i <= 40; ++i) {
        functions += "<< /FunctionType 2 /Domain [0 1] /C0 [" + std::to_string(i % 2) + "] /C1 [" +
                     std::to_string(1 - i % 2) + "] /N 1 >> ";
        encode += "0 1 ";
        if (i < 40) bounds += std::to_string(0.02 * (i + 1)) + " ";
    }
    psi_rec::requests().clear();
    ASSERT_EQ(exec("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 3 "
                   "/Domain [0 1] /Bounds [" + bounds + "] /Encode [" + encode + "] /Functions [" + functions +
                   "] >> >> @sh"),
              "");
    q = lastShading();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->shading.stopCount, PS_SHADING_STOPS);
    EXPECT_FLOAT_EQ(q->shading.stopPositions[0], 0.0f);
    EXPECT_FLOAT_EQ(q->shading.stopPositions[PS_SHADING_STOPS - 1], 1.0f);
    for (int i = 1; i < PS_SHADING_STOPS; ++i) EXPECT_GE(q->shading.stopPositions[i], q->shading.stopPositions[i - 1]);
    // The last stop is the end of the 41st function: C1 of an even function, 1.
    EXPECT_EQ(q->shading.stopColors[PS_SHADING_STOPS - 1][0], 255);
    psi_rec::requests().clear();
    const double t0 = vxtest::CpuSeconds();
    ASSERT_EQ(exec("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 0 "
                   "/Domain [0 1] /Range [0 1] /Size [4294967295] /BitsPerSample 8 /DataSource <00ff80> >> >> @sh"),
              "");
    EXPECT_LT(vxtest::CpuSeconds() - t0, 1.0);
    // On the null device nothing goes out.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("gsave nulldevice " + axial("0 0 100 0", kRgbLinear) + " @sh grestore"), "");
    EXPECT_EQ(lastShading(), nullptr);
}

// ---- PDF fills ----
TEST_F(PsiShadeTest, PdfFillsRepeatCellsByTheirBoxAndReuseNamedPatterns) {
    psdrv_FindPattern = findTile;
    psdrv_SetPendingPattern = setPending;
    ctx->deviceCall = tileKeepingDevice;
    PS_InitGState(PS_GS());
    const std::string pattern =
        "/Pattern setcolorspace << /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 20] /XStep 10 "
        "/YStep 20 /PatternObjName /Hatching /PaintProc { pop /runs runs 1 add def 0 0 5 5 rectfill } >> setcolor ";
    const std::string area = "newpath 0 0 moveto 95 0 lineto 95 50 lineto 0 50 lineto closepath @f ";
    // 10 columns and 3 rows of cells 10 by 20 apart; the name carries them.
    ASSERT_EQ(exec("/runs 0 def " + pattern + area + area + "runs"), "");
    const PsObject* runs = PS_StackAt(&g_ps->ostack, 0);
    EXPECT_EQ(runs->v.i, 1);
    EXPECT_EQ(std::string(g_ps->patternName), "Hatching-3-10");
    EXPECT_EQ(g_ps->patternCounts[0], 3);
    EXPECT_EQ(g_ps->patternCounts[1], 10);
    ASSERT_EQ(pending().size(), 1u);
    EXPECT_EQ(pending()[0], "Hatching-3-10");
    // Device steps from the steps and the CTM: 10 and 20 points at 400 dpi.
    EXPECT_NEAR(g_ps->patternSteps[0], 10 * 400 / 72.0, 0.01);
    EXPECT_NEAR(g_ps->patternSteps[1], 20 * 400 / 72.0, 0.01);
    EXPECT_EQ(g_ps->patternCell, 0);
    // The PDF fill sends the area unresolved and unclipped, with the rule it was given.
    const auto polys = psi_rec::byCode(6);
    ASSERT_GE(polys.size(), 3u);
    EXPECT_EQ(polys.back()->cell, 0);
    EXPECT_EQ(polys.back()->kinds.size(), 5u);
    EXPECT_EQ(PS_GS()->path->pointCount, 0);
    clearStacks();
    // Steps wider than the box space the cells apart (one cell reaches over the whole area);
    // an area starting between cells starts at the cell before it, wherever the area lies.
    const struct {
        const char* entries;
        const char* area;
        int32_t rows, columns;
        float step[2];
        float first[2];  // where the cell is painted, in points
    } steps[] = {
        {"/XStep 999 /YStep 999", "0 0 95 50", 1, 1, {999, 999}, {0, 0}},
        {"/XStep 10 /YStep 20", "33 47 20 30", 2, 3, {10, 20}, {30, 40}},
        {"/XStep 10 /YStep 20 /Matrix [1 0 0 1 4 5]", "33 47 20 30", 2, 3, {10, 20}, {24, 45}},
        {"/XStep 10 /YStep 20", "-33 -47 20 30", 3, 3, {10, 20}, {-40, -60}},
    };
    for (const auto& k : steps) {
        psi_rec::requests().clear();
        ASSERT_EQ(exec(std::string("/runs 0 def /Pattern setcolorspace << /PatternType 1 /PaintType 1 /BBox [0 0 10 20] ") +
                       k.entries + " /PaintProc { pop 0 0 5 5 rectfill } >> setcolor newpath " + k.area +
                       " 4 2 roll moveto exch dup 0 rlineto exch 0 exch rlineto neg 0 rlineto closepath @f"),
                  "")
            << k.entries << " " << k.area;
        EXPECT_EQ(g_ps->patternCounts[0], k.rows) << k.entries << " " << k.area;
        EXPECT_EQ(g_ps->patternCounts[1], k.columns) << k.entries << " " << k.area;
        EXPECT_NEAR(g_ps->patternVectors[0], k.step[0] * 400 / 72.0, 0.01);
        EXPECT_NEAR(g_ps->patternVectors[3], k.step[1] * 400 / 72.0, 0.01);
        const auto cellPolys = psi_rec::byCode(6);
        ASSERT_GE(cellPolys.size(), 2u);
        ASSERT_EQ(cellPolys.front()->cell, 1);
        ASSERT_FALSE(cellPolys.front()->xy.empty());
        double x = 1e30, y = 1e30;
        for (size_t i = 0; i + 1 < cellPolys.front()->xy.size(); i += 2)
            x = std::min(x, cellPolys.front()->xy[i]), y = std::min(y, cellPolys.front()->xy[i + 1]);
        EXPECT_NEAR(x, k.first[0] * 400 / 72.0, 1) << k.entries << " " << k.area;
        EXPECT_NEAR(y, k.first[1] * 400 / 72.0, 1) << k.entries << " " << k.area;
        clearStacks();
    }
    // A page turned by 90 degrees asks for columns first; a long name is cut to 20 characters.
    ctx->pageRotation = 90;
    ASSERT_EQ(exec("/runs 0 def /Pattern setcolorspace << /PatternType 1 /PaintType 1 /BBox [0 0 10 20] "
                   "/PatternObjName /AVeryLongPatternName /PaintProc { pop } >> setcolor " + area),
              "");
    ctx->pageRotation = 0;
    EXPECT_EQ(g_ps->patternCounts[0], 10);
    EXPECT_EQ(g_ps->patternCounts[1], 3);
    EXPECT_EQ(std::string(g_ps->patternName), "AVeryLongPatternName");
    clearStacks();
    // The errors of a tiling pattern: no BBox, no PaintProc, a bad Matrix, a zero box.
    for (const char* entries : {"/PaintProc {pop}", "/BBox [0 0 1 1]", "/BBox [0 0 1 1] /PaintProc {pop} /Matrix [1 0]",
                                "/BBox [0 0 0 1] /PaintProc {pop}", "/BBox [0 0 1 1] /PaintProc 3"}) {
        const std::string err = exec("/Pattern setcolorspace << /PatternType 1 /PaintType 1 " + std::string(entries) +
                                     " >> setcolor " + area);
        EXPECT_NE(err, "") << entries;
        EXPECT_EQ(g_ps->patternCell, 0) << entries;
        clearStacks();
    }
    // A box a millionth of the area: the counts stay within 10,000 cells.
    ASSERT_EQ(exec("/Pattern setcolorspace << /PatternType 1 /PaintType 1 /BBox [0 0 0.0001 0.001] /PaintProc {pop} "
                   ">> setcolor newpath 0 0 moveto 1000 0 lineto 1000 1000 lineto closepath @f"),
              "");
    EXPECT_LE(int64_t(g_ps->patternCounts[0]) * g_ps->patternCounts[1], 10000);
    clearStacks();
    // An uncoloured pattern's cell paints in the colour set with it.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("[/Pattern /DeviceRGB] setcolorspace 0 0 1 << /PatternType 1 /PaintType 2 /BBox [0 0 10 10] "
                   "/PaintProc { pop 0 0 5 5 rectfill } >> setcolor " + area),
              "");
    const auto cellPolys = psi_rec::byCode(6);
    ASSERT_GE(cellPolys.size(), 2u);
    EXPECT_EQ(cellPolys.front()->cell, 1);
    EXPECT_EQ(cellPolys.front()->color[2], 255);
    EXPECT_EQ(cellPolys.front()->color[0], 0);
}

TEST_F(PsiShadeTest, PdfFillWithAShadingPatternShadesThePolygon) {
    psi_rec::requests().clear();
    ASSERT_EQ(exec("/Pattern setcolorspace << /PatternType 2 /Matrix [0 1 -1 0 0 0] /Shading " +
                   axial("0 0 100 0", kRgbLinear) + " >> setcolor "
                   "newpath 10 10 moveto 90 10 lineto 90 90 lineto closepath @f matrix currentmatrix"),
              "");
    const psi_rec::Request* q = lastShading();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->shading.flags & 1, 0);
    EXPECT_EQ(q->shading.rotation, 90);
    EXPECT_EQ(q->kinds.size(), 4u);
    EXPECT_EQ(psi_rec::byCode(6).size(), 0u);
    // The pattern's matrix applied to the coordinates: (100, 0) turned onto the y axis.
    const double s = 400 / 72.0;
    EXPECT_NEAR(q->shading.coords[2] / 4096.0, 0, 1);
    EXPECT_NEAR(q->shading.coords[3] / 4096.0, -100 * s, 1);
    // The CTM is back and the path consumed.
    EXPECT_EQ(PS_GS()->path->pointCount, 0);
    const PsObject* m = PS_StackAt(&g_ps->ostack, 0);
    ASSERT_EQ(m->type, PS_TARRAY);
    EXPECT_NEAR(PS_ArrayOf(m)[0].v.r, s, 1e-4);
    clearStacks();
    // The same shading made a PostScript pattern and filled: the polygon shaded in the
    // pattern's space.
    psi_rec::requests().clear();
    ASSERT_EQ(exec("<< /PatternType 2 /Shading " + axial("0 0 100 0", kRgbLinear) +
                   " >> [2 0 0 2 0 0] makepattern setpattern 10 10 50 50 rectfill"),
              "");
    q = lastShading();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->shading.flags & 1, 0);
    EXPECT_EQ(q->kinds.size(), 5u);
    EXPECT_NEAR(q->shading.coords[2] / 4096.0, 200 * s, 1);
    EXPECT_EQ(psi_rec::byCode(6).size(), 0u);
    clearStacks();
    // A plain colour: one polygon with the fill colour, the stroke colour only when filling
    // and stroking.
    psi_rec::requests().clear();
    ctx->fillAndStroke = 0;
    ASSERT_EQ(exec("1 0 0 setrgbcolor newpath 0 0 moveto 10 0 lineto 10 10 lineto closepath @f"), "");
    ASSERT_EQ(psi_rec::byCode(6).size(), 1u);
    EXPECT_EQ(psi_rec::byCode(6)[0]->color[0], 255);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(psi_rec::byCode(6)[0]->strokeColor[i], 255);
    psi_rec::requests().clear();
    ctx->fillAndStroke = 1;
    ASSERT_EQ(exec("newpath 0 0 moveto 10 0 lineto 10 10 lineto closepath @f"), "");
    ctx->fillAndStroke = 0;
    ASSERT_EQ(psi_rec::byCode(6).size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(psi_rec::byCode(6)[0]->strokeColor[i], 0);  // the black stroke colour
}

// ---- pattern pictures ----
TEST_F(PsiShadeTest, TiledPatternsMatchGhostscript) {
    const std::string area =
        " newpath 15 15 moveto 185 30 lineto 150 185 lineto 30 160 lineto closepath fill";
    const std::vector<std::string> pages = {
        "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 /PaintProc { pop "
        "0 setgray 2 2 10 10 rectfill 14 0 moveto 20 6 lineto 20 0 lineto fill } >> matrix makepattern setpattern" +
            area,
        "[/Pattern /DeviceGray] setcolorspace 0 << /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 16 16] "
        "/XStep 16 /YStep 16 /PaintProc { pop 0 0 moveto 16 16 lineto 16 10 lineto closepath fill } >> "
        "matrix makepattern setcolor" + area,
        // The pattern's matrix goes with it: cells of 24 points.
        "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 12 12] /XStep 12 /YStep 12 /PaintProc { pop "
        "0 setgray 0 0 6 6 rectfill } >> [2 0 0 2 0 0] makepattern setpattern" + area,
    };
    const double steps[][2] = {{20, 20}, {16, 16}, {24, 24}};
    const auto gs = psi_rec::ghostscriptPages(pages, 200, 72);
    ASSERT_EQ(gs.size(), pages.size()) << "gs did not answer";
    for (size_t k = 0; k < pages.size(); ++k) {
        psi_rec::requests().clear();
        ASSERT_EQ(exec("gsave " + pages[k] + " grestore"), "") << pages[k];
        clearStacks();
        const double step[2] = {steps[k][0] * 400 / 72.0, steps[k][1] * 400 / 72.0};
        const psi_rec::Picture ours = psi_rec::paint(psi_rec::requests(), 200, 200, 72, 400, step);
        const double overlap = psi_rec::inkOverlap(ours, gs[k]);
        std::printf("pattern %zu: ink overlap with Ghostscript %.4f\n", k, overlap);
        EXPECT_GE(overlap, 0.97) << pages[k];
        if (std::getenv("PSI_KEEP_PICTURES")) {
            psi_rec::writePgm(ours, "/tmp/psi_pattern_ours_" + std::to_string(k) + ".pgm");
            psi_rec::writePgm(gs[k], "/tmp/psi_pattern_gs_" + std::to_string(k) + ".pgm");
        }
        if (overlap < 0.97) {
            psi_rec::writePgm(ours, "/tmp/psi_pattern_ours_" + std::to_string(getpid()) + ".pgm");
            psi_rec::writePgm(gs[k], "/tmp/psi_pattern_gs_" + std::to_string(getpid()) + ".pgm");
        }
    }
}

// ---- images ----
TEST_F(PsiShadeTest, ImageOperatorsPaintRectanglesOnADeviceWithoutImages) {
    // This device takes no images: a grey row of two samples gives two runs, a mask one, a
    // colour image one; imagemask's flag is down again after it.
    EXPECT_EQ(run("2 1 8 [2 0 0 1 0 0] <00ff> image 1 1 true [1 0 0 1 0 0] <80> imagemask "
                  "1 1 8 [1 0 0 1 0 0] <ff0000> false 3 colorimage 1"),
              "1\n");
    EXPECT_EQ(psi_rec::byCode(6).size(), 4u);
    EXPECT_TRUE(psi_rec::byCode(11).empty());
    EXPECT_EQ(g_ps->imageMask, 0);
}

TEST_F(PsiShadeTest, ImageOperatorsReadPastTheirData) {
    struct Case {
        std::string program;
        std::string result;
    } cases[] = {
        // Hex rows read by a procedure from the file: the program goes on after them.
        {"4 2 8 [4 0 0 2 0 0] {currentfile 4 string readhexstring pop} image\n0011223344556677\n/after 1 def after",
         "1\n"},
        {"/s 1 string def 2 2 true [2 0 0 2 0 0] {currentfile s readhexstring pop} imagemask\nc0c0\n(ok)", "(ok)\n"},
        {"/DeviceRGB setcolorspace << /ImageType 1 /Width 2 /Height 1 /BitsPerComponent 8 /ImageMatrix [2 0 0 1 0 0] "
         "/Decode [0 1 0 1 0 1] /DataSource currentfile /ASCIIHexDecode filter >> image\nff0000 00ff00>\n7",
         "7\n"},
        {"2 1 8 [2 0 0 1 0 0] {<ff00>} {<00ff>} {<8080>} true 3 colorimage 8", "8\n"},
        {"2 1 8 [2 0 0 1 0 0] (abcdef) false 3 colorimage 9", "9\n"},
        {"2 2 3 [2 0 0 2 0 0] {<00>} image", "ERR /rangecheck\n"},
        {"2 2 8 [2 0 0 2 0 0] {5} image", "ERR /typecheck\n"},
        {"2 2 8 [2 0 0 2 0 0] 5 image", "ERR /typecheck\n"},
        {"2 2 8 [2 0 0 2 0 0] (x) 5 colorimage", "ERR /typecheck\n"},
        {"<< /Width 2 >> image", "ERR /typecheck\n"},
    };
    for (const Case& c : cases) {
        clearStacks();
        EXPECT_EQ(run(c.program), c.result) << c.program;
    }
    // An image of 10^6 by 10^6 samples from a string: read once, no time spent.
    clearStacks();
    const double t0 = vxtest::CpuSeconds();
    EXPECT_EQ(run("1000000 1000000 8 [1 0 0 1 0 0] (x) image 1"), "1\n");
    EXPECT_LT(vxtest::CpuSeconds() - t0, 1.0);
    // From a procedure giving a byte a call: the calls end, within the run's time.
    clearStacks();
    const double t1 = vxtest::CpuSeconds();
    EXPECT_EQ(run("1000000 1000000 8 [1 0 0 1 0 0] {<00>} image 2"), "2\n");
    EXPECT_LT(vxtest::CpuSeconds() - t1, 8.0);
}
