// The XGL writer against the format's physical limit (not a test): a 1,000,000-triangle
// surface (a 1001 x 501 vertex grid) written with writer kind 1 and kind 9 into a memory
// storage, beside the identical text formatted with snprintf into one buffer and compressed
// with compress2 at the same level. Prints ours ÷ peer for time and both sizes.
// Usage: cvt_bench [rounds]   (run it with taskset -c 13,14)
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
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace cvtbench {
constexpr uint32_t kColumns = 1001, kRows = 501;
}

namespace {

struct Grid {
    std::vector<double> v, n;
    std::vector<uint32_t> tri;
    std::vector<uint32_t*> rows;
};

Grid MakeGrid(uint32_t columns = cvtbench::kColumns, uint32_t rows = cvtbench::kRows) {
    Grid g;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            const double x = c * 0.01, y = r * 0.013, z = 0.25 * std::sin(x * 3) * std::cos(y * 2);
            g.v.insert(g.v.end(), {x, y, z});
            const double l = std::sqrt(1 + z * z);
            g.n.insert(g.n.end(), {-z / l * 0.5, z / l * 0.25, 1 / l});
        }
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            const uint32_t a = r * columns + c;
            g.tri.insert(g.tri.end(), {a, a + 1, a + columns, a + 1, a + columns + 1, a + columns});
        }
    for (size_t i = 0; i < g.tri.size(); i += 3) g.rows.push_back(&g.tri[i]);
    return g;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Ours: open, write the mesh, close; the document lands in the memory storage.
