// Crop to size, resize and the page size entry dialogs, built on the size and resolution
// widgets and the common message handler.
#include <cstring>

#include "dlg_supp.h"
#include "dlg_widgets.h"
#include "os/controls.h"
#include "os/dialog.h"
#include "os/window.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/mpl.h"

namespace {

namespace ow = os::window;
namespace od = os::dialog;
namespace oc = os::controls;

// kNotSet serves both as the unit of a size or resolution that is not known and as the page size
// id when none is set. The kMode values are separate bits to be combined, so proportional and
// clamped together make 1 | 8 = 9.
enum : int32_t {
    kNotSet = 255, kMsgMemoryStop = 1271, kMsgMemoryWarn = 1262, kCancelled = -2,
    kModeProportional = 1, kModeNoScale = 2, kModeClampSize = 8,
};
constexpr uint16_t kButtons[] = {vx::dlg::kIdHelp, vx::dlg::kIdCancel, vx::dlg::kIdOk, 0};

// One modal run of a widget dialog: the record, the widgets and what the entry answers.
struct SizeRun {
    DLG_WidgetPair pair{};
    DLG_SizeWidget* size = nullptr;
    DLG_ResolutionWidget* resolution = nullptr;
    void* record = nullptr;
    // Stays -1 unless End stores something else, so a dialog that goes away by another route
    // counts as failed.
    int32_t answer = -1;
    // A normal run comes here twice, from End and then from Run once the dialog has returned.
    // Clearing the pointers keeps the second call from passing on widgets that are already freed.
    void Free() {
        dlg_FreeWidget(size);
        dlg_FreeWidget(resolution);
        size = nullptr;
        resolution = nullptr;
        pair = DLG_WidgetPair{};
    }
} g_run;

// labels is a list of number pairs closed by {0, 0}, the first of each pair being a control id; a
// dialog without such labels passes nullptr.
void Start(VXHANDLE d, int32_t helpId, int32_t title, const int32_t (*labels)[2]) {
    DLG_DialogStart start{helpId, title, labels, nullptr, nullptr, kButtons};
    dlg_StartDialog(d, start);
}

// The page size settings' table the size widgets offer.
CFG_PageSizeEntry* PageSizeTable() {
    const auto* sizes = static_cast<const CFG_PageSizes*>(CFG_GetDefaults(CFG_PAGE_SIZES, 0));
    return sizes ? sizes->list : nullptr;
}

// Position decides each id's role: in the resize dialog the second, 4604, takes the width and the
// fourth, 4607, shows the height. The callers here pass five ids each, and a combo of 0 where the
// dialog has no page size list.
void SizeIds(DLG_SizeWidget* w, std::initializer_list<int32_t> ids, int32_t label, int32_t combo) {
    int k = 0;
    for (int32_t id : ids) w->ids[k++] = id;
    w->label = label;
    w->pageSizeCombo = combo;
}

// The end of a run: the widgets go, the entry's answer is kept, the dialog ends.
VXLPARAM End(VXHANDLE d, int32_t answer, VXLPARAM result) {
    g_run.Free();
    g_run.answer = answer;
    od::EndDialog(d, result);
    return 1;
}

// What every widget dialog does with a message it leaves to the frame.
VXLPARAM Rest(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp, int32_t cancelled) {
    // The low word of wp is the control id and the high word the notification code, hence the
    // mask. The answer to Cancel differs by dialog: -2 for crop and page size, 0 for resize.
    if (m == ow::WM_COMMAND && (wp & 0xFFFF) == vx::dlg::kIdCancel) return End(d, cancelled, 0);
    if (dlg_HelpMessage(d, m, wp, lp)) return 1;
    return dlg_CommonDialogMessage(d, m, wp, lp, &g_run.pair, 2);
}

// ---- crop to size ---------------------------------------------------------------------------

VXLPARAM CropProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    auto* r = static_cast<DLG_CropToSizeInfo*>(g_run.record);
    if (m == od::WM_INITDIALOG) {
        static const int32_t labels[][2] = {{6700, 694}, {0, 0}};
        Start(d, 1246, 2907, labels);
        g_run.size = dlg_CreateSizeWidget();
        if (DLG_SizeWidget* w = g_run.size) {
            SizeIds(w, {6702, 6703, 6705, 6706, 6707}, 6704, 6701);
            w->size = r->startSize;
            w->custom = r->size;
            w->smallest = r->smallestSize;
            w->largest = r->largestSize;
            w->pageSizeId = r->pageSizeId;
            w->comboEntries = r->comboEntries;
            w->pageSizeTable = PageSizeTable();
            w->resolution = r->map;
            w->mode = kModeProportional | kModeClampSize;
            g_run.pair.size = w;
        }
        return dlg_CommonDialogMessage(d, m, wp, lp, g_run.size ? &g_run.pair : nullptr, 2);
    }
    if (m == ow::WM_COMMAND && (wp & 0xFFFF) == vx::dlg::kIdOk) {
        // The widgets get the OK message first, then their values are copied, and End comes last
        // because it frees them. If there is no widget the record keeps its values and the answer
        // is still 0.
        dlg_CommonDialogMessage(d, m, wp, lp, &g_run.pair, 1);
        if (g_run.size) {
            r->pageSizeId = g_run.size->pageSizeId;
            r->size = g_run.size->size;
        }
        return End(d, 0, 1);
    }
    return Rest(d, m, wp, lp, kCancelled);
}

