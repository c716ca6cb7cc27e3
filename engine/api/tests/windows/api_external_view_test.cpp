// A second window given a document window's document as an external view: the view kind decides
// whether the first window's view descriptors go with it.
#include <string>

#include "viw_fixture.h"
#include "vx/api.h"
#include "vx/impl.h"

namespace {

using viwtest::ViewWindowTest;

// SetUp opens three fax pages, p0 to p2, each in a window of its own. The test takes ids_[0] as
// the source of the view and the other two as targets, one for each kind, so the first call cannot
// colour the result of the second.
class ApiExternalView : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        if (!viwtest::HaveConvert()) GTEST_SKIP() << "ImageMagick missing";
        std::filesystem::create_directories(dir_);
        for (int i = 0; i < 3; i++) {
            int16_t count = 0;
            ASSERT_EQ(IMPL_OpenDocumentWindow(0, viwtest::FaxPage(dir_, "p" + std::to_string(i)).c_str(), 1, &count,
                                              &ids_[i]),
                      0);
        }
    }
    // Looks the window up by id on each use, so the page read through it is the one shown after
    // the latest call.
    static OBJ_Object* Docwin(uint32_t id) { return OBJ_GetObjectFromIDTrace(id, VX_HERE); }
    uint32_t ids_[3] = {};
};

TEST_F(ApiExternalView, TheCopyingKindCarriesTheViewsAcross) {
    OBJ_Object* page = PageOf(Docwin(ids_[0]));
    OBJ_Object* own = PageOf(Docwin(ids_[1]));
    ASSERT_TRUE(page && own && page != own);
    EXPECT_EQ(IMPL_NewExternalView(ids_[0], 0, ids_[1], 3), 0);
    EXPECT_EQ(PageOf(Docwin(ids_[1])), own) << "kind 0 copies no views";
    // The count is read on the root, not the page, because it is the whole document that the
    // second window must hold.
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    const int32_t held = OBJ_GetReferenceTrace(root, VX_HERE);
    EXPECT_EQ(IMPL_NewExternalView(ids_[0], 1, ids_[2], 0), 0);
    EXPECT_EQ(OBJ_GetReferenceTrace(root, VX_HERE), held + 1) << "the second window holds the first one's document";
    EXPECT_EQ(PageOf(Docwin(ids_[2])), page) << "kind 1 gives the second window the first one's views and page";
    // Showing the same page is not enough: display parameters must also be found for the pair of
    // second window and first window's page.
    EXPECT_NE(ISL_GetViewProperty(Docwin(ids_[2]), page, DOC_VIEW_DISPLAY_PARAMS), VXLPARAM(0));
    EXPECT_EQ(IMPL_NewExternalView(ids_[0], 1, 999999, 0), VN_ERR_INVALID_DOCWIN);
}

} // namespace
