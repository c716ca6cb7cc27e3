// Drawings read into a fresh root group: every record length, point count, group nesting
// and compound path stays inside the data and the reader's bounds.
#include "drwread.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/mpl.h"

#include <cstdint>
#include <vector>

extern "C" int32_t iEFL_InitializeErrorLog(void);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    EEL_OBJECT* root = EEL_AllocObject(EEL_TYPE_GROUP);
    MPL_Map* map = MPL_AllocMap();
    OBJ_Object* h = nullptr;
    if (root && map && FLR_OpenMemory(file.data(), FLR_READ, int32_t(file.size()), &h) == 0 && h) {
        MPL_SetElemMap(200, 200, 0, 0, map);
        drwread::ReadDrawing(root, map, nullptr, h);
        FLR_Close(h);
    }
    iEFL_InitializeErrorLog();   // the log's entries go with the run
    if (map) MPL_FreeMap(map);
    if (root) EEL_DestroyObject(root);
    return 0;
}
