// The engine layer's element calls: hotspots managed by their id and the walk over a
// layer's elements, for the engine API and the controls.
//
// Ownership: ids and data strings are copied in; ISL_GetHotspotData points into the
// hotspot element's own data; the group ISL_ConvertObjectToHotspot returns belongs to the
// caller until it is put into a layer.
#pragma once

#include "vx/obj.h"
#include "vx/types.h"

struct EEL_OBJECT;

// Ids longer than this are cut; an id holding ':' is refused.
#define ISL_HOTSPOT_ID_MAX 40

VX_BEGIN_DECLS

// 0, or -1 when the element is still linked into a list.
VX_EXPORT int32_t ISL_DestroyVectorObject(struct EEL_OBJECT* element);
// The new hot group holding a hotspot element with the data and the element, or NULL.
VX_EXPORT struct EEL_OBJECT* ISL_ConvertObjectToHotspot(struct EEL_OBJECT* element, const char* id,
                                                        const char* data);
VX_EXPORT int32_t ISL_GetFirstVectorObject(OBJ_Object* layer, struct EEL_OBJECT** out);
VX_EXPORT int32_t ISL_GetNextVectorObject(OBJ_Object* layer, struct EEL_OBJECT* element,
                                          struct EEL_OBJECT** out);
VX_EXPORT int32_t ISL_GetVectorObjectCount(OBJ_Object* layer, int32_t* count);
VX_EXPORT int32_t ISL_SetHotspotIconNumber(OBJ_Object* layer, const char* id, int32_t icon);
VX_EXPORT int32_t ISL_SetHotspotData(OBJ_Object* layer, const char* id, const char* data);
VX_EXPORT int32_t ISL_GetHotspotData(OBJ_Object* layer, const char* id, const char** data);
VX_EXPORT int32_t ISL_SetHotspotID(OBJ_Object* layer, const char* id, const char* newId);
VX_EXPORT int32_t ISL_SetHotspot(OBJ_Object* layer, const char* id, const char* newId, const char* data);
VX_EXPORT int32_t ISL_ActivateHotspot(OBJ_Object* window, OBJ_Object* layer, const char* id);
VX_EXPORT int32_t ISL_ActivateAllHotspots(OBJ_Object* window, OBJ_Object* layer);
VX_EXPORT struct EEL_OBJECT* ISL_GetHotspotGroup(OBJ_Object* layer, const char* id);
VX_EXPORT int32_t ISL_DestroyHotspot(OBJ_Object* layer, const char* id);
VX_EXPORT int32_t ISL_ShowHotspot(OBJ_Object* layer, const char* id, int32_t show);
VX_EXPORT int32_t ISL_PlaceSymbol(OBJ_Object* window, OBJ_Object* view, const int32_t* point);
VX_EXPORT void ISL_XlatCoord(VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM, VXLPARAM);

VX_END_DECLS
