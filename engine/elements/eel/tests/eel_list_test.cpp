// Member lists and walks: links after every change, the filter words against a fixed
// tree, and the golden record of enumeration visits.
#include "vx/eel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Parents sit only on first members and every link agrees with its neighbour.
void ExpectSound(EEL_OBJECT* c) {
    EEL_OBJECT* prev = nullptr;
    for (EEL_OBJECT* e = c->u.group.first; e; e = e->next) {
        EXPECT_EQ(e->prev, prev);
        EXPECT_EQ(e->parent, prev ? nullptr : c);
        EXPECT_EQ(EEL_GetParent(e), c);
        prev = e;
    }
    EXPECT_EQ(c->u.group.last, prev);
}

std::vector<EEL_OBJECT*> Members(EEL_OBJECT* c) {
    std::vector<EEL_OBJECT*> v;
    for (EEL_OBJECT* e = c->u.group.first; e; e = e->next) v.push_back(e);
    return v;
}

TEST(ElementLists, LinksAfterEveryChange) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    EEL_OBJECT* a = EEL_AllocObject(5);
    EEL_OBJECT* b = EEL_AllocObject(5);
    EEL_OBJECT* c = EEL_AllocObject(5);
    EEL_OBJECT* d = EEL_AllocObject(5);
    EEL_AppendObject(g, a);
    ExpectSound(g);
    EEL_AppendObject(g, b);
    ExpectSound(g);
    EXPECT_EQ(b->prev, a);
    EEL_InsertObject(g, c, 0);   // new first takes the parent
    ExpectSound(g);
    EXPECT_EQ(Members(g), (std::vector<EEL_OBJECT*>{c, a, b}));
    EEL_InsertObject(g, d, 5);   // past the end appends
    ExpectSound(g);
    EXPECT_EQ(Members(g), (std::vector<EEL_OBJECT*>{c, a, b, d}));
    EXPECT_EQ(EEL_GetObjectIndex(b), 2);
    EEL_RemoveObject(g, c);      // removing the first hands the parent on
    ExpectSound(g);
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_EQ(c->next, nullptr);
    EXPECT_EQ(EEL_GetObjectIndex(c), -1);
    EEL_InsertObjectBefore(a, c);
    ExpectSound(g);
    EXPECT_EQ(Members(g), (std::vector<EEL_OBJECT*>{c, a, b, d}));
    EEL_RemoveObject(g, d);      // removing the last
    ExpectSound(g);
    EEL_InsertObjectAfter(b, d, nullptr);
    ExpectSound(g);
    EXPECT_EQ(g->u.group.last, d);
    EEL_RemoveObject(g, a);      // from the middle
    ExpectSound(g);
    EEL_InsertObject(g, a, 1);
    ExpectSound(g);
    EXPECT_EQ(Members(g), (std::vector<EEL_OBJECT*>{c, a, b, d}));
    for (EEL_OBJECT* e : {c, a, b, d}) EEL_RemoveObject(g, e);
    EXPECT_EQ(g->u.group.first, nullptr);
    EXPECT_EQ(g->u.group.last, nullptr);
    EEL_InsertObject(g, a, 3);   // an empty list takes it whatever the index
    ExpectSound(g);
    for (EEL_OBJECT* e : {b, c, d}) EEL_DestroyObject(e);
    EEL_DestroyObject(g);
}

TEST(ElementLists, ReplaceKeepsTheOldVersionDeleted) {
    EEL_OBJECT* g = EEL_AllocObject(1);
    g->u.group.groupFlags = 1;
    EEL_OBJECT* old = EEL_AllocObject(5);
    old->attribute = 7;
    old->flags = EEL_FLAGS_VIS | EEL_FLAGS_SEL;
    EEL_AppendObject(g, old);
    EEL_OBJECT* fresh = EEL_AllocObject(8);
    EEL_ReplaceObject(g, old, fresh);
    ExpectSound(g);
    EXPECT_EQ(g->u.group.last, fresh);
    EXPECT_EQ(fresh->attribute, 7);
    EXPECT_EQ(fresh->flags, uint32_t(EEL_FLAGS_VIS | EEL_FLAGS_SEL));
    EXPECT_EQ(EEL_FLAG_DEL(old->flags), 1u);
    EXPECT_EQ(EEL_FLAG_SHA(old->flags), 1u);
    EEL_OBJECT* cursor = nullptr;
    EXPECT_EQ(EEL_GetNextObject(g, &cursor, EEL_FILTER_LIVE), 8u);
    EXPECT_EQ(cursor, fresh);
    EXPECT_EQ(EEL_GetNextObject(g, &cursor, EEL_FILTER_LIVE), 0u);
    EXPECT_EQ(cursor, fresh);
    cursor = nullptr;
    EXPECT_EQ(EEL_GetNextObject(g, &cursor, 0x0004), 0u);   // admits nothing
    EXPECT_EQ(EEL_GetNextObject(nullptr, &cursor, EEL_FILTER_ALL), 0u);
    EEL_DestroyObject(g);
}

