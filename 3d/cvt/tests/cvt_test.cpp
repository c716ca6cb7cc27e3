// The medium 3D interface of the conversion library driven as a reader drives it: its table,
// the attribute, group and scene-state slots with their refusals, the containers, the scene's
// materials and keys, and the XGL document read back through zlib, Python and assimp.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <map>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cvt.h"
#include "kill_points.h"
#include "medium.h"
#include "platform/msg_internal.h"
#include "../fuzz/cvt_fuzz.h"
#include "scene_fixture.h"
#include "test_shell.h"
#include "xgl_read.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

// The 3D library's slots 9, 33 and 43 read this table's context as their own.
static_assert(offsetof(Medium3DContext, state) == offsetof(e3d::MediumContext, state));
// A mismatch stops the build here. At run time it would show as the other library reading a
// neighbouring field through the same context pointer, with no error at the call. Moving or
// inserting a field before state, mesh, current or parent therefore has to be done in both
// structures together. The last pair differs in name, parent on one side and group on the other,
// yet must share one offset.
static_assert(offsetof(Medium3DContext, mesh) == offsetof(e3d::MediumContext, mesh));
static_assert(offsetof(Medium3DContext, current) == offsetof(e3d::MediumContext, current));
static_assert(offsetof(Medium3DContext, parent) == offsetof(e3d::MediumContext, group));

// The statistics call fills five counters and the first is kept. A test takes this number before
// it opens an interface and again after closing it, so a difference of one means one block was
// left behind or freed too often. The number covers the whole process, so anything a test
// allocates in between, such as a storage, has to be released before the second reading.
int32_t InUse() {
    int32_t inUse = 0, a = 0, b = 0, c = 0, d = 0;
    RMM_GetRMMStatistics(&inUse, &a, &b, &c, &d);
    return inUse;
}

using cvttest::Inflate;
using cvttest::ReadStorage;

// The search resumes one character after the last hit, not after its end, so overlapping hits
// count: "aa" is found twice in "aaa". Tag searches rely on exact prefixes. "<P " with its blank
// does not match "<PREF>" or "<POSITION>", and "<L>" also matches the start of "<L><MATREF>".
// Shortening a search string can therefore change a count without any change in the document.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// This is the text in front of the first object, fixed to the character. One test compares the
// compressed bytes as well, so a changed digit, blank or number of decimals breaks both
// comparisons. The direction's first component, -0.3000, is the scene's starting lightDirection[0]
// of -0.3 printed with four decimals.
const char kHeader[] =
    "<WORLD><NAME></NAME><LIGHTING><AMBIENT>0.100,0.100,0.100</AMBIENT><DIRECTIONALLIGHT>"
    "<DIFFUSE>1.0000,1.0000,1.0000</DIFFUSE><SPECULAR>1.0000,1.0000,1.0000</SPECULAR>"
    "<DIRECTION>-0.3000,0.2500,0.6000</DIRECTION></DIRECTIONALLIGHT></LIGHTING>"
    "<BACKGROUND><BACKCOLOR>1.0000,1.0000,1.0000</BACKCOLOR></BACKGROUND>";

// The scene page whose property 158 the tests set as they open; the memory manager's count first.
class Cvt : public cvttest::ScenePage {
protected:
    void SetUp() override {
        baseline = InUse();
        ScenePage::SetUp();
    }
    // The storage is made at the first call and kept, so a test that opens again after closing
    // writes its next document into the same storage. Without output the property is 0 and the
    // scene gets no output at all. A failed ASSERT in here returns from this helper and not from
    // the test, which would then go on with whatever t holds.
    void Open(bool output = true) {
        if (output && !storage) storage = FLR_CreateMemoryStorage();
        // The property has to be set before the table is opened, because opening is when the scene
        // takes its output from the page. Setting it later, as the test with two interfaces does,
        // redirects the next table and leaves the one already open alone.
        ISL_SetProperty(page, DOC_PROP_3D_DATA, output ? reinterpret_cast<VXLPARAM>(storage) : 0);
        ASSERT_EQ(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), t);
        ASSERT_NE(t, nullptr);
    }
    // Closes the interface and answers the document's text.
    std::string Close() {
        // Closing comes before reading. It is close that converts the elements kept in the scene,
        // adds the closing element and ends the zlib stream, so an earlier read would find a
        // stream that cannot be inflated to its end. t is cleared because C() and S() reach their
        // structures through it.
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        return Inflate(ReadStorage(storage));
    }
    // Making the model does not make it the current parent; setGroup does that. Without this
    // second call the geometry slots answer -1 and makeGroup answers null, since they have nothing
    // to attach to. The matrix argument is null here, and the tests that need a placed model call
    // makeObject themselves.
    E3D_Object* Model() {
        E3D_Object* m = t->makeObject(t, nullptr);
        t->setGroup(t, m);
        return m;
    }
    // A definition without a matrix, made current.
    E3D_Object* Definition() {
        // The current parent must be a model when this is called, or makePart answers null and the
        // expectation fails. Afterwards geometry goes into the definition, so a caller has to make
        // the model current again before it places instances in the model.
        E3D_Object* d = t->makePart(t, nullptr);
        EXPECT_NE(d, nullptr);
        t->setGroup(t, d);
        return d;
    }
    Medium3DContext* C() { return c3d_Context(t); }
    Medium3DScene* S() { return c3d_Scene(t); }
    int32_t baseline = 0;
};

// ---- containers ----
MPL_Matrix3D Scaled(double k) {
    MPL_Matrix3D m;
    MPL_MTX3D_Init(&m);
    // Scale and x translation are both k, which makes products depend on their order. Scaled(2)
    // times Scaled(3) moves by 2 * 3 + 2 = 8, while the reverse product moves by 3 * 2 + 3 = 9.
    // With a pure scale the two could not be told apart.
    m.m[0][0] = m.m[1][1] = m.m[2][2] = k;
    m.m[0][3] = k;
    return m;
}

TEST(CvtContainers, TheStackKeepsProductsOverItsIdentityBase) {
    MatrixStack s{};
    ASSERT_EQ(c3d_MatrixStackMake(&s, 32), 0);
    MPL_Matrix3D out;
    // Popping a stack that holds nothing but its base gives the identity and leaves the depth at 0
    // instead of going below it. The top of such a stack is null, so code that asks for the top
    // must be ready for that even though a pop would succeed.
    c3d_MatrixStackPop(&s, &out);
    EXPECT_EQ(out.m[0][0], 1.0);
    EXPECT_EQ(out.m[0][3], 0.0);
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(c3d_MatrixStackTop(&s), nullptr);
    ASSERT_EQ(c3d_MatrixStackPush(&s, Scaled(2)), 0);
    ASSERT_EQ(c3d_MatrixStackPush(&s, Scaled(3)), 0);
    // A pop answers the product that includes the entry being removed, here scale 6 and
    // translation 8. What remains on top is the product without it, Scaled(2) alone. Callers
    // therefore get the full matrix from the pop and need no multiplication of their own.
    c3d_MatrixStackPop(&s, &out);   // A × B
    EXPECT_EQ(out.m[0][0], 6.0);
    EXPECT_EQ(out.m[0][3], 2.0 * 3 + 2);
    EXPECT_EQ(c3d_MatrixStackTop(&s)->m[0][0], 2.0);   // A again
    c3d_MatrixStackReset(&s);
    int pushed = 0;
    while (c3d_MatrixStackPush(&s, Scaled(1)) == 0) ++pushed;
    // The capacity of 32 includes the identity base, which leaves room for 31 pushes. The loop
    // above ends only because a push on a full stack is refused, and the refusal leaves the stack
    // full and usable. After the free the depth is -1, which differs from the 0 of an empty but
    // living stack.
    EXPECT_EQ(pushed, 31);
    EXPECT_TRUE(c3d_MatrixStackIsFull(&s));
    c3d_MatrixStackFree(&s);
    EXPECT_EQ(s.depth, -1);
    EXPECT_EQ(s.entries, nullptr);
}

TEST(CvtContainers, EveryListNodeKnowsFirstAndLast) {
    const int a = 1, b = 2, c = 3;
    DataList* l = c3d_DataListAppend(nullptr, &a, sizeof a);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->first, l);
    EXPECT_EQ(l->last, l);
    // Append answers the new node, not the head, so each call here continues from the previous
    // result. The loop below then asks all three nodes for the first and the last one: the older
    // nodes must have learned of the new tail, or l would still name itself as last. One free
    // through the head ends the list.
    DataList* second = c3d_DataListAppend(l, &b, sizeof b);
    DataList* third = c3d_DataListAppend(second, &c, sizeof c);
    for (DataList* n : {l, second, third}) {
        EXPECT_EQ(c3d_DataListFirst(n), l);
        EXPECT_EQ(c3d_DataListLast(n), third);
    }
    EXPECT_EQ(*static_cast<int*>(c3d_DataListData(c3d_DataListNext(l))), 2);
    EXPECT_EQ(c3d_DataListPrevious(third), second);
    EXPECT_EQ(c3d_DataListFree(l), 0);
}

// ---- the table ----
TEST_F(Cvt, TheTableHoldsItsSlotsEmptyOnesAndTheLibrarysRoutines) {
    const int32_t before = InUse();
    Open(false);
    // The table is read as a plain array of pointers so that a slot can be checked by its number.
    // This depends on the structure holding nothing but pointer-sized members in slot order. Slot
    // 0 is the context pointer, which is why the loop starts at 1.
    void* const* slot = reinterpret_cast<void* const*>(t);
    EXPECT_EQ(slot[0], C());
    for (int i = 1; i < E3D_MEDIUM_SLOTS; ++i) {
        // The comparison works both ways: a slot listed here must be null, and a slot not listed
        // must be filled. Sixteen slots are listed. Filling one of them, or dropping a routine
        // from another, needs this expression changed too, and the slot number in the message
        // names the offender.
        const bool empty = i == 8 || i == 29 || i == 30 || i == 32 || (i >= 35 && i <= 41) || i == 56 || i == 62 ||
                           i == 78 || i == 79 || i == 103;
        EXPECT_EQ(slot[i] == nullptr, empty) << "slot " << i;
    }
    EXPECT_EQ(t->setGroup, &L3D_SetCurrentParent);
    EXPECT_EQ(t->currentColour, &L3D_GetCurrentColour);
    EXPECT_EQ(t->beginMesh, &L3D_MeshBegin);
    EXPECT_EQ(t->colour, t->ambientDiffuse);   // slots 11 and 24
    EXPECT_EQ(t->lights(t, nullptr, 7), 0);
    // Slots served by later work refuse.
    const double p[3] = {0, 0, 0};
    EXPECT_EQ(t->point(t, p, 1.0), -1);
    EXPECT_EQ(t->faceSet(t, nullptr, nullptr), nullptr);
    EXPECT_EQ(t->cad92(t, nullptr, 0, 0, 0, 0, p, p, 0, 0), nullptr);
    // The 3D library's minimal-object routines; without the CAD++ library they make nothing.
    E3D_Medium own{};
    // The second table is filled by the 3D library alone, so the routines in slots 86 and 87 can
    // be compared by address without naming them. Its slot 92 stays null, whereas this library's
    // table has a routine of its own there that answers null when called.
    L3D_MinimalObjSlots(&own);
    EXPECT_EQ(t->cad86, own.cad86);
    EXPECT_EQ(t->cad87, own.cad87);
    EXPECT_EQ(own.cad92, nullptr);
    // The context's starting values.
    EXPECT_EQ(C()->page, layer);
    EXPECT_EQ(C()->edit, edit);
    EXPECT_EQ(C()->state, 0);
    EXPECT_NE(C()->mesh, nullptr);
    EXPECT_EQ(C()->parent, nullptr);
    EXPECT_EQ(S()->output, nullptr);   // no property 158
    EXPECT_EQ(S()->materialIdCounter, 1);
    EXPECT_EQ(S()->pointSize, 2.0);
    EXPECT_STREQ(S()->linePattern, "FFFF");
    EXPECT_EQ(S()->lightDirection[0], -0.3);
    // Without an output there is nowhere to write, and the writer answers -1 before any mesh data
    // has been set up. Tests that open with Open(false) can for that reason check attributes and
    // the element tree, but not a document.
    EXPECT_EQ(xgl_WriteMesh(t, nullptr), -1);
    iCVT3D_CloseMedium3DInterface(t);
    t = nullptr;
    EXPECT_EQ(InUse(), before) << "close frees everything open made";
    iCVT3D_CloseMedium3DInterface(nullptr);
}

// ---- attributes ----
TEST_F(Cvt, AttributeSlotsPackTheirValues) {
    Open(false);
    struct Case {
        E3D_AttrValue* v;
        int32_t kind, id;
        uint32_t word;
    };
    // The expected words show how two 16-bit values share one 32-bit word. fontStyle(1, 2) gives
    // 0x00010002 and alignment(1, 2) gives 0x00020001, so the halves are swapped between the two
    // slots. With fontStyle(1, -1) the negative value is cut to its low 16 bits, 0xFFFF, and must
    // not spread its sign into the upper half.
    const Case cases[] = {
        {t->fontStyle(t, 1, 2), E3D_AV_PAIR16, 1, 0x00010002u},   // slot 13: first value high
        {t->fontStyle(t, 1, -1), E3D_AV_PAIR16, 1, 0x0001FFFFu},
        {t->alignment(t, 1, 2), E3D_AV_PAIR16, 8, 0x00020001u},   // slot 20: first value low
        {t->fontFlags(t, 77), E3D_AV_INT16, 2, 77u},
        {t->mirror(t, 5), E3D_AV_INT16, 9, 5u},
        {t->carried(t, 9), E3D_AV_INT16, 21, 9u},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.v, nullptr);
        EXPECT_EQ(c.v->kind, c.kind);
        EXPECT_EQ(c.v->id, c.id);
        // The whole word is compared for the 16-bit kinds too, so the upper half has to be zero.
        // For fontFlags(77) the word must be exactly 77, with no leftover bits from a freshly
        // allocated record.
        EXPECT_EQ(c.v->value.word, c.word);
        EXPECT_EQ(c.v->inUse, 1);
    }
    struct Colour {
        E3D_AttrValue* (*slot)(E3D_Medium*, int32_t);
        int32_t id;
        bool alwaysRgb;
    };
    const Colour colours[] = {{t->colour, 12, false},  {t->ambientDiffuse, 12, false}, {t->ambient, 13, false},
                              {t->diffuse, 14, false}, {t->specular, 15, false},      {t->emitted, 16, false},
                              {t->objectColour, 11, true}};
    // Colours arrive as alpha, red, green and blue from the highest byte down. In 0xFF336699 red
    // is 0x33, or 51 / 255 = 0.2, green is 0x66, or 0.4, and blue is 0x99, or 0.6. An opaque alpha
    // gives the kind without alpha, and 0x80 gives the kind with it, holding 128 / 255. The object
    // colour drops alpha in both cases.
    for (const Colour& c : colours) {
        E3D_AttrValue* rgb = c.slot(t, int32_t(0xFF336699u));
        E3D_AttrValue* half = c.slot(t, int32_t(0x80336699u));
        ASSERT_NE(rgb, nullptr);
        ASSERT_NE(half, nullptr);
        EXPECT_EQ(rgb->id, c.id);
        EXPECT_EQ(rgb->kind, E3D_AV_RGB);
        EXPECT_FLOAT_EQ(rgb->value.rgba[0], 0.2f);
        EXPECT_FLOAT_EQ(rgb->value.rgba[1], 0.4f);
        EXPECT_FLOAT_EQ(rgb->value.rgba[2], 0.6f);
        EXPECT_EQ(half->kind, c.alwaysRgb ? E3D_AV_RGB : E3D_AV_RGBA);
        if (!c.alwaysRgb) EXPECT_FLOAT_EQ(half->value.rgba[3], 128.0f / 255.0f);
    }
    const double d = 12.5;
    // The slot takes 32-bit words, so the double travels as two halves and is put together again
    // in the record. memcpy is used to read it back because the raw bytes carry no guarantee of
    // being a double object. Swapped halves would give a number far from 12.5.
    E3D_AttrValue* shine = t->shininess(t, E3D_DoubleHalf(d, 0), E3D_DoubleHalf(d, 1));
    double back;
    std::memcpy(&back, shine->value.raw, sizeof back);
    EXPECT_EQ(back, 12.5);
    EXPECT_EQ(shine->kind, E3D_AV_WORDS);
    E3D_AttrValue* three = t->textHeight(t, 1, -2, 70000);
    int32_t w[3];
    std::memcpy(w, three->value.raw, sizeof w);
    EXPECT_EQ(std::vector<int32_t>(w, w + 3), (std::vector<int32_t>{1, -2, 70000}));
    char caller[] = "Arial";
    E3D_AttrValue* face = t->fontFace(t, caller);
    // Changing the caller's buffer after the call tests ownership: the record must still say
    // "Arial". If it had kept the pointer, the text would now start with X, and would dangle once
    // the caller's buffer was gone.
    caller[0] = 'X';
    EXPECT_STREQ(face->value.string, "Arial");
    // Every record is on the list, newest first.
    int n = 0;
    for (E3D_MediumValue* r = C()->attributes; r; r = r->link) ++n;
    // The total is 23: six packed values, two colours for each of the seven colour slots, then
    // shininess, text height and font face. An attribute made anywhere earlier in this test has to
    // be added to the sum. The context owns these records, and the test frees none of them.
    EXPECT_EQ(n, 6 + 14 + 3);
    EXPECT_EQ(&C()->attributes->v, face);
    // Id 21 is listed only: it never becomes current.
    EXPECT_EQ(t->setCurrent(t, cases[5].v), nullptr);
    for (E3D_AttrValue* v : C()->current) EXPECT_EQ(v, nullptr);
}

