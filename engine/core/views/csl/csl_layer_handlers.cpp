// The layer commands: new layers of each kind, import and export, the active layer,
// display, colour, reorder, remove, attributes, moves, compare and consolidate, with the
// engine API's notices and the windows brought up to date.
#include "vx/csl_handlers.h"

#include <cstring>
#include <vector>

#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "views/csl/csl_internal.h"
#include "views/csl/csl_raster_util.h"
#include "vx/csu_save.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "views/viw/viw_layer_dialogs.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/dlg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/msg.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace vx::views {
namespace {

// Runs the layer commands from the gate to the refreshed windows. A handler sends its command id
// with the addresses of its window and page through OBJ_PrepareViewCommand, which can fill them
// in, and Passed turns the returned bits into an early answer. Then comes a dialog or a CSL call
// that does the work, followed by the updates of palettes, reference windows and thumbnails. The
// answer 0 stands for done or intercepted, -1 for refused, cancelled or failed. Names and the file
// choosers serve the import, and pass lists of allocated file names whose owner must free them.
constexpr int32_t kMsgExportFailed = 2520;
constexpr int32_t kImportTitle = 2226, kImportDialog = 1119;

// The gate's answer for the given failure bits: 0 after an intercept, -1 on a failure bit.
bool Passed(uint16_t flags, uint16_t failing, int32_t* answer) {
    // The intercept is tested first and wins over a failure: flags 0x03 with failing 0x01 answer
    // 0, not -1.
    if (flags & GATE_INTERCEPTED) return *answer = 0, false;
    // A bit outside the failing mask lets the command through, so a handler that leaves out
    // GATE_NO_PAGE must cope with a null page. On success the answer is not written.
    if (flags & failing) return *answer = -1, false;
    return true;
}
// For commands that need both window and page: any bit at all from the gate stops them.
constexpr uint16_t kAny = 0xFFFF;

void InvalidateThumbnails(OBJ_Object* window) { Services().refresh(REFRESH_THUMBNAIL, window); }
bool IsRaster(OBJ_Object* layer) { return ISL_GetProperty(layer, DOC_PROP_LAYER_KIND) == DOC_LAYER_RASTER; }

// The document windows among the views that show an object.
std::vector<OBJ_Object*> WindowsShowing(OBJ_Object* object) {
    std::vector<OBJ_Object*> out;
    // The list is made for the caller, who destroys it below. The windows collected from it are
    // borrowed and remain valid only as long as they stay open. A missing list gives an empty
    // result.
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(object, DOC_GET_VIEW_LIST, 0, 0));
    for (int32_t i = 0, n = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < n; i++)
        if (OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE); Docwin(v)) out.push_back(v);
    if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    return out;
}

// The names the open dialog or document management chose, freed on every way out.
struct Names {
    // An array of separately allocated strings ended by a null pointer. The destructor walks to
    // that null, so whoever fills the list must end it.
    char** list = nullptr;
    ~Names() {
        if (!list) return;
        for (char** n = list; *n; ++n) RMM_Free(*n);
        RMM_Free(list);
    }
    // Builds a list of one name, with room for the pointer and the closing null. If the second
    // allocation fails, list[0] is null and the destructor frees just the array.
    bool One(const char* name) {
        list = static_cast<char**>(RMM_AllocName(2 * sizeof(char*), 1, VX_HERE));
        if (!list) return false;
        // The bounded count cuts a longer name to FLR_FULLNAME_SIZE - 1 characters, which leaves
        // room for the terminator.
        const size_t n = strnlen(name, FLR_FULLNAME_SIZE - 1);
        list[0] = static_cast<char*>(RMM_AllocName(n + 1, 1, VX_HERE));
        if (!list[0]) return false;
        memcpy(list[0], name, n);
        list[0][n] = 0;
        list[1] = nullptr;
        return true;
    }
    // True both without a list and with a list that holds nothing but its closing null.
    bool Empty() const { return !list || !list[0]; }
};

