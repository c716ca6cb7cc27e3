// Showing one document in a stand-alone document window: the file opened through the
// document model and kept in the workspace, and a plain window of the engine's document
// window class made over it, which shows its first page scaled to fit at every size.
#include "host.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "os/window.h"
#include "vx/viw.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/flr.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/obj.h"

namespace vxhost {
namespace {

namespace win = os::window;

// The view's scale mode that fits the whole page into the window.
constexpr VXLPARAM kScaleToFit = 1;

struct DocwinState {
    std::vector<win::HWND> windows;   // the engine's document windows the host made
} g_docwin;

void RegisterViewClass() {
    win::WndClass cls;
    if (win::GetClassInfo(VIW_VIEW_CLASS, &cls) && cls.proc == reinterpret_cast<win::WndProc>(&VIW_ViewWndProc))
        return;
    cls = win::WndClass{};
    cls.style = win::CS_DBLCLKS;
    cls.proc = reinterpret_cast<win::WndProc>(&VIW_ViewWndProc);
    cls.name = VIW_VIEW_CLASS;
    win::RegisterClassEx(cls);
}

OBJ_Object* DocwinOf(win::HWND h) {
    COM_GUI g;
    COM_InitGUI(&g);
    g.hwnd = h;
    return COM_GetDocWinObject(&g);
}

// A handle the host made that is still one of the engine's document windows.
bool Alive(win::HWND h) { return win::IsWindow(h) && win::GetClassName(h) == VIW_VIEW_CLASS && DocwinOf(h); }

// The engine's text for a file it did not show: the last error it noted, else its own
// "cannot open" message with the name.
std::string EngineText(const std::string& path) {
    char text[512] = {};
    const int32_t id = MSG_GetLastError(sizeof text, text);
    // A message whose text no loaded language file holds says nothing of the file. The last
    // error's text comes without its arguments: the file's name goes in its one "%s"; one
    // asking for more than the name is not shown half filled.
    if (id != 0 && text[0] && strcmp(text, "[string not available]") != 0) {
        std::string last = text;
        const size_t mark = last.find('%');
        if (mark == std::string::npos) return last;
        if (last.compare(mark, 2, "%s") == 0 && last.find('%', mark + 1) == std::string::npos)
            return last.replace(mark, 2, path);
    }
    char pattern[256] = {};
    MSG_LoadStringEx(0, 33944, pattern, sizeof pattern);
    std::string out = pattern;
    const size_t at = out.find("%s");
    if (at != std::string::npos) out.replace(at, 2, path);
    return out;
}

// A document tree in a window of its own: the window takes the tree's one reference.
os::Handle ShowRoot(os::Handle frame, OBJ_Object* root, const std::string& name, int32_t width, int32_t height,
                    std::string* error, bool* damaged, const std::string& path) {
    // The document's one reference passes to the window, whose cleanup releases it and
    // takes the document out of the workspace.
    RegisterViewClass();
    const win::HWND h =
        win::CreateWindowEx(0, VIW_VIEW_CLASS, name, win::WS_POPUP, 0, 0, width, height, frame, 0, 0, root);
    OBJ_Object* docwin = h ? DocwinOf(h) : nullptr;
    auto* page = docwin ? reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107)) : nullptr;
    if (!page) {
        // A window that did not take its page left the reference with the host.
        *error = EngineText(path);
        if (h) win::DestroyWindow(h);
        CFG_RemoveDocumentFromWorkspace(root, 0);
        OBJ_DestroyObjectTrace(root, VX_HERE);
        return 0;
    }
    // The whole page, fitted and scaled to grey; no scroll bars take from the client area.
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, kScaleToFit);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_TO_GREY, 1);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR, 0);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_VERT_BAR, 0);
    if (VIW_DisplayComponent(docwin) != 0) {
        *error = EngineText(path);
        win::DestroyWindow(h);
        return 0;
    }
    *damaged = MSG_GetLastError(0, nullptr) != 0;
    g_docwin.windows.push_back(h);
    win::ShowWindow(h, win::SW_SHOW);
    win::InvalidateRect(h, nullptr, true);
    return h;
}

} // namespace

int DocumentWindowCount() {
    std::erase_if(g_docwin.windows, [](win::HWND h) { return !Alive(h); });
    return int(g_docwin.windows.size());
}

