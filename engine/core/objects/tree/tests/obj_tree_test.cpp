// The object tree: shape after insert, remove and move; release; demand loading; walker.
#include "objects/tree/tests/objfixture.h"

#include <string>

namespace {

using V = std::vector<OBJ_Object*>;

// Once build() has run, the tree owns every object in it, so a test ends by releasing the set
// alone. Objects that a test takes out, or that an insert refuses, need a release of their own.
class TreeTest : public ObjTest {
protected:
    // A page set holding a document holding a page with three layers.
    void build() {
        set = make(OBJ_TYPE_PAGESET);
        doc = make(OBJ_TYPE_DOCUMENT);
        page = make(OBJ_TYPE_PAGE);
        ASSERT_EQ(insert(set, nullptr, doc), 0);
        ASSERT_EQ(insert(doc, nullptr, page), 0);
        for (auto*& l : layers) {
            l = make(OBJ_TYPE_LAYER);
            ASSERT_EQ(insert(page, page, l), 0); // the parent as position appends
        }
    }
    OBJ_Object* set = nullptr;
    OBJ_Object* doc = nullptr;
    OBJ_Object* page = nullptr;
    OBJ_Object* layers[3] = {};
};

TEST_F(TreeTest, InsertOrderAndTypeOrder) {
    build();
    EXPECT_EQ(children(page), (V{layers[0], layers[1], layers[2]}));
    OBJ_Object* front = make(OBJ_TYPE_LAYER);
    // A NULL position means the front, ahead of the layers already there.
    EXPECT_EQ(insert(page, nullptr, front), 0);
    EXPECT_EQ(first(page), front);

    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    OBJ_Object* added[3];
    for (int i = 0; i < 3; i++) {
        added[i] = make(OBJ_TYPE_LAYER);
        OBJ_ListInsertObjectTrace(list, i, added[i], VX_HERE);
    }
    // A position below the parent stands for its ancestor among the parent's children.
    OBJ_Object* deep = make(OBJ_TYPE_LAYER);
    // Puts deep two levels below the page, under layers[1].
    ASSERT_EQ(insert(layers[1], nullptr, deep), 0);
    // Inserting a list inserts its entries in list order. The position deep resolves to layers[1],
    // so the three go between layers[1] and layers[2].
    EXPECT_EQ(insert(page, deep, list), 0);
    EXPECT_EQ(children(page),
              (V{front, layers[0], layers[1], added[0], added[1], added[2], layers[2]}));
    for (OBJ_Object* a : added) EXPECT_EQ(parent(a), page);
    // Only the list goes; its layers now belong to the page.
    destroy(list);

    // Each row breaks one rule for an insert, and the object must come back unlinked and still
    // owned by the caller.
    struct Bad {
        OBJ_Object* parent;
        OBJ_Object* position;
        int type;
    } bad[] = {
        {layers[0], nullptr, OBJ_TYPE_PAGE},  // a page under a layer
        {page, nullptr, OBJ_TYPE_DOCUMENT},   // type order
        {page, set, OBJ_TYPE_LAYER},          // position outside the parent
        {nullptr, nullptr, OBJ_TYPE_LAYER},
    };
    for (const Bad& b : bad) {
        OBJ_Object* o = make(b.type);
        EXPECT_EQ(insert(b.parent, b.position, o), -1) << b.type;
        EXPECT_EQ(parent(o), nullptr);
        destroy(o);
    }
    // A placeholder passes the type order anywhere.
    OBJ_Object* unknown = make(OBJ_TYPE_UNKNOWN);
    EXPECT_EQ(insert(layers[0], nullptr, unknown), 0);
    // Not without links, not twice, not under itself.
    OBJ_Object* plain = make(OBJ_TYPE_LAYER, OBJ_CREATE_ID);
    EXPECT_EQ(insert(page, nullptr, plain), -1);
    destroy(plain);
    // The layer already has a parent; only a move may give it another.
    EXPECT_EQ(insert(doc, nullptr, layers[2]), -1);
    OBJ_Object* sub = make(OBJ_TYPE_LAYER);
    ASSERT_EQ(insert(front, nullptr, sub), 0);
    // Takes front out with sub still below it. Inserting front under sub would then close a ring.
    OBJ_Object* root = OBJ_RemoveObjectTrace(front, VX_HERE);
    EXPECT_EQ(insert(sub, nullptr, root), -1);
    destroy(root);
    EXPECT_EQ(OBJ_GetRootTrace(layers[0], VX_HERE), set);
    // The first argument is the ancestor. An object counts as its own descendant, but the relation
    // does not hold upwards.
    EXPECT_EQ(OBJ_IsDescendantTrace(doc, deep, VX_HERE), 1);
    EXPECT_EQ(OBJ_IsDescendantTrace(deep, deep, VX_HERE), 1);
    EXPECT_EQ(OBJ_IsDescendantTrace(deep, doc, VX_HERE), 0);
    destroy(set);
}

// The link hook's error reaches the caller for both types, but only the page is unlinked again.
// After a failed layer insert the tree still owns the layer, so it must not be released
// separately, while the page must be.
TEST_F(TreeTest, LayerRefusedAfterLinkingStaysLinked) {
    build();
    OBJ_DocumentHooks h{};
    h.link = [](OBJ_Object*, OBJ_Object*, OBJ_Object* o) -> VXSTATUS {
        return OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_LAYER ? -7 : -3;
    };
    OBJ_SetDocumentHooks(&h, nullptr);
    OBJ_Object* layer = make(OBJ_TYPE_LAYER);
    EXPECT_EQ(insert(page, nullptr, layer), -7);
    EXPECT_EQ(parent(layer), page);
    OBJ_Object* p2 = make(OBJ_TYPE_PAGE);
    EXPECT_EQ(insert(doc, nullptr, p2), -3);
    EXPECT_EQ(parent(p2), nullptr);
    destroy(p2);
    destroy(set);
}

// Global because the hooks are plain function pointers, so their lambdas cannot capture a local
// log.
struct UnlinkLog {
    std::vector<OBJ_Object*> calls;
} g_unlinks;

// Removing the only page also takes out the document it leaves empty and releases that document.
// The page itself comes back to the caller with its reference.
TEST_F(TreeTest, RemovingTheOnlyPageTakesItsDocumentAlong) {
    set = make(OBJ_TYPE_PAGESET);
    doc = make(OBJ_TYPE_DOCUMENT);
    page = make(OBJ_TYPE_PAGE);
    OBJ_Object* layer = make(OBJ_TYPE_LAYER);
    ASSERT_EQ(insert(set, nullptr, doc), 0);
    ASSERT_EQ(insert(doc, nullptr, page), 0);
    ASSERT_EQ(insert(page, nullptr, layer), 0);
    g_unlinks = {};
    OBJ_DocumentHooks h{};
    // Returning the object lets the removal go ahead; NULL, used further down, refuses it.
    h.unlink = [](OBJ_Object* o) {
        g_unlinks.calls.push_back(o);
        return o;
    };
    OBJ_SetDocumentHooks(&h, nullptr);
    // Read now, because the document is gone by the time its id is looked up.
    uint32_t docId = id(doc);

    // The only layer: the page stays in its document.
    EXPECT_EQ(OBJ_RemoveObjectTrace(layer, VX_HERE), layer);
    EXPECT_EQ(parent(page), doc);
    EXPECT_EQ(g_unlinks.calls, V{layer});
    EXPECT_TRUE(g_hookLog.destroyed.empty());
    destroy(layer);

    g_unlinks = {};
    g_hookLog = {};
    EXPECT_EQ(OBJ_RemoveObjectTrace(page, VX_HERE), page);
    EXPECT_EQ(parent(page), nullptr);
    // The page is unlinked first, and only then the document that it left empty.
    EXPECT_EQ(g_unlinks.calls, (V{page, doc}));
    EXPECT_EQ(g_hookLog.destroyed, V{doc}) << "the emptied document is released once";
    EXPECT_EQ(find(docId), nullptr);
    EXPECT_EQ(first(set), nullptr) << "the emptied root stays";
    EXPECT_EQ(refs(page), 1);

    // A refused removal changes nothing.
    ASSERT_EQ(insert(set, nullptr, page), 0);
    // The page is again an only child, but the refusal comes before any link changes.
    h.unlink = [](OBJ_Object*) -> OBJ_Object* { return nullptr; };
    OBJ_SetDocumentHooks(&h, nullptr);
    EXPECT_EQ(OBJ_RemoveObjectTrace(page, VX_HERE), nullptr);
    EXPECT_EQ(parent(page), set);
    // Without links the object comes back as it is.
    OBJ_Object* storage = make(OBJ_TYPE_STORAGE, OBJ_CREATE_COUNTED);
    EXPECT_EQ(OBJ_RemoveObjectTrace(storage, VX_HERE), storage);
    destroy(storage);
    OBJ_SetDocumentHooks(nullptr, nullptr);
    destroy(set);
}

// Checks the child order after each move, so one that leaves a sibling link behind shows up in the
// next list.
TEST_F(TreeTest, MoveKeepsLinksConsistent) {
    build();
    OBJ_Object* page2 = make(OBJ_TYPE_PAGE);
    ASSERT_EQ(insert(doc, page, page2), 0);
    // A NULL parent keeps the present one. The position works as for an insert: NULL is the front
    // and the parent itself is the end.
    auto moveTo = [](OBJ_Object* p, OBJ_Object* pos, OBJ_Object* o) {
        return OBJ_MoveObjectTrace(p, pos, o, VX_HERE);
    };
    // To its present place: nothing changes.
    EXPECT_EQ(moveTo(nullptr, layers[0], layers[1]), 0);
    EXPECT_EQ(moveTo(page, layers[1], layers[1]), 0);
    EXPECT_EQ(moveTo(nullptr, nullptr, layers[0]), 0);
    EXPECT_EQ(children(page), (V{layers[0], layers[1], layers[2]}));
    // To the end, to the front, to another parent.
    EXPECT_EQ(moveTo(nullptr, page, layers[0]), 0);
    EXPECT_EQ(children(page), (V{layers[1], layers[2], layers[0]}));
    EXPECT_EQ(moveTo(nullptr, nullptr, layers[0]), 0);
    EXPECT_EQ(children(page), (V{layers[0], layers[1], layers[2]}));
    EXPECT_EQ(moveTo(page2, nullptr, layers[1]), 0);
    EXPECT_EQ(children(page), (V{layers[0], layers[2]}));
    EXPECT_EQ(children(page2), V{layers[1]});
    // The gap must close backwards too: layers[2] now follows layers[0], and the moved layer is
    // first under its new parent.
    EXPECT_EQ(OBJ_GetPrevSiblingTrace(layers[2], VX_HERE), layers[0]);
    EXPECT_EQ(OBJ_GetPrevSiblingTrace(layers[1], VX_HERE), nullptr);
    // Moving checks no type order, but never under itself.
    EXPECT_EQ(moveTo(layers[0], nullptr, layers[1]), 0);
    // The move before put layers[1] under layers[0], which is under page, so page would end up
    // below itself.
    EXPECT_EQ(moveTo(layers[1], nullptr, page), -1);
    EXPECT_EQ(moveTo(page2, layers[0], layers[2]), -1) << "position outside the parent";
    OBJ_Object* plain = make(OBJ_TYPE_LAYER, OBJ_CREATE_ID);
    EXPECT_EQ(moveTo(page, nullptr, plain), -1);
    destroy(plain);
    // Its only child has moved on under layers[0], so page2 is empty again.
    EXPECT_EQ(children(page2), V{});
    // Child numbers count from 0, so the second page has number 1.
    EXPECT_EQ(OBJ_GetChildNumTrace(page2, VX_HERE), 1);
    EXPECT_EQ(OBJ_GetChildNumTrace(page, VX_HERE), 0);
    destroy(set);
}

// Follows one document through a release that only lowers its count, one that its hook refuses,
// and one that takes the subtree with it.
TEST_F(TreeTest, ReleaseCountsAndRefusals) {
    build();
    OBJ_Object* deep = make(OBJ_TYPE_LAYER);
    ASSERT_EQ(insert(layers[0], nullptr, deep), 0);
    // Kept as numbers, since the objects cannot be asked for their ids once they are destroyed.
    uint32_t docId = id(doc), pageId = id(page), deepId = id(deep);

    // Count 2 survives one release.
    OBJ_AddReferenceTrace(doc, VX_HERE);
    EXPECT_EQ(destroy(doc), 0);
    EXPECT_EQ(find(docId), doc);
    EXPECT_TRUE(g_hookLog.destroyed.empty());
    EXPECT_EQ(parent(doc), set);

    // A refusing hook keeps the object, its id, its place and its children.
    g_hookLog.refuse = doc;
    EXPECT_EQ(destroy(doc), -1);
    EXPECT_EQ(find(docId), doc);
    EXPECT_EQ(refs(doc), 1);
    EXPECT_EQ(parent(doc), set);
    EXPECT_EQ(first(doc), page);
    EXPECT_EQ(g_hookLog.destroyed, V{doc});

    // A child that is held elsewhere too survives, outside the tree.
    OBJ_AddReferenceTrace(layers[2], VX_HERE);
    g_hookLog = {};
    EXPECT_EQ(destroy(doc), 0);
    // The hook of layers[2] is missing from the order because that layer is not destroyed yet.
    EXPECT_EQ(g_hookLog.destroyed, (V{doc, page, layers[0], deep, layers[1]}))
        << "each object's hook once, a parent's before its children's";
    for (uint32_t gone : {docId, pageId, deepId}) EXPECT_EQ(find(gone), nullptr);
    EXPECT_EQ(first(set), nullptr);
    // The survivor must not keep pointers to its former parent or sibling, which no longer exist.
    EXPECT_EQ(parent(layers[2]), nullptr);
    EXPECT_EQ(OBJ_GetPrevSiblingTrace(layers[2], VX_HERE), nullptr);
    EXPECT_EQ(refs(layers[2]), 1);
    destroy(layers[2]);
    // Its hook runs now, at the last release, and not a second time.
    EXPECT_EQ(g_hookLog.count(layers[2]), 1);
    destroy(set);
}

TEST_F(TreeTest, OnlySomeHooksMayRefuse) {
    // A raster header's hook result does not keep it; a document window's does.
    OBJ_Object* header = make(OBJ_TYPE_RASTHEADER, OBJ_CREATE_COUNTED);
    OBJ_Object* win = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    uint32_t winId = id(win);
    // The hook reports a refusal, yet the release succeeds and the header is gone.
    g_hookLog.refuse = header;
    EXPECT_EQ(destroy(header), 0);
    g_hookLog.refuse = win;
    EXPECT_EQ(destroy(win), -1);
    EXPECT_EQ(find(winId), win);
    // A type hook overrides its class hook.
    auto old = OBJ_SetDestroyHook(OBJ_TYPE_DOCWIN, [](OBJ_Object*) -> VXSTATUS { return 0; });
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(destroy(win), 0);
    EXPECT_EQ(find(winId), nullptr);
}

// Tells the hooks below, which capture nothing, which object to release again.
OBJ_Object* g_again;
TEST_F(TreeTest, ReleaseFromInsideAHookIsHarmless) {
    OBJ_Object* doc1 = make(OBJ_TYPE_DOCUMENT);
    // Created without flags, so it has no counter; the guard against a nested release cannot rest
    // on the count alone.
    OBJ_Object* note = make(OBJ_TYPE_PRINTSTATE, 0);
    g_again = doc1;
    // Adds a reference and releases the same object while its destruction is under way. The inner
    // release must return 0 without running the hook again, or the two would call each other
    // without end.
    OBJ_SetClassDestroyHook(OBJ_CLASS_DOCUMENT, [](OBJ_Object* o) -> VXSTATUS {
        OBJ_AddReferenceTrace(o, VX_HERE);
        return OBJ_DestroyObjectTrace(g_again, VX_HERE);
    });
    EXPECT_EQ(destroy(doc1), 0);
    g_again = note;
    OBJ_SetClassDestroyHook(OBJ_CLASS_WINDOW, [](OBJ_Object*) -> VXSTATUS {
        return OBJ_DestroyObjectTrace(g_again, VX_HERE);
    });
    EXPECT_EQ(destroy(note), 0);
}

// A fake document model: documents build pages on demand, pages build one layer when
// loaded. Private data of a container: how many children its file holds, how many built.
struct FakeFile {
    // Fixed when the object is created: 3 for the document, 1 for each child that is built.
    int32_t onFile;
    // Raised by buildOne until it equals onFile.
    int32_t built;
};
// Counts the calls of each loading hook, so a test can tell a read from memory from one that
// loads. SetUp clears it before each test.
struct LoadLog {
    int loads = 0, builds = 0, nexts = 0;
    bool failLoad = false;
} g_load;

FakeFile* fileOf(OBJ_Object* o) { return static_cast<FakeFile*>(OBJ_PrivateDataTrace(o, VX_HERE)); }

// Builds the next missing child of a container, a page under a document and otherwise a layer.
// False means that all of them exist, which the hooks report as -1 to end the row of siblings.
bool buildOne(OBJ_Object* container) {
    FakeFile* f = fileOf(container);
    if (f->built >= f->onFile) return false;
    int childType = OBJ_GetTypeTrace(container, VX_HERE) == OBJ_TYPE_DOCUMENT ? OBJ_TYPE_PAGE
                                                                               : OBJ_TYPE_LAYER;
    void* priv;
    // The private data starts zero-filled, so built is 0 without being set.
    OBJ_Object* c = OBJ_CreateObjectTrace(childType, 7, sizeof(FakeFile), &priv, VX_HERE);
    // Layers get the count 1 as well, but the walks below expect nothing under a layer, so a layer
    // must not be asked to build.
    static_cast<FakeFile*>(priv)->onFile = 1;
    // The parent as position: after the last child in memory.
    OBJ_InsertObjectTrace(container, container, c, VX_HERE);
    f->built++;
    return true;
}

// Replaces build() with a document that has three pages on file and none in memory, so every page
// in these tests comes from a loading hook.
class DemandLoadTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        g_load = {};
        OBJ_DocumentHooks h{};
        h.loadObject = [](OBJ_Object*) -> VXSTATUS {
            g_load.loads++;
            return g_load.failLoad ? -4 : 0;
        };
        h.buildChildrenFromFile = [](OBJ_Object* o) -> VXSTATUS {
            g_load.builds++;
            return buildOne(o) ? 0 : -1;
        };
        h.loadNextSibling = [](OBJ_Object* o) -> VXSTATUS {
            g_load.nexts++;
            // The counters are in the parent, so the next sibling is built through it and appended
            // behind the last child in memory.
            OBJ_Object* p = OBJ_GetParentTrace(o, VX_HERE);
            return p && buildOne(p) ? 0 : -1;
        };
        OBJ_SetDocumentHooks(&h, nullptr);
        void* priv;
        doc = OBJ_CreateObjectTrace(OBJ_TYPE_DOCUMENT, 7, sizeof(FakeFile), &priv, VX_HERE);
        static_cast<FakeFile*>(priv)->onFile = 3;
    }
    void TearDown() override {
        // The fixture owns the document, so a test here must not release it.
        destroy(doc);
        TreeTest::TearDown();
    }
};

