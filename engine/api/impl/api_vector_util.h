// What the vector object, hotspot and text functions share: elements by id, the layer's root
// group, and the page basis in a window that proportional coordinates are measured against.
#pragma once

#include <cstdint>

#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/api.h"
#include "vx/obj.h"

namespace vx::api {

constexpr int32_t kApiErrorMessage = 32892;

inline unsigned long PtrArg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

EEL_OBJECT* ElementOfID(OBJ_Object* layer, uint32_t id);
// The element's id, given a new one when it has none (0 when that fails).
int32_t IdOfElement(OBJ_Object* layer, EEL_OBJECT* e);
EEL_OBJECT* RootGroupOf(OBJ_Object* layer);
EEL_EDTDESC* EditDataOf(OBJ_Object* layer);
// A layer whose kind is not 1 (raster), or NULL.
OBJ_Object* EditLayerFromID(uint32_t id);
OBJ_Object* CurrentPageOf(OBJ_Object* docwin);
uint32_t ObjectID(OBJ_Object* o);

// The window's current page when it is shown there, with its active edit layer (the codes:
// -102 no such page, -160 no edit layer).
int32_t ShownEditLayer(OBJ_Object* docwin, OBJ_Object** page, OBJ_Object** layer);
// The display rectangle of the window brought up to date, and the page's extent in the edit
// layer's extended work coordinates (false without the page's view record or the layer's map).
bool PageBasis(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, MPL_Rect* basis);
void RefreshDisplayRect(OBJ_Object* docwin);

// A new element for a tool, made once the tool may draw on the layer in the window (the core's
// own create calls ask without the window, which the edit tools refuse); NULL otherwise.
EEL_OBJECT* NewToolElement(OBJ_Object* docwin, OBJ_Object* page, OBJ_Object* layer, int32_t tool, uint32_t type);
// The four corners of a box as a polygon's points.
bool SetBoxPoints(EEL_OBJECT* e, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
char* CopyText(const char* text);

// The rectangles of the root group written back to the layer's extent in page coordinates.
void StoreLayerExtent(OBJ_Object* layer);

} // namespace vx::api
