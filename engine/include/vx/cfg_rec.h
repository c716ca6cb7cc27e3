// Settings records of the view, window, print, fax, scan, device mode, HPGL, tool, text,
// dash and hatch, interface, palette, watermark, measurement, 3D, COLD, page size and API
// categories, fetched with CFG_GetDefaults and stored with CFG_SetDefaults (vx/cfg.h).
//
// Ownership: the records are owned by the settings store; callers read them in place and
// hand copies to CFG_SetDefaults. CFG_ReadHatchFile returns the store's hatch list;
// CFG_GetPageSize and CFG_AddCustomPageSize work on the caller's list.
#pragma once

#include "vx/cfg.h"
#include "vx/fmt.h"

// Category 2, sections "View" and "Edit".
typedef struct CFG_ViewSettings {
    int32_t invert, negative, sample, mirror, horzBar, vertBar, refWind;
    int32_t showEraseOutlines, showPasteOutlines, showAnnotations;
    int32_t hairlines, wireframes, monochrome;
    int32_t rotation, scaleMode, centerMode;
    double scale;
    float zoomStep, scrollStep;
    uint32_t rastColor;
    int32_t showHotspots, singleClickActivation, highlightHotspotRange, ignoreScaleMode;
    int32_t scaleToGray, displayRowColumn;
    float detailScale;
    int32_t annotationDisplayMode;
    CFG_Measure gridSize;
    int32_t snapToGrid, snapOrthogonal, gridDisplay;
    uint32_t gridColour;
    int32_t confirmZoomRegion, highlightHotspotsOnDrag;
    int32_t displayRasterPageOutline, displayPageOutline;
    int32_t smoothImages, smoothText, smoothLines, allowScrollOutside;
    int32_t view3DMode, boundingBox3D, autoRotate3D, modelInitialView3D, animationStyle3D,
        drawingStyle3D;
    float rotateStep3D;
    double autoRotateStep3D[3];
    float autoRotateInterval3D;
    int32_t perspective3D;
    uint32_t defaultPartColor3D;
    int32_t surfaceRendering3D;
} CFG_ViewSettings;

// Category 5, section "Initial Window". Rectangles are x1, x2, y1, y2.
typedef struct CFG_InitialWindowSettings {
    int32_t x, y, width, height, save, ribbon, status, toolBar, bar3D, maximized;
    int32_t colorPalette, detailWindow, textSearchWindow, lineWidthWindow, layersWindow;
    int32_t referenceWindow, floatingReferenceWindow, crossSectionWindow;
    int32_t detailRect[4], lineWidthRect[4], layersRect[4], measurementRect1[4];
    int32_t layerCompareRect[4], singleLineEditRect[4], referenceRect[4], crossSectionRect[4];
    int32_t measureTool3DRect[4];
    int32_t measureTool3DWindow, measureTool3DLinearUnits, measureTool3DAngularUnits;
    int32_t toolWindowType, ribbonWindowType, bar3DWindowType;
    int32_t toolWindowLocation[2], ribbonWindowLocation[2], bar3DWindowLocation[2];
    int32_t symbolRect[4], symbolWindow;
    int32_t measurementRect2[4], measurementWindow, measurementLinearUnits,
        measurementAngularUnits;
    int32_t thumbnailsRect[4], thumbnailsWindow, thumbnailsDisplayMode;
    CFG_Measure thumbnailSize;
    int32_t thumbnailsTileModeRect[4], thumbnailsPageLoadMode;
    int32_t modelExplorerWindow, modelExplorerRect[4], transformationWindow,
        transformationRect[4];
} CFG_InitialWindowSettings;

// A printer or output device of the Print category's list (owned by the store).
enum { CFG_PRINTER_WINDOWS = 1, CFG_PRINTER_PLOT_DEVICE = 2, CFG_PRINTER_DOCUMENT = 3 };
typedef struct CFG_PrinterEntry {
    char name[256];
    char driver[256];
    char port[256];
    int32_t kind;
    struct CFG_PrinterEntry* next;
    // Plot devices: the program is run later with an argument vector, never a shell.
    char exec[256];
    char scaleList[256];
    char scale[256];
    char banner[256];
    int32_t format;
    int32_t timestamp;      // 1 yes, 0 no, -1 not set
    int32_t canRotate;
} CFG_PrinterEntry;

