// What both metafile harnesses share: a file read from memory into a fresh group.
#pragma once

#include "wmfread.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/mpl.h"
#include "vx/sel_clor.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace wmffuzz {

inline void Read(const std::vector<uint8_t>& file) {
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    MPL_Map* map = MPL_AllocMap();
    OBJ_Object* h = nullptr;
    if (group && map && FLR_OpenMemory(file.data(), FLR_READ, int32_t(file.size()), &h) == 0 && h) {
        MPL_SetElemMap(200, 200, 0, 0, map);
        VXLPARAM colours = 0;
        iEFL_ReadWMFFileData(group, map, h, &colours, nullptr);
        if (colours) SEL_CLOR_Free(reinterpret_cast<SEL_CLOR*>(colours));
        FLR_Close(h);
    }
    if (map) MPL_FreeMap(map);
    if (group) EEL_DestroyObject(group);
}

} // namespace wmffuzz
