// The chain both fuzz targets run: bytes as the three streams of a presentation
// (deck_streams.h); the page resource opens them, builds every slide's page and unloads it.
#pragma once

#include "ppta.h"

#include "deck_streams.h"

#include "temp_dir.h"
#include "vx/flr.h"
#include "vx/msg.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pptafuzz {

inline const std::string& Dir() {
    static std::string dir;
    if (dir.empty()) {
        dir = vxtest::MakeProcessTempDir("fuzzppta");
        if (dir.empty()) abort();
        MSG_Login(nullptr, MSG_MODE_QUIET);
    }
    return dir;
}

struct LoadRecord {
    intptr_t index;
    OBJ_Object* page;
    OBJ_Object* out;
};

inline void RunChain(const uint8_t* data, size_t size) {
    const std::string& dir = Dir();
    if (!pptfuzz::WriteDeckStreams(dir + "/in.ppt", std::string(reinterpret_cast<const char*>(data), size))) return;
    FLR_FileSpec spec{};
    snprintf(spec.name, sizeof spec.name, "in.ppt");
    snprintf(spec.folder, sizeof spec.folder, "%s", dir.c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return;
    if (void* c = ppta::CreateContext(storage, 0x32130000u)) {
        for (intptr_t i = 0; i < 16; ++i) {
            LoadRecord r{i, nullptr, nullptr};
            if (ppta::PptDyna_Callback(3, c, reinterpret_cast<intptr_t>(&r)) != 0) break;
            ppta::PptDyna_Callback(4, c, i);
        }
        ppta::PptDyna_Callback(1, c, 0);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
}

}  // namespace pptafuzz
