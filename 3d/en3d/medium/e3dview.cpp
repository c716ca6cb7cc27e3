// EEL3D_GetView: the selector dispatcher. The medium 3D interface opens and closes here; the
// view selectors of the renderer answer what they answer for a layer without a model until
// the renderer is built (a default box, the default camera, rotations, no context).
#include <cmath>
#include <cstring>

#include "medium.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "render.h"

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

}  // namespace

int32_t e3d::GetViewEntry(void* object, int32_t selector, VXLPARAM argument, VXLPARAM output) {
    switch (selector) {
    case 0: {
        auto* box = reinterpret_cast<double*>(output);
        if (!box) return -1;
        for (int i = 0; i < 6; ++i) box[i] = i % 2 ? 0.5 : -0.5;
        return -1;
    }
    case 1: {
        auto* eye = reinterpret_cast<double*>(output);
        if (eye) {
            const double cam[9] = {0, 0, 1.35, 0, 0, 0, 0, 1, 0};
            std::memcpy(eye, cam, sizeof cam);
        }
        return 0;
    }
    case 2: {
        // The standard views' rotations, in degrees about x, y and z.
        static const double kModel[7][3] = {{-60, 0, -135}, {-90, 0, -90}, {-90, 0, 90}, {-90, 0, 0},
                                            {-90, 0, 180}, {0, 0, -90}, {0, 180, 90}};
        static const double kOther[7][3] = {{25, -45, 0}, {0, 0, 0}, {0, 180, 0}, {0, 90, 0},
                                            {0, -90, 0}, {90, 0, 0}, {-90, 0, 0}};
        auto* m = reinterpret_cast<MPL_Matrix3D*>(output);
        if (!m) return -1;
        MPL_MTX3D_Init(m);
        if (argument < 0 || argument > 6) return -1;
        const bool model = object && ISL_GetProperty(static_cast<OBJ_Object*>(object), DOC_PROP_FORMAT) == 0x24140000;
        const double* a = model ? kModel[argument] : kOther[argument];
        if (model || argument != 1) MPL_MTX3D_SetRotate(m, a[0], a[1], a[2]);
        return 0;
    }
    case 3:
        if (output) *reinterpret_cast<int32_t*>(output) = 0;
        return 0;
    case 7:
        return OpenMedium(static_cast<OBJ_Object*>(object), reinterpret_cast<E3D_Medium**>(argument),
                          reinterpret_cast<OBJ_Object*>(output));
    case 8: CloseMedium(reinterpret_cast<E3D_Medium*>(argument)); return 0;
    case 9: {
        E3D_Object* scene = FindScene(EditOfLayer(object));
        int32_t n = 0;
        if (scene) EGF3D_WalkObjects(nullptr, scene, 0x713F, &Count, &n);
        return n;
    }
    case 10: return int32_t(reinterpret_cast<intptr_t>(FindScene(EditOfLayer(object))) != 0);
    case 11: egf3dclp_InvalidateLayer(static_cast<OBJ_Object*>(object)); return 0;
    default: return 0;
    }
}
