// The stand-ins of the modules that are not part of the engine yet, and the one place that
// sets their records.
#include "vx/later.h"

#include <ctime>

#include "os/gdi.h"

#include "vx/com.h"
#include "vx/flr.h"
#include "vx/mpl.h"
#include "vx/fmt.h"
#include "vx/doc.h"
#include "vx/eel_search.h"
#include "vx/isl.h"
#include "vx/rmm.h"
#include "vx/stubs.h"
#include "vx/viw.h"
#include "views/viw/viw_internal.h"
#include "vx/csl_handlers.h"
#include "vx/viw_floating.h"

namespace vx::later {
namespace {

// Opens that succeed and closes with nothing to do.
VXSTATUS Open() { return 0; }
void Close() {}

// Views.
// Document, reference and detail windows answer from the views; print windows from the
// printing plug-in.
VXLPARAM WindowGet(OBJ_Object* window, int32_t id) {
    const int32_t type = OBJ_GetTypeTrace(window, VX_HERE);
    if (type == OBJ_TYPE_DOCWIN) return VIW_GetProperty(window, id);
    if (type == OBJ_TYPE_DETAILWIN) return DTL_GetProperty(window, id);
    if (type == OBJ_TYPE_REFWIN) return VIW_RefGetProperty(window, id);
    if (type != OBJ_TYPE_PRINTSTATE) return 0;
    return VXLPARAM(PRN_GetPrintDocwinProperty(window, id));
}
VXSTATUS WindowSet(OBJ_Object* window, int32_t id, VXLPARAM value) {
    const int32_t type = OBJ_GetTypeTrace(window, VX_HERE);
    if (type == OBJ_TYPE_DOCWIN) return VIW_SetProperty(window, id, value);
    if (type == OBJ_TYPE_DETAILWIN) return DTL_SetProperty(window, id, value);
    if (type == OBJ_TYPE_REFWIN) return VIW_RefSetProperty(window, id, value);
    return -1;
}
int32_t Shows3DNatively(OBJ_Object*) { return 0; }
int32_t* VectorRendererFlag() { return nullptr; }
// A headless screen of 1024 x 768 until a window layer reports the desktop.
void ScreenSize(int32_t* width, int32_t* height) {
    *width = 1024;
    *height = 768;
}
int32_t MeasureText(VXHANDLE, const char*, int32_t) { return 0; }
int32_t CurrentTool(OBJ_Object* docwin) { return vx::views::Docwin(docwin) ? VIW_GetCurrentTool(docwin) : 0; }
int32_t SetDocwinTool(OBJ_Object* docwin, int32_t tool) {
    if (!vx::views::Docwin(docwin)) return -1;
    return CSL_SetDocwinTool(docwin, reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107)), tool);
}
// A page shows in 3D when one of its layers holds a 3D model.
int32_t Is3D(OBJ_Object* page) { return ISL_Is3D(page); }
void CheckWinCoords(int32_t*, int32_t*, int32_t*, int32_t*) {}
void* RenderWindow(OBJ_Object* window) {
    if (void* w = vx::views::RenderWindowOf(window)) return w;
    if (void* w = vx::views::DetailRenderWindow(window)) return w;
    return vx::views::ReferenceRenderWindow(window);
}
int32_t NoLevelChange(OBJ_Object*, OBJ_Object*, int32_t) { return 0; }