TEST_F(Cvt, CurrentAttributesAreCopiedInTheirOrder) {
    Open(false);
    E3D_AttrValue* rot = t->rotation(t, 0, 0);   // id 10
    E3D_AttrValue* flat = t->objectColour(t, 0x112233);   // id 11
    E3D_AttrValue* base = t->colour(t, int32_t(0xFF000000u));
    E3D_AttrValue* font = t->fontFace(t, "Serif");
    // Setting a record answers the one it replaces, and null here shows that the four places were
    // empty. The order of setting is deliberately not the order expected later, so that the copied
    // lists can only come from the order of the places in the context.
    for (E3D_AttrValue* v : {rot, flat, base, font}) EXPECT_EQ(t->setCurrent(t, v), nullptr);
    // 11 sits before 10 in the context.
    EXPECT_EQ(C()->current[10], flat);
    // The record with id 11 stands at index 10 and the one with id 10 at index 11. Indexing the
    // array directly by id therefore goes wrong for these two. A lookup by id has to go through
    // c3d_Current, as the group test does for id 12.
    EXPECT_EQ(C()->current[11], rot);
    E3D_AttrValue* flat2 = t->objectColour(t, 0x445566);
    EXPECT_EQ(t->setCurrent(t, flat2), flat);
    struct Case {
        int32_t selection;
        std::vector<int32_t> ids;
    };
    // Bit 1 selects the material attribute, bit 2 the others, and 0xFFFF both, with the material
    // first. For selection 2 the ids come out as 0, 11, 10, which is the order of the places in
    // the context. A selection of 0 succeeds with an empty list.
    for (const Case& c : {Case{1, {12}}, Case{2, {0, 11, 10}}, Case{0xFFFF, {12, 0, 11, 10}}, Case{0, {}}}) {
        E3D_AttrArray list{};
        ASSERT_EQ(c3d_ApplyAttributes(t, &list, c.selection), 0);
        std::vector<int32_t> ids;
        for (uint32_t i = 0; i < list.count; ++i) ids.push_back(list.values[i]->id);
        EXPECT_EQ(ids, c.ids) << c.selection;
        if (c.selection == 2) {
            EXPECT_NE(list.values[0]->value.string, font->value.string);   // its own copy
            EXPECT_STREQ(list.values[0]->value.string, "Serif");
        }
        // The caller owns the result in two parts, the copied records and the array that points at
        // them, and frees them separately. The array may be null when nothing was selected, hence
        // the test before the last call. The originals stay with the context and are not touched.
        for (uint32_t i = 0; i < list.count; ++i) c3d_FreeAttributeCopy(list.values[i]);
        if (list.values) RMM_Free(list.values);
    }
    EXPECT_EQ(c3d_ApplyAttributes(nullptr, nullptr, 1), -1);
    // A NULL record clears every current attribute.
    EXPECT_EQ(t->setCurrent(t, nullptr), nullptr);
    for (E3D_AttrValue* v : C()->current) EXPECT_EQ(v, nullptr);
}

TEST_F(Cvt, MaterialsTakeDefaultsClampsAndTheBlendedAmbient) {
    Open(false);
    E3D_AttrArray empty{};
    c3d_MaterialFromAttributes(t, &empty);
    // The record holds 14 numbers: ambient at 0 to 2, diffuse at 3 to 5, specular at 6 to 8,
    // shininess at 12 and opacity at 13. The values here apply to an empty list. As soon as a list
    // has entries, a missing colour becomes 0 and not its default, as the cases below show for
    // ambient.
    const double defaults[14] = {0.6, 0.6, 0.6, 1, 1, 1, 0.6, 0.6, 0.6, 0, 0, 0, 64, 1};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(S()->material[i], defaults[i]) << i;
    EXPECT_EQ(S()->meshIdCounter, 1);
    EXPECT_EQ(S()->meshReference, 1);
    // Current attributes are used as a way to build a list: set the records, copy them with
    // selection 1, then clear them all. The clearing matters because the next case would otherwise
    // inherit a shininess or colour that it did not set.
    auto list = [&](std::vector<E3D_AttrValue*> v) {
        for (E3D_AttrValue* a : v) t->setCurrent(t, a);
        E3D_AttrArray l{};
        c3d_ApplyAttributes(t, &l, 1);
        t->setCurrent(t, nullptr);
        return l;
    };
    auto shine = [&](double d) { return t->shininess(t, E3D_DoubleHalf(d, 0), E3D_DoubleHalf(d, 1)); };
    struct Case {
        double shininess;
        uint32_t diffuse;
        double wantShine, wantAlpha;
    };
    // A shininess of 0 or 200 is out of range and becomes 25, while 40 is kept. A diffuse alpha of
    // 0 counts as opaque, so 0x00FFFFFF gives 1, and 0x80FFFFFF gives 128 / 255. Callers that
    // leave the alpha byte empty therefore get a visible surface.
    for (const Case& c : {Case{0, 0xFFFFFFFFu, 25, 1}, Case{200, 0xFFFFFFFFu, 25, 1}, Case{40, 0x00FFFFFFu, 40, 1},
                          Case{40, 0x80FFFFFFu, 40, 128.0 / 255}}) {
        E3D_AttrArray l = list({shine(c.shininess), t->diffuse(t, int32_t(c.diffuse))});
        c3d_MaterialFromAttributes(t, &l);
        EXPECT_EQ(S()->material[12], c.wantShine);
        EXPECT_NEAR(S()->material[13], c.wantAlpha, 1e-6);
        EXPECT_EQ(S()->material[0], 0.0);   // no ambient given
        c3d_MaterialFromAttributesBlended(t, &l, 1);
        // The blended form releases the list: its array pointer is null afterwards. That is why
        // the plain form runs first on the same list, and why this test has no freeing loop of its
        // own. Passing the list on again would pass an empty one.
        EXPECT_EQ(l.values, nullptr);
        // Diffuse 1 above ambient 0: ambient (1² + 0 + 0) / 1 is exactly 1.0, so 0.95.
        EXPECT_EQ(S()->material[0], 0.95);
    }
    // Building a material also takes the next mesh id. The counter stood at 1 after the first
    // material, and four cases with two materials each bring it to 9. The current colour and the
    // mesh default then add one each, giving 11, whereas copying a ready record leaves it at 11.
    EXPECT_EQ(S()->meshIdCounter, 9);
    t->setCurrent(t, t->colour(t, int32_t(0xFF336699u)));
    c3d_MaterialFromCurrentColour(t);
    EXPECT_NEAR(S()->material[1], 0.4, 1e-6);
    EXPECT_NEAR(S()->material[4], 0.4, 1e-6);
    EXPECT_EQ(S()->material[6], 0.0);
    EXPECT_EQ(S()->material[12], 25.0);   // no shininess: 0, clamped
    c3d_MaterialMeshDefault(t);
    EXPECT_EQ(S()->material[0], 0.5);
    EXPECT_EQ(S()->material[12], 25.0);
    EXPECT_EQ(S()->meshIdCounter, 11);
    const double record[14] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    c3d_MaterialFromRecord(t, record);
    EXPECT_EQ(S()->material[13], 14.0);
    EXPECT_EQ(S()->meshIdCounter, 11);
    // The material routines accept missing arguments. The first must simply return, the lookup
    // without a table answers id 1, and the question whether the material changed is answered with
    // 0. These are the fallbacks a caller sees, not error codes.
    c3d_MaterialFromAttributes(nullptr, nullptr);
    EXPECT_EQ(c3d_MaterialListLookup(nullptr), 1);
    EXPECT_EQ(c3d_MaterialChanged(nullptr), 0);
}

// ---- groups ----
TEST_F(Cvt, GroupsDefinitionsInstancesAndListGroups) {
    Open(false);
    EXPECT_EQ(t->makeGroup(t, nullptr), nullptr);   // no current parent
    E3D_AttrValue* colour = t->colour(t, 0x123456);
    t->setCurrent(t, colour);
    E3D_Object* model = Model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->type, uint32_t(E3D_OBJECT3D));
    // The model takes its own copy of what is current when it is made, one colour here. The colour
    // must be set before Model() is called, since a later setCurrent does not reach back into
    // existing objects.
    EXPECT_EQ(model->u.object.attrs.count, 1u);
    EXPECT_EQ(edit->property113, 1u);
    EXPECT_EQ(scene->u.scene.children.first, model);
    E3D_Object* defs[3];
    // Definitions are kept in a separate array of the model, in the order they were made, and not
    // in its chain of children. A loop over the children alone therefore misses them. They come
    // into the scene through instances that refer to them.
    for (E3D_Object*& d : defs) ASSERT_NE(d = t->makePart(t, nullptr), nullptr);
    ASSERT_EQ(model->u.object.partCount, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(model->u.object.parts[i], defs[i]);
    EXPECT_EQ(model->u.object.children.first, nullptr);   // never among the children
    // A matrix is passed as four row pointers, with the translation in the fourth column. The rows
    // move by (5, 6, 7), and the three different numbers let the checks below tell which row a
    // value came from: m[0][3] is 5 and m[2][3] is 7.
    const double r0[4] = {1, 0, 0, 5}, r1[4] = {0, 1, 0, 6}, r2[4] = {0, 0, 1, 7}, r3[4] = {0, 0, 0, 1};
    const double* rows[4] = {r0, r1, r2, r3};
    struct Case {
        E3D_Object* o;
        uint32_t type;
    };
    const Case groups[] = {{t->makeGroup(t, rows), E3D_GROUP},
                           {t->makeRefList(t, rows), E3D_REFLIST},
                           {t->makeBillboard(t, rows, 1, 2, 3), E3D_BILLBOARD},
                           {t->makeGroup50(t, rows), E3D_GROUP50}};
    // The children are followed in step with the array of cases. Braced initialisers are evaluated
    // from left to right, so the order of the array is the order in which the groups were made,
    // and the chain must repeat it. The bounding box starts out with its empty marker because
    // nothing lies inside yet.
    E3D_Object* child = model->u.object.children.first;
    for (const Case& c : groups) {
        ASSERT_NE(c.o, nullptr);
        EXPECT_EQ(c.o->type, c.type);
        EXPECT_EQ(c.o, child);
        EXPECT_EQ(c3d_ElementMatrix(c.o)->m[0][3], 5.0);
        EXPECT_EQ(c.o->box.xmin, E3D_BOX_EMPTY);
        child = child->next;
    }
    // Definitions need a model as parent.
    EXPECT_EQ(t->setGroup(t, groups[0].o), model);
    // The current parent is now a group, so the definition is refused. The count of three
    // afterwards shows that the refusal came before the model's array was changed.
    EXPECT_EQ(t->makePart(t, nullptr), nullptr);
    EXPECT_EQ(model->u.object.partCount, 3u);
    // An instance copies every current attribute.
    EXPECT_EQ(t->instance(t, defs[0], 0, rows), 0);
    // The instance is attached to the current group and not to the model that owns the definition.
    // It points at the definition instead of copying it, but the attributes and the matrix are its
    // own. Without a definition to refer to the slot answers -1.
    E3D_Object* inst = groups[0].o->u.group.children.first;
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->type, uint32_t(E3D_INSTANCE));
    EXPECT_EQ(inst->u.instance.referenced, defs[0]);
    EXPECT_EQ(inst->u.instance.attrs.count, 1u);
    EXPECT_EQ(inst->u.instance.transform.m[2][3], 7.0);
    EXPECT_EQ(t->instance(t, nullptr, 0, rows), -1);
    // A list group lists its references and makes no instance.
    t->setGroup(t, groups[1].o);
    // The same slot behaves differently under a list group: the reference is appended to the
    // group's list, in call order, and no instance object appears. The matrix may be null here, as
    // there is no object that would hold it.
    EXPECT_EQ(t->instance(t, defs[1], 0, nullptr), 0);
    EXPECT_EQ(t->instance(t, defs[2], 0, nullptr), 0);
    ASSERT_EQ(groups[1].o->u.refs.count, 2u);
    EXPECT_EQ(groups[1].o->u.refs.refs[1], defs[2]);
    // It keeps no children: geometry made while it is current is refused, leaving nothing behind.
    const double p[3] = {0, 0, 0};
    EXPECT_EQ(t->point(t, p, 1.0), -1);
    const double frame[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(t->sphere(t, 1.0, frame), -1);
    EXPECT_EQ(t->setFlags(groups[2].o, 0x20), 1);
    EXPECT_NE(groups[2].o->flags & 0x3u, 0u);
    // The 3D library's walk sees the tree as made: scene, model, its four groups, the instance
    // and, in the instance's place, its definition.
    std::vector<uint32_t> walked;
    EGF3D_WalkObjects(nullptr, scene, 0x713F | 0x800, [](void*, E3D_Object* o, void* u, E3D_WalkState*) -> int32_t {
        if (o) static_cast<std::vector<uint32_t>*>(u)->push_back(o->type);
        return 0;
    }, &walked);
    // Both lists are compared in ascending order of type, so the test does not depend on the order
    // of the visit. One definition appears although the model has three: the one reached through
    // the instance. The two that the list group refers to are not walked.
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(walked, (std::vector<uint32_t>{E3D_SCENE, E3D_OBJECT3D, E3D_PART, E3D_INSTANCE, E3D_GROUP, E3D_BILLBOARD,
                                             E3D_REFLIST, E3D_GROUP50}));
    // An id above 17 changes nothing.
    E3D_AttrValue fake{};
    // Ids run up to 17, and 18 is the first beyond them. The record is a local variable that the
    // context knows nothing of, so storing it would leave a dangling pointer. The check that id 12
    // still holds the earlier colour shows that no neighbouring place was overwritten.
    fake.id = 18;
    EXPECT_EQ(t->setCurrent(t, &fake), nullptr);
    EXPECT_EQ(c3d_Current(C(), 12), colour);
}

