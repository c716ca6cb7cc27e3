// The medium 3D interface driven as a reader drives it: groups, values, geometry slots with
// good and refused arguments, meshes, lights, the CAD++ wrappers without their library, every
// failed allocation in turn, the hand-over to the 3D conversion library on a page with 3D
// output, and the library bound through the core's stubs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "e3dmem.h"
#include "e3dobj.h"
#include "medium.h"
#include "viw_fixture.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace {

// Returns the first of the five counters that RMM_GetRMMStatistics fills; the other four are
// fetched because the call wants a place for each. Tests compare two readings rather than
// expecting zero, since the page, layer and scene of the fixture hold blocks of their own.
int32_t InUse() {
    int32_t inUse = 0, a = 0, b = 0, c = 0, d = 0;
    RMM_GetRMMStatistics(&inUse, &a, &b, &c, &d);
    return inUse;
}

// Counts through the user pointer, because a lambda passed as a plain function pointer cannot
// capture n. The walk may call back with a null object, and such a call is not counted.
int32_t CountObjects(E3D_Object* scene) {
    int32_t n = 0;
    EGF3D_WalkObjects(nullptr, scene, 0x713F | 0x800, [](void*, E3D_Object* o, void* u, E3D_WalkState*) -> int32_t {
        if (o) ++*static_cast<int32_t*>(u);
        return 0;
    }, &n);
    return n;
}

// A page with a layer whose edit data holds a scene.
class Medium : public ::testing::Test {
protected:
    // The order matters: the layer goes into the page first, then gets its edit data, and only
    // then can the edit description be fetched through the layer's property. The scene is hung on
    // root3D before any test opens the interface, so the objects the interface makes land in a
    // scene the test can read.
    void SetUp() override {
        page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
        layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
        ASSERT_NE(page, nullptr);
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__), 0);
        ASSERT_NE(EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__), nullptr);
        edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
        ASSERT_NE(edit, nullptr);
        scene = e3d::Create(E3D_SCENE);
        edit->root3D = scene;
    }
    // Closing comes first because it can still build an open mesh into the scene. The scene is
    // then destroyed and root3D cleared before the page goes, so the page's destruction does not
    // meet a pointer to a destroyed scene. A test that closes t itself must set it to null, or it
    // would be closed twice here.
    void TearDown() override {
        if (t) e3d::CloseMedium(t);
        e3d::Destroy(scene);
        edit->root3D = nullptr;
        OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    }
    void Open() {
        ASSERT_EQ(e3d::OpenMedium(layer, &t, nullptr), 1);
        ASSERT_NE(t, nullptr);
    }
    // A 3D object made the current group.
    E3D_Object* ObjectGroup() {
        // Setting the group at once makes the following geometry calls append to o, whose child
        // list the tests then read.
        E3D_Object* o = t->makeObject(t, nullptr);
        t->setGroup(t, o);
        return o;
    }
    // Lists the children in the order they were appended. A primitive shows as its kind, another
    // child as its negated type, so an instance cannot be taken for a primitive whose kind has the
    // same number.
    std::vector<int32_t> Kinds(E3D_Object* group) {
        std::vector<int32_t> k;
        for (E3D_Object* c = e3d::Children(group)->first; c; c = c->next)
            k.push_back(c->type == E3D_PRIMITIVE ? c->u.prim.kind : -int32_t(c->type));
        return k;
    }
    // TearDown destroys the page and the scene explicitly; layer was inserted into the page and
    // edit belongs to the layer. t stays null until Open, which is how TearDown knows whether
    // there is an interface to close.
    OBJ_Object *page = nullptr, *layer = nullptr;
    EEL_EDTDESC* edit = nullptr;
    E3D_Object* scene = nullptr;
    E3D_Medium* t = nullptr;
};

// Three points of three doubles, counter-clockwise seen from +z, so a computed normal points along
// +z.
const double kTri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
// A placement as three triples: the origin, then two perpendicular directions, here z and x. The
// CAD slots turn it into one point and two directions.
const double kFrame[9] = {0, 0, 0, 0, 0, 1, 1, 0, 0};
// The unit square in the plane z = 0, its corners in ring order.
const double kQuad[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};

TEST_F(Medium, TableGroupsAndValues) {
    Open();
    // Reads the interface as a plain array of pointers, so that a slot can be checked by its
    // number. The static_assert keeps this valid: a member of another size, or padding, would
    // shift the slots after it.
    auto** slot = reinterpret_cast<void**>(t);
    static_assert(sizeof(E3D_Medium) == E3D_MEDIUM_SLOTS * sizeof(void*));
    for (int i : {29, 30, 32, 35, 36, 37, 38, 39, 40, 41, 55, 78, 79}) EXPECT_EQ(slot[i], nullptr) << i;
    // The complement of the list above. Slot 103 is in neither loop, so nothing is expected of it
    // here.
    for (int i = 1; i <= 116; ++i)
        if (i != 103 && !(i == 29 || i == 30 || i == 32 || (i >= 35 && i <= 41) || i == 55 || i == 78 || i == 79))
            EXPECT_NE(slot[i], nullptr) << i;
    // Slot 0 holds the context, a data pointer; the functions start at slot 1.
    EXPECT_EQ(slot[0], t->context);
    // Geometry before slot 9: no group.
    EXPECT_EQ(t->triangleFN(t, kTri, nullptr), -1);
    EXPECT_EQ(t->makePart(t, nullptr), nullptr) << "no group";
    E3D_Object* o = ObjectGroup();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(scene->u.scene.children.first, o);
    EXPECT_EQ(edit->property113, 1u);
    EXPECT_NE(t->makePart(t, nullptr), nullptr);
    EXPECT_EQ(o->u.object.partCount, 1u);
    // The group becomes current in place of the 3D object, so makePart answers null although a
    // current group exists: it wants the 3D object type, not just some group.
    E3D_Object* g = t->makeGroup(t, nullptr);
    t->setGroup(t, g);
    EXPECT_EQ(t->makePart(t, nullptr), nullptr) << "a part needs a 3D object";

    // The packed form is 0xAARRGGBB. A full alpha of 0xFF gives kind 11, and any lower one gives
    // kind 12 with the alpha as fourth component: 0x80 becomes 128 / 255, about 0.502, and 0x00
    // stays kind 12 with 0. The red 0x33 becomes 51 / 255 = 0.2 in each case. The alpha of the
    // first row is not compared.
    struct Colour {
        uint32_t packed;
        int32_t kind;
        float alpha;
    } colours[] = {{0xFF336699u, 11, 0}, {0x80336699u, 12, 128 / 255.0f}, {0x00336699u, 12, 0}};
    for (const Colour& c : colours) {
        E3D_AttrValue* v = t->colour(t, int32_t(c.packed));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->kind, c.kind);
        EXPECT_EQ(v->id, 12);
        EXPECT_FLOAT_EQ(v->value.rgba[0], 0x33 / 255.0f);
        if (c.kind == 12) EXPECT_FLOAT_EQ(v->value.rgba[3], c.alpha);
    }
    E3D_AttrValue* red = t->colour(t, int32_t(0x80FF0000u));
    EXPECT_EQ(t->setCurrent(t, red), nullptr);
    double rgba[4];
    // Answers the very value set before and also unpacks it into four doubles. Alpha needs a
    // tolerance because 128 / 255 has no exact binary form, while the red of 1.0 has one.
    EXPECT_EQ(t->currentColour(t, rgba), red);
    EXPECT_DOUBLE_EQ(rgba[0], 1.0);
    EXPECT_NEAR(rgba[3], 128 / 255.0, 1e-6);
    E3D_AttrValue* a = t->objectColour(t, 0x12345678);
    E3D_AttrValue* b = t->rotation(t, 1, 2);
    // Current values are filed by their id, so the object colour at 11 and the rotation at 10 do
    // not displace the red colour at 12. Passing null afterwards empties index 12.
    t->setCurrent(t, a), t->setCurrent(t, b);
    EXPECT_EQ(e3d::Ctx(t)->current[11], a);
    EXPECT_EQ(e3d::Ctx(t)->current[10], b);
    EXPECT_EQ(t->setCurrent(t, nullptr), nullptr);
    EXPECT_EQ(e3d::Ctx(t)->current[12], nullptr);
    // The two slots pack their halves in opposite order: the font style puts its first argument in
    // the high 16 bits, the alignment its second. The same arguments 1 and 2 give 0x10002 and
    // 0x20001.
    EXPECT_EQ(t->fontStyle(t, 1, 2)->value.word, 0x10002u);
    EXPECT_EQ(t->alignment(t, 1, 2)->value.word, 0x20001u);
}