namespace {

// A file's document tree, added to the workspace (its one reference the caller's), or NULL
// with the engine's text.
OBJ_Object* OpenRoot(const std::string& path, std::string* error) {
    std::error_code ec;
    const std::filesystem::path p(path);
    // A name the engine cannot read as a file is refused before it is asked to open it.
    const bool plain = std::filesystem::is_regular_file(p, ec);
    FLR_FileSpec spec{};
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
    const std::string name = p.filename().string();
    OBJ_Object* storage = nullptr;
    if (plain && folder.size() < sizeof spec.folder && name.size() < sizeof spec.name) {
        memcpy(spec.folder, folder.c_str(), folder.size() + 1);
        memcpy(spec.name, name.c_str(), name.size() + 1);
        storage = FLR_CreateFileStorage(&spec, 0, 0);
    }
    OBJ_Object* root = storage ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 0) : nullptr;
    if (storage) OBJ_DestroyObjectTrace(storage, VX_HERE);
    if (!root || CFG_AddToWorkspace(root) != 0) {
        if (root) OBJ_DestroyObjectTrace(root, VX_HERE);
        *error = EngineText(path);
        return nullptr;
    }
    return root;
}

void Release(OBJ_Object* root) {
    CFG_RemoveDocumentFromWorkspace(root, 0);
    OBJ_DestroyObjectTrace(root, VX_HERE);
}

} // namespace

os::Handle ShowDocument(os::Handle frame, const std::string& path, int32_t width, int32_t height,
                        std::string* error, bool* damaged) {
    // The engine's last error is the trace of what it reported while reading the file.
    MSG_SetLastError(0);
    *damaged = false;
    OBJ_Object* root = OpenRoot(path, error);
    if (!root) return 0;
    const std::string name = std::filesystem::path(path).filename().string();
    return ShowRoot(frame, root, name, width, height, error, damaged, path);
}

int32_t LoadIntoWindow(const COM_ExternalRequest& request, std::string* error) {
    COM_GUI gui = request.gui;
    OBJ_Object* docwin = COM_GetDocWinObject(&gui);
    if (!docwin) {
        *error = "no document window";
        return -1;
    }
    const std::string path(request.fileName, strnlen(request.fileName, sizeof request.fileName));
    MSG_SetLastError(0);
    OBJ_Object* root = OpenRoot(path, error);
    if (!root) return -1;
    // A document shows its first page, as a window made over the document does.
    OBJ_Object* page = OBJ_GetTypeTrace(root, VX_HERE) == OBJ_TYPE_DOCUMENT ? OBJ_GetFirstChildTrace(root, VX_HERE) : root;
    // The window takes the tree's one reference, as a stand-alone one does.
    if (!page || VIW_BindDocToDocwin(docwin, page) != 0) {
        *error = EngineText(path);
        Release(root);
        return -1;
    }
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_MODE, kScaleToFit);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_SCALE_TO_GREY, 1);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_HORZ_BAR, 0);
    ISL_SetViewProperty(docwin, page, DOC_VIEW_VERT_BAR, 0);
    if (VIW_DisplayComponent(docwin) != 0) {
        *error = EngineText(path);
        return -1;
    }
    if (gui.hwnd) win::InvalidateRect(gui.hwnd, nullptr, true);
    return 0;
}

os::Handle ShowNewDocument(os::Handle frame, int32_t width, int32_t height, std::string* error) {
    OBJ_Object* page = DOC_CreateNewPage();
    if (!page) {
        *error = "no new document";
        return 0;
    }
    return ShowDocumentTree(frame, page, "Untitled", width, height, error);
}

os::Handle ShowDocumentTree(os::Handle frame, OBJ_Object* root, const std::string& name, int32_t width,
                            int32_t height, std::string* error) {
    MSG_SetLastError(0);
    if (!root || CFG_AddToWorkspace(root) != 0) {
        if (root) OBJ_DestroyObjectTrace(root, VX_HERE);
        *error = "the document cannot join the workspace";
        return 0;
    }
    bool damaged = false;
    return ShowRoot(frame, root, name, width, height, error, &damaged, name);
}

} // namespace vxhost
