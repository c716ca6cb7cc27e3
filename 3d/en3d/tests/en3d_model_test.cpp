// The 3D object model: creating, linking, flags, destroying and the walk over the tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e3dmem.h"
#include "e3dobj.h"
#include "vx/en3d.h"
#include "vx/rmm.h"

namespace {

// CreateObjectEntry is one entry whose second argument picks the operation. As used here, 0
// creates an object of the type in the third argument, 1 destroys, 2 empties a box, 3 sets flags
// from the fourth argument and 4 appends a child. The caller owns the new object until Add hands
// it to a parent with a child list.
E3D_Object* Make(int32_t type) { return static_cast<E3D_Object*>(e3d::CreateObjectEntry(nullptr, 0, type, 0)); }
void Add(E3D_Object* c, E3D_Object* child) { e3d::CreateObjectEntry(c, 4, reinterpret_cast<VXLPARAM>(child), 0); }
void Kill(E3D_Object* o) { e3d::CreateObjectEntry(o, 1, 0, 0); }

// The five counters come back together, and the first is the one compared. Callers take the
// difference of two readings, so blocks already held elsewhere in the process do not matter.
int32_t ModelInUse() {
    int32_t inUse = 0, a = 0, b = 0, c = 0, d = 0;
    RMM_GetRMMStatistics(&inUse, &a, &b, &c, &d);
    return inUse;
}

// Reads the box as an array from xmin, so E3D_Box must keep its six bounds as consecutive doubles.
// The exact comparison works because the marker is stored, not computed.
bool Empty(const E3D_Box& b) {
    const double* v = &b.xmin;
    for (int i = 0; i < 6; ++i)
        if (v[i] != E3D_BOX_EMPTY) return false;
    return true;
}

// Records the objects a walk reports, by a name per object; "-" the final null call.
struct Seen {
    std::vector<std::pair<const E3D_Object*, std::string>> names;
    std::string order;
    std::string Name(const E3D_Object* o) const {
        for (auto& n : names)
            if (n.first == o) return n.second;
        return "?";
    }
};

// The "<" follows objects reported with inPreCall set, so "S< A< C D" shows containers entered and
// primitives simply visited. Returning 0 lets the walk go on; the stop test below ends it through
// the state, not the return value.
int32_t Record(void*, E3D_Object* o, void* user, E3D_WalkState* st) {
    auto* s = static_cast<Seen*>(user);
    s->order += o ? s->Name(o) + (st->inPreCall ? "<" : "") : "-";
    s->order += " ";
    return 0;
}

TEST(En3dCreate, TypesFlagsAndBoxes) {
    // 41 and 51 are the neighbours of the accepted range 42 to 50, so both ends of the range check
    // are covered.
    for (int32_t t : {41, 51, 0, -1, 1000}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(Make(t), nullptr);
    }
    EXPECT_EQ(e3d::CreateObjectEntry(nullptr, 5, 43, 0), nullptr);
    for (int32_t t = 42; t <= 50; ++t) {
        SCOPED_TRACE(t);
        E3D_Object* o = Make(t);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->type, uint32_t(t));
        EXPECT_EQ(o->flags, 1u);
        EXPECT_EQ(o->attribute, 0xFFFF);
        EXPECT_EQ(o->prev, nullptr);
        // Type 42, the primitive, is the one type whose new box is not the empty marker; it is
        // also left out of the ContainerFlags call below.
        EXPECT_EQ(Empty(o->box), t != 42);
        if (t != 42) EXPECT_EQ(*e3d::ContainerFlags(o), 0u);
        Kill(o);
    }
    struct Case {
        int32_t type;
        int32_t flags;
        uint32_t bits;
    } cases[] = {{47, 0xA0, 3}, {48, 0xA0, 1}, {47, 0x80, 2}, {47, 0x20, 1}, {43, 0x20, 1}, {50, 0x80, 0}, {49, 0xA0, 1}};
    // Flag 0x20 becomes bit 0 and 0x80 becomes bit 1, so 0xA0 gives 3 on type 47. Types 48, 49 and
    // 50 drop 0x80: 0xA0 leaves 1 and 0x80 alone leaves 0. Setting 0 afterwards must clear the
    // bits, which shows that the call replaces them instead of adding to them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        E3D_Object* o = Make(c.type);
        e3d::CreateObjectEntry(o, 3, 0, c.flags);
        EXPECT_EQ(*e3d::ContainerFlags(o), c.bits);
        EXPECT_EQ(e3d::TestSkip(o, 0x20), (c.bits & 1) ? -1 : 0);
        e3d::CreateObjectEntry(o, 3, 0, 0);
        EXPECT_EQ(*e3d::ContainerFlags(o), 0u);
        Kill(o);
    }
    E3D_Box box{};
    e3d::CreateObjectEntry(nullptr, 2, reinterpret_cast<VXLPARAM>(&box), 0);
    EXPECT_TRUE(Empty(box));
}

