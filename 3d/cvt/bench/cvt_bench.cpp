// The XGL writer against the format's physical limit (not a test): a 1,000,000-triangle
// surface (a 1001 x 501 vertex grid) written with writer kind 1 and kind 9 into a memory
// storage, beside the identical text formatted with snprintf into one buffer and compressed
// with compress2 at the same level. Prints ours ÷ peer for time and both sizes. The NURBS row:
// 2,000 bicubic surfaces of 16 x 16 control points made through slot 85 and written at close,
// against GLU's own tessellation of the same surfaces (its tessellator mode, triangles taken by
// callback, as many samples a direction as ours) followed by the same snprintf + compress2
// writing of its triangles; it prints ours ÷ (GLU + that writing).
// Usage: cvt_bench [rounds] [kinds|nurbs|sets ...]   (run it with taskset -c 13,14; every row
// when none is named)
#include <GL/glu.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cvt.h"
#include "tests/xgl_read.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace cvtbench {
// The triangle count comes from the cells between vertices: 1000 x 500 cells of two triangles each
// make 1,000,000.
constexpr uint32_t kColumns = 1001, kRows = 501;
}

namespace {

// One mesh that Ours, Peer and OursSet all read. Each entry of rows points at three consecutive
// indices inside tri, so tri must not grow or be replaced once rows is filled, and a copied Grid
// would still point into the source's tri.
struct Grid {
    std::vector<double> v, n;
    std::vector<uint32_t> tri;
    std::vector<uint32_t*> rows;
};

Grid MakeGrid(uint32_t columns = cvtbench::kColumns, uint32_t rows = cvtbench::kRows) {
    Grid g;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            // Height stays within ±0.25. The normal below is made from this height, not from the
            // slope of the surface; both writers read the same array, so their texts can still be
            // compared.
            const double x = c * 0.01, y = r * 0.013, z = 0.25 * std::sin(x * 3) * std::cos(y * 2);
            g.v.insert(g.v.end(), {x, y, z});
            const double l = std::sqrt(1 + z * z);
            g.n.insert(g.n.end(), {-z / l * 0.5, z / l * 0.25, 1 / l});
        }
    // Writing the bound as r + 1 < rows keeps the unsigned arithmetic from wrapping when rows is
    // 0; a grid with a single row or column gets no triangles.
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            const uint32_t a = r * columns + c;
            // The two triangles share the diagonal from a + 1 to a + columns and turn the same
            // way. With 1001 columns the first cell gives (0, 1, 1001) and (1, 1002, 1001).
            g.tri.insert(g.tri.end(), {a, a + 1, a + columns, a + 1, a + columns + 1, a + columns});
        }
    // Addresses are taken in a pass of their own, after the last insert, because an insert may
    // reallocate tri and leave earlier pointers dangling.
    for (size_t i = 0; i < g.tri.size(); i += 3) g.rows.push_back(&g.tri[i]);
    return g;
}

// Seconds on a steady clock, which never steps back; only differences between two calls mean
// anything.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Ours: open, write the mesh, close; the document lands in the memory storage.
double Ours(OBJ_Object* layer, OBJ_Object* storage, Grid& g, int32_t kind, std::string* doc) {
    // The clock covers open, write and close. Reading the document back out of the storage happens
    // after t1, so it isn't charged to the writer.
    const double t0 = Now();
    E3D_Medium* t = nullptr;
    iCVT3D_OpenMedium3DInterface(&t, layer, nullptr);
    Medium3DScene* s = c3d_Scene(t);
    s->vertexCount = uint32_t(g.v.size() / 3), s->vertices = g.v.data();
    // Normals are handed over for kind 9 only; with kind 1 the pointer is null, and Peer likewise
    // prints no N elements.
    s->vertexNormals = kind == 9 ? g.n.data() : nullptr;
    s->triangleCount = uint32_t(g.rows.size()), s->triangles = g.rows.data();
    s->writerKind = kind;
    c3d_MaterialMeshDefault(t);
    // A failure is printed but does not stop the run: the time still enters the best-of figure.
    if (xgl_WriteMesh(t, "grid") != 0) std::printf("the writer failed\n");
    // The arrays belong to g and are used again in the next round, so the scene gives up its
    // pointers before the medium is closed.
    s->vertices = nullptr, s->vertexNormals = nullptr, s->triangles = nullptr;
    iCVT3D_CloseMedium3DInterface(t);
    const double t1 = Now();
    *doc = cvttest::ReadStorage(storage);
    return t1 - t0;
}

