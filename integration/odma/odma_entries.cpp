// The ODMA library's entries: registration, switching document management off and on,
// the window binding, opening, importing and closing. Without a registration every entry
// does nothing and gives 0.
#include <cstring>

#include "odma_entries.h"
#include "odma_module.h"
#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/isl.h"

namespace vx::odma {
namespace {

namespace win = os::window;

// Turns the core's calls into work on the connection manager and on document windows. Registration
// puts a handle into the shared state, and opening, importing, saving and closing test that handle
// first. iODMA_FileOpen asks for an id and passes it to iODMA_OpenDoc, which has the manager open
// the document and the frame show its file. The two window properties set on that path are the
// binding that iODMA_IsDocODMA tests and iODMA_CloseDoc removes.
enum : uint32_t { kOpenFileMessage = 1037 };

bool UseOdma() {
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    return s && s->useOdma;
}

} // namespace

OBJ_Object* DocwinOf(VXHANDLE window) {
    if (!window || !win::IsWindow(window)) return nullptr;
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = window;
    return COM_GetDocWinObject(&g);
}

bool OpenInWindow(const std::string& id, const std::string& file) {
    const VXHANDLE frame = COM_GetFrameWnd();
    if (!frame || file.empty()) return false;
    // The message carries a bare pointer into file, which is enough because SendMessage returns
    // only after the frame has handled it. The answer is taken as the new window's handle and
    // checked before use.
    const VXHANDLE window = VXHANDLE(win::SendMessage(frame, kOpenFileMessage, 0, intptr_t(file.c_str())));
    if (!window || !win::IsWindow(window)) return false;
    // Both properties or neither: a window left with an id alone would count as a managed document
    // in iODMA_IsDocODMA.
    if (!SetText(window, kPropDocId, id) || !SetText(window, kPropFileName, file)) {
        RemoveText(window, kPropDocId);
        RemoveText(window, kPropFileName);
        return false;
    }
    const std::string name = DocumentName(id);
    OBJ_Object* docwin = DocwinOf(window);
    // The name is an extra. Without one, or without a page, the window stays open and bound and
    // the result is still true.
    if (!name.empty() && docwin) {
        auto* page = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107));
        if (OBJ_Object* root = page ? OBJ_GetRootTrace(page, VX_HERE) : nullptr) {
            ISL_SetProperty(root, DOC_PROP_NAME, VXLPARAM(name.c_str()));
            VIW_SetWindowText(docwin);
        }
    }
    return true;
}

} // namespace vx::odma

using namespace vx::odma;

VX_BEGIN_DECLS

VX_EXPORT int32_t iODMA_RegisterApp(VXHANDLE frame) {
    OdmaState& s = State();
    if (s.handle) return 1;
    s.handle = 0;
    // The setting is tested first, so the manager's library isn't loaded while document management
    // is off in the settings.
    if (!UseOdma() || !BindManager() || !s.manager.registerApp) return 0;
    uint32_t handle = 0;
    // The handle counts only when the manager answers kOk; whatever it wrote on another result is
    // dropped.
    if (s.manager.registerApp(&handle, kInterfaceVersion, kAppId, uintptr_t(frame), nullptr) != kOk) handle = 0;
    s.handle = handle;
    return s.handle ? 1 : 0;
}

VX_EXPORT int32_t iODMA_UnRegisterApp(void) {
    OdmaState& s = State();
    // A registration parked while switched off goes too.
    for (uint32_t* h : {&s.handle, &s.parked}) {
        if (*h && s.manager.unregisterApp) s.manager.unregisterApp(*h);
        *h = 0;
    }
    // Lets the next iODMA_Present try to register again.
    s.asked = false;
    return 0;
}

VX_EXPORT int32_t iODMA_Present(void) {
    OdmaState& s = State();
    // One automatic attempt only: after a failed registration later calls just give 0, until
    // iODMA_UnRegisterApp resets the flag.
    if (!s.asked) {
        s.asked = true;
        iODMA_RegisterApp(COM_GetFrameWnd());
    }
    return s.handle ? 1 : 0;
}

