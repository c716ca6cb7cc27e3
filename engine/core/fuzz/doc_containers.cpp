// Container files read as both kinds of container, and every page loaded: an offset table
// or header chain that points anywhere gives fewer pages or none, never a read outside
// the file or a walk that does not end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "document/doc/doc_open_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzcontainers", "in.dcx", data, size, &spec)) return 0;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return 0;
    for (int32_t format : {vx::doc::kFormatDcxContainer, vx::doc::kFormatChainedImages}) {
        OBJ_Object* doc = vx::doc::containerDocument(nullptr, "Fuzz", "in.dcx", storage, format);
        if (!doc) continue;
        for (OBJ_Object* p = OBJ_GetFirstChildTrace(doc, VX_HERE); p; p = OBJ_GetNextSiblingTrace(p, VX_HERE))
            DOC_LoadAllData(p);
        OBJ_DestroyObjectTrace(doc, VX_HERE);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return 0;
}
