// Object lists.
#include "objects/tree/tests/objfixture.h"

namespace {

using V = std::vector<OBJ_Object*>;

// Both helpers go through the public list calls, so a test checks order and bounds as a caller
// sees them.
class ObjListTest : public ObjTest {
protected:
    static V entries(OBJ_Object* list) {
        V v;
        for (int32_t i = 0; i < OBJ_ListGetCountTrace(list, VX_HERE); i++)
            v.push_back(OBJ_ListGetObjectTrace(list, i, VX_HERE));
        return v;
    }
    static VXSTATUS put(OBJ_Object* list, int32_t i, OBJ_Object* o) {
        return OBJ_ListInsertObjectTrace(list, i, o, VX_HERE);
    }
};

TEST_F(ObjListTest, InsertRemoveAndBounds) {
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(list, VX_HERE), OBJ_TYPE_OBJLIST);
    EXPECT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 0);
    // An empty list answers NULL for its tail and for both kinds of removal.
    EXPECT_EQ(OBJ_ListGetTailTrace(list, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_ListRemoveTailTrace(list, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_ListRemoveObjectTrace(list, 0, VX_HERE), nullptr);

    OBJ_Object* a = make(OBJ_TYPE_LAYER);
    OBJ_Object* b = make(OBJ_TYPE_LAYER);
    OBJ_Object* c = make(OBJ_TYPE_LAYER);
    OBJ_Object* d = make(OBJ_TYPE_LAYER);
    // The list grows as a, then a b, then c a b, then c a b d. An index equal to the count
    // appends.
    EXPECT_EQ(put(list, 0, a), 0);
    EXPECT_EQ(put(list, 1, b), 0);
    EXPECT_EQ(put(list, 0, c), 0);
    EXPECT_EQ(put(list, 3, d), 0);
    EXPECT_EQ(entries(list), (V{c, a, b, d}));
    // With four entries, 4 is the last index an insert could take, while a read must stay at 3 or
    // below.
    EXPECT_EQ(put(list, 5, a), -1) << "past the end";
    EXPECT_EQ(put(list, -1, a), -1);
    EXPECT_EQ(OBJ_ListGetObjectTrace(list, 4, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_ListGetObjectTrace(list, -1, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_ListGetTailTrace(list, VX_HERE), d);
    // Removal hands the entry back and closes the gap: c a b d becomes c b d, then c b.
    EXPECT_EQ(OBJ_ListRemoveObjectTrace(list, 1, VX_HERE), a);
    EXPECT_EQ(OBJ_ListRemoveTailTrace(list, VX_HERE), d);
    EXPECT_EQ(entries(list), (V{c, b}));

    // A layer is no list.
    EXPECT_EQ(OBJ_ListGetCountTrace(a, VX_HERE), 0);
    EXPECT_EQ(OBJ_ListGetObjectTrace(a, 0, VX_HERE), nullptr);
    EXPECT_EQ(put(a, 0, b), -1);
    EXPECT_EQ(OBJ_ListGetTailTrace(a, VX_HERE), nullptr);
    // The refusal must not release the layer, which is used again below.
    EXPECT_EQ(OBJ_DestroyListAndObjectsTrace(a, VX_HERE), -1);
    EXPECT_EQ(put(nullptr, 0, b), -1);

    // Destroying the list leaves its entries alive.
    EXPECT_EQ(destroy(list), 0);
    EXPECT_TRUE(g_hookLog.destroyed.empty());
    for (OBJ_Object* o : {a, b, c, d}) EXPECT_EQ(refs(o), 1);

    // With its objects: each released once, even when one is there twice.
    list = OBJ_CreateObjectListTrace(VX_HERE);
    // The list will hold a twice and gives up one reference per entry, so a needs a count of 2.
    // Its first release only lowers the count, which is why a comes last in the expected order,
    // after b, c and d.
    OBJ_AddReferenceTrace(a, VX_HERE);
    for (OBJ_Object* o : {a, b, c, d, a}) put(list, OBJ_ListGetCountTrace(list, VX_HERE), o);
    EXPECT_EQ(OBJ_DestroyListAndObjectsTrace(list, VX_HERE), 0);
    EXPECT_EQ(g_hookLog.destroyed, (V{b, c, d, a}));
}

TEST_F(ObjListTest, GrowsShrinksAndStopsAtItsLimit) {
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    std::vector<OBJ_Object*> objs;
    for (int i = 0; i < 200; i++) objs.push_back(make(OBJ_TYPE_STORAGE, OBJ_CREATE_COUNTED));
    // Index i / 2 inserts in the middle, so later entries have to shift: with i = 9 the new one
    // goes to index 4 of nine entries.
    for (int i = 0; i < 200; i++) ASSERT_EQ(put(list, i / 2, objs[i]), 0);
    // Take out every entry but the first ten from the front of the back half.
    V before = entries(list);
    // Each removal moves the next entry down to index 10, so the index stays fixed while 190 of
    // the 200 entries go.
    for (int i = 0; i < 190; i++) OBJ_ListRemoveObjectTrace(list, 10, VX_HERE);
    EXPECT_EQ(entries(list), V(before.begin(), before.begin() + 10));
    while (OBJ_ListRemoveTailTrace(list, VX_HERE)) {}
    EXPECT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 0);

    // 65,535 entries at most: the next insert is refused and nothing is lost.
    for (int32_t i = 0; i < 0xFFFF; i++) ASSERT_EQ(put(list, i, objs[i % 200]), 0);
    // A full list refuses an insert at its end and at its front alike.
    EXPECT_EQ(put(list, 0xFFFF, objs[0]), -1);
    EXPECT_EQ(put(list, 0, objs[0]), -1);
    EXPECT_EQ(OBJ_ListGetCountTrace(list, VX_HERE), 0xFFFF);
    // The last index is 65,534, and 65,534 % 200 is 134.
    EXPECT_EQ(OBJ_ListGetTailTrace(list, VX_HERE), objs[0xFFFE % 200]);
    destroy(list);
    // Being listed hundreds of times added no references, so one release each is enough.
    for (OBJ_Object* o : objs) destroy(o);
}

} // namespace
