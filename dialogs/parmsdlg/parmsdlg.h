// The tool parameter dialog: one host template with a list of tool pages, run over a
// defaults block for selected elements, an edit layer's tools or the settings' Tool section.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dlg_entries.h"
#include "dlg_pages.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/types.h"

// The edit defaults block, laid out as the edit layer data holds it from its Tool record on.
struct DLG_ToolDefaults {
    CFG_ToolSettings tool;
    uint32_t carried[3];
    void* dashTable;
    void* hatchTable;
    void* carriedLast;
};

using ToolPageEntry = DLG_PageEntry;   // host[0] is the tool kind

// One run of the dialog.
struct ToolParmsRequest {
    int32_t mode;                 // kModeGlobal, kModeLayer or kModeObject
    DLG_ToolDefaults* defaults;
    MPL_Map* map;
    void* display;                // the display parameter record, NULL in global mode
    OBJ_Object* layer;
    uint32_t flags;               // kFlag... bits
    ToolPageEntry* pages;
    int32_t current;
    int32_t toolCode;
};

enum : int32_t { kModeGlobal = 256, kModeLayer = 512, kModeObject = 1024 };
enum : uint32_t {
    kFlagChanged = 0x1, kFlagSaved = 0x2, kFlagEraseShape = 0x8, kFlagHotspotShape = 0x10,
    kFlagHighlightShape = 0x40, kFlagCutShape = 0x80,
};
// Page kinds of the tools' own.
enum : int32_t { kKindGlobal = 253, kKindCutCopy = 64, kKindEraseArea = 72, kKindHighlightArea = 80 };
// The host's controls.
enum : int32_t { kListLabel = 2000, kSave = 2005, kReset = 2004 };
// Commands that choose the pages.
enum : int32_t {
    kCmdEditPrefs = 1080, kCmdToolPrefs = 1252, kCmdLoadSymbol = 1247, kCmdCutCopyOnly = 1086,
    kToolEraseArea = 1251, kToolHotspot = 1249, kToolHighlightArea = 1254, kEditCut = 1077, kEditCopy = 1078,
};

// The field routines mark a record whose first word is the run's mode and whose sixth holds
// the change flags; a page hands the changed bit on to its run.
struct ToolPageMarks {
    uint32_t words[6] = {};
    explicit ToolPageMarks(const ToolParmsRequest* q) { words[0] = uint32_t(q->mode); }
    void Into(ToolParmsRequest* q) const { q->flags |= words[5] & kFlagChanged; }
};
// The kind of the page shown, -1 when none.
inline int32_t dlg_CurrentPageKind(const ToolParmsRequest* q) {
    return q && q->pages && q->current >= 0 && q->pages[q->current].templateName ? q->pages[q->current].host[0] : -1;
}
// The row of a page family's table for the page shown, NULL when it is none of them.
template <class Row, size_t N> const Row* dlg_PageRowOf(const ToolParmsRequest* q, const Row (&rows)[N]) {
    const int32_t kind = dlg_CurrentPageKind(q);
    for (const Row& r : rows)
        if (kind >= 0 && r.kind == kind) return &r;
    return nullptr;
}

// The page table's rows and the page mask of a selection's kinds.
struct ToolPageRow {
    const char* fill;        // the template with fill
    const char* noFill;      // without fill, or NULL when the page has one template
    int32_t icon, name, kind, maskBit, feature, feature2, helpId;
};
extern const ToolPageRow kToolPages[22];
uint32_t dlg_KindMaskToPageMask(uint32_t kindMask, int32_t* pagesCounted);
uint32_t dlg_LayerPageMask(int32_t command, int32_t layerKind);
uint32_t dlg_GlobalPageMask(int32_t command);
int32_t dlg_BuildToolPageList(ToolParmsRequest* request, uint32_t pageMask);
void dlg_FreeToolPageList(ToolParmsRequest* request);
const ToolPageRow* dlg_ToolPageRow(const ToolPageEntry* entry);

