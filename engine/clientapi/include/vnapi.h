/* The flat client library: a client program's calls that drive an engine running in another
   process. C99; every entry answers the server's status code or one of the library's own
   (-1, -2, -4, -14, -18, -40, -60, -100, -102, -107). Windows, instances and ids are 32-bit. */
#ifndef VNAPI_H
#define VNAPI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VN_API __attribute__((visibility("default")))
#else
#define VN_API
#endif

typedef uint32_t VN_HWND;
typedef uint32_t VN_HINSTANCE;
typedef uint32_t VN_DWORD;

/* A notification or query callback: called with the arguments its code takes (see the wire
   document); pass it cast to this type, the generic function pointer of C. Queries return
   their answer code. */
typedef void (*VN_ADVISEPROC)(void);

/* The record VN_GetVersionEx fills up to the caller's size. */
typedef struct VN_VersionRecord {
    uint16_t count; /* bytes filled after this word */
    uint16_t major;
    uint16_t minor;
    uint16_t build;
    uint16_t nOS;
    uint8_t reserved[6];
    char text[1]; /* NUL-terminated, as long as the buffer allows */
} VN_VersionRecord;

/* Transport: 1 COM (the default), 2 window message. */
VN_API int32_t VN_SetTransportMechanism(int16_t mechanism);
VN_API int32_t VN_SetServerTransportWindow(VN_HWND window);

