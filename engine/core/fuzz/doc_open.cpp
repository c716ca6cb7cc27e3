// Opening arbitrary data as a document and reading every layer of every page: a bad file
// gives no tree or a page without its layer, never a crash or a read outside the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "testsupport/temp_folders.h"

namespace {

struct FuzzState {
    std::string folder;
} g_fuzz;

const std::string& Folder() {
    if (g_fuzz.folder.empty()) {
        g_fuzz.folder = vxtest::MakeTempDir("fuzzdocopen");
        if (g_fuzz.folder.empty()) abort();
        atexit([] {
            std::string f = g_fuzz.folder + "/in.tif";
            unlink(f.c_str());
            rmdir(g_fuzz.folder.c_str());
        });
        MSG_Login(nullptr, MSG_MODE_QUIET);
        HEL_OpenHeaderLib();
    }
    return g_fuzz.folder;
}

void LoadAll(OBJ_Object* o, int depth) {
    if (!o || depth > 4) return;
    DOC_LoadAllData(o);
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (OBJ_GetTypeTrace(c, VX_HERE) != OBJ_TYPE_LAYER) LoadAll(c, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    FILE* f = fopen((folder + "/in.tif").c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "in.tif");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return 0;
    OBJ_Object* root = DOC_CreateDocumentObj(nullptr, "Fuzz", storage, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (root) {
        LoadAll(root, 0);
        OBJ_DestroyObjectTrace(root, VX_HERE);
    }
    return 0;
}