// ---- resize ----------------------------------------------------------------------------------

VXLPARAM ResizeProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    auto* r = static_cast<DLG_ResizeInfo*>(g_run.record);
    if (m == od::WM_INITDIALOG) {
        static const int32_t labels[][2] = {{4601, 694}, {4609, 2809}, {4612, 1953}, {4613, 2776}, {4620, 2813}, {0, 0}};
        Start(d, 1196, 491, labels);
        od::SetDlgItemText(d, 4611, "x");
        g_run.size = dlg_CreateSizeWidget();
        if (DLG_SizeWidget* w = g_run.size) {
            SizeIds(w, {4603, 4604, 4606, 4607, 4608}, 4605, 4602);
            w->aspectBox = 4609;
            w->scaleEdit = 4610;
            w->size = r->currentSize;
            w->custom = r->newSize;
            w->smallest = r->smallestSize;
            w->largest = r->largestSize;
            w->resolution = r->map;
            w->comboEntries = r->comboEntries;
            w->pageSizeTable = PageSizeTable();
            w->pageSizeId = r->pageSizeId;
            // The flag is 1 from iDLG_InitResizeInfo but -1 after an OK; the low bit is set in
            // both, so either counts as on.
            w->state = r->preserveAspect & 1;
            w->mode = kModeClampSize;
            // With a known current size the mode becomes 8 | 1 = 9. With an unknown one and a
            // scale of 1.0 it becomes 8 | 2 = 10, and with a scale of 0 it stays 8.
            if (r->currentSize.unit != kNotSet) {
                w->mode |= kModeProportional;
            } else if (r->scale != 0) {
                // No size to compute a scale from: the record's scale stands.
                w->scale = r->scale;
                w->mode |= kModeNoScale;
            }
            g_run.pair.size = w;
        }
        g_run.resolution = dlg_CreateResolutionWidget();
        if (DLG_ResolutionWidget* w = g_run.resolution) {
            const int32_t ids[5] = {4614, 4615, 4617, 4618, 4619};
            std::memcpy(w->ids, ids, sizeof ids);
            w->label = 4616;
            w->useBox = 4613;
            w->sameBox = 4620;
            w->resolution = r->currentResolution;
            w->alternative = r->newResolution;
            // Bit 0 carries the override choice and is the one read back on OK; bit 1 is set at
            // the start regardless of the record.
            w->state = (r->overrideResolution & 1) | 2;
            w->smallest = {MPL_RES_PER_INCH, 10.0, 10.0};
            w->largest = {MPL_RES_PER_INCH, 4000.0, 4000.0};
            w->conversion = r->map;
            g_run.pair.resolution = w;
        }
        return dlg_CommonDialogMessage(d, m, wp, lp, &g_run.pair, 2);
    }
    if (m == ow::WM_COMMAND && (wp & 0xFFFF) == vx::dlg::kIdOk) {
        dlg_CommonDialogMessage(d, m, wp, lp, &g_run.pair, 1);
        // OK and Cancel both make the entry answer 0, so callers tell them apart by result: 1
        // here, 2 for Cancel.
        r->result = 1;
        if (const DLG_SizeWidget* w = g_run.size) {
            r->pageSizeId = w->pageSizeId;
            r->newSize = w->size;
            r->scale = w->scale;
            r->preserveAspect = (w->state & 1) ? -1 : 0;
        }
        if (const DLG_ResolutionWidget* w = g_run.resolution) {
            // The unit set in perInch names the target of the conversion, so the record gets its
            // new resolution per inch even if the widget holds another unit.
            MPL_Meas2 perInch{MPL_RES_PER_INCH, 0, 0};
            MPL_XlatRESN2toRESN2(&w->resolution, &perInch, r->map);
            r->newResolution = perInch;
            r->overrideResolution = w->state & 1;
        }
        return End(d, 0, 1);
    }
    if (m == ow::WM_COMMAND && (wp & 0xFFFF) == vx::dlg::kIdCancel) r->result = 2;
    return Rest(d, m, wp, lp, 0);
}

