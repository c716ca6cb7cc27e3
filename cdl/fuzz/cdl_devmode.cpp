// Device-mode blocks from outside reach the kept device mode two ways: as a wide block of a
// driver or dialog (taken, edited, saved) and as the print library's 8-bit context (copied,
// stored back for a printer of another name).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "os/module.h"
#include "os/print.h"
#include "os/printer.h"
#include "platform/imh_internal.h"
#include "print_devmode.h"
#include "vx/rmm.h"

namespace {

struct FuzzPrint {
    uint8_t* context = nullptr;
} g_fuzz;

void* Get() { return g_fuzz.context; }
int32_t Set(uint8_t* block) {
    if (!os::print::ReadDevMode(block, os::print::kDevModeSize, nullptr)) return -1;
    if (g_fuzz.context && g_fuzz.context != block) RMM_Free(g_fuzz.context);
    g_fuzz.context = block;
    return 1;
}
void* Create(const char* printer) {
    os::print::DevMode d;
    d.deviceName = printer ? printer : "";
    auto* b = static_cast<uint8_t*>(RMM_Calloc(1, os::print::kDevModeSize));
    os::print::WriteDevMode(d, b, os::print::kDevModeSize);
    return b;
}

void Ready() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    os::printer::Printer a, b;
    a.name = "Fuzz", b.name = "Other";
    a.dpiX = a.dpiY = b.dpiX = b.dpiY = 30;
    os::printer::Set({a, b});
    const char* name = "VX_prn_fuzz.dll";
    os::module::SetSystemEntry(name, "iPRN_GetPrintContext", reinterpret_cast<void*>(&Get));
    os::module::SetSystemEntry(name, "iPRN_SetPrintContext", reinterpret_cast<void*>(&Set));
    os::module::SetSystemEntry(name, "iPRN_CreatePrintContext", reinterpret_cast<void*>(&Create));
    os::module::SetSystemModule(name, true);
    vx::imh::SetRowModule(4, os::module::LoadLibrary(name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vx::cdl;
    Ready();
    // as a wide block handed back by a dialog or driver
    if (cdl_DevModeReplace(data, size)) {
        cdl_DevModeSetField(0x1, 2);
        cdl_DevModeSetField(0x400000, 75);
        cdl_DevModeDeviceName();
        cdl_DevModeValidate(0, u"Fuzz", kLocalPrinter);
        cdl_DevModeStore(kLocalPrinter, "Other");
    }
    cdl_DevModeFree();
    // as the print library's context, which it keeps at the layout's size at least
    std::vector<uint8_t> padded(data, data + size);
    if (padded.size() < os::print::kDevModeSize) padded.resize(os::print::kDevModeSize);
    if (g_fuzz.context) RMM_Free(g_fuzz.context);   // the first way may have made one
    g_fuzz.context = static_cast<uint8_t*>(RMM_Calloc(1, padded.size()));
    memcpy(g_fuzz.context, padded.data(), padded.size());
    if (cdl_DevModeFromContext()) cdl_DevModeStore(kLocalPrinter, size & 1 ? "Other" : "Fuzz");
    cdl_DevModeBegin(0, u"Fuzz", kLocalPrinter);
    cdl_DevModeRelease();
    cdl_DevModeFree();
    if (g_fuzz.context) RMM_Free(g_fuzz.context);
    g_fuzz.context = nullptr;
    return 0;
}
