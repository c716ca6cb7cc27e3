// The engine API entries the document control calls, as one record of function pointers:
// each member holds the engine API's entry. Entries that the engine API library does not
// carry yet are bound by name in the loaded library on their first call and answer -1 while
// absent. Tests swap members to watch the calls (iDOCPANE_EngineForTests).
#pragma once

#include <stdint.h>

#include "vx/obj.h"

extern "C" {

struct DOCPANE_Engine {
    int32_t (*LoadMemoryDocument)(const void* data, int32_t byteCount, uint32_t* pDocumentID);
    int32_t (*LoadDocument)(int16_t location, const char* filename, uint32_t* pDocumentID);
    int32_t (*UnloadDocument)(uint32_t documentID);
    int32_t (*NewPage)(uint32_t docPageID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID, int16_t pageType,
                       const char* pageTitle, uint32_t* pPageID);
    int32_t (*NewLayer)(uint32_t objectID, int16_t layerType, uint32_t* pLayerID);
    int32_t (*ImportLayer)(uint32_t objectID, int16_t location, const char* fileName, uint32_t* pLayerID);
    int32_t (*ImportPage)(uint32_t objectID, int16_t pageNumber, int16_t psnFlag, uint32_t parentID, int16_t location,
                          const char* fileName, const char* pageTitle, uint32_t* pPageID);
    int32_t (*ImportLayerToRegion)(uint32_t* pLayerID, uint32_t docwinID, uint32_t pageID, const char* fileName,
                                   const char* label, int16_t location, double x1, double y1, double x2, double y2,
                                   int32_t units, int32_t regionMode);
    int32_t (*DeleteObject)(uint32_t objectID);
    int32_t (*ReorderLayers)(uint32_t layerID, int16_t position);
    int32_t (*ReorderPage)(uint32_t pageID, int16_t pageNumber, int16_t flag, uint32_t parentID);
    int32_t (*GetNumberPages)(uint32_t objectID, int16_t* pCount);
    int32_t (*GetNumberLayers)(uint32_t docwinID, uint32_t objectID, int16_t* pCount);
    int32_t (*GetPageNumber)(uint32_t pageID, int16_t* pNumber);
    int32_t (*SaveObject)(uint32_t docwinID, uint32_t objectID, uint32_t flags, int16_t apiFormatID,
                          const char* filename, const char* title);
    int32_t (*CreatePreviewFile)(uint32_t docwinOrPageID, int16_t width, int16_t height, int16_t color,
                                 int16_t asDisplayed, int16_t apiFormatID, const char* filename);
    int32_t (*GetFilename)(OBJ_Object* object, char* buffer, int32_t bufSize);
    int32_t (*SetFilename)(OBJ_Object* object, const char* filename);
    int32_t (*GetFileFormat)(OBJ_Object* object, int32_t* pFormat);
    int32_t (*SetFileFormat)(OBJ_Object* object, int32_t format);
    int32_t (*GetSourceFormat)(uint32_t objectID, int16_t* pFormat);
    int32_t (*GetProperty)(uint32_t objectID, int32_t propertyID, int32_t subID, int32_t* pValue);
    int32_t (*SetProperty)(uint32_t objectID, int32_t propertyID, int32_t subID, int32_t value);
    int32_t (*GetPropertyString)(uint32_t objectID, int32_t propertyID, int32_t subID, int32_t bufSize, char* buffer);
    int32_t (*SetPropertyString)(uint32_t objectID, int32_t propertyID, int32_t subID, const char* text);
    int32_t (*GetUserAttribute)(uint32_t objectID, const char* attrID, int32_t bufSize, int32_t* pLength,
                                char* buffer);
    int32_t (*SetUserAttribute)(uint32_t objectID, const char* attrID, int32_t length, const char* text);
    int32_t (*DeleteUserAttribute)(uint32_t objectID, const char* attrID);
    int32_t (*GetObjectMER)(double* x1, double* y1, double* x2, double* y2, uint32_t objectID, int32_t units);
    int32_t (*GetPageCalibration)(uint32_t docwinID, uint32_t pageID, double* pScale, int16_t* pUnits, int16_t* pSet);
    int32_t (*SetPageCalibration)(uint32_t docwinID, uint32_t pageID, double scale, int16_t units);
    int32_t (*GetLayerResolution)(uint32_t layerID, int32_t* xres, int32_t* yres);
    int32_t (*GetLayerInfo)(uint32_t docwinID, uint32_t layerID, int16_t* layerType, int32_t* numColors, int32_t* width,
                            int32_t* length, int32_t* xres, int32_t* yres, int16_t* numTiles, int32_t* tileWidth,
                            int32_t* tileLength, int32_t* numElements, int32_t* numSelected, int16_t* format,
                            int16_t* subPage, char* headerText, char* dataText, char* fileName,
                            int16_t* headerRotation);
    int32_t (*GetFileType)(const char* filename, int32_t* pFormat);
    int32_t (*GetFileTypeName)(int16_t format, int16_t bufSize, char* buffer);
    int32_t (*GetFormatExtension)(char* buffer, int32_t format, int32_t bufSize);
    int32_t (*LoadPenMappingFile)(uint32_t* pTableID, const char* filename);
    int32_t (*UnloadPenMappingTable)(uint32_t tableID, int32_t removeLinks);
    int32_t (*AttachPenMappingTable)(uint32_t docID, uint32_t tableID);
    int32_t (*EnumerateDocumentPens)(int32_t* pCount, int32_t* pens, uint32_t docID);
    // The local name comes back in a block of the engine's memory manager (RMM_Free).
    int32_t (*InternetFileDownload)(char** pLocalName, const char* server, const char* userID, const char* password,
                                    int16_t port, int16_t protocol, const char* remoteName);
    int32_t (*InternetFileUpload)(const char* server, const char* userID, const char* password, int16_t port,
                                  const char* localName, const char* remoteName);
    int32_t (*InternetFileHTTPUpload)(const char* server, const char* userID, const char* password, int16_t port,
                                      const char* localName, const char* remoteName);
    int32_t (*FlushDownloadDirectory)(void);
};

// The record the control calls through; tests change its members and put them back with
// iDOCPANE_ResetEngineForTests.
__attribute__((visibility("default"))) DOCPANE_Engine* iDOCPANE_EngineForTests(void);
__attribute__((visibility("default"))) void iDOCPANE_ResetEngineForTests(void);

} // extern "C"

namespace docpane {
DOCPANE_Engine& Engine();
} // namespace docpane
