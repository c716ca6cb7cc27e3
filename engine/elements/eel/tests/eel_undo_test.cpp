// Undo and redo of a layer's edits, the two-level deletion mark and compaction; finding and
// counting elements of the same layer.
#include "../eelint.h"
#include "document/doc/tests/docfixture.h"
#include "vx/eel.h"
#include "vx/isl.h"

#include <algorithm>
#include <functional>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t W = 4096;

// Five lines, each 50 by 10 and 100 apart, in the root group of a new layer: line i spans i * 100
// to i * 100 + 50 and el[i] starts out at index i. el holds bare pointers, so a test that frees an
// element must take it out of el before snap reads it.
class Undo : public DocTest {
protected:
    void SetUp() override {
        DocTest::SetUp();
        layer = DOC_CreateLayer(nullptr, nullptr, DOC_LOADED, 0, 2, 0);
        ASSERT_NE(layer, nullptr);
        data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
        ASSERT_NE(data, nullptr);
        d = EEL_GetEdtDesc(data);
        view = DOC_NewView(nullptr, layer);
        ASSERT_NE(view, nullptr);
        for (int i = 0; i < 5; i++) {
            EEL_OBJECT* l = EEL_AllocObject(5);
            l->u.line.start = {i * 100 * W, 0};
            l->u.line.end = {i * 100 * W + 50 * W, 10 * W};
            EEL_AppendObject(d->root, l);
            el.push_back(l);
        }
        EEL_CalcGroupMer(nullptr, d->root);
    }
    void TearDown() override {
        destroy(layer);
        DocTest::TearDown();
    }

    // Two snapshots are equal when the flags of the elements in el and the root's rectangle are; a
    // coordinate that moves inside that rectangle, or a changed colour, goes unseen.
    struct Snapshot {
        std::vector<uint32_t> flags;
        EEL_MER root;
        bool operator==(const Snapshot& o) const {
            return flags == o.flags && memcmp(&root, &o.root, sizeof root) == 0;
        }
    };
    Snapshot snap() {
        Snapshot s;
        for (EEL_OBJECT* e : el) s.flags.push_back(e->flags);
        s.root = d->root->u.group.mer;
        return s;
    }
    // Follows the newer links, so it counts the whole list only when the pointer given is the
    // oldest item, as the list heads here are; null gives 0.
    static int length(void* list) {
        int n = 0;
        for (auto* i = static_cast<EEL_UNDOITEM*>(list); i; i = i->newer) n++;
        return n;
    }

    OBJ_Object* layer = nullptr;
    OBJ_Object* data = nullptr;
    OBJ_Object* view = nullptr;
    EEL_EDTDESC* d = nullptr;
    std::vector<EEL_OBJECT*> el;
};

// A deletion must be undone and redone as one step: the whole bracketed run of five items moves
// from one list to the other. The root's rectangle is recomputed by hand after the deletion but
// not after undo and redo, so the comparisons also demand that those two refresh it.
TEST_F(Undo, DeleteUndoRedoUndoRestoresEachState) {
    for (int i : {0, 2, 4}) el[i]->flags |= EEL_FLAGS_SEL;
    Snapshot live = snap();
    ASSERT_EQ(EEL_DeleteSelectedObjects(view), 0);
    EEL_CalcGroupMer(nullptr, d->root);
    Snapshot deleted = snap();
    for (int i : {0, 2, 4}) EXPECT_EQ(EEL_FLAG_DEL(el[i]->flags), 1u);
    EXPECT_EQ(length(d->undoList), 5);   // bracket, three deletions, bracket

    EEL_MER out;
    ASSERT_EQ(EEL_UndoLastAction(view, &out), 0);
    EXPECT_TRUE(snap() == live);
    EXPECT_EQ(out.x1, 0);
    EXPECT_EQ(out.x2, 450 * W);
    EXPECT_EQ(length(d->undoList), 0);
    EXPECT_EQ(length(d->redoList), 5);
    ASSERT_EQ(EEL_RedoLastUndo(view, &out), 0);
    EXPECT_TRUE(snap() == deleted);
    EXPECT_EQ(length(d->undoList), 5);
    EXPECT_EQ(length(d->redoList), 0);
    ASSERT_EQ(EEL_UndoLastAction(view, &out), 0);
    EXPECT_TRUE(snap() == live);
    EXPECT_EQ(EEL_UndoLastAction(view, &out), -1);
    // A new item makes the undone steps unreachable.
    EXPECT_EQ(EEL_AddUndoItem(view, EEL_UNDO_ADD, el[1], nullptr), 0);
    EXPECT_EQ(length(d->redoList), 0);
    // With undo off the call still reports success but adds nothing: the list keeps its one item.
    // The layer serves here in place of the view, and a null object fails even with undo off.
    d->undoOn = 0;
    EXPECT_EQ(EEL_AddUndoItem(layer, EEL_UNDO_ADD, el[1], nullptr), 0);
    EXPECT_EQ(length(d->undoList), 1);
    EXPECT_EQ(EEL_AddUndoItem(nullptr, EEL_UNDO_ADD, el[1], nullptr), -1);
}

