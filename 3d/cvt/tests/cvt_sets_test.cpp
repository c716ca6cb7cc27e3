// The staged elements made through the table's slots and written by the scene walk at close:
// the document read back by Python's xml.etree, assimp and numpy, and records whose indexes,
// dimensions and names a hostile reader could have set.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cvt.h"
#include "scene_fixture.h"
#include "test_shell.h"
#include "xgl_read.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

// Named: a unity build puts the test files of this folder into one unit.
namespace cvtsets {

// One object of the document as xml.etree reads it.
struct Obj {
    std::string name;
    int points = -1, normals = -1, faces = -1, materials = -1;
    double area = -1;
    std::vector<std::string> diffuse;
};

std::vector<Obj> Objects(const std::string& listing) {
    std::vector<Obj> out;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream ls(line);
        for (std::string w; std::getline(ls, w, '|');) f.push_back(w);
        if (f.size() < 6) continue;
        Obj o;
        o.name = f[0], o.points = std::stoi(f[1]), o.normals = std::stoi(f[2]), o.faces = std::stoi(f[3]);
        o.materials = std::stoi(f[4]), o.area = std::stod(f[5]);
        if (f.size() > 6) {
            std::stringstream ds(f[6]);
            for (std::string d; std::getline(ds, d, ';');) o.diffuse.push_back(d);
        }
        out.push_back(o);
    }
    return out;
}

double Shoelace(const std::vector<E3D_Point>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const E3D_Point &u = p[i], &w = p[(i + 1) % p.size()];
        a += u.x * w.y - w.x * u.y;
    }
    return std::fabs(a) / 2;
}

class CvtSets : public cvttest::SceneFixture {
protected:
    // The last element made under the model.
    E3D_Object* Last() { return model->u.object.children.last; }
    std::string Close(vxtest::TempFolder& dir) { return CloseListing(dir); }
};

// Record tables of pointers, as the slots take them.
template <class T>
struct Table {
    std::vector<T> items;
    std::vector<T*> ptrs;
    T** Get() {
        ptrs.clear();
        for (auto& i : items) ptrs.push_back(&i);
        return ptrs.data();
    }
    uint32_t Count() const { return uint32_t(items.size()); }
};

E3D_Material Mat(float r, float g, float b) {
    E3D_Material m{};
    for (int i = 0; i < 3; ++i) m.ambient[i] = 0.2f, m.specular[i] = 0.1f, m.emitted[i] = 0.0f;
    m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
    m.shininess = 10, m.alpha = 1;
    return m;
}

