// Cutting a rectangle of a raster layer into a paste element, and building a paste
// element's raster from the coded lines of a vector file. Callers reach the entries through
// the core's stubs of the same name without the "i".
#pragma once

#include "vx/mpl.h"
#include "vx/obj.h"
#include "vx/types.h"

typedef struct EEL_PASTE EEL_PASTE;

VX_BEGIN_DECLS

// An open build of a width x length store of the given data form (4 bilevel, 5 bytes,
// 6 or 9 PackBits kept coded, 15 colour in three planes); NULL on failure. Each build keeps
// its own buffers: several may be open at once.
VX_EXPORT void* iPIL_BuildPaste_Open(int32_t width, int32_t length, int32_t type);
// One line, top down: 11 raw, 12 PackBits, 14 16-bit run lengths, 71 run-length pairs.
VX_EXPORT int32_t iPIL_BuildPaste_AddDGN88Line(void* build, int32_t code, int32_t count, const void* data);
// The finished store, owned by the caller; NULL for a NULL build.
VX_EXPORT OBJ_Object* iPIL_BuildPaste_Close(void* build);

// Copies the rectangle (extended WORK coordinates of rectMap: left, right, top, bottom) of
// the layer as the window shows it into a new raster of the paste element.
VX_EXPORT int32_t iPIL_Cut(void* gui, const int32_t* rect, OBJ_Object* layer, const struct Rast* negativeSource,
                           EEL_PASTE* paste, int32_t* cancel, MPL_Map* rectMap);

VX_END_DECLS
