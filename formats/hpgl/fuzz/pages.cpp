// The scan and the load pass over one plot, page by page, as the page resource runs them, under
// the plotter map so labels are measured and placed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/hpgl_memory.h"
#include "vx/obj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 256 * 1024) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // An edit data of the input's own: hatch fills register their patterns in its table.
    OBJ_Object* edit = EEL_CreateEdtDesc(nullptr, 0, __FILE__, __LINE__);
    for (const bool loading : {false, true}) {
        HpglPageState start{};
        start.OverflowRatio = 1.0;
        start.EditData = edit;
        // Every page ends after at least one byte, so the pages are bounded by the size.
        for (size_t page = 0; page <= size; page++) {
            const HpglParseOutcome o = HpglParseBytes(bytes, loading, &start, nullptr, HpglPlotterMap());
            if (o.result != 0 || o.state.EndOfPage || o.filePos <= start.FilePos) break;
            start = o.state;
        }
    }
    if (edit) OBJ_DestroyObjectTrace(edit, __FILE__, __LINE__);
    return 0;
}
