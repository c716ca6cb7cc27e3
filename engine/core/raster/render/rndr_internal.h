// The page render core shared by the window, metafile, merge and print displays: the render
// parameter record of one render, layer counting, the render bitmap, the raster operations
// that make bilevel layers transparent, and the layer drawing.
#pragma once

#include "vx/rndr.h"

#include "vx/mpl.h"
#include "vx/sel_clor.h"

struct RenderParams;

// A hook of the record, called with the drawing GUI record, the record and the layer.
typedef int32_t (*RNDR_Hook)(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer);

// Raster operations as the platform numbers them.
enum : uint32_t {
    RNDR_SRCCOPY = 0x00CC0020,
    RNDR_SRCPAINT = 0x00EE0086,
    RNDR_SRCAND = 0x008800C6,
    RNDR_SRCINVERT = 0x00660046,
    RNDR_EQUALS = 0x00990066,   // destination equals source
    RNDR_BLACKNESS = 0x00000042,
    RNDR_WHITENESS = 0x00FF0062,
    RNDR_PATINVERT = 0x005A0049,
};

// Layer kinds (layer property 106).
enum { RNDR_KIND_RASTER = 1, RNDR_KIND_3D_DRAWN = 11, RNDR_KIND_PDF = 12 };

struct RenderParams {
    int32_t rasterCount;       // visible raster layers with at least one bit of colour
    int32_t otherCount;        // edit, 3D and PDF-page layers, and a drawable watermark
    int32_t depth;             // 1, 8 or 24
    int32_t lightInk;          // one-bit target
    int32_t ropMode;           // 0 normal, 1 intersection, 2 union, 3 difference
    uint32_t firstColour;      // device colour of the first counted raster layer
    int32_t width, height;     // render bitmap
    int32_t fullWidth, fullHeight;
    int32_t drawn;             // a layer has been drawn: the transparent operation applies
    uint32_t opaqueRop;
    uint32_t transparentRop;
    int32_t watermarkIntoRaster;
    int32_t outputDepth;       // 1 monochrome target, else 8
    void* band;                // print band or merge record
    OBJ_Object* window;
    OBJ_Object* page;
    SEL_DSP* display;          // private copy of the page's display record (owned)
    OBJ_Object* editLayer;     // the page's current edit layer
    SEL_BMAP* bitmap;          // render bitmap (owned unless a merge lends its target's pixels)
    VXHANDLE targetBitmap;     // device bitmap of a merge
    COM_GUI backGui, scratchGui;  // compare modes
    OBJ_Object* watermark;
    VXHANDLE palette;
    VXHANDLE savedCursor;
    int32_t paletteSelected;
    RNDR_Hook rasterFilter, editFilter, editVeto, rasterBlit, beforeEdit, afterEdit;
    // Beside the record's own fields: the window type and the raster blit's colour rule.
    int32_t windowType;
    int32_t borrowedBitmap;
    VXHANDLE oldPalette[2];
    VXHANDLE scratchBitmap, scratchOld;
    int32_t ownResolution;     // a print renders its rasters at their own resolution
    int32_t ownCover[4];       // device pixels the layer's bitmap covers exactly, left, top,
    int32_t ownCoverValid;     // right, bottom: set while such a layer is blitted
};

