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
VX_END_DECLS
