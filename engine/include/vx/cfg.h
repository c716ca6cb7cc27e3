// Settings, the compiled UI configuration and the workspace of open documents.
//
// Ownership: CFG_GetDefaults returns the store's own record of the category (borrowed;
// CFG_SetDefaults copies a record in). Menu, button box and box definition results belong
// to the compiled UI configuration and live until it is destroyed or read again.
// CFG_GetDrawingsDir and CFG_AddXRefEntry return the File category's own storage.
// CFG_GetDocument gives the workspace's own document object (borrowed). Text results
// (CFG_UnitWord, CFG_GetWindowName, CFG_GetSrcFileName) belong to the library;
// CFG_ParseDeviceEntry writes into the caller's buffer.
#pragma once

#include "vx/types.h"
#include "vx/obj.h"

/* ---- Workspace of open documents --------------------------------------------------- */

// What the workspace asks of the document model and the file layer. A NULL member keeps
// the built-in default given after it.
typedef struct CFG_WorkspaceHooks {
    // The document object's source storage descriptor (no reference added). Default NULL.
    OBJ_Object* (*sourceStorage)(OBJ_Object* document);
    // Non-zero when the storage's base file name is not empty. Default 0.
    int32_t (*hasBaseName)(OBJ_Object* storage);
    // A new object list of the views that show any object of the tree. Default NULL.
    OBJ_Object* (*viewList)(OBJ_Object* document);
    // Asks every document window that shows the document to close: non-zero when one
    // is still open afterwards. Default 0.
    VXSTATUS (*fileClose)(OBJ_Object* document);
} CFG_WorkspaceHooks;

VX_BEGIN_DECLS

VX_EXPORT VXSTATUS CFG_AddToWorkspace(OBJ_Object* object);
VX_EXPORT VXSTATUS CFG_UpdateWorkspace(void);
VX_EXPORT VXSTATUS CFG_RemoveDocumentFromWorkspace(OBJ_Object* object, int32_t keepSource);
VX_EXPORT int32_t CFG_GetNumInWorkspace(void);
VX_EXPORT VXSTATUS CFG_GetDocument(uint16_t index, OBJ_Object** object, int32_t* windowCount);
VX_EXPORT VXSTATUS CFG_WorkspaceDelete(void);
VX_EXPORT VXSTATUS CFG_SaveWorkspace(VXLPARAM unused1, VXLPARAM unused2);
// Copies the table; NULL members keep the defaults. The old table goes to *previous.
VX_EXPORT void CFG_SetWorkspaceHooks(const CFG_WorkspaceHooks* hooks,
                                     CFG_WorkspaceHooks* previous);

VX_END_DECLS

/* ---- end of the workspace ---------------------------------------------------------- */

// ---- Settings store: categories, typed values, recent files, reference paths --------------

struct FLR_FileSpec;

typedef uint32_t CFG_Category;

enum {
    CFG_SYSTEM = 0,
    CFG_FILE = 1,
    CFG_VIEW = 2,
    CFG_PRINT = 4,
    CFG_INITIAL_WINDOW = 5,
    CFG_HPGL = 7,
    CFG_SESSION = 8,
    CFG_FAX = 9,
    CFG_DASHED_LINES = 10,
    CFG_SCAN = 11,
    CFG_ASCII_TEXT = 12,
    CFG_TOOL = 13,
    CFG_FORMATTED_TEXT = 14,
    CFG_UI_PREFERENCES = 15,
    CFG_UTILITIES = 16,
    CFG_COLOR_PALETTE = 17,
    CFG_DGN_FONTS = 19,
    CFG_TEXT_SEARCH = 21,
    CFG_LOCALE = 22,
    CFG_HATCHING = 23,
    CFG_WATERMARK = 24,
    CFG_MEASUREMENT_WINDOW = 25,
    CFG_COLD = 26,
    CFG_PAGE_SIZES = 27,
    CFG_API = 28,
    CFG_DEVICE_MODE = 29,
    CFG_3D = 30,
    CFG_CATEGORY_COUNT = 31,
};

// Pending-change bits of the categories this block owns.
#define CFG_PENDING_SYSTEM 0x00000001u
#define CFG_PENDING_FILE 0x00000002u
#define CFG_PENDING_MRU 0x00020000u
#define CFG_PENDING_SESSION 0x00200000u
#define CFG_PENDING_LOCALE 0x00400000u

// Unit codes of measures.
enum {
    CFG_UNIT_PIXELS = 0,
    CFG_UNIT_INCH = 1,
    CFG_UNIT_CM = 2,
    CFG_UNIT_MM = 3,
    CFG_UNIT_M = 4,
    CFG_UNIT_FEET = 5,
    CFG_UNIT_POINTS = 6,
    CFG_UNIT_TWIPS = 7,
    CFG_UNIT_CUSTOM1 = 8,
    CFG_UNIT_CUSTOM2 = 9,
    CFG_UNIT_CUSTOM3 = 10,
    CFG_UNIT_PERCENT = 12,
    CFG_UNIT_DEGREES = 16,
    CFG_UNIT_RADIANS = 17,
};

