// The contents interface on real documents: layer ids by number, deleting with its event
// first, and consolidating edit layers.
#include "docpane_fixture.h"

#include "vx/csl_handlers.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/obj.h"

namespace dptest {
namespace {

using Contents = DocpaneTest;

OBJ_Object* Obj(int32_t id) { return OBJ_GetObjectFromIDTrace(uint32_t(id), __FILE__, __LINE__); }
int32_t Id(OBJ_Object* o) { return int32_t(OBJ_GetObjectIDTrace(o, __FILE__, __LINE__)); }

TEST_F(Contents, LayerIdsCountFromOneWithinThePagesLayers) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("one", 1)).get()), S_OK);
    int16_t count = 0;
    ASSERT_EQ(doc->get_NumberOfLayers(0, &count), S_OK);
    ASSERT_GE(count, 1);
    int32_t first = 0, page = 0;
    doc->get_FirstPageID(&page);
    EXPECT_EQ(doc->get_layerID(0, 1, &first), S_OK);
    EXPECT_EQ(first, Id(OBJ_GetFirstChildTrace(Obj(page), __FILE__, __LINE__)));
    const struct {
        int32_t page;
        int16_t number;
        HRESULT hr;
    } cases[] = {{0, 0, -45}, {0, int16_t(count + 1), -45}, {0, -1, -45}, {page, 1, S_OK}, {first, 1, -8},
                 {0x7FFFFF00, 1, -8}};
    for (const auto& c : cases) {
        int32_t id = -1;
        EXPECT_EQ(doc->get_layerID(c.page, c.number, &id), c.hr) << c.page << " " << c.number;
    }
}

TEST_F(Contents, DeletingALayerFiresItsEventWhileTheLayerStillExists) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->OpenFile(B(Tiff("three", 3)).get()), S_OK);
    int32_t page3 = 0, layer = 0;
    ASSERT_EQ(doc->get_pageID(3, &page3), S_OK);
    ASSERT_EQ(doc->get_layerID(page3, 1, &layer), S_OK);

    static std::vector<std::string> log;
    log.clear();
    Ptr<os::activex::EventSink> sink = os::activex::MakeEventSink(IID_IDocEvents);
    sink->On(IDocEvents_Id::DeleteLayer, [&](std::vector<Variant>& a) {
        log.push_back("event " + std::to_string(a[0].lVal) + " " + std::to_string(a[1].lVal) + " " +
                      std::to_string(a[2].iVal) + " " + std::to_string(a[3].iVal));
    });
    Ptr<os::activex::IConnectionPoint> point;
    doc.As<os::activex::IConnectionPointContainer>(IID_IConnectionPointContainer)
        ->FindConnectionPoint(IID_IDocEvents, point.put());
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    iDOCPANE_EngineForTests()->DeleteObject = [](uint32_t id) -> int32_t {
        log.push_back(std::string("delete ") + (OBJ_GetObjectFromIDTrace(id, __FILE__, __LINE__) ? "live" : "gone"));
        return 0;
    };
    EXPECT_EQ(As<IDocContents>(doc)->DeleteObject(layer), S_OK);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "event " + std::to_string(page3) + " " + std::to_string(layer) + " 3 1");
    EXPECT_EQ(log[1], "delete live");
    point->Unadvise(cookie);
}

