// The module record, the window context of a tool routine and the lookups every tool file
// shares.
#include <algorithm>
#include <initializer_list>

#include "edt_entries.h"
#include "edt_tools.h"

#include "os/bitmap.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace bmp = os::bitmap;

namespace vx::edt {
namespace {
ToolsState g_tools{};

// The tool state's fields in the order the tools rely on: later fields are copied and
// cleared as runs of named members, never as bytes from an offset.
#define EDT_AFTER(a, b) static_assert(offsetof(EDT_BuildArea, a) < offsetof(EDT_BuildArea, b), #a " before " #b)
// Each line's second name is the next line's first, so the chain fixes the whole order from
// element to snapMarker. A member moved out of its place stops the build here.
EDT_AFTER(element, points);
EDT_AFTER(points, dragPoints);
EDT_AFTER(dragPoints, groupStart);
EDT_AFTER(groupStart, floatingPaste);
EDT_AFTER(floatingPaste, currentPoint);
EDT_AFTER(currentPoint, toolScratch);
EDT_AFTER(toolScratch, sketchCursorSize);
EDT_AFTER(sketchCursorSize, sketchCursorShape);
EDT_AFTER(sketchCursorShape, sketchCursorPosition);
EDT_AFTER(sketchCursorPosition, sketchCursorShown);
EDT_AFTER(sketchCursorShown, groupDrag);
EDT_AFTER(groupDrag, gesture);
EDT_AFTER(gesture, rightGesture);
EDT_AFTER(rightGesture, freshlySelected);
EDT_AFTER(freshlySelected, highlightsSuppressed);
EDT_AFTER(highlightsSuppressed, textEntry);
EDT_AFTER(textEntry, swallowLeftClick);
EDT_AFTER(swallowLeftClick, typedText);
EDT_AFTER(typedText, floatingPreview);
EDT_AFTER(floatingPreview, measurementMode);
EDT_AFTER(measurementMode, measurementRowCount);
EDT_AFTER(measurementRowCount, measurementRows);
EDT_AFTER(measurementRows, measureTool);
EDT_AFTER(measureTool, snapMarker);
#undef EDT_AFTER
// The sizes matter as much as the order: 359 values of 4 bytes make 1436 bytes, and the snap
// marker's 6 make 24.
static_assert(sizeof(EDT_BuildArea::measureTool) == 359 * sizeof(int32_t), "measure tool state");
static_assert(sizeof(EDT_BuildArea::measurementRows) / sizeof(EDT_MeasurementRow) == 25, "25 rows");
static_assert(sizeof(EDT_BuildArea::snapMarker) == 6 * sizeof(int32_t), "snap marker");
} // namespace

ToolsState& State() { return g_tools; }
// This also drops the steps that InstallSymbolTool registered at load, so a test of that tool must
// install it again afterwards.
void ResetStateForTest() { g_tools = ToolsState{}; }

bool IsDocwin(OBJ_Object* o) { return o && OBJ_GetTypeTrace(o, VX_HERE) == OBJ_TYPE_DOCWIN; }

// False means only that the object is no document window, and then the context is left untouched.
// True promises docwin alone: area, page, view and edit can each still be null, so callers test
// the ones they use.
bool ResolveDocwin(OBJ_Object* docwin, Ctx* c) {
    if (!IsDocwin(docwin)) return false;
    c->docwin = docwin;
    // A gui the caller has already put in the context wins over the window's own property.
    if (!c->gui) c->gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(docwin, 102));
    c->area = reinterpret_cast<EDT_BuildArea*>(VIW_GetProperty(docwin, 116));
    c->page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107));
    // Display parameters and edit layer are asked for through the page, so without a page both are
    // cleared, not left from an earlier resolve.
    c->view = c->page ? reinterpret_cast<SEL_DSP*>(ISL_GetViewProperty(docwin, c->page, DOC_VIEW_DISPLAY_PARAMS)) : nullptr;
    c->edit = c->page ? reinterpret_cast<OBJ_Object*>(ISL_GetViewProperty(docwin, c->page, DOC_VIEW_ACTIVE_EDIT_LAYER)) : nullptr;
    return true;
}

// The gui is stored first so that ResolveDocwin keeps it. It stays in the context even when the
// lookup of the window fails.
bool Resolve(COM_GUI* gui, Ctx* c) {
    if (!gui) return false;
    c->gui = gui;
    return ResolveDocwin(COM_GetDocWinObject(gui), c);
}

MPL_Map* LayerMap(OBJ_Object* docwin, OBJ_Object* layer) {
    return layer && docwin ? reinterpret_cast<MPL_Map*>(ISL_GetViewProperty(docwin, layer, DOC_VIEW_MAP_COPY)) : nullptr;
}

OBJ_Object* FirstLayer(OBJ_Object* page) { return page ? OBJ_GetNthChildTrace(page, 1, VX_HERE) : nullptr; }

OBJ_Object* LayerView(OBJ_Object* docwin, OBJ_Object* layer) {
    return layer ? reinterpret_cast<OBJ_Object*>(DOC_Get(layer, DOC_GET_DESCRIPTOR, VXLPARAM(docwin), 0)) : nullptr;
}

// Two steps lead to the descriptor, from the layer to its edit data object and on to the
// description. A null at either step comes out as nullptr, so callers need a single test.
EEL_EDTDESC* EditData(OBJ_Object* layer) {
    auto* data = layer ? reinterpret_cast<OBJ_Object*>(ISL_GetProperty(layer, DOC_PROP_EDIT_DATA)) : nullptr;
    return data ? EEL_GetEdtDesc(data) : nullptr;
}