std::vector<int> g_visits;
// Here stopAt is the number of the visit that ends the walk with 99. The count is at least 1 when
// compared, so 0 lets the walk run through.
int32_t visit(OBJ_Object* o, VXLPARAM stopAt) {
    g_visits.push_back(OBJ_GetTypeTrace(o, VX_HERE));
    return int32_t(g_visits.size()) == stopAt ? 99 : 0;
}

TEST_F(DemandLoadTest, WalkerStopsAtPagesAndLoadsNoLayer) {
    g_visits.clear();
    EXPECT_EQ(OBJ_ForEvery(doc, OBJ_TYPE_PAGE, visit, 0), 0);
    // The document and its three pages. The callback still gets the pages themselves; only their
    // children are left out.
    EXPECT_EQ(g_visits, (std::vector<int>{67, 68, 68, 68}));
    OBJ_Object* p = first(doc);
    // Asking for a page's first child would build it, so the test uses the query that loads
    // nothing.
    for (int i = 0; i < 3; i++, p = OBJ_GetNextSiblingTrace(p, VX_HERE))
        EXPECT_EQ(OBJ_IsFirstChildLoadedTrace(p, VX_HERE), 0);

    // Stop type 0 stops nowhere: every page builds its layer; a result ends the walk.
    g_visits.clear();
    EXPECT_EQ(OBJ_ForEvery(doc, 0, visit, 0), 0);
    EXPECT_EQ(g_visits, (std::vector<int>{67, 68, 69, 68, 69, 68, 69}));
    g_visits.clear();
    // The fourth visit is the second page, after document, first page and its layer. The 99 must
    // pass up through every level, and no fifth visit may follow.
    EXPECT_EQ(OBJ_ForEvery(doc, 0, visit, 4), 99);
    EXPECT_EQ(g_visits.size(), 4u);
}

