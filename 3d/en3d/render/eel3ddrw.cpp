// The walk's drawing callback: primitives through their renderers, containers with their
// transforms on the model-view stack and their skip bits set for the time of their walk.
#include <cmath>

#include "e3dobj.h"
#include "egfgl.h"
#include "render.h"
#include "vx/mpl.h"

namespace {

// A container made without a transform holds zeros: it places its children as they are,
// never collapsing them into a point.
bool Unset(const MPL_Matrix3D* m) {
    for (int i = 0; i < 16; ++i)
        if (m->m[i / 4][i % 4] != 0) return false;
    return true;
}

bool Push(EgfGl* gl, const MPL_Matrix3D* m) {
    if (!m || Unset(m) || MPL_MTX3D_IsIdentityMatrix(m)) return false;
    double flat[16];
    MPL_MTX3D_TransposeAndFlatten(m, flat);
    gl->MatrixMode(GL_MODELVIEW);
    gl->PushMatrix();
    gl->MultMatrixd(flat);
    return true;
}

// The children face the viewer about the vertical axis: the model-view's turn about y undone.
void Billboard(EgfGl* gl) {
    float m[16];
    gl->GetFloatv(GL_MODELVIEW_MATRIX, m);
    const double a = std::atan2(double(m[8]), double(m[10]));
    const double c = std::cos(-a), s = std::sin(-a);
    // The rotation about (0, 1, 0), column order.
    const double r[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    gl->MultMatrixd(r);
}

} // namespace

namespace {

// A primitive whose lists exist calls the list of the instance drawn next (Stripped Faces:
// every instance's); false when it has none in this context.
bool CallLists(EgfGl* gl, E3D_Object* o) {
    E3D_PrimitiveBody& p = o->u.prim;
    const auto* b = static_cast<const E3D_ListBlock*>(p.listBlock);
    if (!b || !b->first || !gl->IsList(b->first)) return false;
    const uint32_t n = p.occurrenceCount ? p.occurrenceCount : 1;
    if (p.kind == 14) {
        for (uint32_t i = 0; i < n; ++i) gl->CallList(b->first + 6 * i);
    } else {
        gl->CallList(b->first + 6 * (p.occurrenceNext < n ? p.occurrenceNext : 0));
    }
    if (++p.occurrenceNext >= n) p.occurrenceNext = 0;
    return true;
}

bool PushAttrs(E3D_DrawContext* dc, const E3D_AttrArray* a) {
    if (!dc || !dc->stack || !a || !a->count || !a->values) return false;
    const E3D_ValueSet set{a->count, a->values};
    EGF3D_PushAttrFrame(dc->stack, &set);
    return true;
}

} // namespace

int32_t eel3ddrw_DrawObject(void* context, E3D_Object* o, void* user, E3D_WalkState* state) {
    EgfGl* gl = egfgl_Table();
    if (!o || !gl) return 0;
    auto* dc = static_cast<E3D_DrawContext*>(user);
    const bool fromLists = dc && dc->fromLists;
    const uint32_t flags = state ? state->flags : dc ? dc->flags : E3D_WALK_PRE | E3D_WALK_TOP | E3D_WALK_LIVE | 0x1C;
    if (o->type == E3D_PRIMITIVE) {
        if (fromLists && CallLists(gl, o)) return 0;
        const bool pushed = PushAttrs(dc, &o->u.prim.attrs);
        if (dc && dc->stack) EGF3D_ApplyMaterials(dc->stack), EGF3D_ApplyColour(dc->stack);
        egf3dpgn_Draw(o);
        if (pushed) EGF3D_PopAttrFrame(dc->stack);
        return 0;
    }
    // Drawn from lists, the instance matrices carry every container's transform.
    if (o->type == E3D_REFLIST) {
        const bool attrs = PushAttrs(dc, e3d::Attrs(o));
        const bool pushed = !fromLists && Push(gl, e3d::Transform(o));
        for (uint32_t i = 0; o->u.refs.refs && i < o->u.refs.count; ++i)
            if (E3D_Object* r = o->u.refs.refs[i]) {
                E3D_WalkState st{};
                st.flags = flags;
                eel3ddrw_DrawObject(context, r, user, &st);
            }
        if (pushed) gl->PopMatrix();
        if (attrs) EGF3D_PopAttrFrame(dc->stack);
        return 0;
    }
    if (!e3d::IsContainer(o->type)) return 0;
    const bool attrs = PushAttrs(dc, e3d::Attrs(o));
    const bool pushed = !fromLists && Push(gl, e3d::Transform(o));
    uint32_t* cf = e3d::ContainerFlags(o);
    const uint32_t saved = *cf;
    *cf |= E3D_CF_SKIP;
    const bool billboard = o->type == E3D_BILLBOARD && o->u.group.billboard == 1;
    if (billboard) {
        gl->PushMatrix();
        Billboard(gl);
    }
    EGF3D_WalkObjects(context, o, (flags & ~uint32_t(E3D_WALK_SKIPPED_TOO | E3D_WALK_POST)) | E3D_WALK_TOP, &eel3ddrw_DrawObject, user);
    if (billboard) gl->PopMatrix();
    *cf = saved;
    if (pushed) gl->PopMatrix();
    if (attrs) EGF3D_PopAttrFrame(dc->stack);
    return 0;
}