TEST_F(Contents, ConsolidatingMergesEditLayersAndRefusesRasterOnes) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->NewDocument(), S_OK);
    int32_t root = 0;
    doc->get_RootID(&root);
    OBJ_Object* page = Obj(root);
    ASSERT_TRUE(CSL_NewLayer(nullptr, page, 0));
    int16_t before = 0;
    ASSERT_EQ(doc->get_NumberOfLayers(0, &before), S_OK);
    ASSERT_EQ(before, 2);
    int32_t a = 0, b = 0;
    doc->get_layerID(0, 1, &a);
    doc->get_layerID(0, 2, &b);
    ASSERT_TRUE(ISL_GetProperty(Obj(a), DOC_PROP_EDIT_DATA) && ISL_GetProperty(Obj(b), DOC_PROP_EDIT_DATA)) << "edit layers";
    for (int32_t id : {a, b})
        ISL_SetProperty(Obj(id), DOC_PROP_PERMISSIONS, ISL_GetProperty(Obj(id), DOC_PROP_PERMISSIONS) | DOC_PERM_DELETE);

    auto ids = [](std::initializer_list<int32_t> list, VARTYPE vt = VT_I4) {
        SafeArray* arr = SafeArrayCreateVector(vt, 0, uint32_t(list.size()));
        int32_t i = 0;
        for (int32_t v : list) {
            if (vt == VT_I4) SafeArrayPutElement(arr, &i, &v);
            ++i;
        }
        return arr;
    };
    // With a raster layer among them nothing changes.
    Ptr<IQuorelDoc> raster = Make();
    ASSERT_EQ(raster->OpenFile(B(Tiff("raster", 1)).get()), S_OK);
    int32_t r = 0;
    raster->get_layerID(0, 1, &r);
    SafeArray* mixed = ids({a, r, b});
    EXPECT_EQ(doc->LayerConsolidate(mixed), -45);
    SafeArrayDestroy(mixed);
    int16_t n = 0;
    doc->get_NumberOfLayers(0, &n);
    EXPECT_EQ(n, 2);
    // Elements that are not 32-bit integers are refused.
    SafeArray* wrong = ids({0, 0}, VT_R8);
    EXPECT_EQ(doc->LayerConsolidate(wrong), S_FALSE);
    SafeArrayDestroy(wrong);
    SafeArray* empty = ids({});
    EXPECT_EQ(doc->LayerConsolidate(empty), S_OK);
    SafeArrayDestroy(empty);

    SafeArray* both = ids({a, b});
    EXPECT_EQ(doc->LayerConsolidate(both), S_OK);
    SafeArrayDestroy(both);
    doc->get_NumberOfLayers(0, &n);
    EXPECT_EQ(n, 1) << "the second merged into the first";
    int32_t left = 0;
    doc->get_layerID(0, 1, &left);
    EXPECT_EQ(left, a);
}

TEST_F(Contents, PagesAddedWithoutADocumentMakeOneAndNoEvent) {
    Ptr<IQuorelDoc> doc = Make();
    EXPECT_EQ(doc->NewPage(0, 0, VN_NEWPAGE_END, B("title").get()), S_OK);
    int32_t root = 0;
    doc->get_RootID(&root);
    EXPECT_NE(root, 0);
    int32_t availability = 0;
    Ptr<IQuorelDoc> none = Make();
    EXPECT_EQ(none->get_ImportPageDialogAvailability(&availability), S_OK);
    EXPECT_EQ(availability, quoreldoc::VN_UI_GREYED);
    int16_t pages = 0;
    EXPECT_EQ(none->get_NumberOfPages(&pages), -8);
}

} // namespace
} // namespace dptest

namespace dptest {
namespace {

TEST_F(Contents, ANewPageFiresItsEventAndTheNewRootKeepsItsOwner) {
    Ptr<IQuorelDoc> doc = Make();
    ASSERT_EQ(doc->NewDocument(), S_OK);
    int32_t first = 0;
    doc->get_RootID(&first);
    std::vector<std::pair<int32_t, int16_t>> pages;
    Ptr<os::activex::EventSink> sink = os::activex::MakeEventSink(IID_IDocEvents);
    sink->On(IDocEvents_Id::NewPage, [&](std::vector<Variant>& a) { pages.push_back({a[0].lVal, a[1].iVal}); });
    Ptr<os::activex::IConnectionPoint> point;
    doc.As<os::activex::IConnectionPointContainer>(IID_IConnectionPointContainer)
        ->FindConnectionPoint(IID_IDocEvents, point.put());
    uint32_t cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);

    HRESULT hr = doc->NewPage(0, first, VN_NEWPAGE_AFTER, B("second").get());
    ASSERT_EQ(hr, S_OK);
    int32_t newest = 0, second = 0, root = 0;
    doc->get_NewestObjectID(&newest);
    doc->get_pageID(2, &second);
    EXPECT_EQ(newest, second);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], std::make_pair(second, int16_t(2)));
    doc->get_RootID(&root);
    OBJ_Object* top = Obj(root);
    EXPECT_EQ(top, OBJ_GetRootTrace(Obj(second), __FILE__, __LINE__)) << "re-rooted";
    EXPECT_NE(ISL_GetProperty(top, DOC_PROP_OWNER), 0) << "the new root names its owner";
    // Sections fire nothing.
    EXPECT_EQ(doc->NewSection(0, second, VN_NEWPAGE_AFTER, B("part").get()), S_OK);
    EXPECT_EQ(pages.size(), 1u);
    point->Unadvise(cookie);
}

} // namespace
} // namespace dptest
