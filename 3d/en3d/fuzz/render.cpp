// The placed solids, circles, meshes, sets, grids, text and NURBS built from a byte script through
// the medium 3D interface (and NURBS blocks handed to the renderer as a reader's would be,
// the interface's own checks passed by), then drawn at once, compiled into display lists,
// replayed and bounded in an off-screen Mesa context.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "e3dobj.h"
#include "egfgl.h"
#include "medium.h"
#include "os/bitmap.h"
#include "os/gl.h"
#include "render.h"
#include "vx/eel.h"
#include "vx/en3d.h"

// LeakSanitizer asks for this string by this well-known name and drops leak reports whose stacks
// match a pattern, so allocations kept by the Mesa, LLVM and gallium libraries do not end a run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n"; }

namespace {

// A reader that consumes the input front to back. Past the end Byte gives 0, so a step that starts
// with a few bytes left still finishes, with zero counts and, since selector 0 means NaN, with NaN
// for the remaining reals.
struct Script {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    // The range includes max: with max 5, byte 13 gives 13 % 6 = 1. One byte is used whatever the
    // range.
    uint32_t Count(uint32_t max) { return Byte() % (max + 1); }
    // The low three bits of the first byte choose the kind of number and bit 3 chooses a variant.
    // Byte 0x14 has low bits 4 and bit 3 clear, so it gives 20 / 16 = 1.25; 0xF4 gives -12 / 16 =
    // -0.75; 0x0C has bit 3 set and takes the next eight bytes as a raw double.
    double Real() {
        const uint8_t k = Byte();
        switch (k % 8) {
        case 0: return __builtin_nan("");
        case 1: return (k & 8) ? -__builtin_inf() : __builtin_inf();
        case 2: return 0.0;
        case 3: return 1.0;
        default: {
            if (k & 8) {
                double d = 0;
                // With fewer than eight bytes left only those are copied, and the rest of d stays
                // zero from its initialiser.
                const size_t take = n < sizeof d ? n : sizeof d;
                std::memcpy(&d, p, take);
                p += take, n -= take;
                return d;
            }
            return double(int8_t(k)) / 16;
        }
        }
    }
};

// Runs its body once per process and remembers the outcome. ok stays false until the last step, so
// an early return makes later calls fail at once instead of trying again.
bool MakeContext() {
    static bool made = false, ok = false;
    if (made) return ok;
    made = true;
    if (!os::gl::UseOffscreenRendering(true)) return false;
    auto dc = os::bitmap::CreateCompatibleDC(0);
    os::bitmap::BitmapInfoHeader h;
    h.width = 64, h.height = 64, h.bitCount = 32;
    void* bits = nullptr;
    os::bitmap::SelectObject(dc, os::bitmap::CreateDIBSection(dc, &h, nullptr, 0, &bits));
    os::gl::PixelFormatDescriptor f{};
    f.size = sizeof f, f.version = 1;
    f.flags = os::gl::PFD_DRAW_TO_BITMAP | os::gl::PFD_SUPPORT_OPENGL, f.colorBits = 32, f.depthBits = 32;
    if (!os::gl::SetPixelFormat(dc, os::gl::ChoosePixelFormat(dc, &f), &f)) return false;
    auto context = os::gl::CreateContext(dc);
    // The table is asked for only after the context exists and has been made current; if one of
    // the three fails, no input is run.
    ok = context && egfvport_MakeCurrent(dc, context) == 1 && egfgl_Table();
    return ok;
}

}  // namespace

