// Text objects: references and release routines, the threaded tree and its walks, delay
// objects, measuring with rotation and slant, strings and keyed lists; and the objects
// reached through the core's stubs.
#include "etxarray.h"
#include "etxobj.h"
#include "etxofont.h"

#include "vx/eel.h"
#include "vx/fnt.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace etx;

std::vector<int32_t> g_released;
int32_t g_keep = 0;

int32_t RecordRelease(EtxObject* o) {
    g_released.push_back(o->kind);
    return g_keep;
}

// Kinds 1 to 56 other than the group and strings have no routines yet in this library; the
// tests borrow the slots of kind 4 (bookmark) and restore them.
struct Borrowed {
    KindRoutines saved;
    explicit Borrowed(int32_t k) : kind(k) { saved = etxobj_Routines()[kind]; }
    ~Borrowed() { etxobj_Routines()[kind] = saved; }
    KindRoutines& slots() { return etxobj_Routines()[kind]; }
    int32_t kind;
};

TEST(EtxObjects, ReleaseHonoursCountAndRoutine) {
    Borrowed b(kBookmark);
    b.slots().release = RecordRelease;
    g_released.clear();
    g_keep = 0;
    EtxObject* o = etxobj_Create(kBookmark, 12);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->refCount, 1);
    EXPECT_EQ(etxobj_Clone(o), o);
    etxobj_Release(o);
    EXPECT_TRUE(g_released.empty());
    EXPECT_EQ(o->refCount, 1);
    etxobj_Release(o);  // runs the routine and frees the block
    EXPECT_EQ(g_released, std::vector<int32_t>{kBookmark});

    // A routine that answers non-zero keeps the block: it is still ours to free.
    g_keep = 1;
    EtxObject* kept = etxobj_Create(kBookmark, 12);
    etxobj_Release(kept);
    EXPECT_EQ(kept->kind, kBookmark);
    b.slots().release = nullptr;
    kept->refCount = 1;
    etxobj_Release(kept);
    etxobj_Release(nullptr);
    EXPECT_EQ(etxobj_Clone(nullptr), nullptr);
}

TEST(EtxObjects, GroupLinkingUnlinkingAndWalks) {
    EtxObject* g = etxgroup_Create();
    EtxObject* a = etxstr_Create(kString, "a", 1);
    EtxObject* b = etxstr_Create(kString, "b", 1);
    EtxObject* c = etxstr_Create(kString, "c", 1);
    EtxObject* inner = etxgroup_Create();
    ASSERT_TRUE(g && a && b && c && inner);
    ASSERT_EQ(etxobj_AppendChild(g, b), 0);
    // Before the first child prepends, after the last appends: the group's ends move.
    ASSERT_EQ(etxobj_InsertBefore(b, a), 0);
    ASSERT_EQ(etxobj_InsertAfter(b, inner), 0);
    EXPECT_EQ(etxobj_FirstChild(g), a);
    EXPECT_EQ(etxobj_LastChild(g), inner);
    EXPECT_EQ(a->prev, g);
    EXPECT_EQ(inner->next, g);
    ASSERT_EQ(etxobj_AppendChild(inner, c), 0);
    // A middle insertion.
    EtxObject* m = etxstr_Create(kString, "m", 1);
    ASSERT_EQ(etxobj_InsertAfter(a, m), 0);
    EXPECT_EQ(m->parent, g);

    std::vector<EtxObject*> order;
    for (EtxObject* o = g; o; o = etxobj_WalkNext(o)) order.push_back(o);
    EXPECT_EQ(order, (std::vector<EtxObject*>{g, a, m, b, inner, c}));
    // From the last child of the last child of a free-standing object the walk ends.
    EXPECT_EQ(etxobj_WalkNext(c), nullptr);

    EXPECT_EQ(etxobj_Remove(m), 0);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    // Unlinking the only child of a group leaves it empty.
    EXPECT_EQ(etxobj_Unlink(c), 0);
    EXPECT_EQ(etxobj_FirstChild(inner), nullptr);
    EXPECT_EQ(etxobj_LastChild(inner), nullptr);
    EXPECT_EQ(etxobj_IsLinked(c), 0);
    etxobj_Release(c);
    EXPECT_EQ(etxobj_Unlink(a), 0);
    EXPECT_EQ(etxobj_FirstChild(g), b);
    EXPECT_EQ(b->prev, g);
    etxobj_Release(a);

    EXPECT_EQ(etxobj_AppendChild(a = etxstr_Create(kString, "x", 1), b), -1);  // strings have no children
    EXPECT_EQ(etxobj_AppendChild(nullptr, b), -1);
    etxobj_Release(a);

    EtxObject* copy = etxobj_Copy(g);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(etxobj_IsLinked(copy), 0);
    EtxObject* first = etxobj_FirstChild(copy);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, b);
    EXPECT_STREQ(static_cast<EtxString*>(Body(first))->text, "b");
    etxobj_Release(copy);
    etxobj_Release(g);  // releases b and inner
}

