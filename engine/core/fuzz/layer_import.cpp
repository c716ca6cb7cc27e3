// Arbitrary bytes as a file imported as layers of a fresh page (format determination,
// layer count and letters, whole and per page) and offered to the UI configuration switch:
// imports give a layer or nothing, the switch 0, -1 or -2, and a refused file leaves the
// settings file as it was.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/temp_folders.h"
#include "vx/csl_handlers.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace {

struct World {
    vxtest::TempFolders folders;
    std::string file, settings;
};

World* Make() {
    auto* w = new World;
    if (!w->folders.Make("lyrfuzz-")) return nullptr;
    MSG_Login(nullptr, MSG_MODE_QUIET);
    HEL_OpenHeaderLib();
    DOC_InstallObjectHooks();
    CSL_CreateCommandList();
    w->file = w->folders.dir() + "/docs/input.bin";
    FLR_FileSpec ini{};
    int32_t exists = 0;
    if (CFG_GetFileName(&ini, &exists) != 0) return nullptr;
    w->settings = std::string(ini.folder) + "/" + ini.name;
    return w;
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = Make();
    if (!w || size > 65536) return 0;
    {
        std::ofstream out(w->file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", (w->folders.dir() + "/docs").c_str());
    snprintf(spec.name, sizeof spec.name, "input.bin");
    if (OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0)) {
        if (OBJ_Object* page = DOC_CreateNewPage()) {
            CSL_LayerImport(nullptr, page, storage, 2, nullptr, 0);
            CSL_PageLayerImport(nullptr, page, storage, 2, nullptr, 0, 1);
            OBJ_DestroyObjectTrace(page, VX_HERE);
        }
        OBJ_DestroyObjectTrace(storage, VX_HERE);
    }
    const std::string before = Bytes(w->settings);
    const int32_t r = CSL_SystemSetCFGFilename(w->file.c_str());
    if (r != 0 && r != -1 && r != -2) __builtin_trap();
    if (r != 0 && Bytes(w->settings) != before) __builtin_trap();
    return 0;
}
