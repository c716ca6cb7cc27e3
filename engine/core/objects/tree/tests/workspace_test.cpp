// The workspace of open documents.
#include "objects/tree/tests/objfixture.h"

#include "vx/cfg.h"

#include <set>

namespace {

using V = std::vector<OBJ_Object*>;

// The fake document model behind the workspace: source storages, views, window closes.
struct FakeModel {
    // The sourceStorage hook scans these pairs in order and takes the first match. A document with
    // no pair has no source storage, and the hook returns null for it.
    std::vector<std::pair<OBJ_Object*, OBJ_Object*>> sources; // document, storage
    std::set<OBJ_Object*> named;                              // storages with a base name
    std::vector<OBJ_Object*> views;                           // shown for every document
    OBJ_Object* refuseClose = nullptr;
    V closed;
} g_model;

class WorkspaceTest : public ObjTest {
protected:
    // The base class runs first, so the hooks go in on a fresh registry. The lambdas capture
    // nothing and reach their state through g_model, which is therefore cleared for every test.
    void SetUp() override {
        ObjTest::SetUp();
        g_model = {};
        CFG_WorkspaceHooks h{};
        h.sourceStorage = [](OBJ_Object* d) -> OBJ_Object* {
            for (auto& [doc, st] : g_model.sources)
                if (doc == d) return st;
            return nullptr;
        };
        h.hasBaseName = [](OBJ_Object* s) -> int32_t { return g_model.named.count(s) ? 1 : 0; };
        h.viewList = [](OBJ_Object*) {
            OBJ_Object* l = OBJ_CreateObjectListTrace(VX_HERE);
            for (OBJ_Object* v : g_model.views)
                OBJ_ListInsertObjectTrace(l, OBJ_ListGetCountTrace(l, VX_HERE), v, VX_HERE);
            return l;
        };
        // The call is logged before the answer is chosen, so a refused close shows up in closed as
        // well.
        h.fileClose = [](OBJ_Object* d) -> VXSTATUS {
            g_model.closed.push_back(d);
            return d == g_model.refuseClose ? -1 : 0;
        };
        CFG_SetWorkspaceHooks(&h, &saved_);
    }
    // The order matters. A refused close makes CFG_WorkspaceDelete stop early, so the refusal is
    // lifted first. The workspace is then emptied while the fake hooks are still in place, and
    // only after that do the saved hooks return and the registry go.
    void TearDown() override {
        g_model.refuseClose = nullptr;
        CFG_WorkspaceDelete();
        CFG_SetWorkspaceHooks(&saved_, nullptr);
        ObjTest::TearDown();
    }
    CFG_WorkspaceHooks saved_{};
    // Reads the workspace back through the public calls, in index order. The null third argument
    // leaves out the window count.
    static V entries() {
        V v;
        for (int32_t i = 0; i < CFG_GetNumInWorkspace(); i++) {
            OBJ_Object* o = nullptr;
            EXPECT_EQ(CFG_GetDocument(uint16_t(i), &o, nullptr), 0);
            v.push_back(o);
        }
        return v;
    }
};

TEST_F(WorkspaceTest, AddKeepsOneEntryPerObjectAndNormalisesToRoots) {
    OBJ_Object* doc = make(OBJ_TYPE_DOCUMENT);
    OBJ_Object* page = make(OBJ_TYPE_PAGE);
    ASSERT_EQ(insert(doc, nullptr, page), 0);
    EXPECT_EQ(CFG_AddToWorkspace(doc), 0);
    EXPECT_EQ(CFG_AddToWorkspace(doc), 0);
    EXPECT_EQ(entries(), V{doc});
    EXPECT_EQ(refs(doc), 1) << "the workspace takes no reference";
    EXPECT_EQ(CFG_AddToWorkspace(page), 0);
    EXPECT_EQ(entries(), (V{doc, page}));
    // The page sits under doc, so the update swaps its entry for its root. The result is not
    // merged with the entry already there, and doc then stands twice.
    EXPECT_EQ(CFG_UpdateWorkspace(), 0);
    EXPECT_EQ(entries(), (V{doc, doc}));

    // Lists: empty refused; a layer third adds the first two, then fails.
    OBJ_Object* list = OBJ_CreateObjectListTrace(VX_HERE);
    EXPECT_EQ(CFG_AddToWorkspace(list), -1);
    OBJ_Object* d2 = make(OBJ_TYPE_DOCUMENT);
    OBJ_Object* d3 = make(OBJ_TYPE_PAGESET);
    OBJ_Object* layer = make(OBJ_TYPE_LAYER);
    OBJ_Object* d4 = make(OBJ_TYPE_UNKNOWN);
    for (OBJ_Object* o : {d2, d3, layer, d4})
        OBJ_ListInsertObjectTrace(list, OBJ_ListGetCountTrace(list, VX_HERE), o, VX_HERE);
    // d4 waits behind the layer to show that the walk ends at the first object refused. What was
    // added before it, d2 and d3, is not taken back.
    EXPECT_EQ(CFG_AddToWorkspace(list), -1);
    EXPECT_EQ(entries(), (V{doc, doc, d2, d3}));
    EXPECT_EQ(CFG_AddToWorkspace(layer), -1);
    EXPECT_EQ(CFG_AddToWorkspace(nullptr), -1);
    EXPECT_EQ(CFG_SaveWorkspace(0, 0), -1);

    destroy(list);
    // Document entries hold no reference, so the workspace is emptied before the objects behind it
    // are destroyed.
    CFG_WorkspaceDelete();
    EXPECT_EQ(CFG_GetNumInWorkspace(), 0);
    for (OBJ_Object* o : {doc, d2, d3, layer, d4}) destroy(o);
}

TEST_F(WorkspaceTest, RemoveKeepsTheSourceFileWhenAsked) {
    OBJ_Object* named = make(OBJ_TYPE_STORAGE, OBJ_CREATE_COUNTED);
    OBJ_Object* unnamed = make(OBJ_TYPE_STORAGE, OBJ_CREATE_COUNTED);
    OBJ_Object* docs[3];
    for (auto*& d : docs) {
        d = make(OBJ_TYPE_DOCUMENT);
        ASSERT_EQ(CFG_AddToWorkspace(d), 0);
    }
    // Three cases: docs[0] has a storage with a base name, docs[1] one without, docs[2] none at
    // all.
    g_model.sources = {{docs[0], named}, {docs[1], unnamed}};
    g_model.named = {named};

    // With the second argument 1, the named storage takes over the slot of its document, here
    // index 0, and the entry holds a reference: the count goes from 1 to 2. For docs[1] the
    // storage has no base name, so the entry just disappears and the count stays 1.
    EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(docs[0], 1), 0);
    EXPECT_EQ(entries(), (V{named, docs[1], docs[2]}));
    EXPECT_EQ(refs(named), 2);
    EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(docs[1], 1), 0);
    EXPECT_EQ(entries(), (V{named, docs[2]}));
    EXPECT_EQ(refs(unnamed), 1);
    EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(docs[1], 0), -1) << "no longer an entry";
    OBJ_Object* layer = make(OBJ_TYPE_LAYER);
    EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(layer, 0), -1);
    destroy(layer);

    // The window count: document windows only; 0 for a remembered file.
    OBJ_Object* win1 = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    OBJ_Object* win2 = make(OBJ_TYPE_DOCWIN, OBJ_CREATE_ID);
    OBJ_Object* detail = make(OBJ_TYPE_DETAILWIN, OBJ_CREATE_ID);
    g_model.views = {win1, detail, win2};
    OBJ_Object* o = nullptr;
    // Starts at -1 so that a reported 0 can be told from an output nobody wrote.
    int32_t windows = -1;
    EXPECT_EQ(CFG_GetDocument(1, &o, &windows), 0);
    EXPECT_EQ(o, docs[2]);
    EXPECT_EQ(windows, 2);
    EXPECT_EQ(CFG_GetDocument(0, &o, &windows), 0);
    EXPECT_EQ(o, named);
    EXPECT_EQ(windows, 0);
    // Two entries are left, so index 2 is the first one out of range. The failing call also clears
    // the object output, which still held named.
    EXPECT_EQ(CFG_GetDocument(2, &o, &windows), -1);
    EXPECT_EQ(o, nullptr);

    // The remembered file's entry gives its reference back when it goes.
    EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(named, 0), 0);
    EXPECT_EQ(refs(named), 1);
    EXPECT_EQ(CFG_RemoveDocumentFromWorkspace(docs[2], 0), 0);
    EXPECT_EQ(CFG_GetNumInWorkspace(), 0);
    EXPECT_EQ(CFG_GetDocument(0, &o, nullptr), -1);
    EXPECT_EQ(o, nullptr);
    for (OBJ_Object* x : {named, unnamed, docs[0], docs[1], docs[2], win1, win2, detail}) destroy(x);
}

