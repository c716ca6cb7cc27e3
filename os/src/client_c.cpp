// The C-linkage window calls of client programs, over os::ipc and os::window.
#include "os/client_c.h"

#include "os/ipc.h"
#include "os/window.h"

namespace {

namespace win = os::window;

void ToC(const win::Message& m, OS_MSG* out) {
    out->hwnd = uint32_t(m.window);
    out->message = m.message;
    out->wParam = m.wParam;
    out->lParam = m.lParam;
    out->time = m.time;
}

win::Message FromC(const OS_MSG* msg) {
    win::Message m;
    m.window = win::HWND(msg->hwnd);
    m.message = msg->message;
    m.wParam = msg->wParam;
    m.lParam = msg->lParam;
    m.time = msg->time;
    return m;
}

// Shared ids name this process's windows by their local handles in the queue.
win::HWND Local(uint32_t window) {
    const win::HWND local = os::ipc::LocalOf(window);
    return local ? local : win::HWND(window);
}

} // namespace

extern "C" {

uint32_t FindWindowA(const char* className, const char* title) {
    os::ipc::Start();
    return os::ipc::FindWindow(className ? className : "", title ? title : "");
}

int IsWindow(uint32_t window) { return os::ipc::IsWindow(window) ? 1 : 0; }

uint32_t CreateWindowA(const char* className, const char* title, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!className || !*className || width <= 0 || height <= 0 || !os::ipc::Start()) return 0;
    win::WndClass known;
    if (!win::GetClassInfo(className, &known) && !win::RegisterClass(className, nullptr)) return 0;
    const win::HWND local = win::CreateWindow(className, title ? title : "", 0, 0, win::Rect{x, y, x + width, y + height}, true);
    if (!local) return 0;
    const uint32_t shared = os::ipc::Publish(local);
    if (!shared) win::DestroyWindow(local);
    return shared;
}

int DestroyWindow(uint32_t window) {
    const win::HWND local = os::ipc::LocalOf(window);
    if (!local) return 0;
    os::ipc::Unpublish(window);
    return win::DestroyWindow(local) ? 1 : 0;
}

int PeekMessageA(OS_MSG* msg, uint32_t window, uint32_t first, uint32_t last, uint32_t remove) {
    if (!msg) return 0;
    os::ipc::Service(0);
    win::Message m;
    if (!win::PeekMessage(&m, window ? Local(window) : 0, first, last, remove)) return 0;
    ToC(m, msg);
    return 1;
}

int GetMessageA(OS_MSG* msg, uint32_t window, uint32_t first, uint32_t last) {
    if (!msg) return -1;
    for (;;) {
        win::Message m;
        if (win::PeekMessage(&m, window ? Local(window) : 0, first, last, win::PM_REMOVE)) {
            ToC(m, msg);
            return m.message == OS_WM_QUIT ? 0 : 1;
        }
        os::ipc::Service(20);
    }
}

int TranslateMessage(const OS_MSG* msg) { return msg && win::TranslateMessage(FromC(msg)) ? 1 : 0; }

intptr_t DispatchMessageA(const OS_MSG* msg) { return msg ? win::DispatchMessage(FromC(msg)) : 0; }

void PostQuitMessage(int exitCode) {
    win::PostThreadMessage(win::GetCurrentThreadId(), OS_WM_QUIT, uintptr_t(exitCode), 0);
}

} // extern "C"
