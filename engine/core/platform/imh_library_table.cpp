// The plug-in library table: one row per library id, each library loaded at most once per
// start of the core, always by absolute path from the engine folder.
#include "imh_internal.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "os/module.h"
#include "os/path.h"
#include "os/sysinfo.h"
#include "vx/flr.h"
#include "vx/rmm.h"
#include "vx/sel_os.h"
#include "vx/alloc_guard.h"

namespace {

struct ImhRow {
    int32_t loaded;       // tried since the table was cleared
    VXHANDLE module;
    SEL_IMH_UnbindProc unbind[5];
};

static struct ImhState {
    ImhRow rows[SEL_IMH_LIBRARY_COUNT];
    int32_t lite;
} g_imh;

using namespace vx::imh;

// File names as the table knows them; the module layer maps ".DLL" to the Linux ".so".
const char* const kLibraryFile[SEL_IMH_LIBRARY_COUNT] = {
    "VX2_efl.DLL", "VX2_cgm.DLL", "VX2_cgmw.DLL", "VX2_hot.DLL", "VX2_prn.DLL",
    "VX2_isi.DLL", "VX2_bidi.DLL", "VX2_zlib.DLL", "VX2_iges.DLL", "VX2_stl.DLL",
    "VX2_vrml.DLL", "VX2_etx.DLL", "VX2_psi.DLL", "VX2_acd.DLL", "VX2_res2.DLL",
    "VX2_api.DLL", "VX2_odma.DLL", nullptr /* 17: dialog library */, "VX2_dlg.DLL",
    nullptr /* 19: OLE */, "VX2_dgn.DLL",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,   // 21-36: extensions
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "VX2_txt.DLL", "VX2_hpgl.DLL", "VX2_dsi.DLL", "VX2_mi.DLL", "VX2_cdr.DLL",
    nullptr /* 42 */, "VX2_mark.DLL", "VX2_eel.DLL", "VX2_edt.DLL", "VX2_pil.DLL",
    "VX2_hel.DLL", "VX2_inet.DLL", "CADPP.DLL", "VX2_xms.DLL", "VX2_dwf.DLL",
    nullptr /* 52 */, "VX_ppta.DLL", "VX_ppth.DLL", "VX2_cvt.DLL", "VX2_corl.DLL",
    "VX_grba.DLL", "VX_svga.DLL", "VX_acis.DLL", "VX_zipa.DLL", nullptr, nullptr,
    "VX_rasta.DLL", "VX_sidh.DLL", "VX_jp2h.DLL", "VX_recog.DLL", "VX_dgn8a.DLL",
    "VX_ex3d.DLL", "VX_vsda.DLL", "VX_nve.DLL", "VX_esria.DLL", "VX_sat.DLL",
    "VX_sldwka.DLL", "VX_sldwk2da.DLL", "VX_gzx.DLL", "VX_xglr.DLL", "VX_pdfexh.DLL",
    "VX_adinv3da.DLL", "VX_en3d.DLL", "VX_jt.DLL", "VX_fip.DLL",
};
static_assert(sizeof(kLibraryFile) / sizeof(kLibraryFile[0]) == SEL_IMH_LIBRARY_COUNT);

bool ValidId(int32_t id) { return id >= 0 && id < SEL_IMH_LIBRARY_COUNT; }

VXHANDLE LoadFromEngineFolder(const char* file) {
    std::string path = std::string(SEL_GetSystemPath()) + '/' + file;
    return SEL_LoadLibrary(path.c_str());
}

using VoidEntry = void (*)();
void CallIfExported(VXHANDLE module, const char* entry) {
    if (!module) return;
    if (auto fn = reinterpret_cast<VoidEntry>(vx::imh::OwnEntry(module, entry))) fn();
}

// The system's default locale decides whether the right-to-left library is wanted.
bool RightToLeftLocale() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* n : names) {
        const char* v = getenv(n);
        if (!v || !*v) continue;
        return !strncmp(v, "he", 2) || !strncmp(v, "iw", 2) || !strncmp(v, "ar", 2);
    }
    return false;
}

