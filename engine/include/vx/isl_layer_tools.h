// Whole-layer tools: default output formats of new layers and text extraction.
#pragma once

#include "vx/obj.h"
#include "vx/types.h"

enum { ISL_LAYER_CLASS_VECTOR = 1, ISL_LAYER_CLASS_RASTER = 2 };

// Options of ISL_ExtractText.
enum {
    ISL_EXTRACT_NOTES = 0x01,    // annotation notes too
    ISL_EXTRACT_NO_TEXT = 0x02,  // not the text elements
    ISL_EXTRACT_IMAGES = 0x04,   // embedded images marked (layout)
    ISL_EXTRACT_LAYOUT = 0x08,   // lines laid out, CRLF between them, graphics counted
    ISL_EXTRACT_STYLES = 0x10,   // style escapes, implies the layout
};

VX_BEGIN_DECLS

// The attribute (CAD layer) table of an edit layer: used entries moved down over empty
// ones, the elements following their entry; -1 without edit data.
VX_EXPORT int32_t ISL_CompactAttributeTable(OBJ_Object* layer);
// Every element left without an attribute and the table emptied; -1 without edit data.
VX_EXPORT int32_t ISL_LayerSimplify(OBJ_Object* layer);
// The source edit layer's attributes and elements merged into the target, scaled to its
// resolution; the source layer is removed from its page and destroyed. -1 when one is NULL.
VX_EXPORT int32_t ISL_LayerConsolidate(OBJ_Object* target, OBJ_Object* source);

// The result of writing the File settings.
VX_EXPORT int32_t ISL_SetDefaultLayerFormat(int32_t layerClass, int32_t format);
// 0 for other classes.
VX_EXPORT int32_t ISL_GetDefaultLayerFormat(int32_t layerClass);
// Number of items written to the open handle: plain strings each with its terminator, or
// laid-out texts, notes, image marks and the graphics count; 0 for a raster layer or one
// without elements.
VX_EXPORT int32_t ISL_ExtractText(OBJ_Object* layer, OBJ_Object* storage, uint32_t options);

VX_END_DECLS
