// The engine's frame window as a whole, as clients drive it: showing, placing, arranging,
// activating, freezing, drop targets, system-menu commands, the version, further command
// lines, cursors and the end of the engine.
#include <cstdint>
#include <string>

#include "os/dialog.h"
#include "os/window.h"

#include "vx/viw.h"
#include "vx/api.h"
#include "vx/api_capi.h"
#include "vx/cfg.h"
#include "vx/com.h"
#include "vx/impl.h"
#include "vx/isl.h"
#include "vx/stubs.h"

#include "impl/api_frame.h"

namespace {

namespace win = os::window;

// Client requests become window messages, window calls and configuration changes, mostly aimed at
// the one frame window. Its handle is fetched afresh for each request, and several calls first
// make sure that it still names an existing window. Both ways of ending the engine go through one
// helper that posts a close request, so they return without waiting for the frame to close. Drop
// settings are written to the configuration and also applied to the windows already open.
constexpr int32_t kGuiRecord = 102;
constexpr int32_t kFrameDrop = 73;
constexpr int32_t kDocwinDrop = 74;
constexpr uint32_t kEngineMessage = 2224;
constexpr uintptr_t kSystemMenuCommands = 88;
constexpr size_t kClassChars = 128;

// Gives the trace lines a 32-bit number for a pointer: only the low 32 bits are kept, so the
// result suits logging and must not be turned back into an address.
unsigned long Ptr(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Returns 0 both when there is no frame handle and when the handle no longer names a window, so
// callers need a single test.
VXHANDLE LiveFrame() {
    VXHANDLE frame = COM_GetFrameWnd();
    return frame && win::IsWindow(frame) ? frame : 0;
}

// A dialog open over the frame is cancelled first, then the frame is asked to close.
void CloseFrame(uintptr_t closeWord) {
    VXHANDLE frame = LiveFrame();
    if (!frame) return;
    VXHANDLE popup = win::GetLastActivePopup(frame);
    // GetLastActivePopup answers with the frame itself when no popup is open, hence the second
    // comparison.
    if (popup && popup != frame)
        win::PostMessage(popup, win::WM_COMMAND, os::dialog::IDCANCEL, intptr_t(win::GetDlgItem(popup, os::dialog::IDCANCEL)));
    // The message is queued, not sent, so the frame still exists when this returns. The close word
    // differs by caller: 1 from EndVexilor, 0x10001 from Terminate.
    win::PostMessage(frame, win::WM_CLOSE, closeWord, 0);
}

// Carries the accept flag through the single integer that EnumChildWindows hands to its callback.
// It can live on the caller's stack because the enumeration ends before that call returns.
struct DropWalk {
    bool accept;
};
bool AcceptOnViewChild(VXHANDLE window, intptr_t param) {
    std::string cls = win::GetClassName(window);
    if (cls.size() > kClassChars - 1) cls.resize(kClassChars - 1);
    if (cls == "Vexilor:ViewChild") win::DragAcceptFiles(window, reinterpret_cast<const DropWalk*>(param)->accept);
    // True keeps the enumeration going, so every view window is reached and not just the first.
    return true;
}

} // namespace

int32_t IMPL_ShowVexilor(uint16_t inMode) {
    VN_IMPL_FRAME("ShowVexilor", "inMode=%d", int(inMode));
    VXHANDLE frame = LiveFrame();
    // The mode is unsigned, so a client's -1 arrives as 65535 and fails the upper bound.
    if (call.Check(frame != 0, VN_ERR_FAILURE).Check(inMode <= 12, VN_ERR_INVALID_PARAMETERS).Failed())
        return call.Result();
    switch (inMode) {
    case 0: COM_UI_ShowVexilor(win::SW_HIDE); break;
    case 1: case 5: COM_UI_ShowVexilor(5); break;
    case 2: case 6: COM_UI_ShowVexilor(6); break;
    case 10:
        // Mode 10 acts only on a minimized frame; otherwise nothing changes and the call still
        // succeeds.
        if (win::IsIconic(frame)) COM_UI_ShowVexilor(win::SW_RESTORE);
        break;
    case 11:
        // The zeros are ignored because of the NOMOVE and NOSIZE flags; only the stacking order
        // changes.
        win::SetWindowPos(frame, win::HWND_TOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
        break;
    case 12:
        win::SetWindowPos(frame, win::HWND_NOTOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE);
        break;
    default: COM_UI_ShowVexilor(inMode); break;   // 3, 4, 7, 8 and 9 are show commands as they are
    }
    return 0;
}

int32_t IMPL_EndVexilor(void) {
    VN_IMPL_FRAME("EndVexilor", "%s", "void");
    CloseFrame(1);
    return 0;
}

int32_t IMPL_Terminate(void) {
    VN_IMPL_FRAME("Terminate", "%s", "void");
    CloseFrame(0x10001);
    // Locks are released until none is left, or until the count stops falling.
    int32_t count = OLE_LockVexilor(0);
    // With answers 3, 2, 1, 0 the loop ends at zero. With 2, 2 it breaks at once, which keeps a
    // count that never falls from looping forever.
    while (count > 0) {
        const int32_t next = OLE_LockVexilor(0);
        if (next >= count) break;
        count = next;
    }
    return 0;
}

int32_t IMPL_TerminateInstance(void) {
    VN_IMPL_FRAME("TerminateInstance", "%s", "void");
    // While locks remain nothing is closed and the answer is still 0, so success here does not
    // mean that the engine is ending.
    if (OLE_GetLockCount() != 0) return 0;
    return IMPL_Terminate();
}

int32_t IMPL_MoveVXWindow(int16_t x1, int16_t y1, int16_t dx, int16_t dy) {
    VN_IMPL_FRAME("MoveVXWindow", "x1=%d, y1=%d, dx=%d, dy=%d", int(x1), int(y1), int(dx), int(dy));
    VXHANDLE frame = LiveFrame();
    if (call.Check(dx >= 100 && dy >= 100, VN_ERR_INVALID_PARAMETERS).Check(frame != 0, VN_ERR_FAILURE).Failed())
        return call.Result();
    // A maximized or minimized frame is restored first, so that the new rectangle applies to a
    // normal window.
    if (win::IsZoomed(frame) || win::IsIconic(frame)) COM_UI_ShowVexilor(win::SW_RESTORE);
    win::MoveWindow(frame, x1, y1, dx, dy, true);
    return 0;
}

int32_t IMPL_ArrangeDocumentWindows(int16_t arrangement) {
    VN_IMPL_FRAME("ArrangeDocumentWindows", "arrangement=%d", int(arrangement));
    VXHANDLE frame = LiveFrame();
    // The frame's first child is taken as the MDI client that holds the document windows. The two
    // MDI messages signal failure with 0, the strip functions with -1.
    VXHANDLE client = frame ? win::GetFirstChild(frame) : 0;
    switch (arrangement) {
    case 1: return call.Finish(win::SendMessage(client, win::WM_MDITILE, 0, 0) == 0 ? VN_ERR_FAILURE : 0);
    case 2: return call.Finish(win::SendMessage(client, win::WM_MDICASCADE, 0, 0) == 0 ? VN_ERR_FAILURE : 0);
    case 5: return call.Finish(VIW_TileStrips(client, 0) == -1 ? VN_ERR_FAILURE : 0);
    case 10: return call.Finish(VIW_TileVerticalStrips(client, 0) == -1 ? VN_ERR_FAILURE : 0);
    default: return call.Finish(VN_ERR_INVALID_PARAMETERS);
    }
}

int32_t IMPL_GetVXVersion(int16_t* major, int16_t* minor, int16_t* build, int16_t* nOS, uint16_t maxLen,
                          char* pVersion) {
    VN_IMPL_FRAME("GetVXVersion", "major=%#lX, minor=%#lX, build=%#lX, nOS=%#lX, maxLen=%d, pVersion=%#lX",
                  Ptr(major), Ptr(minor), Ptr(build), Ptr(nOS), int(maxLen), Ptr(pVersion));
    static const char kVersion[] = "7.60GC";
    // Each output pointer may be null and is then skipped. A caller that wants only the numbers
    // gets them, together with the warning for the absent text buffer.
    if (major) *major = 7;
    if (minor) *minor = 60;
    if (build) *build = 158;
    if (nOS) *nOS = 1;
    // No room at all is a cut text too.
    int32_t result = VN_WARN_BUFFER_TOO_SMALL;
    if (pVersion && maxLen > 0) result = API_CopyText(pVersion, maxLen, kVersion);
    // The buffer is printed only if it was written above; otherwise an empty text stands in, as a
    // null pointer must not reach %s.
    API_TraceReturnValues("GetVXVersion", __FILE__, __LINE__, "major=%d, minor=%d, build=%d, nOS=%d, pVersion=%s", 7,
                          60, 158, 1, pVersion && maxLen > 0 ? pVersion : "");
    return call.Finish(result);
}

int32_t IMPL_ActivateVexilor(void) {
    VN_IMPL_FRAME("ActivateVexilor", "%s", "void");
    // Windows may refuse to bring a window to the foreground, and that refusal is reported as
    // VN_ERR_FAILURE.
    return call.Finish(win::SetForegroundWindow(COM_GetFrameWnd()) ? 0 : VN_ERR_FAILURE);
}

int32_t IMPL_FreezeUI(int16_t bFreeze) {
    VN_IMPL_FRAME("FreezeUI", "bFreeze=%d", int(bFreeze));
    if (call.Check(bFreeze == 0 || bFreeze == 1 || bFreeze == -1, VN_ERR_INVALID_PARAMETERS).Failed())
        return call.Result();
    // Both 1 and -1 disable the frame; the float windows get the original value, so the two stay
    // distinct there.
    if (VXHANDLE frame = LiveFrame()) win::EnableWindow(frame, bFreeze == 0);
    COM_UI_BlockFloatWindows(bFreeze);
    return 0;
}

int32_t IMPL_EnableDragDrop(int16_t FrameDragDrop, int16_t DocWndDropDrag) {
    VN_IMPL_FRAME("EnableDragDrop", "FrameDragDrop=%d, DocWndDropDrag=%d", int(FrameDragDrop), int(DocWndDropDrag));
    VXHANDLE frame = LiveFrame();
    if (!frame) return 0;
    int32_t result = 0;
    // A value of -1 leaves that setting as it is, so a client can change one of the two alone.
    if (FrameDragDrop != -1) {
        result = CFG_UIsetConfigure(kFrameDrop, uint32_t(FrameDragDrop)) == -1 ? VN_ERR_FAILURE : 0;
        win::DragAcceptFiles(frame, FrameDragDrop != 0);
    }
    if (DocWndDropDrag != -1) {
        result = CFG_UIsetConfigure(kDocwinDrop, uint32_t(DocWndDropDrag)) == -1 ? VN_ERR_FAILURE : 0;
        DropWalk walk{DocWndDropDrag != 0};
        win::EnumChildWindows(frame, AcceptOnViewChild, reinterpret_cast<intptr_t>(&walk));
    }
    return call.Finish(result);
}

int32_t IMPL_EnableSystemMenuCommands(uint32_t docwinID, uint32_t commands) {
    VN_IMPL_FRAME("EnableSystemMenuCommands", "docwinID=%ld, commands=%#lX", long(int32_t(docwinID)),
                  static_cast<unsigned long>(commands));
    VXHANDLE target = 0;
    // This id, -1 as a signed number, selects the frame instead of a document window.
    if (docwinID == 0xFFFFFFFFu) {
        target = COM_GetFrameWnd();
    } else {
        OBJ_Object* docwin = API_DocwinFromID(docwinID);
        auto* gui = docwin ? reinterpret_cast<COM_GUI*>(ISL_GetProperty(docwin, kGuiRecord)) : nullptr;
        target = gui ? gui->hwnd : 0;
        if (call.Check(target != 0 && win::IsWindow(target), VN_ERR_INVALID_DOCWIN).Failed()) return call.Result();
    }
    win::SendMessage(target, kEngineMessage, kSystemMenuCommands, intptr_t(commands));
    return 0;
}

int32_t IMPL_ProcessCmdLine(const char* cmdLine) {
    VN_IMPL_FRAME("ProcessCmdLine", "cmdLine=%#lX", Ptr(cmdLine));
    if (call.Check(cmdLine != nullptr, VN_ERR_INVALID_PARAMETERS).Failed()) return call.Result();
    // The text is logged only after the null test; the opening trace line prints just the address.
    call.Info("cmdLine=%s", cmdLine);
    API_ProcessCommandLine(nullptr, cmdLine, 4);
    return 0;
}

int32_t IMPL_SetCursorResourceID(int16_t cursorNum, int16_t newID) {
    VN_IMPL_FRAME("SetCursorResourceID", "cursorNum=%d, newID=%d", int(cursorNum), int(newID));
    // Both numbers are passed on as given, and the client hears success in every case.
    CFG_SetCursorID(cursorNum, newID);
    return 0;
}
