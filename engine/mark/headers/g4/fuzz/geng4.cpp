// Generic Group 4: the input's first bytes are the configured descriptions (a count, then
// nine bytes each: header size, resolution, width and length, 16 bits each, and the width
// search's reach), the rest the file. The matcher runs, then the reader after it as the
// recognition runs them, and again with the hold reset.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "g4_fuzz.h"
#include "objects/settings/cfg_internal.h"
#include "vx/cfg.h"
#include "vx/rmm.h"
#include "temp_dir.h"

namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void Configure(const uint8_t* d, int32_t n) {
    const auto* live = static_cast<const CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0));
    if (!live) return;
    CFG_FileSettings copy = *live;
    auto* list = static_cast<CFG_G4Header*>(RMM_Alloc(size_t(n), sizeof(CFG_G4Header)));
    if (!list) return;
    for (int32_t i = 0; i < n; ++i, d += 9) {
        // A header of up to 4 KB, and a width search of a few widths at most.
        const int32_t width = Le16(d + 4);
        list[i].v[0] = Le16(d + 2);
        list[i].v[1] = Le16(d) & 0x0FFF;
        list[i].v[2] = width;
        list[i].v[3] = Le16(d + 6);
        list[i].v[4] = d[8] & 7 ? width + (d[8] & 7) : (d[8] >> 3);
    }
    copy.g4Headers = list;
    copy.g4Count = n;
    CFG_SetDefaults(CFG_FILE, &copy, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzhdr::Ready();
    static bool chosen = false;
    if (!chosen) {
        // Settings the harness changes go to a file of its own, never the engine folder's.
        const std::string dir = vxtest::MakeProcessTempDir("vx_fuzz_geng4_");
        if (dir.empty()) return 0;
        vx::cfg::ChooseSettingsFile(dir + "/settings.ini");
        chosen = true;
    }
    if (size < 1 || size > (1u << 20)) return 0;
    const int32_t n = data[0] % 3 + 1;
    if (size < 1 + size_t(9 * n)) return 0;
    Configure(data + 1, n);
    const uint8_t* file = data + 1 + 9 * n;
    const size_t length = size - 1 - size_t(9 * n);
    vx::mark::hdr::ResetGenericG4ForTest();
    const int32_t largest = vx::mark::hdr::GenericG4Largest();
    OBJ_Object* storage = fuzzhdr::Storage(file, length);
    if (!storage) return 0;
    const uint16_t room = uint16_t(std::max(largest, 1));
    for (int round = 0; round < 2; ++round) {
        OBJ_Object* f = nullptr;
        if (FLR_Open(storage, FLR_READ | FLR_RANDOM, &f) != 0) break;
        const int32_t kind = helgeng4_Match(f);
        if (kind != 256 && kind != 10752) __builtin_trap();
        // The match leaves the file where it found it.
        int32_t high = 0;
        if (FLR_Seek(f, 0, &high, FLR_SEEK_CUR) != 0 || high != 0) __builtin_trap();
        FLR_Close(f);
        if (round == 1) vx::mark::hdr::ResetGenericG4ForTest();
        fuzzhdr::RunG4(helgeng4_ReadHeader, file, length, room, false);
    }
    FLR_Close(storage);
    return 0;
}
