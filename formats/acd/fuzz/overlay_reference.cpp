// Bytes as the reference file and the raster beside a drawing (and as its IG4 trailer): the
// overlay search gives 1, 0 or -1 and reads nothing past the files.
#include "driver/acd_driver.h"
#include "vx/cfg.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static std::string folder = [] {
        const char* base = getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/acd-overlay-fuzz-XXXXXX";
        if (!mkdtemp(t.data())) abort();
        atexit([] {
            for (const char* n : {"/plan.ref", "/plan.ig4", "/plan.tif"}) unlink((Folder() + n).c_str());
            rmdir(Folder().c_str());
        });
        return t;
    }();
    return folder;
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