// Edit element library.
OBJ_Object* CreateEditData(OBJ_Object* layer) {
    OBJ_Object* data = OBJ_CreateObjectTrace(OBJ_TYPE_VECTDATA, OBJ_CREATE_COUNTED, 0, nullptr, VX_HERE);
    if (!data) return nullptr;
    if (ISL_SetProperty(layer, DOC_PROP_EDIT_DATA, VXLPARAM(data)) != 0) {
        OBJ_DestroyObjectTrace(data, VX_HERE);
        return nullptr;
    }
    return data;
}
VXLPARAM CadLayerGet(OBJ_Object*, int32_t) { return 0; }
VXSTATUS CadLayerSet(OBJ_Object*, int32_t, VXLPARAM) { return -1; }
OBJ_Object* CadLayers(OBJ_Object*) { return nullptr; }
void Enumerate(OBJ_Object*, void (*)(void*, void*), void*) {}
int32_t HasBookmark(OBJ_Object*, VXLPARAM) { return 0; }
struct SavedFill {
    os::gdi::HGDIOBJ pen, brush, oldPen, oldBrush;
};
VXLPARAM SetFillMode(VXHANDLE dc, void*, int32_t width, uint32_t pen, uint32_t brush, int32_t, int32_t,
                     int32_t, int32_t, void*) {
    auto* s = static_cast<SavedFill*>(RMM_CallocName(1, sizeof(SavedFill), VX_HERE));
    if (!s) return 0;
    s->pen = os::gdi::CreatePen(0, width, pen);
    s->brush = os::gdi::CreateSolidBrush(brush);
    s->oldPen = os::gdi::SelectObject(dc, s->pen);
    s->oldBrush = os::gdi::SelectObject(dc, s->brush);
    return VXLPARAM(s);
}
void ResetMode(VXHANDLE dc, void*, VXLPARAM saved) {
    auto* s = reinterpret_cast<SavedFill*>(saved);
    if (!s) return;
    if (s->oldPen) os::gdi::SelectObject(dc, s->oldPen);
    if (s->oldBrush) os::gdi::SelectObject(dc, s->oldBrush);
    os::gdi::DeleteObject(s->pen);
    os::gdi::DeleteObject(s->brush);
    RMM_Free(s);
}
// Forty points along a cubic Bezier segment, ends included.
int32_t* DiscretizeCurve(const int32_t* p, int32_t n, int32_t, int32_t closed, int32_t* count) {
    if (count) *count = 0;
    if (!p || n != 4 || closed || !count) return nullptr;
    constexpr int32_t kPoints = 40;
    auto* out = static_cast<int32_t*>(RMM_AllocName(kPoints, 8, VX_HERE));
    if (!out) return nullptr;
    for (int32_t i = 0; i < kPoints; ++i) {
        double t = double(i) / (kPoints - 1), u = 1 - t;
        double w[4] = {u * u * u, 3 * u * u * t, 3 * u * t * t, t * t * t};
        double x = 0, y = 0;
        for (int k = 0; k < 4; ++k) x += w[k] * p[2 * k], y += w[k] * p[2 * k + 1];
        out[2 * i] = int32_t(x < 0 ? x - 0.5 : x + 0.5);
        out[2 * i + 1] = int32_t(y < 0 ? y - 0.5 : y + 0.5);
    }
    *count = kPoints;
    return out;
}

void NoLayerDrawing(COM_GUI*, OBJ_Object*, OBJ_Object*, SEL_DSP*) {}
struct GuiMode {
    os::gdi::HGDIOBJ pen, brush, oldPen, oldBrush;
    int oldRop;
};
void* GuiModeOf(COM_GUI* gui, os::gdi::HGDIOBJ pen, os::gdi::HGDIOBJ brush, bool ownBrush, int rop2) {
    if (!gui) return nullptr;
    auto* m = static_cast<GuiMode*>(RMM_CallocName(1, sizeof(GuiMode), VX_HERE));
    if (!m) return nullptr;
    m->pen = pen;
    m->brush = ownBrush ? brush : 0;
    m->oldPen = os::gdi::SelectObject(gui->dc, pen);
    m->oldBrush = os::gdi::SelectObject(gui->dc, brush);
    m->oldRop = rop2 ? os::gdi::SetROP2(gui->dc, rop2) : 0;
    return m;
}
void* FillModeGui(COM_GUI* gui, int32_t width, uint32_t line, uint32_t fill, const SEL_DSP*) {
    return GuiModeOf(gui, os::gdi::CreatePen(0, width, line), os::gdi::CreateSolidBrush(fill), true, 0);
}
// The edit library's raster-operation kinds are its own: the stand-in draws with copy.
void* OutlineModeGui(COM_GUI* gui, int32_t width, uint32_t colour, uint32_t, const SEL_DSP*) {
    return GuiModeOf(gui, os::gdi::CreatePen(0, width, colour), os::gdi::GetStockObject(5 /* NULL_BRUSH */), false, 0);
}
void ResetModeGui(COM_GUI* gui, void* mode) {
    auto* m = static_cast<GuiMode*>(mode);
    if (!m || !gui) return;
    os::gdi::SelectObject(gui->dc, m->oldPen);
    os::gdi::SelectObject(gui->dc, m->oldBrush);
    if (m->oldRop) os::gdi::SetROP2(gui->dc, m->oldRop);
    os::gdi::DeleteObject(m->pen);
    if (m->brush) os::gdi::DeleteObject(m->brush);
    RMM_Free(m);
}
int32_t NoAnnotations(OBJ_Object*, uint32_t) { return 0; }

