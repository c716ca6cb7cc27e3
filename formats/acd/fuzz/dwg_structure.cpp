// Bytes as an R13, R14 or R2000 file: the file header, header variables, classes and object
// map under both readers, full and header-only, then the first objects of the map fetched,
// registered and their handle tails read: -1 or 0, nothing outside the buffers.
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg13prs_registry.h"
#include "dwg/dwg13prs_state.h"
#include "dwg/dwg13prs_tail.h"
#include "entities/acd_bodies.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OBJ_Object* file = nullptr;
    if (FLR_OpenMemory(data, FLR_READ | FLR_RANDOM, int32_t(size), &file) != 0 || !file) return 0;
    for (int r2000 = 0; r2000 < 2; ++r2000) {
        if (r2000) dwg15_SetFile(file);
        else dwg13_SetFile(file);
        int32_t id = 0;
        if (r2000) dwg15_ReadHeaderOnly(file, &id);
        else dwg13_ReadHeaderOnly(file, &id);
        if (dwg13_BeginRead(r2000, file) == 0) {
            if (dwg13_ReadStructure(r2000, 0, 1) == 0) {
                dwg13_ReadObjectMapOf(r2000);
                dwg13_ClassCode(r2000, 500);
                Dwg13State& s = r2000 ? Dwg15() : Dwg13();
                HandleMap* map = s.context.shared.handleMap;
                const uint32_t n = map ? acd_HandleMapCount(map) : 0;
                uint32_t counter = 0;
                s.context.phase = 2;
                for (uint32_t i = 0; i < n && i < 64; ++i) {
                    const HandleMapEntry* e = acd_HandleMapAt(map, i);
                    int32_t high = 0;
                    if (!e || FLR_Seek(file, int32_t(e->value), &high, FLR_SEEK_SET) < 0) continue;
                    if ((r2000 ? dwg15_ReadObject() : dwg13_ReadObject()) != 0) continue;
                    (r2000 ? dwg15_RegisterObject : dwg13_RegisterObject)(&counter);
                    // As a decoder would: the body preset, and what the tail gave it freed.
                    memset(s.body, 0, sizeof s.body);
                    (r2000 ? dwg15_ReadHandleTail : dwg13_ReadHandleTail)();
                    if (s.entity.kind == 7 || s.entity.kind == 8)
                        RMM_Free(reinterpret_cast<AcdInsertBody*>(s.body)->dictionaries);
                }
            }
        }
        dwg13_EndRead(r2000);
        if (r2000) dwg15_SetFile(nullptr);
        else dwg13_SetFile(nullptr);
    }
    FLR_Close(file);
    return 0;
}