// The peer: the same text through snprintf into one buffer, then compress2 at level 6.
double Peer(const Grid& g, int32_t kind, std::string* text, std::vector<unsigned char>* out) {
    const double t0 = Now();
    const size_t vc = g.v.size() / 3, tc = g.rows.size();
    // This must hold the whole text: snprintf returns the length it wanted to write, so after a
    // truncation p would pass end. With six-digit indices a kind-9 face takes 172 of its 260
    // characters, and 160 a vertex covers a P and an N element together. The zero fill of the
    // vector is part of the timed stretch.
    std::vector<char> buf(vc * 160 + tc * 260 + 4096);
    char* p = buf.data();
    char* end = buf.data() + buf.size();
    // main compares this text with the inflated document for equality, so element order, number
    // formats and the constants here have to follow the writer exactly.
    p += std::snprintf(p, size_t(end - p),
                       "<WORLD><NAME></NAME><LIGHTING><AMBIENT>%.3f,%.3f,%.3f</AMBIENT><DIRECTIONALLIGHT>"
                       "<DIFFUSE>%.4f,%.4f,%.4f</DIFFUSE><SPECULAR>%.4f,%.4f,%.4f</SPECULAR>"
                       "<DIRECTION>%.4f,%.4f,%.4f</DIRECTION></DIRECTIONALLIGHT></LIGHTING>"
                       "<BACKGROUND><BACKCOLOR>%.4f,%.4f,%.4f</BACKCOLOR></BACKGROUND>",
                       0.1, 0.1, 0.1, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, -0.3, 0.25, 0.6, 1.0, 1.0, 1.0);
    p += std::snprintf(p, size_t(end - p), "<MAT ID=\"%d\"><AMB>%.4f,%.4f,%.4f</AMB><DIFF>%.4f,%.4f,%.4f</DIFF></MAT>", 1,
                       0.5, 0.5, 0.5, 0.5, 0.5, 0.5);
    p += std::snprintf(p, size_t(end - p), "<MESH ID=\"%d\"><SURFACE/>", 1);
    for (size_t i = 0; i < vc; ++i)
        p += std::snprintf(p, size_t(end - p), "<P ID=\"%d\">%.4f,%.4f,%.4f</P>", int(i), g.v[3 * i], g.v[3 * i + 1],
                           g.v[3 * i + 2]);
    // All normals come after all points, under the same numbering from 0.
    if (kind == 9)
        for (size_t i = 0; i < vc; ++i)
            p += std::snprintf(p, size_t(end - p), "<N ID=\"%d\">%.4f,%.4f,%.4f</N>", int(i), g.n[3 * i], g.n[3 * i + 1],
                               g.n[3 * i + 2]);
    for (size_t i = 0; i < tc; ++i) {
        const uint32_t* v = g.rows[i];
        // Each vertex has one normal with the same index, so every PREF and its NREF carry the
        // same number.
        if (kind == 9)
            p += std::snprintf(p, size_t(end - p),
                               "<F><MATREF>%d</MATREF><FV1><PREF>%d</PREF><NREF>%d</NREF></FV1><FV2><PREF>%d</PREF>"
                               "<NREF>%d</NREF></FV2><FV3><PREF>%d</PREF><NREF>%d</NREF></FV3></F>",
                               1, int(v[0]), int(v[0]), int(v[1]), int(v[1]), int(v[2]), int(v[2]));
        else
            p += std::snprintf(p, size_t(end - p),
                               "<F><MATREF>%d</MATREF><FV1><PREF>%d</PREF></FV1><FV2><PREF>%d</PREF></FV2>"
                               "<FV3><PREF>%d</PREF></FV3></F>",
                               1, int(v[0]), int(v[1]), int(v[2]));
    }
    p += std::snprintf(p, size_t(end - p),
                       "</MESH><OBJECT><DATA ORG=\"Quorel Corporation\"><STR NAME=\"OBJECTNAME\">%s</STR></DATA>"
                       "<NAME>%s</NAME><MESHREF>%d</MESHREF></OBJECT></WORLD>",
                       "grid", "grid", 1);
    const size_t n = size_t(p - buf.data());
    // compressBound gives the worst-case size, so compress2 cannot run out of room. size goes in
    // as the capacity and comes back as the length actually used, which the second resize then
    // applies.
    uLongf size = compressBound(uLong(n));
    out->resize(size);
    compress2(out->data(), &size, reinterpret_cast<const Bytef*>(buf.data()), uLong(n), Z_DEFAULT_COMPRESSION);
    out->resize(size);
    const double t1 = Now();
    // The copy for the comparison is made after the clock has stopped.
    text->assign(buf.data(), n);
    return t1 - t0;
}

