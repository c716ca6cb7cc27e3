// Bytes as the reference file and the raster beside a drawing (and as its IG4 trailer): the
// overlay search gives 1, 0 or -1 and reads nothing past the files.
#include "driver/acd_driver.h"
#include "vx/cfg.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// The process's own folder, removed with its files when the process ends.
char g_folder[4096];

void RemoveFolder() {
    char path[4200];
    for (const char* n : {"/plan.ref", "/plan.ig4", "/plan.tif"}) {
        snprintf(path, sizeof path, "%s%s", g_folder, n);
        unlink(path);
    }
    rmdir(g_folder);
}

std::string Folder() {
    if (!g_folder[0]) {
        const char* base = getenv("TMPDIR");
        snprintf(g_folder, sizeof g_folder, "%s/acd-overlay-fuzz-XXXXXX", base && *base ? base : "/tmp");
        if (!mkdtemp(g_folder)) abort();
        atexit(RemoveFolder);
    }
    return g_folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string dir = Folder();
    // The first byte picks the reference kind: a .ref beside a raster, or an .ig4 raster.
    const bool ig4 = size > 0 && (data[0] & 1);
    const size_t half = size / 2;
    unlink((dir + "/plan.ref").c_str());
    unlink((dir + "/plan.ig4").c_str());
    unlink((dir + "/plan.tif").c_str());
    if (ig4) {
        Write(dir + "/plan.ig4", data, size);
    } else {
        Write(dir + "/plan.ref", data, half);
        Write(dir + "/plan.tif", data + half, size - half);
    }
    acd_ResetDriverState(&acd::State());
    const int32_t r = acd_FindRasterOverlayIn(dir.c_str(), "plan.dxf");
    if (r < -1 || r > 1) abort();
    return 0;
}