TEST_F(CvtSets, TheEdgeCasesReadBackThroughXmlEtree) {
    vxtest::TempFolder dir("cvt-sets");
    // 1. A poly-polygon: a convex ten-vertex polygon and a concave six-vertex one.
    std::vector<E3D_Point> ten, six = {{0, 0, 0}, {4, 0, 0}, {4, 3, 0}, {2, 1, 0}, {0, 3, 0}, {-1, 1.5, 0}};
    for (int i = 0; i < 10; ++i) ten.push_back({3 * std::cos(i * 0.6283185307179586), 2 * std::sin(i * 0.6283185307179586), 0});
    E3D_PolygonBlock pa{}, pb{};
    pa.count = 10, pa.points = ten.data(), pa.faceNormal = {0, 0, 1};
    pb.count = 6, pb.points = six.data(), pb.faceNormal = {0, 0, 1};
    const E3D_PolygonBlock* polys[2] = {&pa, &pb};
    ASSERT_EQ(t->polyPolygon(t, 2, polys), 0);

    // 2. Face sets: a quad whose corners coincide, and a five-index polygon closing on its first.
    Table<E3D_Point> fv;
    fv.items = {{1, 1, 1}, {0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    uint32_t same[4] = {0, 0, 0, 0}, closing[5] = {1, 2, 3, 4, 1};
    E3D_Face quad{}, poly{};
    quad.type = 3, quad.vertexIndexCount = 4, quad.vertexIndexes = same, quad.material = quad.colour = E3D_NO_INDEX;
    poly.type = 6, poly.vertexIndexCount = 5, poly.vertexIndexes = closing, poly.material = poly.colour = E3D_NO_INDEX;
    Table<E3D_Face> f1, f2;
    f1.items = {quad}, f2.items = {poly};
    E3D_FaceBlock fb{};
    fb.vertexCount = fv.Count(), fb.vertices = fv.Get();
    fb.faceCount = 1, fb.faces = f1.Get();
    ASSERT_NE(t->faceSet(t, &fb, nullptr), nullptr);
    fb.faces = f2.Get();
    ASSERT_NE(t->faceSet(t, &fb, nullptr), nullptr);

    // 3. A line set: white lines drawn light grey, others as given.
    Table<E3D_Point> lv;
    lv.items = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    Table<E3D_Material> lm;
    lm.items = {Mat(1, 1, 1), Mat(1, 1, 0.5f)};
    uint32_t path[3] = {0, 1, 2};
    Table<E3D_LineRec> lines;
    lines.items = {{3, path, 0, E3D_NO_INDEX, {0, 0}}, {2, path, 1, E3D_NO_INDEX, {0, 0}}};
    E3D_LineSetBlock ls{lines.Count(), lines.Get(), lv.Count(), lv.Get(), lm.Count(), lm.Get(), 0, nullptr};
    ASSERT_EQ(t->lineSet(t, &ls), 0);

    // 4. A 3 x 3 elevation grid with a colour a vertex.
    Table<E3D_Point> gv, gc;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) gv.items.push_back({double(c), 0.5 * r * c, double(r)}), gc.items.push_back({r / 2.0, c / 2.0, 1});
    Table<E3D_Material> gm;
    gm.items = {Mat(0.5f, 0.5f, 0.5f)};
    E3D_ElevGridBlock grid{};
    grid.vertexCount = 9, grid.vertices = gv.Get(), grid.columns = 3, grid.rows = 3;
    grid.materialCount = 1, grid.materials = gm.Get(), grid.colourCount = 9, grid.colours = gc.Get();
    ASSERT_EQ(t->elevGrid(t, &grid), 0);

    // 5. Bodies of two triangles sharing an edge: its corners welded, then split by normals.
    for (int split = 0; split < 2; ++split) {
        E3D_BodyTriangle tri[2] = {};
        const E3D_Point a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
        tri[0].p[0] = a, tri[0].p[1] = b, tri[0].p[2] = c;
        tri[1].p[0] = a, tri[1].p[1] = c, tri[1].p[2] = d;
        for (auto& x : tri)
            for (auto& n : x.n) n = {0, 0, 1};
        if (split) tri[1].n[0] = tri[1].n[1] = tri[1].n[2] = {0, 0.6, 0.8};
        E3D_FaceGroup g{};
        g.triangleCount = 2, g.triangles = tri, g.material = Mat(0.3f, 0.3f, 0.3f);
        const E3D_BodyRecord body{1, &g};
        ASSERT_EQ(t->body(t, &body), 0);
    }

    // 6. Stripped faces of two parts named by folder, name and number.
    E3D_Point sp[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, sn[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    E3D_Strip strip{4, sp, sn};
    E3D_StripGroup sg{1, &strip, nullptr};
    double m1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, m2[16];
    std::memcpy(m2, m1, sizeof m2);
    m2[12] = 5;   // row 3: the position
    const double* mats[2] = {m1, m2};
    ASSERT_EQ(t->strippedFaces(t, &sg, 1, mats, 2, "parts/a/wheel-12@parts/b/axle-3"), 0);

    const std::string listing = Close(dir);
    const std::vector<Obj> o = Objects(listing);
    ASSERT_EQ(o.size(), 9u) << listing;
    // Poly-polygon: 8 + 4 triangles, their area the polygons' shoelace areas.
    EXPECT_EQ(o[0].faces, 12);
    // (At most n - 2 each, so 12 means 8 and 4; points are written to four places.)
    EXPECT_NEAR(o[0].area, Shoelace(ten) + Shoelace(six), 1e-3);
    // The coincident quad is dropped; the closing index makes a four-vertex polygon.
    EXPECT_EQ(o[1].points, 0);
    EXPECT_EQ(o[1].faces, 0);
    EXPECT_EQ(o[2].points, 4);
    EXPECT_EQ(o[2].faces, 2);
    EXPECT_NEAR(o[2].area, 4.0, 1e-6);
    // Line materials.
    ASSERT_EQ(o[3].diffuse.size(), 2u);
    EXPECT_EQ(o[3].diffuse[0], "0.9000,0.9000,0.9000");
    EXPECT_EQ(o[3].diffuse[1], "1.0000,1.0000,0.5000");
    // Grid: 8 triangles, a material each.
    EXPECT_EQ(o[4].points, 9);
    EXPECT_EQ(o[4].faces, 8);
    EXPECT_EQ(o[4].materials, 8);
    // Bodies.
    EXPECT_EQ(o[5].points, 4);
    EXPECT_EQ(o[6].points, 6);
    EXPECT_EQ(o[5].faces, 2);
    // Part names without folder and number, each part its own object.
    EXPECT_EQ(o[7].name, "wheel");
    EXPECT_EQ(o[8].name, "axle");
    EXPECT_EQ(o[7].faces, 2);
    EXPECT_EQ(o[8].faces, 2);
}

}  // namespace cvtsets

namespace cvtsets {

// A face set of two quads and a 4 × 3 elevation grid read by assimp; numpy's area of the STL
// assimp exports equals the area of the input triangles. The face set is written in a PATCH,
// which assimp's XGL reader skips: it reads the document with each patch's content moved into
// its mesh.
TEST_F(CvtSets, AssimpReadsTheGridAndNumpyItsArea) {
    vxtest::TempFolder dir("cvt-sets-assimp");
    Table<E3D_Point> gv;
    double want = 0;
    const uint32_t a = 4, b = 3;
    for (uint32_t r = 0; r < b; ++r)
        for (uint32_t c = 0; c < a; ++c) gv.items.push_back({double(c), 0.25 * double(r * c), double(r)});
    auto area = [&](uint32_t i, uint32_t j, uint32_t k) {
        const E3D_Point &p = gv.items[i], &q = gv.items[j], &w = gv.items[k];
        const double u[3] = {q.x - p.x, q.y - p.y, q.z - p.z}, v[3] = {w.x - p.x, w.y - p.y, w.z - p.z};
        const double x = u[1] * v[2] - u[2] * v[1], y = u[2] * v[0] - u[0] * v[2], z = u[0] * v[1] - u[1] * v[0];
        return 0.5 * std::sqrt(x * x + y * y + z * z);
    };
    for (uint32_t r = 0; r + 1 < b; ++r)
        for (uint32_t c = 0; c + 1 < a; ++c) {
            const uint32_t v = r * a + c;
            want += area(v, v + a, v + a + 1) + area(v, v + a + 1, v + 1);
        }
    Table<E3D_Material> gm;
    gm.items = {Mat(0.5f, 0.5f, 0.5f)};
    E3D_ElevGridBlock grid{};
    grid.vertexCount = a * b, grid.vertices = gv.Get(), grid.columns = a, grid.rows = b;
    grid.materialCount = 1, grid.materials = gm.Get();
    ASSERT_EQ(t->elevGrid(t, &grid), 0);
    // Two unit-spaced quads at right angles, 2 × 2 each.
    Table<E3D_Point> fv;
    fv.items = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {0, 2, 2}, {0, 0, 2}};
    uint32_t floor[4] = {0, 1, 2, 3}, wall[4] = {0, 3, 4, 5};
    E3D_Face f{};
    f.type = 3, f.vertexIndexCount = 4, f.vertexIndexes = floor, f.material = f.colour = E3D_NO_INDEX;
    E3D_Face w = f;
    w.vertexIndexes = wall;
    Table<E3D_Face> faces;
    faces.items = {f, w};
    E3D_FaceBlock fb{};
    fb.vertexCount = fv.Count(), fb.vertices = fv.Get(), fb.faceCount = 2, fb.faces = faces.Get();
    ASSERT_NE(t->faceSet(t, &fb, nullptr), nullptr);
    want += 8;
    Close(dir);
    const std::string zgl = dir / "x.zgl", flat = zgl + ".xgl", stl = flat + ".stl";
    const std::string flattened =
        vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/xgl_counts.py --flatten " + zgl + " " + flat);
    ASSERT_NE(flattened.find("\"patches_left\": 0"), std::string::npos) << flattened;
    const std::string info = vxtest::Shell("assimp info " + flat + " 2>&1");
    auto number = [&](const char* key) {
        const size_t p = info.find(key);
        return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + std::strlen(key));
    };
    // The grid's 12 vertices and 12 triangles; the quads' 8 corners (their normals differ, so the
    // shared edge is not joined) and 4 triangles.
    EXPECT_EQ(number("Vertices:"), 12 + 8) << info;
    EXPECT_EQ(number("Faces:"), 12 + 4) << info;
    vxtest::Shell("assimp export " + flat + " " + stl + " 2>&1");
    const std::string json = vxtest::Shell("/usr/bin/python3 " + std::string(VX_TEST_SOURCE_DIR) + "/xgl_counts.py --stl " + stl);
    const size_t at = json.find("\"area\": ");
    ASSERT_NE(at, std::string::npos) << json;
    EXPECT_NEAR(std::atof(json.c_str() + at + 8), want, 1e-3 * want) << json;
}

// Records a reader could have left inconsistent, changed after the slots checked them: a
// vertex index past its table drops its face or polyline, a material index past its table
// reads as none, a grid whose dimensions miss its table writes nothing, and a name with
// fewer segments than parts gives the later parts an empty name.
TEST_F(CvtSets, IndexesDimensionsAndNamesOutsideTheirTablesAreLeftOut) {
    vxtest::TempFolder dir("cvt-sets-hostile");
    Table<E3D_Point> fv;
    fv.items = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    uint32_t quad[4] = {0, 1, 2, 3};
    E3D_Face f{};
    f.type = 3, f.vertexIndexCount = 4, f.vertexIndexes = quad, f.material = f.colour = E3D_NO_INDEX;
    Table<E3D_Face> faces;
    faces.items = {f, f};
    E3D_FaceBlock fb{};
    fb.vertexCount = fv.Count(), fb.vertices = fv.Get(), fb.faceCount = 2, fb.faces = faces.Get();
    E3D_Object* set = t->faceSet(t, &fb, nullptr);
    ASSERT_NE(set, nullptr);
    auto* copy = static_cast<E3D_FaceBlock*>(set->u.prim.data);
    copy->faces[0]->vertexIndexes[2] = 99;
    copy->faces[1]->material = 50;

    Table<E3D_Material> lm;
    lm.items = {Mat(0.2f, 0.4f, 0.6f)};
    uint32_t path[2] = {0, 1};
    Table<E3D_LineRec> lines;
    lines.items = {{2, path, 0, E3D_NO_INDEX, {0, 0}}, {2, path, 0, E3D_NO_INDEX, {0, 0}}};
    E3D_LineSetBlock ls{lines.Count(), lines.Get(), fv.Count(), fv.Get(), lm.Count(), lm.Get(), 0, nullptr};
    ASSERT_EQ(t->lineSet(t, &ls), 0);
    static_cast<E3D_LineSetBlock*>(Last()->u.prim.data)->lines[1]->indexes[1] = 1000;

    Table<E3D_Point> gv;
    for (int i = 0; i < 9; ++i) gv.items.push_back({double(i % 3), 0, double(i / 3)});
    E3D_ElevGridBlock grid{};
    grid.vertexCount = 9, grid.vertices = gv.Get(), grid.columns = 3, grid.rows = 3;
    ASSERT_EQ(t->elevGrid(t, &grid), 0);
    static_cast<E3D_ElevGridBlock*>(Last()->u.prim.data)->columns = 4;
    ASSERT_EQ(c3d_ConvertStaged(t, Last()), -1);

    E3D_Point sp[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, sn[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    E3D_Strip strip{3, sp, sn};
    E3D_StripGroup sg{1, &strip, nullptr};
    const double id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const double* mats[2] = {id, id};
    ASSERT_EQ(t->strippedFaces(t, &sg, 1, mats, 2, "only/one-1"), 0);

    const std::string listing = Close(dir);
    const std::vector<Obj> o = Objects(listing);
    ASSERT_EQ(o.size(), 4u) << listing;
    EXPECT_EQ(o[0].faces, 2) << "the second quad only";
    EXPECT_EQ(o[0].points, 4);
    EXPECT_EQ(o[1].diffuse.size(), 1u) << "one polyline written";
    EXPECT_EQ(o[2].name, "one");
    EXPECT_EQ(o[3].name, "");
    EXPECT_EQ(o[3].faces, 1);
}

}  // namespace cvtsets

namespace cvtsets {

// The loader sets the output on the document, above the layer's parent: the interface finds
// it there, and a nearer one first.
TEST_F(CvtSets, TheOutputIsTakenFromTheFirstParentThatHasIt) {
    iCVT3D_CloseMedium3DInterface(t);
    t = nullptr;
    OBJ_Object* top = DOC_CreateNewDocument("document");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(OBJ_InsertObjectTrace(top, nullptr, page, __FILE__, __LINE__), 0);
    OBJ_Object* near = FLR_CreateMemoryStorage();
    for (int round = 0; round < 2; ++round) {
        ISL_SetProperty(page, DOC_PROP_3D_DATA, round ? reinterpret_cast<VXLPARAM>(near) : 0);
        ISL_SetProperty(top, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(storage));
        ASSERT_EQ(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), t);
        ASSERT_NE(c3d_Scene(t)->output, nullptr) << round;
        iCVT3D_CloseMedium3DInterface(t);
        t = nullptr;
        const std::string far = cvttest::Inflate(cvttest::ReadStorage(storage));
        const std::string close = cvttest::Inflate(cvttest::ReadStorage(near));
        EXPECT_EQ((round ? close : far).rfind("<WORLD>", 0), 0u) << round;
        if (round) EXPECT_EQ(far, "(bad stream)") << "the nearer storage taken";
        // Empty the far storage for the next round.
        OBJ_Object* h = nullptr;
        if (FLR_Open(storage, FLR_WRITE, &h) == 0 && h) FLR_Close(h);
    }
    ISL_SetProperty(top, DOC_PROP_3D_DATA, 0);
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(storage));
    OBJ_RemoveObjectTrace(page, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(top, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(near, __FILE__, __LINE__);
    ASSERT_EQ(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), t);
}

}  // namespace cvtsets

namespace cvtsets {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Extrusions by the cell rule and within a crease angle, a point set with a colour a point,
// and named solids: the mesh id from the identifier, the column-major matrix with its
// translation, the strip order, groups from 1, and a mode-3 record writing the solid it names
// under its own matrix.
TEST_F(CvtSets, ExtrusionsPointSetsAndNamedSolids) {
    vxtest::TempFolder dir("cvt-sets-more");
    Table<E3D_Point> ev;
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 3; ++k) ev.items.push_back({double(k), 0, double(j)});
    Table<E3D_Material> em;
    em.items = {Mat(0.1f, 0.2f, 0.3f)};
    for (double crease : {0.0, 0.5}) {
        E3D_ExtrusionBlock e{};
        e.vertexCount = 6, e.vertices = ev.Get(), e.columns = 3, e.rows = 2, e.crease = crease;
        e.materialCount = 1, e.materials = em.Get();
        ASSERT_EQ(t->extrusion(t, &e), 0);
    }
    Table<E3D_Point> pv, pc;
    pv.items = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    pc.items = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    E3D_PointSetBlock ps{pv.Count(), pv.Get(), em.Count(), em.Get(), pc.Count(), pc.Get()};
    ASSERT_EQ(t->pointSet(t, &ps), 0);

    E3D_Point sp[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, sn[4] = {};
    E3D_Strip strip{4, sp, sn};
    E3D_SubMesh sub{};
    sub.stripCount = 1, sub.strips = &strip, sub.material = Mat(0.4f, 0.4f, 0.4f);
    E3D_PatchBlock solid{};
    solid.tableIndex = 4, solid.mode = 1, solid.subMeshCount = 1, solid.subMeshes = &sub;
    const double m[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};   // x doubled, then moved by 10
    std::memcpy(solid.transform, m, sizeof m);
    std::strcpy(solid.name, "solid");
    ASSERT_EQ(t->patchSurface(t, &solid), 0);
    E3D_PatchBlock again{};
    again.tableIndex = 7, again.linkId = 4, again.mode = 3;
    const double n[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    std::memcpy(again.transform, n, sizeof n);
    std::strcpy(again.name, "again");
    ASSERT_EQ(t->patchSurface(t, &again), 0);

    iCVT3D_CloseMedium3DInterface(t);
    t = nullptr;
    const std::string text = cvttest::Inflate(cvttest::ReadStorage(storage));
    std::vector<std::string> meshes;
    for (size_t at = text.find("<MESH ID="); at != std::string::npos;) {
        const size_t end = text.find("</OBJECT>", at);
        meshes.push_back(text.substr(at, end - at));
        at = text.find("<MESH ID=", end);
    }
    ASSERT_EQ(meshes.size(), 5u) << text;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Count(meshes[i], "<P ID="), 6u) << i;
        EXPECT_EQ(Count(meshes[i], "<N ID="), 6u) << i;
        EXPECT_EQ(Count(meshes[i], "<F>"), 4u) << i;
        EXPECT_EQ(Count(meshes[i], "<DIFF>0.1000,0.2000,0.3000</DIFF>"), 1u) << i;
    }
    // The extrusion's first triangle (l, m, m + 1) with l = 0 and m = 3.
    EXPECT_NE(meshes[0].find("<PREF>0</PREF><NREF>0</NREF></FV1><FV2><PREF>3</PREF>"), std::string::npos) << meshes[0];
    EXPECT_EQ(Count(meshes[2], "<PT>"), 3u);
    for (const char* d : {"1.0000,0.0000,0.0000", "0.0000,1.0000,0.0000", "0.0000,0.0000,1.0000"})
        EXPECT_NE(meshes[2].find(std::string("<DIFF>") + d), std::string::npos) << d;
    EXPECT_EQ(meshes[3].rfind("<MESH ID=\"5\">", 0), 0u) << "identifier 4 + 1";
    EXPECT_EQ(meshes[4].rfind("<MESH ID=\"8\">", 0), 0u) << "identifier 7 + 1";
    EXPECT_NE(meshes[3].find("<MAT ID=\"1\">"), std::string::npos) << "groups counted from 1";
    EXPECT_EQ(Count(meshes[3], "<N ID="), 0u);
    EXPECT_NE(meshes[3].find(">12.0000,1.0000,0.0000</P>"), std::string::npos) << meshes[3];
    // Even triangles first, then the odd ones turned: (0, 1, 2), (1, 3, 2).
    EXPECT_NE(meshes[3].find("<PREF>1</PREF></FV1><FV2><PREF>3</PREF></FV2><FV3><PREF>2</PREF>"), std::string::npos);
    EXPECT_NE(meshes[4].find(">1.0000,6.0000,0.0000</P>"), std::string::npos) << "the named solid under the record's matrix";
}

}  // namespace cvtsets

