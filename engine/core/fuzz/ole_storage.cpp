// Compound files through the file layer's OLE kinds, with a structured-storage library bound
// (the tests' stand-in over the os layer's compound-file reader): the file tested, opened,
// its contents listed, every stream read, sought and measured and every storage entered, a
// few levels deep; writes, creates and deletes refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "os/folders.h"
#include "platform/imh_internal.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "fuzz_input_file.h"

namespace {

bool Engine() {
    const std::string dir = vxtest::MakeProcessTempDir("fuzzoleengine");
    if (dir.empty()) return false;
    std::error_code ec;
    std::filesystem::copy_file(std::string(VX_TEST_PLUGIN_DIR) + "/VX2_ole.so", dir + "/VX2_ole.so",
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return false;
    os::folders::SetEngine(dir);
    static std::string folder = dir;
    atexit([] {
        std::error_code e;
        std::filesystem::remove_all(folder, e);
    });
    vx::imh::ResetFileNames();
    vx::imh::ClearTable();
    vx::imh::ResetStubModules();
    return true;
}

void Walk(OBJ_Object* storage, int depth) {
    int32_t count = 0;
    char** list = nullptr;
    if (FLR_OleStorageContents(storage, &count, &list) != 0 || !list) return;
    for (int32_t i = 0; i < count && i < 32; ++i) {
        OBJ_Object* h = nullptr;
        if (FLR_OpenOleStreamInStorage(storage, list[i], FLR_READ, &h) == 0 && h) {
            FLR_StatusRecord st{};
            FLR_Stat(h, &st);
            uint8_t buf[4096];
            for (int k = 0; k < 16 && FLR_Read(h, buf, sizeof buf) > 0; ++k) {
            }
            int32_t high = 0;
            FLR_Seek(h, 7, &high, FLR_SEEK_SET);
            FLR_Read(h, buf, 100);
            FLR_Seek(h, -3, &high, FLR_SEEK_END);
            FLR_Read(h, buf, 100);
            FLR_Seek(h, -100000, &high, FLR_SEEK_CUR);
            FLR_Write(h, buf, 4);
            // A stream handle stands for its storage.
            OBJ_Object* again = nullptr;
            if (FLR_OpenOleStreamInStorage(h, list[i], FLR_READ, &again) == 0 && again) FLR_Close(again);
            FLR_Close(h);
        }
        h = nullptr;
        if (depth < 3 && FLR_OpenOleStorageInStorageFile(storage, list[i], FLR_READ, &h) == 0 && h) {
            Walk(h, depth + 1);
            FLR_Close(h);
        }
        h = nullptr;
        if (FLR_OpenOleStreamInStorage(storage, list[i], FLR_WRITE, &h) == 0 && h) abort();   // reading only
    }
    for (int32_t i = 0; i < count; ++i) RMM_Free(list[i]);
    RMM_Free(list);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Engine();
    if (!ready) return 0;
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzolestorage", "in.stg", data, size, &spec)) return 0;
    const std::string full = std::string(spec.folder) + "/" + spec.name;
    FLR_IsOleStorageFile(&spec);
    OBJ_Object* h = nullptr;
    if (FLR_OpenOleStorageFile(full.c_str(), FLR_READ, &h) == 0 && h) {
        Walk(h, 0);
        FLR_Close(h);
    }
    // Tested and refused through the storage object's own open.
    if (OBJ_Object* s = FLR_CreateOleStgStorage(nullptr, full.c_str())) {
        OBJ_Object* t = nullptr;
        FLR_Open(s, FLR_TEST, &t);
        if (t) FLR_Close(t);
        t = nullptr;
        if (FLR_Open(s, FLR_CREATE, &t) == 0 && t) abort();
        OBJ_DestroyObjectTrace(s, VX_HERE);
    }
    return 0;
}