VX_EXPORT int32_t iODMA_Enable(int32_t flag) {
    OdmaState& s = State();
    // Only a handle is moved: switching off twice keeps the parked one.
    uint32_t& from = flag ? s.parked : s.handle;
    uint32_t& to = flag ? s.handle : s.parked;
    // With handle 7, flag 0 moves 7 to parked and returns 7; a second flag 0 finds nothing to move
    // and returns 0; flag 1 then brings 7 back.
    const uint32_t moved = from;
    if (moved) {
        to = moved;
        from = 0;
    }
    return int32_t(moved);
}

VX_EXPORT int32_t iODMA_IsDocODMA(VXHANDLE window) {
    if (!State().handle || !window || !win::IsWindow(window)) return 0;
    return win::GetProp(window, kPropDocId) ? 1 : 0;
}

VX_EXPORT int32_t iODMA_OpenDoc(const char* docId) {
    if (!State().handle || !docId) return 0;
    const size_t n = strnlen(docId, kTextBytes);
    // A count equal to kTextBytes means no terminator was found within the limit, so the id is
    // refused rather than cut.
    if (n == 0 || n == kTextBytes) return 0;
    const std::string id(docId, n);
    std::string file;
    const int32_t r = OpenDoc(kForEditing, id, &file);
    if (r == kOk) {
        if (OpenInWindow(id, file)) return 1;
        // No window took the document, so it is closed again instead of staying open in the
        // manager.
        CloseDoc(id);
        return 0;
    }
    // A 1 here doesn't mean that a document was opened: these three failures also give 1, while
    // other results, such as a cancel, give 0.
    return r == kFailed || r == kAccess || r == kInUse ? 1 : 0;
}

VX_EXPORT int32_t iODMA_FileOpen(void) {
    if (!State().handle) return 0;
    std::string id;
    const int32_t r = SelectDoc(&id);
    if (r == kCancelled) return 1;
    if (r != kOk || id.empty()) return 0;
    return iODMA_OpenDoc(id.c_str());
}

// The request's first member is a file-name buffer of at least kTextBytes.
VX_EXPORT int32_t iODMA_FileImport(void* request) {
    if (!State().handle || !request) return 0;
    char* buffer = static_cast<char*>(request);
    // Emptied before anything can fail, so a cancel or a refused document leaves an empty name
    // even where the result is 1.
    buffer[0] = 0;
    std::string id;
    const int32_t chosen = SelectDoc(&id);
    if (chosen == kCancelled) return 1;
    if (chosen != kOk || id.empty()) return 0;
    std::string file;
    const int32_t r = OpenDoc(kForViewing, id, &file);
    if (r == kOk || r == kAccess) {
        if (r == kOk) {
            memcpy(buffer, file.c_str(), file.size() + 1);   // shorter than kTextBytes
        }
        // Import needs only the file name, so the document is closed at once and no window is
        // bound to it.
        CloseDoc(id);
        return 1;
    }
    return r == kFailed || r == kInUse ? 1 : 0;
}

VX_EXPORT int32_t iODMA_CloseDoc(VXHANDLE window) {
    if (!iODMA_IsDocODMA(window)) return 0;
    // The binding goes only after the manager has closed the document; on a failure the window
    // keeps its id and the call can be repeated.
    if (CloseDoc(GetText(window, kPropDocId)) != kOk) return 0;
    RemoveText(window, kPropDocId);
    RemoveText(window, kPropFileName);
    return 1;
}

VX_EXPORT int32_t iODMA_FileSave(VXHANDLE, OBJ_Object* docwin, int32_t mode) {
    if (!State().handle || !docwin) return 0;
    return FileSave(docwin, mode);
}

VX_END_DECLS