// Category 4, section "Print".
typedef struct CFG_PrintSettings {
    int32_t scaleType, mode, tile, tiling, center, banner, merge, bilevel, unfilled;
    int32_t ditherValue, thresholdValue, oldPrintVer;
    CFG_PrinterEntry* current;
    CFG_PrinterEntry* printers;
    char serverDir[256];
    double scaleCorrection, aspectCorrection;
    int32_t printMode, alternateStretchMode;
    int32_t printToFile;
    char printToFileName[256];
    CFG_Margins margins;
    int32_t copies[2];
    char penMaskTable[256];
    int32_t minVectorWidthFlag;
    CFG_Measure minVectorWidth;
    int32_t minTextWidthFlag;
    CFG_Measure minTextWidth;
    int32_t useSmallBuffer, numberOfBands, annotations, hotspots, pageRange, printRange;
    int32_t autoPaperSelection, tilingOption, overlapX, overlapY, defaultPaperSize;
    int32_t colorManagement;
    char loadedColorProfile[256];
    char selectedColorProfile[256];
} CFG_PrintSettings;

// Category 9, section "Fax". Margins in 1/1200 inch.
typedef struct CFG_FaxSettings {
    char serverDir[256];
    char phone[256];
    char exec[256];
    int16_t top, bottom, left, right;
    int32_t resMode, scaleType, mode, center;
} CFG_FaxSettings;

// Category 11, section "Scan" (read only).
typedef struct CFG_ScanSettings {
    char executionDir[256];
    char executionFile[256];
    int32_t keepFileName;
} CFG_ScanSettings;

// Category 29, section "Device Mode": the kept part of a printer device mode.
typedef struct CFG_DeviceModeSettings {
    int32_t fields;
    int16_t orientation, paperSize, paperLength, paperWidth, scale, printQuality, color;
    int16_t duplex, yResolution, ttOption, collate;
    char formName[32];
    int16_t logPixels;
    int32_t bitsPerPel, pelsWidth, pelsHeight, displayFlags, displayFrequency;
} CFG_DeviceModeSettings;

// Category 7, section "HPGL".
typedef struct CFG_HpglSettings {
    CFG_PenEntry pens[256];
    int32_t resolution, portX1, portY1, portX2, portY2, inputScale, pageBreakOnIN;
    int16_t useEmbeddedPens, invert;
    int32_t colorOverride, peCorrection;
    int16_t penStyle;
    int32_t saveAsPlotterCoords;
} CFG_HpglSettings;

// Category 13, section "Tool": the defaults record of an edit layer. Style words are bit
// fields; words the settings do not touch are kept as they are.
typedef struct CFG_ToolStroke {
    CFG_Measure thickness;
    uint32_t colour;
    int32_t lineStyle;
    uint32_t style;   // raster operation 0-2, cap style 3-10, join style 11-18
} CFG_ToolStroke;
typedef struct CFG_ToolShape {
    CFG_Measure thickness;
    uint32_t lineColour, fillColour;
    int32_t lineStyle;
    uint32_t fill;    // fill style 0-3
    int32_t hatchStyle;
    uint8_t byteFlag;   // bit 0: the area byte flag (never stored)
} CFG_ToolShape;
typedef struct CFG_ToolText {
    uint32_t colour;
    int32_t typeface;
    char font[80];
    CFG_Measure height, width;
    int32_t rotation;
    uint32_t style;   // justification 0-6, background mode 14-16, iconized 17-18, fill 21-23
    uint8_t charset;
    uint8_t keepCharset;   // the font name keeps its "<...>" charset suffix (never stored)
    uint8_t iconNumber;    // annotations: the icon number and the word after it (never stored)
    uint32_t iconWord;
    CFG_Measure weight;
    int32_t fontAttributes;
} CFG_ToolText;
typedef struct CFG_ToolSettings {
    CFG_ToolStroke line;
    CFG_ToolStroke arc;
    uint32_t arcWord;   // "Arc Is Arc" in bits 0-1
    CFG_Measure arrowThickness, arrowHeadLength;
    uint32_t arrowColour;
    int32_t arrowLineStyle;
    uint32_t arrowStyle;   // as line, proportional 11-12, solid 13-14, dual 15-16
    CFG_ToolStroke polyline, sketch, rubout, highlighter;
    CFG_ToolShape circle, ellipse, box, polygon;
    int32_t eraseTool;
    CFG_Measure eraseThickness;
    int32_t eraseZero[2];
    int32_t eraseLineStyle;
    int32_t highlightTool;
    CFG_Measure highlightThickness;
    uint32_t highlightLineColour, highlightFillColour;
    int32_t highlightLineStyle;
    int32_t cutTool;
    int32_t cutZero[6];
    int32_t cutActiveRasterOnly;
    uint32_t pasteColour, pasteOperation, pasteBackgroundColour, pasteBackgroundOperation;
    CFG_ToolText text, annotation;
    int32_t hotspotTool;
    CFG_Measure hotspotThickness;
    uint32_t hotspotLineColour, hotspotFillColour;
    int32_t hotspotLineStyle;
    uint32_t hotspotFill;
    int32_t hotspotIconIndex;
    uint32_t hotspotPrompt;   // data prompt 0-1, single-line edit 4-5
    int32_t iconIndex;        // held from 0
    CFG_Measure dimThickness, dimHeadLength;
    uint32_t dimColour;
    int32_t dimLineStyle;
    uint32_t dimStyleWord;    // as the arrow's, text justification 17-23
    int32_t dimTextTypeface;
    char dimTextFont[80];
    CFG_Measure dimTextHeight, dimTextWidth;
    int32_t dimTextRotation;
    int32_t dimStyle;
    char symbolFile[260];
    int16_t symbolGlyph;
    // The arrowhead drawing word: the head shapes in bits 0-2 and 3-5 (2 solid, 1 hollow);
    // an edit layer's default, never stored in the settings file.
    uint32_t arrowHeads;
    uint32_t reserved[307];   // the rest of the edit layer's defaults: 642 words in all
} CFG_ToolSettings;