// ---- NURBS ----
constexpr int kSurfaces = 2000, kPoints = 16, kKnots = kPoints + 4;

// One knot vector serves both directions of every surface; only the control points differ.
struct Surfaces {
    std::vector<double> knots;
    std::vector<std::vector<double>> control;   // 16 x 16 x 4 each, u stride 64, v stride 4
};

Surfaces MakeSurfaces() {
    Surfaces s;
    // Clamping repeats the end knots four times, as order 4 needs for the surface to reach its
    // border control points. Indices 0 to 3 give 0, index 4 gives 1/13, index 15 gives 12/13 and
    // 16 to 19 give 1, which leaves 13 spans.
    for (int i = 0; i < kKnots; ++i) s.knots.push_back(std::clamp(double(i - 3) / (kPoints - 3), 0.0, 1.0));
    for (int k = 0; k < kSurfaces; ++k) {
        std::vector<double> c;
        // i is the outer loop, so a step in i is 16 x 4 = 64 doubles and a step in j is 4: point
        // (2, 3) starts at 2 * 64 + 3 * 4 = 140. The strides passed to slot 85 and to GLU rely on
        // this order. The weight is 1 throughout, and k shifts the wave so that no two surfaces
        // are alike.
        for (int i = 0; i < kPoints; ++i)
            for (int j = 0; j < kPoints; ++j)
                c.insert(c.end(), {double(i), double(j), std::sin(0.4 * i + 0.01 * k) * std::cos(0.3 * j), 1.0});
        s.control.push_back(std::move(c));
    }
    return s;
}

// Ours: the surfaces through slot 85, tessellated and written by the walk at close.
double OursNurbs(OBJ_Object* layer, OBJ_Object* storage, const Surfaces& s, std::string* doc) {
    // Here the clock also covers handing the surfaces over, since PeerNurbs times its tessellation
    // too. The caller must have put a scene into the edit data's root3D before this call.
    const double t0 = Now();
    E3D_Medium* t = nullptr;
    iCVT3D_OpenMedium3DInterface(&t, layer, nullptr);
    t->setGroup(t, t->makeObject(t, nullptr));
    for (const auto& c : s.control)
        if (t->nurbsSurface(t, kKnots, kKnots, s.knots.data(), s.knots.data(), c.data(), 4 * kPoints, 4, 4, 4, 0) != 0)
            std::printf("slot 85 refused a surface\n");
    iCVT3D_CloseMedium3DInterface(t);
    const double t1 = Now();
    *doc = cvttest::ReadStorage(storage);
    return t1 - t0;
}

