// Edit layer data: creation on a layer, the format it gives a new layer, failure before
// attachment, release with the layer, defaults and the temporary style lists.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "vx/eel.h"

namespace {

// Each test builds a layer or loose edit data, checks what EEL_CreateEdtDesc or a helper left in
// it, and destroys it again. The leak tests read blocksInUse before they build and compare once
// all is released, so anything loaded lazily in between would look like a leak. SetUp therefore
// runs one create and destroy cycle first. Layer fields are read and written by number: 115 holds
// the edit data, 132 and 133 the format words. The data leads to a root group, on which elements
// hang.
class EdtDescTest : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        // Settings and layer services keep what they load on first use: load it before
        // counting blocks.
        OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        EEL_CreateEdtDesc(layer, 0, VX_HERE);
        destroy(layer);
    }
};

TEST_F(EdtDescTest, CreatesAttachesAndReleases) {
    int32_t before = blocksInUse();
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_NE(layer, nullptr);
    // 0x10101 and 0x1234 are values that creation replaces in 132 and 133. The 0x0304 used in
    // KnownFormatsStayAndNoLayerIsFine is kept in both.
    ASSERT_EQ(set(layer, 132, 0x10101), 0);
    ASSERT_EQ(set(layer, 133, 0x1234), 0);
    OBJ_Object* data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(getp<OBJ_Object>(layer, 115), data);
    EXPECT_EQ(OBJ_GetTypeTrace(data, VX_HERE), 460);
    EXPECT_EQ(get(layer, 132), 0x20010000);
    EXPECT_EQ(get(layer, 133), 0x08050000);
    EEL_EDTDESC* d = EEL_GetEdtDesc(data);
    ASSERT_NE(d, nullptr);
    uint32_t gf = d->root->u.group.groupFlags;
    EXPECT_EQ(EEL_GROUP_UNB(gf), 1u);
    EXPECT_EQ(EEL_GROUP_MOV(gf), 1u);
    EXPECT_EQ(EEL_GROUP_SCL(gf), 1u);
    EXPECT_EQ(EEL_GROUP_MSTR(gf), 1u);
    EXPECT_EQ(EEL_GROUP_HOT(gf), 0u);
    EXPECT_EQ(EEL_GROUP_MSK(gf), 0u);
    // EEL_MER_EMPTY in x1 marks a rectangle that encloses nothing yet, which fits a root without
    // members.
    EXPECT_EQ(d->root->u.group.mer.x1, EEL_MER_EMPTY);
    EXPECT_EQ(d->root->u.group.first, nullptr);
    EXPECT_EQ(d->undoOn, 1u);
    EXPECT_EQ(d->undoList, nullptr);
    EXPECT_EQ(d->redoList, nullptr);
    // The data keeps its own copy of the format word that the layer now holds in 132.
    EXPECT_EQ(d->formatId, 0x20010000u);
    // Elements hung on the root go with the layer.
    EEL_OBJECT* g = EEL_AllocObject(1);
    // The text sits one level below the root, so the release has to go down into groups to get the
    // block count right.
    EEL_AppendObject(g, EEL_AllocObject(10));
    EEL_AppendObject(d->root, g);
    EEL_AppendObject(d->root, EEL_AllocObject(5));
    // Slot 0 stays null from the zeroed allocation and slot 1 gets an object. Release must
    // therefore cope with a gap, and must free both the object and the array.
    d->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(2, sizeof(OBJ_Object*), VX_HERE));
    d->cadLayerCount = 2;
    d->cadLayers[1] = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED, 8, nullptr,
                                            VX_HERE);
    EXPECT_EQ(destroy(layer), 0);
    EXPECT_EQ(blocksInUse(), before);
}

TEST_F(EdtDescTest, KnownFormatsStayAndNoLayerIsFine) {
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_EQ(set(layer, 132, 0x0304), 0);
    ASSERT_EQ(set(layer, 133, 0x0304), 0);
    ASSERT_NE(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
    EXPECT_EQ(get(layer, 132), 0x0304);
    EXPECT_EQ(get(layer, 133), 0x0304);
    destroy(layer);
    // Without a layer there is nothing to release the data along with, so the test destroys it
    // itself.
    OBJ_Object* loose = EEL_CreateEdtDesc(nullptr, 0, VX_HERE);
    ASSERT_NE(loose, nullptr);
    EXPECT_NE(EEL_GetEdtDesc(loose)->root, nullptr);
    destroy(loose);
}

TEST_F(EdtDescTest, FailureAtTheRootLeavesTheLayerAlone) {
    int32_t before = blocksInUse();
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    ASSERT_EQ(set(layer, 132, 0x10101), 0);
    // Counted after the set, so that whatever the layer stores for field 132 belongs to the
    // baseline.
    int32_t withLayer = blocksInUse();
    EEL_FailAllocationsAfterForTests(0);
    EXPECT_EQ(EEL_CreateEdtDesc(layer, 0, VX_HERE), nullptr);
    // Lifted at once, before the checks and the destroy, so that the forced failure reaches
    // nothing but the one create call.
    EEL_FailAllocationsAfterForTests(-1);
    EXPECT_EQ(get(layer, 115), 0);
    // The old format word is still there: creation must not touch the layer's format before the
    // root exists.
    EXPECT_EQ(get(layer, 132), 0x10101);
    EXPECT_EQ(blocksInUse(), withLayer);
    destroy(layer);
    EXPECT_EQ(blocksInUse(), before);
}

TEST_F(EdtDescTest, NewVectorLayersGetTheirDataHere) {
    // Installed before the count, so that blocks the hooks may take are not charged to the layer.
    EEL_InstallCoreHooksForTests();
    int32_t before = blocksInUse();
    OBJ_Object* layer = DOC_CreateNewLayer(2, 0);
    ASSERT_NE(layer, nullptr);
    EEL_EDTDESC* d = EEL_GetEdtDesc(getp<OBJ_Object>(layer, 115));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->root, nullptr);
    destroy(layer);
    EXPECT_EQ(blocksInUse(), before);
}