TEST_F(Medium, GeometrySlotsAndTheirRefusals) {
    Open();
    E3D_Object* o = ObjectGroup();
    // With a diffuse value current, a primitive made from here on carries one attribute, which the
    // polygon check below counts.
    t->setCurrent(t, t->diffuse(t, int32_t(0xFF00FF00u)));
    const double A[3] = {0, 0, 0}, B[3] = {1, 0, 0}, C[3] = {1, 1, 0};
    const double poly[15] = {A[0], A[1], A[2], A[0], A[1], A[2], B[0], B[1], B[2], C[0], C[1], C[2], A[0], A[1], A[2]};
    EXPECT_EQ(t->polygon(t, poly, nullptr, 5, nullptr, 7), 0);
    auto* pb = static_cast<E3D_PolygonBlock*>(o->u.object.children.last->u.prim.data);
    EXPECT_EQ(pb->count, 3u) << "A, A, B, C, A keeps A, B, C";
    // No normal was passed, so it was computed from the points: (1,0,0) x (1,1,0) = (0,0,1).
    EXPECT_EQ(pb->faceNormal.z, 1.0);
    EXPECT_EQ(o->u.object.children.last->u.prim.attrs.count, 1u) << "the material group";
    // Dropping the repeated second point and the closing copy of the first leaves two distinct
    // points, fewer than the three a polygon needs.
    const double collapsed[12] = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0};
    // Three points on one line span no plane, so no normal can be computed from them. The same
    // triangle is accepted once the caller supplies a normal.
    const double line[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    const double flat[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // The fourth corner lies off the plane of the first three: their normal is (-1,1,1), and its
    // product with (0,1,1) is 2, not 0. Such a quad is answered with two triangles of kind 5 in
    // place of one quad of kind 23.
    const double folded[12] = {0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A curve has knots minus order control points: 6 knots at order 3 give 3 points. With 3 knots
    // the count would be 0, which is refused. The bad array falls from 1 to 0.5.
    const double knots[6] = {0, 0, 0, 1, 1, 1}, badKnots[6] = {0, 0, 1, 0.5, 1, 1};
    // Each control point takes four doubles, the last of them its weight, so 12 values make the 3
    // points.
    double ctrl[12] = {0, 0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1};
    double zeroWeight[12] = {0, 0, 0, 1, 1, 0, 0, 0, 2, 0, 0, 1};
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t answer;
        std::vector<int32_t> added;   // kinds appended
    } cases[] = {
        {"collapsed polygon", [&] { return t->polygon(t, collapsed, nullptr, 4, nullptr, 0); }, -1, {}},
        {"polygon below 3 points", [&] { return t->polygon(t, flat, nullptr, 2, nullptr, 0); }, -1, {}},
        {"collinear triangle without normal", [&] { return t->triangleFN(t, line, nullptr); }, -1, {}},
        {"collinear triangle with normal", [&] { return t->triangleFN(t, line, A); }, 0, {5}},
        {"flat quad", [&] { return t->quadFN(t, flat, nullptr, 0); }, 0, {23}},
        {"folded quad", [&] { return t->quadFN(t, folded, nullptr, 0); }, 0, {5, 5}},
        {"quad strip of two points", [&] { return t->quadStripFN(t, flat, 2, nullptr); }, 0, {26}},
        {"strip without points", [&] { return t->stripFN(t, nullptr, 3, nullptr); }, -1, {}},
        {"strip of zero points", [&] { return t->stripVN(t, flat, 0, nullptr); }, -1, {}},
        {"fan with normals", [&] { return t->fanFN(t, flat, 4, flat); }, 0, {10}},
        {"point", [&] { return t->point(t, A, 2.0); }, 0, {0}},
        {"sphere without frame", [&] { return t->sphere(t, 1.0, nullptr); }, -1, {}},
        {"torus", [&] { return t->torus(t, 2.0, 1.0, kFrame); }, 0, {35}},
        {"text", [&] { return t->text(t, "Hello", 0, kFrame); }, 0, {33}},
        {"text without string", [&] { return t->text(t, nullptr, 0, kFrame); }, -1, {}},
        {"nurbs curve", [&] { return t->nurbsCurve(t, 6, knots, ctrl, 4, 3, 0); }, 0, {40}},
        {"nurbs order 1", [&] { return t->nurbsCurve(t, 6, knots, ctrl, 4, 1, 0); }, -1, {}},
        {"nurbs decreasing knots", [&] { return t->nurbsCurve(t, 6, badKnots, ctrl, 4, 3, 0); }, -1, {}},
        {"nurbs zero weight", [&] { return t->nurbsCurve(t, 6, knots, zeroWeight, 4, 3, 0); }, -1, {}},
        {"nurbs knots = order", [&] { return t->nurbsCurve(t, 3, knots, ctrl, 4, 3, 0); }, -1, {}},
        {"nurbs NaN knot", [&] {
             // Comparisons with NaN are false, so a test for a knot below its predecessor would
             // let this one through; the refusal has to come from a check that also catches
             // unordered values.
             double k[6] = {0, 0, 0, nan, 1, 1};
             return t->nurbsCurve(t, 6, k, ctrl, 4, 3, 0);
         }, -1, {}},
        {"nurbs surface", [&] { return t->nurbsSurface(t, 4, 3, knots + 1, knots + 2, ctrl, 4, 4, 2, 2, 0); }, 0, {41}},
        {"triangle mesh index past the vertices", [&] {
             // With 3 vertices the valid indexes are 0 to 2, so 3 is the first one past the end.
             const uint32_t tri[3] = {0, 1, 3};
             const uint32_t* vt[1] = {tri};
             return t->triangleMesh(t, 3, kTri, 3, kTri, 1, vt, vt);
         }, -1, {}},
    };
    // The cases share one object and run in sequence, so only the kinds appended after the earlier
    // ones are compared. A refused call must add nothing at all, and a call that splits its shape
    // must show each piece.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int32_t> before = Kinds(o);
        EXPECT_EQ(c.call(), c.answer);
        std::vector<int32_t> after = Kinds(o);
        ASSERT_GE(after.size(), before.size());
        EXPECT_EQ(std::vector<int32_t>(after.begin() + long(before.size()), after.end()), c.added);
    }
    // The last accepted case was the NURBS surface. Finding it still at the end shows that the
    // refused triangle mesh after it left nothing behind.
    auto* body = o->u.object.children.last;
    EXPECT_EQ(body->u.prim.kind, 41);
    E3D_BodyTriangle tri{};
    E3D_FaceGroup fg{};
    fg.triangleCount = 1;
    fg.triangles = &tri;
    E3D_BodyRecord rec{1, &fg};
    // The record carries no name; the slot itself names the primitive "Body".
    EXPECT_EQ(t->body(t, &rec), 0);
    EXPECT_STREQ(o->u.object.children.last->u.prim.name, "Body");
}

