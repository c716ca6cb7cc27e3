// Small commands of the view layer: the fill style of the current drawing tool, the grid
// and orthogonal snap switches, tool commands handed to the view manager and the edit
// tools, tool preferences, the switch to another compiled UI configuration, a second window
// on a document, the marks that tell a save which views changed, and the report workers.
#include "vx/csl_handlers.h"

#include <cstring>
#include <string>

#include "vx/isl_edit_data.h"
#include "vx/alloc_guard.h"
#include "vx/later.h"
#include "views/csl/csl_internal.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/csl.h"
#include "vx/csu.h"
#include "vx/doc.h"
#include "vx/edt.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/fmt.h"
#include "vx/irpt.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/stubs.h"
#include "vx/tfl.h"

namespace vx::views {
namespace {

constexpr int32_t kCompiledUiConfig = 25;
// The options group and page that CSU_LayerToolPreferences opens.
constexpr int32_t kToolPrefsGroup = 4, kToolPrefsPage = 40;

// Turns a fill command into the style number stored in a tool's fill word. The numbers do not
// follow the command order: 1277 gives 3 and 1278 gives 2. An unknown command gives -1, which the
// caller must reject before it builds the word.
int32_t FillStyle(int32_t fill) {
    switch (fill) {
    case 1275: return 0;
    case 1276: return 1;
    case 1277: return 3;
    case 1278: return 2;
    case 1281: return 4;
    default: return -1;
    }
}

// Points into the layer's own edit data, so a write through it changes the layer's defaults
// directly. Tools other than these four have no fill and give null.
uint32_t* FillWord(EEL_EDTDESC* d, int32_t tool) {
    switch (tool) {
    case 1237: return &d->defaults.box.fill;
    case 1238: return &d->defaults.circle.fill;
    case 1239: return &d->defaults.ellipse.fill;
    case 1242: return &d->defaults.polygon.fill;
    default: return nullptr;
    }
}

// The CSU_ gate of these handlers: the intercept bit alone answers 0, any other bit -1.
bool Gate(int32_t id, OBJ_Object** window, OBJ_Object** page, int32_t* answer) {
    // Window and page go in by address, and the callers go on with whatever the gate left in them.
    // The intercept bit together with another bit answers -1 here, unlike in the report commands,
    // where the intercept wins.
    const uint16_t flags = OBJ_PrepareViewCommand(id, window, page);
    if (flags == 0) return true;
    *answer = flags == GATE_INTERCEPTED ? 0 : -1;
    return false;
}

// The fill command id serves twice: as the command to gate and as the key to the style. The tool
// is the one currently selected in the window, so the call fails with -1 when that tool has no
// fill. The window is refreshed in either case.
int32_t CurrentToolFill(int32_t fill, OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer) {
    int32_t answer = 0;
    if (!Gate(fill, &window, &page, &answer)) return answer;
    layer = OBJ_GetViewLayer(window, page, layer);
    if (!layer) return -1;
    const int32_t r = CSL_SetToolFillstyle(window, layer, VIW_GetCurrentTool(window), fill);
    COM_UI_Refresh(window);
    return r;
}

// The pointer leads to the settings held by the view itself, so writing through it takes effect
// without a separate store. Null means the view has none, and both snap functions check for that.
SEL_DSP* ViewSettings(OBJ_Object* window, OBJ_Object* page) {
    return reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(window, page, DOC_VIEW_DISPLAY_PARAMS));
}

// Writes one entry of the display settings, picked by word, and does not refresh the window;
// callers that want the change shown must do so, as ToggleSnap does.
int32_t SetSnap(int32_t id, int32_t word, OBJ_Object* window, OBJ_Object* page, int32_t value) {
    if (OBJ_CheckViewPageCommand(id, window, page) != 0) return -1;
    SEL_DSP* dsp = ViewSettings(window, page);
    if (!dsp) return -1;
    dsp->more[word] = value;
    return 0;
}

int32_t ToggleSnap(int32_t id, int32_t word, OBJ_Object* window, OBJ_Object* page) {
    int32_t answer = 0;
    if (!Gate(id, &window, &page, &answer)) return answer;
    const SEL_DSP* dsp = ViewSettings(window, page);
    if (!dsp) return -1;
    // Any non-zero value counts as on, so a stored 5 becomes 0 and not 1. The write goes through
    // SetSnap, which checks the command once more.
    const int32_t r = SetSnap(id, word, window, page, dsp->more[word] == 0 ? 1 : 0);
    COM_UI_Refresh(window);
    return r;
}

// The document windows that show a document.
int32_t CountWindows(OBJ_Object* document, OBJ_Object** first) {
    // Views without a document window record are left out of the count. first may be null;
    // otherwise it gets the first counted window, or null when there is none.
    int32_t n = 0;
    if (first) *first = nullptr;
    auto* views = reinterpret_cast<OBJ_Object*>(DOC_Get(document, DOC_GET_VIEW_LIST, 0, 0));
    for (int32_t i = 0, c = views ? OBJ_ListGetCountTrace(views, VX_HERE) : 0; i < c; i++) {
        OBJ_Object* v = OBJ_ListGetObjectTrace(views, i, VX_HERE);
        if (!Docwin(v)) continue;
        if (first && !*first) *first = v;
        n++;
    }
    // The list was handed over by DOC_Get and is released here; the views in it live on.
    if (views) OBJ_DestroyObjectTrace(views, VX_HERE);
    return n;
}

// Opens another window on the page's document and returns it, or null. With copyViews the window
// must be a real document window, because its views and shown page are copied;
// CSL_WindowDuplicateCopyView checks this beforehand.
OBJ_Object* Duplicate(OBJ_Object* window, OBJ_Object* page, bool copyViews) {
    OBJ_Object* document = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr;
    if (!document) return nullptr;
    OBJ_Object* first = nullptr;
    // Counted before the new window exists, because its number is derived from this value.
    const int32_t before = CountWindows(document, &first);
    // A document's only window becomes number 1 and has its title set again, now that a second
    // window is about to join it. If the given window has no record, the one found by the count is
    // used.
    if (before == 1) {
        OBJ_Object* only = Docwin(window) ? window : first;
        if (DocwinRecord* d = Docwin(only)) {
            d->windowNumber = 1;
            VIW_SetWindowText(only);
        }
    }
    OBJ_Object* list = VIW_NewDocumentWindows(document, 0);
    // The window is taken out of the list before the list is destroyed; only the list is released.
    OBJ_Object* made = list && OBJ_ListGetCountTrace(list, VX_HERE) > 0 ? OBJ_ListGetObjectTrace(list, 0, VX_HERE) : nullptr;
    if (list) OBJ_DestroyObjectTrace(list, VX_HERE);
    DocwinRecord* d = Docwin(made);
    if (!d) return nullptr;
    // With one window open before, the new one gets number 2; with three, it gets 4.
    d->windowNumber = before + 1;
    if (copyViews) {
        DOC_CopyViews(document, window, made);
        // The new window is redirected only when the source shows another page than the one it
        // opened with, which avoids displaying the same page twice.
        if (OBJ_Object* shown = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(window, 107)); shown && shown != d->page) {
            VIW_SetProperty(made, 107, VXLPARAM(shown));
            VIW_DisplayComponent(made);
        }
    }
    // Comes last, after the window's number and shown page are settled.
    VIW_SetWindowText(made);
    return made;
}

