// The host's entries: the start of the library's services (registry, intercepts, the DDE
// server), the shutting-down value that makes deliveries wait, and the stop.
#include "vx/api_capi.h"
#include "vx/api_dde.h"
#include "vx/api_notify.h"
#include "vx/msg.h"

#include "dde/dde_internal.h"
#include "notify/notify_internal.h"

namespace {

constexpr MSGID kDdeStartFailed = 2204;

static struct StartState {
    void* shuttingDown = nullptr;
} g_start;

} // namespace

int32_t API_Initialize(void) {
    // Intercepts, lists and approvals emptied; the shutting-down value stays.
    vx::api::notify::ResetRegistry();
    vx::api::notify::SetShuttingDown(g_start.shuttingDown != nullptr);
    // No network exchange exists here, so no agent is looked for or started.
    if (!vx::api::dde::StartServer()) {
        vx::api::dde::StopServer();
        MSG_LogMsg(0, kDdeStartFailed, 0, 0);
        return -1;
    }
    return 0;
}

int32_t API_Uninitialize(void) {
    vx::api::notify::ResetRegistry();
    vx::api::notify::SetShuttingDown(g_start.shuttingDown != nullptr);
    vx::api::dde::StopServer();
    CSVR_DropClientSections(0);
    return 1;
}

void* API_ShuttingDown(void* value) {
    g_start.shuttingDown = value;
    vx::api::notify::SetShuttingDown(value != nullptr);
    return value;
}
