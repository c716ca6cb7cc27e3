// The drawing tools' shared pieces: the measurement readout, the line, arc, arrow and
// dimension gestures and the object snap, as the tool files and their tests reach them.
#pragma once

#include "edt_tools.h"

VX_BEGIN_DECLS

// The measurement readout: the rows of the window's tool state from the element under
// construction. Areas in square work units, lengths in work units.
VX_EXPORT void meas_UpdateReadout(OBJ_Object* docwin, SEL_DSP* viewDescriptor, const MPL_Map* map);
VX_EXPORT double meas_PolygonArea(const EEL_OBJECT* element);
VX_EXPORT double meas_EllipsePerimeter(const EEL_OBJECT* element);
VX_EXPORT double meas_EllipseArea(const EEL_OBJECT* element);

// Object snap: the enabled kinds, the marker kept on the nearest key point, the key point of
// one element and the status text of a kind.
VX_EXPORT int32_t snap_GetKindMask(void);
VX_EXPORT void snap_TrackMarker(COM_GUI* gui, OBJ_Object* layer, SEL_DSP* viewDescriptor, int32_t remove);
VX_EXPORT int32_t snap_ElementPoint(OBJ_Object* layer, uint32_t kind, EEL_OBJECT* element, const MPL_Point* cursor,
                                    MPL_Point* point, int32_t* distance, int32_t mask, const MPL_Map* map);
VX_EXPORT void snap_ShowKindStatus(int32_t kind);

// The dimension tool's members take the dimension settings; the text dialog answers 4 after
// Cancel.
VX_EXPORT void dim_SetLineAttributes(EEL_OBJECT* line, const CFG_ToolSettings* settings);
VX_EXPORT void dim_SetArrowAttributes(EEL_OBJECT* arrow, const CFG_ToolSettings* settings);
VX_EXPORT void dim_SetTextAttributes(EEL_OBJECT* text, const CFG_ToolSettings* settings);
VX_EXPORT int32_t dim_AskText(COM_GUI* gui, EEL_OBJECT* text);

VX_END_DECLS

namespace vx::edt {

// Snap kinds.
enum : int32_t {
    SNAP_ENDPOINT = 1,
    SNAP_MIDPOINT = 2,
    SNAP_CENTRE = 4,
    SNAP_NODE = 8,
    SNAP_QUADRANT = 16,
    SNAP_INSERTION = 128,
    SNAP_ANY = 256,
};

// The word of the measure tool state that tells the next readout to change nothing: the
// second word of the last row of the saved measurement block (which starts at word 2 with
// the measurement mode and the row count).
constexpr int kMeasureSkipWord =
    2 + 2 + 24 * int(sizeof(EDT_MeasurementRow) / sizeof(int32_t)) + 1;
static_assert(kMeasureSkipWord < 2 + 354, "the skip word lies in the saved block");

// Fills the module record's steps of the line, arc, arrow and dimension tools, the measure
// tool and the element snap; idempotent.
void InstallDrawingTools();
void DimensionSteps(ToolSteps* steps);

// Gesture pieces the drawing tools share (edt_gesture.cpp).
void StartGesture(Ctx& c);
void EndGesture(Ctx& c);
void CaptureMouse(Ctx& c);
void ReleaseMouse(Ctx& c);
// The readout and the window told, when the measurement window is open.
void UpdateMeasurement(Ctx& c, OBJ_Object* layer);
// Whether an object-snap point is active, and where.
bool SnapActive(const Ctx& c, MPL_Point* out);
// Stores a copy of the element into the layer's root group as a new element: drawn, marked,
// one undo item and the placed notice. The copy, or null.
EEL_OBJECT* StoreElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* element,
                         EEL_OBJECT* (*put)(EEL_OBJECT*, EEL_OBJECT*, const MPL_Map*));
// Appends a finished element (a group built here) to the root group with the same marks.
void PlaceElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* element);
void SetLineDefaults(EEL_OBJECT* line, const CFG_ToolStroke& s);

// Whether three clicks make an arc: the element library's arc computation tells collinear
// points apart only along the axes, so every line through them is tested here first.
inline bool Collinear(const EEL_POINT& a, const EEL_POINT& b, const EEL_POINT& c) {
    const __int128 cross = __int128(int64_t(b.x) - a.x) * (int64_t(c.y) - a.y) -
                           __int128(int64_t(b.y) - a.y) * (int64_t(c.x) - a.x);
    return cross == 0;
}

// Key-point rules (edt_objsnap.cpp), in display pixels from the cursor.
struct KeyPoint {
    int32_t kind = 0;
    MPL_Point point{};
    int32_t distance = 2147483647;
};
int32_t SegmentDistance(const MPL_Point& a, const MPL_Point& b, const MPL_Point& p);

} // namespace vx::edt
