// Windows a host program gives the engine to draw into: registered as document, reference or
// detail windows, optionally with an engine child ("Vexilor:ExternalWindow") inside, whose
// procedure routes input to the engine or to default processing by the mode word the host sets.
#include <cstdint>
#include <cstring>
#include <string>

#include "os/window.h"

#include "vx/viw.h"
#include "vx/viw_floating.h"
#include "vx/api.h"
#include "vx/com.h"
#include "vx/doc.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/obj.h"

#include "impl/api_frame.h"

namespace {

namespace win = os::window;

constexpr const char* kExternalClass = "Vexilor:ExternalWindow";
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kCurrentPage = 107;
constexpr int32_t kDocwinMode = 120;
constexpr int32_t kRightTaken = 0x100;
constexpr int32_t kNoTarget = -7301;
constexpr int32_t kScrollRange = 10000;

int32_t TypeOf(OBJ_Object* o) { return o ? OBJ_GetTypeTrace(o, VX_HERE) : -1; }
bool IsExternalKind(int32_t t) { return t == OBJ_TYPE_DOCWIN || t == OBJ_TYPE_REFWIN || t == OBJ_TYPE_DETAILWIN; }
COM_GUI* GuiOf(OBJ_Object* o) { return o ? reinterpret_cast<COM_GUI*>(ISL_GetProperty(o, kGuiRecord)) : nullptr; }
bool ClassIs(VXHANDLE w, const char* name) { return strcasecmp(win::GetClassName(w).substr(0, 128).c_str(), name) == 0; }
long Handle(VXHANDLE h) { return long(uintptr_t(h)); }

OBJ_Object* ObjectOfHandle(VXHANDLE window) {
    COM_GUI gui;
    COM_InitGUI(&gui);
    gui.hwnd = window;
    return COM_GetDocWinObject(&gui);
}

uint16_t ModeWord(VXHANDLE w) { return uint16_t(win::GetWindowLong(w, 0)); }

int32_t KeyState(uintptr_t flags) {
    int32_t keys = 0;
    if (flags & win::MK_LBUTTON) keys |= 1;
    if (flags & win::MK_MBUTTON) keys |= 2;
    if (flags & win::MK_RBUTTON) keys |= 4;
    if (flags & win::MK_SHIFT) keys |= 8;
    if (flags & win::MK_CONTROL) keys |= 16;
    return keys;
}

VXLPARAM DocumentWindowProc(OBJ_Object* docwin, VXHANDLE w, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    const uint16_t mode = ModeWord(w);
    API_TraceMessage("_DocumentWindowProc", VX_HERE,
                     "hWnd=%ld, message=%d, wParam=%d, lParam=%ld, docwin=%#lX, wMode=%d", Handle(w), int(message),
                     int(wParam), long(lParam), long(uintptr_t(docwin)), int(mode));
    auto engine = [&] { return VIW_ViewWndProc(w, message, wParam, lParam); };
    auto plain = [&] { return VXLPARAM(win::DefWindowProc(w, message, wParam, lParam)); };
    const auto docwinMode = int32_t(VIW_GetProperty(docwin, kDocwinMode));
    switch (message) {
    case win::WM_KEYDOWN:
        return wParam >= win::VK_LEFT && wParam <= win::VK_DOWN && (mode & 0x04) ? engine() : plain();
    case win::WM_HSCROLL:
    case win::WM_VSCROLL: return (mode & 0x04) ? engine() : plain();
    case win::WM_LBUTTONDOWN:
        if (docwinMode != 0) return (mode & 0x02) ? engine() : plain();
        if (!(mode & 0x01)) return plain();
        return (mode & 0x08) ? engine() : plain();
    case win::WM_RBUTTONDOWN:
        if ((mode & 0x01) && !(mode & 0x08)) {
            VIW_SetProperty(docwin, kDocwinMode, VXLPARAM(docwinMode | kRightTaken));
            const int32_t x = int16_t(lParam & 0xFFFF), y = int16_t((lParam >> 16) & 0xFFFF);
            const int32_t answer = CSU_RightMouseDown(docwin, x, y, KeyState(wParam));
            return answer == kNoTarget ? plain() : 0;
        }
        return (mode & 0x10) ? engine() : plain();
    default: return engine();
    }
}

} // namespace

