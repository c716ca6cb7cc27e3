// Random tool message sequences (codes, characters, key states, extreme coordinates) and
// tool commands through the edit tools of a document window over a page with an edit layer
// holding a few elements, for every tool.
#include <cstdint>
#include <cstring>
#include <string>

#include "edt_tools.h"
#include "os/folders.h"
#include "os/window.h"
#include "temp_folders.h"
#include "platform/imh_later_modules.h"
#include "vx/cfg.h"
#include "vx/csl.h"
#include "vx/doc.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/stubs.h"

namespace win = os::window;

namespace {

constexpr int32_t kTools[] = {0,    1045, 1077, 1078, 1079, 1235, 1236, 1237, 1238, 1239, 1240, 1241, 1242, 1243,
                              1244, 1245, 1246, 1248, 1249, 1250, 1251, 1253, 1254, 1285, 1286, 1287, 1288, 1293};

struct World {
    vxtest::TempFolders folders;
    OBJ_Object* docwin = nullptr;
    OBJ_Object* page = nullptr;
    OBJ_Object* edit = nullptr;
    COM_GUI* gui = nullptr;
};

World* Make() {
    auto* w = new World;
    if (!w->folders.Make("edtfuzz-")) return nullptr;
    os::folders::SetEngine(VX_ENGINE_DIR);
    MSG_Login(nullptr, MSG_MODE_QUIET);
    DOC_InstallObjectHooks();
    CSL_CreateCommandList();
    vx::later::Elements e{};
    e.createEditData = [](OBJ_Object* layer) { return EEL_CreateEdtDesc(layer, 0, VX_HERE); };
    vx::later::Set(e);
    OBJ_Object* doc = DOC_CreateNewDocument("Fuzz");
    w->page = DOC_CreateNewPage();
    if (!doc || !w->page || OBJ_InsertObjectTrace(doc, doc, w->page, VX_HERE) != 0) return nullptr;
    w->edit = DOC_CreateNewLayer(3, 0);
    if (!w->edit || OBJ_InsertObjectTrace(w->page, w->page, w->edit, VX_HERE) != 0) return nullptr;
    ISL_SetProperty(w->edit, DOC_PROP_PERMISSIONS, 0xFF);
    if (!vx::edt::EditData(w->edit)) EEL_CreateEdtDesc(w->edit, 0, VX_HERE);
    win::RegisterClass("VxFuzzPlain", nullptr);
    const VXHANDLE plain = win::CreateWindow("VxFuzzPlain", "", 0, 0, win::Rect{0, 0, 400, 300});
    if (VIW_CreateDocwin(plain, &w->docwin) != 0) return nullptr;
    OBJ_AddReferenceTrace(OBJ_GetRootTrace(w->page, VX_HERE), VX_HERE);
    VIW_BindDocToDocwin(w->docwin, w->page);
    VIW_DisplayComponent(w->docwin);
    ISL_SetViewProperty(w->docwin, w->page, 18, VXLPARAM(w->edit));
    w->gui = reinterpret_cast<COM_GUI*>(VIW_GetProperty(w->docwin, 102));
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

int32_t Word(const uint8_t*& p, const uint8_t* end, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes && p < end; i++) v |= uint32_t(*p++) << (8 * i);
    return int32_t(v);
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
