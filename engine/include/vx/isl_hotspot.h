// The engine layer's element calls: hotspots managed by their id and the walk over a
// layer's elements, for the engine API and the controls.
//
// Ownership: ids and data strings are copied in; ISL_GetHotspotData points into the
// hotspot element's own data; the group ISL_ConvertObjectToHotspot returns belongs to the
// caller until it is put into a layer.
#pragma once

#include "vx/eel.h"
#include "vx/obj.h"
#include "vx/types.h"

// The attribute blocks the create calls take; each field goes to the element body's field
// of the same name.
typedef struct ISL_LineAttributes {
    EEL_LineParms line;
    uint16_t penNumber;
    double dashScale;
} ISL_LineAttributes;

typedef struct ISL_AreaAttributes {
    EEL_AreaParms area;
    uint32_t fillRule, curveFlags, hatchStyle, open1, rop;
    uint16_t penNumber;
    double dashScale;
    uint32_t open2, open3;
} ISL_AreaAttributes;

typedef struct ISL_EllipseAttributes {
    EEL_AreaParms area;
    uint32_t hatchStyle;
    uint16_t penNumber;
    double dashScale;
    int32_t rotation;
    uint32_t extraPointMode;
} ISL_EllipseAttributes;

typedef struct ISL_TextAttributes {
    EEL_TextParms parms;
} ISL_TextAttributes;

// The tools whose edit permission each create call asks for.
enum {
    ISL_TOOL_LINE = 1235,
    ISL_TOOL_BOX = 1237,
    ISL_TOOL_ELLIPSE = 1239,
    ISL_TOOL_TEXT = 1244,
    ISL_TOOL_ERASEAREA = 1251,
    ISL_TOOL_ICON = 1255,
};

// Ids longer than this are cut; an id holding ':' is refused.
#define ISL_HOTSPOT_ID_MAX 40

VX_BEGIN_DECLS

// New elements owned by the caller until appended; NULL when the tool is not permitted.
VX_EXPORT struct EEL_OBJECT* ISL_CreateLineObject(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                  const ISL_LineAttributes* attributes);
VX_EXPORT struct EEL_OBJECT* ISL_CreateBoxObject(int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                 const ISL_AreaAttributes* attributes);
VX_EXPORT struct EEL_OBJECT* ISL_CreateEllipseObject(int32_t x, int32_t y, int32_t rx, int32_t ry,
                                                     const ISL_EllipseAttributes* attributes);
VX_EXPORT struct EEL_OBJECT* ISL_CreateIconObject(int32_t x, int32_t y, const int32_t* icon);
VX_EXPORT struct EEL_OBJECT* ISL_CreateTextObject(int32_t x, int32_t y, const char* text,
                                                  const ISL_TextAttributes* attributes);
VX_EXPORT struct EEL_OBJECT* ISL_CreateEraseAreaObject(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// 1 done, 0 refused; each records an undo item.
VX_EXPORT int32_t ISL_AppendVectorObject(OBJ_Object* layer, struct EEL_OBJECT* element);
VX_EXPORT int32_t ISL_RemoveVectorObject(OBJ_Object* layer, struct EEL_OBJECT* element);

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