/* Clients. */
VN_API int32_t VN_Startup(VN_HINSTANCE instance);
VN_API int32_t VN_StartupExt(VN_HINSTANCE instance);
VN_API int32_t VN_Shutdown(void);
VN_API int32_t VN_GetClientID(VN_DWORD* clientId, VN_HINSTANCE instance);
VN_API int32_t VN_SetClientID(VN_DWORD clientId);
VN_API intptr_t VN_AdviseWndProc(VN_HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);
VN_API int32_t VN_MessageHook(VN_HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
VN_API int32_t VN_LockVexilor(int16_t lock);
VN_API int32_t VN_StartVexilor(int32_t show);
VN_API int32_t VN_UnitConversion(int32_t fromUnit, double value, int32_t toUnit, double* result);
VN_API int32_t VN_SetSystemUnit(int16_t measSys, int16_t customIndex, const char* name, int16_t unit, double value);

/* Advise registration. */
VN_API int32_t VN_RegisterSpecialAdvise(int16_t adviseID, int32_t objectID, VN_HWND hWnd, uint32_t message, int16_t mode,
                                        VN_ADVISEPROC callback);
VN_API int32_t VN_UnregisterSpecialAdvise(int16_t adviseID, int32_t objectID, VN_HWND hWnd, uint32_t message, int16_t mode,
                                          VN_ADVISEPROC callback);
VN_API int32_t VN_RegisterAdvise(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback);
VN_API int32_t VN_UnregisterAdvise(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback);
VN_API int32_t VN_RegisterNotify(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback);
VN_API int32_t VN_RegisterQuery(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback);
VN_API int32_t VN_UnregisterNotify(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback);
VN_API int32_t VN_UnregisterQuery(int32_t adviseID, int32_t objectID, VN_ADVISEPROC callback);

/* Properties. */
VN_API int32_t VN_SetProperty(int32_t objectID, uint32_t propertyID, int32_t subID, int32_t value);
VN_API int32_t VN_SetPropertyDouble(int32_t objectID, uint32_t propertyID, int32_t subID, double value);
VN_API int32_t VN_SetPropertyString(int32_t objectID, uint32_t propertyID, int32_t subID, const char* pValue);
VN_API int32_t VN_GetProperty(int32_t objectID, uint32_t propertyID, int32_t subID, void* pValue);
VN_API int32_t VN_GetPropertyString(int32_t objectID, uint32_t propertyID, int32_t subID, int16_t maxSize, char* pValue);
VN_API int32_t VN_SetMenuStatus(int16_t menuID, int16_t state);
VN_API int32_t VN_BatchSetMenuStatus(int16_t menuID, int16_t state);
VN_API int32_t VN_GetMenuStatus(int16_t menuID, int16_t* pState);
VN_API int32_t VN_SetZoom(int32_t docwinID, uint16_t zoom);
VN_API int32_t VN_GetLayerColor(int32_t docwinID, int32_t layerID, int32_t* pColor);
VN_API int32_t VN_SetLayerColor(int32_t docwinID, int32_t layerID, int32_t color);

/* Menus, user interface and engine control. */
VN_API int32_t VN_RefreshMenus(void);
VN_API int32_t VN_GetMenuDefinition(uint16_t menuID, int16_t bufSize, char* pResults);
VN_API int32_t VN_AddMenuItem(uint16_t menuID, uint16_t cmdID, uint16_t itemType, const char* pRelCmdID, uint16_t relPsn);
VN_API int32_t VN_DeleteMenuItem(uint16_t menuID, const char* pCommandID);
VN_API int32_t VN_InterceptSpecialMenuAction(uint16_t menuID, uint16_t state, VN_HWND hCallbackWnd);
VN_API int32_t VN_InterceptMenuAction(uint16_t menuID, uint16_t state);
VN_API int32_t VN_ApproveMenuAction(uint16_t menuID);
VN_API int32_t VN_SetUIConfiguration(uint16_t cfgUI, uint16_t state);
VN_API int32_t VN_GetUIConfiguration(uint16_t cfgUI, uint16_t* pState);
VN_API int32_t VN_SetExternalLib(uint32_t libName, uint32_t state, uint32_t attrib);
VN_API int32_t VN_SetCursorResourceID(int16_t cursorNum, uint16_t newID);
VN_API int32_t VN_EnableSystemMenuCommands(int32_t docwinID, uint32_t commands);
VN_API int32_t VN_EnableDragDrop(uint16_t frameDragDrop, uint16_t docWndDropDrag);
VN_API int32_t VN_FreezeUI(uint16_t bFreeze);
VN_API int32_t VN_ShowDialog(int32_t docwinID, uint16_t dialogID);
VN_API int32_t VN_SelectedSetCommand(int32_t docwinID, uint16_t command);
VN_API int32_t VN_ShowVexilor(uint16_t inMode);
VN_API int32_t VN_MoveVXWindow(uint16_t x1, uint16_t y1, uint16_t dx, uint16_t dy);
VN_API int32_t VN_EndVexilor(void);
VN_API int32_t VN_Terminate(void);
VN_API int32_t VN_GetVXVersion(uint16_t* major, uint16_t* minor, uint16_t* build, int16_t maxLen, char* pVersion);
VN_API int32_t VN_GetVersionEx(VN_VersionRecord* pInfo, uint16_t bufSize, uint16_t* pSize);
VN_API int32_t VN_GetErrorMessage(uint16_t error, int16_t bufferSize, char* pBuffer);
VN_API int32_t VN_ProcessCmdLine(const char* cmdLine);
VN_API int32_t VN_GenerateCommandReport(const char* szFilename);
VN_API int32_t VN_ProcessOperations(int32_t docwinID, int32_t pageID, int32_t* outdocwinID, const char* szOperations,
                                    int32_t* tndocwinID, uint16_t* pLastStep);
VN_API int32_t VN_AllocateLocationID(uint16_t* pLocationID);
VN_API int32_t VN_FreeLocationID(uint16_t locationID);
VN_API int32_t VN_GetMouseNotifyUnits(uint16_t* pUnits);
VN_API int32_t VN_SetMouseNotifyUnits(uint16_t units);
VN_API int32_t VN_GetHotspotNotifyUnits(uint16_t* pUnits);
VN_API int32_t VN_SetHotspotNotifyUnits(uint16_t units);

/* The record VN_GetLayerInfo fills: 498 bytes, packed on 2-byte bounds. */
#pragma pack(push, 2)
typedef struct VN_LayerInfo {
    uint16_t layerType;
    uint16_t tileCount;
    uint32_t colorCount;
    uint32_t sizePixelX;
    uint32_t sizePixelY;
    uint16_t resolutionX;
    uint16_t resolutionY;
    uint32_t tileSizeX;
    uint32_t tileSizeY;
    uint32_t entityCount;
    uint32_t selectedCount;
    uint16_t apiFormatID;
    uint16_t subPageNum;
    char headerString[100];
    char dataString[100];
    char fileName[256];
    uint16_t headerRotation;
} VN_LayerInfo;
#pragma pack(pop)

/* The settings VN_RasterizeFileToMemory reads (376 bytes): 30 slots and two texts. The
   text and its four settings are sent only when the text is not empty; setting24 outside
   0..15 becomes 1 and setting25 outside 1..3 becomes 2, in this record too. With toFile
   non-zero, *ppBuffer names the output file on entry (at most 99 characters). */
typedef struct VN_RasterizeSettings {
    int32_t documentID;
    int32_t setting2[5];    /* fields 2 to 6 */
    int32_t formatID;
    int32_t setting8[10];   /* fields 8 to 17 */
    int32_t toFile;
    int32_t setting19;
    char text[128];
    int32_t textSetting21;
    char fontName[128];
    int32_t textSetting23;
    int32_t setting24;
    int32_t setting25;
    int32_t textSetting26;
    int32_t textSetting27;
    int32_t setting28;
    int32_t setting29[4];   /* fields 29 to 32 */
} VN_RasterizeSettings;

/* Document windows, pages, layers and views with lists, records or checks of their own. Id
   counts are the number of ids copied: never more than the caller's array holds, except the
   three window lists, which give the engine's count and copy at most maxDocwins ids. */
VN_API int32_t VN_OpenDocumentWindow(int16_t location, const char* filename, int16_t maxDocwins, int16_t* pDocwinCount,
                                     int32_t* pDocwinIDs);
VN_API int32_t VN_OpenPages(int16_t location, const char* filename, uint16_t firstPageNum, uint16_t lastPageNum,
                            int16_t maxDocwins, int16_t* pDocwinCount, int32_t* pDocwinIDs);
VN_API int32_t VN_GetDocumentWindows(int16_t maxDocwins, int16_t* pDocwinCount, int32_t* pDocwinIDs);
VN_API int32_t VN_GetDirtyDocumentWindows(int16_t maxDocwins, int16_t* pDocwinCount, int32_t* pDocwinIDs);
VN_API int32_t VN_GetDocumentViewDocwins(int32_t docwinID, int16_t maxDocwins, int16_t* pViewCount, int32_t* pDocwinIDs);
VN_API int32_t VN_GetPageIDs(int32_t objectID, int16_t maxCount, int16_t* pCount, int32_t* pPageIDs);
VN_API int32_t VN_GetDirtyPageIDs(int32_t docwinID, int16_t maxCount, int16_t* pCount, int32_t* pPageIDs);
VN_API int32_t VN_GetLayerIDs(int32_t pageID, int16_t maxLayers, int16_t* pLayerCount, int32_t* pLayerList);
VN_API int32_t VN_ImportPages(int32_t objectID, int16_t pageNumber, int16_t relFlag, int32_t parentID, int16_t location,
                              const char* filename, int16_t firstPageNum, int16_t lastPageNum, int32_t* pPageIDs);
VN_API int32_t VN_GetLayerInfo(int32_t docwinID, int32_t layerID, VN_LayerInfo* pInfo);
VN_API int32_t VN_GetLayerProperties(int32_t layer, int32_t resBufSize, const char* propertyNames, char* resBuf);
VN_API int32_t VN_ImportLayerToRegion(int32_t docwinID, int32_t pageID, int16_t location, const char* filename,
                                      const char* label, double x1, double y1, double x2, double y2, int16_t units,
                                      int16_t reserved, int16_t mode, int32_t* pNewLayerID);
VN_API int32_t VN_GetObjectMER(int32_t objectID, int16_t units, double* pX1, double* pY1, double* pX2, double* pY2);
VN_API int32_t VN_GetVisibleObjectMER(int32_t docwinID, int32_t objectID, int16_t units, double* pX1, double* pY1,
                                      double* pX2, double* pY2);
/* 1 when the engine answers, else 0. */
VN_API int32_t VN_IsVexilorRunning(void);
VN_API int32_t VN_Merge(int32_t docwinID, int16_t mergeType, int16_t xResolution, int16_t yResolution, int16_t bColor,
                        int16_t bDither, int32_t* pNewPage);

/* Document data in memory: returned bytes are in memory of their length + 10 (the last 10
   zero) that the caller frees with VN_FreeDocObjectMemory. */
VN_API int32_t VN_FreeDocObjectMemory(void* pBuffer);
VN_API int32_t VN_LoadMemoryDocument(const void* pFileData, int32_t numBytes, int32_t* pDocumentID);
VN_API int32_t VN_SaveDocObjectToMemory(int32_t documentID, int16_t formatID, void** ppBuffer, uint32_t* pNumBytes);
VN_API int32_t VN_Load3DDocument(int16_t location, const char* pFilename, int32_t* pDocumentID, void** ppBuffer,
                                 uint32_t* pNumBytes);
VN_API int32_t VN_GetDocument3DData(int32_t documentID, void** ppBuffer, uint32_t* pNumBytes);
VN_API int32_t VN_RasterizeFileToMemory(VN_RasterizeSettings* pSettings, void** ppBuffer, uint32_t* pNumBytes);
VN_API int32_t VN_GetRasterTile(int32_t layerID, int32_t x, int32_t y, int32_t width, int32_t height, double zoomFactor,
                                int16_t formatID, int16_t scaleToGray, int32_t maxSize, void* pTileBuf, uint32_t* pNumBytes);
VN_API int32_t VN_GetObjectPalette(int32_t objectID, int16_t flags, int16_t* pNumColours, uint32_t* pColours);

/* Printing and fax. The record VN_GetPrintOptions fills: eight values and the print-to-file
   name, at most 515 characters and always terminated. */
typedef struct VN_PrintOptions {
    int16_t ColorType, Threshold, Brightness, ScaleType, Orientation, Annotation, Hotspot, fileinfo;
    char fileName[516];
} VN_PrintOptions;

/* The 88-byte record VN_FaxDocumentWindowEx reads; recordSize must be 88. */
#pragma pack(push, 2)
typedef struct VN_FaxRecord {
    uint16_t recordSize;
    uint16_t reserved;
    int32_t docwinID;
    char phoneNumber[60];
    int16_t pageRange, firstPage, lastPage, mode, resolution, bTile, scale, orientation, bBanner, bWatermark;
} VN_FaxRecord;
#pragma pack(pop)

VN_API int32_t VN_SetPrintOptions(int16_t s1, int16_t s2, int16_t s3, int16_t s4, int16_t s5, int16_t s6, int16_t s7,
                                  int16_t s8);
VN_API int32_t VN_SetPrintOptionsEx(int16_t colorType, int16_t threshold, int16_t brightness, int16_t scaleType,
                                    int16_t orientation, int16_t annotations, int16_t hotspots, int16_t flags,
                                    const char* filename, int16_t writeToINI);
VN_API int32_t VN_GetPrintOptions(VN_PrintOptions* pOptions);
VN_API int32_t VN_SetPrinterName(const char* printerName, const char* driverName, const char* deviceName);
/* The count is the number of ids copied: at most maxCount and what the reply holds. */
VN_API int32_t VN_GetPrinterTrayIDs(int16_t maxCount, int16_t* pCount, int16_t* pTrayIDs);
/* A mode of 4 comes back as 36. */
VN_API int32_t VN_GetPrintMode(int32_t* pMode);
VN_API int32_t VN_SetBannerPrintOptions(int16_t bannerLocation, double fontSize, int16_t units, const char* bannerFont,
                                        const char* bannerText, int16_t writeToINI);
/* The job name is copied only when shorter than jobNameSize; else -223. */
VN_API int32_t VN_FaxDocumentWindow(int32_t docwinID, const char* phoneNumber, int16_t pageRange, int16_t firstPage,
                                    int16_t lastPage, int16_t mode, int16_t resolution, int16_t bTile, int16_t scale,
                                    int16_t orientation, int16_t jobNameSize, char* jobName);
VN_API int32_t VN_FaxDocumentWindowEx(const VN_FaxRecord* pFax, int16_t jobNameSize, char* jobName);

/* Mask tables, formats, file information and the pens of a document: counts are the number
   of entries copied, at most maxCount and what the reply holds. */
VN_API int32_t VN_LoadMaskTableFile(const char* pFilename, int16_t maxCount, int32_t* pTableIDs, int16_t* pCount);
VN_API int32_t VN_GetAvailableMaskTables(int16_t maxCount, int32_t* pTableIDs, int16_t* pCount);
VN_API int32_t VN_EnumerateDocumentPens(int32_t documentID, int16_t maxCount, int16_t* pCount, int16_t* pPens);
VN_API int32_t VN_SetFormatAttribute(uint16_t format, uint16_t tag, const char* pValue);
VN_API int32_t VN_GetFileType(const char* szFilename, int16_t* pFormatID);
VN_API int32_t VN_GetFormatList(uint16_t Class, uint16_t maxCount, int16_t* pCount, int16_t* pFormats);
/* pResult receives at most twice the name's length + 8 bytes. */
VN_API int32_t VN_GetFileInfo(const char* szFilename, int32_t RequestingType, char* pResult);

/* Button bars, external commands and dialogs. */
VN_API int32_t VN_GetButtonBarDefinition(int16_t buttonBar, int16_t maxCount, uint16_t* pCmdList, int16_t* pCount);
VN_API int32_t VN_SetButtonBarDefinition(int16_t buttonBar, const uint16_t* pCmdList, int16_t numCmds);
VN_API int32_t VN_AddExternalCommand(uint16_t commandID);
VN_API int32_t VN_AddExternalCommandEx(uint16_t commandID, const char* menuLabel, const char* toolTip,
                                       const char* statusTip);
VN_API int32_t VN_SetCommandMenuLabel(uint16_t commandID, const char* label, int16_t bResetMenus);
VN_API int32_t VN_SetCommandToolTip(uint16_t commandID, const char* text);
VN_API int32_t VN_SetCommandStatusTip(uint16_t commandID, const char* text);
/* The output list is at most cbOutputInfoSize bytes and ends with two NULs within them. */
VN_API int32_t VN_InvokeExternalDialog(int32_t hParentWnd, int16_t dialogID, const char* pInputInfo,
                                       uint16_t cbOutputInfoSize, char* pOutputInfo, int16_t* pResult);

/* Languages: the names are at most 80 characters, each buffer 81 bytes. */
VN_API int32_t VN_GetLanguage(char* szEnglishName, char* szLocalName);
VN_API int32_t VN_RegisterLanguageTable(const char* pLangPath, const char* pFileMask, int32_t* pLangTableID);
/* Exactly cbBuffer bytes, NULs between the names included. */
VN_API int32_t VN_GetAvailableLanguages(uint16_t cbBuffer, char* szBuffer);

/* Vector object descriptions, hotspots, user attributes and symbols. Strings and BLOBs that
   would not fit a 16-bit block size (65,462 characters of the two strings, a 65,467-byte
   BLOB) are refused with -4. What comes back is at most the caller's size. */
VN_API int32_t VN_GetVectorObjectDescription(int32_t layerID, int32_t vectorID, int16_t maxDescSize,
                                             void* pObjectDesc, int16_t* pDescSize);
VN_API int32_t VN_PlaceVectorObject(int32_t layerID, const void* pObjectDesc, int16_t descSize);
VN_API int32_t VN_SetHotspotData(int32_t layerID, const char* hotspotID, const char* newData);
VN_API int32_t VN_SetHotspotID(int32_t layerID, const char* hotspotID, const char* newID);
VN_API int32_t VN_PlaceHotspotBLOB(int32_t layerID, uint16_t blobLen, const void* pBLOB);
VN_API int32_t VN_GetHotspotBLOB(int32_t layerID, const char* hotspotID, uint16_t dataLen, uint16_t* pNumBytes,
                                 void* pBLOB);
VN_API int32_t VN_SetUserAttribute(int32_t objID, const char* attrID, int16_t attrDataSize, const void* attrData);
/* attrData holds attrDataSize bytes; it is left empty when the engine refuses. */
VN_API int32_t VN_GetUserAttribute(int32_t objID, const char* attrID, int16_t attrDataSize, char* attrData);
VN_API int32_t VN_SaveSymbol(int32_t objectID, const char* fileName, const char* label);

/* Text. Bit 0 of flags set: case sensitive is off in the engine's word (it is inverted);
   bit 1 is kept. matchString holds the low 16 bits of matchStringLen bytes. */
VN_API int32_t VN_FindTextMatch(int32_t docwinID, const char* pText, int32_t flags, int16_t direction);
VN_API int32_t VN_TextSearch(int32_t docwinID, int32_t layerID, int32_t searchType, const char* searchString,
                             int32_t occurrence, int32_t matchStringLen, int32_t* matchCount, int16_t* objectType,
                             int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2, char* matchString);
VN_API int32_t VN_TextReplace(int32_t docwinID, int32_t layerID, int32_t searchType, const char* searchString,
                              const char* replaceString, int32_t occurrence, int32_t* matchCount);
VN_API int32_t VN_PlaceTextFillStyle(int32_t docwinID, int16_t unitType, int32_t x, int32_t y, const char* pText,
                                     uint32_t color, int16_t typeFace, double fontSize, int16_t sizeUnits,
                                     const char* fontName, int16_t angle, int16_t fillStyle);
VN_API int32_t VN_PlaceText(int32_t docwinID, int16_t unitType, int32_t x, int32_t y, const char* pText,
                            uint32_t color, int16_t typeFace, double fontSize, int16_t sizeUnits, const char* fontName,
                            int16_t angle);

/* 3D views: positions 0 to 6; angles 0 to 360 (a NaN is refused), speed 0 to 100. */
VN_API int32_t VN_SetViewPosition(int32_t docwinID, int32_t position);
VN_API int32_t VN_PerspectiveView(int32_t docwinID, int16_t perspective);
VN_API int32_t VN_SetAutospinAngle(int32_t docwinID, double xAngle, double yAngle, double zAngle, int32_t speed,
                                   int32_t angleUnits);

/* A character's outline: polyPtCnt points of (x, y) and verticeCnt polygon point counts, each
   array with four spare zero bytes; NULL when there are none. Released by VN_FreeCharInfo. */
typedef struct VN_CharInfo {
    uint16_t charID;
    double advancedWidth;
    int32_t polyPtCnt;
    int32_t* polyPts;
    int32_t verticeCnt;
    int32_t* vertices;
} VN_CharInfo;
/* pCharIDs ends with 0xFFFF; ppCharInfo has room for one entry per code before it. */
VN_API int32_t VN_GetCharInfo(const char* pFontName, int16_t charSet, double fontHeight, double fontWidth,
                              const uint16_t* pCharIDs, VN_CharInfo** ppCharInfo);
VN_API int32_t VN_FreeCharInfo(VN_CharInfo** ppCharInfo, int16_t count);

/* External windows: the window's class and text (each at most 127 characters) travel with
   it. VN_ProcessExternalWindowMessage answers 0 unless the engine API library is already
   loaded in this process. */
VN_API int32_t VN_RegisterExternalWindow(uint32_t hWnd, int16_t extWinType, int32_t* pExtWinID);
VN_API int32_t VN_RegisterExternalDocumentWindow(uint32_t hWnd, int32_t* pExtWinID);
VN_API int32_t VN_HandleExternalDocumentWindow(int32_t extWinID, int32_t mode);
VN_API int32_t VN_OpenExternalDocumentWindow(int32_t docwinID, int16_t location, const char* fileName,
                                             const char* title, int16_t flags);
VN_API int32_t VN_GetExtDocumentWindowMode(int32_t docwinID, int32_t* pMode);
VN_API intptr_t VN_ProcessExternalWindowMessage(uint32_t hWnd, uint32_t message, uint32_t wParam, uint32_t lParam);

/* Internet transfer: pLocalFile receives at most 260 bytes. The account and password are
   cleared from the shared memory after the call. */
VN_API int32_t VN_FtpFileDownload(const char* pServer, const char* pUserID, const char* pPassword, int16_t port,
                                  const char* pRemoteFile, int16_t option, char* pLocalFile);
VN_API int32_t VN_HttpFileDownload(const char* pServer, const char* pUserID, const char* pPassword, int16_t port,
                                   const char* pRemoteFile, int16_t option, char* pLocalFile);
VN_API int32_t VN_FileUpload(int16_t useHttp, const char* pServer, const char* pUserID, const char* pPassword,
                             int16_t port, const char* pLocalFile, const char* pRemoteFile);

#include "vnapi_rows.h"

#ifdef __cplusplus
}
#endif

#endif
