// What the 3D tool windows share: which back end serves a page, the page's id for the
// plug-ins, the placement rectangles of category 5, and the readers of the plug-ins' global
// memory blocks, which are outside data and are read no further than each block's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cdl_base.h"
#include "os/gmem.h"

struct OBJ_Object;

namespace vx::cdl {

// A page of the solid-model plug-in: both bits of 0x4800000 in its format, and the 3D
// setting "Use Native Render for ACIS" off.
bool IsSolidModelPage(OBJ_Object* page);
// The document window shows the page in a 3D view (view property 51).
bool In3DView(OBJ_Object* docwin, OBJ_Object* page);
int32_t ObjectId(OBJ_Object* object);
// The page of a document window (property 107), or null.
OBJ_Object* PageOfDocwin(OBJ_Object* docwin);

// A stored rectangle (x1, x2, y1, y2) of the initial-window category fitted and applied:
// limits are at least the window's current size; `corner` places a window never stored.
void RestorePlacement(HWND window, int32_t which, int32_t corner);
// The window's rectangle fitted to its own size and written when it differs.
void KeepPlacement(HWND window, int32_t which);
// The rectangles of category 5 the 3D windows keep.
enum : int32_t { kPlaceModelExplorer = 0, kPlaceTransformation = 1, kPlaceCrossSection = 2, kPlaceMeasureTool = 3 };

// The 32-bit words of a block: the block's size rounded down to whole words.
std::vector<int32_t> WordsOf(const uint8_t* data, size_t size);
std::vector<int32_t> BlockWords(os::gmem::HGLOBAL block);
// A counted id list (count, then ids); nullopt when the count is negative or larger than
// the block holds.
std::optional<std::vector<int32_t>> ParseIdList(const uint8_t* data, size_t size);
std::optional<std::vector<int32_t>> BlockIdList(os::gmem::HGLOBAL block);
// An 8-bit name held in a block, up to its first zero or its end.
std::string BlockName(os::gmem::HGLOBAL block);
// A counted list for a plug-in (count, then ids) in a new block.
os::gmem::HGLOBAL NewIdList(const std::vector<int32_t>& ids);
void FreeBlock(os::gmem::HGLOBAL block);

} // namespace vx::cdl
