// Texts placed at proportional points of a window's page, and layers and pages deleted.
#include "vector_fixture.h"

namespace {

using namespace vectortest;

// Places texts on a window's page through the API, reads back the objects that arrive in the edit
// layer, and deletes layers and pages by id. The tests skip without the convert tool and need
// Prepare to succeed before they use the window, page and layer members. The API is addressed by
// object ids, while the checks look at the objects behind them, so an id has to be taken before
// its object is deleted.
class ApiPlaceText : public VectorWindowTest {};

TEST_F(ApiPlaceText, PlacesATextOverABlankBackground) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    const uint32_t w = Id(docwin_);
    // The position is in 1/100000 of the page: 25000 is a quarter across and 50000 half down. The
    // bit 0x4000000 asks for the blank background and is gone from the stored colour 255. The type
    // face 1 | 2 is stored as 1 | 128, and 90 degrees as 900 tenths.
    ASSERT_EQ(IMPL_PlaceText(w, 0, 25000, 50000, "Hello", 255 | 0x4000000, 1 | 2, 0.5, 1, "Liberation Sans", 90, -1), 0);
    std::vector<EEL_OBJECT*> m = Members();
    ASSERT_EQ(m.size(), 2u);
    // The erase area first, of the text's own rectangle.
    EXPECT_EQ(m[0]->type, uint32_t(EEL_TYPE_POLYGON));
    EXPECT_EQ(m[0]->u.polygon.area.areaFlags & 0xFu, 2u);
    ASSERT_EQ(m[1]->type, uint32_t(EEL_TYPE_TEXT));
    const EEL_TEXT& t = m[1]->u.text;
    EXPECT_STREQ(t.text, "Hello");
    EXPECT_EQ(t.parms.colour, 255u);
    EXPECT_EQ(t.parms.faceFlags, 1u | 128u);
    EXPECT_STREQ(t.parms.fontName, "Liberation Sans");
    EXPECT_DOUBLE_EQ(t.parms.height.value, 0.5);
    // No width is passed; it follows from the height as one half, 0.5 giving 0.25.
    EXPECT_DOUBLE_EQ(t.parms.width.value, 0.25);
    EXPECT_EQ(t.parms.height.unit, uint32_t(MPL_UNIT_INCH));
    EXPECT_EQ(t.parms.angle, 900);
    const EEL_POINT* box = m[0]->u.polygon.points;
    ASSERT_NE(box, nullptr);
    // Points 0 and 2 are opposite corners, so their x values are the left and right edges of the
    // text's rectangle.
    EXPECT_EQ(box[0].x, t.mer.x1);
    EXPECT_EQ(box[2].x, t.mer.x2);

    // The point lies a quarter across and half down the page.
    MPL_Rect extent{};
    // The property comes back as an integer that carries a pointer, and it is checked before
    // workRect is read.
    const auto* dsp = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(dsp, nullptr);
    MPL_Rect pageRect{dsp->workRect[0], dsp->workRect[1], dsp->workRect[2], dsp->workRect[3]};
    // The page rectangle must be in the same coordinates as the text's anchor before a quarter and
    // a half of it can be compared.
    ASSERT_EQ(MPL_PAGEtoWORKtoXWORK(&pageRect, map_, &extent), 0);
    EXPECT_NEAR(t.anchor.x, extent.x1 + (extent.x2 - extent.x1) / 4.0, 2.0);
    EXPECT_NEAR(t.anchor.y, extent.y1 + (extent.y2 - extent.y1) / 2.0, 2.0);

    // Without the blank bit no erase area; the colour is taken whole.
    ASSERT_EQ(IMPL_PlaceText(w, 0, 1000, 1000, "x", 0x123456, -1, 0, -1, nullptr, -1, 2), 0);
    m = Members();
    // The two objects of the first call are still there, so one more means a text alone, at index
    // 2.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2]->u.text.parms.colour, 0x123456u);
}

