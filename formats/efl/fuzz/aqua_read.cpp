// AQuA pages from any bytes: scanned, then read into a layer, page after page; every
// keyword's arguments, symbol, image name and grid stay bounded.
#include "aqua.h"

#include "vx/doc.h"
#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/obj.h"
#include "vx/sel_clor.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(file.data(), FLR_READ, int32_t(file.size()), &h) != 0 || !h) return 0;
    OBJ_Object* layer = DOC_CreateLayer("aqua", nullptr, DOC_LOADED, 0, 8, 0);
    aqua::PageEntry page;
    for (int i = 0; i < 8; ++i)
        if (aqua::ReadPage(nullptr, nullptr, h, 1200, &page) != 0) break;
    FLR_Seek(h, 0, nullptr, FLR_SEEK_SET);
    for (int i = 0; layer && i < 4; ++i) {
        OBJ_Object* edit = EEL_CreateEdtDesc(nullptr, 0, __FILE__, __LINE__);
        if (!edit) break;
        aqua::PageEntry p;
        const int32_t r = aqua::ReadPage(layer, edit, h, 1200, &p);
        if (p.colours) SEL_CLOR_Free(static_cast<SEL_CLOR*>(p.colours));
        OBJ_DestroyObjectTrace(edit, __FILE__, __LINE__);
        if (r != 0) break;
    }
    if (layer) OBJ_DestroyObjectTrace(layer, __FILE__, __LINE__);
    FLR_Close(h);
    return 0;
}
