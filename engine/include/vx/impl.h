// The engine API's implementation functions that the controls call with C linkage. Each
// answers an API status code (vx/api.h) unless noted.
#pragma once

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
// memory manager (size + 10 bytes) that the caller frees; the Part's spelling is kept beside
// the correctly cased one.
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
VX_END_DECLS
