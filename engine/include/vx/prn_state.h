// The print state the print plug-in fills from the Print settings (PRN_GetPrintInfo) and
// makes banners from (PRN_CreateBannerLayer). A caller that only wants banners allocates it
// zeroed, has it filled, names its window and switches the banner on.
//
// Ownership: the banner texts are the plug-in's allocations, freed by PRN_DeleteBannerInfo;
// the banner layer is the caller's to release.
#pragma once

#include "vx/com.h"
#include "vx/obj.h"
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
    int16_t copies;
    int32_t tile;
    int32_t largeFormatTiling;
    char caption[256];
    int32_t landscapeRequested;
    int32_t printerLandscape;
    int32_t centre;
    int32_t banner;              // the plug-in makes banners only while this is set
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
    OBJ_Object* bannerLayer;
    char bannerFont[88];
    struct {
        int32_t unit;
        int32_t reserved;
        double value;
    } bannerFontHeight;
    PRN_BannerText bannerTexts[6];
    int32_t headerHeight, footerHeight;       // device pixels
    int32_t sideBandLeft, sideBandRight;      // large-format tiling
    int32_t pageNumber;
    int32_t sheetCounter;
    int32_t (*startPage)(OBJ_Object* state);  // 0: the page started
    void (*endPage)(OBJ_Object* state);
    int32_t (*print)(OBJ_Object* state);
    int32_t (*printSheet)(OBJ_Object* state);
    int32_t (*standardPrint)(OBJ_Object* state);
} PrintState;
