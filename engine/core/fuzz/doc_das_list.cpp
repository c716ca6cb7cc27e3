// Document lists of any bytes: entries join the list or are dropped, a list cut short or
// naming its own file is refused, and no tag is read past the file.
#include <cstdint>
#include <cstdio>

#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "fuzz_input_file.h"
#include "vx/fmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzdas", "in.das", data, size, &spec)) return 0;
    OBJ_Object* doc = DOC_CreateNewDocument("Fuzz");
    if (!doc) return 0;
    ISL_SetProperty(doc, DOC_PROP_FORMAT, FMT_MPAGE_DAS);
    ISL_SetProperty(doc, DOC_PROP_SOURCE, VXLPARAM(FLR_CreateFileStorage(&spec, 0, 0)));
    DOC_LoadDasFile(doc);
    OBJ_DestroyObjectTrace(doc, VX_HERE);
    return 0;
}
