// Engine layer: the property calls every module uses on engine objects, command tests,
// and user attribute lists.
//
// Ownership: property values are borrowed unless the property's table says otherwise;
// ISL_CreateUserAttributeList and ISL_CopyUserAttributeList return new lists the caller
// destroys; ISL_GetUserAttribute points into the list's own copy of the value.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"
#include "vx/doc.h"
#include "vx/sel_os.h"
#include "vx/com.h"

// A view argument meaning every view of the object.
#define ISL_ALL_VIEWS ((OBJ_Object*)(intptr_t)-1)
// Given to a boolean view property, negates it.
#define ISL_TOGGLE 0x0F0F

// Engine-wide properties (a NULL object).
enum {
    ISL_PROP_HIGHLIGHT_BOX_COLOUR = 10,
    ISL_PROP_HOTSPOT_PROMPT = 11,
    ISL_PROP_READ_ONLY_MODS_DISABLED = 12,
    ISL_PROP_ASCII_TEMPLATE = 22,
    ISL_PROP_SYMBOL_FOLDER = 23,
    ISL_PROP_DOCUMENT_FOLDER = 24,
    ISL_PROP_MIN_LINE_WIDTH = 33,   // set only: a measure
    ISL_PROP_MIN_TEXT_WIDTH = 34,   // set only: a measure
};

// Window object properties read across modules (document properties and view properties:
// vx/doc.h). A page utility object (type 388) answers 102, 109 and 111 as a document
// window does, and 30.
enum {
    ISL_WINPROP_UTIL_LAYER = 30,         // page utility: the layer its caller stored
    ISL_WINPROP_GUI = 102,               // the window's GUI record
    ISL_WINPROP_PAGE = 107,              // the page a document window shows
    ISL_WINPROP_REDRAW_PENDING = 108,
    ISL_WINPROP_WINDOW = 109,            // the window handle
    ISL_WINPROP_TEXT_SEARCH = 110,
    ISL_WINPROP_DC = 111,                // the GUI record's device context
    ISL_WINPROP_BUILD_AREA = 116,        // the edit tools' build area
    ISL_WINPROP_REFERENCE_WINDOW = 118,  // the reference window's handle
    ISL_WINPROP_MODE_BITS = 120,
    ISL_WINPROP_REFERENCE = 123,         // the reference window object
    ISL_WINPROP_DISPLAY_RECT = 124,
    ISL_WINPROP_ZOOM_BAND = 126,         // 1 while a zoom band is drawn
    ISL_WINPROP_IGNORE_REFRESH = 127,
    ISL_WINPROP_CLIENT_WORD = 128,
    ISL_WINPROP_HIGHLIGHT_ON_DRAG = 147,  // hotspots are highlighted while dragging
    ISL_WINPROP_OWNER = 148,
    ISL_WINPROP_REFERENCE_SHOWN = 150,   // 0 none, 1 embedded, 2 floating
    ISL_WINPROP_DETAIL = 151,            // the detail window object
    ISL_WINPROP_MEMORY_DC = 153,
};

// The private data of a page utility object (type 388): what one page utility, merge or
// thumbnail is asked to do and what it made, and the view without a window it renders
// through. The fields up to `outputKind` are in the order callers fill them.
typedef struct ISL_UtilInfo {
    OBJ_Object* resultPage;    // the next revision made from the result
    OBJ_Object* resultLayer;   // the new raster layer; released with the object while `release`
    int32_t error;             // what the raster operation reported (0 none)
    OBJ_Object* pageView;      // the page's view descriptor in the document window
    OBJ_Object* window;        // the document window
    OBJ_Object* page;
    OBJ_Object* banner;        // the banner a merge draws over its header and footer lines (the caller's)
    int32_t rotationVeto;      // not 0: a result header never keeps its rotation
    COM_GUI gui;
    int32_t resultRotation;    // quarter turns of the result, -1 none
    int32_t invert, negative, scaleToGrey, renderUnused, rotation, mirror;
    int32_t xres, yres;
    double xscale, yscale;     // ignored when not above 1e-5
    float angle;               // deskew angle in degrees
    int32_t blkSpeckleSize, whtSpeckleSize, blkBoundBox, whtBoundBox, despeckleMode;
    int32_t rasterizeMode;     // 64 deskew or despeckle, 32 crop, 36 no view set-up
    int32_t crop[4];           // x1, x2, y1, y2 in page coordinates
    int32_t release;
    int32_t colours;           // colours of the result, 0: the source decides
    int32_t operation;         // 1 merge, 2 raster utilities, 3 deskew, 4 despeckle, 5 crop
    int32_t render1, render2;
    int32_t outWidth, outHeight;
    int32_t render3;           // 128 at allocation
    int32_t outputKind;        // 6 and 7 choose the rendering modes 0x4005 and 0x4009
    int32_t mode;              // layer-compare mode of a merge (0 normal)
    SEL_DSP display;           // the page's display parameter record in this view
} ISL_UtilInfo;