TEST_F(Cvt, AMeshSessionRefusesEveryStructuralAndAttributeSlot) {
    Open(false);
    E3D_Object* model = Model();
    EXPECT_EQ(t->beginMesh(nullptr), -1);
    ASSERT_EQ(t->beginMesh(t), 0);
    EXPECT_EQ(C()->state, 1);
    // The newest record is remembered before the refused calls and compared with the head of the
    // list after them. A null answer alone would not reveal a slot that allocated and listed a
    // record before it noticed the open session.
    E3D_AttrValue* any = reinterpret_cast<E3D_AttrValue*>(C()->attributes);
    EXPECT_EQ(t->makeObject(t, nullptr), nullptr);
    EXPECT_EQ(t->makePart(t, nullptr), nullptr);
    EXPECT_EQ(t->makeGroup(t, nullptr), nullptr);
    EXPECT_EQ(t->makeRefList(t, nullptr), nullptr);
    EXPECT_EQ(t->makeBillboard(t, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(t->makeGroup50(t, nullptr), nullptr);
    // A null parent would be taken outside a session. Here the call is refused, and its null
    // answer looks the same as a successful call with no former parent, so the context's parent
    // has to be examined as well.
    EXPECT_EQ(t->setGroup(t, nullptr), nullptr);
    EXPECT_EQ(C()->parent, model);
    EXPECT_EQ(t->instance(t, model, 0, nullptr), -1);
    // The slots are grouped by signature so that one loop can call them all: one integer here, two
    // integers in the next loop. A new attribute slot belongs in the list that fits its arguments,
    // or its refusal goes untested.
    for (auto slot : {t->colour, t->fontFlags, t->mirror, t->objectColour, t->ambientDiffuse, t->diffuse, t->emitted,
                      t->ambient, t->specular, t->carried})
        EXPECT_EQ(slot(t, 1), nullptr);
    for (auto slot : {t->fontStyle, t->words4, t->words5, t->words6, t->words7, t->alignment, t->rotation, t->shininess})
        EXPECT_EQ(slot(t, 1, 2), nullptr);
    EXPECT_EQ(t->textHeight(t, 1, 2, 3), nullptr);
    EXPECT_EQ(t->fontFace(t, "x"), nullptr);
    EXPECT_EQ(t->setCurrent(t, nullptr), nullptr);
    EXPECT_EQ(C()->attributes, reinterpret_cast<E3D_MediumValue*>(any));
    EXPECT_EQ(t->beginMesh(t), -1);
    // Close ends the open session and frees what open made.
    iCVT3D_CloseMedium3DInterface(t);
    t = nullptr;
}

// ---- the XGL document ----
// What the counting script says of a document: `"key": value` of its JSON line.
std::string Field(const std::string& json, const std::string& key) {
    // The value starts behind the key, its two quotes, the colon and the blank, so key.size() + 4
    // characters on. It ends at the first comma or closing brace outside square brackets: from
    // {"P": 8, "names": ["a", "b"]} the key names gives ["a", "b"]. Strings keep their quotes.
    // Braces are not counted, so a nested object would be cut short.
    const size_t p = json.find("\"" + key + "\": ");
    if (p == std::string::npos) return "(none)";
    size_t b = p + key.size() + 4, e = b;
    int depth = 0;
    while (e < json.size() && (depth > 0 || (json[e] != ',' && json[e] != '}'))) {
        if (json[e] == '[') ++depth;
        if (json[e] == ']') --depth;
        ++e;
    }
    return json.substr(b, e - b);
}

std::string Script() { return std::string(VX_TEST_SOURCE_DIR) + "/xgl_counts.py"; }

// A mesh fixture the scene points at while a writer runs.
struct Fixture {
    // The fixture owns all arrays, and the scene merely borrows pointers into them. It must
    // outlive the writing and must not be changed or copied over in between. Tests set the scene's
    // pointers back to null before closing, so that close finds no pointer to memory it does not
    // own.
    std::vector<double> v, n;
    std::vector<std::array<uint32_t, 3>> tri;
    std::vector<uint32_t*> rows;
    // The row pointers are rebuilt at each call because they point into this object's own
    // triangles; a copied fixture would otherwise carry rows that point into the original. An
    // empty normal array is handed over as null, which is how the writer learns that there are no
    // normals.
    void Give(Medium3DScene* s) {
        rows.clear();
        for (auto& t : tri) rows.push_back(t.data());
        s->vertexCount = uint32_t(v.size() / 3);
        s->vertices = v.data();
        s->vertexNormals = n.empty() ? nullptr : n.data();
        s->triangleCount = uint32_t(tri.size());
        s->triangles = rows.data();
    }
};

Fixture Cube() {
    Fixture f;
    // The bits of the index are the coordinates: x from bit 0, y from bit 1, z from bit 2. Vertex
    // 5 is binary 101, so it lies at (1, 0, 1). The triangle table relies on this numbering.
    for (int i = 0; i < 8; ++i) f.v.insert(f.v.end(), {double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
    // Two outward triangles per face.
    f.tri = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
             {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    return f;
}

// columns × rows vertices on z = 0, unit spacing, normals up.
Fixture Grid(uint32_t columns, uint32_t rows) {
    Fixture f;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            f.v.insert(f.v.end(), {double(c), double(r), 0.0});
            f.n.insert(f.n.end(), {0.0, 0.0, 1.0});
        }
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            // a is the cell's lower left vertex, and both triangles run counterclockwise as seen
            // from +z, matching the normals. In a grid of 4 columns the first cell gives (0, 1, 4)
            // and (1, 5, 4). A grid of 4 x 3 has 12 vertices and 2 * 3 * 2 = 12 triangles, with an
            // area of 6.
            const uint32_t a = r * columns + c;
            f.tri.push_back({a, a + 1, a + columns});
            f.tri.push_back({a + 1, a + columns + 1, a + columns});
        }
    return f;
}

TEST_F(Cvt, AnEmptySceneGivesTheHeaderAndTheClosingElementCompressed) {
    Open();
    EXPECT_NE(S()->output, nullptr);
    // The raw bytes are kept instead of calling Close(), which answers inflated text, because this
    // test also compares the compressed form. The first byte, 0x78, is the start of a zlib header
    // for deflate with a 32 KB window.
    const std::string z = [&] {
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        return ReadStorage(storage);
    }();
    ASSERT_GT(z.size(), 2u);
    EXPECT_EQ(uint8_t(z[0]), 0x78);
    const std::string golden = std::string(kHeader) + "</WORLD>";
    EXPECT_EQ(Inflate(z), golden);
    // The same bytes as zlib's one-shot compression of the text at the same level.
    std::string one(compressBound(uLong(golden.size())), '\0');
    // The length is passed in as the room available and comes back as the length used, so the
    // string has to be cut before comparing. Equality shows that the writer feeds one continuous
    // stream: flushing after each piece would leave extra empty blocks that a one-shot compression
    // does not have.
    uLongf size = uLongf(one.size());
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(one.data()), &size, reinterpret_cast<const Bytef*>(golden.data()),
                        uLong(golden.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    one.resize(size);
    EXPECT_EQ(z, one);
    vxtest::TempFolder dir("cvt-empty");
    { std::ofstream(dir / "x.zgl", std::ios::binary) << z; }
    const std::string json = vxtest::Shell("/usr/bin/python3 " + Script() + " " + dir / "x.zgl");
    EXPECT_EQ(Field(json, "root"), "\"WORLD\"") << json;
    EXPECT_EQ(Field(json, "MESH"), "0");

    // A file storage holding a longer, older document is replaced whole.
    const std::string file = dir / "out.zgl";
    { std::ofstream(file, std::ios::binary) << std::string(100000, 'x'); }
    FLR_FileSpec spec{};
    // The copies stop one short of the field size, and the structure was zeroed, so the last byte
    // remains a terminator even for a folder path that fills the field.
    std::strncpy(spec.name, "out.zgl", sizeof spec.name - 1);
    std::strncpy(spec.folder, dir.path().c_str(), sizeof spec.folder - 1);
    OBJ_Object* fileStorage = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(fileStorage, nullptr);
    // The property is set by hand here because Open() would put the memory storage back. The final
    // comparison with z demands that all 100,000 old bytes are gone, not merely that the new
    // document stands at the front.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(fileStorage));
    ASSERT_NE(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), nullptr);
    iCVT3D_CloseMedium3DInterface(t);
    t = nullptr;
    EXPECT_EQ(vxtest::ReadFileBytes(file), z);
    // The page's property is cleared before the storage is destroyed, since the page keeps just a
    // pointer. A later open would otherwise pick up a destroyed object.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
    OBJ_DestroyObjectTrace(fileStorage, __FILE__, __LINE__);
}

TEST_F(Cvt, TheViewOperationReachesThisTableOnlyWithAnOutput) {
    E3D_Medium* m = nullptr;
    storage = FLR_CreateMemoryStorage();
    for (bool output : {false, true}) {
        ISL_SetProperty(page, DOC_PROP_3D_DATA, output ? reinterpret_cast<VXLPARAM>(storage) : 0);
        // Operation 7 delivers a table through the address passed in, and operation 8 closes the
        // same table. Both runs get a working table; what differs is whose it is. The address of
        // the setGroup routine serves as the mark. The first byte checked after the loop shows
        // that operation 8 also completed the document.
        ASSERT_EQ(EEL3D_GetView(layer, 7, reinterpret_cast<VXLPARAM>(&m), 0), 1);
        ASSERT_NE(m, nullptr);
        // Only this library's table hands slot 9 to the 3D library's C entry.
        EXPECT_EQ(m->setGroup == &L3D_SetCurrentParent, output);
        EEL3D_GetView(layer, 8, reinterpret_cast<VXLPARAM>(m), 0);
    }
    EXPECT_EQ(uint8_t(ReadStorage(storage)[0]), 0x78);
}

struct KindCase {
    const char* what;
    int32_t kind;
    std::vector<std::pair<const char*, const char*>> counts;
};

TEST_F(Cvt, EachWriterKindWritesItsElements) {
    Open();
    vxtest::TempFolder dir("cvt-kinds");
    Fixture cube = Cube(), grid = Grid(4, 3);
    std::vector<double> line = {0, 0, 0, 1, 0, 0, 1, 1, 0};
    std::vector<std::array<uint32_t, 2>> segs = {{0, 1}, {1, 2}};
    // Segments, points and triangles are given as arrays of pointers to index rows, not as flat
    // indices. The rows point into local arrays, which therefore have to stay in place until the
    // last writer call of this test.
    std::vector<uint32_t*> segRows = {segs[0].data(), segs[1].data()};
    std::vector<uint32_t> pointIdx = {0, 1, 2};
    std::vector<uint32_t*> pointRows = {&pointIdx[0], &pointIdx[1], &pointIdx[2]};
    // The order inside is: lend the arrays, choose the writer kind, set the material, then write.
    // Setting the material also advances the mesh id, so leaving it out would give this mesh the
    // id of the one before.
    auto writeCube = [&](const char* name) {
        cube.Give(S());
        S()->writerKind = 1;
        c3d_MaterialMeshDefault(t);
        return xgl_WriteMesh(t, name);
    };
    EXPECT_EQ(writeCube("cube"), 0);
    grid.Give(S());
    S()->writerKind = 9;
    c3d_MaterialMeshDefault(t);
    // A scale of 1.5 produces a SCALE element. The value 1.000001 set afterwards counts as no
    // scaling, and the document ends up with a single SCALE. The scene keeps its settings between
    // writes, so without the reset the line set that follows would be scaled as well.
    S()->scale = 1.5;
    EXPECT_EQ(xgl_WriteMesh(t, "grid"), 0);
    S()->scale = 1.000001;
    S()->lineVertexCount = 3, S()->lineVertices = line.data();
    S()->segmentCount = 2, S()->segments = segRows.data();
    S()->writerKind = 3;
    c3d_MaterialMeshDefault(t);
    EXPECT_EQ(xgl_WriteMesh(t, nullptr), 0);
    S()->points = line.data();
    S()->pointCount = 3, S()->pointReferences = pointRows.data();
    S()->writerKind = 5;
    c3d_MaterialMeshDefault(t);
    EXPECT_EQ(xgl_WriteMesh(t, nullptr), 0);
    S()->writerKind = 7;
    // Kind 7 writes an object that refers to an existing mesh instead of carrying one. The
    // reference 1 is the cube, the first mesh written. The position is put back to 0 afterwards
    // because it stays in the scene and would move all later objects.
    S()->meshReference = 1;
    S()->position[0] = 5;
    EXPECT_EQ(xgl_WriteMesh(t, nullptr), 0);   // an instance of the cube, moved
    S()->position[0] = 0;
    // Staged kinds: open, two patches, close.
    // The face set's per-triangle materials: two, six triangles each.
    std::vector<double> perTriangle;
    // The ids start at zero and are filled in by the writer. A triangle material has the same 14
    // numbers as the scene's material. The first six triangles get 0.25 throughout, the others
    // 0.75 with 1.0 in the last two places, so there are exactly two different materials.
    std::vector<int32_t> perTriangleIds(12);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 14; ++j) perTriangle.push_back(i < 6 ? 0.25 : j < 12 ? 0.75 : 1.0);
    for (int32_t kind : {2, 4, 6, 8, 10, 12, 14, 16}) {
        // The staged writers use the even kinds, and each has a stage word of its own: kind 2 uses
        // index 0, kind 4 index 1, and so on up to kind 16 at index 7. Advancing the wrong word
        // would leave the intended writer in its old stage.
        const int k = kind / 2 - 1;
        S()->writerKind = kind;
        c3d_MaterialMeshDefault(t);
        cube.Give(S());
        S()->triangleMaterials = kind == 4 ? perTriangle.data() : nullptr;
        S()->triangleMaterialIds = kind == 4 ? perTriangleIds.data() : nullptr;
        // Stage 0 opens the mesh, stage 1 adds a part and may be repeated, and stage 2 closes it.
        // The same writer is called at all of them, and the word in the scene tells it what to do.
        // Skipping stage 2 would leave the elements open in the document.
        for (int stage : {0, 1, 1, 2}) {
            S()->stage[k] = stage;
            if (kind == 4 && stage == 1) S()->vertexCount = 4;   // the face set's table in two halves
            EXPECT_EQ(xgl_WriteMesh(t, "staged"), 0) << kind;
        }
    }
    // The polygon writer, on kind 2's stage word: a known material takes no block.
    S()->writerKind = 2;
    c3d_MaterialMeshDefault(t);
    cube.Give(S());
    for (int stage : {0, 1, 1, 2}) {
        S()->stage[C3D_STAGE_2] = stage;
        EXPECT_EQ(xgl_WritePolygonMesh(t, "polygons"), 0);
    }
    // Triangles 5 and 6 lie on either side of the change of material, so their ids must differ.
    // They were still 0 when the array was handed over, which shows that the writer stores the ids
    // into the caller's array.
    EXPECT_EQ(perTriangleIds[5], 1);
    EXPECT_EQ(perTriangleIds[6], 2);
    S()->triangleMaterials = nullptr, S()->triangleMaterialIds = nullptr;
    S()->writerKind = 11;
    // Odd kinds 1, 3, 5, 7 and 9 write in one go. The odd number 11, lying between staged kinds,
    // and 17, just above the highest kind, have no writer and are answered with -1. The element
    // counts below would show it if they had written anything.
    EXPECT_EQ(xgl_WriteMesh(t, nullptr), -1);
    S()->writerKind = 17;
    EXPECT_EQ(xgl_WriteMesh(t, nullptr), -1);
    S()->vertices = nullptr, S()->triangles = nullptr, S()->vertexNormals = nullptr;
    S()->lineVertices = nullptr, S()->segments = nullptr, S()->points = nullptr, S()->pointReferences = nullptr;
    const std::string text = Close();
    { std::ofstream(dir / "x.zgl", std::ios::binary) << ReadStorage(storage); }
    const std::string json = vxtest::Shell("/usr/bin/python3 " + Script() + " " + dir / "x.zgl");
    EXPECT_EQ(Field(json, "refs_ok"), "true") << json;
    // cube 8 + grid 12 + line 3 + point 3 + staged: 2 (2 x 8) + 4 (2 x 4) + 6 (2 x 3) + 8 (2 x 1)
    // + 10, 12, 14, 16 (2 x 8 each)
    EXPECT_EQ(Field(json, "P"), std::to_string(8 + 12 + 3 + 3 + 16 + 8 + 6 + 2 + 4 * 16 + 16)) << json;
    // A comparison of the count shows two rules at once: the grid's twelve normals are written,
    // and the cube's missing ones are left out instead of being filled with zeros.
    EXPECT_EQ(Field(json, "N"), "12") << json;   // the grid's; the cube has none
    // The sum is 192: 12 triangles for the cube, 12 for the grid, 24 for each of the six staged
    // kinds that write surfaces, and 24 for the polygon writer. The staged ones count double
    // because stage 1 ran twice over the same twelve triangles.
    EXPECT_EQ(Field(json, "F"), std::to_string(12 + 12 + 6 * 24 + 24)) << json;
    // When the environment variable CVT_KEEP names a path, the inflated text of the document is
    // written there. The result of the test does not depend on it.
    if (getenv("CVT_KEEP")) std::ofstream(getenv("CVT_KEEP")) << text;
    EXPECT_EQ(Field(json, "L"), std::to_string(2 + 4)) << json;
    EXPECT_EQ(Field(json, "PT"), std::to_string(3 + 2)) << json;
    // There are 14 objects but 13 meshes, because the object of kind 7 refers to the cube's mesh
    // and has none of its own. The single sum of 5 therefore stands against 4 in the next line.
    EXPECT_EQ(Field(json, "OBJECT"), std::to_string(5 + 8 + 1)) << json;
    EXPECT_EQ(Field(json, "MESH"), std::to_string(4 + 8 + 1)) << json;
    EXPECT_EQ(Field(json, "PATCH"), std::to_string(2 * 4 + 2)) << json;
    // The cube's; then per staged mesh: 2 one, 4 two a patch, 6 and 8 one, 10 to 16 one a patch.
    EXPECT_EQ(Field(json, "MAT"), std::to_string(1 + 1 + 4 + 1 + 1 + 4 * 2)) << json;
    EXPECT_EQ(Field(json, "SCALE"), "1") << json;
    EXPECT_EQ(Field(json, "scale"), "[\"1.500000\"]") << json;
    EXPECT_EQ(Field(json, "names"), "[\"cube\", \"grid\", \"staged\", \"staged\", \"staged\", \"staged\", \"staged\", \"staged\", \"staged\", \"staged\", \"polygons\"]") << json;
    EXPECT_EQ(Count(text, "\n"), 0u);
    // The closing element has eight characters, so it must start eight before the end. Since the
    // search runs from the back, this shows that nothing follows it.
    EXPECT_EQ(text.rfind("</WORLD>"), text.size() - 8);
}

// Each surface writer's document read by assimp: its vertex and face counts, and the STL it
// exports read by numpy for area, volume and box. assimp's XGL reader skips PATCH elements, so
// the staged writers' documents (kinds 2 and 4, the polygon writer) are given to it with each
// patch's content moved into its mesh, ids and references unchanged.
TEST_F(Cvt, AssimpReadsEverySurfaceWritersMesh) {
    vxtest::TempFolder dir("cvt-assimp");
    // The polygon writer has no kind number of its own, so the table needs a value that no real
    // kind uses. It also has to be even: the test for odd kinds below must send it to the staged
    // branch, and -2 & 1 is 0.
    constexpr int32_t kPolygonWriter = -2;
    struct Case {
        int32_t kind;
        Fixture f;
        const char* counts;
        const char* area;
        const char* volume;
        const char* box;
    };
    // The expected figures follow from the fixtures. The unit cube has area 6 and volume 1. The
    // grid of 4 x 3 vertices spans 3 by 2, so its area is also 6, but being flat it encloses
    // nothing. The numbers are compared as text, exactly as Python prints them.
    const Case cases[] = {
        {1, Cube(), "8 12", "6.0", "1.0", "[0.0, 0.0, 0.0] [1.0, 1.0, 1.0]"},
        {9, Grid(4, 3), "12 12", "6.0", "0.0", "[0.0, 0.0, 0.0] [3.0, 2.0, 0.0]"},
        {10, Grid(4, 3), "12 12", "6.0", "0.0", "[0.0, 0.0, 0.0] [3.0, 2.0, 0.0]"},
        {12, Cube(), "8 12", "6.0", "1.0", "[0.0, 0.0, 0.0] [1.0, 1.0, 1.0]"},
        {14, Cube(), "8 12", "6.0", "1.0", "[0.0, 0.0, 0.0] [1.0, 1.0, 1.0]"},
        {16, Cube(), "8 12", "6.0", "1.0", "[0.0, 0.0, 0.0] [1.0, 1.0, 1.0]"},
        {2, Cube(), "8 12", "6.0", "1.0", "[0.0, 0.0, 0.0] [1.0, 1.0, 1.0]"},
        // The face set with two materials: assimp splits it into two meshes of 8 vertices each.
        {4, Cube(), "16 12", "6.0", "1.0", "[0.0, 0.0, 0.0] [1.0, 1.0, 1.0]"},
        {kPolygonWriter, Cube(), "8 12", "6.0", "1.0", "[0.0, 0.0, 0.0] [1.0, 1.0, 1.0]"},
    };
    // The face set's per-triangle materials: two, six triangles each.
    std::vector<double> perTriangle;
    std::vector<int32_t> perTriangleIds(12);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 14; ++j) perTriangle.push_back(i < 6 ? 0.25 : j < 12 ? 0.75 : 1.0);
    for (const Case& c : cases) {
        Open();
        // The case is constant while Give() rebuilds the row pointers, so a copy is needed. The
        // copy lives until the end of this round, longer than the writer uses it.
        Fixture f = c.f;
        f.Give(S());
        const bool polygons = c.kind == kPolygonWriter;
        S()->writerKind = polygons ? 2 : c.kind;
        c3d_MaterialMeshDefault(t);
        S()->triangleMaterials = c.kind == 4 ? perTriangle.data() : nullptr;
        S()->triangleMaterialIds = c.kind == 4 ? perTriangleIds.data() : nullptr;
        // Odd kinds write the whole mesh in one call. Even ones go through opening, one part and
        // closing, so the mesh is complete and occurs once, and the vertex counts can match those
        // of the fixture.
        if (c.kind & 1) {
            EXPECT_EQ(xgl_WriteMesh(t, "m"), 0);
        } else {
            for (int stage : {0, 1, 2}) {
                S()->stage[polygons ? C3D_STAGE_2 : c.kind / 2 - 1] = stage;
                EXPECT_EQ(polygons ? xgl_WritePolygonMesh(t, "m") : xgl_WriteMesh(t, "m"), 0);
            }
        }
        S()->vertices = nullptr, S()->triangles = nullptr, S()->vertexNormals = nullptr;
        S()->triangleMaterials = nullptr, S()->triangleMaterialIds = nullptr;
        const std::string text = Close();
        std::string zgl = dir / ("k" + std::to_string(c.kind) + ".zgl");
        { std::ofstream(zgl, std::ios::binary) << ReadStorage(storage); }
        if (text.find("<PATCH>") != std::string::npos) {
            const std::string flat = zgl + ".xgl";
            const std::string r = vxtest::Shell("/usr/bin/python3 " + Script() + " --flatten " + zgl + " " + flat);
            EXPECT_EQ(Field(r, "patches_left"), "0") << c.kind << r;
            zgl = flat;
        } else {
            EXPECT_FALSE(c.kind == 2 || c.kind == 4 || polygons) << "the staged surface writers write patches";
        }
        const std::string stl = zgl + ".stl";
        const std::string info = vxtest::Shell("assimp info " + zgl + " 2>&1");
        // This answers the number behind a key in assimp's report as text. atoi skips the blanks
        // after the colon. A missing key gives "?", which can equal no expected count, so a failed
        // run of the program shows as a mismatch with the report printed beside it.
        auto number = [&](const char* key) {
            const size_t p = info.find(key);
            return p == std::string::npos ? std::string("?") : std::to_string(std::atoi(info.c_str() + p + std::strlen(key)));
        };
        EXPECT_EQ(number("Vertices:") + " " + number("Faces:"), c.counts) << c.kind << info;
        vxtest::Shell("assimp export " + zgl + " " + stl + " 2>&1");
        const std::string json = vxtest::Shell("/usr/bin/python3 " + Script() + " --stl " + stl);
        EXPECT_EQ(Field(json, "area"), c.area) << c.kind << json;
        // The volume is a check on winding. If some triangles were turned round, their share would
        // be subtracted and the cube would no longer give 1.0, although area, box and counts
        // stayed right.
        EXPECT_EQ(Field(json, "volume"), c.volume) << c.kind << json;
        EXPECT_EQ(Field(json, "min") + " " + Field(json, "max"), c.box) << c.kind << json;
    }
}

// Materials shared by key, the skipped ids, the VRML form and the transform block.
TEST_F(Cvt, MaterialsAreSharedByKeyAndTransformsByText) {
    auto mesh = [&](double ambient, double specular, double scale) {
        Fixture f = Cube();
        f.Give(S());
        S()->writerKind = 1;
        c3d_MaterialMeshDefault(t);
        // The changes must follow c3d_MaterialMeshDefault, which overwrites the whole material.
        // Ambient is set as a grey. For specular just the red component is set, so it shows up
        // later as 0.9000,0.0000,0.0000.
        S()->material[0] = S()->material[1] = S()->material[2] = ambient;
        S()->material[6] = specular;
        S()->scale = scale;
        EXPECT_EQ(xgl_WriteMesh(t, "c"), 0);
        S()->vertices = nullptr, S()->triangles = nullptr;
    };
    Open();
    // The first two meshes differ in specular alone and share a material, since that colour is
    // neither written nor part of the comparison for this source. The third has another ambient
    // and gets its own. Both shared meshes refer to id 1, and with 12 faces each that makes the 24
    // references counted below.
    mesh(0.5, 0.0, 1.0);
    mesh(0.5, 0.9, 1.000001);   // equal ambient and diffuse: shared, no transform
    mesh(0.3, 0.0, 1.5);
    std::string text = Close();
    EXPECT_EQ(Count(text, "<MAT "), 2u);
    EXPECT_EQ(Count(text, "<MAT ID=\"1\">"), 1u);
    EXPECT_EQ(Count(text, "<MAT ID=\"3\">"), 1u) << "the third material skips id 2";
    EXPECT_EQ(Count(text, "<MATREF>1</MATREF>"), 24u);
    EXPECT_EQ(Count(text, "<TRANSFORM>"), 1u);
    EXPECT_EQ(Count(text, "<SCALE>1.500000</SCALE>"), 1u);
    EXPECT_EQ(Count(text, "<SPEC>"), 0u);
    // Mesh ids keep counting without a gap even where a material was shared: the third mesh has id
    // 3. Mesh ids and material ids are counted separately.
    EXPECT_EQ(Count(text, "<MESH ID=\"3\">"), 1u);
    // A VRML source: the full form, and different specular colours make different materials.
    ISL_SetProperty(page, DOC_PROP_FORMAT, 0x24070000);
    Open();
    // The same two specular values as before, 0.0 and 0.9, now lead to two materials. The format
    // property has to be set before Open(), because the writer must know the source from the first
    // material on.
    mesh(0.5, 0.0, 1.0);
    mesh(0.5, 0.9, 1.0);
    text = Close();
    EXPECT_EQ(Count(text, "<MAT "), 2u);
    EXPECT_EQ(Count(text, "<SPEC>0.9000,0.0000,0.0000</SPEC>"), 1u);
    EXPECT_EQ(Count(text, "<ALPHA>1.000000</ALPHA><SHINE>25.000000</SHINE>"), 2u);
    // An IGES source writes no transform for kind 1; after a Body no single line set is written.
    ISL_SetProperty(page, DOC_PROP_FORMAT, 0x24080000);
    Open();
    mesh(0.5, 0.0, 2.0);
    std::vector<double> line = {0, 0, 0, 1, 0, 0};
    std::array<uint32_t, 2> seg = {0, 1};
    uint32_t* segRow = seg.data();
    S()->lineVertexCount = 2, S()->lineVertices = line.data(), S()->segmentCount = 1, S()->segments = &segRow;
    S()->writerKind = 3;
    // With lineOutput at 0 the line writer succeeds without writing, and the answer is 0, not -1.
    // A caller therefore cannot tell from the result whether the lines are in the document. The
    // counts below show that neither the lines nor the scale of 2 left a trace.
    S()->lineOutput = 0;
    EXPECT_EQ(xgl_WriteMesh(t, nullptr), 0);
    S()->lineVertices = nullptr, S()->segments = nullptr;
    text = Close();
    EXPECT_EQ(Count(text, "<TRANSFORM>"), 0u);
    EXPECT_EQ(Count(text, "<L>"), 0u);
    EXPECT_EQ(Count(text, "<MESH "), 1u);
    ISL_SetProperty(page, DOC_PROP_FORMAT, 0);
}

// Names holding markup and a thousand characters, a decimal-comma locale, a storage that
// fails, and the count of blocks left.
TEST_F(Cvt, NamesLocalesAndFailingStorages) {
    vxtest::TempFolder dir("cvt-names");
    // The name has 1,009 characters, nine with the reserved signs and a thousand after them. It
    // must come back whole from an XML parser, so the signs have to be escaped and the length must
    // not be cut by a fixed buffer. In the expected JSON just the quotation mark carries a
    // backslash.
    const std::string odd = "a&b<c>d\"e" + std::string(1000, 'n');
    auto write = [&](const char* name) {
        Open();
        Fixture f = Grid(3, 3);
        f.Give(S());
        S()->writerKind = 9;
        c3d_MaterialMeshDefault(t);
        // The fractional position puts -0.125 into the transform, in addition to the coordinates
        // and colours. Under a locale with a decimal comma an ordinary printf would write -0,125,
        // which would read as two values in a comma-separated triple.
        S()->position[1] = -0.125;
        EXPECT_EQ(xgl_WriteMesh(t, name), 0);
        S()->vertices = nullptr, S()->triangles = nullptr, S()->vertexNormals = nullptr;
        Close();
        return ReadStorage(storage);
    };
    const std::string plain = write(odd.c_str());
    { std::ofstream(dir / "n.zgl", std::ios::binary) << plain; }
    const std::string json = vxtest::Shell("/usr/bin/python3 " + Script() + " " + dir / "n.zgl");
    EXPECT_EQ(Field(json, "names"), "[\"a&b<c>d\\\"e" + std::string(1000, 'n') + "\"]") << json.substr(0, 300);
    EXPECT_EQ(Field(json, "refs_ok"), "true");

    // The same bytes under a decimal-comma locale made into a private folder.
    const std::string locales = dir / "locales";
    std::filesystem::create_directories(locales);
    vxtest::Shell("localedef -i de_DE -f UTF-8 " + locales + "/de_DE.UTF-8 2>&1");
    setenv("LOCPATH", locales.c_str(), 1);
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (set) {
        char probe[16];
        // The probe makes sure that the locale really prints a comma. If it did not, the byte
        // comparison after it would succeed without having tested anything. Since setlocale acts
        // on the whole process, the C locale is restored before the test goes on.
        std::snprintf(probe, sizeof probe, "%.1f", 0.5);
        EXPECT_STREQ(probe, "0,5");
        EXPECT_EQ(write(odd.c_str()), plain);
        std::setlocale(LC_ALL, "C");
    } else {
        ADD_FAILURE() << "localedef made no de_DE.UTF-8";
    }
    unsetenv("LOCPATH");

    // A storage that fails part way: the output is left empty and finish answers -1.
    Open();
    Fixture big = Grid(60, 60);
    big.Give(S());
    S()->writerKind = 1;
    c3d_MaterialMeshDefault(t);
    // The memory storage's next chunk fails once about 10 KB of the stream were placed.
    RMM_FailAllocation(0);
    bool failed = false;
    // The first mesh is written undisturbed, then the next allocation is told to fail. The failure
    // shows up when the storage next needs a chunk, which may be several meshes later, because
    // compressed output collects first. The limit of 40 rounds ends the loop if no failure comes.
    for (int i = 0; i < 40 && !failed; ++i) {
        if (i == 1) RMM_FailAllocation(1);
        failed = xgl_WriteMesh(t, "g") != 0;
    }
    RMM_FailAllocation(0);
    EXPECT_TRUE(failed);
    // The failure sticks to the interface: later writes and the finish answer -1 although
    // allocation works again. A half-written document must not be continued, as its text would
    // have a gap. Close still runs normally and leaves the storage empty.
    EXPECT_EQ(xgl_WriteMesh(t, "g"), -1) << "nothing more after the first failure";
    S()->vertices = nullptr, S()->triangles = nullptr;
    EXPECT_EQ(xgl_Finish(t), -1);
    iCVT3D_CloseMedium3DInterface(t);
    t = nullptr;
    EXPECT_EQ(ReadStorage(storage).size(), 0u);
    // The stream was ended: the next document is whole.
    EXPECT_EQ(uint8_t(write(nullptr)[0]), 0x78);
}

// A mesh session: slot 48's triangles welded into one XGL mesh by slot 44, or by close when
// the session is still open; close then leaves no block of what open made.
TEST_F(Cvt, MeshSessionsBecomeOneMeshAndCloseFreesEverything) {
    Fixture cube = Cube();
    auto feed = [&] {
        for (auto& tri : cube.tri) {
            double corners[9], normal[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) std::memcpy(corners + 3 * k, &cube.v[3 * tri[k]], 3 * sizeof(double));
            const double a[3] = {corners[3] - corners[0], corners[4] - corners[1], corners[5] - corners[2]};
            const double b[3] = {corners[6] - corners[0], corners[7] - corners[1], corners[8] - corners[2]};
            // The normal is the cross product of the two edges from the first corner, so it
            // follows the winding and points outwards. For the unit cube both edges of the right
            // angle have length 1 and the result has length 1 without dividing.
            normal[0] = a[1] * b[2] - a[2] * b[1], normal[1] = a[2] * b[0] - a[0] * b[2], normal[2] = a[0] * b[1] - a[1] * b[0];
            EXPECT_EQ(t->triangleFN(t, corners, normal), 0);
        }
    };
    const int32_t before = InUse();
    storage = FLR_CreateMemoryStorage();
    for (bool explicitEnd : {true, false}) {
        Open();
        Model();
        // Ending without a beginning is refused, and the refusal must leave the state unchanged so
        // that the beginMesh right after it succeeds.
        EXPECT_EQ(t->endMesh(t, 0), -1);   // no session
        ASSERT_EQ(t->beginMesh(t), 0);
        feed();
        if (explicitEnd) {
            EXPECT_EQ(t->endMesh(t, 0), 0);
            EXPECT_EQ(C()->state, 0);
        }
        const std::string text = Close();
        EXPECT_EQ(Count(text, "<MESH ID=\"1\">"), 1u);
        // Twelve triangles hand in 36 corners, and the document has eight points. The session
        // therefore merges corners that lie at the same place, and the faces refer to the shared
        // points. Both rounds must give this, whether the session was ended by the caller or by
        // close.
        EXPECT_EQ(Count(text, "<P "), 8u);
        EXPECT_EQ(Count(text, "<F>"), 12u);
        EXPECT_EQ(Count(text, "<MAT ID=\"1\"><AMB>0.5000,0.5000,0.5000</AMB><DIFF>0.5000,0.5000,0.5000</DIFF></MAT>"), 1u);
        // The two closing elements together have 17 characters, 9 and 8. The object must be closed
        // before the world, also in the round where close had to end the session itself.
        EXPECT_EQ(text.find("</OBJECT></WORLD>"), text.size() - 17);
        // The model and its children belong to the scene; empty it for the next round.
        EEL3D_CreateObject(scene, 1, 0, 0);
        scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
        // The editor's root has to be moved to the new scene right after the old one was
        // destroyed. It would otherwise keep pointing at freed memory, and the next round's model
        // would be attached there.
        edit->root3D = scene;
    }
    OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    storage = nullptr;
    // The storage was made after the first reading and is destroyed before this one, so it cancels
    // out. The same holds for the models, which went with their scenes. What is left is what the
    // interfaces themselves allocated.
    EXPECT_EQ(InUse(), before) << "close frees everything open made";
}

// The writer killed anywhere in a document leaves the old file or the new one, never a mix.
TEST_F(Cvt, AKilledWriterLeavesTheOldFileOrTheNew) {
    vxtest::TempFolder dir("cvt-kill");
    FLR_FileSpec spec{};
    std::strncpy(spec.name, "doc.zgl", sizeof spec.name - 1);
    std::strncpy(spec.folder, dir.path().c_str(), sizeof spec.folder - 1);
    OBJ_Object* file = FLR_CreateFileStorage(&spec, 0, 0);
    ASSERT_NE(file, nullptr);
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(file));
    const std::string path = dir / "doc.zgl";
    // The returned function keeps its own copy of columns, because the parameter is gone by the
    // time it runs; everything else is taken by reference. It opens a table of its own instead of
    // using the fixture's t, so that the whole life of a document lies inside the traced work.
    auto work = [&](uint32_t columns) {
        return [&, columns] {
            E3D_Medium* m = nullptr;
            iCVT3D_OpenMedium3DInterface(&m, layer, nullptr);
            Fixture f = Grid(columns, 100);
            Medium3DScene* s = c3d_Scene(m);
            f.Give(s);
            s->writerKind = 9;
            c3d_MaterialMeshDefault(m);
            xgl_WriteMesh(m, "grid");
            s->vertices = nullptr, s->triangles = nullptr, s->vertexNormals = nullptr;
            iCVT3D_CloseMedium3DInterface(m);
        };
    };
    // The old document has 160 columns and the new one 80, so the two differ clearly in length. If
    // the new text were written over the old file in place, a remainder of the longer one would
    // stay behind and match neither.
    work(160)();
    const std::string old = vxtest::ReadFileBytes(path);
    ASSERT_EQ(uint8_t(old[0]), 0x78);
    std::vector<vxtest::FileCall> calls;
    // The run with kill point 0 goes through to the end and records the file calls; what it leaves
    // is the complete new document. Points are then chosen from that list. Since each trial starts
    // with the old document put back, a trial cannot profit from what the previous one completed.
    ASSERT_TRUE(vxtest::RunTraced(work(80), 0, &calls));
    const std::string fresh = vxtest::ReadFileBytes(path);
    ASSERT_NE(fresh, old);
    for (size_t at : vxtest::EightPoints(calls)) {
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << old; }
        bool killed = false;
        ASSERT_TRUE(vxtest::RunTraced(work(80), at, nullptr, &killed));
        const std::string now = vxtest::ReadFileBytes(path);
        EXPECT_TRUE(now == old || now == fresh) << "killed before file call " << at << " of " << calls.size();
    }

    // A file that cannot grow past 10 KB: the writer stops at its first failed write, finish
    // answers -1, and the file keeps its old document.
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << old; }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Without this the kernel would end the process at the first write beyond the limit. With
        // the signal ignored, the write fails with an error instead, and the writer has the chance
        // to report -1. The limit applies to the child alone, which is the reason for the fork.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{10240, 10240};
        setrlimit(RLIMIT_FSIZE, &limit);
        E3D_Medium* m = nullptr;
        iCVT3D_OpenMedium3DInterface(&m, layer, nullptr);
        Fixture f = Grid(160, 100);
        Medium3DScene* s = c3d_Scene(m);
        f.Give(s);
        s->writerKind = 9;
        c3d_MaterialMeshDefault(m);
        const int32_t wrote = xgl_WriteMesh(m, "grid");
        s->vertices = nullptr, s->triangles = nullptr, s->vertexNormals = nullptr;
        const int32_t finished = xgl_Finish(m);
        // _exit leaves at once, without running the test framework's exit code or flushing buffers
        // inherited from the parent. The result of the checks travels in the exit status: 0 if
        // both calls answered -1. The parent then reads the file itself.
        _exit(wrote == -1 && finished == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer and finish answer -1";
    EXPECT_EQ(vxtest::ReadFileBytes(path), old);
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
    OBJ_DestroyObjectTrace(file, __FILE__, __LINE__);
}