TEST(ElementLists, PathsAndComplexLinesKeepTheirOwnLists) {
    for (uint32_t type : {33u, 34u}) {
        EEL_OBJECT* c = EEL_AllocObject(type);
        EEL_OBJECT* a = EEL_AllocObject(5);
        EEL_OBJECT* b = EEL_AllocObject(4);
        EEL_AppendObject(c, a);
        EEL_AppendObject(c, b);
        EEL_OBJECT* cursor = nullptr;
        EXPECT_EQ(EEL_GetNextObject(c, &cursor, EEL_FILTER_OWN_ALL), 5u);
        EXPECT_EQ(EEL_GetNextObject(c, &cursor, EEL_FILTER_OWN_ALL), 4u);
        cursor = nullptr;
        EXPECT_EQ(EEL_GetNextObject(c, &cursor, EEL_FILTER_OWN_ALL | EEL_F_REVERSE), 4u);
        EXPECT_EQ(EEL_GetParent(b), c);
        EEL_DestroyObject(c);
    }
}

// The fixed tree of the golden record:
// R (root: UNB, MSTR)
//   L1 line
//   G1 group (UNB)
//     T1 text
//     G2 group (UNB, HOT)
//       L2 line
//     L3 line, deleted
//   G3 group (not bound: UNB 0)
//     A1 arc, selected
//   G4 group (UNB, MSTR), selected
//     P1 polygon, hidden
//   S1 hotspot symbol (type 102) holding L4
//   L5 line, selected
struct Tree {
    std::map<EEL_OBJECT*, std::string> names;
    EEL_OBJECT* root = nullptr;
    EEL_OBJECT* Make(uint32_t type, const char* name, EEL_OBJECT* into, uint32_t flags = 1,
                     uint32_t groupFlags = 0) {
        EEL_OBJECT* e = EEL_AllocObject(type);
        e->flags = flags;
        if (EGF_GetObjectClass(e) == 1) e->u.group.groupFlags = groupFlags;
        names[e] = name;
        if (into) EEL_AppendObject(into, e);
        return e;
    }
    Tree() {
        root = Make(1, "R", nullptr, 1, 0x401);
        Make(5, "L1", root);
        EEL_OBJECT* g1 = Make(1, "G1", root, 1, 0x1);
        Make(10, "T1", g1);
        EEL_OBJECT* g2 = Make(1, "G2", g1, 1, 0x101);
        Make(5, "L2", g2);
        Make(5, "L3", g1, 1 | EEL_FLAGS_DEL);
        EEL_OBJECT* g3 = Make(1, "G3", root, 1, 0);
        Make(4, "A1", g3, 1 | EEL_FLAGS_SEL);
        EEL_OBJECT* g4 = Make(1, "G4", root, 1 | EEL_FLAGS_SEL, 0x401);
        Make(9, "P1", g4, 0);
        EEL_OBJECT* s1 = Make(102, "S1", root, 1, 0x1);
        Make(5, "L4", s1);
        Make(5, "L5", root, 1 | EEL_FLAGS_SEL);
    }
    ~Tree() { EEL_DestroyObject(root); }
};

struct Recorder {
    Tree* tree;
    std::string out;
};

int32_t Record(void*, EEL_OBJECT* e, VXLPARAM user, EEL_ENUMCTX* ctx) {
    auto* r = reinterpret_cast<Recorder*>(user);
    if (!e) {
        r->out += "NULL";
        return 0;
    }
    r->out += r->tree->names[e] + (ctx->beforeCall ? "^" : ".") + std::to_string(ctx->depth) + " ";
    return 0;
}

TEST(ElementWalks, GoldenVisits) {
    Tree tree;
    std::ifstream in(std::string(VX_TEST_SOURCE_DIR) + "/data/enum_golden.txt");
    ASSERT_TRUE(in) << "golden table missing";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string word;
        ls >> word;
        uint32_t filter = uint32_t(std::stoul(word, nullptr, 16));
        std::string expected;
        std::getline(ls, expected);
        expected.erase(0, expected.find_first_not_of(' '));
        Recorder r{&tree, ""};
        EXPECT_EQ(EEL_EnumerateObject(nullptr, tree.root, filter, Record, VXLPARAM(&r)), 0);
        EXPECT_EQ(r.out, expected) << word;
        checked++;
    }
    EXPECT_EQ(checked, 6);
}

TEST(ElementWalks, LeavesStopsAndReferences) {
    Tree tree;
    // A single leaf: the element, then the closing call.
    EEL_OBJECT* l1 = tree.root->u.group.first;
    Recorder r{&tree, ""};
    EEL_EnumerateObject(nullptr, l1, 0, Record, VXLPARAM(&r));
    EXPECT_EQ(r.out, "L1.0 NULL");
    // A stop value ends the walk but the closing call still comes.
    struct Stop {
        int seen = 0;
        bool closed = false;
    } stop;
    EEL_EnumerateObject(nullptr, tree.root, EEL_FILTER_ALL,
                        [](void*, EEL_OBJECT* e, VXLPARAM u, EEL_ENUMCTX* c) -> int32_t {
                            auto* s = reinterpret_cast<Stop*>(u);
                            if (!e) return s->closed = true, 7;
                            if (++s->seen == 3) c->stop = 1;
                            return 0;
                        },
                        VXLPARAM(&stop));
    EXPECT_EQ(stop.seen, 3);
    EXPECT_TRUE(stop.closed);
    // Without a view nothing is walked.
    EXPECT_EQ(EEL_EnumerateFromReference(nullptr, l1, EEL_FILTER_ALL, Record, VXLPARAM(&r)), 0);
}

} // namespace