EtxObject* g_replacement = nullptr;
int g_resolved = 0;
int32_t Resolve(EtxObject* delay) {
    ++g_resolved;
    etxobj_InsertAfter(delay, g_replacement);
    etxobj_Remove(delay);
    return 0;
}

TEST(EtxObjects, DelayObjectsResolveInTheWalkButNotTheRawWalk) {
    EtxObject* g = etxgroup_Create();
    EtxObject* a = etxstr_Create(kString, "a", 1);
    EtxObject* d = etxobj_Create(kDelay, 32);
    ASSERT_TRUE(g && a && d);
    etxobj_AppendChild(g, a);
    etxobj_AppendChild(g, d);
    EXPECT_EQ(etxobj_WalkNextRaw(a), d);
    EXPECT_EQ(etxobj_WalkNext(a), d);  // without a resolver a delay object is walked like others
    g_replacement = etxstr_Create(kString, "read", 4);
    g_resolved = 0;
    etxobj_SetDelayResolver(Resolve);
    EXPECT_EQ(etxobj_WalkNext(a), g_replacement);
    EXPECT_EQ(g_resolved, 1);
    etxobj_SetDelayResolver(nullptr);
    EXPECT_EQ(etxobj_LastChild(g), g_replacement);
    etxobj_Release(g);
}

TEST(EtxObjects, BoxesRotationAndSlant) {
    EtxObject* s = etxstr_Create(kString, "x", 1);
    const EtxBox* empty = etxobj_GetBox(s);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->flags & 7, 0);
    EXPECT_EQ(etxobj_GetBox(nullptr), empty);
    EXPECT_EQ(etxobj_SplitFirstChar(s), -1);
    EXPECT_EQ(etxobj_LayoutClass(s), 0);
    etxobj_Release(s);

    // A w by h rectangle turned by 900 spans [x, x + h] by [y - w, y].
    EtxRect r{0, 1000, 0, 400};
    EtxPlacement p{5000, 7000, 1.0f, 1.0f, 1.0f, 900};
    etxobj_PlaceRect(&r, &p);
    EXPECT_EQ(r.xMin, 5000);
    EXPECT_EQ(r.xMax, 5400);
    EXPECT_EQ(r.yMin, 6000);
    EXPECT_EQ(r.yMax, 7000);
    EtxRect plain{0, 1000, 0, 400};
    EtxPlacement scaled{10, 20, 1.0f, 0.5f, 2.0f, 0};
    etxobj_PlaceRect(&plain, &scaled);
    EXPECT_EQ(plain.xMin, 10);
    EXPECT_EQ(plain.xMax, 2010);
    EXPECT_EQ(plain.yMax, 220);

    // An italic range leans about its base line: a parallelogram whose top edge moves right.
    Borrowed b(kTextRun);
    b.slots().getRangeBox = [](EtxObject*, int16_t, int32_t, EtxBox* prefix, EtxBox* range, int32_t* slant) -> int32_t {
        *prefix = EtxBox{};
        *range = EtxBox{0, 360, 360, 180, 180, 0};
        *slant = 150;
        return 0;
    };
    b.slots().release = nullptr;  // a bare object of the kind, without a run's body
    EtxObject* run = etxobj_Create(kTextRun, 52);
    int32_t c[8];
    EtxPlacement at{0, 0, 1.0f, 1.0f, 1.0f, 0};
    ASSERT_EQ(etxobj_GetRect(run, 0, 1, &at, c, 1), 0);
    // 360 twips are 1024 units; sin(-15 degrees) moves the top edge by 132 and the bottom
    // edge, measured again from the moved top, by 132 across and 17 down.
    EXPECT_EQ(std::vector<int32_t>(c, c + 8), (std::vector<int32_t>{-132, 0, 892, 0, 1156, 1041, 132, 1041}));
    EXPECT_EQ(c[2] - c[0], c[4] - c[6]);  // top and bottom edges stay parallel and equal
    etxobj_Release(run);
}

