// The DWG release table: version string, version code, release name and the engine's format
// id, for every reader family.
#pragma once

#include "vx/obj.h"

#include <stdint.h>

typedef struct DwgRelease {
    const char* version;    // the first six bytes of the file
    uint16_t code;          // 0 "AC1002" ... 8 "AC1018"
    const char* name;
    uint32_t formatId;
} DwgRelease;

#ifdef __cplusplus
extern "C" {
#endif

// The row of six bytes (not NUL-ended), or NULL.
const DwgRelease* dwg_FindRelease(const uint8_t* version);
// The format id of a row; an R2000 file whose maintenance byte (byte 11) is 13 has its own.
uint32_t dwg_FormatId(const DwgRelease* release, uint8_t maintenance);
// A file's size in bytes (0 when it cannot be told), its position kept.
uint64_t dwg_FileSize(OBJ_Object* file);

#ifdef __cplusplus
}
#endif
