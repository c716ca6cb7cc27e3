// Compiled UI configurations from outside: the full read with every section reader, then
// the menus, boxes and slots it built, through their users.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "objects/ui/uicfg_internal.h"
#include "os/resource.h"
#include "vx/cfg.h"
#include "vx/msg.h"
#include "vx/res.h"
#include "vx/rmm.h"
#include "testsupport/temp_folders.h"

namespace {

// Writes each input as ui.cfg, has the configuration read in full, then calls the functions that
// use the menus, boxes and slots built from it. Setup logs in quietly, makes the folder and
// installs fixed service answers, so that the outcome hangs on the file and not on a user's
// settings. The teardown at the end of each run clears the tables for the next input.
std::string g_folder;

void RemoveFolder() {
    // The error_code form reports failure without throwing, which matters in an exit handler.
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

std::string Configured() { return g_folder + "/ui.cfg"; }
std::string Engine() { return g_folder; }
int32_t Setting(const char*, const char*, int32_t def) { return def; }
int32_t Dock(int32_t, int32_t def) { return def; }
void DockLocation(int32_t, int32_t* x, int32_t* y) { *x = *y = 0; }
int32_t Visible(OBJ_Object*, int32_t, int32_t) { return 1; }
int32_t Available(VXLPARAM, VXLPARAM, int32_t, int32_t) { return 1; }

bool Setup() {
    MSG_Login(nullptr, MSG_MODE_QUIET);
    g_folder = vxtest::MakeProcessTempDir("uicfg-fuzz-");
    if (g_folder.empty()) abort();
    // Registered after g_folder was constructed, so at exit it runs before that string is
    // destroyed.
    atexit(RemoveFolder);
    vx::ui::UiConfigServices s{};
    s.configuredPath = Configured;
    s.engineFolder = Engine;
    s.settingInt = Setting;
    s.dockSide = Dock;
    s.dockLocation = DockLocation;
    s.testCommand = Visible;
    s.checkEnabling = Available;
    vx::ui::SetUiConfigServices(s);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initialiser makes Setup run once, on the first input.
    static bool ready = Setup();
    (void)ready;
    FILE* f = fopen(Configured().c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    CFG_ReadUIConfig();
    char text[96];
    for (int32_t key = 1; key <= 12; ++key) CFG_GetMenuDefinition(text, sizeof text, key);
    CFG_AddMenuItem(5, 1234, 0, "1000.1001", -2);
    CFG_CalculateButtonPositions(nullptr);
    // A box definition is handed over to the caller, who frees it with RMM_Free; a key without one
    // gives null.
    for (int32_t key = 1; key <= 5; ++key)
        if (int32_t* d = CFG_GetBoxDefinition(key)) RMM_Free(d);
    int32_t external = 0;
    if (VXHANDLE r = RES_LoadSplashScreen(&external)) os::resource::Free(r);
    CFG_ReadCFGSection(2);
    CFG_ReadCFGSection(5);

    CFG_DestroyUIConfig();
    vx::ui::ResetResourceSlots();
    vx::ui::ResetSwitches();
    vx::ui::ResetNames();
    vx::ui::ResetMenuIds();
    return 0;
}
