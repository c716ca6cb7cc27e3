// What becomes of a new raster: the next revision of the document, or the raster of the
// page in the old window with an undo copy of the page taken first; the automatic edit
// layer, and the undo of a page utility.
#include "isl_pageutil.h"

#include <cstring>
#include <initializer_list>

#include "vx/alloc_guard.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/msg.h"

using namespace vx::pageutil;

namespace {

// Puts a freshly made raster where the user will see it, either on a new page with its own windows
// or on the page already open in the old window. Feature 26 chooses the route. The old-window
// route stores a copy of the page as its undo object, then swaps the raster through ReplaceRaster,
// which saving with overwrite shares. ReplaceRaster ends by making sure the page has an edit
// layer, and the undo puts the copied layers back and does the same. The order of insertion,
// removal and release matters throughout, because views hold plain pointers to layers.
constexpr MSGID kMsgRevisionFailed = 2543;
constexpr MSGID kMsgUndoCopyFailed = 2553;
constexpr MSGID kMsgReplaceFailed = 2278;
constexpr MSGID kMsgEditLayerFailed = 2490;
constexpr MSGID kMsgWorkspaceFailed = 34207;
constexpr int32_t kUtilUndo = 1332;

int32_t Kind(OBJ_Object* l) { return int32_t(ISL_GetProperty(l, DOC_PROP_LAYER_KIND)); }
OBJ_Object* Prop(OBJ_Object* o, int32_t id) { return reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, id)); }

// An object-valued property given the same object with one more reference.
void ShareProp(OBJ_Object* to, int32_t id, OBJ_Object* value) {
    // A null value leaves the target's property as it was instead of clearing it.
    if (!value) return;
    OBJ_AddReferenceTrace(value, VX_HERE);
    ISL_SetProperty(to, id, VXLPARAM(value));
}

// Every view of the page (document windows and the others), as a new list.
template <class F> void ForEachView(OBJ_Object* page, F f) {
    // The list belongs to this function and is destroyed after the last call, so f must not keep
    // it; a page without a list is simply skipped.
    auto* list = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_VIEW_LIST, 0, 0));
    for (int32_t i = 0, n = list ? OBJ_ListGetCountTrace(list, VX_HERE) : 0; i < n; ++i)
        if (OBJ_Object* v = OBJ_ListGetObjectTrace(list, i, VX_HERE)) f(v);
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
}

// A layer taken out of the page and released: no view keeps it as its current layer, or the
// next repaint would read it freed.
void DropLayer(OBJ_Object* page, OBJ_Object* l) {
    ForEachView(page, [&](OBJ_Object* v) {
        for (int32_t id : {18, 19})
            if (reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(v, page, id)) == l) ISL_SetViewProperty(v, page, id, 0);
    });
    OBJ_RemoveObjectTrace(l, VX_HERE);
    OBJ_DestroyObjectTrace(l, VX_HERE);
}

// Inserts the new raster, makes it active in the page's views, and only then drops what it
// replaces. If the insertion fails, nothing on the page has been dropped.
int32_t ReplaceRaster(OBJ_Object* page, OBJ_Object* layer, int32_t operation, int32_t mode, OBJ_Object* window) {
    // Looked up before the insertion and the view updates, which could otherwise make the new
    // layer the answer.
    OBJ_Object* old = RasterLayerIn(window, page);
    if (OBJ_InsertObjectTrace(page, nullptr, layer, VX_HERE) != 0) return -1;
    DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    ForEachView(page, [&](OBJ_Object* v) { ISL_SetViewProperty(v, page, DOC_VIEW_ACTIVE_RASTER_LAYER, VXLPARAM(layer)); });
    // Indexed by operation: 2 maps to feature 1039, 3 to 1036, 4 to 1037 and 5 to 1038. When that
    // feature is on, the operation is handled as 1, which can clear more than the old raster.
    // Entries 0 and 1 only pad the table.
    static const int32_t kFeature[] = {0, 0, 1039, 1036, 1037, 1038};
    if (operation >= 2 && operation <= 5 && CFG_UIconfigured(kFeature[operation])) operation = 1;
    if (CFG_UIconfigured(26) && CFG_UIconfigured(31) && operation == 1) {
        // Feature 1041 is held off during the loop and then put back to its saved value; a return
        // added inside the loop would leave it off.
        const int32_t f1041 = CFG_UIconfigured(1041);
        CFG_UIsetConfigure(1041, 0);
        OBJ_Object* next = nullptr;
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l; l = next) {
            // The sibling is fetched first, because DropLayer may destroy l and its link with it.
            next = OBJ_GetNextSiblingTrace(l, VX_HERE);
            // The new raster stays, and so does a layer that lacks permission bit 0x08 or does not
            // pass DOC_Validate.
            if (l == layer || !(ISL_GetProperty(l, DOC_PROP_PERMISSIONS) & 0x08) || DOC_Validate(l, 8, 0, 0) != 0) continue;
            // In modes 36 and 1024 only visible layers are dropped; in other modes hidden ones go
            // too.
            if (ISL_GetViewProperty(nullptr, l, DOC_VIEW_VISIBLE) || (mode != 36 && mode != 1024)) DropLayer(page, l);
        }
        CFG_UIsetConfigure(1041, uint32_t(f1041));
    } else if (old && old != layer) {
        DropLayer(page, old);
    }
    // Comes after the drops, since they may have taken the page's last edit layer.
    ISL_AutocreateEditLayer(page);
    return 0;
}

} // namespace

