// The engine API's implementation functions that the controls call with C linkage. Each
// answers an API status code (vx/api.h) unless noted.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "vx/api.h"

VX_BEGIN_DECLS

// Errors: the text of a code ("Failure." for an unknown one), always 0; the API code of the
// core's last error (-1 when none), its text copied first when a buffer is given.
VX_EXPORT int32_t IMPL_GetErrorMessage(int32_t error, int32_t bufferSize, char* pBuffer);
VX_EXPORT int32_t IMPL_GetLastError(int32_t cbBuffer, char* pBuffer);
VX_EXPORT int32_t IMPL_ConvertResultToAPI(int32_t engineResult);

// Units: the engine unit of an API unit and back within a class mask, or -1.
VX_EXPORT int32_t IMPL_ConvertUnitsFromAPI(int32_t apiUnit, int32_t classMask);
VX_EXPORT int32_t IMPL_ConvertUnitsToAPI(int32_t engineUnit, int32_t classMask);
VX_EXPORT int32_t IUTL_UnitConversion(int32_t fromUnit, double value, int32_t toUnit, double* result);
VX_EXPORT int32_t IUTL_CalculateHotspotEventPoint(double* x, double* y, OBJ_Object* docwin, OBJ_Object* layer,
                                                  double xworkX, double xworkY, int32_t engineUnit);

// Commands and menus.
VX_EXPORT int32_t IMPL_GetCommandStatus(int32_t commandID, int32_t propertyID);
VX_EXPORT int32_t IMPL_SetCommandStatus(int32_t commandID, int32_t propertyID, int32_t apiStatus, int32_t bBatch);
VX_EXPORT int32_t IMPL_RefreshMenus(void);
VX_EXPORT int32_t IMPL_GetMenuDefinition(char* pResults, int32_t bufSize, int32_t menuID);
VX_EXPORT int32_t IMPL_AddMenuItem(int32_t menuID, int32_t cmdID, int32_t itemType, const char* pRelCmdID,
                                   int32_t relPsn);
VX_EXPORT int32_t IMPL_DeleteMenuItem(int32_t menuID, const char* pCommandID);

// Document windows: the frame's MDI children of the view class. Lists report every window
// found and copy at most maxDocwins ids; the changed list's count is cut to what was copied.
VX_EXPORT int32_t IMPL_GetDocumentWindows(int32_t maxDocwins, int16_t* pDocwinCount, uint32_t* pDocwinIDs);
VX_EXPORT int32_t IMPL_GetDirtyDocumentWindows(int32_t maxDocwins, int16_t* pDocwinCount, uint32_t* pDocwinIDs);
VX_EXPORT int32_t IMPL_GetDocumentViewDocwins(uint32_t docwinID, int32_t maxDocwins, int16_t* pViewCount,
                                              uint32_t* pDocwinIDs);
VX_EXPORT int32_t IMPL_GetActiveDocumentWindow(uint32_t* pDocwin);
VX_EXPORT int32_t IMPL_SetActiveDocumentWindow(uint32_t docwinID, int32_t action, uint32_t* pDocwinID);
VX_EXPORT int32_t IMPL_GetDocwinIDFromHWnd(VXHANDLE hWnd, uint32_t* pDocwinID);
VX_EXPORT int32_t IMPL_GetFrameHWnd(VXHANDLE* pHWnd);
VX_EXPORT int32_t IMPL_GetHWndFromDocwinID(uint32_t docwinID, VXHANDLE* pHWnd);
VX_EXPORT int32_t IMPL_GetDocumentID(uint32_t objectID, uint32_t* documentID);
VX_EXPORT int32_t IMPL_FlushWorklist(int32_t queryUser);
VX_EXPORT int32_t IMPL_CloseAllDocumentWindows(int32_t promptForSave);
VX_EXPORT int32_t IMPL_DocumentDebugInfo(uint32_t docwinID, const char* szFilename, int32_t flags);
VX_EXPORT int32_t IMPL_CreateDocumentWindow(const char* title, uint32_t* pDocwinID);
VX_EXPORT int32_t IMPL_OpenDocumentWindow(int16_t location, const char* filename, int16_t maxDocwins,
                                          int16_t* pDocwinCount, uint32_t* pDocwinIDs);
VX_EXPORT int32_t IMPL_ReplaceDocument(uint32_t docwinID, int16_t savePrompt, int16_t location, const char* fileName,
                                       uint32_t* newDocwinID);
VX_EXPORT int32_t IMPL_MoveDocumentWindow(uint32_t docwinID, int16_t x1, int16_t y1, int16_t dx, int16_t dy);
VX_EXPORT int32_t IMPL_ShowDocumentWindow(uint32_t docwinID, int16_t mode);
VX_EXPORT int32_t IMPL_CloseDocumentWindow(uint32_t docwinID, int32_t saveCheck);
VX_EXPORT int32_t IMPL_OpenODMADocument(const char* szODMADocumentID, uint32_t* pDocwinID);
// pFileBuf: names each ended by a zero byte, the list by an empty name; the first 199 open.
VX_EXPORT int32_t IMPL_OpenMultiPageDocument(uint32_t* pNewDocwinID, const char* pFileBuf);
VX_EXPORT int32_t IMPL_UpdateThumbnailWin(uint32_t objectID);

// Layers: named raster properties ("|"-joined names, "name=value, " pieces), resolutions,
// a window's colour override (red above 255 removes it), counts, pixels and memory.
VX_EXPORT int32_t IMPL_GetLayerProperties(uint32_t layerID, const char* request, int32_t bufferSize, char* resBuf);
VX_EXPORT int32_t IMPL_GetLayerResolution(uint32_t layerID, int32_t* xres, int32_t* yres);
VX_EXPORT int32_t IMPL_SetLayerRGBColor(uint32_t docwinID, uint32_t layerID, int16_t red, int16_t green, int16_t blue);
VX_EXPORT int32_t IMPL_GetLayerRGBColor(uint32_t docwinID, uint32_t layerID, int16_t* red, int16_t* green,
                                        int16_t* blue);
VX_EXPORT int32_t IMPL_GetNumberLayers(uint32_t docwinID, uint32_t objectID, int16_t* count);
VX_EXPORT int32_t IMPL_GetRasterPixelCount(int32_t* black, int32_t* white, uint32_t layerID);
// A layer's description (window -1: none; header and data texts take 100 bytes, the file
// name 520); the ids of a page's layers appended to a counted array of 32-bit items; a layer
// moved to a place among its page's layers, or beside another layer by 1/100000 of its size.
VX_EXPORT int32_t IMPL_GetLayerInfo(uint32_t docwinID, uint32_t layerID, int16_t* layerType, int32_t* numColors,
                                    int32_t* width, int32_t* length, int32_t* xres, int32_t* yres, int16_t* numTiles,
                                    int32_t* tileWidth, int32_t* tileLength, int32_t* numElements,
                                    int32_t* numSelected, int16_t* format, int16_t* subPage, char* headerText,
                                    char* dataText, char* fileName, int16_t* headerRotation);
VX_EXPORT int32_t IMPL_GetLayerIDs(int16_t* count, void** pLayerList, uint32_t pageID);
VX_EXPORT int32_t IMPL_ReorderLayers(uint32_t layerID, int16_t position);
VX_EXPORT int32_t IMPL_MoveLayer(uint32_t layerID, uint32_t relativeID, int32_t units, int32_t x1, int32_t y1,
                                 int32_t x2, int32_t y2);
VX_EXPORT int32_t IMPL_GetDisplayLayer(uint32_t docwinID, uint32_t layerID, int16_t* visible);
VX_EXPORT int32_t IMPL_SetDisplayLayer(uint32_t docwinID, uint32_t layerID, int32_t visible);
VX_EXPORT int32_t IMPL_GetMemoryStats(int32_t* active, int32_t* total, int32_t* peak, int32_t* totalSize,
                                      int32_t* peakSize);

