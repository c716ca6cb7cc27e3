// NURBS curves and surfaces through GLU's NURBS renderer. Their knots and weights come from
// files: a primitive GLU would misread (counts that do not add up, falling knots, an order
// GLU does not take, weights that are not positive and finite) is not handed to it.
#include <cmath>
#include <vector>

#include "e3dmem.h"
#include "e3dobj.h"
#include "egfgl.h"
#include "render.h"
#include "vx/msg.h"

namespace egf3dnrb {

// Checks a curve or surface block in double precision, converts its knots and control values to
// the floats GLU takes, and draws it with a renderer made and deleted within the call.
// egf3dnrb_Draw runs the validity test before any conversion, since the array sizes are worked out
// from the same knot counts and orders. Refusals and GLU errors add up in file-wide counters until
// egf3dnrb_Counts reads and clears them, while the log flag is reset by egf3dnrb_NewScene.
constexpr const char* kNurbsModule = "egf3dnrb";
bool g_logged = false;          // one line per scene
uint32_t g_refused = 0, g_gluErrors = 0;
// GLU hands its error callback nothing but the code, so the table is kept here; egf3dnrb_Draw sets
// it before any renderer exists.
EgfGl* g_nurbsGl = nullptr;

void GLAPIENTRY Error(GLenum code) {
    ++g_gluErrors;
    if (g_nurbsGl) (void)g_nurbsGl->glu.ErrorString(code);
}

// Knots that never fall, control values of positive finite weight, and as many control
// points as the knots and order call for.
bool Direction(uint32_t knotCount, const double* knots, uint32_t order) {
    // More knots than the order leaves at least one control point and keeps the callers' unsigned
    // knotCount - order from wrapping: 8 knots of order 4 give 4 points.
    if (order < 2 || order > EGF_NURBS_MAX_ORDER || !knots || knotCount <= order) return false;
    // A NaN compares false and would slip past the falling test, hence the finite test first.
    // Equal neighbours are allowed.
    for (uint32_t i = 0; i < knotCount; ++i)
        if (!std::isfinite(knots[i]) || (i && knots[i] < knots[i - 1])) return false;
    return knots[knotCount - 1] > knots[0];
}

// Each point is four values with the weight last, so c must hold 4 * points doubles.
bool Control(const double* c, size_t points) {
    if (!c) return false;
    for (size_t i = 0; i < points; ++i) {
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(c[4 * i + k])) return false;
        if (!std::isfinite(c[4 * i + 3]) || !(c[4 * i + 3] > 0)) return false;
    }
    return true;
}

void Refuse() {
    ++g_refused;
    if (g_logged) return;
    g_logged = true;
    MSG_LogMsg_Named(-1, EGF_MSG_NURBS_REFUSED, 0, 0, kNurbsModule, __LINE__);
}

bool Floats(const double* from, size_t n, std::vector<float>& out) {
    try {
        out.resize(n);
    } catch (...) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) out[i] = float(from[i]);
    return true;
}

} // namespace egf3dnrb

using namespace egf3dnrb;

int32_t egf3dnrb_CurveValid(const E3D_NurbsCurveBlock* b) {
    if (!b || !Direction(b->knotCount, b->knots, b->order)) return 0;
    const size_t n = b->knotCount - b->order;
    return b->stride == 4 && Control(b->control, n) ? 1 : 0;
}

int32_t egf3dnrb_SurfaceValid(const E3D_NurbsSurfaceBlock* b) {
    if (!b || !Direction(b->uKnotCount, b->uKnots, b->uOrder) || !Direction(b->vKnotCount, b->vKnots, b->vOrder)) return 0;
    const size_t nu = b->uKnotCount - b->uOrder, nv = b->vKnotCount - b->vOrder;
    // The strides must stay inside the converted values, four to a point.
    if (b->uStride < 4 || b->vStride < 4) return 0;
    // Index of the last value GLU would read. For 4 by 4 points with strides 16 and 4 it is 48 +
    // 12 + 3 = 63, inside the 64 values; a u stride of 20 gives 75 and is refused.
    const size_t last = (nu - 1) * size_t(b->uStride) + (nv - 1) * size_t(b->vStride) + 3;
    if (last >= nu * nv * 4) return 0;
    return Control(b->control, nu * nv) ? 1 : 0;
}

