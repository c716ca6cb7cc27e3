// The view list as a table of registrations, the refresh of registered views after an open,
// and the event exports: they find a live owner through its token and nothing else.
#include "docpane_fixture.h"

#include "os/window.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"

namespace dptest {
namespace {

namespace w = os::window;

// Paint counts live in g_paints, keyed by window and shared between tests, so SetUp empties them.
// A test makes its views, registers them, calls Settle to bring the counts to zero, and then
// checks what a single action adds.
class ViewList : public DocpaneTest {
protected:
    void SetUp() override {
        DocpaneTest::SetUp();
        g_paints.clear();
    }
    Ptr<IUnknown> View() { return MakeView(); }
    static void Settle(const std::vector<Ptr<IUnknown>>& views) {
        for (const auto& v : views) {
            // The paint still pending from the window's creation is forced out first and the count
            // zeroed after it; the other way round, that paint would be counted as a refresh.
            w::UpdateWindow(WindowOf(v));
            g_paints[WindowOf(v)] = 0;
        }
    }
};

TEST_F(ViewList, PairsAreHeldOnceAndAViewGoesFromEveryKey) {
    Ptr<IUnknown> a = View(), b = View();
    // The list treats a key as a bare address, so two local integers serve as well as controls
    // would.
    int k1 = 0, k2 = 0;
    struct Case {
        void* key;
        IUnknown* view;
    };
    // A last argument of 1 registers the pair and returns its node; 0 with a null key removes the
    // view.
    void* first = iDOCPANE_UpdateViewList(&k1, a.get(), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(iDOCPANE_UpdateViewList(&k1, a.get(), 1), first) << "the same pair is one node";
    // Each case differs from the first pair in one half only, the key or the view, so a lookup
    // that compares just one of them fails.
    const Case distinct[] = {{&k2, a.get()}, {&k1, b.get()}};
    for (const auto& c : distinct) EXPECT_NE(iDOCPANE_UpdateViewList(c.key, c.view, 1), first);
    // Removing a view takes it from every key and leaves the others.
    EXPECT_EQ(iDOCPANE_UpdateViewList(nullptr, a.get(), 0), nullptr);
    void* again = iDOCPANE_UpdateViewList(&k1, b.get(), 1);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(iDOCPANE_UpdateViewList(&k1, b.get(), 1), again) << "b's pair stayed";
    // Removal returns null whether or not the view was found, so what stayed has to be checked by
    // registering a pair again.
    EXPECT_EQ(iDOCPANE_UpdateViewList(nullptr, a.get(), 0), nullptr) << "a view not in the list changes nothing";
    // k1 and k2 end with this test, so no pair that names them may stay in the list.
    EXPECT_EQ(iDOCPANE_UpdateViewList(nullptr, b.get(), 0), nullptr);
}

TEST_F(ViewList, OpeningRefreshesTheControlsViewsAndInvalidatesEveryView) {
    Ptr<IQuorelDoc> doc = Make(), other = Make();
    Ptr<IUnknown> mine = View(), byInterface = View(), foreign = View();
    // One view under the control's default interface, one under its contents interface, one
    // under another control.
    iDOCPANE_UpdateViewList(doc.get(), mine.get(), 1);
    // The contents interface may have another address than the default one although the object is
    // the same, so an open that compares only one pointer would miss this view.
    iDOCPANE_UpdateViewList(As<IDocContents>(doc).get(), byInterface.get(), 1);
    iDOCPANE_UpdateViewList(other.get(), foreign.get(), 1);
    Settle({mine, byInterface, foreign});

    ASSERT_EQ(doc->OpenFile(B(Tiff("views", 1)).get()), S_OK);
    // No messages are pumped between the open and this check, so the one paint must have happened
    // inside OpenFile.
    for (const auto& v : {mine, byInterface}) EXPECT_EQ(g_paints[WindowOf(v)], 1) << "refreshed at once";
    EXPECT_EQ(g_paints[WindowOf(foreign)], 0);
    // The two views painted a moment ago are invalid too, so the invalidation has to outlast their
    // refresh.
    for (const auto& v : {mine, byInterface, foreign}) EXPECT_TRUE(w::IsInvalid(WindowOf(v)));

    // The list outlives the test, so the entries are taken out while the views and controls still
    // exist.
    for (const auto& v : {mine, byInterface, foreign}) iDOCPANE_UpdateViewList(nullptr, v.get(), 0);
}

TEST_F(ViewList, EngineNotificationsReachTheOwnerAndNothingAfterItIsGone) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->NewDocument(), S_OK);
    int32_t root = 0, layer = 0;
    doc->get_RootID(&root);
    // The control counts layers from 1 and the engine from 0: the layer asked for here as 1 comes
    // back as 0 in the fourth argument of DeleteLayer.
    doc->get_layerID(0, 1, &layer);
    OBJ_Object* page = OBJ_GetObjectFromIDTrace(uint32_t(root), __FILE__, __LINE__);
    OBJ_Object* l = OBJ_GetObjectFromIDTrace(uint32_t(layer), __FILE__, __LINE__);

