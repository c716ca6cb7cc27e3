// Font description files from outside: imported into a pool, saved as a font database and
// read back.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "../fonts/fnt_internal.h"
#include "vx/msg.h"
#include "temp_dir.h"

using namespace vx::fnt;

namespace {

std::string Folder() {
    static std::string dir = [] {
        return vxtest::MakeProcessTempDir("fuzzfdi");
    }();
    return dir;
}

FLR_FileSpec Spec(const std::string& full) {
    FLR_FileSpec s{};
    FLR_SplitPath(full.c_str(), s.folder, s.name);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    std::string in = Folder() + "/in.fdi", db = Folder() + "/fonts.fdb";
    remove(db.c_str());
    FILE* f = fopen(in.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec dbSpec = Spec(db), inSpec = Spec(in);
    FontPool* p = FNT_PoolCreate(&dbSpec);
    if (!p) return 0;
    FNT_PoolImportFont(p, &inSpec);
    FNT_PoolSave(p);
    FNT_PoolDestroy(p);
    FontPool* q = FNT_PoolCreate(&dbSpec);
    if (q) {
        FontInfoTable* info = PoolInfo(q);
        for (int32_t r = 0; info && r < info->count && r < 2000; ++r) EnsureRowLoaded(info, r);
    }
    FNT_PoolDestroy(q);
    return 0;
}