namespace cvtsets {

// A body switches the single line sets off for the whole document, those walked before it too;
// its own mesh and a line set's polylines are still written.
TEST_F(CvtSets, AfterABodyNoSingleLineSetIsWritten) {
    const double square[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    E3D_BodyTriangle tri[1] = {};
    tri[0].p[0] = {0, 0, 0}, tri[0].p[1] = {1, 0, 0}, tri[0].p[2] = {0, 1, 0};
    for (auto& n : tri[0].n) n = {0, 0, 1};
    E3D_FaceGroup g{};
    g.triangleCount = 1, g.triangles = tri, g.material = Mat(0.3f, 0.3f, 0.3f);
    const E3D_BodyRecord body{1, &g};
    for (int withBody = 0; withBody < 2; ++withBody) {
        if (!t) {
            ASSERT_EQ(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), t);
            model = t->makeObject(t, nullptr);
            t->setGroup(t, model);
        }
        ASSERT_EQ(t->polyline(t, square, 4, 1), 0);
        if (withBody) ASSERT_EQ(t->body(t, &body), 0);
        ASSERT_EQ(t->polyline(t, square, 3, 0), 0);
        const std::string text = CloseText();
        ASSERT_EQ(text.rfind("<WORLD>", 0), 0u) << withBody;
        EXPECT_EQ(Count(text, "<STR NAME=\"LINE\">"), withBody ? 0u : 2u) << text.substr(0, 1500);
        EXPECT_EQ(Count(text, "<L><MATREF>"), withBody ? 0u : 6u);
        EXPECT_EQ(Count(text, "<F><MATREF>"), withBody ? 1u : 0u) << "the body's triangle";
    }
    EXPECT_EQ(t, nullptr);
    ASSERT_EQ(iCVT3D_OpenMedium3DInterface(&t, layer, nullptr), t);
    // A refused body leaves the lines on.
    EXPECT_EQ(t->body(t, nullptr), -1);
    EXPECT_EQ(c3d_Scene(t)->lineOutput, 1);
    // Corners far out, infinite or not numbers are welded without a cell number overflowing.
    model = t->makeObject(t, nullptr);
    t->setGroup(t, model);
    tri[0].p[0] = {std::numeric_limits<double>::infinity(), 1e300, -1e300};
    tri[0].p[1] = {std::numeric_limits<double>::quiet_NaN(), 0, 0};
    ASSERT_EQ(t->body(t, &body), 0);
    EXPECT_EQ(CloseText().rfind("<WORLD>", 0), 0u);
}

}  // namespace cvtsets