VXHANDLE LoadDialogLibrary() {
    if (g_imh.lite) return LoadFromEngineFolder("VX2_cdllite.DLL");
    if (os::sysinfo::GetVersion().nt)
        if (VXHANDLE h = LoadFromEngineFolder("VX2_cdlu.DLL")) return h;
    return LoadFromEngineFolder("VX2_cdl.DLL");
}

// Two rows use the compression library: it is loaded once and its handle kept in row 52.
void LoadCompressionLibrary() {
    if (!g_imh.rows[kCompression].module)
        g_imh.rows[kCompression].module = LoadFromEngineFolder("VX2_zlib.DLL");
}

// CAD++ start-up: the library gets the core's memory and file services and its
// environment file; it stays loaded only when it starts.
struct CadppClient {
    char code[4];
    int32_t one;
};
using CadppStartup = int32_t (*)(void*, void**, void**, const char*);

// The file services CAD++ gets: open by full name and a seek with a 32-bit offset.
int32_t CadppOpenFileByName(const char* name, int32_t mode, OBJ_Object** handle) {
    FLR_FileSpec spec{};
    if (!name || strlen(name) >= sizeof spec.name) return -1;   // both parts fit
    FLR_SplitPath(name, spec.folder, spec.name);
    return FLR_OpenFile(&spec, mode, handle);
}

int32_t CadppSeekFile(OBJ_Object* handle, int32_t offset, int32_t origin) {
    int32_t high = offset < 0 ? -1 : 0;   // the offset widened to 64 bits
    return FLR_Seek(handle, offset, &high, origin);
}

void StartCadpp() {
    ImhRow& row = g_imh.rows[kCadpp];
    auto startup = reinterpret_cast<CadppStartup>(vx::imh::OwnEntry(row.module, "CADPP_Startup"));
    void** memory = static_cast<void**>(RMM_Calloc(4, sizeof(void*)));
    void** files = static_cast<void**>(RMM_Calloc(7, sizeof(void*)));
    std::string env = std::string(SEL_GetSystemPath()) + "/cadpp.env";
    char* envName = static_cast<char*>(RMM_Alloc(env.size() + 11, 1));
    bool ok = false;
    if (startup && memory && files && envName) {
        memory[0] = reinterpret_cast<void*>(&RMM_AllocName);
        memory[1] = reinterpret_cast<void*>(&RMM_CallocName);
        memory[2] = reinterpret_cast<void*>(&RMM_ReAllocName);
        memory[3] = reinterpret_cast<void*>(&RMM_Free);
        files[0] = reinterpret_cast<void*>(&CadppOpenFileByName);
        files[1] = reinterpret_cast<void*>(&FLR_Close);
        files[2] = reinterpret_cast<void*>(&CadppSeekFile);
        files[3] = reinterpret_cast<void*>(&FLR_Read);
        files[4] = reinterpret_cast<void*>(&FLR_Write);
        files[5] = reinterpret_cast<void*>(&FLR_GetLine);
        files[6] = reinterpret_cast<void*>(&FLR_GetFullFilename);
        memcpy(envName, env.c_str(), env.size() + 1);
        CadppClient client{{'V', 'X', 'C', 0}, 1};
        ok = startup(&client, memory, files, envName) == 0;
    }
    if (!ok) {
        os::module::FreeLibrary(row.module);
        row.module = 0;
    }
    RMM_Free(envName);
    RMM_Free(files);
    RMM_Free(memory);
}

bool PlatformHasColourManagement() {
    int32_t p = SEL_OS_GetPlatform();
    return p != 1 && p != 4;
}