// Builds a page around the result raster, taking name, source and format from the layer; the
// layer's source also becomes the target and its format the save format. u->resultPage is set only
// on success, and a failed insertion destroys the half-built page.
VXSTATUS ISL_DocCreateNextRev(ISL_UtilInfo* u) try {
    if (!u || !u->resultLayer || !u->page) return -1;
    OBJ_Object* page = DOC_CreateNewPage();
    if (!page) return -1;
    const auto* view = static_cast<const CFG_ViewSettings*>(CFG_GetDefaults(CFG_VIEW, 0));
    ISL_SetViewProperty(nullptr, page, DOC_VIEW_SCALE_MODE, view ? view->scaleMode : 1);
    DOC_Set(page, DOC_SET_NEW, 0, 0);
    OBJ_Object* layer = u->resultLayer;
    ISL_SetProperty(page, DOC_PROP_NAME, ISL_GetProperty(layer, DOC_PROP_NAME));
    ShareProp(page, DOC_PROP_SOURCE, Prop(layer, DOC_PROP_SOURCE));
    ShareProp(page, DOC_PROP_TARGET, Prop(layer, DOC_PROP_SOURCE));
    ISL_SetProperty(page, DOC_PROP_FORMAT, ISL_GetProperty(layer, DOC_PROP_FORMAT));
    ISL_SetProperty(page, DOC_PROP_SAVE_FORMAT, ISL_GetProperty(layer, DOC_PROP_FORMAT));
    // The page gets a reference of its own, so u->resultLayer keeps the one it had; if the
    // insertion fails, this extra one is given up again.
    OBJ_AddReferenceTrace(layer, VX_HERE);
    ISL_SetProperty(layer, DOC_PROP_DATA_PRESENT, 1);
    ISL_SetProperty(layer, DOC_PROP_CREATED_LAYER, 1);
    if (OBJ_InsertObjectTrace(page, nullptr, layer, VX_HERE) != 0) {
        OBJ_DestroyObjectTrace(layer, VX_HERE);
        OBJ_DestroyObjectTrace(page, VX_HERE);
        return -1;
    }
    const bool f119 = CFG_UIconfigured(119) != 0, f120 = CFG_UIconfigured(120) != 0;
    if (f119 || f120 || CFG_UIconfigured(121)) {
        for (OBJ_Object* l = OBJ_GetFirstChildTrace(u->page, VX_HERE); l; l = OBJ_GetNextSiblingTrace(l, VX_HERE)) {
            const int32_t k = Kind(l);
            // Layers of kind 4 come along only with feature 120 and those of kind 6 only with
            // feature 119.
            if (!((k == 4 && f120) || (k == 6 && f119))) continue;
            const auto* name = reinterpret_cast<const char*>(ISL_GetProperty(page, DOC_PROP_NAME));
            // The copy is made from the old layer's source and page index but bears the new page's
            // name. A layer that cannot be created is left out, whereas one that cannot be
            // inserted ends the whole revision.
            OBJ_Object* copy = DOC_CreateLayer(name, Prop(l, DOC_PROP_SOURCE), DOC_ON_FILE,
                                               int16_t(ISL_GetProperty(l, DOC_PROP_PAGE_INDEX)), k, 4);
            if (!copy) continue;
            DOC_Set(copy, DOC_SET_NEW, 0, 0);
            ISL_SetProperty(copy, DOC_PROP_PERMISSIONS, ISL_GetProperty(l, DOC_PROP_PERMISSIONS));
            if (OBJ_InsertObjectTrace(page, page, copy, VX_HERE) != 0) {
                OBJ_DestroyObjectTrace(copy, VX_HERE);
                OBJ_DestroyObjectTrace(page, VX_HERE);
                return -1;
            }
        }
    }
    u->resultPage = page;
    return 0;
} VX_ON_ALLOC_FAILURE(VX_ERR_NOMEM)