int g_destroyed = 0;
void CountDestroy(void*, int32_t) { ++g_destroyed; }

TEST(EtxObjects, KeyedLists) {
    g_destroyed = 0;
    // A record of 2 bytes is kept in 4, but only its own 2 bytes are read from the caller.
    EtxKeyedList* small = etxlist_Create(2, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->recordSize, 4);
    const int16_t two = 0x1234;
    int16_t k2 = 0;
    ASSERT_NE(etxlist_Append(small, &k2, &two), nullptr);
    EXPECT_EQ(*static_cast<int16_t*>(etxlist_Get(small, 1)), 0x1234);
    etxlist_Release(small);
    EtxKeyedList* l = etxlist_Create(4, CountDestroy);
    ASSERT_NE(l, nullptr);
    int16_t key = 0;
    for (int16_t want = 1; want <= 3; ++want) {
        int32_t v = want * 10;
        ASSERT_NE(etxlist_Append(l, &key, &v), nullptr);
        EXPECT_EQ(key, want);
    }
    int32_t v = 77;
    ASSERT_NE(etxlist_Set(l, 2, &v), nullptr);
    EXPECT_EQ(g_destroyed, 1);  // the old record of key 2
    EXPECT_EQ(*static_cast<int32_t*>(etxlist_Get(l, 2)), 77);
    v = 55;
    ASSERT_NE(etxlist_Set(l, 10, &v), nullptr);
    EXPECT_EQ(etxlist_Get(l, 9), nullptr);
    ASSERT_NE(etxlist_Append(l, &key, &v), nullptr);
    EXPECT_EQ(key, 11);
    std::vector<int32_t> seen;
    etxlist_ForEach(l, [](void* r, void* arg) -> int32_t {
        static_cast<std::vector<int32_t>*>(arg)->push_back(*static_cast<int32_t*>(r));
        return 0;
    }, &seen);
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 77, 30, 55, 55}));
    EXPECT_EQ(etxlist_ForEach(l, nullptr, nullptr), -1);
    auto* found = etxlist_Find(l, 30, [](const void* r, int32_t k) -> int32_t { return *static_cast<const int32_t*>(r) == k ? 0 : 1; });
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(found), 30);
    g_destroyed = 0;
    etxlist_Release(l);
    EXPECT_EQ(g_destroyed, 5);
}

TEST(EtxObjects, StringsRefuseLengthsPast16Bits) {
    std::string big(32768, 'x');
    EXPECT_EQ(etxstr_Create(kString, big.data(), 32768), nullptr);
    EtxObject* ok = etxstr_Create(kString, big.data(), 32767);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(static_cast<EtxString*>(Body(ok))->length, 32767);
    EtxObject* copy = etxobj_Copy(ok);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<EtxString*>(Body(copy))->length, 32767);
    etxobj_Release(copy);
    etxobj_Release(ok);
    EtxObject* empty = etxstr_Create(kTitleText, nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(static_cast<EtxString*>(Body(empty))->text, nullptr);
    etxobj_Release(empty);
    EXPECT_EQ(etxstr_Create(kGroup, "x", 1), nullptr);
}

// Kinds measured by their content: an annotation as its standard description, a run of a
// single-byte character set through the font library; the double-byte sets keep their box.
struct Measured {
    static inline EEL_OBJECT* std = nullptr;
    static inline EtxObject* format = nullptr;
    static inline FontObject* font = nullptr;
    static inline int32_t charset = 0;
    static inline EtxBox box{0, 700, 650, 200, 60, 0};
};