TEST_F(DemandLoadTest, CountingLoadsOnlyWhenAsked) {
    EXPECT_EQ(OBJ_IsFirstChildLoadedTrace(doc, VX_HERE), 0);
    // Counting fetches the first child, which builds it, but then follows only siblings already in
    // memory, so nexts stays 0.
    EXPECT_EQ(OBJ_CountLoadedChildrenTrace(doc, VX_HERE), 1) << "the first child is built";
    EXPECT_EQ(g_load.nexts, 0);
    // This index counts from 0, so 1 asks for the second page.
    EXPECT_EQ(OBJ_IsNthChildLoadedTrace(doc, 1, VX_HERE), 0);
    // The full count goes through the loading getters, so all three pages are in memory
    // afterwards.
    EXPECT_EQ(OBJ_CountChildrenTrace(doc, VX_HERE), 3);
    EXPECT_EQ(OBJ_CountLoadedChildrenTrace(doc, VX_HERE), 3);
    EXPECT_EQ(OBJ_IsNthChildLoadedTrace(doc, 2, VX_HERE), 1);
    EXPECT_EQ(OBJ_IsNthChildLoadedTrace(doc, 3, VX_HERE), 0);
    EXPECT_EQ(OBJ_IsNthChildLoadedTrace(doc, -1, VX_HERE), 0);

    // With a dynamic load resource the page count comes from the page counter, when known.
    OBJ_DocumentHooks h;
    // Fetches the hooks in use, so that setting the table again changes only the two members given
    // below.
    OBJ_SetDocumentHooks(nullptr, &h);
    h.hasDynaResource = [](OBJ_Object*) { return 1; };
    h.pageCount = [](OBJ_Object*) { return 7; };
    OBJ_SetDocumentHooks(&h, nullptr);
    // The counter's 7 wins over the three pages in memory, while its 0 below means unknown and
    // falls back to them.
    EXPECT_EQ(OBJ_CountLoadedChildrenTrace(doc, VX_HERE), 7);
    h.pageCount = [](OBJ_Object*) { return 0; };
    OBJ_SetDocumentHooks(&h, nullptr);
    EXPECT_EQ(OBJ_CountLoadedChildrenTrace(doc, VX_HERE), 3);
}