// The objects from one down to, not into, its layers.
template <class F> void Walk(OBJ_Object* o, F&& f, int depth = 0) {
    // A layer ends the descent and is not passed to f. The start object has depth 0, so objects at
    // depths 0 to 64 are visited and anything deeper is ignored.
    if (!o || depth > 64 || OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_LAYER) return;
    f(o);
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        Walk(c, f, depth + 1);
}

// Looks at the 0x04 bit alone, so a report is not refused for lack of a window or page. The report
// workers below call it themselves, which covers callers that do not come through
// CSU_ReportCommand.
bool Available(int32_t id) { return !(OBJ_CheckViewPageCommand(id, nullptr, nullptr) & 0x04); }

} // namespace

// Meant to run before a save: objects whose view changed in this window are set modified. An
// object without a descriptor for the window is skipped before its view property is read.
void MarkChangedViews(OBJ_Object* window, OBJ_Object* object) {
    Walk(object, [window](OBJ_Object* o) {
        if (DOC_Get(o, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0) && ISL_GetViewProperty(window, o, DOC_VIEW_CHANGED))
            DOC_Set(o, DOC_SET_MODIFIED, 0, 0);
    });
}

// The counterpart for after a save. It resets the view mark on each object that has a descriptor
// for the window, whether or not it was set, and leaves the modified state alone.
void ClearChangedViews(OBJ_Object* window, OBJ_Object* object) {
    Walk(object, [window](OBJ_Object* o) {
        if (DOC_Get(o, DOC_GET_DESCRIPTOR, VXLPARAM(window), 0)) ISL_SetViewProperty(window, o, DOC_VIEW_CHANGED, 0);
    });
}

} // namespace vx::views