TEST(EtxObjects, AnnotationsAndRunsMeasureTheirContent) {
    Borrowed annotation(kAnnotation), run(kTextRun), fmt(kCharFormat);
    annotation.slots().getBox = [](EtxObject*) -> const EtxBox* { return &Measured::box; };
    annotation.slots().getStdObj = [](EtxObject*, int32_t, void*) -> void* { return Measured::std; };
    run.slots().getBox = annotation.slots().getBox;
    annotation.slots().release = nullptr;  // the borrowed objects have no bodies of their own
    annotation.slots().copy = nullptr;
    annotation.slots().resetLayout = nullptr;
    annotation.slots().render = nullptr;
    run.slots().release = nullptr;
    fmt.slots().release = nullptr;
    run.slots().getFont = [](EtxObject*) { return Measured::format; };
    run.slots().getText = [](EtxObject*, int16_t* l, int16_t* s) -> const char* {
        *l = 5;
        *s = int16_t(Measured::charset);
        return "Hello";
    };
    fmt.slots().fontObject = [](EtxObject*, int32_t* cs) {
        *cs = Measured::charset;
        return Measured::font;
    };
    const EtxPlacement p{1000, 3000, 1.0f, 1.0f, 1.0f, 0};

    EtxObject* a = etxobj_Create(kAnnotation, 80);
    Measured::std = EEL_AllocObject(EEL_TYPE_LINE);
    Measured::std->u.line.start = {10, 20};
    Measured::std->u.line.end = {400, 90};
    EEL_MER lineMer;
    ASSERT_EQ(EEL_GetObjectMer(Measured::std, &lineMer, nullptr), 0);
    EtxRect mer{};
    ASSERT_EQ(etxobj_GetMer(a, &p, &mer, 1), 0);
    EXPECT_EQ(mer.xMin, lineMer.x1 + 1000);
    EXPECT_EQ(mer.xMax, lineMer.x2 + 1000);
    EXPECT_EQ(mer.yMin, lineMer.y1 + 3000);
    EXPECT_EQ(mer.yMax, lineMer.y2 + 3000);

    FontSpec spec{};
    std::snprintf(spec.faceName, sizeof spec.faceName, "%s", "Liberation Serif");
    spec.height = 240;
    spec.weight = 400;
    Measured::font = FNT_FontCreate(&spec);
    ASSERT_NE(Measured::font, nullptr);
    Measured::format = etxobj_Create(kCharFormat, int32_t(sizeof(FontDesc)));
    EtxObject* r = etxobj_Create(kTextRun, 52);
    for (int32_t cs : {0, 238, 128, 136}) {
        Measured::charset = cs;
        ASSERT_EQ(etxobj_GetMer(r, &p, &mer, 1), 0);
        EtxRect want{};
        if (cs == 128 || cs == 136) {
            etxobj_BoxToRect(&want, &Measured::box, 1);
        } else {
            const MPL_Point anchor{0, int32_t(200 * 2.8444444444444446)};
            MPL_Rect m;
            ASSERT_EQ(FNT_FontCalcStringMer(Measured::font, 1.0, &anchor, "Hello", 5, uint8_t(cs), &m), 0);
            want = {m.x1, m.x2, m.y1, m.y2};
            EXPECT_GT(m.x2 - m.x1, 100) << "the glyphs' extent";
        }
        etxobj_PlaceRect(&want, &p);
        EXPECT_EQ(mer.xMin, want.xMin) << cs;
        EXPECT_EQ(mer.xMax, want.xMax) << cs;
        EXPECT_EQ(mer.yMin, want.yMin) << cs;
        EXPECT_EQ(mer.yMax, want.yMax) << cs;
    }
    FNT_FontDestroy(Measured::font);
    Measured::font = nullptr;
    // Without a font the box answers.
    ASSERT_EQ(etxobj_GetMer(r, &p, &mer, 1), 0);
    EtxRect boxed{};
    etxobj_BoxToRect(&boxed, &Measured::box, 1);
    etxobj_PlaceRect(&boxed, &p);
    EXPECT_EQ(mer.xMax, boxed.xMax);

    // The shape of an annotation's description: bit 0 a hotspot group, bit 1 an annotation.
    EXPECT_EQ(etxobj_Is(a, 3), 0);  // a line
    EEL_DestroyObject(Measured::std);
    Measured::std = EEL_AllocObject(EEL_TYPE_GROUP);
    EEL_SetGroupFlags(Measured::std, EEL_GSET_HOT);
    EXPECT_EQ(etxobj_Is(a, 1), 1);
    EXPECT_EQ(etxobj_Is(a, 2), 0);
    EEL_DestroyObject(Measured::std);
    Measured::std = EEL_AllocObject(EEL_TYPE_ANNOTATION);
    EXPECT_EQ(etxobj_Is(a, 1), 0);
    EXPECT_EQ(etxobj_Is(a, 3), 1);
    EXPECT_EQ(etxobj_Is(r, 3), 0);  // any other kind
    EXPECT_EQ(etxobj_Is(nullptr, 3), 0);
    EEL_DestroyObject(Measured::std);
    Measured::std = nullptr;
    EXPECT_EQ(etxobj_Is(a, 3), 0);  // no description
    for (EtxObject* o : {a, r, Measured::format}) etxobj_Release(o);
    Measured::format = nullptr;
}

