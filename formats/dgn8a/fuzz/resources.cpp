// Bytes as the one resource file of a fonts folder: the line styles read its directory, name
// map and components and make their dash records into a page's table.
#include "dgn8a.h"
#include "temp_dir.h"

#include "vx/doc.h"

#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = vxtest::MakeProcessTempDir("fuzzrsc");
    const std::string path = dir + "/in.rsc";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    OBJ_Object* page = DOC_CreatePage("drawing", nullptr, DOC_LOADED, 0);
    OBJ_Object* layer = DOC_CreateLayer("v", nullptr, DOC_LOADED, 0, 8, 0);
    if (page && layer && OBJ_InsertObjectTrace(page, nullptr, layer, VX_HERE) == 0) {
        if (OBJ_Object* d = EEL_CreateEdtDesc(layer, 0, VX_HERE)) {
            dgn8a::LineStyleHandler h;
            h.Styles().SearchInstead(dir);
            h.SetupLineStyles(EEL_GetEdtDesc(d));
            int32_t id;
            h.GetDashId(&id, 9);
        }
    }
    if (page) OBJ_DestroyObjectTrace(page, VX_HERE);
    return 0;
}
