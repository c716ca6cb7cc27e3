// The group tools, the group commands, the view-mode handler, the text and note tools and
// the hotspot tool, as the other tool files and the tests reach them.
#pragma once

#include <cstdint>

#include "edt_tools.h"
#include "vx/api_notify.h"

VX_BEGIN_DECLS
VX_EXPORT int32_t iVVM_ToolCommand(OBJ_Object* docwin, OBJ_Object* page, int32_t commandId);
VX_EXPORT int32_t iVVM_MouseMove(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t iVVM_LeftMouseDown(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t iVVM_LeftMouseUp(OBJ_Object* docwin, int32_t x, int32_t y);
VX_EXPORT int32_t iEDT_ActivateHotspot(OBJ_Object* docwin, OBJ_Object* layer, EEL_OBJECT* group);
VX_END_DECLS

namespace vx::edt {

// Group command ids beyond those of edt_tools.h.
enum : int32_t {
    EDT_GROUP_SVSYM = 1298,
    EDT_GROUP_CHANGETEXT = 1299,
    EDT_GROUP_ATTACHHOTSPOT = 1300,
    EDT_GROUP_CHANGEATTRIB = 1301,
    EDT_GROUP_CHANGEHOTSPOT = 1302,
    EDT_GROUP_TOBACK = 1306,
    EDT_FILE_OCR_PAGE = 1046,
    EDT_VIEW_MIN_ANNOTNS = 1138,
    EDT_VIEW_MAX_ANNOTNS = 1139,
};

// The group element procedure: commands by id, mouse messages to the current group tool.
int32_t GroupMessage(Ctx& c, OBJ_Object* layer, const int32_t* m);
// The rotation centre at the middle of the selection, start angle 0.
void PlaceRotationCentre(Ctx& c, OBJ_Object* layer);
// The transforms, in extended work units; the old and new extents are invalidated.
void MoveSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy);
void ScaleSelection(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy, int32_t handle);
void RotateSelection(Ctx& c, OBJ_Object* layer, const EEL_POINT& centre, int32_t angle);
// The scale factors and anchor of a handle drag (the map's rotation code chooses the sides);
// an axis of zero extent keeps its factor 1.0.
void ScaleFactors(const EEL_MER& mer, int32_t rotation, int32_t dx, int32_t dy, int32_t handle, double* sx,
                  double* sy, EEL_POINT* anchor);
// A rotation snapped to the nearest right angle by the orthogonal rule.
int32_t SnapRightAngle(int32_t tenths);
// The message ids of the selection status: 841 and the count, or 857 and the kind's name
// (0 when it has none).
void SelectionStatus(OBJ_Object* layer, int32_t* message, int32_t* name, int32_t* count);
int32_t KindName(uint64_t kinds);
void ShowSelectionStatus(OBJ_Object* layer);

// Edit utilities.
void InvalidateXwork(Ctx& c, const EEL_MER* rect, const MPL_Map* map);
void InvalidateElement(Ctx& c, OBJ_Object* layer, EEL_OBJECT* e);
void UpdateWindowNow(Ctx& c);
// The idle preview of a floating element on timer 77.
void IdleBegin(Ctx& c, EEL_OBJECT* element);
int32_t IdleTick(Ctx& c);
void IdleDraw(Ctx& c, OBJ_Object* layer);
void IdleEnd(Ctx& c);
// The floating element, or nullptr; and its move to (dx, dy) from where it was taken,
// less what it was moved already.
EEL_OBJECT* IdleElement(const Ctx& c);
void IdleMoveTo(Ctx& c, OBJ_Object* layer, int32_t dx, int32_t dy);
// Moves an element with its members, the hidden masks of its groups too: the element move
// walks visible members only, and a mask left behind would cut the rest away.
void MoveWithMasks(OBJ_Object* layer, EEL_OBJECT* e, int32_t dx, int32_t dy);
constexpr uintptr_t kIdleTimer = 77;

// Text and notes (edt_text.cpp).
int32_t TextDialog(Ctx& c, EEL_OBJECT* text);
int32_t AnnotationDialog(Ctx& c, EEL_OBJECT* note);
void EndTextEntry(Ctx& c, OBJ_Object* layer);
// Converts a character of the host (a UTF-16 unit) to the single byte of the text's character
// set: its replacement when the set cannot hold it.
uint8_t HostCharToByte(uint32_t unit, uint8_t charset);
void InstallTextTools();

// Hotspots (edt_hotspot.cpp). The creator records the hotspot's one undo item.
EEL_OBJECT* CreateHotspot(Ctx& c, OBJ_Object* layer, uint32_t areaKind);
int32_t BindSelection(Ctx& c, OBJ_Object* layer);
int32_t AcquireHotspotData(Ctx& c, EEL_OBJECT* hotspot);
int32_t EditAnnotationText(Ctx& c, EEL_OBJECT* note);
EEL_OBJECT* HotspotOf(EEL_OBJECT* group);
// A hotspot's data as the hotspot notifications take it (none for NULL).
VN_HotspotData edt_HotspotData(const EEL_OBJECT* hotspot);
void HighlightHotspot(Ctx& c, OBJ_Object* layer, EEL_OBJECT* group, int32_t state);
// The layer's hotspot counter: a word of its edit data that only grows.
uint32_t& HotspotCounter(EEL_EDTDESC* d);
// The hotspot element's prompt field (bits 0-1) and popup bit (bit 2) of its flag word.
constexpr uint32_t kHotspotPrompt = 0x3, kHotspotPopup = 0x4;

} // namespace vx::edt