double Ours(OBJ_Object* layer, OBJ_Object* storage, Grid& g, int32_t kind, std::string* doc) {
    const double t0 = Now();
    E3D_Medium* t = nullptr;
    iCVT3D_OpenMedium3DInterface(&t, layer, nullptr);
    Medium3DScene* s = c3d_Scene(t);
    s->vertexCount = uint32_t(g.v.size() / 3), s->vertices = g.v.data();
    s->vertexNormals = kind == 9 ? g.n.data() : nullptr;
    s->triangleCount = uint32_t(g.rows.size()), s->triangles = g.rows.data();
    s->writerKind = kind;
    c3d_MaterialMeshDefault(t);
    if (xgl_WriteMesh(t, "grid") != 0) std::printf("the writer failed\n");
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
    std::vector<char> buf(vc * 160 + tc * 260 + 4096);
    char* p = buf.data();
    char* end = buf.data() + buf.size();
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
    if (kind == 9)
        for (size_t i = 0; i < vc; ++i)
            p += std::snprintf(p, size_t(end - p), "<N ID=\"%d\">%.4f,%.4f,%.4f</N>", int(i), g.n[3 * i], g.n[3 * i + 1],
                               g.n[3 * i + 2]);
    for (size_t i = 0; i < tc; ++i) {
        const uint32_t* v = g.rows[i];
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
    uLongf size = compressBound(uLong(n));
    out->resize(size);
    compress2(out->data(), &size, reinterpret_cast<const Bytef*>(buf.data()), uLong(n), Z_DEFAULT_COMPRESSION);
    out->resize(size);
    const double t1 = Now();
    text->assign(buf.data(), n);
    return t1 - t0;
}

// The sets row: a face set of the grid's triangles and an elevation grid, made through the
// table's slots, converted and written at close (the close is timed: the walk, the conversion
// and the writer), against the same triangles as one kind-1 mesh by the floor.
double OursSet(OBJ_Object* layer, EEL_EDTDESC* edit, OBJ_Object* storage, const Grid& g, uint32_t columns, bool grid,
               std::string* doc) {
    auto* scene = static_cast<E3D_Object*>(EEL3D_CreateObject(nullptr, 0, VXLPARAM(E3D_SCENE), 0));
    edit->root3D = scene;
    E3D_Medium* t = nullptr;
    iCVT3D_OpenMedium3DInterface(&t, layer, nullptr);
    t->setGroup(t, t->makeObject(t, nullptr));
    const size_t vc = g.v.size() / 3;
    std::vector<E3D_Point> points(vc);
    std::vector<E3D_Point*> pp(vc);
    for (size_t i = 0; i < vc; ++i) points[i] = {g.v[3 * i], g.v[3 * i + 1], g.v[3 * i + 2]}, pp[i] = &points[i];
    E3D_Material m{{0.2f, 0.2f, 0.2f}, {0.5f, 0.5f, 0.5f}, {0.1f, 0.1f, 0.1f}, 20, 1, {0, 0, 0}};
    E3D_Material* mp = &m;
    if (grid) {
        E3D_ElevGridBlock b{};
        b.vertexCount = uint32_t(vc), b.vertices = pp.data(), b.columns = columns, b.rows = uint32_t(vc / columns);
        b.materialCount = 1, b.materials = &mp;
        if (t->elevGrid(t, &b) != 0) std::printf("the grid slot failed\n");
    } else {
        std::vector<E3D_Face> faces(g.rows.size());
        std::vector<E3D_Face*> fp(faces.size());
        for (size_t i = 0; i < faces.size(); ++i) {
            faces[i] = E3D_Face{};
            faces[i].type = 0, faces[i].vertexIndexCount = 3, faces[i].vertexIndexes = g.rows[i];
            faces[i].material = 0, faces[i].colour = E3D_NO_INDEX;
            fp[i] = &faces[i];
        }
        E3D_FaceBlock b{};
        b.faceCount = uint32_t(faces.size()), b.faces = fp.data(), b.vertexCount = uint32_t(vc), b.vertices = pp.data();
        b.materialCount = 1, b.materials = &mp;
        if (!t->faceSet(t, &b, nullptr)) std::printf("the face set slot failed\n");
    }
    const double t0 = Now();
    iCVT3D_CloseMedium3DInterface(t);
    const double t1 = Now();
    edit->root3D = nullptr;
    EEL3D_CreateObject(scene, 1, 0, 0);
    *doc = cvttest::ReadStorage(storage);
    return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    OBJ_Object* page = DOC_CreatePage("model", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("m", nullptr, DOC_LOADED, 0, 8, 0);
    OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__);
    EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    ISL_SetProperty(page, DOC_PROP_3D_DATA, reinterpret_cast<VXLPARAM>(storage));
    Grid g = MakeGrid();
    std::printf("%zu vertices, %zu triangles, %d rounds (best of each)\n", g.v.size() / 3, g.rows.size(), rounds);
    std::printf("%-5s %9s %9s %7s %12s %12s %8s %s\n", "kind", "ours s", "peer s", "ratio", "ours bytes", "peer bytes",
                "size", "same text");
    int status = 0;
    for (int32_t kind : {1, 9}) {
        double ours = 1e30, peer = 1e30;
        std::string doc, text;
        std::vector<unsigned char> z;
        for (int r = 0; r < rounds; ++r) {
            ours = std::min(ours, Ours(layer, storage, g, kind, &doc));
            peer = std::min(peer, Peer(g, kind, &text, &z));
        }
        const bool same = cvttest::Inflate(doc) == text;
        const double ratio = ours / peer, size = double(doc.size()) / double(z.size());
        std::printf("%-5d %9.3f %9.3f %7.2f %12zu %12zu %8.4f %s\n", kind, ours, peer, ratio, doc.size(), z.size(), size,
                    same ? "yes" : "NO");
        if (!same || ratio > 1.3 || size > 1.01) status = 1;
    }
    // The sets row.
    EEL_EDTDESC* edit = EEL_GetEdtDesc(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)));
    struct Row {
        const char* name;
        uint32_t columns, rows;
        bool grid;
    };
    for (const Row& row : {Row{"face set", 1001, 501, false}, Row{"grid", 1000, 1000, true}}) {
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
        if (ratio > 1.3) status = 1;
    }
    ISL_SetProperty(page, DOC_PROP_3D_DATA, 0);
    OBJ_DestroyObjectTrace(storage, __FILE__, __LINE__);
    OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    std::printf("target: ratio <= 1.3, size within 1 %%: %s\n", status ? "NOT MET" : "met");
    return status;
}