void LoadLibraryById(int32_t id) {
    ImhRow& row = g_imh.rows[id];
    row.loaded = 1;   // first: a failed load is not tried again
    switch (id) {
    case kBidi:
        if (RightToLeftLocale()) row.module = LoadFromEngineFolder(kLibraryFile[id]);
        break;
    case kDialog:
        g_imh.rows[kSliderForCdl].module = g_imh.rows[kSliderForCdl].module
                                               ? g_imh.rows[kSliderForCdl].module
                                               : LoadFromEngineFolder("VX2_sld.DLL");
        row.module = LoadDialogLibrary();
        break;
    case kDlg:
        g_imh.rows[kSliderForDlg].module = g_imh.rows[kSliderForDlg].module
                                               ? g_imh.rows[kSliderForDlg].module
                                               : LoadFromEngineFolder("VX2_sld.DLL");
        row.module = LoadFromEngineFolder(kLibraryFile[id]);
        break;
    case kOle:
        row.module = LoadFromEngineFolder(g_imh.lite ? "VX2_olelite.DLL" : "VX2_ole.DLL");
        break;
    case kDwf:
    case kDgn8a:
        LoadCompressionLibrary();
        row.module = LoadFromEngineFolder(kLibraryFile[id]);
        break;
    default:
        if (kLibraryFile[id]) row.module = LoadFromEngineFolder(kLibraryFile[id]);
        break;
    }
    if (!row.module) return;
    if (id == kEtx) CallIfExported(row.module, "iETX_OpenLib");
    if (id == kMark && PlatformHasColourManagement()) CallIfExported(row.module, "iPIL_OpenCMSLib");
    if (id == kCadpp) StartCadpp();
}

} // namespace

namespace vx::imh {

void* OwnEntry(VXHANDLE module, const char* name) {
    if (!module) return nullptr;
    std::string file = os::module::GetModuleFileName(module);
    if (os::module::IsSystemModule(os::path::Basename(file))) return os::module::GetProcAddress(module, name);   // registered entries
    return os::module::GetOwnProcAddress(module, name);
}

void ClearTable() {
    memset(&g_imh.rows, 0, sizeof g_imh.rows);
    ResetStubModules();
}

VXHANDLE RowModule(int32_t id) { return ValidId(id) ? g_imh.rows[id].module : 0; }

void SetRowModule(int32_t id, VXHANDLE module) {
    if (!ValidId(id)) return;
    g_imh.rows[id].loaded = 1;
    g_imh.rows[id].module = module;
}

} // namespace vx::imh

extern "C" {

VXHANDLE SEL_IMH_GetLibraryInstance(int32_t id, SEL_IMH_UnbindProc unbind) {
    if (!ValidId(id)) return 0;
    ImhRow& row = g_imh.rows[id];
    if (!row.loaded) LoadLibraryById(id);
    if (unbind) {
        // A module asks again with the same callback; it is kept once and runs once.
        bool known = false;
        for (auto cb : row.unbind) known = known || cb == unbind;
        for (auto& cb : row.unbind)
            if (!known && !cb) {
                cb = unbind;
                break;
            }
    }
    return row.module;
}

void SEL_IMH_Free(void) {
    CallIfExported(g_imh.rows[kEtx].module, "iETX_CloseLib");
    if (PlatformHasColourManagement()) CallIfExported(g_imh.rows[kMark].module, "iPIL_CloseCMSLib");
    for (ImhRow& row : g_imh.rows) {
        if (!row.module) continue;
        for (auto& cb : row.unbind) {
            if (!cb) continue;
            SEL_IMH_UnbindProc run = cb;
            cb = nullptr;
            run();
        }
        os::module::FreeLibrary(row.module);
        row.module = 0;
        row.loaded = 0;
    }
}

int32_t SEL_IMH_SetLiteVersion(int32_t lite) {
    g_imh.lite = lite;
    return lite;
}

VXHANDLE SEL_LoadLibrary(const char* path) try {
    if (!path || !*path) return 0;
    std::string p = os::path::FromWindows(path);
    if (p[0] != '/') return 0;   // never through a search path
    return os::module::LoadLibrary(p);
} VX_ON_ALLOC_FAILURE(0)

} // extern "C"
