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
#include "vx/sel_os.h"

namespace e3d {

EEL_EDTDESC* EditOfLayer(void* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(static_cast<OBJ_Object*>(layer), DOC_PROP_EDIT_DATA))
                       : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

} // namespace e3d

namespace {


int32_t Count(void* user, E3D_Object* o, void* count, E3D_WalkState*) {
    (void)user;
    if (o) ++*static_cast<int32_t*>(count);
    return 0;
}

bool Defined(double v) { return std::isfinite(v) && !(v >= 2147483647.0 && v < 2147483648.0); }

void CopyBox(const E3D_Box& b, double out[6]) {
    const double v[6] = {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
    std::memcpy(out, v, sizeof v);
}

OBJ_Object* PageOf(OBJ_Object* layer) { return layer ? OBJ_GetParentTrace(layer, __FILE__, __LINE__) : nullptr; }

// The ACIS formats draw through the conversion library's own renderer unless the setting asks
// for the native one.
bool ConversionRenders(uint32_t format) {
    if ((format & 0x4800000u) != 0x4800000u) return false;
    const auto* s = static_cast<const CFG_3DSettings*>(CFG_GetDefaults(CFG_3D, 0));
    return !(s && s->nativeAcisRender);
}

} // namespace

int32_t e3dview_BoxDefined(const E3D_Box* b) {
    return b && Defined(b->xmin) && Defined(b->xmax) && Defined(b->ymin) && Defined(b->ymax) && Defined(b->zmin) &&
           Defined(b->zmax);
}

int32_t e3dview_SceneBox(OBJ_Object* layer, double box[6]) {
    OBJ_Object* page = PageOf(layer);
    if (page && ISL_GetProperty(page, DOC_PROP_3D_DATA)) return 0;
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

int32_t e3dview_DefaultCamera(OBJ_Object* layer, double eye[9]) {
    if (!eye) return 0;
    double b[6] = {-0.5, 0.5, -0.5, 0.5, -0.5, 0.5};
    E3D_Object* scene = e3d::FindScene(e3d::EditOfLayer(layer));
    if (scene && e3dview_BoxDefined(&scene->box)) CopyBox(scene->box, b);
    else e3dview_SceneBox(layer, b);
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
    MPL_MTX3D_Init(m);
    if (view < 0 || view > 6) return -1;
    const bool model = layer && ISL_GetProperty(layer, DOC_PROP_FORMAT) == 0x24140000;
    const double* a = model ? kModel[view] : kOther[view];
    if (model || view != 1) MPL_MTX3D_SetRotate(m, a[0], a[1], a[2]);
    return 0;
}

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
        const int n = os::gl::DescribePixelFormat(dc, 1, sizeof f, &f);
        for (int i = 1; i <= n && !chosen; ++i)
            if (os::gl::DescribePixelFormat(dc, i, sizeof f, &f) && (f.flags & want) == want &&
                f.pixelType == os::gl::PFD_TYPE_RGBA && f.layerType == os::gl::PFD_MAIN_PLANE &&
                os::gl::SetPixelFormat(dc, i, &f))
                chosen = i;
    }
    if (!chosen) {
        os::gl::PixelFormatDescriptor t{};
        t.size = 40, t.version = 1, t.flags = 0x65, t.pixelType = os::gl::PFD_TYPE_RGBA, t.colorBits = 24, t.depthBits = 32;
        const int i = os::gl::ChoosePixelFormat(dc, &t);
        if (i && os::gl::SetPixelFormat(dc, i, &t)) chosen = i;
    }
    const os::gl::HGLRC context = chosen ? os::gl::CreateContext(dc) : 0;
    os::gdi::ReleaseDC(w, dc);
    return context;
}

int32_t e3dview_ReleaseWindowContext(uint32_t context) {
    if (!context) return 0;
    if (os::gl::CurrentContext() == context) os::gl::MakeCurrent(0, 0);
    os::gl::DeleteContext(context);
    return 0;
}

int32_t e3d::GetViewEntry(void* object, int32_t selector, VXLPARAM argument, VXLPARAM output) {
    auto* layer = static_cast<OBJ_Object*>(object);
    switch (selector) {
    case 0: return e3dview_SceneBox(layer, reinterpret_cast<double*>(output));
    case 1: return e3dview_DefaultCamera(layer, reinterpret_cast<double*>(output));
    case 2: return e3dview_StandardView(layer, int32_t(argument), reinterpret_cast<MPL_Matrix3D*>(output));
    case 3:
        if (output) *reinterpret_cast<int32_t*>(output) = 0;
        return 0;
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
    case 10: return int32_t(reinterpret_cast<intptr_t>(FindScene(EditOfLayer(object))) != 0);
    case 11: egf3dclp_InvalidateLayer(layer); return 0;
    default: return 0;
    }
}