// Category 12, section "ASCII Text".
typedef struct CFG_AsciiTextSettings {
    int32_t xOffset, yOffset;
} CFG_AsciiTextSettings;

// A font remap entry as the font library's remap tables hold it.
enum { CFG_FONT_BOLD = 1, CFG_FONT_ITALIC = 2, CFG_FONT_UNDERLINE = 4, CFG_FONT_STRIKEOUT = 8 };
typedef struct CFG_FontRemap {
    char foreign[80];
    char system[80];
    float heightFactor, widthFactor;
    uint32_t style;
} CFG_FontRemap;

// Category 14, section "FormattedText". The remap table belongs to the store.
typedef struct CFG_FormattedTextSettings {
    char asciiTemplate[514];
    char hotspotTrigger[30];
    int16_t pagePresentation, msgIfNoMapping, externalLoader, borders;
    void* remapTable;
} CFG_FormattedTextSettings;

// Category 21, section "Text Search".
typedef struct CFG_TextSearchSettings {
    char searchString[40];
    int32_t matchCase, wholeWords, direction;
    int32_t rect[4];
    uint32_t highlightColour;
    int32_t blink;
    uint8_t charset;
} CFG_TextSearchSettings;

// Category 19, section "DGN Fonts" (read only).
typedef struct CFG_DgnFont {
    char name[516];
    int32_t number;
} CFG_DgnFont;

// Category 10: the dash table as the edit element library keeps it; the first record is
// the table.
typedef struct CFG_DashRecord {
    int32_t id;
    char name[24];
    int32_t stringId;
    double lengths[40];   // > 0 drawn, < 0 gap
    uint8_t count;
    int32_t unit;
    uint8_t pattern;
    void* members;
    struct CFG_DashRecord* next;
} CFG_DashRecord;

// One line family of a hatch pattern, with the name of its pattern (category 23).
enum { CFG_HATCH_FROM_FILE = 1, CFG_HATCH_BUILT_IN = 3 };
typedef struct CFG_HatchLine {
    char name[24];
    double x, y, angle, dx, dy;
    uint32_t colour;
    int32_t kind;
    double lengths[40];
    uint8_t count;
} CFG_HatchLine;

// Category 15, sections "User Interface Preferences" and "Edit".
typedef struct CFG_UIPreferences {
    int32_t buttonSize, buttonGraying, idleSketchLagTime;
    uint32_t objectMerColour, workGroupMerColour, sketchToolColour;
    int32_t dialogForTextEntry, openSaveDialogStyle, openFilesInOrder;
    int32_t rotateKey, panKey, zoomKey, displayVectorFileDpi;
} CFG_UIPreferences;

// Category 16, section "Utilities".
typedef struct CFG_UtilitiesSettings {
    int32_t despeckle[4];
    int32_t extra;
} CFG_UtilitiesSettings;

// Category 17, section "Color Palette".
typedef struct CFG_ColorPalette {
    uint32_t colours[16];
} CFG_ColorPalette;

// Category 24, section "WATERMARK". Texts belong to the store.
typedef struct CFG_WatermarkSettings {
    int32_t hasMessages, view, print, merge;
    char font[84];
    uint32_t colour;
    CFG_Measure fontSize;
    char* messages[8];
    char bannerFont[88];
    CFG_Measure bannerFontHeight;
    char* banner[6];
    int32_t promptBeforeStamp, promptBeforeBanner, topmost;
} CFG_WatermarkSettings;