// A scene-graph shape's record with the three vertices and one triangle of an indexed mesh.
struct Shape {
    // The members point at one another, so a Shape must be used where it was built: a copy would
    // still point into the arrays of its source. Tests change single fields to turn a valid record
    // into a refused one.
    E3D_Point v[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    E3D_Point* vp[3] = {&v[0], &v[1], &v[2]};
    // The vertex indexes are 0, 1 and 2; E3D_NO_INDEX marks each optional index as absent. Zero
    // would not do, because 0 is a real index.
    E3D_IdxTriangle tri{0, E3D_NO_INDEX, 1, E3D_NO_INDEX, 2, E3D_NO_INDEX, E3D_NO_INDEX};
    E3D_IdxTriangle* tp[1] = {&tri};
    E3D_IndexedMeshBlock mesh{};
    uint32_t line[3] = {0, 1, 2};
    E3D_LineRec rec{3, line, E3D_NO_INDEX, E3D_NO_INDEX, {0, 0}};
    E3D_LineRec* rp[1] = {&rec};
    E3D_LineSetBlock lines{};
    // Sets the counts together with their arrays. The blocks were zeroed first, so what is not
    // named here, such as the mesh's own lines and points, counts as empty.
    Shape() {
        mesh.triangleCount = 1, mesh.triangles = tp, mesh.vertexCount = 3, mesh.vertices = vp;
        lines.lineCount = 1, lines.lines = rp, lines.vertexCount = 3, lines.vertices = vp;
    }
};

TEST_F(Medium, SceneGraphShapesCopyAndCheckTheirIndexes) {
    Open();
    E3D_Object* o = ObjectGroup();
    Shape s;
    EXPECT_EQ(t->indexedMesh(t, &s.mesh), 0);
    auto* m = static_cast<E3D_IndexedMeshBlock*>(o->u.object.children.last->u.prim.data);
    EXPECT_EQ(m->lines, nullptr) << "0 lines: no array";
    EXPECT_EQ(m->points, nullptr);
    // The pointer differs while the coordinates agree, so the vertices were copied deeply. The
    // tests below rely on this when they alter s after a call has succeeded.
    EXPECT_NE(m->vertices[1], s.vp[1]) << "a copy";
    EXPECT_EQ(m->vertices[1]->x, 1.0);
    EXPECT_EQ(t->lineSet(t, &s.lines), 0);
    auto* l = static_cast<E3D_LineSetBlock*>(o->u.object.children.last->u.prim.data);
    EXPECT_NE(l->lines[0]->indexes, s.line);
    EXPECT_EQ(l->lines[0]->indexes[2], 2u);
    const size_t before = Kinds(o).size();
    // Three vertices allow indexes 0 to 2.
    s.tri.v2 = 3;
    EXPECT_EQ(t->indexedMesh(t, &s.mesh), -1) << "an index past the vertices";
    // v2 goes back to a valid index first, so that the material index alone can cause the refusal.
    s.tri.v2 = 2, s.tri.material = 0;
    EXPECT_EQ(t->indexedMesh(t, &s.mesh), -1) << "a material index without materials";
    s.line[1] = 7;
    EXPECT_EQ(t->lineSet(t, &s.lines), -1);
    E3D_ElevGridBlock grid{};
    grid.vertexCount = 3, grid.vertices = s.vp, grid.columns = 2, grid.rows = 2;
    EXPECT_EQ(t->elevGrid(t, &grid), -1) << "a 2 x 2 grid of 3 vertices";
    // A 2 x 1 grid uses 2 of the 3 vertices: a surplus is accepted, while the 2 x 2 grid above
    // lacked one and was refused.
    grid.rows = 1;
    EXPECT_EQ(t->elevGrid(t, &grid), 0);
    E3D_ExtrusionBlock ex{};
    ex.vertexCount = 3, ex.vertices = s.vp, ex.columns = 3, ex.rows = 1;
    EXPECT_EQ(t->extrusion(t, &ex), 0);
    E3D_PointSetBlock ps{};
    ps.pointCount = 3, ps.points = s.vp;
    EXPECT_EQ(t->pointSet(t, &ps), 0);
    ps.points = nullptr;
    EXPECT_EQ(t->pointSet(t, &ps), -1);
    // The three are the grid, the extrusion and the point set. The five refused calls since the
    // count was taken added no primitive.
    EXPECT_EQ(Kinds(o).size(), before + 3);

    // Two Face Set calls, the second with the first primitive: one primitive, two blocks; the
    // second block without vertices indexes the first one's.
    uint32_t idx[3] = {0, 1, 2};
    E3D_Face face{1, 3, idx, 0, nullptr, E3D_NO_INDEX, E3D_NO_INDEX, 0, 1.0};
    E3D_Face* fp[1] = {&face};
    E3D_FaceBlock first{};
    first.faceCount = 1, first.faces = fp, first.vertexCount = 3, first.vertices = s.vp;
    E3D_Object* fs = t->faceSet(t, &first, nullptr);
    ASSERT_NE(fs, nullptr);
    E3D_FaceBlock second{};
    // Uses the same face as the first block but leaves the vertex count at 0, so its indexes have
    // to be checked against the vertices earlier in the chain.
    second.faceCount = 1, second.faces = fp;
    EXPECT_EQ(t->faceSet(t, &second, fs), fs);
    EXPECT_EQ(Kinds(o).size(), before + 4);
    auto* chain = static_cast<E3D_FaceBlock*>(fs->u.prim.data);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->next->vertexCount, 0u);
    EXPECT_NE(chain->next->faces[0]->vertexIndexes, idx);
    // Changes only the caller's array. The blocks already in the chain hold copies of their
    // indexes, so just the next call sees the bad value.
    idx[2] = 3;
    EXPECT_EQ(t->faceSet(t, &second, fs), nullptr) << "an index past the chain's vertices";
    EXPECT_EQ(t->faceSet(t, &first, o), nullptr) << "not a Face Set";
    // Neither refused call hung a third block on the chain.
    EXPECT_EQ(chain->next->next, nullptr);

