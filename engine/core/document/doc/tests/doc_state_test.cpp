// State bits, DOC_Validate and the tree check.
#include "docfixture.h"

#include "objects/tree/obj_internal.h"

namespace {

// The property value is pointer-wide; cutting it to 16 bits lets the tests compare it directly
// with sums of DOC_STATE_ bits.
uint16_t state(OBJ_Object* o) { return uint16_t(ISL_GetProperty(o, DOC_PROP_STATE)); }

TEST_F(DocTest, ChangesReachTheDocumentsRecursiveTests) {
    OBJ_Object* doc = DOC_CreateNewDocument(nullptr);
    OBJ_Object* p1 = pageWithLayers(1);
    OBJ_Object* p2 = pageWithLayers(1);
    insert(doc, nullptr, p1);
    insert(doc, doc, p2);
    EXPECT_EQ(DOC_Validate(doc, 5, 1, 0), 1);
    // One call sets two bits on p2, MODIFIED and CHANGED. Nothing is written to doc, so the
    // selectors below find the change just when their third argument is 1 and they walk the
    // children. Selector 5 has the opposite sense: it goes from 1 to 0.
    DOC_Set(p2, DOC_SET_MODIFIED, 0, 0);
    EXPECT_EQ(state(p2), DOC_STATE_MODIFIED | DOC_STATE_CHANGED);
    EXPECT_NE(DOC_Validate(doc, 7, 1, 0), 0);
    EXPECT_NE(DOC_Validate(doc, 9, 1, 0), 0);
    EXPECT_EQ(DOC_Validate(doc, 7, 0, 0), 0);
    EXPECT_EQ(DOC_Validate(doc, 5, 1, 0), 0);

    // Deleted objects do not count.
    DOC_Set(p2, DOC_SET_DELETED, 0, 0);
    EXPECT_EQ(DOC_Validate(p2, 8, 0, 0), 1);
    EXPECT_EQ(DOC_Validate(doc, 12, 0, 0), 1);
    // p2 still carries its modified and changed bits here; the walk passes over it because it is
    // deleted, so 7 and 5 answer as they did before the change.
    EXPECT_EQ(DOC_Validate(doc, 7, 1, 0), 0);
    EXPECT_EQ(DOC_Validate(doc, 5, 1, 0), 1);
    EXPECT_EQ(DOC_Get(doc, DOC_GET_BEFORE_DELETED, 0, 0), VXLPARAM(p1));
    // Selector 4 keeps only the deleted bit.
    DOC_Set(p2, DOC_SET_KEEP_ONLY_DELETED, 0, 0);
    EXPECT_EQ(state(p2), DOC_STATE_DELETED);
    DOC_Set(p2, DOC_SET_CLEAR_DELETED, 0, 0);
    EXPECT_EQ(DOC_Validate(p2, 8, 0, 0), 0);

    // New marks: set, seen through children, cleared.
    OBJ_Object* layer = children(p1)[0];
    DOC_Set(layer, DOC_SET_NEW, 0, 0);
    EXPECT_NE(DOC_Validate(doc, 6, 1, 0), 0);
    EXPECT_EQ(DOC_Validate(doc, 6, 0, 0), 0);
    // Without recursion selector 13 looks one level down: p1 sees the mark on its own layer, while
    // doc, two levels above that layer, needs the third argument to be 1.
    EXPECT_EQ(DOC_Validate(p1, 13, 0, 0), 1);
    EXPECT_EQ(DOC_Validate(doc, 13, 0, 0), 0);
    EXPECT_EQ(DOC_Validate(doc, 13, 1, 0), 1);
    DOC_Set(layer, DOC_SET_CLEAR_NEW, 0, 0);
    EXPECT_EQ(DOC_Validate(doc, 6, 1, 0), 0);

    // Saving clears bit 0 everywhere with a view, only on the object without.
    DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
    DOC_Set(p1, DOC_SET_MODIFIED, 0, 0);
    // With 0 as the view, p1 goes from MODIFIED and CHANGED to CHANGED alone and its layer keeps
    // both. CHANGED also survives the second call, so it outlasts a save.
    DOC_Set(p1, DOC_SET_CLEAR_MODIFIED, 0, 0);
    EXPECT_EQ(state(p1), DOC_STATE_CHANGED);
    EXPECT_EQ(state(layer), DOC_STATE_MODIFIED | DOC_STATE_CHANGED);
    DOC_Set(p1, DOC_SET_CLEAR_MODIFIED, 1, 0);
    EXPECT_EQ(state(layer), DOC_STATE_CHANGED);

    // DOC_Set gets 14 where the others get 20. An unknown selector answers 0 and not -1, so a
    // caller can't tell it from a plain "no".
    for (int32_t out : {20, 100, -1}) {
        EXPECT_EQ(DOC_Validate(doc, out, 1, 0), 0);
        EXPECT_EQ(DOC_Set(doc, out == 20 ? 14 : out, 1, 0), 0);
        EXPECT_EQ(DOC_Get(doc, out, 1, 0), 0);
    }
    destroy(doc);
}

TEST_F(DocTest, LoadTestsAndSaveNames) {
    OBJ_Object* page = pageWithLayers(2, 1);
    std::vector<OBJ_Object*> layers = children(page);
    EXPECT_EQ(DOC_Validate(page, 10, 0, 0), 1);
    EXPECT_EQ(DOC_Validate(layers[0], 10, 0, 0), 0);
    EXPECT_EQ(DOC_Validate(page, 11, 1, 0), 0);
    // Selector 11 looks at the layers' data marks, not at the page's own: it turns from 0 to 1
    // once both layers carry theirs.
    for (OBJ_Object* l : layers) set(l, DOC_PROP_DATA_PRESENT, 1);
    EXPECT_EQ(DOC_Validate(page, 11, 1, 0), 1);
    EXPECT_EQ(DOC_Validate(page, 18, 1, 0), 1);
    EXPECT_EQ(DOC_Validate(page, 18, 2, 0), 0);

    set(page, DOC_PROP_NAME, VXLPARAM("page"));
    set(layers[0], DOC_PROP_NAME, VXLPARAM("first"));
    set(layers[1], DOC_PROP_SAVE_NAME, VXLPARAM("kept"));
    // Selector 2 writes as well as tests: page and first layer get their names as save names,
    // while a save name already present is left alone. Its success value is 0.
    EXPECT_EQ(DOC_Validate(page, 2, 0, 0), 0);
    EXPECT_STREQ(getp<char>(page, DOC_PROP_SAVE_NAME), "page");
    EXPECT_STREQ(getp<char>(layers[0], DOC_PROP_SAVE_NAME), "first");
    EXPECT_STREQ(getp<char>(layers[1], DOC_PROP_SAVE_NAME), "kept");
    destroy(page);
}

TEST_F(DocTest, TheTreeCheckFindsABrokenBackLink) {
    OBJ_Object* doc = DOC_CreateNewDocument(nullptr);
    OBJ_Object* p1 = pageWithLayers(2);
    OBJ_Object* p2 = pageWithLayers(1);
    insert(doc, nullptr, p1);
    insert(doc, doc, p2);
    // Selector 19 answers 0 for a sound tree and -1 for a broken one, unlike the selectors that
    // answer 1 for yes. It can start at a document or at a page.
    EXPECT_EQ(DOC_Validate(doc, 19, 0, 0), 0);
    EXPECT_EQ(DOC_Validate(p1, 19, 0, 0), 0);

    // A pointer to member lets one loop damage either a prev or a parent link. The nodes are
    // looked up while the table is filled, when the tree is still whole.
    struct Break {
        OBJ_Object* node;
        OBJ_Object* vx::obj::Linked::*link;
        OBJ_Object* value;
    } breaks[] = {
        {p2, &vx::obj::Linked::prev, nullptr},               // p1's next does not point back
        {children(p1)[1], &vx::obj::Linked::prev, p2},       // a layer's back link elsewhere
        {children(p1)[0], &vx::obj::Linked::parent, p2},     // first child of another parent
        {children(p2)[0], &vx::obj::Linked::parent, p1},
    };
    for (const Break& b : breaks) {
        // This must be a reference: the damage has to reach the live object, and the same name
        // then puts the saved link back.
        OBJ_Object*& field = vx::obj::links(b.node)->*b.link;
        OBJ_Object* saved = field;
        field = b.value;
        EXPECT_EQ(DOC_Validate(doc, 19, 0, 0), -1);
        field = saved;
        // Checking again after the repair shows that each -1 came from its own break, and leaves
        // an intact tree for the next case and for destroy.
        EXPECT_EQ(DOC_Validate(doc, 19, 0, 0), 0);
    }
    // Objects of other classes are not part of a document tree.
    OBJ_Object* list = ISL_CreateUserAttributeList();
    EXPECT_EQ(DOC_Validate(list, 19, 0, 0), -1);
    destroy(list);
    destroy(doc);
}

} // namespace