// The save information record of a merged save.
typedef struct ISL_SaveInfo {
    OBJ_Object* mergedLayer;   // the layer a merged save made; set means the page needs it
    int32_t reserved;
    OBJ_Object* page;
    int32_t xres, yres;
    int32_t release;           // 1: the merged layer is released with the record
} ISL_SaveInfo;

// A scan request as the engine API hands it on.
typedef struct ISL_ScanRequest {
    int32_t version;           // 1
    int32_t ready;             // 1
    char driver[260];
    int32_t bitsPerPixel;
    int32_t grey;
    int32_t option1, option2;
    int32_t hasArea;
    int32_t area[4];
    int32_t settings[8];
} ISL_ScanRequest;

VX_BEGIN_DECLS

// Properties. A NULL object reaches the engine-wide properties; unknown ids read 0 and
// set -1. Setting an object-valued property hands the caller's reference over and
// releases the value held before.
VX_EXPORT VXLPARAM ISL_GetProperty(OBJ_Object* object, int32_t id);
// A raster file saved in another format (16-bit id), turned by 0, 90, 180 or 270 degrees
// and mirrored (4), as one layer of the given name: 1 written, 0 not read, not a raster
// or not written, -1 a file of no known format.
VX_EXPORT int32_t ISL_TranslateDoc(const char* source, const char* target, int32_t format, int32_t rotation,
                                   int32_t mirror, int32_t value, const char* layerName);
// Draws the text search's current match (0: the window's own search) again in exclusive-or,
// the blink of a match, when the window shows the match's page.
VX_EXPORT void ISL_DrawTextHighlight(OBJ_Object* docwin, struct COM_GUI* gui, VXLPARAM search);
VX_EXPORT VXSTATUS ISL_SetProperty(OBJ_Object* object, int32_t id, VXLPARAM value);
VX_EXPORT VXLPARAM ISL_GetViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id);
VX_EXPORT VXSTATUS ISL_SetViewProperty(OBJ_Object* view, OBJ_Object* object, int32_t id,
                                       VXLPARAM value);
VX_EXPORT int32_t ISL_GetPropertyX(int32_t reserved, int32_t id, int32_t command);
VX_EXPORT int32_t ISL_SetPropertyX(int32_t reserved, int32_t id, VXLPARAM command,
                                   VXLPARAM value);

// Command tests: the enabling bits (1 enabled, 2 checked, 4 hidden).
VX_EXPORT int32_t ISL_TestCommand(OBJ_Object* window, int32_t command, int32_t mode);
VX_EXPORT int32_t ISL_APIOverrideCommandEnabling(int32_t command, int32_t kind, int32_t bits);

// User attribute lists (type 452). The owner is a document object (its property 131), a
// list object, or NULL for the engine-wide list.
VX_EXPORT OBJ_Object* ISL_CreateUserAttributeList(void);
VX_EXPORT VXSTATUS ISL_DestroyUserAttributeList(OBJ_Object* list);
VX_EXPORT OBJ_Object* ISL_CopyUserAttributeList(OBJ_Object* list);
VX_EXPORT VXSTATUS ISL_SetUserAttribute(OBJ_Object* owner, const char* name, int32_t size,
                                        const void* value);
VX_EXPORT void* ISL_GetUserAttribute(OBJ_Object* owner, const char* name, int32_t* size);
VX_EXPORT int32_t ISL_GetUserAttributeSize(OBJ_Object* owner, const char* name);
VX_EXPORT VXSTATUS ISL_DeleteUserAttribute(OBJ_Object* owner, const char* name);

VX_END_DECLS

/* ---- Engine start-up and shut-down --------------------------------------------------- */

VX_BEGIN_DECLS

// Counted: only the first start-up brings the engine up and only the matching last
// shut-down releases it. The argument is not used (the controls pass 3).
VX_EXPORT VXSTATUS ISL_InitializeSystem(int32_t reserved);
VX_EXPORT VXSTATUS ISL_ShutdownSystem(void);

VX_END_DECLS

/* ---- end of engine start-up and shut-down ------------------------------------------- */

/* ---- Page utilities, revisions, merged saves, previews and thumbnails ------------------ */

struct MPL_Rect;
struct SEL_BMAP;

VX_BEGIN_DECLS

