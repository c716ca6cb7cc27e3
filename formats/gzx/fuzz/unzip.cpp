// The gzip expansion over any bytes as a file: 0 with the target in place, or -1 with no
// target and no temporary left beside it.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "temp_dir.h"

extern "C" int32_t iGZX_Unzip(const char* source, const char* target, int32_t);

namespace {
// The names in `dir` other than the source.
int OthersIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && strcmp(e->d_name, "in.gz")) ++n;
        closedir(d);
    }
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = vxtest::MakeProcessTempDir("vx_fuzz_gzx_");
    const std::string in = dir + "/in.gz", out = dir + "/out";
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    int32_t r = iGZX_Unzip(in.c_str(), out.c_str(), 0);
    if (r != 0 && r != -1) abort();
    if ((r == 0) != (access(out.c_str(), F_OK) == 0)) abort();
    if (OthersIn(dir) != (r == 0 ? 1 : 0)) abort();
    unlink(out.c_str());
    return 0;
}
