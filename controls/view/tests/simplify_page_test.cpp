// The display switches and moving between pages.
#include <string>
#include <vector>

#include "view_fixture.h"
#include "vx/isl.h"

namespace viewtest {

// Drives the display switches and page moves through the view's COM interfaces, with a real TIFF
// file open in a document control. Each test calls Bind before it touches the view, which fills
// doc_ and view_. Results are read back through the getters or from the engine's own properties,
// and a page move is judged by the number of the page that is then current. TearDown unbinds
// before it drops the two references, so the view lets go of the document while the document
// control still exists.
class PagesTest : public ViewTest {
protected:
    // A failed assertion in here returns from Bind only; the test body carries on after the call.
    void Bind(const std::string& file) {
        doc_ = Document(file);
        view_ = MakeView();
        ASSERT_EQ(view_->BindToDocumentControl(Dispatch(doc_)), S_OK);
    }
    void TearDown() override {
        if (view_) view_->BindToDocumentControl(nullptr);
        view_ = {};
        doc_ = {};
        ViewTest::TearDown();
    }
    // 0 stands for no page object; the page numbers compared here start at 1.
    int32_t NumberShown() {
        OBJ_Object* page = Object(Active(view_));
        return page ? int32_t(DOC_Get(page, DOC_GET_PAGE_NUMBER, 0, 0)) : 0;
    }
    Ptr<quoreldoc::IQuorelDoc> doc_;
    Ptr<IQuorelView> view_;
};

TEST_F(PagesTest, SwitchesFollowTheirPutStyles) {
    Bind(Tiff("page", 1));
    auto s = Feature<ISimplifyView>(view_);
    int32_t v = -1;
    // toggle when different: ON twice inverts once
    ASSERT_EQ(s->put_Invert(0, 1), S_OK);
    ASSERT_EQ(s->put_Invert(0, 1), S_OK);
    ASSERT_EQ(s->get_Invert(0, &v), S_OK);
    EXPECT_EQ(v, 1);
    // 30 differs from the 1 in force, so the switch flips once more and reads 0; the 30 itself is
    // not kept.
    ASSERT_EQ(s->put_Invert(0, 30), S_OK);
    ASSERT_EQ(s->get_Invert(0, &v), S_OK);
    EXPECT_EQ(v, 0);
    // toggle or set: a value is stored as given
    ASSERT_EQ(s->put_Hairlines(0, 5), S_OK);
    ASSERT_EQ(s->get_Hairlines(0, &v), S_OK);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(s->put_ScaleToGray(0, 1), S_OK);
    ASSERT_EQ(s->get_ScaleToGray(0, &v), S_OK);
    EXPECT_EQ(v, 1);
    // set only: 30 is stored like any other value and reads as shown
    VARIANT_BOOL shown = 0;
    ASSERT_EQ(s->put_ShowHotspots(0, 30), S_OK);
    ASSERT_EQ(s->get_ShowHotspots(0, &shown), S_OK);
    EXPECT_EQ(shown, 1);
    // The getter reduces the value to 1, while the engine's view property still holds the 30.
    EXPECT_EQ(ISL_GetViewProperty(Control(view_)->Docwin(), Object(Active(view_)), DOC_VIEW_SHOW_HOTSPOTS), 30);
    // the default interface reaches the same switches
    ASSERT_EQ(view_->get_Hairlines(0, &v), S_OK);
    EXPECT_EQ(v, 5);
    // an id that names nothing falls back to the current page
    ASSERT_EQ(s->get_Hairlines(0x7FFFFFF0, &v), S_OK);
    EXPECT_EQ(v, 5);
}

TEST_F(PagesTest, MirrorComparesTheMirroredState) {
    Bind(Tiff("page", 1));
    auto s = Feature<ISimplifyView>(view_);
    int32_t v = -1;
    ASSERT_EQ(s->put_Mirror(0, 0), S_OK); // already normal: nothing
    ASSERT_EQ(s->get_Mirror(0, &v), S_OK);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(s->put_Mirror(0, 1), S_OK);
    ASSERT_EQ(s->get_Mirror(0, &v), S_OK);
    EXPECT_EQ(v, 1);
    // Asking for the state already in force must not flip the page back; a plain toggle would read
    // 0 here.
    ASSERT_EQ(s->put_Mirror(0, 1), S_OK);
    ASSERT_EQ(s->get_Mirror(0, &v), S_OK);
    EXPECT_EQ(v, 1);
    ASSERT_EQ(s->put_Mirror(0, 0), S_OK);
    ASSERT_EQ(s->get_Mirror(0, &v), S_OK);
    EXPECT_EQ(v, 0);
}

TEST_F(PagesTest, PagesByNumberAndId) {
    Bind(Tiff("three", 3));
    auto a = Feature<IActivePage>(view_);
    ASSERT_EQ(a->GotoPage(3), S_OK);
    EXPECT_EQ(NumberShown(), 3);
    // 0 and 4 are both refused in a three-page file, with different codes, and neither moves the
    // view off page 3.
    EXPECT_EQ(a->GotoPage(0), -4);
    EXPECT_EQ(a->GotoPage(4), -44);
    EXPECT_EQ(NumberShown(), 3);
    ASSERT_EQ(a->GotoFirstPage(), S_OK);
    EXPECT_EQ(NumberShown(), 1);
    ASSERT_EQ(a->GotoPageRelative(1), S_OK);
    EXPECT_EQ(NumberShown(), 2);
    ASSERT_EQ(a->GotoLastPage(), S_OK);
    EXPECT_EQ(NumberShown(), 3);
    const int32_t last = Active(view_);
    // This call and the next GotoPage pass object ids, not numbers; GotoPage takes a value as an
    // id only above 1023 and when it names a page.
    ASSERT_EQ(a->GotoPage(FirstPage(doc_)), S_OK);
    EXPECT_EQ(NumberShown(), 1);
    ASSERT_EQ(a->GotoPage(last), S_OK);
    EXPECT_EQ(NumberShown(), 3);
    int32_t id = 0;
    EXPECT_EQ(a->get_ActivePageID(&id), S_OK);
    EXPECT_EQ(id, last);
}

TEST_F(PagesTest, PageNumbersPastTheOldLimitAreReached) {
    const std::string one = Tiff("one", 1);
    std::vector<std::string> argv = {"tiffcp"};
    for (int i = 0; i < 1100; ++i) argv.push_back(one);
    const std::string many = Path("many.tif");
    argv.push_back(many);
    ASSERT_EQ(dptest::RunProgram(argv), 0);
    Bind(many);
    // 1050 and 1024 lie above 1023, where an id naming a page would win over a number; they must
    // still land on the pages so numbered.
    ASSERT_EQ(Feature<IActivePage>(view_)->GotoPage(1050), S_OK);
    EXPECT_EQ(NumberShown(), 1050);
    ASSERT_EQ(Feature<IActivePage>(view_)->GotoPage(1024), S_OK);
    EXPECT_EQ(NumberShown(), 1024);
}

TEST_F(PagesTest, RefreshModeIsTheInverseOfTheIgnoreFlag) {
    Bind(Tiff("page", 1));
    auto a = Feature<IActivePage>(view_);
    ASSERT_EQ(a->put_RefreshMode(0), S_OK);
    VARIANT_BOOL mode = 1;
    ASSERT_EQ(a->get_RefreshMode(&mode), S_OK);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(ISL_GetProperty(Control(view_)->Docwin(), ISL_WINPROP_IGNORE_REFRESH), 1);
    ASSERT_EQ(a->put_RefreshMode(1), S_OK);
    ASSERT_EQ(a->get_RefreshMode(&mode), S_OK);
    EXPECT_EQ(mode, 1);
    int32_t availability = -1;
    EXPECT_EQ(a->get_RefreshAvailability(&availability), S_OK);
    // Shows only that the call wrote over the -1; which state it reports is left open.
    EXPECT_NE(availability, -1);
}

TEST_F(PagesTest, EmptySearchTextIsRefused) {
    Bind(Tiff("page", 1));
    EXPECT_EQ(Feature<IActivePage>(view_)->FindTextMatch(dptest::B("").get(), 0, 0), -4);
}

} // namespace viewtest
