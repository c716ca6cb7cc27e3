// The medium 3D interface and the mesh builder driven from a byte script: each step a slot
// number, then counts and doubles read from the bytes (NaN, infinities, repeated knots and
// zero weights come as they fall). Arrays are sized from the script itself, so allocations
// stay bounded by the input's size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "e3dobj.h"
#include "fuzz_script.h"
#include "medium.h"
#include "vx/eel.h"
#include "vx/en3d.h"

// Runs one script against a fresh scene and medium. A step reads its count, doubles and indexes
// before its slot byte, so with n = 0 the slot is at earliest the 37th byte (1 + 32 + 3 bytes come
// first). An edit to these reads or to the slot order changes what a stored input means.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Script s{data, size};
    EEL_EDTDESC edit{};
    E3D_Object* scene = e3d::Create(E3D_SCENE);
    edit.root3D = scene;
    E3D_Medium* t = nullptr;
    e3d::OpenMedium(nullptr, &t, nullptr);
    // Either one may have failed to open, so both are handed back before leaving.
    if (!t || !scene) {
        e3d::CloseMedium(t);
        e3d::Destroy(scene);
        return 0;
    }
    // The medium's context now points at a local, which has to outlive the medium: close the
    // medium before this function returns.
    e3d::Ctx(t)->edit = &edit;
    // Borrowed pointers for later steps to pick from. They are not destroyed one by one here; the
    // function's end only closes the medium and destroys the scene.
    std::vector<E3D_Object*> made;
    E3D_Object* previousFaceSet = nullptr;
    // The script may run dry inside a step. Byte() then gives 0, which Real() turns into NaN, and
    // the slot becomes 0: the lone byte 5 gives n = 5, 52 NaNs, 18 zero indexes and one
    // makeObject.
    for (int step = 0; step < 256 && s.n; ++step) {
        const int32_t n = s.Count(16);
        std::vector<double> a = s.Reals(size_t(n) * 4 + 32);   // room for nine corners and nine normals
        std::vector<uint32_t> idx(size_t(n) * 3 + 3);
        // Indexes run from 0 to 7 whatever n is, so they can exceed the count passed. Taken as
        // points of three doubles in a, index 7 ends at double 24, within the 32 present even at n
        // = 0.
        for (uint32_t& i : idx) i = s.Byte() % 8;
        // One entry more than n, so that data() has an element behind it at n = 0.
        std::vector<const uint32_t*> tris(size_t(n) + 1);
        for (size_t i = 0; i < tris.size(); ++i) tris[i] = &idx[3 * i];
        const double* p = a.data();
        switch (s.Byte() % 38) {
        // Only non-null results are kept, so picks from the list need no check of their own.
        case 0: if (E3D_Object* o = t->makeObject(t, nullptr)) made.push_back(o); break;
        case 1: if (E3D_Object* o = t->makeGroup(t, nullptr)) made.push_back(o); break;
        case 2: if (E3D_Object* o = t->makeRefList(t, nullptr)) made.push_back(o); break;
        case 3: if (E3D_Object* o = t->makePart(t, nullptr)) made.push_back(o); break;
        // The emptiness test also guards the modulo from a zero divisor. With an empty list the
        // pick byte stays unread and starts the next step.
        case 4: if (!made.empty()) t->setGroup(t, made[s.Byte() % made.size()]); break;
        case 5: t->setCurrent(t, t->colour(t, int32_t(s.Byte()) << 24 | 0x336699)); break;
        case 6: t->setCurrent(t, t->fontFace(t, "Sans")); break;
        case 7: t->triangleFN(t, p, s.Byte() & 1 ? p + 9 : nullptr); break;
        case 8: t->polygon(t, p, s.Byte() & 1 ? p + 3 : nullptr, n, nullptr, 0); break;
        case 9: t->polyline(t, p, n, 1); break;
        case 10: t->stripFN(t, p, n, s.Byte() & 1 ? p : nullptr); break;
        case 11: t->fanVN(t, p, n, s.Byte() & 1 ? p : nullptr); break;
        case 12: t->quadFN(t, p, nullptr, 0); break;
        case 13: t->quadStripFN(t, p, n, nullptr); break;
        case 14: t->quadStripVN(t, p, n, s.Byte() & 1 ? p : nullptr); break;
        case 15: t->nurbsCurve(t, n, p, p + n, 4, s.Count(5), 0); break;
        case 16: {
            // The slot reads (k - 2)² control points of four doubles from p + 4: keep them inside
            // the script's reals (from n = 12 on, a net of n / 2 + 1 knots a side ran past them).
            int32_t k = n / 2 + 1;
            while (k > 2 && 4 + size_t(k - 2) * size_t(k - 2) * 4 > a.size()) --k;
            // At n = 16 there are 96 doubles and k starts at 9; k = 7 would need 4 + 25 * 4 = 104,
            // so it falls to 6, which needs 68. The knots at p and p + 2 overlap the control
            // points.
            t->nurbsSurface(t, k, k, p, p + 2, p + 4, 4, 4, 2, 2, 0);
            break;
        }
        case 17: t->triangleMesh(t, n, p, n, p, n, tris.data(), tris.data()); break;
        // Begin and end are separate slots, so they can arrive unpaired, repeated or with other
        // primitives between them.
        case 18: t->beginMesh(t); break;
        case 19: t->endMesh(t, 0); break;
        case 20: t->beginQuadMesh(t); break;
        case 21: t->endQuadMesh(t); break;
        case 22: t->text(t, "abc", 0, p); break;
        case 23: t->sphere(t, p[0], p); break;
        // The pick can be the very object an earlier step set as the group.
        case 24: if (!made.empty()) t->instance(t, made[s.Byte() % made.size()], 0, nullptr); break;
        case 25: {
            E3D_Light l[2]{};
            l[0].kind = s.Byte() & 1;
            t->lights(t, l, s.Count(2));
            break;
        }
        case 26: t->triangle(t, p, s.Byte() & 1 ? p + 9 : nullptr); break;
        case 27: t->point(t, p, p[3]); break;
        case 28: t->line(t, p, p + 3, p[6]); break;
        case 29: {
            E3D_PolygonBlock item{};
            item.count = uint32_t(n);
            item.points = reinterpret_cast<E3D_Point*>(a.data());
            const E3D_PolygonBlock* items[1] = {&item};
            t->polyPolygon(t, 1, items);
            break;
        }
        case 30: t->setCurrent(t, nullptr); break;
        case 31:
        case 32: {
            // An indexed mesh or a line set over the script's points and indexes.
            std::vector<E3D_Point*> v(size_t(n) + 1);
            // Pointers into a, three doubles apart; the last starts at 3n, inside the 4n + 32
            // doubles.
            for (size_t i = 0; i < v.size(); ++i) v[i] = reinterpret_cast<E3D_Point*>(a.data() + 3 * i);
            std::vector<E3D_IdxTriangle> tr(size_t(n) + 1);
            std::vector<E3D_IdxTriangle*> tp(tr.size());
            for (size_t i = 0; i < tr.size(); ++i) {
                const uint32_t* k = &idx[3 * i];
                tr[i] = {k[0], E3D_NO_INDEX, k[1], E3D_NO_INDEX, k[2], s.Byte() & 1 ? E3D_NO_INDEX : k[0], E3D_NO_INDEX};
                tp[i] = &tr[i];
            }
            // Both slot numbers share this block; a script byte, not the slot, chooses mesh or
            // line set.
            if (s.Byte() & 1) {
                E3D_IndexedMeshBlock m{};
                m.triangleCount = uint32_t(n), m.triangles = tp.data(), m.vertexCount = uint32_t(s.Count(n)), m.vertices = v.data();
                t->indexedMesh(t, &m);
            } else {
                E3D_LineRec rec{uint32_t(n), idx.data(), E3D_NO_INDEX, E3D_NO_INDEX, {0, 0}};
                E3D_LineRec* rp[1] = {&rec};
                E3D_LineSetBlock l{};
                l.lineCount = 1, l.lines = rp, l.vertexCount = uint32_t(s.Count(n)), l.vertices = v.data();
                t->lineSet(t, &l);
            }
            break;
        }
        case 34: {
            std::vector<E3D_Point*> v(size_t(n) + 1);
            for (size_t i = 0; i < v.size(); ++i) v[i] = reinterpret_cast<E3D_Point*>(a.data() + 3 * i);
            E3D_Face face{int32_t(s.Byte() % 10), uint32_t(n), idx.data(), uint32_t(s.Count(n)), idx.data(), E3D_NO_INDEX,
                          E3D_NO_INDEX, 0, 1.0};
            E3D_Face* fp[1] = {&face};
            E3D_FaceBlock fb{};
            fb.faceCount = 1, fb.faces = fp, fb.vertexCount = uint32_t(s.Count(n)), fb.vertices = v.data();
            fb.normalCount = uint32_t(s.Count(n)), fb.normals = v.data();
            // The previous Face Set of this run only: the one made last, if it still stands.
            E3D_Object* set = t->faceSet(t, &fb, (s.Byte() & 1) ? previousFaceSet : nullptr);
            // A call that returns null leaves the earlier set in place for the next try.
            if (set) previousFaceSet = set;
            break;
        }
        case 35:
        case 36: {
            E3D_Strip strip{uint32_t(s.Count(n)), reinterpret_cast<E3D_Point*>(a.data()), reinterpret_cast<E3D_Point*>(a.data())};
            if (s.Byte() & 1) {
                E3D_StripGroup g{1, &strip, nullptr};
                const double* m[1] = {a.data()};
                t->strippedFaces(t, &g, 1, m, s.Count(1), "x");
            } else {
                E3D_SubMesh sub{0, 1, {}, &strip};
                E3D_Patch patch{{0, 0}, uint32_t(s.Count(n)), uint32_t(s.Count(n / 4)), a.data(), a.data()};
                E3D_PatchBlock rec{};
                rec.subMeshCount = 1, rec.subMeshes = &sub, rec.patchCount = 1, rec.patches = &patch;
                rec.mode = s.Byte() % 4;
                t->patchSurface(t, &rec);
            }
            break;
        }
        case 33: {
            std::vector<E3D_Point*> v(size_t(n) + 1);
            for (size_t i = 0; i < v.size(); ++i) v[i] = reinterpret_cast<E3D_Point*>(a.data() + 3 * i);
            E3D_ElevGridBlock g{};
            // Columns and rows are drawn independently of the vertex count, so 8 by 8 can come
            // with n = 3.
            g.vertexCount = uint32_t(n), g.vertices = v.data(), g.columns = uint32_t(s.Count(8)), g.rows = uint32_t(s.Count(8));
            t->elevGrid(t, &g);
            break;
        }
        // Only 37 lands here, as the remainder is at most 37 and 0 to 36 have their own labels.
        default: t->cadConvert(t, nullptr); break;
        }
    }
    // The medium goes first, while the edit data and scene its context refers to still exist.
    e3d::CloseMedium(t);
    e3d::Destroy(scene);
    return 0;
}
