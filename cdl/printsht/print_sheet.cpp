// The print sheet and its entry: the print plug-in hands in a print state, the pages load
// from it and the settings, the user chooses, and on OK (or save) every page stores what it
// holds. The answer is the what-to-print choice, 0x8000 for nothing printed, -1 on error.
#include "print_sheet.h"

#include "cdl_app.h"
#include "os/dialog.h"
#include "os/propsheet.h"
#include "print_devmode.h"
#include "print_pages.h"
#include "prn_preview.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/com.h"
#include "vx/isl.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/prn_state.h"
#include "vx/rmm.h"
#include "vx/stubs.h"

namespace vx::cdl {

namespace od = os::dialog;
namespace ow = os::window;

namespace {
struct SheetModule {
    PrintSheetState state;
    SSetPrintSheet* sheet = nullptr;
} g_print;

constexpr int32_t kPropCurrentPage = 107, kPropPageFlags = 27, kPropNoPrint = 162;
constexpr int32_t kPageUi[5] = {1054, 1055, 1056, 1057, 1058};
} // namespace

PrintSheetState& PS() { return g_print.state; }
SSetPrintSheet* cdl_CurrentSheet() { return g_print.sheet; }
PrnSelection* cdl_Selection() { return static_cast<PrnSelection*>(PRN_GetMiscGlobalVars()); }

::PrintState* cdl_PrintStateOf(::OBJ_Object* state) {
    if (!state || OBJ_GetTypeTrace(state, __FILE__, __LINE__) != OBJ_TYPE_PRINTSTATE) return nullptr;
    return static_cast<::PrintState*>(OBJ_PrivateDataTrace(state, __FILE__, __LINE__));
}

SSetPrintSheet::SSetPrintSheet(int32_t captionId, uint32_t modeBits, uint32_t pageMask)
    : SPropertySheet(captionId, modeBits, 0) {
    name = "#" + std::to_string(captionId);
    print = std::make_unique<SPrintPage>();
    page = std::make_unique<SPagePage>();
    options = std::make_unique<SOptionsPage>();
    banner = std::make_unique<SBannerPage>();
    stamp = std::make_unique<SStampPage>();
    SPropertyPage* pages[5] = {print.get(), page.get(), options.get(), banner.get(), stamp.get()};
    for (int i = 0; i < 5; ++i)
        if ((pageMask & (1u << i)) && CFG_UIconfigured(kPageUi[i])) AddPage(pages[i]);
}

SSetPrintSheet::~SSetPrintSheet() = default;

bool SSetPrintSheet::OnInitDialog() {
    SPropertySheet::OnInitDialog();
    cdl_SetDlgItemTextIdShort(hwnd_, od::IDOK, 3086);
    // a document whose permissions forbid printing keeps OK disabled (save still stores)
    if (docWindow) {
        auto* current = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(docWindow, kPropCurrentPage));
        OBJ_Object* root = current ? OBJ_GetRootTrace(current, __FILE__, __LINE__) : nullptr;
        if (root && ISL_GetProperty(root, kPropNoPrint) == 1) printEnable = 0;
    }
    ow::EnableWindow(ow::GetDlgItem(hwnd_, od::IDOK), printEnable != 0);
    return true;
}

bool SSetPrintSheet::StoreAll() {
    ::PrintState* state = cdl_PrintStateOf(PS().current);
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    if (!state || !print || !wm) return false;
    // the shown pages have read their controls (the sheet's apply); all of them store
    for (SPropertyPage* p : Pages()) {
        if (p == this->print.get()) this->print->Store(state, print);
        else if (p == page.get()) page->Store(state, print);
        else if (p == options.get()) options->Store(state, print);
        else if (p == banner.get()) banner->Store(state, wm);
        else if (p == stamp.get()) stamp->Store(state, wm);
    }
    CFG_SetDefaults(CFG_PRINT, print, 0);
    return true;
}

} // namespace vx::cdl

using namespace vx::cdl;

namespace {

// The sheet's OK and save: without a print state or settings nothing happens and the
// sheet stays open.
class PrintSheet final : public SSetPrintSheet {
public:
    using SSetPrintSheet::SSetPrintSheet;
    bool OnMessage(uint32_t m, uintptr_t wp, intptr_t) override {
        if (m != ow::WM_COMMAND) return false;
        const int32_t id = int32_t(wp & 0xFFFF);
        if (id != od::IDOK && id != kExtraButton) return false;
        return !cdl_PrintStateOf(PS().current) || !CFG_GetDefaults(CFG_PRINT, 0) || !CFG_GetDefaults(CFG_WATERMARK, 0);
    }
};

struct SheetScope {
    MPL_Map* map = nullptr;
    ~SheetScope() {
        if (map) MPL_FreeMap(map);
        cdl_DevModeRelease();
    }
};

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t iCDL_Print(COM_GUI* gui, OBJ_Object* stateObject) try {
    OBJ_Object* docWindow = gui ? COM_GetDocWinObject(gui) : nullptr;
    ::PrintState* state = cdl_PrintStateOf(stateObject);
    if (!state) return 0;
    PS().current = stateObject;
    // the print preview takes the run over: its hooks draw the sheets into metafiles
    if (state->mode == 2) {
        cdl_OpenPrintPreview(stateObject);
        return 0;
    }
    SheetScope scope;
    PrintSheet sheet(1590, 0x20, 0xFFFFFF);
    auto* wm = static_cast<CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    auto* print = static_cast<CFG_PrintSettings*>(CFG_GetDefaults(CFG_PRINT, 0));
    scope.map = MPL_AllocMap();
    if (scope.map) RMM_ChownName(scope.map, __FILE__, __LINE__);
    sheet.map = scope.map;
    sheet.docWindow = sheet.documentWindow = docWindow;
    sheet.print->Load(state, print);
    sheet.page->Load(state, print);
    sheet.options->Load(state, print);
    sheet.banner->Load(state, wm);
    sheet.stamp->Load(wm);
    OBJ_Object* page = state->page;
    sheet.printEnable = gui && page && (ISL_GetProperty(page, kPropPageFlags) & 0x2) ? 1 : 0;
    struct Current {
        explicit Current(SSetPrintSheet* s) { g_print.sheet = s; }
        ~Current() { g_print.sheet = nullptr; }
    } current(&sheet);
    const intptr_t r = sheet.DoModal(gui ? gui->hwnd : 0);
    switch (r) {
    case od::IDOK:
        sheet.StoreAll();
        if (PS().deviceKind == kKindNone) return -1;
        if (PrnSelection* sel = cdl_Selection()) return sel->word;
        return -1;
    case kExtraButton:
        sheet.StoreAll();
        return 0x8000;
    case 0:
    case od::IDCANCEL: return 0x8000;
    default: return -1;
    }
}
CDL_EXPORT_GUARD(-1)
