// The three view descriptor records and the registry calls the display-state modules
// share (doc_view_descriptors.cpp holds the registry).
#pragma once

#include "doc_internal.h"

#include "vx/en3d.h"
#include "vx/isl_display3d.h"
#include "vx/mpl.h"
#include "vx/sel_clor.h"
#include "vx/sel_os.h"

namespace vx::doc {

constexpr size_t kView3DBytes = sizeof(E3D_View3D);

// A page's default display state (type 258).
struct PageDefault {
    int32_t invert, negative, rotation, mirror;
    double scale;
    int32_t scaleMode, sample;
    uint32_t rastColour;
    MPL_Rect pageRect;
    MPL_Xform* xform;
    MPL_Rect displayRect;
    int32_t scaleToGrey, rowsAndColumns, centreMode, mode3D;
    // Made when first asked for or kept: most pages are never shown in 3D, and a document
    // of many pages would otherwise clear this much for each. NULL reads as all zero.
    uint8_t* view3D;
};

// A layer in a view, or its default (type 259).
struct LayerDesc {
    int32_t visible;
    uint32_t colour;
    void* palette; // only in a view: the default state uses the layer's own colour map
    OBJ_Object* layer;
    int32_t filter;
    int32_t rowsAndColumns;
    MPL_Xform* xform;
    MPL_Map* map;
    SEL_DSP* dsp;
    uint8_t* view3D; // its page's 3D view record, copied with the maps while shown in 3D
};

// A page in a window (type 257): the display-parameter block first, so that view
// property 35 of a page is the descriptor itself.
struct PageView {
    SEL_DSP dsp;
    // Display switches kept beside the block and copied with it.
    int32_t showErase, showPaste, showAnnotations, showHotspots;
    int32_t hairlines, wireframes, monochrome;
    int32_t smoothText, smoothLines, smoothImages;
    int32_t grid[6]; // grid size unit, snap to grid, snap orthogonal, grid display, colour, spare
    double gridSize;
    int32_t mode3D;
    alignas(8) uint8_t view3D[kView3DBytes];  // the 3D renderer's record starts with doubles at offset 8
    int32_t settings3D[4];
    float step3D;
    double angles3D[3];
    int32_t words3D[8];
    int32_t centreX, centreY;
    int32_t zoomToDetail;
    int32_t exactMaps; // the last maps had exact factors over 4096
    ISL_Display3D display3D;
    // The words after the block (copied between views).
    int32_t firstDisplay, viewChanged, horzBar, vertBar, refWindow, watermark;
    float zoomStep, fixedScale, scrollStep;
    OBJ_Object* activeEdit;
    OBJ_Object* activeRaster;
    MPL_Rect fitRect;
    MPL_Point anchor, cursorAnchor;
    int32_t anchorSet;
    // Owned.
    MPL_Xform* xform;
    SEL_CLOR* palette;
    OBJ_Object* page;
};

PageDefault* pageDefault(OBJ_Object* descriptor);
// The page default's 3D view record (kView3DBytes), made zero-filled when it has none;
// NULL when memory runs out.
uint8_t* pageDefaultView3D(PageDefault* p);
// Copies a page's 3D view record into a layer's descriptor; false when out of memory.
bool copyLayerView3D(LayerDesc* layer, const uint8_t* record);
LayerDesc* layerDesc(OBJ_Object* descriptor);
PageView* pageView(OBJ_Object* descriptor);

// The descriptor registered for exactly (view, object), or NULL.
OBJ_Object* exactDescriptor(OBJ_Object* view, OBJ_Object* object);
// Registers a new descriptor (the registry takes over its creation reference).
bool registerDescriptor(OBJ_Object* view, OBJ_Object* object, OBJ_Object* descriptor);
// Unregisters and releases a descriptor.
void dropDescriptor(OBJ_Object* descriptor);
// The registry's triples in creation order: count and the i-th view, object, descriptor.
int32_t tripleCount();
void tripleAt(int32_t i, OBJ_Object** view, OBJ_Object** object, OBJ_Object** descriptor);

// Page descriptors in windows (doc_window_views.cpp).
OBJ_Object* makePageView(OBJ_Object* view, OBJ_Object* page);
VXLPARAM getPageView(OBJ_Object* descriptor, PageView* p, int32_t id);
void setPageView(OBJ_Object* descriptor, PageView* p, int32_t id, VXLPARAM value);
void freePageView(PageView* p);
// Colour modes 1 and 2 become 4097 and 4098 while the page is inverted, and back.
void adjustColourMode(PageView* p);

// The palettes of every descriptor of the object (and of a layer's page) are rebuilt on
// their next read.
void markPalettesStale(OBJ_Object* object);

// A layer's map and transform in a view (NULL when it has no descriptor there).
MPL_Map* layerMap(OBJ_Object* view, OBJ_Object* layer);

// Whether a view is a window object (class 6).
inline bool isWindow(OBJ_Object* v) { return v && v != reinterpret_cast<OBJ_Object*>(intptr_t(-1)) && classOf(v) == OBJ_CLASS_WINDOW; }

} // namespace vx::doc
