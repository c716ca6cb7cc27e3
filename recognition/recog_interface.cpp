// The plug-in's five entries. Each starts the library when it is not started, turns
// every exception into -3, and maps the server's answer to an engine format id.
#include <fenv.h>

#include <cstring>
#include <new>
#include <string>

#include "server/recog_format.h"
#include "server/services.h"
#include "vx/rmm.h"

#define RECOG_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

using namespace recog;

struct RecogContext {
    CBaseServices* base;
    CRecognitionServicesInterface* services;
};

struct RecogState {
    RecogContext* context = nullptr;
    int32_t created = 0;
} g_recog;

int32_t Start() {
    auto* context = static_cast<RecogContext*>(RMM_CallocName(1, sizeof(RecogContext), __FILE__, __LINE__));
    if (!context) return kGeneral;
    g_recog.context = context;
    try {
        context->base = new CBaseServices;
    } catch (const std::bad_alloc&) {
        return kGeneral;
    }
    context->base->SetApplicationName("QUOREL Recognition Server");
    BaseStartInfo info;
    strncpy(info.applicationName, "QUOREL Recognition Integration Test", sizeof info.applicationName - 1);
    if (int32_t status = context->base->Startup(info)) return status;
    try {
        context->services = new CRecognitionServicesInterface;
    } catch (const std::bad_alloc&) {
        return kGeneral;
    }
    return context->services->Startup();
}

int32_t Destroy() {
    int32_t first = kOk;
    if (RecogContext* context = g_recog.context) {
        if (context->services) {
            first = context->services->Shutdown();
            delete context->services;
        }
        if (context->base) {
            if (first == kOk) first = context->base->Shutdown();
            delete context->base;
        }
        RMM_Free(context);
    }
    g_recog.context = nullptr;
    g_recog.created = 0;
    return first;
}

int32_t Create() {
    // A start that failed half way leaves nothing behind for the next try.
    if (g_recog.context) Destroy();
    int32_t status = Start();
    if (status == kOk) g_recog.created = 1;
    else Destroy();
    return status;
}

int32_t EnsureStarted() { return g_recog.created ? kOk : Create(); }

} // namespace

RECOG_ENTRY int32_t iRECOG_CreateResource(void) noexcept {
    try {
        return Create();
    } catch (...) {
        return kException;
    }
}

RECOG_ENTRY int32_t iRECOG_DestroyResource(void) noexcept {
    try {
        return Destroy();
    } catch (...) {
        g_recog.context = nullptr;
        g_recog.created = 0;
        return kException;
    }
}

RECOG_ENTRY int32_t iRECOG_File(const char* pFilename, int32_t* formatId, int32_t* nWrapperFormatId,
                                int32_t* bPasswordProtected, int32_t flags) noexcept {
    try {
        if (int32_t status = EnsureStarted()) return status;
        // Without a name or a cell for each answer nothing is touched.
        if (!pFilename || !*pFilename || !formatId || !nWrapperFormatId || !bPasswordProtected) return kBadParameter;
        int32_t status = g_recog.context->services->RecognizeFile(pFilename, 1, formatId, nWrapperFormatId,
                                                                  bPasswordProtected);
        if (status != kOk || *formatId == 0) {
            *formatId = int32_t(FileFallback(pFilename));
            return status;
        }
        *formatId = int32_t(MapRecognitionNumber(uint32_t(*formatId), bPasswordProtected, flags, pFilename));
        return kOk;
    } catch (...) {
        return kException;
    }
}

RECOG_ENTRY int32_t iRECOG_Buffer(const uint8_t* pDataBuffer, int32_t nBufferSize, int32_t* nFormatId,
                                  int32_t* nWrapperFormatId, int32_t* bPasswordProtected, int32_t flags) noexcept {
    try {
        if (int32_t status = EnsureStarted()) return status;
        if (!nFormatId || !nWrapperFormatId || !bPasswordProtected) return kBadParameter;
        int32_t status = g_recog.context->services->RecognizeBuffer(pDataBuffer, nBufferSize, nFormatId,
                                                                    nWrapperFormatId, bPasswordProtected);
        // Tests that parse numbers may leave exception flags behind.
        feclearexcept(FE_ALL_EXCEPT);
        if (status != kOk || *nFormatId == 0) {
            *nFormatId = int32_t(BufferFallback(pDataBuffer, nBufferSize));
            return status;
        }
        *nFormatId = int32_t(MapRecognitionNumber(uint32_t(*nFormatId), bPasswordProtected, flags, nullptr));
        return kOk;
    } catch (...) {
        return kException;
    }
}

RECOG_ENTRY int32_t iRECOG_Description(uint32_t engineFormatId, char* buffer, int32_t size) noexcept {
    try {
        if (int32_t status = EnsureStarted()) return status;
        std::string description;
        int32_t status = g_recog.context->services->GetDescription(MapEngineFormatId(engineFormatId), description);
        if (buffer && size > 0) {
            size_t n = std::min(description.size(), size_t(size - 1));
            memcpy(buffer, description.data(), n);
            buffer[n] = '\0';
        }
        return status;
    } catch (...) {
        return kException;
    }
}
