// DC lists and VIZ projects of any bytes: lines of any length and any number of tokens
// give layers or are skipped, and a matrix that cannot be read drops its line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/doc_component_lists.h"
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
        g_fuzz.folder = vxtest::MakeTempDir("fuzzlists");
        if (g_fuzz.folder.empty()) abort();
        atexit([] {
            std::string f = g_fuzz.folder + "/in.lst";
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
    FILE* f = fopen((folder + "/in.lst").c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    snprintf(spec.folder, sizeof spec.folder, "%s", folder.c_str());
    snprintf(spec.name, sizeof spec.name, "in.lst");
    for (int dc = 0; dc < 2; ++dc) {
        OBJ_Object* handle = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ, &handle) != 0 || !handle) return 0;
        OBJ_Object* page = DOC_CreateNewPage();
        std::vector<vx::doc::DcPlacement> placed;
        if (page) {
            if (dc) vx::doc::readAutotrolDC(handle, spec, page, &placed);
            else vx::doc::readVizProject(handle, spec, page);
            OBJ_DestroyObjectTrace(page, VX_HERE);
        }
        FLR_Close(handle);
    }
    return 0;
}