// Document management first, then the open dialog: 0 with names (possibly none), -1 when
// the dialog was cancelled.
int32_t ChooseFiles(COM_GUI* gui, int32_t title, int32_t offerMultipage, int32_t dialogId, Names* names,
                    int32_t* asMultipage) {
    struct {
        char file[FLR_FULLNAME_SIZE];
        int32_t spare[8];
    } odma{};
    // A non-zero answer means that document management took over the request, so the dialog is not
    // shown. An empty file name then counts as success with no names.
    if (ODMA_FileImport(&odma) != 0) {
        // Ends the buffer before it is read as a string, whatever was written to it.
        odma.file[sizeof odma.file - 1] = 0;
        if (odma.file[0] && !names->One(odma.file)) return -1;
        return 0;
    }
    DLG_OpenRequest request{};
    // The request holds its own copy of the gui; without one a freshly initialised gui is used.
    if (gui) request.gui = *gui;
    else COM_InitGUI(&request.gui);
    request.one = 1;
    request.title = title;
    request.offerMultipage = offerMultipage;
    request.help = 1;
    request.multiple = 1;
    request.dialogId = dialogId;
    if (DLG_OpenDialog(&names->list, &request) != 0) return -1;
    // Written only after an accepted dialog, not on the document management path, so the caller
    // must set a starting value.
    if (asMultipage) *asMultipage = request.asMultipage;
    return 0;
}

} // namespace

int32_t ChooseFilesForImport(COM_GUI* gui, int32_t title, int32_t offerMultipage, int32_t dialogId,
                             char*** names, int32_t* asMultipage) {
    Names chosen;
    // The list goes to the caller after a failure as well, and the caller frees it in either case.
    const int32_t r = ChooseFiles(gui, title, offerMultipage, dialogId, &chosen, asMultipage);
    *names = chosen.list;
    // Without this the destructor would free the names just handed out.
    chosen.list = nullptr;
    return r;
}

} // namespace vx::views

using namespace vx::views;