// The core's stubs reach the library's own objects: the element library measures a
// formatted text this way.
TEST(EtxObjects, ThroughTheCoresStubs) {
    EXPECT_EQ(ETX_ObjIs(nullptr, 3), 0);
    // The bound library makes its own group through its copy of an object.
    EtxObject* g = etxgroup_Create();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(ETX_ObjClone(g), g);
    EXPECT_EQ(g->refCount, 2);
    EtxPlacement p{100, 200, 1.0f, 1.0f, 1.0f, 0};
    MPL_Rect mer{1, 2, 3, 4};
    EXPECT_EQ(ETX_ObjGetMer(g, &p, &mer, nullptr), 0);
    EXPECT_EQ(mer.x1, 100);
    EXPECT_EQ(mer.y1, 200);
    ETX_ObjDestroy(g);
    EXPECT_EQ(g->refCount, 1);
    ETX_ObjDestroy(g);
}

}  // namespace

#include <dlfcn.h>

namespace {

// Every entry the core's stubs bind by name is exported by the plug-in.
TEST(EtxEntries, EveryEntryIsExported) {
    const std::string path = std::string(VX_ENGINE_DIR) + "/VX2_etx.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    const char* names[] = {
        "iETX_OpenLib", "iETX_CloseLib", "iETX_ObjDestroy", "iETX_ObjIs", "iETX_ObjClone", "iETX_ObjRender",
        "iETX_ObjGetMer", "iETX_ObjGetRect", "iETX_ObjQueryText", "iETX_ObjQueryStdObj", "iETX_ObjFreeStdTextObj",
        "iETX_ObjReplaceText", "iETX_SubObjParmsSet", "iETX_SubObjParmsReset", "iETX_FmtDocCreateEGF",
        "iETX_FmtPageGetPalette", "iETX_SrcCreate", "iETX_SrcDestroy", "iETX_SrcAppendTokens", "iETX_SrcAppendRtf",
        "iETX_SrcSetDelayActive", "iETX_SrcResetDelayActive", "iETX_SrcQueryDelay", "iETX_SrcCreateDelayObjB",
        "iETX_SrcLimitDelays", "iETX_SrcQuerySourceFormat", "iETX_FmtPageQueryHeaderSize",
        "iETX_FmtPageQueryFooterSize", "iETX_TokenLookupInfoByName", "iETX_TextReOrderRtoL",
        "iETX_CreateDynaLoadResource", "iETX_CurrentDate", "iETX_RichTextFormat", "iETX_FontQueryUniscribeEnabled",
        "iETX_GetRTFPageEGF", "iETX_ObjQueryFontAtribute"};
    for (const char* n : names) EXPECT_NE(dlsym(lib, n), nullptr) << n;
    // Opening twice and closing twice is harmless.
    auto open = reinterpret_cast<void (*)()>(dlsym(lib, "iETX_OpenLib"));
    auto close = reinterpret_cast<void (*)()>(dlsym(lib, "iETX_CloseLib"));
    ASSERT_TRUE(open && close);
    close();
    open();
    open();
    close();
    close();
    // The library's own internals stay hidden.
    EXPECT_EQ(dlsym(lib, "_ZN3etx14etxobj_ReleaseEPNS_9EtxObjectE"), nullptr);
    dlclose(lib);
}

}  // namespace