// Views: rotation codes 0 to 6 (absolute 0, 90, 180, 270; then clockwise, counter-clockwise,
// half turn), scroll-bar flags 0 to 3 (bit 0 horizontal, bit 1 vertical), detail levels 1
// to 5, and second views (type 0 default, 1 a copy of the current view).
VX_EXPORT int32_t IMPL_SetViewRotate(uint32_t docwinID, uint32_t pageID, int32_t rotate);
// A layer turned by quarter turns in a window: vector layers about their centre, raster
// layers through their map; -45 when the id names no layer and a turn is asked.
VX_EXPORT int32_t IMPL_RotateLayer(uint32_t docwinID, uint32_t layerID, int32_t rotate);
VX_EXPORT int32_t IMPL_SetDocumentScrollBars(uint32_t docwinID, int32_t barFlags);
VX_EXPORT int32_t IMPL_SetPageScrollBars(uint32_t docwinID, uint32_t pageID, int32_t barFlags);
VX_EXPORT int32_t IMPL_ChangeDetailLevel(uint32_t objectID, int32_t detaillevel);
VX_EXPORT int32_t IMPL_NewView(uint32_t docwinID, int16_t viewType, uint32_t* pNewDocwinID);
VX_EXPORT int32_t IMPL_NewExternalView(uint32_t docwinID, int16_t viewType, uint32_t newDocwinID, int32_t flags);

// Pages and layers added: position flags 0 before, 1 after, 2 first, 3 last (page number 0
// means after page 1); a whole file (first page -1) or a range imported, at most arraySize
// ids written and counted, 2 when cut; API layer types 1 to 5; region modes 1 to 3.
VX_EXPORT int32_t IMPL_NewPage(uint32_t docPageID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID,
                               int16_t pageType, const char* pageTitle, uint32_t* pPageID);
VX_EXPORT int32_t IMPL_ImportPage(uint32_t objectID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID,
                                  int16_t location, const char* fileName, const char* pageTitle, uint32_t* pPageID);
VX_EXPORT int32_t IMPL_ImportPages(uint32_t objectID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID,
                                   int16_t location, const char* fileName, int32_t firstPage, int32_t lastPage,
                                   int32_t arraySize, uint32_t* pPageIDs, int32_t* pNumPages);
VX_EXPORT int32_t IMPL_NewLayer(uint32_t objectID, int16_t layerType, uint32_t* pLayerID);
VX_EXPORT int32_t IMPL_ImportLayer(uint32_t objectID, int16_t location, const char* fileName, uint32_t* pLayerID);
VX_EXPORT int32_t IMPL_ImportLayerToRegion(uint32_t* pLayerID, uint32_t docwinID, uint32_t pageID,
                                           const char* fileName, const char* label, int16_t location, double x1,
                                           double y1, double x2, double y2, int32_t units, int32_t regionMode);

// External windows: a host's window of this process made an engine document (0), reference
// (1) or detail (2) window, optionally with an engine child of class "Vexilor:ExternalWindow"
// whose procedure (registered by the host) routes input by the mode word in window word 0.
VX_EXPORT VXLPARAM API_ExternalWindowProc(VXHANDLE hWnd, uint32_t message, VXWPARAM wParam, VXLPARAM lParam);
VX_EXPORT int32_t IMPL_RegisterExternalWindow(VXHANDLE hWnd, int16_t extWinType, uint32_t* pExtWinID);
VX_EXPORT int32_t IMPL_UnregisterExternalWindow(uint32_t extWinID);
VX_EXPORT int32_t IMPL_HandleExternalWindow(uint32_t extWinID, int32_t mode);
VX_EXPORT int32_t IMPL_ResetExternalWindowSize(uint32_t extWinID);
VX_EXPORT int32_t IMPL_LinkToDocumentWindow(uint32_t extWinID, uint32_t docwinID);
VX_EXPORT int32_t IMPL_SetExtDocumentWindowMode(uint32_t docwinID, int32_t mode);
VX_EXPORT int32_t IMPL_GetExtDocumentWindowMode(uint32_t docwinID, int32_t* pMode);
VX_EXPORT int32_t IMPL_OpenExternalDocumentWindow(uint32_t docwinID, int16_t location, const char* fileName,
                                                  const char* title, int32_t flags);

// Locations and small settings.
VX_EXPORT int32_t IMPL_AllocateLocationID(uint16_t* pLocationID);
VX_EXPORT int32_t IMPL_FreeLocationID(uint16_t locationID);
VX_EXPORT int32_t IMPL_GetXRefPath(int32_t apiFormatID, int32_t maxLen, char* pXRefPath);
// The caller's text is cut at the failing folder when one of its folders is missing.
VX_EXPORT int32_t IMPL_SetXRefPath(int32_t apiFormatID, char* pXRefPath);
VX_EXPORT int32_t IMPL_GetSymbolList(int32_t* pNumSymbols, char* pFileBuf, int32_t bufSize);
VX_EXPORT int32_t IMPL_SetHotspotPromptDataFlag(int32_t setValue);
VX_EXPORT int32_t IMPL_GetHotspotPromptDataFlag(int32_t* pValue);
VX_EXPORT int32_t IMPL_SetSystemUnit(int16_t MeasSys, int16_t customIndex, const char* name, int16_t unit,
                                     double value);
VX_EXPORT int32_t IMPL_GetNotifyUnits(int32_t* pUnits, int32_t notifyID);
VX_EXPORT int32_t IMPL_SetNotifyUnits(int32_t notifyID, int32_t units);
VX_EXPORT int32_t API_XRefGroupForTests(int32_t apiFormatID);

// File formats, file names and format settings. GetFileInfo's name buffer holds
// VN_FILE_INFO_SIZE bytes; GetFormatList's counted list is the caller's to free (LST_DeleteItems).
#define VN_FILE_INFO_SIZE 84
struct FMT_FormatEntry;
VX_EXPORT int32_t IMPL_GetFileFormat(OBJ_Object* document, int32_t* pFormat);
VX_EXPORT int32_t IMPL_SetFileFormat(OBJ_Object* document, int32_t format);
VX_EXPORT int32_t IMPL_GetSourceFormat(uint32_t objectID, int16_t* pFormat);
VX_EXPORT int32_t IMPL_GetFormatExtension(char* pBuffer, int32_t format, int32_t bufSize);
VX_EXPORT int32_t IMPL_GetFileType(const char* pFilename, int32_t* pFormat);
VX_EXPORT int32_t IMPL_GetFileTypeName(int16_t format, int16_t bufSize, char* pBuffer);
VX_EXPORT int32_t IMPL_GetFormatList(int16_t classBits, struct FMT_FormatEntry** pList, int32_t* pDefault);
VX_EXPORT int32_t IMPL_GetFileInfo(const char* pFilename, int32_t requestType, char* pName);
VX_EXPORT int32_t IMPL_GetFilename(OBJ_Object* object, char* pBuffer, int32_t bufSize);
VX_EXPORT int32_t IMPL_SetFilename(OBJ_Object* object, const char* pFilename);
VX_EXPORT int32_t IMPL_SetFmtPenSetting(int16_t flags);
VX_EXPORT int32_t IMPL_GetFmtPenSetting(int16_t* pFlags);
VX_EXPORT int32_t IMPL_SetFormatAttribute(int32_t format, int32_t tag, const char* pValue);
VX_EXPORT int32_t IMPL_GetFormatAttribute(int32_t format, int32_t tag, int32_t bufSize, char* pBuffer);
VX_EXPORT int32_t IMPL_SetFormatInputScale(int32_t format, double scale, int32_t scaleUnit, int32_t fit, double width,
                                           double length, int32_t fitUnit);
VX_EXPORT int32_t IMPL_GetFormatInputScale(int32_t format, double* pScale, int32_t* pScaleUnit, int32_t fit,
                                           double* pWidth, double* pLength, int32_t* pFitUnit, int32_t* pActive);

