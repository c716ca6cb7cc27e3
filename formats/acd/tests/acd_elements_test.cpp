// Elements into their targets: element sets gather a complex entity into one group per
// context, tag elements keep texts searchable, hidden layers draw nothing.
#include "acd_test_env.h"
#include "driver/acd_driver.h"
#include "vx/mpl.h"

#include <cstring>

namespace {

// Puts elements into the element tree of a real layer and checks where they land, or that they are
// left out. SetUp gives the layer a map if it has none, makes it the driver's target and begins a
// drawing; the tests then work on the model context. Element sets, tag elements and page fitting
// are judged by counting the members of the root group and by reading the element that was stored.
// TearDown releases the drawing before it frees the file and header records.
class Elements : public acdtest::Engine {
protected:
    void SetUp() override {
        Engine::SetUp();
        file_->removeFrozenObjects = 1;
        AcdDriverState& s = acd::State();
        acd_ResetDriverState(&s);
        // Allocated with the driver's own allocator because TearDown hands both records to
        // acd_Free.
        s.fileInfo = static_cast<AcdFileInfo*>(acd_Calloc(1, sizeof(AcdFileInfo)));
        s.headerVars = static_cast<AcdHeaderVars*>(acd_Calloc(1, sizeof(AcdHeaderVars)));
        layer_ = NewLayer();
        ASSERT_NE(layer_, nullptr);
        if (!ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP)) {
            MPL_Map* map = MPL_AllocMap();
            MPL_SetElemMap(1200, 1200, 0, 0, map);
            ISL_SetViewProperty(nullptr, layer_, DOC_VIEW_MAP, VXLPARAM(map));
        }
        ASSERT_NE(ISL_GetViewProperty(nullptr, layer_, DOC_VIEW_MAP), 0);
        // The target has to be in place before acd_BeginDrawing; the model context the tests use
        // later draws into this same root.
        s.targetLayer = layer_;
        s.targetList = Edit(layer_)->root;
        AcdFileInfo f{};
        f.layerCount = 2;
        f.linetypeCount = 1;
        AcdHeaderVars h{};
        ASSERT_EQ(acd_BeginDrawing(&f, &h), 0);
        snprintf(plain_.record.name, sizeof plain_.record.name, "WALLS");
        plain_.attribute = 1;
        // A copy of plain_ that differs only in its layer flag, so a different result for the two
        // comes from freezing alone.
        frozen_ = plain_;
        frozen_.record.layerFlags = 1;
    }
    void TearDown() override {
        AcdDriverState& s = acd::State();
        acd_ReleaseDrawing();
        acd_Free(s.fileInfo);
        acd_Free(s.headerVars);
        acd_ResetDriverState(&s);
        Engine::TearDown();
    }
    EEL_OBJECT* Root() { return Edit(layer_)->root; }
    // Counts direct members only; a group inside the group counts as one.
    static int Members(EEL_OBJECT* group) {
        int n = 0;
        for (EEL_OBJECT* e = group->u.group.first; e; e = e->next) ++n;
        return n;
    }
    // The caller owns the line and destroys it, even after acd_PutElement has stored it.
    EEL_OBJECT* Line() {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = {0, 0};
        l->u.line.end = {4096, 4096};
        return l;
    }
    OBJ_Object* layer_ = nullptr;
    AcdLayerSlot plain_{}, frozen_{};
};

TEST_F(Elements, SetsGatherOneGroupPerContextAndDropEmptyOnes) {
    AcdDriverState& s = acd::State();
    EEL_OBJECT* root = Root();
    const int before = Members(root);
    AcdElementSet* saved = acd_BeginElementSet(&s);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->model, root);
    // While a set is open, the context's target is a new group instead of the root, so whatever is
    // put there is gathered.
    EEL_OBJECT* group = s.modelContext->targetList;
    ASSERT_NE(group, root);
    EEL_OBJECT* line = Line();
    EEL_OBJECT* put = acd_PutElement(group, line, &plain_, nullptr);
    EEL_DestroyObject(line);
    ASSERT_NE(put, nullptr);
    // Read after the line was destroyed: the stored element is a separate one, and it carries the
    // attribute of the layer slot.
    EXPECT_EQ(put->attribute, 1);
    ASSERT_EQ(acd_EndElementSet(saved, nullptr, &s), 0);
    // Ending the set does not free the saved record; the caller does that afterwards.
    acd_FreeRecordBuffer(saved);
    EXPECT_EQ(s.modelContext->targetList, root);
    // The whole set adds one member to the root, the group, and the line sits inside it.
    ASSERT_EQ(Members(root), before + 1);
    EEL_OBJECT* last = root->u.group.last;
    EXPECT_EQ(EGF_GetObjectClass(last), EEL_CLASS_GROUP);
    EXPECT_EQ(Members(last), 1);

    // A set that gathered nothing leaves no group behind.
    saved = acd_BeginElementSet(&s);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(acd_EndElementSet(saved, nullptr, &s), 0);
    acd_FreeRecordBuffer(saved);
    EXPECT_EQ(Members(root), before + 1);
}

