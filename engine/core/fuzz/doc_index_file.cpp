// Index files of any bytes: a header line that cannot be taken apart is refused, entry
// lines of any length give names of at most 12 characters, and nothing is read past a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "document/doc_open_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "testsupport/temp_folders.h"

namespace {

struct FuzzState {
    std::string folder;
} g_fuzz;

const std::string& Folder() {
    if (g_fuzz.folder.empty()) {
        g_fuzz.folder = vxtest::MakeTempDir("fuzzindex");
        if (g_fuzz.folder.empty()) abort();
        atexit([] {
            std::string f = g_fuzz.folder + "/in.idx";
            unlink(f.c_str());
            rmdir(g_fuzz.folder.c_str());
        });
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    return g_fuzz.folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    FILE* f = fopen((folder + "/in.idx").c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "in.idx");
    OBJ_Object* doc = DOC_CreateNewDocument("Fuzz");
    if (!doc) return 0;
    ISL_SetProperty(doc, 135, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    OBJ_Object* handle = nullptr;
    if (FLR_Open(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(doc, 135)), FLR_READ, &handle) == 0 && handle) {
        DOC_LoadIndexFile(doc, handle);
        FLR_Close(handle);
    }
    OBJ_DestroyObjectTrace(doc, VX_HERE);
    return 0;
}