// A negative answer is folded to 0, so -1 and 0 look the same to callers.
int32_t CurrentTool(const Ctx& c) {
    int32_t t = VIW_GetCurrentTool(c.docwin);
    return t < 0 ? 0 : t;
}

bool In3D(const Ctx& c) { return c.page && ISL_GetViewProperty(c.docwin, c.page, DOC_VIEW_3D_MODE) == 1; }

bool Feature(int32_t id) { return CFG_UIconfigured(id) != 0; }

// The mark is the descriptor's open1, which PlaceSymbol sets to 1 after adding an element. A layer
// without edit data counts as unchanged.
bool Changed(OBJ_Object* layer) {
    EEL_EDTDESC* d = EditData(layer);
    return d && d->open1 != 0;
}
void ClearChanged(OBJ_Object* layer) {
    if (EEL_EDTDESC* d = EditData(layer)) d->open1 = 0;
}

// The way goes from window to display to extended work coordinates, and only the second step
// depends on the layer's map. ToWindow runs the same two steps backwards.
MPL_Point ToXwork(const MPL_Map* map, int32_t x, int32_t y) {
    MPL_Point w{x, y}, disp{}, out{};
    MPL_PT_WINtoDISP(&w, &disp);
    MPL_PT_DISPtoXWORK(&disp, &out, map);
    return out;
}

MPL_Point ToWindow(const MPL_Map* map, const MPL_Point& xwork) {
    MPL_Point disp{}, win{};
    MPL_PT_XWORKtoDISP(&xwork, &disp, map);
    MPL_PT_DISPtoWIN(&disp, &win);
    return win;
}

// The layer's own settings come before the configured ones. The result points into the descriptor
// or the configuration and is not a copy, so it must not outlive its source; it can be null when
// neither exists.
const CFG_ToolSettings* ToolDefaults(OBJ_Object* layer) {
    if (EEL_EDTDESC* d = EditData(layer)) return &d->defaults;
    return static_cast<const CFG_ToolSettings*>(CFG_GetDefaults(CFG_TOOL, 0));
}

const EEL_MEAS* ToolLineWidth(OBJ_Object* layer, int32_t kind) {
    const CFG_ToolSettings* t = ToolDefaults(layer);
    if (!t) return nullptr;
    const CFG_Measure* m = nullptr;
    switch (kind) {
    case 5: m = &t->line.thickness; break;
    case 4: m = &t->arc.thickness; break;
    case 7: m = &t->arrowThickness; break;
    case 8: m = &t->polyline.thickness; break;
    case 17: m = &t->sketch.thickness; break;
    case 18: m = &t->rubout.thickness; break;
    case 19: m = &t->highlighter.thickness; break;
    case 14: m = &t->circle.thickness; break;
    case 6: m = &t->ellipse.thickness; break;
    case 3: m = &t->box.thickness; break;
    case 9: m = &t->polygon.thickness; break;
    // Kinds 72 to 76 share one thickness whatever their shape, as do 80 to 84 and 96 to 100 below.
    case 72: case 73: case 74: case 75: case 76: m = &t->eraseThickness; break;
    case 80: case 81: case 82: case 83: case 84: m = &t->highlightThickness; break;
    case 10: m = &t->text.weight; break;
    case 96: case 97: case 98: case 99: case 100: m = &t->hotspotThickness; break;
    case 13: m = &t->dimThickness; break;
    default: return nullptr;
    }
    // The cast below reads a CFG_Measure as an EEL_MEAS, so value has to sit at the same offset in
    // both.
    static_assert(offsetof(CFG_Measure, value) == offsetof(EEL_MEAS, value), "measures share a layout");
    return reinterpret_cast<const EEL_MEAS*>(m);
}

// A device context already held by the gui is borrowed; otherwise one is fetched for its window
// and own_ records that it must be given back. With neither, or with a null gui, nothing is
// acquired.
WindowDc::WindowDc(COM_GUI* gui) : gui_(gui) {
    if (!gui) return;
    if (gui->dc) {
        dc_ = gui->dc;
    } else if (gui->hwnd) {
        dc_ = bmp::GetDC(gui->hwnd);
        own_ = dc_ != 0;
    }
}

WindowDc::~WindowDc() {
    // A borrowed context stays with the gui that holds it. own_ is set only after gui was found
    // non-null, so gui_ needs no test here.
    if (own_) {
        bmp::ReleaseDC(gui_->hwnd, dc_);
        gui_->dc = 0;
    }
}

const CFG_ToolSettings* edt_GetToolDefaults(OBJ_Object* layer) { return ToolDefaults(layer); }
// The layer's dash table, or the dash styles of the settings without a layer's.
const CFG_DashRecord* edt_GetDashTable(OBJ_Object* layer) {
    if (EEL_EDTDESC* d = EditData(layer))
        if (d->dashTable) return static_cast<const CFG_DashRecord*>(d->dashTable);
    return static_cast<const CFG_DashRecord*>(CFG_GetDefaults(CFG_DASHED_LINES, 0));
}
const EEL_MEAS* edt_GetToolLineWidth(OBJ_Object* layer, int32_t kind) { return ToolLineWidth(layer, kind); }

} // namespace vx::edt
