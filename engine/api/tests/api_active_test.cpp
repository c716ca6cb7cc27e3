// The active tool and the active layers of a real document window's page.
#include "views/viw/tests/viw_fixture.h"

#include "vx/api.h"
#include "vx/impl.h"

namespace {

using namespace viwtest;

class ApiActive : public ViewWindowTest {
protected:
    static uint32_t Id(OBJ_Object* o) { return OBJ_GetObjectIDTrace(o, VX_HERE); }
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

} // namespace
