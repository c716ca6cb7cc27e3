// The save entries of the commands: the document saved as it is, or with the window's view
// state when the System settings keep views with documents.
#include "views/csl/csl_internal.h"

#include "vx/alloc_guard.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/sdf.h"

namespace vx::views {
namespace {

constexpr int32_t kViewChanged = 15;

// The objects of the subtree down to the pages (layers are not walked).
template <class F> void ForSubtree(OBJ_Object* o, F f) {
    if (!o || OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_LAYER) return;
    f(o);
    if (OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_PAGE) return;
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE)) ForSubtree(c, f);
}

// The objects whose view in the window changed are marked changed, so that the save writes
// their views; a successful save clears the view marks.
[[gnu::used]] void csl_MarkChangedViews(OBJ_Object* window, OBJ_Object* object) {
    ForSubtree(object, [&](OBJ_Object* o) {
        if (ISL_GetViewProperty(window, o, kViewChanged)) DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
    });
}
[[gnu::used]] void csl_ClearChangedViews(OBJ_Object* window, OBJ_Object* object) {
    ForSubtree(object, [&](OBJ_Object* o) {
        if (ISL_GetViewProperty(window, o, kViewChanged)) ISL_SetViewProperty(window, o, kViewChanged, 0);
    });
}

int32_t Save(int32_t command, OBJ_Object* window, OBJ_Object* object, int32_t mode, int32_t option) {
    if (!object || CSL_CheckCommandEnabling(nullptr, nullptr, command, 1) == 4) return 0;
    if (OBJ_GetClassTrace(object, VX_HERE) != OBJ_CLASS_DOCUMENT) return 0;
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!window || !s || !s->saveDocPrefs) return DOC_SaveDocument(object, mode, option);
    DOC_CopyViews(object, window, nullptr);
    csl_MarkChangedViews(window, object);
    const int32_t r = DOC_SaveDocument(object, mode, option);
    if (r == 0 && mode != 3) csl_ClearChangedViews(window, object);
    return r;
}

} // namespace

} // namespace vx::views

int32_t CSL_SaveDocument(OBJ_Object* window, OBJ_Object* object, int32_t mode, int32_t option) try {
    return vx::views::Save(1028, window, object, mode, option);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_SaveThumbnail(OBJ_Object* window, OBJ_Object* object, int32_t mode, int32_t option) try {
    return vx::views::Save(1069, window, object, mode, option);
} VX_ON_ALLOC_FAILURE(-1)