    // Stripped Faces with three occurrence matrices and a name.
    E3D_Strip strip{3, s.v, s.v};
    E3D_MaterialD mat{};
    mat.alpha = 0.5;
    E3D_StripGroup group{1, &strip, &mat};
    // Only the first element differs, which marks each matrix so that it can be recognised after
    // copying.
    double m0[16] = {1}, m1[16] = {2}, m2[16] = {3};
    const double* mats[3] = {m0, m1, m2};
    EXPECT_EQ(t->strippedFaces(t, &group, 1, mats, 3, "part"), 0);
    E3D_Object* sf = o->u.object.children.last;
    EXPECT_EQ(sf->u.prim.kind, 14);
    EXPECT_EQ(sf->u.prim.occurrenceCount, 3u);
    // The matrices are stored one after another, 16 doubles each, so the third starts at 2 x 16 =
    // 32.
    EXPECT_EQ(sf->u.prim.occurrences[32], 3.0);
    EXPECT_STREQ(sf->u.prim.name, "part");
    auto* sb = static_cast<E3D_StrippedBlock*>(sf->u.prim.data);
    EXPECT_NE(sb->groups[0].material, &mat);
    EXPECT_EQ(sb->groups[0].material->alpha, 0.5);
    strip.normals = nullptr;
    EXPECT_EQ(t->strippedFaces(t, &group, 1, mats, 3, nullptr), -1) << "a strip without its normals";

    // A patch surface: mode 1 copies its sub-meshes (and, odd, its patches), the layer is the
    // interface's and the record's name becomes the primitive's.
    strip.normals = s.v;
    E3D_SubMesh sub{7, 1, {}, &strip};
    double knots[4] = {0, 0, 1, 1}, ctrl[8] = {0, 0, 0, 1, 1, 1, 1, 1};
    E3D_Patch patch{{1, 2}, 4, 2, knots, ctrl};
    // The layer field stays null, so the layer found in the finished primitive must have come from
    // the interface.
    E3D_PatchBlock rec{};
    rec.subMeshCount = 1, rec.subMeshes = &sub, rec.patchCount = 1, rec.patches = &patch, rec.mode = 1;
    std::snprintf(rec.name, sizeof rec.name, "%s", "surface 7");
    EXPECT_EQ(t->patchSurface(t, &rec), 0);
    E3D_Object* ps2 = o->u.object.children.last;
    EXPECT_EQ(ps2->u.prim.kind, 42);
    EXPECT_STREQ(ps2->u.prim.name, "surface 7");
    auto* pb2 = static_cast<E3D_PatchBlock*>(ps2->u.prim.data);
    EXPECT_EQ(pb2->layer, layer);
    ASSERT_NE(pb2->subMeshes, nullptr);
    EXPECT_NE(pb2->subMeshes[0].strips, &strip);
    // With four doubles for each control point, index 4 is the first coordinate of the second
    // point.
    EXPECT_EQ(pb2->patches[0].control[4], 1.0);
    // The call still succeeds and adds a primitive; only the arrays are left out, although the
    // record still gives one sub-mesh and one patch.
    rec.mode = 2;
    EXPECT_EQ(t->patchSurface(t, &rec), 0);
    pb2 = static_cast<E3D_PatchBlock*>(o->u.object.children.last->u.prim.data);
    EXPECT_EQ(pb2->subMeshes, nullptr);
    EXPECT_EQ(pb2->patches, nullptr) << "an even mode other than 1: neither";
}

TEST_F(Medium, StatesMeshesAndClosing) {
    Open();
    E3D_Object* o = ObjectGroup();
    t->setCurrent(t, t->ambient(t, int32_t(0xFF112233u)));
    // From here to endMesh the interface is in state 1. triangleFN then collects its triangle in
    // the mesh instead of appending a primitive, so it does not appear in the child list until the
    // mesh is finished.
    EXPECT_EQ(t->beginMesh(t), 0);
    EXPECT_EQ(t->triangleFN(t, kTri, nullptr), 0);
    EXPECT_EQ(t->triangle(t, kTri, nullptr), 0) << "slot 54 still makes a primitive in a mesh";
    EXPECT_EQ(t->quadFN(t, kQuad, nullptr, 0), -1) << "70 to 73 refuse state 1";
    EXPECT_EQ(t->text(t, "x", 0, kFrame), -1);
    const double knots[4] = {0, 0, 1, 1}, ctrl[8] = {0, 0, 0, 1, 1, 0, 0, 1};
    EXPECT_EQ(t->nurbsCurve(t, 4, knots, ctrl, 4, 2, 0), 0) << "NURBS in any state";
    EXPECT_EQ(t->makeGroup(t, nullptr), nullptr) << "groups only while idle";
    EXPECT_EQ(Kinds(o), (std::vector<int32_t>{4, 40}));
    // The mesh joins the list when it ends, not when it begins, so kind 13 stands behind the
    // triangle and the curve made in between.
    EXPECT_EQ(t->endMesh(t, 0), 0);
    EXPECT_EQ(Kinds(o), (std::vector<int32_t>{4, 40, 13}));

    EXPECT_EQ(t->beginQuadMesh(t), 0);
    EXPECT_EQ(t->stripFN(t, kTri, 3, nullptr), -1) << "57 to 60 refuse state 2";
    // The quad becomes a primitive of its own, kind 22, and does not enter the open quad mesh. The
    // mesh is therefore empty when it ends, which answers 0 but adds nothing.
    EXPECT_EQ(t->quadVN(t, kQuad, nullptr, 0), 0) << "70 to 73 work in state 2";
    EXPECT_EQ(t->endQuadMesh(t), 0);
    EXPECT_EQ(t->endQuadMesh(t), -1);
    EXPECT_EQ(Kinds(o), (std::vector<int32_t>{4, 40, 13, 22})) << "the empty quad mesh is destroyed";

    // Closing during a mesh builds it with the material values still alive.
    EXPECT_EQ(t->beginMesh(t), 0);
    EXPECT_EQ(t->triangleFN(t, kTri, nullptr), 0);
    e3d::CloseMedium(t);
    // Keeps TearDown from closing the interface a second time.
    t = nullptr;
    E3D_Object* mesh = o->u.object.children.last;
    ASSERT_EQ(mesh->u.prim.kind, 13);
    ASSERT_EQ(mesh->u.prim.attrs.count, 1u);
    // This is read after the interface has been closed, so the material value must outlive it: the
    // primitive cannot merely borrow a value that goes with the interface.
    EXPECT_EQ(mesh->u.prim.attrs.values[0]->id, 13);
    EXPECT_FLOAT_EQ(mesh->u.prim.attrs.values[0]->value.rgba[0], 0x11 / 255.0f);
}

