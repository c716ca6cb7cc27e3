// The engine API library's state and its place in the core: on load it fills the core's
// record of engine API calls, on unload it gives the stand-ins back.
#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/api_dde.h"
#include "vx/impl.h"

#include "vx/later.h"
#include "notify/notify_binding.h"

namespace {

static struct ApiState {
    bool installed = false;
} g_api;

int32_t TranslateCommand(int32_t command) { return API_TranslateCommandToAPI(command); }

__attribute__((constructor)) void InstallAtLoad() { API_InstallEngineRecord(); }

// The core outlives an unloaded library: its record must not keep this library's addresses.
__attribute__((destructor)) void RemoveAtUnload() {
    if (g_api.installed) IMH_SetEngineApiModule(nullptr);
    g_api.installed = false;
}

} // namespace

void API_InstallEngineRecord(void) {
    vx::later::EngineApi record{};
    record.formatToApi = API_FFConvertToAPI;
    record.formatFromApi = API_FFConvertFromAPI;
    record.translateCommandToApi = TranslateCommand;
    record.writeApiErrorMessagesReport = API_WriteApiErrorMessagesReport;
    record.writeDDECommandReport = API_WriteDDECommandReport;
    record.checkDDETableIntegrity = API_CheckDDETableIntegrity;
    record.writeCAPIFunctionReport = API_WriteCAPIFunctionReport;
    vx::api::notify::FillRecord(record);
    IMH_SetEngineApiModule(&record);
    g_api.installed = true;
}
