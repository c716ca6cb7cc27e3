// The engine API entries the document control calls, as one record of function pointers:
// each member has the type of the engine API's entry and holds it. An entry that the engine
// API library does not carry yet is bound by name in the loaded library on its first call and
// answers -1 while absent. Tests swap members to watch the calls (iDOCPANE_EngineForTests).
#pragma once

#include <stdint.h>

#include "vx/impl.h"
#include "vx/obj.h"

extern "C" {

// The engine API's preview writer, which its library does not carry yet.
typedef int32_t (*DOCPANE_CreatePreviewFileFn)(uint32_t docwinID, int16_t xPels, int16_t yPels, int32_t bColor,
                                               int32_t bAsDisplayed, int16_t apiFormatID, const char* szFilename);

struct DOCPANE_Engine {
    decltype(&IMPL_LoadMemoryDocument) LoadMemoryDocument;
    decltype(&IMPL_LoadDocument) LoadDocument;
    decltype(&IMPL_UnloadDocument) UnloadDocument;
    decltype(&IMPL_NewPage) NewPage;
    decltype(&IMPL_NewLayer) NewLayer;
    decltype(&IMPL_ImportLayer) ImportLayer;
    decltype(&IMPL_ImportPage) ImportPage;
    decltype(&IMPL_ImportLayerToRegion) ImportLayerToRegion;
    decltype(&IMPL_DeleteObject) DeleteObject;
    decltype(&IMPL_ReorderLayers) ReorderLayers;
    decltype(&IMPL_ReorderPage) ReorderPage;
    decltype(&IMPL_GetNumberPages) GetNumberPages;
    decltype(&IMPL_GetNumberLayers) GetNumberLayers;
    decltype(&IMPL_GetPageNumber) GetPageNumber;
    decltype(&IMPL_SaveObject) SaveObject;
    // Not exported by the engine API library yet: bound by name (docpane_engine.cpp).
    DOCPANE_CreatePreviewFileFn CreatePreviewFile;
    decltype(&IMPL_GetFilename) GetFilename;
    decltype(&IMPL_SetFilename) SetFilename;
    decltype(&IMPL_GetFileFormat) GetFileFormat;
    decltype(&IMPL_SetFileFormat) SetFileFormat;
    decltype(&IMPL_GetSourceFormat) GetSourceFormat;
    decltype(&IMPL_GetProperty) GetProperty;
    decltype(&IMPL_SetProperty) SetProperty;
    decltype(&IMPL_GetPropertyString) GetPropertyString;
    decltype(&IMPL_SetPropertyString) SetPropertyString;
    decltype(&IMPL_GetUserAttribute) GetUserAttribute;
    decltype(&IMPL_SetUserAttribute) SetUserAttribute;
    decltype(&IMPL_DeleteUserAttribute) DeleteUserAttribute;
    decltype(&IMPL_GetObjectMER) GetObjectMER;
    decltype(&IMPL_GetPageCalibration) GetPageCalibration;
    decltype(&IMPL_SetPageCalibration) SetPageCalibration;
    decltype(&IMPL_GetLayerResolution) GetLayerResolution;
    decltype(&IMPL_GetLayerInfo) GetLayerInfo;
    decltype(&IMPL_GetFileType) GetFileType;
    decltype(&IMPL_GetFileTypeName) GetFileTypeName;
    decltype(&IMPL_GetFormatExtension) GetFormatExtension;
    decltype(&IMPL_LoadPenMappingFile) LoadPenMappingFile;
    decltype(&IMPL_UnloadPenMappingTable) UnloadPenMappingTable;
    decltype(&IMPL_AttachPenMappingTable) AttachPenMappingTable;
    decltype(&IMPL_EnumerateDocumentPens) EnumerateDocumentPens;
    decltype(&IMPL_InternetFileDownload) InternetFileDownload;
    decltype(&IMPL_InternetFileUpload) InternetFileUpload;
    decltype(&IMPL_InternetFileHTTPUpload) InternetFileHTTPUpload;
    decltype(&IMPL_FlushDownloadDirectory) FlushDownloadDirectory;
};

// The record the control calls through; tests change its members and put them back with
// iDOCPANE_ResetEngineForTests.
__attribute__((visibility("default"))) DOCPANE_Engine* iDOCPANE_EngineForTests(void);
__attribute__((visibility("default"))) void iDOCPANE_ResetEngineForTests(void);

} // extern "C"

namespace docpane {
DOCPANE_Engine& Engine();
} // namespace docpane