TEST_F(WorkspaceTest, DeleteStopsAtAWindowThatStaysOpen) {
    OBJ_Object* docs[3];
    for (auto*& d : docs) {
        d = make(OBJ_TYPE_DOCUMENT);
        CFG_AddToWorkspace(d);
    }
    OBJ_Object* stg = make(OBJ_TYPE_STORAGE, OBJ_CREATE_COUNTED);
    g_model.sources = {{docs[2], stg}};
    g_model.named = {stg};
    // The storage takes the place of docs[2], which leaves docs[0], docs[1], stg in the workspace.
    CFG_RemoveDocumentFromWorkspace(docs[2], 1);
    g_model.refuseClose = docs[1];
    // Deletion works from the front: docs[0] closes and its entry goes, docs[1] refuses and stays,
    // and stg behind it is not reached. A second call can carry on from there.
    EXPECT_EQ(CFG_WorkspaceDelete(), -1);
    EXPECT_EQ(entries(), (V{docs[1], stg}));
    EXPECT_EQ(g_model.closed, (V{docs[0], docs[1]}));
    g_model.refuseClose = nullptr;
    EXPECT_EQ(CFG_WorkspaceDelete(), 0);
    EXPECT_EQ(CFG_GetNumInWorkspace(), 0);
    // Removing the storage's entry returned its reference; only the one from creation is left.
    EXPECT_EQ(refs(stg), 1);
    for (OBJ_Object* x : {docs[0], docs[1], docs[2], stg}) destroy(x);
}

} // namespace