// The first deletion sets the DEL mark and the second the SHA mark; undeleting clears SHA first
// and DEL after it, so one undelete leaves the element deleted.
TEST_F(Undo, TwiceDeletedNeedsTwoUndeletes) {
    EEL_DeleteObject(el[1]);
    EEL_DeleteObject(el[1]);
    EXPECT_EQ(EEL_FLAG_SHA(el[1]->flags), 1u);
    EEL_UndeleteObject(el[1]);
    EXPECT_EQ(EEL_FLAG_DEL(el[1]->flags), 1u);
    EXPECT_EQ(EEL_FLAG_SHA(el[1]->flags), 0u);
    EEL_UndeleteObject(el[1]);
    EXPECT_EQ(EEL_FLAG_DEL(el[1]->flags), 0u);
}

TEST_F(Undo, ModifyAndReorderItemsReplay) {
    // A modify item takes the state to go back to at the moment it is added, so it must come
    // before the change. Undo has to keep the changed state in its turn, or redo could not bring
    // back 999 and the new colour.
    ASSERT_EQ(EEL_AddUndoItem(view, EEL_UNDO_MODIFY, el[2], nullptr), 0);
    el[2]->u.line.end = {999 * W, 999 * W};
    el[2]->u.line.line.colour = 0x123456;
    ASSERT_EQ(EEL_UndoLastAction(view, nullptr), 0);
    EXPECT_EQ(el[2]->u.line.end.x, 250 * W);
    EXPECT_EQ(el[2]->u.line.line.colour, 0xFFFFFFu);
    ASSERT_EQ(EEL_RedoLastUndo(view, nullptr), 0);
    EXPECT_EQ(el[2]->u.line.end.x, 999 * W);
    EXPECT_EQ(el[2]->u.line.line.colour, 0x123456u);

    // Moved from index 0 to the end, then undone.
    auto* pos = static_cast<EEL_UNDOPOS*>(RMM_CallocName(1, sizeof(EEL_UNDOPOS), VX_HERE));
    *pos = {d->root, d->root, 0, -1};
    // Unlike a modify item, the reorder item is added after the move; pos tells where the element
    // was, index 0 in the root, so that undo knows where to put it back.
    EEL_RemoveObject(d->root, el[0]);
    EEL_AppendObject(d->root, el[0]);
    ASSERT_EQ(EEL_AddUndoItem(view, EEL_UNDO_REORDER, el[0], pos), 0);
    ASSERT_EQ(EEL_UndoLastAction(view, nullptr), 0);
    EXPECT_EQ(d->root->u.group.first, el[0]);
    EXPECT_EQ(EEL_GetObjectIndex(el[0]), 0);
    ASSERT_EQ(EEL_RedoLastUndo(view, nullptr), 0);
    EXPECT_EQ(d->root->u.group.last, el[0]);
}