VXSTATUS ISL_DisplayNewRaster(OBJ_Object* o) {
    // Both targets test feature 26 again and return 0 without doing anything when called directly
    // in the other mode.
    return CFG_UIconfigured(26) ? ISL_DisplayNewRasterInOldWindow(o) : ISL_DisplayNewRasterInNewWindow(o);
}

VXSTATUS ISL_DisplayNewRasterInNewWindow(OBJ_Object* o) {
    if (CFG_UIconfigured(26)) return 0;
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || ISL_DocCreateNextRev(u) != 0) {
        MSG_DispError_Named(0, 0, kMsgRevisionFailed, 0, 0, "creatdoc", 185);
        return -1;
    }
    // Replaces the configured scale mode set during creation with the one the old window was
    // using.
    if (u->window) ISL_SetViewProperty(nullptr, u->resultPage, DOC_VIEW_SCALE_MODE, ISL_GetViewProperty(u->window, u->page, DOC_VIEW_SCALE_MODE));
    if (CFG_AddToWorkspace(u->resultPage) != 0) {
        MSG_LogMsg_Named(0, kMsgWorkspaceFailed, 0, 0, "creatdoc", 195);
        return -1;
    }
    OBJ_Object* windows = VIW_NewDocumentWindows(u->resultPage, 1);
    if (!windows) {
        MSG_LogMsg_Named(0, kMsgWorkspaceFailed, 0, 0, "creatdoc", 201);
        return -1;
    }
    OBJ_DestroyObjectTrace(windows, VX_HERE);
    // Once the windows exist, this call's reference to the page is released and the pointer
    // cleared, so u cannot lead to it any more. On the failures above, u->resultPage stays set.
    OBJ_DestroyObjectTrace(u->resultPage, VX_HERE);
    u->resultPage = nullptr;
    return 0;
}

VXSTATUS ISL_DisplayNewRasterInOldWindow(OBJ_Object* o) {
    if (!CFG_UIconfigured(26)) return 0;
    ISL_UtilInfo* u = InfoOf(o);
    if (!u || !u->window) return -1;
    // The page the window shows now takes precedence over the one recorded in u.
    OBJ_Object* shown = Prop(u->window, ISL_WINPROP_PAGE);
    if (!shown) shown = u->page;
    // When bit 0x04 is set, no undo copy is made and pageView is not fetched either.
    // ISL_PageOverwrite refuses a null pageView, so u must then already carry one.
    if (!(CSL_CheckCommandEnabling(nullptr, nullptr, kUtilUndo, 1) & 0x04)) {
        // The copy has to precede the overwrite, which destroys layers; if it fails, the page's
        // layers are left as they were.
        if (ISL_PageCopyData(shown) != 0) {
            MSG_DispError_Named(0, 0, kMsgUndoCopyFailed, 0, 0, "creatdoc", 242);
            return -1;
        }
        u->pageView = reinterpret_cast<OBJ_Object*>(DOC_Get(shown, DOC_GET_DESCRIPTOR, VXLPARAM(u->window), 0));
    }
    OBJ_Object* target = u->resultPage ? u->resultPage : shown;
    if (ISL_PageOverwrite(target, u) != 0) {
        MSG_DispError_Named(0, 0, kMsgReplaceFailed, 0, 0, "creatdoc", 258);
        return -1;
    }
    // Operation 5 resets the scale mode to 1 and sets the maps anew, but only if the window is
    // showing the page that was changed.
    if (u->operation == 5 && Prop(u->window, ISL_WINPROP_PAGE) == target) {
        ISL_SetViewProperty(u->window, target, DOC_VIEW_SCALE_MODE, 1);
        DOC_Set(target, DOC_SET_MAPS, VXLPARAM(u->window), 0);
    }
    VIW_UpdateWindow(u->window, 1034);
    return 0;
}

// Needs a result layer with raster data and a page view. The release mark is cleared before the
// layer goes into the page, and no extra reference is taken, unlike in ISL_DocCreateNextRev.
VXSTATUS ISL_PageOverwrite(OBJ_Object* page, ISL_UtilInfo* u) {
    if (!page || !u || !u->resultLayer || !ISL_GetProperty(u->resultLayer, DOC_PROP_RASTER_DATA) || !u->pageView)
        return -1;
    u->release = 0;
    OBJ_Object* layer = u->resultLayer;
    return ReplaceRaster(page, layer, u->operation, u->rasterizeMode, u->window);
}