// The compression plug-in's stream, through the core's stubs: texts that barely compress
// never place more than 65,536 bytes a call, and the pieces make one zlib stream of them all.
TEST(CvtStream, ThePiecesMakeOneZlibStream) {
    // There is one compression stream for the whole process, and a second start is refused until
    // the first has been stopped. This is the rule that the test with two interfaces at once
    // depends on.
    ASSERT_EQ(GZX_Zip_Init(), 0) << "VX_gzx.so in the engine folder";
    EXPECT_EQ(GZX_Zip_Init(), -1) << "one stream at a time";
    std::vector<unsigned char> out(65536);
    std::string text, stream;
    uint32_t seed = 12345;
    int32_t most = 0;
    for (int i = 0; i < 2000; ++i) {
        char piece[513];
        // The generator gives characters from 33 to 122, since 33 is added to a remainder below
        // 90. Zero cannot occur, which matters because the pieces are passed as C strings. The
        // unsigned arithmetic wraps in a defined way, so each run gets the same text, and it is
        // irregular enough to compress badly.
        for (int k = 0; k < 512; ++k) piece[k] = char(33 + (seed = seed * 1103515245u + 12345u) % 90);
        piece[512] = '\0';
        text += piece;
        // An answer of 0 is valid: the compressor may hold a piece back and deliver more with a
        // later call. Taking 0 for an error, or for the end, would cut the stream. The largest
        // answer is recorded because the caller's buffer of 65,536 bytes is the only room there
        // is.
        const int32_t n = GZX_Zip(piece, out.data());
        ASSERT_GE(n, 0);
        most = std::max(most, n);
        stream.append(reinterpret_cast<char*>(out.data()), size_t(n));
    }
    // The stop call compresses one last text and then ends the stream, so the remaining held-back
    // bytes appear here. This output has to be appended like the rest, or the whole cannot be
    // inflated to its end.
    const int32_t n = GZX_Zip_Stop("</WORLD>", out.data());
    ASSERT_GT(n, 0);
    EXPECT_LE(most, 65536);
    stream.append(reinterpret_cast<char*>(out.data()), size_t(n));
    EXPECT_EQ(uint8_t(stream[0]), 0x78);
    EXPECT_EQ(Inflate(stream), text + "</WORLD>");
    EXPECT_EQ(GZX_Zip("x", out.data()), -1) << "stopped";
}