typedef struct CFG_Measure {
    int32_t unit;
    double value;
} CFG_Measure;

typedef struct CFG_NamedMeasure {
    char name[21];
    int32_t unit;
    double value;
} CFG_NamedMeasure;

typedef struct CFG_PageSize {
    int32_t id;
    int32_t unit;
    double width;
    double height;
} CFG_PageSize;

// A named page size as the page-size list keeps it (id, kind, unit, size, name).
typedef struct CFG_NamedPageSize {
    int32_t id;
    int32_t kind;
    int32_t unit;
    double width;
    double height;
    char name[80];
} CFG_NamedPageSize;

typedef struct CFG_Margins {
    double left, top, right, bottom;
    int32_t unit;
} CFG_Margins;

typedef struct CFG_PenEntry {
    CFG_Measure width;
    uint32_t colour;
    int32_t patternCount;
    float pattern[4];
} CFG_PenEntry;

// An entry of the recently used file list: name, kind and folder.
typedef struct CFG_FileEntry {
    char name[258];
    int16_t kind;
    char folder[264];
} CFG_FileEntry;

// One external reference search path: a format id (0 for every format) and folders
// separated by ';'. The newest entry is first.
typedef struct CFG_XRefEntry {
    struct CFG_XRefEntry* next;
    int32_t formatId;
    char path[1032];
} CFG_XRefEntry;

// A Generic G4 definition: five numbers read from "GenericG4 n".
typedef struct CFG_G4Header {
    int32_t v[5];
} CFG_G4Header;

// Category 0, section "System".
typedef struct CFG_SystemSettings {
    int32_t viewMode;
    int32_t dpi;
    int32_t saveDocPrefs;
    int32_t optMode;
    float previewBuild;
    float previewScale;
    int32_t logErrors;
    int32_t devLog;
    int32_t lowMemoryWarningThr;
    int32_t lowMemoryStopThr;
    int32_t memoryAllocationLimit;
    int32_t overwriteRaster;
    int32_t timing;
    int32_t fastLoadSizeThr;
    int32_t mergeToRasterDpi;
    int32_t mergeDpi;
    int32_t previewImageSize;
    int32_t useCtl3d;
    int32_t textGreekingThreshold;
    int32_t openAsMultipage;
    int32_t unloadMax;
    int32_t vectorLayerDpi;
    uint32_t highlightBoxColour;
    int32_t removeMergedLayers;
    int32_t saveFullPaths;
    int32_t useOdma;
    int32_t printBufferSize;
    int32_t printLandscape;
    char fontSearchPath[260];
    int32_t useWindowsFonts;
    int32_t saveEmbeddedFonts;
    char fontDatabase[260];
    char fontDatabaseImport[260];
    int32_t attributePromptOnCreate;
    int32_t flagDirtyDoc;
    int32_t mergeTileWidth;
    int32_t pageNumberingInDialogs;
    int32_t useVectorHatching;
    char hatchPatternFile[260];
    char statusBarFontFace[80];
    int16_t statusBarFontSize;
    char dialogBoxFontFace[80];
    int16_t dialogBoxFontSize;
    char toolTipFontFace[80];
    int16_t toolTipFontSize;
    char measurementWindowFontFace[80];
    int32_t measurementWindowFontSize;
    int32_t decimalAccuracy;
    OBJ_Object* userAttributes; // owned by the store
    int32_t oldStyleRender;
    int32_t autoCreateEditLayer;
    int32_t enableAutomaticSelection;
    int32_t disableDisplayPixelOnRasterize;
    int32_t rasterizeOnSave;
    int32_t standardOpenDialog;
    int32_t standardSaveDialog;
    CFG_Measure minimumOutputLineWidth;
    CFG_Measure minimumOutputTextWidth;
    int32_t disableHeaderRotationOnLoad;
    int32_t rasterizeOnDeskew;
    int32_t rasterizeOnDespeckle;
    int32_t rasterizeOnCrop;
    int32_t rasterizeOnRaster;
    int32_t exportLayerDialogDisplayed;
    char* autoExecute[10]; // owned by the store; NULL when not set
    int32_t launchExternalViewers;
    int32_t splashScreen;
    char interfaceProfileFile[260];
    int32_t applyPrintSettingsToRasterize;
    int32_t memoryAllocationPercent;
    int32_t allowEditsOutsideImage;
    int32_t scaleToGrayAlgorithm;
    int32_t applyPrintSettingsToView;
    int32_t oleAutoRegister;
    int32_t loadHybridFiles;
    int32_t forceMinRenderOff;
    int32_t enableGdiplusRendering;
    int32_t insertSpacesWhenStretchingText;
    int32_t displayLostAllocs;
    int32_t enableViewWhileLoading;
    int32_t previewImageSizeFactor;
    int32_t maximumPreviewImageSize;
    int32_t fastScrollMode;
    int32_t demandLoadingFileSize;
    int32_t vectorRendererStarted;   // run time: the vector renderer started (never read or written)
    int32_t dgnCompanionRaster;      // 1: a DGN read attaches the ".cit" raster beside the design (no key)
} CFG_SystemSettings;

