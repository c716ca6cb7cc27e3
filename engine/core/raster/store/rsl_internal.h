// Internal calls shared by the raster store's files.
#pragma once

#include "vx/rsl.h"

namespace vx::rsl {

// The store record behind an object, NULL for anything that is not a store.
Rast* AsRast(OBJ_Object* object);
// A new empty store object with its record zeroed (hooks set); NULL when memory is short.
OBJ_Object* NewStoreObject(Rast** record);
bool IsLineForm(int32_t form);
void FreeSlotData(RSL_Slot* slot);

} // namespace vx::rsl
