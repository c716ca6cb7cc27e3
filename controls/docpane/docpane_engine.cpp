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

#define DOCPANE_LATE(name, ret, params, args)                                                          \
    ret Late_##name params {                                                                           \
        using Fn = ret(*) params;                                                                      \
        static Fn fn = nullptr;                                                                        \
        if (!fn) fn = Bound<Fn>("IMPL_" #name);                                                        \
        return fn ? fn args : -1;                                                                      \
    }

DOCPANE_LATE(DeleteObject, int32_t, (uint32_t id), (id))
DOCPANE_LATE(CreatePreviewFile, int32_t,
             (uint32_t d, int16_t w, int16_t h, int16_t c, int16_t a, int16_t f, const char* n), (d, w, h, c, a, f, n))
DOCPANE_LATE(GetProperty, int32_t, (uint32_t o, int32_t p, int32_t s, int32_t* v), (o, p, s, v))
DOCPANE_LATE(SetProperty, int32_t, (uint32_t o, int32_t p, int32_t s, int32_t v), (o, p, s, v))
DOCPANE_LATE(GetPropertyString, int32_t, (uint32_t o, int32_t p, int32_t s, int32_t n, char* b), (o, p, s, n, b))
DOCPANE_LATE(SetPropertyString, int32_t, (uint32_t o, int32_t p, int32_t s, const char* t), (o, p, s, t))
DOCPANE_LATE(GetUserAttribute, int32_t, (uint32_t o, const char* a, int32_t n, int32_t* l, char* b), (o, a, n, l, b))
DOCPANE_LATE(SetUserAttribute, int32_t, (uint32_t o, const char* a, int32_t l, const char* t), (o, a, l, t))
DOCPANE_LATE(DeleteUserAttribute, int32_t, (uint32_t o, const char* a), (o, a))
DOCPANE_LATE(LoadPenMappingFile, int32_t, (uint32_t* t, const char* f), (t, f))
DOCPANE_LATE(UnloadPenMappingTable, int32_t, (uint32_t t, int32_t r), (t, r))
DOCPANE_LATE(AttachPenMappingTable, int32_t, (uint32_t d, uint32_t t), (d, t))
DOCPANE_LATE(EnumerateDocumentPens, int32_t, (int32_t* c, int32_t* p, uint32_t d), (c, p, d))
DOCPANE_LATE(InternetFileDownload, int32_t,
             (char** l, const char* s, const char* u, const char* p, int16_t port, int16_t pr, const char* r),
             (l, s, u, p, port, pr, r))
DOCPANE_LATE(InternetFileUpload, int32_t,
             (const char* s, const char* u, const char* p, int16_t port, const char* l, const char* r),
             (s, u, p, port, l, r))
DOCPANE_LATE(InternetFileHTTPUpload, int32_t,
             (const char* s, const char* u, const char* p, int16_t port, const char* l, const char* r),
             (s, u, p, port, l, r))
DOCPANE_LATE(FlushDownloadDirectory, int32_t, (void), ())

constexpr DOCPANE_Engine kDefaults = {
    IMPL_LoadMemoryDocument, IMPL_LoadDocument, IMPL_UnloadDocument, IMPL_NewPage, IMPL_NewLayer, IMPL_ImportLayer,
    IMPL_ImportPage, IMPL_ImportLayerToRegion, Late_DeleteObject, IMPL_ReorderLayers, IMPL_ReorderPage,
    IMPL_GetNumberPages, IMPL_GetNumberLayers, IMPL_GetPageNumber, IMPL_SaveObject, Late_CreatePreviewFile,
    IMPL_GetFilename, IMPL_SetFilename, IMPL_GetFileFormat, IMPL_SetFileFormat, IMPL_GetSourceFormat,
    Late_GetProperty, Late_SetProperty, Late_GetPropertyString, Late_SetPropertyString, Late_GetUserAttribute,
    Late_SetUserAttribute, Late_DeleteUserAttribute, IMPL_GetObjectMER, IMPL_GetPageCalibration,
    IMPL_SetPageCalibration, IMPL_GetLayerResolution, IMPL_GetLayerInfo, IMPL_GetFileType, IMPL_GetFileTypeName,
    IMPL_GetFormatExtension, Late_LoadPenMappingFile, Late_UnloadPenMappingTable, Late_AttachPenMappingTable,
    Late_EnumerateDocumentPens, Late_InternetFileDownload, Late_InternetFileUpload, Late_InternetFileHTTPUpload,
    Late_FlushDownloadDirectory,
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