TEST_F(DemandLoadTest, NthAndLastGettersLoadWhatTheyNeed) {
    // Children are fetched by a number from 1, so 0 gives NULL, whereas OBJ_GetChildNumTrace
    // counts from 0 and reports 2 for the third.
    EXPECT_EQ(OBJ_GetNthChildTrace(doc, 0, VX_HERE), nullptr);
    OBJ_Object* p1 = OBJ_GetNthChildTrace(doc, 1, VX_HERE);
    ASSERT_NE(p1, nullptr);
    // Fetching the first page must not build the second.
    EXPECT_EQ(OBJ_IsNextSiblingLoadedTrace(p1, VX_HERE), 0);
    // Builds the second and third pages on the way, and asking for a fourth finds nothing more on
    // file.
    OBJ_Object* p3 = OBJ_GetNthChildTrace(doc, 3, VX_HERE);
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(OBJ_GetChildNumTrace(p3, VX_HERE), 2);
    EXPECT_EQ(OBJ_GetNthChildTrace(doc, 4, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_GetNthSiblingTrace(p3, 1, VX_HERE), p1);
    EXPECT_EQ(OBJ_GetNthSiblingTrace(p3, -1, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_GetFirstSiblingTrace(p3, VX_HERE), p1);
    EXPECT_EQ(OBJ_GetLastChildTrace(doc, VX_HERE), p3);
    EXPECT_EQ(OBJ_IsNthSiblingLoadedTrace(p3, 2, VX_HERE), 1);
    // The first page has no previous sibling, which also reads as not loaded.
    EXPECT_EQ(OBJ_IsPrevSiblingLoadedTrace(p1, VX_HERE), 0);
    EXPECT_EQ(OBJ_IsPrevSiblingLoadedTrace(p3, VX_HERE), 1);
    // A failed load hides the children.
    g_load.failLoad = true;
    // The pages are still in memory, but the load is tried before they are returned, so its
    // failure gives NULL.
    EXPECT_EQ(first(doc), nullptr);
    EXPECT_EQ(OBJ_GetLastChildTrace(doc, VX_HERE), nullptr);
    g_load.failLoad = false;
}

TEST_F(DemandLoadTest, WalkerGoesThroughLists) {
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    OBJ_Object* other = make(OBJ_TYPE_PAGESET);
    OBJ_ListInsertObjectTrace(list, 0, other, VX_HERE);
    OBJ_ListInsertObjectTrace(list, 1, doc, VX_HERE);
    // The list holds itself as its last entry, which the walker has to skip.
    OBJ_ListInsertObjectTrace(list, 2, list, VX_HERE);
    g_visits.clear();
    EXPECT_EQ(OBJ_ForEvery(list, OBJ_TYPE_PAGE, visit, 0), 0);
    // The list itself is visited first, and only once, then the page set, the document and its
    // three pages. The stop type still applies inside the list.
    EXPECT_EQ(g_visits, (std::vector<int>{453, 66, 67, 68, 68, 68}));
    // Releasing the list leaves its entries alone, so the page set needs its own release and the
    // document waits for TearDown.
    destroy(list);
    destroy(other);
}

TEST_F(DemandLoadTest, CopyGoesThroughTheDocumentModel) {
    OBJ_Object* layer = make(OBJ_TYPE_LAYER);
    // No copy hook is set yet, so even a plain layer cannot be copied.
    EXPECT_EQ(OBJ_CopyObjectTrace(layer, VX_HERE), nullptr);
    EXPECT_EQ(OBJ_CopyObjectTrace(doc, VX_HERE), nullptr);
    OBJ_DocumentHooks h;
    OBJ_SetDocumentHooks(nullptr, &h);
    h.copyLayer = [](OBJ_Object*) { return OBJ_CreateObjectTrace(OBJ_TYPE_LAYER, 7, 0, nullptr, VX_HERE); };
    OBJ_SetDocumentHooks(&h, nullptr);
    OBJ_Object* copy = OBJ_CopyObjectTrace(layer, VX_HERE);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(OBJ_GetTypeTrace(copy, VX_HERE), OBJ_TYPE_LAYER);
    // Only the layer hook was added, so copying a document still fails.
    EXPECT_EQ(OBJ_CopyObjectTrace(doc, VX_HERE), nullptr);
    destroy(copy);
    destroy(layer);
}

} // namespace
