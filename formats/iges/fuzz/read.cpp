// A file through both passes of a read into a layer whose root group holds a 3D scene: the
// directory walk, entity dispatch with matrices, views and members, the converters drawn into
// the layer's edit elements, and for a model with depth the 3D library's objects made through
// its medium 3D interface (the library of the engine folder when it is there). No point that
// reaches an element (each 2D point as it is placed) or a 3D object may be NaN or infinite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

#include "drawctx.h"
#include "getlib.h"
#include "utillib.h"
#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/en3d.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "vx/sel.h"
#include "vx/stubs.h"
#include "temp_dir.h"

namespace {

// Opens the input bytes as an in-memory file, builds a page, layer and edit data around them,
// fills the shared read context by hand and runs both passes. A bad number is reported by
// std::abort, at two moments: CheckPlaced is called back while 2D points are placed, and
// CheckElements walks the finished element tree afterwards. The tree hangs from the layer, so the
// walk must come before the page is destroyed.
bool Finite(const E3D_Point& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A null array counts as nothing to check, whatever its count says.
void CheckPoints(const E3D_Point* p, uint32_t n) {
    for (uint32_t i = 0; p && i < n; i++)
        if (!Finite(p[i])) std::abort();
}

void CheckValues(const double* v, uint32_t n) {
    for (uint32_t i = 0; v && i < n; i++)
        if (!std::isfinite(v[i])) std::abort();
}

void CheckFrame(const E3D_Frame& f) {
    CheckPoints(&f.origin, 1), CheckPoints(&f.axis, 1), CheckPoints(&f.ref, 1);
}

// The kind decides which block type the untyped data pointer is read as; a kind not listed is
// passed over. A primitive without data has nothing to check.
void CheckPrimitive(const E3D_Object* o) {
    const void* d = o->u.prim.data;
    if (!d) return;
    switch (o->u.prim.kind) {
    case 0: CheckPoints(&static_cast<const E3D_PointBlock*>(d)->p, 1); break;
    case 1: CheckPoints(&static_cast<const E3D_LineBlock*>(d)->a, 1), CheckPoints(&static_cast<const E3D_LineBlock*>(d)->b, 1); break;
    case 2: CheckPoints(static_cast<const E3D_PolylineBlock*>(d)->points, static_cast<const E3D_PolylineBlock*>(d)->count); break;
    case 3: CheckPoints(static_cast<const E3D_PolygonBlock*>(d)->points, static_cast<const E3D_PolygonBlock*>(d)->count); break;
    case 5: CheckPoints(static_cast<const E3D_TriangleFNBlock*>(d)->p, 3); break;
    case 6: CheckPoints(static_cast<const E3D_TriangleVNBlock*>(d)->p, 3); break;
    case 7: case 8: case 9: case 10: case 11: case 12: case 25: case 26: case 27:
        CheckPoints(static_cast<const E3D_StripBlock*>(d)->points, static_cast<const E3D_StripBlock*>(d)->count);
        break;
    case 13: {
        const auto* m = static_cast<const E3D_TriMeshBlock*>(d);
        for (uint32_t i = 0; m->items && i < m->count; i++) CheckPoints(m->items[i].p, 3);
        break;
    }
    case 33: CheckFrame(static_cast<const E3D_TextBlock*>(d)->f); break;
    case 40: {
        // The weighted control points, one a stride.
        const auto* c = static_cast<const E3D_NurbsCurveBlock*>(d);
        CheckValues(c->knots, c->knotCount);
        // There are knotCount - order control points: 8 knots of order 4 give 4. The comparison
        // keeps the unsigned subtraction from wrapping, and a stride below 4 would make the four
        // values read from neighbouring points overlap.
        if (c->control && c->stride >= 4 && c->knotCount > c->order)
            for (uint32_t i = 0; i < c->knotCount - c->order; i++) CheckValues(c->control + size_t(i) * c->stride, 4);
        break;
    }
    case 41: {
        const auto* f = static_cast<const E3D_NurbsSurfaceBlock*>(d);
        CheckValues(f->uKnots, f->uKnotCount);
        CheckValues(f->vKnots, f->vKnotCount);
        // As for the curve, in both directions: point (i, j) starts at i * uStride + j * vStride.
        if (f->control && f->uStride >= 4 && f->vStride >= 4 && f->uKnotCount > f->uOrder && f->vKnotCount > f->vOrder)
            for (uint32_t i = 0; i < f->uKnotCount - f->uOrder; i++)
                for (uint32_t j = 0; j < f->vKnotCount - f->vOrder; j++)
                    CheckValues(f->control + size_t(i) * f->uStride + size_t(j) * f->vStride, 4);
        break;
    }
    case 37: {
        const auto* c = static_cast<const E3D_CircleBlock*>(d);
        CheckFrame(c->f);
        if (!std::isfinite(c->radius)) std::abort();
        break;
    }
    case 38: {
        const auto* e = static_cast<const E3D_EllipseBlock*>(d);
        CheckFrame(e->f);
        if (!std::isfinite(e->rx) || !std::isfinite(e->ry)) std::abort();
        break;
    }
    default: break;
    }
}

// Every point placed in a 2D element, before its mapping to work units (which would hide a
// NaN as 0).
void CheckPlaced(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) std::abort();
}

// Groups are followed to whatever depth they nest. In a scene only the primitives directly under
// its direct child objects are looked at.
void CheckElements(const EEL_OBJECT* first) {
    for (const EEL_OBJECT* e = first; e; e = e->next) {
        if (e->type == EEL_TYPE_GROUP) CheckElements(e->u.group.first);
        if (e->type == E3D_SCENE) {
            const auto* s = reinterpret_cast<const E3D_Object*>(e);
            for (const E3D_Object* o = s->u.scene.children.first; o; o = o->next)
                if (o->type == E3D_OBJECT3D)
                    for (const E3D_Object* p = o->u.object.children.first; p; p = p->next)
                        if (p->type == E3D_PRIMITIVE) CheckPrimitive(p);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The cap bounds the time of one run and keeps the size within the int32_t that FLR_OpenMemory
    // is given.
    if (size > 256 * 1024) return 0;
    // A static initialiser runs once in the process, so the settings path and the subsystems are
    // in place before the first input and are not set up again for later ones.
    static const bool ready = [] {
        // Settings come from a folder of the run's own, never the user's.
        const std::string folder = vxtest::MakeProcessTempDir("fuzz_iges_read-");
        if (!folder.empty()) SEL_SetINIFilename((folder + "/settings.ini").c_str());
        MSG_InitStringSubsystem();
        DOC_InstallObjectHooks();
        return true;
    }();
    (void)ready;
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ | FLR_RANDOM, int32_t(size), &h) != 0 || !h) return 0;
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
    EEL_EDTDESC* edit = nullptr;
    if (page && layer && OBJ_InsertObjectTrace(page, nullptr, layer, __FILE__, __LINE__) == 0) {
        EEL_CreateEdtDesc(layer, 0, __FILE__, __LINE__);
        // If a step here fails, edit stays null: the read is skipped, but the page and the file
        // are still released below.
        auto* d = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA));
        edit = d ? EEL_GetEdtDesc(d) : nullptr;
    }
    if (edit && edit->root) {
        if (auto* scene = static_cast<EEL_OBJECT*>(EEL3D_CreateObject(nullptr, 0, E3D_SCENE, 0)))
            EEL_AppendObject(edit->root, scene);
        std::vector<EEL_POINT> points2D(IGS_POINTS_2D);
        // Three doubles a point in one flat block, which the cast below presents as rows of three.
        std::vector<double> points3D(size_t(IGS_POINTS_3D) * 3);
        // The context outlives a call, so nothing from the previous input may carry over into this
        // one.
        igs_ResetContext();
        IgsContext& c = igs_Context();
        c.Layer = layer;
        c.Edit = edit;
        c.Root = edit->root;
        c.Points2D = points2D.data();
        c.Points3D = reinterpret_cast<double(*)[3]>(points3D.data());
        c.Fallback.xScale = c.Fallback.yScale = 1.0;
        // The read is told that load information was given, so the first pass makes none and the
        // unit scales of Fallback stay in force.
        c.Info = &c.Fallback;
        // The last byte of the input picks page 0 to 3, so one corpus reaches different drawings:
        // a last byte of 7 gives page 3.
        c.PageIndex = size ? data[size - 1] & 3 : 0;
        c.Probe = CheckPlaced;
        int32_t last = 0;
        igs_RunPasses(h, nullptr, true, &last);
        gtl_FreeDirectory(last);
        utl_EndRead();
        // The context is cleared while the point buffers it refers to still exist; they end with
        // this block.
        igs_ResetContext();
        CheckElements(edit->root->u.group.first);
    }
    // The page takes its inserted layer with it, so the layer is destroyed directly only when
    // there is no page.
    if (page) OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    else if (layer) OBJ_DestroyObjectTrace(layer, __FILE__, __LINE__);
    FLR_Close(h);
    return 0;
}
