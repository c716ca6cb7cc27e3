// Container files read as both kinds of container, and every page loaded: an offset table
// or header chain that points anywhere gives fewer pages or none, never a read outside
// the file or a walk that does not end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "document/doc_open_internal.h"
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
        g_fuzz.folder = vxtest::MakeTempDir("fuzzcontainers");
        if (g_fuzz.folder.empty()) abort();
        atexit([] {
            std::string f = g_fuzz.folder + "/in.dcx";
            unlink(f.c_str());
            rmdir(g_fuzz.folder.c_str());
        });
        MSG_Login(nullptr, MSG_MODE_QUIET);
        HEL_OpenHeaderLib();
    }
    return g_fuzz.folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    FILE* f = fopen((folder + "/in.dcx").c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "in.dcx");
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return 0;
    for (int32_t format : {vx::doc::kFormatDcxContainer, vx::doc::kFormatChainedImages}) {
        OBJ_Object* doc = vx::doc::containerDocument(nullptr, "Fuzz", "in.dcx", storage, format);
        if (!doc) continue;
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
            DOC_LoadAllData(p);
        OBJ_DestroyObjectTrace(doc, VX_HERE);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return 0;
}
