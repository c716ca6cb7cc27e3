// Metafile elements turned into pasted rasters for a DS2 document: the record scan that picks
// depth, palette and over-sampling, the play and the bitmap's way back through the raster
// path stay inside the picture's bytes and the bitmap's size, whatever the records say.
#include "ds2write.h"

#include "vx/eel.h"
#include "vx/mpl.h"
#include "vx/rmm.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    // The first two bytes size the element: up to two inches each way at 200 dots an inch.
    const int32_t w = 1 + data[0] % 400, h = 1 + data[1] % 400;
    data += 2, size -= 2;
    EEL_OBJECT* e = EEL_AllocObject(32);
    MPL_Map* map = MPL_AllocMap();
    if (e && map) {
        MPL_SetElemMap(200, 200, 0, 0, map);
        e->u.metafile.bits = static_cast<uint8_t*>(RMM_AllocName(int32_t(size), 1, VX_HERE));
        if (e->u.metafile.bits) {
            memcpy(e->u.metafile.bits, data, size);
            e->u.metafile.bitsSize = uint32_t(size);
            e->u.metafile.placement = EEL_MER{0, w * 4096, 0, h * 4096};
            if (EEL_OBJECT* p = ds2w_MetafileToPaste(e, map)) EEL_DestroyObject(p);
        }
    }
    if (map) MPL_FreeMap(map);
    if (e) EEL_DestroyObject(e);
    return 0;
}