// The sets row: a face set of the grid's triangles and an elevation grid, made through the
// table's slots, converted and written at close (the close is timed: the walk, the conversion
// and the writer), against the same triangles as one kind-1 mesh by the floor.
double OursSet(OBJ_Object* layer, EEL_EDTDESC* edit, OBJ_Object* storage, const Grid& g, uint32_t columns, bool grid,
               std::string* doc) {
    // The scene is made and given up within this function, unlike OursNurbs, where main does both
    // around the call. It goes into root3D before the medium is opened.
    auto* scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
    edit->root3D = scene;
    E3D_Medium* t = nullptr;
    iCVT3D_OpenMedium3DInterface(&t, layer, nullptr);
    t->setGroup(t, t->makeObject(t, nullptr));
    const size_t vc = g.v.size() / 3;
    std::vector<E3D_Point> points(vc);
    // The blocks take arrays of pointers to points, so pp mirrors points. Both are sized up front,
    // which keeps the addresses stored in pp valid.
    std::vector<E3D_Point*> pp(vc);
    for (size_t i = 0; i < vc; ++i) points[i] = {g.v[3 * i], g.v[3 * i + 1], g.v[3 * i + 2]}, pp[i] = &points[i];
    E3D_Material m{{0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}, 20, 1, {0, 0, 0}};
    E3D_Material* mp = &m;
    if (grid) {
        E3D_ElevGridBlock b{};
        // The row count is recovered by division, so columns has to be the value the grid was made
        // with: 1,000,000 vertices over 1000 columns give 1000 rows.
        b.vertexCount = uint32_t(vc), b.vertices = pp.data(), b.columns = columns, b.rows = uint32_t(vc / columns);
        b.materialCount = 1, b.materials = &mp;
        if (t->elevGrid(t, &b) != 0) std::printf("the grid slot failed\n");
    } else {
        std::vector<E3D_Face> faces(g.rows.size());
        std::vector<E3D_Face*> fp(faces.size());
        for (size_t i = 0; i < faces.size(); ++i) {
            faces[i] = E3D_Face{};
            // The face borrows its three indices straight from g.tri through rows. Material 0 is
            // the only one in the block, and the colour index is set to none.
            faces[i].type = 0, faces[i].vertexIndexCount = 3, faces[i].vertexIndexes = g.rows[i];
            faces[i].material = 0, faces[i].colour = E3D_NO_INDEX;
            fp[i] = &faces[i];
        }
        E3D_FaceBlock b{};
        b.faceCount = uint32_t(faces.size()), b.faces = fp.data(), b.vertexCount = uint32_t(vc), b.vertices = pp.data();
        b.materialCount = 1, b.materials = &mp;
        // Success reads the other way round from elevGrid: there a nonzero result is the failure,
        // here a zero or null one is.
        if (!t->faceSet(t, &b, nullptr)) std::printf("the face set slot failed\n");
    }
    const double t0 = Now();
    iCVT3D_CloseMedium3DInterface(t);
    const double t1 = Now();
    // root3D is cleared before the scene goes to the next call, so the edit data isn't left
    // pointing at it.
    edit->root3D = nullptr;
    EEL3D_CreateObject(scene, 1, 0, 0);
    *doc = cvttest::ReadStorage(storage);
    return t1 - t0;
}

// GLU's primitives as triangles.
struct Collected {
    std::vector<double> v;   // every vertex GLU hands over
    std::vector<uint32_t> tri;
    // type and first describe the primitive now open: Begin sets them and End reads them. tri
    // holds vertex numbers, not offsets into v, where a vertex takes three doubles.
    GLenum type = 0;
    uint32_t first = 0;
};

