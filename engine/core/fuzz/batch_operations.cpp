// Arbitrary operation texts run on a window over a 64 x 64 bilevel page: every text ends in
// 0 or -1, never past its step count, and the WATERMARK settings read as before the run.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/folders.h"
#include "os/window.h"
#include "vx/later.h"
#include "temp_folders.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/cfg_rec.h"
#include "vx/csl.h"
#include "vx/csl_rasterize.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/hel.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace win = os::window;

namespace {

// An uncompressed bilevel TIFF of 64 x 64 pixels with a bar and a block.
std::string Tiff() {
    std::string t("II*\0\x08\0\0\0", 8);
    auto u16 = [&](uint16_t v) { t.push_back(char(v & 0xFF)), t.push_back(char(v >> 8)); };
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) t.push_back(char((v >> (8 * i)) & 0xFF));
    };
    const uint16_t n = 10;
    const uint32_t ifdEnd = 8 + 2 + n * 12 + 4, res = ifdEnd, data = ifdEnd + 8;
    u16(n);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        u16(tag), u16(type), u32(count), u32(value);
    };
    entry(256, 3, 1, 64), entry(257, 3, 1, 64), entry(258, 3, 1, 1), entry(259, 3, 1, 1), entry(262, 3, 1, 0);
    entry(273, 4, 1, data), entry(278, 3, 1, 64), entry(279, 4, 1, 64 * 8), entry(282, 5, 1, res);
    entry(296, 3, 1, 2);
    u32(0);
    u32(100), u32(1);
    for (int y = 0; y < 64; y++)
        for (int b = 0; b < 8; b++) {
            uint8_t v = 0;
            if (y >= 8 && y < 12) v = 0xFF;
            if (y >= 30 && y < 50 && b >= 2 && b < 5) v = 0xF0;
            t.push_back(char(v));
        }
    return t;
}

struct World {
    vxtest::TempFolders folders;
    std::string file;
    OBJ_Object* docwin = nullptr;
};

OBJ_Object* OpenPage(const std::string& path) {
    FLR_FileSpec spec{};
    const size_t slash = path.rfind('/');
    snprintf(spec.folder, sizeof spec.folder, "%s", path.substr(0, slash).c_str());
    snprintf(spec.name, sizeof spec.name, "%s", path.substr(slash + 1).c_str());
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    OBJ_Object* root = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 0) : nullptr;
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    return root;
}

World* Make() {
    auto* w = new World;
    if (!w->folders.Make("btchfuzz-")) return nullptr;
    os::folders::SetEngine(VX_ENGINE_DIR);
    MSG_Login(nullptr, MSG_MODE_QUIET);
    HEL_OpenHeaderLib();
    DOC_InstallObjectHooks();
    CSL_CreateCommandList();
    // Results stay in the one window.
    CFG_UIsetConfigure(26, 1);
    w->file = w->folders.dir() + "/page.tif";
    FILE* f = fopen(w->file.c_str(), "wb");
    if (!f) return nullptr;
    const std::string t = Tiff();
    fwrite(t.data(), 1, t.size(), f);
    fclose(f);
    win::RegisterClass("VxFuzzPlain", nullptr);
    const VXHANDLE plain = win::CreateWindow("VxFuzzPlain", "", 0, 0, win::Rect{0, 0, 200, 200});
    if (VIW_CreateDocwin(plain, &w->docwin) != 0) return nullptr;
    return w;
}

std::string Image(const CFG_WatermarkSettings* w) {
    std::string s(reinterpret_cast<const char*>(w), offsetof(CFG_WatermarkSettings, messages));
    for (const char* m : w->messages) s += std::string("|") + (m ? m : "-");
    s.append(w->bannerFont, sizeof w->bannerFont);
    for (const char* m : w->banner) s += std::string("|") + (m ? m : "-");
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* w = Make();
    if (!w || size > 4096) return 0;
    // A fresh page each time, so that earlier runs' results do not pile up.
    OBJ_Object* page = OpenPage(w->file);
    if (!page) return 0;
    VIW_BindDocToDocwin(w->docwin, page);
    VIW_DisplayComponent(w->docwin);
    const auto* wm = static_cast<const CFG_WatermarkSettings*>(CFG_GetDefaults(CFG_WATERMARK, 0));
    const std::string before = wm ? Image(wm) : "";
    const std::string text(reinterpret_cast<const char*>(data), size);
    OBJ_Object* rw = nullptr;
    OBJ_Object* tw = nullptr;
    int16_t step = -1;
    const int32_t r = BTCH_ProcessOperations(w->docwin, page, text.c_str(), &rw, &tw, &step);
    if (r != 0 && r != -1) __builtin_trap();
    if (step < 0 || size_t(step) > size) __builtin_trap();
    if (wm && Image(wm) != before) __builtin_trap();
    // The page goes once the window shows the next one. The run's results joined the
    // workspace, which holds no reference: it must not name what goes.
    static OBJ_Object* previous = nullptr;
    if (previous) {
        for (int32_t n = CFG_GetNumInWorkspace(); n > 0; --n) {
            OBJ_Object* d = nullptr;
            int32_t windows = 0;
            if (CFG_GetDocument(0, &d, &windows) != 0 || !d || CFG_RemoveDocumentFromWorkspace(d, 0) != 0) break;
        }
        OBJ_DestroyObjectTrace(previous, VX_HERE);
    }
    previous = page;
    return 0;
}
