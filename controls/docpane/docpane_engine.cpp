#include "docpane_engine.h"

#include <dlfcn.h>

#include "vx/impl.h"

namespace {

// An entry the engine API library does not export yet: looked up by name in the library
// already loaded (never loading it) on each call until found.
template <typename Fn>
Fn Bound(const char* name) {
    void* lib = dlopen("VX2_api.so", RTLD_NOW | RTLD_NOLOAD);
    void* sym = lib ? dlsym(lib, name) : nullptr;
    if (lib) dlclose(lib);
    return reinterpret_cast<Fn>(sym);
}

int32_t Late_CreatePreviewFile(uint32_t docwinID, int16_t xPels, int16_t yPels, int32_t bColor, int32_t bAsDisplayed,
                               int16_t apiFormatID, const char* szFilename) {
    static DOCPANE_CreatePreviewFileFn fn = nullptr;
    if (!fn) fn = Bound<DOCPANE_CreatePreviewFileFn>("IMPL_CreatePreviewFile");
    return fn ? fn(docwinID, xPels, yPels, bColor, bAsDisplayed, apiFormatID, szFilename) : -1;
}

constexpr DOCPANE_Engine kDefaults = {
    IMPL_LoadMemoryDocument, IMPL_LoadDocument, IMPL_UnloadDocument, IMPL_NewPage, IMPL_NewLayer, IMPL_ImportLayer,
    IMPL_ImportPage, IMPL_ImportLayerToRegion, IMPL_DeleteObject, IMPL_ReorderLayers, IMPL_ReorderPage,
    IMPL_GetNumberPages, IMPL_GetNumberLayers, IMPL_GetPageNumber, IMPL_SaveObject, Late_CreatePreviewFile,
    IMPL_GetFilename, IMPL_SetFilename, IMPL_GetFileFormat, IMPL_SetFileFormat, IMPL_GetSourceFormat,
    IMPL_GetProperty, IMPL_SetProperty, IMPL_GetPropertyString, IMPL_SetPropertyString, IMPL_GetUserAttribute,
    IMPL_SetUserAttribute, IMPL_DeleteUserAttribute, IMPL_GetObjectMER, IMPL_GetPageCalibration,
    IMPL_SetPageCalibration, IMPL_GetLayerResolution, IMPL_GetLayerInfo, IMPL_GetFileType, IMPL_GetFileTypeName,
    IMPL_GetFormatExtension, IMPL_LoadPenMappingFile, IMPL_UnloadPenMappingTable, IMPL_AttachPenMappingTable,
    IMPL_EnumerateDocumentPens, IMPL_InternetFileDownload, IMPL_InternetFileUpload, IMPL_InternetFileHTTPUpload,
    IMPL_FlushDownloadDirectory,
};

struct EngineState {
    DOCPANE_Engine calls = kDefaults;
} g_engine;

} // namespace

namespace docpane {
DOCPANE_Engine& Engine() { return g_engine.calls; }
} // namespace docpane

extern "C" DOCPANE_Engine* iDOCPANE_EngineForTests(void) { return &g_engine.calls; }
extern "C" void iDOCPANE_ResetEngineForTests(void) { g_engine.calls = kDefaults; }
