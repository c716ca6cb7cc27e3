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
    struct CSL_SaveOptions* save;   // set: each page written straight to its target storage
} CSL_RasterizeRecord;

// The option record a rasterize-and-save export attaches to its rasterize record (the
// record's options word): the page is written straight to its target storage in this
// format instead of becoming a new raster layer. 96 bytes.
typedef struct CSL_SaveOptions {
    double scale;               // of the output resolution; 0 none
    int32_t width, height;      // output pixels; 0 the page's own size
    int32_t rotation;           // degrees, the export's turn negated
    int32_t format;             // raster header format id
    int32_t bitsPerPixel;       // 1, 8 or 24
    int32_t flags[2];
    int32_t deltaRed, deltaBlue, deltaGreen, brightness;   // -255 to 255
    int32_t sharpen;            // -10 to 10
    MPL_Rect rect;              // page units, clipped to the page; all 0 the whole page
    int32_t spare[6];
} CSL_SaveOptions;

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
// The window's page rasterized and written to the page's target storage (property 136)
// in one of the export formats; rect may be NULL. 0 or -1.
VX_EXPORT int32_t CSU_HalvicSave(OBJ_Object* window, int32_t format, int32_t bitsPerPixel, int32_t width,
                                 int32_t height, double scale, int32_t rotation, int32_t flag1, int32_t flag2,
                                 int32_t deltaRed, int32_t deltaBlue, int32_t deltaGreen, int32_t brightness,
                                 int32_t sharpen, const MPL_Rect* rect);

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