TEST_F(Medium, InstancesReferencesAndLights) {
    Open();
    E3D_Object* o = ObjectGroup();
    E3D_Object* refs = t->makeRefList(t, nullptr);
    t->setGroup(t, refs);
    // What an instance becomes depends on the current group. In a reference list it is an entry
    // and raises the count; in a 3D object it is a child of type E3D_INSTANCE. Here the list
    // refers to o and o to the list.
    EXPECT_EQ(t->instance(t, o, 0, nullptr), 0);
    EXPECT_EQ(refs->u.refs.count, 1u);
    t->setGroup(t, o);
    EXPECT_EQ(t->instance(t, refs, 0, nullptr), 0);
    EXPECT_EQ(o->u.object.children.last->type, uint32_t(E3D_INSTANCE));
    const double r0[4] = {2, 0, 0, 0}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0}, r3[4] = {0, 0, 0, 1};
    const double* rows[4] = {r0, r1, r2, r3};
    // Takes the object itself, not the interface, and four separate row pointers. It answers 1 for
    // done and 0 for refused, unlike the geometry slots with their 0 and -1.
    EXPECT_EQ(t->transform(refs, rows), 1);
    EXPECT_EQ(refs->u.refs.transform.m[0][0], 2.0);
    EXPECT_EQ(t->transform(nullptr, rows), 0);
    // The argument is not stored as given: 0x20 comes out as 1 in the list's own flags.
    EXPECT_EQ(t->setFlags(refs, 0x20), 1);
    EXPECT_EQ(refs->u.refs.flags, 1u);
    // Both lights get the same diffuse green, so the difference after copying can only come from
    // their kind: 0 keeps it, 1 loses it.
    E3D_Light lights[2]{};
    lights[0].kind = 0, lights[0].diffuse[1] = 0.5f, lights[0].last = 9;
    lights[1].kind = 1, lights[1].diffuse[1] = 0.5f;
    EXPECT_EQ(t->lights(t, lights, 2), 0);
    EXPECT_EQ(scene->u.scene.lightCount, 2u);
    EXPECT_EQ(scene->u.scene.lights[0].diffuse[1], 0.5f);
    EXPECT_EQ(scene->u.scene.lights[1].diffuse[1], 0.0f) << "the ambient light keeps its first group only";
    // The next allocation fails until 0 switches this off again. The two old lights must survive
    // it, so the slot may not release their array before it has the new one.
    e3d::FailAllocationsFrom(1);
    EXPECT_EQ(t->lights(t, lights, 1), -1);
    e3d::FailAllocationsFrom(0);
    EXPECT_EQ(scene->u.scene.lightCount, 2u) << "the old lights kept";
    // A count of zero is a valid request that removes the lights, not a refusal.
    EXPECT_EQ(t->lights(t, lights, 0), 0);
    EXPECT_EQ(scene->u.scene.lightCount, 0u);
}

TEST_F(Medium, CadSlotsWithoutTheirLibrary) {
    viwtest::RowBinder absent(49, "VX_cadpp_absent.dll", {});   // CADPP.so lies in the engine folder
    Open();
    // Any non-null number serves as a handle here, since no library is bound that could look
    // behind it.
    void* h = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(t->cad86(t, 1.0, kFrame), nullptr);
    EXPECT_EQ(t->cad90(t, 1, kTri), nullptr);
    EXPECT_EQ(t->cad94(t, h, h), nullptr);
    EXPECT_EQ(t->cad100(t, kFrame), nullptr);
    EXPECT_EQ(t->cadConvert(t, nullptr), -1);
    EXPECT_EQ(t->cadConvert(t, h), -1) << "the stub answers 1";
    // cadConvert clears slot 1 while the library converts, so it has to restore the slot when the
    // conversion fails as well; otherwise the interface could make no more objects.
    EXPECT_NE(t->makeObject, nullptr) << "slot 1 put back";
    void* handle = h;
    // Takes the address of the handle, so that the caller's copy is cleared too, even when no
    // library is there to free the object.
    EXPECT_EQ(t->cadFree(t, &handle), 0);
    EXPECT_EQ(handle, nullptr);
}

