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

VX_END_DECLS
