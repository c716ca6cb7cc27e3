// EEL3D_GetView: the selector dispatcher, the scene box and default camera, the standard
// views and the rendering contexts of windows. The medium 3D interface opens and closes here.
#include "e3dview.h"

#include <cmath>
#include <cstring>

#include "medium.h"
#include "os/gdi.h"
#include "os/gl.h"
#include "render.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"

namespace e3d {

// The edit description is reached in two steps, from the layer to its edit-data property and from
// there to the description. A null layer or a layer with no edit data gives null, and callers
// below pass that straight on to FindScene.
EEL_EDTDESC* EditOfLayer(void* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(static_cast<OBJ_Object*>(layer), DOC_PROP_EDIT_DATA))
                       : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

} // namespace e3d

namespace {


// Walk callback for selector 9. The count pointer is the dispatcher's own int32_t, which starts at
// 0; a null object adds nothing.
int32_t Count(void* user, E3D_Object* o, void* count, E3D_WalkState*) {
    (void)user;
    if (o) ++*static_cast<int32_t*>(count);
    return 0;
}

// Besides NaN and the infinities, the values from 2147483647 up to but not including 2147483648
// count as undefined: 2147483647.5 is refused, while 2147483648.0 and -2147483647.0 pass.
bool Defined(double v) { return std::isfinite(v) && !(v >= 2147483647.0 && v < 2147483648.0); }

// The output interleaves minimum and maximum for each axis, so axis i lies at 2*i and 2*i+1. The
// default camera's extent loop depends on this order.
void CopyBox(const E3D_Box& b, double out[6]) {
    const double v[6] = {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
    std::memcpy(out, v, sizeof v);
}

OBJ_Object* PageOf(OBJ_Object* layer) { return layer ? OBJ_GetParentTrace(layer, __FILE__, __LINE__) : nullptr; }

// The ACIS formats draw through the conversion library's own renderer unless the setting asks
// for the native one.
bool ConversionRenders(uint32_t format) {
    // Both bits of the mask must be set. Format 0x24140000 has the 0x4000000 bit but not 0x800000,
    // so it gives false.
    if ((format & 0x4800000u) != 0x4800000u) return false;
    const auto* s = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    // With no settings record the conversion library still renders; only a record with the native
    // flag set turns this off.
    return !(s && s->nativeAcisRender);
}

} // namespace

int32_t e3dview_BoxDefined(const E3D_Box* b) {
    return b && Defined(b->xmin) && Defined(b->xmax) && Defined(b->ymin) && Defined(b->ymax) && Defined(b->zmin) &&
           Defined(b->zmax);
}

// The result does not tell whether the box was filled. It is 0 after a fresh walk, but also for a
// layer that converts to 3D data, whose box is left untouched. It is -1 for a null box, but also
// when the default cube or an already defined scene box was written.
int32_t e3dview_SceneBox(OBJ_Object* layer, double box[6]) {
    if (e3d::ConvertsTo3DData(layer)) return 0;
    if (!box) return -1;
    E3D_Object* scene = e3d::FindScene(e3d::EditOfLayer(layer));
    if (!scene) {
        for (int i = 0; i < 6; ++i) box[i] = i % 2 ? 0.5 : -0.5;
        return -1;
    }
    if (e3dview_BoxDefined(&scene->box)) {
        CopyBox(scene->box, box);
        return -1;
    }
    e3dbbox_Walk(scene);
    CopyBox(scene->box, box);
    return 0;
}

// The box starts as the unit cube because e3dview_SceneBox can return without writing to it. Its
// result is ignored for the same reason: -1 may still come with a usable box.
int32_t e3dview_DefaultCamera(OBJ_Object* layer, double eye[9]) {
    if (!eye) return 0;
    double b[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
    E3D_Object* scene = e3d::FindScene(e3d::EditOfLayer(layer));
    if (scene && e3dview_BoxDefined(&scene->box)) CopyBox(scene->box, b);
    else e3dview_SceneBox(layer, b);
    // The largest finite extent sets the distance. Extents of 4, 2 and 1 give d = 4 and a z of
    // 5.4; the unit cube gives 1.35. Only the size of the box counts, not where its centre lies.
    double d = 0;
    for (int i = 0; i < 3; ++i) {
        const double e = std::fabs(b[2 * i + 1] - b[2 * i]);
        if (std::isfinite(e) && e > d) d = e;
    }
    const double cam[9] = {0, 0, 1.35 * d, 0, 0, 0, 0, 1, 0};
    std::memcpy(eye, cam, sizeof cam);
    return 0;
}

int32_t e3dview_StandardView(OBJ_Object* layer, int32_t view, MPL_Matrix3D* m) {
    // The standard views' rotations, in degrees about x, y and z.
    static const double kModel[7][3] = {{-60, 0, -135}, {-90, 0, -90}, {-90, 0, 90}, {-90, 0, 0},
                                        {-90, 0, 180}, {0, 0, -90}, {0, 180, 90}};
    static const double kOther[7][3] = {{25, -45, 0}, {0, 0, 0}, {0, 180, 0}, {0, 90, 0},
                                        {0, -90, 0}, {90, 0, 0}, {-90, 0, 0}};
    if (!m) return -1;
    // Initialised before the range check, so a view outside 0 to 6 returns -1 but still leaves the
    // caller an initialised matrix.
    MPL_MTX3D_Init(m);
    if (view < 0 || view > 6) return -1;
    const bool model = layer && ISL_GetProperty(layer, DOC_PROP_FORMAT) == 0x24140000;
    const double* a = model ? kModel[view] : kOther[view];
    // View 1 of the second table has no rotation, so the initialised matrix is already its answer.
    // The first table's view 1 does rotate, hence the test on model.
    if (model || view != 1) MPL_MTX3D_SetRotate(m, a[0], a[1], a[2]);
    return 0;
}

// Returns 0 on any failure. The new context is not made current here, and the caller gives it back
// through e3dview_ReleaseWindowContext.
uint32_t e3dview_CreateWindowContext(uint64_t window, uint32_t format) {
    const auto w = os::Handle(window);
    if (!w) return 0;
    const os::gl::HDC dc = os::gdi::GetDC(w);
    if (!dc) return 0;
    int chosen = os::gl::GetPixelFormat(dc);   // a window keeps the format it was given
    if (!chosen && SEL_OS_GetPlatform() != 4 && !ConversionRenders(format)) {
        os::gl::PixelFormatDescriptor f{};
        const uint32_t want = os::gl::PFD_DRAW_TO_WINDOW | os::gl::PFD_SUPPORT_OPENGL | os::gl::PFD_DOUBLEBUFFER |
                              os::gl::PFD_GENERIC_FORMAT;
        // Format indices start at 1 and the call returns the highest one, so a result of 0 skips
        // the loop. A matching format that cannot be set does not end the search; the next one is
        // tried.
        const int n = os::gl::DescribePixelFormat(dc, 1, sizeof f, &f);
        for (int i = 1; i <= n && !chosen; ++i)
            if (os::gl::DescribePixelFormat(dc, i, sizeof f, &f) && (f.flags & want) == want &&
                f.pixelType == os::gl::PFD_TYPE_RGBA && f.layerType == os::gl::PFD_MAIN_PLANE &&
                os::gl::SetPixelFormat(dc, i, &f))
                chosen = i;
    }
    // Reached when the search found nothing or was skipped for the platform or the format.
    // ChoosePixelFormat returns the nearest match, so the format set may differ from the one
    // described.
    if (!chosen) {
        os::gl::PixelFormatDescriptor t{};
        t.size = 40, t.version = 1, t.flags = 0x65, t.pixelType = os::gl::PFD_TYPE_RGBA, t.colorBits = 24, t.depthBits = 32;
        const int i = os::gl::ChoosePixelFormat(dc, &t);
        if (i && os::gl::SetPixelFormat(dc, i, &t)) chosen = i;
    }
    // A context can only be created on a device context whose pixel format is set.
    const os::gl::HGLRC context = chosen ? os::gl::CreateContext(dc) : 0;
    os::gdi::ReleaseDC(w, dc);
    return context;
}

int32_t e3dview_ReleaseWindowContext(uint32_t context) {
    if (!context) return 0;
    // Unbinds the context first if it is current on this thread, so that a deleted context is not
    // left bound.
    if (os::gl::CurrentContext() == context) os::gl::MakeCurrent(0, 0);
    os::gl::DeleteContext(context);
    return 0;
}

// The layout copies a whole body into the opaque bytes, so a size mismatch would overrun them or
// leave some unset.
static_assert(sizeof(E3D_ViewportBody) == sizeof(EEL_VIEWPORT::opaque), "the viewport body");

// Returns 0 whether it lays out the sheet or declines, so callers must look at the layer to know.
// The test for present objects keeps a second call from adding another set of viewports.
int32_t e3dview_LayoutNewLayer(OBJ_Object* layer, OBJ_Object* editData) {
    EEL_EDTDESC* edit = editData ? EEL_GetEdtDesc(editData) : e3d::EditOfLayer(layer);
    if (!layer || !edit || !edit->root || !edit->property113 || !e3d::FindScene(edit) || EEL_ObjectsPresent(layer)) return 0;
    OBJ_Object* page = PageOf(layer);
    const auto* view = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_VIEWDESC_VIEW));
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(const_cast<OBJ_Object*>(view), layer, DOC_VIEW_MAP));
    const bool fixed = ConversionRenders(uint32_t(ISL_GetProperty(layer, DOC_PROP_FORMAT)));
    // Clamps before the cast, since converting an out-of-range double to int32_t is undefined. A
    // resolution of 12000 would make the width 2162688000, which becomes 2147483647; without a map
    // both sides are 0.
    auto sheet = [](double v) { return int32_t(v > 2147483647.0 ? 2147483647.0 : v < 0 ? 0 : v); };
    const int32_t W = fixed ? 300000 : sheet(11.0 * 16384 * (map ? MPL_GetXres(map) : 0));
    const int32_t H = fixed ? 225000 : sheet(8.5 * 16384 * (map ? MPL_GetYres(map) : 0));
    // Every element made before any is placed: one refused leaves the layer as it was.
    EEL_OBJECT* made[5] = {};
    const int count = fixed ? 4 : 5;
    for (int i = 0; i < count; ++i) made[i] = EEL_AllocObject(i < 4 ? OBJTYPE(EEL_CLASS_VIEWPORT) : OBJTYPE(EEL_TYPE_POLYGON));
    EEL_POINT* frame = count == 5 && made[4] ? static_cast<EEL_POINT*>(RMM_CallocName(4, sizeof(EEL_POINT), __FILE__, __LINE__))
                                             : nullptr;
    bool ok = true;
    for (int i = 0; i < count; ++i) ok = ok && made[i];
    if (!ok || (count == 5 && !frame)) {
        for (EEL_OBJECT* e : made)
            if (e) EEL_FreeObject(e);
        RMM_Free(frame);
        return 0;
    }
    if (page) ISL_SetProperty(page, DOC_PROP_FOUR_UP, 1);
    const int32_t w2 = W / 2, h2 = H / 2;
    // Neighbours share the w2 and h2 edges, so halving an odd size leaves no gap: a width of 7
    // splits into 3 and 4. The fixed sheet splits at 150000 and 112500.
    struct Place { int32_t x0, y0, x1, y1, view; } places[4] = {
        {0, 0, w2, h2, 5}, {0, h2, w2, H, 1}, {w2, 0, W, h2, 0}, {w2, h2, W, H, 4}};
    for (int i = 0; i < 4; ++i) {
        EEL_OBJECT* e = made[i];
        RMM_ChownName(e, __FILE__, __LINE__);
        const Place& p = places[i];
        EEL_VIEWPORT& v = e->u.viewport;
        v.corners[0] = {p.x0, p.y0}, v.corners[1] = {p.x1, p.y0}, v.corners[2] = {p.x1, p.y1}, v.corners[3] = {p.x0, p.y1};
        std::memset(v.opaque, 0, sizeof v.opaque);
        E3D_ViewportBody body{};
        MPL_Matrix3D m;
        e3dview_StandardView(layer, p.view, &m);
        // Flattens the matrix row by row: k = 6 reads row 1, column 2.
        for (int k = 0; k < 16; ++k) body.view[k] = float(m.m[k / 4][k % 4]);
        double eye[9];
        e3dview_DefaultCamera(layer, eye);
        for (int k = 0; k < 9; ++k) body.camera[k] = float(eye[k]);
        body.word3 = 0;   // selector 3's answer
        std::memcpy(v.opaque, &body, sizeof body);
    }
    if (count == 5) {
        EEL_OBJECT* poly = made[4];
        RMM_ChownName(poly, __FILE__, __LINE__);
        frame[0] = {0, 0}, frame[1] = {W, 0}, frame[2] = {W, H}, frame[3] = {0, H};
        // The polygon takes over the point array, which is why only the failure path above frees
        // it.
        poly->u.polygon.points = frame;
        poly->u.polygon.pointCount = 4;
        poly->u.polygon.area.areaFlags &= ~0xFu;   // no fill
        EEL_CalcObjectMer(map, poly);
    }
    // Viewports are appended in the order of places, with the frame last. An element whose
    // rectangle cannot be obtained is still appended but does not widen the group's.
    for (int i = 0; i < count; ++i) {
        EEL_AppendObject(edit->root, made[i]);
        EEL_MER mer{};
        if (EEL_GetObjectMer(made[i], &mer, map) == 0) EEL_ExpandMer(&edit->root->u.group.mer, &mer);
    }
    return 0;
}

