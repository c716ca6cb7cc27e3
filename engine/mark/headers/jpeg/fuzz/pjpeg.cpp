// The progressive JPEG conversion: the decoder program started on the file, the bitmap it
// wrote named in the out specification, and nothing left behind when it fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_common.h"
#include "jpeg_to_bmp.h"
#include "temp_dir.h"

namespace {
std::string dir; // the files of the runs, removed at exit
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    if (!size || size > (1u << 16)) return 0;
    // The program may take all the memory the system has: claims past a small budget are
    // the in-process target's.
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    std::vector<uint8_t> bmp;
    const int inProcess = vx::decoder::ToBitmap(f, int64_t(64) << 20, bmp);
    fclose(f);
    if (inProcess == vx::decoder::kTooLarge) return 0;
    if (dir.empty()) {
        dir = vxtest::MakeProcessTempDir("vx_fuzz_pjpeg_");
        if (dir.empty()) return 0;
    }
    const std::string in = dir + "/in.jpg";
    FILE* w = fopen(in.c_str(), "wb");
    if (!w) return 0;
    fwrite(data, 1, size, w);
    fclose(w);
    FLR_FileSpec source{}, out{};
    snprintf(source.folder, sizeof source.folder, "%s", dir.c_str());
    snprintf(source.name, sizeof source.name, "in.jpg");
    const int32_t r = ihel_ConvertPJPEGFile(&source, &out);
    // The program decodes as the target does; data cut short are kept unasked here (no box
    // is shown, so no one declines).
    const bool kept = inProcess == vx::decoder::kDecoded || inProcess == vx::decoder::kCutShort;
    if ((r == 0) != kept) __builtin_trap();
    if (r == 0) {
        const std::string bmpPath = std::string(out.folder) + "/" + out.name;
        struct stat st {};
        if (stat(bmpPath.c_str(), &st) != 0 || uint64_t(st.st_size) != bmp.size()) __builtin_trap();
        unlink(bmpPath.c_str());
        rmdir(out.folder);
    } else if (out.name[0]) {
        __builtin_trap();
    }
    unlink(in.c_str());
    return 0;
}
