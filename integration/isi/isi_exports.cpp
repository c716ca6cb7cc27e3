// What drivers call back: a finished scan shown through the host's frame, a scanned file
// made into a page, the scan window's exit, the message-loop hook and the kept pointers.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "isi_module.h"
#include "os/module.h"
#include "os/resource.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/obj.h"
#include "vx/stubs.h"

namespace vx::isi {
namespace {

namespace win = os::window;

// Turns what a driver reports into actions of the host: a finished scan is announced, a scanned
// file becomes pages, and a request to leave becomes a frame command. It also owns the module
// state that the library's other files reach through State(), and registers the library's dialogs
// when Instance() is first used.
constexpr uint32_t kUiRefresh = 2224;
constexpr VXWPARAM kOpenScan = 110;
constexpr uint32_t kFileScan = 1030;

struct LibraryTemplate {
    const char* name;
    std::vector<uint8_t> bytes;
};

const std::vector<LibraryTemplate>& Templates() {
    static const std::vector<LibraryTemplate> table = {
#include "isi_dialogs.inc"
    };
    return table;
}

ModuleState g_isi;

// Defined after g_isi, so it is destroyed before it and still finds the state alive. It gives back
// only the extra reference LoadDriver took for the resident driver.
struct Unload {
    ~Unload() {
        if (g_isi.resident) os::module::FreeLibrary(g_isi.resident);
    }
} g_unload;

OBJ_Object* DocwinOfWindow(VXHANDLE h) {
    if (!h || !win::IsWindow(h)) return nullptr;
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = h;
    return COM_GetDocWinObject(&g);
}

// A null, empty or overlong name gives an empty spec; ISI_DisplayLayer recognises that by name[0]
// being 0.
FLR_FileSpec SpecOf(const char* name) {
    FLR_FileSpec spec{};
    if (name && name[0] && strlen(name) < FLR_FULLNAME_SIZE) FLR_SplitPath(name, spec.folder, spec.name);
    return spec;
}

} // namespace

ModuleState& State() { return g_isi; }

VXHANDLE Instance() {
    static VXHANDLE instance = 0;
    // While the module is not found the next call tries again; once it is found the dialogs are
    // registered a single time.
    if (!instance) {
        instance = os::module::GetModuleHandle("VX2_isi");
        if (instance)
            for (const LibraryTemplate& t : Templates())
                os::resource::Register(instance, os::resource::RT_DIALOG, t.name, t.bytes);
    }
    return instance;
}

} // namespace vx::isi

using namespace vx::isi;

extern "C" {

VX_EXPORT int32_t ISI_ScanComplete(int32_t status, const char* fileName, int32_t pages, int32_t display) {
    VXHANDLE shown = 0;
    if (display && status == 1 && fileName && fileName[0]) {
        // The frame gets a copy it may keep for the length of the call.
        std::string copy = fileName;
        // The frame's answer is taken as the window now showing the scan. If it leads to no
        // document window, the active one is notified instead.
        shown = VXHANDLE(DLG_SendMessageUI(COM_GetFrameWnd(), kUiRefresh, kOpenScan, reinterpret_cast<VXLPARAM>(copy.data())));
    }
    OBJ_Object* docwin = DocwinOfWindow(shown);
    if (!docwin) docwin = COM_GetActiveDocwin();
    const FLR_FileSpec spec = SpecOf(fileName);
    API_NotifyScanComplete(docwin, &spec, pages, status);
    return 0;
}

VX_EXPORT void* ISI_DisplayLayer(OBJ_Object* target, OBJ_Object*, int32_t, const char* fileName, int32_t) {
    FLR_FileSpec spec = SpecOf(fileName);
    // Documents open lazily: a name that is no readable file makes no page at all.
    struct stat st {};
    // The spec is tested first: a null name leaves it empty, so stat is not reached with null.
    if (!spec.name[0] || stat(fileName, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    if (target) {
        // The scan joins the document: its pages after the document's last.
        OBJ_Object* last = reinterpret_cast<OBJ_Object*>(DOC_Get(OBJ_GetRootTrace(target, VX_HERE), DOC_GET_LAST_PAGE, 0, 0));
        // The list of names ends with a null.
        const char* names[] = {fileName, nullptr};
        OBJ_Object* first = nullptr;
        if (!last || CSL_PageImport(last, nullptr, nullptr, names, 0, &first) != 0) return nullptr;
        // A joined scan returns the target's root, while a new document returns its first page.
        return OBJ_GetRootTrace(target, VX_HERE);
    }
    OBJ_Object* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (!storage) return nullptr;
    OBJ_Object* root = DOC_CreateDocumentObj(nullptr, nullptr, storage, 0);
    // Released before the root is tested, so the storage is let go whether or not a document was
    // made.
    OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (!root) return nullptr;
    if (CFG_AddToWorkspace(root) != 0) {
        // A root the workspace did not accept would have no owner left.
        OBJ_DestroyObjectTrace(root, VX_HERE);
        return nullptr;
    }
    OBJ_Object* page = reinterpret_cast<OBJ_Object*>(DOC_Get(root, DOC_GET_FIRST_PAGE, 0, 0));
    if (OBJ_Object* windows = VIW_NewDocumentWindows(root, 1)) OBJ_DestroyObjectTrace(windows, VX_HERE);
    return page;
}

// Posted, not sent: the command can lead to the driver being unloaded, and the driver is the
// caller here, so its call must be able to return first.
VX_EXPORT int32_t ISI_ScanExit(void) {
    if (const VXHANDLE frame = COM_GetFrameWnd()) win::PostMessage(frame, win::WM_COMMAND, kFileScan, 0);
    return 0;
}

VX_EXPORT int32_t ISI_SetMainMsgLoopHook(ISI_MessageHook hook) {
    State().hook = hook;
    return 0;
}

VX_EXPORT int32_t ISI_GetScannerInfo(ISI_ScannerInfo* record) {
    if (!record) return -1;
    ReadScanSettings();
    // A load of its own, paired with the unload below, so a driver held open for the scan window
    // keeps its reference. If the load fails, the entry is null and the record is marked not
    // present.
    const VXHANDLE driver = LoadDriver(State().scan.scanDriver);
    auto info = reinterpret_cast<ISD_GetScannerInfoProc>(DriverEntry(driver, "ISD_GetScannerInfo"));
    const int32_t r = info ? info(record) : -1;
    if (!info) record->present = 0;
    UnloadDriver(driver);
    return r;
}

// Only the pointer is kept; what it points to must outlive its use.
VX_EXPORT int32_t ISI_SetInitialParamaters(void* parameters) {
    State().initialParameters = parameters;
    return 0;
}

VX_EXPORT void* ISI_GetInitialParamaters(void) { return State().initialParameters; }

} // extern "C"