// ---- one entry of the page size table -------------------------------------------------------

struct PageSizeReference {
    // Callers of iDLG_EditPageSizeDialog pass this layout through a void pointer. The table is
    // changed in place on OK, so it has to outlive the dialog.
    CFG_PageSizeEntry* table;
    int32_t id;
};

VXLPARAM PageSizeProc(VXHANDLE d, uint32_t m, VXWPARAM wp, VXLPARAM lp) {
    auto* ref = static_cast<PageSizeReference*>(g_run.record);
    if (m == od::WM_INITDIALOG) {
        Start(d, 1239, 2954, nullptr);
        const CFG_PageSizeEntry* e = CFG_GetPageSize(ref->table, ref->id);
        g_run.size = e ? dlg_CreateSizeWidget() : nullptr;
        if (DLG_SizeWidget* w = g_run.size) {
            SizeIds(w, {3750, 3751, 3753, 3754, 3755}, 3752, 0);
            w->descriptionEdit = 3756;
            w->size = {e->unit, e->width, e->height};
            w->pageSizeId = kNotSet;
            w->mode = kModeProportional;
            std::memcpy(w->description, e->name, std::min(sizeof w->description - 1, sizeof e->name));
            w->state = e->flags == CFG_PAGE_CUSTOM ? 2 : 0;
            g_run.pair.size = w;
        }
        return dlg_CommonDialogMessage(d, m, wp, lp, g_run.size ? &g_run.pair : nullptr, 2);
    }
    if (m == ow::WM_COMMAND && (wp & 0xFFFF) == vx::dlg::kIdOk) {
        dlg_CommonDialogMessage(d, m, wp, lp, &g_run.pair, 1);
        if (CFG_PageSizeEntry* e = CFG_GetPageSize(ref->table, ref->id); e && g_run.size) {
            e->unit = g_run.size->size.unit;
            e->width = g_run.size->size.x;
            e->height = g_run.size->size.y;
            // Clearing the whole field first wipes the old name: "Letter" renamed to "A4" would
            // otherwise read "A4tter". The copy takes at most one byte less than the field, so a
            // closing zero remains.
            std::memset(e->name, 0, sizeof e->name);
            std::memcpy(e->name, g_run.size->description, std::min(std::strlen(g_run.size->description), sizeof e->name - 1));
        }
        return End(d, 0, 1);
    }
    return Rest(d, m, wp, lp, kCancelled);
}

// These entries report a template that cannot be run by their answer alone.
int32_t Run(const COM_GUI* gui, const char* name, DLG_PROC proc, void* record) {
    // The dialog procedures find their state in g_run and not through a parameter, so one run has
    // to finish before another begins.
    g_run = SizeRun{};
    g_run.record = record;
    const VXLPARAM r = dlg_DialogBoxParamUI(dlg_GetInstance(), name, gui ? gui->hwnd : 0, proc, 0);
    g_run.Free();
    const int32_t answer = r == -1 ? -1 : g_run.answer;
    g_run = SizeRun{};
    return answer;
}

} // namespace

