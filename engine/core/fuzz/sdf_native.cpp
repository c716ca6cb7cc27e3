// Native document files read as a document tree: counts, lengths and nestings that do not
// fit the file give the reader's codes, never a read outside the file, a wrong code or a
// walk that does not end, and every layer's storage lies inside the file. (Decoding the
// layers' contents is the raster engine's, fuzzed by its own targets.)
#include <cstdint>
#include <cstdlib>

#include "document/doc/doc_internal.h"
#include "document/sdf/sdf_internal.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzsdfnative", "in.smf", data, size, &spec)) return 0;
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return 0;
    VXSTATUS status = 0;
    OBJ_Object* root = vx::doc::openNative(nullptr, "Fuzz", storage, &status);
    // A refusal is one of the reader's codes or -1 (version 1 files: the code-stream
    // reader's short read, bad block and placeholder codes).
    bool streamCode = status == -4012 || status == -4018 || status == -4019;
    if (!root && status != -1 && !streamCode && !(status <= -5106 && status >= -5118)) abort();
    if (root) {
        for (OBJ_Object* p = vx::doc::firstPageBelow(root); p; p = vx::doc::pageNext(p, false))
            for (OBJ_Object* l = vx::doc::firstChild(p); l; l = vx::doc::nextSibling(l)) {
                auto* s = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(l, DOC_PROP_SOURCE));
                if (!s || FLR_GetOffset(s) < 0 || FLR_GetLength(s) < 0 ||
                    uint64_t(FLR_GetOffset(s)) + uint64_t(FLR_GetLength(s)) > size)
                    abort();
            }
        OBJ_DestroyObjectTrace(root, VX_HERE);
    }
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    return 0;
}
