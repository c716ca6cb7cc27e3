// Engine layer: the property calls every module uses on engine objects, command tests,
// and user attribute lists.
//
// Ownership: property values are borrowed unless the property's table says otherwise;
// ISL_CreateUserAttributeList and ISL_CopyUserAttributeList return new lists the caller
// destroys; ISL_GetUserAttribute points into the list's own copy of the value.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"
#include "vx/sel_os.h"

// A view argument meaning every view of the object.
#define ISL_ALL_VIEWS ((OBJ_Object*)(intptr_t)-1)
// Given to a boolean view property, negates it.
#define ISL_TOGGLE 0x0F0F

// Window object properties read across modules (document properties: vx/doc.h).
enum {
    ISL_WINPROP_PAGE = 107,   // the page a document window shows
};

// The private data of a page utility object (type 388): a view without a window, made for
// one merge or thumbnail.
typedef struct ISL_UtilInfo {
    int32_t cancel;
    OBJ_Object* window;   // the window it was made from
    OBJ_Object* page;
    int32_t scaleToGrey;  // asks a merge for 8-bit grey
    int32_t mode;         // layer-compare mode of a merge (0 normal)
    SEL_DSP display;      // the page's display parameter record in this view
} ISL_UtilInfo;

VX_BEGIN_DECLS

// Properties. A NULL object reaches the engine-wide properties; unknown ids read 0 and
// set -1. Setting an object-valued property hands the caller's reference over and
// releases the value held before.
VX_EXPORT VXLPARAM ISL_GetProperty(OBJ_Object* object, int32_t id);
// Draws the document window's current text-search match again in exclusive-or (the blink of
// a match); nothing until the text search is there.
VX_EXPORT void ISL_DrawTextHighlight(OBJ_Object* docwin, struct COM_GUI* gui, VXLPARAM search);
VX_EXPORT VXSTATUS ISL_SetProperty(OBJ_Object* object, int32_t id, VXLPARAM value);
VX_EXPORT VXLPARAM ISL_GetViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id);
VX_EXPORT VXSTATUS ISL_SetViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id,
                                       VXLPARAM value);
VX_EXPORT int32_t ISL_GetPropertyX(int32_t reserved, int32_t id, int32_t command);
VX_EXPORT int32_t ISL_SetPropertyX(int32_t reserved, int32_t id, VXLPARAM command,
                                   VXLPARAM value);

// Command tests: the enabling bits (1 enabled, 2 checked, 4 hidden).
VX_EXPORT int32_t ISL_TestCommand(OBJ_Object* window, int32_t command, int32_t mode);
VX_EXPORT int32_t ISL_APIOverrideCommandEnabling(int32_t command, int32_t kind, int32_t bits);

// User attribute lists (type 452). The owner is a document object (its property 131), a
// list object, or NULL for the engine-wide list.
VX_EXPORT OBJ_Object* ISL_CreateUserAttributeList(void);
VX_EXPORT VXSTATUS ISL_DestroyUserAttributeList(OBJ_Object* list);
VX_EXPORT OBJ_Object* ISL_CopyUserAttributeList(OBJ_Object* list);
VX_EXPORT VXSTATUS ISL_SetUserAttribute(OBJ_Object* owner, const char* name, int32_t size,
                                        const void* value);
VX_EXPORT void* ISL_GetUserAttribute(OBJ_Object* owner, const char* name, int32_t* size);
VX_EXPORT int32_t ISL_GetUserAttributeSize(OBJ_Object* owner, const char* name);
VX_EXPORT VXSTATUS ISL_DeleteUserAttribute(OBJ_Object* owner, const char* name);

VX_END_DECLS

/* ---- Engine start-up and shut-down --------------------------------------------------- */

VX_BEGIN_DECLS

// Counted: only the first start-up brings the engine up and only the matching last
// shut-down releases it. The argument is not used (the controls pass 3).
VX_EXPORT VXSTATUS ISL_InitializeSystem(int32_t reserved);
VX_EXPORT VXSTATUS ISL_ShutdownSystem(void);

VX_END_DECLS

/* ---- end of engine start-up and shut-down ------------------------------------------- */
