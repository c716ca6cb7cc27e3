// Stamps through the API: the eight positions and the diagonals that exclude each other,
// font rules, the switches, a page's stamp display, and the texts burnt into a new page.
#include "viw_fixture.h"
#include "viw_raster_testutil.h"

#include "vx/api.h"
#include "vx/cfg_rec.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;

class ApiStamps : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        for (int16_t id = 1; id <= 8; id++) IMPL_SetStampString(-1, id, "");
    }
    std::string Get(int16_t id) {
        char buf[64] = "x";
        return IMPL_GetStampString(-1, id, sizeof buf, buf) == 0 ? std::string(buf) : "error";
    }
    static const CFG_WatermarkSettings* Record() {
        return static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    }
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
    // A new revision of the page's size that carries ink the blank page had not.
    const Raster stamped = RasterOf(FirstRaster(page));
    ASSERT_EQ(stamped.w, 1700);
    ASSERT_EQ(stamped.h, 2200);
    int64_t ink = 0;
    for (unsigned char c : stamped.rows) ink += __builtin_popcount(c);
    EXPECT_GT(ink, 0);
    EXPECT_NE(page, PageOf(OBJ_GetObjectFromIDTrace(id, VX_HERE)));
    OBJ_DestroyObjectTrace(page, VX_HERE);
    EXPECT_EQ(IMPL_Stamp(999999, 0, &page), VN_ERR_INVALID_DOCWIN);
}

} // namespace
