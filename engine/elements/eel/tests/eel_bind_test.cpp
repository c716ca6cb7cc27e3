// Attribute records of the selection and binding the selection into groups.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "vx/eel.h"
#include "vx/style.h"

#include <cstring>
#include <string>

namespace {

// Exercises the calls that read the common attributes of a selection, write them back, and bind or
// unbind selected elements. The fixture builds a document, a page and a layer with an element
// list, and a view on that layer, through which the selection calls go. Tests append elements
// straight to the list's root, set the selection flag by hand and then look at the elements and
// the list order. The layer and page are inserted under the document, so destroying the document
// is the teardown's one explicit release.
class Records : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        doc = DOC_CreateNewDocument("selection");
        ASSERT_NE(doc, nullptr);
        page = DOC_CreateNewPage();
        ASSERT_EQ(insert(doc, doc, page), 0);
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        ASSERT_EQ(insert(page, page, layer), 0);
        data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
        ASSERT_NE(data, nullptr);
        d = EEL_GetEdtDesc(data);
        view = DOC_NewView(nullptr, layer);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        destroy(doc);
        DocTest::TearDown();
    }
    // The element is selected by its flag alone, without a selection call, and goes to the root
    // unless another parent is given.
    EEL_OBJECT* add(OBJTYPE type, bool selected = true, EEL_OBJECT* to = nullptr) {
        EEL_OBJECT* e = EEL_AllocObject(type);
        if (selected) e->flags |= EEL_FLAGS_SEL;
        EEL_AppendObject(to ? to : d->root, e);
        return e;
    }
    // Spans x to x + 50 and 0 to 40 in y, numbers that the group's bounds are checked against
    // later.
    EEL_OBJECT* line(int32_t x, uint32_t colour, bool selected = true) {
        EEL_OBJECT* l = add(5, selected);
        l->u.line.start = {x, 0};
        l->u.line.end = {x + 50, 40};
        l->u.line.line.colour = colour;
        return l;
    }
    // The document's list number 4, where path elements look up their styleNumber; null when the
    // document has no style record.
    STYLE_List* paths() {
        auto* set = reinterpret_cast<DOC_StyleRecord*>(ISL_GetProperty(doc, DOC_PROP_STYLES));
        return set ? set->lists[4] : nullptr;
    }

    OBJ_Object* doc = nullptr;
    OBJ_Object* page = nullptr;
    OBJ_Object* layer = nullptr;
    OBJ_Object* data = nullptr;
    OBJ_Object* view = nullptr;
    EEL_EDTDESC* d = nullptr;
};

TEST_F(Records, GatheringMarksDifferencesAndApplyingKeepsThem) {
    EEL_PARMS empty, r;
    EEL_InitParms(&empty);
    EXPECT_EQ(EEL_GetSelectedObjectsParms(view, &r), 0);
    EXPECT_EQ(memcmp(&r, &empty, sizeof r), 0);   // nothing selected: the template
    EXPECT_EQ(empty.line.colour, 0x8100000u);
    EXPECT_STREQ(empty.text.fontName, "egf_unassigned");

    // The two lines differ in colour and agree in width, so one field must come back marked and
    // the other with its value.
    EEL_OBJECT* red = line(0, 0x0000FF);
    EEL_OBJECT* green = line(100, 0x00FF00);
    red->u.line.line.width = green->u.line.line.width = {1, 0, 2.5};
    EEL_OBJECT* arcs[2] = {add(4), add(4)};
    for (EEL_OBJECT* a : arcs) a->u.arc.arcFlags = 0;
    EEL_OBJECT* unselected = line(300, 0x123456, false);
    EEL_GetSelectedObjectsParms(view, &r);
    // 0x8000000 stands for differing values, against 0x8100000 for a field that no selected
    // element supplied, as the circle's below.
    EXPECT_EQ(r.line.colour, 0x8000000u);
    EXPECT_EQ(r.line.width.unit, 1u);
    EXPECT_DOUBLE_EQ(r.line.width.value, 2.5);
    EXPECT_EQ(r.arcFlags & 3, 2u);   // both 0 against the template's 1
    EXPECT_EQ(r.circle.area.lineColour, 0x8100000u);
    // Writing the gathered record back unchanged must not flatten the differences: the marked
    // colour is skipped and both lines keep their own.
    ASSERT_EQ(EEL_SetSelectedObjectsParms(view, &r), 0);
    EXPECT_EQ(red->u.line.line.colour, 0x0000FFu);
    EXPECT_EQ(green->u.line.line.colour, 0x00FF00u);
    EXPECT_EQ(arcs[0]->u.arc.arcFlags & 3, 0u);
    EXPECT_EQ(EEL_FLAG_STA(red->flags), 2u);

    // A real colour in place of the mark now reaches both selected lines, but not the unselected
    // one.
    r.line.colour = 0x00FFFF;
    EEL_SetSelectedObjectsParms(view, &r);
    EXPECT_EQ(red->u.line.line.colour, 0x00FFFFu);
    EXPECT_EQ(green->u.line.line.colour, 0x00FFFFu);
    EXPECT_EQ(unselected->u.line.line.colour, 0x123456u);
}