TEST(En3dCreate, AppendKeepsCallOrderAndOnlyChildListsAccept) {
    E3D_Object* g = Make(47);
    E3D_Object* a = Make(42);
    E3D_Object* b = Make(47);
    E3D_Object* c = Make(42);
    Add(g, a), Add(g, b), Add(g, c);
    EXPECT_EQ(g->u.group.children.first, a);
    EXPECT_EQ(g->u.group.children.last, c);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->next, c);
    EXPECT_EQ(c->prev, b);
    EXPECT_EQ(a->parent, g);
    // An instance or a reference list has no child list: the child only loses its links.
    E3D_Object* inst = Make(46);
    E3D_Object* loose = Make(42);
    // A stale link is planted so that its clearing can be seen. The instance does not take the
    // child, so loose is destroyed on its own below, while a, b and c go with g.
    loose->next = a;
    Add(inst, loose);
    EXPECT_EQ(loose->next, nullptr);
    Kill(loose);
    Kill(inst);
    Kill(g);
}

TEST(En3dCreate, DestroyLeavesNoBlockForEveryType) {
    const int32_t before = ModelInUse();
    {
        E3D_Object* scene = Make(43);
        E3D_Object* obj = Make(44);
        Add(scene, obj);
        // Parts sit in the part array, not the child list, and still go with the object.
        obj->u.object.parts = static_cast<E3D_Object**>(e3d::Calloc(2, sizeof(E3D_Object*), "t", 0));
        obj->u.object.partCount = 2;
        obj->u.object.parts[0] = Make(45);
        obj->u.object.parts[1] = Make(45);
        Add(obj->u.object.parts[0], Make(42));
        for (int32_t t : {47, 48, 50}) {
            E3D_Object* g = Make(t);
            Add(g, Make(42));
            Add(obj, g);
        }
        E3D_Object* referenced = Make(47);
        E3D_Object* inst = Make(46);
        // The link is written directly, without Add, because an instance refers to its target and
        // does not own it; the same object is also entered in the reference list below.
        inst->u.instance.referenced = referenced;
        Add(scene, inst);
        E3D_Object* refs = Make(49);
        refs->u.refs.refs = static_cast<E3D_Object**>(e3d::Calloc(1, sizeof(E3D_Object*), "t", 0));
        refs->u.refs.refs[0] = referenced;
        refs->u.refs.count = 1;
        Add(scene, refs);
        scene->u.scene.lights = static_cast<E3D_Light*>(e3d::Calloc(2, sizeof(E3D_Light), "t", 0));
        scene->u.scene.lightCount = 2;
        // A primitive with an attribute copy of a string value.
        E3D_Object* p = Make(42);
        p->u.prim.kind = 33;
        auto* text = static_cast<E3D_TextBlock*>(e3d::Calloc(1, sizeof(E3D_TextBlock), "t", 0));
        text->text = e3d::CopyString("abc", "t", 0);
        p->u.prim.data = text;
        E3D_AttrValue v{};
        v.kind = E3D_AV_STRING;
        v.id = 0;
        v.value.string = const_cast<char*>("Sans");
        p->u.prim.attrs.values = static_cast<E3D_AttrValue**>(e3d::Calloc(1, sizeof(void*), "t", 0));
        // v lives on the stack and its string is a literal, so the primitive is given a heap copy
        // that its destruction can free.
        p->u.prim.attrs.values[0] = e3d::CopyValue(&v, "t", 0);
        p->u.prim.attrs.count = 1;
        Add(obj, p);
        // One call has to release parts, nested groups, lights, text and attributes. The
        // referenced object is then killed separately, or the final count would stay above the
        // first reading.
        Kill(scene);
        // The instance's referenced object stays; the reference list did not own it.
        EXPECT_EQ(referenced->type, 47u);
        Kill(referenced);
    }
    EXPECT_EQ(ModelInUse(), before);
}

class En3dWalk : public ::testing::Test {
protected:
    void SetUp() override {
        scene = Make(43);
        a = Make(47), b = Make(42), c = Make(42), d = Make(42), e = Make(49);
        // The order of these calls fixes the expected strings: the scene holds A, B, E and A holds
        // C, D.
        Add(scene, a), Add(scene, b), Add(a, c), Add(a, d), Add(scene, e);
        seen.names = {{scene, "S"}, {a, "A"}, {b, "B"}, {c, "C"}, {d, "D"}, {e, "E"}};
    }
    void TearDown() override { Kill(scene); }
    std::string Walk(E3D_Object* start, uint32_t flags) {
        seen.order.clear();
        EGF3D_WalkObjects(nullptr, start, flags, &Record, &seen);
        return seen.order;
    }
    E3D_Object *scene, *a, *b, *c, *d, *e;
    Seen seen;
};