void dlg_RunToolParms(VXHANDLE owner, ToolParmsRequest* request);
VXLPARAM dlg_ToolParmsHostProc(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
int32_t dlg_ToolPageMessage(VXHANDLE dialog, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
void dlg_ToolPageCommand(VXHANDLE dialog, int32_t control, VXHANDLE window, int32_t code);
void dlg_SetToolParmsTitle(VXHANDLE dialog, const ToolParmsRequest* request);
void dlg_SetToolPageLabels(VXHANDLE dialog, ToolParmsRequest* request);
void dlg_LoadToolPage(VXHANDLE dialog, ToolParmsRequest* request);
void dlg_ToolPageVScroll(VXHANDLE dialog, VXHANDLE bar, int32_t code);
void dlg_ToolPageHScroll(VXHANDLE dialog, VXHANDLE bar, int32_t code);
void dlg_PaintToolPageSamples(VXHANDLE dialog, ToolParmsRequest* request);

// The Global page and its four working values.
void dlg_ApplyGlobalColour(ToolParmsRequest* request, uint32_t colour);
void dlg_ApplyGlobalThickness(ToolParmsRequest* request, const CFG_Measure* thickness);
void dlg_ApplyGlobalLineStyle(ToolParmsRequest* request, int32_t style);
void dlg_ApplyGlobalCap(ToolParmsRequest* request, uint32_t cap);
void dlg_SetGlobalPageLabels(VXHANDLE dialog, ToolParmsRequest* request);
void dlg_LoadGlobalPage(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_GlobalPageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
void dlg_PaintGlobalSample(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_GlobalPageSpin(VXHANDLE dialog, ToolParmsRequest* request, int32_t spin, int32_t code);
// A page's measure edit: the typed value is kept only within 0 to 4096 pixels; mode as the
// measure field's (bit 1: shown in its stored unit).
extern const MPL_Meas kSmallest, kLargest;
int32_t dlg_TrackEditWithin(VXHANDLE dialog, int32_t edit, MPL_Meas* measure, const MPL_Map* map, int32_t code,
                            int32_t mode);
// The raster edit tools' pages.
bool dlg_RasterPageLabels(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_RasterPageLoad(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_RasterPageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
bool dlg_RasterPageSpin(VXHANDLE dialog, ToolParmsRequest* request, int32_t spin, int32_t code);
void dlg_RasterPagePaint(VXHANDLE dialog, ToolParmsRequest* request);
// The stroked tools' pages; each answers whether the current page was one of them.
bool dlg_StrokePageLabels(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_StrokePageLoad(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_StrokePageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
bool dlg_StrokePageSpin(VXHANDLE dialog, ToolParmsRequest* request, int32_t spin, int32_t code);
void dlg_StrokePagePaint(VXHANDLE dialog, ToolParmsRequest* request);
// The closed shapes' and the highlight area's pages.
bool dlg_ShapePageLabels(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_ShapePageLoad(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_ShapePageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
bool dlg_ShapePageSpin(VXHANDLE dialog, ToolParmsRequest* request, int32_t spin, int32_t code);
void dlg_ShapePagePaint(VXHANDLE dialog, ToolParmsRequest* request);
// The Arrow and Dimension pages.
bool dlg_ArrowPageLabels(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_ArrowPageLoad(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_ArrowPageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
bool dlg_ArrowPageSpin(VXHANDLE dialog, ToolParmsRequest* request, int32_t spin, int32_t code);
void dlg_ArrowPagePaint(VXHANDLE dialog, ToolParmsRequest* request);
// The Text and Annotation pages.
int32_t dlg_TrackTextHeight(VXHANDLE dialog, int32_t edit, CFG_Measure* height, CFG_Measure* width,
                            const MPL_Map* map, int32_t code);
void dlg_ReadFontName(VXHANDLE dialog, int32_t list, char (&field)[80], ToolParmsRequest* request);
bool dlg_TextPageLabels(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_TextPageLoad(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_TextPageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
bool dlg_TextPageSpin(VXHANDLE dialog, ToolParmsRequest* request, int32_t spin, int32_t code);
void dlg_TextPagePaint(VXHANDLE dialog, ToolParmsRequest* request);
// The Symbol page, and the Hotspot page's symbol controls (the Hotspot page's own routines
// run too: these answer true only for the Symbol page, except the command).
struct FLR_FileSpec;
void dlg_ShowSymbolId(VXHANDLE dialog, int32_t control, FLR_FileSpec* spec);
int32_t dlg_ReadSymbolFile(ToolParmsRequest* request, FLR_FileSpec* spec);
bool dlg_SymbolPageLabels(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_SymbolPageLoad(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_SymbolPageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
// The Hotspot and Icon pages.
void dlg_EnableHotspotControls(VXHANDLE dialog, int32_t shape);
bool dlg_HotspotPageLabels(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_HotspotPageLoad(VXHANDLE dialog, ToolParmsRequest* request);
bool dlg_HotspotPageCommand(VXHANDLE dialog, ToolParmsRequest* request, int32_t control, int32_t code);
bool dlg_IconSpin(VXHANDLE dialog, ToolParmsRequest* request, int32_t scrollBar, int32_t code);
// The run under way, NULL between runs.
ToolParmsRequest* dlg_CurrentToolParms();

DLG_ENTRY int32_t iDLG_ObjectToolparmsDialogBox(const COM_GUI* gui, OBJ_Object* layer, DLG_ToolDefaults* defaults,
                                                const uint64_t* kindMask, void* display);
DLG_ENTRY int32_t iDLG_LayerToolparmsDialogBox(const COM_GUI* gui, OBJ_Object* layer, int32_t command, void* display);
DLG_ENTRY int32_t iDLG_GlobalToolparmsDialogBox(const COM_GUI* gui, int32_t command);