TEST_F(Undo, CompactionFreesDeletedGroupsAndEmptiesBothLists) {
    // The element list service forgets the id of an element that goes.
    ASSERT_NE(ELS_Func(layer, ELS_SET_ID, 7, VXLPARAM(el[3])), 0);
    ASSERT_EQ(ELS_Func(layer, ELS_FIND_ID, 7, 0), VXLPARAM(el[3]));
    // Counted while el[3] still lives and before the group is made, so compaction must end exactly
    // one below it: el[3] gone, and nothing left over from the group, its two members or the undo
    // items.
    int32_t before = blocksInUse();
    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_SetGroupFlags(g, EEL_GSET_UNB);
    EEL_AppendObject(g, EEL_AllocObject(5));
    EEL_AppendObject(g, EEL_AllocObject(10));
    EEL_AppendObject(d->root, g);
    // Deletion only marks: the group and el[3] stay in the root's list until EEL_CompactList frees
    // them.
    EEL_DeleteObject(g);
    EEL_DeleteObject(el[3]);
    EEL_AddUndoItem(view, EEL_UNDO_MODIFY, el[1], nullptr);
    EEL_AddUndoItem(view, EEL_UNDO_MODIFY, el[2], nullptr);
    // Two items and one undo leave one item in each list, so the later checks that both lists are
    // null have something to prove.
    EEL_UndoLastAction(view, nullptr);
    EXPECT_NE(d->undoList, nullptr);
    EXPECT_NE(d->redoList, nullptr);
    // Kept just for comparing addresses; after compaction it must not be read through.
    EEL_OBJECT* gone = el[3];
    ASSERT_EQ(EEL_CompactList(view), 0);
    EXPECT_EQ(d->undoList, nullptr);
    EXPECT_EQ(d->redoList, nullptr);
    int n = 0;
    for (EEL_OBJECT* e = d->root->u.group.first; e; e = e->next, n++) EXPECT_NE(e, gone);
    EXPECT_EQ(n, 4);
    el.erase(el.begin() + 3);
    EXPECT_EQ(ELS_Func(layer, ELS_FIND_ID, 7, 0), 0);
    EXPECT_EQ(blocksInUse(), before - 1);   // the element gone; the group's blocks too
}

// EEL_FreeObject frees the group alone: m must still be readable afterwards, and the test has to
// destroy it itself.
TEST_F(Undo, FreeObjectLeavesMembers) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_OBJECT* m = EEL_AllocObject(5);
    EEL_AppendObject(g, m);
    EXPECT_EQ(EEL_FreeObject(g), 0);
    EXPECT_EQ(m->type, 5u);
    EEL_DestroyObject(m);
    EEL_FlushUndoList(layer);   // not edit layer data: ignored
}

EEL_CRITERION Code(uint32_t code, int32_t number) {
    EEL_CRITERION c{};
    c.code = code;
    c.value.number = number;
    return c;
}
// s is stored as a pointer, not copied, so it must outlive the find; the literals used here do.
EEL_CRITERION Text(uint32_t code, const char* s) {
    EEL_CRITERION c{};
    c.code = code;
    c.value.text = s;
    return c;
}

