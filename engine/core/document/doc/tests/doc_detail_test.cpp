// Detail levels of the detail raster formats: the region record and its rescaling, level
// changes of clean and modified pages, and the reload of a raster in the other bit order.
#include "displayfixture.h"

#include "../doc_detail_levels.h"

#include "vx/hel.h"
#include "vx/rsl.h"

#include <fstream>

namespace {

using displaytest::DisplayTest;

class DetailTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
    }
    static DOC_DetailLevel* record(OBJ_Object* layer) { return getp<DOC_DetailLevel>(layer, DOC_PROP_DETAIL_REGION); }
};

TEST_F(DetailTest, RegionsFollowTheLevel) {
    struct Case {
        int16_t base, current;
        int32_t x, y, w, h;
        int32_t ex, ey, ew, eh;
    } const cases[] = {
        {2, 4, 10, 20, 100, 50, 40, 80, 400, 200},
        {2, 0, 10, 20, 100, 50, 2, 5, 25, 12},
        {2, 0, 10, 20, 1, 1, 2, 5, 1, 1},
        {3, 3, 7, 8, 9, 10, 7, 8, 9, 10},
    };
    for (const Case& c : cases) {
        DOC_DetailLevel r{};
        r.baseLevel = c.base;
        r.currentLevel = c.current;
        r.x = c.x, r.y = c.y, r.width = c.w, r.height = c.h;
        vx::doc::scaleDetailRegion(r);
        EXPECT_EQ(r.x, c.ex);
        EXPECT_EQ(r.y, c.ey);
        EXPECT_EQ(r.width, c.ew);
        EXPECT_EQ(r.height, c.eh);
    }
}

TEST_F(DetailTest, RegionRecordFromTheVisibleArea) {
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* raster = rasterLayer(page, 2000, 1000, 200);
    OBJ_Object* win = window();
    ASSERT_NE(DOC_NewView(win, page), nullptr);
    vx::doc::PageView* p = viewOf(win, page);
    ASSERT_NE(p, nullptr);
    DOC_DetailLevel* r = record(raster);
    ASSERT_NE(r, nullptr);
    r->baseLevel = r->currentLevel = 1;
    r->x = r->y = -1;

    // Scale mode 2 holds a region; the visible area (the whole work) in image pixels.
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE_MODE, 2);
    memcpy(p->dsp.pageRect, p->dsp.workRect, sizeof p->dsp.pageRect);
    ASSERT_EQ(DOC_Set(page, DOC_SET_DETAIL_REGION, VXLPARAM(win), 0), 0);
    EXPECT_EQ(r->active, 1);
    EXPECT_EQ(r->regionLevel, 1);
    EXPECT_EQ(r->x, 0);
    EXPECT_NEAR(r->width, 2000, 1);
    EXPECT_NEAR(r->height, 1000, 1);

    // A zero work extent has no pixel scale: the record is cleared, nothing divided.
    p->dsp.workRect[1] = 0;
    ASSERT_EQ(DOC_Set(page, DOC_SET_DETAIL_REGION, VXLPARAM(win), 0), 0);
    EXPECT_EQ(r->active, 0);
    EXPECT_EQ(r->width, -1);
    EXPECT_EQ(r->regionLevel, -1);

    // Modes that do not hold a region clear it.
    p->dsp.workRect[1] = 10000;
    ISL_SetViewProperty(win, page, DOC_VIEW_SCALE_MODE, 1);
    ASSERT_EQ(DOC_Set(page, DOC_SET_DETAIL_REGION, VXLPARAM(win), 0), 0);
    EXPECT_EQ(r->active, 0);
}

TEST_F(DetailTest, LevelChangesUnloadOnlyCleanPages) {
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* raster = readyLayer(page, DOC_LAYER_RASTER);
    OBJ_Object* vector = readyLayer(page, 2);
    set(page, DOC_PROP_FIRST_DISPLAY, 99);
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    EXPECT_EQ(DOC_ChangeDetailLevel(page), -1);
    EXPECT_EQ(get(page, DOC_PROP_FIRST_DISPLAY), 99);

    DOC_Set(page, DOC_SET_CLEAR_MODIFIED, 0, 0);
    std::string temp = dir_ + "/level.tmp";
    std::ofstream(temp) << "x";
    ASSERT_EQ(ISL_SetUserAttribute(page, "*** Temporary File ***", int32_t(temp.size() + 1), temp.c_str()), 0);
    EXPECT_EQ(DOC_ChangeDetailLevel(page), 0);
    // Layers made in memory have no file to come back from: they keep their contents.
    EXPECT_NE(vx::doc::layerRec(raster)->content, nullptr);
    EXPECT_NE(vx::doc::layerRec(vector)->content, nullptr);
    EXPECT_EQ(get(page, DOC_PROP_FIRST_DISPLAY), 0);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(DOC_ChangeDetailLevel(own(DOC_CreateNewDocument("d"))), -1);
}

TEST_F(DetailTest, ReloadInTheOtherBitOrderRefusesOtherCompressions) {
    OBJ_Object* page = own(DOC_CreateNewPage());
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, DOC_LAYER_RASTER, 0);
    ASSERT_EQ(insert(page, page, layer), 0);
    OBJ_Object* header = HEL_AllocateHeader();
    ASSERT_NE(header, nullptr);
    HEL_Data(header)->format = 5;
    set(layer, DOC_PROP_RASTER_HEADER, VXLPARAM(header));
    OBJ_Object* raster = RSL_AllocRast(16, 16, 16, 1);
    ASSERT_NE(raster, nullptr);
    set(layer, DOC_PROP_RASTER_DATA, VXLPARAM(raster));
    // The layer has no file at all: a refusal that came after opening would have failed there.
    EXPECT_EQ(ELS_Func(layer, ELS_RELOAD_RASTER_MSB, 0, 0), -1);
    EXPECT_EQ(HEL_Data(header)->format, 5);
    EXPECT_EQ(get(layer, DOC_PROP_RASTER_DATA), VXLPARAM(raster));
    EXPECT_EQ(RSL_GetNext(raster), nullptr);
    set(layer, DOC_PROP_RASTER_DATA, 0);
    set(layer, DOC_PROP_RASTER_HEADER, 0);
    destroy(raster);
    destroy(header);
    EXPECT_EQ(ELS_Func(page, ELS_RELOAD_RASTER_MSB, 0, 0), 0);
}

} // namespace