// Two interfaces at once: the second finds the stream taken and writes nothing; the first's
// document stays whole.
TEST_F(Cvt, ASecondInterfaceCannotCorruptTheFirstsDocument) {
    Open();
    OBJ_Object* second = FLR_CreateMemoryStorage();
    // The first table took its storage when it was opened, so the page's property can now point
    // elsewhere. The second table gets an output of its own and opens without an error; that it
    // cannot write shows at its first mesh.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(second));
    E3D_Medium* other = nullptr;
    ASSERT_NE(iCVT3D_OpenMedium3DInterface(&other, layer, nullptr), nullptr);
    Fixture cube = Cube();
    cube.Give(c3d_Scene(other));
    c3d_Scene(other)->writerKind = 1;
    EXPECT_EQ(xgl_WriteMesh(other, "other"), -1);
    c3d_Scene(other)->vertices = nullptr, c3d_Scene(other)->triangles = nullptr;
    cube.Give(S());
    S()->writerKind = 1;
    c3d_MaterialMeshDefault(t);
    EXPECT_EQ(xgl_WriteMesh(t, "first"), 0);
    S()->vertices = nullptr, S()->triangles = nullptr;
    // The second table is closed while the first is still open. Its close must not end the stream,
    // which belongs to the first. The twelve faces found afterwards show that the first document
    // was completed.
    iCVT3D_CloseMedium3DInterface(other);
    EXPECT_EQ(ReadStorage(second).size(), 0u);
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(storage));
    const std::string text = Close();
    EXPECT_EQ(Count(text, "<F>"), 12u);
    EXPECT_EQ(Count(text, "first"), 2u);
    OBJ_DestroyObjectTrace(second, __FILE__, __LINE__);
}


// ---- geometry callbacks and the scene walk ----
// What the document says of its meshes: points by id, faces as id triples, positions.
struct Written {
    // A point's place in the list equals its id as long as the text holds a single mesh, because
    // ids start at 0 in each. Over a whole document the points of all meshes follow one another,
    // while the face numbers still refer to their own mesh. Tests that look up corners therefore
    // cut the text per mesh first.
    std::vector<std::array<double, 3>> points, positions;
    std::vector<std::array<int, 3>> faces;
};
Written Read(const std::string& text) {
    Written w;
    auto triples = [&](const char* open, auto&& add) {
        const std::string o = open;
        for (size_t at = text.find(o); at != std::string::npos; at = text.find(o, at + 1)) {
            // The numbers are taken from behind the next '>', so the attributes of the opening
            // tag, such as the id, are passed over. sscanf stops at the closing tag. Values that
            // cannot be read stay 0.
            size_t from = text.find('>', at) + 1;
            std::array<double, 3> v{};
            std::sscanf(text.c_str() + from, "%lf,%lf,%lf", &v[0], &v[1], &v[2]);
            add(v);
        }
    };
    triples("<P ID=", [&](auto v) { w.points.push_back(v); });
    triples("<POSITION", [&](auto v) { w.positions.push_back(v); });
    for (size_t at = text.find("<F>"); at != std::string::npos; at = text.find("<F>", at + 1)) {
        std::array<int, 3> f{};
        size_t p = at;
        for (int k = 0; k < 3; ++k) {
            // The search for a reference starts at the face and moves on by the six characters of
            // the tag itself, so the three numbers come out in order. Material references in
            // between are not taken, since their tag reads differently.
            p = text.find("<PREF>", p) + 6;
            f[k] = std::atoi(text.c_str() + p);
        }
        w.faces.push_back(f);
    }
    return w;
}

// Elements of the model as kind and name.
std::vector<std::pair<int32_t, std::string>> Kinds(E3D_Object* model) {
    std::vector<std::pair<int32_t, std::string>> k;
    // Groups and instances among the children are passed over; just primitives are reported, in
    // the order they were made. An element without a name is reported as "(none)" so that this can
    // be compared too.
    for (E3D_Object* o = model->u.object.children.first; o; o = o->next)
        if (o->type == E3D_PRIMITIVE) k.emplace_back(o->u.prim.kind, o->u.prim.name ? o->u.prim.name : "(none)");
    return k;
}

TEST_F(Cvt, GeometrySlotsMakeTheirKindsNamesAndNormalCounts) {
    Open(false);
    const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const double line[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    const double quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const double onLine[12] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    const double strip[18] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 1, 0};
    const double normals[18] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    EXPECT_EQ(t->triangleFN(t, tri, nullptr), -1) << "no current parent";
    E3D_Object* model = Model();
    // With no normal given, the slot works one out from the corners. Three points on a line have
    // none, and the call is refused before an element is made. The complete list of elements
    // compared further down would show it otherwise.
    EXPECT_EQ(t->triangleFN(t, line, nullptr), -1) << "no normal of collinear corners";
    EXPECT_EQ(t->triangleFN(t, tri, nullptr), 0);
    EXPECT_EQ(t->triangle(t, tri, normals), 0);
    EXPECT_EQ(t->triangle(t, tri, nullptr), 0);
    EXPECT_EQ(t->stripFN(t, strip, 6, normals), 0);
    EXPECT_EQ(t->fanFN(t, strip, 6, normals), 0);
    EXPECT_EQ(t->stripVN(t, strip, 6, normals), 0);
    EXPECT_EQ(t->fanVN(t, strip, 6, nullptr), 0);
    EXPECT_EQ(t->quadFN(t, quad, nullptr, 7), 0);
    EXPECT_EQ(t->quadVN(t, quad, nullptr, 7), 0);
    EXPECT_EQ(t->quadVN(t, quad, normals, 7), 0);
    EXPECT_EQ(t->quadStripFN(t, strip, 6, nullptr), 0);
    EXPECT_EQ(t->quadStripVN(t, strip, 6, normals), 0);
    EXPECT_EQ(t->stripFN(t, strip, 0, nullptr), -1);
    EXPECT_EQ(t->stripFN(t, nullptr, 3, nullptr), -1);
    // The kind depends on the normals as well as on the slot. A triangle with corner normals is
    // kind 6 and without them kind 4. The fan slot with vertex normals makes kind 8 when none are
    // given, and the quad slot makes kind 22, which has no name.
    const std::vector<std::pair<int32_t, std::string>> want = {
        {5, "Triangle"},       {6, "Triangle"},     {4, "Triangle"},    {9, "Triangle Strip"}, {10, "Triangle Fan"},
        {11, "Triangle St"},   {8, "Triangle Fan"}, {23, "Quad"},       {22, "(none)"},        {24, "Quad"},
        {26, "Quad Strip"},    {27, "Quad Strip"}};
    EXPECT_EQ(Kinds(model), want);
    const uint32_t normalCounts[] = {4, 5, 6, 0, 0, 0, 0, 2, 6};
    E3D_Object* o = model->u.object.children.first->next->next->next;
    // The loop starts at the fourth element, behind the three triangles. For six points the strip
    // keeps 4 face normals and the fan 5, and the strip with vertex normals keeps 6. The fan
    // without normals and the quads show 0. The quad strip has 2, one for each of its quads.
    for (uint32_t n : normalCounts) {
        if (o->u.prim.kind >= 7) EXPECT_EQ(static_cast<E3D_StripBlock*>(o->u.prim.data)->normalCount, n) << o->u.prim.kind;
        o = o->next;
    }
    // The quad strip's own normals: both quads face +z or -z together.
    E3D_Object* qs = model->u.object.children.last->prev;
    const E3D_StripBlock* b = static_cast<E3D_StripBlock*>(qs->u.prim.data);
    // The strip's points alternate between its two edges, so neighbouring quads could easily get
    // opposite signs if corners were taken in storage order. The test leaves open which side is
    // chosen, but demands the same one for both and unit length.
    EXPECT_EQ(b->normals[0].z, b->normals[1].z);
    EXPECT_EQ(std::fabs(b->normals[0].z), 1.0);
    EXPECT_STREQ(static_cast<E3D_Object*>(model->u.object.children.first)->u.prim.name, "Triangle");
    // A quad on a line: two kind-5 triangles with zero normals; inside a quad mesh slot 48 refuses.
    E3D_Object* last = model->u.object.children.last;
    EXPECT_EQ(t->quadFN(t, onLine, nullptr, 0), 0);
    ASSERT_NE(last->next, nullptr);
    for (E3D_Object* k : {last->next, last->next->next}) {
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->u.prim.kind, 5);
        const E3D_Point& n = static_cast<E3D_TriangleFNBlock*>(k->u.prim.data)->normal;
        EXPECT_EQ(n.x == 0 && n.y == 0 && n.z == 0, true);
    }
    EXPECT_EQ(t->endQuadMesh(t), -1);
    ASSERT_EQ(t->beginQuadMesh(t), 0);
    EXPECT_EQ(C()->state, 2);
    EXPECT_EQ(t->beginQuadMesh(t), -1);
    // The quad on a line would be turned into two triangles, and triangles are refused in state 2,
    // so the whole call fails. The proper quad after it is accepted and becomes an ordinary
    // element of the model.
    EXPECT_EQ(t->quadFN(t, onLine, nullptr, 0), -1);
    EXPECT_EQ(t->triangleFN(t, tri, nullptr), -1);
    EXPECT_EQ(t->quadFN(t, quad, nullptr, 0), 0);
    E3D_Object* before = model->u.object.children.last;
    EXPECT_EQ(t->endQuadMesh(t), 0);   // it received nothing in its own record: destroyed
    EXPECT_EQ(C()->state, 0);
    EXPECT_EQ(C()->quadMesh, nullptr);
    EXPECT_EQ(model->u.object.children.last, before);
}

// Slot 51's compaction; the kept points, normals and the unit face normal.
TEST_F(Cvt, PolygonsDropRepeatedAndClosingPoints) {
    Open(false);
    E3D_Object* model = Model();
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {0, 1, 0};
    struct Case {
        std::vector<const double*> p;
        int32_t result;
        uint32_t kept;
    };
    // The four points A, B, C, A give a triangle of 3. In A, B, B, A, A the doubled B and the
    // closing points fall away and two remain, too few for a face normal, so nothing is made. The
    // count passed in is the raw one, and the block must show the reduced one.
    const Case cases[] = {
        {{A, B, C, A}, 0, 3},          // the last repeats the first
        {{A, B, B, C, A}, 0, 3},       // two in a row and a closing one
        {{A, A, B, C, C, A, A}, 0, 3}, // repeats at both ends
        {{A, B, B, A, A}, -1, 0},      // one distinct point fewer: no normal
        {{A, B, C}, 0, 3},
        {{A, B}, -1, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> flat;
        for (const double* q : c.p) flat.insert(flat.end(), q, q + 3);
        // The last element is remembered to show that a refused polygon leaves the model as it
        // was. An accepted one becomes the new last element.
        E3D_Object* last = model->u.object.children.last;
        EXPECT_EQ(t->polygon(t, flat.data(), nullptr, int32_t(c.p.size()), nullptr, 9), c.result) << c.p.size();
        if (c.result != 0) {
            EXPECT_EQ(model->u.object.children.last, last);
            continue;
        }
        E3D_Object* o = model->u.object.children.last;
        EXPECT_EQ(o->u.prim.kind, 3);
        EXPECT_STREQ(o->u.prim.name, "Polygon");
        const auto* b = static_cast<const E3D_PolygonBlock*>(o->u.prim.data);
        EXPECT_EQ(b->count, c.kept) << c.p.size();
        EXPECT_EQ(b->faceNormal.z, 1.0);
        EXPECT_EQ(b->word, 9);
    }
    // A given face normal is made unit; each kept point keeps its own normal.
    const double p[12] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0};
    const double n[12] = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, -1};
    // The third point repeats the second and is dropped together with its normal. The survivors
    // are points 0, 1 and 3, so normals[1] must be (0, 1, 0) from the first of the pair and
    // normals[2] must be (0, 0, -1). If points and normals were compacted separately, these would
    // slip. The face normal of length 2 becomes 1.
    const double face[3] = {0, 0, 2};
    ASSERT_EQ(t->polygon(t, p, n, 4, face, 0), 0);
    const auto* b = static_cast<const E3D_PolygonBlock*>(model->u.object.children.last->u.prim.data);
    ASSERT_EQ(b->count, 3u);
    EXPECT_EQ(b->normals[1].y, 1.0);
    EXPECT_EQ(b->normals[2].z, -1.0);
    EXPECT_EQ(b->faceNormal.z, 1.0);
    EXPECT_EQ(t->polygon(t, nullptr, nullptr, 3, nullptr, 0), -1);
    ASSERT_EQ(t->beginMesh(t), 0);
    EXPECT_EQ(t->polygon(t, p, nullptr, 4, nullptr, 0), -1) << "state 0 only";
    EXPECT_EQ(t->endMesh(t, 0), -1) << "an empty session: nothing to relate";
    // That failure ended the session: the next one begins and ends.
    ASSERT_EQ(t->beginMesh(t), 0);
    const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(t->triangleFN(t, tri, nullptr), 0);
    // This session had a triangle, so -1 comes from the missing output. In both failing cases the
    // state goes back to 0, or the beginMesh that follows would be refused as a nested one.
    EXPECT_EQ(t->endMesh(t, 0), -1) << "no output to write to";
    EXPECT_EQ(t->beginMesh(t), 0);
}

// Slots 52, 53, 77 and 55: their copies, the set of polylines written one by one, the triangle
// mesh written straight away and refused with an index beyond its vertices.
TEST_F(Cvt, PolyPolylinesPolyPolygonsTextsAndTriangleMeshes) {
    Open();
    E3D_Object* model = Model();
    E3D_Point a[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, one[1] = {{5, 5, 5}};
    // The three lines are chosen for their differences: a closed one with three points, one with a
    // single point, and an open one with two. All are copied into the element, but the single
    // point has no segment to write.
    E3D_PolylineBlock l1{3, a, 1}, l2{1, one, 0}, l3{2, a, 0};
    E3D_PolylineBlock* lines[3] = {&l1, &l2, &l3};
    ASSERT_EQ(t->polyPolyline(t, 3, lines), 0);
    EXPECT_EQ(t->polyPolyline(t, 0, lines), -1);
    E3D_PolygonBlock g{};
    g.box = {1, 2, 3, 4, 5, 6};
    g.count = 3, g.points = a, g.word = 7, g.faceNormal = {0, 0, 1};
    const E3D_PolygonBlock* items[1] = {&g};
    ASSERT_EQ(t->polyPolygon(t, 1, items), 0);
    const double frame[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    EXPECT_EQ(t->text(t, nullptr, 0, frame), -1);
    ASSERT_EQ(t->text(t, "abc", 0, frame), 0);
    // The source point is changed after all the elements were made. The checks for 0.0 below would
    // find 9 if an element had kept the caller's pointer.
    a[0].x = 9;   // the elements hold copies
    const auto kinds = Kinds(model);
    ASSERT_EQ(kinds.size(), 3u);
    EXPECT_EQ(kinds[0], (std::pair<int32_t, std::string>{36, "PolyPolyline"}));
    EXPECT_EQ(kinds[1], (std::pair<int32_t, std::string>{39, "PolyPolygon"}));
    EXPECT_EQ(kinds[2], (std::pair<int32_t, std::string>{33, "Text"}));
    E3D_Object* o = model->u.object.children.first;
    const auto* pl = static_cast<const E3D_PolyPolylineBlock*>(o->u.prim.data);
    ASSERT_EQ(pl->count, 3u);
    EXPECT_EQ(pl->lines[0]->points[0].x, 0.0);
    EXPECT_EQ(pl->lines[0]->closed, 1);
    EXPECT_EQ(pl->lines[1]->count, 1u);
    const auto* pg = static_cast<const E3D_PolyPolygonBlock*>(o->next->u.prim.data)->items[0];
    EXPECT_EQ(std::memcmp(&pg->box, &g.box, 48), 0);
    EXPECT_EQ(pg->count, 3u);
    EXPECT_EQ(pg->points[0].x, 0.0);
    EXPECT_EQ(pg->normals, nullptr);
    EXPECT_EQ(pg->word, 0) << "past the head only the points and normals are copied";
    EXPECT_STREQ(static_cast<const E3D_TextBlock*>(o->next->next->u.prim.data)->text, "abc");
    auto mesh = reinterpret_cast<C3D_SlotTriangleMesh>(t->slot55);
    const double v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    // With three vertices the valid indices are 0, 1 and 2, so 3 is the first one too high. It
    // must be refused before anything is written, because this slot writes straight into the
    // document and could not take a half-written mesh back. The count of one Triangle Mesh
    // confirms it.
    const uint32_t f0[3] = {0, 1, 2}, bad[3] = {0, 1, 3};
    const uint32_t* tris[1] = {f0};
    const uint32_t* badTris[1] = {bad};
    ASSERT_EQ(mesh(t, 3, v, 1, tris, 0), 0);
    EXPECT_EQ(mesh(t, 3, v, 1, badTris, 0), -1);
    EXPECT_EQ(mesh(t, 0, v, 1, tris, 0), -1);
    EXPECT_EQ(Kinds(model).size(), 3u) << "no element for a triangle mesh";
    const std::string text = Close();
    EXPECT_EQ(Count(text, "<NAME>Triangle Mesh</NAME>"), 1u);
    // The triangle mesh, then the polylines of three and two points (the one-point one skipped),
    // then the poly-polygon's one triangle and the text's glyph outlines.
    size_t fourth = 0;
    for (int i = 0; i < 4 && fourth != std::string::npos; ++i) fourth = text.find("<MESH ID=", fourth + 1);
    ASSERT_NE(fourth, std::string::npos) << text.substr(0, 2000);
    const std::string head = text.substr(0, fourth);
    EXPECT_EQ(Count(head, "<MESH ID="), 3u);
    // The closed line of three points gives three segments and the open one of two gives one,
    // which makes four. They lie in front of the fourth mesh together with the triangle mesh's
    // single face.
    EXPECT_EQ(Count(head, "<L><MATREF>"), 4u);
    EXPECT_EQ(Count(head, "<F><MATREF>"), 1u) << "the triangle mesh's one face";
    const size_t fifth = text.find("<MESH ID=", fourth + 1);
    ASSERT_NE(fifth, std::string::npos) << "the text's outlines follow the polygon";
    EXPECT_EQ(Count(text.substr(fourth, fifth - fourth), "<F><MATREF>"), 1u) << "the poly-polygon's triangle";
    EXPECT_EQ(Count(text.substr(fifth), "<F><MATREF>"), 0u);
    EXPECT_GT(Count(text.substr(fifth), "<L><MATREF>"), 0u) << "the text as lines";
    EXPECT_LT(text.find("Triangle Mesh"), text.find("<L><MATREF>")) << "written at once, before the walk";
}

// The L of six vertices, either way round: four ears whose areas add up to the shoelace area,
// the notch left uncovered.
TEST_F(Cvt, PolygonsAreClippedIntoEars) {
    Open();
    Model();
    // The shape is a 2 x 2 square without its upper right quarter, so its area is 4 - 1 = 3.
    // Vertex 3 at (1, 1) is the inward corner. A simple fan from one vertex could cover the notch,
    // whereas clipping must avoid it.
    const double L[18] = {0, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0, 1, 2, 0, 0, 2, 0};
    ASSERT_EQ(t->polygon(t, L, nullptr, 6, nullptr, 0), 0);
    // Turned the other way round (normal -z) the same L clips the same.
    const double R[18] = {0, 2, 0, 1, 2, 0, 1, 1, 0, 2, 1, 0, 2, 0, 0, 0, 0, 0};
    ASSERT_EQ(t->polygon(t, R, nullptr, 6, nullptr, 0), 0);
    // A vertex between its two neighbours on a line is dropped without a triangle.
    const double sq[15] = {1, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 0, 0, 0};
    // The first point, (1, 0, 0), lies on the lower edge between the last point and the second. It
    // adds nothing to the area and would give a triangle of area 0. Index 0 must therefore not
    // occur in any face, while the other four points give two triangles.
    ASSERT_EQ(t->polygon(t, sq, nullptr, 5, nullptr, 0), 0);
    const std::string text = Close();
    std::vector<Written> meshes;
    for (size_t at = text.find("<MESH ID="); at != std::string::npos; at = text.find("<MESH ID=", at + 1))
        meshes.push_back(Read(text.substr(at, text.find("</MESH>", at) - at)));
    ASSERT_EQ(meshes.size(), 3u);
    for (size_t m = 0; m < 2; ++m) {
        const Written& w = meshes[m];
        ASSERT_EQ(w.points.size(), 6u);
        ASSERT_EQ(w.faces.size(), 4u) << m;
        double sum = 0;
        for (const auto& f : w.faces) {
            const auto &a = w.points[size_t(f[0])], &b = w.points[size_t(f[1])], &c = w.points[size_t(f[2])];
            // The sign of the area depends on the winding, and its absolute value is summed.
            // Overlapping triangles would make the sum exceed 3, and a gap would leave it below.
            // Six vertices give 6 - 2 = 4 triangles.
            const double area = ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) / 2;
            EXPECT_NE(area, 0.0);
            sum += std::fabs(area);
            // The notch's centre (1.5, 1.5) lies in no triangle.
            auto side = [](const std::array<double, 3>& p, const std::array<double, 3>& q, double x, double y) {
                return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0]);
            };
            // The point is inside when it lies on the same side of all three edges, and both signs
            // are accepted because the triangles may turn either way. The comparison is strict, so
            // a triangle that merely touches the point would not count.
            const double s1 = side(a, b, 1.5, 1.5), s2 = side(b, c, 1.5, 1.5), s3 = side(c, a, 1.5, 1.5);
            EXPECT_FALSE((s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0)) << m;
        }
        double shoelace = 0;
        for (size_t i = 0; i < 6; ++i) {
            const auto &p = w.points[i], &q = w.points[(i + 1) % 6];
            shoelace += p[0] * q[1] - q[0] * p[1];
        }
        EXPECT_DOUBLE_EQ(sum, std::fabs(shoelace) / 2) << m;
        EXPECT_EQ(sum, 3.0);
    }
    // The square with a point on its lower edge: that point dropped, two triangles.
    ASSERT_EQ(meshes[2].faces.size(), 2u);
    for (const auto& f : meshes[2].faces)
        for (int k : f) EXPECT_NE(k, 0);
}

