// Files prepared for a load: a gzip stream is expanded into a temporary through the
// compression library and the expansion read as a native document. A cut or corrupt stream
// gives -1 and leaves no temporary; any stream gives 0 or -1.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/sdf/sdf_internal.h"
#include "os/folders.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/sdf.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool engine = false;
    if (!engine) {
        engine = true;
        os::folders::SetEngine(VX_ENGINE_DIR);
    }
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzsdfprepare", "in.smf", data, size, &spec)) return 0;
    FLR_FileSpec prepared = spec;
    int32_t compressed = -1;
    VXSTATUS r = SDF_PrepareFileToLoad(&prepared, &compressed);
    if (r != 0 && r != -1) abort();
    if (r != 0) return 0;
    if (compressed == 1) {
        OBJ_Object* storage = FLR_CreateFileStorage(&prepared, 0, 0);
        VXSTATUS status = 0;
        OBJ_Object* root = storage ? vx::doc::openNative(nullptr, "Fuzz", storage, &status) : nullptr;
        if (root) OBJ_DestroyObjectTrace(root, VX_HERE);
        if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
        FLR_DeleteFile(&prepared);
    } else if (compressed != 0 || strcmp(prepared.name, spec.name) != 0) {
        abort();
    }
    return 0;
}
