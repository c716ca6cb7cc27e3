// The engine's start and stop as its host does them, the frame window, and the engine's
// error texts shown to the person at the desk.
#include "host.h"

#include <dlfcn.h>

#include <cstdio>

#include "os/ipc.h"
#include "os/window.h"
#include "vx/api_capi.h"
#include "vx/apiwire.h"
#include "vx/com.h"
#include "vx/api_dde.h"
#include "vx/isl.h"
#include "vx/msg.h"
#include "vx/sel.h"
#include "vx/stubs.h"

namespace vxhost {
namespace {

namespace win = os::window;

constexpr const char* kFrameClass = VN_WIRE_FRAME_CLASS;
constexpr const char* kExternalClass = "Vexilor:ExternalWindow";
constexpr MSGID kCannotOpen = 33944;   // "Unable to open file %s."
constexpr int32_t kRoutine = 81;
// The client window's timer that lets go of the clients' sections after a quiet while.
constexpr uintptr_t kQuietTimer = 1;
constexpr uint32_t kQuietMs = 20;

struct EngineState {
    bool libOpen = false, started = false, api = false, ole = false;
    win::HWND frame = 0;
} g_engine;

intptr_t FrameProc(win::HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // A client's call: the window whose section holds the block is the word parameter.
    static const uint32_t functionCall = os::ipc::RegisterWindowMessage(VN_WIRE_MSG_FUNCTION_CALL);
    if (message == functionCall) return CSVR_TransportMemoryMap(uint32_t(wParam), 0);
    if (intptr_t answer = 0; FrameMessage(h, message, wParam, lParam, &answer)) return answer;
    if (message == win::WM_DESTROY && h == g_engine.frame) {
        g_engine.frame = 0;
        MSG_SetFrameWnd(0);
    }
    return win::DefWindowProc(h, message, wParam, lParam);
}

// The engine's children inside a client's windows: their procedure is the engine API's, which
// is loaded by the time a client asks for such a child; until then default processing.
intptr_t ExternalWindowProc(win::HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    using Proc = intptr_t (*)(win::HWND, uint32_t, uintptr_t, intptr_t);
    static Proc proc = nullptr;
    if (!proc) {
        if (void* api = dlopen("VX2_api.so", RTLD_NOW | RTLD_NOLOAD)) {
            proc = reinterpret_cast<Proc>(dlsym(api, "API_ExternalWindowProc"));
            dlclose(api);  // the engine keeps its own reference
        }
    }
    return proc ? proc(h, message, wParam, lParam) : win::DefWindowProc(h, message, wParam, lParam);
}

// The client area of a document frame (0 when it has none).
win::HWND DocumentArea(win::HWND documentFrame) {
    if (!documentFrame || !win::IsWindow(documentFrame)) return 0;
    for (win::HWND c = win::GetFirstChild(documentFrame); c; c = win::GetNextSibling(c))
        if (win::GetClassName(c) == "MDICLIENT") return c;
    return 0;
}

// The area of a document frame shown while it holds document windows, else hidden.
void ShowDocumentArea(win::HWND documentFrame) {
    const win::HWND area = DocumentArea(documentFrame);
    if (!area) return;
    const win::HWND active = win::HWND(win::SendMessage(area, win::WM_MDIGETACTIVE, 0, 0));
    // One document at a time fills the area, as the program's own view fills it.
    if (active && !win::IsZoomed(active)) win::SendMessage(area, win::WM_MDIMAXIMIZE, active, 0);
    // The area's own bars are children too: a document window is known by being active.
    const bool any = active != 0;
    if (any == win::IsWindowVisible(area)) return;
    win::ShowWindow(area, any ? win::SW_SHOW : win::SW_HIDE);
    if (any) {
        win::BringWindowToTop(area);
    } else {
        // What the area covered shows again.
        const win::HWND under = win::GetParent(area);
        for (win::HWND c = win::GetFirstChild(under); c; c = win::GetNextSibling(c)) win::InvalidateRect(c, nullptr, true);
        win::InvalidateRect(under, nullptr, true);
    }
}

win::HWND g_documentFrame = 0;

// The window that only answers client programs' calls, for a program whose engine frame is
// a window of its own.
intptr_t ClientCallProc(win::HWND h, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    static const uint32_t functionCall = os::ipc::RegisterWindowMessage(VN_WIRE_MSG_FUNCTION_CALL);
    static int calling = 0;
    // Quiet since the last call: the sections of clients that called are let go (each is
    // mapped again at its client's next call), so none of a client that has gone stays open.
    // Not within a call, whose loop (a dialog's) may run the program's timers.
    if (message == win::WM_TIMER && wParam == kQuietTimer) {
        if (calling == 0) {
            win::KillTimer(h, kQuietTimer);
            CSVR_DropClientSections(0);
        }
        return 0;
    }
    if (message != functionCall) return win::DefWindowProc(h, message, wParam, lParam);
    ++calling;
    // The program's own frame (its view, say) has no client area for more documents: a
    // client's windows open in the document frame's, and the program's frame comes back after.
    const win::HWND frame = g_documentFrame && win::IsWindow(g_documentFrame) ? g_documentFrame : 0;
    const VXHANDLE before = COM_GetFrameWnd();
    if (frame) MSG_SetFrameWnd(frame);
    const intptr_t r = CSVR_TransportMemoryMap(uint32_t(wParam), 0);
    if (frame) {
        if (COM_GetFrameWnd() == frame) MSG_SetFrameWnd(before);
        ShowDocumentArea(frame);
    }
    --calling;
    // Each call puts the release off again: the program's loop runs the timer once it is due.
    win::SetTimer(h, kQuietTimer, kQuietMs);
    return r;
}

} // namespace

os::Handle PublishClientWindow(const char* title, os::Handle documentFrame) {
    g_documentFrame = documentFrame;
    win::WndClass cls;
    cls.name = kFrameClass;
    cls.proc = ClientCallProc;
    win::RegisterClassEx(cls);
    const win::HWND h = win::CreateWindowEx(0, kFrameClass, title ? title : "", win::WS_OVERLAPPEDWINDOW, 0, 0, 1, 1, 0, 0,
                                            0, nullptr);
    // Without a usable runtime folder the program runs on, unreachable by clients.
    if (h) os::ipc::Publish(h);
    return h;
}

bool FrameAlive() { return g_engine.frame != 0; }

int32_t StartEngine() {
    SEL_OpenLib("lang*.lng");
    g_engine.libOpen = true;
    const int32_t r = ISL_InitializeSystem(3);
    // A failed start still counts: the stop undoes what did start.
    g_engine.started = true;
    if (r != 0) return r;
    // Without its DDE server the engine still runs; the failure is in the log.
    API_Initialize();
    g_engine.api = true;
    // Errors are shown (journalled while headless); the settings decide whether they are logged.
    MSG_ChangeMode((MSG_GetCurMode() & ~MSG_MODE_QUIET) | MSG_MODE_SHOW);
    return 0;
}

void StopEngine() {
    // From here every notification waits for its client.
    static int closing = 0;
    if (g_engine.api) API_ShuttingDown(&closing);
    StopAutomation();
    if (g_engine.frame) win::DestroyWindow(g_engine.frame);
    win::PumpMessages();
    if (g_engine.api) {
        API_Uninitialize();
        // The process's socket goes with it, leaving nothing in the runtime folder.
        os::ipc::Stop();
    }
    g_engine.api = false;
    if (g_engine.started) ISL_ShutdownSystem();
    g_engine.started = false;
    // Level 2 walks the memory manager's table into the log.
    if (g_engine.libOpen) SEL_CloseLib(2);
    g_engine.libOpen = false;
}

os::Handle CreateFrame() {
    win::WndClass cls;
    cls.name = kFrameClass;
    cls.proc = FrameProc;
    win::RegisterClassEx(cls);
    win::WndClass external;
    external.name = kExternalClass;
    external.proc = ExternalWindowProc;
    external.windowExtra = 8;  // the mode word at offset 0
    win::RegisterClassEx(external);
    const char* product = MSG_GetProductName();
    g_engine.frame = win::CreateWindowEx(0, kFrameClass, product ? product : "", win::WS_OVERLAPPEDWINDOW,
                                         win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::CW_USEDEFAULT,
                                         win::CW_USEDEFAULT, 0, 0, 0, nullptr);
    // Document windows opened through the engine are children of its MDI client.
    win::Rect area;
    if (g_engine.frame && win::GetClientRect(g_engine.frame, &area))
        win::CreateWindowEx(0, "MDICLIENT", "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, area.right, area.bottom,
                            g_engine.frame, 0, 0, nullptr);
    MSG_SetFrameWnd(g_engine.frame);
    // Client programs of this user find the frame in the window directory and send it their
    // calls; without a usable runtime folder the engine runs on unreachable.
    if (g_engine.frame) os::ipc::Publish(g_engine.frame);
    return g_engine.frame;
}

bool StartAutomation(const std::string& line) {
    // The OLE module edits the line in place.
    std::string text = line;
    g_engine.ole = OLE_Initialize(0, text.c_str(), 0) != 0;
    return g_engine.ole;
}

void StopAutomation() {
    if (g_engine.ole) OLE_Uninitialize();
    g_engine.ole = false;
}

int32_t EngineCommandLine(const std::string& line, int32_t kind) {
    int32_t result = 0;
    API_ProcessCommandLine(&result, line.c_str(), kind);
    return result;
}

void ShowEngineError(os::Handle, const std::string& file, const std::string& text) {
    fprintf(stderr, "vxhost: %s\n", text.c_str());
    // The engine's own box and log entry; the name travels as the message's argument.
    MSG_DispError_Named(kRoutine, -1, kCannotOpen, reinterpret_cast<VXLPARAM>(file.c_str()), 0, __FILE__, __LINE__);
}

const Presenter* LoadPresenter(const std::string& folder) {
    static Presenter p;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (void* h = dlopen((folder + "/vxhost_present.so").c_str(), RTLD_NOW | RTLD_LOCAL)) {
            p.available = reinterpret_cast<bool (*)()>(dlsym(h, "vxhost_DisplayAvailable"));
            p.run = reinterpret_cast<int (*)(bool (*)(intptr_t), intptr_t)>(dlsym(h, "vxhost_Present"));
            p.prepare = reinterpret_cast<bool (*)()>(dlsym(h, "vxhost_PresentPrepare"));
            p.close = reinterpret_cast<void (*)()>(dlsym(h, "vxhost_PresentClose"));
        }
    }
    return p.available && p.run ? &p : nullptr;
}

} // namespace vxhost