// A reader's whole use of the interface, each allocation failed in turn: every failing slot
// leaves the tree as it was, and closing leaves no block behind.
TEST_F(Medium, EveryFailedAllocationLeavesTheTree) {
    // Taken after SetUp, so the fixture's own blocks are part of it and each pass can be held to
    // exactly this number.
    const int32_t baseline = InUse();
    // The loop has no bound of its own: it ends with the first pass in which the chosen allocation
    // lies beyond those made. If a pass made 3 allocations, passes 1 to 3 would each meet a
    // failure and pass 4 would run through and stop.
    for (int64_t failAt = 1;; ++failAt) {
        SCOPED_TRACE(failAt);
        e3d::FailAllocationsFrom(failAt);
        E3D_Medium* m = nullptr;
        e3d::OpenMedium(layer, &m, nullptr);
        // When opening itself fails, m stays null and the pass only checks that nothing was left
        // allocated.
        if (m) {
            // Judges only a call that answers -1: the scene must then hold as many objects as
            // before. Slots that answer a pointer are mapped to 0 or -1 by their lambdas, so null
            // counts as failure.
            auto check = [&](auto&& call) {
                const int32_t before = CountObjects(scene);
                if (call() == -1) EXPECT_EQ(CountObjects(scene), before);
            };
            E3D_Object* o = m->makeObject(m, nullptr);
            m->setGroup(m, o);
            if (o) {
                // The comma drops the answer of setCurrent and yields 0, so only a failed colour
                // counts as a failure. The value set is the head of the context's value list.
                check([&] { return m->colour(m, 0x80FF0000) ? m->setCurrent(m, e3d::Ctx(m)->values ? &e3d::Ctx(m)->values->v : nullptr), 0 : -1; });
                check([&] { return m->fontFace(m, "Sans") ? 0 : -1; });
                // This one array serves as points, as normals and as the source of single points,
                // since only allocation is tested and not the shape.
                const double poly[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
                check([&] { return m->polygon(m, poly, poly, 4, nullptr, 0); });
                check([&] { return m->quadFN(m, poly, nullptr, 0); });
                check([&] { return m->quadStripFN(m, poly, 4, nullptr); });
                check([&] { return m->stripVN(m, poly, 4, poly); });
                check([&] { return m->text(m, "abc", 0, kFrame); });
                const double knots[4] = {0, 0, 1, 1}, ctrl[8] = {0, 0, 0, 1, 1, 0, 0, 1};
                check([&] { return m->nurbsCurve(m, 4, knots, ctrl, 4, 2, 0); });
                check([&] { return m->instance(m, o, 0, nullptr); });
                check([&] { return m->makeGroup(m, nullptr) ? 0 : -1; });
                check([&] { return m->makePart(m, nullptr) ? 0 : -1; });
                check([&] { return m->point(m, poly, 1.0); });
                check([&] { return m->line(m, poly, poly + 3, 1.0); });
                check([&] { return m->polyline(m, poly, 4, 1); });
                check([&] { return m->triangle(m, poly, poly); });
                check([&] { return m->fanFN(m, poly, 4, poly); });
                check([&] { return m->quadVN(m, poly, poly, 0); });
                check([&] { return m->quadStripVN(m, poly, 4, poly); });
                check([&] { return m->cylinder(m, 1, 2, 3, 0, kFrame); });
                check([&] { return m->ellipse(m, 1, 2, 0, 90, kFrame); });
                // Orders 2 and 2 with 4 and 3 knots give 2 x 1 control points, which at four
                // doubles each are the 8 values of ctrl. The second knot array is the first one's
                // tail: 0, 1, 1.
                check([&] { return m->nurbsSurface(m, 4, 3, knots, knots + 1, ctrl, 4, 4, 2, 2, 0); });
                {
                    E3D_PolygonBlock item{};
                    item.count = 4;
                    // Reads the doubles as points of three packed coordinates. The cast removes
                    // const only because the block's fields are not const; the slot receives the
                    // block itself as const.
                    item.points = reinterpret_cast<E3D_Point*>(const_cast<double*>(poly));
                    item.normals = item.points;
                    const E3D_PolygonBlock* items[2] = {&item, &item};
                    check([&] { return m->polyPolygon(m, 2, items); });
                }
                {
                    // The point arrays a PolyPolyline takes over are the memory manager's.
                    auto* pts = static_cast<E3D_Point*>(RMM_CallocName(2, sizeof(E3D_Point), __FILE__, __LINE__));
                    E3D_PolylineBlock rec{2, pts, 0};
                    E3D_PolylineBlock* recs[1] = {&rec};
                    int32_t r = 0;
                    check([&] { return r = m->polyPolyline(m, 1, recs); });
                    // Ownership follows the answer: after 0 the points belong to the primitive,
                    // and freeing them here would free them twice. After a refusal they are still
                    // the caller's, and keeping them would break the baseline check at the end of
                    // the pass.
                    if (r != 0) RMM_Free(pts);
                }
                {
                    const uint32_t tri[3] = {0, 1, 2};
                    const uint32_t* vt[2] = {tri, tri};
                    check([&] { return m->triangleMesh(m, 4, poly, 4, poly, 2, vt, vt); });
                }
                {
                    E3D_BodyTriangle tris[2]{};
                    E3D_FaceGroup fg[2]{};
                    fg[0].triangleCount = 2, fg[0].triangles = tris;
                    // Both groups read the same triangles, the first two of them and the second
                    // one, so the copy of each group is a separate step that can fail.
                    fg[1].triangleCount = 1, fg[1].triangles = tris;
                    E3D_BodyRecord rec{2, fg};
                    check([&] { return m->body(m, &rec); });
                }
                {
                    Shape sh;
                    check([&] { return m->indexedMesh(m, &sh.mesh); });
                    check([&] { return m->lineSet(m, &sh.lines); });
                    uint32_t idx[3] = {0, 1, 2};
                    // Unlike the face in the shape test, this one also has normal indexes, so
                    // copying them is among the steps that may fail.
                    E3D_Face face{1, 3, idx, 3, idx, E3D_NO_INDEX, E3D_NO_INDEX, 0, 1.0};
                    E3D_Face* fp[1] = {&face};
                    E3D_FaceBlock fb{};
                    fb.faceCount = 1, fb.faces = fp, fb.vertexCount = 3, fb.vertices = sh.vp, fb.normalCount = 3,
                    fb.normals = sh.vp;
                    E3D_Object* fs = nullptr;
                    check([&] { return (fs = m->faceSet(m, &fb, nullptr)) ? 0 : -1; });
                    // Appends a block to the existing primitive, so the number of objects stays
                    // the same whether the call succeeds or fails.
                    if (fs) check([&] { return m->faceSet(m, &fb, fs) ? 0 : -1; });
                    E3D_Strip strip{3, sh.v, sh.v};
                    E3D_MaterialD mat{};
                    // One group has a material and one has none, so both the copied and the absent
                    // material are covered.
                    E3D_StripGroup groups[2] = {{1, &strip, &mat}, {1, &strip, nullptr}};
                    double m0[16] = {1};
                    const double* mats[2] = {m0, m0};
                    check([&] { return m->strippedFaces(m, groups, 2, mats, 2, "name"); });
                    E3D_SubMesh sub[2] = {{7, 1, {}, &strip}, {8, 1, {}, &strip}};
                    double knots[4] = {0, 0, 1, 1}, ctrl[8] = {0, 0, 0, 1, 1, 1, 1, 1};
                    E3D_Patch patch[2] = {{{1, 2}, 4, 2, knots, ctrl}, {{1, 2}, 4, 2, knots, ctrl}};
                    E3D_PatchBlock rec{};
                    rec.subMeshCount = 2, rec.subMeshes = sub, rec.patchCount = 2, rec.patches = patch, rec.mode = 1;
                    check([&] { return m->patchSurface(m, &rec); });
                    E3D_ElevGridBlock grid{};
                    grid.vertexCount = 3, grid.vertices = sh.vp, grid.columns = 3, grid.rows = 1;
                    check([&] { return m->elevGrid(m, &grid); });
                }
                E3D_Light l[1]{};
                check([&] { return m->lights(m, l, 1); });
                // The end is called only if the begin succeeded, and a failure of either counts as
                // -1.
                check([&] { return m->beginQuadMesh(m) == 0 && m->endQuadMesh(m) == 0 ? 0 : -1; });
                m->beginMesh(m);
                check([&] { return m->triangleFN(m, poly, nullptr); });
                check([&] { return m->triangleFN(m, poly + 3, nullptr); });
                check([&] { return m->endMesh(m, 0); });
                // This mesh is still open when the interface closes, so CloseMedium has to build
                // it, and in some passes an allocation fails during that very step.
                m->beginMesh(m);
                check([&] { return m->triangleFN(m, poly, nullptr); });
            }
            e3d::CloseMedium(m);
        }
        // Read before the failure is switched off, so that it is the count of this pass.
        const int64_t made = e3d::AllocationsMade();
        e3d::FailAllocationsFrom(0);
        // The scene's objects go with it; what is left is the interface's, which must be gone.
        for (E3D_Object* c = scene->u.scene.children.first; c;) {
            // The successor is read first, because c cannot be read once it has been destroyed.
            E3D_Object* next = c->next;
            e3d::Destroy(c);
            c = next;
        }
        // The scene lives on into the next pass and TearDown, so its list must not keep pointers
        // to the destroyed objects. The lights are released and zeroed for the same reason.
        scene->u.scene.children = {};
        e3d::Free(scene->u.scene.lights);
        scene->u.scene.lights = nullptr;
        scene->u.scene.lightCount = 0;
        // Covers everything the interface allocated: context, values, an unfinished mesh and
        // half-built primitives.
        EXPECT_EQ(InUse(), baseline);
        if (failAt > made) break;
    }
}

// On a page with 3D output the scripted conversion library under row 55 gets the opening and
// the closing, and no engine object is made.
std::string g_calls;
void* ScriptedOpen(void** out, OBJ_Object*, OBJ_Object*) {
    // One entry for each slot 0 to 116, and all null, so a close that called through the table
    // instead of the library would crash. It is static because the caller keeps the pointer after
    // this returns.
    static void* table[117];
    g_calls += "open ";
    *out = table;
    return table;
}
int32_t ScriptedClose(void*) {
    g_calls += "close ";
    return 0;
}

TEST_F(Medium, APageWithThreeDOutputGoesToTheConversionLibrary) {
    viwtest::RowBinder cvt(55, "VX2_cvt_script.dll", {{"iCVT3D_OpenMedium3DInterface", reinterpret_cast<void*>(&ScriptedOpen)},
                                             {"iCVT3D_CloseMedium3DInterface", reinterpret_cast<void*>(&ScriptedClose)}});
    // Must be set before OpenMedium, which decides there whether the library or the engine's own
    // interface is used.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 1);
    g_calls.clear();
    E3D_Medium* m = nullptr;
    EXPECT_EQ(e3d::OpenMedium(layer, &m, nullptr), 1);
    ASSERT_NE(m, nullptr);
    // A local m is used instead of the fixture's t, so TearDown does not try to close the
    // library's table again.
    e3d::CloseMedium(m);
    EXPECT_EQ(g_calls, "open close ");
    EXPECT_EQ(scene->u.scene.children.first, nullptr);
    // The 1 is a bare number and not real 3D data, so it is taken back before TearDown destroys
    // the page.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
}

// The core's stubs bind the library of the engine folder.
TEST(En3dBinding, TheStubsReachTheLibrary) {
    // The second argument selects the operation: 0 creates an object of the type in the third, so
    // 43 gives a scene and 51 gives null. With 3 the call sets flags on an existing object, where
    // 0x20 again comes out as 1.
    auto* s = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, 43, 0));
    ASSERT_NE(s, nullptr) << "VX_en3d.so in the engine folder";
    EXPECT_EQ(s->type, uint32_t(E3D_SCENE));
    EXPECT_EQ(EEL3D_CreateObject(nullptr, 0, 51, 0), nullptr);
    EEL3D_CreateObject(s, 3, 0, 0x20);
    EXPECT_EQ(s->u.scene.flags, 1u);
    double box[6];
    // Without an object the answer is -1, yet the box is still filled, so a caller may find values
    // in it after a refusal.
    EXPECT_EQ(EEL3D_GetView(nullptr, 0, 0, reinterpret_cast<VXLPARAM>(box)), -1);
    EXPECT_EQ(box[1], 0.5);
    EEL3D_CreateObject(s, 1, 0, 0);
}

}  // namespace