namespace {
[[gnu::used]] int32_t csu_NewLayer(OBJ_Object* window, OBJ_Object* page, int32_t id) {
    int32_t answer = 0;
    // The gate judges the id as given, so 1205 is checked as 1205 before it is turned into 1208
    // below.
    if (!Passed(OBJ_PrepareViewCommand(id, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    // The general new-layer command makes a full-edit layer.
    if (id == 1205) id = 1208;
    // The remaining id, 1208, gives kind 8. Command 1205 thus ends as kind 8 too, while 1207 gives
    // 3.
    const int32_t kind = id == 1206 ? 7 : id == 1207 ? 3 : id == 1209 ? 4 : id == 1210 ? 6 : 8;
    OBJ_Object* layer = CSL_NewLayer(window, page, kind);
    // Only the full-edit layer has a second choice: if kind 8 cannot be made, kind 7 is tried. The
    // other kinds fail at once.
    if (!layer && id == 1208) layer = CSL_NewLayer(window, page, 7);
    if (!layer) return -1;
    vx::later::Get().api.notifyNewLayer(window, page, layer);
    return 0;
}
} // namespace

int32_t CSU_NewLayer(OBJ_Object* window, OBJ_Object* page, int32_t id) try {
    return csu_NewLayer(window, page, id);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerImport(COM_GUI* gui, OBJ_Object* page) try {
    // The gui is settled before the gate, because the window is found through it.
    gui = OBJ_GetViewGui(gui, nullptr);
    OBJ_Object* window = COM_GetDocWinObject(gui);
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1211, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    char** list = nullptr;
    if (ChooseFilesForImport(gui, kImportTitle, 0, kImportDialog, &list, nullptr) != 0) {
        // Takes over whatever names were chosen before the failure, so that they are freed on
        // return.
        Names freed{list};
        return -1;
    }
    Names names{list};
    // Success without names means that there is nothing to import, which is no failure.
    if (names.Empty()) return 0;
    OBJ_Object* storages = FLR_FnameListToStorageList(names.list);
    if (!storages) return -1;
    {
        BusyCursor busy(true);
        for (int32_t i = 0, n = OBJ_ListGetCountTrace(storages, VX_HERE); i < n; i++) {
            // No rectangle is passed, so the layers are not placed after insertion. The answer is
            // the last layer made from the file, hence one notice per file at most. A file that
            // gives no layer is passed over and the rest are still imported.
            OBJ_Object* made = CSL_LayerImport(window, page, OBJ_ListGetObjectTrace(storages, i, VX_HERE), 2, nullptr, 0);
            if (made) vx::later::Get().api.notifyNewLayer(window, page, made);
        }
    }
    // Destroys the storages along with the list, so none of them may be used afterwards.
    OBJ_DestroyListAndObjectsTrace(storages, VX_HERE);
    // The update comes once, after all files. The window can still be null, because the gate's
    // missing-window bit is not in the mask.
    if (window) {
        VIW_UpdateDocwinPalette(window, page, 1, 1);
        VIW_UpdateWindow(window, 1042);
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerExport(COM_GUI* gui, OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1212, &window, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    gui = OBJ_GetViewGui(gui, window);
    auto* layer = static_cast<OBJ_Object*>(DLG_SelectLayer(gui, page, 538, 537, 484, 1, 1, 1212));
    // Leaving the selection without a layer answers -1 here, whereas CSU_LayerAttributes answers 0
    // for it.
    if (!layer || OBJ_CheckLayer(layer) != 0) return -1;
    int32_t r = 0;
    {
        BusyCursor busy(true);
        // The normal save runs only when document management answers 0. Otherwise it has dealt
        // with the export and r stays 0.
        if (ODMA_LayerExport(layer) == 0) r = SaveProcedure(gui, window, layer, 3);
    }
    // An answer of -2 goes back to the caller without a message. Any other non-zero answer is
    // logged and shown.
    if (r != 0 && r != -2) {
        MSG_LogMsg(0, kMsgExportFailed, 0, 0);
        MSG_DispError(-1, kMsgExportFailed, 0, 0, 0);
    }
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerActive(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    // A missing page does not stop this command; the dialog is then called with a null page.
    if (!Passed(OBJ_PrepareViewCommand(1213, &window, &page), GATE_NOT_ENABLED | GATE_NO_WINDOW, &answer))
        return answer;
    return LayerDialog(1213, OBJ_GetViewGui(nullptr, window), window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerDisplay(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1214, &window, &page), kAny, &answer)) return answer;
    // The display dialog answers 1 for OK.
    if (VIW_LayerDisplay(window) != 1) return -1;
    InvalidateThumbnails(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerColor(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1215, &window, &page), kAny, &answer)) return answer;
    if (LayerDialog(1215, OBJ_GetViewGui(nullptr, window), window, page) != 0) return -1;
    InvalidateThumbnails(window);
    // The reference window keeps its own picture. Its colour mode is set first, then its bitmap is
    // made again, and only then is it repainted.
    if (const DocwinRecord* d = Docwin(window); d && d->reference) {
        VDS_Func(d->reference, VDS_COLOUR_MODE, page, 0);
        VIW_CreateBmap(d->reference, 1);
        VIW_UpdateWindow(d->reference, 1042);
    }
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerSetColour(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer, uint32_t colour) try {
    // Sets a colour without a dialog, under the same command id as CSU_LayerColor, so both are
    // enabled and intercepted together.
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1215, &window, &page), GATE_NOT_ENABLED | GATE_NO_WINDOW | GATE_NO_PAGE,
                &answer))
        return answer;
    // A layer accepted by OBJ_CheckCadLayer is used directly. Otherwise the window and page decide
    // which layer is meant.
    OBJ_Object* target = OBJ_CheckCadLayer(layer);
    if (!target) target = OBJ_GetViewLayer(window, page, layer);
    if (!target) return -1;
    ISL_SetViewProperty(window, target, DOC_VIEW_COLOUR, VXLPARAM(colour));
    const bool inPalette = DOC_Validate(target, 17, VXLPARAM(window), VXLPARAM(colour)) != 0;
    // The reference and detail windows hold view properties of their own, so the colour has to be
    // set in each of them.
    if (const DocwinRecord* d = Docwin(window)) {
        if (d->reference) ISL_SetViewProperty(d->reference, target, DOC_VIEW_COLOUR, VXLPARAM(colour));
        if (d->detail) ISL_SetViewProperty(d->detail, target, DOC_VIEW_COLOUR, VXLPARAM(colour));
    }
    // The page palettes are dropped before the window's palette is updated, and only if the colour
    // was not found in it.
    if (!inPalette) {
        DOC_DestroyPagePalettes(window, page, 16);
        VIW_UpdateDocwinPalette(window, page, 1, 1);
    }
    OBJ_InvalidateObjectInView(window, page);
    InvalidateThumbnails(window);
    if (const DocwinRecord* d = Docwin(window); d && d->reference) VIW_UpdateWindow(d->reference, 1042);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerReorder(COM_GUI* gui, OBJ_Object* page) try {
    int32_t answer = 0;
    // No window goes to the gate, and the mask leaves out GATE_NO_WINDOW, so its absence cannot
    // refuse the command.
    if (!Passed(OBJ_PrepareViewCommand(1216, nullptr, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    gui = OBJ_GetViewGui(gui, nullptr);
    if (DLG_ObjectReorder(gui, page, OBJ_TYPE_LAYER) != 0) return -1;
    InvalidateThumbnails(COM_GetDocWinObject(gui));
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

// The remove and consolidate commands: their gate, then their dialog of the layer dialogs.
static int32_t LayerDialogCommand(int32_t command, COM_GUI* gui, OBJ_Object* page) {
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(command, nullptr, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    gui = OBJ_GetViewGui(gui, nullptr);
    OBJ_Object* window = COM_GetDocWinObject(gui);
    // A dialog that fails or is cancelled answers -1 and leaves the thumbnails as they are.
    if (LayerDialog(command, gui, window, page) != 0) return -1;
    InvalidateThumbnails(window);
    return 0;
}

int32_t CSU_LayerRemove(COM_GUI* gui, OBJ_Object* page) try {
    return LayerDialogCommand(1217, gui, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerConsolidate(COM_GUI* gui, OBJ_Object* page) try {
    return LayerDialogCommand(1230, gui, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerAttributes(COM_GUI* gui, OBJ_Object* page, OBJ_Object* layer) try {
    // The parent must be found before the gate, which refuses a missing page. CSL_NewLayer relies
    // on this: it passes a null page and its new layer.
    if (!page && layer) page = OBJ_GetParentTrace(layer, VX_HERE);
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1220, nullptr, &page), GATE_NOT_ENABLED | GATE_NO_PAGE, &answer)) return answer;
    gui = OBJ_GetViewGui(gui, nullptr);
    if (!layer) layer = static_cast<OBJ_Object*>(DLG_SelectLayer(gui, page, 535, 534, 484, 1, 0, 1220));
    if (!layer) return 0;
    if (OBJ_CheckLayer(layer) != 0) return -1;
    DOC_Validate(layer, 0, 1, 0);
    DOC_Validate(layer, 4, 0, 0);
    const bool raster = IsRaster(layer);
    DLG_RasterAttributes block{};
    if (raster) {
        block.word = int32_t(ISL_GetProperty(layer, DOC_PROP_TARGET_ORIENTATION));
        // The dialog works on an allocated copy, so leaving it without OK does not touch the
        // layer's text. If the allocation fails, the text stays null.
        if (const auto* text = reinterpret_cast<const char*>(ISL_GetProperty(layer, DOC_PROP_TARGET_INFO))) {
            const size_t n = strlen(text);
            block.text = static_cast<char*>(RMM_AllocName(n + 1, 1, VX_HERE));
            if (block.text) memcpy(block.text, text, n + 1);
        }
        block.attribute3 = HEL_TestAttrib(int32_t(ISL_GetProperty(layer, DOC_PROP_SAVE_FORMAT)), 3) ? 1 : 0;
    }
    DLG_EntityInfoRequest request{layer, 132, 377, 5, raster ? &block : nullptr, 1182};
    // Only the answer 1 stores anything; any other skips to the release of the text copy.
    if (DLG_EditEntityInfo(gui, &request) == 1) {
        if (raster) {
            ISL_SetProperty(layer, DOC_PROP_TARGET_ORIENTATION, block.word);
            ISL_SetProperty(layer, DOC_PROP_TARGET_INFO, VXLPARAM(block.text));
        }
        DOC_Set(layer, DOC_SET_MODIFIED, 0, 0);
        DOC_Set(page, DOC_SET_MODIFIED, 0, 0);
        for (OBJ_Object* w : WindowsShowing(layer)) {
            if (raster) {
                VIW_SetProperty(w, 108, 1);
                const int32_t mode = int32_t(ISL_GetViewProperty(w, page, DOC_VIEW_SCALE_MODE));
                // Scale mode 2 is left alone. In the other modes the scale is applied again, so
                // that the view follows the new orientation.
                if (mode != 2) VIW_ChangeScale(w, mode, 0, nullptr);
                if (const DocwinRecord* d = Docwin(w); d && d->gui.hwnd)
                    win::InvalidateRect(win::HWND(d->gui.hwnd), nullptr, false);
                if (VXHANDLE ref = VXHANDLE(VIW_GetProperty(w, 118))) win::SendMessage(win::HWND(ref), 1034, 0, 0);
            }
            // The title is renewed for every kind of layer, the redrawing above only for raster
            // layers.
            VIW_SetWindowText(w);
        }
        COM_UpdateLayersWnd();
    }
    // Runs after both an accepted and a cancelled dialog, and frees the text the block holds by
    // then.
    if (block.text) RMM_Free(block.text);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_MoveLayer(OBJ_Object* window) try {
    // The page starts null and is filled in by the gate. As GATE_NO_PAGE is not in the mask, it
    // may still be null in the call below.
    OBJ_Object* page = nullptr;
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1221, &window, &page), GATE_NOT_ENABLED | GATE_NO_WINDOW, &answer))
        return answer;
    const int32_t r = VIW_MoveLayer(window, page);
    InvalidateThumbnails(window);
    return r;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerMove(OBJ_Object* layer, MPL_Rect* rect) try {
    OBJ_Object* page = layer ? OBJ_GetParentTrace(layer, VX_HERE) : nullptr;
    OBJ_Object* window = nullptr;
    // The bits are tested by hand here. A missing window is accepted, because the layer can be
    // moved without one.
    const uint16_t flags = OBJ_PrepareViewCommand(1221, &window, &page);
    if (flags & GATE_INTERCEPTED) return 0;
    if (flags & GATE_NOT_ENABLED) return -1;
    if (!page || !rect) return -1;
    if (const int32_t r = CSL_LayerMove(layer, rect); r != 0) return r;
    // Fetched only to tell a missing list, which answers -1, from an empty one. WindowsShowing
    // returns an empty vector for both.
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_VIEW_LIST, 0, 0));
    if (!views) return -1;
    OBJ_DestroyObjectTrace(views, VX_HERE);
    for (OBJ_Object* w : WindowsShowing(layer))
        if (reinterpret_cast<OBJ_Object*>(VIW_GetProperty(w, 107)) == page) {
            VIW_SetProperty(w, 108, 1);
            VIW_UpdateWindow(w, 1042);
        }
    InvalidateThumbnails(nullptr);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerMoveByDelta(OBJ_Object* layer, int32_t dx, int32_t dy) try {
    if (OBJ_CheckLayer(layer) != 0) return -1;
    // The null view asks for the layer's own map, so the distance applies to its place on the
    // page, whatever a window shows.
    const auto* map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(nullptr, layer, DOC_VIEW_MAP));
    MPL_Rect r{};
    if (!map || MPL_GetMER(&r, map) != 0) return -1;
    // Both corners shift alike and the size stays: x1 100 and x2 300 with dx -40 become 60 and
    // 260.
    r.x1 += dx, r.x2 += dx, r.y1 += dy, r.y2 += dy;
    return CSU_LayerMove(layer, &r);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerCompare(OBJ_Object* window, OBJ_Object* page) try {
    int32_t answer = 0;
    if (!Passed(OBJ_PrepareViewCommand(1224, &window, &page), kAny, &answer)) return answer;
    DLG_LayerCompare(window);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)
