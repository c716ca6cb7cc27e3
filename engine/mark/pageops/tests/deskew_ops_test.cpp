// The main road of Auto Deskew: pages turned by pnmrotate are measured through the core's
// stub, turned back through the layer process and by the one-call straightener, and measured
// again; ImageMagick's own deskew angle is printed beside.
#include <cmath>

#include "pageops_testutil.h"
#include "vx/stubs.h"

using namespace marktest;
using namespace markkit;
using namespace pagetest;

namespace {

class Deskew : public ::testing::Test {
protected:
    EngineWithMark engine;
};

double Measure(OBJ_Object* store, int32_t negate = 0) {
    double angle = 99;
    int32_t cancel = 0;
    EXPECT_EQ(PIL_GetDeskewAngle(nullptr, store, &angle, &cancel, negate), 0);
    return angle;
}

std::string PbmTextPage(const std::string& dir) {
    const std::string f = dir + "/pbmtext.pbm";
    if (std::filesystem::exists(f)) return f;
    std::string words;
    for (int i = 0; i < 60; ++i) words += "The quick brown fox jumps over the lazy dog and keeps on running. ";
    Shell("echo '" + words + "' | fold -w 70 | pbmtext -builtin fixed | pamenlarge 3 | pnmpad -white -left 150 -right 150 -top 200 -bottom 200 > " + f);
    return f;
}

// A fax page: 1728 pixels across at 204 dpi, 196 lines per inch.
std::string FaxPage(const std::string& dir) {
    const std::string f = dir + "/fax.pbm";
    if (!std::filesystem::exists(f)) Shell(Python() + "text " + f + " 1728 2156 1 7");
    return f;
}

// One case per page and angle, so that ctest -j spreads them.
struct Turn {
    const char* page;  // "text" or "fax"
    double deg;
};

class DeskewTurned : public Deskew, public ::testing::WithParamInterface<Turn> {};

TEST_P(DeskewTurned, PagesMeasureAndStraighten) {
    if (!Have("pnmrotate") || !Have("pbmtext") || system("/usr/bin/python3 -c 'import numpy, PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "netpbm or numpy/PIL missing";
    const bool magick = Have("convert");
    const std::string dir = TempDir("pagedeskew");
    const std::string page = std::string(GetParam().page) == "text" ? PbmTextPage(dir) : FaxPage(dir);
    const double deg = GetParam().deg;
    char name[32];
    snprintf(name, sizeof name, "_%+.1f.pbm", deg);
    const std::string turned = page.substr(0, page.size() - 4) + name;
    Shell("pnmrotate -noantialias " + std::to_string(deg) + " " + page + " > " + turned + " 2>/dev/null");
    const Page pg = ReadPbm(turned);
    ASSERT_GT(pg.width, 0) << turned;
    OBJ_Object* layer = LayerOf(StoreOf(pg));
    double a = 99;
    int32_t cancel = 0;
    ASSERT_EQ(PIL_GetLayerDeskewAngle(nullptr, layer, &a, &cancel), 0);
    std::string theirs = "-";
    if (magick) theirs = Shell("convert " + turned + " -deskew 40% -format '%[deskew:angle]' info: 2>/dev/null");
    printf("%s %+.1f: ours %+.3f, ImageMagick %s\n", page.c_str() + dir.size() + 1, deg, a, theirs.c_str());
    const double tolerance = std::fabs(deg) >= 5 ? 0.2 : 0.1;
    EXPECT_NEAR(a, deg, tolerance) << turned;
    // The sense: the layer process turned by the opposite of the measured angle gives a
    // flat page, by the angle itself a page turned twice as far.
    int32_t len = 0, wid = 0;
    auto* back = static_cast<OBJ_Object*>(
        PIL_LayerProcess(nullptr, layer, nullptr, -a, 1, nullptr, &len, &wid, nullptr, &cancel));
    auto* twice = static_cast<OBJ_Object*>(
        PIL_LayerProcess(nullptr, layer, nullptr, a, 1, nullptr, &len, &wid, nullptr, &cancel));
    if (back && twice) {
        EXPECT_EQ(len, pg.lines);
        EXPECT_EQ(wid, pg.width);
        EXPECT_LT(std::fabs(Measure(back)), 0.1) << turned << " after the layer process by " << -a;
        EXPECT_NEAR(Measure(twice), 2 * deg, 2 * tolerance) << turned << " after the layer process by " << a;
    } else {
        ADD_FAILURE() << turned << ": no layer process";
    }
    Destroy(back);
    Destroy(twice);
    // The one-call straightener measures and turns the same way.
    OBJ_Object* straight = nullptr;
    EXPECT_EQ(PIL_AutoDeskewRast(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_DATA)), &straight), 0);
    if (straight) EXPECT_LT(std::fabs(Measure(straight)), 0.1) << turned << " after the auto deskew";
    Destroy(straight);
    Destroy(layer);
    std::filesystem::remove(turned);
}

std::vector<Turn> Turns() {
    std::vector<Turn> t;
    for (const char* page : {"text", "fax"})
        for (double deg : {0.3, -0.3, 1.0, -1.0, 2.5, -2.5, 5.0, -5.0}) t.push_back({page, deg});
    return t;
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewTurned, ::testing::ValuesIn(Turns()), [](const ::testing::TestParamInfo<Turn>& i) {
    char n[32];
    snprintf(n, sizeof n, "%s_%s%02d", i.param.page, i.param.deg < 0 ? "minus" : "plus", int(std::lround(std::fabs(i.param.deg) * 10)));
    return std::string(n);
});

TEST_F(Deskew, NegateSwitchAndTheLeastAngle) {
    Page pg = Blank(600, 400);
    // Bars turned by 0.8 degree about the page's centre.
    const double s = std::tan(0.8 * M_PI / 180);
    for (int32_t y = 60; y < 340; y += 20)
        for (int32_t t = 0; t < 3; ++t)
            for (int32_t x = 40; x < 560; ++x)
                Set(pg, int32_t(std::lround(x - (y + t - 200) * s)), int32_t(std::lround(y + t + (x - 300) * s)));
    OBJ_Object* store = StoreOf(pg);
    const double a = Measure(store);
    EXPECT_GT(std::fabs(a), 0.3);
    // The inverted page measured with the negate switch on gives the same angle.
    Page inv = pg;
    for (auto& b : inv.bits) b = uint8_t(~b);
    if (pg.width % 8) {
        for (int32_t y = 0; y < inv.lines; ++y) inv.bits[size_t(y) * inv.Stride() + inv.Stride() - 1] &= uint8_t(0xFF << (8 - pg.width % 8));
    }
    OBJ_Object* negative = StoreOf(inv);
    EXPECT_DOUBLE_EQ(Measure(negative, 1), a);
    Destroy(negative);
    // A flat page is below the least angle: nothing is made.
    Page flat = Blank(600, 400);
    for (int32_t y = 60; y < 340; y += 20)
        for (int32_t x = 40; x < 560; ++x) Set(flat, x, y);
    OBJ_Object* level = StoreOf(flat);
    EXPECT_LT(std::fabs(Measure(level)), 0.1);
    OBJ_Object* out = reinterpret_cast<OBJ_Object*>(0x1);
    EXPECT_EQ(PIL_AutoDeskewRast(level, &out), -1);
    EXPECT_EQ(out, reinterpret_cast<OBJ_Object*>(0x1));
    EXPECT_EQ(PIL_AutoDeskewRast(nullptr, &out), -1);
    EXPECT_EQ(PIL_AutoDeskewRast(level, nullptr), -1);
    double angle = 0;
    int32_t cancel = 0;
    EXPECT_EQ(PIL_GetDeskewAngle(nullptr, nullptr, &angle, &cancel, 0), -1);
    EXPECT_EQ(PIL_GetLayerDeskewAngle(nullptr, nullptr, &angle, &cancel), -1);
    Destroy(level);
    Destroy(store);
}

} // namespace
