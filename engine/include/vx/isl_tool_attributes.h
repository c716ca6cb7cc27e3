// Drawing attributes by id (1 line thickness ... 25 icon centred) of the system tool
// defaults and of one edit layer's defaults, by tool kind (an element type code).
//
// Values travel through a pointer to a 32-bit word; measures (ids 1, 10, 18, 19) as a
// double through the value pointer and their unit through the second argument; the font
// (id 17) as a string: a reader's buffer holds at least ISL_TOOL_FONT_SIZE bytes.
//
// The object calls read and write one element of an edit layer by its id, or with id 0 the
// layer's single selected element; besides ids 1 to 25 they know 26 the element's tool kind
// (read only), 27 its state, 28 its id, 29 its text (a reader's buffer holds the length
// that 30 reports, plus one) and 30 that length (read only).
#pragma once

#include "vx/obj.h"
#include "vx/types.h"

#define ISL_TOOL_FONT_SIZE 80

VX_BEGIN_DECLS

VX_EXPORT int32_t ISL_GetSystemToolAttribute(int32_t tool, int32_t id, void* value, int32_t* unit);
VX_EXPORT int32_t ISL_SetSystemToolAttribute(int32_t tool, int32_t id, const void* value, int32_t unit);
VX_EXPORT int32_t ISL_GetLayerToolAttribute(OBJ_Object* layer, int32_t tool, int32_t id, void* value,
                                            int32_t* unit);
VX_EXPORT int32_t ISL_SetLayerToolAttribute(OBJ_Object* layer, int32_t tool, int32_t id, const void* value,
                                            int32_t unit);

VX_EXPORT int32_t ISL_GetObjectAttribute(OBJ_Object* view, OBJ_Object* layer, int32_t element, int32_t id,
                                         void* value, int32_t* unit);
VX_EXPORT int32_t ISL_SetObjectAttribute(OBJ_Object* layer, int32_t element, int32_t id, const void* value,
                                         int32_t unit);

VX_END_DECLS
