// The engine's own document windows: MDI children of class "Vexilor:ViewChild" opened over
// the frame's MDI client, one per document.
#include "views/viw/viw_internal.h"
#include "vx/viw_floating.h"

#include "os/window.h"
#include "vx/alloc_guard.h"
#include "vx/cfg.h"
#include "vx/doc.h"
#include "vx/fmt.h"
#include "vx/isl.h"
#include "vx/msg.h"

namespace win = os::window;

namespace vx::views {
namespace {

constexpr MSGID kMsgSolidModelFailed = 1217;

// Does nothing when the class already exists with this window procedure, so each call to
// VIW_NewDocumentWindows can run it first. A class found with another procedure leads to a new
// registration.
void RegisterViewClass() {
    win::WndClass c;
    if (win::GetClassInfo(VIW_VIEW_CLASS, &c) && c.proc == reinterpret_cast<win::WndProc>(&VIW_ViewWndProc)) return;
    // The lookup may have filled c from a class with another procedure, so it is emptied before
    // the fields are set.
    c = win::WndClass{};
    c.style = win::CS_DBLCLKS;
    c.proc = reinterpret_cast<win::WndProc>(&VIW_ViewWndProc);
    c.name = VIW_VIEW_CLASS;
    win::RegisterClassEx(c);
}

// Sends WM_MDICREATE to the client, then finds the docwin registered for the new window. A null
// result means no window is left open; dropFailed decides whether a creation failure also takes
// the document out of the workspace.
[[gnu::used]] OBJ_Object* viw_CreateDocumentWindow(OBJ_Object* object, bool dropFailed) {
    VXHANDLE client = MdiClient();
    if (!client || !object) return nullptr;
    const auto* s = static_cast<const CFG_SystemSettings*>(CFG_GetDefaults(CFG_SYSTEM, 0));
    bool activeMax = false;
    VXHANDLE active = ActiveChild(&activeMax);
    bool maximiseAfter = false;
    uint32_t style = win::WS_CLIPSIBLINGS | win::WS_CLIPCHILDREN | win::WS_HSCROLL | win::WS_VSCROLL;
    // A new child opens maximised in view mode 2 or when the active child is maximised. Under a
    // minimised frame the style is left off and WM_MDIMAXIMIZE is sent once the child exists.
    if ((s && s->viewMode == 2) || activeMax) {
        VXHANDLE frame = COM_GetFrameWnd();
        if (frame && win::IsIconic(frame)) {
            if (active) win::SendMessage(client, win::WM_MDIRESTORE, active, 0);
            maximiseAfter = true;
        } else {
            style |= win::WS_MAXIMIZE;
        }
    }
    OBJ_Object* root = OBJ_GetRootTrace(object, VX_HERE);
    if (!root) root = object;
    // The open window holds this reference on the root. VIW_Cleanup releases it with the window;
    // the path without a docwin releases it here.
    OBJ_AddReferenceTrace(root, VX_HERE);
    win::MdiCreateStruct mcs;
    mcs.className = VIW_VIEW_CLASS;
    mcs.style = style;
    mcs.lParam = intptr_t(object);
    auto window = VXHANDLE(win::SendMessage(client, win::WM_MDICREATE, 0, intptr_t(&mcs)));
    OBJ_Object* docwin = window ? DocwinOfWindow(window) : nullptr;
    if (!docwin) {
        if (window) win::SendMessage(client, win::WM_MDIDESTROY, window, 0);
        if (dropFailed) CFG_RemoveDocumentFromWorkspace(root, 0);
        OBJ_DestroyObjectTrace(root, VX_HERE);
        return nullptr;
    }
    auto* shown = reinterpret_cast<OBJ_Object*>(VIW_GetProperty(docwin, 107));
    const uint32_t format = uint32_t(ISL_GetProperty(shown ? shown : object, DOC_PROP_FORMAT));
    // Both bits of 0x4800000 must be set: a format with 0x4000000 alone skips the solid model
    // call. Only -1 counts as failure, and it removes the document whatever dropFailed says.
    if ((format & 0x4800000u) == 0x4800000u && Services().solidModel(1, window, docwin, shown) == -1) {
        CFG_RemoveDocumentFromWorkspace(root, 0);
        MSG_DispError(-1, -1, kMsgSolidModelFailed, ISL_GetProperty(root, DOC_PROP_NAME), 0);
        win::SendMessage(client, win::WM_MDIDESTROY, window, 0);
        return nullptr;
    }
    win::SetFocus(window);
    if (maximiseAfter) win::SendMessage(client, win::WM_MDIMAXIMIZE, window, 0);
    // The new window shows its page: maps, bitmap and palette for the first paint.
    VIW_DisplayComponent(docwin);
    return docwin;
}

} // namespace

} // namespace vx::views

using namespace vx::views;

extern "C" {

namespace {

// The floating reference window draws nothing while windows open; it repaints after.
struct RefLock {
    RefLock() { VIW_SetRefLock(1); }
    ~RefLock() { VIW_SetRefLock(0); }
};

} // namespace

VX_EXPORT OBJ_Object* VIW_NewDocumentWindows(OBJ_Object* documentOrList, int32_t dropFailed) try {
    RegisterViewClass();
    OBJ_Object* out = OBJ_CreateObjectListTrace(VX_HERE);
    if (!out || !documentOrList) return out;
    // Held until return, so the reference window stays locked across the whole list, not released
    // between documents.
    RefLock lock;
    if (OBJ_GetTypeTrace(documentOrList, VX_HERE) != OBJ_TYPE_OBJLIST) {
        if (OBJ_Object* w = viw_CreateDocumentWindow(documentOrList, dropFailed != 0))
            OBJ_ListInsertObjectTrace(out, 0, w, VX_HERE);
        return out;
    }
    // The count is read again on each pass because failed entries may be removed. With three
    // entries and the second failing under dropFailed, i stays 1 and the former third entry is
    // tried next.
    for (int32_t i = 0; i < OBJ_ListGetCountTrace(documentOrList, VX_HERE);) {
        OBJ_Object* entry = OBJ_ListGetObjectTrace(documentOrList, i, VX_HERE);
        OBJ_Object* w = viw_CreateDocumentWindow(entry, dropFailed != 0);
        if (w) {
            OBJ_ListInsertObjectTrace(out, OBJ_ListGetCountTrace(out, VX_HERE), w, VX_HERE);
        } else if (dropFailed) {
            OBJ_ListRemoveObjectTrace(documentOrList, i, VX_HERE);
            continue;
        }
        i++;
    }
    return out;
} VX_ON_ALLOC_FAILURE(nullptr)

} // extern "C"