// Needs a window showing the page. Until that is found s is untouched; afterwards page and merged
// layer are taken out of s, so it no longer points at objects passed on to ReplaceRaster.
VXSTATUS ISL_PageSaveOverwrite(ISL_SaveInfo* s) {
    if (!s || !s->mergedLayer || !ISL_GetProperty(s->mergedLayer, DOC_PROP_RASTER_DATA) || !s->page) return -1;
    OBJ_Object* window = WindowShowing(s->page);
    if (!window) return -1;
    for (int32_t id : {3, 4, 1, 2}) ISL_SetViewProperty(window, s->page, id, 0);
    VDS_Func(window, VDS_COLOUR_MODE, s->page, 0);
    OBJ_Object* page = s->page;
    s->page = nullptr;
    s->release = 0;
    OBJ_Object* layer = s->mergedLayer;
    s->mergedLayer = nullptr;
    // Mode 64 is neither 36 nor 1024, so with features 26 and 31 on, hidden layers are dropped as
    // well as visible ones.
    return ReplaceRaster(page, layer, 1, 64, window);
}

// Reuses the page's first layer that is not a raster and creates one only if there is none. With
// feature 79 off it returns 0 even for a null page.
VXSTATUS ISL_AutocreateEditLayer(OBJ_Object* page) {
    if (!CFG_UIconfigured(79)) return 0;
    if (!page) return -1;
    OBJ_Object* edit = nullptr;
    for (OBJ_Object* l = OBJ_GetFirstChildTrace(page, VX_HERE); l && !edit; l = OBJ_GetNextSiblingTrace(l, VX_HERE))
        if (Kind(l) != DOC_LAYER_RASTER) edit = l;
    if (!edit) {
        const int32_t mode = CFG_UIconfigured(99) || CFG_UIconfigured(104) ? 3 : 1;
        edit = DOC_CreateNewLayer(8, mode);
        if (!edit) return -1;
        ISL_SetProperty(edit, DOC_PROP_AUTO_CREATED, 1);
        auto* after = reinterpret_cast<OBJ_Object*>(DOC_Get(page, DOC_GET_BEFORE_DELETED, 0, 0));
        if (OBJ_InsertObjectTrace(page, after ? after : page, edit, VX_HERE) != 0) {
            MSG_LogMsg_Named(0, kMsgEditLayerFailed, 0, 0, "pagefunc", 464);
            OBJ_DestroyObjectTrace(edit, VX_HERE);
            return -1;
        }
    }
    // Only document windows showing this page and still lacking an active edit layer receive it,
    // so a choice already made in a window is kept.
    ForEachView(page, [&](OBJ_Object* v) {
        if (OBJ_GetTypeTrace(v, VX_HERE) == OBJ_TYPE_DOCWIN && Prop(v, ISL_WINPROP_PAGE) == page &&
            !ISL_GetViewProperty(v, page, DOC_VIEW_ACTIVE_EDIT_LAYER))
            ISL_SetViewProperty(v, page, DOC_VIEW_ACTIVE_EDIT_LAYER, VXLPARAM(edit));
    });
    return 0;
}

VXSTATUS ISL_PageCopyData(OBJ_Object* page) {
    if (!page) return -1;
    // The earlier undo copy is let go before the new one is made, so a failed copy leaves the page
    // with none.
    ISL_SetProperty(page, DOC_PROP_UNDO_OBJECT, 0);
    OBJ_Object* copy = DOC_CopySubtree(page);
    if (!copy) return -1;
    return ISL_SetProperty(page, DOC_PROP_UNDO_OBJECT, VXLPARAM(copy)) == 0 ? 0 : -1;
}

// Empties the page and moves the saved layers back into it. A missing copy is refused before
// anything is removed.
VXSTATUS ISL_PageUtilUndo(OBJ_Object* page) {
    OBJ_Object* copy = page ? Prop(page, DOC_PROP_UNDO_OBJECT) : nullptr;
    if (!copy) return -1;
    while (OBJ_Object* c = OBJ_GetFirstChildTrace(page, VX_HERE)) {
        OBJ_RemoveObjectTrace(c, VX_HERE);
        OBJ_DestroyObjectTrace(c, VX_HERE);
    }
    while (OBJ_Object* c = OBJ_GetFirstChildTrace(copy, VX_HERE)) {
        // A failed move must end the loop, because the same first child would come up again
        // without end.
        if (OBJ_MoveObjectTrace(page, page, c, VX_HERE) != 0) break;
        DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
    }
    // Cleared only after the layers have moved out of the copy. With the property gone, a second
    // undo returns -1 until another copy is made.
    ISL_SetProperty(page, DOC_PROP_UNDO_OBJECT, 0);
    ISL_AutocreateEditLayer(page);
    return 0;
}