DLG_ENTRY int32_t iDLG_CropToSizeDialog(const COM_GUI* gui, DLG_CropToSizeInfo* record) {
    if (!gui || !record) return -1;
    return Run(gui, "DLG_CROPTOSIZE_DLG", CropProc, record);
}

// Fills in defaults first and replaces them with the page's values if it can. A missing page,
// header or extent is no error: 0 comes back with currentSize still at kNotSet and scale at 1.0,
// and the dialog then lets the scale stand.
DLG_ENTRY int32_t iDLG_InitResizeInfo(DLG_ResizeInfo* r, OBJ_Object* docwin, OBJ_Object* view) {
    if (!r) return -1;
    *r = DLG_ResizeInfo{};
    r->result = 2;
    r->comboEntries = 117;
    r->pageSizeId = kNotSet;
    r->currentSize = {kNotSet, 0, 0};
    if (const auto* s = static_cast<const CFG_SessionSettings*>(CFG_GetDefaults(CFG_SESSION, 0))) {
        r->pageSizeId = s->resizePageSize.id;
        r->newSize = {s->resizePageSize.unit, s->resizePageSize.width, s->resizePageSize.height};
    }
    r->smallestSize = {MPL_UNIT_INCH, 0.1, 0.1};
    r->largestSize = {MPL_UNIT_INCH, 5000, 5000};
    r->currentResolution = {kNotSet, 0, 0};
    r->newResolution = {MPL_RES_PER_INCH, 200, 200};
    r->preserveAspect = 1;
    r->scale = 1.0;
    if (!docwin || !view) return 0;
    // The page's own values, when its raster layer's header says what they are.
    OBJ_Object* page = view;
    auto* layer = reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_ACTIVE_RASTER_LAYER));
    const Header* h = layer ? HEL_Data(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_RASTER_HEADER)))
                            : nullptr;
    if (!h) return 0;
    // Starts turned inside out, so an extent that is not filled in fails the test below.
    MPL_Rect a{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    DOC_Get(page, DOC_GET_EXTENT, 0, VXLPARAM(&a));
    if (a.x2 < a.x1 || a.y2 < a.y1) return 0;
    // Both edges belong to the page, hence the + 1, at 1200 units to the inch: x from 0 to 10199
    // is 10200 / 1200 = 8.5 inches. Converting to double before subtracting avoids integer
    // overflow when the edges are far apart.
    const double w = (double(a.x2) - a.x1 + 1) / 1200.0, ht = (double(a.y2) - a.y1 + 1) / 1200.0;
    r->currentSize = {MPL_UNIT_INCH, w, ht};
    // A hundredth to a hundred times the page: a width of 8.5 inches allows 0.085 to 850.
    r->smallestSize = {MPL_UNIT_INCH, w * 0.01, ht * 0.01};
    r->largestSize = {MPL_UNIT_INCH, w * 100, ht * 100};
    r->currentResolution = {MPL_RES_PER_INCH, h->xres, h->yres};
    r->map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, page, DOC_VIEW_MAP));
    if (!r->map) r->map = reinterpret_cast<const MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP));
    return 0;
}

// The core hands its parent window, not a GUI record.
DLG_ENTRY int32_t iDLG_UtilityResizeDialog(VXHANDLE parent, DLG_ResizeInfo* record) {
    if (!parent || !record) return -1;
    // A local is enough, since Run reads just the window from it and returns after the dialog has
    // ended.
    COM_GUI gui{};
    gui.hwnd = parent;
    return Run(&gui, "UTILITY_RESIZE", ResizeProc, record);
}

DLG_ENTRY int32_t iDLG_EditPageSizeDialog(const COM_GUI* gui, void* reference) {
    if (!gui || !reference) return -1;
    if (COM_MemoryCheckKB(kMsgMemoryStop, kMsgMemoryWarn, 1000) == -1) return -1;
    return Run(gui, "DLG_PAGESIZEPREFS_EDITPAGESIZE_DLG", PageSizeProc, reference);
}
