// The print state the print plug-in fills from the Print settings (PRN_GetPrintInfo) and
// makes banners from (PRN_CreateBannerLayer). A caller that only wants banners allocates it
// zeroed, has it filled, names its window and switches the banner on. It is also the private
// data of a print state object (type 386) that the page printer reads: one record, so the
// plug-in's writes are what printing reads (its offsets are pinned below).
//
// Ownership: the banner texts are the plug-in's allocations, freed by PRN_DeleteBannerInfo;
// the banner layer is the caller's to release.
#pragma once

#include "vx/com.h"
#include "vx/obj.h"
#include "vx/sel_os.h"
#include "vx/types.h"

// A banner text and the place it prints: 0 to 2 header left, centre, right; 3 to 5 footer.
typedef struct PRN_BannerText {
    char* text;
    int32_t position;
} PRN_BannerText;

typedef struct PrintState {
    OBJ_Object* self;            // the state's own object (interactive print only)
    OBJ_Object* window;          // the document window printed, or whose banner is made
    COM_GUI windowGui;
    OBJ_Object* page;
    int32_t mode;                // 0 print, 2 print preview
    int32_t scaleType;           // 1 fit, 2 actual size, 4 half, 8 fit no larger, 16 own, 32 width, 64 height
    int32_t orientationMode;     // 1 portrait, 2 landscape, 4 and 8 by page shape, else as configured
    int32_t deviceKind;          // 1 local, 2 remote program, 3 network service
    int32_t outputKind;          // 1 a printer device context, 0 fax
    int16_t copies;
    int32_t tile;
    int32_t largeFormatTiling;
    char caption[256];
    int32_t landscapeRequested;
    int32_t printerLandscape;
    int32_t centre;
    int32_t banner;              // banner and stamp printed; the plug-in makes banners only while set
    int32_t failed;
    int32_t merge;
    int32_t colourMode;
    int32_t ditherValue;
    int32_t thresholdValue;
    char documentName[84];
    double scaleCorrection;
    double aspectCorrection;
    int32_t colourManagement;
    char colourProfile[256];
    char deviceName[256];
    char driverName[256];
    char portName[256];
    COM_GUI printerGui;
    int32_t extraRotation;
    OBJ_Object* bannerLayer;     // the banner and stamp drawn over the printed page
    char bannerFont[88];
    struct {
        int32_t unit;
        int32_t reserved;
        double value;
    } bannerFontHeight;
    PRN_BannerText bannerTexts[6];
    // The banner's margins, device pixels.
    int32_t marginTop, marginBottom, marginLeft, marginRight;
    int32_t sheetPosition;                    // of the page printed one-up, from 1
    int32_t sheetPositionMulti;               // two- or four-up, from 1
    int32_t (*startPage)(OBJ_Object* state);  // 0: the page started
    void (*endPage)(OBJ_Object* state);
    int32_t (*print)(OBJ_Object* state);
    int32_t (*printSheet)(OBJ_Object* state);
    int32_t (*standardPrint)(OBJ_Object* state);
    SEL_DSP* display;                         // the page's display record in the state's view
    int32_t pagePosition;                     // the printed page's position in its document, from 1
    int32_t documentPages;                    // the printing library's page count (0: none)
} PrintState;

#ifdef __cplusplus
#include <cstddef>
static_assert(sizeof(void*) != 8 || (offsetof(PrintState, window) == 8 && offsetof(PrintState, outputKind) == 128 &&
                                      offsetof(PrintState, banner) == 412 && offsetof(PrintState, bannerLayer) == 1656 &&
                                      offsetof(PrintState, marginTop) == 1864 && offsetof(PrintState, startPage) == 1888 &&
                                      offsetof(PrintState, display) == 1928 && sizeof(PrintState) == 1944),
              "the print state travels between libraries: its layout stays");
#endif