template <class T> T Kept(T v) { return v; }
void KeepName(char*) {}
CFG_DashRecord* NoDash() { return nullptr; }
CFG_DashRecord* NoDashCopy(const CFG_DashRecord*) { return nullptr; }
void NoAppend(CFG_DashRecord*, CFG_DashRecord*) {}
CFG_DashRecord* NoDashByName(CFG_DashRecord*, const char*) { return nullptr; }
void NoDashTable(CFG_DashRecord*) {}
void NoHatch(void**, const CFG_HatchLine*) {}
void* NoHatchByName(void*, const char*, int32_t) { return nullptr; }
int32_t NoHatchRemoval(void*, const char*, int32_t) { return -1; }
void NoTable(void*) {}
int32_t NoElements(OBJ_Object*) { return 0; }
int32_t NoMer(OBJ_Object*, int32_t*) { return -1; }
int32_t NoPens(OBJ_Object*, uint32_t*) { return -1; }
void NoMove(OBJ_Object*, int32_t, int32_t) {}
void NoScale(OBJ_Object*, int32_t, int32_t, double, double) {}
void NoTurn(OBJ_Object*, int32_t, int32_t, int32_t) {}

// Elements for the raster engine.
struct EEL_OBJECT* NoElement(uint32_t) { return nullptr; }
struct EEL_OBJECT* NoPut(struct EEL_OBJECT*, struct EEL_OBJECT*, const struct MPL_Map*) { return nullptr; }
int32_t NoDestroy(struct EEL_OBJECT*) { return -1; }
struct EEL_OBJECT** NoFind(OBJ_Object*, const struct EEL_CRITERION*, struct EEL_OBJECT*, uint32_t) { return nullptr; }
int32_t NoWalk(void*, struct EEL_OBJECT*, uint32_t, int32_t (*)(void*, struct EEL_OBJECT*, VXLPARAM, struct EEL_ENUMCTX*),
               VXLPARAM) {
    return -1;
}
void NoAppendElement(struct EEL_OBJECT*, struct EEL_OBJECT*) {}
void NoGroupFlags(struct EEL_OBJECT*, uint32_t) {}
void NoChange(struct EEL_OBJECT*) {}
int32_t NoObjectMer(struct EEL_OBJECT*, MPL_Rect*, const struct MPL_Map*) { return -1; }
int32_t NoCalcMer(const struct MPL_Map*, struct EEL_OBJECT*) { return -1; }
int32_t NoStore(struct EEL_OBJECT*, struct EEL_OBJECT*, const struct MPL_Map*) { return -1; }
int32_t NoUndo(OBJ_Object*, uint32_t, struct EEL_OBJECT*, void*) { return -1; }
int32_t NoTransparentBlit(VXHANDLE, VXHANDLE, int32_t, int32_t, int32_t, int32_t, const SEL_DSP*, uint32_t) {
    return 0;
}
struct EEL_TEMPSTYLES* NoTempStyles() { return nullptr; }
int32_t NoTempStylesToFree(struct EEL_TEMPSTYLES*) { return 0; }