void egf3dnrb_NewScene(void) { g_logged = false; }

void egf3dnrb_Counts(uint32_t* refused, uint32_t* gluErrors) {
    if (refused) *refused = g_refused;
    if (gluErrors) *gluErrors = g_gluErrors;
    g_refused = g_gluErrors = 0;
}

int32_t egf3dnrb_Draw(E3D_Object* o) {
    EgfGl* gl = egfgl_Table();
    if (!gl) return -1;
    if (!o || o->type != E3D_PRIMITIVE || !o->u.prim.data) return 0;
    g_nurbsGl = gl;
    if (o->u.prim.kind == 40) {
        const auto* b = static_cast<const E3D_NurbsCurveBlock*>(o->u.prim.data);
        if (b->knotCount == 0) return 0;   // nothing to hand GLU
        // A refused primitive is counted but returns 0 like an empty one; -1 is kept for missing
        // OpenGL, memory or renderer.
        if (!egf3dnrb_CurveValid(b)) return Refuse(), 0;
        std::vector<float> knots, control;
        if (!Floats(b->knots, b->knotCount, knots) || !Floats(b->control, size_t(b->knotCount - b->order) * 4, control)) return -1;
        GLUnurbs* r = gl->glu.NewNurbsRenderer();
        if (!r) return -1;
        gl->glu.NurbsProperty(r, GLU_SAMPLING_TOLERANCE, 10.0f);
        gl->glu.NurbsCallback(r, GLU_ERROR, reinterpret_cast<_GLUfuncptr>(&Error));
        gl->glu.BeginCurve(r);
        gl->glu.NurbsCurve(r, GLint(b->knotCount), knots.data(), b->stride, control.data(), b->order, GL_MAP1_VERTEX_4);
        gl->glu.EndCurve(r);
        gl->glu.DeleteNurbsRenderer(r);
        return 0;
    }
    if (o->u.prim.kind != 41) return 0;
    const auto* b = static_cast<const E3D_NurbsSurfaceBlock*>(o->u.prim.data);
    if (b->uKnotCount == 0 || b->vKnotCount == 0) return 0;
    if (!egf3dnrb_SurfaceValid(b)) return Refuse(), 0;
    const size_t values = size_t(b->uKnotCount - b->uOrder) * (b->vKnotCount - b->vOrder) * 4;
    std::vector<float> u, v, control;
    if (!Floats(b->uKnots, b->uKnotCount, u) || !Floats(b->vKnots, b->vKnotCount, v) || !Floats(b->control, values, control))
        return -1;
    GLUnurbs* r = gl->glu.NewNurbsRenderer();
    if (!r) return -1;
    gl->glu.NurbsProperty(r, GLU_CULLING, 1.0f);
    // The tolerance set next counts only under this method: it is the largest distance in pixels
    // between the surface and its tessellation.
    gl->glu.NurbsProperty(r, GLU_SAMPLING_METHOD, GLU_PARAMETRIC_ERROR);
    gl->glu.NurbsProperty(r, GLU_PARAMETRIC_TOLERANCE, 2.0f);
    gl->glu.NurbsCallback(r, GLU_ERROR, reinterpret_cast<_GLUfuncptr>(&Error));
    gl->Enable(GL_AUTO_NORMAL);
    gl->glu.BeginSurface(r);
    gl->glu.NurbsSurface(r, GLint(b->uKnotCount), u.data(), GLint(b->vKnotCount), v.data(), b->uStride, b->vStride,
                         control.data(), b->uOrder, b->vOrder, GL_MAP2_VERTEX_4);
    gl->glu.EndSurface(r);
    gl->Disable(GL_AUTO_NORMAL);
    gl->glu.DeleteNurbsRenderer(r);
    return 0;
}
