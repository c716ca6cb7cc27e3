// Rasterizing what a window shows into new raster pages (also the road of the watermark and
// banner burn-in), the batch operation texts of job tickets, and the entries that open the
// engine's dialogs on a client's record.
//
// Ownership: CSL_RasterizeSetup hands out a record the caller frees with RMM_Free; an out
// document or page is the caller's reference.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"
#include "vx/mpl.h"

// The output options of a rasterize: made by CSL_RasterizeSetup, edited by the rasterize
// dialog, read by CSL_Merge and by the page utility that renders each page.
typedef struct CSL_RasterizeRecord {
    int32_t scope;              // 2 every page of the range, 4 the window's visible area
    int32_t content;            // 32; ORed with the scope into the page utility
    int32_t colourMode;         // 0 automatic, 1/2 bilevel, 3 grey, 4 8-bit, 5 24-bit, 6/7 keep, 8 source words
    int32_t conversionLevel;
    int32_t conversionMode;
    int32_t explicitResolution; // 1: xres and yres below; 0: the layer map's
    int32_t spare1;
    double xres, yres;
    struct {
        int32_t unit;           // 1 inches, 2 centimetres, 3 millimetres, 4 points
        int32_t spare;
        double width, height;
    } target;
    int32_t sizeMode;           // 255 the page's own size, else the target
    int32_t noRaster;           // setup found no raster layer
    int32_t orientation;        // 2/4 a quarter turn, 5 turn when wider, 6 turn when taller
    int32_t spare2;
    double reserved[4];
    int32_t pageRangeMask;
    int32_t layersMask;
    int32_t resolutionSource;   // 255 until setup found one, then 1
    double foundXres, foundYres;
    int32_t spare3;
    double pageWidth, pageHeight;       // inches
    int32_t visibleFlag;
    double visibleWidth, visibleHeight; // inches
    MPL_Map* map;               // the page's first layer's map in the window (borrowed)
    int32_t storeAsDefaults;
    int32_t sourcePaletteKind, sourceBits;
    VXLPARAM options;
    int32_t spare4;
} CSL_RasterizeRecord;

VX_BEGIN_DECLS

VX_EXPORT int32_t CSL_RasterizeSetup(OBJ_Object* window, OBJ_Object* page, CSL_RasterizeRecord** out,
                                     VXLPARAM options);
// 0 done (also when there is nothing to do), -1 failed, -2 cancelled.
VX_EXPORT int32_t CSL_Rasterize(OBJ_Object* window, OBJ_Object* page, CSL_RasterizeRecord* record,
                                OBJ_Object** out);
VX_EXPORT int32_t CSL_Merge(OBJ_Object* window, OBJ_Object* page, CSL_RasterizeRecord* record, OBJ_Object** out,
                            int32_t banner, int32_t keepBilevel);
VX_EXPORT OBJ_Object* csl_GetMergeLayer(OBJ_Object* window, OBJ_Object* page);

// The watermark, banner and rasterize commands (window and page may be NULL: the active ones).
VX_EXPORT int32_t CSU_UtilWatermark(OBJ_Object* window, OBJ_Object* page, int32_t scope, VXHANDLE parent,
                                    OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilBanner(OBJ_Object* window, OBJ_Object* page, int32_t scope, VXHANDLE parent,
                                 OBJ_Object** out);
VX_EXPORT int32_t CSU_UtilRasterize(OBJ_Object* window, OBJ_Object* page, VXHANDLE parent, OBJ_Object** out);

// A job ticket's operation text run on the page a window shows. The step number is the
// count of operations begun (after a failure, the failing one's).
VX_EXPORT int32_t BTCH_ProcessOperations(OBJ_Object* window, OBJ_Object* page, const char* text,
                                         OBJ_Object** resultWindow, OBJ_Object** thumbnailWindow, int16_t* step);

// The engine's dialogs on a client's record: -1 when the command is withheld or an
// argument is missing, else the dialog library's answer (0 without the library).
VX_EXPORT int32_t CSU_ExternalBannerDialog(void* gui, void* record);
VX_EXPORT int32_t CSU_ExternalResizeDialog(void* gui, void* record);
VX_EXPORT int32_t CSU_ExternalWatermarkDialog(void* gui, void* record);
VX_EXPORT int32_t CSU_ExternalThumbnailDialog(void* gui, void* record);
VX_EXPORT int32_t CSU_ExternalOpenDialog(void* files, void* record);
VX_EXPORT int32_t CSU_ExternalSaveDialog(void* record);

VX_END_DECLS
