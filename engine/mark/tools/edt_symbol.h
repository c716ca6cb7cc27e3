// Symbol placement.
#pragma once

#include <cstdint>

#include "edt_tools.h"

VX_BEGIN_DECLS
VX_EXPORT void* iEDT_PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y);
VX_END_DECLS

namespace vx::edt {
// Copies what the layer's rights allow of the symbol's elements, its smallest corner at
// (x, y) in extended work coordinates; warning 818 when some were left out. The copy as a
// new element with one undo item, or nullptr.
EEL_OBJECT* PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y);
} // namespace vx::edt
