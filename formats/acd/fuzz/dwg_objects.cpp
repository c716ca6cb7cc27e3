// One mutated R13 to R2004 object through the dispatchers of the three releases, with its
// extended data and handle tail: byte 0 picks the reader (bit 0, and with it bit 3 for R2004's
// decoders) and the pass (bits 1 and 2), bytes 1 and 2 the kind, the rest is the object. The
// entity dispatcher reaches every entity decoder and, for a kind without one, the proxy
// graphics decoder; R2004's also its table and table style decoders. A few handles are
// registered first so that the tail's and the EED's lookups find layers, line types, a
// viewport, a dictionary and the application "ACAD". Whatever the bytes, every block made is
// freed again.
#include "driver/acd_driver.h"
#include "dwg/dwg13prs_drawing.h"
#include "dwg/dwg13prs_header.h"
#include "dwg/dwg13prs_objects.h"
#include "dwg/dwg13prs_registry.h"
#include "dwg/dwg13prs_tail.h"
#include "dwg/dwg2004_container.h"
#include "entities/acd_bodies.h"
#include "vx/cfg.h"
#include "vx/efl.h"
#include "vx/flr.h"
#include "vx/rmm.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int32_t blocksInUse() {
    int32_t n = 0;
    RMM_GetRMMStatistics(&n, nullptr, nullptr, nullptr, nullptr);
    return n;
}

bool isObjectKind(bool r2000, uint16_t k) {
    switch (k) {
    case 42: case 51: case 53: case 57: case 65: case 67: case 69: case 71: case 72: case 73: case 0xFFF1:
    case 0xFFF4: case 0xFFF7: case 0xFFFB: case 0xFFFC:
        return true;
    case 61: case 0xFFF3: return r2000;
    default: return false;
    }
}

void decodeOnce(int32_t r2000, bool r2004, uint8_t phase, uint16_t kind, const std::vector<uint8_t>& object) {
    OBJ_Object* file = nullptr;
    if (FLR_OpenMemory(object.data(), FLR_READ | FLR_RANDOM, int32_t(object.size()), &file) != 0 || !file) return;
    Dwg13State& s = r2000 ? Dwg15() : Dwg13();
    memset(&s, 0, sizeof s);
    s.info.layerCount = 4;
    s.info.imageDefCount = 2;
    s.info.versionCode = r2000 ? 7 : 6;
    r2000 ? dwg15_SetFile(file) : dwg13_SetFile(file);
    if (dwg13_BeginRead(r2000, file) == 0) {
        const struct {
            uint32_t handle;
            uint16_t kind;
        } known[] = {{0x10, 51}, {0x11, 51}, {0x20, 57}, {0x21, 57}, {0x30, 34}, {0x40, 42}, {0x50, 67},
                     {0x60, 72}, {0x70, 49}, {0x80, 0xFFFB}, {0x90, 53}, {0xA0, 69}};
        uint32_t counters[16] = {};
        for (const auto& k : known) {
            s.context.objectHandle = Handle{0, k.handle};
            s.entity.kind = k.kind;
            (r2000 ? dwg15_RegisterObject : dwg13_RegisterObject)(&counters[k.kind % 16]);
        }
        s.context.phase = phase;
        s.viewportFlag = phase == 3;
        s.context.counters.layouts = 3;
        s.context.counters.viewportHeaders = 2;
        int32_t high = 0;
        FLR_Seek(file, 0, &high, FLR_SEEK_SET);
        if ((r2000 ? dwg15_ReadObject() : dwg13_ReadObject()) == 0) {
            s.entity.kind = kind;
            memset(s.body, 0, sizeof s.body);
            // R2004's decoders read the object as it stands; the container is only their mark.
            Dwg2004Container mark{};
            if (r2004) s.context.container = &mark;
            if (r2004 && kind == 0xFFEF) {
                dwg2004_DecodeTableStyle();
            } else if (r2004 && !isObjectKind(true, kind)) {
                dwg2004_DecodeEntity();
                if (kind != 49) dwg2004_ReadHandleRefs();
            } else if (r2000 && kind == 48) {
                dwg15_ReadBlockControl();
            } else if (isObjectKind(r2000 != 0, kind)) {
                (r2000 ? dwg15_DecodeObject : dwg13_DecodeObject)();
            } else {
                (r2000 ? dwg15_DecodeEntity : dwg13_DecodeEntity)();
                // The handle tail once more, over whatever the decoder left (a kind without
                // decoder reads none).
                if (kind != 49) (r2000 ? dwg15_ReadHandleTail : dwg13_ReadHandleTail)();
            }
            dwg13::FreeBodyLists(s);
            s.context.container = nullptr;
        }
        // The object records' lists, as the passes free them after each object.
        dwg13::FreeObjectLists(s);
    }
    dwg13_EndDrawing(r2000);
    r2000 ? dwg15_SetFile(nullptr) : dwg13_SetFile(nullptr);
    FLR_Close(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static bool settingsMade = false;
    AcdDriverState& d = acd::State();
    if (!settingsMade) {
        CFG_GetDefaults(CFG_SYSTEM, 0);
        if (auto* f = static_cast<CFG_FileSettings*>(CFG_GetDefaults(CFG_FILE, 0)))
            snprintf(f->dxfEedProgramList, sizeof f->dxfEedProgramList, "*");
        settingsMade = true;
    }
    const int32_t r2000 = data[0] & 1;
    const bool r2004 = r2000 && (data[0] & 8);
    const uint8_t phase = uint8_t(1 + ((data[0] >> 1) & 3) % 3);
    const uint16_t kind = uint16_t(data[1] | (data[2] << 8));
    // The object as the file holds it: its size as an MS of one word, then its bytes.
    const size_t n = size - 3 > 0x7FFF ? 0x7FFF : size - 3;
    std::vector<uint8_t> object{uint8_t(n), uint8_t(n >> 8)};
    object.insert(object.end(), data + 3, data + 3 + n);
    const int32_t before = blocksInUse();
    acd_ResetDriverState(&d);
    d.appIds = static_cast<AcdAppId*>(acd_Calloc(2, sizeof(AcdAppId)));
    if (d.appIds) {
        d.appIdCount = 2;
        strcpy(d.appIds[0].name, "ACAD");
        strcpy(d.appIds[1].name, "APP");
    }
    // The load's error log, as the entry opens and writes it around every read (an XRECORD's
    // message goes there).
    EFL_InitializeErrorLog();
    decodeOnce(r2000, r2004, phase, kind, object);
    EFL_TerminateErrorLog("fuzz_objects.dwg");
    acd_Free(d.appIds);
    d.appIds = nullptr;
    d.appIdCount = 0;
    acd_ResetDriverState(&d);
    if (blocksInUse() != before) abort();
    return 0;
}
