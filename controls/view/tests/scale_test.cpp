// Zoom levels, the visible area, scrolling and the page's rotation.
#include <vector>

#include "view_fixture.h"
#include "vx/viw.h"
#include "vx/isl.h"
#include "vx/sel_os.h"

namespace viewtest {

namespace {

// Drives zoom, visible area, scrolling and rotation through the view's scale interface and reads
// the results back from the view or the engine. No container is made here, so SetUp itself tells
// the engine a window size of 400 by 300. The rotation tests work at three levels: writing the
// engine's property directly, recording the calls in g_rotations, and turning through the engine
// itself.
struct RotateCall {
    uint32_t object;
    int32_t angle;
    bool layer;
};
std::vector<RotateCall> g_rotations;

// Records without turning anything, so the page keeps its orientation for the calls that follow.
// The two recorders differ only in the layer flag, which tells afterwards which engine entry was
// chosen.
int32_t RecordRotate(uint32_t, uint32_t id, int32_t angle) {
    g_rotations.push_back({id, angle, false});
    return 0;
}
int32_t RecordRotateLayer(uint32_t, uint32_t id, int32_t angle) {
    g_rotations.push_back({id, angle, true});
    return 0;
}

class ScaleTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        doc_ = Document(Tiff("page", 1));
        view_ = MakeView();
        // A fatal failure here makes the test framework skip the test body, so the tests can use
        // scale_ and page_ without checking them.
        ASSERT_EQ(view_->BindToDocumentControl(Dispatch(doc_)), S_OK);
        scale_ = Feature<IScaleScrollRotation>(view_);
        page_ = Active(view_);
        // what the window's resizing tells the engine
        VIW_ChangeDocwinSize(Docwin(), 400, 300);
        g_rotations.clear();
    }
    void TearDown() override {
        // scale_ is a second reference to the same view, so it is let go first. The view is then
        // unbound while doc_ still keeps the document.
        scale_ = {};
        if (view_) view_->BindToDocumentControl(nullptr);
        view_ = {};
        doc_ = {};
        ViewTest::TearDown();
    }
    OBJ_Object* Docwin() { return Control(view_)->Docwin(); }
    Ptr<quoreldoc::IQuorelDoc> doc_;
    Ptr<IQuorelView> view_;
    Ptr<IScaleScrollRotation> scale_;
    int32_t page_ = 0;
};

} // namespace

TEST_F(ScaleTest, ZoomLevelsTheEngineRefusesKeepTheScale) {
    ASSERT_EQ(scale_->put_ZoomLevel(0, 3), S_OK);
    double before = 0;
    int32_t x = 0, y = 0;
    ASSERT_EQ(scale_->GetZoomFactor(0, &before, &x, &y), S_OK);
    // Levels 11, 12 and 13 are accepted by PrintDocument as print scales, but are refused here.
    // After each refusal the factor must still be the one level 3 gave.
    for (int32_t level : {7, 11, 12, 13}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(scale_->put_ZoomLevel(0, level), -4);
        double now = 0;
        ASSERT_EQ(scale_->GetZoomFactor(0, &now, &x, &y), S_OK);
        EXPECT_DOUBLE_EQ(now, before);
    }
    // a zoom type other than the two custom ones is a zoom level: scale and point unused
    EXPECT_EQ(scale_->SetZoomFactor(0, 7, 5.0, 1, 1), -4);
    // Type 9 takes the given factor, and the point 50000, 50000 is the middle of the page. The
    // tolerance below is relative to the factor, since the engine need not hit it exactly.
    EXPECT_EQ(scale_->SetZoomFactor(0, 9, before * 2, 50000, 50000), S_OK);
    double doubled = 0;
    ASSERT_EQ(scale_->GetZoomFactor(0, &doubled, &x, &y), S_OK);
    EXPECT_NEAR(doubled, before * 2, before * 1e-6);
}