// A 20 x 20 latitude-longitude sphere through a mesh session: one mesh of its distinct vertices,
// as assimp reads it, enclosing the volume of the triangles handed in.
TEST_F(Cvt, ASessionOfSphereTrianglesBecomesOneWeldedMesh) {
    Open();
    Model();
    constexpr int kRings = 20, kSides = 20;
    auto vertex = [&](int i, int j) -> std::array<double, 3> {
        if (i == 0) return {0, 0, 1};
        if (i == kRings) return {0, 0, -1};
        // The index is reduced before the angle is computed, so the last side uses exactly the
        // same numbers as the first. The sine of a full turn is not exactly 0 in floating point.
        // The poles are returned as constants for the same reason: the expected number of vertices
        // supposes that equal corners are equal.
        const double th = M_PI * i / kRings, ph = 2 * M_PI * (j % kSides) / kSides;
        return {std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
    };
    std::vector<std::array<std::array<double, 3>, 3>> tris;
    for (int i = 0; i < kRings; ++i)
        for (int j = 0; j < kSides; ++j) {
            const auto a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
            // At the poles one edge of the cell shrinks to a point, so one of the two triangles is
            // left out there. In the last ring b and c are both the south pole, and b is used for
            // the other triangle. The total is 40 + 40 * 18 = 760 triangles.
            if (i + 1 < kRings) tris.push_back({a, b, c});
            if (i > 0) tris.push_back({a, i + 1 < kRings ? c : b, d});
        }
    ASSERT_EQ(tris.size(), size_t(2 * kSides + 2 * kSides * (kRings - 2)));
    double volume = 0;
    ASSERT_EQ(t->beginMesh(t), 0);
    for (const auto& tr : tris) {
        const auto &a = tr[0], &b = tr[1], &c = tr[2];
        // Each triangle adds the signed volume of the tetrahedron it forms with the origin. For a
        // closed surface these sum up to the enclosed volume, negative if the faces turn inwards,
        // which is why the absolute value is compared at the end.
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
        ASSERT_EQ(t->triangleFN(t, &tr[0][0], nullptr), 0);
    }
    ASSERT_EQ(t->endMesh(t, 0), 0);
    const std::string z = [&] {
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        return ReadStorage(storage);
    }();
    const std::string text = Inflate(z);
    EXPECT_EQ(Count(text, "<MESH ID="), 1u);
    // The two poles and 19 rings of 20 make 382 vertices, against 3 * 760 = 2,280 corners handed
    // in. assimp must report the same 382, which it could not do if the document had separate
    // points for a shared corner.
    const size_t distinct = 2 + size_t(kSides) * (kRings - 1);
    EXPECT_EQ(Count(text, "<P ID="), distinct);
    EXPECT_EQ(Count(text, "<F>"), tris.size());
    vxtest::TempFolder dir("cvt-sphere");
    const std::string zgl = dir / "s.zgl", stl = dir / "s.stl";
    { std::ofstream(zgl, std::ios::binary) << z; }
    const std::string info = vxtest::Shell("assimp info " + zgl + " 2>&1");
    const size_t at = info.find("Vertices:");
    ASSERT_NE(at, std::string::npos) << info;
    EXPECT_EQ(size_t(std::atoi(info.c_str() + at + 9)), distinct) << info;
    vxtest::Shell("assimp export " + zgl + " " + stl + " 2>&1");
    const std::string json = vxtest::Shell("/usr/bin/python3 " + Script() + " --stl " + stl);
    EXPECT_EQ(Field(json, "triangles"), std::to_string(tris.size())) << json;
    EXPECT_NEAR(std::atof(Field(json, "volume").c_str()), std::fabs(volume), 1e-4) << json;
}

TEST_F(Cvt, StripsFansQuadsAndTrianglesAreWrittenInTheirIndexOrders) {
    Open();
    Model();
    const double five[15] = {0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0, 2, 0, 0};
    const double quad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const double tri[9] = {0, 0, 0, 2, 0, 0, 0, 2, 0};
    ASSERT_EQ(t->fanFN(t, five, 5, nullptr), 0);
    ASSERT_EQ(t->stripFN(t, five, 5, nullptr), 0);
    ASSERT_EQ(t->quadFN(t, quad, nullptr, 0), 0);
    ASSERT_EQ(t->quadStripVN(t, quad, 4, nullptr), 0);
    ASSERT_EQ(t->triangle(t, tri, nullptr), 0);
    const Written w = Read(Close());
    using F = std::array<int, 3>;
    // The middle triangle of the strip is written as 2, 1, 3 instead of 1, 2, 3, because the
    // winding of a strip alternates and the swap keeps all faces on one side. The quad strip
    // splits its cell along 0 to 3, as its points run across and not around.
    const std::vector<F> want = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4},   // fan
                                 {0, 1, 2}, {2, 1, 3}, {2, 3, 4},   // strip
                                 {0, 1, 2}, {0, 2, 3},              // quad
                                 {0, 1, 3}, {0, 3, 2},              // quad strip
                                 {0, 1, 2}};
    EXPECT_EQ(w.faces, want);
    ASSERT_EQ(w.points.size(), 5u + 5 + 4 + 4 + 3);
    // Points of all meshes are in one list here. The fan and the strip take the first ten places,
    // so index 10 is the first corner of the quad. The last point of all is the triangle's third
    // corner, (0, 2, 0).
    EXPECT_EQ(w.points[10][0], 0.0);
    EXPECT_EQ(w.points[11][0], 1.0);
    EXPECT_EQ(w.points.back()[1], 2.0);
}