    Ptr<os::activex::EventSink> sink = os::activex::MakeEventSink(IID_IDocEvents);
    std::vector<std::string> got;
    sink->On(IDocEvents_Id::NewPage, [&](std::vector<Variant>& a) {
        got.push_back("NewPage " + std::to_string(a[0].lVal) + " " + std::to_string(a[1].iVal));
    });
    sink->On(IDocEvents_Id::DeleteLayer, [&](std::vector<Variant>& a) {
        got.push_back("DeleteLayer " + std::to_string(a[1].lVal) + " " + std::to_string(a[3].iVal));
    });
    Ptr<os::activex::IConnectionPointContainer> cpc =
        doc.As<os::activex::IConnectionPointContainer>(IID_IConnectionPointContainer);
    Ptr<os::activex::IConnectionPoint> point;
    ASSERT_EQ(cpc->FindConnectionPoint(IID_IDocEvents, point.put()), S_OK);
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);

    // Only engine objects are passed. The export finds the control through the owner property on
    // the page, and the sink hears of it through the connection made above.
    iDOCPANE_FireNewPage(VXLPARAM(page));
    iDOCPANE_FireDeleteLayer(VXLPARAM(page), VXLPARAM(l));
    // A hotspot point that no window maps fires nothing.
    sink->On(IDocEvents_Id::HotspotPlaced, [&](std::vector<Variant>&) { got.push_back("HotspotPlaced"); });
    const MPL_Point at{10, 20};
    iDOCPANE_FireHotspotPlaced(0, VXLPARAM(l), VXLPARAM(&at), VXLPARAM("id"), VXLPARAM("data"));
    // The count is asserted first because the next lines index the vector; a third entry would
    // mean the hotspot had fired.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "NewPage " + std::to_string(root) + " 1");
    EXPECT_EQ(got[1], "DeleteLayer " + std::to_string(layer) + " 0") << "the engine counts layers from 0";

    // The page outlives the control; its owner property still names the control's token.
    const VXLPARAM token = ISL_GetProperty(page, DOC_PROP_OWNER);
    // This extra reference keeps the page alive when the control lets go of its document, and the
    // destroy call at the end gives it back.
    OBJ_AddReferenceTrace(page, __FILE__, __LINE__);
    // The connection and both helper interfaces go before the control, so that doc holds the last
    // reference and its reset really ends the control.
    point->Unadvise(cookie);
    point.reset();
    cpc.reset();
    doc.reset();
    // The token is written back in case the closing cleared it, so the exports meet a token whose
    // control is gone and not just an empty property.
    ISL_SetProperty(page, DOC_PROP_OWNER, token);
    got.clear();
    iDOCPANE_FireNewPage(VXLPARAM(page));
    iDOCPANE_FireDeleteLayer(VXLPARAM(page), VXLPARAM(l));
    EXPECT_TRUE(got.empty());
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
}

} // namespace
} // namespace dptest