TEST_F(Elements, TagElementsAndHiddenLayers) {
    EEL_OBJECT* root = Root();
    const int before = Members(root);
    double normal[3] = {0, 0, 1};
    ASSERT_EQ(acd_EmitTagElement(1, "NORTH", 1, 2, 0, normal, 0, &plain_), 0);
    ASSERT_EQ(Members(root), before + 1);
    EEL_OBJECT* tag = root->u.group.last;
    EXPECT_EQ(tag->type & 0xFF, 31u);
    EXPECT_EQ(tag->u.highlight.open[0], 1u);
    EXPECT_STREQ(tag->u.highlight.text, "NORTH");
    // One drawing unit becomes 4096 element units and y is turned over: 1 gives 4096 and 2 gives
    // -8192.
    EXPECT_EQ(tag->u.highlight.anchor.x, 4096);
    EXPECT_EQ(tag->u.highlight.anchor.y, -8192);
    EXPECT_EQ(tag->attribute, 1);
    // Frozen layers draw nothing while frozen objects are removed; nor do paper-space
    // entities while no layout is converted; a point that is not finite is skipped.
    EXPECT_EQ(acd_EmitTagElement(1, "X", 1, 2, 0, normal, 0, &frozen_), 0);
    EXPECT_EQ(acd_EmitTagElement(1, "X", 1, 2, 0, normal, 1, &plain_), 0);
    EXPECT_EQ(acd_EmitTagElement(1, "X", NAN, 2, 0, normal, 0, &plain_), 0);
    EXPECT_EQ(Members(root), before + 1);
    EXPECT_EQ(acd_IsLayerHidden(acd::State().modelContext, &frozen_, nullptr), 1);
    acd::State().hideFrozen = 0;
    EXPECT_EQ(acd_IsLayerHidden(acd::State().modelContext, &frozen_, nullptr), 0);
    acd::State().hideFrozen = 1;
    // A layer frozen in the context's list.
    AcdViewportBody& body = acd::State().modelContext->viewportBody;
    int16_t frozenList[1] = {1};
    // The context outlives this test body, as TearDown still releases the drawing, so the list
    // must not point at the local array.
    body.frozenLayers = static_cast<int16_t*>(acd_Alloc(1, sizeof(int16_t)));
    body.frozenLayers[0] = frozenList[0];
    body.frozenCount = 1;
    // plain_ has no frozen flag, so only the list can hide it; the 1 in the list equals
    // plain_.attribute.
    EXPECT_EQ(acd_IsLayerHidden(acd::State().modelContext, &plain_, nullptr), 1);
    // Without a map nothing is appended.
    EEL_OBJECT* line = Line();
    EXPECT_EQ(acd_AppendElement(root, line, nullptr), -1);
    // The failed append did not take the line over, so it is still destroyed here.
    EEL_DestroyObject(line);
}

TEST_F(Elements, FitModesOutsideTheRangeMoveToTheOrigin) {
    EEL_OBJECT* root = Root();
    EEL_OBJECT* line = Line();
    line->u.line.start = {8192, 4096};
    line->u.line.end = {12288, 8192};
    EEL_OBJECT* put = acd_PutElement(root, line, &plain_, nullptr);
    EEL_DestroyObject(line);
    ASSERT_NE(put, nullptr);
    EflImportInfo map{};
    map.xScale = map.yScale = 1;
    // Mode 0 has to come first: it leaves the line where it is, so mode 5 starts from the same
    // coordinates.
    for (int32_t mode : {0, 5}) {
        file_->dxfAutoScaleMode = mode;
        acd_FitDrawingToPage(layer_, &map, layer_);
        if (mode == 0) {
            EXPECT_EQ(put->u.line.start.x, 8192);
            EXPECT_EQ(map.xOffset, 0);
        } else {
            // Moved by the lower-left corner of the drawing (mode 2), then fitted.
            EXPECT_LT(std::abs(put->u.line.start.x), 4096);
            EXPECT_LT(std::abs(put->u.line.start.y), 4096);
        }
    }
}

} // namespace
