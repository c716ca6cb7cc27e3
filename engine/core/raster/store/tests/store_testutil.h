// Set-up shared by the raster store tests: the engine folder's mark library bound through
// the stubs, the header library open, and system settings changed for one test only.
#pragma once

#include "../../tests/raster_testutil.h"
#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/hel.h"
#include "vx/msg.h"

namespace storetest {

// The stubs bind the mark library of the build's engine folder; the header library is open.
inline void Engine() {
    static bool done = false;
    if (done) return;
    done = true;
    rastertest::LogCapture::File();
    MSG_ChangeMode(MSG_MODE_LOG);
    os::folders::SetEngine(VX_ENGINE_DIR);
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    HEL_OpenHeaderLib();
}

inline CFG_SystemSettings* System() { return static_cast<CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0)); }

// Settings changed for one test and put back after it.
struct SystemScope {
    CFG_SystemSettings saved;
    SystemScope() { saved = *System(); }
    ~SystemScope() { *System() = saved; }
};

} // namespace storetest
