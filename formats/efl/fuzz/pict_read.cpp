// Pictures read into a fresh group: every opcode, count and pixel map stays inside the data.
#include "pictread.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/mpl.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    EEL_OBJECT* group = EEL_AllocObject(EEL_TYPE_GROUP);
    MPL_Map* map = MPL_AllocMap();
    OBJ_Object* h = nullptr;
    if (group && map && FLR_OpenMemory(file.data(), FLR_READ, int32_t(file.size()), &h) == 0 && h) {
        MPL_SetElemMap(200, 200, 0, 0, map);
        iEFL_ReadPictFileData(group, map, h, nullptr);
        FLR_Close(h);
    }
    if (map) MPL_FreeMap(map);
    if (group) EEL_DestroyObject(group);
    return 0;
}
