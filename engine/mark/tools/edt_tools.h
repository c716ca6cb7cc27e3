// The edit tools: the tool message record and its codes, the one module record, the
// context every routine works in (document window, its tool state, page, view descriptor,
// edit layer) and the routines the tool files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vx/viw.h"
#include "vx/edt.h"
#include "vx/com.h"
#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/sel_os.h"
#include "vx/types.h"

// Tool command ids.
enum {
    EDT_FILE_OCR_REGION = 1045,
    EDT_EDIT_UNDO = 1075,
    EDT_EDIT_REDO = 1076,
    EDT_EDIT_CUT = 1077,
    EDT_EDIT_COPY = 1078,
    EDT_EDIT_PASTE = 1079,
    EDT_EDIT_PREFS = 1080,
    EDT_EDIT_CUT_REGION_CONTEXT = 1084,
    EDT_EDIT_COPY_REGION_CONTEXT = 1085,
    EDT_TOOL_LINE = 1235,
    EDT_TOOL_ARC = 1236,
    EDT_TOOL_BOX = 1237,
    EDT_TOOL_CIRC = 1238,
    EDT_TOOL_ELIPS = 1239,
    EDT_TOOL_ARROW = 1243,
    EDT_TOOL_TEXT = 1244,
    EDT_TOOL_DIM = 1245,
    EDT_TOOL_ANNO = 1246,
    EDT_TOOL_SYMBOL = 1248,
    EDT_TOOL_HOTSPOT = 1249,
    EDT_TOOL_RUBOUT = 1250,
    EDT_TOOL_ERASEAREA = 1251,
    EDT_TOOL_TOOLPREFS = 1252,
    EDT_TOOL_HIGHLIGHT = 1253,
    EDT_TOOL_HIGHLIGHTAREA = 1254,
    EDT_TOOL_ICON = 1255,
    EDT_GROUP = 1284,
    EDT_GROUP_SELECT = 1285,
    EDT_GROUP_MOVE = 1286,
    EDT_GROUP_ROTATE = 1287,
    EDT_GROUP_SELALL = 1288,
    EDT_GROUP_DESELALL = 1289,
    EDT_GROUP_BIND = 1293,
    EDT_GROUP_UNBIND = 1294,
    EDT_GROUP_DELETE = 1297,
    EDT_GROUP_SELECT_REGION_CONTEXT = 1303,
    EDT_GROUP_DESELECT_REGION_CONTEXT = 1304,
    EDT_GROUP_TOFRONT = 1305,
    EDT_GROUP_UNBIND_ALL = 1307,
    EDT_OPTIONS_LINEPICK = 1395,
};

// The request of the text-entry dialog (DLG_AcquireText), laid out as the dialog's record
// (DLG_TextEntryInfo, 112 bytes): the buffer (in and out), its caption message id, the dialog
// kind, the length limit in characters, the option bits (the low byte of the dialog's flag
// word), the callers' own 84 bytes (of which the answer a stand-in dialog may leave, 4 after
// Cancel), and the character set (the low byte of the dialog's word at byte 108).
typedef struct EDT_TextRequest {
    char* buffer;
    int32_t caption;
    int32_t mode;
    int32_t maxLength;
    uint8_t options;
    uint8_t optionsHigh[3];
    int32_t result;
    uint8_t callers[80];
    uint8_t charset;
    uint8_t charsetHigh[3];
} EDT_TextRequest;

// A request with every byte the dialog reads set.
inline EDT_TextRequest EDT_MakeTextRequest(char* buffer, int32_t caption, int32_t mode, int32_t maxLength,
                                           uint8_t options, uint8_t charset) {
    EDT_TextRequest r{};
    r.buffer = buffer;
    r.caption = caption;
    r.mode = mode;
    r.maxLength = maxLength;
    r.options = options;
    r.charset = charset;
    return r;
}

// A note's text is edited in a buffer of this size, never in the note's own block.
#define EDT_NOTE_BUFFER 8000

VX_BEGIN_DECLS

// Entries bound by name through the core's stubs of library 43.
VX_EXPORT int32_t iEDT_Proc(COM_GUI* gui, const int32_t* message);
VX_EXPORT int32_t iEDT_SelectTool(COM_GUI* gui, OBJ_Object* layer, int32_t toolId);
VX_EXPORT int32_t iEDT_DeselectTool(COM_GUI* gui, OBJ_Object* layer);
VX_EXPORT int32_t iEDT_ToolCommand(OBJ_Object* docwin, OBJ_Object* page, int32_t commandId);
VX_EXPORT int32_t iEDT_MouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t iEDT_LeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t iEDT_InitSketchTool(COM_GUI* gui, OBJ_Object* layer);
VX_EXPORT int32_t iEDT_KillSketchTool(COM_GUI* gui, OBJ_Object* layer);
VX_EXPORT SEL_DSP* iEDT_SetGridOrigin(SEL_DSP* viewDescriptor, int32_t x, int32_t y);
VX_EXPORT int32_t iEDT_GetGridOrigin(const SEL_DSP* viewDescriptor, MPL_Point* out);
VX_EXPORT int32_t iEDT_DisplayGrid(COM_GUI* gui, OBJ_Object* layer, SEL_DSP* viewDescriptor);
VX_EXPORT int32_t iEDT_FindSnapToPoint(OBJ_Object* docwin, const MPL_Point* point, MPL_Point* out, int32_t kinds,
                                       int32_t xTolerance, int32_t yTolerance);