// Fonts.
void* NoRemaps() { return nullptr; }
void NoRemapCopy(void*, const void*) {}
void NoRemapDefine(void*, const CFG_FontRemap*) {}
const CFG_FontRemap* NoRemap(const void*, int32_t) { return nullptr; }
void CharsetKept(uint8_t*, const char*) {}
const char* NoScript(uint8_t) { return nullptr; }

// Engine API: the settings store keeps the engine's own numbers meanwhile.
int32_t Same(int32_t n) { return n; }
int32_t NoAnswer(int32_t, int32_t, const FLR_FileSpec*, const char*, FLR_FileSpec*) { return -1; }
int32_t NoResolveName(int32_t, OBJ_Object*, const char*, char*) { return -1; }
void NoInUseNotice(int32_t, const char*) {}
int32_t NoCloseClient(OBJ_Object*, int32_t*) { return -1; }
void NoDocwinNotice(int32_t, OBJ_Object*, int32_t) {}
void NoClickNotice(OBJ_Object*, int32_t, int32_t, int32_t) {}
void NoMoveNotice(OBJ_Object*, int32_t, int32_t) {}
void NoViewNotice(OBJ_Object*) {}
int32_t NoIntercept(void*, int32_t) { return 0; }
int32_t NoClient(int32_t) { return 0; }
void NoObjectNotice(OBJ_Object*) {}
void NoStorageNotice(OBJ_Object*, const char*, int32_t) {}
void NoOcrNotice(const char*) {}
void NoCloseAllNotice() {}
void NoPageNotice(OBJ_Object*, OBJ_Object*) {}
void NoLayerNotice(OBJ_Object*, OBJ_Object*, OBJ_Object*) {}
const char* NoColourName(uint32_t) { return nullptr; }
int32_t NoReport(OBJ_Object*, int32_t) { return -1; }
int32_t NoPageClient(OBJ_Object*, OBJ_Object*) { return 0; }

int32_t NoSearch(OBJ_Object*, EEL_OBJECT*, const char*, uint32_t, void (*)(VXLPARAM, EEL_MATCH*), VXLPARAM) {
    return -1;
}
void NoReplace(EEL_MATCH*, const char*, int32_t, const MPL_Map*) {}
void NoMatchArea(EEL_MATCH*, const MPL_Map*) {}
void NoDrawMatch(COM_GUI*, SEL_DSP*, const MPL_Map*, const EEL_MATCH*, uint32_t) {}
int32_t NoStartTimer(COM_GUI*, OBJ_Object*, OBJ_Object*, uint32_t) { return -1; }
int32_t NoKillTimer(COM_GUI*, OBJ_Object*, OBJ_Object*) { return 0; }
void NoScaleElement(OBJ_Object*, EEL_OBJECT*, const EEL_POINT*, double, double) {}
uint64_t NoKinds(EEL_OBJECT*, uint32_t) { return 0; }
uint64_t NoSelectedKinds(OBJ_Object*, uint32_t) { return 0; }
int32_t NoParms(OBJ_Object*, EEL_PARMS*) { return 0; }
int32_t NoParmsApplied(OBJ_Object*, const EEL_PARMS*) { return -1; }

