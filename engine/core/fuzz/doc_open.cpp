// Opening arbitrary data as a document and reading every layer of every page: a bad file
// gives no tree or a page without its layer, never a crash or a read outside the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "fuzz_input_file.h"

namespace {

void LoadAll(OBJ_Object* o, int depth) {
    if (!o || depth > 4) return;
    DOC_LoadAllData(o);
    for (OBJ_Object* c = OBJ_GetFirstChildTrace(o, VX_HERE); c; c = OBJ_GetNextSiblingTrace(c, VX_HERE))
        if (OBJ_GetTypeTrace(c, VX_HERE) != OBJ_TYPE_LAYER) LoadAll(c, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzdocopen", "in.tif", data, size, &spec)) return 0;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return 0;
    OBJ_Object* root = DOC_CreateDocumentObj(nullptr, "Fuzz", storage, 0);
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (root) {
        LoadAll(root, 0);
        OBJ_DestroyObjectTrace(root, VX_HERE);
    }
    return 0;
}