namespace {

// A scripted CAD++ library under row 49: what the wrappers hand it and what they free.
struct CadLog {
    // Auxiliaries (points, directions, placements, arrays) are counted apart from finished
    // objects, so a test can ask that each auxiliary was freed without regard to the object. types
    // grows with each object made, while cells holds only those of the latest one. Tests assign a
    // fresh CadLog before each group of calls.
    int made = 0, freed = 0, objectsFreed = 0;
    std::vector<int32_t> types;
    std::vector<E3D_CadCell> cells;
    bool slotOneCleared = false;
};
CadLog g_cad;
// Gives each auxiliary its own non-null number, 0x1001 for the first, and counts it in the same
// step. Nothing looks behind these numbers.
void* Handle() { return reinterpret_cast<void*>(uintptr_t(0x1000 + ++g_cad.made)); }
void* CadPoint(double, double, double) { return Handle(); }
// Refuses a placement with a missing part, so a wrapper that lost its point or a direction would
// end up without a placement.
void* CadAxis2(void* p, void* a, void* r) { return p && a && r ? Handle() : nullptr; }
void* CadPoints(int32_t n, const double* p) { return n > 0 && p ? Handle() : nullptr; }
int32_t CadFree(void*) { return ++g_cad.freed, 0; }
int32_t CadFreePoints(int32_t, void*) { return ++g_cad.freed, 0; }
void* CadMinimal(int32_t type, const E3D_CadCell* cells) {
    g_cad.types.push_back(type);
    // The runs of the types these cases make: the 2 and their values.
    const size_t n = type == 42 ? 5 : 3;
    // Copies the cells during the call, since the wrapper's array need not outlive it. The length
    // must fit the type: a new case with a shorter run would read past the wrapper's array.
    g_cad.cells.assign(cells, cells + n);
    return reinterpret_cast<void*>(uintptr_t(0x9000));
}
int32_t CadFreeObj(void*) { return ++g_cad.objectsFreed, 0; }
int32_t CadConvert(void*, E3D_Medium* t) {
    // Looks at slot 1 in the middle of the conversion, the only moment at which it is seen
    // cleared.
    g_cad.slotOneCleared = t->makeObject == nullptr;
    return 0;
}

TEST_F(Medium, CadSlotsHandTheirLibraryCellsAndFreeEveryAuxiliary) {
    viwtest::RowBinder cad(49, "VX_cadpp_script.dll",
                           {{"CADPP_CreateCartesianPoint", reinterpret_cast<void*>(&CadPoint)},
                            {"CADPP_CreateDirection", reinterpret_cast<void*>(&CadPoint)},
                            {"CADPP_CreateAxis2Placement", reinterpret_cast<void*>(&CadAxis2)},
                            {"CADPP_CreateCartesianPointsArray", reinterpret_cast<void*>(&CadPoints)},
                            {"CADPP_FreeCartesianPoint", reinterpret_cast<void*>(&CadFree)},
                            {"CADPP_FreeDirection", reinterpret_cast<void*>(&CadFree)},
                            {"CADPP_FreeAxis2Placement", reinterpret_cast<void*>(&CadFree)},
                            {"CADPP_FreeCartesianPointsArray", reinterpret_cast<void*>(&CadFreePoints)},
                            {"CADPP_CreateMinimalObj", reinterpret_cast<void*>(&CadMinimal)},
                            {"CADPP_FreeObj", reinterpret_cast<void*>(&CadFreeObj)},
                            {"CADPP_ConvertMinimalObjToVexilor", reinterpret_cast<void*>(&CadConvert)}});
    Open();
    g_cad = CadLog{};
    void* h = t->cad86(t, 2.5, kFrame);
    EXPECT_EQ(h, reinterpret_cast<void*>(uintptr_t(0x9000)));
    ASSERT_EQ(g_cad.types, std::vector<int32_t>{33});
    EXPECT_EQ(g_cad.cells[0].i, 2);
    EXPECT_EQ(g_cad.cells[1].d, 2.5);
    EXPECT_NE(g_cad.cells[2].p, nullptr) << "the placement";
    EXPECT_EQ(g_cad.made, 4) << "a point, two directions and the placement";
    // The placement was handed to the library in a cell, but the wrapper still frees it and its
    // three parts before it returns.
    EXPECT_EQ(g_cad.freed, g_cad.made);

    g_cad = CadLog{};
    void* a = reinterpret_cast<void*>(uintptr_t(0x77));
    EXPECT_NE(t->cad95(t, a, a, -3, 5), nullptr);
    EXPECT_EQ(g_cad.cells[3].i, -3) << "integers sign-extended";
    EXPECT_EQ(g_cad.cells[4].i, 0) << "a code outside 0 to 2";
    // cad95 was given ready handles and made no auxiliary, so the counts compared next come from
    // this call's point array.
    EXPECT_EQ(t->cad90(t, 2, kTri), reinterpret_cast<void*>(uintptr_t(0x9000)));
    EXPECT_EQ(g_cad.freed, g_cad.made) << "the point array";

    g_cad = CadLog{};
    const int32_t before = InUse();
    // The second handle is null. The refusal must come before the library is called, and the block
    // count shows that nothing allocated on the way is kept.
    void* handles[2] = {a, nullptr};
    const int32_t codes[2] = {1, 2};
    EXPECT_EQ(t->cad93(t, 2, handles, 0, codes, 0, 0), nullptr) << "a zero handle makes nothing";
    EXPECT_TRUE(g_cad.types.empty());
    EXPECT_EQ(InUse(), before);

    E3D_SlotMake kept = t->makeObject;
    EXPECT_EQ(t->cadConvert(t, a), 0);
    EXPECT_TRUE(g_cad.slotOneCleared);
    EXPECT_EQ(t->makeObject, kept);
    // cadConvert frees the object it was given, so a caller must not pass the same handle to
    // cadFree afterwards. Here the handle is a bare number and the script only counts, which is
    // why it can be used again below.
    EXPECT_EQ(g_cad.objectsFreed, 1);
    void* held = a;
    EXPECT_EQ(t->cadFree(t, &held), 0);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(g_cad.objectsFreed, 2);
}

// The CAD slots that allocate (the mapped codes of 93 and 97, the point arrays of 107), each
// allocation failed in turn: a failing slot makes nothing, and every slot frees what it made.
TEST_F(Medium, CadSlotsFailingEachAllocationLeaveNoBlockOrAuxiliary) {
    // Binds just the functions these three slots reach: the point array's pair and the object's
    // pair.
    viwtest::RowBinder cad(49, "VX_cadpp_script.dll",
                           {{"CADPP_CreateCartesianPointsArray", reinterpret_cast<void*>(&CadPoints)},
                            {"CADPP_FreeCartesianPointsArray", reinterpret_cast<void*>(&CadFreePoints)},
                            {"CADPP_CreateMinimalObj", reinterpret_cast<void*>(&CadMinimal)},
                            {"CADPP_FreeObj", reinterpret_cast<void*>(&CadFreeObj)}});
    Open();
    const int32_t baseline = InUse();
    void* a = reinterpret_cast<void*>(uintptr_t(0x77));
    void* handles[2] = {a, a};
    const int32_t codes[2] = {1, 9};
    const double list[6] = {0, 0, 0, 1, 1, 1};
    const double* lists[2] = {list, list};
    const intptr_t g[9] = {};
    int64_t failAt = 1;
    for (;; ++failAt) {
        SCOPED_TRACE(failAt);
        g_cad = CadLog{};
        e3d::FailAllocationsFrom(failAt);
        // A braced list is evaluated from left to right, so the allocations are numbered in a
        // fixed order: first those of 93, then 97, then 107. Ordinary function arguments would not
        // give that order.
        const void* made[3] = {t->cad93(t, 2, handles, 0, codes, 0, 0), t->cad97(t, a, 2, handles, 0, codes),
                               t->cad107(t, 1, 1, 2, 2, lists, 0, 1, 1, g, 1)};
        const int64_t count = e3d::AllocationsMade();
        e3d::FailAllocationsFrom(0);
        // A call either made its object or made nothing at all.
        EXPECT_EQ(g_cad.types.size(), size_t((made[0] != nullptr) + (made[1] != nullptr) + (made[2] != nullptr)));
        EXPECT_EQ(g_cad.freed, g_cad.made) << "the point arrays";
        EXPECT_EQ(InUse(), baseline);
        if (failAt > count) break;
    }
    // The loop stops one pass after the last failing one. Three slots with at least one allocation
    // each mean three failing passes, so failAt reaches 4 or more; a lower value would mean that
    // some slot never allocated.
    EXPECT_GE(failAt, 4) << "each slot's allocation failed once";
}

}  // namespace