void GLAPIENTRY Begin(GLenum type, void* user) {
    auto* c = static_cast<Collected*>(user);
    c->type = type;
    c->first = uint32_t(c->v.size() / 3);
}
void GLAPIENTRY Vertex(GLfloat* p, void* user) {
    static_cast<Collected*>(user)->v.insert(static_cast<Collected*>(user)->v.end(), {p[0], p[1], p[2]});
}
// Turns the vertices gathered since Begin into triangles. Fewer than three vertices give none, and
// the i + 2 < n form keeps the unsigned bound from wrapping.
void GLAPIENTRY End(void* user) {
    auto* c = static_cast<Collected*>(user);
    const uint32_t n = uint32_t(c->v.size() / 3) - c->first, f = c->first;
    for (uint32_t i = 0; i + 2 < n; ++i) {
        switch (c->type) {
        case GL_TRIANGLES:
            // Separate triangles share no vertices, so only every third position starts one.
            if (i % 3 == 0) c->tri.insert(c->tri.end(), {f + i, f + i + 1, f + i + 2});
            break;
        case GL_TRIANGLE_FAN: c->tri.insert(c->tri.end(), {f, f + i + 1, f + i + 2}); break;
        case GL_TRIANGLE_STRIP:
        case GL_QUAD_STRIP:
            // A strip flips direction at each step, so odd triangles swap their first two corners
            // to keep one winding. With f = 10 and four vertices the result is (10, 11, 12) and
            // (12, 11, 13), which is also how a quad of a quad strip splits in two.
            if (i % 2 == 0) c->tri.insert(c->tri.end(), {f + i, f + i + 1, f + i + 2});
            else c->tri.insert(c->tri.end(), {f + i + 1, f + i, f + i + 2});
            break;
        default: break;
        }
    }
}

// Makes a renderer that reports its triangles through the three callbacks instead of drawing them.
// The caller deletes it, and may use it for many surfaces.
GLUnurbs* Tessellator(GLfloat step) {
    GLUnurbs* nurbs = gluNewNurbsRenderer();
    gluNurbsProperty(nurbs, GLU_NURBS_MODE, GLU_NURBS_TESSELLATOR);
    // With matrix loading on, GLU would fetch its matrices from the current GL context, and this
    // program creates none. Culling is off so that no part of a surface is dropped for lying
    // outside a view.
    gluNurbsProperty(nurbs, GLU_AUTO_LOAD_MATRIX, GL_FALSE);
    gluNurbsProperty(nurbs, GLU_CULLING, GL_FALSE);
    gluNurbsProperty(nurbs, GLU_DISPLAY_MODE, GLU_FILL);
    // Domain distance fixes the sampling by parameter steps alone, so the triangle count does not
    // depend on a view or on the size of the surface.
    gluNurbsProperty(nurbs, GLU_SAMPLING_METHOD, GLU_DOMAIN_DISTANCE);
    gluNurbsProperty(nurbs, GLU_U_STEP, step);   // steps a unit of parameter
    gluNurbsProperty(nurbs, GLU_V_STEP, step);
    // The _DATA forms pass the pointer set by gluNurbsCallbackData as the last argument, which is
    // how the callbacks find their Collected. The cast hides the signatures from the compiler, so
    // they must be kept matched to GLU's by hand.
    gluNurbsCallback(nurbs, GLU_NURBS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&Begin));
    gluNurbsCallback(nurbs, GLU_NURBS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&Vertex));
    gluNurbsCallback(nurbs, GLU_NURBS_END_DATA, reinterpret_cast<_GLUfuncptr>(&End));
    return nurbs;
}

// Appends one surface to got; the callbacks have all run by the time gluEndSurface returns. The
// arguments mirror those for slot 85: 20 knots, strides 64 and 4, order 4 both ways.
void Tessellate(GLUnurbs* nurbs, std::vector<GLfloat>& knots, std::vector<GLfloat>& control, Collected* got) {
    gluNurbsCallbackData(nurbs, got);
    gluBeginSurface(nurbs);
    gluNurbsSurface(nurbs, kKnots, knots.data(), kKnots, knots.data(), 4 * kPoints, 4, control.data(), 4, 4,
                    GL_MAP2_VERTEX_4);
    gluEndSurface(nurbs);
}

