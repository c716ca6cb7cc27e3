// The medium 3D interface of the conversion library driven as a reader drives it: its table,
// the attribute, group and scene-state slots with their refusals, the containers, the scene's
// materials and keys, and the XGL document read back through zlib, Python and assimp.
#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cvt.h"
#include "medium.h"
#include "test_shell.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

// The 3D library's slots 9, 33 and 43 read this table's context as their own.
static_assert(offsetof(Medium3DContext, state) == offsetof(e3d::MediumContext, state));
static_assert(offsetof(Medium3DContext, mesh) == offsetof(e3d::MediumContext, mesh));
static_assert(offsetof(Medium3DContext, current) == offsetof(e3d::MediumContext, current));
static_assert(offsetof(Medium3DContext, parent) == offsetof(e3d::MediumContext, group));

int32_t InUse() {
    int32_t inUse = 0, a = 0, b = 0, c = 0, d = 0;
    RMM_GetRMMStatistics(&inUse, &a, &b, &c, &d);
    return inUse;
}

std::string Inflate(const std::string& z) {
    std::string out(1 << 20, '\0');
    z_stream s{};
    inflateInit(&s);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = uInt(z.size());
    std::string all;
    int r;
    do {
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        r = inflate(&s, Z_NO_FLUSH);
        all.append(out.data(), out.size() - s.avail_out);
    } while (r == Z_OK);
    inflateEnd(&s);
    return r == Z_STREAM_END ? all : "(bad stream)";
}

std::string ReadStorage(OBJ_Object* storage) {
    OBJ_Object* h = nullptr;
    std::string bytes;
    if (FLR_Open(storage, FLR_READ, &h) != 0 || !h) return bytes;
    char buf[65536];
    int32_t n;
    while ((n = FLR_Read(h, buf, sizeof buf)) > 0) bytes.append(buf, size_t(n));
    FLR_Close(h);
    return bytes;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

const char kHeader[] =
    "<WORLD><NAME></NAME><LIGHTING><AMBIENT>0.100,0.100,0.100</AMBIENT><DIRECTIONALLIGHT>"
    "<DIFFUSE>1.0000,1.0000,1.0000</DIFFUSE><SPECULAR>1.0000,1.0000,1.0000</SPECULAR>"
    "<DIRECTION>-0.3000,0.2500,0.6000</DIRECTION></DIRECTIONALLIGHT></LIGHTING>"
    "<BACKGROUND><BACKCOLOR>1.0000,1.0000,1.0000</BACKCOLOR></BACKGROUND>";

// A page with a layer whose edit data holds a scene; the page's property 158 the output.
class Cvt : public ::testing::Test {
protected:
    void SetUp() override {
        baseline = InUse();
        page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
        edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_NE(edit, nullptr);
        scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
        ASSERT_NE(scene, nullptr) << "VX_en3d.so in the engine folder";
        edit->root3D = scene;
    }
    void TearDown() override {
        if (t) iCVT3D_CloseMedium3DInterface(t);
        ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
        if (storage) FLR_DestroyObject(storage);
        edit->root3D = nullptr;
        EEL3D_CreateObject(scene, 1, 0, 0);
        OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    }
    void Open(bool output = true) {
        if (output && !storage) storage = FLR_CreateMemoryStorage();
        ISL_SetProperty(page, DOC_PROP_3D_DATA, output ? reinterpret_cast<VXLPARAM>(storage) : 0);
        ASSERT_EQ(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), t);
        ASSERT_NE(t, nullptr);
    }
    // Closes the interface and answers the document's text.
    std::string Close() {
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        return Inflate(ReadStorage(storage));
    }
    E3D_Object* Model() {
        E3D_Object* m = t->makeObject(t, nullptr);
        t->setGroup(t, m);
        return m;
    }
    Medium3DContext* C() { return c3d_Context(t); }
    Medium3DScene* S() { return c3d_Scene(t); }
    int32_t baseline = 0;
    OBJ_Object *page = nullptr, *layer = nullptr, *storage = nullptr;
    EEL_EDTDESC* edit = nullptr;
    E3D_Object* scene = nullptr;
    E3D_Medium* t = nullptr;
};

// ---- containers ----
MPL_Matrix3D Scaled(double k) {
    MPL_Matrix3D m;
    MPL_MTX3D_Init(&m);
    m.m[0][0] = m.m[1][1] = m.m[2][2] = k;
    m.m[0][3] = k;
    return m;
}

TEST(CvtContainers, TheStackKeepsProductsOverItsIdentityBase) {
    MatrixStack s{};
    ASSERT_EQ(c3d_MatrixStackMake(&s, 32), 0);
    MPL_Matrix3D out;
    c3d_MatrixStackPop(&s, &out);
    EXPECT_EQ(out.m[0][0], 1.0);
    EXPECT_EQ(out.m[0][3], 0.0);
    EXPECT_EQ(s.depth, 0);
    EXPECT_EQ(c3d_MatrixStackTop(&s), nullptr);
    ASSERT_EQ(c3d_MatrixStackPush(&s, Scaled(2)), 0);
    ASSERT_EQ(c3d_MatrixStackPush(&s, Scaled(3)), 0);
    c3d_MatrixStackPop(&s, &out);   // A × B
    EXPECT_EQ(out.m[0][0], 6.0);
    EXPECT_EQ(out.m[0][3], 2.0 * 3 + 2);
    EXPECT_EQ(c3d_MatrixStackTop(&s)->m[0][0], 2.0);   // A again
    c3d_MatrixStackReset(&s);
    int pushed = 0;
    while (c3d_MatrixStackPush(&s, Scaled(1)) == 0) ++pushed;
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

}  // namespace
