// Symbol placement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "edt_tools.h"
#include "vx/fmt.h"

VX_BEGIN_DECLS
VX_EXPORT void* iEDT_PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y);
VX_END_DECLS

namespace vx::edt {
// Copies what the layer's rights allow of the symbol's elements, its smallest corner at
// (x, y) in extended work coordinates; warning 818 when some were left out. The copy as a
// new element with one undo item, or nullptr.
EEL_OBJECT* PlaceSymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol, int32_t x, int32_t y);
// The current symbol (the Session settings' layer object), or nullptr.
OBJ_Object* CurrentSymbol();
// A copy of the symbol's root for the layer, with what its rights allow (warning 818 when
// some was left out) and no master mark; nullptr when nothing could be copied.
EEL_OBJECT* CopySymbol(OBJ_Object* docwin, OBJ_Object* layer, OBJ_Object* symbol);
// A rectangle of one layer's extended work coordinates in another's, ordered.
bool ConvertRect(const EEL_MER& in, const MPL_Map* from, const MPL_Map* to, EEL_MER* out);
// Saves the layer's selection as a symbol file named in the entity dialog: 0 when done or
// cancelled, -1 when nothing was written (a file already there is kept whole).
int32_t SaveSymbol(Ctx& c, OBJ_Object* layer);
void ResetSymbolMemoryForTest();
// The vector hub's symbol of the layer's selection, written through a scratch file in a
// private folder: empty when the writer failed or wrote nothing (an absent hub answers
// success without writing).
std::vector<uint8_t> SymbolBytes(OBJ_Object* layer, const std::string& name, const std::string& second);
void InstallSymbolTool();
// The format whose extension symbol files take.
constexpr uint32_t kSymbolFormat = FMT_EDT;
} // namespace vx::edt