VX_EXPORT OBJ_Object* ISL_UtilInfoAlloc(void);
VX_EXPORT VXSTATUS ISL_UtilInfoFree(OBJ_Object* info);
VX_EXPORT VXSTATUS ISL_PageDeskew(OBJ_Object* info);
VX_EXPORT VXSTATUS ISL_PageDeskewMaxAngle(OBJ_Object* window, OBJ_Object* page, double* angle);
VX_EXPORT VXSTATUS ISL_PageDeskewGuess(double* angle, double largest, OBJ_Object* layer, double aspect);
VX_EXPORT VXSTATUS ISL_PageDespeckle(OBJ_Object* info);
VX_EXPORT VXSTATUS ISL_PageCrop(OBJ_Object* info);
VX_EXPORT VXSTATUS ISL_PageAutoCropRange(int32_t* rect, OBJ_Object* layer);
VX_EXPORT VXSTATUS ISL_PageStandardCropSize(int32_t* rect, double xres, double yres);
VX_EXPORT VXSTATUS ISL_PageRaster(OBJ_Object* info);

VX_EXPORT VXSTATUS ISL_DisplayNewRaster(OBJ_Object* info);
VX_EXPORT VXSTATUS ISL_DisplayNewRasterInNewWindow(OBJ_Object* info);
VX_EXPORT VXSTATUS ISL_DisplayNewRasterInOldWindow(OBJ_Object* info);
VX_EXPORT VXSTATUS ISL_DocCreateNextRev(ISL_UtilInfo* info);
VX_EXPORT VXSTATUS ISL_PageOverwrite(OBJ_Object* page, ISL_UtilInfo* info);
VX_EXPORT VXSTATUS ISL_PageSaveOverwrite(ISL_SaveInfo* record);
VX_EXPORT VXSTATUS ISL_AutocreateEditLayer(OBJ_Object* page);
VX_EXPORT VXSTATUS ISL_PageUtilUndo(OBJ_Object* page);
VX_EXPORT VXSTATUS ISL_PageCopyData(OBJ_Object* page);
VX_EXPORT const char* ISL_GetPageTitle(OBJ_Object* object, char* buffer);
VX_EXPORT VXSTATUS ISL_RegionToFile(OBJ_Object* window, OBJ_Object* page, const int32_t* rect, int32_t format,
                                    OBJ_Object* storage);
VX_EXPORT int32_t ISL_GetPageNumber(OBJ_Object* page);
VX_EXPORT int32_t ISL_Is3D(OBJ_Object* page);
VX_EXPORT int32_t* ISL_CheckWinCoords(int32_t* rect, int32_t* constraints);
VX_EXPORT VXSTATUS ISL_ObjectRotate(OBJ_Object* view, OBJ_Object* object, int32_t direction);
// Closes every document window showing the document: 0, or -1 when one refused.
VX_EXPORT int32_t ISL_FileClose(OBJ_Object* document);
// Measuring in the GUI record's document window: mode 0 off, 1 on, 2 the other state.
VX_EXPORT int32_t ISL_SetMeasureMode(struct COM_GUI* gui, int32_t mode);
// The document window registered for the GUI record's window, or NULL.
VX_EXPORT OBJ_Object* ISL_GetDocwinFromGui(const struct COM_GUI* gui);
VX_EXPORT int32_t ISL_DocCheckForObjects(OBJ_Object* object);
VX_EXPORT VXSTATUS ISL_PageCheckForObjects(int32_t* flag, OBJ_Object* page);

VX_EXPORT ISL_SaveInfo* ISL_SaveInfoAlloc(void);
VX_EXPORT void ISL_SaveInfoFree(ISL_SaveInfo* record);
VX_EXPORT VXSTATUS ISL_PageMergeSave(ISL_SaveInfo* record);
VX_EXPORT VXSTATUS ISL_PrepareRegionForOCR(OBJ_Object* window, OBJ_Object* page, const int32_t* rect,
                                           int32_t format, const char* file);
VX_EXPORT VXSTATUS ISL_PageBookmarkSearch(OBJ_Object* document, VXLPARAM bookmark, OBJ_Object** page);
VX_EXPORT int32_t ISL_ScanStart(ISL_ScanRequest* request);
VX_EXPORT int32_t ISL_ScanModify(ISL_ScanRequest* request, int32_t value);
VX_EXPORT int32_t ISL_SetDocumentPerm(OBJ_Object* object, int32_t kind, int32_t value);

VX_EXPORT VXSTATUS ISL_CreatePreviewFile(OBJ_Object* info, int32_t flags, int32_t format, const char* file);
VX_EXPORT struct SEL_BMAP* ISL_GetPageThumbnail(OBJ_Object* view, OBJ_Object* page, int32_t width,
                                                int32_t height, int32_t loadMode);
VX_EXPORT int32_t ISL_GetRasterPixelCount(OBJ_Object* layer, int32_t* black, int32_t* white);

VX_END_DECLS

/* ---- end of page utilities ------------------------------------------------------------ */
