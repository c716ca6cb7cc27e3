// Index files of any bytes: a header line that cannot be taken apart is refused, entry
// lines of any length give names of at most 12 characters, and nothing is read past a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "document/doc/doc_open_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzindex", "in.idx", data, size, &spec)) return 0;
    OBJ_Object* doc = DOC_CreateNewDocument("Fuzz");
    if (!doc) return 0;
    ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    OBJ_Object* handle = nullptr;
    if (FLR_Open(reinterpret_cast<OBJ_Object*>(ISL_GetProperty(doc, DOC_PROP_SOURCE)), FLR_READ, &handle) == 0 && handle) {
        DOC_LoadIndexFile(doc, handle);
        FLR_Close(handle);
    }
    OBJ_DestroyObjectTrace(doc, VX_HERE);
    return 0;
}