VXLPARAM API_ExternalWindowProc(VXHANDLE hWnd, uint32_t message, VXWPARAM wParam, VXLPARAM lParam) {
    if (message == win::WM_CREATE) {
        const auto* cs = reinterpret_cast<const win::CreateStruct*>(lParam);
        COM_RegisterHWnd(hWnd, cs ? static_cast<OBJ_Object*>(cs->createParams) : nullptr);
        return 0;
    }
    OBJ_Object* o = ObjectOfHandle(hWnd);
    switch (TypeOf(o)) {
    case OBJ_TYPE_DOCWIN: return DocumentWindowProc(o, hWnd, message, wParam, lParam);
    case OBJ_TYPE_REFWIN:
        API_TraceMessage("_ReferenceWindowProc", VX_HERE, "hWnd=%ld, message=%d, wParam=%d, lParam=%ld", Handle(hWnd),
                         int(message), int(wParam), long(lParam));
        return VIW_ReferenceWndProc(hWnd, message, wParam, lParam);
    case OBJ_TYPE_DETAILWIN:
        API_TraceMessage("_DetailWindowProc", VX_HERE, "hWnd=%ld, message=%d, wParam=%d, lParam=%ld", Handle(hWnd),
                         int(message), int(wParam), long(lParam));
        return DTL_DetailWndProc(hWnd, message, wParam, lParam);
    default: return VXLPARAM(win::DefWindowProc(hWnd, message, wParam, lParam));
    }
}

