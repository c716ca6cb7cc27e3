// Element services of a layer: numeric ids of vector elements and the layer loaders.
//
// Ownership: layers are borrowed; ids are plain numbers.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

// Selectors of ELS_Func.
enum {
    ELS_LOAD_FULL_RASTER = 1,
    ELS_RELOAD_RASTER_MSB = 2,
    ELS_LOAD_FROM_MEMORY = 3,
    ELS_QUERY_LAYERS = 4,
    ELS_HAS_BOOKMARK = 5,
    ELS_SET_ID = 6,
    ELS_GET_ID = 7,
    ELS_FREE_ID = 8,
    ELS_FIND_ID = 9,
    ELS_NUMBER_ALL = 10,
};

VX_BEGIN_DECLS

// (object, selector, a, b); selectors out of range give 0.
VX_EXPORT VXLPARAM ELS_Func(OBJ_Object* object, int32_t selector, VXLPARAM a, VXLPARAM b);

VX_END_DECLS
