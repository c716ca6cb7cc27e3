// The default interface's own members and its forwarding: the page id, the single-corner
// visible area, mouse points in proportional units, the layer colour and visibility, the
// puts it ignores and the entries beyond the type library.
#include <cmath>

#include "view_window_fixture.h"
#include "vx/csl_handlers.h"
#include "vx/impl.h"

namespace viewtest {

namespace {
class DefaultTest : public ViewWindowTest {};
} // namespace

TEST_F(DefaultTest, ThePageIdAgreesOnBothInterfaces) {
    Site& s = Show(Tiff("three", 3));
    ASSERT_EQ(Feature<IActivePage>(s.view)->GotoPage(2), S_OK);
    int32_t own = 0, feature = 0, value = 0;
    EXPECT_EQ(s.view->get_ActivePageID(&own), S_OK);
    EXPECT_EQ(Feature<IActivePage>(s.view)->get_ActivePageID(&feature), S_OK);
    EXPECT_EQ(s.view->get__ActivePageID(&value), S_OK);
    EXPECT_NE(own, 0);
    EXPECT_EQ(own, feature);
    EXPECT_EQ(own, value);
    int32_t docwin = 0, misc = 0;
    EXPECT_EQ(s.view->get_DocwinID(&docwin), S_OK);
    EXPECT_EQ(Feature<IMiscellaneous>(s.view)->get_DocwinID(&misc), S_OK);
    EXPECT_EQ(docwin, misc);
    // late bound by name reaches the same member
    Variant r;
    DispParams none;
    EXPECT_EQ(static_cast<IDispatch*>(s.view.get())->Invoke(0, GUID_NULL, 9, DISPATCH_PROPERTYGET, &none, &r, nullptr,
                                                             nullptr),
              S_OK);
    EXPECT_EQ(r.lVal, own);
}

TEST_F(DefaultTest, TheFourthCornerAppliesAllFour) {
    Site& s = Show(Tiff("one", 1));
    auto area = [&] {
        std::vector<int32_t> v(5);
        Feature<IScaleScrollRotation>(s.view)->GetVisiblePageArea(0, &v[0], &v[1], &v[2], &v[3], &v[4]);
        return v;
    };
    const std::vector<int32_t> before = area();
    EXPECT_EQ(s.view->put_VisiblePageAreaX1(0, 10000), S_OK);
    EXPECT_EQ(s.view->put_VisiblePageAreaY1(0, 20000), S_OK);
    EXPECT_EQ(s.view->put_VisiblePageAreaX2(0, 60000), S_OK);
    EXPECT_EQ(area(), before);
    // an index outside the four stores nothing
    EXPECT_EQ(s.view->PendingVisibleArea(0, 5, 7), S_OK);
    EXPECT_EQ(s.view->PendingVisibleArea(0, 5, -1), S_OK);
    EXPECT_EQ(area(), before);
    EXPECT_EQ(s.view->put_VisiblePageAreaY2(0, 70000), S_OK);
    const std::vector<int32_t> after = area();
    EXPECT_NE(after, before);
    EXPECT_EQ(after[0], before[0]);
    // the area shown holds the corners asked for (the engine keeps the window's aspect)
    EXPECT_LE(after[1], 10000 + 100);
    EXPECT_LE(after[2], 20000 + 100);
    EXPECT_GE(after[3], 60000 - 100);
    EXPECT_GE(after[4], 70000 - 100);
}

TEST_F(DefaultTest, MousePointsAtTheVisibleEdgesAreZeroAndAHundredThousand) {
    Site& s = Show(Tiff("one", 1));
    // where the page's edges lie in the window, from the visible area (hundred-thousandths
    // of the page across the window)
    int32_t units = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    ASSERT_EQ(Feature<IScaleScrollRotation>(s.view)->GetVisiblePageArea(0, &units, &x1, &y1, &x2, &y2), S_OK);
    ASSERT_NE(x2, x1);
    ASSERT_NE(y2, y1);
    auto across = [](int32_t lo, int32_t hi, double at, int32_t size) {
        return int32_t(std::lround(size * (at - lo) / double(hi - lo)));
    };
    const int32_t left = across(x1, x2, 0, kWidth), right = across(x1, x2, 100000, kWidth);
    const int32_t top = across(y1, y2, 0, kHeight), bottom = across(y1, y2, 100000, kHeight);
    double v[4] = {-1, -1, -1, -1};
    EXPECT_EQ(s.view->ConvertMousePointX(left, 0, 0, &v[0]), S_OK);
    EXPECT_EQ(s.view->ConvertMousePointX(right, 0, 0, &v[1]), S_OK);
    EXPECT_EQ(s.view->ConvertMousePointY(0, top, 0, &v[2]), S_OK);
    EXPECT_EQ(s.view->ConvertMousePointY(0, bottom, 0, &v[3]), S_OK);
    // The engine places the cursor and the page's extent by two roads that differ by a
    // little over a per cent at this scale.
    const double px = 2000, py = 2000;
    EXPECT_NEAR(v[0], 0.0, px);
    EXPECT_NEAR(v[1], 100000.0, px);
    EXPECT_NEAR(std::min(v[2], v[3]), 0.0, py);
    EXPECT_NEAR(std::max(v[2], v[3]), 100000.0, py);
    // millimetres grow to the right
    double mm0 = 0, mm1 = 0;
    EXPECT_EQ(s.view->ConvertMousePointX(0, 0, 5, &mm0), S_OK);
    EXPECT_EQ(s.view->ConvertMousePointX(kWidth, 0, 5, &mm1), S_OK);
    EXPECT_GT(mm1, mm0);
}

TEST_F(DefaultTest, LayerColourAndVisibility) {
    Site& s = Show(Tiff("one", 1));
    // an edit layer, which the layer colour command colours
    OBJ_Object* edit = CSL_NewLayer(Control(s.view)->Docwin(), Object(Active(s.view)), 3);
    ASSERT_NE(edit, nullptr);
    const auto editId = int32_t(OBJ_GetObjectIDTrace(edit, __FILE__, __LINE__));
    int32_t color = 0;
    EXPECT_EQ(Feature<ILayerDisplay>(s.view)->get_Color(editId, &color), -161);
    // the default interface's get answers S_OK whatever the colour's
    EXPECT_EQ(s.view->get_Color(editId, &color), S_OK);
    EXPECT_EQ(s.view->put_Color(editId, 16744448), S_OK);
    EXPECT_EQ(s.view->get_Color(editId, &color), S_OK);
    EXPECT_EQ(color, 16744448);
    EXPECT_EQ(Feature<ILayerDisplay>(s.view)->get_Color(editId, &color), S_OK);
    EXPECT_EQ(color, 16744448);
    // the top byte is ignored
    EXPECT_EQ(Feature<ILayerDisplay>(s.view)->put_Color(editId, 318734336 + 1), S_OK);
    EXPECT_EQ(Feature<ILayerDisplay>(s.view)->get_Color(editId, &color), S_OK);
    EXPECT_EQ(color, 16744449);
    // not a layer
    EXPECT_EQ(Feature<ILayerDisplay>(s.view)->get_Color(Control(s.view)->DocwinId(), &color), -45);
    OBJ_Object* layer = OBJ_GetFirstChildTrace(Object(Active(s.view)), __FILE__, __LINE__);
    const auto id = int32_t(OBJ_GetObjectIDTrace(layer, __FILE__, __LINE__));
    VARIANT_BOOL visible = 5;
    EXPECT_EQ(s.view->get_Visible(id, &visible), S_OK);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(s.view->put_Visible(id, 0), S_OK);
    EXPECT_EQ(s.view->get_Visible(id, &visible), S_OK);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(s.view->put_Visible(id, VARIANT_TRUE), S_OK);
    EXPECT_EQ(s.view->get_Visible(id, &visible), S_OK);
    EXPECT_EQ(visible, 1);
    int32_t a = 0;
    EXPECT_EQ(s.view->get_LayerDisplayDialogAvailability(&a), S_OK);
    EXPECT_NE(a, 0);
}

TEST_F(DefaultTest, IgnoredPutsAndTheHiddenEntriesAnswerSOk) {
    Site& s = Show(Tiff("one", 1));
    IQuorelView* v = s.view.get();
    int32_t before = 0, after = 0;
    v->get_DocwinID(&before);
    for (HRESULT hr : {v->put_ActivateMeasureToolAvailability(7), v->put_CopyDocumentToOleObjectAvailability(7),
                       v->put_DisplayGridAvailability(7), v->put_DocwinID(7), v->put_FaxDialogAvailability(7),
                       v->put_LayerColorDialogAvailability(7), v->put_MoveGridAvailability(7),
                       v->put_PrintDialogAvailability(7), v->put_ActivePageID(7), v->put_Enabled(0)})
        EXPECT_EQ(hr, S_OK);
    v->get_DocwinID(&after);
    EXPECT_EQ(before, after);
    EXPECT_NE(Active(s.view), 7);
    for (HRESULT hr : {v->Reserved1(1, 2, 3, 4), v->Reserved2(1, 2, 3, 4), v->Reserved3(1, 2, 3, 4),
                       v->Reserved4(1, 2, 3, 4)})
        EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(v->SetVisiblePageArea(0, 0, 0, 0, 100000, 100000), S_OK);
    EXPECT_EQ(v->SetZoomFactor(0, 3, 1.0, 0, 0), S_OK);
    VARIANT_BOOL on = 0;
    EXPECT_EQ(v->SetEnabledState(0), S_OK);
    EXPECT_EQ(v->get_Enabled(&on), S_OK);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(v->SetEnabledState(VARIANT_TRUE), S_OK);
    EXPECT_EQ(v->get_Enabled(&on), S_OK);
    EXPECT_NE(on, 0);
    // the availabilities of the feature interfaces reach the default one
    int32_t a = 0, b = 0;
    EXPECT_EQ(v->get_PrintDialogAvailability(&a), S_OK);
    EXPECT_EQ(Feature<IPrintView>(s.view)->get_PrintDialogAvailability(&b), S_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(v->ActivateMeasureTool(), S_FALSE);
}

TEST_F(DefaultTest, PicturesOfTheView) {
    Site& s = Show(Tiff("one", 1));
    win::SendMessage(s.window, win::WM_PAINT, 0, 0);
    Ptr<IUnknown> thumb;
    ASSERT_EQ(s.view->get_Picture(thumb.put()), S_OK);
    ASSERT_TRUE(thumb);
    auto picture = thumb.As<os::activex::IPicture>(IID_IPicture);
    ASSERT_TRUE(picture);
    uint32_t handle = 0;
    EXPECT_EQ(picture->get_Handle(&handle), S_OK);
    EXPECT_NE(handle, 0u);
    Ptr<IDispatch> shown;
    EXPECT_EQ(s.view->get_PictureDisp(shown.put()), S_OK);
    EXPECT_TRUE(shown);
    // the control's own picture interface passes through to the display bitmap
    auto own = s.view.As<os::activex::IPicture>(IID_IPicture);
    ASSERT_TRUE(own);
    int16_t type = 0;
    EXPECT_EQ(own->get_Type(&type), S_OK);
}

} // namespace viewtest
