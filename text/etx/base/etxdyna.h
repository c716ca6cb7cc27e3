// A formatted-text document as a dynamic page resource of the core: pages laid out one at
// a time when the document model asks for them, each converted into elements inside a
// fresh edit layer data object.
//
// Ownership: the record owns its formatted document (and through it the text source) and
// every page's edit data still loaded; the core's resource object owns the record and
// sends the destroy code once.
#pragma once

#include "etxfdoc.h"

#include "vx/obj.h"

#include <cstdint>

namespace etx {

struct EtxDynaResource {
    uint32_t header[131];  // the caller's load header, zero when none was given
    int16_t lastPage;      // the page handed out last by the next-page code; -1 at first
    int8_t secondPage;     // -1 not asked yet, 0 no, 1 yes
    EtxFmtDoc* doc;
    int16_t resolution;
    uint32_t sourceFormat;
    uint32_t layerFormat;
    OBJ_Object** pages;  // counted array (LST_*), one edit data per page index
    int32_t errorShown;  // message 1218 was shown
};

// The callback codes: 1 destroy, 2 next page, 3 load, 4 unload, 5 has a second page,
// 6 font remap table, 7 page label.
int32_t EtxDynaCallback(int32_t code, void* record, intptr_t argument);
// The record alone, for callers that drive the callback themselves; NULL when the source is
// NULL, the resolution not above 0 or memory fails (the source stays the caller's then).
EtxDynaResource* EtxDynaRecordCreate(const void* loadHeader, EtxSource* source, int16_t resolution,
                                     uint32_t sourceFormat, uint32_t layerFormat);
// The core's resource for a filled source, or NULL. The resource takes the source; on
// failure it stays the caller's.
OBJ_Object* EtxDynaCreate(const void* loadHeader, EtxSource* source, int16_t resolution, uint32_t sourceFormat,
                          uint32_t layerFormat);

}  // namespace etx