// One input is one whole life of a scene: open a medium, run up to 64 script steps into one group,
// close the medium, draw the scene in several ways, then drop its lists and destroy it. The
// context outlives the call and is shared by later inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!MakeContext()) return 0;
    EgfGl* gl = egfgl_Table();
    Script s{data, size};
    EEL_EDTDESC edit{};
    E3D_Object* scene = e3d::Create(E3D_SCENE);
    edit.root3D = scene;
    E3D_Medium* t = nullptr;
    e3d::OpenMedium(nullptr, &t, nullptr);
    if (!t || !scene) {
        e3d::CloseMedium(t);
        e3d::Destroy(scene);
        return 0;
    }
    // The medium was opened without a layer, so it is given this edit description by hand, before
    // makeObject and setGroup run. edit lives on the stack and must outlast the medium.
    e3d::Ctx(t)->edit = &edit;
    E3D_Object* object = t->makeObject(t, nullptr);
    // Geometry slots refuse to run while the context has no group, so this comes before the loop.
    t->setGroup(t, object);
    // Raw NURBS blocks, each with arrays as long as its counts say.
    std::vector<std::vector<double>> arrays;
    std::vector<E3D_NurbsCurveBlock> curves;
    std::vector<E3D_NurbsSurfaceBlock> surfaces;
    // Primitives point straight at elements of these vectors. The reserved room, with the size
    // test in the raw NURBS case, keeps push_back from moving them.
    curves.reserve(16), surfaces.reserve(16);
    for (int step = 0; step < 64 && s.n; ++step) {
        double f[16];
        // The placed shapes read their frame from the start of f and their sizes and angles from
        // f[9] on.
        for (double& v : f) v = s.Real();
        const int32_t parts = int32_t(s.Byte()) << 1 | s.Byte();
        const uint32_t n = s.Count(12);
        // Room for both uses of a. The points need 3n + 3 doubles. The curve case reads n knots
        // and then 4 * (n - order) control values: for n = 12 and order 2 that is 12 + 40 = 52 of
        // 56.
        std::vector<double> a(size_t(n) * 4 + 8);
        for (double& v : a) v = s.Real();
        std::vector<E3D_Point*> v(size_t(n) + 1);
        for (size_t i = 0; i < v.size(); ++i) v[i] = reinterpret_cast<E3D_Point*>(a.data() + 3 * i);
        std::vector<uint32_t> idx(size_t(n) * 7 + 7);
        // Plain indexes run from 0 to 13 whatever the counts are, so some lie beyond the vertices
        // a block declares, and others are E3D_NO_INDEX.
        for (uint32_t& i : idx) i = s.Byte() % 16 == 15 ? E3D_NO_INDEX : s.Byte() % 14;
        std::vector<E3D_Material> mats(2);
        for (E3D_Material& m : mats) {
            float* x = reinterpret_cast<float*>(&m);
            // Each float lies between 0 and 255 / 200 = 1.275, so some components exceed 1.
            for (size_t i = 0; i < sizeof m / sizeof(float); ++i) x[i] = float(s.Byte()) / 200.0f;
        }
        E3D_Material* mp[2] = {&mats[0], &mats[1]};
        switch (s.Byte() % 15) {
        case 0: t->sphere(t, f[9], f); break;
        case 1: t->cone(t, f[9], f[10], parts, f); break;
        case 2: t->cylinder(t, f[9], f[10], f[11], parts, f); break;
        case 3: t->box(t, f[9], f[10], f[11], parts, f); break;
        case 4: t->torus(t, f[9], f[10], f); break;
        case 5: t->circle(t, f[9], f[10], f[11], f); break;
        case 6: t->ellipse(t, f[9], f[10], f[11], f[12], f); break;
        case 7: {
            std::vector<E3D_IdxTriangle> tr(n + 1);
            std::vector<E3D_IdxTriangle*> tp(tr.size());
            std::vector<E3D_IdxLine> ln(n + 1);
            std::vector<E3D_IdxLine*> lp(ln.size());
            for (size_t i = 0; i < tr.size(); ++i) {
                const uint32_t* k = &idx[7 * i];
                tr[i] = {k[0], k[1], k[2], k[3], k[4], k[5], k[6] % 3};
                ln[i] = {k[0], k[1], k[2], k[3], k[4] % 3, E3D_NO_INDEX};
                tp[i] = &tr[i], lp[i] = &ln[i];
            }
            E3D_IndexedMeshBlock m{};
            // The counts are drawn separately but none exceeds n, while the pointer arrays hold n
            // + 1 entries. The counts thus stay within the arrays, though an index may still
            // exceed its count.
            m.triangleCount = s.Count(n), m.triangles = tp.data(), m.lineCount = s.Count(n), m.lines = lp.data();
            m.vertexCount = s.Count(n), m.vertices = v.data(), m.normalCount = s.Count(n), m.normals = v.data();
            m.materialCount = s.Count(2), m.materials = mp;
            t->indexedMesh(t, &m);
            break;
        }
        case 8: {
            E3D_Face face{int32_t(s.Byte() % 10), s.Count(n), idx.data(), s.Count(n), idx.data() + n, s.Count(2), s.Count(2), 0, 1.0};
            E3D_Face* fp[1] = {&face};
            E3D_FaceBlock fb{};
            fb.faceCount = 1, fb.faces = fp, fb.vertexCount = s.Count(n), fb.vertices = v.data();
            fb.normalCount = s.Count(n), fb.normals = v.data(), fb.materialCount = s.Count(2), fb.materials = mp;
            fb.colourCount = s.Count(n), fb.colours = v.data(), fb.convex = s.Byte() & 1;
            t->faceSet(t, &fb, nullptr);
            break;
        }
        case 9: {
            E3D_ElevGridBlock g{};
            g.vertexCount = s.Count(n), g.vertices = v.data(), g.columns = s.Count(5), g.rows = s.Count(5);
            g.materialCount = s.Count(2), g.materials = mp, g.colourCount = s.Count(n), g.colours = v.data();
            t->elevGrid(t, &g);
            break;
        }
        case 10: {
            E3D_LineRec rec{s.Count(n), idx.data(), s.Count(2), s.Count(2), {0, 0}};
            E3D_LineRec* rp[1] = {&rec};
            E3D_LineSetBlock l{};
            l.lineCount = 1, l.lines = rp, l.vertexCount = s.Count(n), l.vertices = v.data();
            l.materialCount = s.Count(2), l.materials = mp, l.colourCount = s.Count(n), l.colours = v.data();
            t->lineSet(t, &l);
            break;
        }
        case 14: {
            // Text with a mutated string, height, vertical mode, style and rotation.
            char text[9] = {};
            // Setting the low bit keeps each character non-zero, so the string ends exactly where
            // the next line puts the terminator, at a length of 0 to 7.
            for (int k = 0; k < 8; ++k) text[k] = char(s.Byte() | 1);
            text[s.Count(7)] = 0;
            uint32_t w[2];
            // The eight bytes of a double are split into two integers, so the slots see arbitrary
            // bit patterns. The attributes come before the text because the primitive copies the
            // current ones when it is made.
            std::memcpy(w, &f[9], 8);
            t->setCurrent(t, t->textHeight(t, int32_t(w[0]), int32_t(w[1]), int32_t(s.Count(5))));
            std::memcpy(w, &f[10], 8);
            t->setCurrent(t, t->words4(t, int32_t(w[0]), int32_t(w[1])));
            std::memcpy(w, &f[11], 8);
            t->setCurrent(t, t->rotation(t, int32_t(w[0]), int32_t(w[1])));
            t->setCurrent(t, t->fontStyle(t, s.Byte(), s.Byte()));
            t->setCurrent(t, t->mirror(t, s.Count(4)));
            t->text(t, text, 0, f);
            break;
        }
        case 11: t->nurbsCurve(t, int32_t(n), a.data(), a.data() + n, 4, int32_t(s.Count(6)), int32_t(s.Byte() & 1)); break;
        case 12:
        case 13: {
            if (curves.size() >= 16 || surfaces.size() >= 16) break;
            // A block as a reader might leave it: the arrays sized from its own counts.
            const uint16_t order = uint16_t(s.Count(30)), vOrder = uint16_t(s.Count(6));
            const uint32_t knots = s.Count(40), vKnots = s.Count(12);
            arrays.emplace_back(knots + 1);
            for (double& k : arrays.back()) k = s.Real();
            // Later emplace_back calls may move the inner vectors, but a moved vector keeps its
            // buffer, so uk and vk stay valid.
            double* uk = arrays.back().data();
            arrays.emplace_back(vKnots + 1);
            for (double& k : arrays.back()) k = s.Real();
            double* vk = arrays.back().data();
            // Knots 10 and 6 with orders 4 and 3 give 6 * 3 = 18 points. The second factor falls
            // back to 1, not 0, so a curve has its knots - order points whatever the v values are.
            const size_t points = (knots > order ? knots - order : 0) * (vKnots > vOrder ? vKnots - vOrder : 1);
            arrays.emplace_back(points * 4 + 4);
            for (double& k : arrays.back()) k = s.Real();
            double* ctrl = arrays.back().data();
            E3D_Object* prim = e3d::Create(E3D_PRIMITIVE);
            if (!prim) break;
            if (s.Byte() & 1) {
                curves.push_back({knots, uk, ctrl, int32_t(s.Count(8)), order, int32_t(s.Byte() & 1)});
                prim->u.prim.kind = 40, prim->u.prim.data = &curves.back();
            } else {
                surfaces.push_back({knots, uk, vKnots, vk, ctrl, int32_t(s.Count(64)), int32_t(s.Count(16)), order, vOrder,
                                    int32_t(s.Byte() & 1)});
                prim->u.prim.kind = 41, prim->u.prim.data = &surfaces.back();
            }
            // Drawn and bounded on their own: the blocks are the harness's.
            egf3dpgn_Draw(prim);
            E3D_Box b;
            e3dbbox_PrimitiveBox(prim, &b);
            // The block belongs to the vectors above, so it is detached before Destroy can treat
            // it as the primitive's own.
            prim->u.prim.data = nullptr;
            e3d::Destroy(prim);
            break;
        }
        }
    }
    e3d::CloseMedium(t);
    egfvport_Clear(0, 0, 0);
    E3D_DrawContext dc{nullptr, 0, 0x721C};
    if (EGF3D_CreateAttrStack(&dc.stack) == 0) EGF3D_SetDefaultAttrs(dc.stack);
    eel3ddrw_DrawObject(nullptr, scene, &dc, nullptr);
    EGF3D_DestroyAttrStack(dc.stack);
    egf3dclp_DrawScene(scene);   // compiled
    egf3dclp_DrawScene(scene);   // replayed
    e3dbbox_Walk(scene);
    gl->Finish();
    // The lists are dropped while the scene they belong to still exists.
    egf3dclp_DropSceneLists(scene);
    e3d::Destroy(scene);
    egf3dnrb_Counts(nullptr, nullptr);
    return 0;
}