int32_t IMPL_RegisterExternalWindow(VXHANDLE hWnd, int16_t extWinType, uint32_t* pExtWinID) {
    VN_IMPL_FRAME("RegisterExternalWindow", "hWnd=%ld, extWinType=%d, pExtWinID=%#lX", Handle(hWnd), int(extWinType),
                  long(uintptr_t(pExtWinID)));
    // Only windows of this process: a handle of another process names no window here.
    if (call.Check(win::IsWindow(hWnd), VN_ERR_INVALID_WINDOW).Failed()) return call.Result();
    OBJ_Object* made = nullptr;
    int32_t status = 0;
    switch (extWinType) {
    case 0: status = VIW_CreateDocwin(hWnd, &made); break;
    case 1: status = VIW_CreateRefwin(hWnd, &made); break;
    case 2: status = DTL_CreateDetailwin(hWnd, &made); break;
    default: return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
    if (status != 0 || !made) {
        // Whatever was made so far goes: nothing is left behind.
        if (made) extWinType == 0 ? void(VIW_Cleanup(made)) : void(OBJ_DestroyObjectTrace(made, VX_HERE));
        return call.Finish(VN_ERR_FAILURE);
    }
    const uint32_t id = OBJ_GetObjectIDTrace(made, VX_HERE);
    if (id == 0) {
        extWinType == 0 ? void(VIW_Cleanup(made)) : void(OBJ_DestroyObjectTrace(made, VX_HERE));
        return call.Finish(VN_ERR_INVALID_OBJECT);
    }
    call.Out(pExtWinID, id, "*pExtWinID=%ld");
    return call.Finish(0);
}

int32_t IMPL_ResetExternalWindowSize(uint32_t extWinID) {
    VN_IMPL_FRAME("ResetExternalWindowSize", "extWinID=%ld", long(extWinID));
    OBJ_Object* o = call.Need(extWinID ? OBJ_GetObjectFromIDTrace(extWinID, VX_HERE) : nullptr, VN_ERR_INVALID_DOCWIN);
    if (!call.Failed()) call.Check(IsExternalKind(TypeOf(o)), VN_ERR_INVALID_WINDOW);
    COM_GUI* gui = call.Failed() ? nullptr : call.Need(GuiOf(o), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    win::Rect r{};
    win::GetClientRect(win::GetParent(gui->hwnd), &r);
    win::MoveWindow(gui->hwnd, 0, 0, r.right - r.left, r.bottom - r.top, true);
    win::InvalidateRect(gui->hwnd, nullptr, true);
    win::UpdateWindow(gui->hwnd);
    return call.Finish(0);
}

int32_t IMPL_HandleExternalWindow(uint32_t extWinID, int32_t mode) {
    VN_IMPL_FRAME("HandleExternalWindow", "extWinID=%ld, mode=%d", long(extWinID), int(mode));
    OBJ_Object* o = extWinID ? OBJ_GetObjectFromIDTrace(extWinID, VX_HERE) : nullptr;
    COM_GUI* gui = call.Need(GuiOf(call.Need(o, VN_ERR_INVALID_DOCWIN)), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    const int32_t type = TypeOf(o);
    if (call.Check(IsExternalKind(type), VN_ERR_INVALID_WINDOW).Failed()) return call.Result();
    if (type == OBJ_TYPE_REFWIN) mode = 0xFFFF;
    if (type == OBJ_TYPE_DETAILWIN) mode = 0xFFFE;
    const VXHANDLE client = gui->hwnd;
    if (ClassIs(client, VIW_VIEW_CLASS)) return call.Finish(VN_ERR_INVALID_DOCWIN);
    if (ClassIs(client, kExternalClass)) return call.Finish(0);
    win::Rect r{};
    win::GetClientRect(client, &r);
    uint32_t style = win::WS_CHILD | win::WS_VISIBLE;
    OBJ_Object* page = reinterpret_cast<OBJ_Object*>(ISL_GetProperty(o, kCurrentPage));
    if (page && ISL_GetViewProperty(o, page, DOC_VIEW_HORZ_BAR)) style |= win::WS_HSCROLL;
    if (page && ISL_GetViewProperty(o, page, DOC_VIEW_VERT_BAR)) style |= win::WS_VSCROLL;
    COM_UnregisterHWnd(client);
    const auto instance = os::Handle(win::GetWindowLongPtr(COM_GetFrameWnd(), win::GWLP_HINSTANCE));
    const VXHANDLE child = win::CreateWindowEx(0, kExternalClass, "Vexilor", style, 0, 0, r.right - r.left,
                                               r.bottom - r.top, client, 0, instance, o);
    if (!child) {
        COM_RegisterHWnd(client, o);
        return call.Finish(VN_ERR_FAILURE);
    }
    // The child's bars scroll; the client's own are emptied so that they hide.
    if (style & win::WS_HSCROLL) {
        win::SetScrollRange(child, win::SB_HORZ, 0, kScrollRange, false);
        win::SetScrollRange(client, win::SB_HORZ, 0, 0, true);
    }
    if (style & win::WS_VSCROLL) {
        win::SetScrollRange(child, win::SB_VERT, 0, kScrollRange, false);
        win::SetScrollRange(client, win::SB_VERT, 0, 0, true);
    }
    gui->hwnd = child;
    IMPL_ResetExternalWindowSize(extWinID);
    win::InvalidateRect(child, nullptr, true);
    win::UpdateWindow(child);
    win::SetWindowLong(child, 0, int32_t(uint16_t(mode)));
    return call.Finish(0);
}

int32_t IMPL_UnregisterExternalWindow(uint32_t extWinID) {
    VN_IMPL_FRAME("UnregisterExternalWindow", "extWinID=%ld", long(extWinID));
    OBJ_Object* o = call.Need(extWinID == 0 ? API_DocwinFromID(0) : OBJ_GetObjectFromIDTrace(extWinID, VX_HERE),
                              VN_ERR_INVALID_DOCWIN);
    if (!call.Failed()) call.Check(IsExternalKind(TypeOf(o)), VN_ERR_INVALID_WINDOW);
    COM_GUI* gui = call.Failed() ? nullptr : call.Need(GuiOf(o), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    const VXHANDLE w = gui->hwnd;
    if (win::IsWindow(w)) {
        if (ClassIs(w, kExternalClass)) win::PostMessage(w, win::WM_CLOSE, 0, 0);
        win::InvalidateRect(w, nullptr, true);
    }
    // The window outlives the object: its later messages must not find the object.
    if (w && ObjectOfHandle(w) == o) COM_UnregisterHWnd(w);
    return call.Finish(OBJ_DestroyObjectTrace(o, VX_HERE));
}

int32_t IMPL_LinkToDocumentWindow(uint32_t extWinID, uint32_t docwinID) {
    VN_IMPL_FRAME("LinkToDocumentWindow", "extWinID=%ld, docwinID=%ld", long(extWinID), long(docwinID));
    OBJ_Object* o = extWinID ? OBJ_GetObjectFromIDTrace(extWinID, VX_HERE) : nullptr;
    const int32_t type = TypeOf(o);
    if (call.Check(type == OBJ_TYPE_REFWIN || type == OBJ_TYPE_DETAILWIN, VN_ERR_INVALID_WINDOW).Failed())
        return call.Result();
    if (docwinID == 0) return call.Finish(VIW_DetachFromDocwin(o, 0) != 0 ? VN_ERR_FAILURE : 0);
    OBJ_Object* docwin = call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN);
    if (call.Failed()) return call.Result();
    return call.Finish(VIW_LinkToDocwin(docwin, o) != 0 ? VN_ERR_FAILURE : 0);
}

namespace {

// The engine child of an external document window, or 0.
VXHANDLE ExternalChild(uint32_t docwinID) {
    COM_GUI* gui = GuiOf(API_DocwinFromID(docwinID));
    return gui && win::IsWindow(gui->hwnd) && ClassIs(gui->hwnd, kExternalClass) ? gui->hwnd : VXHANDLE(0);
}

} // namespace

int32_t IMPL_SetExtDocumentWindowMode(uint32_t docwinID, int32_t mode) {
    VN_IMPL_FRAME("SetExtDocumentWindowMode", "docwinID=%ld, mode=%d", long(docwinID), int(mode));
    const VXHANDLE child = ExternalChild(docwinID);
    if (call.Check(child != 0, VN_ERR_INVALID_DOCWIN).Failed()) return call.Result();
    win::SetWindowLong(child, 0, int32_t(uint16_t(mode)));
    return call.Finish(0);
}

int32_t IMPL_GetExtDocumentWindowMode(uint32_t docwinID, int32_t* pMode) {
    VN_IMPL_FRAME("GetExtDocumentWindowMode", "docwinID=%ld, pMode=%#lX", long(docwinID), long(uintptr_t(pMode)));
    const VXHANDLE child = ExternalChild(docwinID);
    if (call.Check(child != 0, VN_ERR_INVALID_DOCWIN).Failed()) return call.Result();
    call.Out(pMode, int32_t(ModeWord(child)), "*pMode=%d");
    return call.Finish(0);
}

int32_t IMPL_OpenExternalDocumentWindow(uint32_t docwinID, int16_t location, const char* fileName, const char* title,
                                        int32_t flags) {
    VN_IMPL_FRAME("OpenExternalDocumentWindow", "docwinID=%ld, location=%d, fileName=%#lX, title=%#lX, flags=%d",
                  long(docwinID), int(location), long(uintptr_t(fileName)), long(uintptr_t(title)), int(flags));
    if (call.Check(docwinID != 0, VN_ERR_INVALID_DOCWIN).Failed()) return call.Result();
    COM_GUI* gui = call.Need(GuiOf(call.Need(API_DocwinFromID(docwinID), VN_ERR_INVALID_DOCWIN)), VN_ERR_INVALID_DOCWIN);
    call.Check(location == 0, VN_ERR_INVALID_PARAMETERS);
    if (!call.Failed()) call.Finish(API_CheckFileName(fileName, 1));
    if (call.Failed()) return call.Result();
    call.Info("fileName=%s", fileName);
    if (title && !*title) title = nullptr;
    if (title) call.Info("title=%s", title);
    const auto status = int32_t(COM_ExternalLoad(gui, fileName, title, flags & 3));
    return call.Finish(status == 0 ? 0 : IMPL_ConvertResultToAPI(status));
}
