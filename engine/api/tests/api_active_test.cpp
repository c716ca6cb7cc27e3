// The active tool and the active layers of a real document window's page.
#include "views/viw/tests/viw_fixture.h"

#include <fstream>

#include "vx/later.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;

class ApiActive : public ViewWindowTest {
protected:
    static uint32_t Id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
    // The window fixture resets the core's later-module records, the library's among them,
    // which it fills once when loaded: given back here for the tests that run after.
    void TearDown() override {
        ViewWindowTest::TearDown();
        API_InstallEngineRecord();
    }
};

TEST_F(ApiActive, LayersOfAPageBecomeActiveAndInactive) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* doc = Open(ThreePages(dir_, "three"));
    ASSERT_NE(doc, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    const uint32_t w = Id(docwin);
    OBJ_Object* page = PageOf(docwin);
    OBJ_Object* raster = OBJ_GetFirstChildTrace(page, VX_HERE);
    ASSERT_NE(raster, nullptr);
    OBJ_Object* edit = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, edit, VX_HERE), 0);
    ASSERT_EQ(OBJ_GetNthChildTrace(page, 2, VX_HERE), edit);

    uint32_t r = 99, e = 99;
    EXPECT_EQ(IMPL_GetActiveLayer(w, 0, &r, &e), 0);
    EXPECT_EQ(e, 0u);
    // No active edit layer yet: no tool.
    int32_t tool = 5;
    EXPECT_EQ(IMPL_GetActiveTool(&tool, w, 0), VN_ERR_NO_ACTIVE_EDIT);
    EXPECT_EQ(IMPL_SetActiveTool(w, 0, 4), VN_ERR_NO_ACTIVE_EDIT);

    // Layer number 2 is the page's second layer.
    EXPECT_EQ(IMPL_SetActiveLayer(w, 2, 1), 0);
    EXPECT_EQ(IMPL_GetActiveLayer(w, 0, &r, &e), 0);
    EXPECT_EQ(e, Id(edit));
    EXPECT_EQ(IMPL_SetActiveLayer(w, Id(raster), 1), 0);
    EXPECT_EQ(IMPL_GetActiveLayer(w, 0, &r, &e), 0);
    EXPECT_EQ(r, Id(raster));
    EXPECT_EQ(e, Id(edit));

    EXPECT_EQ(IMPL_GetActiveTool(&tool, w, 0), 0);
    EXPECT_EQ(IMPL_SetActiveTool(w, 0, 30), VN_ERR_FAILURE);   // no command for the icon tool
    EXPECT_EQ(IMPL_SetActiveTool(w, 0, 0), 0);
    EXPECT_EQ(IMPL_GetActiveTool(&tool, w, 0), 0);
    EXPECT_EQ(tool, 0);

    EXPECT_EQ(IMPL_SetActiveLayer(w, Id(edit), 0), 0);
    EXPECT_EQ(IMPL_GetActiveLayer(w, 0, &r, &e), 0);
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(r, Id(raster));
    // Neither slot holds it: nothing changes.
    EXPECT_EQ(IMPL_SetActiveLayer(w, Id(edit), 0), 0);
    EXPECT_EQ(IMPL_GetActiveLayer(w, 0, &r, &e), 0);
    EXPECT_EQ(r, Id(raster));

    EXPECT_EQ(IMPL_SetActiveLayer(w, 7, 1), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_SetActiveLayer(12345, 1, 1), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(IMPL_GetActiveLayer(12345, 0, &r, &e), VN_ERR_INVALID_DOCWIN);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(e, 0u);
}

TEST_F(ApiActive, ALayerWhoseFileIsGoneStaysInItsPage) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    std::filesystem::create_directories(dir_);
    OBJ_Object* doc = Open(ThreePages(dir_, "three"));
    ASSERT_NE(doc, nullptr);
    OBJ_Object* docwin = NewWindow(doc);
    ASSERT_NE(docwin, nullptr);
    OBJ_Object* page = PageOf(docwin);
    const std::string markup = dir_ + "/markup.vec";
    { std::ofstream(markup) << "markup"; }
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", dir_.c_str());
    snprintf(spec.name, sizeof spec.name, "%s", "markup.vec");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(storage, nullptr);
    OBJ_Object* layer = DOC_CreateLayer("Markup", storage, DOC_ON_FILE, 0, 2, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    ASSERT_NE(layer, nullptr);
    // Linked as a layer whose data are not read yet (a page shown in a window reads what is
    // linked into it), and then its file deleted.
    ISL_SetProperty(layer, DOC_PROP_DATA_PRESENT, 1);
    ASSERT_EQ(OBJ_InsertObjectTrace(page, page, layer, VX_HERE), 0);
    ISL_SetProperty(layer, DOC_PROP_DATA_PRESENT, 0);
    std::filesystem::remove(markup);
    ASSERT_EQ(OBJ_GetNthChildTrace(page, 2, VX_HERE), layer);
    OBJ_AddReferenceTrace(layer, VX_HERE);   // the test's own hold, whatever becomes of it

    EXPECT_EQ(IMPL_SetActiveLayer(Id(docwin), 2, 1), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(OBJ_GetParentTrace(layer, VX_HERE), page);
    EXPECT_EQ(OBJ_GetNthChildTrace(page, 2, VX_HERE), layer);
    uint32_t r = 0, e = 99;
    EXPECT_EQ(IMPL_GetActiveLayer(Id(docwin), 0, &r, &e), 0);
    EXPECT_EQ(e, 0u);
    OBJ_DestroyObjectTrace(layer, VX_HERE);
}

} // namespace
