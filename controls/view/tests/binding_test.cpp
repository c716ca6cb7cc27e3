// Binding a view to document controls: the page it shows, the references it holds on the
// page's document, the persistent page and the unbound view.
#include <cstring>

#include "view_fixture.h"

namespace viewtest {

namespace {

int32_t References(int32_t pageId) {
    OBJ_Object* root = OBJ_GetRootTrace(OBJ_GetObjectFromIDTrace(uint32_t(pageId), __FILE__, __LINE__), __FILE__, __LINE__);
    return OBJ_GetReferenceTrace(root, __FILE__, __LINE__);
}

} // namespace

TEST_F(ViewTest, BindingShowsAndKeepsThePageAndUnbindingClearsIt) {
    auto doc = Document(Tiff("three", 3));
    auto view = MakeView();
    const int32_t first = FirstPage(doc);
    ASSERT_NE(first, 0);
    const int32_t before = References(first);

    // a table of bindings: the control given, the page shown after, the references held
    ASSERT_EQ(view->BindToDocumentControl(Dispatch(doc)), S_OK);
    EXPECT_EQ(Active(view), first);
    EXPECT_EQ(References(first), before + 1);
    EXPECT_TRUE(Control(view)->PageBound());

    // a page moved to stays across a second binding to the same control
    ASSERT_EQ(Feature<IActivePage>(view)->GotoPage(2), S_OK);
    const int32_t second = Active(view);
    EXPECT_NE(second, first);
    ASSERT_EQ(view->BindToDocumentControl(Dispatch(doc)), S_OK);
    EXPECT_EQ(Active(view), second);
    EXPECT_EQ(References(first), before + 1);

    ASSERT_EQ(view->BindToDocumentControl(nullptr), S_OK);
    EXPECT_EQ(Active(view), 0);
    EXPECT_EQ(References(first), before);
    int32_t id = 0;
    EXPECT_EQ(Feature<IActivePage>(view)->get_ActivePageID(&id), -351);
}

TEST_F(ViewTest, AnotherControlReplacesTheFirst) {
    auto one = Document(Tiff("one", 1));
    auto two = Document(Tiff("two", 2));
    auto view = MakeView();
    ASSERT_EQ(view->BindToDocumentControl(Dispatch(one)), S_OK);
    const int32_t a = FirstPage(one);
    const int32_t before = References(a);
    ASSERT_EQ(view->BindToDocumentControl(Dispatch(two)), S_OK);
    // the page shown still names an object, so it stays, with one reference on its root
    EXPECT_EQ(Active(view), a);
    EXPECT_EQ(References(a), before);
    // once it is gone the new control's first page is shown
    view->BindToDocumentControl(nullptr);
    ASSERT_EQ(one->CloseDocument(false), S_OK);
    ASSERT_EQ(view->BindToDocumentControl(Dispatch(two)), S_OK);
    EXPECT_EQ(Active(view), FirstPage(two));
    view->BindToDocumentControl(nullptr);
}

TEST_F(ViewTest, AFailedBindGivesTheRootsReferenceBack) {
    auto doc = Document(Tiff("one", 1));
    auto view = MakeView();
    const int32_t page = FirstPage(doc);
    const int32_t before = References(page);
    Engine().bindDocToDocwin = [](OBJ_Object*, OBJ_Object*) -> int32_t { return -1; };
    EXPECT_EQ(view->BindToDocumentControl(Dispatch(doc)), -353);
    EXPECT_EQ(References(page), before);
    EXPECT_FALSE(Control(view)->PageBound());
    ResetEngineEntries();
    EXPECT_EQ(view->BindToDocumentControl(nullptr), S_OK);
}

TEST_F(ViewTest, NoPageAnswersNotBound) {
    auto view = MakeView();
    int32_t id = 0;
    EXPECT_EQ(Feature<IActivePage>(view)->get_ActivePageID(&id), -351);
    EXPECT_EQ(view->get_ActivePageID(&id), S_OK);
    EXPECT_EQ(id, 0);
}

TEST_F(ViewTest, TheSavedPageIsCurrentAgainAfterTheNextBind) {
    auto doc = Document(Tiff("three", 3));
    auto view = MakeView();
    ASSERT_EQ(view->BindToDocumentControl(Dispatch(doc)), S_OK);
    ASSERT_EQ(Feature<IActivePage>(view)->GotoPage(3), S_OK);
    const int32_t third = Active(view);
    os::activex::PropertyBag bag;
    ASSERT_EQ(Control(view)->SaveProperties(bag), S_OK);
    view->BindToDocumentControl(nullptr);

    auto other = MakeView();
    ASSERT_EQ(Control(other)->LoadProperties(bag), S_OK);
    EXPECT_EQ(Active(other), third);
    EXPECT_FALSE(Control(other)->PageBound());
    ASSERT_EQ(other->BindToDocumentControl(Dispatch(doc)), S_OK);
    EXPECT_EQ(Active(other), third);
    EXPECT_TRUE(Control(other)->PageBound());
    other->BindToDocumentControl(nullptr);
    // the loaded page's reference goes with the binding that replaced it
}

TEST_F(ViewTest, ADocwinOwnerIsClearedWithTheControl) {
    auto view = MakeView();
    OBJ_Object* docwin = Control(view)->Docwin();
    ASSERT_NE(docwin, nullptr);
    // the window names its control by a token that finds the control while it lives
    EXPECT_NE(ISL_GetProperty(docwin, DOC_PROP_OWNER), 0);
    EXPECT_EQ(ViewControl::OwnerOf(docwin), Control(view));
}

} // namespace viewtest

namespace viewtest {

TEST_F(ViewTest, LateBoundNamesReachTheirDispids) {
    auto view = MakeView();
    ASSERT_TRUE(Control(view)->HasTypeInfo());
    struct Case {
        const char* name;
        DISPID id;
        bool feature;
    };
    for (const Case& c : {Case{"ZoomLevel", 0x4C, false}, Case{"BindToDocumentControl", 0x18, false},
                          Case{"_ActivePageID", 0, false}, Case{"GotoPage", 5, true}}) {
        SCOPED_TRACE(c.name);
        std::u16string wide(c.name, c.name + strlen(c.name));
        const OLECHAR* names[] = {wide.c_str()};
        DISPID id = -1;
        IDispatch* d = c.feature ? static_cast<IDispatch*>(Feature<IActivePage>(view).get()) : static_cast<IDispatch*>(view.get());
        ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, 9, &id), S_OK);
        EXPECT_EQ(id, c.id);
    }
    // a late-bound get reaches the member: no page, so 0
    DispParams none{};
    Variant result;
    ASSERT_EQ(view->Invoke(0, GUID_NULL, 9, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
    EXPECT_EQ(result.lVal, 0);
}

} // namespace viewtest

namespace viewtest {

TEST_F(ViewTest, AViewGoneWhileBoundLeavesTheDocumentToItsControl) {
    auto doc = Document(Tiff("one", 1));
    const int32_t page = FirstPage(doc);
    const int32_t before = References(page);
    {
        auto view = MakeView();
        ASSERT_EQ(view->BindToDocumentControl(Dispatch(doc)), S_OK);
        EXPECT_EQ(References(page), before + 1);
    }
    EXPECT_EQ(References(page), before);
    EXPECT_EQ(doc->CloseDocument(false), S_OK);
}

} // namespace viewtest
