// Layer queries on real 1-bit TIFF pages, checked against ImageMagick's own counts.
#include <sstream>
#include <string>

#include "viw_fixture.h"
#include "views/csl/csl_handlers.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

using viwtest::ViewWindowTest;

class ApiLayers : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        tif_ = viwtest::FaxPage(dir_, "fax");
        int16_t count = 0;
        ASSERT_EQ(IMPL_OpenDocumentWindow(0, tif_.c_str(), 1, &count, &docwin_), 0);
        OBJ_Object* page = PageOf(OBJ_GetObjectFromIDTrace(docwin_, VX_HERE));
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(DOC_LoadAllData(page), 0);
        OBJ_Object* layer = OBJ_GetFirstChildTrace(page, VX_HERE);
        ASSERT_NE(layer, nullptr);
        layer_ = OBJ_GetObjectIDTrace(layer, VX_HERE);
    }
    // ImageMagick's pixel count of one colour ("#000000" or "#FFFFFF") from its histogram.
    long Histogram(const std::string& colour) {
        std::string out;
        rastertest::Run({"convert", tif_, "-format", "%c", "histogram:info:" + dir_ + "/hist.txt"});
        std::ifstream in(dir_ + "/hist.txt");
        for (std::string line; std::getline(in, line);)
            if (line.find(colour) != std::string::npos) return std::stol(line);
        return -1;
    }
    std::string tif_;
    uint32_t docwin_ = 0, layer_ = 0;
};

TEST_F(ApiLayers, NamedPropertiesOfAOneBitLayer) {
    char buf[128];
    ASSERT_EQ(IMPL_GetLayerProperties(layer_, "numBits|numColors", sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "numBits=1, numColors=2, ");
    ASSERT_EQ(IMPL_GetLayerProperties(layer_, " NUMBITS | | depth", sizeof buf, buf), 0);
    EXPECT_STREQ(buf, "NUMBITS=1, depth=\"NULL\", ");
    EXPECT_EQ(IMPL_GetLayerProperties(layer_, "", sizeof buf, buf), VN_ERR_INVALID_TAGLIST);
    EXPECT_EQ(IMPL_GetLayerProperties(layer_, " | ", sizeof buf, buf), VN_ERR_INVALID_TAGLIST);
    EXPECT_EQ(IMPL_GetLayerProperties(999999, "numBits", sizeof buf, buf), VN_ERR_INVALID_LAYER);
    char small[8];
    EXPECT_EQ(IMPL_GetLayerProperties(layer_, "numBits", sizeof small, small), VN_WARN_BUFFER_TOO_SMALL);
    EXPECT_STREQ(small, "numBits");
}

TEST_F(ApiLayers, ResolutionCountsAndMemory) {
    int32_t x = 0, y = 0;
    ASSERT_EQ(IMPL_GetLayerResolution(layer_, &x, &y), 0);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(IMPL_GetLayerResolution(999999, &x, &y), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(x, 0);
    int16_t n = 0;
    ASSERT_EQ(IMPL_GetNumberLayers(docwin_, 0, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(IMPL_GetNumberLayers(999999, 0, &n), VN_ERR_INVALID_DOCWIN);
    int32_t s[5] = {-1, -1, -1, -1, -1};
    ASSERT_EQ(IMPL_GetMemoryStats(&s[0], &s[1], &s[2], &s[3], &s[4]), 0);
    EXPECT_GE(s[2], s[0]);
}

TEST_F(ApiLayers, PixelCountsAgreeWithImageMagick) {
    int32_t black = 0, white = 0;
    ASSERT_EQ(IMPL_GetRasterPixelCount(&black, &white, layer_), 0);
    EXPECT_EQ(black, Histogram("#000000"));
    EXPECT_EQ(white, Histogram("#FFFFFF"));
    EXPECT_EQ(long(black) + white, 1728L * 2200L);
    EXPECT_EQ(IMPL_GetRasterPixelCount(&black, &white, docwin_), VN_ERR_INVALID_OBJECT);
}

TEST_F(ApiLayers, ColourOverrideSetReadAndRemoved) {
    OBJ_Object* docwin = OBJ_GetObjectFromIDTrace(docwin_, VX_HERE);
    OBJ_Object* edit = CSL_NewLayer(docwin, PageOf(docwin), 3);
    ASSERT_NE(edit, nullptr);
    layer_ = OBJ_GetObjectIDTrace(edit, VX_HERE);
    int16_t r = 0, g = 0, b = 0;
    ASSERT_EQ(IMPL_SetLayerRGBColor(docwin_, layer_, 10, 300, 30), 0);
    ASSERT_EQ(IMPL_GetLayerRGBColor(docwin_, layer_, &r, &g, &b), 0);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 30);
    ASSERT_EQ(IMPL_SetLayerRGBColor(docwin_, layer_, 256, 0, 0), 0);
    EXPECT_EQ(IMPL_GetLayerRGBColor(docwin_, layer_, &r, &g, &b), VN_ERR_NO_COLOR_OVERRIDE);
    EXPECT_EQ(IMPL_SetLayerRGBColor(docwin_, 999999, 1, 2, 3), VN_ERR_INVALID_LAYER);
    EXPECT_EQ(IMPL_SetLayerRGBColor(999999, layer_, 1, 2, 3), VN_ERR_INVALID_DOCWIN);
}

} // namespace