// GLU lays a whole number of steps in each knot span, so its counts jump: the steps a unit of
// parameter of its nearest tessellations of a surface with at most and at least `triangles`.
std::pair<GLfloat, GLfloat> Calibrate(const Surfaces& s, size_t triangles) {
    // Surface 0 can stand for the rest, because all of them share the knots and the step size
    // alone decides the sampling.
    std::vector<GLfloat> knots(s.knots.begin(), s.knots.end()), control(s.control[0].begin(), s.control[0].end());
    GLfloat below = 1;
    // Tries whole steps upward until the count reaches the target. For a target of 1000 and counts
    // of 800, 800 and 1100 at steps 5, 6 and 7, it returns {6, 7}; an exact hit returns the same
    // step twice. If even step 1 exceeds the target, below is still 1. The limit on step ends the
    // search when the target is never reached.
    for (GLfloat step = 1;; step += 1) {
        GLUnurbs* nurbs = Tessellator(step);
        Collected got;
        Tessellate(nurbs, knots, control, &got);
        gluDeleteNurbsRenderer(nurbs);
        if (got.tri.size() / 3 <= triangles) below = step;
        if (got.tri.size() / 3 >= triangles || step > 1000) return {below, step};
    }
}

// The peer: GLU's tessellation of every surface at `step`, then one mesh a surface formatted
// with snprintf and compressed with compress2, as the kind-1 floor.
double PeerNurbs(const Surfaces& s, GLfloat step, size_t* bytes, size_t* triangles) {
    const double t0 = Now();
    // GLU takes floats, so the conversion from double is part of the peer's timed work, here and
    // for the control points of each surface.
    std::vector<GLfloat> knots(s.knots.begin(), s.knots.end());
    std::vector<GLfloat> control;
    GLUnurbs* nurbs = Tessellator(step);
    std::string text;
    // Room for 256 MiB up front saves repeated reallocation; the string can still grow past it.
    text.reserve(size_t(256) << 20);
    char line[320];
    // Appends n characters from line, so no single piece may reach 320. That is why the header
    // comes in two parts: together they run to 388 characters.
    auto put = [&](int n) { text.append(line, size_t(n)); };
    put(std::snprintf(line, sizeof line,
                      "<WORLD><NAME></NAME><LIGHTING><AMBIENT>%.3f,%.3f,%.3f</AMBIENT><DIRECTIONALLIGHT>"
                      "<DIFFUSE>%.4f,%.4f,%.4f</DIFFUSE><SPECULAR>%.4f,%.4f,%.4f</SPECULAR>",
                      0.1, 0.1, 0.1, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0));
    put(std::snprintf(line, sizeof line,
                      "<DIRECTION>%.4f,%.4f,%.4f</DIRECTION></DIRECTIONALLIGHT></LIGHTING>"
                      "<BACKGROUND><BACKCOLOR>%.4f,%.4f,%.4f</BACKCOLOR></BACKGROUND>"
                      "<MAT ID=\"%d\"><AMB>%.4f,%.4f,%.4f</AMB><DIFF>%.4f,%.4f,%.4f</DIFF></MAT>",
                      -0.3, 0.25, 0.6, 1.0, 1.0, 1.0, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5));
    size_t all = 0;
    int id = 0;
    for (const auto& c : s.control) {
        control.assign(c.begin(), c.end());
        // A fresh Collected for each surface restarts the vertex numbers at 0, matching the P
        // numbering within its own mesh. Mesh numbers run from 1 through the whole text, and the
        // object's MESHREF uses the same id.
        Collected got;
        Tessellate(nurbs, knots, control, &got);
        ++id;
        put(std::snprintf(line, sizeof line, "<MESH ID=\"%d\"><SURFACE/>", id));
        for (size_t i = 0; i < got.v.size() / 3; ++i)
            put(std::snprintf(line, sizeof line, "<P ID=\"%d\">%.4f,%.4f,%.4f</P>", int(i), got.v[3 * i], got.v[3 * i + 1],
                              got.v[3 * i + 2]));
        for (size_t i = 0; i < got.tri.size(); i += 3)
            put(std::snprintf(line, sizeof line,
                              "<F><MATREF>%d</MATREF><FV1><PREF>%d</PREF></FV1><FV2><PREF>%d</PREF></FV2>"
                              "<FV3><PREF>%d</PREF></FV3></F>",
                              1, int(got.tri[i]), int(got.tri[i + 1]), int(got.tri[i + 2])));
        put(std::snprintf(line, sizeof line,
                          "</MESH><OBJECT><DATA ORG=\"Quorel Corporation\"><STR NAME=\"OBJECTNAME\">%s</STR></DATA>"
                          "<NAME>%s</NAME><MESHREF>%d</MESHREF></OBJECT>",
                          "NURBS Surface", "NURBS Surface", id));
        all += got.tri.size() / 3;
    }
    text += "</WORLD>";
    gluDeleteNurbsRenderer(nurbs);
    uLongf size = compressBound(uLong(text.size()));
    std::vector<unsigned char> out(size);
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()), Z_DEFAULT_COMPRESSION);
    const double t1 = Now();
    *bytes = size, *triangles = all;
    return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that isn't a number reads as 0 and becomes one round; without an argument there are
    // three.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Row names count from the second argument on, so the rounds must come first. "cvt_bench
    // nurbs" alone means one round of every row, while "cvt_bench 5 nurbs" runs only that row.
    auto wanted = [&](const char* row) {
        if (argc <= 2) return true;
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], row) == 0) return true;
        return false;
    };
    OBJ_Object* page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    // The page gets the storage as its 3D data; the rows below read their finished documents back
    // from this one storage.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(storage));
    Grid g = MakeGrid();
    std::printf("%zu vertices, %zu triangles, %d rounds (best of each)\n", g.v.size() / 3, g.rows.size(), rounds);
    if (wanted("kinds"))
        std::printf("%-5s %9s %9s %7s %12s %12s %8s %s\n", "kind", "ours s", "peer s", "ratio", "ours bytes", "peer bytes",
                    "size", "same text");
    int status = 0;
    for (int32_t kind : {1, 9}) {
        if (!wanted("kinds")) break;
        // The start value is larger than any real time, so the first round always replaces it.
        double ours = 1e30, peer = 1e30;
        std::string doc, text;
        std::vector<unsigned char> z;
        for (int r = 0; r < rounds; ++r) {
            ours = std::min(ours, Ours(layer, storage, g, kind, &doc));
            peer = std::min(peer, Peer(g, kind, &text, &z));
        }
        // doc, text and z are those of the last round, while the times are the best of all rounds.
        const bool same = cvttest::Inflate(doc) == text;
        const double ratio = ours / peer, size = double(doc.size()) / double(z.size());
        std::printf("%-5d %9.3f %9.3f %7.2f %12zu %12zu %8.4f %s\n", kind, ours, peer, ratio, doc.size(), z.size(), size,
                    same ? "yes" : "NO");
        // Differing text fails the row just as a slow or oversized result does, so the line
        // printed after the loop can say NOT MET even when both numbers are within their limits.
        if (!same || ratio > 1.3 || size > 1.01) status = 1;
    }
    if (wanted("kinds")) std::printf("target: ratio <= 1.3, size within 1 %%: %s\n", status ? "NOT MET" : "met");

    // NURBS: the edit data's scene receives the surfaces of each round.
    EEL_EDTDESC* edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    if (wanted("nurbs")) {
        const Surfaces surfaces = MakeSurfaces();
        // Describes surface 0 with the layout OursNurbs passes, only to learn how many samples our
        // side takes in each direction.
        E3D_NurbsSurfaceBlock one{};
        one.uKnotCount = one.vKnotCount = kKnots;
        one.uKnots = one.vKnots = const_cast<double*>(surfaces.knots.data());
        one.control = const_cast<double*>(surfaces.control[0].data());
        one.uStride = 4 * kPoints, one.vStride = 4, one.uOrder = one.vOrder = 4;
        std::vector<double> us, vs;
        c3d_NurbsSurfaceSamples(&one, &us, &vs);
        // Samples bound the cells, and each cell is two triangles: 40 x 40 samples would make 2 *
        // 39 * 39 = 3042 a surface.
        const auto [below, above] = Calibrate(surfaces, 2 * (us.size() - 1) * (vs.size() - 1));
        double ours = 1e30, peerBelow = 1e30, peerAbove = 1e30;
        std::string doc;
        size_t bytes[2] = {0, 0}, triangles[2] = {0, 0};
        for (int r = 0; r < rounds; ++r) {
            // Every round gets a new scene, so surfaces from earlier rounds are not written again.
            auto* scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
            edit->root3D = scene;
            ours = std::min(ours, OursNurbs(layer, storage, surfaces, &doc));
            edit->root3D = nullptr;
            EEL3D_CreateObject(scene, 1, 0, 0);
            peerBelow = std::min(peerBelow, PeerNurbs(surfaces, below, &bytes[0], &triangles[0]));
            peerAbove = std::min(peerAbove, PeerNurbs(surfaces, above, &bytes[1], &triangles[1]));
        }
        const std::string text = cvttest::Inflate(doc);
        size_t faces = 0;
        // Counts our triangles in the last document. The closing bracket in the pattern keeps the
        // FV1 to FV3 elements from matching.
        for (size_t at = text.find("<F>"); at != std::string::npos; at = text.find("<F>", at + 1)) ++faces;
        std::printf("\nNURBS: %d bicubic surfaces of %d x %d points, ours %zu x %zu samples each, %d rounds (best of each);\n"
                    "GLU at its nearest counts at most and at least ours (steps %g and %g a unit)\n",
                    kSurfaces, kPoints, kPoints, us.size(), vs.size(), rounds, double(below), double(above));
        std::printf("%-9s %9s %9s %7s %12s %12s %10s %10s\n", "GLU", "ours s", "GLU+w s", "ratio", "ours bytes", "peer bytes",
                    "ours tris", "GLU tris");
        const double peers[2] = {peerBelow, peerAbove};
        const char* names[2] = {"at most", "at least"};
        for (int k = 0; k < 2; ++k)
            std::printf("%-9s %9.3f %9.3f %7.2f %12zu %12zu %10zu %10zu\n", names[k], ours, peers[k], ours / peers[k], doc.size(),
                        bytes[k], faces, triangles[k]);
        // Judged against GLU doing no more than ours.
        const double ratio = ours / peerBelow;
        // Only the lower GLU count decides the result; the higher one is printed for comparison.
        std::printf("target: ratio <= 1.2 (against GLU at most ours): %s\n", ratio <= 1.2 ? "met" : "NOT MET");
        if (ratio > 1.2) status = 1;
    }

    // The sets row.
    struct Row {
        const char* name;
        uint32_t columns, rows;
        bool grid;
    };
    // Kept apart from status so that the sets verdict isn't coloured by a row that failed earlier.
    bool setsShort = false;
    // The face set has 1,000,000 triangles, while the elevation grid of 1000 x 1000 vertices has 2
    // * 999 * 999 = 1,996,002. Each is compared with a floor made from its own grid.
    for (const Row& row : {Row{"face set", 1001, 501, false}, Row{"grid", 1000, 1000, true}}) {
        if (!wanted("sets")) break;
        Grid sg = MakeGrid(row.columns, row.rows);
        double ours = 1e30, peer = 1e30;
        std::string doc, text;
        std::vector<unsigned char> z;
        for (int r = 0; r < rounds; ++r) {
            ours = std::min(ours, OursSet(layer, edit, storage, sg, row.columns, row.grid, &doc));
            peer = std::min(peer, Peer(sg, 1, &text, &z));
        }
        const double ratio = ours / peer;
        std::printf("%-9s %zu triangles: ours %.3f s (%zu bytes), floor %.3f s (%zu bytes), ratio %.2f\n", row.name,
                    sg.rows.size(), ours, doc.size(), peer, z.size(), ratio);
        if (ratio > 1.3) setsShort = true;
    }
    if (wanted("sets")) std::printf("target: sets ratio <= 1.3: %s\n", setsShort ? "NOT MET" : "met");
    if (setsShort) status = 1;
    // The page lets go of the storage before the storage is destroyed, so it holds no stale
    // pointer when its own turn comes.
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
    OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    // 0 when every row that ran met its target, 1 otherwise.
    return status;
}