// Pages and objects: object types (0 for no object), parents, page counts, ids and numbers,
// object rectangles in API units, moving a page, page calibration.
VX_EXPORT int32_t IMPL_GetObjectType(uint32_t objectID, int16_t* pType);
VX_EXPORT int32_t IMPL_GetParentID(uint32_t objectID, uint32_t* pParentID);
VX_EXPORT int32_t IMPL_GetNumberPages(uint32_t objectID, int16_t* pCount);
VX_EXPORT int32_t IMPL_GetPageID(uint32_t objectID, int16_t pageNumber, uint32_t* pPageID);
VX_EXPORT int32_t IMPL_GetPageNumber(uint32_t pageID, int16_t* pNumber);
VX_EXPORT int32_t IMPL_GetObjectMER(double* x1, double* y1, double* x2, double* y2, uint32_t objectID, int32_t units);
VX_EXPORT int32_t IMPL_ReorderPage(uint32_t pageID, int16_t pageNumber, int16_t flag, uint32_t parentID);
VX_EXPORT int32_t IMPL_GetPageCalibration(uint32_t docwinID, uint32_t pageID, double* pScale, int16_t* pUnits,
                                          int16_t* pSet);
VX_EXPORT int32_t IMPL_SetPageCalibration(uint32_t docwinID, uint32_t pageID, double scale, int16_t units);

// Loading documents without a window; a loaded document holds one reference, the caller's.
VX_EXPORT int32_t IMPL_LoadDocument(int16_t location, const char* pFilename, uint32_t* pDocumentID);
VX_EXPORT int32_t IMPL_LoadMemoryDocument(const void* pData, int32_t byteCount, uint32_t* pDocumentID);
VX_EXPORT int32_t IMPL_UnloadDocument(uint32_t documentID);
VX_EXPORT int32_t IMPL_LoadDocObjectIntoMemory(uint32_t objectID);
VX_EXPORT int32_t IMPL_UnloadPage(uint32_t pageID);
// The converted 3D data of a file's document, or of a loaded document, in a block of the
// memory manager (size + 10 bytes) that the caller frees; the older, miscased spelling is kept
// beside the correctly cased one.
VX_EXPORT int32_t IMPL_Load3DDocument(int16_t location, const char* pFilename, uint32_t* pDocumentID, void** ppBuffer,
                                      int32_t* pByteCount);
VX_EXPORT int32_t IMPl_GetDocument3DData(uint32_t documentID, void** ppBuffer, int32_t* pByteCount);
VX_EXPORT int32_t IMPL_GetDocument3DData(uint32_t documentID, void** ppBuffer, int32_t* pByteCount);

// Saving to files and memory. SaveDocObjectToMemory: the caller adds a reference to the
// memory storage for the save, which gives it back; the previous target is always restored.
VX_EXPORT int32_t IMPL_SaveObject(uint32_t docwinID, uint32_t objectID, uint32_t flags, int16_t apiFormatID,
                                  const char* filename, const char* title);
VX_EXPORT int32_t IMPL_SaveDocObjectToMemory(uint32_t documentID, int32_t formatID, OBJ_Object* memStorage);
VX_EXPORT int32_t IMPL_GetObjectFileSize(int32_t* pFileSize, uint32_t docObjectID);
VX_EXPORT int32_t IMPL_GetASCII85TagBlob(char* pBuffer, int32_t bufSize, uint32_t docwinID);
VX_EXPORT int32_t IMPL_GetMailDocumentFormat(int32_t* pDocFormat);
VX_EXPORT int32_t IMPL_SetMailDocumentFormat(int32_t docFormat);
VX_EXPORT int32_t IMPL_CopyPageToClipboard(uint32_t docwinID, uint32_t pageID);

// Moving between pages, zoom and repainting in a document window (0 = the active one).
VX_EXPORT int32_t IMPL_GotoPage(uint32_t docwinID, int16_t pageNumber);
VX_EXPORT int32_t IMPL_GotoPageID(uint32_t docwinID, uint32_t pageID);
VX_EXPORT int32_t IMPL_GotoPageRelative(uint32_t docwinID, int16_t offset);
VX_EXPORT int32_t IMPL_SetZoom(uint32_t docwinID, uint32_t pageID, int32_t zoomLevel);
VX_EXPORT int32_t IMPL_Refresh(uint32_t docwinID);
VX_EXPORT int32_t IMPL_SetDocumentWindowRefresh(uint32_t docwinID, int16_t ignoreRefresh);
VX_EXPORT int32_t IMPL_GetDocumentWindowRefresh(uint32_t docwinID, int16_t* pIgnoreRefresh);

// A page range of a file, or a location's document, opened into a document window; at most
// one window is reported (none when maxWindows is 0).
VX_EXPORT int32_t IMPL_OpenPages(int16_t location, const char* pFilename, int16_t firstPage, int16_t lastPage,
                                 int16_t maxWindows, int16_t* pCount, uint32_t* pDocwinIDs);

// The visible part of a page in hundred-thousandths of the page (units 0), and scaling around a
// centre (zoom types 9, the visible centre, and 10, a proportional point).
VX_EXPORT int32_t IMPL_GetVisiblePageArea(uint32_t docwinID, uint32_t pageID, int16_t* pUnits, int32_t* x1,
                                          int32_t* y1, int32_t* x2, int32_t* y2);
VX_EXPORT int32_t IMPL_SetZoomFactor(uint32_t docwinID, uint32_t pageID, int32_t zoomType, double scale, int32_t x,
                                     int32_t y);

// Shows a rectangle of the page: proportional coordinates (type 0) or an API unit code.
VX_EXPORT int32_t IMPL_SetViewWindow(uint32_t docwinID, uint32_t pageID, int32_t coordinateType, int32_t x1,
                                     int32_t y1, int32_t x2, int32_t y2);

// The zoom factor and the visible centre in proportional coordinates; the extents of a page
// (of its visible layers) or of a layer shown in a window; the data of the shown document
// given back to be read again on demand.
VX_EXPORT int32_t IMPL_GetZoomFactor(uint32_t docwinID, uint32_t pageID, double* pScale, int32_t* pX, int32_t* pY);
VX_EXPORT int32_t IMPL_GetVisibleObjectMER(double* x1, double* y1, double* x2, double* y2, uint32_t docwinID,
                                           uint32_t objectID, int32_t units);
VX_EXPORT int32_t IMPL_UnloadPages(uint32_t docwinID);

// A resized revision of the window's page, not yet shown: the caller shows it in a window.
VX_EXPORT int32_t IMPL_ResizePage(uint32_t docwinID, double scale, double aspect, OBJ_Object** pNewPage);

// The core's new list of the pages of an object's document; the caller destroys the list.
VX_EXPORT int32_t IMPL_GetPageIDs(uint32_t objectID, OBJ_Object** pList);

VX_END_DECLS

VX_BEGIN_DECLS
// One attribute of a vector object (0: the layer's single selected element) as text.
VX_EXPORT int32_t IMPL_GetObjectAttribute(uint32_t layerID, uint32_t objectID, int32_t attributeID,
                                          char* resultBuffer);
VX_EXPORT int32_t IMPL_SetObjectAttribute(uint32_t layerID, uint32_t objectID, int32_t attributeID,
                                          const char* pValue, int32_t units);
// Tool ids as the engine's tool commands (-1: none) and back (0 stays 0), and which
// attributes a tool has (0 or -1).
VX_EXPORT int32_t IMPL_ConvertToolFromAPI(int32_t tool);
VX_EXPORT int32_t API_ConvertToolToAPI(int32_t command);
VX_EXPORT int32_t IMPL_CheckIfAttributeApplies(int32_t tool, int32_t attribute);
VX_EXPORT int32_t API_EngineToolForTests(int32_t tool);
// Tool default attributes as text: the system's, an edit layer's, or either (objID -1: the system).
VX_EXPORT int32_t IMPL_GetSystemToolAttribute(int32_t toolID, int32_t attributeID, char* resultBuffer);
VX_EXPORT int32_t IMPL_SetSystemToolAttribute(int32_t toolID, int32_t attributeID, const char* value,
                                              int32_t units);