using namespace vx::views;

// Checks everything before it writes, so a -1 means the layer is unchanged. The enabling is asked
// for the fill command, not for the tool.
int32_t CSL_SetToolFillstyle(OBJ_Object* window, OBJ_Object* layer, int32_t tool, int32_t fill) try {
    if (OBJ_CheckView(window) != 0) return -1;
    const int32_t style = FillStyle(fill);
    if (style < 0) return -1;
    if (!(CSL_CheckCommandEnabling(window, layer, fill, 0x21) & 1)) return -1;
    if (OBJ_CheckLayer(layer) != 0) return -1;
    EEL_EDTDESC* d = vx::isl::LayerEditData(layer);
    if (!d) return -1;
    // Only the low four bits of the word hold the style and the rest must survive the store below:
    // a word of 0x120 with command 1277 becomes 0x123.
    uint32_t* word = FillWord(d, tool);
    if (!word) return -1;
    *word = (*word & ~0xFu) | uint32_t(style);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_SetCurrToolFillTransparent(OBJ_Object* w, OBJ_Object* p, OBJ_Object* l) try {
    return CurrentToolFill(1275, w, p, l);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_SetCurrToolFillOpaque(OBJ_Object* w, OBJ_Object* p, OBJ_Object* l) try {
    return CurrentToolFill(1276, w, p, l);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_SetCurrToolFillTranslucent(OBJ_Object* w, OBJ_Object* p, OBJ_Object* l) try {
    return CurrentToolFill(1277, w, p, l);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_SetCurrToolFillErase(OBJ_Object* w, OBJ_Object* p, OBJ_Object* l) try {
    return CurrentToolFill(1278, w, p, l);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_SetCurrToolFillHatch(OBJ_Object* w, OBJ_Object* p, OBJ_Object* l) try {
    return CurrentToolFill(1281, w, p, l);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_SetSnapGrid(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    return SetSnap(1169, EDT_DSP_SNAP_GRID, window, page, value);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSL_SetSnapOrtho(OBJ_Object* window, OBJ_Object* page, int32_t value) try {
    return SetSnap(1168, EDT_DSP_SNAP_ORTHO, window, page, value);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ToggleSnapGrid(OBJ_Object* window, OBJ_Object* page) try {
    return ToggleSnap(1169, EDT_DSP_SNAP_GRID, window, page);
} VX_ON_ALLOC_FAILURE(-1)
int32_t CSU_ToggleSnapOrtho(OBJ_Object* window, OBJ_Object* page) try {
    return ToggleSnap(1168, EDT_DSP_SNAP_ORTHO, window, page);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_ToolCommand(OBJ_Object* window, OBJ_Object* page, int32_t id) try {
    int32_t answer = 0;
    if (!Gate(id, &window, &page, &answer)) return answer;
    // An answer of 1 means the command was not taken. The view manager is asked first and the edit
    // tools only if it declined; CSU_NOT_HANDLED goes back when both did.
    if (VVM_ToolCommand(window, page, id) != 1) return 0;
    if (EDT_ToolCommand(window, page, id) != 1) return 0;
    return CSU_NOT_HANDLED;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSU_LayerToolPreferences(OBJ_Object* window, OBJ_Object* page, OBJ_Object* layer) try {
    int32_t answer = 0;
    if (!Gate(1252, &window, &page, &answer)) return answer;
    // The layer is not handed to the dialog; it is only required to exist. What the dialog answers
    // is not passed on.
    if (!OBJ_GetViewLayer(window, page, layer)) return -1;
    CDL_Options(nullptr, OBJ_GetViewGui(nullptr, window), kToolPrefsGroup, kToolPrefsPage);
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_SystemSetCFGFilename(const char* fullName) try {
    if (!fullName) return -2;
    // Reads at most FLR_FULLNAME_SIZE characters, so a name without a terminator does not run on.
    const std::string full(fullName, strnlen(fullName, FLR_FULLNAME_SIZE));
    FLR_FileSpec spec{};
    // Both kinds of slash are separators: "cfg/ui/a.b" splits into "cfg/ui" and "a.b", while "a.b"
    // alone gives an empty folder. A path ending in a slash has no name and answers -2.
    const size_t cut = full.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : full.substr(0, cut);
    const std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
    if (name.empty() || name.size() >= sizeof spec.name || folder.size() >= sizeof spec.folder) return -2;
    memcpy(spec.name, name.data(), name.size());
    memcpy(spec.folder, folder.data(), folder.size());
    int32_t type = -1, result = 0;
    // The answer is the file's version, or a negative failure.
    if (TFL_DetermineFileType(&spec, &type, &result) < 0) return -2;
    // The answers differ by cause: -2 for a name that cannot be used or a file whose type cannot
    // be determined, -1 for a file of another type or settings that could not be stored.
    if (type != kCompiledUiConfig) return -1;
    auto* current = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    if (!current || full.size() >= sizeof current->interfaceProfileFile) return -1;
    // The whole record is copied and one field replaced, so the other system settings keep their
    // values. The field is cleared first so that nothing of a longer earlier name remains behind
    // the new one.
    CFG_SystemSettings s = *current;
    memset(s.interfaceProfileFile, 0, sizeof s.interfaceProfileFile);
    memcpy(s.interfaceProfileFile, full.data(), full.size());
    return CFG_SetDefaults(CFG_SYSTEM, &s, 1) == 0 ? 0 : -1;
} VX_ON_ALLOC_FAILURE(-1)

OBJ_Object* CSL_WindowDuplicateDefault(OBJ_Object* window, OBJ_Object* page) try {
    // A missing window or page is filled in from the active view, whereas the copying variant
    // below insists on a window of its own to copy from.
    window = OBJ_GetActiveView(window);
    page = OBJ_GetViewPage(window, page);
    if (!(CSL_CheckCommandEnabling(window, page, 1163, 0x21) & 1)) return nullptr;
    return Duplicate(window, page, false);
} VX_ON_ALLOC_FAILURE(nullptr)

OBJ_Object* CSL_WindowDuplicateCopyView(OBJ_Object* window, OBJ_Object* page) try {
    if (!Docwin(window)) return nullptr;
    page = OBJ_GetViewPage(window, page);
    if (!(CSL_CheckCommandEnabling(window, page, 1164, 0x21) & 1)) return nullptr;
    return Duplicate(window, page, true);
} VX_ON_ALLOC_FAILURE(nullptr)

int32_t CSU_WindowDuplicateDefault(OBJ_Object* window, OBJ_Object* page) {
    return CSL_WindowDuplicateDefault(window, page) ? 0 : -1;
}
int32_t CSU_WindowDuplicateCopyView(OBJ_Object* window, OBJ_Object* page) {
    return CSL_WindowDuplicateCopyView(window, page) ? 0 : -1;
}

int32_t CSL_DocReport(OBJ_Object* document, OBJ_Object* storage, int32_t flags) try {
    if (!Available(1643)) return -1;
    return IRPT_WriteDocumentDump(document, storage, flags);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_CFGReport(OBJ_Object* storage, int32_t) try {
    if (!Available(1644)) return -1;
    // The caller's flags are ignored; the writer always gets 0.
    return CFG_WriteCFGReport(storage, 0);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_FormatReport(OBJ_Object* storage, int32_t flags) try {
    if (!Available(1645)) return -1;
    return FMT_WriteFormatReport(storage, flags);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_WriteApiErrorMessagesReport(OBJ_Object* storage, int32_t flags) try {
    if (!Available(1646)) return -1;
    return vx::later::Get().api.writeApiErrorMessagesReport(storage, flags);
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_MemoryHeapwalk(void) try {
    // The heap walk runs only when command 1625 is enabled; the 0 returned says that it ran, not
    // what it found.
    if (!(CSL_CheckCommandEnabling(nullptr, nullptr, 1625, 0x21) & 1)) return -1;
    RMM_HeapWalk();
    return 0;
} VX_ON_ALLOC_FAILURE(-1)

int32_t CSL_ObjectStats(void) try {
    return CSL_CheckCommandEnabling(nullptr, nullptr, 1627, 0x21) & 1 ? 0 : -1;
} VX_ON_ALLOC_FAILURE(-1)
