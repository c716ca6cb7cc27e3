// A raster layer turned on its own, painted headless and checked against ImageMagick's turn of
// the unturned paint; the turn must outlast the window's next recomputation of its maps.
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

namespace win = os::window;
using viwtest::ViewWindowTest;

class ApiLayerTurn : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert() || !rastertest::Have("/usr/bin/compare")) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        // A square page in a square window, fitted: a turned layer fills the same square.
        const std::string tif = dir_ + "/square.tif";
        rastertest::Run({"convert", "-size", "800x800", "xc:white", "-fill", "black", "-draw", "rectangle 100,100 700,160",
                         "-draw", "rectangle 100,100 160,500", "-monochrome", "-density", "100", "-compress", "Group4",
                         tif});
        int16_t count = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif.c_str(), 1, &count, &id_), 0);
        docwin_ = OBJ_GetObjectFromIDTrace(id_, VX_HERE);
        OBJ_Object* page = PageOf(docwin_);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(DOC_LoadAllData(page), 0);
        layer_ = OBJ_GetObjectIDTrace(OBJ_GetFirstChildTrace(page, VX_HERE), VX_HERE);
        ClientSize(WindowOf(docwin_), 400, 400);
    }
    viwtest::Pixels Paint() {
        const VXHANDLE w = WindowOf(docwin_);
        win::InvalidateRect(w, nullptr, false);
        win::PumpMessages();
        return viwtest::WindowPixels(w);
    }
    std::string Pgm(const viwtest::Pixels& p, const std::string& name) {
        const std::string path = dir_ + "/" + name + ".pgm";
        FILE* f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (!f) return path;
        fprintf(f, "P5\n%d %d\n255\n", p.w, p.h);
        for (uint8_t v : p.ink) fputc(v == 0 ? 0 : v == 1 ? 255 : 128, f);
        fclose(f);
        return path;
    }
    // Pixels that differ inside the page's outline between `after` and `before` turned by
    // ImageMagick by `degrees`, at the best of the placements up to `slack` pixels apart.
    long Differing(const viwtest::Pixels& before, const viwtest::Pixels& after, const std::string& degrees,
                   int slack = 0, int margin = 4) {
        const std::string turned = dir_ + "/turned.pgm";
        rastertest::Run({"convert", Pgm(before, "before"), "-rotate", degrees, turned});
        std::ifstream in(turned, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        std::vector<uint8_t> peer(size_t(w) * h);
        in.read(reinterpret_cast<char*>(peer.data()), std::streamsize(peer.size()));
        if (!in || w != after.w || h != after.h) return -1;
        long best = -1;
        for (int dy = -slack; dy <= slack; dy++)
            for (int dx = -slack; dx <= slack; dx++) {
                long n = 0;
                for (int y = margin; y < h - margin; y++)
                    for (int x = margin; x < w - margin; x++) {
                        const int ax = std::clamp(x + dx, 0, w - 1), ay = std::clamp(y + dy, 0, h - 1);
                        const uint8_t v = after.At(ax, ay);
                        n += peer[size_t(y) * w + x] != (v == 0 ? 0 : v == 1 ? 255 : 128);
                    }
                if (best < 0 || n < best) best = n;
            }
        return best;
    }
    uint32_t id_ = 0, layer_ = 0;
    OBJ_Object* docwin_ = nullptr;
};

// The turned layer lands up to a pixel off the peer's turn along a turned axis, hence the slack
// of one pixel against ImageMagick; turning back must give the unturned paint exactly.
TEST_F(ApiLayerTurn, AQuarterTurnOfTheLayerPaintsItTurnedAndStays) {
    const viwtest::Pixels before = Paint();
    ASSERT_EQ(before.w, 400);
    ASSERT_EQ(IMPL_RotateLayer(id_, layer_, 1), 0);
    const viwtest::Pixels after = Paint();
    ASSERT_FALSE(before == after) << "the layer turned";
    EXPECT_EQ(Differing(before, after, "270", 1), 0);
    // The window's maps are made again from its own rotation: the layer keeps its turn.
    ASSERT_EQ(IMPL_SetViewRotate(id_, 0, 0), 0);
    EXPECT_TRUE(Paint() == after);
    // A second quarter turn adds to the first.
    ASSERT_EQ(IMPL_RotateLayer(id_, layer_, 1), 0);
    EXPECT_EQ(Differing(before, Paint(), "180", 1), 0);
    // The view's own turn combines with the layer's.
    ASSERT_EQ(IMPL_SetViewRotate(id_, 0, 1), 0);
    EXPECT_EQ(Differing(before, Paint(), "90", 1), 0);
}

TEST_F(ApiLayerTurn, TurnsBackToTheUnturnedPaint) {
    const viwtest::Pixels before = Paint();
    ASSERT_EQ(IMPL_RotateLayer(id_, layer_, 3), 0);
    EXPECT_EQ(Differing(before, Paint(), "90", 1), 0);
    ASSERT_EQ(IMPL_RotateLayer(id_, layer_, 1), 0);
    EXPECT_TRUE(Paint() == before) << "a whole turn in two steps is no turn";
}

// The whole window, the page's outline with it, turns with the view.
TEST_F(ApiLayerTurn, ATurnedViewPaintsTheWholeOutline) {
    const viwtest::Pixels before = Paint();
    for (const auto& [code, degrees] : {std::pair{1, "270"}, {2, "180"}, {3, "90"}}) {
        ASSERT_EQ(IMPL_SetViewRotate(id_, 0, code), 0);
        EXPECT_EQ(Differing(before, Paint(), degrees, 0, 0), 0) << code;
    }
}

} // namespace