VX_EXPORT int32_t IMPL_GetLayerToolAttribute(uint32_t layerID, int32_t toolID, int32_t attributeID,
                                             char* resultBuffer);
VX_EXPORT int32_t IMPL_SetLayerToolAttribute(uint32_t layerID, int32_t toolID, int32_t attributeID,
                                             const char* value, int32_t units);
VX_EXPORT int32_t IMPL_GetToolAttribute(uint32_t objID, int32_t toolID, int32_t attributeID, char* resultBuffer);
VX_EXPORT int32_t IMPL_SetToolAttribute(uint32_t objID, int32_t toolID, int32_t attributeID, const char* value,
                                        int32_t units);
VX_END_DECLS

VX_BEGIN_DECLS
// A window's tool (API ids; 0 none, -1 a tool without one) and its page's active layers.
VX_EXPORT int32_t IMPL_GetActiveTool(int32_t* pTool, uint32_t docwinID, uint32_t pageID);
VX_EXPORT int32_t IMPL_SetActiveTool(uint32_t docwinID, uint32_t pageID, int32_t tool);
VX_EXPORT int32_t IMPL_GetActiveLayer(uint32_t docwinID, uint32_t pageID, uint32_t* pActiveRaster,
                                      uint32_t* pActiveLayer);
VX_EXPORT int32_t IMPL_SetActiveLayer(uint32_t docwinID, uint32_t layerID, int32_t isActive);
VX_END_DECLS

VX_BEGIN_DECLS
// Single style values: toward the API never fail (a value without a row comes back unchanged);
// toward the engine answer the table lookup's code and write nothing on failure.
VX_EXPORT int32_t IMPL_LineStyleToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_RasterOpToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_CapStyleToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_DimensionStyleToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_FillStyleToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_JoinStyleToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_TypefaceToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_JustificationToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_IconSizeToAPI(int16_t engineValue, int16_t* pApiValue);
VX_EXPORT int32_t IMPL_LineStyleToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_RasterOpToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_CapStyleToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_DimensionStyleToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_FillStyleToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_JoinStyleToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_TypefaceToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_JustificationToEGF(int16_t apiValue, int16_t* pEngineValue);
VX_EXPORT int32_t IMPL_IconSizeToEGF(int16_t apiValue, int16_t* pEngineValue);
// An edit layer's vector objects by id: the walk (-15 past the last), the count, and the size
// of a description (-1 for a type without one or one beyond 65,535 bytes).
struct EEL_OBJECT;
VX_EXPORT int32_t API_VectorObjectType(int32_t elementType);
VX_EXPORT int32_t API_VectorObjectDescSize(const struct EEL_OBJECT* element);
VX_EXPORT int32_t IMPL_GetFirstVectorObjectID(uint32_t layerID, uint32_t* pVectorID);
VX_EXPORT int32_t IMPL_GetNextVectorObjectID(uint32_t layerID, uint32_t vectorID, uint32_t* pNextVectorID);
VX_EXPORT int32_t IMPL_GetVectorObjectCount(uint32_t layerID, int32_t* pCount);
VX_EXPORT int32_t IMPL_GetVectorObjectDescSize(uint32_t layerID, uint32_t vectorID, uint16_t* pDescSize);
// The description record of one vector object (-2 when maxDescSize is below its size, which is
// still given; -1 for a type without one).
VX_EXPORT int32_t IMPL_GetVectorObjectDescription(uint32_t layerID, uint32_t vectorID, uint16_t maxDescSize,
                                                  void* pObjectDesc, uint16_t* pDescSize);
// A group's live members one level deep (0: the layer's root group), as a counted list of
// 48-byte items the caller owns; and removing one vector object.
VX_EXPORT int32_t IMPL_ListVectorObjects(uint32_t layerID, uint32_t vectorObjectID, void** ppList);
VX_EXPORT int32_t IMPL_DeleteVectorObject(uint32_t layerID, uint32_t vectorID);
// External dialogs (ids 101 to 106) over parameter blocks: lines "key=value", each ending in a
// zero byte, the block in an empty line. A value longer than its record field is refused
// (-4). The block readers and writer over a record of API_DialogRecordSize bytes: size bounds
// the input; the output stays an ended block, -1 when a line does not fit.
VX_EXPORT int32_t IMPL_InvokeExternalDialog(VXHANDLE hParentWnd, int32_t dialogID, const char* pInputInfo,
                                            int32_t cbOutputInfoSize, char* pOutputInfo, int32_t* pResult);
VX_EXPORT size_t API_DialogRecordSize(int32_t dialogID);
VX_EXPORT int32_t API_ReadDialogBlock(int32_t dialogID, const char* block, size_t size, void* record,
                                      size_t recordSize);
VX_EXPORT int32_t API_WriteDialogBlock(int32_t dialogID, const void* record, size_t recordSize, char* const* files,
                                       char* out, size_t size);
// Temporary fonts: ids from a table (a destroyed or unknown id gives -4). A glyph's outline
// goes into room for maxPolyPts (x, y) pairs and maxVertices polygon counts; one that does
// not fit answers 2 with the counts it needs. 3 when neither outline nor advance was found.
VX_EXPORT int32_t IMPL_CreateTempFont(uint32_t* phSelFont, const char* pFontName, int32_t charSet,
                                      double fontHeight, double fontWidth);
VX_EXPORT int32_t IMPL_GetGlyphInfo(uint32_t hSelFont, int32_t charset, int32_t charID, int32_t* pPolyPts,
                                    int32_t maxPolyPts, int32_t* pPolyPtCnt, int32_t* pVertices,
                                    int32_t maxVertices, int32_t* pVerticeCnt, double* pAdvancedWidth);
VX_EXPORT int32_t IMPL_DestroyTempFont(uint32_t hSelFont);
// Job tickets: window 0 names no window here (-102); an empty ticket runs nothing and writes
// no out-value; a failing step gives -1 with its number in *pLastStep.
VX_EXPORT int32_t IMPL_ProcessOperations(uint32_t docwinID, uint32_t pageID, const char* szOperations,
                                         uint32_t* outdocwinID, uint32_t* tndocwinID, uint16_t* pLastStep);
// Edit commands: the group commands 1 to 15 on a window's selection, undo and redo on a layer
// a document window shows, and the option dialogs 1 to 16 (14: the printer set-up).
VX_EXPORT int32_t IMPL_SelectedSetCommand(uint32_t docwinID, int16_t command);
VX_EXPORT int32_t IMPL_EditUndo(uint32_t layerID);
VX_EXPORT int32_t IMPL_EditRedo(uint32_t layerID);
VX_EXPORT int32_t IMPL_ShowDialog(uint32_t docwinID, int32_t dialogID);
// Command strings (slots 1 label, 2 tooltip, 3 status tip; at most 80 characters), help and
// bitmap ids (above 4000), client commands, menu intercepts and the button bars 1 to 3 (1
// stands for a separator in command lists; a definition read is the count, then the ids, in a
// block the caller frees with RMM_Free), and the command report.
VX_EXPORT int32_t IMPL_SetCommandString(int32_t commandID, int32_t propertyID, const char* pNewString,
                                        int32_t bResetMenus);
VX_EXPORT int32_t IMPL_AddExternalCommand(int32_t commandID);
VX_EXPORT int32_t IMPL_SetCommandHelpID(int32_t commandID, int32_t helpID);
VX_EXPORT int32_t IMPL_SetCommandBitmapID(int32_t commandID, int32_t bitmapType, int32_t bitmapID);
VX_EXPORT int32_t IMPL_SetCommandBitmapIDs(int32_t commandID, int32_t col_small, int32_t col_medium,
                                           int32_t col_large, int32_t bl_small, int32_t bl_medium, int32_t bl_large);
