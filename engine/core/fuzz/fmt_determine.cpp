// Format determination over arbitrary data: memory storages and handles at any position,
// files by name, and the raster header answers, with the test recogniser bound when the
// build has it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "vx/later.h"
#include "os/folders.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/fmt.h"
#include "vx/msg.h"
#include "testsupport/temp_folders.h"

namespace {

struct FuzzState {
    std::string folder;
    int32_t headerAnswer = 0;
} g_fuzz;

const std::string& Folder() {
    if (g_fuzz.folder.empty()) {
        g_fuzz.folder = vxtest::MakeProcessTempDir("fuzzfmt");
        if (g_fuzz.folder.empty()) abort();
        atexit([] {
            std::string f = g_fuzz.folder + "/in.dat";
            unlink(f.c_str());
            rmdir(g_fuzz.folder.c_str());
        });
        MSG_Login(nullptr, MSG_MODE_QUIET);
#ifdef VX_FMT_PLUGIN_DIR
        os::folders::SetEngine(VX_FMT_PLUGIN_DIR);
#endif
        // The real header readers, so header-only raster answers read the data.
        HEL_OpenHeaderLib();
    }
    return g_fuzz.folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Folder();
    OBJ_Object* storage = FLR_CreateMemoryStorage();
    OBJ_Object* h = nullptr;
    if (!storage) return 0;
    if (FLR_Open(storage, FLR_WRITE, &h) == 0) {
        FLR_Write(h, data, int32_t(size));
        FLR_Close(h);
    }
    FMT_DetermineFormatFromMemory(storage);
    if (FLR_Open(storage, FLR_READ, &h) == 0) {
        int32_t at = size ? int32_t(data[0]) * 37 : 0;
        int32_t high = 0;
        FLR_Seek(h, at, &high, FLR_SEEK_SET);
        FMT_DetermineFormatFromFileHandle(h, 3);
        FMT_DetermineEditFile(h, 0);
        FMT_DetermineRasterFormat(h);
        FLR_Close(h);
    }
    FLR_Close(storage);

    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", g_fuzz.folder.c_str());
    snprintf(spec.name, sizeof spec.name, "in.dat");
    if (FILE* f = fopen((g_fuzz.folder + "/in.dat").c_str(), "wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
        FMT_DetermineFormat(&spec, 3);
    }
    if (size >= 4) {
        uint32_t id;
        memcpy(&id, data, 4);
        FMT_IsRasterFormat(id);
        FMT_GetFormatLabel(id);
    }
    return 0;
}