// Category 8, section "Session", with the number conventions of WIN.INI [Intl].
typedef struct CFG_SessionSettings {
    int32_t mergeToRasterDpi;
    int32_t mergeDpi;
    OBJ_Object* object; // owned by the store
    int16_t iMeasure;   // 0 metric, 1 imperial
    int16_t iLZero;
    char sDecimal[10];
    char sThousand[10];
    char sList[10];
    CFG_PageSize rasterizePageSize;
    CFG_PageSize resizePageSize;
    CFG_PageSize cropPageSize;
    int32_t rasterizeBilevelThreshold;
    int32_t rasterizeDitherBrightness;
} CFG_SessionSettings;

// Category 22, section "Locale".
typedef struct CFG_LocaleSettings {
    int32_t units; // 0 metric, 1 imperial, 2 as the system says
    CFG_NamedMeasure custom[3];
    char language[260];
} CFG_LocaleSettings;

// Category 1, section "File".
typedef struct CFG_FileSettings {
    char documentDir[260];
    char symbolDir[260];
    char penMapDir[260];
    char tempDir[260];
    int32_t openMode;
    int32_t saveMode;
    char setExts[32];
    char docExts[32];
    char rasterExts[32];
    char overlayExts[32];
    char textExts[32];
    char symbolExts[32];
    char penMapExts[32];
    char pdfColorProfileExts[32];
    char pdfLoadedRgbProfile[256];
    char pdfSelectedRgbProfile[256];
    char pdfLoadedCmykProfile[256];
    char pdfSelectedCmykProfile[256];
    int32_t outputRasterFormat;
    int32_t outputVectorFormat;
    int32_t outputDocumentFormat;
    int32_t outputColorRasterFormat;
    int32_t ocrRegionRasterFormat;
    int32_t mailDocumentFormat;
    double dxfInputScaleFactor;
    double dxfOutputScaleFactor;
    int32_t dxfInputUnits;
    int32_t dxfOutputUnits;
    int32_t dxfInputAutoScale;
    CFG_PageSize dxfPageSize;
    int32_t dxfOverrideWithFilePlotSize;
    char dxfUcsSupport[16];
    char dxfEedProgramList[260];
    int32_t dxfUseHpglPenMapping;
    int32_t dxfAutoScaleMode;
    uint8_t cadEntityIndexing; // 0x01 STEXT ... 0x10 BLOCK, 0x20 ALL
    uint32_t cadEntityIndexingColour;
    CFG_Measure cadEntityIndexingSize;
    int32_t cadEntityIndexingBlinkRate;
    uint32_t cadEntityIndexingSearchCriteria; // 0x01 full / 0x02 partial, 0x04 case / 0x08 no case
    char cadEntityIndexingSearchString[256];
    int32_t cadEntityIndexingFixedSize;
    int32_t dgnInputAutoScale;
    double dgnInputScaleFactor;
    int32_t dgnInputUnits;
    CFG_PageSize dgnPageSize;
    int32_t miInputAutoScale;
    double miInputScaleFactor;
    int32_t miInputUnits;
    int32_t cadraInputAutoScale;
    double cadraInputScale;
    int32_t cadraInputUnits;
    int32_t autoTrolInputAutoScale;
    double autoTrolInputScaleFactor;
    int32_t autoTrolInputUnits;
    int32_t cgmInputAutoScale;
    double cgmInputScaleFactor;
    int32_t cgmInputUnits;
    CFG_PageSize cgmPageSize;
    int32_t igsInputAutoScale;
    double igsInputScaleFactor;
    int32_t igsInputUnits;
    int32_t xmsInputAutoScale;
    double xmsInputScaleFactor;
    int32_t xmsInputUnits;
    int32_t dgnLoadStroke2dObject;
    int32_t dgnLoadStrokeFonts;
    int32_t enableDgnDimensions;
    int16_t dgnMultipage;
    int32_t dgnMultiView;
    int32_t dgnLoadLayers;
    int32_t disableMiOffsetAdjustment;
    int32_t igsInputMultiplePages;
    int32_t igsViewMode;
    int32_t checkinStyle;
    int32_t disableReadOnlyMods;
    int32_t retain32Hotspots;
    int32_t retainLastActiveSymbol;
    int32_t smf20Compatibility;
    int32_t tiffRowsPerStrip;
    int32_t tiffDefaultRowsPerStrip;
    int32_t tiffPhotometricInterpretation;
    int32_t tiffShowAnnotations;
    int32_t newRasterWithCarriedFormat;
    double defaultWmfDpi;
    int32_t vizOverlayRotation;
    int32_t usePostScriptType1Fonts;
    int32_t removeFrozenObjects;
    int16_t dwgMultipage;
    int32_t excelViewMode;
    int32_t excelMaxEmptyRows;
    int32_t displayPsBoundingBox;
    int32_t pdfLibraryDisable;
    int32_t pdfLibraryThreshold;
    CFG_PageSize postScriptPageSize;
    int32_t postScriptUsePageSize;
    int32_t useRasterMappingOnVectorLoad;
    int16_t useCgmPageExtents;
    char pdfUserPassword[40];
    int32_t gerberIntegerDigits;
    int32_t gerberDecimalDigits;
    int32_t gerberInputUnits;
    int32_t gerberZeroSuppression;
    int32_t gerberRelative;
    int32_t gerberLightModal;
    int32_t gerberFlashModal;
    int32_t gerberInterpolationModal;
    char gerberApertureFile[260];
    int32_t wordDisplayTrackedChanges;
    int32_t wordInsertedTextColor;
    int32_t wordDeletedTextColor;
    int32_t wordChangedFormattingColor;
    int32_t wordChangedLinesColor;
    int32_t wordInsertedTextMark;
    int32_t wordDeletedTextMark;
    int32_t wordChangedFormattingMark;
    int32_t wordChangedLinesMark;
    int32_t wordShowHiddenText;
    int32_t wordShowHighlight;
    int32_t wordPagingStyle;
    int32_t wordRenderEmfWithApi;
    int32_t disableJpegOptimization;
    int32_t pdfPopupAnnotation;
    int32_t pdfColorManagement;
    int32_t pdfUseEmbeddedProfile;
    int32_t pdfRenderingIntent;
    int16_t invert[8];        // Auto-trol, CADRA, CGM, DGN, AutoCAD, IGES, ME10, XMS
    int32_t colorOverride[8]; // same order
    int32_t g4Count;
    CFG_G4Header* g4Headers; // owned by the store
    CFG_XRefEntry* xrefs;    // owned by the store
} CFG_FileSettings;