VX_EXPORT int32_t IMPL_InterceptMenuAction(int32_t menuID, int32_t state, VXHANDLE hCallbackWnd);
VX_EXPORT int32_t IMPL_ApproveMenuAction(int32_t menuID);
VX_EXPORT int32_t IMPL_GetButtonBarDefinition(int32_t** ppCmdList, int32_t buttonBar);
VX_EXPORT int32_t IMPL_SetButtonBarDefinition(int32_t buttonBar, int32_t* pCmdList, int32_t numCmds);
VX_EXPORT int32_t IMPL_AddButton(int32_t buttonBar, int32_t newCmdID, int32_t relCmdID, int32_t relPsn);
VX_EXPORT int32_t IMPL_DeleteButton(int32_t buttonBar, int32_t delCmdID, int32_t relCmdID, int32_t relPsn);
VX_EXPORT int32_t IMPL_RebuildButtonBar(int32_t buttonBar);
VX_EXPORT int32_t IMPL_GenerateCommandReport(const char* szFilename);
// 3D views: window 0 is the active one (none: -1); -380 for a page without 3D data, -381 out of
// 3D mode; on/off arguments take 30 to toggle, angles unit 16 (degrees) or 17 (radians).
VX_EXPORT int32_t IMPL_ShowCrossSectionWindow(int32_t show);
VX_EXPORT int32_t IMPL_ShowModelExplorerWindow(int32_t show);
VX_EXPORT int32_t IMPL_Show3DTransformWindow(int32_t show);
VX_EXPORT int32_t IMPL_Show3DMeasurementToolsWindow(int32_t show);
VX_EXPORT int32_t IMPL_SetDisplayStyle(uint32_t docwinID, uint32_t pageID, int32_t displayMode, int32_t style);
VX_EXPORT int32_t IMPL_ShowBoundingBox(uint32_t docwinID, uint32_t pageID, int32_t state);
VX_EXPORT int32_t IMPL_Autospin(uint32_t docwinID, uint32_t pageID, int32_t state);
VX_EXPORT int32_t IMPL_StepRotate(uint32_t docwinID, uint32_t pageID, int32_t axis, int32_t direction);
VX_EXPORT int32_t IMPL_SetViewAction(uint32_t docwinID, int32_t action);
VX_EXPORT int32_t IMPL_SetViewPosition(uint32_t docwinID, uint32_t pageID, int32_t position);
VX_EXPORT int32_t IMPL_SetSolidPaneMode(uint32_t docwinID, uint32_t pageID, int32_t mode);
VX_EXPORT int32_t IMPL_SetAutospinAngle(uint32_t docwinID, uint32_t pageID, double x, double y, double z,
                                        int32_t speed, int32_t unitType);
VX_EXPORT int32_t IMPL_SetStepRotateAngle(uint32_t docwinID, uint32_t pageID, double angle, int32_t unitType);
// What the API keeps of a 3D view: the spin turn (4 x 4, row order), its speed, the step
// angle and the perspective flag; -1 when it keeps nothing for it.
VX_EXPORT int32_t API_View3DForTests(uint32_t docwinID, uint32_t pageID, double* spin, double* speed, float* step,
                                     int32_t* perspective);
VX_END_DECLS

VX_BEGIN_DECLS
// Properties by number: the low 16 bits 1 to 0xFFF need the object -1 (the system), 0x1000
// to 0x1FFF an existing object (0: the active window); -221 for an unknown property, whose
// text getter writes an empty text.
VX_EXPORT int32_t IMPL_GetProperty(uint32_t objectID, int32_t propertyID, uint32_t subID, int32_t* pValue);
VX_EXPORT int32_t IMPL_SetProperty(uint32_t objectID, int32_t propertyID, uint32_t subID, int32_t value);
VX_EXPORT int32_t IMPL_SetPropertyDouble(uint32_t objectID, int32_t propertyID, uint32_t subID, double value);
VX_EXPORT int32_t IMPL_GetPropertyString(uint32_t objectID, int32_t propertyID, uint32_t subID, int16_t bufSize,
                                         char* pValue);
VX_EXPORT int32_t IMPL_SetPropertyString(uint32_t objectID, int32_t propertyID, uint32_t subID, const char* pValue);
// UI switches by API id (the hotspot prompt field for settings number 119), the prompt field
// as an ini value, and the PDF extension library's mode (library 1, state 0 to 2, 0 to 100).
VX_EXPORT int32_t IMPL_SetUIConfiguration(int16_t cfgUI, int32_t state);
VX_EXPORT int32_t IMPL_GetUIConfiguration(int16_t cfgUI, int16_t* pState);
VX_EXPORT int32_t IMPL_SetIniValue(int16_t setting, int32_t writeToINI, double value);
VX_EXPORT int32_t IMPL_GetIniValue(int16_t setting, double* value);
VX_EXPORT int32_t IMPL_SetExternalLib(int32_t libName, int32_t state, int32_t attrib);
// Languages by English name (lists: names each ended by a zero byte, then an empty name) and
// the hosts' string tables.
VX_EXPORT int32_t IMPL_GetLanguage(char* szEnglishName, char* szLocalName);
VX_EXPORT int32_t IMPL_SetLanguage(const char* szEnglishName);
VX_EXPORT int32_t IMPL_GetAvailableLanguages(int32_t cbBuffer, char* szBuffer, int32_t* pCount);
VX_EXPORT int32_t IMPL_RegisterLanguageTable(const char* pLangPath, const char* pFileMask, int32_t* pLangTableID);
VX_EXPORT int32_t IMPL_UnregisterLanguageTable(int32_t langTableID);
VX_EXPORT int32_t IMPL_GetLanguageString(int32_t langTableID, int32_t stringID, int16_t cbBuffer, char* szString);
// The core's language load as the language setter calls it (NULL: the core's own).
VX_EXPORT void API_SetLanguageLoaderForTests(int32_t (*load)(const char* name, int32_t kind));
// Transfers: protocol 0 FTP, 1 HTTP; port 0 is the protocol's own.
VX_EXPORT int32_t IMPL_InternetFileDownload(const char* pLocalFileName, const char* pServer, const char* pUserID,
                                            const char* pPassword, int32_t port, int32_t protocol,
                                            const char* pRemoteFileName);
VX_EXPORT int32_t IMPL_InternetFileUpload(const char* pServer, const char* pUserID, const char* pPassword,
                                          int32_t port, const char* pLocalFile, const char* pRemoteFile);
VX_EXPORT int32_t IMPL_InternetFileHTTPUpload(const char* pServer, const char* pUserID, const char* pPassword,
                                              int32_t port, const char* pLocalFile, const char* pRemoteFile);
VX_EXPORT int32_t IMPL_FlushDownloadDirectory(void);
// The banner (locations 1 to 8 to set; the reader takes the slot 0 to 5, 20 as 3), the batch
// message mode (0, or 1 and -1 for quiet) and the settings files' and folders' names.
VX_EXPORT int32_t IMPL_SetBannerOptions(int16_t bannerLocation, double fontSize, int16_t units,
                                        const char* bannerFont, const char* bannerText, int32_t writeToINI);
VX_EXPORT int32_t IMPL_GetBannerOptions(int16_t bannerLocation, double* pFontSize, int16_t* pUnits, char* bannerFont,
                                        char* bannerText, int32_t* pTextColor);
