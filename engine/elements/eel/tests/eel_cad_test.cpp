// Selection by frame, element and layer, CAD layer records, colours and the pen census.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "vx/eel.h"

namespace {

// Checks how selection spreads through groups, how CAD layer records take their properties, and
// how colours, pens, hit tests and text changes reach elements. The fixture gives each test a
// fresh layer with an empty element list; tests append elements to its root and then call with the
// layer or the element. Coordinates are multiples of W, so that a frame one unit too small differs
// from a fitting one by far less than the elements' own size.
constexpr int32_t W = 4096;

// The layer belongs to no document, so the fixture destroys it itself.
class Selection : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        d = EEL_GetEdtDesc(EEL_CreateEdtDesc(layer, 0, VX_HERE));
        ASSERT_NE(d, nullptr);
    }
    void TearDown() override {
        destroy(layer);
        DocTest::TearDown();
    }
    // Runs from y 0 to 10 * W. The caller must append it to a parent, as it is not in the list
    // yet.
    EEL_OBJECT* line(int32_t x1, int32_t x2) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = {x1, 0};
        l->u.line.end = {x2, 10 * W};
        return l;
    }
    OBJ_Object* layer = nullptr;
    EEL_EDTDESC* d = nullptr;
};

TEST_F(Selection, FramesSelectWhatLiesWhollyInside) {
    EEL_OBJECT* a = line(0, 100 * W);
    EEL_AppendObject(d->root, a);
    EEL_MER m;
    ASSERT_EQ(EEL_GetObjectMer(a, &m, nullptr), 0);
    // Each frame falls short of the line's bounds by one unit on a different side, and none may
    // select it.
    EEL_MER smaller[] = {{m.x1 + 1, m.x2, m.y1, m.y2}, {m.x1, m.x2 - 1, m.y1, m.y2},
                         {m.x1, m.x2, m.y1 + 1, m.y2}, {m.x1, m.x2, m.y1, m.y2 - 1}};
    for (const EEL_MER& f : smaller) {
        EEL_SelectByFrame(layer, &f);
        EXPECT_EQ(EEL_FLAG_SEL(a->flags), 0u);
    }
    // A frame equal to the bounds does select, so the edges count as inside.
    EEL_SelectByFrame(layer, &m);
    EXPECT_EQ(EEL_FLAG_SEL(a->flags), 1u);
    EEL_DeselectByFrame(layer, &m);
    EXPECT_EQ(EEL_FLAG_SEL(a->flags), 0u);

    // A group sticking out stays unselected; its members inside are selected.
    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_SetGroupFlags(g, EEL_GSET_UNB);
    EEL_OBJECT* in = line(0, 50 * W);
    // Reaches 500 * W, past the frame's right edge at 200 * W, and takes the group's bounds with
    // it.
    EEL_OBJECT* out = line(0, 500 * W);
    EEL_AppendObject(g, in);
    EEL_AppendObject(g, out);
    EEL_StoreObject(d->root, g, nullptr);
    // The bounds are worked out after both members are in, since the frame test on the group
    // depends on them.
    EEL_CalcGroupMer(nullptr, g);
    EEL_MER frame{-W, 200 * W, -W, 20 * W};
    EEL_SelectByFrame(layer, &frame);
    EXPECT_EQ(EEL_FLAG_SEL(g->flags), 0u);
    EXPECT_EQ(EEL_FLAG_SEL(in->flags), 1u);
    EXPECT_EQ(EEL_FLAG_SEL(out->flags), 0u);
    EXPECT_EQ(EEL_FLAG_SEL(a->flags), 1u);

    // Select all leaves both undo lists empty; deleted elements are left alone.
    EEL_OBJECT* gone = line(0, W);
    EEL_AppendObject(d->root, gone);
    EEL_DeleteObject(gone);
    // Two items are added and one is undone, so that both lists have been used before the
    // selection has to empty them.
    EEL_AddUndoItem(layer, EEL_UNDO_MODIFY, a, nullptr);
    EEL_AddUndoItem(layer, EEL_UNDO_ADD, a, nullptr);
    EEL_UndoLastAction(layer, nullptr);
    EEL_SelectAll(layer);
    EXPECT_EQ(d->undoList, nullptr);
    EXPECT_EQ(d->redoList, nullptr);
    EXPECT_EQ(EEL_FLAG_SEL(g->flags), 1u);
    EXPECT_EQ(EEL_FLAG_SEL(out->flags), 1u);
    EXPECT_EQ(EEL_FLAG_SEL(gone->flags), 0u);
    // Deselecting a group reaches its members, and works without a layer.
    EEL_DeselectObject(nullptr, g);
    EXPECT_EQ(EEL_FLAG_SEL(g->flags), 0u);
    EXPECT_EQ(EEL_FLAG_SEL(in->flags), 0u);
    EEL_SelectObject(layer, g);
    EXPECT_EQ(EEL_FLAG_SEL(out->flags), 1u);
}