VX_BEGIN_DECLS

// The store.
VX_EXPORT void* CFG_GetDefaults(CFG_Category category, uint32_t reload);
VX_EXPORT VXSTATUS CFG_SetDefaults(CFG_Category category, const void* record, uint32_t write);
VX_EXPORT VXSTATUS CFG_RefreshIniValues(CFG_Category category);
VX_EXPORT VXSTATUS CFG_OpenLib(void);
VX_EXPORT VXSTATUS CFG_CloseLib(void);
VX_EXPORT char* CFG_ParseDeviceEntry(const char* entry, int32_t length, char* buffer);
VX_EXPORT VXSTATUS CFG_GetFileName(struct FLR_FileSpec* spec, int32_t* exists);
VX_EXPORT void CFG_ClearAllChanges(void);
VX_EXPORT uint32_t CFG_RemapUnits(uint32_t unit);

// Low-level access; a NULL file means the settings file.
VX_EXPORT int32_t CFG_IniGetInt(const char* section, const char* key, int32_t def,
                                const struct FLR_FileSpec* file);
VX_EXPORT int32_t CFG_IniGetString(const char* section, const char* key, const char* def,
                                   char* buffer, int32_t size, const struct FLR_FileSpec* file);
VX_EXPORT int32_t CFG_WriteIniValue(const char* section, const char* key, const char* value,
                                    const struct FLR_FileSpec* file);
