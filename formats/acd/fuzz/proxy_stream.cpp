// Bytes as a proxy entity's graphics stream: parsed with its size checks, copied record by
// record and freed; a stream that passes gives records of the known types only.
#include "driver/acd_driver.h"
#include "entities/acd_annotations.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AcdProxyRecord first;
    if (acd_ParseProxyGraphics(data, size, &first) != 0) {
        if (first.next || first.type != -1) abort();
        return 0;
    }
    for (const AcdProxyRecord* r = &first; r; r = r->next)
        if (r->type != -1 && (r->type < 2 || r->type > 13)) abort();
    AcdProxyRecord copy;
    if (acd_CopyProxyRecords(&copy, &first) == 0) acd_FreePathList(&copy);
    acd_FreePathList(&first);
    return 0;
}
