/*
 * Keeps one process-wide table of function pointers through which the view control reaches the
 * engine. Engine() hands out that table by mutable reference, so replacing a member changes every
 * later call made through it until ResetEngineEntries copies the defaults back. The defaults mix
 * direct engine functions, small adapters such as DeskewAngle, and two late-bound wrappers that
 * look their target up by name when called.
 */
#include "view_engine.h"

#include <dlfcn.h>

#include "vx/csl_handlers.h"
#include "vx/viw.h"
#include "vx/viw_overlays.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/impl.h"
#include "vx/stubs.h"

namespace vx::view {

namespace {

// Looked up in the library already loaded (never loading it) on each call until found.
template <typename Fn>
Fn Bound(const char* name) {
    void* lib = dlopen("VX2_api.so", RTLD_NOW | RTLD_NOLOAD);
    void* sym = lib ? dlsym(lib, name) : nullptr;
    // RTLD_NOLOAD still takes a reference on a loaded library, so it is given back here; the
    // lookup never prolongs the library's life.
    if (lib) dlclose(lib);
    return reinterpret_cast<Fn>(sym);
}

// Each wrapper keeps its own static pointer. While the symbol is missing it returns -1 and leaves
// the output argument unwritten.
#define VIEW_LATE(name, ret, params, args)                                                              \
    ret Late_##name params {                                                                           \
        using Fn = ret(*) params;                                                                      \
        static Fn fn = nullptr;                                                                        \
        if (!fn) fn = Bound<Fn>("IMPL_" #name);                                                        \
        return fn ? fn args : -1;                                                                      \
    }

VIEW_LATE(GetWatermarkPageView, int32_t, (uint32_t d, uint32_t p, int32_t* v), (d, p, v))
VIEW_LATE(SetWatermarkPageView, int32_t, (uint32_t d, uint32_t p, int32_t v), (d, p, v))

int32_t Acis(int32_t operation, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
    return ACIS_PreProcess(operation, a, b, c, d, e);
}

int32_t Bind(OBJ_Object* docwin, OBJ_Object* page) { return VIW_BindDocToDocwin(docwin, page); }

// Answers 0 when the engine writes no angle, which LeftDown takes as nothing to straighten.
double DeskewAngle() {
    double angle = 0;
    VIW_DeskewAngle(&angle);
    return angle;
}

void* PrintRequest() { return PRN_GetMiscGlobalVars(); }

// The order must follow the members of EngineEntries: entries with equal signatures, such as
// setViewRotate and rotateLayer, could change places without a compile error.
constexpr EngineEntries kDefaults = {Bind, IMPL_SetViewRotate, IMPL_RotateLayer, Late_GetWatermarkPageView,
                                     Late_SetWatermarkPageView, Acis, CSU_LeftMouseDown, CSU_LeftMouseUp,
                                     CSU_EscapeKey, CSU_TranslateCommandAccelerator, CSU_DoCommand,
                                     CSU_ToolCommand, CSU_ViewGoTo3dModelingMode,
                                     CSU_ViewGoToDrawingMode, CSL_UtilCrop, DeskewAngle, IMPL_Deskew,
                                     IMPL_PrintDocumentWindow, IMPL_PrintAreaDocumentWindow, PrintRequest,
                                     IMPL_SetDocumentScrollBars, IMPL_SetPageScrollBars,
                                     IUTL_CalculateHotspotEventPoint};
EngineEntries g_entries = kDefaults;

} // namespace

EngineEntries& Engine() { return g_entries; }
void ResetEngineEntries() { g_entries = kDefaults; }

} // namespace vx::view