VX_EXPORT void CFG_FreeIniCache(void);
VX_EXPORT VXSTATUS CFG_GetSectionTags(uint16_t sectionId, char* buffer, int32_t size,
                                      const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_PutIniSection(const char* section, const char* list);

// Typed readers: section and key are message ids.
VX_EXPORT int32_t CFG_ReadIniInt(uint16_t section, uint16_t key, int32_t def,
                                 const struct FLR_FileSpec* file);
VX_EXPORT int32_t CFG_ReadIniLong(uint16_t section, uint16_t key, int32_t def,
                                  const struct FLR_FileSpec* file);
VX_EXPORT int32_t CFG_ReadIniIntBySectionText(const char* section, uint16_t key, int32_t def,
                                              const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniString(uint16_t section, uint16_t key, const char* def, char* buffer,
                                     int32_t size, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniStringByKeyText(uint16_t section, const char* key, const char* def,
                                              char* buffer, int32_t size,
                                              const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniStringBySectionText(const char* section, uint16_t key,
                                                  const char* def, char* buffer, int32_t size,
                                                  const struct FLR_FileSpec* file);
VX_EXPORT double CFG_ReadIniReal(uint16_t section, uint16_t key, double def,
                                 const struct FLR_FileSpec* file);
VX_EXPORT uint32_t CFG_ReadIniColour(uint16_t section, uint16_t key, uint32_t def,
                                     const struct FLR_FileSpec* file);
VX_EXPORT CFG_Measure CFG_ReadIniMeasure(uint16_t section, uint16_t key, CFG_Measure def,
                                         const struct FLR_FileSpec* file);
VX_EXPORT int32_t CFG_ReadIniUnit(uint16_t section, uint16_t key, int32_t def,
                                  const struct FLR_FileSpec* file);
VX_EXPORT CFG_NamedMeasure CFG_ReadIniNamedMeasure(uint16_t section, uint16_t key,
                                                   CFG_NamedMeasure def,
                                                   const struct FLR_FileSpec* file);
// rect: x1, x2, y1, y2; the file holds x1, y1, x2, y2.
VX_EXPORT void CFG_ReadIniRect(uint16_t section, uint16_t key, const int32_t def[4],
                               int32_t rect[4], const struct FLR_FileSpec* file);
VX_EXPORT void CFG_ReadIniPair(uint16_t section, uint16_t key, const int32_t def[2],
                               int32_t pair[2], const struct FLR_FileSpec* file);
VX_EXPORT void CFG_ReadIniRealTriple(uint16_t section, uint16_t key, const double def[3],
                                     double triple[3], const struct FLR_FileSpec* file);
// Short lists are counted arrays of 16-bit items (vx/lst.h).
VX_EXPORT void CFG_ReadIniShortList(uint16_t section, uint16_t key, const int16_t* def,
                                    int16_t** list, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniIntString(uint16_t section, uint16_t key, int32_t* value, char* word,
                                        int32_t size, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniIntMeasure(uint16_t section, uint16_t key, int32_t* value,
                                         CFG_Measure* measure, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniLongInt(uint16_t section, uint16_t key, int32_t* first,
                                      int32_t* second, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniMargins(uint16_t section, uint16_t key, CFG_Margins* margins,
                                      const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniPageSize(uint16_t section, uint16_t key, CFG_PageSize* size,
                                       const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadIniPageSizeNamed(uint16_t section, const char* key,
                                            CFG_NamedPageSize* size,
                                            const struct FLR_FileSpec* file);
VX_EXPORT void CFG_ReadIniG4Header(uint16_t section, int32_t n, const CFG_G4Header* def,
                                   CFG_G4Header* header, const struct FLR_FileSpec* file);
VX_EXPORT void CFG_ReadIniPenEntry(uint16_t section, const char* key, const CFG_PenEntry* def,
                                   CFG_PenEntry* pen, const struct FLR_FileSpec* file);
VX_EXPORT void CFG_ReadIniFileEntry(uint16_t section, const char* key, const CFG_FileEntry* def,
                                    CFG_FileEntry* entry, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_ReadWinIniString(const char* section, const char* key, const char* def,
                                        char* buffer, int32_t size);
VX_EXPORT int16_t CFG_ReadWinIniInt(const char* section, const char* key, int16_t def);

// Typed writers: 0 written, -1 not written (missing name, refused text, write failure).
VX_EXPORT VXSTATUS CFG_WriteIniInt(uint16_t section, uint16_t key, int32_t value,
                                   const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniLong(uint16_t section, uint16_t key, int32_t value,
                                    const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniColour(uint16_t section, uint16_t key, uint32_t value,
                                      const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniReal(uint16_t section, uint16_t key, double value,
                                    const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniRealTriple(uint16_t section, uint16_t key, const double v[3],
                                          const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniMeasure(uint16_t section, uint16_t key, const CFG_Measure* m,
                                       const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniNamedMeasure(uint16_t section, uint16_t key,
                                            const CFG_NamedMeasure* m,
                                            const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniUnit(uint16_t section, uint16_t key, int32_t unit,
                                    const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniRect(uint16_t section, uint16_t key, const int32_t rect[4],
                                    const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniPair(uint16_t section, uint16_t key, const int32_t pair[2],
                                    const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniShortList(uint16_t section, uint16_t key, const int16_t* list,
                                         const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniString(uint16_t section, uint16_t key, const char* text,
                                      const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniStringByKeyText(uint16_t section, const char* key, const char* text,
                                               const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniStringBySectionText(const char* section, uint16_t key,
                                                   const char* text,
                                                   const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniIntString(uint16_t section, uint16_t key, int32_t value,
                                         const char* word, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniIntMeasure(uint16_t section, uint16_t key, int32_t value,
                                          const CFG_Measure* m, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniLongInt(uint16_t section, uint16_t key, int32_t first,
                                       int32_t second, const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniMargins(uint16_t section, uint16_t key, const CFG_Margins* m,
                                       const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniPageSize(uint16_t section, uint16_t key, const CFG_PageSize* s,
                                        const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniPageSizeNamed(uint16_t section, const char* key,
                                             const CFG_NamedPageSize* s,
                                             const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniPenEntry(uint16_t section, const char* key, const CFG_PenEntry* pen,
                                        const struct FLR_FileSpec* file);
VX_EXPORT VXSTATUS CFG_WriteIniFileEntry(uint16_t section, const char* key,
                                         const CFG_FileEntry* entry,
                                         const struct FLR_FileSpec* file);

// Unit words and colour indexes.
VX_EXPORT int32_t CFG_ParseUnitWord(const char* text);
VX_EXPORT const char* CFG_UnitWord(int32_t unit);
VX_EXPORT uint32_t CFG_ColourFromIndex(int16_t index);

// File category services.
VX_EXPORT char* CFG_GetDrawingsDir(void);
VX_EXPORT CFG_XRefEntry* CFG_AddXRefEntry(int32_t formatId, const char* path);
VX_EXPORT VXSTATUS CFG_SetXRefPath(int32_t key, const char* path);
VX_EXPORT VXSTATUS CFG_GetXRefPath(int32_t key, char* buffer);
VX_EXPORT VXSTATUS CFG_LocateXRef(int32_t formatId, const struct FLR_FileSpec* referencing,
                                  char* fileName);
VX_EXPORT VXSTATUS CFG_GetFormatInputScale(int32_t formatId, double* scale, int32_t* unit,
                                           int32_t fit, double* fitWidth, double* fitHeight,
                                           int32_t* fitUnit, int32_t* inUse);
VX_EXPORT VXSTATUS CFG_SetFormatInputScale(int32_t formatId, double scale, int32_t unit,
                                           int32_t fit, double fitWidth, double fitHeight,
                                           int32_t fitUnit);

// Output extensions of the format list: a counted array (vx/lst.h) of itemSize-byte
// records, each holding a 32-bit format id at idOffset and an extension of up to three
// characters and a NUL at extOffset.
VX_EXPORT VXSTATUS CFG_GetExtensionsFromIni(void* list, int32_t itemSize, int32_t idOffset,
                                            int32_t extOffset);
VX_EXPORT VXSTATUS CFG_WriteExtensionsToIni(const void* list, int32_t itemSize, int32_t idOffset,
                                            int32_t extOffset);

VX_END_DECLS

// ---- end of the settings store block ------------------------------------------------------

// ---- Compiled UI configuration, switches, resource slots, menus and button boxes ---------

// Compiled UI configuration: its tagged-file type and the tags that matter to callers.
enum {
    CFG_UI_FILETYPE = 25,
    CFG_UI_TAG_RESOURCES = 80, // top level: the external resource bundle
    CFG_UI_TAG_SOURCE = 81,    // top level: the source the file was compiled from
    CFG_UI_TAG_END = 8,        // ends a section
    CFG_UI_TAG_ENDBUTTON = 9,  // ends a button of section 2
};

// Menu keys of the context popups; 5 is the menu bar.
enum { CFG_MENU_BAR = 5 };

// Menu item ids with a meaning of their own.
enum {
    CFG_MENU_SUBMENU = -1,
    CFG_MENU_SEPARATOR = -2,
    CFG_MENU_WINDOWLIST = -3,
    CFG_MENU_RECENTFILES = -4,
};

VX_BEGIN_DECLS

// UI switches read by name (CFG_UIconfigured). A stored 2 in most of these lets the
// System setting of the same name decide.
enum {
    CFG_UISW_RASTERIZE_ON_SAVE = 10,
    CFG_UISW_STANDARD_SAVE_DIALOG = 21,
    CFG_UISW_KEEP_UNIT_CHOICE = 25,         // on: linear units 0 are not remapped
    CFG_UISW_OVERWRITE_RASTER = 26,
    CFG_UISW_REMOVE_MERGED_LAYERS = 31,
    CFG_UISW_ID_TITLE_EXTENSION = 51,       // on: ids titled "name  (ext)"
    CFG_UISW_NO_SPLASH = 71,
    CFG_UISW_ALT_SPLASH = 72,               // the alternate splash screen id
    CFG_UISW_AUTO_EDIT_LAYER = 79,
    CFG_UISW_STANDARD_OPEN_DIALOG = 80,
    CFG_UISW_HEADER_ROTATION = 98,          // reads the setting that disables header rotation on load
    CFG_UISW_NO_SAVE_NOTICE = 1013,         // on: no notice before late settings writes
    CFG_UISW_RASTERIZE_ON_DESKEW = 1036,
    CFG_UISW_RASTERIZE_ON_DESPECKLE = 1037,
    CFG_UISW_RASTERIZE_ON_CROP = 1038,
    CFG_UISW_RASTERIZE_ON_RASTER = 1039,
    CFG_UISW_PROMPT_BEFORE_STAMP = 1044,
    CFG_UISW_PROMPT_BEFORE_BANNER = 1045,
    CFG_UISW_EXPORT_LAYER_DIALOG = 1060,
};

// Reading the configuration, switches.
VX_EXPORT int32_t CFG_ReadUIConfig(void);
VX_EXPORT int32_t CFG_ReadCFGSection(int32_t section);
VX_EXPORT int32_t CFG_ReadBoxSection(OBJ_Object* list);
VX_EXPORT int32_t CFG_DestroyUIConfig(void);
VX_EXPORT int32_t CFG_WriteCFGReport(OBJ_Object* storage, VXLPARAM unused);
VX_EXPORT int32_t CFG_UIconfigured(int32_t id);
VX_EXPORT int32_t CFG_UIsetConfigure(int32_t id, uint32_t value);
VX_EXPORT int32_t CFG_GetUIOverride(int32_t id);
VX_EXPORT uint32_t CFG_UIgetAlternateSplashScreenID(void);
VX_EXPORT int32_t CFG_BlockOverWriteRaster(int32_t flag);

// Names, commands and accelerators.
VX_EXPORT const char* CFG_GetWindowName(int32_t kind);
VX_EXPORT const char* CFG_GetSrcFileName(void);

// Resource slots.
VX_EXPORT int32_t CFG_GetBitmapID(int32_t slot);
VX_EXPORT int32_t CFG_GetCursorID(int32_t slot);
VX_EXPORT int32_t CFG_GetIconID(int32_t slot);
VX_EXPORT int32_t CFG_GetDefaultBitmapID(int32_t slot);
VX_EXPORT int32_t CFG_GetDefaultCursorID(int32_t slot);
VX_EXPORT int32_t CFG_GetDefaultIconID(int32_t slot);
VX_EXPORT void CFG_SetCursorID(int32_t slot, int32_t id);
VX_EXPORT uint32_t CFG_GetHotspotID(int32_t slot);
VX_EXPORT uint32_t CFG_GetDefaultHotspotID(int32_t slot);
VX_EXPORT int32_t CFG_SetHotspotResourceID(int32_t slot, uint32_t id);

// Menu definitions.
VX_EXPORT OBJ_Object* CFG_GetMenuBars(void);
VX_EXPORT OBJ_Object* CFG_GetPopupMenu(int32_t key);
VX_EXPORT VXLPARAM CFG_GetMenuProperty(OBJ_Object* menu, int32_t selector);
VX_EXPORT OBJ_Object* CFG_GetMenuObject(int32_t* key, int32_t id);
VX_EXPORT int32_t CFG_GetMenuDefinition(char* buffer, int32_t size, int32_t key);
VX_EXPORT int32_t CFG_AddMenuItem(int32_t key, int32_t id, int32_t kind, const char* path,
                                  int32_t place);
VX_EXPORT int32_t CFG_DeleteMenuItem(int32_t key, const char* path);
VX_EXPORT int32_t CFG_DestroyMenuObjs(void);
VX_EXPORT int32_t CFG_DestroyCFGObj(OBJ_Object* object);

// Button boxes.
VX_EXPORT OBJ_Object* CFG_GetButtonBoxes(void);
// Destroys the box list with every box and button (the UI's destruction).
VX_EXPORT int32_t CFG_DestroyButtonBoxes(void);
VX_EXPORT VXLPARAM CFG_GetButtonBoxProperty(OBJ_Object* box, int32_t selector);
VX_EXPORT int32_t CFG_GetButtonBoxLoc(OBJ_Object* box, int32_t* dock, int32_t* x, int32_t* y,
                                      int32_t* width, int32_t* height);
VX_EXPORT int32_t CFG_GetButtonCommandID(OBJ_Object* button);
VX_EXPORT int32_t CFG_GetButtonLoc(OBJ_Object* button, int32_t* x, int32_t* y, int32_t* width,
                                   int32_t* height);
VX_EXPORT int32_t CFG_CalculateButtonPositions(OBJ_Object* box);
VX_EXPORT int32_t CFG_ResetButtonPositions(int32_t key);
VX_EXPORT int32_t CFG_ResizeButtonBoxes(int32_t size);
VX_EXPORT int32_t CFG_IsCommandInBox(int32_t key, int32_t command);
VX_EXPORT int32_t CFG_AddCommandToBox(int32_t key, int32_t command, int32_t reference,
                                      int32_t place);
VX_EXPORT int32_t CFG_DeleteCommandFromBox(int32_t key, int32_t command);
// The caller frees the array with RMM_Free.
VX_EXPORT int32_t* CFG_GetBoxDefinition(int32_t key);
VX_EXPORT int32_t CFG_SetBoxDefinition(int32_t key, const int32_t* ids, int32_t count);
VX_EXPORT int32_t CFG_AddButtonSeparator(int32_t key, int32_t command, int32_t place);
VX_EXPORT int32_t CFG_DeleteButtonSeparator(int32_t key, int32_t command, int32_t place);

VX_END_DECLS

// ---- end of the compiled UI configuration block ------------------------------------------

// ---- Pen maps and mask tables -------------------------------------------------------------

struct SEL_DSP;

// Object types of the tables.
enum { CFG_MASK_TABLE_TYPE = 464, CFG_PEN_MAP_TYPE = 465 };

// A mask table's header as read from its file (72 bytes, little-endian).
typedef struct CFG_MaskHeader {
    char label[32];
    int32_t widthNumerator;
    int32_t widthDenominator;
    int32_t widthUnit;
    int32_t count;
    int32_t next;
    int32_t flags;
    int32_t unused;
    int32_t limit;
    uint8_t widthSource;
    uint8_t colourFlag;
    uint8_t reserved[6];
} CFG_MaskHeader;

VX_BEGIN_DECLS

VX_EXPORT int32_t CFG_LoadMaskFile(OBJ_Object*** tables, int32_t* count, const char* path);
VX_EXPORT int32_t CFG_UnloadMaskTable(OBJ_Object* table);
VX_EXPORT int32_t CFG_GetDefaultMaskTable(OBJ_Object** table, int32_t slot);
VX_EXPORT int32_t CFG_SetDefaultMaskTable(int32_t slot, OBJ_Object* table);
VX_EXPORT int32_t CFG_GetMaskTableLabel(CFG_MaskHeader* label, OBJ_Object* table);
VX_EXPORT int32_t CFG_GetAvailableMaskTables(OBJ_Object*** tables, int32_t* count);
VX_EXPORT int32_t CFG_GetMaskColorFlag(OBJ_Object* table);
VX_EXPORT int32_t CFG_GetMaskType(OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b);
VX_EXPORT int32_t CFG_GetMaskRGB(OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b, uint8_t* outR, uint8_t* outG,
                                 uint8_t* outB);
VX_EXPORT VXHANDLE CFG_GetMaskBrush(const struct SEL_DSP* dsp, OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b,
                                    VXHANDLE dc);
VX_EXPORT double CFG_GetMaskWidth(OBJ_Object* table, uint8_t r, uint8_t g, uint8_t b, double def,
                                  double resolution);
VX_EXPORT VXSTATUS CFG_DestroyMaskPrivateData(OBJ_Object* table);

VX_EXPORT int32_t CFG_LoadPenMapFile(const char* path, OBJ_Object** table);
// CFG_UnloadPenMapTable without force: a workspace document still uses the table.
enum { CFG_ERR_PENMAP_IN_USE = -6201 };
VX_EXPORT int32_t CFG_UnloadPenMapTable(OBJ_Object* table, int32_t force);
VX_EXPORT int32_t CFG_UnloadAllPenMapTables(int32_t force);
VX_EXPORT int32_t CFG_GetAvailablePenMapTables(OBJ_Object*** tables, int32_t* count);
VX_EXPORT int32_t CFG_GetPenMapTableLabel(char* title, OBJ_Object* table);
VX_EXPORT int32_t CFG_GetPenMapLineColourToType(OBJ_Object* table, int32_t pen, int32_t type);
VX_EXPORT int32_t CFG_GetPenMapFillColourToType(OBJ_Object* table, int32_t pen, int32_t type);
VX_EXPORT int32_t CFG_GetPenMapLineColour(OBJ_Object* table, int32_t pen, int32_t type, uint32_t* colour);
VX_EXPORT int32_t CFG_GetPenMapFillColour(OBJ_Object* table, int32_t pen, int32_t type, uint32_t* colour);
VX_EXPORT VXHANDLE CFG_GetPenMapLinePattern(OBJ_Object* table, int32_t pen, int32_t type, VXHANDLE dc,
                                            int32_t displayMode);
VX_EXPORT VXHANDLE CFG_GetPenMapFillPattern(OBJ_Object* table, int32_t pen, int32_t type, VXHANDLE dc,
                                            int32_t displayMode);
VX_EXPORT double CFG_GetPenMapLineWeight(OBJ_Object* table, int32_t pen, int32_t type, double resolution);
VX_EXPORT VXSTATUS CFG_DestroyPenMapPrivateData(OBJ_Object* table);

VX_END_DECLS

// ---- end of the pen maps and mask tables block ----------------------------------------------