TEST_F(Undo, FindsCountsAndKinds) {
    const char* words[] = {"a cat", "dog", "cat two", "the cat", "cat"};
    std::vector<EEL_OBJECT*> texts;
    for (const char* w : words) {
        EEL_OBJECT* t = EEL_AllocObject(10);
        t->u.text.text = static_cast<char*>(RMM_CallocName(1, strlen(w) + 1, VX_HERE));
        strcpy(t->u.text.text, w);
        EEL_AppendObject(d->root, t);
        texts.push_back(t);
    }
    // The word cat occurs in words 0, 2, 3 and 4, so the third hit is texts[3]. Hits are counted
    // from 1, in the order of the list.
    EEL_CRITERION third[] = {Code(4, 0), Text(16, "cat"), Code(17, 3), Code(0, 0)};
    EEL_OBJECT** found = EEL_FindObjectByCriteria(view, third, d->root, EEL_FILTER_LIVE);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[0], texts[3]);
    EXPECT_EQ(found[1], nullptr);
    RMM_Free(found);

    EEL_CRITERION exact[] = {Code(4, 0), Text(9, "dog"), Code(0, 0)};
    found = EEL_FindObjectByCriteria(view, exact, d->root, EEL_FILTER_LIVE);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[0], texts[1]);
    RMM_Free(found);

    // Ten hits: eleven slots, the last empty. Nine: the tenth slot empty.
    for (int i = 0; i < 5; i++) EEL_AppendObject(d->root, EEL_AllocObject(5));
    for (int hits : {10, 9}) {
        EEL_CRITERION lines[] = {Code(4, 0), Code(1, 5), Code(0, 0)};
        // The first round finds the five lines of the fixture and the five new ones; the second
        // deletes the last of them, which EEL_FILTER_LIVE then passes over. The order 10, 9
        // matters, since the deletion is not taken back.
        if (hits == 9) EEL_DeleteObject(d->root->u.group.last);
        found = EEL_FindObjectByCriteria(view, lines, d->root, EEL_FILTER_LIVE);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found[hits], nullptr);
        for (int i = 0; i < hits; i++) EXPECT_EQ(found[i]->type, 5u);
        RMM_Free(found);
    }
    // No hit gives null, not a list with an empty first slot, so a caller must test the pointer
    // before reading through it.
    EEL_CRITERION none[] = {Code(4, 0), Code(7, 3), Code(0, 0)};
    EXPECT_EQ(EEL_FindObjectByCriteria(view, none, d->root, EEL_FILTER_LIVE), nullptr);

    EXPECT_EQ(EEL_CountObjects(view), 5 + 5 + 4);
    texts[0]->flags |= EEL_FLAGS_SEL;
    EXPECT_EQ(EEL_CountSelectedObjects(view), 1);
    EXPECT_EQ(EEL_ObjectsSelected(layer), 1);
    EXPECT_EQ(EEL_EvaluateSelectedObjects(view, 0), 0x4000u);
    EEL_OBJECT* hot = EEL_AllocObject(1);
    EEL_SetGroupFlags(hot, EEL_GSET_HOT);
    EXPECT_EQ(EEL_GetObjectKindBit(hot), 0x400000u);
    // The hot flag decides the bit: adding EEL_GSET_UNB must not change it.
    EEL_SetGroupFlags(hot, EEL_GSET_HOT | EEL_GSET_UNB);
    EXPECT_EQ(EEL_GetObjectKindBit(hot), 0x400000u);
    EEL_DestroyObject(hot);
    EEL_CRITERION mask[] = {Code(4, 0), {15, 0, {0}, 1}, Code(0, 0)};
    EEL_AppendObject(d->root, EEL_AllocObject(28));
    found = EEL_FindObjectByCriteria(view, mask, d->root, EEL_FILTER_LIVE);
    ASSERT_NE(found, nullptr);   // the high half of the mask names extended elements
    EXPECT_EQ(found[0]->type, 28u);
    RMM_Free(found);
}

