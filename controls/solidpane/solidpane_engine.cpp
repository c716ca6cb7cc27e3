// The engine API entries found by name in the loaded engine API library.
#include "solidpane_engine.h"

#include "os/module.h"

namespace vx::solidpane {
namespace {

// Each stand-in answers what an entry the engine API lacks would: the call failed.
template <class... A>
int32_t Missing(A...) {
    return -1;
}

template <class F>
void Bind(os::Handle api, const char* name, F* entry) {
    if (void* found = api ? os::module::GetProcAddress(api, name) : nullptr) *entry = reinterpret_cast<F>(found);
}

EngineEntries Found() {
    // The initializers go by position and several neighbours share a type, so one out of place
    // would still compile. They must keep the order of the members in EngineEntries.
    EngineEntries e{Missing<uint32_t, uint32_t, int32_t>,
                    Missing<uint32_t, uint32_t, int32_t>,
                    Missing<uint32_t, int32_t>,
                    Missing<uint32_t, uint32_t, int32_t, int32_t>,
                    Missing<uint32_t, uint32_t, int32_t>,
                    Missing<uint32_t, uint32_t, int32_t>,
                    Missing<uint32_t, uint32_t, int32_t, int32_t>,
                    Missing<int32_t>,
                    Missing<int32_t>,
                    Missing<int32_t>,
                    Missing<uint32_t, uint32_t, double, double, double, int32_t, int32_t>,
                    Missing<uint32_t, uint32_t, double, int32_t>,
                    // Looked up each time: the document control file may load after this one.
                    [](uintptr_t token) -> void* {
                        using OwnerOf = void* (*)(uintptr_t);
                        auto ownerOf = reinterpret_cast<OwnerOf>(os::module::GetProcAddress(
                            os::module::GetModuleHandle("Docpane"), "iDOCPANE_DispatchOfOwner"));
                        // A null answer makes put_SolidPaneMode skip the rebind and leave the view
                        // as it is bound.
                        return ownerOf ? ownerOf(token) : nullptr;
                    }};
    os::Handle api = os::module::GetModuleHandle("VX2_api");
    Bind(api, "IMPL_SetSolidPaneMode", &e.setSolidPaneMode);
    Bind(api, "IMPL_SetViewPosition", &e.setViewPosition);
    Bind(api, "IMPL_SetViewAction", &e.setViewAction);
    Bind(api, "IMPL_StepRotate", &e.stepRotate);
    Bind(api, "IMPL_Autospin", &e.autospin);
    Bind(api, "IMPL_ShowBoundingBox", &e.showBoundingBox);
    Bind(api, "IMPL_SetDisplayStyle", &e.setDisplayStyle);
    Bind(api, "IMPL_ShowCrossSectionWindow", &e.showCrossSectionWindow);
    Bind(api, "IMPL_ShowModelExplorerWindow", &e.showModelExplorerWindow);
    Bind(api, "IMPL_Show3DTransformWindow", &e.show3DTransformWindow);
    Bind(api, "IMPL_SetAutospinAngle", &e.setAutospinAngle);
    Bind(api, "IMPL_SetStepRotateAngle", &e.setStepRotateAngle);
    return e;
}

} // namespace

// The lookups run on the first call and their results are kept, so an engine API loaded later is
// picked up only through ResetEngineEntries.
EngineEntries& Engine() {
    static EngineEntries entries = Found();
    return entries;
}

// Assigns into the same table, so references already taken from Engine() stay valid and see the
// found entries.
void ResetEngineEntries() { Engine() = Found(); }

} // namespace vx::solidpane
