// What the document model reads from modules that are built later: the compiled UI
// configuration, the View and HPGL settings, colour maps, display parameter blocks, the
// edit element library, the raster header library, the windows and the command layer.
// Each has a built-in default; the owning module installs its own with DocSetSeams.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

namespace vxdoc {

struct Seams {
    // The command's enabling bits without window or view (4: unavailable). Default 1.
    int32_t (*checkCommand)(OBJ_Object* window, OBJ_Object* view, int32_t command,
                            int32_t query);
    // Forces a command state for engine API clients. Default -1.
    int32_t (*overrideCommand)(int32_t command, int32_t what, int32_t on);
    // The default colour map, its copy and its release. Default: the colour maps.
    void* (*defaultPalette)();
    void* (*copyPalette)(void* palette);
    void (*freePalette)(void* palette);
    // Frees a thumbnail bitmap. Default: the bitmaps.
    void (*freeBitmap)(void* bitmap);
    // Destroys a colour-management transform. Default: the mark library.
    void (*destroyColourTransform)(void* transform);
    // Makes a layer's vector data (type 460) and attaches it as property 115. Default: an
    // empty counted object of that type.
    OBJ_Object* (*createEditData)(OBJ_Object* layer);
    // CAD layer object properties. Default 0 / -1.
    VXLPARAM (*cadLayerGet)(OBJ_Object* object, int32_t id);
    VXSTATUS (*cadLayerSet)(OBJ_Object* object, int32_t id, VXLPARAM value);
    // Window object properties by type (384, 385, 386, 390). Default: the printing
    // plug-in for print windows, else 0; sets -1.
    VXLPARAM (*windowGet)(OBJ_Object* window, int32_t id);
    VXSTATUS (*windowSet)(OBJ_Object* window, int32_t id, VXLPARAM value);
    // Light documents (DOCLT_Func). Default 0 / -1.
    VXLPARAM (*lightFunc)(OBJ_Object* object, int32_t selector, VXLPARAM id, VXLPARAM value);
    // Loads a subtree's demand-loaded parts. Default 0.
    VXSTATUS (*loadAllData)(OBJ_Object* object);
    // Loads a layer's content through its dynamic resource (operation 3). Default NULL.
    OBJ_Object* (*dynaLoad)(OBJ_Object* layer, OBJ_Object* link);
    // Raster headers: a new one, and a copy with a compression sub-format. Default
    // NULL / -1.
    OBJ_Object* (*allocateHeader)();
    VXSTATUS (*copyHeader)(OBJ_Object* source, OBJ_Object* target, int32_t subFormat);
    // The number of layers of an open raster file. Default 1.
    int32_t (*queryLayers)(OBJ_Object* handle, char* letters, int32_t size, int32_t format);
    // The CAD layer list of a layer (property 101). Default NULL.
    OBJ_Object* (*cadLayers)(OBJ_Object* layer);
    // Calls back for every element of a layer's edit data. Default: none.
    void (*enumerateElements)(OBJ_Object* layer, void (*proc)(void* element, void* user),
                              void* user);
    // Whether an element of the layer matches the bookmark criteria. Default 0.
    int32_t (*hasBookmark)(OBJ_Object* layer, VXLPARAM value);
    // Reads a symbol file (engine-wide property 117). Default: the vector file hub.
    VXSTATUS (*readSymbol)(const void* spec);
    // Posts an update to the reference window. Default: nothing.
    void (*updateReferenceWindow)(OBJ_Object* document);
};

// Copies the table; NULL members select the defaults.
void DocSetSeams(const Seams& seams);
const Seams& DocSeams();

} // namespace vxdoc