// The rectangle criterion passes over elements whose rectangle lies outside a window of work
// units around the box without turning them into display pixels: over every view turn,
// scale and offset it must answer what testing every element's display frame answers, and a
// map whose way back disagrees with its way out must not lose an element.
TEST_F(Undo, RectangleFindAnswersWhatEveryFrameAnswers) {
    // This points at the view's own map, so writing through it changes what the find uses for that
    // view.
    auto* live = reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, nullptr, DOC_VIEW_MAP));
    ASSERT_NE(live, nullptr);
    uint32_t seed = 7;
    // A fixed seed gives the same shapes on every run. The product wraps as unsigned, and the
    // shift by 8 leaves at most 24 bits, so the cast cannot go negative and the result lies in 0
    // to n - 1.
    auto rnd = [&](uint32_t n) { return int32_t((seed = seed * 1664525u + 1013904223u) >> 8) % int32_t(n); };
    for (int i = 0; i < 60; i++) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = {rnd(400) * W, rnd(300) * W};
        // The x offset runs from -10 to 19 and the y offset from 0 to 4, so some lines run
        // leftwards and some are flat.
        l->u.line.end = {l->u.line.start.x + rnd(30) * W - 10 * W, l->u.line.start.y + rnd(5) * W};
        // A width in pixels does not grow with the scale, so how far such a line reaches in work
        // units differs from map to map.
        if (i % 4 == 0) l->u.line.line.width = EEL_MEAS{MPL_UNIT_PIXELS, 0, double(i % 9)};
        EEL_AppendObject(d->root, l);
    }
    for (int i = 0; i < 10; i++) {
        EEL_OBJECT* e = EEL_AllocObject(6);
        e->u.ellipse.centre = {rnd(400) * W, rnd(300) * W};
        e->u.ellipse.corner = {e->u.ellipse.centre.x + (3 + rnd(20)) * W, e->u.ellipse.centre.y + (2 + rnd(9)) * W};
        EEL_AppendObject(d->root, e);
    }
    EEL_OBJECT* dot = EEL_AllocObject(5);   // a single point, one work unit off a pixel edge
    dot->u.line.start = dot->u.line.end = {123 * W - 1, 77 * W + 1};
    EEL_AppendObject(d->root, dot);
    el[2]->flags |= EEL_FLAGS_DEL;   // deleted elements are found by neither

    // The slow reference: it walks the live elements and tests the display frame of each, with no
    // shortcut. An element whose frame cannot be worked out counts as not hit.
    auto everyFrame = [&](const MPL_Rect& box) {
        std::vector<EEL_OBJECT*> want;
        EEL_OBJECT* cursor = nullptr;
        while (EEL_GetNextObject(d->root, &cursor, EEL_FILTER_LIVE)) {
            MPL_Rect frame{};
            if (EEL_GetObjectMerInDSP(cursor, &frame, live) == 0 && MPL_RectsIntersect(&frame, &box)) want.push_back(cursor);
        }
        return want;
    };
    // Criteria 11 to 14 carry x1, x2, y1 and y2 of the box. A null list, which means no hit, skips
    // the loop and gives an empty vector.
    auto found = [&](const MPL_Rect& box) {
        const EEL_CRITERION crit[] = {Code(11, box.x1), Code(12, box.x2), Code(13, box.y1), Code(14, box.y2), Code(0, 0)};
        std::vector<EEL_OBJECT*> got;
        EEL_OBJECT** list = EEL_FindObjectByCriteria(view, crit, nullptr, EEL_FILTER_LIVE);
        for (EEL_OBJECT** p = list; p && *p; ++p) got.push_back(*p);
        RMM_Free(list);
        return got;
    };
    MPL_SetMap(1.0, 1.0, 0, 0, live);
    // Each variant starts from this copy, so turns, scales and shifts do not pile up, and the map
    // is put back from it after the loop.
    const MPL_Map base = *live;
    struct Variant {
        int32_t rotation;
        double scale;      // of the way out; the way back follows unless skewed
        double backSkew;   // the way back multiplied by this
        int32_t shiftX, shiftY;
    } variants[] = {
        {0, 1, 1, 0, 0},   {1, 1, 1, 40, -30}, {2, 1, 1, -300, 200}, {3, 2.5, 1, 0, 0},
        {4, 0.4, 1, 5, 5}, {5, 1, 1, 0, 0},    {6, 7, 1, -900, -700}, {7, 0.25, 1, 13, 0},
        {0, 1, 1.5, 0, 0}, {2, 1, 0.6, 0, 0},  {0, 40, 1, -5000, -4000}, {1, 3e-4, 1, 0, 0},
    };
    int windows = 0, hits = 0;
    for (const Variant& v : variants) {
        MPL_Map m = base;
        m.rotation = v.rotation;
        m.xworkToScaleX *= v.scale, m.xworkToScaleY *= v.scale;
        // At scale 2.5 the way out is multiplied by 2.5 and the way back divided by it, so the two
        // stay inverse. With a skew of 1.5 the way back is 1.5 times too large, which is the
        // disagreement the find must survive.
        m.scaleToXworkX *= v.backSkew / v.scale, m.scaleToXworkY *= v.backSkew / v.scale;
        m.dispRect.x1 += v.shiftX, m.dispRect.x2 += v.shiftX, m.dispRect.y1 += v.shiftY, m.dispRect.y2 += v.shiftY;
        *live = m;
        MPL_Rect all{};
        EEL_MER mer{};
        // The map has just changed and widths in pixels depend on it, so the rectangles are worked
        // out again before the root's is read.
        EEL_CalcObjectMer(live, d->root);
        ASSERT_EQ(EEL_GetObjectMer(d->root, &mer, live), 0);
        MPL_XWORKtoDISP(&mer, &all, live);
        // A layer less than 25 pixels across would give a step of 0 by integer division, and the
        // loops below would then not end; hence at least 1.
        const int32_t stepX = std::max(1, (all.x2 - all.x1) / 25), stepY = std::max(1, (all.y2 - all.y1) / 25);
        for (int32_t half : {0, 2, 9})
            for (int32_t y = all.y1 - 12; y <= all.y2 + 12; y += stepY)
                for (int32_t x = all.x1 - 12; x <= all.x2 + 12; x += stepX) {
                    // Boxes given either way round are taken as the library always took them.
                    const MPL_Rect box = (x + y) % 5 ? MPL_Rect{x - half, x + half, y - half, y + half}
                                                     : MPL_Rect{x + half, x - half, y + half, y - half};
                    const std::vector<EEL_OBJECT*> want = everyFrame(box);
                    ASSERT_EQ(found(box), want) << "turn " << v.rotation << " scale " << v.scale << " skew " << v.backSkew
                                                << " at " << x << "," << y << " half " << half;
                    EEL_MER work{};
                    windows += EEL_BoxWindowForTests(&box, live, &work);
                    hits += !want.empty();
                }
    }
    *live = base;
    // Without these two checks the loops could pass with no box having had a window, or with both
    // sides empty every time.
    EXPECT_GT(windows, 0);
    EXPECT_GT(hits, 0);
    // A box at the edge of the range has no window and still finds by the frames.
    const MPL_Rect edge{INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
    EEL_MER work{};
    EXPECT_FALSE(EEL_BoxWindowForTests(&edge, live, &work));
    EXPECT_EQ(found(edge), everyFrame(edge));
}

} // namespace