TEST_F(EdtDescTest, DefaultsFitTheLayerKind) {
    auto* tool = static_cast<CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
    ASSERT_NE(tool, nullptr);
    // These writes go into the shared defaults, and EEL_LoadDefaults below has to copy them into
    // d.
    tool->line.colour = 0;
    tool->box.fill = 0x5;
    tool->arrowStyle = 0x6000 | 0x3;
    CFG_ToolSettings d{};
    ASSERT_EQ(EEL_LoadDefaults(nullptr, &d, 0), 0);   // kind 8: kept
    EXPECT_EQ(d.line.colour, 0u);
    EXPECT_EQ(d.box.fill, 0x5u);
    EEL_AdjustDefaultsForKind(&d, 7);
    EXPECT_EQ(d.line.colour, 0xFFFFFFu);
    EXPECT_EQ(d.box.fill, 0u);
    // 0x6003 went in and 0x3 is left: the adjustment for kind 7 clears the 0x6000 bits and keeps
    // the low ones.
    EXPECT_EQ(d.arrowStyle, 0x3u);
    EXPECT_EQ(d.pasteOperation & 7, 1u);
}

TEST_F(EdtDescTest, TemporaryStyleLists) {
    auto* sys = static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    ASSERT_NE(sys, nullptr);
    int32_t before = blocksInUse();
    for (int32_t embedded : {0, 1}) {
        // Set before the list is made, because creation reads the setting to decide on slot 8.
        sys->saveEmbeddedFonts = embedded;
        EEL_TEMPSTYLES* l = EEL_CreateTempStyleList();
        ASSERT_NE(l, nullptr);
        // Slot 8 exists just when embedded fonts are saved; the other nine are there in both
        // rounds.
        for (int i = 0; i < 10; i++)
            EXPECT_EQ(l->lists[i] != nullptr, i != 8 || embedded) << i;
        EXPECT_EQ(l->last, 0u);
        EXPECT_EQ(EEL_DestroyTempStyleList(l), 0);
    }
    EXPECT_EQ(EEL_DestroyTempStyleList(nullptr), 0);
    EXPECT_EQ(blocksInUse(), before);
}

} // namespace

namespace {

TEST_F(EdtDescTest, LayerWalksAndSelections) {
    OBJ_Object* layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    OBJ_Object* data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
    EEL_OBJECT* root = EEL_GetEdtDesc(data)->root;
    EEL_OBJECT* lines[3];
    for (int i = 0; i < 3; i++) {
        lines[i] = EEL_AllocObject(5);
        lines[i]->u.line.start = {i * 10, i * 10};
        lines[i]->u.line.end = {i * 10 + 5, i * 10 + 5};
        EXPECT_EQ(EEL_StoreObject(root, lines[i], nullptr), 0);
    }
    // No calculation is called here: storing the three lines, 0 to 5, 10 to 15 and 20 to 25, has
    // already widened the root to 0 to 25.
    EXPECT_EQ(root->u.group.mer.x1, 0);
    EXPECT_EQ(root->u.group.mer.x2, 25);
    EEL_MER m;
    EXPECT_EQ(EEL_GetSelectedObjectsMer(layer, &m), &m);
    EXPECT_EQ(m.x1, EEL_MER_EMPTY);   // nothing selected
    lines[1]->flags |= EEL_FLAGS_SEL;
    EEL_GetSelectedObjectsMer(layer, &m);
    EXPECT_EQ(m.x1, 10);
    EXPECT_EQ(m.x2, 15);

    OBJ_Object* view = DOC_NewView(nullptr, layer);
    ASSERT_NE(view, nullptr);
    int calls = 0;
    // The lambda captures nothing, so that it can pass as a plain function pointer; the counter's
    // address travels in the user parameter.
    EEL_EnumerateFromReference(view, lines[0], EEL_FILTER_LIVE,
                               [](void*, EEL_OBJECT*, VXLPARAM u, EEL_ENUMCTX*) -> int32_t {
                                   ++*reinterpret_cast<int*>(u);
                                   return 0;
                               },
                               VXLPARAM(&calls));
    EXPECT_EQ(calls, 3);   // the two after the reference and the closing call
    destroy(layer);
    OBJ_Object* bare = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
    // A layer without edit data gives null, whereas an empty selection gives the caller's pointer
    // with an empty rectangle in it.
    EXPECT_EQ(EEL_GetSelectedObjectsMer(bare, &m), nullptr);
    destroy(bare);
}

} // namespace