VX_EXPORT int32_t IMPL_SetBatchMessageMode(int32_t value);
VX_EXPORT int32_t IMPL_GetBatchMessageMode(int32_t* pValue);
VX_EXPORT int32_t IMPL_GetCFGFilename(char* pBuffer, int32_t bufSize);
VX_EXPORT int32_t IMPL_SetCFGFilename(const char* pFileName);
VX_EXPORT int32_t IMPL_LoadResourceLibrary(const char* pFileName);
VX_EXPORT int32_t IMPL_GetDocumentDir(char* pBuffer, int32_t bufSize);
VX_EXPORT int32_t IMPL_SetDocumentDir(const char* pDirName);
VX_EXPORT int32_t IMPL_GetAsciiTemplateFilename(char* pBuffer, int32_t bufSize);
VX_EXPORT int32_t IMPL_SetAsciiTemplateFilename(const char* pFileName);
VX_EXPORT int32_t IMPL_GetINIFilename(char* pBuffer, int32_t bufSize);
// Pen mapping tables and mask tables by id; id arrays come from the memory manager (RMM_Free),
// a label belongs to the library; mask types 1 view, 2 print, 3 rasterize.
VX_EXPORT int32_t IMPL_LoadPenMappingFile(uint32_t* pTableID, const char* pFilename);
VX_EXPORT int32_t IMPL_UnloadPenMappingTable(uint32_t tableID, int32_t bRemoveLinks);
VX_EXPORT int32_t IMPL_AttachPenMappingTable(uint32_t documentID, uint32_t tableID);
VX_EXPORT int32_t IMPL_EnumerateDocumentPens(int32_t* pCount, int32_t* pPens, uint32_t objectID);
VX_EXPORT int32_t IMPL_LoadMaskTableFile(int32_t* pCount, uint32_t** ppTableIDs, const char* pFilename);
VX_EXPORT int32_t IMPL_UnloadMaskTable(uint32_t tableID);
VX_EXPORT int32_t IMPL_GetDefaultMaskTable(uint32_t* pTableID, int32_t maskType);
VX_EXPORT int32_t IMPL_SetDefaultMaskTable(int32_t maskType, uint32_t tableID);
VX_EXPORT int32_t IMPL_GetMaskTableLabel(const char** ppLabel, uint32_t tableID);
VX_EXPORT int32_t IMPL_GetAvailableMaskTables(int32_t* pCount, uint32_t** ppTableIDs);
// The 20 slots of the mask table file list (ids copied when given), and their reset.
VX_EXPORT int32_t API_MaskTableSlotsForTests(uint32_t* ids);
VX_EXPORT void API_ResetMaskTableSlotsForTests(void);
// Vector pens 0 to 255 (-1 keeps a value) and the vector-load raster mapping (0, 1, -1).
struct CFG_PenEntry;
VX_EXPORT int32_t IMPL_GetVectorPen(int32_t penNumber, struct CFG_PenEntry* pPen, int32_t* pUnits);
VX_EXPORT int32_t IMPL_SetVectorPen(int32_t penNumber, int32_t colour, double width, int32_t units,
                                    int32_t dashCount, double dash1, double dash2, double dash3, double dash4);
VX_EXPORT int32_t IMPL_LoadPenSettings(const char* pFilename);
VX_EXPORT int32_t IMPL_GetVectorLoadRasterMapping(int32_t* pFlag);
VX_EXPORT int32_t IMPL_SetVectorLoadRasterMapping(int32_t flag);
// Symbols: the current symbol file (NULL or empty: the options dialog's symbol page), the
// folder, placing at a proportional point, and the selection saved as a symbol file.
VX_EXPORT int32_t IMPL_SetSymbolFilename(const char* pFilename);
VX_EXPORT int32_t IMPL_GetSymbolDir(char* pBuffer, int32_t bufSize);
VX_EXPORT int32_t IMPL_SetSymbolDir(const char* pDirName);
VX_EXPORT int32_t IMPL_RefreshSymbolPalette(void);
VX_EXPORT int32_t IMPL_PlaceSymbol(uint32_t docwinID, int16_t unitType, int32_t x, int32_t y);
VX_EXPORT int32_t IMPL_SaveSymbol(uint32_t objectID, const char* pFilename, const char* pLabel);

// Deleting a layer or a page (not a document's only page: -44).
VX_EXPORT int32_t IMPL_DeleteObject(uint32_t objectID);
// A text placed on the window's active edit layer at a proportional point; a colour with
// 0x4000000 set gets a blank background.
VX_EXPORT int32_t IMPL_PlaceText(uint32_t docwinID, int16_t unitType, int32_t x, int32_t y, const char* pText,
                                 int32_t color, int16_t typeFace, double fontSize, int16_t sizeUnits,
                                 const char* fontName, int16_t angle, int16_t fillStyle);
VX_END_DECLS

VX_BEGIN_DECLS
// One element made from a vector object description (the layout GetVectorObjectDescription
// writes; descSize bounds every count and text), optionally as a hotspot. A set translucent
// typeface bit of a text is cleared in the caller's record.
VX_EXPORT int32_t IMPL_PlaceVectorObject(uint32_t layerID, void* pObjectDesc, uint16_t descSize, int16_t bHotspot,
                                         const char* hotspotID, const char* hotspotData);
VX_END_DECLS

VX_BEGIN_DECLS
// User attributes of an object or, with objID -1, of the system. Reading falls back from a
// document to its first page and its first layer, and derives the block entries and block
// attribute values from the drawing readers' block data; 2 when the value was cut.
VX_EXPORT int32_t IMPL_GetUserAttribute(uint32_t objID, const char* attrID, int16_t attrDataSize, uint16_t* pDataSize,
                                        char* attrData);
VX_EXPORT int32_t IMPL_SetUserAttribute(uint32_t objID, const char* attrID, int16_t attrDataSize, const char* attrData);
VX_EXPORT int32_t IMPL_DeleteUserAttribute(uint32_t objID, const char* attrID);
// The block scans over block data, into `room` bytes; each answers the length written.
VX_EXPORT size_t API_BlockNamesFromData(const char* data, char* out, size_t room);
VX_EXPORT size_t API_BlockAttributeFromData(const char* data, const char* tag, char* out, size_t room);
VX_EXPORT size_t API_BlockAttributeTag(const char* attrID, char* out, size_t room);
// Selecting or deselecting a vector object in the window that shows its page.
VX_EXPORT int32_t IMPL_SelectVectorObject(uint32_t LayerID, uint32_t VectorObjectID, int32_t ToSelect);
VX_END_DECLS

VX_BEGIN_DECLS
// Hotspots: groups of an edit layer with an id (at most 40 characters), data and an icon.
// GetHotspotData points into the hotspot (valid until it changes); the buffer form is the
// engine's own vector file of at most 65,535 bytes; PlaceHotspot draws object types 4 line,
// 5 box, 6 circle, 7 ellipse and 30 icon at proportional coordinates; the id copied into
// pHotspotID takes at most 41 bytes.
VX_EXPORT int32_t IMPL_ActivateAllHotspots(uint32_t docwinID, uint32_t layerID);
VX_EXPORT int32_t IMPL_ActivateHotspot(uint32_t docwinID, uint32_t layerID, const char* hotspotID);
VX_EXPORT int32_t IMPL_DeleteHotspot(uint32_t layerID, const char* hotspotID);
VX_EXPORT int32_t IMPL_SetHotspotData(uint32_t layerID, const char* hotspotID, const char* newData);
VX_EXPORT int32_t IMPL_GetHotspotData(uint32_t layerID, const char* hotspotID, const char** pData);
VX_EXPORT int32_t IMPL_SetHotspotIcon(uint32_t layerID, const char* hotspotID, int16_t iconNumber);
VX_EXPORT int32_t IMPL_SetHotspotID(uint32_t layerID, const char* hotspotID, const char* newID);
VX_EXPORT int32_t IMPL_SetHotspotResourceID(int16_t hotspotNum, int16_t newID);
VX_EXPORT int32_t IMPL_GetHotspotBLOB(uint32_t layerID, const char* hotspotID, uint16_t dataLen, void* pBLOB,
                                      uint16_t* pNumBytes);
VX_EXPORT int32_t IMPL_PlaceHotspotBLOB(uint32_t layerID, uint16_t blobLen, const void* pBLOB);
VX_EXPORT int32_t IMPL_PlaceHotspot(uint32_t docwinID, int16_t objectType, const char* pHotspotID, const char* pData,
                                    int16_t unitType, int32_t p1, int32_t p2, int32_t p3, int32_t p4);
VX_EXPORT int32_t IMPL_ConvertHotspotIDToVectorObjectID(uint32_t layerID, const char* hotspotID,
                                                        int32_t vectorObjectID, uint32_t* pVectorObjectID);
VX_EXPORT int32_t IMPL_ConvertVectorObjectIDToHotspotID(uint32_t layerID, uint32_t vectorObjectID,
                                                        char* pHotspotID);