TEST_F(Cvt, TheWalkRefusesDegenerateTrianglesAndKeepsSessionsAndQuadMeshes) {
    Open();
    E3D_Object* model = Model();
    const double tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(t->triangle(t, tri, nullptr), 0);
    // The corners are changed directly in the element's block, past the slot. This tests the
    // converter on its own, because a degenerate triangle can also come from a scene that was not
    // built through these slots.
    auto* b = static_cast<E3D_TriangleBlock*>(model->u.object.children.first->u.prim.data);
    E3D_Object* o = model->u.object.children.first;
    struct Case {
        E3D_Point p[3];
        int32_t want;
    };
    const Case cases[] = {{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, -1},
                          {{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, -1},
                          {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, -1},
                          {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0}};
    // The last case is a proper triangle. It is converted at once and gives the first mesh, and it
    // also stays in the block, so the walk at close writes it again. Both are part of the four
    // meshes counted at the end.
    for (const Case& c : cases) {
        std::memcpy(b->p, c.p, sizeof b->p);
        EXPECT_EQ(c3d_ConvertGeometry(t, o), c.want);
    }
    // Inside a quad mesh a triangle is refused; in a session it joins the session's mesh.
    C()->state = 2;
    EXPECT_EQ(c3d_ConvertGeometry(t, o), -1);
    C()->state = 0;
    ASSERT_EQ(t->beginMesh(t), 0);
    EXPECT_EQ(c3d_ConvertGeometry(t, o), 0);
    EXPECT_EQ(t->endMesh(t, 0), 0);
    const double strip[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    ASSERT_EQ(t->stripVN(t, strip, 2, nullptr), 0);   // too short for a triangle: not written
    EXPECT_EQ(c3d_ConvertGeometry(t, model->u.object.children.last), -1);
    // A session and a quad mesh left open at close: the session's mesh is written before the end.
    ASSERT_EQ(t->beginMesh(t), 0);
    EXPECT_EQ(t->triangleFN(t, tri, nullptr), 0);
    const std::string text = Close();
    // The four are the case converted by hand, the session ended explicitly, the session left open
    // at close and the triangle written by the walk. The strip of two points is not among them.
    EXPECT_EQ(Count(text, "<MESH ID="), 4u) << "one written triangle, two sessions and the walk's triangle";
    EXPECT_EQ(text.find("</OBJECT></WORLD>"), text.size() - 17);
}

TEST(CvtMatrices, IdentityProductsVectorsAndPlacements) {
    MPL_Matrix3D m;
    // The matrix is filled with a pattern first, so an identity routine that sets just the
    // diagonal would be found out. The value 1e-300 further down shows that the question for
    // identity is an exact comparison without any tolerance.
    std::memset(&m, 0x55, sizeof m);
    c3d_SetIdentity(&m);
    EXPECT_TRUE(c3d_IsIdentity(&m));
    m.m[2][3] = 1e-300;
    EXPECT_FALSE(c3d_IsIdentity(&m));
    // left × m: a scale by 2 then a move by (1, 2, 3) applied to a move by (5, 0, 0).
    MPL_Matrix3D left, right;
    c3d_SetIdentity(&left), c3d_SetIdentity(&right);
    left.m[0][0] = left.m[1][1] = left.m[2][2] = 2;
    left.m[0][3] = 1, left.m[1][3] = 2, left.m[2][3] = 3;
    right.m[0][3] = 5;
    // The result goes into the second argument, which becomes left times right. The x translation
    // is 2 * 5 + 1 = 11. In the other order it would be 1 + 5 = 6, so the number tells the two
    // apart.
    c3d_PreMultiply(&left, &right);
    EXPECT_EQ(right.m[0][3], 11.0);
    EXPECT_EQ(right.m[1][3], 2.0);
    EXPECT_EQ(right.m[0][0], 2.0);
    double x = 1, y = 1, z = 1;
    c3d_TransformVector(&right, &x, &y, &z);   // the translation does not apply
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(z, 2.0);
    struct Case {
        double placement[9];
        double x[3], y[3];
    };
    // A placement is nine numbers: the origin, the axis that becomes local z, and a reference for
    // local x. Axis and reference need not have length 1, as the first case with 5 and 3 shows. In
    // the second the reference (1, 0, 1) loses its part along z and becomes (1, 0, 0). Local y is
    // the axis crossed with the reference.
    const Case cases[] = {
        {{1, 2, 3, 0, 0, 5, 3, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 0, 0, 0, 1, 1, 0, 1}, {1, 0, 0}, {0, 1, 0}},   // the reference is made square to the axis
        {{0, 0, 0, 1, 0, 0, 0, 2, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        MPL_Matrix3D p;
        c3d_PlacementMatrix(c.placement, &p);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(p.m[i][0], c.x[i], 1e-15);
            EXPECT_NEAR(p.m[i][1], c.y[i], 1e-15);
            EXPECT_EQ(p.m[i][3], c.placement[i]);
            EXPECT_EQ(p.m[3][i], 0.0);
        }
        EXPECT_EQ(p.m[3][3], 1.0);
    }
}

TEST_F(Cvt, TheWalkTakesTheMatricesAboveEachElementOutermostFirst) {
    Open();
    auto rows = [](const MPL_Matrix3D& m) {
        // The array holds pointers into the matrix passed in, not a copy. The matrix has to live
        // until the slot has been called, so callers keep it in a named variable.
        return std::array<const double*, 4>{m.m[0], m.m[1], m.m[2], m.m[3]};
    };
    MPL_Matrix3D move;
    c3d_SetIdentity(&move);
    move.m[0][3] = 10;
    auto r = rows(move);
    E3D_Object* model = t->makeObject(t, r.data());
    t->setGroup(t, model);
    // The corners are the three unit vectors, so the written points are the columns of the matrix
    // that was applied. A wrong rotation or scale can be read off directly, without solving for
    // it.
    const double tri[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(t->triangle(t, tri, nullptr), 0);
    // A definition under a rotation, converted through an instance under its own matrix only.
    MPL_Matrix3D turn;   // 90 degrees about z
    c3d_SetIdentity(&turn);
    turn.m[0][0] = turn.m[1][1] = 0, turn.m[0][1] = -1, turn.m[1][0] = 1;
    auto tr = rows(turn);
    E3D_Object* def = t->makePart(t, tr.data());
    t->setGroup(t, def);
    ASSERT_EQ(t->triangle(t, tri, nullptr), 0);
    t->setGroup(t, model);
    MPL_Matrix3D far;
    c3d_SetIdentity(&far);
    far.m[1][3] = 100;   // the instance's own matrix is not used
    auto fr = rows(far);
    ASSERT_EQ(t->instance(t, def, 0, fr.data()), 0);
    // Three nested groups: a move, a turn and a scale, their product outermost first.
    MPL_Matrix3D scale;
    c3d_SetIdentity(&scale);
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = 2;
    scale.m[2][3] = 1;
    MPL_Matrix3D up;
    c3d_SetIdentity(&up);
    up.m[2][3] = 5;
    E3D_Object* parent = model;
    // Each group is made while the previous one is current, so the nesting is move, up, turn,
    // scale, with the scale innermost. The triangle goes into the last one and must receive all
    // four.
    for (const MPL_Matrix3D* m : {&up, &turn, &scale}) {
        auto mr = rows(*m);
        t->setGroup(t, parent);
        parent = t->makeGroup(t, mr.data());
        ASSERT_NE(parent, nullptr);
    }
    t->setGroup(t, parent);
    ASSERT_EQ(t->triangle(t, tri, nullptr), 0);
    // 32 nested groups: the deepest matrix no longer fits and its subtree is left out.
    t->setGroup(t, model);
    parent = model;
    // With the model's own matrix these groups make 32 matrices above the triangle. Together with
    // the identity base that is one too many, so this triangle is missing from the document. The
    // count of three positions below, for four places where a triangle could appear, shows it.
    for (int i = 0; i < 31; ++i) {
        auto mr = rows(move);
        t->setGroup(t, parent);
        parent = t->makeGroup(t, mr.data());
    }
    t->setGroup(t, parent);
    ASSERT_EQ(t->triangle(t, tri, nullptr), 0);
    const Written w = Read(Close());
    ASSERT_EQ(w.positions.size(), 3u);
    ASSERT_EQ(w.points.size(), 9u);
    // The model's own triangle: moved by (10, 0, 0), vertices as given.
    EXPECT_EQ(w.positions[0], (std::array<double, 3>{10, 0, 0}));
    EXPECT_EQ(w.points[0], (std::array<double, 3>{1, 0, 0}));
    // Through the definition: turned, moved by the model only.
    EXPECT_EQ(w.positions[1], (std::array<double, 3>{10, 0, 0}));
    EXPECT_EQ(w.points[3], (std::array<double, 3>{0, 1, 0}));
    // model × up × turn × scale: vertex (1, 0, 0) → (0, 2, 0); position (10, 0, 5) + turn of (0, 0, 1).
    MPL_Matrix3D all = scale;
    // The expected product is built from the inside out: starting with the scale, each outer
    // matrix is multiplied from the left. The translation comes to z = 1 + 5 = 6 and x = 10. The
    // linear part turns (1, 0, 0) into (0, 1, 0) and doubles it to (0, 2, 0).
    for (const MPL_Matrix3D* m : {&turn, &up, &move}) c3d_PreMultiply(m, &all);
    EXPECT_EQ(w.positions[2], (std::array<double, 3>{all.m[0][3], all.m[1][3], all.m[2][3]}));
    EXPECT_EQ(w.positions[2], (std::array<double, 3>{10, 0, 6}));
    EXPECT_EQ(w.points[6], (std::array<double, 3>{0, 2, 0}));
    EXPECT_EQ(w.points[7], (std::array<double, 3>{-2, 0, 0}));
    // numpy: each object's points plus position are the product of its matrices, outermost first,
    // times the triangle's local corners.
    auto matrix = [](const MPL_Matrix3D& m) {
        // to_string prints six decimals. The matrices here hold whole numbers, so nothing is lost
        // and the peer can be held to errors of exactly 0.0.
        std::string s = "[";
        for (int i = 0; i < 4; ++i)
            s += std::string(i ? "," : "") + "[" + std::to_string(m.m[i][0]) + "," + std::to_string(m.m[i][1]) + "," +
                 std::to_string(m.m[i][2]) + "," + std::to_string(m.m[i][3]) + "]";
        return s + "]";
    };
    const std::string local = "[[1,0,0],[0,1,0],[0,0,1]]";
    const std::string frames = "[{\"object\": 0, \"matrices\": [" + matrix(move) + "], \"local\": " + local + "}," +
                               "{\"object\": 1, \"matrices\": [" + matrix(move) + "," + matrix(turn) + "], \"local\": " + local + "}," +
                               "{\"object\": 2, \"matrices\": [" + matrix(move) + "," + matrix(up) + "," + matrix(turn) + "," +
                               matrix(scale) + "], \"local\": " + local + "}]";
    vxtest::TempFolder dir("cvt-frames");
    { std::ofstream(dir / "w.zgl", std::ios::binary) << ReadStorage(storage); }
    { std::ofstream(dir / "f.json") << frames; }
    const std::string json = vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/frames_peer.py frames " +
                                           dir / "w.zgl" + " " + dir / "f.json");
    EXPECT_NE(json.find("\"errors\": [0.0, 0.0, 0.0]"), std::string::npos) << json;
}


// Each solid in its own document under a turned and moved placement, against its vertex and
// triangle rules built again in Python: assimp's counts, the area, volume and box numpy finds in
// assimp's STL, and every edge of the closed ones shared by two faces.
TEST_F(Cvt, SolidsAgreeWithTheirRulesThroughAssimp) {
    struct Case {
        const char* kind;
        const char* params;
        const char* counts;
        bool closed;
    };
    const Case cases[] = {{"box", "2 4 6 0", "8 12", true},          {"cone", "1.5 30 2", "24 22", false},
                          {"cone", "1.5 30 3", "25 46", true},        {"cylinder", "1 2 3 7", "48 92", true},
                          {"sphere", "2", "266 528", true},            {"torus", "3 1", "1296 2592", true}};
    const double place[9] = {1, 2, 3, 0.6, 0, 0.8, 0, 1, 0};
    vxtest::TempFolder dir("cvt-solids");
    for (const Case& c : cases) {
        Open();
        Model();
        // Solids have two to four parameters, and those missing in the text stay 0. The same text
        // is handed to the Python peer below, so both sides work from one source and cannot drift
        // apart.
        double a[4] = {0, 0, 0, 0};
        std::sscanf(c.params, "%lf %lf %lf %lf", &a[0], &a[1], &a[2], &a[3]);
        const std::string kind = c.kind;
        if (kind == "box") ASSERT_EQ(t->box(t, a[0], a[1], a[2], int32_t(a[3]), place), 0);
        if (kind == "cone") ASSERT_EQ(t->cone(t, a[0], a[1], int32_t(a[2]), place), 0);
        if (kind == "cylinder") ASSERT_EQ(t->cylinder(t, a[0], a[1], a[2], int32_t(a[3]), place), 0);
        if (kind == "sphere") ASSERT_EQ(t->sphere(t, a[0], place), 0);
        if (kind == "torus") ASSERT_EQ(t->torus(t, a[0], a[1], place), 0);
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        // The file name is the kind followed by the last character of its parameters. That is
        // enough to keep the two cones apart as cone2 and cone3. A further case has to differ in
        // one of the two parts, or its files would replace those of an earlier one.
        const std::string name = std::string(c.kind) + c.params[std::strlen(c.params) - 1];
        const std::string zgl = dir / (name + ".zgl"), stl = dir / (name + ".stl");
        { std::ofstream(zgl, std::ios::binary) << ReadStorage(storage); }
        const std::string info = vxtest::Shell("assimp info " + zgl + " 2>&1");
        auto number = [&](const char* key) {
            const size_t p = info.find(key);
            return p == std::string::npos ? std::string("?") : std::to_string(std::atoi(info.c_str() + p + std::strlen(key)));
        };
        EXPECT_EQ(number("Vertices:") + " " + number("Faces:"), c.counts) << name << info;
        vxtest::Shell("assimp export " + zgl + " " + stl + " 2>&1");
        const std::string json = vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/solids_peer.py " + c.kind +
                                               " \"" + c.params + "\" \"1 2 3 0.6 0 0.8 0 1 0\" " + stl + " " + zgl);
        EXPECT_EQ(Field(json, "vertices") + " " + Field(json, "triangles"), c.counts) << name << json;
        for (const char* m : {"area", "volume"})
            EXPECT_NEAR(std::atof(Field(json, std::string("stl_") + m).c_str()), std::atof(Field(json, std::string("rules_") + m).c_str()),
                        1e-4) << name << " " << m << json;
        EXPECT_EQ(Field(json, "stl_min"), Field(json, "rules_min")) << name << json;
        EXPECT_EQ(Field(json, "stl_max"), Field(json, "rules_max")) << name << json;
        EXPECT_EQ(Field(json, "closed"), c.closed ? "true" : "false") << name << json;
        EXPECT_EQ(Field(json, "position"), "[1.0, 2.0, 3.0]") << name << json;
        // Clearing the pointer makes the next Open() create a fresh storage. The scene is replaced
        // as well, since the walk at close converts whatever the scene holds and would otherwise
        // write the earlier solids again.
        OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
        storage = nullptr;
        // The next solid goes into a scene of its own.
        edit->root3D = nullptr;
        EEL3D_CreateObject(scene, 1, 0, 0);
        scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
        edit->root3D = scene;
    }
}

// A definition that instances itself is walked once through each outer instance: the inner
// instance, a cycle, is left out.
TEST_F(Cvt, ADefinitionInstancedInsideItselfIsWalkedOnce) {
    Open();
    E3D_Object* model = Model();
    E3D_Object* def = Definition();
    const double p[3] = {1, 2, 3};
    ASSERT_EQ(t->point(t, p, 2.0), 0);
    // At this point the definition is still the current parent, so the instance lands inside the
    // very definition it refers to. Following it without a check would never end.
    ASSERT_EQ(t->instance(t, def, 0, nullptr), 0);
    t->setGroup(t, model);
    ASSERT_EQ(t->instance(t, def, 0, nullptr), 0);
    ASSERT_EQ(t->instance(t, def, 0, nullptr), 0);
    // The two outer instances each bring the definition's point once. A count of 2 shows both that
    // the cycle was cut and that cutting it in the first instance did not block the second.
    EXPECT_EQ(Count(Close(), "<POINTSIZE>"), 2u);
}

// Instances multiply their definitions: a walk converts at most 1,048,576 elements brought by
// instances, logs the cut once and goes on with what is not instanced.
TEST_F(Cvt, InstancesBringAtMostTheirElementCapAWalk) {
    Open();
    E3D_Object* model = Model();
    E3D_Object* def = Definition();
    // 1,023 strips too short to write and one point: 1,024 elements an instance.
    const double two[6] = {0, 0, 0, 1, 0, 0};
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(t->stripVN(t, two, 2, nullptr), 0);
    const double p[3] = {1, 2, 3};
    ASSERT_EQ(t->point(t, p, 2.0), 0);
    t->setGroup(t, model);
    // The cap of 1,048,576 divided by 1,024 elements gives exactly 1,024 instances, so two of the
    // 1,026 exceed it. The short strips count towards the cap although they write nothing, which
    // keeps the document small while the walk does the full work.
    for (int i = 0; i < 1026; ++i) ASSERT_EQ(t->instance(t, def, 0, nullptr), 0);
    // This point is made last, so the walk reaches it after the cap has been hit. It has to be
    // written all the same, because it belongs to the model directly.
    ASSERT_EQ(t->point(t, p, 3.0), 0);
    // The log count is taken before close, which is where the walk runs. Two instances are cut
    // off, yet the difference must be 1, so the message is not repeated for each.
    const int32_t logged = vx::msg::LogCount();
    const std::string text = Close();
    EXPECT_EQ(vx::msg::LogCount() - logged, 1);
    // 1,024 whole instances, then only the model's own point.
    EXPECT_EQ(Count(text, "<POINTSIZE>"), 1025u);
    EXPECT_TRUE(cvtfuzz::WellFormed(text));
}

TEST_F(Cvt, PointsLinesAndPolylinesWriteTheirSegmentsAndClampedSizes) {
    Open();
    E3D_Object* model = Model();
    const double a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    const double square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 3, 0, 0};
    // A size of 250 and a width of -2 are both out of range, and both are written as 1.000000
    // instead of being brought to the nearest limit. The slot accepts them, and the correction
    // comes with the conversion at close.
    ASSERT_EQ(t->point(t, a, 250.0), 0);
    ASSERT_EQ(t->line(t, a, b, -2.0), 0);
    ASSERT_EQ(t->polyline(t, square, 4, 1), 0);
    EXPECT_EQ(t->polyline(t, square, 0, 1), -1);
    EXPECT_EQ(t->line(t, a, nullptr, 1.0), -1);
    ASSERT_EQ(t->beginMesh(t), 0);
    EXPECT_EQ(t->point(t, a, 1.0), -1) << "not in a session";
    EXPECT_EQ(t->endMesh(t, 0), 0);
    const std::string text = Close();
    EXPECT_EQ(Count(text, "<POINTSIZE>1.000000</POINTSIZE>"), 1u);
    EXPECT_EQ(Count(text, "<LINEWIDTH>1.000000</LINEWIDTH>"), 2u);
    // The model may still be read after close, since it belongs to the scene and not to the table.
    // The corrected size is also found in the element's block, so a conversion can change the
    // scene it reads.
    E3D_Object* o = model->u.object.children.first;
    EXPECT_EQ(static_cast<E3D_PointBlock*>(o->u.prim.data)->size, 1.0f) << "written back";
    EXPECT_EQ(static_cast<E3D_LineBlock*>(o->next->u.prim.data)->width, 1.0f);
    std::vector<std::pair<int, int>> segments;
    for (size_t at = text.find("<L><MATREF>"); at != std::string::npos; at = text.find("<L><MATREF>", at + 1)) {
        // Both tags in front of the number have eleven characters together. The first pair comes
        // from the single line; the other four are the closed polyline, whose last segment leads
        // from point 3 back to point 0 without writing that point again.
        const size_t p1 = text.find("<LV1><PREF>", at) + 11, p2 = text.find("<LV2><PREF>", at) + 11;
        segments.emplace_back(std::atoi(text.c_str() + p1), std::atoi(text.c_str() + p2));
    }
    const std::vector<std::pair<int, int>> want = {{0, 1}, {0, 1}, {1, 2}, {2, 3}, {3, 0}};
    EXPECT_EQ(segments, want);
    EXPECT_EQ(Count(text, "<P ID=\"3\">3.0000,0.0000,0.0000</P>"), 1u);
    EXPECT_EQ(Count(text, "<PT><MATREF>"), 1u);
    // Python reads the closed polyline as four points and four segments, the last (3, 0).
    vxtest::TempFolder dir("cvt-lines");
    { std::ofstream(dir / "l.zgl", std::ios::binary) << ReadStorage(storage); }
    const std::string objects =
        vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/frames_peer.py objects " + dir / "l.zgl");
    EXPECT_NE(objects.find("{\"count\": 4, \"first\": [0.0, 0.0, 0.0], \"last\": [3.0, 0.0, 0.0], \"segments\": 4, "
                           "\"last_segment\": [3, 0]}"),
              std::string::npos) << objects;
}


// Each solid under a turned and moved placement: its vertex and triangle counts, every edge of
// the closed ones shared by exactly two of its triangles, and the box's corners in place.
TEST_F(Cvt, SolidsHaveTheirCountsAndClosedSurfaces) {
    Open();
    Model();
    // Origin (1, 2, 3), axis along x, reference along y: local x → y, y → z, z → x.
    const double place[9] = {1, 2, 3, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(t->box(t, 2, 4, 6, 0, place), 0);
    ASSERT_EQ(t->cone(t, 1, 45, 2, place), 0);
    ASSERT_EQ(t->cone(t, 1, 45, 3, place), 0);
    ASSERT_EQ(t->cylinder(t, 1, 2, 3, 7, place), 0);
    ASSERT_EQ(t->sphere(t, 2, place), 0);
    ASSERT_EQ(t->torus(t, 3, 1, place), 0);
    // These two are accepted by their slots and give elements, but the walk writes nothing for
    // them. That is why six meshes are expected for eight solids. A missing placement is different
    // and is refused at once.
    ASSERT_EQ(t->cone(t, 1, 45, 0, place), 0);   // neither part: nothing written
    ASSERT_EQ(t->box(t, 0, 1, 1, 0, place), 0);   // too thin: nothing written
    EXPECT_EQ(t->sphere(t, 1, nullptr), -1);
    const std::string text = Close();
    std::vector<std::string> meshes;
    for (size_t at = text.find("<MESH ID="); at != std::string::npos;) {
        const size_t end = text.find("</OBJECT>", at);
        // Each piece runs up to and including the nine characters of the closing object tag, past
        // the end of the mesh. The transform lies between the two, and the position is read from
        // it.
        meshes.push_back(text.substr(at, end - at + 9));
        at = text.find("<MESH ID=", end);
    }
    struct Want {
        size_t vertices, faces;
        bool closed;
    };
    // The closed counts can be checked with Euler's formula, as a triangle mesh with every edge
    // shared by two faces has 3F / 2 edges. The sphere gives 266 - 792 + 528 = 2, and the torus,
    // with its hole, 1,296 - 3,888 + 2,592 = 0.
    const Want want[] = {{8, 12, true}, {24, 22, false}, {25, 46, true}, {48, 92, true}, {266, 528, true}, {1296, 2592, true}};
    ASSERT_EQ(meshes.size(), std::size(want));
    for (size_t i = 0; i < meshes.size(); ++i) {
        const Written w = Read(meshes[i]);
        EXPECT_EQ(w.points.size(), want[i].vertices) << i;
        EXPECT_EQ(w.faces.size(), want[i].faces) << i;
        std::map<std::pair<int, int>, int> edges;
        // The two ends are put in ascending order so that an edge counts as the same one from both
        // of its faces. A closed surface gives 2 everywhere; 1 would be a gap, and 3 or more a
        // place where faces overlap.
        for (const auto& f : w.faces)
            for (int k = 0; k < 3; ++k) ++edges[std::minmax(f[k], f[(k + 1) % 3])];
        if (want[i].closed)
            for (const auto& [e, n] : edges) EXPECT_EQ(n, 2) << i << ": " << e.first << "-" << e.second;
        ASSERT_EQ(w.positions.size(), 1u);
        EXPECT_EQ(w.positions[0], (std::array<double, 3>{1, 2, 3}));
    }
    // The box's image: x in [-3, 3], y in [-1, 1], z in [-2, 2] about the origin.
    const Written box = Read(meshes[0]);
    std::array<double, 3> lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const auto& p : box.points)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    // The box measures 2, 4 and 6 along its local axes, half of each to either side. The placement
    // sends local x to y, local y to z and local z to x, which gives 3, 1 and 2. The points are
    // relative, because the origin stands in the position.
    EXPECT_EQ(lo, (std::array<double, 3>{-3, -1, -2}));
    EXPECT_EQ(hi, (std::array<double, 3>{3, 1, 2}));
}


TEST_F(Cvt, ArcsStepFiveDegreesAndEndAtTheirEndAngle) {
    Open();
    Model();
    const double flat[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    const double moved[9] = {1, 2, 3, 0, 0, 1, 0, 1, 0};   // turned 90 degrees about z
    const double deg7 = 7 * 0.01745329251888889;
    // Equal start and end angles mean a full turn, not an empty arc. The circle has 72 points and
    // 71 segments, and its last point is set to the end angle, so it coincides with the first. The
    // arc of 7 degrees is left with two points, its start and its end.
    ASSERT_EQ(t->circle(t, 1, 0, 0, flat), 0);
    ASSERT_EQ(t->circle(t, 1, 0, deg7, flat), 0);
    ASSERT_EQ(t->ellipse(t, 3, 2, 0, 0, moved), 0);
    ASSERT_EQ(t->circle(t, 1, 0, 1e30, flat), 0);   // many turns: one turn
    ASSERT_EQ(t->circle(t, 1, 0, -1e30, flat), 0);  // many turns back: one turn
    ASSERT_EQ(t->circle(t, 1, 0, NAN, flat), 0);    // not written
    ASSERT_EQ(t->circle(t, 0, 0, 1, flat), 0);      // not written
    const std::string text = Close();
    std::vector<Written> arcs;
    for (size_t at = text.find("<MESH ID="); at != std::string::npos; at = text.find("<MESH ID=", at + 1))
        arcs.push_back(Read(text.substr(at, text.find("</MESH>", at) - at)));
    // Seven curves were accepted by their slots, and five are written. The one with an angle that
    // is not a number and the one with radius 0 are dropped by the walk.
    ASSERT_EQ(arcs.size(), 5u);
    EXPECT_EQ(arcs[0].points.size(), 72u);
    EXPECT_NEAR(arcs[0].points.back()[0], std::cos(6.2831853068), 1e-4);
    EXPECT_NEAR(arcs[0].points.back()[1], std::sin(6.2831853068), 1e-4);
    EXPECT_EQ(Count(text, "<LV1><PREF>70</PREF></LV1><LV2><PREF>71</PREF>"), 4u);   // the three circles and the ellipse
    ASSERT_EQ(arcs[1].points.size(), 2u);
    EXPECT_NEAR(arcs[1].points[1][0], std::cos(deg7), 1e-4);
    EXPECT_NEAR(arcs[1].points[1][1], std::sin(deg7), 1e-4);
    // The ellipse in its placement's frame: local x along world y, local y along -x.
    ASSERT_EQ(arcs[2].points.size(), 72u);
    for (const auto& p : arcs[2].points) {
        // World coordinates are brought back into the ellipse's frame: subtract the origin (1, 2),
        // then undo the quarter turn. Local x is world y - 2, and local y is -(world x - 1). The
        // equation then uses the half axes 3 and 2.
        const double x = p[1] - 2, y = -(p[0] - 1);
        EXPECT_NEAR(x * x / 9 + y * y / 4, 1.0, 1e-4);
        EXPECT_NEAR(p[2], 3.0, 1e-9);
    }
    EXPECT_EQ(arcs[3].points.size(), 72u);
    EXPECT_EQ(arcs[4].points.size(), 72u);
    // Python reads the same: counts, the circle's last point, the 7-degree arc's two points, the
    // ellipse on its equation in its placement's frame.
    vxtest::TempFolder dir("cvt-arcs");
    const std::string zgl = dir / "a.zgl";
    { std::ofstream(zgl, std::ios::binary) << ReadStorage(storage); }
    const std::string script = "/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/frames_peer.py ";
    const std::string objects = vxtest::Shell(script + "objects " + zgl);
    EXPECT_NE(objects.find("{\"count\": 72, \"first\": [1.0, 0.0, 0.0], \"last\": [1.0, -0.0, 0.0], \"segments\": 71"),
              std::string::npos) << objects;
    EXPECT_NE(objects.find("{\"count\": 2, \"first\": [1.0, 0.0, 0.0], \"last\": [0.9925, 0.1219, 0.0], \"segments\": 1"),
              std::string::npos) << objects;
    const std::string ellipse = vxtest::Shell(script + "ellipse " + zgl + " 2 3 2 \"1 2 3 0 0 1 0 1 0\"");
    const size_t at = ellipse.find("\"equation\": ");
    ASSERT_NE(at, std::string::npos) << ellipse;
    // The number starts twelve characters on, behind the key with its quotes, colon and blank. The
    // tolerance allows for coordinates that the document holds with four decimals.
    EXPECT_LT(std::atof(ellipse.c_str() + at + 12), 1e-4) << ellipse;
    EXPECT_NE(ellipse.find("\"plane\": 0.0, \"count\": 72"), std::string::npos) << ellipse;
}

// ---- NURBS ----
TEST(CvtNurbs, SampleCountsIntervalsAndTheBasis) {
    // The count is the number of steps plus one, so 1.5 in steps of 0.5 gives 4. A step longer
    // than the whole range still gives both ends, 2, and a step of 0 gives 0 instead of a division
    // by zero.
    EXPECT_EQ(nurbs_SampleCount(1.5, 0, 0.5), 4);
    EXPECT_EQ(nurbs_SampleCount(1.0, 0, 0.25), 5);
    EXPECT_EQ(nurbs_SampleCount(1.0, 0, 2.0), 2);
    EXPECT_EQ(nurbs_SampleCount(1.0, 0, 0), 0);
    const double first[5] = {0, 0.25, 0.5, 0.75, 1};
    // The question is which interval contains the whole stretch. From 0.25 to 0.5 fits interval 1
    // exactly, borders included. From 0.7 to 0.8 crosses the knot at 0.75 and has no answer, and
    // neither has a stretch that reaches past the last value.
    EXPECT_EQ(nurbs_FindInterval(first, 5, 0.25, 0.5), 1);
    EXPECT_EQ(nurbs_FindInterval(first, 5, 0.1, 0.2), 0);
    EXPECT_EQ(nurbs_FindInterval(first, 5, 0.8, 1.0), 3);
    EXPECT_EQ(nurbs_FindInterval(first, 5, 0.7, 0.8), -1);
    EXPECT_EQ(nurbs_FindInterval(first, 5, 1.0, 1.2), -1);
    // Between knots the quadratic basis sums to 1; at a simple inner knot, where both degree-0
    // intervals count, to 2 (the rational division takes it out).
    const double t[7] = {0, 0, 0, 0.5, 1, 1, 1};
    auto sum = [&](double u) {
        double s = 0;
        for (int i = 0; i < 4; ++i) s += nurbs_Basis(t, i, 2, u);
        return s;
    };
    EXPECT_NEAR(sum(0.3), 1.0, 1e-15);
    EXPECT_NEAR(sum(0.9), 1.0, 1e-15);
    EXPECT_NEAR(sum(0.5), 2.0, 1e-15);
    // On the first span the first basis function is (1 - 2u) squared, whose slope at 0 is -4. The
    // tripled knot at 0 brings divisions of zero by zero into the recursion, and these have to
    // count as 0 for the result to be finite.
    EXPECT_NEAR(nurbs_BasisDerivative(t, 0, 2, 0.0), -4.0, 1e-12);
}

// A step laying more than 1,000,000 samples in a direction is refused before any sample is
// taken: a curve and a surface of 1,000,001 control points a direction, whose first step
// (the span over the point count) already lays that many.
TEST_F(Cvt, AStepNeedingOverAMillionSamplesIsRefused) {
    Open();
    E3D_Object* model = Model();
    const int32_t n = 1000001, order = 3;
    std::vector<double> knots(size_t(n + order)), net(4 * size_t(n));
    // This makes a clamped knot vector for order 3: 0, 0, 0, 1, 2 and so on, ending with n - 2
    // three times. The slots accept it, as it is finite and does not decrease. The refusal must
    // therefore come from counting the samples.
    for (size_t i = 0; i < knots.size(); ++i) knots[i] = double(std::clamp<int64_t>(int64_t(i) - 2, 0, n - 2));
    // The points zigzag between y = 0 and y = 1, so the curve is nowhere straight. The fourth
    // number of each is the weight, set to 1, and z stays 0.
    for (size_t i = 0; i < size_t(n); ++i) net[4 * i] = double(i), net[4 * i + 1] = double(i % 2), net[4 * i + 3] = 1;
    ASSERT_EQ(t->nurbsCurve(t, n + order, knots.data(), net.data(), 4, order, 0), 0);
    std::vector<double> u, v;
    EXPECT_EQ(c3d_NurbsCurveSamples(static_cast<const E3D_NurbsCurveBlock*>(model->u.object.children.last->u.prim.data), &u), -1);
    EXPECT_EQ(c3d_ConvertGeometry(t, model->u.object.children.last), -1);
    const double line[3] = {0, 0, 1};   // v: one point of order 2
    // The number of points in a direction is the knot count less the order, here 3 - 2 = 1 for v.
    // With a single point in that direction the same net serves for the surface, and both strides
    // are 4.
    ASSERT_EQ(t->nurbsSurface(t, n + order, 3, knots.data(), line, net.data(), 4, 4, order, 2, 0), 0);
    EXPECT_EQ(c3d_NurbsSurfaceSamples(static_cast<const E3D_NurbsSurfaceBlock*>(model->u.object.children.last->u.prim.data),
                                      &u, &v), -1);
    EXPECT_EQ(c3d_ConvertGeometry(t, model->u.object.children.last), -1);
    EXPECT_EQ(Count(Close(), "<MESH ID="), 0u);
}

// The curves and surfaces of the slots, their samples and their points against scipy's
// BSpline on the same homogeneous control points.
TEST_F(Cvt, NurbsCurvesAndSurfacesFollowScipy) {
    Open();
    E3D_Object* model = Model();
    const double line5[20] = {0, 0, 0, 1, 1, 2, 0, 1, 2, 0, 0, 1, 3, 1, 0, 1, 4, 0, 0, 1};
    // Seven knots of order 2 leave 5 control points, and each has four numbers. Points are
    // homogeneous: x, y and z are already multiplied by the weight. The quarter circle shows it,
    // where the middle point (1, 1) with weight w is stored as (w, w, 0, w).
    const double k2[7] = {0, 0, 1, 2, 3, 4, 4};
    ASSERT_EQ(t->nurbsCurve(t, 7, k2, line5, 4, 2, 0), 0);
    const double k3[7] = {0, 0, 0, 0.5, 1, 1, 1};
    const double gentle[16] = {0, 0, 0, 1, 1, 0.1, 0, 1, 2, 0.1, 0, 1, 3, 0, 0, 1};
    ASSERT_EQ(t->nurbsCurve(t, 7, k3, gentle, 4, 3, 0), 0);
    const double w = std::sqrt(0.5);
    const double quarter[12] = {1, 0, 0, 1, w, w, 0, w, 0, 1, 0, 1};
    const double kq[6] = {0, 0, 0, 1, 1, 1};
    ASSERT_EQ(t->nurbsCurve(t, 6, kq, quarter, 4, 3, 0), 0);
    // A bicubic patch of 4 x 4 points, u stride 16 and v stride 4; a bilinear one.
    std::vector<double> bicubic;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) bicubic.insert(bicubic.end(), {double(i), double(j), (i - 1.5) * (j - 1.5) / 2 + (i == 1 ? 1 : 0), 1});
    const double k4[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    ASSERT_EQ(t->nurbsSurface(t, 8, 8, k4, k4, bicubic.data(), 16, 4, 4, 4, 0), 0);
    const double bilinear[16] = {0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1};
    const double kl[4] = {0, 0, 1, 1};
    ASSERT_EQ(t->nurbsSurface(t, 4, 4, kl, kl, bilinear, 8, 4, 2, 2, 0), 0);
    // Refused at the callback: no order, knots not above the order, decreasing or infinite
    // knots, and strides other than those of packed points (a curve's 4, a surface's net in
    // either order).
    const double down[7] = {0, 0, 1, 0.5, 1, 1, 1}, inf[7] = {0, 0, 0, INFINITY, 1, 1, 1};
    // Each call breaks one rule while the other arguments stay valid, so a refusal can be traced
    // to its reason. None of them may leave an element, which the count of six further down
    // confirms.
    EXPECT_EQ(t->nurbsCurve(t, 7, k3, gentle, 4, 0, 0), -1);
    EXPECT_EQ(t->nurbsCurve(t, 3, k3, gentle, 4, 3, 0), -1);
    EXPECT_EQ(t->nurbsCurve(t, 2, k3, gentle, 4, 3, 0), -1);
    EXPECT_EQ(t->nurbsCurve(t, 7, down, gentle, 4, 3, 0), -1);
    EXPECT_EQ(t->nurbsCurve(t, 7, inf, gentle, 4, 3, 0), -1);
    std::vector<double> seven(3 * 7 + 4, 1.0);
    for (int stride : {3, 5, 7, 8, -4}) EXPECT_EQ(t->nurbsCurve(t, 7, k3, seven.data(), stride, 3, 0), -1) << stride;
    for (auto [su, sv] : {std::pair{16, 2}, {20, 4}, {16, 8}, {4, 4}, {16, 16}, {-16, 4}})
        EXPECT_EQ(t->nurbsSurface(t, 8, 8, k4, k4, bicubic.data(), su, sv, 4, 4, 0), -1) << su << " " << sv;
    EXPECT_EQ(t->nurbsSurface(t, 8, 4, k4, k4, bicubic.data(), 16, 4, 4, 4, 0), -1);
    // The net given u fastest is kept v fastest.
    std::vector<double> turned(bicubic.size());
    // The same 16 points are stored with the two directions exchanged, four numbers at a time.
    // Point (i, j) moves from place 4i + j to 4j + i. The slot recognises this layout from the
    // strides 4 and 16 and puts it back in order, so the converter needs to know just one layout.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) std::copy_n(&bicubic[4 * (4 * i + j)], 4, &turned[4 * (4 * j + i)]);
    ASSERT_EQ(t->nurbsSurface(t, 8, 8, k4, k4, turned.data(), 4, 16, 4, 4, 0), 0);
    const auto* copied = static_cast<const E3D_NurbsSurfaceBlock*>(model->u.object.children.last->u.prim.data);
    EXPECT_EQ(copied->uStride, 16);
    EXPECT_EQ(copied->vStride, 4);
    EXPECT_EQ(std::vector<double>(copied->control, copied->control + 64), bicubic);
    EXPECT_EQ(Kinds(model).size(), 6u);
    EXPECT_EQ(Kinds(model)[0], (std::pair<int32_t, std::string>{40, "NURBS Curve"}));
    EXPECT_EQ(Kinds(model)[3], (std::pair<int32_t, std::string>{41, "NURBS Surface"}));

    // The samples: the order-2 curve's ends; the quadratic's five with the end intervals in
    // thirds.
    std::vector<const void*> records;
    // The blocks are remembered now and read again after Close(). This works because the elements
    // belong to the scene, which outlives the table.
    for (E3D_Object* o = model->u.object.children.first; o; o = o->next) records.push_back(o->u.prim.data);
    std::vector<double> u;
    ASSERT_EQ(c3d_NurbsCurveSamples(static_cast<const E3D_NurbsCurveBlock*>(records[0]), &u), 0);
    EXPECT_EQ(u, (std::vector<double>{0, 4}));
    ASSERT_EQ(c3d_NurbsCurveSamples(static_cast<const E3D_NurbsCurveBlock*>(records[1]), &u), 0);
    // Five even samples would be 0, 0.25, 0.5, 0.75 and 1. The first and the last interval are
    // each divided into three, which adds two samples at either end and gives nine.
    const std::vector<double> want = {0, 1.0 / 12, 2.0 / 12, 0.25, 0.5, 0.75, 0.75 + 1.0 / 12, 0.75 + 2.0 / 12, 1};
    ASSERT_EQ(u.size(), want.size());
    for (size_t i = 0; i < u.size(); ++i) EXPECT_NEAR(u[i], want[i], 1e-12) << i;

    const std::string text = Close();
    std::vector<Written> meshes;
    for (size_t at = text.find("<MESH ID="); at != std::string::npos; at = text.find("<MESH ID=", at + 1))
        meshes.push_back(Read(text.substr(at, text.find("</MESH>", at) - at)));
    ASSERT_EQ(meshes.size(), 6u);
    ASSERT_EQ(meshes[0].points.size(), 2u);
    EXPECT_EQ(meshes[0].points[0], (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(meshes[0].points[1], (std::array<double, 3>{4, 0, 0}));
    EXPECT_EQ(Count(text.substr(0, text.find("</MESH>")), "<L>"), 1u);
    EXPECT_EQ(meshes[4].points.size(), 4u);
    EXPECT_EQ(meshes[4].faces.size(), 2u);
    // Every point of the quarter circle at radius 1.
    for (const auto& p : meshes[2].points) EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-4);

    // scipy's points at the same parameters.
    auto list = [](const std::vector<double>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
        return s + "]";
    };
    // The points are taken from the finished document and not from the evaluator, so the
    // comparison with scipy covers the writing too. The price is that they carry four decimals.
    auto points = [&](const Written& m) {
        std::string s = "[";
        for (size_t i = 0; i < m.points.size(); ++i)
            s += std::string(i ? "," : "") + "[" + std::to_string(m.points[i][0]) + "," + std::to_string(m.points[i][1]) + "," +
                 std::to_string(m.points[i][2]) + "]";
        return s + "]";
    };
    auto control = [&](const double* c, size_t n) {
        std::string s = "[";
        for (size_t i = 0; i < n; ++i)
            s += std::string(i ? "," : "") + list(std::vector<double>(c + 4 * i, c + 4 * i + 4));
        return s + "]";
    };
    std::string json = "{\"curves\": [";
    for (size_t k = 0; k < 3; ++k) {
        const auto* c = static_cast<const E3D_NurbsCurveBlock*>(records[k]);
        // The samples are computed again for each curve, because the peer has to evaluate at
        // exactly the parameters that the document's points belong to. Points and parameters are
        // matched by position, so both lists must have the same length.
        ASSERT_EQ(c3d_NurbsCurveSamples(c, &u), 0);
        json += std::string(k ? "," : "") + "{\"knots\": " + list(std::vector<double>(c->knots, c->knots + c->knotCount)) +
                ", \"control\": " + control(c->control, c->knotCount - c->order) + ", \"order\": " + std::to_string(c->order) +
                ", \"u\": " + list(u) + ", \"points\": " + points(meshes[k]) + "}";
    }
    const auto* s = static_cast<const E3D_NurbsSurfaceBlock*>(records[3]);
    std::vector<double> us, vs;
    ASSERT_EQ(c3d_NurbsSurfaceSamples(s, &us, &vs), 0);
    // The surface is a full grid of the samples of both directions, with two triangles for each
    // cell. The turned net must give the same points in the same order, as it was brought into the
    // same layout before it was stored.
    EXPECT_EQ(meshes[3].points.size(), us.size() * vs.size());
    EXPECT_EQ(meshes[3].faces.size(), 2 * (us.size() - 1) * (vs.size() - 1));
    EXPECT_EQ(meshes[5].points, meshes[3].points);
    std::string grid = "[";
    // One step in u is 16 numbers, which is four points of four numbers, so each row of the net
    // starts 16 further on. This fits the strides that the stored block is known to have.
    for (int i = 0; i < 4; ++i) grid += std::string(i ? "," : "") + control(s->control + 16 * i, 4);
    json += "], \"surfaces\": [{\"uknots\": " + list(std::vector<double>(k4, k4 + 8)) + ", \"vknots\": " +
            list(std::vector<double>(k4, k4 + 8)) + ", \"control\": " + grid + "], \"uorder\": 4, \"vorder\": 4, \"u\": " +
            list(us) + ", \"v\": " + list(vs) + ", \"points\": " + points(meshes[3]) + "}]}";
    vxtest::TempFolder dir("cvt-nurbs");
    { std::ofstream(dir / "n.json") << json; }
    const std::string out = vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/nurbs_peer.py " + dir / "n.json");
    const size_t at = out.find("\"curves\": [");
    ASSERT_NE(at, std::string::npos) << out;
    double err[4];
    // All four errors must be read, three for the curves and one for the surface. Rounding to four
    // decimals can shift a coordinate by 0.00005, which is why the limit of 0.0001 cannot be made
    // much tighter.
    ASSERT_EQ(std::sscanf(out.c_str() + at, "\"curves\": [%lf, %lf, %lf], \"surfaces\": [%lf]", &err[0], &err[1], &err[2],
                          &err[3]), 4) << out;
    for (double e : err) EXPECT_LT(e, 1e-4) << out;
}

}  // namespace
