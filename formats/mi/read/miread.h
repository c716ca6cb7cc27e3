// The MI reader's spine: the entry, the loop over the file's sections, the part structure
// and its instances, the mapping to engine coordinates, adding elements, the CAD layers and
// the construction group.
#pragma once

#include "mi.h"
#include "vx/obj.h"

#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t iMI_ReadFile(OBJ_Object* page, void** mapping,
                                                                       OBJ_Object* handle);

int32_t mi_ReadParts(MiReadState& s);
// A point of the current part through the current instance's chain.
MiPoint mi_InstanceTransform(const MiReadState& s, double x, double y);
// The current instance's transform and its parent's (identity when there is none).
const MiTransform* mi_InstanceLink(const MiReadState& s, bool parent);
// The scale and rotation of the current chain into the state.
void mi_InstanceScaleAndAngle(MiReadState& s);
// An angle in degrees plus the instance rotation, as tenths of a degree.
int32_t mi_SnappedTenths(const MiReadState& s, double degrees);
void mi_MakeMapping(MiReadState& s);
// The template (or another element) into the layer or the construction group: 0, or -1 when
// the copy failed (941 logged).
int32_t mi_AddElement(MiReadState& s, EEL_OBJECT* e);
// The read over an open file into the page's edit layer: what iMI_ReadFile answers. Tests
// name an element copy that fails (failCopyAt > 0) or throws (< 0).
int32_t mi_Read(OBJ_Object* page, void** mapping, OBJ_Object* handle, int32_t failCopyAt);
