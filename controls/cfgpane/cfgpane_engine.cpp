// The engine API entries found by name in the loaded engine API library.
#include "cfgpane_engine.h"

#include "os/module.h"
#include "vx/stubs.h"

namespace vx::cfgpane {
namespace {

int32_t NoGetUIConfiguration(int16_t, int16_t*) { return -1; }
int32_t NoSetUIConfiguration(int16_t, int32_t) { return -1; }
int32_t NoGetBatchMessageMode(int32_t*) { return -1; }
int32_t NoSetBatchMessageMode(int32_t) { return -1; }
int32_t NoHighlightCADEntityCfg(int32_t, int32_t, int16_t, double, int32_t, int32_t) { return -1; }
// Every other entry answers -1 while missing, whatever it is given.
template <class... A> int32_t Missing(A...) { return -1; }
// Calls the printer layer directly instead of an entry looked up by name. The call's result is
// ignored: if nothing is written, the count stays 0.
int32_t PaperCount() {
    int32_t n = 0;
    PRN_GetPaperCount(&n);
    return n;
}

template <class F>
void Bind(os::Handle api, const char* name, F* entry) {
    if (void* found = api ? os::module::GetProcAddress(api, name) : nullptr) *entry = reinterpret_cast<F>(found);
}

EngineEntries Found() {
    // These five initialisers follow the declaration order of the members. The remaining ones
    // start as null, so a new member needs a default below or calling it while unbound would go
    // through a null pointer.
    EngineEntries e{NoGetUIConfiguration, NoSetUIConfiguration, NoGetBatchMessageMode, NoSetBatchMessageMode,
                    NoHighlightCADEntityCfg};
    e.setStampString = Missing;
    e.getStampString = Missing;
    e.setStampFont = Missing;
    e.getStampFont = Missing;
    e.setStampParameter = Missing;
    e.getStampParameter = Missing;
    e.setCommandString = Missing;
    e.setPrinterName = Missing;
    e.getPrinterName = Missing;
    e.getPrinterNames = Missing;
    e.setPrintOptions = Missing;
    e.setPrintTileOptions = Missing;
    e.getStandardPaperSizes = Missing;
    e.setStandardPaperSize = Missing;
    e.setPrinterPaperSize = Missing;
    e.resetPrinterPaperSize = Missing;
    e.getPrinterTrayCount = Missing;
    e.getPrinterTrayID = Missing;
    e.getPrinterTrayIDs = Missing;
    e.getPrinterTrayNames = Missing;
    e.setPrinterTrayID = Missing;
    e.paperCount = PaperCount;
    // Looked up after the defaults are in place, because Bind overwrites only what it finds.
    os::Handle api = os::module::GetModuleHandle("VX2_api");
    Bind(api, "IMPL_GetUIConfiguration", &e.getUIConfiguration);
    Bind(api, "IMPL_SetUIConfiguration", &e.setUIConfiguration);
    Bind(api, "IMPL_GetBatchMessageMode", &e.getBatchMessageMode);
    Bind(api, "IMPL_SetBatchMessageMode", &e.setBatchMessageMode);
    Bind(api, "IMPL_HighlightCADEntityCfg", &e.highlightCADEntityCfg);
    Bind(api, "IMPL_SetStampString", &e.setStampString);
    Bind(api, "IMPL_GetStampString", &e.getStampString);
    Bind(api, "IMPL_SetStampFont", &e.setStampFont);
    Bind(api, "IMPL_GetStampFont", &e.getStampFont);
    Bind(api, "IMPL_SetStampParameter", &e.setStampParameter);
    Bind(api, "IMPL_GetStampParameter", &e.getStampParameter);
    Bind(api, "IMPL_SetCommandString", &e.setCommandString);
    Bind(api, "IMPL_SetPrinterName", &e.setPrinterName);
    Bind(api, "IMPL_GetPrinterName", &e.getPrinterName);
    Bind(api, "IMPL_GetPrinterNames", &e.getPrinterNames);
    Bind(api, "IMPL_SetPrintOptions", &e.setPrintOptions);
    Bind(api, "IMPL_SetPrintTileOptions", &e.setPrintTileOptions);
    Bind(api, "IMPL_GetStandardPaperSizes", &e.getStandardPaperSizes);
    Bind(api, "IMPL_SetStandardPaperSize", &e.setStandardPaperSize);
    Bind(api, "IMPL_SetPrinterPaperSize", &e.setPrinterPaperSize);
    Bind(api, "IMPL_ResetPrinterPaperSize", &e.resetPrinterPaperSize);
    Bind(api, "IMPL_GetPrinterTrayCount", &e.getPrinterTrayCount);
    Bind(api, "IMPL_GetPrinterTrayID", &e.getPrinterTrayID);
    Bind(api, "IMPL_GetPrinterTrayIDs", &e.getPrinterTrayIDs);
    Bind(api, "IMPL_GetPrinterTrayNames", &e.getPrinterTrayNames);
    Bind(api, "IMPL_SetPrinterTrayID", &e.setPrinterTrayID);
    return e;
}

} // namespace

// The table is built on the first call and then kept. A library loaded later is not noticed until
// ResetEngineEntries runs. The reference is writable, so a replaced member affects every later
// caller.
EngineEntries& Engine() {
    static EngineEntries entries = Found();
    return entries;
}

// Assigns into the same table, so references from Engine() stay valid and see the fresh entries.
void ResetEngineEntries() { Engine() = Found(); }

// Asks the library itself, not the table, so replaced members do not change the answer.
bool EngineHas(const char* name) {
    os::Handle api = os::module::GetModuleHandle("VX2_api");
    return api && os::module::GetProcAddress(api, name);
}

} // namespace vx::cfgpane