constexpr Modules kStandIns = {
    {WindowGet, WindowSet, Shows3DNatively, VectorRendererFlag, ScreenSize, MeasureText, Close,
     CurrentTool, SetDocwinTool, Is3D, CheckWinCoords, RenderWindow, NoLevelChange},
    {NoRemaps, NoRemapCopy, NoTable, NoRemapDefine, NoRemap, NoTable, CharsetKept, NoScript},
    {CreateEditData, CadLayerGet, CadLayerSet, CadLayers, Enumerate, HasBookmark, Close,
     Kept<CFG_Measure>, Kept<uint32_t>, Kept<int32_t>, Kept<int32_t>, Kept<int32_t>, Kept<int32_t>,
     Kept<int32_t>, Kept<int32_t>, Kept<int32_t>, Kept<int32_t>, Kept<int32_t>, Kept<int32_t>,
     Kept<int32_t>, KeepName,
     NoDash, NoDashCopy, NoAppend, NoDashByName, NoDashTable,
     NoHatch, NoHatchByName, NoHatchRemoval, NoTable,
     DiscretizeCurve, SetFillMode, ResetMode,
     NoLayerDrawing, FillModeGui, OutlineModeGui, ResetModeGui, NoAnnotations, NoElement, NoPut, NoDestroy,
     NoElements, NoMer, NoPens, NoMove,
     NoFind, NoWalk, NoAppendElement, NoDestroy, NoGroupFlags, NoObjectMer, NoCalcMer, NoStore, NoUndo,
     NoTransparentBlit, NoChange, NoTempStyles, NoTempStylesToFree,
     NoSearch, NoReplace, NoMatchArea, NoDrawMatch, NoStartTimer, NoKillTimer, NoScaleElement, NoScale, NoTurn,
     NoKinds, NoElements, NoSelectedKinds, NoParms, NoParmsApplied, NoColourName},
    {Open, Close},
    {Same, Same, NoAnswer, NoIntercept, NoClient, NoClient, NoClient, NoObjectNotice, NoStorageNotice,
     NoResolveName, NoInUseNotice, NoCloseClient, NoCloseClient, NoDocwinNotice,
     NoClickNotice, NoMoveNotice, NoViewNotice, NoViewNotice, NoOcrNotice, NoCloseAllNotice,
     NoPageNotice, NoViewNotice, NoLayerNotice, NoLayerNotice,
     NoReport, NoReport, NoReport, NoReport,
     NoClient, NoPageClient, NoPageClient}
};

struct LaterState {
    Modules modules = kStandIns;
};
// Constant-initialised: modules fill their records from load-time constructors.
constinit LaterState g_later;

// Member by member: a record holds only function pointers, each either given or NULL.
template <class R> void Fill(R& target, const R& given, const R& standIn) {
    static_assert(sizeof(R) % sizeof(void (*)()) == 0, "a record holds function pointers only");
    constexpr size_t n = sizeof(R) / sizeof(void (*)());
    auto* t = reinterpret_cast<unsigned char*>(&target);
    auto* g = reinterpret_cast<const unsigned char*>(&given);
    auto* d = reinterpret_cast<const unsigned char*>(&standIn);
    for (size_t i = 0; i < n; ++i) {
        void (*p)() = nullptr;
        memcpy(&p, g + i * sizeof p, sizeof p);
        memcpy(t + i * sizeof p, (p ? g : d) + i * sizeof p, sizeof p);
    }
}

} // namespace

const Modules& Get() { return g_later.modules; }
const Modules& StandIns() { return kStandIns; }

void Set(const Views& r) { Fill(g_later.modules.views, r, kStandIns.views); }
void Set(const Fonts& r) { Fill(g_later.modules.fonts, r, kStandIns.fonts); }
void Set(const Elements& r) { Fill(g_later.modules.elements, r, kStandIns.elements); }
void Set(const Resources& r) { Fill(g_later.modules.resources, r, kStandIns.resources); }
void Set(const EngineApi& r) { Fill(g_later.modules.api, r, kStandIns.api); }

void Reset() { g_later.modules = kStandIns; }

} // namespace vx::later

void IMH_SetElementsModule(const vx::later::Elements* record) {
    if (record) vx::later::Set(*record);
}

const vx::later::Elements* IMH_GetElementsModule(void) { return &vx::later::Get().elements; }

void IMH_SetEngineApiModule(const vx::later::EngineApi* record) {
    vx::later::Set(record ? *record : vx::later::EngineApi{});
}

const vx::later::EngineApi* IMH_GetEngineApiModule(void) { return &vx::later::Get().api; }