// The meaning of argument and output depends on the selector: 5 takes the pixel format request in
// output, and 7 writes the medium through argument. An unknown selector returns 0, which several
// selectors also return on success.
int32_t e3d::GetViewEntry(void* object, int32_t selector, VXLPARAM argument, VXLPARAM output) {
    auto* layer = static_cast<OBJ_Object*>(object);
    switch (selector) {
    case 0: return e3dview_SceneBox(layer, reinterpret_cast<double*>(output));
    case 1: return e3dview_DefaultCamera(layer, reinterpret_cast<double*>(output));
    case 2: return e3dview_StandardView(layer, int32_t(argument), reinterpret_cast<MPL_Matrix3D*>(output));
    case 3:
        if (output) *reinterpret_cast<int32_t*>(output) = 0;
        return 0;
    case 4: return e3dview_LayoutNewLayer(layer, reinterpret_cast<OBJ_Object*>(output));
    // The context handle travels as a signed value and selector 6 casts it back to unsigned, so
    // its bits survive. Here 0 means failure.
    case 5: return int32_t(e3dview_CreateWindowContext(uint64_t(argument), uint32_t(output)));
    case 6: return e3dview_ReleaseWindowContext(uint32_t(argument));
    case 7:
        return OpenMedium(layer, reinterpret_cast<E3D_Medium**>(argument), reinterpret_cast<OBJ_Object*>(output));
    case 8: CloseMedium(reinterpret_cast<E3D_Medium*>(argument)); return 0;
    case 9: {
        E3D_Object* scene = FindScene(EditOfLayer(object));
        int32_t n = 0;
        if (scene) EGF3D_WalkObjects(nullptr, scene, 0x713F, &Count, &n);
        return n;
    }
    // Compared with null before narrowing, so a pointer whose low 32 bits are zero still counts as
    // a scene.
    case 10: return int32_t(reinterpret_cast<intptr_t>(FindScene(EditOfLayer(object))) != 0);
    case 11: egf3dclp_InvalidateLayer(layer); return 0;
    default: return 0;
    }
}