TEST_F(Records, TextsKeepTheirAspectAndNamesFold) {
    EEL_OBJECT* a = add(10);
    EEL_OBJECT* b = add(10);
    strcpy(a->u.text.parms.fontName, "Arial");
    strcpy(b->u.text.parms.fontName, "Courier New");
    // Equal heights but different widths: 4 against a height of 10 for one, and 0 for the other.
    a->u.text.parms.height = b->u.text.parms.height = {1, 0, 10.0};
    a->u.text.parms.width = {1, 0, 4.0};
    b->u.text.parms.width = {1, 0, 0.0};
    EEL_PARMS r;
    EEL_GetSelectedObjectsParms(view, &r);
    EXPECT_STREQ(r.text.fontName, "egf_multiple");
    strcpy(r.text.fontName, "Arial");
    // Doubling the height from 10 to 20 scales the width of 4 to 8, while a width of 0 has nothing
    // to scale.
    r.text.height.value = 20.0;
    EEL_SetSelectedObjectsParms(view, &r);
    EXPECT_STREQ(b->u.text.parms.fontName, "Arial");
    EXPECT_DOUBLE_EQ(a->u.text.parms.height.value, 20.0);
    EXPECT_DOUBLE_EQ(a->u.text.parms.width.value, 8.0);
    EXPECT_DOUBLE_EQ(b->u.text.parms.width.value, 0.0);   // natural width stays natural
}

TEST_F(Records, PathsSharingAStyleEndInTwoEqualEntries) {
    STYLE_List* list = paths();
    ASSERT_NE(list, nullptr);
    // The entry is longer than the area record; its remaining bytes stay zero.
    unsigned char entry[64] = {};
    EEL_AreaParms area{{1, 0, 1.0}, 0x111, 0x222, 0, 0};
    memcpy(entry, &area, sizeof area);
    int32_t n = STYLE_Append(list, 64, entry);
    ASSERT_GT(n, 0);
    // Two paths will name the entry, so its count has to be 2 before they are changed.
    STYLE_IncrementRefCount(list, n);
    ASSERT_EQ(STYLE_GetRefCount(list, n), 2);
    EEL_OBJECT* p1 = add(33);
    EEL_OBJECT* p2 = add(33);
    p1->u.path.styleNumber = p2->u.path.styleNumber = uint32_t(n);
    EEL_PARMS r;
    EEL_GetSelectedObjectsParms(view, &r);
    EXPECT_EQ(r.pathArea.lineColour, 0x111u);
    r.pathArea.lineColour = 0x333;
    EEL_SetSelectedObjectsParms(view, &r);
    // The change must not go through the shared number: the paths end on different entries with
    // the same new line colour and the old fill colour.
    EXPECT_NE(p1->u.path.styleNumber, p2->u.path.styleNumber);
    for (EEL_OBJECT* p : {p1, p2}) {
        int32_t length = 0;
        void* bytes = nullptr;
        ASSERT_EQ(STYLE_QueryData(list, int32_t(p->u.path.styleNumber), &length, &bytes), 0);
        EEL_AreaParms got;
        memcpy(&got, bytes, sizeof got);
        EXPECT_EQ(got.lineColour, 0x333u);
        EXPECT_EQ(got.fillColour, 0x222u);
    }
    // Of the two references to the first entry one is left.
    EXPECT_EQ(STYLE_GetRefCount(list, n), 1);
}