TEST_F(Selection, CadLayersColoursAndPens) {
    // Slots 0 and 1 stay null; the list of CAD layers must skip them and hold one entry.
    d->cadLayers = static_cast<OBJ_Object**>(RMM_CallocName(3, sizeof(OBJ_Object*), VX_HERE));
    d->cadLayerCount = 3;
    d->cadLayers[2] = OBJ_CreateObjectTrace(OBJ_TYPE_CADLAYER, OBJ_CREATE_COUNTED,
                                            sizeof(EEL_CADLAYER), nullptr, VX_HERE);
    OBJ_Object* cad = d->cadLayers[2];
    EXPECT_EQ(EEL_SetCadLayerProp(cad, 100, VXLPARAM("walls")), 0);
    auto* rec = static_cast<EEL_CADLAYER*>(OBJ_PrivateDataTrace(cad, VX_HERE));
    EXPECT_STREQ(rec->name, "walls");
    // The bytes behind the five letters must be zero up to the end of the field.
    for (size_t i = 5; i < sizeof rec->name; i++) ASSERT_EQ(rec->name[i], 0);
    // 120 characters are cut to 79, leaving room for the terminating zero.
    std::string longName(120, 'n');
    EXPECT_EQ(EEL_SetCadLayerProp(cad, 100, VXLPARAM(longName.c_str())), 0);
    EXPECT_EQ(strlen(rec->name), 79u);
    EXPECT_EQ(EEL_SetCadLayerProp(cad, 8, 0x123), 0);
    EXPECT_EQ(EEL_GetCadLayerProp(cad, 8), 0x123);
    // Property 9 is refused with -1 on setting and reads as 0, unlike 8, which returns what was
    // stored.
    EXPECT_EQ(EEL_SetCadLayerProp(cad, 9, 1), -1);
    EXPECT_EQ(EEL_GetCadLayerProp(cad, 9), 0);
    OBJ_Object* list = EEL_GetCadLayers(layer);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 1);
    OBJ_DestroyObjectTrace(list, VX_HERE);

    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_SetGroupFlags(g, EEL_GSET_UNB);
    EEL_OBJECT* box = EEL_AllocObject(3);
    EEL_OBJECT* t = EEL_AllocObject(10);
    EEL_OBJECT* p = EEL_AllocObject(12);
    // The paste has a colour of its own, which colouring the group must leave at 7.
    p->u.paste.colour = 7;
    for (EEL_OBJECT* e : {box, t, p}) EEL_AppendObject(g, e);
    EEL_AppendObject(d->root, g);
    EEL_SetObjectColour(layer, g, 0x00FF00);
    EXPECT_EQ(box->u.polygon.area.lineColour, 0x00FF00u);
    EXPECT_EQ(box->u.polygon.area.fillColour, 0x00FF00u);
    EXPECT_EQ(t->u.text.parms.colour, 0x00FF00u);
    EXPECT_EQ(p->u.paste.colour, 7u);

    uint32_t pens[256] = {};
    // Both numbers lie beyond the 256 counters and must be left out, not written past the array.
    t->u.text.parms.penNumber = 300;
    box->u.polygon.penNumber = 0xFFFF;
    EXPECT_EQ(EEL_EnumeratePens(layer, pens), 0);
    for (uint32_t c : pens) ASSERT_EQ(c, 0u);
    box->u.polygon.penNumber = 4;
    t->u.text.parms.penNumber = 4;
    EXPECT_EQ(EEL_EnumeratePens(layer, pens), 0);
    // The box and the text share pen 4 inside a group, so members are counted one by one.
    EXPECT_EQ(pens[4], 2u);
    EXPECT_EQ(EEL_EnumeratePens(nullptr, pens), -1);
}

TEST_F(Selection, HitTestsTextAndAnnotationViews) {
    EEL_OBJECT* a = line(0, 100 * W);
    EEL_AppendObject(d->root, a);
    // The line runs from (0, 0) to (100 * W, 10 * W), so its middle is exactly (50 * W, 5 * W).
    EEL_POINT on{50 * W, 5 * W}, off{500 * W, 5 * W};
    EXPECT_EQ(EEL_PtOnObject(a, &on, nullptr), 1);
    EXPECT_EQ(EEL_PtOnObject(a, &off, nullptr), 0);
    EEL_OBJECT* lone = EEL_AllocObject(96);
    EXPECT_EQ(EEL_PtOnObject(lone, &on, nullptr), 0);   // a hotspot outside any group
    EEL_DestroyObject(lone);
    EEL_MER box{-W, 200 * W, -W, 20 * W};
    EXPECT_EQ(EEL_ObjectInRect(a, &box, nullptr), 1);

    EEL_OBJECT* t = EEL_AllocObject(10);
    EEL_AppendObject(d->root, t);
    EXPECT_EQ(EEL_SetText(layer, t, "replaced"), 0);
    EXPECT_STREQ(t->u.text.text, "replaced");
    // Replacing a text marks the edit descriptor as well as the element; a line, which has no
    // text, is refused.
    EXPECT_EQ(d->textReplaced, 1u);
    EXPECT_EQ(EEL_FLAG_STA(t->flags), 2u);
    EXPECT_EQ(EEL_SetText(layer, a, "x"), -1);

    EEL_OBJECT* n = EEL_AllocObject(11);
    EEL_AppendObject(d->root, n);
    // The answer tells whether anything changed: 1 when the state goes to 2, held in bits 17 and
    // 18 of the text flags, and 0 when it is 2 already.
    EXPECT_EQ(EEL_OverrideAnnotationStates(layer, 2), 1);
    EXPECT_EQ((n->u.annotation.parms.textFlags >> 17) & 3u, 2u);
    EXPECT_EQ(EEL_OverrideAnnotationStates(layer, 2), 0);
}

} // namespace