TEST_F(En3dWalk, FlagsAsATable) {
    const uint32_t all = 0x4000 | 0xD;   // live, visible or not, selected or not
    // In these rows 0x1000 reports an object before its children and 0x80 after them, 0x100 goes
    // all the way down, 0x200 stops at direct children and 0x400 reverses siblings. The last two
    // rows show that the filters act on children: the start object is reported even where nothing
    // else passes.
    struct Case {
        const char* what;
        uint32_t flags;
        const char* order;
    } cases[] = {
        {"pre-order, deep", all | 0x1100, "S< A< C D B E - "},
        {"post-order, deep", all | 0x180, "C D A B E S - "},
        {"top only", all | 0x1200, "S< A< B E - "},
        {"backwards", all | 0x1500, "S< E B A< D C - "},
        {"no descent", all | 0x1000, "S< - "},
        {"no SEL bit passes nothing", 0x4000 | 0x1 | 0x1100, "S< - "},
        {"no DEL bit passes nothing", 0xD | 0x1100, "S< - "},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(Walk(scene, k.flags), k.order);
    }
}

TEST_F(En3dWalk, SkipBitDeletedChildrenInstancesAndStop) {
    const uint32_t all = 0x4000 | 0xD;
    e3d::CreateObjectEntry(scene, 3, 0, 0x20);
    EXPECT_EQ(Walk(scene, all | 0x1100), "A< C D B E - ") << "skipped, children still walked";
    EXPECT_EQ(Walk(scene, all | 0x1900), "S< A< C D B E - ") << "0x800 calls it anyway";
    b->flags |= 0x10;   // DEL
    EXPECT_EQ(Walk(scene, all | 0x1900), "S< A< C D E - ");
    // Without 0x4000 the live A is filtered out, and C and D below it go unreported too.
    EXPECT_EQ(Walk(scene, 0x2 | 0xD | 0x1900), "S< B - ") << "only deleted children";
    EXPECT_EQ(Walk(scene, all | 0x2 | 0x1900), "S< A< C D B E - ");
    c->flags &= ~3u;   // VIS 0
    EXPECT_EQ(Walk(a, 0x4000 | 0xC | 0x1100), "A< D - ");

    // An instance walks its referenced object as its only child, though it sits elsewhere.
    E3D_Object* inst = Make(46);
    inst->u.instance.referenced = a;
    Add(scene, inst);
    seen.names.push_back({inst, "I"});
    EXPECT_EQ(Walk(inst, all | 0x1100), "I< A< C D - ");
    EXPECT_EQ(Walk(inst, all | 0x1200), "I< A< - ");

    // A callback that sets the stop flag ends the walk, and the final call still comes.
    seen.order.clear();
    // 0x800 is among the flags because the scene still carries the skip bit set at the top of this
    // test; without it S would be missing from the order.
    EGF3D_WalkObjects(nullptr, scene, all | 0x1900,
                      [](void*, E3D_Object* o, void* user, E3D_WalkState* st) -> int32_t {
                          auto* s = static_cast<Seen*>(user);
                          s->order += o ? s->Name(o) : "-";
                          if (o && s->Name(o) == "A") st->stop = 1;
                          return 0;
                      },
                      &seen);
    EXPECT_EQ(seen.order, "SA-");
    inst->u.instance.referenced = nullptr;
}

TEST_F(En3dWalk, InstanceCycleEnds) {
    E3D_Object* inst = Make(46);
    inst->u.instance.referenced = a;
    Add(a, inst);
    int calls = 0;
    EGF3D_WalkObjects(nullptr, scene, 0x4000 | 0xF | 0x1100,
                      [](void*, E3D_Object*, void* user, E3D_WalkState*) -> int32_t {
                          ++*static_cast<int*>(user);
                          return 0;
                      },
                      &calls);
    // One pass over the seven objects and the final call would make eight calls, so more than 100
    // proves the loop through the instance was followed; returning at all proves it is bounded.
    EXPECT_GT(calls, 100);
    inst->u.instance.referenced = nullptr;
}

TEST_F(En3dWalk, GetNextChildFilters) {
    // cur is the cursor: null starts at the first child, each call moves it on and returns the
    // child's type, and 0 means no further child.
    E3D_Object* cur = nullptr;
    EXPECT_EQ(EGF3D_GetNextChild(scene, &cur, 0x400D), 47);
    EXPECT_EQ(cur, a);
    EXPECT_EQ(EGF3D_GetNextChild(scene, &cur, 0x400D), 42);
    EXPECT_EQ(EGF3D_GetNextChild(scene, &cur, 0x400D), 49);
    EXPECT_EQ(EGF3D_GetNextChild(scene, &cur, 0x400D), 0);
    cur = nullptr;
    EXPECT_EQ(EGF3D_GetNextChild(e, &cur, 0x400F), 0) << "a reference list has no children";
}

}  // namespace
