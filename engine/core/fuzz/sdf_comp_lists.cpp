// Page component lists of any bytes after a tagged header, read by the readers of versions
// 1, 2 and 3: 0 or -1 only, no read past the file, texts terminated in their fields, and
// the placements of surplus entries stay off the layers that are not there.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/doc/doc_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sdf.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzcomplists", "in.lst", data, size, &spec)) return 0;
    for (int version = 1; version <= 3; ++version) {
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* h = nullptr;
        if (!storage || FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) abort();
        OBJ_Object* page = DOC_CreatePage("", storage, DOC_ON_FILE, 0);
        if (!page) abort();
        VXSTATUS r = version == 1 ? SDF_ReadVer1(page, h) : SDF_ReadVer2(page, h, version);
        if (r != 0 && r != -1) abort();
        for (OBJ_Object* l = vx::doc::firstChild(page); l; l = vx::doc::nextSibling(l)) {
            auto* name = reinterpret_cast<const char*>(ISL_GetProperty(l, DOC_PROP_NAME));
            if (name && strnlen(name, 84) > 80) abort();
        }
        auto* name = reinterpret_cast<const char*>(ISL_GetProperty(page, DOC_PROP_NAME));
        if (name && strnlen(name, 84) > 80) abort();
        OBJ_DestroyObjectTrace(page, VX_HERE);
        FLR_Close(h);
        OBJ_DestroyObjectTrace(storage, VX_HERE);
    }
    return 0;
}