// Category 25, section "Measurement Window". `show` is a counted array of 16-bit items.
typedef struct CFG_MeasurementWindowSettings {
    int32_t tool, accuracy;
    int16_t* show;
    int32_t snapOn, snapEndpoint, snapMidpoint, snapCenter, snapNode, snapQuadrant,
        snapInsertion;
    int32_t markerSize;
    uint32_t markerColor;
    CFG_Measure xSpacing, ySpacing;
} CFG_MeasurementWindowSettings;

// Category 30, section "3D".
typedef struct CFG_3DSettings {
    double translationStep;
    int32_t translationUnits;
    double rotationStep;
    int32_t rotationUnits;
    double scaleStep;
    int32_t displayFaceInformation;
    uint32_t dimensionMarkupColor, textMarkupColor, vertexColor;
    int32_t vertexSize, vertexShape, nativeAcisRender, linearUnit, accuracy;
} CFG_3DSettings;

// Category 26, section "COLD Formatting".
enum { CFG_UNIT_LINES = 8 };
typedef struct CFG_ColdSettings {
    int16_t overlayType;
    int32_t unit;
    double topOffset, leftOffset;
    int16_t charsPerInch, linesPerInch, orientation;
    char overlayFile[260];
} CFG_ColdSettings;

// Category 27: page sizes, a counted array (vx/lst.h) of 80-byte entries.
enum {
    CFG_PAGE_ANSI = 0x01,
    CFG_PAGE_ISO_A = 0x04,
    CFG_PAGE_ISO_OTHER = 0x08,
    CFG_PAGE_CUSTOM = 0x10,
    CFG_PAGE_FIRST_CUSTOM = 43,
};
typedef struct CFG_PageSizeEntry {
    int32_t id;
    int32_t flags;
    int32_t unit;
    int32_t reserved;
    double width;
    double height;
    char name[42];
    int32_t removed;
} CFG_PageSizeEntry;
typedef struct CFG_PageSizes {
    CFG_PageSizeEntry* list;
} CFG_PageSizes;
typedef int32_t (*CFG_PageSizeCallback)(int32_t count, CFG_PageSizeEntry* entry, VXLPARAM user);

// Category 28, section "API" (read only).
typedef struct CFG_ApiSettings {
    char ddeServer[51];
    char ddeTopic[51];
    int32_t traceLevel;
    int32_t notifyMouseUnits;
    int32_t notifyHotspotUnits;
    int32_t disableNewDocNotifies;
} CFG_ApiSettings;

// Format ids of the COLD formats.
#define CFG_COLD_FORMAT_1 FMT_COLD
#define CFG_COLD_FORMAT_2 FMT_TWCOLD

VX_BEGIN_DECLS

VX_EXPORT void CFG_SetWindowSettings(void);
VX_EXPORT int32_t CFG_PRINT_GetBandPassCount(void);
VX_EXPORT VXSTATUS CFG_PRINT_SetBandPassCount(int32_t count);
VX_EXPORT VXSTATUS CFG_LoadPenSettings(const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_GetPenSettings(int32_t pen, CFG_PenEntry* entry);
VX_EXPORT int32_t CFG_SetPenSettings(int32_t pen, const CFG_PenEntry* entry);
VX_EXPORT void* CFG_ReadHatchFile(void);
VX_EXPORT void CFG_DeleteBannerInfo(void);
VX_EXPORT VXSTATUS CFG_DeleteWatermarkInfo(CFG_WatermarkSettings* record);
VX_EXPORT void CFG_SetFormatAttribute(int32_t formatId, int32_t attribute, VXLPARAM value);
VX_EXPORT void CFG_GetFormatAttribute(int32_t formatId, int32_t attribute, VXLPARAM* value);
VX_EXPORT CFG_PageSizeEntry* CFG_GetPageSize(CFG_PageSizeEntry* list, int32_t id);
// The list may move: both take the holder's list pointer by address.
VX_EXPORT VXSTATUS CFG_DeletePageSize(CFG_PageSizeEntry** list, int32_t id);
VX_EXPORT VXSTATUS CFG_RestoreDefaultPageSizes(CFG_PageSizeEntry** list, int32_t removeCustom);
VX_EXPORT CFG_PageSizeEntry* CFG_AddCustomPageSize(CFG_PageSizeEntry* list, int32_t* id,
                                                   const CFG_PageSizeEntry* templ,
                                                   int32_t suffix);
VX_EXPORT int32_t CFG_EnumeratePageSizes(CFG_PageSizeEntry* list, CFG_PageSizeCallback callback,
                                         VXLPARAM user);
VX_EXPORT void CFG_SetAPINotifyUnits(int32_t unit, int32_t keyId);
VX_EXPORT int32_t CFG_GetAPINotifyUnits(int32_t keyId);

VX_END_DECLS