TEST_F(ScaleTest, TheVisibleAreaIsInHundredThousandthsOfThePage) {
    // Asks for the whole page, from 0 to 100000 both ways.
    ASSERT_EQ(scale_->SetVisiblePageArea(page_, 0, 0, 0, 100000, 100000), S_OK);
    int32_t units = -1, x1 = -1, y1 = -1, x2 = -1, y2 = -1;
    ASSERT_EQ(scale_->GetVisiblePageArea(page_, &units, &x1, &y1, &x2, &y2), S_OK);
    EXPECT_EQ(units, 0);
    // the window may show more than the page one way, never less
    EXPECT_LE(x1, 0);
    EXPECT_LE(y1, 0);
    EXPECT_GE(x2, 100000);
    EXPECT_GE(y2, 100000);
    // the default interface reads the same corners one by one
    int32_t v = -1;
    EXPECT_EQ(view_->get_VisiblePageAreaX2(page_, &v), S_OK);
    // Compared with the corner just read, not with 100000, because the window may show more than
    // was asked for.
    EXPECT_EQ(v, x2);
    EXPECT_EQ(view_->get_VisiblePageAreaCoordType(page_, &v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST_F(ScaleTest, ScrollingNeverPassesTheLeftOrTopEdge) {
    // Enlarged and moved to the top left corner first, so each following step left or up would
    // leave the page if it were not held at the edge.
    ASSERT_EQ(scale_->SetZoomFactor(page_, 9, 4.0, 50000, 50000), S_OK);
    ASSERT_EQ(scale_->put_ScrollView(page_, 4), S_OK); // top left
    for (int32_t mode : {9, 6, 12, 10, 16, 20}) {       // left and up, by steps and pages
        SCOPED_TRACE(mode);
        // The result is not checked, because a step that cannot move is no matter here. Only the
        // corners afterwards count.
        scale_->put_ScrollView(page_, mode);
        int32_t units = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        ASSERT_EQ(scale_->GetVisiblePageArea(page_, &units, &x1, &y1, &x2, &y2), S_OK);
        EXPECT_GE(x1, 0);
        EXPECT_GE(y1, 0);
    }
    EXPECT_EQ(scale_->put_ScrollView(page_, 26), -4);
    EXPECT_EQ(scale_->put_ScrollView(page_, 0), -4);
}

TEST_F(ScaleTest, RotationReadsQuarterTurnsCountedAgainstTheAngle) {
    // The reading is (4 - q % 4) % 4: q = 1 gives 3, and q = 5 wraps round to 1 and gives 3 again.
    const int32_t expected[] = {0, 3, 2, 1, 0, 3}; // 0, 270, 180, 90, 0, 270
    for (int32_t q = 0; q < 6; ++q) {
        SCOPED_TRACE(q);
        ISL_SetViewProperty(Docwin(), Object(page_), DOC_VIEW_ROTATION, q);
        int32_t angle = -1;
        ASSERT_EQ(scale_->get_Rotation(0, &angle), S_OK);
        EXPECT_EQ(angle, expected[q]);
    }
    ISL_SetViewProperty(Docwin(), Object(page_), DOC_VIEW_ROTATION, 0);
}

TEST_F(ScaleTest, LandscapeAndPortraitTurnOnlyWhenTheyMust) {
    Engine().setViewRotate = RecordRotate;
    Engine().rotateLayer = RecordRotateLayer;
    // the page is 200 by 150: already landscape unturned
    const auto* d = reinterpret_cast<const SEL_DSP*>(ISL_GetViewProperty(Docwin(), Object(page_), DOC_VIEW_DISPLAY_PARAMS));
    ASSERT_NE(d, nullptr);
    // Confirms that the page is wider than high, which the next two calls rest on: 7 then has
    // nothing to do, and 8 has to turn it.
    ASSERT_GT(d->pageRect[1] - d->pageRect[0], d->pageRect[3] - d->pageRect[2]);
    EXPECT_EQ(scale_->put_Rotation(0, 7), S_OK);
    EXPECT_TRUE(g_rotations.empty());
    EXPECT_EQ(scale_->put_Rotation(0, 8), S_OK);
    ASSERT_EQ(g_rotations.size(), 1u);
    // The request 8 reaches the engine as 4, the code that is also used for a quarter turn
    // clockwise.
    EXPECT_EQ(g_rotations[0].angle, 4);
    EXPECT_FALSE(g_rotations[0].layer);
    // a layer's id turns the layer
    const int32_t layer = int32_t(ViewControl::IdOf(OBJ_GetFirstChildTrace(Object(page_), __FILE__, __LINE__), "t"));
    EXPECT_EQ(scale_->put_Rotation(layer, 2), S_OK);
    ASSERT_EQ(g_rotations.size(), 2u);
    EXPECT_TRUE(g_rotations[1].layer);
    EXPECT_EQ(g_rotations[1].object, uint32_t(layer));
}

TEST_F(ScaleTest, ATurnThroughTheEngineReadsBack) {
    ASSERT_EQ(scale_->put_Rotation(0, 2), S_OK); // 180 degrees
    int32_t angle = -1;
    ASSERT_EQ(scale_->get_Rotation(0, &angle), S_OK);
    // A half turn reads the same counted either way, 4 - 2 = 2, so here the code put and the code
    // read agree.
    EXPECT_EQ(angle, 2);
    EXPECT_EQ(scale_->put_Rotation(0, 9), -4);
}

} // namespace viewtest
