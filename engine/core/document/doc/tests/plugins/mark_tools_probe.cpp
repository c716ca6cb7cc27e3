// Stands in for the edit tools' permission, hotspot and symbol calls in the engine layer
// tests: every tool and element is permitted unless VX_MARK_REFUSE names its tool or
// element type; activations and placed symbols succeed.
#include <cstdint>
#include <cstdlib>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

bool Refused(int32_t code) {
    const char* r = getenv("VX_MARK_REFUSE");
    return r && atoi(r) == code;
}

} // namespace

PROBE_EXPORT int32_t iEDT_CheckPermsByTool(void*, void*, void*, int32_t tool, int32_t) { return Refused(tool) ? 0 : 1; }

PROBE_EXPORT int32_t iEDT_CheckPermsByObject(void*, void*, void*, int32_t type, int32_t) { return Refused(type) ? 0 : 1; }

PROBE_EXPORT int32_t iEDT_ActivateHotspot(void*, void*, void*) { return 1; }

PROBE_EXPORT void* iEDT_PlaceSymbol(void*, void*, void*, int32_t, int32_t) { return reinterpret_cast<void*>(1); }
