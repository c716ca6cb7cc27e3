// Random tool message sequences (codes, characters, key states, extreme coordinates) and
// tool commands through the edit tools of a document window over a page with an edit layer
// holding a few elements, for every tool.
#include <cstdint>
#include <cstring>
#include <string>

#include "edit_fuzz_world.h"
#include "vx/cfg.h"
#include "vx/stubs.h"

using edtfuzz::Word;

namespace {

constexpr int32_t kTools[] = {0,    1045, 1077, 1078, 1079, 1235, 1236, 1237, 1238, 1239, 1240, 1241, 1242, 1243,
                              1244, 1245, 1246, 1248, 1249, 1250, 1251, 1253, 1254, 1285, 1286, 1287, 1288, 1293};

using World = edtfuzz::EditWorld;

World* Make() {
    auto* w = new World;
    if (!edtfuzz::StartEngine(w, "edtfuzz-") || !edtfuzz::OpenEditPage(w, "VxFuzzPlain")) return nullptr;
    // A few elements to hit, highlight and select.
    const MPL_Map* map = vx::edt::LayerMap(w->docwin, w->edit);
    EEL_EDTDESC* d = vx::edt::EditData(w->edit);
    for (int i = 0; map && d && i < 3; i++) {
        EEL_OBJECT* el = EEL_AllocObject(i == 2 ? 11 : 6);
        if (!el) continue;
        el->attribute = 0xFFFF;
        el->u.ellipse.centre = vx::edt::ToXwork(map, 60 + 90 * i, 80);
        if (i != 2) el->u.ellipse.corner = vx::edt::ToXwork(map, 90 + 90 * i, 120);
        EEL_PutObject(d->root, el, map);
        EEL_DestroyObject(el);
    }
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = Make();
    if (!w || !w->gui || size < 1) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const int32_t tool = kTools[*p++ % (sizeof kTools / sizeof kTools[0])];
    if (tool) EDT_SelectTool(w->gui, w->edit, tool);
    for (int n = 0; p < end && n < 256; n++) {
        const uint8_t kind = uint8_t(Word(p, end, 1));
        if (kind < 8) {
            // A tool command in the edit ranges.
            EDT_ToolCommand(w->docwin, w->page, 1040 + Word(p, end, 2) % 300);
            continue;
        }
        int32_t m[5];
        m[0] = 2020 + kind % 26;
        m[1] = Word(p, end, 1);
        m[2] = Word(p, end, 1) & 31;
        m[3] = int16_t(Word(p, end, 2));
        m[4] = int16_t(Word(p, end, 2));
        EDT_Proc(w->gui, m);
    }
    EDT_DeselectTool(w->gui, w->edit);
    return 0;
}
