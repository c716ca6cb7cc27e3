// Font databases from outside: the pool's head, name, match and information sections and
// every row record, read lazily, then saved and read back.
#include <stdlib.h>
#include <unistd.h>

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
        return vxtest::MakeProcessTempDir("fuzzfdb");
    }();
    return dir;
}

void Touch(FontPool* p) {
    FontNameTable* names = PoolNames(p);
    FontInfoTable* info = PoolInfo(p);
    if (!names || !info) return;
    long sum = 0;
    for (int32_t r = 0; r < info->count && r < 2000; ++r) {
        if (EnsureRowLoaded(info, r) != 0) continue;
        const FontInfoRow& row = info->rows[r];
        for (int32_t i = 0; i < row.data.sizeCount; ++i)
            for (const WidthGroup* g = row.sizes[i].groups; g; g = g->next) sum += GroupWidth(g, g->last);
        int16_t v[7];
        ScaledSizeRecord(info, r, 240, v);
    }
    char out[100];
    for (int32_t r = 0; r < names->count && r < 2000; ++r) NameOfRow(names, r, out);
    FindName(names, "Arial (BOLD)");
    (void)sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (MSG_Login(nullptr, MSG_MODE_QUIET), true);
    (void)quiet;
    std::string file = Folder() + "/fonts.fdb";
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    FLR_FileSpec spec{};
    FLR_SplitPath(file.c_str(), spec.folder, spec.name);
    FontPool* p = FNT_PoolCreate(&spec);
    if (!p) return 0;
    Touch(p);
    FNT_PoolSave(p);
    FNT_PoolDestroy(p);
    FontPool* q = FNT_PoolCreate(&spec);
    if (q) Touch(q);
    FNT_PoolDestroy(q);
    return 0;
}