namespace {

// The rectangle find keeps an index of each layer's rectangles between finds; after every
// kind of change through the library (and a layer's data made anew) it must still answer what
// testing every element's display frame answers, in the same order.
class RectangleIndex : public Undo {
protected:
    std::vector<EEL_OBJECT*> everyFrame(const MPL_Rect& box) {
        std::vector<EEL_OBJECT*> want;
        // The walk the find makes, its rectangles refreshed as the find refreshes them.
        struct Walk {
            const MPL_Map* map;
            const MPL_Rect* box;
            std::vector<EEL_OBJECT*>* want;
        } w{map(), &box, &want};
        // The callback captures nothing and gets the map, the box and the result through its
        // parameter, a pointer to w, which has to stay alive until the walk returns.
        EEL_EnumerateObject(nullptr, d->root, EEL_FILTER_LIVE, [](void*, EEL_OBJECT* e, VXLPARAM u, EEL_ENUMCTX*) {
            auto* w = reinterpret_cast<Walk*>(u);
            MPL_Rect frame{};
            if (e && EEL_GetObjectMerInDSP(e, &frame, w->map) == 0 && MPL_RectsIntersect(&frame, w->box)) w->want->push_back(e);
            return int32_t(0);
        }, VXLPARAM(&w));
        return want;
    }
    std::vector<EEL_OBJECT*> found(const MPL_Rect& box) {
        const EEL_CRITERION crit[] = {Code(11, box.x1), Code(12, box.x2), Code(13, box.y1), Code(14, box.y2), Code(0, 0)};
        std::vector<EEL_OBJECT*> got;
        EEL_OBJECT** list = EEL_FindObjectByCriteria(view, crit, nullptr, EEL_FILTER_LIVE);
        for (EEL_OBJECT** p = list; p && *p; ++p) got.push_back(*p);
        RMM_Free(list);
        return got;
    }
    MPL_Map* map() { return reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(view, nullptr, DOC_VIEW_MAP)); }
    // The state lives in the fixture and runs on from step to step, so an extra call anywhere
    // shifts every later shape of the test.
    int32_t rnd(uint32_t n) { return int32_t((seed = seed * 1664525u + 1013904223u) >> 8) % int32_t(n); }
    EEL_OBJECT* line(int32_t x, int32_t y, int32_t dx, int32_t dy) {
        EEL_OBJECT* l = EEL_AllocObject(5);
        l->u.line.start = {x * W, y * W};
        l->u.line.end = {(x + dx) * W, (y + dy) * W};
        return l;
    }
    // Boxes over the whole layer and a little past it, small and large, either way round.
    void sweep(const char* step) {
        SCOPED_TRACE(step);
        MPL_Rect all{};
        EEL_MER mer{};
        EEL_CalcObjectMer(map(), d->root);
        // When the root has no rectangle, or an empty one with x1 beyond x2, an area of 400 by 300
        // stands in, so that the sweep still has something to cover.
        if (EEL_GetObjectMer(d->root, &mer, map()) != 0 || mer.x1 > mer.x2) mer = {0, 400 * W, 0, 300 * W};
        MPL_XWORKtoDISP(&mer, &all, map());
        const int32_t stepX = std::max(1, (all.x2 - all.x1) / 23), stepY = std::max(1, (all.y2 - all.y1) / 19);
        int hits = 0;
        for (int32_t half : {0, 3, 10, 60})
            for (int32_t y = all.y1 - 15; y <= all.y2 + 15; y += stepY)
                for (int32_t x = all.x1 - 15; x <= all.x2 + 15; x += stepX) {
                    const MPL_Rect box = (x + y) % 7 ? MPL_Rect{x - half, x + half, y - half, y + half}
                                                     : MPL_Rect{x + half, x - half, y + half, y - half};
                    const std::vector<EEL_OBJECT*> want = everyFrame(box);
                    // A failed ASSERT leaves just this function, so the caller has to ask
                    // HasFatalFailure before it goes on.
                    ASSERT_EQ(found(box), want) << "at " << x << "," << y << " half " << half;
                    hits += !want.empty();
                }
        EXPECT_GT(hits, 0);
        // A step must leave more than 32 entries for the finds to index; the 120 lines of the last
        // step are enough for that.
        EXPECT_GT(EEL_IndexedEntriesForTests(d->root), 32) << "the finds went through the index";
    }
    uint32_t seed = 11;
};