TEST_F(Records, BindingAndUnbinding) {
    EXPECT_EQ(EEL_BindSelectedObjects(view, EEL_GSET_UNB, "x"), 0);   // nothing selected
    EXPECT_EQ(EEL_UnbindSelectedObjects(view), -1);
    // Unselected lines stand before and between the selected ones, so the test can see that the
    // rest keeps its order.
    EEL_OBJECT* first = line(-500, 1, false);
    EEL_OBJECT* a = line(0, 1);
    EEL_OBJECT* mid = line(200, 1, false);
    EEL_OBJECT* b = line(400, 1);
    EEL_OBJECT* c = line(800, 1);
    // 45 characters, of which the group keeps 40.
    std::string name(45, 'n');
    ASSERT_EQ(EEL_BindSelectedObjects(view, EEL_GSET_UNB, name.c_str()), 0);
    // The group is appended at the end of the root list, and its members leave the root but keep
    // their order.
    EEL_OBJECT* g = d->root->u.group.last;
    ASSERT_EQ(g->type, 1u);
    EXPECT_EQ(std::string(g->u.group.name), std::string(40, 'n'));
    EXPECT_EQ(g->u.group.first, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(EEL_FLAG_SEL(g->flags), 1u);
    EXPECT_EQ(EEL_FLAG_STA(g->flags), 1u);
    EXPECT_EQ(g->u.group.mer.x1, 0);
    // The last line starts at 800 and is 50 wide, hence 850.
    EXPECT_EQ(g->u.group.mer.x2, 850);
    EXPECT_EQ(g->u.group.mer.y2, 40);
    EXPECT_EQ(d->root->u.group.first, first);
    EXPECT_EQ(first->next, mid);
    EXPECT_EQ(mid->next, g);
    EXPECT_EQ(d->undoList, nullptr);
    EXPECT_EQ(d->redoList, nullptr);

    // Unbinding puts the members back in the group's place.
    EEL_OBJECT* after = line(900, 1, false);
    ASSERT_EQ(EEL_UnbindSelectedObjects(view), 0);
    std::vector<EEL_OBJECT*> order;
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) order.push_back(e);
    EXPECT_EQ(order, (std::vector<EEL_OBJECT*>{first, mid, a, b, c, after}));
    EXPECT_EQ(d->undoList, nullptr);

    // A group that may not be unbound survives the one call but not the other.
    a->flags &= ~EEL_FLAGS_SEL;
    b->flags &= ~EEL_FLAGS_SEL;
    c->flags &= ~EEL_FLAGS_SEL;
    // With the earlier lines deselected, this group is the one selected element at the top level.
    // It carries the mask flag instead of the one that allows unbinding.
    EEL_OBJECT* fixed = add(1);
    EEL_SetGroupFlags(fixed, EEL_GSET_MSK);
    EEL_OBJECT* mask = add(5, true, fixed);
    EEL_OBJECT* inner = add(1, true, fixed);
    EEL_SetGroupFlags(inner, EEL_GSET_UNB);
    EEL_OBJECT* deep = add(5, true, inner);
    // Success is reported although the group stays where it was.
    ASSERT_EQ(EEL_UnbindSelectedObjects(view), 0);
    EXPECT_EQ(d->root->u.group.last, fixed);
    ASSERT_EQ(EEL_UnbindAllObjects(view), 0);
    // The mask went with its group; the nested group was dissolved in a later pass.
    order.clear();
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next) order.push_back(e);
    // deep was two groups down, so finding it last at the root shows that both levels were
    // dissolved.
    EXPECT_EQ(order.back(), deep);
    for (EEL_OBJECT* e : order) EXPECT_NE(e->type, 1u);
    (void)mask;
}

// A formatted text whose plain elements cannot be had keeps its place.
TEST_F(Records, UnbindingKeepsAFormattedTextWithoutACopy) {
    // No text object is attached, so there is nothing to make plain elements from; both unbinding
    // calls report success and leave the element first in the list.
    EEL_OBJECT* ft = add(26);
    ft->u.ftext.position = {100, 50};
    ft->u.ftext.xScale = ft->u.ftext.yScale = 2.0f;
    ASSERT_EQ(EEL_UnbindSelectedObjects(view), 0);
    EXPECT_EQ(d->root->u.group.first, ft);
    ASSERT_EQ(EEL_UnbindAllObjects(view), 0);
    EXPECT_EQ(d->root->u.group.first, ft);
}

} // namespace