TEST_F(ApiPlaceText, RefusesBadArguments) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    const uint32_t w = Id(docwin_);
    const std::string longName(82, 'a');
    // Each row spoils one argument and leaves the others at values that are taken, so the expected
    // code belongs to that argument. -1 and a null font count as given defaults, not as errors.
    struct Case {
        int16_t unitType;
        const char* text;
        int16_t typeFace;
        int16_t sizeUnits;
        const char* font;
        int16_t angle;
        int16_t fill;
        int32_t expect;
    } cases[] = {
        {0, "t", 16, -1, nullptr, -1, -1, VN_ERR_INVALID_PARAMETERS},
        {0, "t", -1, -1, nullptr, 361, -1, VN_ERR_INVALID_PARAMETERS},
        {0, "t", -1, 3, nullptr, -1, -1, VN_ERR_INVALID_PARAMETERS},
        {0, "t", -1, -1, nullptr, -1, 7, VN_ERR_INVALID_PARAMETERS},
        {0, "t", -1, -1, longName.c_str(), -1, -1, VN_ERR_INVALID_PARAMETERS},
        {0, "t", -1, -1, "Arial<Klingon>", -1, -1, VN_ERR_INVALID_LANGUAGE_GROUP_NAME},
        {1, "t", -1, -1, nullptr, -1, -1, VN_ERR_INVALID_PARAMETERS},
        {0, nullptr, -1, -1, nullptr, -1, -1, VN_ERR_INVALID_PARAMETERS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IMPL_PlaceText(w, c.unitType, 100, 100, c.text, -1, c.typeFace, 0, c.sizeUnits, c.font, c.angle,
                                 c.fill),
                  c.expect)
            << c.typeFace << " " << c.angle << " " << c.sizeUnits << " " << c.fill;
    // Refusal comes before anything is placed: not even an erase area is left behind.
    EXPECT_TRUE(Members().empty());
    EXPECT_EQ(IMPL_PlaceText(99999, 0, 0, 0, "t", -1, -1, 0, -1, nullptr, -1, -1), VN_ERR_INVALID_DOCWIN);
    // Kept for the end, because from here on the window has no active edit layer and would refuse
    // good arguments too.
    ISL_SetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER, 0);
    EXPECT_EQ(IMPL_PlaceText(w, 0, 0, 0, "t", -1, -1, 0, -1, nullptr, -1, -1), VN_ERR_NO_ACTIVE_EDIT);
}

TEST_F(ApiPlaceText, DeletesLayersAndPagesButNotTheOnlyPage) {
    if (!HaveConvert()) GTEST_SKIP() << "convert missing";
    ASSERT_TRUE(Prepare());
    const uint32_t w = Id(docwin_);
    const uint32_t layerId = Id(layer_);
    ASSERT_EQ(IMPL_DeleteObject(layerId), 0);
    // The lookup goes by the id saved above, since the layer pointer no longer refers to a live
    // object.
    EXPECT_EQ(OBJ_GetObjectFromIDTrace(layerId, VX_HERE), nullptr);
    EXPECT_EQ(ISL_GetViewProperty(docwin_, page_, DOC_VIEW_ACTIVE_EDIT_LAYER), 0);   // the window forgot it
    // Keeps later code from using the deleted layer through the member.
    layer_ = nullptr;

    int16_t pages = 0;
    ASSERT_EQ(IMPL_GetNumberPages(w, &pages), 0);
    ASSERT_EQ(pages, 3);
    // The shown page goes: the window moves on first.
    const uint32_t shown = Id(page_);
    ASSERT_EQ(IMPL_DeleteObject(shown), 0);
    ASSERT_EQ(IMPL_GetNumberPages(w, &pages), 0);
    EXPECT_EQ(pages, 2);
    EXPECT_NE(PageOf(docwin_), nullptr);
    EXPECT_NE(Id(PageOf(docwin_)), shown);
    // The shown page is asked for anew, as the window moved to another one when the last was
    // deleted. The count goes 3, 2, 1, and then the deletion is refused.
    ASSERT_EQ(IMPL_DeleteObject(Id(PageOf(docwin_))), 0);
    ASSERT_EQ(IMPL_GetNumberPages(w, &pages), 0);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(IMPL_DeleteObject(Id(PageOf(docwin_))), VN_ERR_INVALID_PAGE);   // the only page stays
    // The window's id is a live object, yet it gets the same code as an unknown id.
    EXPECT_EQ(IMPL_DeleteObject(w), VN_ERR_INVALID_OBJECT);
    EXPECT_EQ(IMPL_DeleteObject(99999), VN_ERR_INVALID_OBJECT);
}

} // namespace