VX_EXPORT int32_t iEDT_DrawSnapToMarker(COM_GUI* gui, OBJ_Object* layer, int32_t x, int32_t y, int32_t kind,
                                        SEL_DSP* viewDescriptor);
VX_EXPORT int32_t iEDT_CheckPermsByTool(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t command,
                                        int32_t mode);
VX_EXPORT int32_t iEDT_CheckPermsByObject(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t kind,
                                          int32_t mode);
VX_EXPORT int32_t iEDT_Callback_PtOnObject(void* first, EEL_OBJECT* element, VXLPARAM hitRecord,
                                           EEL_ENUMCTX* context);
VX_EXPORT int32_t iEDT_Callback_HighlightObject(void* first, EEL_OBJECT* element, VXLPARAM gui,
                                                EEL_ENUMCTX* context);
VX_EXPORT int32_t iEDT_highlightObject(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* element);
VX_EXPORT int32_t iEDT_highlightSelectedObjectsFrame(COM_GUI* gui, OBJ_Object* layer);
VX_EXPORT int32_t iEDT_DrawHighlights(COM_GUI* gui, OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer);

VX_END_DECLS

namespace vx::edt {

// The window a routine works in, resolved once from its GUI record.
struct Ctx {
    COM_GUI* gui = nullptr;
    OBJ_Object* docwin = nullptr;
    EDT_BuildArea* area = nullptr;
    OBJ_Object* page = nullptr;
    SEL_DSP* view = nullptr;    // the page's view descriptor in this window (property 35)
    OBJ_Object* edit = nullptr; // the page's edit layer in this window (view property 18)
};
// False when the GUI record does not name a document window.
bool Resolve(COM_GUI* gui, Ctx* c);
bool ResolveDocwin(OBJ_Object* docwin, Ctx* c);
bool IsDocwin(OBJ_Object* o);

// A tool's steps, filled by the tool files as they come; a missing step does nothing.
struct ToolSteps {
    void (*down)(Ctx& c, OBJ_Object* layer, int32_t click, int32_t flag);
    void (*up)(Ctx& c, OBJ_Object* layer, int32_t click, int32_t flag);
    void (*move)(Ctx& c, OBJ_Object* layer, int32_t flag);
    int32_t (*key)(Ctx& c, OBJ_Object* layer, int32_t character, int32_t flag);  // 1 not handled
    void (*timer)(Ctx& c, OBJ_Object* layer);
};
enum ToolFamily {
    TOOL_LINE, TOOL_ARC, TOOL_ARROW, TOOL_SKETCH, TOOL_BOX, TOOL_ROUND, TOOL_ICON, TOOL_SYMBOL, TOOL_PASTE,
    TOOL_TEXT, TOOL_TEXT_ENTRY, TOOL_ANNOTATION, TOOL_DIMENSION, TOOL_POLY, TOOL_GROUP, TOOL_FAMILIES
};

// The module's one record.
struct ToolsState {
    ToolSteps steps[TOOL_FAMILIES];
    // The measure tool (served while the measurement window is open and no tool is current).
    void (*measure)(Ctx& c, OBJ_Object* layer, const int32_t* message);
    // The snap point an element offers for the wanted kinds (the object snap's): answers the
    // kind found and writes the point and its distance; 0 when it offers none.
    int32_t (*elementSnap)(EEL_OBJECT* element, const MPL_Map* map, const MPL_Point& cursor, int32_t kinds,
                           MPL_Point* out, double* distance);
    // The hotspot activation of a group (the hotspot tool's).
    int32_t (*activateHotspot)(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* group);
};
ToolsState& State();
void ResetStateForTest();

// Shared lookups.
MPL_Map* LayerMap(OBJ_Object* docwin, OBJ_Object* layer);
OBJ_Object* FirstLayer(OBJ_Object* page);
OBJ_Object* LayerView(OBJ_Object* docwin, OBJ_Object* layer);  // the layer's descriptor in the window
EEL_EDTDESC* EditData(OBJ_Object* layer);
int32_t CurrentTool(const Ctx& c);
bool In3D(const Ctx& c);
bool Feature(int32_t id);
// The mark that an edit changed the layer: the edit data's second word.
bool Changed(OBJ_Object* layer);
void ClearChanged(OBJ_Object* layer);
MPL_Point ToXwork(const MPL_Map* map, int32_t x, int32_t y);
MPL_Point ToWindow(const MPL_Map* map, const MPL_Point& xwork);
const CFG_ToolSettings* ToolDefaults(OBJ_Object* layer);
const EEL_MEAS* ToolLineWidth(OBJ_Object* layer, int32_t kind);

// A device context for drawing on the window by the GUI record's rule: the cached one, or
// the window's own, released at the end.
class WindowDc {
public:
    explicit WindowDc(COM_GUI* gui);
    ~WindowDc();
    VXHANDLE dc() const { return dc_; }

private:
    COM_GUI* gui_;
    VXHANDLE dc_ = 0;
    bool own_ = false;
};

// Dispatch (edt_dispatch.cpp).
int32_t ToolProc(Ctx& c, OBJ_Object* layer, const int32_t* m);
int32_t LayerProc(Ctx& c, OBJ_Object* layer, const int32_t* m, const MPL_Map* map);
int32_t OfferToLayers(Ctx& c, const int32_t* m);
int32_t ObjectProc(Ctx& c, OBJ_Object* layer, const int32_t* m);
void RefreshAfterEdit(Ctx& c, OBJ_Object* layer);
void RecomputeComponentLocation(Ctx& c, OBJ_Object* layer);

// Selection (edt_select.cpp).
int32_t SetCursor(Ctx& c, OBJ_Object* layer, int32_t cursor);
void FillMeasurementRows(Ctx& c);
void ClearMeasurementRows(EDT_BuildArea* area);
int32_t ToggleTool(Ctx& c, OBJ_Object* layer, int32_t tool);
int32_t PrepareOcrRegion(OBJ_Object* docwin, OBJ_Object* page, void* region);

// Outlines and the sketch cursor (edt_sketch.cpp).
double LineAngle(const MPL_Point& p0, const MPL_Point& p1);
void DrawThickLine(COM_GUI* gui, VXHANDLE dc, MPL_Point p0, MPL_Point p1, int32_t width, const MPL_Map* map,
                   const SEL_DSP* view);
void SketchElement(COM_GUI* gui, OBJ_Object* layer, EEL_OBJECT* element, SEL_DSP* view, const MPL_Map* map);
void DrawSketchCursor(VXHANDLE dc, int32_t x, int32_t y, int32_t size, int32_t shape);
void MoveSketchCursor(Ctx& c, OBJ_Object* layer, int32_t x, int32_t y);
void HideSketchCursor(Ctx& c, OBJ_Object* layer);
void ShowSketchCursor(Ctx& c, OBJ_Object* layer);
int32_t WidthInWork(const EEL_MEAS& width, const MPL_Map* map);
// A rectangle between two points of extended work coordinates drawn inverting in black:
// drawn twice it leaves the window as it was (the paste band, the symbol frame).
void InvertFrame(COM_GUI* gui, const MPL_Map* map, const MPL_Point& a, const MPL_Point& b);

// Grid and snap (edt_snap.cpp).
void SnapToGrid(MPL_Point* point, const MPL_Map* map, const SEL_DSP* view);
void OrthoSnap(MPL_Point* point, const MPL_Point& anchor, const SEL_DSP* view);
double GridSize(const SEL_DSP* view);
void SetGridWords(SEL_DSP* view, double size, int32_t unit, int32_t snap, int32_t ortho, int32_t display,
                  uint32_t colour);
void DrawMarker(VXHANDLE dc, int32_t x, int32_t y, int32_t kind, int32_t size, uint32_t colour, int32_t cx,
                int32_t cy);

// Hit tests and highlights (edt_hit.cpp).
struct HitRecord {
    MPL_Point point;  // display pixels
    EEL_OBJECT* best;
    double area;
    const MPL_Map* map;
    // Extended work units around the point: an element whose rectangle stays outside
    // cannot hold the point in its display frame, and is passed over unconverted.
    bool near = false;
    MPL_Rect nearWork{};
};
bool NearWindow(const MPL_Point& point, const MPL_Map* map, MPL_Rect* work);
int32_t PointInFrame(const MPL_Point& point, double* area, EEL_OBJECT* element, const MPL_Map* map);
int32_t HitUnselected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out);
int32_t HitSelected(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out);
int32_t FindClickable(Ctx& c, OBJ_Object* layer, const MPL_Point& xwork, EEL_OBJECT** out);
int32_t FindHotspotGroup(Ctx& c, OBJ_Object* layer, const MPL_Point& point, EEL_OBJECT** out, int32_t tolerance);
int32_t HitGroupHandle(Ctx& c, OBJ_Object* layer, const MPL_Point& point);
void DrawGroupHighlights(Ctx& c, OBJ_Object* layer);
void DrawSelectionFrame(COM_GUI* gui, const MPL_Rect& frame);
int32_t CheckPermsByIndex(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t index, int32_t mode);
int32_t ToolPermsIndex(int32_t command);

// Element procedures and the generic tool (edt_procs.cpp).
int32_t GroupProc(Ctx& c, OBJ_Object* layer, const int32_t* m);
int32_t GenericClick(Ctx& c, OBJ_Object* layer, SEL_DSP* view, int32_t click);
int32_t GenericHover(Ctx& c, OBJ_Object* layer, SEL_DSP* view);

} // namespace vx::edt
