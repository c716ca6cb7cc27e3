// COLD report files from any bytes (the first picks indexed or table): page lists, page
// starts, method bytes, imploded streams through the engine folder's expansion module and
// the layout stay inside the file and the 65,000 bytes of a page's text.
#include "cold.h"

#include "vx/eel.h"
#include "vx/flr.h"
#include "vx/mpl.h"
#include "vx/sel.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The expansion module stays loaded for the run: the reader's load and free for each
    // expansion would otherwise unmap the module's coverage counters under the fuzzer.
    static const VXHANDLE kept = [] {
        const char* engine = SEL_GetSystemPath();
        return SEL_LoadLibrary((std::string(engine ? engine : ".") + "/implode.dll").c_str());
    }();
    (void)kept;
    if (size < 1) return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    cold::Resource r;
    r.format = data[0] & 1 ? cold::kTable : cold::kIndexed;
    OBJ_Object* h = nullptr;
    if (FLR_OpenMemory(file.data(), FLR_READ, int32_t(file.size()), &h) != 0 || !h) return 0;
    cold::ReadPageList(r, h);
    MPL_Map* map = MPL_AllocMap();
    for (size_t i = 0; i < r.pages.size() && i < 16 && map; ++i) {
        std::string text;
        if (!cold::PageText(r, h, i, &text)) continue;
        if (text.size() > 0xFFFF) __builtin_trap();   // a page's text is bounded whatever its method
        OBJ_Object* page = EEL_CreateEdtDesc(nullptr, 0, __FILE__, __LINE__);
        if (!page) break;
        cold::LayOut(r, nullptr, page, map, text.substr(0, 4000));
        OBJ_DestroyObjectTrace(page, __FILE__, __LINE__);
    }
    if (map) MPL_FreeMap(map);
    FLR_Close(h);
    iEFL_InitializeErrorLog();   // the log's entries go with the run
    return 0;
}