TEST_F(RectangleIndex, AnswersAsEveryFrameAfterEachKindOfChange) {
    MPL_SetMap(1.0, 1.0, 0, 0, map());
    std::vector<EEL_OBJECT*> lines;
    for (int i = 0; i < 300; i++) {
        EEL_OBJECT* l = line(rnd(400), rnd(300), rnd(30) - 10, rnd(8));
        if (i % 5 == 0) l->u.line.line.width = EEL_MEAS{MPL_UNIT_PIXELS, 0, double(i % 7)};
        EEL_AppendObject(d->root, l);
        lines.push_back(l);
    }
    // A long element that crosses many cells, and an entered group with members of its own.
    EEL_AppendObject(d->root, line(0, 0, 400, 300));
    EEL_OBJECT* group = EEL_AllocObject(1);
    EEL_SetGroupFlags(group, EEL_GSET_UNB);
    std::vector<EEL_OBJECT*> members;
    for (int i = 0; i < 12; i++) {
        members.push_back(line(200 + rnd(50), 100 + rnd(50), 5, 5));
        EEL_AppendObject(group, members.back());
    }
    EEL_AppendObject(d->root, group);
    EEL_CalcObjectMer(map(), d->root);
    EEL_OBJECT* poly = EEL_AllocObject(9);
    auto* pts = static_cast<EEL_POINT*>(RMM_AllocName(4, sizeof(EEL_POINT), VX_HERE));
    pts[0] = {50 * W, 50 * W}, pts[1] = {90 * W, 50 * W}, pts[2] = {90 * W, 80 * W}, pts[3] = {50 * W, 80 * W};
    poly->u.polygon.points = pts, poly->u.polygon.pointCount = 4;
    ASSERT_EQ(EEL_StoreObject(d->root, poly, map()), 0);
    sweep("built");

    const EEL_POINT origin{100 * W, 100 * W};
    EEL_MER out{};
    // The steps run in this order and lean on one another: the element shown is the one hidden
    // before it, and redo needs the undo. The lambdas capture by reference, so they see the
    // current d, data and lines.
    const struct Step {
        const char* name;
        std::function<void()> change;
    } steps[] = {
        {"appended", [&] { EEL_AppendObject(d->root, line(390, 290, 30, 30)); }},
        {"put", [&] {
             EEL_OBJECT* l = line(10, 250, 60, 0);
             EEL_PutLine(d->root, l, map());
             EEL_DestroyObject(l);
         }},
        {"inserted before", [&] { EEL_InsertObjectBefore(lines[7], line(-40, -30, 20, 20)); }},
        {"inserted after", [&] { EEL_InsertObjectAfter(lines[200], line(150, 150, 1, 1), nullptr); }},
        {"removed", [&] { EEL_DestroyObject(EEL_RemoveObject(nullptr, lines[150])); }},
        {"moved through the layer", [&] { EEL_MoveObject(view, lines[10], 120 * W, 90 * W); }},
        {"moved deep in the list, no layer", [&] { EEL_MoveObject(nullptr, lines[290], -300 * W, -200 * W); }},
        {"group member moved", [&] { EEL_MoveObject(nullptr, members[3], 100 * W, 0); }},
        {"polygon scaled", [&] { EEL_ScaleObject(view, poly, &origin, 3.0, 2.0); }},
        {"rotated", [&] { EEL_RotateObject(view, lines[20], &origin, 90, 1); }},
        {"hidden", [&] { EEL_SetObjectFlags(lines[30], 0); }},
        {"shown", [&] { EEL_SetObjectFlags(lines[30], EEL_SETF_VIS); }},
        {"deleted", [&] { EEL_DeleteObject(lines[40]); }},
        {"undeleted", [&] { EEL_UndeleteObject(lines[40]); }},
        {"selected and deleted", [&] {
             for (int i : {50, 51, 52, 250}) EEL_SelectObject(view, lines[i]);
             EEL_DeleteSelectedObjects(view);
         }},
        {"undone", [&] { EEL_UndoLastAction(view, &out); }},
        {"redone", [&] { EEL_RedoLastUndo(view, &out); }},
        {"group bound", [&] { EEL_SetGroupFlags(group, 0); }},
        {"group entered again", [&] { EEL_SetGroupFlags(group, EEL_GSET_UNB); }},
        {"zoomed and scrolled", [&] {
             MPL_Map* m = map();
             m->xworkToScaleX *= 2, m->xworkToScaleY *= 2, m->scaleToXworkX /= 2, m->scaleToXworkY /= 2;
             m->dispRect.x1 -= 70, m->dispRect.x2 -= 70;
         }},
        {"turned", [&] { map()->rotation = 3; }},
        {"layer data made anew", [&] {
             map()->rotation = 0;
             // Every element of the old data goes with it, so el and lines are emptied, and poly,
             // group and members may not be used by any step placed after this one. d must be
             // fetched again because sweep reads d->root.
             EEL_DestroyPrivateVectDataObject(data);
             data = EEL_CreateEdtDesc(layer, 0, VX_HERE);
             ASSERT_NE(data, nullptr);
             d = EEL_GetEdtDesc(data);
             el.clear();
             lines.clear();
             for (int i = 0; i < 120; i++) {
                 lines.push_back(line(rnd(200), rnd(200), rnd(20), rnd(20)));
                 EEL_AppendObject(d->root, lines.back());
             }
         }},
    };
    for (const Step& s : steps) {
        s.change();
        sweep(s.name);
        if (HasFatalFailure()) return;
    }
}

} // namespace
