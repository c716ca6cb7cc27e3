// The engine's frame window in the program is the view's window (the view makes itself the
// frame when bound and focused): what the engine's libraries send it (a new empty document,
// a file or a scan to open, the scan window, the close) is answered by the host's own
// handling; the close is the program's Exit path, posted so that no window goes while its
// own message is handled.
#include <algorithm>

#include "app.h"
#include "host.h"
#include "os/window.h"
#include "vx/com.h"

namespace rt {

namespace win = os::window;

bool MainWindow::OnFrameMessage(win::HWND to, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result) {
    if (!vxhost::IsFrameMessage(message, wParam) || !form_ || !form_->Loaded()) return false;
    // The form's own close is its unload; the numbers are private messages of other windows.
    if (to == form_->hWnd() || to != win::HWND(COM_GetFrameWnd())) return false;
    const win::HWND form = form_->hWnd();
    const bool taken = vxhost::FrameMessage(form, message, wParam, lParam, result,
                                            [form] { win::PostMessage(form, win::WM_CLOSE, 0, 0); });
    if (taken && *result != 0 && message != win::WM_CLOSE && message != win::WM_COMMAND &&
        win::IsWindow(win::HWND(*result)))
        frameWindows_.push_back(win::HWND(*result));
    return taken;
}

std::vector<win::HWND> MainWindow::FrameWindows() const {
    std::vector<win::HWND> alive;
    for (win::HWND h : frameWindows_)
        if (win::IsWindow(h)) alive.push_back(h);
    return alive;
}

void MainWindow::CloseFrameWindows() {
    for (win::HWND h : FrameWindows()) win::DestroyWindow(h);
    frameWindows_.clear();
    win::PumpMessages();
}

} // namespace rt