VX_END_DECLS

VX_BEGIN_DECLS
// Text: a layer's text written to a file (replaced whole), the window's one search (directions
// 0 first, 1 last, 2 previous, 3 next; -9 past the last), its highlight, search and replace
// over a layer's text and annotation elements (rectangles in 1/100,000 of the page; a
// replaced text holds at most 2,047 characters), and the CAD entity highlight.
VX_EXPORT int32_t IMPL_ExtractText(uint32_t layerID, const char* fileName, int32_t options, int32_t* pCount);
VX_EXPORT int32_t IMPL_FindTextMatch(uint32_t docwinID, const char* pText, int32_t flags, int32_t direction);
VX_EXPORT int32_t IMPL_ShowTextMatch(uint32_t docwinID, int32_t state);
VX_EXPORT int32_t IMPL_TextSearch(uint32_t docwinID, uint32_t layerID, int32_t searchType, const char* searchString,
                                  int32_t occurrence, int32_t* matchCount, int16_t* objectType, int32_t* x1,
                                  int32_t* y1, int32_t* x2, int32_t* y2, int16_t matchStringLen, char* matchString);
VX_EXPORT int32_t IMPL_TextReplace(uint32_t docwinID, uint32_t layerID, int32_t searchType, const char* searchString,
                                   const char* replaceString, int32_t occurrence, int32_t* matchCount);
VX_EXPORT int32_t IMPL_SearchHighLightText(uint32_t docwinID, const char* searchString, int32_t types,
                                           int32_t criteria);
VX_EXPORT int32_t IMPL_HighlightCADEntityCfg(int32_t HighlightEntity, int32_t Colour, int16_t fixedSize,
                                             double highlightSize, int32_t blinkRate, int32_t criteria);
VX_EXPORT int32_t API_ReplaceAll(const char* text, const char* from, const char* to, char* out, size_t room);
VX_END_DECLS

VX_BEGIN_DECLS
// Raster operations on a window's current page; a new revision's page comes back through
// pNewPage (the caller's reference), shown by IMPL_CreateNewDocwinForNewDocument.
VX_EXPORT int32_t IMPL_ChangeRaster(uint32_t docwinID, uint32_t pageID, int16_t xResolution, int16_t yResolution,
                                    int16_t rotation, int16_t mirror, int16_t negative, OBJ_Object** pNewPage);
VX_EXPORT int32_t IMPL_CreatePreviewFile(uint32_t docwinID, int16_t xPels, int16_t yPels, int32_t bColor,
                                         int32_t bAsDisplayed, int16_t apiFormatID, const char* szFilename);
VX_EXPORT int32_t IMPL_CropLayer(uint32_t docwinID, uint32_t layer, int16_t coordSystem, int16_t predefinedSize,
                                 int32_t x1, int32_t y1, int32_t x2, int32_t y2, OBJ_Object** pNewPage);
VX_EXPORT int32_t IMPL_Deskew(uint32_t docwinID, double angle, OBJ_Object** pNewPage);
VX_EXPORT int32_t IMPL_GetDeskewLimits(uint32_t objectID, double* pMaxAngle);
VX_EXPORT int32_t IMPL_GuessDeskewAngle(uint32_t objectID, double* pSkewAngle);
VX_EXPORT int32_t IMPL_Despeckle(uint32_t docwinID, int16_t speckleSize, OBJ_Object** pNewPage);
VX_EXPORT int32_t IMPL_DespeckleEx(uint32_t objectID, int16_t blkSpeckleSize, int16_t blkBoundBox,
                                   int16_t whtSpeckleSize, int16_t whtBoundBox, int16_t mode, OBJ_Object** pNewPage);