namespace vx::render {

// Window data of a window object, or NULL.
RNDR_Window* WindowOf(OBJ_Object* window);
// The page's display record in a view (borrowed), or NULL.
SEL_DSP* PageDisplayOf(OBJ_Object* view, OBJ_Object* page);
// VDS_Func with its two numbers, on window views and page utility objects alike; 0 or -1.
int32_t VdsOn(OBJ_Object* view, int32_t selector, OBJ_Object* page, int32_t a, int32_t b);
MPL_Rect UpdateRect(const SEL_DSP* d);
void SetUpdateRect(SEL_DSP* d, const MPL_Rect& r);
// The page's extents (work coordinates); false when it has none.
bool PageExtents(OBJ_Object* page, MPL_Rect* out);
bool LayerExtents(OBJ_Object* layer, MPL_Rect* out);
// A layer's extents on the display through its map, ordered.
bool LayerOnDisplay(RenderParams* rp, OBJ_Object* layer, MPL_Rect* out);
// The display pixels a rectangle of work units (page units with `page`) covers, its last
// unit included: from the near edge of the first to the far edge of the last (on a turned or
// mirrored axis the far edge lies on the other side).
MPL_Rect PixelsOnDisplay(const MPL_Rect& work, const MPL_Map* map, bool page = false);
int32_t LayerKind(OBJ_Object* layer);
MPL_Map* LayerMap(OBJ_Object* view, OBJ_Object* layer);
// A raster layer at its own resolution: a copy of its map at that resolution, with the
// page's rotation and mirror, and the record's update rectangle carried onto it.
bool OwnResolutionMap(const RenderParams* rp, OBJ_Object* layer, MPL_Map* map, MPL_Rect* rect);
// The render bitmap's size of the last print that rendered its rasters at their own
// resolution, for tests.
void LastOwnResolution(int32_t* width, int32_t* height);
SEL_CLOR* LayerColours(OBJ_Object* view, OBJ_Object* layer);
int32_t DspWord(const SEL_DSP* d, int32_t index);
void SetDspWord(SEL_DSP* d, int32_t index, int32_t value);
void SetDspPointer(SEL_DSP* d, int32_t index, const void* p);
bool IsType(OBJ_Object* o, int32_t type);

// The core (rndrparm.cpp, irender.cpp).
bool LayerVisible(RenderParams* rp, OBJ_Object* layer);
int32_t DrawRasterLayer(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer);
void PageBackground(COM_GUI* gui, RenderParams* rp);
void PenMaskAndAttribute(RenderParams* rp, bool merge);
// The floating-point status read and cleared after drawing.
void CheckFloatingPoint();

// Target helpers (rndrutil.cpp).
void ColourSetup(COM_GUI* gui, COM_GUI* second, RenderParams* rp);
void ColourRestore(COM_GUI* gui, COM_GUI* second, RenderParams* rp);
int32_t WindowBlit(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer);
int32_t MetafileBlit(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer);
// The GUI record drawing goes to: the caller's with the window's back buffer, unless
// off-screen drawing is off or the page is shown in 3D.
COM_GUI BackBuffer(const COM_GUI* gui, RenderParams* rp);
void Flush(const COM_GUI* back, const COM_GUI* gui, RenderParams* rp);
// Print-like display: the pen mask file of the Print settings made the default table 1 for
// one render; Unload puts the previous one back.
struct PrintMask {
    OBJ_Object** tables = nullptr;
    int32_t count = 0;
    OBJ_Object* previous = nullptr;
    bool loaded = false;
};
void LoadPrintMask(PrintMask* m);
void UnloadPrintMask(PrintMask* m);
void SetMinimumWidths(SEL_DSP* d, bool windowDisplay);
// An edit-layer filter that passes every edit layer but the current one (document windows).
int32_t DocwinEditFilter(COM_GUI* gui, RenderParams* rp, OBJ_Object* layer);
// Whether the System settings' "Opt Mode" has the bit.
bool OptMode(int32_t bit);

// Tests: band lines of the next merges chosen by hand (0: by the rules), and the strips
// and band lines the last merge chose.
void SetMergeBandLinesForTest(int32_t lines);
void LastMergeLayout(int32_t* strips, int32_t* stripWidth, int32_t* bandLines);

} // namespace vx::render

// The core's operations.
RenderParams* rndr_CreateParams(OBJ_Object* window, OBJ_Object* page, int32_t waitCursor);
void rndr_CountLayers(RenderParams* rp);
int32_t rndr_AllocRenderBitmap(RenderParams* rp);
void RNDR_SelectRasterOp(RenderParams* rp);
int32_t rndr_DrawLayers(COM_GUI* gui, RenderParams* rp);
void rndr_FreeParams(RenderParams* rp);
bool rndr_LayerVisible(RenderParams* rp, OBJ_Object* layer);
// The watermark layer's page extents remembered at its last build, for tests.
void rndr_ResetWatermarkExtents();
