// A file through both passes of a read: the directory walk, entity dispatch with matrices,
// views and members, and the simple curves drawn into a group as into an edit layer's root.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "drawctx.h"
#include "getlib.h"
#include "utillib.h"
#include "vx/eel.h"
#include "vx/flr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(data, FLR_READ | FLR_RANDOM, int32_t(size), &h) != 0 || !h) return 0;
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    std::vector<EEL_POINT> points2D(IGS_POINTS_2D);
    std::vector<double> points3D(size_t(IGS_POINTS_3D) * 3);
    igs_ResetContext();
    IgsContext& c = igs_Context();
    c.Root = root;
    c.Points2D = points2D.data();
    c.Points3D = reinterpret_cast<double(*)[3]>(points3D.data());
    c.Fallback.xScale = c.Fallback.yScale = 1.0;
    c.Info = &c.Fallback;
    c.PageIndex = size ? data[size - 1] & 3 : 0;
    int32_t last = 0;
    igs_RunPasses(h, nullptr, true, &last);
    gtl_FreeDirectory(last);
    utl_EndRead();
    igs_ResetContext();
    if (root) EEL_DestroyObject(root);
    FLR_Close(h);
    return 0;
}
