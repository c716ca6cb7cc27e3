// Page navigation of a document window: going to a page by number or by the first,
// previous, next and last codes, carrying the view over when the window asks for it, and
// unloading the page shown least recently when too many pages are loaded.
#include "views/csl_internal.h"
#include "views/viw_internal.h"

#include "os/dialog.h"
#include "os/window.h"
#include "platform/imh_later_modules.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace win = os::window;

namespace vx::views {
namespace {

constexpr int32_t kCommandPageGoto = 1187, kToolGroupSelect = 1285;

int32_t UnloadMax() {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s ? s->unloadMax : 0;
}

OBJ_Object* Step(OBJ_Object* page, int32_t selector, int32_t a = 0) {
    return reinterpret_cast<OBJ_Object*>(DOC_Get(page, selector, a, 0));
}

// Whether a window shows the page as its current page.
bool CurrentSomewhere(OBJ_Object* page) {
    OBJ_Object* root = OBJ_GetRootTrace(page, VX_HERE);
    auto* views = root ? reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_VIEW_LIST, 0, 0)) : nullptr;
    bool current = false;
    for (int32_t i = 0, n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < n && !current; i++) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        current = Docwin(v) && Docwin(v)->page == page;
    }
    if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    return current;
}

// The loaded page, other than the one just shown, that was shown longest ago, when the
// loaded pages have reached "Unload Max".
void UnloadLeastRecentPage(OBJ_Object* shown) {
    const int32_t most = UnloadMax();
    if (most < 1 || !shown) return;
    int32_t count = 0;
    OBJ_Object* oldest = nullptr;
    VXLPARAM oldestTime = 0;
    auto consider = [&](OBJ_Object* p) {
        const VXLPARAM t = ISL_GetProperty(p, DOC_PROP_FIRST_DISPLAY);
        if (!t) return;
        count++;
        if (!oldest || t <= oldestTime) oldest = p, oldestTime = t;
    };
    int guard = 0;
    for (OBJ_Object* p = Step(shown, DOC_GET_NEXT_LOADED); p && p != shown && guard < 1000000; p = Step(p, DOC_GET_NEXT_LOADED), guard++)
        consider(p);
    for (OBJ_Object* p = Step(shown, DOC_GET_PREV_LOADED); p && p != shown && guard < 2000000; p = Step(p, DOC_GET_PREV_LOADED), guard++)
        consider(p);
    if (!oldest || count < most || CurrentSomewhere(oldest)) return;
    // A page left behind keeps its view in the windows it was shown in, which would keep it
    // loaded for ever: those views go with its data.
    DOC_DestroyViewDescriptors(oldest, 0);
    DOC_UnloadObject(oldest);
}

// Gives the target a view in the window and the view of the page left.
void CarryView(OBJ_Object* docwin, OBJ_Object* from, OBJ_Object*& to) {
    if (!DOC_Get(to, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) {
        if (OBJ_GetTypeTrace(to, VX_HERE) == OBJ_TYPE_UNKNOWN) {
            OBJ_Object* resolved = nullptr;
            if (DOC_ResolveUnknown(to, &resolved) == 0 && resolved) to = resolved;
        }
        if (DOC_LoadAllData(to) != 0 || !DOC_NewView(docwin, to)) return;
    }
    ISL_SetViewProperty(docwin, to, 20, ISL_GetViewProperty(docwin, from, 20));
    ISL_SetViewProperty(docwin, to, 5, ISL_GetViewProperty(docwin, from, 5));
    ISL_SetViewProperty(docwin, to, 6, ISL_GetViewProperty(docwin, from, 6));
    DOC_Set(to, DOC_SET_MAPS, VXLPARAM(docwin), 0);
}

} // namespace
} // namespace vx::views

using namespace vx::views;

extern "C" {

VX_EXPORT OBJ_Object* CSL_PageGotoNoRefresh(OBJ_Object* docwin, int32_t code) {
    DocwinRecord* d = Docwin(docwin);
    if (!d || (OBJ_CheckViewPageCommand(kCommandPageGoto, docwin, d->page) & 0x05)) return nullptr;
    OBJ_Object* current = d->page;
    if (!current || code == 0 || code < -4) return nullptr;
    OBJ_Object* target = nullptr;
    switch (code) {
    case -4: target = Step(current, DOC_GET_LAST_PAGE); break;
    case -3: target = Step(current, DOC_GET_NEXT_PAGE); break;
    case -2: target = Step(current, DOC_GET_PREV_PAGE); break;
    case -1: target = Step(current, DOC_GET_FIRST_PAGE); break;
    default: target = Step(current, DOC_GET_PAGE_AT, code); break;
    }
    if (target == current) return current;
    if (!target) {
        win::MessageBeep(os::dialog::MB_ICONEXCLAMATION);
        return nullptr;
    }
    if (d->clientWord && DOC_Get(current, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) CarryView(docwin, current, target);
    VIW_SetProperty(docwin, 107, VXLPARAM(target));
    return target;
}

VX_EXPORT OBJ_Object* CSL_PageGoto(OBJ_Object* docwin, int32_t code) {
    OBJ_Object* page = CSL_PageGotoNoRefresh(docwin, code);
    if (!page) return nullptr;
    COM_UpdateThumbnailWnd();
    COM_UpdateLayersWnd();
    if (VIW_DisplayComponent(docwin) == -1) return nullptr;
    page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107));
    VIW_EnableFloatingWindows(docwin, page);
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, 18));
    if (layer && VIW_GetCurrentTool(docwin) == 0 && vx::later::Get().elements.objectsPresent(layer))
        vx::later::Get().views.setDocwinTool(docwin, kToolGroupSelect);
    vx::later::Get().mergedSave.autocreateEditLayer(docwin);
    Services().refresh(REFRESH_CROSS_SECTION, docwin);
    Services().refresh(REFRESH_MODEL_EXPLORER, docwin);
    Services().refresh(REFRESH_MEASUREMENT, docwin);
    UnloadLeastRecentPage(page);
    return page;
}

} // extern "C"