VX_EXPORT int32_t IMPL_OCRRegion(uint32_t docwinID, const char* fileName, int16_t formatID, int16_t unitType,
                                 int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The window id that shows a new page (the page's reference is taken over).
VX_EXPORT uint32_t IMPL_CreateNewDocwinForNewDocument(uint32_t docwinID, OBJ_Object* newPage);
// Raster layer facts: header tags 100 to 122 as text, a palette in COLORREF order, a tile
// in a file format (a tile past maxSize writes no count), the information text, the default
// save formats of API layer types 1 to 6; the scanner plug-in.
VX_EXPORT int32_t IMPL_GetHeaderTagValue(uint32_t layerID, int32_t tag, int32_t maxSize, char* pBuffer);
VX_EXPORT int32_t IMPL_GetObjectPalette(uint32_t objectID, int32_t flags, int32_t* pNumColours, uint32_t* pColours);
VX_EXPORT int32_t IMPL_GetRasterTile(uint32_t layerID, int32_t x, int32_t y, int32_t width, int32_t height,
                                     double zoomFactor, int16_t formatID, int32_t scaleToGray, int32_t maxSize,
                                     void* pTileBuf, int32_t* pNumBytes);
VX_EXPORT int32_t IMPL_GetRasterInfoString(char* pComment, int32_t maxSize, uint32_t layerID);
VX_EXPORT int32_t IMPL_SetRasterInfoString(uint32_t layerID, const char* pComment);
VX_EXPORT int32_t IMPL_GetDefaultLayerFormat(int32_t* pApiFormat, int32_t layerType);
VX_EXPORT int32_t IMPL_SetDefaultLayerFormat(int32_t layerType, int32_t apiFormat);
VX_EXPORT int32_t IMPL_StartScan(uint32_t docwinID);
VX_EXPORT int32_t IMPL_ScanToWindows(VXHANDLE hDisplayWnd, VXHANDLE h1to1Wnd);
VX_EXPORT int32_t IMPL_StopScan(void);
// Printing through the print plug-in (success without it), pages per sheet (1, 2 or 4), and
// merging or rasterizing what a window shows into a new page (version 1 or 2 of the threshold).
VX_EXPORT int32_t IMPL_GetPagesPerSheet(int32_t* pNumPages);
VX_EXPORT int32_t IMPL_SetPagesPerSheet(int32_t numPages);
VX_EXPORT int32_t IMPL_FaxDocumentWindow(uint32_t docwinID, const char* phoneNumber, int32_t pageRange,
                                         int32_t firstPage, int32_t lastPage, int32_t mode, int32_t resolution,
                                         int32_t bTile, int32_t scale, int32_t orientation, int32_t bBanner,
                                         int32_t bWatermark, const char* jobName);
VX_EXPORT int32_t IMPL_PrintAreaDocumentWindow(uint32_t docwinID, int32_t unitType, int32_t x1, int32_t y1,
                                               int32_t x2, int32_t y2, int32_t printBanner);
VX_EXPORT int32_t IMPL_PrintDocumentWindow(uint32_t docwinID, int32_t apiPrnType, int32_t bUseDlg, int32_t pageRange,
                                           int32_t firstPage, int32_t lastPage, int32_t numCopies, int32_t mode,
                                           int32_t bTile, int32_t scaleMode, int32_t orientation, int32_t bBanner);
VX_EXPORT int32_t IMPL_Merge(uint32_t docwinID, int32_t mergeType, int32_t xResolution, int32_t yResolution,
                             int32_t bColor, int32_t bDither, int32_t lighten, OBJ_Object** pNewPage);
VX_EXPORT int32_t IMPL_Rasterize(uint32_t docwinID, uint32_t pageID, int32_t mergeType, int32_t colorDepth,
                                 int32_t ditherOrBrightness, int32_t threshold, int32_t xResolution,
                                 int32_t yResolution, int32_t orientation, double imageSizeX, double imageSizeY,
                                 int32_t imageUnits, OBJ_Object** pNewPage, int32_t version);
// The tests watch the rasterize record on its way to the core (NULL: the core's step again).
struct CSL_RasterizeRecord;
VX_EXPORT void API_SetRasterizeStepForTests(int32_t (*step)(OBJ_Object*, OBJ_Object*, struct CSL_RasterizeRecord*,
                                                            OBJ_Object**));
// The printer, the print settings record (a refused call stores nothing), and the current
// printer's trays and paper sizes from the print plug-in (paper sizes in tenths of a mm).
VX_EXPORT int32_t IMPL_SetPrinterName(const char* printerName, const char* driverName, const char* deviceName);
VX_EXPORT int32_t IMPL_GetPrinterName(int16_t bufferLength, char* pBuffer);
VX_EXPORT int32_t IMPL_GetPrinterNames(int16_t bufferLength, char* pBuffer);
VX_EXPORT int32_t IMPL_RefreshPrintOptions(void);
VX_EXPORT int32_t IMPL_SetPrintOptions(int16_t colorType, int16_t threshold, int16_t brightness, int16_t scaleType,
                                       int16_t orientation, int16_t annotations, int16_t hotspots, int32_t flags,
                                       const char* fileName, int32_t writeToIni, int32_t version);
VX_EXPORT int32_t IMPL_GetPrintOptions(int16_t* colorType, int16_t* threshold, int16_t* brightness,
                                       int16_t* scaleType, int16_t* orientation, int16_t* annotations,
                                       int16_t* hotspots, int16_t* fileFlags, char* fileName);
VX_EXPORT int32_t IMPL_SetPrintTileOptions(int32_t overlapX, int32_t overlapY, int32_t flags, const char* fileName,
                                           int32_t writeToIni);
VX_EXPORT int32_t IMPL_SetMorePrintOptions(int32_t printerMode, int32_t marginsFlag, double top, double bottom,
                                           double left, double right, int32_t marginUnits, int16_t printMode,
                                           int32_t minVectorWidthFlag, double value, int32_t units,
                                           int32_t writeToIni);
VX_EXPORT int32_t IMPL_GetPrinterMargins(double* top, double* bottom, double* left, double* right, int32_t* units);
VX_EXPORT int32_t IMPL_GetPrinterMode(int32_t* mode);
// The print-to-file name cut to the caller's room (2 when cut).
VX_EXPORT int32_t IMPL_GetPrintToFileName(char* pBuffer, int32_t bufferSize);
VX_EXPORT int32_t IMPL_GetPrinterTrayCount(int32_t* pCount);
VX_EXPORT int32_t IMPL_GetPrinterTrayIDs(int16_t* pTrayIDs);
VX_EXPORT int32_t IMPL_GetPrinterTrayID(int32_t* pTrayID);
VX_EXPORT int32_t IMPL_GetPrinterTrayNames(char* pBuffer, int32_t bufferSize);
// The trays as "id,name" pairs, ", " between them (-1 when they do not fit).
VX_EXPORT int32_t IMPL_GetPrinterTrayIDNames(char* pBuffer, int32_t bufferSize);
VX_EXPORT int32_t IMPL_SetPrinterTrayID(int32_t trayID);
VX_EXPORT int32_t IMPL_SetPrinterPaperSize(double width, double length, int32_t unit);
VX_EXPORT int32_t IMPL_ResetPrinterPaperSize(void);
VX_EXPORT int32_t IMPL_GetStandardPaperSizes(char* pBuffer, int32_t bufferSize);
VX_EXPORT int32_t IMPL_SetStandardPaperSize(int32_t paperID);
// Stamps: eight texts at stamp ids 1 to 8 (object id -1), one font, three switches, held in
// the watermark settings for the process; a page's stamp display in a window; burning in.
VX_EXPORT int32_t IMPL_SetStampString(int32_t objectID, int16_t stampID, const char* text);
VX_EXPORT int32_t IMPL_GetStampString(int32_t objectID, int16_t stampID, int16_t bufferSize, char* pBuffer);
VX_EXPORT int32_t IMPL_SetStampFont(int32_t objectID, int16_t stampType, const char* fontName, double fontSize,
                                    int32_t apiUnit, int32_t colour);
VX_EXPORT int32_t IMPL_GetStampFont(int32_t objectID, int16_t stampType, int16_t bufferSize, char* pFontName,
                                    double* pFontSize, int32_t* pApiUnit, int32_t* pColour);
VX_EXPORT int32_t IMPL_SetStampParameter(int32_t objectID, int16_t stampID, int16_t parameterID, int32_t value);
VX_EXPORT int32_t IMPL_GetStampParameter(int32_t objectID, int16_t stampID, int16_t parameterID, int32_t* pValue);
VX_EXPORT int32_t IMPL_GetStampPageView(uint32_t docwinID, uint32_t pageID, int16_t* pValue);
VX_EXPORT int32_t IMPL_SetStampPageView(uint32_t docwinID, uint32_t pageID, int32_t value);
VX_EXPORT int32_t IMPL_GetWatermarkPageView(uint32_t docwinID, uint32_t pageID, int16_t* pValue);
VX_EXPORT int32_t IMPL_SetWatermarkPageView(uint32_t docwinID, uint32_t pageID, int32_t value);
VX_EXPORT int32_t IMPL_Stamp(uint32_t docwinID, uint32_t pageID, OBJ_Object** pNewPage);
// A document (or a window's) rasterized into the caller's memory storage in an API raster
// format, with an overlay document and a centred text block (at most 11 lines of under 50
// characters, under 100 bytes centred: else -4 before anything is built).
VX_EXPORT int32_t IMPL_RasterizeFileToMemory(uint32_t documentID, int32_t width, int32_t height, int32_t resolution,
                                             int32_t option5, int32_t option6, int32_t formatID,
                                             int32_t bitsPerPixel, int32_t adjust9, int32_t adjust10,
                                             int32_t adjust11, int32_t adjust12, int32_t unused13, int32_t option14,
                                             int32_t option15, int32_t option16, int32_t option17, int32_t option18,
                                             int32_t unused19, uint32_t overlayID, const char* text,
                                             const char* fontName, int32_t fontSize, uint32_t colour,
                                             int32_t typeface, int32_t placement, int32_t unused27,
                                             int32_t unused28, OBJ_Object* memStorage, int32_t x1, int32_t y1,
                                             int32_t x2, int32_t y2);
// The tests stand in for the text placer of the vector object functions (NULL: that one).
VX_EXPORT void API_SetTextPlacerForTests(int32_t (*place)(uint32_t, int16_t, int32_t, int32_t, const char*, uint32_t,
                                                          int16_t, double, int16_t, const char*, int16_t, int16_t));

// The engine's frame window as a whole: show modes 0..12 (11/12 topmost or not), placement
// (sizes below 100 refused), arrangements 1, 2, 5, 10, the version (7, 60, 158, 1, "7.60GC"),
// activation, a frozen interface, drop targets, system-menu commands, further command lines
// (kind 4), cursor resources and the end of the engine.
VX_EXPORT int32_t IMPL_ShowVexilor(uint16_t inMode);
VX_EXPORT int32_t IMPL_Terminate(void);
VX_EXPORT int32_t IMPL_TerminateInstance(void);
VX_EXPORT int32_t IMPL_EndVexilor(void);
VX_EXPORT int32_t IMPL_MoveVXWindow(int16_t x1, int16_t y1, int16_t dx, int16_t dy);
VX_EXPORT int32_t IMPL_ArrangeDocumentWindows(int16_t arrangement);
VX_EXPORT int32_t IMPL_GetVXVersion(int16_t* major, int16_t* minor, int16_t* build, int16_t* nOS, uint16_t maxLen,
                                    char* pVersion);
VX_EXPORT int32_t IMPL_ActivateVexilor(void);
VX_EXPORT int32_t IMPL_FreezeUI(int16_t bFreeze);
VX_EXPORT int32_t IMPL_EnableDragDrop(int16_t FrameDragDrop, int16_t DocWndDropDrag);
VX_EXPORT int32_t IMPL_EnableSystemMenuCommands(uint32_t docwinID, uint32_t commands);
VX_EXPORT int32_t IMPL_ProcessCmdLine(const char* cmdLine);
VX_EXPORT int32_t IMPL_SetCursorResourceID(int16_t cursorNum, int16_t newID);
VX_END_DECLS
