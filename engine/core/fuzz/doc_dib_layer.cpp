// A global memory block of any bytes offered as a device-independent bitmap: a header,
// colour table or rows that do not fit in the block give no layer, never a read outside it.
#include <cstdint>
#include <cstdlib>

#include "os/gmem.h"
#include "vx/doc.h"
#include "vx/msg.h"
#include "vx/obj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = [] {
        MSG_Login(nullptr, MSG_MODE_QUIET);
        return true;
    }();
    (void)started;
    OBJ_Object* page = DOC_CreatePage("Fuzz", nullptr, DOC_LOADED, 0);
    if (!page) return 0;
    // The block is exactly the input, so that the reader's bounds are the fuzzer's.
    os::gmem::HGLOBAL block = os::gmem::FromBytes(os::gmem::GMEM_MOVEABLE, data, size);
    if (block) {
        DOC_CreateRasterLayerFromDIB(page, block, 200, 200);
        os::gmem::GlobalFree(block);
    }
    OBJ_DestroyObjectTrace(page, VX_HERE);
    return 0;
}
