// DC lists and VIZ projects of any bytes: lines of any length and any number of tokens
// give layers or are skipped, and a matrix that cannot be read drops its line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "document/doc/doc_component_lists.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/msg.h"
#include "vx/obj.h"
#include "fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FLR_FileSpec spec{};
    if (!vxfuzz::WriteInput("fuzzlists", "in.lst", data, size, &spec)) return 0;
    for (int dc = 0; dc < 2; ++dc) {
        OBJ_Object* handle = nullptr;
        if (FLR_OpenFile(&spec, FLR_READ, &handle) != 0 || !handle) return 0;
        OBJ_Object* page = DOC_CreateNewPage();
        std::vector<vx::doc::DcPlacement> placed;
        if (page) {
            if (dc) vx::doc::readAutotrolDC(handle, spec, page, &placed);
            else vx::doc::readVizProject(handle, spec, page);
            OBJ_DestroyObjectTrace(page, VX_HERE);
        }
        FLR_Close(handle);
    }
    return 0;
}
