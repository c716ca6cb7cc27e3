// Code-stream containers of any bytes, with and without the 5-byte header: every result is
// one of the reader's codes, nesting and lengths never reach past the file or the stack, and
// every page's storage lies inside the file. The id reader reads the same bytes.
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

namespace {

void checkRanges(OBJ_Object* o, size_t size) {
    for (OBJ_Object* c = vx::doc::firstChild(o); c; c = vx::doc::nextSibling(c)) {
        auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(c, DOC_PROP_SOURCE));
        if (s && (FLR_GetOffset(s) < 0 || FLR_GetLength(s) < 0 ||
                  uint64_t(FLR_GetOffset(s)) + uint64_t(FLR_GetLength(s)) > size))
            abort();
        checkRanges(c, size);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzsmurf", "in.smf", data, size, &spec)) return 0;
    for (int header = 0; header < 2; ++header) {
        OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
        OBJ_Object* h = nullptr;
        if (!storage || FLR_OpenFile(&spec, FLR_READ | FLR_RANDOM, &h) != 0 || !h) abort();
        OBJ_Object* root = DOC_CreateUnknown("", storage, DOC_ON_FILE);
        if (!root) abort();
        VXSTATUS r = SDF_LoadSmurf(root, h, 1, header);
        if (r != 0 && r != -1 && r != -4012 && r != -4018 && r != -4019) abort();
        checkRanges(root, size);
        OBJ_DestroyObjectTrace(root, VX_HERE);
        char id[81];
        memset(id, 'x', sizeof id);
        if (FLR_Seek(h, header ? 5 : 0, nullptr, FLR_SEEK_SET) < 0) abort();
        if (SDF_GetSmurfId(h, id, sizeof id) == 0 && !memchr(id, 0, sizeof id)) abort();
        FLR_Close(h);
        OBJ_DestroyObjectTrace(storage, VX_HERE);
    }
    return 0;
}
